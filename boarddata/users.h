// The user base: users.bbs, usersidx.bbs and lastread.bbs in the message-base
// directory. Record n of each file belongs to user number n (0-based).
//
// The files are shared with the board's nodes and opened for one operation.
// Rebuilds of the two parallel files write a new file in the same directory
// and rename it over the old one, one rebuild at a time in this process.
// Password text of the user record is never logged; a users.bbs created
// here is owner-only (0600).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/record.h"

namespace orv {

// users.bbs, 1016 bytes.
struct UserRecord : FixedRecord<1016> {
    std::string Name() const { return GetPStr(0, 35); }
    void SetName(std::string_view s) { SetPStr(0, 35, s); }
    std::string Location() const { return GetPStr(36, 25); }
    void SetLocation(std::string_view s) { SetPStr(36, 25, s); }
    // i = 0 .. 3: the personal text fields at 62, 113, 164, 215.
    std::string PersonalText(int i) const { return GetPStr(62 + 51 * i, 50); }
    std::string Handle() const { return GetPStr(266, 35); }
    void SetHandle(std::string_view s) { SetPStr(266, 35, s); }
    std::string Comment() const { return GetPStr(302, 80); }
    int32_t PasswordCrc() const { return GetI32(383); }
    void SetPasswordCrc(int32_t v) { SetI32(383, v); }
    std::string DataPhone() const { return GetPStr(387, 15); }
    std::string HomePhone() const { return GetPStr(403, 15); }
    std::string LastTime() const { return GetPStr(419, 5); }
    std::string LastDate() const { return GetPStr(425, 8); }
    uint8_t Attr1() const { return GetU8(434); }
    void SetAttr1(uint8_t v) { SetU8(434, v); }
    bool Deleted() const { return GetBit(434, 0); }
    void SetDeleted(bool v) { SetBit(434, 0, v); }
    bool ClearScreen() const { return GetBit(434, 1); }
    bool PagePausing() const { return GetBit(434, 2); }
    bool Ansi() const { return GetBit(434, 3); }
    bool NeverDelete() const { return GetBit(434, 4); }
    bool TransferPriority() const { return GetBit(434, 5); }
    bool FullScreenEditor() const { return GetBit(434, 6); }
    bool QuietMode() const { return GetBit(434, 7); }
    uint8_t Attr2() const { return GetU8(435); }
    void SetAttr2(uint8_t v) { SetU8(435, v); }
    bool HotKeys() const { return GetBit(435, 0); }
    bool Avatar() const { return GetBit(435, 1); }
    bool FullScreenViewer() const { return GetBit(435, 2); }
    bool Hidden() const { return GetBit(435, 3); }
    bool PagePriority() const { return GetBit(435, 4); }
    bool NoEchomailScan() const { return GetBit(435, 5); }
    bool Guest() const { return GetBit(435, 6); }
    bool PostBilling() const { return GetBit(435, 7); }
    std::array<uint8_t, 4> Flags() const { std::array<uint8_t, 4> f; GetBytes(436, f.data(), 4); return f; }
    void SetFlags(const std::array<uint8_t, 4>& f) { SetBytes(436, f.data(), 4); }
    int32_t Credit() const { return GetI32(440); }
    int32_t PendingCredit() const { return GetI32(444); }
    uint16_t MsgsPosted() const { return GetU16(448); }
    uint16_t Security() const { return GetU16(450); }
    void SetSecurity(uint16_t v) { SetU16(450, v); }
    int32_t LastReadNumber() const { return GetI32(452); }
    int32_t NoCalls() const { return GetI32(456); }
    int32_t Uploads() const { return GetI32(460); }
    int32_t Downloads() const { return GetI32(464); }
    int32_t UploadsKb() const { return GetI32(468); }
    int32_t DownloadsKb() const { return GetI32(472); }
    int32_t TodayKb() const { return GetI32(476); }
    uint16_t MinutesToday() const { return GetU16(480); }
    uint16_t ScreenLength() const { return GetU16(482); }
    void SetScreenLength(uint16_t v) { SetU16(482, v); }
    uint16_t GroupNumber() const { return GetU16(485); }
    // i = 0 .. 199.
    uint16_t CombinedArea(int i) const { return GetU16(487 + 2 * i); }
    std::string BirthDate() const { return GetPStr(896, 8); }
    void SetBirthDate(std::string_view s) { SetPStr(896, 8, s); }
    std::string SubscriptionDate() const { return GetPStr(905, 8); }
    uint8_t ScreenWidth() const { return GetU8(914); }
    void SetScreenWidth(uint8_t v) { SetU8(914, v); }
    uint8_t Language() const { return GetU8(915); }
    uint8_t DateFormat() const { return GetU8(916); }
    std::string ForwardTo() const { return GetPStr(917, 35); }
    uint16_t MsgArea() const { return GetU16(953); }
    uint16_t FileArea() const { return GetU16(955); }
    char DefaultProtocol() const { return char(GetU8(957)); }
    uint16_t FileGroup() const { return GetU16(958); }
    uint16_t MsgGroup() const { return GetU16(966); }
    uint8_t Attr3() const { return GetU8(968); }
    void SetAttr3(uint8_t v) { SetU8(968, v); }
    // Password text (empty when the board keeps only the CRC). Secret: never
    // log or show it.
    std::string PasswordText() const { return GetPStr(969, 15); }
};
static_assert(sizeof(UserRecord) == 1016);

// usersidx.bbs, 8 bytes: the keys of the name and of the handle.
struct UserIndexRecord : FixedRecord<8> {
    int32_t NameCrc() const { return GetI32(0); }
    int32_t HandleCrc() const { return GetI32(4); }
    void SetNameCrc(int32_t v) { SetI32(0, v); }
    void SetHandleCrc(int32_t v) { SetI32(4, v); }
};
static_assert(sizeof(UserIndexRecord) == 8);

// lastread.bbs, 400 bytes: last-read numbers of boards 1..200.
struct LastReadRecord : FixedRecord<400> {
    // board 1..200; other numbers read 0 and are not stored.
    uint16_t Board(int board) const { return InRange(board) ? GetU16(2 * std::size_t(board - 1)) : 0; }
    void SetBoard(int board, uint16_t v) {
        if (InRange(board)) SetU16(2 * std::size_t(board - 1), v);
    }
    static bool InRange(int board) { return board >= 1 && board <= 200; }
};
static_assert(sizeof(LastReadRecord) == 400);

// The key of a name or handle: CrcString of the text trimmed and upper-cased.
int32_t UserKey(std::string_view text);
// The index record of a user record.
UserIndexRecord MakeUserIndexRecord(const UserRecord& u);

// File names in the message-base directory of the global configuration.
std::string UsersFileName();
std::string UsersIdxFileName();
std::string LastReadFileName();

// 0-based number of the first non-deleted user whose name or handle key
// matches `name` (trimmed, upper-cased), or -1. An empty name finds nobody,
// and an empty handle never matches. Rebuilds a short usersidx.bbs or
// lastread.bbs first.
int32_t SearchUser(std::string_view name);

// Number of records in users.bbs (0 when it cannot be opened).
int32_t UserCount();

// Reads record n into `rec` (zeroed first). False when users.bbs cannot be
// opened (the caller of a read that must succeed makes it fatal). A short
// read leaves zeros.
bool ReadUserRecord(UserRecord& rec, int32_t n);

// The session part of a read: screen width 80 and the age from the date of
// birth (years 00-10 count as 20xx). `today` is MM-DD-YY.
struct UserSessionFacts {
    bool ansi = false, avatar = false, guest = false;
    int age = 0;
};
UserSessionFacts ApplySessionRead(UserRecord& rec, bool forceAnsi, std::string_view todayMmDdYy);
// Age in whole years on `today` (both MM-DD-YY); 0 for an unusable date.
int AgeFromBirthDate(std::string_view birth, std::string_view today);

// Writes record n of users.bbs (created owner-only when missing) and its keys
// into usersidx.bbs (an index that does not reach n yet is rebuilt whole).
// False on failure (the caller makes it fatal).
bool WriteUserRecord(const UserRecord& rec, int32_t n);

// Writes the session's user back when a session is active and its user
// number is not -1; otherwise nothing (true).
bool WriteCurrentUser(bool sessionActive, const UserRecord& rec, int32_t userNumber);

// Rebuild usersidx.bbs from users.bbs / lastread.bbs to one record per user.
// False when nothing was replaced.
bool RebuildUserIndex();
bool RebuildLastRead();

}  // namespace orv
