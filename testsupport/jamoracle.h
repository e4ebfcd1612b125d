// An independent JAM decoder and writer for tests.
//
// Written apart from the message-base code (it shares none of it): it reads
// the four files of a base whole and decodes them strictly, reporting any
// inconsistency as text, and it writes complete bases from a list of
// messages. Tests use it to check what our writer stores and to build bases
// that our reader must read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test::jam {

struct Subfield {
    uint16_t lo = 0;
    uint16_t hi = 0;
    std::string data;
};

struct Message {
    // fixed header
    uint16_t revision = 1;
    uint32_t timesRead = 0;
    uint32_t msgIdCrc = 0xFFFFFFFFu;
    uint32_t replyCrc = 0xFFFFFFFFu;
    uint32_t replyTo = 0, reply1st = 0, replyNext = 0;
    uint32_t dateWritten = 0, dateReceived = 0, dateProcessed = 0;
    uint32_t number = 0;
    uint32_t attribute = 0, attribute2 = 0;
    uint32_t passwordCrc = 0xFFFFFFFFu;
    uint32_t cost = 0;
    std::vector<Subfield> subfields;
    std::string text;
    // index record (decoding: as found; writing: computed unless overridden)
    uint32_t indexCrc = 0;
    uint32_t indexOffset = 0;
    bool indexDeleted = false;  // writing: store -1/-1 in the index

    // Data of the first subfield with this id ("" when none).
    std::string Field(uint16_t id) const;
    bool Has(uint16_t id) const;
};

struct LastRead {
    uint32_t userCrc = 0, userId = 0, lastRead = 0, highRead = 0;
};

struct Base {
    uint32_t dateCreated = 0;
    uint32_t modCounter = 0;
    uint32_t activeMsgs = 0;
    uint32_t passwordCrc = 0xFFFFFFFFu;
    uint32_t baseMsgNum = 1;
    // One per index record, in index order; a record whose offset is -1
    // has indexDeleted set and no header.
    std::vector<Message> messages;
    std::vector<LastRead> lastRead;
};

// CRC-32 (bitwise, reflected polynomial 0xEDB88320) from 0xFFFFFFFF without
// final inversion, over the text with ASCII letters lower-cased.
uint32_t NameCrc(std::string_view s);

// Decodes the base `stem` (the path without extension). Returns an error
// text for anything that breaks the layout: bad signatures, a header past
// the end of .jhr, subfields that overrun SubfieldLen, text past .jdt, a
// header whose number does not match its index slot.
std::optional<std::string> Decode(const std::filesystem::path& stem, Base& out);

// Writes a complete base (all four files, replacing them). Messages are
// stored in order; their numbers are baseMsgNum, baseMsgNum + 1, ...; the
// index CRC is the CRC of the receiver-name subfield and ActiveMsgs counts
// the messages that are not deleted, unless the caller set activeMsgs
// (non-zero) itself.
void Write(const std::filesystem::path& stem, const Base& base);

// Whole-file helpers.
std::vector<uint8_t> ReadAll(const std::filesystem::path& p);
void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);

}  // namespace orv::test::jam
