/*
 * Lets several nodes and threads share files: opens and block transfers repeat while access is
 * denied, range locks wait for a bounded time, and named files are read, written or extended in
 * one call. The named-file calls open their own FileObj, go through the repeating helpers and
 * return an error number, 0 for success. They do not call LockRegion, so code that needs a range
 * held must lock and unlock around them. Temporary names and directory creation rely on the same
 * directory search, FileFound.
 */
#include "core/sharedfile.h"

#include <chrono>
#include <climits>
#include <deque>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <unordered_set>

#include "core/strings.h"
#include "platform/dirsearch.h"
#include "platform/fileerrors.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace orv {

namespace pf = orv::platform;

std::atomic<int32_t> LockRetries{20};
std::atomic<int32_t> LockRetryDelay{100};

namespace {

// Every entry but volume labels.
constexpr uint8_t kAllEntries =
    pf::kAttrReadOnly | pf::kAttrHidden | pf::kAttrSystem | pf::kAttrDirectory | pf::kAttrArchive;

bool IsSep(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool AssignChecked(FileObj& F, std::string_view Name) {
    F.Assign(Name);
    return F.LastError == 0;
}

// The first attempt is made even when LockRetries is 0, and repeats follow without a pause. Errors
// other than access denied end the loop at once.
bool OpenShared(FileObj& F, int32_t RecSize) {
    int32_t tries = LockRetries.load();
    do {
        F.Open(RecSize);
    } while (F.LastError == pf::kErrAccessDenied && --tries > 0);
    return F.LastError == 0;
}

bool SharedBlockRead(FileObj& F, void* Buffer, int32_t Count, int32_t& Done) {
    int32_t tries = LockRetries.load();
    int64_t start = F.BytePos();
    for (;;) {
        Done = F.BlkRead(Buffer, Count);
        // A read that got some records before its error is not marked as failed here, so a caller
        // that needs the whole block must compare Done with Count.
        if (F.LastIoError != 0 && Done == 0) F.SetError(F.LastIoError);
        if (F.LastError != pf::kErrAccessDenied || --tries <= 0) break;
        // The refused attempt may have moved the file position, and the repeat must fill Buffer
        // from the same byte.
        F.SetBytePos(start);
    }
    return F.LastError == 0;
}

bool SharedBlockWrite(FileObj& F, const void* Buffer, int32_t Count) {
    int32_t tries = LockRetries.load();
    int64_t start = F.BytePos();
    for (;;) {
        int32_t put = F.BlkWrite(Buffer, Count);
        // A short write without an error number must still fail, so it gets the write fault code;
        // otherwise the system's own number is kept.
        if (Count > 0 && put < Count)
            F.SetError(F.LastIoError != 0 ? F.LastIoError : pf::kErrWriteFault);
        else if (F.LastIoError != 0)
            F.SetError(F.LastIoError);
        if (F.LastError != pf::kErrAccessDenied || --tries <= 0) break;
        F.SetBytePos(start);
    }
    return F.LastError == 0;
}

int32_t LockRange(int32_t Handle, int32_t Offset, int32_t Length) {
    return pf::LockFdRange(Handle, Offset, Length);
}

int32_t UnlockRange(int32_t Handle, int32_t Offset, int32_t Length) {
    return pf::UnlockFdRange(Handle, Offset, Length);
}

namespace {

template <typename Call>
int32_t RegionLoop(Call call) {
    // Starting with the held-range code lets the loop begin; with LockRetries at 0 no request is
    // made and this code is returned. With the defaults, 20 refused attempts add 20 pauses of 100
    // ms, 2 seconds in all, to the time the requests themselves take.
    int32_t rc = pf::kErrLockViolation;
    int32_t tries = LockRetries.load();
    while (tries > 0 && rc == pf::kErrLockViolation) {
        rc = call();
        --tries;
        if (rc == pf::kErrLockViolation)
            std::this_thread::sleep_for(std::chrono::milliseconds(LockRetryDelay.load()));
    }
    if (rc == pf::kErrLockUnsupported) rc = 0;
    return rc;
}

}  // namespace

int32_t LockRegion(int32_t Handle, int32_t Offset, int32_t Length) {
    return RegionLoop([&] { return LockRange(Handle, Offset, Length); });
}

int32_t UnlockRegion(int32_t Handle, int32_t Offset, int32_t Length) {
    return RegionLoop([&] { return UnlockRange(Handle, Offset, Length); });
}

int32_t LockRegion(FileObj& F, int32_t Offset, int32_t Length) { return LockRegion(F.LockHandle, Offset, Length); }

int32_t UnlockRegion(FileObj& F, int32_t Offset, int32_t Length) { return UnlockRegion(F.LockHandle, Offset, Length); }

int32_t FindFileSize(std::string_view Name) {
    auto found = pf::FindEntries(Name, kAllEntries);
    if (found.empty()) return -1;
    int64_t size = found.front().size;
    // Larger sizes are reported as 2147483647, since a narrowed value could turn negative and look
    // like the -1 for a missing file.
    return size > INT32_MAX ? INT32_MAX : int32_t(size);
}

bool FileFound(std::string_view Name) { return !pf::FindEntries(Name, kAllEntries).empty(); }

void CloseQuiet(FileObj& F) {
    F.Close();
    F.TakeError();
}

int32_t PendingFileError(const std::unique_ptr<FileObj>& F) { return F ? F->TakeError() : 0; }
int32_t PendingFileError(FileObj* F) { return F ? F->TakeError() : 0; }

int32_t ReadFromFileAt(std::string_view Name, void* Buffer, int32_t Count, int32_t Position) {
    FileObj F;
    if (!FileFound(Name)) return pf::kErrMissingFile;
    if (!AssignChecked(F, Name)) return F.TakeError();
    if (!OpenShared(F, 1)) return F.TakeError();
    F.Seek(Position);
    if (int32_t err = F.TakeError()) return err;
    int32_t done = 0;
    if (!SharedBlockRead(F, Buffer, Count, done)) return F.TakeError();
    // The callers need the whole block; what is missing is not stale data.
    if (Count > 0 && done < Count) return pf::kErrNothingRead;
    F.Close();
    return F.TakeError();
}

int32_t ReadFromFile(std::string_view Name, void* Buffer, int32_t Count) {
    return ReadFromFileAt(Name, Buffer, Count, 0);
}

namespace {

// Opens a named file for the whole-file writes, creating it when missing
// (without truncating a file another process has just made).
bool OpenForWrite(FileObj& F, std::string_view Name) {
    if (!AssignChecked(F, Name)) return false;
    if (FileFound(Name)) return OpenShared(F, 1);
    return F.CreateIfMissing(1);
}

}  // namespace

int32_t WriteToFileAt(std::string_view Name, const void* Buffer, int32_t Count, int32_t Position) {
    FileObj F;
    if (!OpenForWrite(F, Name)) return F.TakeError();
    if (int32_t err = F.TakeError()) return err;
    F.Seek(Position);
    // A Count of 0 writes nothing but still creates a missing file.
    if (Count > 0 && !SharedBlockWrite(F, Buffer, Count)) return F.TakeError();
    F.Close();
    return F.TakeError();
}

int32_t WriteToFile(std::string_view Name, const void* Buffer, int32_t Count) {
    return WriteToFileAt(Name, Buffer, Count, 0);
}

int32_t ExtendFile(std::string_view Name, int32_t NewSize) {
    constexpr int32_t kBlock = 8000;
    std::unique_ptr<uint8_t[]> zeros(new (std::nothrow) uint8_t[kBlock]());
    if (!zeros) return pf::kErrNoBuffer;
    FileObj F;
    if (!OpenForWrite(F, Name)) return F.TakeError();
    if (int32_t err = F.TakeError()) return err;
    F.Seek(F.FileSize());
    // Whole blocks are written while more than 8000 bytes are missing, so the remainder below
    // always fits the buffer. Growing an empty file to 20000 writes 8000 twice, as 0 and 8000 are
    // below 12000, and then 4000.
    while (F.FileSize() < NewSize - kBlock)
        if (!SharedBlockWrite(F, zeros.get(), kBlock)) return F.TakeError();
    int32_t size = F.FileSize();
    if (size < NewSize && !SharedBlockWrite(F, zeros.get(), NewSize - size)) return F.TakeError();
    F.Close();
    return F.TakeError();
}

namespace {

// Guards the generator and both records of issued names. The set answers whether a name was used;
// the queue holds the same keys in order of issue, so that the oldest can be dropped beyond 65536.
std::mutex gTempMutex;
std::deque<std::string> gIssuedOrder;
std::unordered_set<std::string> gIssued;
constexpr std::size_t kIssuedKept = 1 << 16;

std::mt19937_64 SeededRng() {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
}

// Called with gTempMutex held.
std::mt19937_64& TempRng() {
    // Seeded from the system's random source: the names are neither
    // predictable nor repeated by two threads seeding in the same tick. A
    // forked child inherits the generator's state; it draws a new seed so
    // parent and child do not hand out the same names.
    static std::mt19937_64 rng = SeededRng();
    static long owner = pf::CurrentProcessId();
    if (long now = pf::CurrentProcessId(); now != owner) {
        rng = SeededRng();
        owner = now;
    }
    return rng;
}

// Drawing again for other bytes keeps the 62 characters equally likely; a remainder by 62 would
// favour some, as 256 is not a multiple of 62.
char DrawNameChar(std::mt19937_64& rng) {
    for (;;) {
        char c = char(rng() & 0xFF);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return c;
    }
}

}  // namespace

std::string UniqueTempName(std::string_view Dir) {
    std::string dir(Dir);
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    std::lock_guard<std::mutex> lock(gTempMutex);
    auto& rng = TempRng();
    std::string full;
    for (int attempt = 0; attempt < 100000; ++attempt) {
        std::string name(12, '.');
        for (int i = 0; i < 12; ++i)
            if (i != 8) name[std::size_t(i)] = DrawNameChar(rng);
        // Names differing only in case are the same file on lookup.
        std::string key = UpperStrAscii(name);
        // An issued name may not have a file yet, so the disk test below cannot catch it. The key
        // leaves out the directory, so a remembered name is refused for every Dir.
        if (gIssued.count(key)) continue;
        full = dir + name;
        if (FileFound(full)) continue;
        gIssued.insert(key);
        gIssuedOrder.push_back(key);
        if (gIssuedOrder.size() > kIssuedKept) {
            gIssued.erase(gIssuedOrder.front());
            gIssuedOrder.pop_front();
        }
        return full;
    }
    return full;  // not reached with 62^11 names; keeps the loop bounded
}

bool MakeDirPath(std::string_view Path) {
    std::string path(Path);
    if (path.empty() || !IsSep(path.back())) path += '\\';
    if (FileFound(path + "nul")) return true;
    for (std::size_t i = 1; i < path.size(); ++i) {  // position i + 1 >= 2
        // A separator after a colon or another separator ends no directory name, so drive roots
        // and doubled backslashes are passed over. For C:\a\b the loop makes C:\a and then C:\a\b,
        // parents first.
        if (!IsSep(path[i]) || path[i - 1] == ':' || IsSep(path[i - 1])) continue;
        // No result is checked here: the directory may exist already, and the test after the loop
        // decides.
        pf::MakeHostDir(pf::HostPath(path.substr(0, i)));
    }
    return FileFound(path + "nul");
}

}  // namespace orv
