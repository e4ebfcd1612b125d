/*
 * Keeps the list of marked messages, decides who may delete a message, deletes by number and
 * records that a message has been read. KillMessage only works out the area and number and passes
 * them to DeleteMessageNumber, which looks the message up and asks MayDeleteMessage before
 * deleting. MessageReceived and MayDeleteMessage look at the message the base stands on, so its
 * header must have been read before they are called.
 */
#include "msgareas/marked.h"

#include <mutex>
#include <utility>
#include <vector>

#include "boarddata/access.h"
#include "boarddata/config.h"
#include "boarddata/exitinfo.h"
#include "boarddata/jamformat.h"
#include "boarddata/msgpost.h"
#include "boarddata/users.h"
#include "core/dateformat.h"
#include "core/strings.h"
#include "msgareas/reader.h"
#include "msgareas/selection.h"
#include "session/context.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

constexpr std::size_t kMaxMarked = 100;

std::vector<std::pair<int32_t, int32_t>>& Marked() {
    static std::vector<std::pair<int32_t, int32_t>> list;
    return list;
}

}  // namespace

bool IsMsgMarked(int32_t area, int32_t msgNum) {
    for (const auto& p : Marked())
        if (p.first == area && p.second == msgNum) return true;
    return false;
}

void MarkMsg(int32_t area, int32_t msgNum) {
    // A second mark of the same message changes nothing, and once 100 are held further ones are
    // dropped without notice.
    if (IsMsgMarked(area, msgNum) || Marked().size() >= kMaxMarked) return;
    Marked().emplace_back(area, msgNum);
}

int32_t MarkedCount() { return int32_t(Marked().size()); }
void ClearMarked() { Marked().clear(); }

bool MayDeleteMessage(MsgBaseObj& msg, const MessageAreaRecord& area) {
    UserRecord me = CurrentUser();
    AccessSubject who{me};
    if (HasAreaSysopAccess(who, area)) return true;
    if (!area.OwnDelete()) return false;
    // The caller's handle counts as his name.
    auto isMe = [&](const std::string& n) {
        std::string up = UpperStr(n);
        // An empty handle is left out, or a message with an empty name field would count as the
        // caller's.
        return up == UpperStr(me.Name()) || (!me.Handle().empty() && up == UpperStr(me.Handle()));
    };
    // Kinds 0 and 1 let both writer and addressee delete; Kind 2 only the writer, and only until
    // the message is marked sent. Other kinds leave it to sysop access.
    if (area.Kind() <= 1) return isMe(msg.GetTo()) || isMe(msg.GetFrom());
    if (area.Kind() == 2) return isMe(msg.GetFrom()) && !msg.IsSent();
    return false;
}

void DeleteMessageNumber(int32_t areaNum, int32_t msgNum, bool verbose) {
    MessageAreaRecord area;
    ReadMessageAreaRecord(area, uint32_t(areaNum), true);
    MsgBasePtr base;
    if (!OpenOrCreateMsgBase(base, GetMsgBaseId(area))) return;
    MsgBaseObj& m = *base;
    m.SeekFirst(msgNum);
    bool exists = m.SeekFound() && m.ReadHeader() == 0 && m.GetMsgNum() == msgNum;
    // A number that is not there is judged on its own: no right is read from
    // the next message.
    if (exists && !MayDeleteMessage(m, area)) {
        // A refusal is shown even when verbose is off, and the base is closed before leaving since
        // it is already open.
        TermNewLine();
        TermWriteLn("`A12:" + TermLang(83));
        TermPressEnter();
        CloseMsgBase(base);
        return;
    }
    if (verbose) {
        TermNewLine();
        if (exists)
            TermWriteLn("`A12:" + TermLang(82) + " " + std::to_string(msgNum));
        else
            TermWriteLn("`A12:" + TermLang(80) + " " + std::to_string(msgNum) + " " + TermLang(81));
        TermPressEnter();
    }
    if (exists) m.DeleteMsg();
    CloseMsgBase(base);
}

void KillMessage(std::string_view options) {
    std::string up = UpperStr(options);
    int32_t areaNum = 0;
    if (up.find("/M") != std::string::npos) {
        areaNum = CurrentMessageArea();
    } else {
        std::string w = ExtractWord(options, 1, CharSet(" "));
        for (char c : w) {
            // 0 stands for no usable number: "12x" gives 0, and "70000" passes 65535 at its last
            // digit and gives 0 too. Stopping there also keeps a long row of digits from
            // overflowing.
            if (c < '0' || c > '9') { areaNum = 0; break; }
            areaNum = areaNum * 10 + (c - '0');
            if (areaNum > 65535) { areaNum = 0; break; }
        }
    }
    MessageAreaRecord area;
    ReadMessageAreaRecord(area, uint32_t(areaNum), true);
    if (area.AreaNum() == 0) return;
    TermNewLine();
    TermWrite("`A11:" + TermLang(365) + " \"");
    WriteOutsideText(area.Name());
    TermWriteLn("\" " + TermLang(366) + " " + std::to_string(GetAreaMsgCount(area)) + " " + TermLang(263));
    // 0 is both the start value and the answer that deletes nothing.
    int32_t n = 0;
    AskNumber("`A11:" + TermLang(79), 0, 65535, 0, n);
    if (n == 0) return;
    DeleteMessageNumber(area.AreaNum(), n, true);
}

void MessageReceived(MsgBaseObj& msg, const MessageAreaRecord& area, bool noLastRead) {
    const ConfigRecord& cfg = GlobalConfigRecord();
    UserRecord me = CurrentUser();
    std::string to = UpperStr(msg.GetTo());
    bool mine = to == UpperStr(me.Name()) || (!me.Handle().empty() && to == UpperStr(me.Handle()));
    if (mine && !msg.IsReceived()) {
        // The flag is stored before the receipt is made and guards this block, so reading the
        // message again sends no second receipt.
        msg.SetReceived(true);
        msg.RewriteHeader();
        bool receipt = msg.IsReceiptReq() && me.Security() >= cfg.ReturnReceiptLevel();
        // Kind 1 areas need this config switch as well as the request and the security level.
        if (receipt && area.Kind() == 1) receipt = cfg.GetU8(5339) != 0;
        if (receipt) {
            SystemMessage r;
            r.to = msg.GetFrom();
            r.from = "Orvane/OS2";
            r.subject = "Return receipt confirmation";
            r.isPrivate = true;
            r.isReturnReceipt = true;
            r.lines = {"Confirmation receipt", "To   : " + msg.GetTo(),
                       "Date : " + FormatUserDate(msg.GetDate(), 0, 1) + " " + msg.GetTime(),
                       "Rcvd : " + FormatUserDate(TodayMmDdYy(), 0, 1) + " " + NowHhMm(),
                       "Subj : " + msg.GetSubject()};
            r.logAndNotify = true;
            r.date = TodayMmDdYy();
            r.time = NowHhMm();
            // The post is addressed by the area's record number, not its area number.
            PostSystemMessage(int32_t(GetMessageAreaRecNo(area.AreaNum())), r);
        }
    }
    if (!noLastRead) {
        const ExitinfoRecord& session = GlobalExitinfoRecord();
        uint32_t crc = JamNameCrc(me.Name());
        int32_t n = msg.GetMsgNum();
        // The pointer only moves forward: after message 40, reading 25 leaves it at 40.
        if (msg.GetLastRead(session.UserNumber(), crc) < n) msg.SetLastRead(session.UserNumber(), n, crc);
    }
}

}  // namespace orv
