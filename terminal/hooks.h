// What the output and input layers need from the session engine above them.
//
// The session engine (or a test) fills in the members of
// OutputState::Hooks; every member may stay empty, and then the layer does
// the documented default, so these layers link and run without a session
// (the news server and the node monitor only echo to the console).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

struct SessionHooks {
    // The periodic session checks (carrier, exit semaphores, on-line
    // messages, inactivity, time left). False: the caller is gone. Empty:
    // the line's carrier decides (true without a line).
    std::function<bool()> PeriodicCheck;

    // The end of the call, run when the caller is found gone inside
    // WriteOutput or PagePrompt, and by ^KX. In a node it ends the session
    // (it may not return). Empty: OffLine is set and output stops.
    std::function<void()> EndCall;

    // The end-of-session processing behind HaltSession. Empty: the program
    // ends with the errorlevel variable (defExitCode).
    std::function<void()> HaltSession;

    // ^K! name|: show the display file `name` (nested; the output layer
    // counts the depth and saves its state around the call).
    std::function<void(const std::string& name)> DisplayFile;

    // Runs questionnaire script `commandLine` ("NAME /O" for ^K@, "YESNO YES
    // /N" for the yes/no question) in a fresh questionnaire object. Returns
    // false when there is no such script; `result` gets the script's result
    // text. Empty: no scripts exist.
    std::function<bool(const std::string& commandLine, std::string& result)> RunScript;

    // ^Xnn...|: runs menu function `number` with option data `data`. Never
    // called for text written in the outside-text mode.
    std::function<void(int number, const std::string& data)> MenuFunction;

    // Answers 4 to 6 of the page prompt during a file listing: tag files of
    // the page, view a file, edit the tagged files. (Answer 7 sets
    // OutputState::SkipRestOfArea.)
    std::function<void()> TagFromListing;
    std::function<void()> ViewFile;
    std::function<void()> EditTagged;

    // Resets the inactivity timer (a key is awaited on purpose).
    std::function<void()> ResetIdle;

    // Session values for ^K and ^F macros that only the session engine
    // knows. Asked with kind 'K' or 'F' and the upper-cased code letter;
    // returns true and the text when it has the value. Letters it does not
    // answer are taken from the session and user records and the board's
    // files, or get their built-in fall-back. The letters that need it:
    //   ^K: & ' (tagged files, their kilobytes), ( (language name), 0 C D E
    //       (selected message area: count, first, last), 1 2 Y Z (template
    //       areas: number and name), K (minutes connected), O P Q T
    //       (remaining, limits), U V (next event), W (node number).
    //   ^F: ! (protocol name), # ) (group names), N (last read), [ ^ _
    //       (limits, time left), \ (language name).
    // A value given here is board text and keeps its codes (area names, the
    // language's 684 text for an unlimited value), unless the hook sets
    // `callerText` (initially false): then it is written as plain text.
    std::function<bool(char kind, char letter, std::string& text, bool& callerText)> MacroValue;
};

}  // namespace orv
