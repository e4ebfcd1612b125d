// Board fixture writer: every record is laid out here from the documented
// offsets with its own byte helpers.
#include "testsupport/boardwriter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds the binary data files of a bulletin board in memory and puts them on disk. The Add and
// Set calls just collect specs; Write later turns each one into a fixed-size record through the
// matching Bytes function, joins the records in the order they were added, and writes one file per
// record type. The Put helpers place values at absolute offsets through at(), so an offset beyond
// the record throws std::out_of_range instead of damaging memory. Bytes that nothing sets stay
// zero. The configuration must be complete before Write, because it decides which directories
// receive the files.
void PutByte(Bytes& b, std::size_t off, uint8_t v) { b.at(off) = v; }
// Low byte first: 0x1234 at offset 10 gives b[10] = 0x34 and b[11] = 0x12.
void PutWord(Bytes& b, std::size_t off, uint16_t v) {
    b.at(off) = uint8_t(v & 0xFF);
    b.at(off + 1) = uint8_t(v >> 8);
}
// Low byte first as well. Signed fields reach this through a uint32_t cast, so -1 is stored as
// four 0xFF bytes.
void PutLong(Bytes& b, std::size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(off + i) = uint8_t((v >> (8 * i)) & 0xFF);
}
// string[max]: a length byte, then the characters; the rest stays zero.
void PutStr(Bytes& b, std::size_t off, std::size_t max, const std::string& s) {
    // A longer text is cut without an error. The field takes max + 1 bytes: string[5] at 583 fills
    // 583 to 588, and the next string starts at 589. max may not exceed 255, or the length byte
    // would wrap.
    std::size_t n = s.size() > max ? max : s.size();
    b.at(off) = uint8_t(n);
    for (std::size_t i = 0; i < n; ++i) b.at(off + 1 + i) = uint8_t(s[i]);
}
void PutFlags(Bytes& b, std::size_t off, const WriterFlags& f) {
    for (int i = 0; i < 4; ++i) b.at(off + i) = f[i];
}
// Takes eight bytes, which is why address tables step by 8.
void PutAddr(Bytes& b, std::size_t off, const WriterAddress& a) {
    PutWord(b, off, a.zone);
    PutWord(b, off + 2, a.net);
    PutWord(b, off + 4, a.node);
    PutWord(b, off + 6, a.point);
}

// An empty text stays empty; adding a slash to it would turn "not set" into the root directory.
std::string WithSlash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

// A stored DOS-style directory as a Linux path, for writing files into it.
std::string StoredDirToLinux(const std::string& stored) {
    std::string s = stored;
    for (char& c : s)
        if (c == '\\') c = '/';
    // The drive letter has no Linux counterpart and is dropped: "C:\RA\MSG" becomes "C:/RA/MSG",
    // then "/RA/MSG", and leaves as "/RA/MSG/".
    if (s.size() >= 2 && s[1] == ':') s = s.substr(2);
    return WithSlash(s);
}

bool WriteFileBytes(const std::string& path, const Bytes& data, std::string* error,
                    bool ownerOnly = false) {
    // The result in ec is not looked at: if the directory could not be made, fopen fails next and
    // supplies the reason.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // No data is a valid case and leaves a file of zero length, as for a board without areas.
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first in the expression so that the file is closed even after a short write.
    // It also flushes the buffer, so a full disk may show up only here.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok && error) *error = "cannot write " + path;
    if (ok && ownerOnly) ::chmod(path.c_str(), 0600);
    return ok;
}

// Bit-at-a-time CRC-32 (reflected polynomial 0xEDB88320).
uint32_t Crc32NoFinal(const std::string& s) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : s) {
        crc ^= c;
        // One bit per round: shift right, and if the bit that fell out was 1, fold in the
        // polynomial. Eight rounds use up one input byte.
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    // Without the usual final inversion the result is the complement of the common CRC-32:
    // "123456789" gives 0x340BC6D9 here, not 0xCBF43926.
    return crc;
}

// Upper case of the board's character set: ASCII and nine code page 437
// letters (the lower-case national letters and their capitals).
unsigned char UpperCp437(unsigned char c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 32);
    // Keys and values are raw code page bytes, so names must be given in that encoding and not in
    // UTF-8. 0x84 becomes 0x8E; a byte without an entry passes through unchanged.
    static const std::map<unsigned char, unsigned char> national = {
        {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80},
        {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0x83, 0x83}};
    auto it = national.find(c);
    return it == national.end() ? c : it->second;
}

void AppendRecord(Bytes& file, const Bytes& rec) { file.insert(file.end(), rec.begin(), rec.end()); }

// messages.rdx style: entry n-1 holds the 1-based record of number n.
Bytes BuildRdx(const std::vector<uint16_t>& numbers) {
    // The highest number sets the size of the index, two bytes per number. Numbers {1, 5, 3} give
    // ten bytes holding the words 1, 0, 3, 0, 2, where 0 marks a number that no record has. An
    // empty list gives an empty index.
    uint16_t highest = 0;
    for (uint16_t n : numbers) highest = n > highest ? n : highest;
    Bytes rdx(std::size_t(highest) * 2, 0);
    // Number 0 has no slot and must be skipped, since numbers[i] - 1 would turn into a huge
    // offset. If two records share a number, the later one takes the slot.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] != 0) PutWord(rdx, std::size_t(numbers[i] - 1) * 2, uint16_t(i + 1));
    return rdx;
}

}  // namespace

// The trailing slash is fixed once here, so file names can be appended to dir_ directly.
BoardWriter::BoardWriter(std::string dir) : dir_(WithSlash(std::move(dir))) {}

// Gives the place to write to, not the text to store: ConfigRaBytes keeps the configured spelling,
// while this converts it to a Linux path.
std::string BoardWriter::SystemDir() const {
    return cfg_.systemDir.empty() ? dir_ : StoredDirToLinux(cfg_.systemDir);
}
std::string BoardWriter::MsgBaseDir() const {
    return cfg_.msgBaseDir.empty() ? dir_ : StoredDirToLinux(cfg_.msgBaseDir);
}

// The result is the position in the file, the same value the .rdx index holds, and does not depend
// on a.number. Neither gaps nor duplicate numbers are rejected.
int BoardWriter::AddMessageArea(const MessageAreaSpec& a) {
    msgAreas_.push_back(a);
    return int(msgAreas_.size());
}
int BoardWriter::AddFileArea(const FileAreaSpec& a) {
    fileAreas_.push_back(a);
    return int(fileAreas_.size());
}
int BoardWriter::AddMessageGroup(const GroupSpec& g) {
    msgGroups_.push_back(g);
    return int(msgGroups_.size());
}
int BoardWriter::AddFileGroup(const GroupSpec& g) {
    fileGroups_.push_back(g);
    return int(fileGroups_.size());
}
int BoardWriter::AddUser(const UserSpec& u) {
    users_.push_back(u);
    return int(users_.size()) - 1;
}
void BoardWriter::AddUseron(const UseronSpec& u) { useron_.push_back(u); }

// Only spaces at the two ends are dropped; inner ones count. " john doe " and "John Doe" therefore
// give the same key.
uint32_t BoardWriter::NameKey(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    std::string up;
    for (std::size_t i = b; i < e; ++i) up += char(UpperCp437(uint8_t(text[i])));
    return Crc32NoFinal(up);
}

// Case does not matter but spaces do: "secret" and "SECRET" share a key, "secret " has another.
uint32_t BoardWriter::PasswordKey(const std::string& password) {
    std::string up;
    for (char c : password) up += char(UpperCp437(uint8_t(c)));
    return Crc32NoFinal(up);
}

std::vector<uint8_t> BoardWriter::ConfigRaBytes() const {
    Bytes b(6331, 0);
    // An unset directory is stored as the board directory, the same fallback SystemDir and
    // MsgBaseDir use, so the stored path names the place where the files really are.
    const std::string sys = cfg_.systemDir.empty() ? dir_ : cfg_.systemDir;
    const std::string mb = cfg_.msgBaseDir.empty() ? dir_ : cfg_.msgBaseDir;
    PutStr(b, 583, 5, cfg_.downloadStart);
    PutStr(b, 589, 5, cfg_.downloadEnd);
    PutStr(b, 812, 60, cfg_.textFileDir);
    PutStr(b, 873, 60, cfg_.attachDir);
    PutStr(b, 934, 60, cfg_.nodelistDir);
    PutStr(b, 995, 60, mb);
    PutStr(b, 1056, 60, sys);
    // Ten addresses of eight bytes fill 1178 to 1257, right up to the system name at 1258.
    for (int n = 0; n < 10; ++n) PutAddr(b, 1178 + 8 * n, cfg_.akas[n]);
    PutStr(b, 1258, 38, cfg_.systemName);
    PutStr(b, 1297, 60, cfg_.defaultOrigin);
    PutStr(b, 1358, 15, cfg_.quotePrefix);
    PutStr(b, 1374, 35, cfg_.sysopName);
    PutStr(b, 1410, 63, cfg_.logFileName);
    PutByte(b, 1538, cfg_.exitinfoInCurrentDir ? 1 : 0);
    PutByte(b, 2330, uint8_t(cfg_.promptOpen));
    PutByte(b, 2331, uint8_t(cfg_.promptClose));
    PutStr(b, 2503, 40, cfg_.location);
    PutByte(b, 2884, cfg_.defaultLanguage);
    PutStr(b, 2930, 15, cfg_.monitorPassword);
    PutStr(b, 3027, 60, cfg_.semaphoreDir);
    PutStr(b, 3089, 60, cfg_.fileDbDir);
    PutStr(b, 3152, 60, cfg_.transferDir);
    PutByte(b, 5752, cfg_.keepPasswordText ? 1 : 0);
    // Patches come last and so win over the named fields: one at 1258 replaces the length byte of
    // the system name. A patch reaching past the end of the record throws.
    for (const auto& [off, bytes] : cfg_.configRaPatches)
        for (std::size_t i = 0; i < bytes.size(); ++i) b.at(off + i) = bytes[i];
    return b;
}

std::vector<uint8_t> BoardWriter::ConfigOrvBytes() const {
    // The two strings fill 2 to 252 and 254 to 509; the rest of the record can be set through
    // configOrvPatches.
    Bytes b(8445, 0);
    PutStr(b, 2, 250, cfg_.orvLogFileName);
    PutStr(b, 254, 255, cfg_.monitorLinkPassword);
    for (const auto& [off, bytes] : cfg_.configOrvPatches)
        for (std::size_t i = 0; i < bytes.size(); ++i) b.at(off + i) = bytes[i];
    return b;
}

std::vector<uint8_t> BoardWriter::MessageAreaBytes(const MessageAreaSpec& a) {
    Bytes b(224, 0);
    PutWord(b, 0, a.number);
    PutStr(b, 4, 40, a.name);
    PutByte(b, 45, a.kind);
    PutByte(b, 46, a.msgType);
    // jam can only add bit 7. With jam false, a bit 7 already present in attributes still marks
    // the area as JAM.
    PutByte(b, 47, uint8_t(a.attributes | (a.jam ? 0x80 : 0)));
    PutWord(b, 52, a.readLevel);
    PutFlags(b, 54, a.readRequired);
    PutFlags(b, 58, a.readForbidden);
    PutWord(b, 62, a.writeLevel);
    PutFlags(b, 64, a.writeRequired);
    PutFlags(b, 68, a.writeForbidden);
    PutWord(b, 72, a.sysopLevel);
    PutFlags(b, 74, a.sysopRequired);
    PutFlags(b, 78, a.sysopForbidden);
    PutStr(b, 82, 60, a.origin);
    PutByte(b, 143, a.aka);
    PutByte(b, 144, a.minAge);
    PutStr(b, 145, 60, a.jamPath);
    for (int i = 0; i < 4; ++i) PutWord(b, 206 + 2 * i, a.groups[i]);
    PutByte(b, 214, a.allGroups ? 1 : 0);
    PutWord(b, 215, a.netmailReplyArea);
    return b;
}

std::vector<uint8_t> BoardWriter::MessageAreaExtBytes(const MessageAreaSpec& a) {
    Bytes b(287, 0);
    // A negative value means "same as the area". Anything from 0 up is stored as given, so the two
    // files can be made to disagree about the number.
    PutLong(b, 0, uint32_t(a.extAreaNumber < 0 ? int32_t(a.number) : a.extAreaNumber));
    PutStr(b, 4, 128, a.newsGroup);
    PutByte(b, 133, a.news ? 1 : 0);
    PutByte(b, 134, a.newsAccessLevel);
    return b;
}

std::vector<uint8_t> BoardWriter::FileAreaBytes(const FileAreaSpec& a) {
    Bytes b(168, 0);
    PutWord(b, 0, a.number);
    PutStr(b, 4, 40, a.name);
    PutByte(b, 45, a.attributes);
    // The path field holds 40 characters, less than the 60 of the configured directories, and
    // Write does not check its length: a longer path is stored cut.
    PutStr(b, 46, 40, a.path);
    PutStr(b, 91, 15, a.password);
    PutByte(b, 109, a.minAge);
    // The four groups are not adjacent in this record: the first sits here, the other three at
    // 148, 150 and 152.
    PutWord(b, 111, a.groups[0]);
    PutByte(b, 113, a.allGroups ? 1 : 0);
    PutWord(b, 114, a.defaultCost);
    PutWord(b, 116, a.uploadArea);
    PutWord(b, 118, a.uploadLevel);
    PutFlags(b, 120, a.uploadRequired);
    PutFlags(b, 124, a.uploadForbidden);
    PutWord(b, 128, a.downloadLevel);
    PutFlags(b, 130, a.downloadRequired);
    PutFlags(b, 134, a.downloadForbidden);
    PutWord(b, 138, a.listLevel);
    PutFlags(b, 140, a.listRequired);
    PutFlags(b, 144, a.listForbidden);
    for (int i = 1; i < 4; ++i) PutWord(b, 148 + 2 * (i - 1), a.groups[i]);
    return b;
}

std::vector<uint8_t> BoardWriter::FileAreaExtBytes(const FileAreaSpec& a) {
    Bytes b(1139, 0);
    // The strings follow each other without gaps: 255 to 505, 506 to 541 and 542 to 797. The bytes
    // before and after them stay zero.
    PutStr(b, 255, 250, a.ftpLocation);
    PutStr(b, 506, 35, a.ftpLogin);
    PutStr(b, 542, 255, a.ftpPassword);
    return b;
}

// Message groups and file groups share this layout; only the file they end up in differs.
std::vector<uint8_t> BoardWriter::GroupBytes(const GroupSpec& g) {
    Bytes b(153, 0);
    PutWord(b, 0, g.number);
    PutStr(b, 2, 40, g.name);
    PutWord(b, 43, g.level);
    PutFlags(b, 45, g.required);
    PutFlags(b, 49, g.forbidden);
    return b;
}

std::vector<uint8_t> BoardWriter::UserBytes(const UserSpec& u) {
    Bytes b(1016, 0);
    PutStr(b, 0, 35, u.name);
    PutStr(b, 36, 25, u.location);
    PutStr(b, 266, 35, u.handle);
    PutStr(b, 302, 80, u.comment);
    // The key is stored whether or not the text is, and covers the whole password even when the
    // text field at 969 would cut it.
    PutLong(b, 383, PasswordKey(u.password));
    PutStr(b, 387, 15, u.dataPhone);
    PutStr(b, 403, 15, u.homePhone);
    PutStr(b, 419, 5, u.lastTime);
    PutStr(b, 425, 8, u.lastDate);
    // The bool fields are a shorthand that adds bits to the raw attribute bytes and cannot clear
    // them. With attr2 = 0, hidden and guest together give 0x48.
    uint8_t a1 = uint8_t(u.attr1 | (u.deleted ? 0x01 : 0));
    uint8_t a2 = uint8_t(u.attr2 | (u.hidden ? 0x08 : 0) | (u.guest ? 0x40 : 0));
    PutByte(b, 434, a1);
    PutByte(b, 435, a2);
    PutFlags(b, 436, u.flags);
    PutWord(b, 448, u.msgsPosted);
    PutWord(b, 450, u.security);
    PutLong(b, 456, uint32_t(u.noCalls));
    PutWord(b, 482, u.screenLength);
    PutStr(b, 896, 8, u.birthDate);
    PutStr(b, 905, 8, u.subscriptionDate);
    PutByte(b, 914, u.screenWidth);
    PutByte(b, 915, u.language);
    PutWord(b, 953, u.msgArea);
    PutWord(b, 955, u.fileArea);
    PutByte(b, 957, uint8_t(u.defaultProtocol));
    PutWord(b, 958, u.fileGroup);
    PutWord(b, 966, u.msgGroup);
    PutByte(b, 968, u.attr3);
    // Depends on this user's own switch. keepPasswordText in the configuration does not reach this
    // static function, so a test that wants both to agree must set both.
    if (u.storePasswordText) PutStr(b, 969, 15, u.password);
    return b;
}

std::vector<uint8_t> BoardWriter::UserIndexBytes(const UserSpec& u) {
    Bytes b(8, 0);
    PutLong(b, 0, NameKey(u.name));
    PutLong(b, 4, NameKey(u.handle));
    return b;
}

std::vector<uint8_t> BoardWriter::UseronBytes(const UseronSpec& u) {
    Bytes b(214, 0);
    PutStr(b, 0, 35, u.name);
    PutStr(b, 36, 35, u.handle);
    // One byte cannot hold a node above 255, so such a node is stored as 0 here and in full at
    // 206. Node 300 gives 0 at 72 and 2C 01 00 00 from 206.
    PutByte(b, 72, u.node <= 255 ? uint8_t(u.node) : 0);
    PutWord(b, 73, u.baud);
    PutStr(b, 75, 25, u.city);
    PutByte(b, 101, u.status);
    uint8_t attr = 0;
    // Exactly one of the bits 0x01 and 0x40 is set in each record. A visible user who wants to
    // chat gets 0x42.
    if (u.hidden) attr |= 0x01; else attr |= 0x40;
    if (u.wantsChat) attr |= 0x02;
    if (u.doNotDisturb) attr |= 0x08;
    PutByte(b, 102, attr);
    PutStr(b, 103, 10, u.statusText);
    PutWord(b, 204, u.noCalls);
    PutLong(b, 206, uint32_t(u.node));
    PutLong(b, 210, uint32_t(u.updateTime));
    return b;
}

std::vector<uint8_t> BoardWriter::SysInfoBytes(const SysInfoSpec& s) {
    Bytes b(168, 0);
    PutLong(b, 0, uint32_t(s.totalCalls));
    PutStr(b, 4, 35, s.lastCaller);
    PutStr(b, 40, 35, s.lastHandle);
    return b;
}

std::vector<uint8_t> BoardWriter::LastCallBytes(const LastCallSpec& c) {
    Bytes b(118, 0);
    PutByte(b, 0, c.line);
    PutStr(b, 1, 35, c.name);
    PutStr(b, 37, 35, c.handle);
    PutStr(b, 73, 25, c.city);
    PutWord(b, 99, c.baud);
    PutLong(b, 101, uint32_t(c.times));
    PutStr(b, 105, 5, c.logOn);
    PutStr(b, 111, 5, c.logOff);
    PutByte(b, 117, c.hidden ? 1 : 0);
    return b;
}

std::vector<uint8_t> BoardWriter::TimeLogBytes(const TimeLogSpec& t) {
    Bytes b(71, 0);
    PutStr(b, 0, 8, t.startDate);
    // Hour 0 is at 9 and hour 23 at 55; the 14 bytes after that stay zero.
    for (int h = 0; h < 24; ++h) PutWord(b, 9 + 2 * h, t.busy[h]);
    return b;
}

// Stops at the first failure and leaves the files written so far in place. The length checks come
// before anything touches the disk, so a directory they reject creates nothing.
bool BoardWriter::Write(std::string* error) {
    for (const std::string* d : {&cfg_.systemDir, &cfg_.msgBaseDir, &cfg_.semaphoreDir,
                                 &cfg_.fileDbDir, &cfg_.textFileDir, &cfg_.attachDir,
                                 &cfg_.nodelistDir, &cfg_.transferDir}) {
        // PutStr would cut a longer path silently, and the configuration would then name another
        // directory than the one the files went to.
        if (d->size() > 60) {
            if (error) *error = "configured directory longer than 60 characters: " + *d;
            return false;
        }
    }
    // dir_ already ends in its slash, which counts towards the 60.
    if (cfg_.systemDir.empty() && dir_.size() > 60) {
        if (error) *error = "board directory longer than 60 characters: " + dir_;
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    const std::string sys = SystemDir(), mb = MsgBaseDir();
    std::filesystem::create_directories(sys, ec);
    std::filesystem::create_directories(mb, ec);

    // The two configuration files go to the board directory itself even when the system directory
    // is elsewhere, because they are what names the other directories.
    if (!WriteFileBytes(dir_ + "config.ra", ConfigRaBytes(), error, true)) return false;
    if (!WriteFileBytes(dir_ + "config.orv", ConfigOrvBytes(), error, true)) return false;

    Bytes ma, mx, fa, fx, mg, fg;
    std::vector<uint16_t> maNums, faNums, mgNums, fgNums;
    // Each area adds one record to both files and one number to the list, so record i means the
    // same area in all three. Without writeExt a zero record still goes in; leaving it out would
    // shift the records of later areas.
    for (const auto& a : msgAreas_) {
        AppendRecord(ma, MessageAreaBytes(a));
        AppendRecord(mx, a.writeExt ? MessageAreaExtBytes(a) : Bytes(287, 0));
        maNums.push_back(a.number);
    }
    for (const auto& a : fileAreas_) {
        AppendRecord(fa, FileAreaBytes(a));
        AppendRecord(fx, a.writeExt ? FileAreaExtBytes(a) : Bytes(1139, 0));
        faNums.push_back(a.number);
    }
    for (const auto& g : msgGroups_) { AppendRecord(mg, GroupBytes(g)); mgNums.push_back(g.number); }
    for (const auto& g : fileGroups_) { AppendRecord(fg, GroupBytes(g)); fgNums.push_back(g.number); }
    if (!WriteFileBytes(sys + "messages.ra", ma, error)) return false;
    if (!WriteFileBytes(sys + "messages.orv", mx, error)) return false;
    if (!WriteFileBytes(sys + "files.ra", fa, error)) return false;
    if (!WriteFileBytes(sys + "files.orv", fx, error, true)) return false;
    if (!WriteFileBytes(sys + "mgroups.ra", mg, error)) return false;
    if (!WriteFileBytes(sys + "fgroups.ra", fg, error)) return false;
    // Switching the indexes off just skips them; .rdx files already in the directory are not
    // removed.
    if (writeRdx_) {
        if (!WriteFileBytes(sys + "messages.rdx", BuildRdx(maNums), error)) return false;
        if (!WriteFileBytes(sys + "files.rdx", BuildRdx(faNums), error)) return false;
        if (!WriteFileBytes(sys + "mgroups.rdx", BuildRdx(mgNums), error)) return false;
        if (!WriteFileBytes(sys + "fgroups.rdx", BuildRdx(fgNums), error)) return false;
    }

    Bytes ub, ib, lb;
    for (std::size_t i = 0; i < users_.size(); ++i) {
        AppendRecord(ub, UserBytes(users_[i]));
        // A negative limit builds all records here, and the test at the write below decides
        // whether the file appears. With three users, a limit of 2 gives 16 bytes and a limit of 0
        // an empty file.
        if (usersIdxRecords_ < 0 || int(i) < usersIdxRecords_) AppendRecord(ib, UserIndexBytes(users_[i]));
        if (lastReadRecords_ < 0 || int(i) < lastReadRecords_) {
            // One word for each of the 200 lastRead entries, so the user at position i starts at
            // byte 400 * i.
            Bytes lr(400, 0);
            for (int k = 0; k < 200; ++k) PutWord(lr, 2 * k, users_[i].lastRead[k]);
            AppendRecord(lb, lr);
        }
    }
    if (!WriteFileBytes(mb + "users.bbs", ub, error, true)) return false;
    // -1 and every limit from 0 up write the file; -2 and below leave it out.
    if (usersIdxRecords_ >= -1 && !WriteFileBytes(mb + "usersidx.bbs", ib, error)) return false;
    if (lastReadRecords_ >= -1 && !WriteFileBytes(mb + "lastread.bbs", lb, error)) return false;

    if (!useron_.empty()) {
        // The file is addressed by node, not by order of adding, so the highest node sets its
        // size. Nodes 1 and 3 give 642 bytes, with bytes 214 to 427 left zero for node 2.
        int maxNode = 0;
        for (const auto& u : useron_) maxNode = u.node > maxNode ? u.node : maxNode;
        Bytes ob(std::size_t(maxNode) * 214, 0);
        for (const auto& u : useron_) {
            // A node below 1 has no slot and would point before the buffer. If two entries name
            // the same node, the later one overwrites the earlier.
            if (u.node < 1) continue;
            Bytes r = UseronBytes(u);
            std::memcpy(ob.data() + std::size_t(u.node - 1) * 214, r.data(), 214);
        }
        if (!WriteFileBytes(sys + "useron.bbs", ob, error)) return false;
    }
    if (haveSysInfo_ && !WriteFileBytes(sys + "sysinfo.bbs", SysInfoBytes(sysInfo_), error)) return false;
    // Without entries the file is not touched, so one from an earlier run stays as it was.
    if (!lastCalls_.empty()) {
        Bytes lc;
        for (const auto& c : lastCalls_) AppendRecord(lc, LastCallBytes(c));
        if (!WriteFileBytes(sys + "lastcall.bbs", lc, error)) return false;
    }
    if (haveTimeLog_ && !WriteFileBytes(sys + "timelog.bbs", TimeLogBytes(timeLog_), error)) return false;
    // A board node cannot run without limits.ra: unless the test wrote its
    // own, every level from 1 up gets an unlimited day.
    if (!std::filesystem::exists(sys + "limits.ra")) {
        // Because of the check above, a second Write into the same directory keeps the limits.ra
        // of the first.
        Bytes lim(80, 0);
        PutWord(lim, 0, 1);
        PutWord(lim, 2, 32767);
        if (!WriteFileBytes(sys + "limits.ra", lim, error)) return false;
    }
    if (!protocols_.empty()) {
        Bytes pb;
        for (const auto& p : protocols_) {
            // The strings leave two holes that stay zero: 17 and 18 after the key, and 263 to 343
            // between the two commands.
            Bytes r(550, 0);
            PutStr(r, 0, 15, p.name);
            PutByte(r, 16, uint8_t(p.key));
            PutByte(r, 19, p.availability);
            PutStr(r, 20, 80, p.logFile);
            PutStr(r, 101, 80, p.controlFile);
            PutStr(r, 182, 80, p.downloadCmd);
            PutStr(r, 344, 80, p.uploadCmd);
            AppendRecord(pb, r);
        }
        if (!WriteFileBytes(sys + "protocol.ra", pb, error)) return false;
    }
    if (!akas_.empty()) {
        Bytes ab;
        for (const auto& a : akas_) {
            Bytes r(8, 0);
            PutAddr(r, 0, a);
            AppendRecord(ab, r);
        }
        if (!WriteFileBytes(sys + "akas.bbs", ab, error)) return false;
    }
    if (!languages_.empty()) {
        Bytes lb2;
        for (const auto& l : languages_) {
            Bytes r(466, 0);
            PutStr(r, 0, 20, l.name);
            PutStr(r, 21, 61, l.definitionFile);
            // Each directory takes 61 bytes with its length byte, starting at 83, 144 and 205; the
            // last ends at 265, just before the security word.
            for (int i = 0; i < 3; ++i) PutStr(r, 83 + 61 * i, 60, l.dirs[i]);
            PutWord(r, 266, l.security);
            PutFlags(r, 268, l.required);
            PutFlags(r, 272, l.forbidden);
            AppendRecord(lb2, r);
        }
        if (!WriteFileBytes(sys + "language.ra", lb2, error)) return false;
    }
    return true;
}

}  // namespace orv
