// A caller's call for the questionnaire's session words: the call driver
// (board, session record, terminal bound to its recording line, log,
// operator console) with the scripts in the board directory and the menu
// functions recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "boarddata/useron.h"
#include "session/context.h"
#include "session/scriptcmd.h"
#include "terminal/output.h"
#include "terminal/outputstate.h"
#include "testsupport/calldriver.h"
#include "testsupport/recordingline.h"

namespace orv::test {

class ScriptCall {
public:
    explicit ScriptCall(CallSetup setup = {}, uint16_t security = 20) {
        call.Board().AddUser({.name = "John Doe", .security = security});
        call.Limits({{20, 60}, {30, 90}, {50, 120}});
        call.Start(setup);
        SetLanguageScriptDir(call.BoardDir());
        ScriptHooks() = ScriptSessionHooks{};
        ScriptHooks().MenuFunction = [this](int32_t n, const std::string& data) { menus.emplace_back(n, data); };
    }
    ~ScriptCall() {
        ScriptHooks() = ScriptSessionHooks{};
        SetLanguageScriptDir("");
    }

    void Script(const std::string& name, const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines) text += l + "\r\n";
        call.WriteFile(name + ".q-a", text);
    }
    // RunScript of a fresh object; returns the object's result.
    std::string Run(const std::string& commandLine, bool noPagePause = false) {
        QuestionnaireObj q;
        if (prepare) prepare(q);
        RunScript(q, commandLine, noPagePause, "");
        status = q.GetStatus();
        for (int i = 1; i <= 10; ++i) vars[std::size_t(i)] = q.Var(i);
        return q.GetResult();
    }
    std::string Sent() { return call.Output(); }
    uint8_t UseronStatus() {
        UseronRecord r;
        return ReadUseronRecord(r, call.Node()) ? r.Status() : 0xFF;
    }

    CallDriver call;
    testsupport::RecordingLine& term = call.Line();
    std::vector<std::pair<int32_t, std::string>> menus;
    std::function<void(QuestionnaireObj&)> prepare;
    int32_t status = -1;
    std::array<std::string, 11> vars{};
};

}  // namespace orv::test
