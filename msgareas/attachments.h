// Files attached to messages: a directory of its own below the board's
// attach directory for each new message's files, the caller's upload into
// it, and the reader's attachment key (list, download, erase).
//
// A message's subject names its attachment directory. It is honoured only
// when it is a directory directly inside the attach directory, so a
// message that arrived from elsewhere with the attribute set cannot offer
// or erase files of any other directory.
#pragma once

#include <string>
#include <string_view>

#include "boarddata/areas.h"
#include "boarddata/msgbase.h"

namespace orv {

// A new directory below the attach directory (named by date and hour, with
// the first free number); "" when none could be made.
std::string CreateAttachDir();

// Whether `dir` is an existing directory directly inside the attach
// directory (compared as real paths).
bool IsAttachDir(std::string_view dir);

// Message entry's attachment stage: a directory is made and the caller's
// files received into it. True with `subject` set to the directory when
// files came; otherwise the caller is told and nothing is attached.
bool ReceiveAttachments(std::string& subject);

// The reader's attachment key for the message `msg` (open, header read).
void ShowAttachedFiles(MsgBaseObj& msg, const MessageAreaRecord& area);

}  // namespace orv
