// Tessik, the operator's node monitor: start-up, the header screen, the
// start-up password, the node list with the call statistics, the shell key,
// attaching to a node, on-line messages, forcing a node down and the link
// settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/timer.h"

namespace orv {

class FileObj;
struct UseronRecord;

// Program-wide state of the monitor (alive until the program ends; nothing
// of it is saved).
struct TessikState {
    std::string ServerHost = "localhost";   // ALT-S
    int32_t StartPort = 8999;               // ALT-P; node port = start port + node
    TimerRecord RefreshTimer;
    bool RefreshEnabled = false;            // false while a node is attached
    FileObj* UseronFile = nullptr;          // useron.bbs while the node list runs
};
TessikState& Tessik();

inline constexpr std::string_view kTessikTitle = "Orvane/OS2 CLIENT MONITOR";
inline constexpr std::string_view kTessikVersion = "0.07";

// The program: start-up, password, node list, end. Returns the exit code.
int RunTessik(int argc, char** argv);

// ---- start-up and node list ----
// Reads the configuration and draws the header screen; false when the
// configuration could not be read (the reason is in `error`).
bool ShowHeader(std::string& error);
void DrawHeaderScreen();
// True when access is granted (an empty stored password asks nothing).
bool PasswordPrompt(std::string_view storedPassword);
void NodeListScreen();
// The five column texts of useron record `index` (1-based).
struct NodeLine {
    std::string node, name, location, calls, status;
};
NodeLine FormatNodeLine(int index);
NodeLine FormatUseronRecord(const UseronRecord& rec, int index);
const char* NodeStatusText(uint8_t status);
int NodeListKeys(uint8_t scanCode, int index);
void DrawCallStats();
void IdleRefresh();
void ShellKeyHook(uint8_t& scanCode);
void ShellToCommand(std::string_view message);
// The command processor: COMSPEC when set, else SHELL, else /bin/sh.
std::string CommandProcessor();

// ---- attaching ----
// False when the connection could not be made, or when the node's stream
// broke the frame format (the caller shows the error notice).
bool AttachSession(int node);

// ---- on-line messages ----
void SendMessageDialog(int node);
// Appends the lines, an empty line and ^K]258^A to NODE<node>.RA in
// `directory`; false when the file could not be written.
bool AppendNodeMessage(const std::string& directory, int node,
                       const std::vector<std::string>& lines);
// The semaphore directory, else the system directory (ends in '/').
std::string MessageDirectory();

// ---- forcing a node down and the link settings ----
void ForceNodeDown(int node);
// Creates the empty RIVOZ<node>.<errorlevel> in `directory`; false when it
// could not be created.
bool WriteExitSemaphore(const std::string& directory, int node, std::string_view errorlevel);
void AskStartPort();
void AskServerHost();

}  // namespace orv
