// Access checks: who may read, write or moderate a message area, use a
// group, list, download from or upload to a file area, or choose a language.
//
// Every check judges the user record it is given (and that user's age, 0
// when no birth date was read for a session): nothing reads a program-wide
// user record, so session threads never judge each other's user.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "boarddata/areas.h"
#include "boarddata/users.h"

namespace orv {

struct LanguageRecord;

// The user being judged.
struct AccessSubject {
    const UserRecord& user;
    int age = 0;
};

// False when a required flag is missing or a forbidden flag is set (all
// required flags are tested first, then all forbidden ones).
bool CheckUserFlags(const FlagSet& userFlags, const FlagSet& required, const FlagSet& forbidden);

// Read (or, with read false, write) access; `group` 0 means the user's
// current message group. The group is checked only when checkGroup.
bool CheckMsgAreaAccess(const AccessSubject& who, const MessageAreaRecord& area, bool checkGroup,
                        bool read, uint16_t group);
bool CheckGroupAccess(const AccessSubject& who, const GroupRecord& group);
// `group` 0 means the user's current file group.
bool CheckFileAreaAccess(const AccessSubject& who, const FileAreaRecord& area, bool download,
                         bool checkGroup, bool upload, bool list, uint16_t group);
bool CheckLanguageAccess(const AccessSubject& who, const LanguageRecord& lang);
bool HasAreaSysopAccess(const AccessSubject& who, const MessageAreaRecord& area);
// True when the message is not private, is addressed to the user's name or
// (non-empty) handle regardless of case, or the user has operator access.
bool CanReadMessage(const AccessSubject& who, const MessageAreaRecord& area,
                    std::string_view addressee, bool isPrivate);

// Whether the time hour:minute lies in the window start..end (HH:MM).
// Equal start and end give `equalResult`; "00:00".."23:59" is always open.
// A window whose start and end lie in the same hour is never open.
bool InTimeWindowAt(std::string_view start, std::string_view end, bool equalResult, int hour,
                    int minute);
// The same at the current local time.
bool InTimeWindow(std::string_view start, std::string_view end, bool equalResult);

}  // namespace orv
