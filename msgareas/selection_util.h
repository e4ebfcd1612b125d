// Shared helpers of the area-selection files: who may use an area or a
// group, and the area and group files read whole.
#pragma once

#include <cstdint>
#include <vector>

#include "boarddata/areas.h"
#include "boarddata/users.h"

namespace orv::selection {

int CallerAge(const UserRecord& u);
// `group` 0: the caller's current group (checked only with sameGroup).
bool MayUseMessageArea(const UserRecord& u, const MessageAreaRecord& a, bool sameGroup, uint16_t group);
bool MayUseFileArea(const UserRecord& u, const FileAreaRecord& a, bool sameGroup, uint16_t group);
bool MayUseGroup(const UserRecord& u, const GroupRecord& g);

std::vector<MessageAreaRecord> MessageAreas();
std::vector<FileAreaRecord> FileAreas();
std::vector<GroupRecord> Groups(bool isMessage);

}  // namespace orv::selection
