/*
 * Shows one message's header as a numbered screen and carries out the operator's changes. Edits to
 * names, subject and attributes go straight into the open message object in memory, while the
 * chosen area and the delete mark wait in CopyScreen. Run alternates between drawing and reading a
 * key until save or cancel; save rewrites the header, reads it back to see whether the changes
 * held, and then copies the message with Move if needed. The original is deleted last, after a
 * copy was saved or when it was marked.
 */
#include "msgareas/copymessage.h"

#include <functional>
#include <string>
#include <vector>

#include "boarddata/access.h"
#include "boarddata/config.h"
#include "boarddata/msgpost.h"
#include "boarddata/users.h"
#include "core/language.h"
#include "core/strings.h"
#include "msgareas/selection.h"
#include "session/context.h"
#include "session/periodic.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/inputfield.h"
#include "terminal/outputstate.h"

namespace orv {

namespace {

bool OffLine() { return Out().OffLine || Session().State.CallerOffLine; }

// Space to 254, which leaves out control codes and 255. The counter is an int because a signed
// char could not reach 254.
CharSet TypedChars() {
    CharSet s;
    for (int c = 32; c <= 254; ++c) s.Add(char(c));
    return s;
}

// The next key, upper-cased; 0 when the caller is gone.
char ReadKeyUpper() {
    // Polling instead of a blocking read keeps PeriodicCheck running during the wait; a false from
    // it ends the wait.
    while (!TermKeyWaiting()) {
        if (!PeriodicCheck() || OffLine()) return 0;
        TermIdle();
    }
    return UpCaseChar(char(TermReadKeyNoWait()));
}

// One line of a toggle menu: a language text number with a getter and a setter. They work on the
// live object, so a flip shows at the next redraw, before anything is saved.
struct Toggle {
    uint16_t text;
    std::function<bool()> get;
    std::function<void(bool)> set;
};

class CopyScreen {
public:
    CopyScreen(const MessageAreaRecord& area, MsgBaseObj& msg) : area_(area), dest_(area), msg_(msg) {
        const ConfigRecord& cfg = GlobalConfigRecord();
        // A zero character in the configuration falls back to square brackets.
        open_ = cfg.PromptOpen() ? cfg.PromptOpen() : '[';
        close_ = cfg.PromptClose() ? cfg.PromptClose() : ']';
        lang_ = CurrentLanguage();
    }
    bool Run();

private:
    std::string Label(char k) const { return std::string(1, open_) + k + close_ + " "; }
    // Gives 0 without a language; Run tests for a nonzero key before comparing, so 0 never
    // matches.
    char KeyOf(uint16_t n) const { return lang_ ? UpCaseChar(lang_->GetKeyChar(n)) : '\0'; }
    std::string YesNo(bool on) const {
        if (!lang_) return on ? "Yes" : "No";
        return lang_->GetKeyText(on ? 1 : 2);
    }
    void Draw();
    void ChooseArea();
    void EditField(char which);
    void ToggleMenu(uint16_t title, const std::vector<Toggle>& toggles);
    std::vector<Toggle> ShortToggles();
    std::vector<Toggle> LongToggles();
    bool Move(const std::string& from, const std::string& to, const std::string& subject);

    const MessageAreaRecord& area_;
    // A copy, because ChooseArea replaces it while area_ keeps naming the source; a difference in
    // their area numbers is what makes Run move the message.
    MessageAreaRecord dest_;
    MsgBaseObj& msg_;
    // Set by the operator's toggle or by Run after a successful Move. Nothing is deleted until
    // Run's last step.
    bool deleted_ = false;
    char open_ = '[', close_ = ']';
    const LanguageObj* lang_ = nullptr;
};

// The position in the list gives the key, the first entry being 1. The lambdas refer to the screen
// and the message, so the list must not outlive them.
std::vector<Toggle> CopyScreen::ShortToggles() {
    MsgBaseObj& m = msg_;
    return {
        {418, [this] { return deleted_; }, [this](bool on) { deleted_ = on; }},
        {419, [&m] { return m.IsNetmail(); }, [&m](bool on) { m.SetNetmail(on); }},
        {420, [&m] { return m.IsPrivate(); }, [&m](bool on) { m.SetPrivate(on); }},
        {421, [&m] { return m.IsReceived(); }, [&m](bool on) { m.SetReceived(on); }},
        {422, [&m] { return m.IsLocal(); }, [&m](bool on) { m.SetLocal(on); }},
    };
}

std::vector<Toggle> CopyScreen::LongToggles() {
    MsgBaseObj& m = msg_;
    return {
        {411, [&m] { return m.IsKillSent(); }, [&m](bool on) { m.SetKillSent(on); }},
        {412, [&m] { return m.IsSent(); }, [&m](bool on) { m.SetSent(on); }},
        {413, [&m] { return m.IsFileAttach(); }, [&m](bool on) { m.SetFileAttach(on); }},
        {414, [&m] { return m.IsCrash(); }, [&m](bool on) { m.SetCrash(on); }},
        {415, [&m] { return m.IsReceiptReq(); }, [&m](bool on) { m.SetReceiptReq(on); }},
        {416, [&m] { return m.IsAuditReq(); }, [&m](bool on) { m.SetAuditReq(on); }},
        {417, [&m] { return m.IsReturnReceipt(); }, [&m](bool on) { m.SetIsReceipt(on); }},
    };
}

void CopyScreen::Draw() {
    MsgBaseObj& m = msg_;
    TermWrite("`A11:");
    TermNewLine();
    TermNewLine();
    TermWriteLn(TermLang(400) + "`A3:");
    TermWrite(Label('1') + TermLang(402) + std::to_string(dest_.AreaNum()) + " - ");
    WriteOutsideTextLn(dest_.Name());
    TermWrite(Label('2') + TermLang(403));
    WriteOutsideTextLn(m.GetFrom());
    TermWrite(Label('3') + TermLang(404));
    WriteOutsideTextLn(m.GetTo());
    TermWrite(Label('4') + TermLang(405));
    WriteOutsideTextLn(m.GetSubject());
    // Joins the texts of the flags that are on: with 344 on, 398 off and 345 on, the line shows
    // texts 344 and 345.
    auto words = [](std::initializer_list<std::pair<bool, uint16_t>> list) {
        std::string s;
        for (const auto& [on, n] : list)
            if (on) s += TermLang(n) + " ";
        return TrimStr(s);
    };
    TermWriteLn(Label('5') + TermLang(406) +
                words({{deleted_, 344}, {m.IsNetmail(), 398}, {m.IsPrivate(), 345}, {m.IsReceived(), 346},
                       {m.IsLocal(), 399}}));
    if (area_.Kind() == 2) {
        TermWriteLn(Label('6') + TermLang(407) + YesNo(m.IsSent()));
    } else {
        TermWriteLn(Label('6') + TermLang(408) +
                    words({{m.IsKillSent(), 348}, {m.IsSent(), 349}, {m.IsFileAttach(), 347}, {m.IsCrash(), 350},
                           {m.IsReceiptReq(), 351}, {m.IsAuditReq(), 352}, {m.IsReturnReceipt(), 353}}));
    }
    if (lang_) TermWriteLn(LangKeyText(*lang_, 409, open_, close_) + " " + LangKeyText(*lang_, 410, open_, close_));
    TermWrite("`A15:" + TermLang(298));
}

void CopyScreen::ChooseArea() {
    ListMessageAreas("/NONEW", false, false, false);
    TermWrite("`A15:" + TermLang(401));
    std::string digits;
    InputString(digits, 5, 5, CharSet(std::string_view("0123456789")), false, false, false, false);
    TermNewLine();
    const int32_t pos = StrToNum(TrimStr(digits));
    if (pos <= 0) return;
    MessageAreaRecord rec;
    // An unreadable, unnumbered or nameless area leaves dest_ as it was.
    if (!ReadMessageAreaRecord(rec, uint32_t(pos), false) || rec.AreaNum() == 0 || rec.Name().empty()) return;
    // A message goes only where the operator may write.
    const UserRecord me = CurrentUser();
    AccessSubject who{me};
    if (!HasAreaSysopAccess(who, rec) && !CheckMsgAreaAccess(who, rec, false, false, 0)) {
        TermWriteLn("`A12:" + TermLang(231));
        return;
    }
    dest_ = rec;
}

void CopyScreen::EditField(char which) {
    MsgBaseObj& m = msg_;
    TermWrite("`A3:");
    TermNewLine();
    TermNewLine();
    const uint16_t prompt = which == '2' ? 322 : which == '3' ? 307 : 324;
    TermWrite("`A14:" + TermLang(prompt));
    std::string value = which == '2' ? m.GetFrom() : which == '3' ? m.GetTo() : m.GetSubject();
    const bool name = which != '4';
    InputString(value, name ? 35 : 72, name ? 35 : 72, TypedChars(), name, false, false, false);
    TermNewLine();
    // What was typed when the line dropped is not taken over.
    if (OffLine()) return;
    if (which == '2') m.SetFrom(value);
    else if (which == '3') m.SetTo(value);
    else m.SetSubject(value);
}

void CopyScreen::ToggleMenu(uint16_t title, const std::vector<Toggle>& toggles) {
    for (;;) {
        TermWrite("`A2:");
        TermNewLine();
        TermNewLine();
        TermWriteLn(TermLang(title));
        for (std::size_t i = 0; i < toggles.size(); ++i)
            TermWriteLn(Label(char('1' + i)) + TermLang(toggles[i].text) + " " + YesNo(toggles[i].get()));
        TermNewLine();
        TermWrite(TermLang(397));
        char k = ReadKeyUpper();
        if (k == 0 || k == '\r') return;
        // With five toggles the upper bound is '6', so '1' to '5' count. Labels are one character,
        // so a list can hold at most nine.
        if (k >= '1' && k < char('1' + toggles.size())) {
            const Toggle& t = toggles[std::size_t(k - '1')];
            t.set(!t.get());
        }
    }
}

// Copies the message into the base of dest_ and leaves the original alone, so the source is still
// there after a false result. Sender, addressee and subject come as parameters because the
// ReadHeader below refills msg_ with the stored ones, which may be the old values.
bool CopyScreen::Move(const std::string& from, const std::string& to, const std::string& subject) {
    MsgBasePtr target;
    if (!OpenOrCreateMsgBase(target, GetMsgBaseId(dest_))) return false;
    MsgBaseObj& m = msg_;
    if (m.ReadHeader() != 0) {
        CloseMsgBase(target);
        return false;
    }
    m.StartText();
    MsgBaseObj& t = *target;
    t.NewMsg();
    t.SetMailType(kMailTypeLocal);
    t.SetOrig(m.GetOrig());
    t.SetDest(m.GetDest());
    t.SetFrom(from);
    t.SetTo(to);
    t.SetSubject(subject);
    t.SetCost(m.GetCost());
    t.SetReplyTo(m.GetReplyTo());
    t.SetFirstReply(m.GetFirstReply());
    t.SetDate(m.GetDate());
    t.SetTime(m.GetTime());
    t.SetLocal(m.IsLocal());
    t.SetReceived(m.IsReceived());
    t.SetPrivate(m.IsPrivate());
    t.SetCrash(m.IsCrash());
    t.SetKillSent(m.IsKillSent());
    t.SetSent(m.IsSent());
    t.SetFileAttach(m.IsFileAttach());
    t.SetReceiptReq(m.IsReceiptReq());
    t.SetIsReceipt(m.IsReturnReceipt());
    t.SetFileReq(m.IsFileReq());
    t.SetEcho(false);
    while (!m.EndOfText()) t.WriteTextLine(m.ReadTextLine(250));
    const int32_t rc = SaveMessage(t, "");
    CloseMsgBase(target);
    return rc == 0;
}

bool CopyScreen::Run() {
    std::string from = msg_.GetFrom(), to = msg_.GetTo(), subject = msg_.GetSubject();
    bool rewrite = false;
    for (;;) {
        if (OffLine()) return false;
        Draw();
        const char k = ReadKeyUpper();
        if (k == 0 || OffLine()) return false;
        if (k == '1') {
            ChooseArea();
        } else if (k == '2' || k == '3' || k == '4') {
            EditField(k);
        } else if (k == '5') {
            ToggleMenu(396, ShortToggles());
        } else if (k == '6') {
            if (area_.Kind() == 2) msg_.SetSent(!msg_.IsSent());
            else ToggleMenu(396, LongToggles());
        } else if (k != 0 && k == KeyOf(409)) {
            // Taken before the rewrite, as the re-read below may bring the old values back into
            // msg_. If the subject was changed from A to B and A comes back, the copy made by Move
            // still gets B.
            from = msg_.GetFrom();
            to = msg_.GetTo();
            subject = msg_.GetSubject();
            msg_.RewriteHeader();
            // A base that keeps names and subject outside the fixed header
            // (JAM) does not take changed ones in place: the message is
            // then written again, in its own area if it stays there.
            if (msg_.ReadHeader() == 0 &&
                (msg_.GetFrom() != from || msg_.GetTo() != to || msg_.GetSubject() != subject))
                rewrite = true;
            break;
        } else if (k != 0 && k == KeyOf(410)) {
            // Re-reading drops the edits held in memory; with mark and area reset too, the steps
            // after the loop change nothing.
            msg_.ReadHeader();
            deleted_ = false;
            dest_ = area_;
            break;
        }
    }
    if (OffLine()) return false;
    // A message marked for deletion in its own area needs no fresh copy, so the rewrite is skipped
    // then. A move to another area is made whatever the mark says.
    if (dest_.AreaNum() != area_.AreaNum() || (rewrite && !deleted_)) {
        // The original survives a failed copy, even if marked deleted.
        if (!Move(from, to, subject)) return false;
        deleted_ = true;
    }
    if (deleted_) msg_.DeleteMsg();
    return deleted_;
}

}  // namespace

bool CopyMessage(const MessageAreaRecord& area, MsgBaseObj& msg) {
    CopyScreen screen(area, msg);
    return screen.Run();
}

}  // namespace orv
