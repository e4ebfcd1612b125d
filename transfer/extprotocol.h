// External protocols: the records of protocol.ra that the board does not
// implement itself, run as programs. A control file tells the program what
// to send or where to receive, the command comes from the record, and the
// program's log tells afterwards which files went through: sent files are
// logged, credited and untagged; received files are moved into the upload
// directory and listed for the upload checks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boarddata/lookups.h"

namespace orv {

// `uploadDir` is where a receive goes; the program may name only files
// inside it in its log. files and kbytes count the files sent.
void RunExternalProtocol(const ProtocolRecord& protocol, bool download, bool addFileId, std::string_view uploadDir,
                         int32_t& kbytes, int32_t& files);

// The control file (nothing when the record names none).
void WriteProtocolControl(const ProtocolRecord& protocol, bool download, bool addFileId, std::string_view uploadDir);
// Reads the program's log.
void ProcessProtocolLog(const ProtocolRecord& protocol, bool download, std::string_view uploadDir,
                        int32_t& kbytes, int32_t& files);
void EraseProtocolLog(const ProtocolRecord& protocol);
void EraseControlFile(const ProtocolRecord& protocol);

// The command line: the download command without its first '#', or the
// upload command with its first '#' replaced by the upload directory (as
// one word, whatever it holds).
std::string ExternalProtocolCommand(const ProtocolRecord& protocol, bool download, std::string_view uploadDir);

}  // namespace orv
