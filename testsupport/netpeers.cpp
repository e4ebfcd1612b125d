/*
 * Each server object checks that its programs are executable, takes a port, starts the child in
 * its own temporary directory and waits up to 10 seconds for the port to answer. If a step fails
 * the object still exists, with Ok() false. The destructor stops the child in its body, before the
 * members are destroyed, so the directory outlives the process that uses it.
 */
#include "testsupport/netpeers.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "testsupport/ports.h"

namespace orv::test {

namespace {

constexpr const char* kNgircd = "/usr/sbin/ngircd";
constexpr const char* kTelnetd = "/usr/sbin/telnetd";
constexpr const char* kSocat = "/usr/bin/socat";

// Asks politely first and kills only when the child has not ended within 5 seconds; the second
// Wait collects it after the kill.
void Stop(ChildProcess& p) {
    p.Signal(SIGTERM);
    if (p.Wait(5000) < 0) {
        p.Signal(SIGKILL);
        p.Wait(5000);
    }
}

}  // namespace

std::string NgircdConfigText(int port, const std::string& pidFile, const std::string& motd) {
    // DNS and ident lookups are off so that a login does not wait on outside services.
    return "[Global]\nName = irc.test\nInfo = Orvane test\nListen = 127.0.0.1\nPorts = " + std::to_string(port) +
           "\nMotdPhrase = \"" + motd + "\"\nPidFile = " + pidFile + "\n" +
           "[Limits]\nPingTimeout = 30\nPongTimeout = 10\n" + "[Options]\nDNS = no\nIdent = no\nPAM = no\n";
}

NgircdServer::NgircdServer() {
    if (access(kNgircd, X_OK) != 0) return;
    port_ = PickFreePort();
    const std::string d = dir_.path().string();
    std::ofstream(d + "/ngircd.conf") << NgircdConfigText(port_, d + "/ngircd.pid", "Welcome to the test");
    // -n keeps ngircd in the foreground, so the started child is the server itself and stopping it
    // stops the server. Output reads the same ngircd.out.
    ok_ = proc_.Start({kNgircd, "-n", "-f", d + "/ngircd.conf"}, d, {}, d + "/ngircd.out") && WaitForPort(port_, 10000);
}

NgircdServer::~NgircdServer() { Stop(proc_); }

std::string NgircdServer::Output() const { return ReadText(dir_.path().string() + "/ngircd.out"); }

bool TelnetdTarget::Installed() { return access(kTelnetd, X_OK) == 0 && access(kSocat, X_OK) == 0; }

TelnetdTarget::TelnetdTarget(const std::string& program, int port) {
    if (!Installed()) return;
    port_ = port != 0 ? port : PickFreePort();
    const std::string d = dir_.path().string();
    // socat hands each connection to telnetd as its standard input and
    // output (nofork), as inetd would; telnetd runs the program on a pty.
    ok_ = proc_.Start({kSocat, "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork",
                       std::string("EXEC:") + kTelnetd + " -h -E " + program + ",nofork"},
                      d, {}, d + "/telnetd.out") &&
          WaitForPort(port_, 10000);
}

TelnetdTarget::~TelnetdTarget() { Stop(proc_); }

}  // namespace orv::test
