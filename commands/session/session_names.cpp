/*
 * Answers the session's name questions: a non-empty drawing name gets 1, menu names get 0, item
 * words go to SysVarCommand with their mode, and a failed open is printed, with a null name shown
 * as empty text.
 */
#include "commands/session/session_names.h"
#include "commands/session/sysvar_command.h"

#include "foundation/format.h"
#include "foundation/message_file.h"

namespace drafter {

namespace {
// (65, 66): the drawing could not be opened.
constexpr int kOpenFailedGroup = 65;
constexpr int kOpenFailedItem = 66;
}  // namespace

int DrawingFileChoose(const char* name, int) {
    return name && *name ? 1 : 0;
}

int MenuNameCheck(const char*) {
    return 0;
}

int NamedItemTest(const char* word, int mode) {
    return SysVarCommand(word, mode);
}

void DrawingOpenFailureReport(const char* name, int, int) {
    ConsolePrint(MsgTextOr(kOpenFailedGroup, kOpenFailedItem, "The drawing %s cannot be opened.\n"),
                 name ? name : "");
}

}  // namespace drafter
