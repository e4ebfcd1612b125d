// The message-area functions of the menus, registered with the menu
// executor: 22 mailbox check, 23 read, 24 scan, 25 list, 26 delete, 27 post, 28 combined areas,
// 43 area list, 49 area selection. Called once per
// call: the call's marked list and reader switches start afresh.
#pragma once

namespace orv {

void RegisterMessageAreaFunctions();

}  // namespace orv
