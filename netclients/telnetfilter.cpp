#include "netclients/telnetfilter.h"

namespace orv {

namespace {
// A subnegotiation longer than this is not read further (its end is still
// found).
constexpr std::size_t kMaxSubnegotiation = 256;

std::string Cmd(uint8_t verb, uint8_t option) { return std::string{char(kTnIac), char(verb), char(option)}; }

std::string TerminalTypeIs() {
    return std::string{char(kTnIac), char(kTnSb), char(kTnOptTtype), 0} + "ansi" +
           std::string{char(kTnIac), char(kTnSe)};
}
}  // namespace

TelnetClientFilter::TelnetClientFilter() {
    // The greeting sends the terminal type without a WILL: a server's DO
    // TERMINAL-TYPE still gets its WILL (servers wait for it).
    theyWill_[kTnOptEcho] = true; // asked for in the greeting
}

std::string TelnetClientFilter::Greeting() { return TerminalTypeIs() + Cmd(kTnDo, kTnOptEcho); }

std::string TelnetClientFilter::EscapeKeys(std::string_view keys) {
    std::string out;
    for (char c : keys) {
        out += c;
        if (uint8_t(c) == kTnIac) out += c;
    }
    return out;
}

void TelnetClientFilter::Command(uint8_t verb, uint8_t option, std::string& answers) {
    switch (verb) {
        case kTnDo: {
            // We do binary and the terminal type; every other option is
            // refused, once.
            bool can = option == kTnOptBinary || option == kTnOptTtype;
            if (can && !weWill_[option]) {
                weWill_[option] = true;
                answers += Cmd(kTnWill, option);
            } else if (!can && !refused_[option]) {
                refused_[option] = true;
                answers += Cmd(kTnWont, option);
            }
            break;
        }
        case kTnDont:
            if (weWill_[option]) {
                weWill_[option] = false;
                answers += Cmd(kTnWont, option);
            }
            break;
        // The server's own options: echo, go-ahead suppression and binary
        // are welcome, anything else is declined once. Servers wait for
        // these answers before they start the program behind them.
        case kTnWill: {
            bool welcome = option == kTnOptEcho || option == kTnOptSga || option == kTnOptBinary;
            if (theyWill_[option]) break;
            if (welcome) {
                theyWill_[option] = true;
                answers += Cmd(kTnDo, option);
            } else if (!declined_[option]) {
                declined_[option] = true;
                answers += Cmd(kTnDont, option);
            }
            break;
        }
        case kTnWont:
            if (theyWill_[option]) {
                theyWill_[option] = false;
                answers += Cmd(kTnDont, option);
            }
            break;
        default: break;
    }
}

void TelnetClientFilter::EndSubnegotiation(std::string& answers) {
    // TERMINAL-TYPE SEND: our type.
    if (sb_.size() >= 2 && uint8_t(sb_[0]) == kTnOptTtype && sb_[1] == 1) answers += TerminalTypeIs();
    sb_.clear();
}

void TelnetClientFilter::Feed(std::string_view in, std::string& text, std::string& answers) {
    for (char ch : in) {
        uint8_t b = uint8_t(ch);
        switch (state_) {
            case State::Data:
                if (b == kTnIac) state_ = State::Iac;
                else text += ch;
                break;
            case State::Iac:
                if (b == kTnIac) {
                    text += ch;
                    state_ = State::Data;
                } else if (b == kTnDo || b == kTnDont || b == kTnWill || b == kTnWont) {
                    verb_ = b;
                    state_ = State::Verb;
                } else if (b == kTnSb) {
                    sb_.clear();
                    state_ = State::Sb;
                } else {
                    state_ = State::Data;  // a two-byte command
                }
                break;
            case State::Verb:
                Command(verb_, b, answers);
                state_ = State::Data;
                break;
            case State::Sb:
                if (b == kTnIac) state_ = State::SbIac;
                else if (sb_.size() < kMaxSubnegotiation) sb_ += ch;
                break;
            case State::SbIac:
                if (b == kTnSe) {
                    EndSubnegotiation(answers);
                    state_ = State::Data;
                } else {
                    if (b == kTnIac && sb_.size() < kMaxSubnegotiation) sb_ += ch;
                    state_ = State::Sb;
                }
                break;
        }
    }
}

}  // namespace orv
