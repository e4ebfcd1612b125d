/*
 * Checks one pass in each direction over a scripted session: text with an embedded `A14: code
 * reaches the line without that code, and typed keys up to Enter fill the edited string.
 */
#include <gtest/gtest.h>

#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/output.h"
#include "terminal/sessionio.h"
#include "testsupport/terminalsession.h"

namespace orv {
namespace {

using testsupport::TerminalSession;

TEST(TerminalSmoke, WritesPlainTextAndReadsALine) {
    TerminalSession ts;
    WriteOutput("Hello`A14: there\r\n");
    FlushOutBuffer();
    EXPECT_EQ(ts.line.Sent(), "Hello there\r\n");
    ts.line.ClearSent();
    ts.line.Keys("abc\r");
    std::string s;
    EditLine(s, 20, 20, AllPrintable(), false, false, ' ', false, false, false);
    EXPECT_EQ(s, "abc");
}

}  // namespace
}  // namespace orv
