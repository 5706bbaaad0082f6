// The parent window of the programmable dialogs: the main frame, set when the drawing view is made (the
// frame exists by then). The window side's dialog windows take it as their parent so that they stay over
// the frame and centre on it; null (no frame yet, or the frame gone) makes top-level dialogs.
//
//     ProgrammableDialogParentSet(AppMainFrame());   // the drawing view's creation
//     auto* dialog = new QDialog(ProgrammableDialogParent());
#pragma once

class QWidget;

namespace drafter {

// Records the parent (null: none). The window is watched: once it is destroyed the parent reads null.
void ProgrammableDialogParentSet(QWidget* window);
QWidget* ProgrammableDialogParent();

}  // namespace drafter
