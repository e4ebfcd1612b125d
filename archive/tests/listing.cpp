/*
 * Takes a file through detection and listing and copies the result into a plain Listing: the start
 * of the file is read into a buffer, the registry picks an object, and ListArchive walks it. An
 * undetected file gives a default Listing with detected false.
 */
#include "archive/tests/listing.h"

#include "archive/detect.h"

namespace orv::test {

Listing ListWith(ArchiveRegistry& registry, const std::filesystem::path& file) {
    Listing out;
    ArchiveBuffer buf;
    const int32_t n = ReadArchiveBuffer(file.string(), buf);
    ArchiveObj* obj = registry.Detect(file.string(), buf, n);
    if (obj == nullptr) return out;
    out.detected = true;
    // Saved before ListArchive, whose walk moves Position. The other fields are read after it,
    // because a walk can still change them: ZIP chooses its Tag in Scan and its Version at the
    // central header.
    out.position = obj->Position;
    out.members = ListArchive(*obj);
    out.tag = obj->Tag;
    out.typeName = obj->TypeName;
    out.remark = obj->Remark;
    out.formatId = obj->FormatId;
    out.secured = obj->Secured;
    out.selfExtracting = obj->SelfExtracting;
    out.hasDirectories = obj->HasDirectories;
    out.encrypted = obj->Encrypted;
    out.solid = obj->Solid;
    out.locked = obj->Locked;
    out.version = obj->Version;
    return out;
}

Listing ListFile(const std::filesystem::path& file) {
    ArchiveRegistry registry;
    RegisterArchiveFormats(registry);
    return ListWith(registry, file);
}

std::ostream& operator<<(std::ostream& os, const ArchiveEntry& e) {
    return os << "{" << e.Name << "|" << e.OriginalSize << "|" << e.PackedSize << "|" << e.Method << "|" << e.Crc
              << "|" << e.DateTime << "|" << e.Security << "|" << e.Remark << "}";
}

}  // namespace orv::test
