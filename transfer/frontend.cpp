/*
 * Builds a protocol object, ties its callbacks to the session and runs a whole batch with it.
 * Transfer() holds the shared state: RunInternalProtocol sets the direction, CreateProtocol fills
 * Current, and the callbacks work on that state and on the tag list while Transmit() or Receive()
 * is running. During the batch ProtocolFileEvent only marks a sent file in its tag; counting,
 * logging, credit and untagging follow once the engine has returned. The object is destroyed at
 * the end of the run, so no pointer to it may be kept.
 */
#include "transfer/frontend.h"

#include <filesystem>

#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "comm/portfront.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "core/syslog.h"
#include "platform/paths.h"
#include "platform/threads.h"
#include "protocols/receivedname.h"
#include "protocols/xmodem.h"
#include "protocols/ymodem.h"
#include "protocols/zmodem.h"
#include "session/context.h"
#include "session/periodic.h"
#include "transfer/uploadstage.h"
#include "transfer/xferstatus.h"

namespace orv {

namespace {

constexpr int32_t kFileListSize = 20480;
constexpr uint8_t kEsc = 27;

// Ticks (18.2 a second) the handshake waits: 25 seconds.
constexpr int32_t kHandshakeTicks = 455;

// A port set in the transfer state takes precedence over the session's. The result is null when
// neither is set.
PortObj* ProtocolPort() {
    TransferState& t = Transfer();
    return t.Port ? t.Port : SessionPort;
}

// The tag of a file the protocol reports, by its normalised name part.
int32_t FindTagFor(const std::string& fileName, TagRecord& rec) {
    auto& list = TagListHandle();
    if (!list) return -1;
    const std::string want = NormalizeTagName(fileName);
    const int32_t count = TagCount(*list);
    for (int32_t n = 0; n < count; ++n) {
        if (!ReadTag(*list, rec, n)) continue;
        if (NormalizeTagName(rec.Name()) == want) return n;
        if (NormalizeTagName(GetLongFileName(rec.Name(), rec.RecordNo(), rec.Area())) == want) return n;
    }
    // After a failed search rec may still hold the last tag read, so the result must be tested
    // before rec is used.
    return -1;
}

// The canonical real path of a board directory ("" when it cannot be
// resolved), so two spellings of one directory compare equal.
std::string CanonicalDir(std::string_view dir) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(platform::HostPath(NoBackslash(dir)), ec);
    return ec ? std::string() : p.string();
}

std::string NodeNumberText() { return std::to_string(Session().Node); }

// The next file of the batch; the batch window shows its tag.
bool NextBatchFile(ProtocolObj& p, std::string& name) {
    // The engine's own list decides what is sent; the search below serves the display and cannot
    // change the result.
    const bool more = ProtocolObj::NextFileFromList(p, name);
    auto& list = TagListHandle();
    if (!more || !list) return more;
    // Names are compared here by their long form, ignoring case and outer blanks. A file without a
    // tag matches nothing and leaves the window as it is.
    const std::string want = UpperStr(TrimStr(FileNamePart(name)));
    for (int32_t n = 0; n < TagCount(*list); ++n) {
        TagRecord tag;
        if (!ReadTag(*list, tag, n)) continue;
        if (UpperStr(TrimStr(GetLongFileName(tag.Name(), tag.RecordNo(), tag.Area()))) == want) {
            ShowBatchFiles(n);
            break;
        }
    }
    return more;
}

}  // namespace

TransferState& Transfer() {
    static TransferState state;
    return state;
}

TransferHooks& GetTransferHooks() {
    static TransferHooks hooks;
    return hooks;
}

bool CreateProtocol(char letter) {
    TransferState& t = Transfer();
    // The old object goes first, so a call that fails leaves Current null and not the engine of an
    // earlier transfer.
    t.Current.reset();
    PortObj* port = ProtocolPort();
    const char up = char(UpCaseChar(letter));
    switch (up) {
        case 'Z': {
            // The bit must be set before the object is made, since the options are handed to its
            // constructor.
            t.Options |= kOptLargeBuffers;
            auto z = std::make_unique<ZmodemObj>(port, t.Options);
            if (!z->Ok()) {
                LogMsg('!', "Not enough memory for ZModem download");
                return false;
            }
            z->SetManagement(true, false, 6);
            z->SetForceResume(false);
            t.Current = std::move(z);
            break;
        }
        case 'Y':
        case 'G': {
            auto y = std::make_unique<YmodemObj>(port, true, letter == 'G', t.Options);
            if (!y->Ok()) {
                LogMsg('!', "Not enough memory for YModem download");
                return false;
            }
            y->SetAckWait(182);
            t.Current = std::move(y);
            break;
        }
        case 'X':
        case '1':
        case 'Q': {
            auto x = std::make_unique<XmodemObj>(port, letter == '1', letter == 'Q', t.Options);
            if (!x->Ok()) return false;
            x->SetAckWait(182);
            t.Current = std::move(x);
            break;
        }
        default:
            return false;
    }
    // Cleared here, so the object has to be created before RunInternalProtocol adds up the sizes
    // of the batch.
    t.BatchBytesLeft = 0;
    t.BatchBytesTotal = 0;
    return true;
}

void DisposeProtocol() { Transfer().Current.reset(); }

bool InstallProtocolHooks(bool download, bool messageText) {
    ProtocolObj* p = Transfer().Current.get();
    // Having nothing to hook is no failure. The callbacks belong to the object, so each new one
    // needs this call again.
    if (!p) return true;
    p->SetUserStatusProc([](ProtocolObj&) { platform::SleepMs(0); });
    p->SetLogFileProc([](uint8_t ev, ProtocolObj& obj) { ProtocolFileEvent(ev, obj); });
    p->SetShowStatusProc([](ProtocolObj& obj, bool starting, bool ending) { ShowTransferStatus(obj, starting, ending); });
    p->SetNextFileFunc([](ProtocolObj& obj, std::string& name) { return NextBatchFile(obj, name); });
    p->SetAcceptFileFunc([](ProtocolObj&) { return true; });
    p->SetHandshakeWait(kHandshakeTicks, 3);
    // The abort test sits on the port, not on the protocol object, and captures nothing, so it
    // does not depend on how long that object lives.
    if (PortObj* port = p->Port()) port->SetAbortFunc([] { return CheckTransferAbort(); });
    if (messageText) {
        if (!download) {
            // Whatever name the sender gives, message text lands in the one fixed file. The name
            // is also set directly below, for a protocol such as Xmodem that sends none.
            p->SetAcceptFileFunc([](ProtocolObj& obj) {
                obj.SetReceiveFileName("msgtmp.");
                return true;
            });
        }
        p->SetDestDir("");
        p->SetReceiveFileName("msgtmp.");
    }
    return true;
}

void ProtocolFileEvent(uint8_t event, ProtocolObj& p) {
    TransferState& t = Transfer();
    TagRecord tag;
    int32_t tagNo = -1;
    // On an upload tagNo stays -1 and no tag is touched. On a download a file without a tag, such
    // as the added FILE_ID one, ends here and is not counted.
    if (t.Direction == 0) {
        tagNo = FindTagFor(p.GetFileName(), tag);
        if (tagNo < 0) return;
    }
    switch (event) {
        case kEvReceived:
            if (t.ReceivedFiles.size() < kMaxReceivedFiles) {
                // The engine already gave the file a sanitised name; pass it
                // through once more so the list never holds a path.
                std::string name = SanitizeReceivedName(p.GetFileName()).value_or(std::string());
                if (!name.empty()) t.ReceivedFiles.push_back({name, int32_t(p.GetFileSize()), t.LastCps});
            }
            break;
        case kEvReceiveFailed:
            // Only a file this transfer made goes: a failed resume keeps the
            // caller's earlier part, and an existing file is never touched.
            if (p.CreatedFile() && !p.GetPathName().empty()) EraseFile(p.GetPathName());
            break;
        case kEvSent:
            // The test of the mark keeps a repeated event from counting twice: with 5000 bytes
            // left a file of 2000 leaves 3000, and a second event for it changes nothing.
            if (tagNo >= 0 && !tag.Sent()) {
                tag.SetSent(true);
                // The field has 16 bits; without the limit a speed of 70000 would be stored as
                // 4464.
                tag.SetSpeedWord(uint16_t(std::min<int32_t>(t.LastCps, 65535)));
                // The tag is a copy, so the mark has to be written back for RunInternalProtocol to
                // find it after the batch.
                WriteTag(*TagListHandle(), tag, tagNo);
                t.BatchBytesLeft -= tag.Size();
            }
            break;
        case kEvSendSkipped:
            // The tag stays unmarked, so the file is neither credited nor untagged afterwards.
            LogMsg('!', "Remote skipped file [" + p.GetFileName() + "]");
            break;
        default:
            break;
    }
}

bool CheckTransferAbort() {
    SessionContext& ctx = Session();
    // Comes first, so the monitor is served on every call, also on one that ends the transfer.
    if (ctx.MonitorTick) ctx.MonitorTick();
    TransferHooks& h = GetTransferHooks();
    if (h.TimeUp && h.TimeUp()) return true;
    // A session without a line object has no carrier to lose and skips this test.
    if (ctx.Line && !ctx.Line->Carrier()) return true;
    OperatorConsole& con = ctx.Console();
    // A waiting key is taken off the keyboard whatever it is; keys other than ESC are dropped, one
    // for each call.
    if (con.LocalKeyWaiting() && con.ReadLocalKey() == kEsc) return true;
    return false;
}

// Matches tags and paths by position, so it has to run while no tag of the batch has been removed.
// It leaves the tags themselves alone.
void EraseTemporaryCopies() {
    auto& list = TagListHandle();
    if (!list) return;
    StringArrayObj& paths = DownloadPaths();
    const int32_t count = TagCount(*list);
    for (int32_t n = 0; n < count; ++n) {
        TagRecord rec;
        // Without the flag the file is the area's own and must stay.
        if (!ReadTag(*list, rec, n) || !rec.TempCopy()) continue;
        const std::string dir = paths.Get(n + 1);
        // No noted path means there is no known copy to erase.
        if (dir.empty()) continue;
        EraseFile(AddBackslash(dir) + GetLongFileName(rec.Name(), rec.RecordNo(), rec.Area()));
    }
}

void XferDelay(int32_t ms) { platform::SleepMs(ms); }

void RunInternalProtocol(const ProtocolRecord& protocol, bool messageText, std::string_view uploadDir,
                         int32_t& kbytes, int32_t& files, bool download, bool addFileId) {
    // Cleared before the first possible return, so a transfer that never starts reports nothing
    // sent.
    files = 0;
    kbytes = 0;
    TransferState& t = Transfer();
    // ProtocolFileEvent reads this to decide whether a file must have a tag, so it is set before
    // the engine runs.
    t.Direction = download ? 0 : 1;
    if (!CreateProtocol(protocol.Key())) return;
    InstallProtocolHooks(download, messageText);
    ProtocolObj& p = *t.Current;
    auto& list = TagListHandle();

    if (download) {
        p.AllocFileList(kFileListSize);
        if (list) {
            StringArrayObj& paths = DownloadPaths();
            const int32_t count = TagCount(*list);
            for (int32_t n = 1; n <= count; ++n) {
                TagRecord tag;
                if (!ReadTag(*list, tag, n - 1)) continue;
                FileAreaRecord area;
                if (ReadFileAreaRecord(area, tag.Area(), true) && area.AreaNum() == tag.Area()) {
                    std::string dir = paths.Get(n);
                    if (dir.empty()) dir = area.Path();
                    const std::string file =
                        AddBackslash(dir) + GetLongFileName(tag.Name(), tag.RecordNo(), tag.Area());
                    // A size is added only when the engine took the file into its list; one that
                    // is missing or not taken would keep BatchBytesLeft from reaching 0.
                    if (FileExist(file) && p.AddToFileList(file)) {
                        t.BatchBytesLeft += tag.Size();
                        t.BatchBytesTotal += tag.Size();
                    }
                }
                // Done for tags that were not queued too. A mark left from an earlier batch would
                // otherwise be logged, credited and untagged below although nothing was sent.
                tag.SetSent(false);
                WriteTag(*list, tag, n - 1);
            }
        }
        if (addFileId) p.AddToFileList(AddBackslash(FileDbDirPath()) + "FILE_ID." + NodeNumberText());
    } else if (!messageText) {
        // Compared as canonical real paths: a trailing separator, a "..", a
        // symbolic link or the case of a letter does not get past the guard.
        const std::string dest = CanonicalDir(uploadDir);
        const std::string sys = CanonicalDir(SystemDirPath());
        // A directory that cannot be resolved is refused as well, because an empty path cannot be
        // compared with the system directory.
        if (dest.empty() || UpperStr(dest) == UpperStr(sys) || IsProtectedUploadDir(uploadDir)) {
            LogMsg('!', "Upload directory is the same as the system directory.");
            LogMsg('!', "This can be a major security hazard, upload aborted!");
            DisposeProtocol();
            return;
        }
        p.SetDestDir(AddBackslash(uploadDir));
        if (!t.ReceiveName.empty()) p.SetReceiveFileName(t.ReceiveName);
    }

    SessionContext& ctx = Session();
    const bool inactivityWas = ctx.State.InactivityCheckOn;
    ctx.State.InactivityCheckOn = false;
    // Returns only when the whole batch is over; the file events, the status display and the abort
    // test run inside this call.
    if (download) p.Transmit();
    else p.Receive();
    ctx.State.InactivityCheckOn = inactivityWas;
    ResetIdleTimer();
    // Has to come before the untagging below, which shifts the tags against the positions in
    // DownloadPaths().
    EraseTemporaryCopies();

    if (!download && !messageText) {
        // A block protocol reports a file before it cuts the padding of the
        // last block: the list takes the size the file has on disk.
        for (ReceivedFileRecord& r : t.ReceivedFiles) {
            std::error_code ec;
            auto size = std::filesystem::file_size(platform::HostPath(AddBackslash(uploadDir) + r.Name), ec);
            // A file that cannot be measured keeps the size its event reported.
            if (!ec) r.Size = int32_t(size);
        }
    }

    if (download && list) {
        // n moves on only past an unsent tag, since a removal brings the next tag to the same
        // position. With A sent, B unsent and C sent, A goes at 1, B is passed at 1, and C goes at
        // 2.
        for (int32_t n = 1; n <= TagCount(*list);) {
            TagRecord tag;
            // Leaves the loop instead of going on, because n has not moved and the same tag would
            // be read again.
            if (!ReadTag(*list, tag, n - 1)) break;
            if (!tag.Sent()) {
                ++n;
                continue;
            }
            ++files;
            // Whole kilobytes for each file: two files of 1000 bytes add 0, not 1.
            kbytes += tag.Size() / 1024;
            const std::string longName = GetLongFileName(tag.Name(), tag.RecordNo(), tag.Area());
            LogMsg('>', "Download [" + protocol.Name() + "]: " + longName + ", " +
                            std::to_string(tag.SpeedWord()) + " CPS");
            if (GetTransferHooks().CreditUploader) GetTransferHooks().CreditUploader(tag);
            // The count before the removal is the only sign of whether a tag really went.
            const int32_t before = TagCount(*list);
            UntagFiles(list, longName);
            if (!list || TagCount(*list) >= before) {
                // Not removed by name (a mask character in it): by number.
                DeleteTag(list, n - 1);
                // When neither way removed the tag, stopping is what prevents counting and
                // crediting the same file for ever.
                if (!list || TagCount(*list) >= before) break;
            }
        }
    }
    // The port is reached through p, so this and the freeing of the list must come before
    // DisposeProtocol destroys the object.
    if (PortObj* port = p.Port()) port->FlushBuffers(true, false);
    if (download) p.FreeFileList();
    DisposeProtocol();
    if (GetTransferHooks().RefreshStatusBar) GetTransferHooks().RefreshStatusBar();
}

}  // namespace orv
