// The parent window of the programmable dialogs (dialog_parent.h).
#include "ui/framework/dialog_parent.h"

#include <QPointer>
#include <QWidget>

namespace drafter {

namespace {

QPointer<QWidget> g_parent;

}  // namespace

void ProgrammableDialogParentSet(QWidget* window) {
    g_parent = window;
}

QWidget* ProgrammableDialogParent() {
    return g_parent.data();
}

}  // namespace drafter
