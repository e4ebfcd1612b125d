// ArchiveRegistry: the lister objects, one per archive format, in detection
// order.
//
// At start-up ArchiveListersInit empties the registry, chains its exit
// procedure (which disposes every object) into the program's exit chain and
// registers the ten formats in the order ZIP, LHA, ARJ, Squeeze, ARC, Hyper,
// DWC, MDCD, ZOO, RAR: a file that two formats would accept goes to the
// earlier one. The registry owns its objects.
//
// The objects hold the state of a listing, so one listing runs at a time:
// callers on several threads must take ArchiveListingLock() around a
// detection and the listing that follows it.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string_view>

#include "archive/archiveobj.h"

namespace orv {

class ArchiveRegistry {
public:
    static constexpr int32_t kMaxFormats = 16;

    ArchiveRegistry() = default;
    ~ArchiveRegistry() { Clear(); }
    ArchiveRegistry(const ArchiveRegistry&) = delete;
    ArchiveRegistry& operator=(const ArchiveRegistry&) = delete;

    // Appends obj while fewer than 16 are registered; a 17th is dropped
    // without a message (false).
    bool Register(std::unique_ptr<ArchiveObj> obj);
    // Disposes every object, the last registered first, and empties the
    // registry.
    void Clear();
    int32_t Count() const { return count_; }
    ArchiveObj* At(int32_t i) const { return i >= 0 && i < count_ ? objects_[std::size_t(i)].get() : nullptr; }

    // Offers the detection buffer of the file `archiveName` to each object
    // in registration order, with ArchiveName set before Detect and again
    // after it; the first that accepts it, or nullptr.
    ArchiveObj* Detect(std::string_view archiveName, const ArchiveBuffer& buffer, int32_t bytesRead) const;

private:
    std::array<std::unique_ptr<ArchiveObj>, kMaxFormats> objects_{};
    int32_t count_ = 0;
};

// The program's registry.
ArchiveRegistry& TheArchiveRegistry();
// Held around one detection and listing on the program's registry.
std::mutex& ArchiveListingLock();

// Appends obj to the program's registry (a 17th is ignored).
void RegisterArchive(std::unique_ptr<ArchiveObj> obj);
// The exit procedure: disposes every registered object, last first.
void ArchiveRegistryExit();
// Empties the program's registry and chains ArchiveRegistryExit into the
// exit chain (once per program).
void ArchiveUnitInit();
// ArchiveUnitInit, then the ten formats in detection order.
void ArchiveListersInit();
// Registers the ten formats in detection order into `registry`.
void RegisterArchiveFormats(ArchiveRegistry& registry);

}  // namespace orv
