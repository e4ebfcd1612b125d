#include "core/switches.h"

#include <mutex>

#include "core/screen.h"
#include "platform/console.h"

namespace orv {

namespace {
CmdLineSwitches& Sw() {
    static CmdLineSwitches s;
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}
}  // namespace

CmdLineSwitches MatchCmdLineSwitches(const std::vector<std::string>& params) {
    CmdLineSwitches s;
    for (const std::string& raw : params) {
        std::string p = Upper(raw);
        if (p == "/DEBUGLOG" || p == "/XDEBUGLOG") s.DebugLog = true;
        else if (p == "/ND") s.SingleFrames = true;
        else if (p == "/SIMPLE" || p == "-SIMPLE") s.Simple = true;
        else if (p == "/B" || p == "-B") s.Monochrome = true;
        else if (p == "/NORAW" || p == "-NORAW") s.NoRaw = true;
    }
    return s;
}

void ParseCmdLineSwitches(const std::vector<std::string>& params) {
    CmdLineSwitches s = MatchCmdLineSwitches(params);
    if (!IsColorDisplay()) s.Monochrome = true;
    Sw() = s;
    if (s.SingleFrames) Ui().FrameStyle = 1;
    if (s.Simple) SetPlainCharacters();
    if (s.Monochrome) SetMonochromeColours();
    platform::Console::Instance().SetBinary(!s.NoRaw);
}

void ParseCmdLineSwitches(int argc, const char* const* argv) {
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i) params.emplace_back(argv[i] ? argv[i] : "");
    ParseCmdLineSwitches(params);
}

const CmdLineSwitches& CmdSwitches() { return Sw(); }

bool DebugLogOn() { return Sw().DebugLog; }

}  // namespace orv
