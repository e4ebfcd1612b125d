// The operator chat: the operator (local keyboard or node monitor) and the
// caller type to each other, the operator in yellow, the caller in cyan,
// words wrapping at the end of the line; Ctrl-A from the operator captures
// the talk to a text file (CHAT.LOG unless he names another).
#pragma once

#include <cstdint>
#include <string>

namespace orv {

// What the node's log-on handshake learnt of the caller's program.
struct ChatEmsiInfo {
    bool iemsiSession = false;
    std::string capabilities{};  // the EMSI capability text
    // The remote's program and its second text of the IEMSI handshake, for
    // the operator's status bar.
    std::string program{};
    std::string secondText{};
};
ChatEmsiInfo& ChatEmsi();

// 1 while a chat runs in EMSI chat mode (the caller's own program shows the
// text), else 0.
uint8_t& ChatMode();

// The external chat program's command line (a node setting; empty: the
// chat built in here). It runs in place of the key loop.
std::string& ExternalChatProgram();

// Runs one chat until the operator's Esc (nothing when one runs already).
void RunChat();
// One key of the chat from either side; wordBuffer is the text to write
// (the key, or its replacement), lineWord the word being typed.
void ChatChar(char ch, bool fromOperator, std::string& wordBuffer, std::string& lineWord);

void OpenCaptureLog();
void CloseCaptureLog();
bool CaptureLogOpen();
// The capture file's name (kept between chats of a node run).
std::string& CaptureFileName();

// Sends the EMSI chat start (or stop) sequence to a caller whose program
// can chat that way; true when it was sent.
bool EmsiChatSignal(bool start);

// Registers 11 (page the operator).
void RegisterChatMenuFunctions();

}  // namespace orv
