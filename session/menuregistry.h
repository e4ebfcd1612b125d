// The registry of menu functions: every numbered menu function a caller can
// reach (0 to 255) is found here by its number.
//
// A library above the session engine (message areas, file areas,
// transfers, internet clients) registers the functions it carries from a
// registration routine of its own, for example
//     void RegisterMessageAreaFunctions() {
//         RegisterMenuFunction(23, [](const std::string& data) { ReadMessages(data, 0); return '\0'; });
//         ...
//     }
// which the node program calls once at start-up. (Static initialisers are
// not used: a static library's object that nothing names would be left out
// of the program, and its functions with it.)
//
// The executor looks a number up and calls its handler with the option data
// that is left after the options every function shares ("/NS", "/K=") are
// taken out. A handler's result is the executor's result character (#0 for
// all but a display interrupted by a hot key). A number nobody registered
// does nothing and gives #0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

using MenuFunctionHandler = std::function<char(const std::string& data)>;

// Registers (or replaces) the handler of a function number.
void RegisterMenuFunction(uint8_t number, MenuFunctionHandler handler);
// Removes a number's handler (tests).
void UnregisterMenuFunction(uint8_t number);
// The handler of a number, or nullptr.
const MenuFunctionHandler* FindMenuFunction(uint8_t number);

}  // namespace orv
