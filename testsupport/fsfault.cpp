/*
 * Turns each kind of fault into a rule that is registered with the platform layer for the lifetime
 * of one object. The factories fill a rule through Rule, the constructor registers it and keeps
 * the id it gets back, and the destructor or an early Remove takes it out again. An id of -1 marks
 * an object that no longer owns a rule.
 */
#include "testsupport/fsfault.h"

namespace orv::test {

namespace {

// Callers pass 0 for the values their kind of fault has no use for; skip keeps the default of the
// rule type.
platform::FsFaultRule Rule(platform::FsFaultKind kind, const std::string& path, std::size_t bytes,
                           int32_t code, int count) {
    platform::FsFaultRule r;
    r.kind = kind;
    r.pathContains = path;
    r.bytes = bytes;
    r.code = code;
    r.count = count;
    return r;
}

}  // namespace

FsFault FsFault::ShortWrite(const std::string& p, std::size_t bytes, int count) {
    return FsFault(Rule(platform::FsFaultKind::kShortWrite, p, bytes, 0, count));
}
FsFault FsFault::DiskFull(const std::string& p, std::size_t bytes, int count) {
    return FsFault(Rule(platform::FsFaultKind::kDiskFull, p, bytes, 0, count));
}
FsFault FsFault::LockHeld(const std::string& p, int count) {
    return FsFault(Rule(platform::FsFaultKind::kLockHeld, p, 0, 0, count));
}

FsFault FsFault::LockUnsupported(const std::string& p, int count) {
    return FsFault(Rule(platform::FsFaultKind::kLockUnsupported, p, 0, 0, count));
}
FsFault FsFault::OpenError(const std::string& p, int32_t code, int count) {
    return FsFault(Rule(platform::FsFaultKind::kOpenError, p, 0, code, count));
}
FsFault FsFault::ReadError(const std::string& p, int32_t code, int count) {
    return FsFault(Rule(platform::FsFaultKind::kReadError, p, 0, code, count));
}
FsFault FsFault::CloseError(const std::string& p, int32_t code, int count) {
    return FsFault(Rule(platform::FsFaultKind::kCloseError, p, 0, code, count));
}

FsFault FsFault::KilledAtWrite(const std::string& p, int writesLetThrough) {
    platform::FsFaultRule r = Rule(platform::FsFaultKind::kKilled, p, 0, 0, 1);
    // With writesLetThrough 2, the first two matching writes go through and the third one kills
    // the process.
    r.skip = writesLetThrough;
    return FsFault(r);
}

FsFault::FsFault(const platform::FsFaultRule& rule) : id_(platform::AddFsFault(rule)) {}

// The source gives up its id, otherwise its destructor would end the fault while the new object
// still stands for it.
FsFault::FsFault(FsFault&& other) noexcept : id_(other.id_) { other.id_ = -1; }

FsFault::~FsFault() { Remove(); }

// Clearing the id makes a second call harmless, so the destructor may follow an early Remove.
void FsFault::Remove() {
    if (id_ >= 0) platform::RemoveFsFault(id_);
    id_ = -1;
}

}  // namespace orv::test
