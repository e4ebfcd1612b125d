// Default operations of MsgBaseObj, the factory and the address helpers.
#include "boarddata/msgbase.h"

#include <charconv>

#include "boarddata/bbsmsgbase.h"
#include "boarddata/jammsgbase.h"

namespace orv {

MsgBaseObj::~MsgBaseObj() = default;

void MsgBaseObj::WriteKludge(std::string_view line) { WriteTextLine(line); }

bool MsgBaseObj::ReadWholeText(std::string& text, std::size_t) {
    text.clear();
    return false;
}

// Stops at the end of the text even on a kludge line, so the last line returned can still begin
// with ^A.
std::string MsgBaseObj::ReadTextLineNoKludge(int width) {
    std::string line = ReadTextLine(width);
    while (!line.empty() && line[0] == '\x01' && !EndOfText()) line = ReadTextLine(width);
    return line;
}

int32_t MsgBaseObj::GetNextReply() { return 0; }
void MsgBaseObj::SetNextReply(int32_t) {}
void MsgBaseObj::SetEcho(bool) {}
int32_t MsgBaseObj::GetMsgDisplayNum() { return GetMsgNum(); }
void MsgBaseObj::SetTossListDir(std::string_view) {}
void MsgBaseObj::KeepStateBetweenRefreshes(bool) {}
bool MsgBaseObj::Refresh() { return true; }

// Moves the seek position and loads the header of the message found, so a caller that is reading
// another message must save its position first.
int32_t MsgBaseObj::HighExistingMsg() {
    // Starting one past the highest number normally finds nothing, and SeekPrior then steps back
    // to the last existing message, passing over gaps at the top.
    SeekFirst(HighMsgNum() + 1);
    if (!SeekFound()) SeekPrior();
    if (SeekFound()) {
        ReadHeader();
        return GetMsgNum();
    }
    return 0;
}

bool CreateMsgBaseObj(MsgBasePtr& obj, std::string_view baseType) {
    // The object held before is destroyed first, so obj is null after a failure too.
    obj.reset();
    if (baseType.empty()) return false;
    char letter = baseType[0];
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    // The string has at least one character here, so substr cannot throw; a lone "J" gives an
    // empty location.
    std::string_view location = baseType.substr(1, 128);
    if (letter == 'H') obj = std::make_unique<BbsMsgBaseObj>();
    else if (letter == 'J') obj = std::make_unique<JamMsgBaseObj>();
    else return false;
    obj->SetPath(location);
    return true;
}

bool OpenMsgBase(MsgBasePtr& obj, std::string_view baseType) {
    if (!CreateMsgBaseObj(obj, baseType)) return false;
    if (obj->Open() != 0) {
        obj.reset();
        return false;
    }
    return true;
}

bool OpenOrCreateMsgBase(MsgBasePtr& obj, std::string_view baseType) { return OpenOrCreateMsgBaseRc(obj, baseType) == 0; }

int32_t OpenOrCreateMsgBaseRc(MsgBasePtr& obj, std::string_view baseType) {
    if (!CreateMsgBaseObj(obj, baseType)) return 87;
    // The result of Create is not looked at; the Open that follows decides what the caller gets.
    if (!obj->Exists()) obj->Create(200, 10);
    int32_t rc = obj->Open();
    if (rc != 0) {
        obj->Close();
        obj.reset();
    }
    return rc;
}

// The object is disposed even when Close reports an error, so a failed close cannot be tried again
// through obj.
bool CloseMsgBase(MsgBasePtr& obj) {
    if (!obj) return false;
    int32_t rc = obj->Close();
    obj.reset();
    return rc == 0;
}

bool DisposeMsgBaseObj(MsgBasePtr& obj) {
    obj.reset();
    return true;
}

// ---- addresses ----

std::string MsgAddrToStr(const NetAddressRecord& a) {
    std::string s = std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node);
    // A zero point is left out, giving 2:30/4, where MsgAddrToStrFull writes 2:30/4.0.
    if (a.Point != 0) s += "." + std::to_string(a.Point);
    return s;
}

std::string MsgAddrToStrFull(const NetAddressRecord& a) {
    return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node) + "." +
           std::to_string(a.Point);
}

bool MsgAddrIsZero(const NetAddressRecord& a) {
    return a.Zone == 0 && a.Net == 0 && a.Node == 0 && a.Point == 0;
}

namespace {
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
bool ParsePart(std::string_view s, uint16_t& out) {
    s = TrimBlanks(s);
    if (s.empty()) return true;  // missing part keeps its value
    // Parsed wider than the field so that 65536 is rejected instead of wrapping to 0. Signs and
    // trailing characters fail as well, because the whole part must be consumed.
    unsigned v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v > 65535) return false;
    out = uint16_t(v);
    return true;
}
}  // namespace

// Parts missing from the text are taken from the address passed in, so a must hold a valid
// default. With a = 2:30/4.5, "31/9" gives 2:31/9.0, "9" gives 2:30/9.0 and ".7" gives 2:30/4.7.
bool MsgStrToAddr(std::string_view text, NetAddressRecord& a) {
    std::string_view s = TrimBlanks(text);
    if (auto at = s.find('@'); at != std::string_view::npos) s = s.substr(0, at);
    s = TrimBlanks(s);
    // Works on a copy, so a bad part leaves a untouched even when earlier parts were already
    // parsed.
    NetAddressRecord r = a;
    bool ok = true;
    if (auto c = s.find(':'); c != std::string_view::npos) {
        ok &= ParsePart(s.substr(0, c), r.Zone);
        s = s.substr(c + 1);
    }
    if (auto sl = s.find('/'); sl != std::string_view::npos) {
        ok &= ParsePart(s.substr(0, sl), r.Net);
        s = s.substr(sl + 1);
    }
    if (auto d = s.find('.'); d != std::string_view::npos) {
        ok &= ParsePart(s.substr(0, d), r.Node);
        // ParsePart keeps the old value for an empty part, so without this reset "4." would
        // inherit the default's point.
        r.Point = 0;
        ok &= ParsePart(s.substr(d + 1), r.Point);
    } else if (!TrimBlanks(s).empty()) {
        // Naming a node without a point means the node itself, so the default's point is dropped.
        // When nothing is left, as in "3:", node and point both stay.
        ok &= ParsePart(s, r.Node);
        r.Point = 0;
    }
    if (ok) a = r;
    return ok;
}

}  // namespace orv
