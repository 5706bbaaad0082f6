#include "display/undo_display.h"

namespace drafter {

int UndoDisplayLayoutMode() {
    return 0;
}

int UndoDisplayViewportCount() {
    return 0;
}

UndoDisplayHooks UndoDisplayLeastHooks() {
    UndoDisplayHooks hooks;
    hooks.layoutMode = &UndoDisplayLayoutMode;
    hooks.viewportCount = &UndoDisplayViewportCount;
    return hooks;
}

}  // namespace drafter
