/*
 * Drives the port object and the session front end over a fake line, so that status codes, the
 * port record and the calls reaching the line can be checked without a device. The port finds its
 * line through the session object and a handle in globals, which therefore have to be set before
 * PortObj::Init. Methods leave their result in the global PortStatus, which is read right after
 * each call, since the next one may replace it. The port table and the session values are global
 * too, so each test puts them back for the next.
 */
#include "comm/portobj.h"

#include <gtest/gtest.h>

#include <vector>

#include "comm/comobj.h"
#include "comm/portfront.h"
#include "core/ports.h"
#include "fakecom.h"

using namespace orv;
using orv::test::FakeComObj;

namespace {

// com is declared before port and so outlives it, which matters because destroying the port closes
// the line through com.
class PortObjTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPortTable();
    SetSessionComObj(&com);
    // A handle of 0 or more makes Init take over a line that is already open; with -1 it opens one
    // itself.
    PortHandle = 7;
    port = PortObj::Init(0, 16384, 16414);
    ASSERT_TRUE(port);
  }
  void TearDown() override {
    // The port goes first, while its line is still registered.
    port.reset();
    SetSessionComObj(nullptr);
    PortHandle = -1;
  }
  FakeComObj com;
  std::unique_ptr<PortObj> port;
};

}  // namespace

// The fake starts with handle 42 and takes the one it is given, so reading 7 back shows that the
// handle went to the line and came back. Entry 9 is where the search for a free table entry
// begins; destroying the port empties it again.
TEST_F(PortObjTest, OpenTakesTheLineOverAndFillsTheRecord) {
  EXPECT_EQ(com.existingOpens, 1);
  EXPECT_EQ(com.dtrOn, 1);
  EXPECT_EQ(PortHandle, 7);  // as the line reports it
  const PortRecord* r = port->Record();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Options, 0xA077u);
  EXPECT_EQ(r->OutBufferSize, 65535);
  EXPECT_EQ(r->Baud, 115200);
  EXPECT_EQ(r->TableEntry, 9);
  EXPECT_EQ(PortTable[9], r);
  EXPECT_EQ(r->ModemControlImage, 1);
  EXPECT_EQ(r->XonChar, 0x11);
  EXPECT_EQ(r->XoffChar, 0x13);
  port.reset();
  EXPECT_EQ(PortTable[9], nullptr);
  EXPECT_EQ(com.closes, 1);
}

// The variables start with values that a call would not give, so the test can tell which ones are
// written: ch keeps 'q' when no character waits, written goes from 5 to 0, and PeekChar sets ch to
// 255.
TEST_F(PortObjTest, MisuseAndEmptyRequestsGiveTheirCodes) {
  uint8_t ch = 'q';
  port->GetChar(ch);
  EXPECT_EQ(PortStatus, 12922);
  EXPECT_EQ(ch, 'q');
  int32_t written = 5;
  port->PutBlock("x", 0, written);
  EXPECT_EQ(PortStatus, 18904);
  EXPECT_EQ(written, 0);
  port->PutString("");
  EXPECT_EQ(PortStatus, 18904);
  EXPECT_TRUE(com.output.empty());
  port->PeekChar(ch, 1);
  EXPECT_EQ(PortStatus, 8911);
  EXPECT_EQ(ch, 255);
  port->SendBreak();
  EXPECT_EQ(PortStatus, 18911);
  port->BufferFlowEnable();
  EXPECT_EQ(PortStatus, 18911);
  std::string s;
  port->GetString(s, 0, CharSet());
  EXPECT_EQ(PortStatus, 18904);
  com.takeOutput = false;
  port->PutChar('a');
  EXPECT_EQ(PortStatus, 12921);
}

// A length of 0 means up to 255 characters, so 300 waiting ones give 255 and code 12925. Input
// that runs out before the length or a delimiter gives what there was and 12924. With
// kOptCaseDelims the match ignores bit 0x20, so 'a' stops at 'A', and '{' (0x7B) also stops at '['
// (0x5B).
TEST_F(PortObjTest, DelimitedReads) {
  const CharSet cr(std::string_view("\r"));
  const struct {
    uint32_t optionsOff, optionsOn;
    std::string input;
    uint8_t len;
    CharSet delims;
    std::string want;
    int32_t status;
  } cases[] = {
      // The default option word keeps the delimiter.
      {0, 0, "AB\rC", 0, cr, "AB\r", 0},
      {kOptKeepDelimiter, 0, "AB\rC", 0, cr, "AB", 0},
      {0, 0, "ABCDE", 3, CharSet(), "ABC", 0},
      {0, 0, "AB", 5, cr, "AB", 12924},
      {0, 0, std::string(300, 'x'), 0, cr, std::string(255, 'x'), 12925},
      {kOptKeepDelimiter, kOptCaseDelims, "xyAz", 0, CharSet(std::string_view("a")), "xy", 0},
      {kOptKeepDelimiter, 0, "xyAz", 0, CharSet(std::string_view("a")), "xyAz", 12924},
      {kOptKeepDelimiter, kOptCaseDelims, "x[y", 0, CharSet(std::string_view("{")), "x", 0},
  };
  for (const auto& c : cases) {
    // OptionsOn just adds bits: this brings back the kept delimiter that an earlier case turned
    // off, but could not clear kOptCaseDelims, which is why the loop ends by turning that off.
    port->OptionsOn(kDefaultPortOptions);
    port->OptionsOff(c.optionsOff);
    port->OptionsOn(c.optionsOn);
    // A case may leave input behind, such as the C after the delimiter.
    com.input.clear();
    com.Queue(c.input);
    std::string s;
    port->GetString(s, c.len, c.delims);
    EXPECT_EQ(s, c.want) << c.input;
    EXPECT_EQ(PortStatus, c.status) << c.input;
    port->OptionsOff(kOptCaseDelims);
  }

  // Blocks: nothing at all, a part, a final delimiter.
  port->OptionsOn(kDefaultPortOptions);
  char buf[16];
  // Starts at -1 to show that an empty read sets the count to 0.
  int32_t got = -1;
  com.input.clear();
  port->GetBlockDelim(buf, 4, got, cr);
  EXPECT_EQ(PortStatus, 12922);
  EXPECT_EQ(got, 0);
  com.Queue("ab");
  port->GetBlockDelim(buf, 4, got, cr);
  EXPECT_EQ(PortStatus, 12920);
  EXPECT_EQ(got, 2);
  port->OptionsOff(kOptKeepDelimiter);
  com.Queue("ab\rc");
  // The delimiter is taken from the line but not counted, so "ab\r" gives 2.
  port->GetBlockDirect(buf, 10, got, cr);
  EXPECT_EQ(PortStatus, 0);
  EXPECT_EQ(got, 2);
}

TEST_F(PortObjTest, OptionsFiguresAndModemLines) {
  // The reserved bits can be neither set nor cleared through the option calls, so the test changes
  // them in the record directly and has to remove them there too.
  port->OptionsOn(0xFFFFFFFFu);
  EXPECT_EQ(port->Record()->Options & kOptReserved, 0u);
  port->Record()->Options |= kOptReserved;
  port->OptionsOff(0xFFFFFFFFu);
  EXPECT_EQ(port->Record()->Options, kOptReserved);
  port->OptionsOn(kDefaultPortOptions);
  port->Record()->Options &= ~kOptReserved;

  // One waiting byte is reported as none, while 5 are reported as 5. The free figure is a fixed
  // 65535 until kOptRealOutFree lets the line's own 100 through.
  com.outUsed = 1;
  com.outFree = 100;
  EXPECT_EQ(port->OutBuffUsed(), 0);
  EXPECT_EQ(port->OutBuffFree(), 65535);
  port->OptionsOn(kOptRealOutFree);
  EXPECT_EQ(port->OutBuffFree(), 100);
  com.outUsed = 5;
  EXPECT_EQ(port->OutBuffUsed(), 5);

  // RTS is bit 0x02 and DTR bit 0x01 of the image; changing one must leave the other, as dropping
  // DTR could hang up the caller.
  port->SetRts(false);
  EXPECT_EQ(port->ModemControl(), 0x01);  // DTR stays raised
  EXPECT_EQ(com.dtrOff, 0);
  port->SetRts(true);
  EXPECT_EQ(port->ModemControl(), 0x03);
  EXPECT_EQ(port->ModemStatusByte(), 0x88);
  EXPECT_EQ(port->CheckModemStatus(), 0x88);
  EXPECT_EQ(port->Record()->ModemStatusImage, 0x80);
  uint8_t first, second;
  com.carrier = false;
  port->ModemStatus(first, second);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  port->SWFlowEnable(0, 0);
  EXPECT_TRUE(port->SWFlowState());
  port->HWFlowEnable(0, 0, 0);
  port->SWFlowDisable();
  port->HWFlowDisable();
  EXPECT_FALSE(port->HWFlowState());
  // The list checks that each of the four calls reached the line once and in order; the last flag
  // stays up until HWFlowDisable.
  EXPECT_EQ(com.flowCalls, (std::vector<std::string>{"110", "011", "001", "000"}));

  // A rate of 0 keeps the current 115200, and parity 2 goes to the line as 'E'.
  port->SetLine(0, 2, 7, 2);
  EXPECT_EQ(com.lastLine, "115200E72");
  int32_t baud;
  uint8_t parity, data, stop;
  port->GetLine(baud, parity, data, stop, false);
  EXPECT_EQ(baud * 1000 + parity * 100 + data * 10 + stop, 115200000 + 272);
}

TEST_F(PortObjTest, TimeoutsAndAbort) {
  TimerRecord expired;
  // A timer of 0 ticks and a wait of 120 ms leave no doubt that it has run out.
  StartTimer(expired, 0);
  DelayMs(120);
  port->SetAbortFunc([] { return true; });
  EXPECT_TRUE(port->TimedOutOrAborted(expired));
  EXPECT_EQ(PortStatus, 2923);  // the time-out wins over the abort
  TimerRecord running;
  StartTimer(running, 1000);
  EXPECT_TRUE(port->TimedOutOrAborted(running));
  EXPECT_EQ(PortStatus, 2926);

  // Waiting to send a character ends on the abort, as a warning.
  com.outFree = 0;
  // With no room in the output the call has to wait, and the abort function, still set, ends it at
  // once.
  port->PutCharTimeout('x', 1000);
  EXPECT_EQ(PortStatus, 12926);
  // Without the abort function the wait can end just by its 2 ticks.
  port->SetAbortFunc(nullptr);
  port->PutCharTimeout('x', 2);
  EXPECT_EQ(PortStatus, 12923);

  // A drain that the caller never lets finish is bounded by its ticks.
  com.outFree = kLineBufferSize;
  // The fake does not drain, so the figure stays at 500 and the ticks must end the wait. The
  // single byte set below counts as drained.
  com.outUsed = 500;
  port->DrainOutBuffer(3);
  EXPECT_EQ(PortStatus, 12923);
  com.outUsed = 1;
  port->DrainOutBuffer(3);
  EXPECT_EQ(PortStatus, 0);

  // An unsent rest is reported.
  com.takeOutput = false;
  com.carrier = false;
  port->PutString("hello");
  EXPECT_EQ(PortStatus, 12923);
  com.takeOutput = true;
  com.carrier = true;
  port->PutString("hello");
  EXPECT_EQ(PortStatus, 0);
  // One "hello" alone shows that the refused attempt left nothing to be sent later.
  EXPECT_EQ(std::string(com.output.begin(), com.output.end()), "hello");
}

// Works without the fixture, whose setup requires Init to succeed.
TEST(PortObjOpen, FailuresGiveTheirCodes) {
  InitPortTable();
  FakeComObj com;
  SetSessionComObj(&com);

  // A failed take-over closes the line again.
  com.openOk = false;
  PortHandle = 5;
  EXPECT_EQ(PortObj::Init(0, 1, 1), nullptr);
  EXPECT_EQ(PortStatus, 2950);
  EXPECT_EQ(com.closes, 1);
  PortHandle = -1;
  EXPECT_EQ(PortObj::Init(0, 1, 1), nullptr);
  EXPECT_EQ(PortStatus, 2950);
  EXPECT_EQ(com.opens, 1);

  // Entries 9 and 10 taken, 11 free; then every entry taken.
  com.openOk = true;
  // The addresses serve as non-null marks for taken entries; the array reaches past 36 so that
  // each index is valid.
  int dummy[40];
  for (int i = 9; i <= 36; ++i) PortTable[i] = &dummy[i];
  PortTable[11] = nullptr;
  auto p = PortObj::Init(0, 1, 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Record()->TableEntry, 11);
  // With no entry free, Init gives 2900 and closes the line it had opened, so exactly one more
  // close is expected.
  int closes = com.closes;
  EXPECT_EQ(PortObj::Init(0, 1, 1), nullptr);
  EXPECT_EQ(PortStatus, 2900);
  EXPECT_EQ(com.closes, closes + 1);
  p.reset();
  // The table outlives the local array, so the marks must go before the test returns.
  for (int i = 9; i <= 36; ++i) PortTable[i] = nullptr;
  SetSessionComObj(nullptr);
  PortHandle = -1;
}

TEST(PortFrontEnd, OpenCommOverAnObjectInEntryZero) {
  InitPortTable();
  FakeComObj com;
  SetSessionComObj(&com);
  // The inherited handle stands in for an open by number and becomes PortHandle; KeepHandle is
  // passed on to the line object.
  CommSession().InheritedHandle = 9;
  CommSession().KeepHandle = true;
  OpenComm(false, 2400);
  ASSERT_NE(SessionPort, nullptr);
  EXPECT_TRUE(com.KeepHandle);
  EXPECT_EQ(SessionPort->Record()->Options, 0xA077u);
  // The record holds the rate given to OpenComm, not the 115200 that the fake would report.
  EXPECT_EQ(SessionPort->Record()->Baud, 2400);
  EXPECT_EQ(com.lastLine, "2400N81");
  EXPECT_EQ(PortHandle, 9);
  // CloseComm also detaches the line object, so the test has just the session values left to
  // reset.
  CloseComm();
  EXPECT_EQ(SessionPort, nullptr);
  EXPECT_EQ(PortHandle, -1);
  EXPECT_EQ(SessionComObj(), nullptr);
  CommSession() = CommSessionValues();
}
