// The caller's own settings: handle (60), default protocol (72), address
// lines (74), the substitute user name (67), voice and data numbers (57,
// 58), date format (64), password (17) and language (63); with the date
// entry and date check used wherever a date is asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// The trimmed, upper-cased name is nobody's name or handle, not listed in
// handles.ctl and not SYSOP.
bool HandleAvailable(std::string_view name);
// More than two digits.
bool HasEnoughDigits(std::string_view text);
// Reads day, month and year (two digits each) at the fixed positions of
// date format `format` (1-8; others count as 1). A text too short for the
// positions, month or day 0, month above 12 or day above 31 is invalid.
bool CheckDate(std::string_view text, int format, bool birthDate, int32_t& month, int32_t& day, int32_t& year);
// Asks a date in the caller's format (DATEDIT script or a plain field) until
// it is valid; returns it as MM-DD-YY ("" when empty ones are allowed).
void AskDate(std::string& date, int32_t maxLen, bool showDobCheck, std::string_view prompt, bool birthDate,
             bool allowEmpty);

void ChangeHandle();
void SelectProtocol();
void EditAddress(bool noConfirm);
void AskUserName(std::string_view options);
void AskPhoneNumber(std::string& phone, int32_t maxLen, uint16_t promptText);
void SelectDateFormat();
void ChangePassword();
// The language list of language.ra and the caller's choice.
void ChangeLanguage(bool showFile);

// The name the caller writes messages under for the rest of the call
// ("" when none).
std::string& SubstituteUserName();

void RegisterUserSettingFunctions();

}  // namespace orv
