// A FidoNet packet writer for tests: a type 2+ packet (58-byte header, then
// packed messages, then a zero word), written from the published layout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test::pkt {

struct Address {
    uint16_t zone = 0, net = 0, node = 0, point = 0;
};

struct PackedMessage {
    Address orig, dest;      // net and node go into the message; zones and points into kludges
    uint16_t attribute = 0;
    uint16_t cost = 0;
    std::string dateTime;    // "DD Mon YY  HH:MM:SS" (19 characters)
    std::string to, from, subject;
    std::string text;        // CR-separated lines, kludges and AREA: line included
};

struct Packet {
    Address orig, dest;
    uint16_t year = 2026, month = 0, day = 1, hour = 0, minute = 0, second = 0;  // month 0..11
    std::string password;    // at most 8 characters
    std::vector<PackedMessage> messages;
};

std::vector<uint8_t> Build(const Packet& p);
// Reads a packet back (header addresses and the packed messages); false
// when the bytes do not hold a whole packet.
bool Parse(const std::vector<uint8_t>& bytes, Packet& out);
void WriteFile(const std::filesystem::path& path, const Packet& p);

}  // namespace orv::test::pkt
