// ALT-D (force a node down through its exit semaphore file), ALT-P and ALT-S
// (the start port and server host that attaching uses).
#include <string>

#include "boarddata/config.h"
#include "core/fileobj.h"
#include "core/strings.h"
#include "monitor/dialogs.h"
#include "monitor/tessik.h"

namespace orv {

// The file stays empty because its name carries the message: node 3 with errorlevel 5 gives
// RIVOZ3.5 in the given directory.
bool WriteExitSemaphore(const std::string& directory, int node, std::string_view errorlevel) {
    FileObj f(directory + "RIVOZ" + std::to_string(node) + "." + std::string(errorlevel));
    f.Mode = kModeReadWriteDenyNone;
    if (!f.Create(1)) return false;
    f.Close();
    return true;
}

void ForceNodeDown(int node) {
    const std::string dir = MessageDirectory();
    std::string level = "0";
    // ESC leaves before anything is written.
    if (InputBox(level, "Errorlevel: ", "", 3, 3, 3, "", false, true, false) == 27) return;
    if (!WriteExitSemaphore(dir, node, level)) {
        NoticeBox(" ERROR ", "Unable to write " + dir + "RIVOZ" + std::to_string(node) + "." + level,
                  0, true);
        return;
    }
    NoticeBox(" NOTICE ", "Force down command sent ", 1500, true);
}

void AskStartPort() {
    std::string text = std::to_string(Tessik().StartPort);
    InputBox(text, "TCP/IP start port: ", "", 5, 5, 5, "", false, true, false);
    // The ending key is not looked at: InputBox asks the field editor to restore the text on ESC,
    // so the old port is then stored again.
    Tessik().StartPort = StrToNum(text);
}

void AskServerHost() {
    // A reference, so the field edits the setting itself and no copy back is needed.
    std::string& host = Tessik().ServerHost;
    InputBox(host, "TCP/IP server: ", "", 45, 5, 45, "", false, false, false);
}

}  // namespace orv
