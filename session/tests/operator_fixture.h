// A call with the operator at the node: the call driver, configuration
// patches for the operator's settings, and keys for the operator's boxes
// (the keyboard layer's remote keys; once they run out every read gets Esc,
// so no box waits for ever).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "boarddata/exitinfo.h"
#include "core/keyboard.h"
#include "core/monitorlink.h"
#include "core/screen.h"
#include "session/keyboardlock.h"
#include "session/operatorkeys.h"
#include "session/statusbar.h"
#include "testsupport/calldriver.h"

namespace orv::test {

inline void PatchPStr(BoardConfigSpec& c, std::size_t at, const std::string& s) {
    std::vector<uint8_t> b{uint8_t(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    c.configRaPatches.emplace_back(at, b);
}
inline void PatchByte(BoardConfigSpec& c, std::size_t at, uint8_t v) {
    c.configRaPatches.emplace_back(at, std::vector<uint8_t>{v});
}

struct OperatorCall {
    CallDriver call;
    std::deque<uint8_t> boxKeys;
    int boxReads = 0;

    OperatorCall() {
        auto& c = call.Board().Config();
        PatchByte(c, 1524, 0);   // status bar: black on cyan
        PatchByte(c, 1525, 3);
        PatchByte(c, 1526, 1);   // highlight: yellow on blue
        PatchByte(c, 1527, 14);
        SetRemoteKeyHooks([] { return true; },
                          [this](uint8_t& k) {
                              ++boxReads;
                              if (boxKeys.empty()) {
                                  k = 27;
                              } else {
                                  k = boxKeys.front();
                                  boxKeys.pop_front();
                              }
                              return true;
                          });
    }
    ~OperatorCall() {
        SetRemoteKeyHooks(nullptr, nullptr);
        SetNodeMonitorLink(nullptr);
        KeyboardUnlocked() = false;
        Processinglowlevel() = false;
        PrinterEcho() = false;
        ShellHooks() = OperatorShellHooks{};
        StatusBarSettings() = StatusBarOptions{};
    }
    OperatorCall(const OperatorCall&) = delete;
    OperatorCall& operator=(const OperatorCall&) = delete;

    BoardConfigSpec& Config() { return call.Board().Config(); }
    void Keys(std::string_view s) {
        for (char ch : s) boxKeys.push_back(uint8_t(ch));
    }
    // Row `row` of the local screen as text.
    static std::string ScreenRow(int row) {
        std::string s;
        for (int c = 1; c <= kScreenCols; ++c) s += char(GetChar(c, row));
        return s;
    }
};

}  // namespace orv::test
