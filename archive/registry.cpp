/*
 * Holds the format listers for the whole program and picks the one that accepts a file.
 * ArchiveListersInit empties the table before filling it, so a second start-up replaces the
 * listers instead of adding to them. Detect hands out a pointer that the registry still owns, so
 * it must not be used after Clear or the exit procedure has run.
 */
#include "archive/registry.h"

#include "archive/formats.h"
#include "platform/exitproc.h"

namespace orv {

bool ArchiveRegistry::Register(std::unique_ptr<ArchiveObj> obj) {
    // count_ is also the index of the next free slot, so the limit must be tested before the store
    // below. A null object is refused here because Detect dereferences each slot below count_
    // unchecked.
    if (!obj || count_ >= kMaxFormats) return false;
    objects_[std::size_t(count_++)] = std::move(obj);
    return true;
}

void ArchiveRegistry::Clear() {
    while (count_ > 0) objects_[std::size_t(--count_)].reset();
}

ArchiveObj* ArchiveRegistry::Detect(std::string_view archiveName, const ArchiveBuffer& buffer,
                                    int32_t bytesRead) const {
    for (int32_t i = 0; i < count_; ++i) {
        ArchiveObj* obj = objects_[std::size_t(i)].get();
        obj->ArchiveName = std::string(archiveName);
        if (obj->Detect(buffer, bytesRead)) {
            obj->ArchiveName = std::string(archiveName);
            return obj;
        }
    }
    return nullptr;
}

ArchiveRegistry& TheArchiveRegistry() {
    static ArchiveRegistry registry;
    return registry;
}

std::mutex& ArchiveListingLock() {
    static std::mutex lock;
    return lock;
}

void RegisterArchive(std::unique_ptr<ArchiveObj> obj) { TheArchiveRegistry().Register(std::move(obj)); }

void ArchiveRegistryExit() { TheArchiveRegistry().Clear(); }

void ArchiveUnitInit() {
    // The initializer of a local static runs on the first call, so later start-ups add no second
    // exit procedure.
    static const int exitId = platform::InstallExitProc([] { ArchiveRegistryExit(); });
    (void)exitId;
    TheArchiveRegistry().Clear();
}

void RegisterArchiveFormats(ArchiveRegistry& registry) {
    registry.Register(std::make_unique<ZipArchiveObj>());
    registry.Register(std::make_unique<LhaArchiveObj>());
    registry.Register(std::make_unique<ArjArchiveObj>());
    registry.Register(std::make_unique<SqzArchiveObj>());
    registry.Register(std::make_unique<ArcArchiveObj>());
    registry.Register(std::make_unique<HyperArchiveObj>());
    registry.Register(std::make_unique<DwcArchiveObj>());
    registry.Register(std::make_unique<MdcdArchiveObj>());
    registry.Register(std::make_unique<ZooArchiveObj>());
    registry.Register(std::make_unique<RarArchiveObj>());
}

void ArchiveListersInit() {
    ArchiveUnitInit();
    RegisterArchiveFormats(TheArchiveRegistry());
}

}  // namespace orv
