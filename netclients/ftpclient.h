// The FTP client behind "FTP://" file-area paths: it connects, logs on,
// changes to the path's directory and fetches one file in binary over an
// active-mode data connection into a local directory.
//
// Replies are read whole (a "ddd-" line continues until "ddd ") and judged
// by their first digit; the greeting is read before USER. The data listener
// is bound to the control connection's local address and takes only a
// connection from the server's address. A transfer counts as done only when
// the server confirms it; otherwise the partial file is erased. Waits use
// the monotonic clock. The password never appears in a trace or the log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/tcp.h"

namespace orv {

class tFTPclient : public tTcpClient {
public:
    tFTPclient();
    ~tFTPclient() override;

    std::string User;
    std::string Password;
    int32_t LastReplyCode = 0;   // the code of the last failed reply
    uint8_t TransferType = 0;    // 0 = "TYPE A", 1 = "TYPE I"
    // Receives the server's reply lines as they are read (unset: nothing).
    std::function<void(const std::string& line)> ShowLine;
    // The data connection's events: 0 start, 1 a block of data, 2 end.
    // Returns false when the data could not be kept.
    std::function<bool(int state, const std::string& file, std::string_view data)> DataProc;

    // Reads one whole reply within waitMs; its code, 0 when none came.
    int32_t ReadReply(int32_t waitMs, std::string* lastLine = nullptr);
    // Sends a command line and reads its reply. Lines holding CR or LF are
    // refused (0) before anything is sent.
    int32_t Command(std::string_view line, int32_t waitMs = 60000);
    // Greeting, USER and PASS. True when logged on.
    bool Logon();
    // CWD (its outcome does not stop the transfer), then the file. On
    // failure `error` says why.
    bool GetFile(std::string_view dir, std::string_view file, std::string& error);

    // Bounds of the data connection (ms): accept and idle time.
    int32_t AcceptWaitMs = 8000;
    int32_t IdleWaitMs = 60000;

private:
    bool ReceiveFile(std::string_view file, std::string& error);
    bool ReadLine(std::string& line, int64_t deadline);
};

// The anonymous password, from ORVANE_FTP_ANONYMOUS_PASSWORD, else
// "guest@orvane.invalid".
std::string FtpAnonymousPassword();

// Path parts, after a leading "FTP://" in any case: host (before the first
// '/', with an optional ":port"), directory (after the host, up to and
// including the last '/'), file (after the last '/').
std::string FtpUrlHost(std::string_view path);
std::string FtpUrlDir(std::string_view path);
std::string FtpUrlFile(std::string_view path);
// The host without its port, and the port (21 when none or not a number in
// 1..65535).
std::string FtpHostName(std::string_view host);
uint16_t FtpHostPort(std::string_view host);

// The one client of the process.
bool FtpConnect(std::string_view path, std::string_view user, std::string_view password);
// Fetches the path's file into the directory (with or without separator).
bool FtpGetFile(std::string_view path, std::string_view localDir);
bool FtpDone();

// A file name that may be created in a download directory: not empty, not
// "." or "..", no '/', '\', ':' and no control character.
bool FtpSafeLocalName(std::string_view name);

}  // namespace orv
