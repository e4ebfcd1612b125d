/*
 * Runs a script by reading lines from the innermost open include file and handing them to
 * ExecuteStatement, which tries the caller's handler, then the control statements, then the
 * variable statements. One record holds the state of the run: the IF, WHILE and GOSUB stacks, the
 * skip flags, the variables and the pending answers. Loops, returns and label searches are seeks,
 * after which the main loop reads on from the new position. A branch not taken is still read line
 * by line, with SkipLine watching for its end. Answers wait in memory until COMMIT or the end of
 * the run.
 */
#include "session/questionnaire.h"

#include <new>

#include "core/cappedstring.h"
#include "core/strings.h"
#include "core/filehelpers.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "session/qaoutput.h"

namespace orv {

namespace pf = orv::platform;

QuestionnaireHooks DefaultQuestionnaireHooks() {
    QuestionnaireHooks h;
    h.output = [](std::string_view text) { QaSessionOutput(text); };
    return h;
}

QuestionnaireObj::QuestionnaireObj() {
    // A failed allocation leaves rec_ null instead of throwing. A record whose string arrays
    // failed is dropped as well, so a null rec_ is the one sign of failure the other methods test.
    rec_.reset(new (std::nothrow) QuestionnaireRecord);
    if (rec_ && (rec_->variables.Failed() || rec_->answers.Failed())) rec_.reset();
    if (rec_) rec_->hooks = DefaultQuestionnaireHooks();
}

QuestionnaireObj::~QuestionnaireObj() = default;

std::string QuestionnaireObj::GetResult() const { return rec_ ? rec_->result : std::string(); }
int32_t QuestionnaireObj::GetStatus() const { return rec_ ? rec_->status : kQaStatusNoRecord; }

std::string QuestionnaireObj::Var(int32_t n) const {
    if (!rec_ || !IsVarNo(n)) return {};
    return rec_->variables.Get(n);
}

void QuestionnaireObj::SetVar(int32_t n, std::string_view text) {
    if (!rec_ || !IsVarNo(n)) return;
    rec_->variables.Put(n, Cap255(text));
}

void QuestionnaireObj::Output(std::string_view text) {
    if (rec_ && rec_->hooks.output) rec_->hooks.output(text);
}

void QuestionnaireObj::Log(char level, std::string_view text) {
    if (!rec_ || rec_->logNone || !rec_->hooks.log) return;
    rec_->hooks.log(level, text);
}

void QuestionnaireObj::ExpandCodes(std::string& text) {
    if (rec_ && rec_->hooks.codes) rec_->hooks.codes(text);
}

// Uses rec_ unchecked, so it may run only where the record is known to exist, as in the main loop.
void QuestionnaireObj::Idle(int32_t& counter) {
    QuestionnaireRecord& r = *rec_;
    if (r.hooks.idle) r.hooks.idle(counter);
    // A script that loops without input or output must still notice a
    // caller who has gone: the abort hook is asked every 250 statements.
    if (++r.abortCounter >= 250) {
        r.abortCounter = 0;
        if (r.hooks.abort && r.hooks.abort()) r.stopped = true;
    }
}

// Slot 0 stays closed; the main script is at level 1 and each INCLUDEQA adds one.
QaTextFile& QuestionnaireObj::Current() { return rec_->includeFiles[std::size_t(rec_->includeDepth)]; }

void QuestionnaireObj::CloseIncludes() {
    for (auto& f : rec_->includeFiles) f.Close();
}

bool QuestionnaireObj::ReturnTo(const QaPosition& at) {
    QuestionnaireRecord& r = *rec_;
    // A level above the current depth belongs to an include file that has ended and been closed,
    // so its saved position is worthless. A position saved at level 1 while the depth is 3 closes
    // files 3 and 2, then seeks in file 1.
    if (at.level < 1 || at.level > r.includeDepth) return false;
    while (r.includeDepth > at.level) {
        r.includeFiles[std::size_t(r.includeDepth)].Close();
        --r.includeDepth;
    }
    Current().Seek(at.pos);
    return true;
}

// ---------------------------------------------------------------------------
// The run

namespace {

// Words of the command line: blank, TAB and ';', double quotes group.
std::string ScriptNameOf(std::string_view commandLine) {
    // The extension goes because the caller appends ".q-a" itself, so a name may be given with or
    // without it.
    return LowerStr(TrimStr(StripExt(ExtractWord(commandLine, 1, WordDelims, true))));
}

}  // namespace

void QuestionnaireObj::RunQuestionnaire(std::string_view commandLine, std::string_view startLabel,
                                        std::string_view outputFile, const QaWordHandler& handler) {
    if (!rec_) return;
    QuestionnaireRecord& r = *rec_;
    std::string cmd = Cap255(commandLine);

    // PosNoCase counts from 1 and gives 0 for no match, hence the noLog - 1 in the erase. "/N"
    // outranks "/O", which is looked for only without it. Both flags must be set before the first
    // Log call below.
    const std::size_t noLog = PosNoCase("/N", cmd);
    r.logNone = noLog != 0;
    r.logQuiet = !r.logNone && PosNoCase("/O", cmd) != 0;
    if (noLog != 0) cmd.erase(noLog - 1, 2);

    // The state of an earlier run is cleared here, but variables and result are not: values put in
    // with SetVar before the run reach the script.
    r.status = 0;
    CloseIncludes();
    // Must come before the Open below, since Current() picks its file by this depth.
    r.includeDepth = 1;
    r.stopped = false;
    r.skippingIf = r.skippingWhile = false;
    r.answerCount = 0;
    r.ifDepth = r.skippedIfNesting = 0;
    r.gosubDepth = r.whileDepth = 0;
    r.skippedWhileNesting = 0;
    r.skipFromBreak = false;
    r.capitalise = false;
    r.answersFullLogged = r.ifLimitLogged = r.whileLimitLogged = false;
    r.gosubLimitLogged = r.includeLimitLogged = false;
    r.abortCounter = 0;
    int32_t counter = 0;
    r.outputFile = Cap255(outputFile);

    r.name = ScriptNameOf(cmd);
    // Nothing has been read yet on this path, so the run ends with the status alone and without a
    // commit.
    if (r.name.empty() || !Current().Open(r.scriptDir + r.name + ".q-a")) {
        Log('!', "Unable to find questionnaire file: " + r.name + ".q-a");
        r.status = kQaStatusNoFile;
        return;
    }
    if (!r.logQuiet) Log('>', "Questionnaire " + r.name + " initiated:");

    std::string params = cmd;
    // Removes the same first word that ScriptNameOf took, with the same delimiters and quoting.
    // "survey 5 red" gives the name "survey" and the parameters "5 red".
    DeleteWord(params, 1, WordDelims, true);
    r.parameters = TrimStr(params);

    // When the label is missing, FindLabel puts the position back and the script runs from its
    // first line.
    if (!startLabel.empty()) FindLabel(startLabel);

    std::string line;
    while (!r.stopped) {
        QaTextFile& f = Current();
        if (f.Eof() || !f.ReadLine(line)) break;
        // The trim matters: ExecuteStatement recognises labels and remarks by their very first
        // character.
        ExecuteStatement(TrimStr(line), handler, counter);
        Idle(counter);
        // An included file that has ended hands back to the file that
        // included it, level by level.
        while (r.includeDepth > 1 && Current().Eof()) {
            Current().Close();
            --r.includeDepth;
        }
    }

    CloseIncludes();
    // Runs after QUIT and after an abort too, so answers collected so far are still written.
    CommitAnswers();
    if (!r.logQuiet) Log('>', "Questionnaire completed");
}

// ---------------------------------------------------------------------------
// Line grammar

namespace {

constexpr CharSet kBlankTab{std::string_view(" \t")};

}  // namespace

// Called instead of execution while a branch or loop is being skipped; it only keeps the nesting
// straight. A skipped IF branch takes precedence, and WHILE and ENDWHILE lines inside it are not
// counted.
void QuestionnaireObj::SkipLine(const std::string& keyword) {
    QuestionnaireRecord& r = *rec_;
    if (r.skippingIf) {
        if (keyword == "IF") {
            // An IF inside a skipped branch is counted and never evaluated; its ENDIF takes the
            // count back. Without this the inner ENDIF would end the outer skip too early.
            ++r.skippedIfNesting;
        } else if (keyword == "ENDIF") {
            if (r.skippedIfNesting > 0) {
                --r.skippedIfNesting;
            } else if (r.ifDepth > 1) {
                --r.ifDepth;
                // The level that becomes current again decides whether skipping goes on.
                r.skippingIf = r.ifFlags[std::size_t(r.ifDepth)];
            } else {
                if (r.ifDepth > 0) --r.ifDepth;
                r.skippingIf = false;
            }
        } else if (keyword == "ELSE") {
            // An ELSE at nesting 0 belongs to the IF being skipped. Its flag turns from true to
            // false and the lines after it are executed; an ELSE of an inner skipped IF is passed
            // over.
            if (r.skippedIfNesting == 0 && r.ifDepth > 0) {
                bool& flag = r.ifFlags[std::size_t(r.ifDepth)];
                flag = !flag;
                r.skippingIf = flag;
            }
        }
        return;
    }
    // Skipping to ENDWHILE after BREAK or a false WHILE. A WHILE met on the
    // way waits for its own ENDWHILE; only the ENDWHILE of a BREAK closes a
    // loop that had been entered.
    if (keyword == "WHILE") {
        ++r.skippedWhileNesting;
    } else if (keyword == "ENDWHILE") {
        if (r.skippedWhileNesting > 0) {
            --r.skippedWhileNesting;
        } else {
            // A false WHILE never raised whileDepth, so lowering it here would close an enclosing
            // loop that is still running.
            if (r.skipFromBreak && r.whileDepth > 0) --r.whileDepth;
            r.skippingWhile = false;
            r.skipFromBreak = false;
        }
    }
}

// Skipped lines never reach the handler, so the session's own words obey IF and WHILE just as the
// built-in ones do.
void QuestionnaireObj::ExecuteStatement(std::string_view lineIn, const QaWordHandler& handler,
                                        int32_t& counter) {
    if (!rec_) return;
    QuestionnaireRecord& r = *rec_;
    // A private copy, because the handler receives it by reference and may change it. The built-in
    // statements then see the changed line, but keyword keeps its earlier value.
    std::string line = Cap255(lineIn);
    if (line.empty() || line[0] == ':' || line[0] == ';') return;

    const std::string keyword = UpperStr(ExtractWord(line, 1, kBlankTab));
    if (r.skippingIf || r.skippingWhile) {
        SkipLine(keyword);
        return;
    }

    QaArgs args;
    QaNumbers numbers{};
    for (int32_t i = 1; i <= 10; ++i) {
        std::string w = Cap255(ExtractWord(line, i + 1, kBlankTab));
        // A leading '#' is dropped for the number only: "#12" and "12" both give 12, while args
        // keeps the '#' for statements that treat it specially. The number must be taken before w
        // is moved away.
        numbers[std::size_t(i)] = StrToNum(!w.empty() && w[0] == '#' ? std::string_view(w).substr(1)
                                                                      : std::string_view(w));
        args[std::size_t(i)] = std::move(w);
    }
    const int32_t wordCount = WordCount(line, kBlankTab);

    // A handler that returns true ends the line, so it can also replace a built-in word.
    if (handler && handler(*this, wordCount, line, numbers, args)) return;
    if (ExecControlStatement(keyword, line, wordCount, numbers, args, counter)) return;
    // The result is ignored: a line with an unknown keyword does nothing.
    ExecVariableStatement(keyword, line, wordCount, numbers, args);
}

// True means that the keyword belongs here, even if the statement was ignored for missing words or
// a full stack. False passes the line on to the variable statements.
bool QuestionnaireObj::ExecControlStatement(const std::string& keyword, std::string_view line,
                                            int32_t wordCount, QaNumbers& numbers, QaArgs& args,
                                            int32_t& counter) {
    QuestionnaireRecord& r = *rec_;
    // Each limit has its own flag, so a loop that keeps hitting it writes one log line per run.
    auto limit = [this](bool& logged, std::string_view what) {
        if (logged) return;
        logged = true;
        Log('!', std::string(what) + " in questionnaire " + rec_->name + ", statement ignored");
    };

    if (keyword == "IF") {
        const bool holds = EvaluateCondition(line);
        if (r.ifDepth >= kQaMaxIfDepth) {
            limit(r.ifLimitLogged, "Too many nested IF statements");
            return true;
        }
        ++r.ifDepth;
        // The flag says "skip", the opposite of the condition. A false IF stores true and skips;
        // ELSE turns the flag over and execution resumes.
        r.ifFlags[std::size_t(r.ifDepth)] = !holds;
        r.skippingIf = !holds;
    } else if (keyword == "ELSE") {
        // An ELSE met while executing ends the branch that was taken: the flag goes from false to
        // true and the rest is skipped up to ENDIF.
        if (r.skippedIfNesting == 0 && r.ifDepth > 0) {
            bool& flag = r.ifFlags[std::size_t(r.ifDepth)];
            flag = !flag;
            r.skippingIf = flag;
        }
    } else if (keyword == "ENDIF") {
        if (r.ifDepth > 0) {
            --r.ifDepth;
            r.skippingIf = r.ifDepth > 0 && r.ifFlags[std::size_t(r.ifDepth)];
        }
    } else if (keyword == "WHILE") {
        if (wordCount < 5) return true;
        if (r.whileDepth >= kQaMaxWhileDepth) {
            limit(r.whileLimitLogged, "Too many nested WHILE loops");
            return true;
        }
        // The condition is kept in the slot of the loop about to open, because ENDWHILE evaluates
        // it again. The "IF " in front is needed since EvaluateCondition drops the first three
        // characters.
        std::string& cond = r.whileConditions[std::size_t(r.whileDepth + 1)];
        cond = Cap255("IF " + args[1] + " " + args[2] + " " + args[3]);
        if (EvaluateCondition(cond)) {
            ++r.whileDepth;
            // The WHILE line has been read already, so this position is the first line of the
            // body. ENDWHILE tests the condition itself and jumps here, not to the WHILE line.
            r.whileStarts[std::size_t(r.whileDepth)] = {r.includeDepth, Current().Position()};
        } else {
            r.skippingWhile = true;
            r.skipFromBreak = false;
            r.skippedWhileNesting = 0;
        }
    } else if (keyword == "ENDWHILE") {
        if (r.whileDepth > 0) {
            const std::size_t d = std::size_t(r.whileDepth);
            // The jump back is tried only while the condition holds; a false condition or a closed
            // file ends the loop. With the stored condition "IF 1~ < 3" and a body that raises
            // variable 1 from 0, the body runs for 0, 1 and 2.
            if (!EvaluateCondition(r.whileConditions[d]) || !ReturnTo(r.whileStarts[d])) --r.whileDepth;
        }
    } else if (keyword == "BREAK") {
        // whileDepth is left alone here; SkipLine lowers it on reaching the matching ENDWHILE.
        r.skippingWhile = true;
        r.skipFromBreak = true;
        r.skippedWhileNesting = 0;
    } else if (keyword == "GOTO") {
        if (wordCount < 2) return true;
        // A jump abandons the open IF blocks. Otherwise a script that keeps jumping out of them
        // would fill the IF stack.
        r.ifDepth = 0;
        FindLabel(args[1]);
    } else if (keyword == "GOSUB") {
        if (wordCount < 2) return true;
        if (r.gosubDepth >= kQaMaxGosubDepth) {
            limit(r.gosubLimitLogged, "Too many nested GOSUB calls");
            return true;
        }
        ++r.gosubDepth;
        // Saved before FindLabel moves the file, so RETURN continues on the line after the GOSUB.
        r.gosubReturns[std::size_t(r.gosubDepth)] = {r.includeDepth, Current().Position()};
        FindLabel(args[1]);
    } else if (keyword == "RETURN") {
        if (r.gosubDepth > 0) {
            const QaPosition at = r.gosubReturns[std::size_t(r.gosubDepth)];
            --r.gosubDepth;
            // If the calling file is no longer open, nothing moves and reading goes on after the
            // RETURN line.
            ReturnTo(at);
        }
    } else if (keyword == "INCLUDEQA") {
        if (args[1].empty()) return true;
        if (r.includeDepth + 1 > kQaMaxIncludeLevel) {
            limit(r.includeLimitLogged, "Too many nested INCLUDEQA files");
            return true;
        }
        const std::string file = LowerStr(StripExt(args[1])) + ".q-a";
        QaTextFile& next = r.includeFiles[std::size_t(r.includeDepth + 1)];
        // The script directory is tried first, then the name as given. The depth rises only after
        // a successful open, so a missing file is passed over and the current script continues.
        if (next.Open(r.scriptDir + file) || next.Open(file)) ++r.includeDepth;
    } else if (keyword == "QUIT") {
        r.stopped = true;
    } else if (keyword == "YIELD") {
        // Calls the hook directly and not through Idle(), which still runs after this statement
        // and counts it once for the abort check.
        if (r.hooks.idle) r.hooks.idle(counter);
    } else if (keyword == "COMMIT") {
        CommitAnswers();
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Labels, conditions, quoted texts, answers

bool QuestionnaireObj::FindLabel(std::string_view labelIn) {
    if (!rec_) return false;
    std::string label = UpperStr(TrimStr(labelIn));
    // "#n" makes a computed jump: with "b" in variable 3, "GOTO ITEM#3" looks for ITEMB. Text
    // after the digits is dropped.
    const std::size_t hash = label.find('#');
    if (hash != std::string::npos) {
        std::size_t e = hash + 1;
        while (e < label.size() && label[e] >= '0' && label[e] <= '9') ++e;
        const int32_t n = StrToNum(std::string_view(label).substr(hash + 1, e - hash - 1));
        label = Cap255(label.substr(0, hash) + UpperStr(Var(n)));
    }

    QaTextFile& f = Current();
    const int64_t keep = f.Position();
    // The search starts at the top, so labels behind the current line are found and the first of
    // two equal labels wins. Only the current file is searched.
    f.Seek(0);
    std::string line;
    while (f.ReadLine(line)) {
        const std::string t = UpperStr(TrimStr(line));
        if (t.empty() || t[0] != ':') continue;
        // The label ends at the first blank and must match in full: ":MENU main page" answers to
        // MENU, ":MENU2" does not.
        const std::size_t blank = t.find(' ', 1);
        if (t.compare(1, blank == std::string::npos ? std::string::npos : blank - 1, label) == 0)
            return true;
    }
    f.Seek(keep);
    Log('>', "Could not find label in GOTO/GOSUB statement: " + label);
    return false;
}

// Splits the text into a left operand of digits and '~', an operator up to the next delimiter, and
// the rest as right operand. "IF 5~ >= #7" gives "5~", ">=" and "#7". The operator needs a
// delimiter after it, but none before it.
bool QuestionnaireObj::EvaluateCondition(std::string_view text) {
    if (!rec_) return false;
    const std::string c = TrimStr(text.size() > 3 ? text.substr(3) : std::string_view());

    std::size_t i = 0;
    while (i < c.size() && ((c[i] >= '0' && c[i] <= '9') || c[i] == '~')) ++i;
    std::string left = c.substr(0, i);
    std::size_t j = i;
    while (j < c.size() && WordDelims.Has(c[j])) ++j;
    std::size_t k = j;
    while (k < c.size() && !WordDelims.Has(c[k])) ++k;
    std::string op = UpperStr(c.substr(j, k - j));
    std::string right = TrimStr(std::string_view(c).substr(k));

    bool numeric = false;
    // A trailing '~' asks for comparison as numbers. As text "10" is less than "9", as numbers it
    // is not.
    if (!left.empty() && left.back() == '~') {
        left.pop_back();
        numeric = true;
    }
    const int32_t leftVar = StrToNum(left);
    // A number outside 1 to 100 is no variable and stays as literal text.
    if (IsVarNo(leftVar)) left = Var(leftVar);

    int32_t posVar = 0;
    if (!right.empty() && right[0] == '#') {
        const std::string spec = right.substr(1);
        // "#8 AT 9" compares with variable 8 and names variable 9 to receive the position that IN
        // finds.
        if (SameText(ExtractWord(spec, 2, WordDelims), "AT")) posVar = StrToNum(ExtractWord(spec, 3, WordDelims));
        const int32_t n = StrToNum(ExtractWord(spec, 1, WordDelims));
        if (IsVarNo(n)) right = Var(n);
    } else if (!right.empty() && right[0] == '"') {
        std::string tmp = right;
        right = ParseQuotedText(false, tmp);
    }

    // Codes are expanded after the variables are fetched, so codes stored in a variable count too.
    // Upper-casing comes last and makes the comparison ignore case in expanded text as well.
    ExpandCodes(left);
    ExpandCodes(right);
    left = UpperStr(left);
    right = UpperStr(right);
    if (op == "==") op = "=";

    if (op == "IN" || op == "NIN") {
        // An empty left operand counts as not found, although find would report it at 0. For "b"
        // in "abc" the stored position is 2; on a miss the AT variable keeps its value.
        const std::size_t at = left.empty() ? std::string::npos : right.find(left);
        const bool in = at != std::string::npos;
        if (op == "IN" && in && IsVarNo(posVar)) SetVar(posVar, NumToStr(int32_t(at + 1)));
        return op == "IN" ? in : !in;
    }
    int cmp;
    if (numeric) {
        const int32_t a = StrToNum(left), b = StrToNum(right);
        cmp = a < b ? -1 : (a > b ? 1 : 0);
    } else {
        const int rc = left.compare(right);
        cmp = rc < 0 ? -1 : (rc > 0 ? 1 : 0);
    }
    if (op == "=") return cmp == 0;
    if (op == ">") return cmp > 0;
    if (op == "<") return cmp < 0;
    if (op == "<>") return cmp != 0;
    if (op == ">=" || op == "=>") return cmp >= 0;
    if (op == "<=" || op == "=<") return cmp <= 0;
    // An unknown operator makes the condition false.
    return false;
}

// Returns the quoted text followed by the contents of the variable whose number comes next; either
// part may be absent. With consume, text keeps only what was not used, otherwise the trimmed
// input.
std::string QuestionnaireObj::ParseQuotedText(bool consume, std::string& text) {
    std::string t = TrimStr(text);
    std::string result;
    std::string rest = t;
    if (!t.empty() && t[0] == '"') {
        // The closing quote is the first one without a backslash before it; if there is none, the
        // text runs to the end. The copy below drops every backslash, so "say \"hi\"" yields say
        // "hi".
        std::size_t e = 1;
        while (e < t.size() && !(t[e] == '"' && t[e - 1] != '\\')) ++e;
        for (std::size_t i = 1; i < e; ++i)
            if (t[i] != '\\') result += t[i];
        rest = e < t.size() ? TrimStr(std::string_view(t).substr(e + 1)) : std::string();
    }
    const std::string first = ExtractWord(rest, 1, kBlankTab);
    const int32_t n = StrToNum(first);
    if (!first.empty() && IsVarNo(n)) {
        AppendCapped(result, Var(n));
        DeleteWord(rest, 1, kBlankTab);
        rest = TrimStr(rest);
    }
    text = consume ? rest : t;
    return Cap255(std::move(result));
}

void QuestionnaireObj::AddAnswer(std::string_view text) {
    if (!rec_) return;
    QuestionnaireRecord& r = *rec_;
    if (r.answerCount >= kQaMaxAnswers) {
        if (!r.answersFullLogged) {
            r.answersFullLogged = true;
            Log('!', "Too many answers in questionnaire " + r.name + ", answer dropped");
        }
        return;
    }
    std::string line(text);
    // A slot holds 255 characters; a long answer keeps its line end.
    if (line.size() > kMaxShortString) {
        // A 300-character answer ending in CR LF becomes 253 characters plus CR LF, 255 in all, so
        // the next answer still starts on its own line.
        const bool crlf = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0;
        line.resize(crlf ? kMaxShortString - 2 : kMaxShortString);
        if (crlf) line += "\r\n";
    }
    ++r.answerCount;
    r.answers.Put(r.answerCount, line);
}

void QuestionnaireObj::CommitAnswers() {
    if (!rec_) return;
    QuestionnaireRecord& r = *rec_;
    const std::string file = TrimStr(r.outputFile);
    // Without a file name the answers stay in memory; a later DEFINEOUTPUT can still give them a
    // place.
    if (file.empty() || r.answerCount == 0) return;

    int32_t written = 0;
    int fd = -1;
    if (pf::OpenHostFile(pf::HostPath(file), 1, pf::OpenAction::kOpenOrCreate, fd) == 0) {
        int64_t end = 0;
        // Moves to the end so that existing answers in the file are kept.
        if (pf::SeekFd(fd, 0, SEEK_END, end) == 0) {
            for (; written < r.answerCount; ++written) {
                const std::string a = r.answers.Get(written + 1);
                if (pf::WriteAllFd(fd, a.data(), a.size()) != 0) break;
            }
        }
        pf::CloseFd(fd);
    }
    if (written < r.answerCount) {
        // The answers not written move to the front and wait for the next
        // COMMIT (or the end of the run).
        for (int32_t i = written + 1; i <= r.answerCount; ++i) r.answers.Put(i - written, r.answers.Get(i));
        for (int32_t i = r.answerCount - written + 1; i <= r.answerCount; ++i) r.answers.Put(i, "");
        r.answerCount -= written;
        Log('!', "Unable to write questionnaire answers to " + file);
        return;
    }
    for (int32_t i = 1; i <= r.answerCount; ++i) r.answers.Put(i, "");
    r.answerCount = 0;
}

}  // namespace orv
