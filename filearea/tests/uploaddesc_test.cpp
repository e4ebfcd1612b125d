// Records of uploaded files: the description typed (one line or with the
// line editor), a private upload, long names, the caller's upload counts;
// records put into a database at a place; finding a record by name.
#include "filearea/uploaddesc.h"

#include <gtest/gtest.h>

#include "boarddata/exitinfo.h"
#include "fileboard.h"

namespace orv {
namespace {

using test::FileBoard;

struct Stored {
    FilesHdrRecord hdr;
    std::string name, description;
};

std::vector<Stored> Records(int32_t area) {
    std::vector<Stored> out;
    FdbFileObj db;
    db.Init(area, false);
    for (int32_t r = 0; r < db.RecordCount(); ++r) {
        db.Read(r);
        db.LoadDescription(db.GetDescOffset());
        out.push_back({db.Header(), db.GetFileName(), db.CopyDescription()});
    }
    db.Done();
    return out;
}

TEST(UploadDescriptions, OneLineDescriptionsAndCounts) {
    FileBoard b;
    b.Disk("SMALL.ZIP", std::string(1023, 's'));
    b.Disk("Holiday pictures 2026.zip", std::string(1500, 'h'));
    bool shown = false;
    // An empty answer is asked again.
    b.ts.line.Keys("\r\rA small file\r");
    ASSERT_TRUE(EnterUploadDescription("SMALL.ZIP", 1023, 1, shown));
    EXPECT_TRUE(shown);
    b.ts.line.Keys("/Only for me\r");
    ASSERT_TRUE(EnterUploadDescription("Holiday pictures 2026.zip", 1500, 1, shown));
    auto recs = Records(1);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].hdr.Name(), "SMALL.ZIP");
    EXPECT_EQ(recs[0].description, "A small file");
    EXPECT_EQ(recs[0].hdr.Attribute(), 0);
    EXPECT_EQ(recs[0].hdr.Field17(), -1);
    // A long name: its first 12 characters in the header, the whole of it
    // stored; a slash makes the upload private.
    EXPECT_EQ(recs[1].hdr.Name(), "Holiday pict");
    EXPECT_EQ(recs[1].name, "Holiday pictures 2026.zip");
    EXPECT_EQ(recs[1].description, "Only for me");
    EXPECT_EQ(recs[1].hdr.Attribute(), 0x0A);
    // Two uploads; 1023 bytes add no kilobyte, 1500 add one.
    UserRecord u = b.ts.User();
    EXPECT_EQ(u.Uploads(), 2);
    EXPECT_EQ(u.UploadsKb(), 1);
}

TEST(UploadDescriptions, InsertAndFind) {
    FileBoard b;
    test::FdbFileSpec one, two;
    one.name = "ONE.ZIP";
    two.name = "TWO.ZIP";
    b.Area(1, {one, two});
    FilesHdrRecord first, last;
    first.SetName("FIRST.ZIP");
    last.SetName("LAST.ZIP");
    EXPECT_EQ(InsertInHdr(1, 1, {first}), 0);
    EXPECT_EQ(InsertInHdr(1, 0, {last}), 0);
    std::vector<std::string> names;
    for (const auto& r : Records(1)) names.push_back(r.hdr.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"FIRST.ZIP", "ONE.ZIP", "TWO.ZIP", "LAST.ZIP"}));
    EXPECT_EQ(FindFileRecord(false, "two.zip", 1), 3);
    EXPECT_EQ(FindFileRecord(false, "*.ZIP", 1), -1);
    EXPECT_EQ(FindFileRecord(true, "*.ZIP", 1), 1);
    EXPECT_EQ(FindFileRecord(true, "L*", 1), 4);
    EXPECT_EQ(FindFileRecord(true, "L*", 77), -1);
}

}  // namespace
}  // namespace orv
