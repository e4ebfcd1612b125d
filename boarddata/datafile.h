// Whole-operation access to the board's shared data files by DOS-style name.
//
// Each call opens the file, does one thing and closes it again (the files
// are shared with the board's nodes). Names are translated with the
// platform's case-insensitive path lookup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::datafile {

// The Linux path of a DOS-style name.
std::string Host(std::string_view name);
// A regular file of that name exists.
bool Exists(std::string_view name);
// Size in bytes; -1 when the file does not exist.
int64_t Size(std::string_view name);
// Modification time, seconds since 1970; -1 when missing.
int64_t MTime(std::string_view name);

// Reads up to n bytes at byte `offset`. -1 when the file cannot be opened,
// else the number of bytes read (less at the end of the file).
int64_t ReadAt(std::string_view name, uint64_t offset, void* buf, std::size_t n);
bool ReadAll(std::string_view name, std::vector<uint8_t>& out);

// Writes n bytes at `offset`, creating the file when missing (owner-only
// when asked). False when the file cannot be opened or the write is short.
bool WriteAt(std::string_view name, uint64_t offset, const void* buf, std::size_t n,
             bool create, bool ownerOnly = false);
// Appends n bytes (created when missing).
bool Append(std::string_view name, const void* buf, std::size_t n, bool ownerOnly = false);
// Creates or truncates the file and writes `data`.
bool WriteNew(std::string_view name, std::string_view data, bool ownerOnly = false);
// Replaces the file atomically: the data go to a new file in the same
// directory, which is renamed over the old one.
bool Replace(std::string_view name, const std::vector<uint8_t>& data, bool ownerOnly = false);
bool Remove(std::string_view name);

// Lines of a text file (CR LF or LF; CR and LF stripped). False when it
// cannot be opened.
bool ReadLines(std::string_view name, std::vector<std::string>& lines);

}  // namespace orv::datafile
