// Every message attribute through a save, a reopen and a header rewrite, in
// both base types, checked against the bits stored on disk. (The netmail bit
// follows the mail type of the save and is tested with it.)
#include <gtest/gtest.h>

#include <functional>

#include "boarddata/bbsmsgformat.h"
#include "boarddata/jamformat.h"
#include "boarddata/msgbase.h"
#include "boarddata/tests/msgbase_testutil.h"
#include "testsupport/jamoracle.h"
#include "testsupport/tempdir.h"

namespace orv {
namespace {

struct Attribute {
    const char* name;
    void (MsgBaseObj::*set)(bool);
    bool (MsgBaseObj::*is)();
    uint32_t jamBit;  // 0: the JAM header has no bit for it
    uint8_t bbsMsgBit;
    uint8_t bbsNetBit;
};

using H = BbsMsgHdrRecord;
const Attribute kAttributes[] = {
    {"local", &MsgBaseObj::SetLocal, &MsgBaseObj::IsLocal, kJamMsgLocal, H::kLocal, 0},
    {"received", &MsgBaseObj::SetReceived, &MsgBaseObj::IsReceived, kJamMsgRead, H::kReceived, 0},
    {"private", &MsgBaseObj::SetPrivate, &MsgBaseObj::IsPrivate, kJamMsgPrivate, H::kPrivate, 0},
    {"crash", &MsgBaseObj::SetCrash, &MsgBaseObj::IsCrash, kJamMsgCrash, 0, H::kCrash},
    {"kill/sent", &MsgBaseObj::SetKillSent, &MsgBaseObj::IsKillSent, kJamMsgKillSent, 0, H::kKillSent},
    {"sent", &MsgBaseObj::SetSent, &MsgBaseObj::IsSent, kJamMsgSent, 0, H::kSent},
    {"file attach", &MsgBaseObj::SetFileAttach, &MsgBaseObj::IsFileAttach, kJamMsgFileAttach, 0, H::kFileAttach},
    {"receipt request", &MsgBaseObj::SetReceiptReq, &MsgBaseObj::IsReceiptReq, kJamMsgReceiptReq, 0, H::kReceiptReq},
    {"audit request", &MsgBaseObj::SetAuditReq, &MsgBaseObj::IsAuditReq, kJamMsgConfirmReq, 0, H::kAuditReq},
    {"return receipt", &MsgBaseObj::SetIsReceipt, &MsgBaseObj::IsReturnReceipt, 0, 0, H::kIsReturnReceipt},
    {"file request", &MsgBaseObj::SetFileReq, &MsgBaseObj::IsFileReq, kJamMsgFileRequest, 0, H::kFileReq},
};

std::vector<bool> AllFlags(MsgBaseObj& b) {
    std::vector<bool> v;
    for (const Attribute& a : kAttributes) v.push_back((b.*a.is)());
    return v;
}

// Writes one message with attribute `on` set (or none for nullptr), reads
// it back after a reopen, clears the attribute through RewriteHeader and
// reads it back again. `stored` reports what lies on disk after the save.
void RoundTrip(const std::string& id, const Attribute* on, std::vector<bool>& afterSave,
               std::vector<bool>& afterClear, const std::function<void()>& stored) {
    MsgBasePtr base;
    ASSERT_TRUE(OpenOrCreateMsgBase(base, id));
    base->NewMsg();
    base->SetMailType(kMailTypeLocal);
    base->SetFrom("Ann Sender");
    base->SetTo("Bob Reader");
    base->SetSubject("Flags");
    base->SetDate("12-21-26");
    base->SetTime("15:40");
    base->SetLocal(false);
    if (on) (base.get()->*on->set)(true);
    base->WriteTextLine("Text");
    ASSERT_EQ(base->WriteMsg(), 0);
    CloseMsgBase(base);
    stored();

    ASSERT_TRUE(OpenMsgBase(base, id));
    base->SeekFirst(1);
    ASSERT_TRUE(base->SeekFound());
    ASSERT_EQ(base->ReadHeader(), 0);
    afterSave = AllFlags(*base);
    if (on) (base.get()->*on->set)(false);
    ASSERT_EQ(base->RewriteHeader(), 0);
    CloseMsgBase(base);

    ASSERT_TRUE(OpenMsgBase(base, id));
    base->SeekFirst(1);
    ASSERT_TRUE(base->SeekFound());
    ASSERT_EQ(base->ReadHeader(), 0);
    afterClear = AllFlags(*base);
    CloseMsgBase(base);
}

// Each attribute set alone comes back set, and alone; cleared, the message
// reads as one saved without it. The bit on disk is the one of the format
// (JAM has none for "is a return receipt": setting it has no effect).
TEST(MsgBaseAttributes, EachAttributeRoundTripsInBothBases) {
    for (bool jam : {true, false}) {
        std::vector<bool> plain, plainCleared;
        uint32_t plainJam = 0;
        uint8_t plainMsg = 0, plainNet = 0;
        auto check = [&](const Attribute* on, std::vector<bool>& saved, std::vector<bool>& cleared) {
            test::TempDir dir;
            std::string id = jam ? "J" + dir.Str() + "area" : "H001" + dir.Str();
            RoundTrip(id, on, saved, cleared, [&] {
                if (jam) {
                    test::jam::Base b;
                    auto err = test::jam::Decode(dir.Str() + "area", b);
                    ASSERT_FALSE(err.has_value()) << *err;
                    ASSERT_EQ(b.messages.size(), 1u);
                    uint32_t attr = b.messages[0].attribute;
                    if (!on) plainJam = attr;
                    else EXPECT_EQ(attr, plainJam | on->jamBit) << on->name;
                } else {
                    auto hdr = test::jam::ReadAll(dir.Str() + "msghdr.bbs");
                    ASSERT_EQ(hdr.size(), sizeof(H));
                    if (!on) {
                        plainMsg = hdr[24];
                        plainNet = hdr[25];
                    } else {
                        EXPECT_EQ(hdr[24], plainMsg | on->bbsMsgBit) << on->name;
                        EXPECT_EQ(hdr[25], plainNet | on->bbsNetBit) << on->name;
                    }
                }
            });
        };
        check(nullptr, plain, plainCleared);
        EXPECT_EQ(plain, plainCleared);
        for (std::size_t i = 0; i < std::size(kAttributes); ++i) {
            const Attribute& a = kAttributes[i];
            SCOPED_TRACE(std::string(jam ? "JAM " : "*.bbs ") + a.name);
            std::vector<bool> saved, cleared;
            check(&a, saved, cleared);
            std::vector<bool> want = plain;
            bool holds = !jam || a.jamBit != 0;
            want[i] = holds ? true : plain[i];
            EXPECT_EQ(saved, want);
            EXPECT_EQ(cleared, plain);
        }
    }
}

}  // namespace
}  // namespace orv
