#include "demo_quest.h"

#include <fstream>
#include <string>
#include <vector>

#include "demofile.h"

namespace orv {

namespace {

// A script or display file of CR LF lines.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines, std::string* error) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return WriteDemoFile(path, text, error);
}

}  // namespace

bool WriteDemoQuestionnaires(const std::string& textDir, std::string* error) {
    // The start questionnaire of every call: a greeting, and for a caller
    // who has not answered it yet (user flag D8 clear) the survey, an
    // included file whose answers are kept in welcome.asw in the system
    // directory; then the version screen, and the node goes on with its
    // main menu.
    const std::vector<std::string> welcome = {
        "; The start questionnaire of every call on the demo board.",
        "; The caller's full name (the ^F A macro) goes into variable 1.",
        "ASSIGN 1 \x06" "A",
        "DISPLAY \"|`A14:Hello, `A15:\" 1",
        "DISPLAY \"`A14:, and welcome to the Orvane demo board!|`A7:\"",
        "GETFLAG 2 D8",
        "IF 2 = NO",
        "  DISPLAYFILE DEMOINFO",
        "  INCLUDEQA survey",
        "  POSTINFO",
        "  COMMIT",
        "  SETFLAG D8 ON",
        "  DISPLAY \"|`A10:Thank you, your answers are kept.|`A7:\"",
        "  MENUCMD 8",
        "ENDIF",
    };
    const std::vector<std::string> survey = {
        "; Three questions of the start questionnaire; each answer becomes a",
        "; line of the answers file.",
        "DISPLAY \"`A10:Where did you hear of this board? `A15:\"",
        "ASK 40 3",
        "OUTPUTANSWER \"Heard of us: \" 3",
        "DISPLAY \"`A10:Do you run a board of your own (Y/N)? `A15:\"",
        "GETCHOICE YN 4",
        "IF 4 = Y",
        "  DISPLAY \"`A10:What is it called? `A15:\"",
        "  ASK 30 5",
        "  OUTPUTANSWER \"Own board: \" 5",
        "ELSE",
        "  OUTPUTANSWER \"No board of their own\"",
        "ENDIF",
        "DISPLAY \"`A10:How many stars would you give us (1-5)? `A15:\"",
        "GETCHOICE 12345 6",
        "ASSIGN 7 0",
        "DISPLAY \"`A14:\"",
        "WHILE 7~ < #6 DO",
        "  INC 7",
        "  DISPLAY \"*\"",
        "ENDWHILE",
        "DISPLAY \"`A7:|\"",
        "OUTPUTANSWER \"Stars: \" 6",
    };
    // The yes/no question on ANSI and AVATAR terminals: a highlighted bar
    // that the cursor keys move; Y, N or Enter answer. Parameter 1 is the
    // default (YES or NO); the result is the answer.
    const std::vector<std::string> yesno = {
        "; The yes/no bar. Parameter 1: the default answer; result: YES or NO.",
        "GETPARAMETER 1 1",
        "PUSHX 1",
        ":draw",
        "POPX 1",
        "IF 1 = YES",
        "DISPLAY \"`A31: Yes `A7: `A7: No `A7:\"",
        "ELSE",
        "DISPLAY \"`A7: Yes `A7: `A31: No `A7:\"",
        "ENDIF",
        "GETARROWKEY 2",
        "IF 2 = Y",
        "ASSIGN 1 YES",
        "GOTO done",
        "ENDIF",
        "IF 2 = N",
        "ASSIGN 1 NO",
        "GOTO done",
        "ENDIF",
        "IF 2 = |",
        "GOTO done",
        "ENDIF",
        "IF 2 = LEFT",
        "GOSUB flip",
        "ENDIF",
        "IF 2 = RIGHT",
        "GOSUB flip",
        "ENDIF",
        "GOTO draw",
        ":flip",
        "IF 1 = YES",
        "ASSIGN 1 NO",
        "ELSE",
        "ASSIGN 1 YES",
        "ENDIF",
        "RETURN",
        ":done",
        "POPX 1",
        "DISPLAY \"`A7:          \"",
        "POPX 1",
        "IF 1 = YES",
        "DISPLAY \"Yes|\"",
        "ELSE",
        "DISPLAY \"No|\"",
        "ENDIF",
        "SETRESULTVAR 1",
    };
    const std::vector<std::string> info = {
        "This call runs the board's start questionnaire, the script",
        "text/welcome.q-a. It asks you three questions once; your answers are kept in",
        "welcome.asw in the board's system directory.",
        "",
    };
    return WriteLines(textDir + "welcome.q-a", welcome, error) && WriteLines(textDir + "survey.q-a", survey, error) &&
           WriteLines(textDir + "yesno.q-a", yesno, error) && WriteLines(textDir + "demoinfo.asc", info, error);
}

}  // namespace orv
