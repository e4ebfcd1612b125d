// A small board for the message-area tests: a call driver with two users,
// a local and an echomail JAM area and a *.bbs area, and a language whose
// reader and editor keys are letters.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boarddata/msgbase.h"
#include "boarddata/msgpost.h"
#include "core/language.h"
#include "testsupport/calldriver.h"

namespace orv::test {

// String n is "{n}", key text n "{kn}"; the keys below are the only key
// characters (yes Y, no N).
class ReaderLanguage final : public LanguageObj {
public:
    std::string GetString(uint16_t n) const override { return "{" + std::to_string(n) + "}"; }
    char GetKeyChar(uint16_t n) const override {
        auto it = Keys().find(n);
        return it == Keys().end() ? '\0' : it->second;
    }
    std::string GetKeys(uint16_t n) const override {
        if (n == 115) return "SCN";  // the combined-area menu: select all, clear all, none
        char c = GetKeyChar(n);
        return c ? std::string(1, c) : std::string();
    }
    std::string GetKeyText(uint16_t n) const override { return "{k" + std::to_string(n) + "}"; }
    static const std::map<uint16_t, char>& Keys() {
        static const std::map<uint16_t, char> keys{
            {1, 'Y'}, {2, 'N'},
            // reader prompt
            {424, 'A'}, {425, 'N'}, {426, 'L'}, {427, 'R'}, {428, 'E'}, {429, 'Q'}, {430, 'D'}, {431, 'F'},
            {445, 'Q'},
            // read types
            {446, 'F'}, {447, 'B'}, {448, 'O'}, {449, 'H'}, {450, 'M'}, {451, 'W'}, {452, 'S'}, {459, 'Q'},
            // the found-mail menu
            {264, 'R'}, {265, 'C'}, {266, 'L'}, {267, 'D'}, {268, 'M'},
            // search selections
            {462, 'F'}, {463, 'T'}, {464, 'J'}, {57, 'X'}, {465, 'Q'},
            {115, 'S'},
            // the operator's edit-and-move screen: save, cancel
            {409, 'S'}, {410, 'C'},
        };
        return keys;
    }
};

inline constexpr int kLocal = 1, kEcho = 2, kBbs = 3;  // area numbers = record numbers

class MsgBoard {
public:
    explicit MsgBoard(bool ansi = false) {
        std::filesystem::create_directories(call.BoardDir() + "/msgs");
        call.Board().AddUser({.name = "John Doe", .handle = "Jd", .security = 100});
        call.Board().AddUser({.name = "Robert Smith", .security = 20});
        call.Board().AddMessageArea({.number = kLocal, .name = "Local", .kind = 0, .attributes = 0x40,
                                     .jam = true, .sysopLevel = 200,
                                     .jamPath = call.BoardDir() + "/msgs/local"});
        call.Board().AddMessageArea({.number = kEcho, .name = "Echo", .kind = 2, .attributes = 0x41,
                                     .jam = true, .sysopLevel = 200, .origin = "Test origin",
                                     .jamPath = call.BoardDir() + "/msgs/echo"});
        call.Board().AddMessageArea({.number = kBbs, .name = "Hudson", .kind = 0, .attributes = 0x40,
                                     .sysopLevel = 200});
        setup.ansi = ansi;
        setup.markerLanguage = false;
    }
    void Start() {
        call.Start(setup);
        SetCurrentLanguage(std::make_shared<ReaderLanguage>());
    }
    ~MsgBoard() { SetCurrentLanguage(nullptr); }

    int32_t Post(int area, const std::string& from, const std::string& to, const std::string& subject,
                 std::vector<std::string> lines, bool priv = false) {
        SystemMessage m;
        m.from = from;
        m.to = to;
        m.subject = subject;
        m.lines = std::move(lines);
        m.isPrivate = priv;
        m.date = "12-26-26";
        m.time = "10:00";
        return PostSystemMessage(area, m);
    }
    // Sets the reply links of message `num`.
    void Links(int area, int32_t num, int32_t replyTo, int32_t first, int32_t next) {
        MsgBasePtr b;
        ASSERT_TRUE(OpenOrCreateMsgBase(b, BaseId(area)));
        b->SeekFirst(num);
        ASSERT_TRUE(b->SeekFound());
        ASSERT_EQ(b->ReadHeader(), 0);
        b->SetReplyTo(replyTo);
        b->SetFirstReply(first);
        b->SetNextReply(next);
        ASSERT_EQ(b->RewriteHeader(), 0);
        CloseMsgBase(b);
    }
    // The built-in full-screen editor configured ("INTERNAL"; before
    // Start) and chosen in the caller's settings (after Start).
    void ConfigureInternalEditor();
    void ChooseFullScreenEditor();
    // The editor's scripts: a header of four rows (the window starts on
    // row 5, text in colour 14), a footer on row 22 that leaves the cursor
    // on row 21, a menu that answers what the caller types on row 23, a
    // quote frame in colour 11, a help line.
    void WriteEditorScripts();
    // The caller becomes an operator of every area (their level is 200).
    void MakeAreaOperator();
    std::string BaseId(int area);
    // The messages of an area (number, deleted excluded).
    std::vector<int32_t> Numbers(int area);

    CallDriver call;
    CallSetup setup{.user = 0, .rate = 38400};
};

}  // namespace orv::test
