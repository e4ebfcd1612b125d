// Appending to a text file that many processes and threads share.
//
// The file is opened for appending for every call and closed again; it is
// never truncated. Each piece of text goes to the end of the file in one
// write, so lines of different writers never mix. A missing file is created
// with its first text already in it: the file appears under its name only
// once that text is written (a hard link from a private temporary name), so
// of several writers that find it missing at once exactly one creates it and
// its first text comes first.
#pragma once

#include <string>
#include <string_view>

namespace orv::platform {

enum class AppendResult {
    Appended,  // `text` appended to an existing file
    Created,   // the file was created with `firstText`, then `text` appended
    Failed,    // neither opened nor created; nothing written
};

// Appends `text` to the file at `hostPath`. When the file does not exist,
// it is created holding `firstText` before `text` is appended.
AppendResult AppendSharedText(const std::string& hostPath, std::string_view firstText,
                              std::string_view text);

}  // namespace orv::platform
