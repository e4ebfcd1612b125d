/*
 * Downloads files over FTP in active mode, where the server opens the data connection back to a
 * listening socket here. FtpConnect builds and logs on the one shared client, FtpGetFile then
 * fetches files over that connection, and FtpDone ends it, so they must be called in that order.
 * The client hands received data to a callback in numbered states, and the callback writes it to a
 * local file kept in the same shared unit. A file is kept only after the server confirms the
 * transfer; otherwise the partial copy is erased.
 */
#include "netclients/ftpclient.h"

#include <cstdio>
#include <cstdlib>

#include "core/fileobj.h"
#include "core/filehelpers.h"
#include "core/sockets.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace pf = orv::platform;

namespace orv {

namespace {

// Lines a single reply may have before the server counts as broken.
constexpr int kMaxReplyLines = 1000;

// Gives 0 for a line that does not start with three digits, so callers can treat "no code" and "no
// reply" alike. "226 done" gives 2*100 + 2*10 + 6 = 226.
int32_t ReplyCodeOf(const std::string& line) {
    if (line.size() < 3) return 0;
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9') return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// Covers 1xx to 3xx. The 0 that stands for a timeout or a failed send is not positive.
bool Positive(int32_t code) { return code >= 100 && code < 400; }

std::string StripScheme(std::string_view path) {
    if (path.size() >= 6 && UpperStrAscii(path.substr(0, 6)) == "FTP://") path.remove_prefix(6);
    return std::string(path);
}

// The one client of the process, with the local file being written.
struct FtpUnit {
    std::unique_ptr<tFTPclient> client;
    std::string localDir;
    // Set only from a successful state 0 until state 2 or DropPartialFile, so a non-null pointer
    // means an unfinished file.
    std::unique_ptr<FileObj> file;
    std::string fileName;
};
FtpUnit& Unit() {
    static FtpUnit unit;
    return unit;
}

// The DataProc of the shared client: state 0 creates the file, 1 appends a block, and any other
// value completes it. Returning false from state 0 or 1 makes ReceiveFile give up the transfer.
bool FtpSaveData(int state, const std::string& name, std::string_view data) {
    FtpUnit& u = Unit();
    switch (state) {
        case 0:
            u.fileName = u.localDir + name;
            u.file = std::make_unique<FileObj>(u.fileName);
            if (!u.file->Create(1)) {
                u.file->TakeError();
                u.file.reset();
                return false;
            }
            return true;
        case 1:
            // A short write counts as a failure, as does a block that arrives with no file open.
            return u.file && u.file->BlkWrite(data.data(), int32_t(data.size())) == int32_t(data.size());
        default: {
            if (!u.file) return false;
            int32_t size = u.file->FileSize();
            u.file->Close();
            u.file->TakeError();
            u.file.reset();
            char buf[400];
            std::snprintf(buf, sizeof buf, "Transfer of %s completed (%d bytes)", name.c_str(), int(size));
            LogMsg('!', buf);
            return true;
        }
    }
}

// Closes and erases a partial local file.
void DropPartialFile() {
    FtpUnit& u = Unit();
    if (u.file) {
        // The name is fetched while the object still exists, because the file is deleted only
        // after it has been closed and released.
        std::string host = u.file->HostName();
        u.file->Close();
        u.file->TakeError();
        u.file.reset();
        pf::DeleteHostFile(host);
    }
}

}  // namespace

tFTPclient::tFTPclient() = default;
tFTPclient::~tFTPclient() { Disconnect(); }

// Tries the buffer before looking at the connection, so lines received before the server hung up
// are still delivered. A single wait is capped at 60 seconds, and the loop goes on until the
// deadline.
bool tFTPclient::ReadLine(std::string& line, int64_t deadline) {
    for (;;) {
        if (RecvStrLn(line, false)) return true;
        if (!IsConnected() && fReadBuf.empty()) return false;
        int64_t left = deadline - pf::MonotonicMs();
        if (left <= 0) return false;
        if (!WaitForData(int32_t(left > 60000 ? 60000 : left)) && pf::MonotonicMs() >= deadline) return false;
    }
}

// Returns the reply code, or 0 on timeout, lost connection, a malformed first line or too many
// lines. One deadline covers the whole reply, however many lines it has. LastReplyCode changes
// only for codes that are not positive, so a later success does not clear it.
int32_t tFTPclient::ReadReply(int32_t waitMs, std::string* lastLine) {
    int64_t deadline = pf::MonotonicMs() + waitMs;
    std::string line;
    if (!ReadLine(line, deadline)) return 0;
    if (ShowLine) ShowLine(line);
    int32_t code = ReplyCodeOf(line);
    if (code != 0 && line.size() > 3 && line[3] == '-') {
        // A multi-line reply ends with its code and a blank.
        std::string end = line.substr(0, 3) + " ";
        // A reply opening with "230-" runs until a line starting with "230 "; lines between them
        // may hold anything, even other codes.
        for (int n = 0; n < kMaxReplyLines; ++n) {
            if (!ReadLine(line, deadline)) return 0;
            if (ShowLine) ShowLine(line);
            if (line.compare(0, 4, end) == 0) break;
            if (n == kMaxReplyLines - 1) return 0;
        }
    }
    if (lastLine) *lastLine = line;
    if (!Positive(code)) LastReplyCode = code;
    return code;
}

int32_t tFTPclient::Command(std::string_view line, int32_t waitMs) {
    // A line break inside an argument would reach the server as a second command, so such a line
    // is not sent at all and the result is 0.
    if (line.find_first_of("\r\n") != std::string_view::npos) return 0;
    // The password line bypasses SendLongStrLn, and the trace gets a masked text in its place.
    if (line.substr(0, 5) == "PASS ") {
        Trace('>', "PASS ****");
        std::string out = std::string(line) + "\r\n";
        if (!SendAll(out.data(), out.size())) return 0;
    } else if (!SendLongStrLn(line)) {
        return 0;
    }
    return ReadReply(waitMs);
}

bool tFTPclient::Logon() {
    // The greeting: 1xx is followed by the real one.
    int32_t code = ReadReply(60000);
    if (code >= 100 && code < 200) code = ReadReply(60000);
    if (code < 200 || code >= 300) return false;
    if (!User.empty()) {
        code = Command("USER " + User);
        // A 2xx reply to USER means no password is wanted. Only 3xx goes on to PASS, and with an
        // empty Password that ends in failure.
        if (code >= 200 && code < 300) return true;
        if (code < 300 || code >= 400) return false;
    }
    if (!Password.empty()) {
        code = Command("PASS " + Password);
        if (code == 202 || (code >= 200 && code < 300)) return true;
        return false;
    }
    return User.empty();
}

bool tFTPclient::GetFile(std::string_view dir, std::string_view file, std::string& error) {
    // The same name is used for RETR and for the local file, so it must be a bare name without
    // path characters or line breaks.
    if (!FtpSafeLocalName(file) || dir.find_first_of("\r\n") != std::string_view::npos) {
        error = "Invalid file name";
        return false;
    }
    if (!dir.empty()) Command("CWD " + std::string(dir));
    return ReceiveFile(file, error);
}

bool tFTPclient::ReceiveFile(std::string_view file, std::string& error) {
    // Replies still waiting are dropped first.
    while (!fReadBuf.empty() || SockDataAvailable()) {
        if (ReadReply(100) == 0) break;
    }
    // Archives must arrive byte for byte: binary type for the transfer.
    uint8_t oldType = TransferType;
    int32_t code = Command("TYPE I");
    if (code < 200 || code >= 300) {
        error = "TYPE I refused";
        return false;
    }
    TransferType = 1;
    // Once the type has been switched, every return below must call this first, so that the
    // session and TransferType agree again. It sends nothing when the type was binary already.
    auto restoreType = [&] {
        if (oldType != TransferType) {
            Command(oldType == 0 ? "TYPE A" : "TYPE I");
            TransferType = oldType;
        }
    };

    SockAddrRecord local{};
    if (SockGetSockName(Socket(), local) != 0) {
        error = "SetupServer() call failed";
        restoreType();
        return false;
    }
    tTcpServer listener;
    listener.ReuseAddress = 1;
    // Listens on the address the control connection uses, since the server has already been
    // talking to that one. Port 0 lets the system choose a free port, which is read back for the
    // PORT command.
    listener.SetBindAddress(local.Address);
    std::string setupError;
    if (!listener.SetupServer(0, setupError)) {
        error = "SetupServer() call failed";
        restoreType();
        return false;
    }
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&local.Address);
    uint16_t port = listener.LocalPort();
    char portCmd[64];
    // The address bytes are taken in memory order and the port is split into high and low byte:
    // port 50000 is sent as 195,80, because 195 * 256 + 80 = 50000.
    std::snprintf(portCmd, sizeof portCmd, "PORT %d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3], port >> 8, port & 0xFF);
    code = Command(portCmd);
    if (code < 200 || code >= 300) {
        error = "PORT refused";
        restoreType();
        return false;
    }
    code = Command("RETR " + std::string(file));
    if (!Positive(code)) {
        error = "RETR refused (" + std::to_string(code) + ")";
        restoreType();
        return false;
    }

    // Only the server may connect.
    uint32_t serverAddress = PeerAddress() ? PeerAddress()->Address : 0;
    // Set once before the loop, so connections from other hosts that are turned away do not extend
    // the wait.
    int64_t deadline = pf::MonotonicMs() + AcceptWaitMs;
    bool accepted = false;
    while (!accepted && pf::MonotonicMs() < deadline) {
        if (!listener.Accept([&] { return pf::MonotonicMs() >= deadline; })) break;
        if (serverAddress == 0 || (listener.PeerAddress() && listener.PeerAddress()->Address == serverAddress)) {
            accepted = true;
        } else {
            listener.Disconnect();
        }
    }
    if (!accepted) {
        error = "Accept() call failed";
        restoreType();
        return false;
    }
    bool kept = !DataProc || DataProc(0, std::string(file), {});
    // The limit is on silence, not on total time: each block received starts it again, so a long
    // transfer may run as long as data keeps coming.
    int64_t idleUntil = pf::MonotonicMs() + IdleWaitMs;
    bool ended = false;
    while (kept && pf::MonotonicMs() < idleUntil) {
        std::string data;
        if (listener.RecvString(data, false) && !data.empty()) {
            idleUntil = pf::MonotonicMs() + IdleWaitMs;
            if (DataProc) kept = DataProc(1, std::string(file), data);
            continue;
        }
        // Checked only when no data was left to take, so the last blocks are stored before the
        // close counts as the end.
        if (!listener.IsConnected()) {
            ended = true;
            break;
        }
        // The lower bound of 1 keeps the wait positive if the limit passes between the loop test
        // and this call.
        listener.WaitForData(int32_t(std::max<int64_t>(1, idleUntil - pf::MonotonicMs())));
    }
    listener.Disconnect();
    // The transfer is whole only when the server says so.
    code = (ended && kept) ? ReadReply(IdleWaitMs) : 0;
    bool ok = code >= 200 && code < 300;
    if (ok) {
        if (DataProc) DataProc(2, std::string(file), {});
    } else {
        error = !kept ? "Unable to write the file" : ended ? "Transfer not confirmed" : "Transfer timed out";
        // The callback has no state for giving up, so the partial file is removed directly through
        // the shared unit.
        DropPartialFile();
    }
    restoreType();
    return ok;
}

// An empty environment variable counts as unset.
std::string FtpAnonymousPassword() {
    const char* v = std::getenv("ORVANE_FTP_ANONYMOUS_PASSWORD");
    return v && *v ? std::string(v) : std::string("guest@orvane.invalid");
}

// Without a slash there is no host and the result is empty, which makes FtpConnect fail;
// "host/pub/x.zip" gives "host".
std::string FtpUrlHost(std::string_view path) {
    std::string p = StripScheme(path);
    std::size_t slash = p.find('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// Keeps both the leading and the trailing slash: "host/pub/x.zip" gives "/pub/", and "host/x.zip"
// gives "/".
std::string FtpUrlDir(std::string_view path) {
    std::string p = StripScheme(path);
    std::size_t first = p.find('/');
    std::size_t last = p.rfind('/');
    if (first == std::string::npos) return "";
    return p.substr(first, last - first + 1);
}

std::string FtpUrlFile(std::string_view path) {
    std::string p = StripScheme(path);
    std::size_t last = p.rfind('/');
    return last == std::string::npos ? p : p.substr(last + 1);
}

std::string FtpHostName(std::string_view host) {
    std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos) return std::string(host);
    return std::string(host.substr(0, colon));
}

// Falls back to 21, the standard FTP port, when the port is absent, zero, not all digits or above
// 65535. Checking the range after each digit also keeps a long number from overflowing.
uint16_t FtpHostPort(std::string_view host) {
    std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos || colon + 1 >= host.size()) return 21;
    long port = 0;
    for (char c : host.substr(colon + 1)) {
        if (c < '0' || c > '9') return 21;
        port = port * 10 + (c - '0');
        if (port > 65535) return 21;
    }
    return port >= 1 ? uint16_t(port) : 21;
}

// Refuses separators of both kinds, the colon and control characters, so the name cannot lead out
// of the directory it is appended to.
bool FtpSafeLocalName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

bool FtpConnect(std::string_view path, std::string_view user, std::string_view password) {
    FtpUnit& u = Unit();
    // Replacing the client destroys an earlier one, whose destructor disconnects it.
    u.client = std::make_unique<tFTPclient>();
    u.client->User = user.empty() ? std::string("anonymous") : std::string(user);
    u.client->Password = password.empty() ? FtpAnonymousPassword() : std::string(password);
    u.client->DataProc = FtpSaveData;
    std::string host = FtpUrlHost(path);
    std::string error;
    if (host.empty() || !u.client->ConnectToServer(FtpHostName(host), FtpHostPort(host), error)) {
        LogMsg('!', "Unable to connect to " + std::string(path));
        return false;
    }
    if (!u.client->Logon()) {
        LogMsg('!', "Unable to logon to " + std::string(path));
        return false;
    }
    return true;
}

// Uses the connection made by FtpConnect; the host in the path is only logged here and does not
// cause a new connection.
bool FtpGetFile(std::string_view path, std::string_view localDir) {
    FtpUnit& u = Unit();
    if (!u.client) return false;
    // Must be set before the transfer starts, because FtpSaveData puts it directly in front of the
    // file name.
    u.localDir = AddDirSeparator(localDir);
    std::string file = FtpUrlFile(path), host = FtpUrlHost(path);
    char buf[600];
    std::snprintf(buf, sizeof buf, "Transferring %s from %s", file.c_str(), host.c_str());
    LogMsg('!', buf);
    std::string error;
    bool ok = u.client->GetFile(FtpUrlDir(path), file, error);
    if (!ok) LogMsg('!', "ErrorStr = " + error);
    return ok;
}

bool FtpDone() {
    FtpUnit& u = Unit();
    DropPartialFile();
    u.client.reset();
    return true;
}

}  // namespace orv
