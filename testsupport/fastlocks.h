// Makes the waits for a locked file or region short for the lifetime of the
// object (so a test of a lock that is held does not take seconds) and puts
// the old settings back afterwards.
#pragma once

#include <cstdint>

#include "core/sharedfile.h"
#include "platform/locks.h"

namespace orv::test {

class FastLocks {
public:
    FastLocks(int32_t retries = 2, int32_t delayMs = 5, int32_t requestMs = 5)
        : retries_(LockRetries.load()), delay_(LockRetryDelay.load()), request_(platform::LockRequestTimeoutMs.load()) {
        LockRetries = retries;
        LockRetryDelay = delayMs;
        platform::LockRequestTimeoutMs = requestMs;
    }
    ~FastLocks() {
        LockRetries = retries_;
        LockRetryDelay = delay_;
        platform::LockRequestTimeoutMs = request_;
    }
    FastLocks(const FastLocks&) = delete;
    FastLocks& operator=(const FastLocks&) = delete;

private:
    int32_t retries_, delay_, request_;
};

}  // namespace orv::test
