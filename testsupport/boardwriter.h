// Writes a small board directory for tests and demo boards: config.ra,
// config.orv, messages.ra/.orv, files.ra/.orv, mgroups.ra, fgroups.ra (with
// optional .rdx indexes), users.bbs with usersidx.bbs and lastread.bbs,
// useron.bbs, sysinfo.bbs, lastcall.bbs, timelog.bbs, protocol.ra, akas.bbs
// and language.ra; and limits.ra (an unlimited day from level 1 up) unless
// the system directory has one already.
//
// The writer lays every record out itself, byte by byte at the documented
// offsets; it shares no code with the board-data readers, so a misread
// offset on either side shows up in tests.
//
//     BoardWriter w(dir);
//     w.Config().systemName = "Demo BBS";
//     w.AddMessageArea({.number = 1, .name = "General", .jam = true,
//                       .jamPath = dir + "/msgs/general", .newsGroup = "demo.general",
//                       .news = true});
//     w.AddUser({.name = "John Doe", .password = "secret", .security = 100});
//     w.AddUseron({.node = 1, .name = "John Doe"});
//     std::string err;
//     ASSERT_TRUE(w.Write(&err)) << err;
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orv {

using WriterFlags = std::array<uint8_t, 4>;  // flag sets: byte i = set i+1, bit j = flag j

struct WriterAddress {
    uint16_t zone = 0, net = 0, node = 0, point = 0;
};

// config.ra / config.orv. Directories are stored as given; an empty system
// or message-base directory stores the board directory with a trailing '/'.
// Configured directories must fit 60 characters.
struct BoardConfigSpec {
    std::string systemDir{};      // config.ra 1056
    std::string msgBaseDir{};     // config.ra 995
    std::string semaphoreDir{};   // config.ra 3027 ("" = none)
    std::string fileDbDir{};      // config.ra 3089
    std::string textFileDir{};    // config.ra 812
    std::string attachDir{};      // config.ra 873
    std::string nodelistDir{};    // config.ra 934
    std::string transferDir{};    // config.ra 3152
    std::string systemName = "Test Board";   // 1258
    std::string sysopName = "Sysop Person";  // 1374
    std::string location{};                    // 2503
    std::string defaultOrigin{};               // 1297
    std::string quotePrefix{};                 // 1358
    std::string logFileName{};                 // config.ra 1410
    std::string orvLogFileName{};              // config.orv 2
    std::string monitorPassword{};             // config.ra 2930
    std::string monitorLinkPassword{};         // config.orv 254
    std::string downloadStart{}, downloadEnd{};  // 583, 589
    bool exitinfoInCurrentDir = false;       // 1538
    bool keepPasswordText = false;           // 5752
    uint8_t defaultLanguage = 1;             // 2884 (1-based)
    char promptOpen = '[', promptClose = ']';  // 2330, 2331
    std::array<WriterAddress, 10> akas{};    // 1178 + 8n
    // Any other bytes: (offset, bytes) patched into config.ra / config.orv.
    std::vector<std::pair<std::size_t, std::vector<uint8_t>>> configRaPatches, configOrvPatches;
};

struct MessageAreaSpec {
    uint16_t number = 0;
    std::string name{};
    uint8_t kind = 0;        // 0 local 1 netmail 2 echomail 3 4
    uint8_t msgType = 0;
    uint8_t attributes = 0;  // bit 7 (JAM) is also set by `jam`
    bool jam = false;
    uint16_t readLevel = 0, writeLevel = 0, sysopLevel = 0;
    WriterFlags readRequired{}, readForbidden{}, writeRequired{}, writeForbidden{},
        sysopRequired{}, sysopForbidden{};
    std::string origin{};
    uint8_t aka = 0;
    uint8_t minAge = 0;
    std::string jamPath{};     // without extension
    std::array<uint16_t, 4> groups{};
    bool allGroups = false;
    uint16_t netmailReplyArea = 0;
    // messages.orv
    bool writeExt = true;
    int32_t extAreaNumber = -1;  // -1: the area number
    std::string newsGroup{};
    bool news = false;
    uint8_t newsAccessLevel = 0;
};

struct FileAreaSpec {
    uint16_t number = 0;
    std::string name{};
    uint8_t attributes = 0;
    std::string path{};        // stored as given (string[40])
    std::string password{};
    uint8_t minAge = 0;
    std::array<uint16_t, 4> groups{};  // first at 111, others at 148
    bool allGroups = false;
    uint16_t defaultCost = 0, uploadArea = 0;
    uint16_t uploadLevel = 0, downloadLevel = 0, listLevel = 0;
    WriterFlags uploadRequired{}, uploadForbidden{}, downloadRequired{}, downloadForbidden{},
        listRequired{}, listForbidden{};
    // files.orv
    bool writeExt = true;
    std::string ftpLocation{}, ftpLogin{}, ftpPassword{};
};

struct GroupSpec {
    uint16_t number = 0;
    std::string name{};
    uint16_t level = 0;
    WriterFlags required{}, forbidden{};
};

struct UserSpec {
    std::string name{};
    std::string handle{};
    std::string password{};          // its CRC key is stored at 383
    bool storePasswordText = false;  // also store the text at 969
    uint16_t security = 0;
    WriterFlags flags{};
    std::string location{};
    std::string birthDate{};         // MM-DD-YY
    std::string lastDate{}, lastTime{}, subscriptionDate{};
    std::string comment{}, dataPhone{}, homePhone{};
    uint8_t attr1 = 0, attr2 = 0, attr3 = 0;
    bool deleted = false;          // attr1 bit 0
    bool hidden = false;           // attr2 bit 3
    bool guest = false;            // attr2 bit 6
    int32_t noCalls = 0;
    uint16_t msgsPosted = 0;
    uint16_t screenLength = 24;
    uint8_t screenWidth = 80;
    uint8_t language = 0;
    uint16_t msgArea = 0, fileArea = 0, msgGroup = 0, fileGroup = 0;
    char defaultProtocol = 0;
    std::array<uint16_t, 200> lastRead{};  // lastread.bbs record of the user
};

struct UseronSpec {
    int node = 1;
    std::string name{}, handle{}, city{};
    uint16_t baud = 0;
    uint8_t status = 0;
    std::string statusText{};  // stored as given
    bool hidden = false, wantsChat = false, doNotDisturb = false;
    uint16_t noCalls = 0;
    int32_t updateTime = 0;
};

struct SysInfoSpec {
    int32_t totalCalls = 0;
    std::string lastCaller{}, lastHandle{};
};

struct LastCallSpec {
    uint8_t line = 1;
    std::string name{}, handle{}, city{};
    uint16_t baud = 0;
    int32_t times = 0;
    std::string logOn{}, logOff{};
    bool hidden = false;
};

struct TimeLogSpec {
    std::string startDate{};
    std::array<uint16_t, 24> busy{};
};

struct ProtocolSpec {
    std::string name{};
    char key = 0;
    uint8_t availability = 1;
    std::string logFile{}, controlFile{}, downloadCmd{}, uploadCmd{};
};

struct LanguageSpec {
    std::string name{}, definitionFile{};
    std::array<std::string, 3> dirs{};
    uint16_t security = 0;
    WriterFlags required{}, forbidden{};
};

class BoardWriter {
public:
    explicit BoardWriter(std::string dir);

    const std::string& Dir() const { return dir_; }
    BoardConfigSpec& Config() { return cfg_; }

    // Each returns the 1-based record number (users: the 0-based user number).
    int AddMessageArea(const MessageAreaSpec& a);
    int AddFileArea(const FileAreaSpec& a);
    int AddMessageGroup(const GroupSpec& g);
    int AddFileGroup(const GroupSpec& g);
    int AddUser(const UserSpec& u);
    void AddUseron(const UseronSpec& u);  // at record node-1; gaps are zero records
    void SetSysInfo(const SysInfoSpec& s) { sysInfo_ = s; haveSysInfo_ = true; }
    void AddLastCall(const LastCallSpec& c) { lastCalls_.push_back(c); }
    void SetTimeLog(const TimeLogSpec& t) { timeLog_ = t; haveTimeLog_ = true; }
    void AddProtocol(const ProtocolSpec& p) { protocols_.push_back(p); }
    void AddAka(const WriterAddress& a) { akas_.push_back(a); }  // akas.bbs, number 10 on
    void AddLanguage(const LanguageSpec& l) { languages_.push_back(l); }

    // Write .rdx indexes for areas and groups (default on).
    void SetWriteRdx(bool on) { writeRdx_ = on; }
    // Write only the first n records of usersidx.bbs / lastread.bbs (-1: all;
    // a negative other value leaves the file out).
    void SetUsersIdxRecords(int n) { usersIdxRecords_ = n; }
    void SetLastReadRecords(int n) { lastReadRecords_ = n; }

    // Writes every file (the record files always, even when empty, except
    // the optional ones that were never given entries: useron, sysinfo,
    // lastcall, timelog, protocol, akas, language). False with a reason.
    bool Write(std::string* error = nullptr);

    // Where files go: the board directory, the system directory and the
    // message-base directory as Linux paths ending in '/'.
    std::string SystemDir() const;
    std::string MsgBaseDir() const;

    // Record images, for byte comparisons in tests.
    std::vector<uint8_t> ConfigRaBytes() const;
    std::vector<uint8_t> ConfigOrvBytes() const;
    static std::vector<uint8_t> MessageAreaBytes(const MessageAreaSpec& a);
    static std::vector<uint8_t> MessageAreaExtBytes(const MessageAreaSpec& a);
    static std::vector<uint8_t> FileAreaBytes(const FileAreaSpec& a);
    static std::vector<uint8_t> FileAreaExtBytes(const FileAreaSpec& a);
    static std::vector<uint8_t> GroupBytes(const GroupSpec& g);
    static std::vector<uint8_t> UserBytes(const UserSpec& u);
    static std::vector<uint8_t> UserIndexBytes(const UserSpec& u);
    static std::vector<uint8_t> UseronBytes(const UseronSpec& u);
    static std::vector<uint8_t> SysInfoBytes(const SysInfoSpec& s);
    static std::vector<uint8_t> LastCallBytes(const LastCallSpec& c);
    static std::vector<uint8_t> TimeLogBytes(const TimeLogSpec& t);

    // The user-index key of a text, computed independently of core/crc:
    // CRC-32 (reflected, start 0xFFFFFFFF, no final inversion) of the text
    // trimmed and upper-cased.
    static uint32_t NameKey(const std::string& text);
    // The password key: the same CRC of the password upper-cased, untrimmed.
    static uint32_t PasswordKey(const std::string& password);

private:
    std::string dir_;
    BoardConfigSpec cfg_;
    std::vector<MessageAreaSpec> msgAreas_;
    std::vector<FileAreaSpec> fileAreas_;
    std::vector<GroupSpec> msgGroups_, fileGroups_;
    std::vector<UserSpec> users_;
    std::vector<UseronSpec> useron_;
    SysInfoSpec sysInfo_;
    bool haveSysInfo_ = false;
    std::vector<LastCallSpec> lastCalls_;
    TimeLogSpec timeLog_;
    bool haveTimeLog_ = false;
    std::vector<ProtocolSpec> protocols_;
    std::vector<WriterAddress> akas_;
    std::vector<LanguageSpec> languages_;
    bool writeRdx_ = true;
    int usersIdxRecords_ = -1, lastReadRecords_ = -1;
};

}  // namespace orv
