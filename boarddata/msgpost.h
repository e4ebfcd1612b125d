// Message posting helpers.
//
// They sit between the message functions (the reader, the editor, the news
// server's POST) and the message-base objects: the base-type string of an
// area, the FidoNet-style control lines (MSGID, PID, REPLY, origin line), saving
// a prepared message with retries, linking a reply to its original, reading a
// message for quoting, posting a complete generated message, and the counts and
// last-read numbers of an area. Each helper opens its base for one call and
// closes it. ^A below is the character 1 that begins a control line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/msgbase.h"

namespace orv {

struct MessageAreaRecord;

// Program name and version written in the PID control line.
inline constexpr std::string_view kPidText = "Orvane/OS2 v0.07";

// The base-type string of an area: when bit 7 of the attribute byte is set,
// "J" + the JAM path; else "H" + the area number in three digits (leading
// zeros) + the message-base directory.
std::string GetMsgBaseId(uint8_t attribute, std::string_view jamPath, int32_t areaNumber,
                         std::string_view msgBaseDir);
// The same with the message-base directory of the loaded configuration.
std::string GetMsgBaseId(uint8_t attribute, std::string_view jamPath, int32_t areaNumber);
// The base-type string of a messages.ra record. A relative JAM path is
// taken from the board directory when one is set (a node works in a
// directory of its own).
std::string GetMsgBaseId(const MessageAreaRecord& area);
// The directory relative JAM paths of messages.ra start from (absolute, with
// a separator); empty: the current directory.
void SetJamBaseDirectory(std::string dir);
const std::string& JamBaseDirectory();

// A fresh MSGID serial: eight lower-case hexadecimal digits. Serials of one
// process never repeat.
std::string NewMsgIdSerial();
// ^A "MSGID: " + the address (zone:net/node[.point]) + " " + a fresh serial.
std::string MakeMsgIdLine(const NetAddressRecord& addr);

// For an echomail area (kind 2) whose attribute bit 0 is set: writes the tear
// line "---" and " * Origin: <origin> (<address>)" into the base; the origin
// is the area's, else the configuration's default. Nothing for other areas.
void AddOriginLine(const MessageAreaRecord& area, MsgBaseObj& base);
// The same with the origin text and address text given.
void AddOriginLine(std::string_view origin, std::string_view addressText, MsgBaseObj& base);

// Saves the prepared message: sets the JAM toss-list directory to the
// message-base directory, then up to 10 attempts of WriteMsg. When the base
// stays locked (error 5), a board node asks the caller through the question
// hook (a "no" ends the attempts); a program that is not a board node never
// asks. Returns 0 when the message was stored, else the last error: a message
// that was not stored leaves the base as it was.
int32_t SaveMessage(MsgBaseObj& base);
// The same with the toss-list directory given (empty: no toss lists).
int32_t SaveMessage(MsgBaseObj& base, std::string_view tossListDir);
// The question asked in a board node when a save finds the base locked
// (language string 501); returns true to try again. Without a hook, or in a
// program that is not a board node, no question is asked and the attempts go on.
void SetSaveLockedQuestion(std::function<bool()> ask);

// Links a reply to the message it answers in one open base: the reply's
// ReplyTo becomes the original; the original's first reply is set when it has
// none, else the reply is appended to the end of the original's chain of
// replies (the last reply's next-reply link). Nothing when a number is <= 0.
void LinkReply(MsgBaseObj& base, int32_t reply, int32_t original);
// The same for the area with messages.ra record number `areaRecNo` (1-based).
void LinkReply(int32_t reply, int32_t original, int32_t areaRecNo);

// A message read for quoting.
struct ReplyOriginal {
    std::vector<std::string> lines;  // text lines without control lines, at most 3001
    std::string from, to, subject;
    std::string dateTime;            // date + " " + time
    std::string origAddr;            // zone:net/node[.point]
    std::string replyTo, replyAddr, msgId;  // values of the REPLYTO, REPLYADDR and MSGID lines
};
// Reads message `msgNum` of an open base; lines are wrapped at `width`.
bool ReadReplyOriginal(MsgBaseObj& base, int32_t msgNum, int width, ReplyOriginal& out);
// The same for an area by record number; the width is 78 minus the length of
// the configured quote prefix with "@" and "#" replaced by the sender's initials.
bool ReadReplyOriginal(int32_t areaRecNo, int32_t msgNum, ReplyOriginal& out);
// The quote prefix of a sender: the template with its first "@" replaced by the
// initials upper-cased and its first "#" by them lower-cased.
std::string QuotePrefix(std::string_view tmpl, std::string_view senderName);

// A complete generated message for PostSystemMessage.
struct SystemMessage {
    std::string to, from, subject;
    bool receiptReq = false, isPrivate = false, isReturnReceipt = false, killSent = false;
    bool crash = false, fileAttach = false, sent = false, received = false;
    std::vector<std::string> lines;
    std::string destAddr, origAddr;  // address texts; empty: the area's address
    bool logAndNotify = false;
    std::string date, time;          // "MM-DD-YY", "HH:MM"
    std::string replyValue;          // value of the REPLY control line, empty: none
};
// Posts a message into the area with messages.ra record number `areaRecNo`.
// Returns the number of the stored message, 0 when nothing was stored.
int32_t PostSystemMessage(int32_t areaRecNo, const SystemMessage& msg);

// zone:net/node.point of the area's network address (the point always written).
std::string GetAreaAddress(int32_t areaRecNo);

// Message count, highest number and last-read number of an area; 0 when the
// area number is 0 or its base cannot be opened.
int32_t GetAreaMsgCount(const MessageAreaRecord& area);
int32_t GetAreaHighMsg(const MessageAreaRecord& area);
int32_t GetAreaLastRead(const MessageAreaRecord& area, int32_t userNumber, std::string_view userName);
// The same for the session's user (user number and name of the session record).
int32_t GetAreaLastRead(const MessageAreaRecord& area);
// Count, lowest existing and highest existing message of an area (all 0 when
// the area number is 0 or the base cannot be opened).
void GetAreaMsgStats(const MessageAreaRecord& area, int32_t& count, int32_t& lowest, int32_t& highest);
// The same on an open base.
void GetMsgBaseStats(MsgBaseObj& base, int32_t& count, int32_t& lowest, int32_t& highest);
// The area number of the first netmail area (kind 1) of messages.ra; 0 when none.
int32_t FindNetmailArea();

}  // namespace orv
