/*
 * Turns tables of key, label and command into menu scripts and writes them with the data files
 * their commands use. AddDemoMenus puts the protocols, busy hours and nodelist directory into the
 * BoardWriter, which the caller writes later, and writes everything else to disk at once. The
 * nodelist index is computed from the nodelist text itself, so the two stay in step when lines are
 * edited. The last step extends the node settings that AddDemoNode starts, so AddDemoNode has to
 * run first.
 */
#include "demo_menus.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "demofile.h"
#include "demomenu.h"
#include "testsupport/boardwriter.h"

namespace orv {

namespace {

// Same as WriteDemoFile, but with append as a required argument, so each call below says whether
// it replaces or extends a file.
bool WriteText(const std::string& path, const std::string& text, bool append, std::string* error) {
  return WriteDemoFile(path, text, error, append);
}

using MenuEntry = DemoMenuEntry;

std::string MenuScript(const char* title, const std::vector<MenuEntry>& entries) {
  return DemoMenuScript("A menu of the demo board: one key per menu function.", title, entries);
}

const std::vector<MenuEntry> kMain = {
    {'V', "Version screen", "MENUCMD 8"},
    {'T', "Time information", "MENUCMD 14"},
    {'U', "Usage graph", "MENUCMD 10"},
    {'C', "Last callers", "MENUCMD 51"},
    {'M', "Member list", "MENUCMD 13"},
    {'N', "Nodelist", "MENUCMD 56"},
    {'O', "Who is on line", "MENUCMD 52"},
    {'E', "Send an on-line message", "MENUCMD 54"},
    {'Y', "Page the sysop", "MENUCMD 11"},
    {'A', "ANSI on or off", "MENUCMD 21"},
    {'P', "Page pausing on or off", "MENUCMD 20"},
    {'S', "Your settings", "MENUCMD 2 settings"},
    {'I', "Information", "MENUCMD 2 info"},
    {'K', "The key club (password KEY)", "MENUCMD 2 club KEY"},
    {'R', "Message areas", "MENUCMD 2 msgmenu"},
    {'J', "Internet: IRC chat and telnet", "MENUCMD 2 internet"},
    {'D', "Downloads and uploads", "MENUCMD 2 xfermenu"},
    {'W', "The welcome screen again", "MENUCMD 45 logon"},
    {'G', "Goodbye (log off)", "MENUCMD 9"},
};

// MENUCMD 3 on Q is the way back; the submenus all end with it, while the main menu has Goodbye
// instead.
const std::vector<MenuEntry> kSettings = {
    {'H', "Handle", "MENUCMD 60"},
    {'P', "Password", "MENUCMD 17"},
    {'D', "Date format", "MENUCMD 64"},
    {'X', "Transfer protocol", "MENUCMD 72"},
    {'L', "Language", "MENUCMD 63"},
    {'R', "Address", "MENUCMD 74"},
    {'V', "Voice number", "MENUCMD 57"},
    {'S', "Screen length", "MENUCMD 18"},
    {'C', "Your location", "MENUCMD 16"},
    {'Q', "Back to the main menu", "MENUCMD 3"},
};

// BULLET has to match the name of BULLET.ASC, whose text offers 1 for BULLET1.ASC.
const std::vector<MenuEntry> kInfo = {
    {'V', "Version screen", "MENUCMD 8"},
    {'T', "Time information", "MENUCMD 14"},
    {'U', "Usage graph", "MENUCMD 10"},
    {'B', "Bulletins", "MENUCMD 6 BULLET"},
    {'Q', "Back to the main menu", "MENUCMD 3"},
};

// The same commands as C and M in the main menu, here with a switch that changes what is listed.
const std::vector<MenuEntry> kClub = {
    {'L', "Last callers by handle", "MENUCMD 51 /H"},
    {'M', "Members of your group", "MENUCMD 13 /G"},
    {'Q', "Back to the main menu", "MENUCMD 3"},
};

// A small nodelist in the FidoNet form with the index a nodelist compiler
// makes of it.
const char kNodelist[] =
    ";A Orvane demo nodelist\r\n"
    "Zone,1,North_America,Somewhere,Zone_Coordinator,1-555-0100,9600,CM,XA\r\n"
    "Host,100,Demo_Net,Springfield,Net_Coordinator,1-555-0101,9600,CM\r\n"
    ",1,First_Board,Springfield,John_Doe,1-555-0102,9600,CM\r\n"
    "Zone,2,Europe,Amsterdam,Zone_Coordinator,31-555-0200,9600,CM\r\n"
    "Region,24,Benelux,Netherlands,Region_Coordinator,31-555-0224,9600,CM\r\n"
    "Host,280,Holland_Net,Utrecht,Net_Coordinator,31-555-0280,9600,CM\r\n"
    ",1,Orvane_Demo_BBS,Demo_Town,Sysop_Person,31-555-0281,9600,CM,XA\r\n"
    "Hub,10,Delft_Hub,Delft,Hub_Coordinator,31-555-0290,9600\r\n"
    ",11,Tulip_Board,Delft,Jane_Roe,31-555-0291,9600\r\n"
    "Host,281,Gouda_Net,Gouda,Net_Coordinator,31-555-0300,9600\r\n"
    ",1,Cheese_Board,Gouda,Sam_Smith,31-555-0301,9600\r\n";

// Appends one 10-byte record: kind (0 zone, 1 region, 2 host), number and zone with the low byte
// first, a constant 1, and the four-byte offset of the line in the nodelist, also low byte first.
// Host 280 in zone 2 starts 2, 0x18, 0x01, 2, 0, 1.
void IndexRecord(std::string& idx, uint8_t kind, uint16_t number, uint16_t zone, const char* line) {
  // Takes the first place where the text occurs, so line must be the unique start of an entry,
  // with the comma after the number. The opening comment line is 25 bytes with its CR LF, so
  // "Zone,1," gives 25.
  uint32_t offset = uint32_t(std::string(kNodelist).find(line));
  char r[10] = {char(kind), char(number & 0xFF), char(number >> 8), char(zone & 0xFF), char(zone >> 8), 1,
                char(offset & 0xFF), char((offset >> 8) & 0xFF), char((offset >> 16) & 0xFF), char(offset >> 24)};
  idx.append(r, 10);
}

bool WriteNodelist(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir + "/nodelist", ec);
  std::string idx;
  // Zones, regions and hosts get a record, in the order of the nodelist; hubs and single boards do
  // not. A zone's record carries its own number in both fields.
  IndexRecord(idx, 0, 1, 1, "Zone,1,");
  IndexRecord(idx, 2, 100, 1, "Host,100,");
  IndexRecord(idx, 0, 2, 2, "Zone,2,");
  IndexRecord(idx, 1, 24, 2, "Region,24,");
  IndexRecord(idx, 2, 280, 2, "Host,280,");
  IndexRecord(idx, 2, 281, 2, "Host,281,");
  // A fixed 17-byte field: the length byte 12, the twelve characters of the name, then four zero
  // bytes. A name over 16 characters would make the record longer.
  std::string inc(17, '\0');
  const std::string name = "NODELIST.365";
  inc[0] = char(name.size());
  inc.replace(1, name.size(), name);
  return WriteText(dir + "/nodelist/" + name, kNodelist, false, error) &&
         WriteText(dir + "/nodelist/NODEIDX.RA", idx, false, error) &&
         WriteText(dir + "/nodelist/NODEINC.RA", inc, false, error);
}

}  // namespace

bool AddDemoMenus(BoardWriter& w, const std::string& dir, std::string* error) {
  w.Config().nodelistDir = dir + "/nodelist/";
  // The built-in protocols X 1 Q Y G Z on every line, and lrzsz's Zmodem
  // as an external one.
  w.Config().configRaPatches.push_back({2281, {1, 1, 1, 1, 1, 1}});
  // The key L stays clear of the built-in keys X, 1, Q, Y, G and Z.
  w.AddProtocol({.name = "Lrzsz Zmodem", .key = 'L', .availability = 1, .logFile = "lrzsz.log",
                 .downloadCmd = "sz -b @", .uploadCmd = "rz -b"});
  std::array<uint16_t, 24> busy{};
  // Indexed by hour from midnight: the peak of 30 is at 20:00, and 02:00 to 06:00 stay at zero.
  const uint16_t evening[24] = {2, 1, 0, 0, 0, 0, 0, 1, 3, 5, 6, 6, 8, 7, 6, 6, 8, 12, 18, 25, 30, 24, 14, 6};
  for (int h = 0; h < 24; ++h) busy[std::size_t(h)] = evening[h];
  w.SetTimeLog({.startDate = "12-01-26", .busy = busy});
  const std::string text = dir + "/text/";
  // The order matters at the end: FirstMenu main is appended to orvane-node.cfg only when every
  // file before it was written, so the node is not pointed at a menu that failed.
  return WriteText(text + "main.q-a", MenuScript("Main menu of the Orvane demo board", kMain), false, error) &&
         WriteText(text + "settings.q-a", MenuScript("Your settings", kSettings), false, error) &&
         WriteText(text + "info.q-a", MenuScript("Information", kInfo), false, error) &&
         WriteText(text + "club.q-a", MenuScript("The key club", kClub), false, error) &&
         WriteText(text + "logon.ans", "\x1b[1;33mWelcome to the Orvane Demo BBS, in colour\x1b[0m\r\n", false,
                   error) &&
         WriteText(text + "BULLET.ASC", "`A14:Bulletins:`A7: type 1 for the first one.\r\n", false, error) &&
         WriteText(text + "BULLET1.ASC", "The demo board runs on Orvane.\r\n", false, error) &&
         WriteText(dir + "/handles.ctl", "Administrator\r\nModerator\r\n", false, error) &&
         WriteText(dir + "/pwdtrash.ctl", "PASSWORD\r\nSECRET\r\nQWERTY\r\n", false, error) &&
         WriteNodelist(dir, error) && WriteText(dir + "/orvane-node.cfg", "FirstMenu main\n", true, error);
}

}  // namespace orv
