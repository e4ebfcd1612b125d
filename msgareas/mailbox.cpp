/*
 * Finds the messages addressed to the caller by name or handle, counts them per area and runs the
 * menu that acts on them. CheckMailBox calls FindMailForCaller, which sends the JAM areas, and the
 * one base shared by the other areas, through ScanBase. The hits come back as a list of area and
 * message numbers with a few header texts cut for display. ReadFoundMail works from that list, and
 * ProcessFoundMail opens the bases again to mark or delete, so it checks each message number
 * before a change in case the list has become outdated.
 */
#include "msgareas/mailbox.h"

#include <cstdio>
#include <map>
#include <memory>

#include "boarddata/access.h"
#include "boarddata/areas.h"
#include "boarddata/config.h"
#include "boarddata/jamformat.h"
#include "boarddata/msgbase.h"
#include "boarddata/msgpost.h"
#include "boarddata/users.h"
#include "core/language.h"
#include "core/strings.h"
#include "msgareas/entry.h"
#include "msgareas/marked.h"
#include "msgareas/readarea.h"
#include "msgareas/reader.h"
#include "session/context.h"
#include "session/displayfile.h"
#include "session/periodic.h"
#include "session/scriptcmd.h"
#include "session/termio.h"
#include "terminal/codes.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "terminal/sessionio.h"

namespace orv {

namespace {

constexpr uint8_t kNoEchoInMailbox = 0x20;  // Attribute2 bit 5

std::string Cut(const std::string& s, std::size_t n) { return s.substr(0, n); }

// The quick look at a JAM base's index: does any record carry the CRC of
// the caller's name or handle as its addressee? True for other bases.
bool JamHasMailFor(const std::string& baseId, const UserRecord& me) {
    if (baseId.empty() || (baseId[0] != 'J' && baseId[0] != 'j')) return true;
    std::string path = baseId.substr(1);
    FILE* f = std::fopen((path + ".jdx").c_str(), "rb");
    if (!f) f = std::fopen((path + ".JDX").c_str(), "rb");
    // Without an index the base counts as having no mail and is skipped.
    if (!f) return false;
    uint32_t nameCrc = JamNameCrc(me.Name());
    uint32_t handleCrc = me.Handle().empty() ? nameCrc : JamNameCrc(me.Handle());
    constexpr std::size_t kBlock = 8191;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kBlock * 8]);
    bool found = false;
    for (;;) {
        std::size_t got = std::fread(buf.get(), 8, kBlock, f);
        for (std::size_t i = 0; i < got && !found; ++i) {
            const uint8_t* p = buf.get() + i * 8;
            uint32_t crc = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            // A match is only a hint, since different names can share a CRC; the header search in
            // ScanBase decides.
            found = crc == nameCrc || crc == handleCrc;
        }
        if (found || got < kBlock) break;
    }
    std::fclose(f);
    return found;
}

// Adds the caller's messages in one base to found, stopping at kMaxFound. With wholeBbs, rec only
// leads to the shared base and its own rights are not asked; the board number of each message
// picks the area whose rights count.
void ScanBase(const MessageAreaRecord& rec, bool wholeBbs, const UserRecord& me,
              std::vector<MsgFoundRecord>& found) {
    std::string id = GetMsgBaseId(rec);
    if (wholeBbs && id.size() >= 4) id = "H001" + id.substr(4);
    AccessSubject who{me};
    if (!JamHasMailFor(id, me)) return;
    if (!wholeBbs && !CheckMsgAreaAccess(who, rec, false, true, 0)) return;
    MsgBasePtr base;
    if (!OpenMsgBase(base, id)) return;
    ResetIdleTimer();
    std::string search = me.Handle().empty() ? me.Name() : me.Handle();
    bool noEcho = (me.Attr2() & kNoEchoInMailbox) != 0;
    std::map<int32_t, MessageAreaRecord> boards;
    base->SeekFirstToUser(me.Name(), search);
    while (base->ToUserFound() && found.size() < kMaxFound) {
        if (base->ReadHeader() == 0) {
            MessageAreaRecord area = rec;
            bool ok = true;
            if (wholeBbs) {
                int32_t board = base->GetBoard();
                auto it = boards.find(board);
                // A board's record is read once per scan and kept, even when the board has no
                // area, so many messages on one board cost one read.
                if (it == boards.end()) {
                    MessageAreaRecord r;
                    ReadMessageAreaRecord(r, uint32_t(board), true);
                    it = boards.emplace(board, r).first;
                }
                area = it->second;
                // Each board of the shared base has its own read rights.
                ok = area.AreaNum() != 0 && !area.IsJam() && CheckMsgAreaAccess(who, area, false, true, 0);
            }
            // The shared base can mix kinds of area, so the no-echo choice is tested per message
            // here; FindMailForCaller can test it before the scan for JAM areas only.
            if (ok && !(noEcho && area.Kind() == 2)) {
                found.push_back({area.AreaNum(), base->GetMsgNum(), Cut(base->GetFrom(), 24), Cut(base->GetTo(), 23),
                                 Cut(base->GetSubject(), 22), Cut(base->GetDate(), 8), Cut(base->GetTime(), 5)});
            }
        }
        base->SeekNextToUser();
    }
    CloseMsgBase(base);
}

char KeyChar(uint16_t n) {
    const LanguageObj* lang = CurrentLanguage();
    return lang ? UpCaseChar(lang->GetKeyChar(n)) : '\0';
}
std::string KeyText(uint16_t n) {
    const LanguageObj* lang = CurrentLanguage();
    return lang ? lang->GetKeyText(n) : std::string();
}
// k must already be in upper case, since both key sources are raised before the comparison. Zero
// is refused so that an empty script answer matches no command.
bool InKeys(uint16_t n, char k) {
    const LanguageObj* lang = CurrentLanguage();
    if (!lang || k == 0) return false;
    return UpperStr(lang->GetKeys(n)).find(k) != std::string::npos || KeyChar(n) == k;
}

// Marks entry i (or all for -1) received, or deletes it.
void ProcessFoundMail(const std::vector<MsgFoundRecord>& found, int index, bool del) {
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (index >= 0 && int(i) != index) continue;
        const MsgFoundRecord& f = found[i];
        MessageAreaRecord area;
        if (!ReadMessageAreaRecord(area, uint32_t(f.area), true) || area.AreaNum() == 0) continue;
        MsgBasePtr base;
        if (!OpenMsgBase(base, GetMsgBaseId(area))) continue;
        base->SeekFirst(f.msgNum);
        // The seek may stop at another message when this one has gone since the search, so only
        // the exact number may be changed.
        if (base->SeekFound() && base->ReadHeader() == 0 && base->GetMsgNum() == f.msgNum) {
            if (del) {
                // Deleting follows the rule of a single deletion.
                if (MayDeleteMessage(*base, area)) base->DeleteMsg();
            } else if (!base->IsReceived()) {
                base->SetReceived(true);
                base->RewriteHeader();
            }
        }
        CloseMsgBase(base);
    }
}

// Needs at least one entry in found, as reading starts at found[0]. Each turn of the outer loop
// gets one key, from the script or the prompt, and runs it. Help, the list and the cards return to
// the menu, while reading, quitting, deleting all and marking all end it.
void ReadFoundMail(std::vector<MsgFoundRecord>& found) {
    bool pausing = TermPagePausing();
    bool help = FindDisplayFile("MAILHELP").has_value();
    const ConfigRecord& cfg = GlobalConfigRecord();
    for (;;) {
        TermSetPagePausing(pausing);
        TermNewLine();
        TermWriteLn("`A14:");
        char key = 0;
        std::string result;
        // The first argument tells the script whether a help file exists. When the call returns
        // false, or the terminal has neither ANSI nor AVATAR, the typed prompt below is used.
        if ((TermAnsi() || TermAvatar()) && RunScriptFor(help ? "MAILREAD YES /N" : "MAILREAD NO /N", result)) {
            key = result.empty() ? '\0' : UpCaseChar(result[0]);
        } else {
            // The first key is shown in upper case and the second in lower because Enter stands
            // for the first.
            std::string p = TermLang(270) + cfg.PromptOpen() + std::string(1, KeyChar(1)) + TermLang(472) +
                            std::string(1, LoCaseChar(KeyChar(2)));
            if (help) p += TermLang(472) + "?";
            p += std::string(1, char(cfg.GetU8(2331))) + ": ";
            TermWrite(p);
            for (;;) {
                while (!TermKeyWaiting()) {
                    if (!PeriodicCheck()) return;
                    TermIdle();
                }
                key = UpCaseChar(char(TermReadKeyNoWait()));
                if (key == '\r' || InKeys(264, key)) key = KeyChar(1);
                if (InKeys(1, key) || InKeys(2, key) || (help && key == '?')) break;
                bool other = false;
                for (uint16_t n = 265; n <= 268; ++n) other = other || InKeys(n, key);
                if (other) break;
            }
        }
        if (key == '?') {
            DisplayFile("MAILHELP", "");
            continue;
        }
        if (InKeys(1, key) || key == '\r') {
            TermWriteLn(KeyText(1));
            std::size_t i = 0;
            int32_t target = -1;
            for (;;) {
                uint8_t screen = 0;
                // A thread step shows another message of the same area without moving i, so the
                // place in the list is kept for when the thread is left.
                int32_t show = target > 0 ? target : found[i].msgNum;
                uint8_t r = MessageReaderLoop(found[i].area, show, true, screen, target, true);
                if (Out().OffLine) return;
                if (r != kReadThread) target = -1;
                bool past = false;
                if (r == kReadNext || r == kReadReply || r == kReadDelete || r == kReadEnter) {
                    if (r == kReadDelete) {
                        // The question is put only when the setting is not 0. Either answer goes
                        // on to the next entry, and this one stays in found.
                        if (cfg.GetU8(2336) == 0 || AskYesNo(299)) ProcessFoundMail(found, int(i), true);
                    }
                    if (r == kReadReply || r == kReadEnter) {
                        MessageAreaRecord area;
                        ReadMessageAreaRecord(area, uint32_t(found[i].area), true);
                        if (r == kReadReply) ReplyToMessage(area, found[i].msgNum);
                        else EnterNewMessage(area);
                    }
                    // Writing a new message shows the same entry again; reading on, replying and
                    // deleting advance. With 3 entries, Next at i = 2 makes i 3 and ends the
                    // reading.
                    if (r != kReadEnter) past = ++i >= found.size();
                } else if (r == kReadPrevious) {
                    // i is unsigned, so the first entry is tested before stepping back; 0 - 1
                    // would wrap to a huge index.
                    past = i == 0;
                    if (!past) --i;
                } else if (r == kReadStop) {
                    break;
                } else if (r == kReadForward) {
                    MessageAreaRecord area;
                    ReadMessageAreaRecord(area, uint32_t(found[i].area), true);
                    ForwardMessage(area, found[i].msgNum);
                }
                if (past) {
                    TermNewLine();
                    TermNewLine();
                    TermWriteLn(TermLang(373));
                    TermPressEnter();
                    break;
                }
            }
            break;
        }
        if (InKeys(2, key)) {
            TermWriteLn(KeyText(2));
            break;
        }
        if (InKeys(265, key) || InKeys(266, key)) {
            bool list = InKeys(266, key);
            TermWrite(KeyText(list ? 266 : 265));
            TermNewLine();
            TermNewLine();
            TermWriteLn("`A15:" + TermLang(669));
            TermNewLine();
            uint8_t screen = 0;
            if (list) ListHeaderLine(true, screen, 0, "", "", "", false);
            for (const MsgFoundRecord& f : found) {
                bool go;
                if (list) {
                    go = ListHeaderLine(false, screen, f.msgNum, f.from, f.to, f.subject, false);
                } else {
                    MessageAreaRecord area;
                    ReadMessageAreaRecord(area, uint32_t(f.area), true);
                    TermNewLine();
                    TermWrite("`A15:" + TermLang(262) + " #" + std::to_string(f.msgNum) + " - ");
                    WriteOutsideTextLn(area.Name());
                    TermWrite("`A14:" + TermLang(380) + " ");
                    WriteOutsideTextLn(f.date + " " + f.time);
                    TermWrite("`A14:" + TermLang(354) + " ");
                    WriteOutsideTextLn(f.from);
                    TermWrite(TermLang(355));
                    WriteOutsideTextLn(f.to);
                    TermWrite(TermLang(356));
                    WriteOutsideTextLn(f.subject);
                    go = !TermOutputStopped();
                }
                if (!go) break;
            }
            // Stopping a long list must not silence what follows, so the stop flag is cleared
            // before the closing text.
            TermSetOutputStopped(false);
            TermNewLine();
            TermWriteLn(TermLang(373));
            TermPressEnter();
            continue;
        }
        if (InKeys(267, key)) {
            TermWrite(KeyText(267));
            TermNewLine();
            TermNewLine();
            TermNewLine();
            if (cfg.GetU8(2336) == 0 || AskYesNo(271)) ProcessFoundMail(found, -1, true);
            break;
        }
        if (InKeys(268, key)) {
            TermWriteLn(KeyText(268));
            ProcessFoundMail(found, -1, false);
            break;
        }
        // Reached with a key that no branch took, such as an empty script answer; without this
        // test a lost caller could keep the loop running.
        if (Out().OffLine) return;
    }
}

}  // namespace

std::vector<MsgFoundRecord> FindMailForCaller() {
    std::vector<MsgFoundRecord> found;
    UserRecord me = CurrentUser();
    bool bbsScanned = false;
    bool noEcho = (me.Attr2() & kNoEchoInMailbox) != 0;
    for (const MessageAreaRecord& rec : ReadAllRecords<MessageAreaRecord>(DataFilePaths()[DataFile::MessageAreas])) {
        if (found.size() >= kMaxFound) break;
        if (rec.AreaNum() == 0) continue;
        // The areas that are not JAM share one base, so the first of them scans it for all and the
        // others are skipped.
        if (!rec.IsJam()) {
            if (bbsScanned) continue;
            bbsScanned = true;
            ScanBase(rec, true, me, found);
        } else if (!(rec.Kind() == 2 && noEcho)) {
            ScanBase(rec, false, me, found);
        }
    }
    return found;
}

void CheckMailBox() {
    std::string progress = TermLang(259);
    // A progress text holding Ctrl-K followed by Y, in either case, is not shown.
    if (UpperStr(progress).find("\x0bY") == std::string::npos) {
        TermWrite("`X1:`A14:" + progress);
        TermFlush();
    }
    std::vector<MsgFoundRecord> found = FindMailForCaller();
    TermNewLine();
    TermNewLine();
    if (found.empty()) {
        TermWriteLn("`A7:" + TermLang(260));
        TermPressEnter();
    } else {
        std::string head = TermLang(261);
        TermWriteLn("`A10:" + head);
        TermWriteLn("`A02:" + RepeatChar('\xc4', int32_t(head.size())));
        // The map puts the areas in order of number, while found keeps the order of the search.
        // Hits in areas 7, 2 and 7 give one line for area 2 with count 1, then one for area 7 with
        // count 2.
        std::map<int32_t, int32_t> perArea;
        for (const MsgFoundRecord& f : found) ++perArea[f.area];
        for (const auto& [area, count] : perArea) {
            MessageAreaRecord rec;
            ReadMessageAreaRecord(rec, uint32_t(area), true);
            TermWrite("`A11:");
            WriteOutsideText(LeftJustify(rec.Name().substr(0, 30), 30));
            TermWriteLn(" `A14:: " + std::to_string(count) + " " + TermLang(count == 1 ? 262 : 263));
        }
        ReadFoundMail(found);
    }
    TermSetOutputStopped(false);
}

}  // namespace orv
