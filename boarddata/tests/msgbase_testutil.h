// Small helpers of the message-base tests.
#pragma once

#include <string>
#include <vector>

#include "boarddata/msgbase.h"
#include "core/sharedfile.h"
#include "platform/locks.h"
#include "testsupport/fastlocks.h"  // FastLocks

namespace orv::test {

struct SimpleMsg {
    std::string from = "Ann Sender";
    std::string to = "Bob Reader";
    std::string subject = "Hello";
    std::vector<std::string> kludges;
    std::vector<std::string> lines = {"First line", "Second line"};
    uint8_t mailType = kMailTypeLocal;
};

// Writes one message; returns WriteMsg's result.
inline int32_t PutMsg(MsgBaseObj& b, const SimpleMsg& m) {
    b.NewMsg();
    b.SetMailType(m.mailType);
    b.SetFrom(m.from);
    b.SetTo(m.to);
    b.SetSubject(m.subject);
    b.SetDate("12-21-26");
    b.SetTime("15:40");
    for (const auto& k : m.kludges) b.WriteKludge(k);
    for (const auto& l : m.lines) b.WriteTextLine(l);
    return b.WriteMsg();
}

// All lines of the current message's text (header read, text started).
inline std::vector<std::string> AllLines(MsgBaseObj& b, int width = 79, bool kludges = true) {
    std::vector<std::string> out;
    b.StartText();
    for (int guard = 0; guard < 100000 && !b.EndOfText(); ++guard)
        out.push_back(kludges ? b.ReadTextLine(width) : b.ReadTextLineNoKludge(width));
    return out;
}

// Numbers of all messages found by a forward walk from 1.
inline std::vector<int32_t> WalkForward(MsgBaseObj& b) {
    std::vector<int32_t> out;
    b.SeekFirst(1);
    for (int guard = 0; guard < 100000 && b.SeekFound(); ++guard) {
        b.ReadHeader();
        out.push_back(b.GetMsgNum());
        b.SeekNext();
    }
    return out;
}

}  // namespace orv::test
