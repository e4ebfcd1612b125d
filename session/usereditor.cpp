#include "session/usereditor.h"

namespace orv {

bool EditUser(bool /*full*/) { return false; }

}  // namespace orv
