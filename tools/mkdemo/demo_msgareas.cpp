/*
 * Writes the message menu script and names.ctl into the board directory. The menu is built from a
 * table by DemoMenuScript, and names.ctl is tried only after the menu was written.
 */
#include "demo_msgareas.h"

#include <fstream>
#include <utility>
#include <vector>

#include "demofile.h"
#include "demomenu.h"

namespace orv {

namespace {

bool Write(const std::string& path, const std::string& text, std::string* error) {
  return WriteDemoFile(path, text, error);
}

// The message menu: one key per message-area function.
std::string MessageMenu() {
  // Read appears twice with command 23: /M on R, and 0 on C for the combined areas. Q returns to
  // the main menu.
  return DemoMenuScript("The message menu of the demo board.", "Message areas", {
      {'A', "Choose a message area", "MENUCMD 49"},
      {'L', "List the message areas", "MENUCMD 43"},
      {'R', "Read messages", "MENUCMD 23 /M"},
      {'S', "Scan messages", "MENUCMD 24 /M"},
      {'I', "List messages", "MENUCMD 25 /M"},
      {'C', "Read your combined areas", "MENUCMD 23 0"},
      {'T', "Choose your combined areas", "MENUCMD 28"},
      {'E', "Enter a message", "MENUCMD 27 /M"},
      {'K', "Delete a message", "MENUCMD 26 /M"},
      {'M', "Check your mailbox", "MENUCMD 22"},
      {'F', "Full-screen editor on or off", "MENUCMD 41"},
      {'Q', "Back to the main menu", "MENUCMD 3"},
  });
}

}  // namespace

bool WriteMessageAreaDemo(const std::string& dir, std::string* error) {
  // The main menu opens this script by the name msgmenu, so the file name and that entry have to
  // change together.
  return Write(dir + "/text/msgmenu.q-a", MessageMenu(), error) &&
         Write(dir + "/names.ctl", "SYSOPS,Sysop Person,,Message to the sysops\r\n", error);
}

}  // namespace orv
