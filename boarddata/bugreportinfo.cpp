/*
 * Registers a callback that copies four configuration strings into the report's system details; it
 * reads the global record when it is called, not when it is installed.
 */
#include "boarddata/bugreportinfo.h"

#include "boarddata/config.h"
#include "core/bugreport.h"

namespace orv {

void InstallBoardBugReportInfo() {
    SetBugReportSystemInfo([]() -> std::optional<BugReportSystemInfo> {
        const ConfigRecord& cfg = GlobalConfigRecord();
        BugReportSystemInfo info;
        info.SystemName = cfg.SystemName();
        info.Sysop = cfg.SysopName();
        info.Location = cfg.Location();
        info.SystemPath = cfg.SystemDir();
        return info;
    });
}

}  // namespace orv
