/*
 * Exercises a fixed-size string array and the allocation helpers under it. Slots are numbered from
 * 1 and an empty string marks a free one, so adding, deleting and clearing all come down to which
 * slots are empty. The allocation tests arm a one-shot failure right before the call that should
 * meet it, because the next allocation uses it up. The helper that ends the process runs in a
 * forked child whose output comes back through a pipe.
 */
#include "core/stringarray.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "core/memory.h"

using namespace orv;

namespace {
// Reads all slots through Get, so one comparison checks both contents and order.
std::vector<std::string> Slots(const StringArrayObj& a) {
    std::vector<std::string> r;
    for (int32_t i = 1; i <= a.Count(); ++i) r.push_back(a.Get(i));
    return r;
}
}  // namespace

TEST(StringArray, GetOutsideAndEmpty) {
    StringArrayObj a(3);
    EXPECT_EQ(a.Failed(), 0);
    EXPECT_EQ(a.Get(0), "");
    EXPECT_EQ(a.Get(4), "");
    EXPECT_EQ(a.Get(2), "");
    // Writes just past either end are ignored and do not grow the array.
    a.Put(4, "x");
    a.Put(0, "x");
    EXPECT_EQ(Slots(a), (std::vector<std::string>{"", "", ""}));
}

TEST(StringArray, AddDeleteReuse) {
    StringArrayObj a(3);
    a.Add("A");
    a.Add("B");
    a.Add("C");
    EXPECT_EQ(Slots(a), (std::vector<std::string>{"A", "B", "C"}));
    // With no free slot the new string is dropped.
    a.Add("D");
    EXPECT_EQ(Slots(a), (std::vector<std::string>{"A", "B", "C"}));
    // Delete moves the last string into the gap: C goes to slot 1 and slot 3 becomes free. Order
    // is not kept, so an index held across a Delete may name another string.
    a.Delete(1);
    EXPECT_EQ(Slots(a), (std::vector<std::string>{"C", "B", ""}));
    a.Add("E");
    EXPECT_EQ(Slots(a), (std::vector<std::string>{"C", "B", "E"}));
    // Storing an empty string frees slot 2, and Add then fills the first free slot.
    a.Put(2, "");
    a.Add("F");
    EXPECT_EQ(Slots(a), (std::vector<std::string>{"C", "F", "E"}));
    // An index outside the array deletes nothing (the last line is kept).
    a.Delete(0);
    a.Delete(9);
    EXPECT_EQ(Slots(a), (std::vector<std::string>{"C", "F", "E"}));
    a.Put(1, std::string(300, 'x'));
    EXPECT_EQ(a.Get(1).size(), 255u);
    a.Clear();
    EXPECT_EQ(Slots(a), (std::vector<std::string>{"", "", ""}));
    a.Add("G");
    EXPECT_EQ(a.Get(1), "G");
}

TEST(StringArray, FailedAllocationAnswersNoMemory) {
    // This must stand directly before the constructor, or another allocation would take the
    // failure.
    FailNextAllocations(1);
    StringArrayObj a(4);
    ASSERT_EQ(a.Failed(), 1);
    EXPECT_EQ(a.Get(1), "Not enough memory available");
    a.Put(1, "x");
    a.Add("x");
    a.Delete(1);
    a.Clear();
    EXPECT_EQ(a.Get(5), "Not enough memory available");
    FailNextAllocations(1);
    EXPECT_EQ(StringArrayObj::Init(2), nullptr);
    EXPECT_NE(StringArrayObj::Init(2), nullptr);

    // A string whose block cannot be allocated leaves its slot empty.
    StringArrayObj b(2);
    b.Put(1, "old");
    // The old string is gone even though the new one could not be stored.
    FailNextAllocations(1);
    b.Put(1, "new");
    EXPECT_EQ(b.Get(1), "");
    b.Put(1, "again");
    EXPECT_EQ(b.Get(1), "again");
}

TEST(Memory, AllocAndRelease) {
    void* p = reinterpret_cast<void*>(1);
    ASSERT_TRUE(AllocMem(p, 6331, "ConfigRecord", "ShowHeader"));
    ASSERT_NE(p, nullptr);
    // Byte 6330 is the last of the block, so zeroing reaches its end.
    EXPECT_EQ(static_cast<unsigned char*>(p)[6330], 0);
    ReleaseMem(p, 6331);
    EXPECT_EQ(p, nullptr);
    ReleaseMem(p, 6331);  // already nothing: no effect
    EXPECT_EQ(p, nullptr);
    char* c = nullptr;
    EXPECT_FALSE(AllocMem(c, -1, "x", "y"));
    EXPECT_EQ(c, nullptr);
    EXPECT_FALSE(AllocMem(c, int64_t(1) << 62, "x", "y"));
    EXPECT_EQ(c, nullptr);
}

TEST(Memory, ExitNeedMemoryPrintsAndExits255) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The call under test ends its process, so a child makes it.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        ExitNeedMemory(6331, true);
    }
    // The read below sees the end of the output once no write end is open, and the parent holds
    // one too.
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    // 6331 bytes are reported as 6k, with the fraction dropped.
    EXPECT_EQ(out, "\nSorry you need at least 6k more memory to run\n");
}
