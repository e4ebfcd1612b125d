/*
 * Turns run-time error codes into English texts and maps fatal signals onto the same codes. The
 * number from RunErrorForSignal can go straight into RunErrorText, since each code it returns has
 * an entry in the table.
 */
#include "core/runerror.h"

#include <csignal>

namespace orv {

namespace {
struct ErrorText {
    int code;
    const char* text;
};

constexpr ErrorText kRunErrors[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No More Files"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
    {210, "Object not initialized"},
    {211, "Call to abstract method"},
    {212, "Stream registration error"},
    {213, "Collection index out of range"},
    {214, "Collection overflow error"},
    {215, "Arithmetic overflow error"},
    {216, "General Protection fault"},
};
}  // namespace

std::string RunErrorText(int code) {
    // The codes have wide gaps (6 to 12, 18 to 100), so the table is searched by code, not
    // indexed. Code 7 is not listed and gives "Unknown error, code 7".
    for (const auto& e : kRunErrors)
        if (e.code == code) return e.text;
    return "Unknown error, code " + std::to_string(code);
}

int RunErrorForSignal(int sig, int siCode) {
    switch (sig) {
    case SIGFPE:
        // The siCode default of 0 in the header matches no case here, so a caller that knows only
        // the signal gets 200 for SIGFPE.
        switch (siCode) {
        case FPE_INTDIV: return 200;
        case FPE_INTOVF: return 215;
        // Floating-point and integer division by zero share code 200.
        case FPE_FLTDIV: return 200;
        case FPE_FLTOVF: return 205;
        case FPE_FLTUND: return 206;
        case FPE_FLTINV:
        case FPE_FLTRES:
        case FPE_FLTSUB: return 207;
        default: return 200;   // sent by another process
        }
    case SIGSEGV:
    case SIGBUS: return 216;
    case SIGILL: return 216;
    // abort() raises this signal, so an uncaught C++ exception, which by default ends in abort(),
    // is also reported as 204.
    case SIGABRT: return 204;
    default: return 216;
    }
}

}  // namespace orv
