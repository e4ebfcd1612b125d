// Translation of the board's DOS-style names to Linux paths.
//
// Configuration files hold names such as "C:\RA\MSGBASE\messages.ra". A name
// is used with '\' read as '/'. A drive prefix "X:" maps to the directory in
// the environment variable ORVANE_DRIVE_X when it is set; otherwise the
// prefix is dropped. When a component does not exist as written, it is
// looked up in its directory without regard to letter case and the first
// match is used; a component that does not exist at all keeps its spelling
// (so new files get the name as the code spells it).
#pragma once

#include <string>
#include <string_view>

namespace orv::platform {

// The Linux path for a DOS-style name. Never fails: parts that cannot be
// resolved are kept as written. A name found by the case-insensitive lookup
// is remembered (the lookup scans directories) and used while it exists.
std::string HostPath(std::string_view dosName);

// The same translation without the case-insensitive lookup: separators and
// the drive prefix only.
std::string HostPathLiteral(std::string_view dosName);

// The directory part of a Linux path ("" when it has none, "/" for the root).
std::string HostDirOf(std::string_view hostPath);

}  // namespace orv::platform
