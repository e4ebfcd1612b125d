// The checks an uploaded file passes before it enters a file area: the
// names refused by badfiles.ctl, the duplicate check over the areas that
// take part in it, and the virus scan with its failure action.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boarddata/areas.h"

namespace orv {

// File area attribute bits (offset 45) the upload checks read.
inline constexpr unsigned kAreaDupCheckBit = 1;  // the area takes part in duplicate checks
inline constexpr unsigned kAreaScanBit = 7;      // uploads into the area are scanned

// A name listed in badfiles.ctl, or a duplicate: the caller is told and
// the name refused (false).
bool CheckBadFiles(std::string_view name);
// True when the name (its extension left out when the configuration says
// so) is already in a file database of an area that takes part in
// duplicate checks.
bool CheckDuplicateFile(std::string_view name);

// Scans the received files of an upload into `area` when the area asks for
// it; each file lies in the area's directory.
void ScanUpload(const FileAreaRecord& area);
// What happens to a file that failed the scan, by the configured actions.
void FailedScanAction(const FileAreaRecord& area, int32_t areaNumber, const std::string& fullName);

}  // namespace orv
