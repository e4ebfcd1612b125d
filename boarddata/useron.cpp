/*
 * Keeps useron.bbs, which has one fixed-size record per node at position node - 1, and writes
 * message files for nodes. UpdateUseron fills a node's record, ClearUseron zeroes it, and
 * FindUserOnline scans the records and turns a position back into a node number. A record with an
 * empty name counts as free. Nothing is cached here, so calls work from what is in the file at
 * that moment.
 */
#include "boarddata/useron.h"

#include "boarddata/areas.h"

#include "boarddata/config.h"
#include "boarddata/datafile.h"
#include "boarddata/users.h"
#include "core/strings.h"

namespace orv {

std::string UseronFileName() { return SystemDirPath() + "useron.bbs"; }

std::vector<UseronRecord> ReadUseronRecords() { return ReadAllRecords<UseronRecord>(UseronFileName()); }

// Node 3 is read at 2 * kSize. A node below 1 or a short read gives false and a cleared record, so
// no partial data gets out.
bool ReadUseronRecord(UseronRecord& rec, int node) {
    rec.Clear();
    if (node < 1) return false;
    int64_t got = datafile::ReadAt(UseronFileName(), uint64_t(node - 1) * UseronRecord::kSize,
                                   rec.data(), rec.size());
    if (got != int64_t(rec.size())) {
        rec.Clear();
        return false;
    }
    return true;
}

UseronRecord MakeUseronRecord(const UseronUpdate& u, const UserRecord& user) {
    UseronRecord r;
    r.SetPStr(0, 35, user.Name());
    r.SetPStr(36, 35, user.Handle());
    // This byte can hold only 0 to 255, so a larger node number is stored as 0; offset 206 has the
    // full number.
    r.SetU8(72, u.node >= 0 && u.node <= 255 ? uint8_t(u.node) : 0);
    r.SetU16(73, u.rate);
    r.SetPStr(75, 25, user.Location());
    r.SetU8(101, u.status);
    uint8_t attr = 0;
    if (user.Hidden()) attr |= 0x01; else attr |= 0x40;
    if (u.wantsChat) attr |= 0x02;
    if (user.QuietMode()) attr |= 0x08;
    r.SetU8(102, attr);
    r.SetPStr(103, 10, UnderscoreToSpace(u.statusText));
    // Must follow the status set above: a status text replaces that value with 255.
    if (!u.statusText.empty()) r.SetU8(101, 255);
    int32_t calls = user.NoCalls();
    // The field has 16 bits, so 70000 calls are stored as 65535 and a negative count as 0.
    r.SetU16(204, calls > 65535 ? 65535 : calls < 0 ? 0 : uint16_t(calls));
    r.SetI32(206, u.node);
    r.SetI32(210, int32_t(u.now));
    return r;
}

bool UpdateUseron(const UseronUpdate& u, const UserRecord& user) {
    // An empty name would make the record look free.
    if (user.Name().empty() || u.node < 1) return false;
    const std::string file = UseronFileName();
    const uint64_t pos = uint64_t(u.node - 1) * UseronRecord::kSize;
    int64_t size = datafile::Size(file);
    if (size < 0) size = 0;
    if (uint64_t(size) < pos) {
        // Whole zero records up to the node's place.
        const uint64_t start = uint64_t(size) / UseronRecord::kSize * UseronRecord::kSize;
        // With 2.5 records in the file and node 5 to write, start is record 2 and two zero records
        // are written, covering the broken half.
        std::vector<uint8_t> zeros(pos - start, 0);
        if (!datafile::WriteAt(file, start, zeros.data(), zeros.size(), true)) return false;
    }
    UseronRecord r = MakeUseronRecord(u, user);
    return datafile::WriteAt(file, pos, r.data(), r.size(), true);
}

// Clears the record only if it still carries this user's name, in any case, so another user's
// entry on the node stays.
bool ClearUseron(int node, std::string_view userName) {
    UseronRecord r;
    if (!ReadUseronRecord(r, node)) return false;
    if (UpperStr(r.Name()) != UpperStr(userName)) return false;
    UseronRecord zero;
    return datafile::WriteAt(UseronFileName(), uint64_t(node - 1) * UseronRecord::kSize, zero.data(),
                             zero.size(), false);
}

int FindUserOnline(std::string_view name, bool from1000) {
    std::vector<uint8_t> bytes;
    if (!datafile::ReadAll(UseronFileName(), bytes)) return -1;
    const std::string wanted = UpperStr(name);
    if (TrimStr(wanted).empty()) return -1;  // free records have empty names
    const std::size_t count = bytes.size() / UseronRecord::kSize;
    // Index 999 is node 1000.
    for (std::size_t i = from1000 ? 999 : 0; i < count; ++i) {
        UseronRecord r;
        std::memcpy(r.data(), bytes.data() + i * UseronRecord::kSize, r.size());
        if (r.Hidden() || r.DoNotDisturb()) continue;
        if (UpperStr(TrimStr(r.Name())) == wanted || UpperStr(TrimStr(r.Handle())) == wanted)
            return int(i + 1);
    }
    return -1;
}

std::string NodeMessageFileName(int node) {
    return SemaphoreDirPath() + "NODE" + std::to_string(node) + ".RA";
}

bool SendNodeMessage(int node, std::string_view text) {
    std::string safe(text);
    for (char& c : safe) {
        unsigned char b = static_cast<unsigned char>(c);
        // CR and LF only break lines; every other control byte could steer
        // the receiving node's display, so it becomes a blank.
        if ((b < 0x20 && c != '\r' && c != '\n') || b == 0x7F) c = ' ';
        else if (c == '`') c = '\'';
    }
    // The control bytes are added after the cleaning, which would otherwise blank them.
    std::string out = "\r\n\r\n" + safe + "\r\n\r\n";
    out += '\x0B';
    out += "]258";
    out += '\x01';
    out += "\r\n";
    // Appending keeps messages that are already waiting in the node's file.
    return datafile::Append(NodeMessageFileName(node), out.data(), out.size());
}

}  // namespace orv
