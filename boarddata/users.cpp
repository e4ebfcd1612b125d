/*
 * Keeps three parallel files of fixed-size records in step, so that one record number addresses
 * the same user in each. A lookup scans the small key file, then loads the full record behind a
 * matching key to confirm that it is usable. A write stores the user record first and its keys
 * second, and falls back on a full rebuild when the key file is too short. No file contents are
 * cached between calls. The only shared state is the mutex that both rebuilds take; it is not
 * recursive, so neither rebuild may be called while it is held.
 */
#include "boarddata/users.h"

#include <mutex>
#include <vector>

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "core/crc.h"
#include "core/strings.h"
#include "core/syslog.h"

namespace orv {
namespace {

// One rebuild at a time in this process.
std::mutex& RebuildMutex() {
    // C++ initialises a function-local static once even when two threads arrive together.
    static std::mutex m;
    return m;
}

// A file whose size cannot be read counts as zero records, so SearchUser sees it as too short and
// rebuilds it. The division drops a partial record at the end: 20 bytes of 8-byte records count as
// 2.
int64_t RecordsIn(const std::string& file, std::size_t recSize) {
    int64_t size = datafile::Size(file);
    return size < 0 ? 0 : size / int64_t(recSize);
}

// Parses "MM-DD-YY" or "MM-DD-YYYY"; false when it is not a date.
bool ParseDate(std::string_view s, int& y, int& m, int& d, bool birth) {
    if (s.size() != 8 && s.size() != 10) return false;
    auto num = [&](std::size_t pos, std::size_t len, int& out) {
        out = 0;
        for (std::size_t i = pos; i < pos + len; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    if (!num(0, 2, m) || !num(3, 2, d) || !num(6, s.size() - 6, y)) return false;
    // Two-digit birth years turn at 10: 10 becomes 2010 and 11 becomes 1911. Other two-digit dates
    // get 2000 added, and four-digit years stay as they are.
    if (s.size() == 8) y += birth ? (y <= 10 ? 2000 : 1900) : 2000;
    return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

}  // namespace

// Stored keys and searched keys must both come from here; a different trim or case rule on either
// side would stop them matching.
int32_t UserKey(std::string_view text) { return CrcString(UpperStr(TrimStr(text))); }

UserIndexRecord MakeUserIndexRecord(const UserRecord& u) {
    UserIndexRecord r;
    r.SetNameCrc(UserKey(u.Name()));
    r.SetHandleCrc(UserKey(u.Handle()));
    return r;
}

std::string UsersFileName() { return MsgBaseDirPath() + "users.bbs"; }
std::string UsersIdxFileName() { return MsgBaseDirPath() + "usersidx.bbs"; }
std::string LastReadFileName() { return MsgBaseDirPath() + "lastread.bbs"; }

int32_t UserCount() { return int32_t(RecordsIn(UsersFileName(), UserRecord::kSize)); }

int32_t SearchUser(std::string_view name) {
    const int64_t n = UserCount();
    // Both repairs come before the test for an empty name, so even such a call can extend short
    // files. The message is logged only when the rebuild succeeded.
    if (RecordsIn(UsersIdxFileName(), UserIndexRecord::kSize) < n && RebuildUserIndex())
        LogMsg('!', "Rebuilding user fast-index");
    if (RecordsIn(LastReadFileName(), LastReadRecord::kSize) < n && RebuildLastRead())
        LogMsg('!', "Rebuilding user lastread index");

    const std::string wanted = TrimStr(name);
    if (wanted.empty()) return -1;
    const int32_t key = UserKey(wanted);
    // A missing handle is indexed under the key of the empty text, so a wanted text that shares
    // this key must not match by handle.
    const int32_t emptyKey = CrcString("");

    std::vector<uint8_t> idx;
    if (!datafile::ReadAll(UsersIdxFileName(), idx)) return -1;
    const std::size_t count = idx.size() / UserIndexRecord::kSize;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* p = idx.data() + i * UserIndexRecord::kSize;
        const bool byName = LoadI32(p) == key;
        const bool byHandle = !byName && LoadI32(p + 4) == key && key != emptyKey;
        if (!byName && !byHandle) continue;
        // An index longer than users.bbs (users removed without a rebuild)
        // names records that do not exist: those are nobody.
        UserRecord u;
        if (datafile::ReadAt(UsersFileName(), uint64_t(i) * UserRecord::kSize, u.data(),
                             UserRecord::kSize) != int64_t(UserRecord::kSize))
            continue;
        if (u.Deleted()) continue;
        // An empty handle gets here only when the index key no longer agrees with the record, so
        // the hit is dropped.
        if (byHandle && TrimStr(u.Handle()).empty()) continue;
        return int32_t(i);
    }
    return -1;
}

bool ReadUserRecord(UserRecord& rec, int32_t n) {
    rec.Clear();
    // This must come before the cast below, which would turn -1 into a huge offset.
    if (n < 0) return datafile::Exists(UsersFileName());
    int64_t got = datafile::ReadAt(UsersFileName(), uint64_t(n) * UserRecord::kSize, rec.data(),
                                   UserRecord::kSize);
    if (got < 0) return false;
    // A partly read record is wiped instead of being returned half filled, so a number past the
    // end succeeds with an all-zero record.
    if (std::size_t(got) < UserRecord::kSize) rec.Clear();
    return true;
}

int AgeFromBirthDate(std::string_view birth, std::string_view today) {
    int by, bm, bd, ty, tm, td;
    if (!ParseDate(birth, by, bm, bd, true) || !ParseDate(today, ty, tm, td, false)) return 0;
    int age = ty - by;
    // The birthday has not come yet this year: born 06-15-80, on 06-14-24 the difference is 44 and
    // the age 43.
    if (tm < bm || (tm == bm && td < bd)) --age;
    return age < 0 ? 0 : age;
}

UserSessionFacts ApplySessionRead(UserRecord& rec, bool forceAnsi, std::string_view todayMmDdYy) {
    UserSessionFacts f;
    f.ansi = rec.Ansi() || forceAnsi;
    f.avatar = rec.Avatar();
    f.guest = rec.Guest();
    // This changes the caller's record, so writing it back later stores the width too.
    rec.SetScreenWidth(80);
    f.age = AgeFromBirthDate(rec.BirthDate(), todayMmDdYy);
    return f;
}

bool WriteUserRecord(const UserRecord& rec, int32_t n) {
    if (n < 0) return false;
    // The user record goes first because a rebuild below reads users.bbs and must find the new
    // data there. If the index step then fails, the result is false although users.bbs has already
    // changed.
    if (!datafile::WriteAt(UsersFileName(), uint64_t(n) * UserRecord::kSize, rec.data(),
                           UserRecord::kSize, true, true))
        return false;
    // An index that does not reach record n yet would get a hole of zero
    // keys (users nobody finds by name, and never rebuilt since the file is
    // then long enough): rebuild it whole instead.
    if (RecordsIn(UsersIdxFileName(), UserIndexRecord::kSize) < n) return RebuildUserIndex();
    UserIndexRecord idx = MakeUserIndexRecord(rec);
    return datafile::WriteAt(UsersIdxFileName(), uint64_t(n) * UserIndexRecord::kSize, idx.data(),
                             UserIndexRecord::kSize, true, false);
}

bool WriteCurrentUser(bool sessionActive, const UserRecord& rec, int32_t userNumber) {
    if (!sessionActive || userNumber == -1) return true;
    return WriteUserRecord(rec, userNumber);
}

bool RebuildUserIndex() {
    std::lock_guard lk(RebuildMutex());
    std::vector<uint8_t> users;
    if (!datafile::ReadAll(UsersFileName(), users)) return false;
    const std::size_t n = users.size() / UserRecord::kSize;
    std::vector<uint8_t> idx(n * UserIndexRecord::kSize);
    for (std::size_t i = 0; i < n; ++i) {
        UserRecord u;
        std::memcpy(u.data(), users.data() + i * UserRecord::kSize, UserRecord::kSize);
        UserIndexRecord r = MakeUserIndexRecord(u);
        std::memcpy(idx.data() + i * UserIndexRecord::kSize, r.data(), UserIndexRecord::kSize);
    }
    return datafile::Replace(UsersIdxFileName(), idx);
}

bool RebuildLastRead() {
    std::lock_guard lk(RebuildMutex());
    const int64_t n = RecordsIn(UsersFileName(), UserRecord::kSize);
    if (!datafile::Exists(UsersFileName())) return false;
    // A missing lastread.bbs is rebuilt from nothing: every user gets zeros.
    std::vector<uint8_t> old;
    datafile::ReadAll(LastReadFileName(), old);
    std::vector<uint8_t> out(std::size_t(n) * LastReadRecord::kSize, 0);
    // Only whole old records are kept, cut to the new length. With 900 old bytes and 5 users, 800
    // bytes are copied into 2000 and the last three users start at zero.
    const std::size_t keep = std::min(out.size(), old.size() / LastReadRecord::kSize * LastReadRecord::kSize);
    if (keep > 0) std::memcpy(out.data(), old.data(), keep);
    return datafile::Replace(LastReadFileName(), out);
}

}  // namespace orv
