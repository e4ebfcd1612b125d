// The upload driver: receives files from the caller into a file area (or a
// message's attachment directory, or as the text of a message being
// written), then processes each file: the bad-name and duplicate checks,
// the move into the area (never over a file of the same name), the
// description that makes its record, the log lines, the virus scan and the
// time given back for the minutes spent uploading. At the local console, or
// when the operator uploads an attachment for himself, files are copied
// from a local directory instead.
//
// Files are received into the node's own staging directory, emptied before
// and after, so the checks run on files no other node and no listing sees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boarddata/areas.h"
#include "boarddata/lookups.h"

namespace orv {

struct UploadRequest {
    bool attach = false;       // into attachDir, no description
    bool messageText = false;  // the text of a message, received as msgtmp
    std::string attachDir{};
};
void UploadMenu(std::string_view menuData, const UploadRequest& request);

// Where one upload goes.
struct UploadTarget {
    FileAreaRecord area{};
    std::string dir{};        // the area's path, or the attachment directory
    bool attach = false;
    bool messageText = false;
};

// The protocol choice, the free-space check and the transfer; false when the
// caller went back or nothing could be received.
bool UploadFiles(const UploadTarget& target, int32_t& files, int32_t& kbytes);
// Copies files from a local directory.
bool LocalUpload(const UploadTarget& target, int32_t& files, int32_t& kbytes);
// Processes the received (staged) files: checks, move, description, log
// lines, then the scan. Files refused are erased from the staging
// directory; afterwards ReceivedFiles() holds the files taken.
void LogUpload(std::string_view protocolName, const UploadTarget& target, int32_t& files, int32_t& kbytes);
// The minutes spent uploading given back, when the board does that.
void GrantUploadTime(int64_t startMonoMs);

}  // namespace orv
