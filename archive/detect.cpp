/*
 * Fills the detection buffer from the start of a file, and builds a member list by driving a
 * lister through its calling order.
 */
#include "archive/detect.h"

namespace orv {

int32_t ReadArchiveBuffer(std::string_view archiveName, ArchiveBuffer& buffer) {
    buffer.fill(0);
    ArchiveFile file(archiveName);
    if (!file.IsOpen()) return -1;
    return file.ReadAt(0, buffer.data(), kArchiveBufferSize);
}

std::vector<ArchiveEntry> ListArchive(ArchiveObj& obj) {
    std::vector<ArchiveEntry> members;
    obj.Scan();
    obj.FindFirst();
    while (!obj.EndOfArchive) {
        members.emplace_back();
        // The entry has to be taken before FindNext overwrites it.
        obj.GetEntry(members.back());
        obj.FindNext();
    }
    return members;
}

}  // namespace orv
