#include "core/bugreport.h"

namespace orv {

void SetBugReportSystemInfo(std::function<std::optional<BugReportSystemInfo>()>) {}
void SetBugReportSessionInfo(std::function<std::optional<BugReportSessionInfo>()>) {}
std::vector<std::string> BugReportLines(int, std::time_t) { return {}; }
void WriteBugReport(int) {}

}  // namespace orv
