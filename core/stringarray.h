// A fixed number of strings, each stored in a block of its own length.
//
// Slots are numbered 1..Count. The message editor, the questionnaire
// interpreter and the file lists keep their lines in it and see the exact
// slot contents: Delete moves the last slot into the hole rather than
// shifting, and Add fills the first slot that reads as empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orv {

class StringArrayObj {
public:
    // Count usable slots, all empty. When the slot array cannot be
    // allocated, Failed() is 1.
    explicit StringArrayObj(int32_t count);
    ~StringArrayObj();
    StringArrayObj(const StringArrayObj&) = delete;
    StringArrayObj& operator=(const StringArrayObj&) = delete;

    // The constructor as a factory: nullptr when the slot array could not
    // be allocated.
    static std::unique_ptr<StringArrayObj> Init(int32_t count);

    int32_t Count() const { return count_; }
    int32_t Failed() const { return failed_; }

    // Releases every element and allocates an empty slot array again.
    void Clear();
    // "Not enough memory available" when Failed; "" outside 1..Count or for
    // an empty slot; else a copy of the element.
    std::string Get(int32_t i) const;
    // Stores a copy of s in slot i (nothing when Failed or i is out of range).
    void Put(int32_t i, std::string_view s);
    // Put(i, Get(Count)), then Put(Count, "").
    void Delete(int32_t i);
    // Stores s in the first slot whose Get yields "".
    void Add(std::string_view s);

private:
    void ReleaseAll();
    bool AllocateSlots();

    int32_t count_ = 0;
    int32_t failed_ = 0;
    // Slot i refers to a block of length(S) + 1 bytes: the length byte and
    // the characters; slot 0 is not used.
    unsigned char** slots_ = nullptr;
};

}  // namespace orv
