/*
 * Runs one ArchiveObj over arbitrary bytes and returns the first listing rule it breaks, or an
 * empty string if none broke. The bytes go into a memory file that the object reads by name, and
 * their start also goes to Detect as its buffer. One walk starts where Detect put Position, if it
 * accepted, and another starts at 0 whatever it said. Each walk calls Scan, then FindFirst, then
 * GetEntry and FindNext in turn until EndOfArchive.
 */
#include "archive/tests/fuzzharness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/formats.h"

namespace orv::test {

namespace {

// A scratch file in memory, named through /proc.
struct Scratch {
    int fd = -1;
    std::string path;
    Scratch() {
        fd = memfd_create("archive-fuzz", 0);
        // Opening this path reaches the same memory file, so code that takes only a file name can
        // read it.
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    bool Write(const uint8_t* data, std::size_t size) const {
        // The one file serves many inputs, so it is cut to 0 first; otherwise the tail of a longer
        // earlier input would stay behind a shorter one.
        if (fd < 0 || ftruncate(fd, 0) != 0) return false;
        std::size_t done = 0;
        // pwrite may take fewer bytes than asked, so the loop goes on from what is done. With size
        // 0 it does not run and the file stays empty.
        while (done < size) {
            const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        return true;
    }
};

std::string CheckEntry(const ArchiveEntry& e) {
    if (e.Name.size() > 127) return "name longer than 127";
    if (e.DateTime.size() != 20) return "date text not 20 characters";
    if (e.Crc.size() != 8) return "CRC text not 8 characters";
    if (e.Method.size() > 20) return "method text longer than 20";
    return "";
}

// Scan, then the listing; Position must move forward with every member.
std::string Walk(ArchiveObj& obj) {
    const int64_t start = obj.Position;
    obj.Scan();
    if (obj.Position != start || obj.EndOfArchive || obj.SkipEntries) return "Scan did not restore the state";
    obj.FindFirst();
    uint32_t members = 0;
    bool stalled = false;  // the last member came without Position moving
    while (!obj.EndOfArchive) {
        // This limit also bounds the loop if EndOfArchive never comes.
        if (++members > kMaxArchiveMembers) return "more than 65,535 members";
        ArchiveEntry e;
        obj.GetEntry(e);
        if (auto v = CheckEntry(e); !v.empty()) return v;
        const int64_t before = obj.Position;
        obj.FindNext();
        if (obj.EndOfArchive) break;
        // A member may end the walk where it stands; a second one from the
        // same place would be read twice.
        if (obj.Position <= before) {
            // Staying at 100 for two steps running fails, staying once and then reaching 150
            // clears the flag, and going from 100 back to 90 fails at once.
            if (stalled || obj.Position < before) return "Position did not move forward";
            stalled = true;
        } else {
            stalled = false;
        }
    }
    if (obj.Remark.size() > 132) return "remark longer than 132";
    return "";
}

}  // namespace

std::string FuzzOneInput(ArchiveObj& obj, const uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    if (!scratch.Write(data, size)) return "";  // nothing to test without the file
    // Zeroed, so a short input is followed by zeros and not by stray stack bytes.
    ArchiveBuffer buf{};
    const int32_t n = int32_t(std::min<std::size_t>(size, kArchiveBufferSize));
    if (n > 0) std::memcpy(buf.data(), data, std::size_t(n));

    obj.ArchiveName = scratch.path;
    if (obj.Detect(buf, n)) {
        obj.ArchiveName = scratch.path;
        if (obj.Position < 0 || obj.Position >= kArchiveBufferSize) return "Detect put Position outside the buffer";
        if (auto v = Walk(obj); !v.empty()) return "detected: " + v;
    }
    // Detect runs again so the second walk starts from the state Detect leaves, not from what the
    // first walk left. Its answer is ignored, and Position is set afterwards because Detect moves
    // it.
    obj.Detect(buf, n);
    obj.ArchiveName = scratch.path;
    obj.Position = 0;
    if (auto v = Walk(obj); !v.empty()) return "from 0: " + v;
    return "";
}

std::vector<std::pair<std::string, std::unique_ptr<ArchiveObj>>> FuzzFormats() {
    std::vector<std::pair<std::string, std::unique_ptr<ArchiveObj>>> v;
    v.emplace_back("zip", std::make_unique<ZipArchiveObj>());
    v.emplace_back("arj", std::make_unique<ArjArchiveObj>());
    v.emplace_back("lha", std::make_unique<LhaArchiveObj>());
    v.emplace_back("rar", std::make_unique<RarArchiveObj>());
    v.emplace_back("arc", std::make_unique<ArcArchiveObj>());
    v.emplace_back("zoo", std::make_unique<ZooArchiveObj>());
    v.emplace_back("sqz", std::make_unique<SqzArchiveObj>());
    v.emplace_back("hyper", std::make_unique<HyperArchiveObj>());
    v.emplace_back("dwc", std::make_unique<DwcArchiveObj>());
    v.emplace_back("mdcd", std::make_unique<MdcdArchiveObj>());
    return v;
}

}  // namespace orv::test
