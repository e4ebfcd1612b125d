/*
 * Passes questionnaire text on unchanged, without adding a line end.
 */
#include "session/qaoutput.h"

#include "terminal/output.h"

namespace orv {

void QaSessionOutput(std::string_view text) { WriteOutput(text); }

}  // namespace orv
