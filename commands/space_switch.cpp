// The switches between the paper layout and model space, in their least form.
#include "commands/space_switch.h"

#include "commands/distance_angle_text.h"

#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace drafter {

namespace {

constexpr int kMsgNotInPaperLayout = 4;

}  // namespace

int PaperLayoutSwitch() {
    return 0;
}

int ModelSpaceSwitch() {
    if (InputShouldEchoPrompts())
        MessagePrint(MsgTextOr(kSpaceGroup, kMsgNotInPaperLayout, "The paper layout is not active.\n"));
    return 0;
}

void SpaceSwitchServicesInstall() {
    InputCommandServices services{};
    services.paperLayoutSwitch = &PaperLayoutSwitch;
    services.modelSpaceSwitch = &ModelSpaceSwitch;
    // A viewport change the input makes is undone with the viewport list the undo log records.
    services.undoRecordViewportList = &UndoRecordViewportList;
    // Typed distances in the drawing's units, feet and inches, fractions and suffixes.
    services.parseDistanceText = &ParseDistanceTextHook;
    InputCommandServicesSet(services);
}

}  // namespace drafter
