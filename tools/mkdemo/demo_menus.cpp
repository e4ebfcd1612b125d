#include "demo_menus.h"

#include <fstream>

namespace orv {

namespace {

bool WriteText(const std::string& path, const std::string& text, bool append, std::string* error) {
  std::ofstream o(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  o << text;
  if (!o) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

// One menu line per key: the key, then the function and its data.
struct MenuEntry {
  char key;
  const char* label;
  const char* command;  // "MENUCMD n data"
};

std::string MenuScript() {
  const MenuEntry entries[] = {
      {'V', "Version screen", "MENUCMD 8"},
      {'T', "Time information", "MENUCMD 14"},
      {'A', "ANSI on or off", "MENUCMD 21"},
      {'P', "Page pausing on or off", "MENUCMD 20"},
      {'S', "Screen length", "MENUCMD 18"},
      {'L', "Your location", "MENUCMD 16"},
      {'W', "The welcome screen again", "MENUCMD 45 logon"},
      {'G', "Goodbye (log off)", "MENUCMD 9"},
  };
  std::string s = "; The demo board's main menu: one key per menu function.\r\n";
  s += "DISPLAY \"|`A14:Main menu of the Orvane demo board|`A3:\"\r\n";
  std::string keys;
  for (const auto& e : entries) {
    s += std::string("DISPLAY \"  `A15:") + e.key + "`A3:  " + e.label + "|\"\r\n";
    keys += e.key;
  }
  s += "DISPLAY \"|`A11:Your choice: `A7:\"\r\n";
  s += "GETCHOICE " + keys + " 1\r\n";
  for (const auto& e : entries) {
    s += std::string("IF 1 = ") + e.key + "\r\n";
    s += std::string(e.command) + "\r\n";
    s += "ENDIF\r\n";
  }
  return s;
}

}  // namespace

bool AddDemoMenus(const std::string& dir, std::string* error) {
  return WriteText(dir + "/text/main.q-a", MenuScript(), false, error) &&
         WriteText(dir + "/orvane-node.cfg", "FirstMenu main\n", true, error);
}

}  // namespace orv
