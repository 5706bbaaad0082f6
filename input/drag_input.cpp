// Drag input, in its least form.
#include "input/drag_input.h"

namespace drafter {

namespace {
int g_option = 0;
int g_dragActive = 0;
}  // namespace

int DragInput(int flags, DragCallback callback, SelectionSet*, DragDrawCallback, int option) {
    const int oldOption = g_option;
    g_option = (flags & kDragTakeOption) ? option : 0;
    DragPointBlock block{};
    int result = kDragNoInput;
    if (callback) {
        do {
            result = callback(&block);
            block.previous = block.current;
        } while (result == kDragNoInput || result == kDragContinue);
    }
    g_option = oldOption;
    return result;
}

int DragInputOption() {
    return g_option;
}

int& DragInputActiveWord() {
    return g_dragActive;
}

}  // namespace drafter
