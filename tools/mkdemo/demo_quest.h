// The demo board's questionnaires: the start questionnaire that every call
// runs (with an included survey), the yes/no bar and a display file.
#pragma once

#include <string>

namespace orv {

// Writes them into the text file directory `textDir` (with its separator).
bool WriteDemoQuestionnaires(const std::string& textDir, std::string* error);

}  // namespace orv
