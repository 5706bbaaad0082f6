// The window side's colour chooser: the chooser model (app/colour_chooser.h) shown in a modal Qt dialog.
// The role list, the red, green and blue fields and scroll bars, the reset button, the alternate-colours
// box, OK and Cancel are Qt controls; the 16 basic colour buttons, the role labels and the preview are
// painted at the places the model measured. Every control hands its message to ColourChooserProc and then
// shows the model again.
//
//     ColourChooserHostSet(&ColourChooserQtHost);   // the window host's start-up
#pragma once

class QWidget;

namespace drafter {

struct ColourChooserDialog;

// Runs the initialised chooser in a modal dialog over the programmable dialogs' parent → 1 for OK, 0 for
// cancel (a window closed counts as Cancel).
int ColourChooserQtHost(ColourChooserDialog* dialog);

// The object names of the dialog's controls (tests find them by these): fields and bars "field117" ..
// "field119", "bar113", "bar115", "bar116"; "roles", "swatches", "preview", "reset", "toggle", "ok",
// "cancel". The dialog itself is "colour_chooser".
inline constexpr const char* kColourChooserObjectName = "colour_chooser";

}  // namespace drafter
