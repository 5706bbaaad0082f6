// Drag input (drag_input.h).
#include "input/drag_input.h"

#include "editing/selection_set.h"
#include "editing/viewport_sets.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"

namespace drafter {

namespace {

DragRecord g_record{};
DragRecord* g_running = nullptr;
int g_dragActive = 0;
int g_spaceChange = 0;
int g_imageDrawn = 0;
int g_eraseFirst = 0;

int g_firstCall = 0;

// A display that keeps the image replaces the one drawn before with what the callback draws now.
void Draw(DragPointBlock* block) {
    const bool kept = InputDragImageKept() != 0;
    if (kept) InputDragImageBegin();
    if (g_record.drawCallback) g_record.drawCallback(block);
    if (kept) InputDragImageEnd();
    g_imageDrawn = 1;
}

// Drawing the image again where it was drawn erases it (a display that keeps the image takes it away).
void Erase(DragPointBlock* block) {
    if (!g_imageDrawn) return;
    if (InputDragImageKept()) {
        InputDragImageClear();
        g_imageDrawn = 0;
        return;
    }
    DragPointBlock at = *block;
    at.current = block->previous;
    if (g_record.drawCallback) g_record.drawCallback(&at);
    g_imageDrawn = 0;
}

// A new position: with flag 1 the old image goes first and the new one is drawn at the current point,
// which becomes the previous point.
void NewPosition(DragPointBlock* block) {
    if (g_eraseFirst) Erase(block);
    if (!g_eraseFirst) {
        Draw(block);
    } else if (!g_imageDrawn) {
        block->previous = block->current;
        Draw(block);
    }
}

// The event step outside continuation mode: a new position (-6, or 0 for a point the pointer's move gave)
// moves the image and the drag goes on (-6); any other result ends the drag → the result.
int EventStep(int result, DragPointBlock* block) {
    if (result == kDragContinue || (result == 0 && InputPointFromMove())) {
        NewPosition(block);
        return kDragContinue;
    }
    g_dragActive = 0;
    return result;
}

}  // namespace

int DragInput(int flags, DragCallback callback, SelectionSet* selectionSet, DragDrawCallback drawCallback,
              int option) {
    // A drag inside a drag keeps the outer one's record and words.
    const DragRecord outer = g_record;
    DragRecord* const outerRunning = g_running;
    const int outerDrawn = g_imageDrawn;
    const int outerErase = g_eraseFirst;
    const int outerActive = g_dragActive;
    const int outerFirst = g_firstCall;

    g_record = DragRecord{selectionSet,
                          callback,
                          drawCallback,
                          (flags & kDragTakeOption) ? option : 0,
                          0,
                          static_cast<std::int16_t>(flags & kDragFlag8)};
    g_running = &g_record;
    const double elevation = InputSpaceSettings() ? InputSpaceSettings()->elevation : 0.0;
    DragPointBlock block{};
    block.current = Point3(kDragUnsetCoordinate, kDragUnsetCoordinate, elevation);
    block.previous = block.current;
    g_imageDrawn = 0;
    g_eraseFirst = flags & kDragEraseFirst;

    // Each answer says afresh whether its point came from a move of the pointer.
    auto call = [&]() {
        PointInputStateGet().fromMove = 0;
        return callback ? callback(&block) : 0;
    };
    int result = kDragNoInput;
    if (!(InputDragModeSetting() == 2 || (flags & kDragNoFirstCall))) {
        g_firstCall = 1;
        result = call();
        g_firstCall = 0;
    }
    if (result == kDragNoInput) InputDragDisplayStart();
    if (g_dragActive) {
        result = kDragContinue;
    } else {
        while (result == kDragNoInput) result = call();
    }

    int firstPass = 1;
    Viewport* lastViewport = ViewportSetCurrentViewport();
    while (g_dragActive) {
        if (result == kDragContinue) {
            result = call();
            if (result == kDragContinue && (firstPass || g_record.restart)) result = 0;
        }
        g_record.restart = 0;
        firstPass = (result != 0 && result != kDragContinue) ? 1 : 0;
        if (!InputStateGet().continuationMode) {
            if (result == kDragNoInput) {
                result = kDragContinue;
            } else {
                result = EventStep(result, &block);
            }
            continue;
        }
        if (!g_dragActive) break;
        // Only -6 calls the callback again: no input yet waits like a new position, and any other final
        // result ends the drag (else the loop would spin on it without asking the callback).
        if (result == kDragNoInput) result = kDragContinue;
        if (result != 0 && result != kDragContinue) break;
        g_dragActive = 1;
        Viewport* const current = ViewportSetCurrentViewport();
        if (g_spaceChange && current != lastViewport) {
            const int highlighted = selectionSet ? SelSetHighlightCurrentView(selectionSet) : 0;
            if (highlighted || InputDragSpaceRefresh()) g_imageDrawn = 0;
        }
        lastViewport = current;
        if (result == 0) {
            result = kDragContinue;
            NewPosition(&block);
        }
    }
    if (result == kDragContinue) result = 0;
    if (selectionSet) SelSetRewind(selectionSet);
    // The last image goes with the drag: the command draws what it made of the result.
    if (g_imageDrawn && InputDragImageKept()) InputDragImageClear();

    g_record = outer;
    g_running = outerRunning;
    g_imageDrawn = outerDrawn;
    g_eraseFirst = outerErase;
    g_dragActive = outerActive;
    g_firstCall = outerFirst;
    return result;
}

int DragInputFlagged(int flags, DragCallback callback, SelectionSet* selectionSet,
                     DragDrawCallback drawCallback, int option) {
    return DragInput(flags | kDragFlag8, callback, selectionSet, drawCallback, option);
}

int DragInputOption() {
    return g_running ? g_running->option : 0;
}

const DragRecord* DragInputRecord() {
    return g_running;
}

void DragInputRestart() {
    if (g_running) g_running->restart = 1;
}

int& DragInputActiveWord() {
    return g_dragActive;
}

int& DragInputSpaceChangeWord() {
    return g_spaceChange;
}

int DragInputImageDrawn() {
    return g_imageDrawn;
}

int DragInputFirstCall() {
    return g_firstCall;
}

}  // namespace drafter
