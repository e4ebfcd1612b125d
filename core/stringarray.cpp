/*
 * Keeps a fixed number of short strings in slots numbered from 1, each a separately allocated
 * block with a length byte before its characters. A null slot and a stored empty string read the
 * same, and Add treats both as free. After a failed slot allocation the object stays marked as
 * failed, and later calls leave it alone.
 */
#include "core/stringarray.h"

#include <cstring>

#include "core/memory.h"

namespace orv {
namespace {
constexpr std::string_view kNoMemory = "Not enough memory available";
}

StringArrayObj::StringArrayObj(int32_t count) : count_(count < 0 ? 0 : count) {
    if (!AllocateSlots()) failed_ = 1;
}

StringArrayObj::~StringArrayObj() {
    if (!failed_) ReleaseAll();
}

std::unique_ptr<StringArrayObj> StringArrayObj::Init(int32_t count) {
    auto obj = std::make_unique<StringArrayObj>(count);
    if (obj->Failed()) return nullptr;
    return obj;
}

bool StringArrayObj::AllocateSlots() {
    void* p = nullptr;
    // The extra entry leaves slot 0 unused, so indexes need no shift; widening count_ first keeps
    // the addition from overflowing.
    if (!AllocMem(p, (int64_t(count_) + 1) * int64_t(sizeof(unsigned char*)), "StringArrayObj", "Init")) {
        slots_ = nullptr;
        return false;
    }
    slots_ = static_cast<unsigned char**>(p);  // zero-filled: every slot empty
    return true;
}

void StringArrayObj::ReleaseAll() {
    if (slots_ == nullptr) return;
    for (int32_t i = 1; i <= count_; ++i) {
        void* block = slots_[i];
        if (block != nullptr) ReleaseMem(block, 0);
        slots_[i] = nullptr;
    }
    void* p = slots_;
    ReleaseMem(p, 0);
    slots_ = nullptr;
}

void StringArrayObj::Clear() {
    if (failed_) return;
    ReleaseAll();
    if (!AllocateSlots()) failed_ = 1;
}

std::string StringArrayObj::Get(int32_t i) const {
    if (failed_) return std::string(kNoMemory);
    if (i < 1 || i > count_ || slots_[i] == nullptr) return {};
    const unsigned char* block = slots_[i];
    return std::string(reinterpret_cast<const char*>(block + 1), block[0]);
}

void StringArrayObj::Put(int32_t i, std::string_view s) {
    if (failed_ || i < 1 || i > count_) return;
    // The length must fit in one byte, so a 300-byte string keeps its first 255.
    if (s.size() > 255) s = s.substr(0, 255);
    if (slots_[i] != nullptr) {
        void* old = slots_[i];
        ReleaseMem(old, 0);
        slots_[i] = nullptr;
    }
    void* p = nullptr;
    if (!AllocMem(p, int64_t(s.size()) + 1, "StrValue", "Put")) return;  // the slot stays empty
    auto* block = static_cast<unsigned char*>(p);
    block[0] = static_cast<unsigned char>(s.size());
    if (!s.empty()) std::memcpy(block + 1, s.data(), s.size());
    slots_[i] = block;
}

void StringArrayObj::Delete(int32_t i) {
    // An index outside the array would otherwise empty the last slot.
    if (failed_ || i < 1 || i > count_) return;
    // The last slot's string moves into the gap, so order is not kept: A, B, C after Delete(1) is
    // C, B, empty. Get returns a copy, which stays valid while Put releases blocks.
    Put(i, Get(count_));
    Put(count_, "");
}

void StringArrayObj::Add(std::string_view s) {
    if (failed_) return;
    for (int32_t i = 1; i <= count_; ++i) {
        // When no slot is free, the loop ends and the array is unchanged.
        if (Get(i).empty()) {
            Put(i, s);
            return;
        }
    }
}

}  // namespace orv
