/*
 * Writes the internet menu, the IRC server's settings and the program behind the telnet target.
 * The ports in DemoNetPorts tie the parts together: the IRC port goes into both the menu and the
 * server settings, the telnet port into the menu alone. Directories are made first, then the
 * files, and last the target program is made executable.
 */
#include "demo_netclients.h"

#include <sys/stat.h>

#include <filesystem>

#include "demofile.h"
#include "demomenu.h"

namespace orv {

namespace {

std::string InternetMenu(const DemoNetPorts& ports) {
    const std::string irc = "127.0.0.1:" + std::to_string(ports.irc);
    const std::string telnet = "127.0.0.1:" + std::to_string(ports.telnet);
    return DemoMenuScript("The internet menu of the demo board.", "Internet",
                          {
                              {'I', "IRC chat on the board's server (#demo)", "MENUCMD 100 /SERVER=" + irc + " /CHANNEL=#demo"},
                              {'T', "Telnet to the board's demo target (ESC ends)", "MENUCMD 101 /SERVER=" + telnet},
                              {'Q', "Back to the main menu", "MENUCMD 3"},
                          });
}

// The IRC server of the demo: loopback only, with a standing #demo channel.
std::string NgircdConfig(int port) {
    // The channel name here must match /CHANNEL in the menu. Modes t and n let only operators
    // change the topic and keep out messages from people who have not joined.
    return "[Global]\nName = irc.orvane.demo\nInfo = Orvane demo IRC server\nListen = 127.0.0.1\nPorts = " +
           std::to_string(port) +
           "\nMotdPhrase = \"Welcome to the Orvane demo IRC server: /join #demo\"\n"
           "[Limits]\nPingTimeout = 120\nPongTimeout = 20\n"
           "[Options]\nDNS = no\nIdent = no\nPAM = no\n"
           "[Channel]\nName = #demo\nTopic = The demo board's channel\nModes = tn\n";
}

// The telnet target's program: it greets the caller and repeats each line
// typed until "bye". Nothing the caller types is run.
constexpr const char* kTargetProgram =
    "#!/bin/sh\n"
    "# The demo board's telnet target: repeats what the caller types.\n"
    "printf 'Welcome to the Orvane demo telnet target.\\n'\n"
    "printf 'Type a line and it comes back; bye ends.\\n'\n"
    "while IFS= read -r line; do\n"
    "  case \"$line\" in bye*) break ;; esac\n"
    "  printf 'You typed: %s\\n' \"$line\"\n"
    "done\n"
    "printf 'Goodbye.\\n'\n";

}  // namespace

bool WriteNetClientsDemo(const std::string& dir, const DemoNetPorts& ports, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir + "/irc", ec);
    std::filesystem::create_directories(dir + "/telnet", ec);
    const std::string target = dir + "/telnet/target.sh";
    // Stops at the first failure and leaves the files written before it in place.
    if (!WriteDemoFile(dir + "/text/internet.q-a", InternetMenu(ports), error) ||
        !WriteDemoFile(dir + "/irc/ngircd.conf", NgircdConfig(ports.irc), error) ||
        !WriteDemoFile(target, kTargetProgram, error))
        return false;
    // The script is started through its #! line, which needs the execute bit, so this can only
    // come after the file exists.
    if (chmod(target.c_str(), 0755) != 0) {
        if (error) *error = "cannot make " + target + " executable";
        return false;
    }
    return true;
}

}  // namespace orv
