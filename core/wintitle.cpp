/*
 * Sets the terminal's title and later puts the earlier one back: the first SetWindowTitle saves
 * the current title under a mutex, further calls keep that copy, and RestoreWindowTitle uses it
 * up.
 */
#include "core/wintitle.h"

#include <mutex>
#include <string>

#include "platform/console.h"

namespace orv {

namespace {
std::mutex g_titleMutex;
bool g_titleSaved = false;
std::string g_savedTitle;
}  // namespace

void SetWindowTitle(std::string_view title) {
    auto& con = platform::Console::Instance();
    {
        std::lock_guard<std::mutex> g(g_titleMutex);
        if (!g_titleSaved) {
            g_savedTitle = con.Title();
            g_titleSaved = true;
        }
    }
    // the terminal's title field holds at most 60 characters here
    con.SetTitle(std::string(title.substr(0, 60)));
}

void RestoreWindowTitle() {
    std::string t;
    {
        std::lock_guard<std::mutex> g(g_titleMutex);
        if (!g_titleSaved) return;
        t = g_savedTitle;
        // A second restore now returns early, and the next SetWindowTitle saves afresh.
        g_titleSaved = false;
        g_savedTitle.clear();
    }
    platform::Console::Instance().SetTitle(t);
}

}  // namespace orv
