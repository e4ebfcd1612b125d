// The questionnaire interpreter: runs ".q-a" scripts.
//
// Questionnaires proper (questions whose answers are appended to an answers
// file) and every scripted screen of the session run through one
// QuestionnaireObj. The interpreter knows nothing of the session: it reads
// and writes through six replaceable hooks and offers each line first to a
// command-word handler given to the run, through which the session adds its
// own words (session/scriptcmd.h).
//
// An object serves one run: construct, optionally replace hooks and set
// ScriptDir, RunQuestionnaire once, read GetStatus / GetResult and the
// variables, destroy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/stringarray.h"
#include "session/qafile.h"

namespace orv {

inline constexpr int32_t kQaMaxVariables = 100;
inline constexpr int32_t kQaMaxAnswers = 100;
inline constexpr int32_t kQaMaxIncludeLevel = 9;
inline constexpr int32_t kQaMaxIfDepth = 120;
inline constexpr int32_t kQaMaxWhileDepth = 5;
inline constexpr int32_t kQaMaxGosubDepth = 20;
inline constexpr int32_t kQaSaveSlots = 20;

inline constexpr int32_t kQaStatusNoFile = 103;
inline constexpr int32_t kQaStatusNoRecord = 203;

class QuestionnaireObj;

// The six hooks, in their documented order. Empty functions act as the
// defaults (see DefaultQuestionnaireHooks).
struct QuestionnaireHooks {
    // Expands display codes in place (condition operands, ASSIGN and
    // OUTPUTANSWER texts).
    std::function<void(std::string& text)> codes;
    // Writes text to the caller, no line end (BEEP, DISPLAY, RAWDISPLAY,
    // LISTANSWER and the session's words).
    std::function<void(std::string_view text)> output;
    // GETRECORDINFO: fills variables from record recordNo.
    std::function<void(int32_t recordNo, StringArrayObj& variables, int32_t varNo, bool down)>
        recordInfo;
    // One log line of the run.
    std::function<void(char level, std::string_view text)> log;
    // True when the run should end (the caller is gone).
    std::function<bool()> abort;
    // Called after every statement and by YIELD.
    std::function<void(int32_t& counter)> idle;
};

// Arguments of one line as the interpreter hands them on: index 1 to 10 are
// words 2 to 11 of the line (index 0 is not used).
using QaArgs = std::array<std::string, 11>;
using QaNumbers = std::array<int32_t, 11>;

// The command-word handler of a run: true when it executed the line.
using QaWordHandler = std::function<bool(QuestionnaireObj& q, int32_t wordCount, std::string& line,
                                         QaNumbers& numbers, QaArgs& args)>;

// A text position with the include level whose file it belongs to.
struct QaPosition {
    int32_t level = 0;
    int64_t pos = 0;
};

struct QuestionnaireRecord {
    QuestionnaireHooks hooks;
    StringArrayObj variables{kQaMaxVariables};
    StringArrayObj answers{kQaMaxAnswers};
    std::string name;                     // questionnaire name, lower-cased
    std::string outputFile;               // answers file
    std::array<std::string, kQaMaxWhileDepth + 1> whileConditions;  // "IF a op b", 1..5
    int32_t status = 0;
    std::array<QaTextFile, 11> includeFiles;  // levels 1..9 used
    int32_t includeDepth = 0;
    bool stopped = false;
    int32_t answerCount = 0;
    bool skippingIf = false;
    bool skippingWhile = false;
    int32_t ifDepth = 0;
    int32_t skippedIfNesting = 0;
    std::array<bool, kQaMaxIfDepth + 1> ifFlags{};
    int32_t gosubDepth = 0;
    int32_t whileDepth = 0;
    std::array<QaPosition, kQaMaxGosubDepth + 1> gosubReturns{};
    std::array<QaPosition, kQaMaxWhileDepth + 1> whileStarts{};
    bool capitalise = false;
    std::string result;
    std::string parameters;
    std::string scriptDir;                // ends with a separator; "" = current dir

    // Skipping after BREAK or a false WHILE: WHILE lines met while skipping
    // wait for their own ENDWHILE, and only a BREAK's ENDWHILE closes a loop.
    int32_t skippedWhileNesting = 0;
    bool skipFromBreak = false;

    // Log suppression of the run ("/N" every line, "/O" the two run lines).
    bool logNone = false;
    bool logQuiet = false;
    // Limits already reported in this run (one line each).
    bool answersFullLogged = false;
    bool ifLimitLogged = false;
    bool whileLimitLogged = false;
    bool gosubLimitLogged = false;
    bool includeLimitLogged = false;
    // Statements since the abort hook was last consulted.
    int32_t abortCounter = 0;

    // The session words' save tables (PUSHX/PUSHY/PUSHCOLOR), 1..20.
    std::array<int32_t, kQaSaveSlots + 1> savedColumns{};
    std::array<int32_t, kQaSaveSlots + 1> savedRows{};
    std::array<uint8_t, kQaSaveSlots + 1> savedColours{};
};

// The default hooks: output writes to the session output; the others do
// nothing, abort answers false.
QuestionnaireHooks DefaultQuestionnaireHooks();

class QuestionnaireObj {
public:
    // Init: allocates the record; Failed() when that was not possible.
    QuestionnaireObj();
    ~QuestionnaireObj();  // Done
    QuestionnaireObj(const QuestionnaireObj&) = delete;
    QuestionnaireObj& operator=(const QuestionnaireObj&) = delete;

    bool Failed() const { return rec_ == nullptr; }
    // The record; nullptr when it could not be allocated.
    QuestionnaireRecord* Rec() { return rec_.get(); }
    const QuestionnaireRecord* Rec() const { return rec_.get(); }

    // Runs one questionnaire file to its end.
    void RunQuestionnaire(std::string_view commandLine, std::string_view startLabel,
                          std::string_view outputFile, const QaWordHandler& handler);
    std::string GetResult() const;  // "" without a record
    int32_t GetStatus() const;      // 203 without a record

    // Variables 1..100 ("" outside the range; Set does nothing outside it).
    std::string Var(int32_t n) const;
    void SetVar(int32_t n, std::string_view text);
    static bool IsVarNo(int32_t n) { return n >= 1 && n <= kQaMaxVariables; }

    // Appends an answer line (the text carries its own line end).
    void AddAnswer(std::string_view text);
    // The quoted-text rule: see the implementation.
    std::string ParseQuotedText(bool consume, std::string& text);
    // Appends the answers to OutputFile; answers that could not be written
    // stay for the next COMMIT.
    void CommitAnswers();
    // Moves reading to the line after ":label" in the current file.
    bool FindLabel(std::string_view label);
    // The condition of an IF line or a stored WHILE condition ("IF a op b").
    bool EvaluateCondition(std::string_view text);
    // Executes one (trimmed) line.
    void ExecuteStatement(std::string_view line, const QaWordHandler& handler, int32_t& counter);

    // Writes through the output hook.
    void Output(std::string_view text);
    // A log line of the run, unless the run was started with "/N".
    void Log(char level, std::string_view text);
    // Expands display codes through the codes hook.
    void ExpandCodes(std::string& text);

private:
    // The 28 variable, text and output statements; false for an unknown
    // keyword.
    bool ExecVariableStatement(const std::string& keyword, std::string_view line, int32_t wordCount,
                               QaNumbers& numbers, QaArgs& args);
    bool ExecControlStatement(const std::string& keyword, std::string_view line, int32_t wordCount,
                              QaNumbers& numbers, QaArgs& args, int32_t& counter);
    void SkipLine(const std::string& keyword);
    QaTextFile& Current();
    // Goes back to include level `level` (closing the files above it) and
    // seeks to pos; false when that level is no longer open.
    bool ReturnTo(const QaPosition& at);
    void CloseIncludes();
    void Idle(int32_t& counter);

    std::unique_ptr<QuestionnaireRecord> rec_;
};

}  // namespace orv
