// The transfer front end: creates the protocol object for a protocol letter,
// hooks its callbacks to the session (file events, the abort test), runs one
// transfer of the tagged files or into an upload directory, and does the
// bookkeeping afterwards (the log line per file sent, the uploader's credit,
// untagging, erasing temporary copies). Files received are listed in
// ReceivedFiles() for the upload checks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/lookups.h"
#include "boarddata/taglist.h"
#include "comm/portobj.h"
#include "protocols/protocol.h"

namespace orv {

struct ReceivedFileRecord {
    std::string Name;  // the name part as received (sanitised, at most 64 characters)
    int32_t Size = 0;
    int32_t Cps = 0;
};
inline constexpr size_t kMaxReceivedFiles = 100;

// What one node's transfers keep between calls of the front end.
struct TransferState {
    std::unique_ptr<ProtocolObj> Current;  // null when no transfer runs
    uint32_t Options = 0;                  // the Zmodem bit stays once set
    int64_t BatchBytesLeft = 0;
    int64_t BatchBytesTotal = 0;
    int32_t LastCps = 0;
    uint8_t Direction = 0;  // 0 downloading, 1 uploading
    std::vector<ReceivedFileRecord> ReceivedFiles;
    // The name an upload without names in the protocol (Xmodem) is received
    // under; "" for none.
    std::string ReceiveName;
    // The port new protocol objects run on (null: the session's port).
    PortObj* Port = nullptr;
};
TransferState& Transfer();
inline std::vector<ReceivedFileRecord>& ReceivedFiles() { return Transfer().ReceivedFiles; }

// What the front end needs of the layers above it; unset hooks do nothing.
struct TransferHooks {
    // True when the caller's time is up and he is not exempt.
    std::function<bool()> TimeUp;
    // Credits the uploader of a file sent (the download driver's rule).
    std::function<void(const TagRecord&)> CreditUploader;
    std::function<void()> RefreshStatusBar;
};
TransferHooks& GetTransferHooks();

// The current object becomes null; then by the upper-cased letter: Z
// (Zmodem), Y and G (Ymodem, 1K blocks, G streaming), X, 1 and Q (Xmodem,
// 1 with 1K blocks, Q streaming: the last two look at the letter as given).
// False when the letter has no engine or the object could not be made.
bool CreateProtocol(char letter);
void DisposeProtocol();
// Hooks the current object to the session (always true).
bool InstallProtocolHooks(bool download, bool messageText);

// The file events of the current object. While downloading only events of
// a tagged file count.
void ProtocolFileEvent(uint8_t event, ProtocolObj& p);
// The port's user-abort test: the monitor poll, the time, the carrier, ESC
// on the local keyboard.
bool CheckTransferAbort();
// Erases the temporary copies made for tags whose area is copied first.
void EraseTemporaryCopies();
void XferDelay(int32_t ms);

// Runs one internal transfer. Downloads send the tagged files that exist
// (and FILE_ID.<node> with addFileId); uploads receive into uploadDir.
// files and kbytes count what was sent.
void RunInternalProtocol(const ProtocolRecord& protocol, bool messageText, std::string_view uploadDir,
                         int32_t& kbytes, int32_t& files, bool download, bool addFileId);

}  // namespace orv
