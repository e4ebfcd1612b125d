// What a test can learn about the thread it runs on.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace orv::test {

// The stack size of the calling thread in bytes (0 when it cannot be read).
inline std::size_t CurrentThreadStackSize() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

}  // namespace orv::test
