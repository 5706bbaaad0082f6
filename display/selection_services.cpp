// The display's services to object selection (selection_services.h).
#include "display/selection_services.h"

#include <cstdint>

#include "display/display_services.h"
#include "display/highlight_control.h"
#include "display/viewport.h"
#include "input/input_services.h"

namespace drafter {

namespace {

// Gives out the address of the shared set, not a copy, so whatever selection changes through it is
// seen by other users of PreviousSet.
SelectionSet* Previous() {
    return &PreviousSet;
}
SelectionSet* Highlighted() {
    return &HighlightSet;
}
SelectionSet* Spare() {
    return &SpareSet;
}
int Highlighting() {
    return HighlightSetting() ? 1 : 0;
}
// The virtual pixels of one screen pixel: the larger of the two directions.
double VirtualPerScreen() {
    const Viewport* v = CurrentViewport;
    if (!v) return 1.0;
    // A scale of 0.25 screen pixels per virtual pixel gives 4 here; a scale of zero or below
    // counts as 1, which also keeps the division defined.
    const double x = v->screenPerVirtualX > 0 ? 1.0 / v->screenPerVirtualX : 1.0;
    const double y = v->screenPerVirtualY > 0 ? 1.0 / v->screenPerVirtualY : 1.0;
    return x > y ? x : y;
}
// Fills x0, y0, x1, y1 in virtual pixels, both ends inclusive; without a current viewport it
// answers 0 and leaves box untouched.
int ViewportBox(std::int32_t box[4]) {
    const Viewport* v = CurrentViewport;
    if (!v) return 0;
    box[0] = v->windowPixelX0;
    box[1] = v->windowPixelY0;
    box[2] = v->windowPixelX1;
    box[3] = v->windowPixelY1;
    return 1;
}

}  // namespace

void SelectionServicesInstall() {
    // Value-initialised, so an entry not assigned below stays null.
    InputSelectionServices selection{};
    selection.highlightControl = &HighlightControl;
    selection.previousSet = &Previous;
    selection.highlightSet = &Highlighted;
    selection.spareSet = &Spare;
    selection.highlighting = &Highlighting;
    selection.virtualPerScreenPixel = &VirtualPerScreen;
    selection.viewportVirtualBox = &ViewportBox;
    InputSelectionServicesSet(selection);
}

}  // namespace drafter
