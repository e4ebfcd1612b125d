// The interpreter's variable, text, answer and output statements.
#include <chrono>
#include <limits>
#include <random>
#include <unordered_map>

#include "core/cappedstring.h"
#include "core/filehelpers.h"
#include "core/strings.h"
#include "session/questionnaire.h"

namespace orv {

namespace {

constexpr CharSet kBlankTab{std::string_view(" \t")};

// One line's arguments as the statements see them.
struct Stmt {
    QuestionnaireObj& q;
    std::string_view line;
    int32_t wordCount;
    // n[i] and a[i] are the same word of the line, once as a number and once as text.
    QaNumbers& n;
    QaArgs& a;

    // Needs no null check: ExecuteStatement has returned before this point when there is no
    // record.
    QuestionnaireRecord& rec() { return *q.Rec(); }
    bool IsVar(int i) const { return QuestionnaireObj::IsVarNo(n[std::size_t(i)]); }
    int32_t VarNo(int i) const { return n[std::size_t(i)]; }
    std::string VarText(int i) const { return q.Var(n[std::size_t(i)]); }
    void Set(int i, std::string_view text) { q.SetVar(n[std::size_t(i)], text); }
    // The line from 1-based column `col` on, trimmed.
    std::string From(std::size_t col) const {
        // substr throws when the start lies beyond the end, so a line that stops early gives ""
        // instead.
        return TrimStr(col - 1 < line.size() ? line.substr(col - 1) : std::string_view());
    }
};

// Keeps the low 32 bits, so 2147483647 + 1 becomes -2147483648 without signed overflow.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

std::string LineBreaks(std::string s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        if (c == '|')
            r += "\r\n";
        else
            r += c;
    }
    return r;
}

void StAscii(Stmt& s) {
    if (s.wordCount < 3 || !s.IsVar(1)) return;
    // Only the low byte counts: 321 gives 65, the letter A.
    s.Set(1, std::string(1, char(uint8_t(s.n[2] & 0xFF))));
}

void StAssign(Stmt& s) {
    if (s.wordCount < 3 || !s.IsVar(1)) return;
    // "#n" copies another variable as it is, without expanding codes. A number outside the range
    // leaves the target unchanged.
    if (!s.a[2].empty() && s.a[2][0] == '#') {
        if (s.IsVar(2)) s.Set(1, s.VarText(2));
        return;
    }
    // The keyword and one blank fill columns 1 to 7, so this is the column just behind the
    // variable number. In "ASSIGN 12 Hello" it is 10, and the trimmed rest is "Hello". Taking the
    // line and not the words keeps inner blanks.
    std::string text = s.From(s.a[1].size() + 8);
    s.q.ExpandCodes(text);
    s.Set(1, text);
}

void StBeep(Stmt& s) { s.q.Output("\a"); }

void StCalc(Stmt& s) {
    if (!s.IsVar(1) || !s.IsVar(2) || !s.IsVar(4) || s.a[3].empty()) return;
    const char op = s.a[3][0];
    // A zero divisor is replaced in the variable itself, so the script finds "1" there afterwards
    // and the result equals the dividend.
    if (op == '/' && StrToNum(s.VarText(4)) == 0) s.Set(4, "1");
    // 64-bit operands hold the full product of two 32-bit values before Wrap cuts it.
    const int64_t a = StrToNum(s.VarText(2));
    const int64_t b = StrToNum(s.VarText(4));
    int32_t v;
    switch (op) {
        case '*': v = Wrap(a * b); break;
        case '+': v = Wrap(a + b); break;
        case '-': v = Wrap(a - b); break;
        // The smallest int32_t divided by -1 does not fit the result type, so the dividend is
        // returned. Other quotients are cut towards zero: -7 / 2 gives -3.
        case '/': v = (a == std::numeric_limits<int32_t>::min() && b == -1) ? int32_t(a) : int32_t(a / b); break;
        default: return;
    }
    s.Set(1, NumToStr(v));
}

void StCapitalise(Stmt& s) { s.rec().capitalise = UpperStr(s.a[1]) == "ON"; }

void StConcat(Stmt& s) {
    if (s.wordCount < 4 || !s.IsVar(1) || !s.IsVar(2) || !s.IsVar(3)) return;
    s.Set(1, Cap255(s.VarText(2) + s.VarText(3)));
}

void StDefineOutput(Stmt& s) {
    if (s.wordCount < 2) return;
    // Takes effect at the next commit, which also sends the answers already waiting to the new
    // file.
    s.rec().outputFile = s.a[1];
}

void StDelimit(Stmt& s) {
    if (s.wordCount < 3 || !s.IsVar(1)) return;
    const int32_t len = s.n[2];
    if (len < 1 || len > 100) return;
    std::string v = s.VarText(1);
    const std::size_t w = std::size_t(len);
    // Without further words the text is only cut to the width and never padded.
    if (s.wordCount == 3) {
        if (v.size() > w) v.resize(w);
        s.Set(1, v);
        return;
    }
    const char fill = s.a[3] == "ZERO" ? '0' : ' ';
    const bool front = s.a[4] == "FRONT";
    const bool countAll = s.a[5] == "YES";
    // With YES every character counts towards the width, otherwise only those VisibleLength
    // counts. Cutting must use the same measure, hence the two ways below.
    const std::size_t have = countAll ? v.size() : std::size_t(VisibleLength(v));
    if (have > w) {
        if (countAll)
            v = front ? v.substr(v.size() - w) : v.substr(0, w);
        else
            v = front ? CopyVisible(v, int32_t(have - w + 1), len) : CopyVisible(v, 1, len);
    } else if (have < w) {
        const std::string pad(w - have, fill);
        v = front ? pad + v : v + pad;
    }
    s.Set(1, v);
}

void StDec(Stmt& s) {
    if (s.wordCount < 2 || !s.IsVar(1)) return;
    // Widening before the subtraction lets the smallest value wrap to 2147483647.
    s.Set(1, NumToStr(Wrap(int64_t(StrToNum(s.VarText(1))) - 1)));
}

void StInc(Stmt& s) {
    if (s.wordCount < 2 || !s.IsVar(1)) return;
    s.Set(1, NumToStr(Wrap(int64_t(StrToNum(s.VarText(1))) + 1)));
}

void StDisplay(Stmt& s) {
    std::string t = s.From(8);
    // Line breaks are made after parsing, so a '|' that comes from the variable also starts a new
    // line. RAWDISPLAY leaves it as it is.
    s.q.Output(LineBreaks(s.q.ParseQuotedText(false, t)));
}

void StRawDisplay(Stmt& s) {
    std::string t = s.From(11);
    s.q.Output(s.q.ParseQuotedText(false, t));
}

void StExtractWord(Stmt& s) {
    if (s.wordCount < 4 || !s.IsVar(1) || !s.IsVar(2)) return;
    s.Set(1, ExtractWord(s.VarText(2), s.n[3], WordDelims, UpperStr(s.a[4]) == "YES"));
}

void StFileExist(Stmt& s) {
    if (s.wordCount < 2 || !s.IsVar(1)) return;
    // A line without a file name answers "NO".
    s.Set(1, !s.a[2].empty() && FileExist(s.a[2]) ? "YES" : "NO");
}

void StGetRecordInfo(Stmt& s) {
    if (s.wordCount < 3 || !s.IsVar(2)) return;
    int32_t recordNo = s.n[1];
    // "#n" takes the record number from variable n; a plain number is the record number itself.
    if (!s.a[1].empty() && s.a[1][0] == '#') recordNo = StrToNum(s.VarText(1));
    QuestionnaireRecord& r = s.rec();
    // The hook gets the variable array itself, so what it stores does not pass through SetVar and
    // its checks.
    if (r.hooks.recordInfo) r.hooks.recordInfo(recordNo, r.variables, s.VarNo(2), UpperStr(s.a[3]) == "DOWN");
}

void StGetBbsOs(Stmt& s) {
    if (s.wordCount < 2 || !s.IsVar(1)) return;
    s.Set(1, "OS2");
}

void StGetVolumeLabel(Stmt& s) {
    if (s.wordCount < 3 || !s.IsVar(1)) return;
    s.Set(1, GetVolumeLabel(FirstChar(s.a[2])));
}

void StGetParameter(Stmt& s) {
    if (s.wordCount < 3 || !s.IsVar(1)) return;
    s.Set(1, ExtractWord(s.rec().parameters, s.n[2], kBlankTab));
}

void StListAnswer(Stmt& s) {
    if (s.wordCount < 2 || !s.IsVar(1)) return;
    s.q.Output(s.VarText(1) + "\r\n");
}

void StLength(Stmt& s) {
    if (s.wordCount < 3 || !s.IsVar(1) || !s.IsVar(2)) return;
    s.Set(1, NumToStr(int32_t(s.VarText(2).size())));
}

void StLowerCase(Stmt& s) {
    if (s.wordCount < 2 || !s.IsVar(1)) return;
    s.Set(1, LowerStr(s.VarText(1)));
}

void StUpperCase(Stmt& s) {
    if (s.wordCount < 2 || !s.IsVar(1)) return;
    s.Set(1, UpperStr(s.VarText(1)));
}

void StOutputAnswer(Stmt& s) {
    std::string t = s.From(13);
    std::string text = LineBreaks(s.q.ParseQuotedText(true, t));
    // Codes are expanded after the line breaks, so a '|' in expanded text stays a plain character.
    s.q.ExpandCodes(text);
    s.q.AddAnswer(text + "\r\n");
}

void StOrd(Stmt& s) {
    if (s.wordCount < 2 || !s.IsVar(1) || !s.IsVar(2)) return;
    const std::string t = s.VarText(2);
    // The cast to uint8_t keeps bytes above 127 positive where char is signed. An empty variable
    // gives 0.
    s.Set(1, NumToStr(t.empty() ? 0 : int32_t(uint8_t(t[0]))));
}

void StRandom(Stmt& s) {
    if (s.wordCount < 3 || !s.IsVar(2)) return;
    const int32_t n = s.n[1];
    // The distribution requires an upper bound not below its lower one, so n must be at least 1.
    // Results run from 0 to n - 1.
    if (n <= 0) {
        s.Set(2, "0");
        return;
    }
    // Seeded from the clock for every draw.
    std::mt19937 gen(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int32_t> dist(0, n - 1);
    s.Set(2, NumToStr(dist(gen)));
}

void StSetResult(Stmt& s) {
    if (s.wordCount < 2) return;
    s.rec().result = Cap255(s.From(10));
}

void SubstringOf(Stmt& s, int32_t start, int32_t len) {
    const std::string t = s.VarText(2);
    if (start < 1) start = 1;
    std::string r;
    // The start is checked because substr throws beyond the end, while too great a length is just
    // cut: "HELLO" from 4 for 10 gives "LO".
    if (len > 0 && std::size_t(start - 1) < t.size()) r = t.substr(std::size_t(start - 1), std::size_t(len));
    s.Set(1, r);
}

void StSubstring(Stmt& s) {
    if (s.wordCount < 5 || !s.IsVar(1) || !s.IsVar(2)) return;
    SubstringOf(s, s.n[3], s.n[4]);
}

void StSubstringVar(Stmt& s) {
    if (s.wordCount < 5 || !s.IsVar(1) || !s.IsVar(2) || !s.IsVar(3) || !s.IsVar(4)) return;
    // Start and length come from the contents of variables here, where SUBSTRING takes them from
    // the line.
    SubstringOf(s, StrToNum(s.VarText(3)), StrToNum(s.VarText(4)));
}

using StatementFn = void (*)(Stmt&);

const std::unordered_map<std::string_view, StatementFn>& Statements() {
    // Built once, on first use. The keys are views of string literals, which live as long as the
    // program.
    static const std::unordered_map<std::string_view, StatementFn> table = {
        {"ASCII", StAscii},
        {"ASSIGN", StAssign},
        {"BEEP", StBeep},
        {"CALC", StCalc},
        {"CAPITALISE", StCapitalise},
        {"CONCAT", StConcat},
        {"DEFINEOUTPUT", StDefineOutput},
        {"DELIMIT", StDelimit},
        {"DEC", StDec},
        {"DISPLAY", StDisplay},
        {"EXTRACTWORD", StExtractWord},
        {"FILEEXIST", StFileExist},
        {"GETRECORDINFO", StGetRecordInfo},
        {"GETBBSOS", StGetBbsOs},
        {"GETVOLUMELABEL", StGetVolumeLabel},
        {"GETPARAMETER", StGetParameter},
        {"INC", StInc},
        {"LISTANSWER", StListAnswer},
        {"LENGTH", StLength},
        {"LOWERCASE", StLowerCase},
        {"OUTPUTANSWER", StOutputAnswer},
        {"ORD", StOrd},
        {"RANDOM", StRandom},
        {"RAWDISPLAY", StRawDisplay},
        {"SETRESULT", StSetResult},
        {"SUBSTRING", StSubstring},
        {"SUBSTRINGVAR", StSubstringVar},
        {"UPPERCASE", StUpperCase},
    };
    return table;
}

}  // namespace

bool QuestionnaireObj::ExecVariableStatement(const std::string& keyword, std::string_view line,
                                             int32_t wordCount, QaNumbers& numbers, QaArgs& args) {
    const auto& table = Statements();
    auto it = table.find(keyword);
    if (it == table.end()) return false;
    // Holds references to the caller's arrays and must not outlive this call.
    Stmt s{*this, line, wordCount, numbers, args};
    it->second(s);
    return true;
}

}  // namespace orv
