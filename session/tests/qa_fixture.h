// A questionnaire run on a temporary script directory with recording hooks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings.h"
#include "session/questionnaire.h"
#include "testsupport/bytes.h"
#include "testsupport/tempdir.h"

namespace orv::test {

class QaRun {
public:
    QaRun() {
        auto* r = q.Rec();
        r->scriptDir = dir.Str();
        r->hooks.output = [this](std::string_view t) { out += t; };
        r->hooks.log = [this](char level, std::string_view t) { log.push_back(std::string(1, level) + std::string(t)); };
        // A run that would never end stops after many idle steps.
        r->hooks.abort = [this] { return ++aborts > abortAfter; };
    }

    // Writes NAME.q-a (the lines joined with CR LF) in the script directory.
    void Script(const std::string& name, const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines) text += l + "\r\n";
        WriteFileString(dir / (name + ".q-a"), text);
    }
    // Runs "NAME ..." with the given answers file.
    void Run(const std::string& commandLine, const std::string& outputFile = "",
             const QaWordHandler& handler = nullptr) {
        q.RunQuestionnaire(commandLine, "", outputFile, handler);
    }
    std::string Answers(const std::string& file) { return ReadFileString(dir / file); }

    TempDir dir;
    QuestionnaireObj q;
    std::string out;
    std::vector<std::string> log;
    int aborts = 0;
    int abortAfter = 400;  // idle steps of 250 statements
};

}  // namespace orv::test
