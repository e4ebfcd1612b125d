#include "core/fatal.h"

#include <cstdlib>

namespace orv {

void InitFatalHandler() {}
void FatalExitProc() {}
void RunError(int code) { std::exit(code); }
int PendingRunError() { return 0; }
void SetPendingRunError(int, const void*) {}
void ShowCriticalError(std::string) {}
void WriteFatalLine(const std::string&) {}
void SetFatalLineProc(std::function<void(const std::string&)>) {}

}  // namespace orv
