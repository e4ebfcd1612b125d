#include "session/menuregistry.h"

#include <array>
#include <mutex>

namespace orv {

namespace {
// Filled at start-up, then only read by the session's thread; the lock
// keeps a late registration safe all the same.
struct Registry {
    std::mutex lock;
    std::array<MenuFunctionHandler, 256> handlers;
};
Registry& TheRegistry() {
    static Registry r;
    return r;
}
}  // namespace

void RegisterMenuFunction(uint8_t number, MenuFunctionHandler handler) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    r.handlers[number] = std::move(handler);
}

void UnregisterMenuFunction(uint8_t number) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    r.handlers[number] = nullptr;
}

const MenuFunctionHandler* FindMenuFunction(uint8_t number) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    const MenuFunctionHandler& h = r.handlers[number];
    return h ? &h : nullptr;
}

}  // namespace orv
