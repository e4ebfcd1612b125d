// The command line of an external program (door, editor, protocol, shell)
// turned into an argument vector.
//
// The command is split into words first (blanks and TABs separate, double
// quotes group and are removed), then the option codes ("*N", "*F", ...)
// and the display macros are replaced inside each word. A value never
// splits or joins words and is never scanned again, so a caller's name
// reaches the program as one argument whatever it holds; no shell sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The values the option codes stand for.
struct DoorCodeValues {
    std::string fileAreaDir{};   // *0
    int32_t msgArea = 0;         // *1
    int32_t rate = 0;            // *B (the line rate; a stored 11520 means 115200)
    std::string comspec{};       // *C
    std::string firstName{};     // *F
    std::string lastName{};      // *L
    bool ansi = false;           // *G
    int32_t node = 0;            // *N
    int32_t port = 1;            // *P (1 in a local session)
    int32_t userRecord = -1;     // *R
    int32_t minutesLeft = 0;     // *T (at most 32767)
    int32_t lineHandle = -1;     // *W
};

// What one command asks for besides its words.
struct DoorCommand {
    std::vector<std::string> argv;  // program first; empty when nothing is left
    bool noNotice = false;       // *V
    bool holdPort = false;       // *H
    bool keepPortOpen = false;   // *W
    bool keepTagList = false;    // *X
    bool restoreTime = false;    // *!
    bool clearWantsChat = false; // *#
    bool useHandle = false;      // *A
    bool plainRate = false;      // *D
    bool hasStatusText = false;  // *U<text>
    std::string statusText{};    // underscores read as blanks, at most 10 characters
    std::string templateFile{};  // *S<name>
    int32_t rateOverride = -1;   // *O<rate>
};

// Splits a command into words: blanks and TABs separate, a double-quoted
// stretch may hold them; the quotes are removed.
std::vector<std::string> SplitCommandWords(std::string_view command);

// Builds the argument vector. `expandMacros` expands the display macros of
// a piece of the board's own text (empty: none). A word made of nothing but
// codes that stand for no value (*M, *V, *H, ...) is dropped; a word that
// held a value stays, even when the value is empty.
DoorCommand BuildDoorCommand(std::string_view command, const DoorCodeValues& values,
                             const std::function<std::string(const std::string&)>& expandMacros);

// True when the extension, upper-cased, is SH, BAT or CMD.
bool IsBatchFile(std::string_view name);

}  // namespace orv
