#include "session/qaoutput.h"

namespace orv {

// The session output joins here once the terminal layer is linked in.
void QaSessionOutput(std::string_view) {}

}  // namespace orv
