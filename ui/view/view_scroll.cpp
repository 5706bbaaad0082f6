// The drawing view's scroll bars (view_scroll.h).
#include "ui/view/view_scroll.h"

#include <algorithm>
#include <cmath>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "app/frame_commands.h"
#include "app/view_access.h"
#include "commands/view/view_changes.h"
#include "devices/command_queue.h"
#include "display/display_list.h"
#include "display/viewport.h"
#include "geometry/tolerance.h"
#include "geometry/view_geometry.h"
#include "geometry/view_services.h"

namespace drafter {

namespace {

ViewScrollState g_state;
ScrollBarAccess* g_bars[2] = {nullptr, nullptr};
int g_syncRunning = 0;

ScrollBarAccess* BarOf(int bar) {
    return g_bars[bar ? 1 : 0];
}

// The end of one scroll: the step and the repeat count cleared, the next message records the start.
void ScrollEnd() {
    g_state.step = 0;
    g_state.repeat = 0;
    g_state.firstMessage = 1;
}

void PanRest() {
    g_state.pan[0] = g_state.pan[1] = g_state.pan[2] = ScrollPanRest;
}

// The end-of-scroll message: a single click pans by a fraction of the view, a drag or repeated clicks by
// the thumb's distance; a pan left over goes to the editor as the scroll pan command.
//
// No bitmap display window exists on this host (the view paints its raster driver's image of the drawing),
// so the branches that would shift such a window's rectangle or pan its display object are never taken:
// every pan goes through the command.
void ScrollEndMessage() {
    const int bar = g_state.bar ? 1 : 0;
    if (g_state.repeat == 1) {
        double fraction = ScrollIsPage(g_state.lastCode) ? ScrollPageFraction : ScrollLineFraction;
        if (ScrollIsForward(g_state.lastCode)) fraction = -fraction;
        ThumbPanView view{};
        (void)ThumbPanViewGet(&view);
        if (bar == kScrollBarHorizontal)
            g_state.pan[0] += view.width * fraction;
        else
            g_state.pan[1] -= view.height * fraction;
    } else if (g_state.newPosition == g_state.startPosition) {
        g_state.pan[bar] = ScrollPanRest;
    } else {
        g_state.pan[bar] = ViewThumbPan();
    }
    // Nothing to pan along the scrolled bar: no command. The scroll ends either way, so that the next one
    // records its own start.
    if (g_state.pan[bar] != 0.0) {
        if (MsgCommandSend()) {
            g_state.panInProgress = 1;
        } else {
            // The command text could not go out: no pan is outstanding, nothing is kept for later.
            PanRest();
        }
    }
    ScrollEnd();
}

}  // namespace

// ---- The bars and the state
// --------------------------------------------------------------------------------

void ScrollBarsAttach(ScrollBarAccess* horizontal, ScrollBarAccess* vertical) {
    g_bars[0] = horizontal;
    g_bars[1] = vertical;
    const int shown = g_state.barsShown;
    ViewScrollReset();
    g_state.barsShown = shown;
}

ScrollBarAccess* ScrollBarGet(int bar) {
    return BarOf(bar);
}

ViewScrollState& ViewScrollStateGet() {
    return g_state;
}

void ViewScrollReset() {
    g_state = ViewScrollState{};
    PanRest();
    g_syncRunning = 0;
}

int ScrollIsPage(int code) {
    return code == kScrollCodePageBack || code == kScrollCodePageForward ? 1 : 0;
}

int ScrollIsForward(int code) {
    return code == kScrollCodeLineForward || code == kScrollCodePageForward ? 1 : 0;
}

int ScrollIsBack(int code) {
    return code == kScrollCodeLineBack || code == kScrollCodePageBack ? 1 : 0;
}

// ---- Operations ------------------------------------------------------------------------------------------

void ScrollBarsInit() {
    for (ScrollBarAccess* bar : g_bars) {
        if (!bar) continue;
        bar->RangeSet(kScrollRangeMinimum, kScrollRangeMaximum, false);
        bar->PositionSet(kScrollRestPosition, false);
    }
}

void ScrollBarsShow(int show) {
    g_state.barsShown = show;
    for (ScrollBarAccess* bar : g_bars)
        if (bar) bar->Show(show != 0);
}

int ViewScrollAllowed() {
    return CurrentViewportGet() ? 1 : 0;
}

// A pan command is outstanding while its text waits in the queue or the editor is busy (it may be running
// it). Once the editor is idle with nothing queued, the command was refused or its text cancelled: it will
// never come, and the bars would stay deaf for good.
static int PanOutstanding() {
    return CommandQueuePending() || CommandEditorBusy() ? 1 : 0;
}

void ViewScroll(int code, int position, int bar) {
    bar = bar ? 1 : 0;
    if (g_state.panInProgress && !PanOutstanding()) {
        PanRest();
        g_state.panInProgress = 0;
    }
    if (g_state.panInProgress || !ViewScrollAllowed() || !BarOf(bar)) return;
    ScrollBarAccess* const scrolled = BarOf(bar);
    switch (code) {
        case kScrollCodeLineBack:
        case kScrollCodeLineForward:
        case kScrollCodePageBack:
        case kScrollCodePageForward: {
            ++g_state.repeat;
            g_state.step = g_state.repeat * kScrollStepUnit;
            const int minimum = scrolled->Minimum(), maximum = scrolled->Maximum();
            int at = scrolled->Position();
            if (g_state.firstMessage) {
                g_state.startPosition = static_cast<std::uint16_t>(at);
                g_state.firstMessage = 0;
            }
            const int by = g_state.step * (ScrollIsPage(code) ? kScrollPageSteps : 1);
            at = ScrollIsBack(code) ? at - by : at + by;
            at = std::clamp(at, minimum, maximum);
            // The first message only records the start: a single click moves no thumb.
            if (g_state.repeat > 1) scrolled->PositionSet(at, true);
            g_state.bar = bar;
            g_state.newPosition = static_cast<std::uint16_t>(at);
            g_state.lastCode = code;
            break;
        }
        case kScrollCodeThumbPosition:
            g_state.bar = bar;
            break;
        case kScrollCodeThumbTrack:
            if (g_state.firstMessage) {
                g_state.startPosition = static_cast<std::uint16_t>(scrolled->Position());
                g_state.firstMessage = 0;
            }
            g_state.bar = bar;
            g_state.newPosition = static_cast<std::uint16_t>(position);
            g_state.lastCode = g_state.startPosition < g_state.newPosition ? 1 : 0;
            break;
        case kScrollCodeEnd:
            ScrollEndMessage();
            break;
        default:
            break;
    }
}

void ViewOnHScroll(int code, int position) {
    ViewScroll(code, position, kScrollBarHorizontal);
}

void ViewOnVScroll(int code, int position) {
    ViewScroll(code, position, kScrollBarVertical);
}

// ---- The thumb's pan -------------------------------------------------------------------------------------

double ThumbPanOf(const ThumbPanView& view, int bar, int forward, int position) {
    double a, b, p, q, v;
    if (bar == kScrollBarHorizontal) {
        const double c = view.centreX * ScrollScale;
        a = -(view.windowRight + c);
        b = c - view.windowLeft;
        p = -view.extentsMaxX;
        q = -view.extentsMinX;
        v = view.width;
    } else {
        const double c = view.centreY * ScrollScale;
        a = view.windowBottom - c;
        b = c + view.windowTop;
        p = view.extentsMinY;
        q = view.extentsMaxY;
        v = view.height;
    }
    const double d1 = a - p, d2 = q - b, s = b - a;
    const double base = std::fabs(std::fabs(s) - v) *
                        (static_cast<double>(position) / (kScrollRangeMaximum - kScrollRangeMinimum));
    const bool d1p = d1 > 0.0, d2p = d2 > 0.0;
    const double eitherEnd = v < s ? base + d2 : base - d1;
    double result;
    if (forward) {
        if (!d1p && !d2p)
            result = base + d2;
        else if (d1p && !d2p)
            result = 0.0;
        else if (d1p && d2p)
            result = base - d1;
        else
            result = eitherEnd;
    } else {
        if (!d1p && !d2p)
            result = base + d2;
        else if (d1p && !d2p)
            result = eitherEnd;
        else if (!d1p && d2p)
            result = 0.0;
        else
            result = base - d1;
    }
    // Forward on the horizontal bar and back on the vertical one pan towards negative values; the other two
    // towards positive ones.
    const bool negative = (bar == kScrollBarHorizontal) == (forward != 0);
    if (negative) return result > 0.0 ? -result : result;
    return result < 0.0 ? -result : result;
}

int ThumbPanViewGet(ThumbPanView* out) {
    *out = ThumbPanView{};
    Viewport* const viewport = CurrentViewportGet();
    if (!viewport) return 0;
    out->height = viewport->viewHeight();
    out->width = out->height * viewport->aspectRatio();
    out->centreX = viewport->viewCentreX;
    out->centreY = viewport->viewCentreY;
    SpaceBounds bounds{};
    SpaceBoundsGet(OverallPaperViewCurrent() ? 1 : 0, &bounds);
    ViewWindowExtents(&out->windowLeft, &out->windowRight, &out->windowBottom, &out->windowTop);
    if (bounds.extentsMin.x <= bounds.extentsMax.x && bounds.extentsMin.y <= bounds.extentsMax.y) {
        out->extentsMinX = bounds.extentsMin.x;
        out->extentsMaxX = bounds.extentsMax.x;
        out->extentsMinY = bounds.extentsMin.y;
        out->extentsMaxY = bounds.extentsMax.y;
    } else {
        // Nothing drawn: the extents are the empty box (its ends at +-1e20), which would pan the view out of
        // all reach; the scroll window stands in for them.
        out->extentsMinX = out->windowLeft;
        out->extentsMaxX = out->windowRight;
        out->extentsMinY = out->windowBottom;
        out->extentsMaxY = out->windowTop;
    }
    return 1;
}

double ViewThumbPan() {
    ThumbPanView view{};
    if (!ThumbPanViewGet(&view)) return ScrollPanRest;
    return ThumbPanOf(view, g_state.bar, ScrollIsForward(g_state.lastCode), g_state.newPosition);
}

// ---- The pan ---------------------------------------------------------------------------------------------

void ViewPanApply() {
    if (ViewScrollAllowed()) {
        // A viewport of the layout is current: the pan works on the overall viewport.
        const int switched = ViewLayoutIsModelOnly() ? 0 : 1;
        if (switched) OverallViewportRaise();
        // The accumulators are view units: the same displacement in the drawing's coordinates is the
        // difference of the two points the view shows there.
        Point3 origin{0, 0, 0}, moved{0, 0, 0};
        if (PointFromScreenIfView(0.0, 0.0, &origin) &&
            PointFromScreenIfView(g_state.pan[0], g_state.pan[1], &moved)) {
            const double displacement[3] = {moved.x - origin.x, moved.y - origin.y, moved.z - origin.z};
            (void)PanByDisplacement(displacement);
        }
        Viewport* const current = CurrentViewportGet();
        if (switched && current && current->next) {
            NextViewportRaise();
            RegenAllViewports();
        }
    }
    // The scroll is over in every case: a pan that could not run is dropped, the bars serve again.
    PanRest();
    g_state.panInProgress = 0;
}

int ScrollPanCommand(const char* /*argument*/) {
    ViewPanApply();
    return kCommandDone;
}

void ScrollPanCommandInstall() {
    (void)CommandHandlerSet(kCmdScrollpan, &ScrollPanCommand);
}

// ---- The thumbs follow the view
// ----------------------------------------------------------------------------

int ScrollBarsSync() {
    if (g_syncRunning || !ViewScrollAllowed() || !g_bars[0] || !g_bars[1]) return 0;
    g_syncRunning = 1;
    ScrollWindowRecord record{};
    for (int bar = 0; bar < 2; ++bar) {
        // Past the lower end of the drawing the thumb goes to the maximum.
        record.bars[bar].firstPosition = g_bars[bar]->Maximum();
        record.bars[bar].minimum = g_bars[bar]->Minimum();
        record.bars[bar].maximum = g_bars[bar]->Maximum();
        record.bars[bar].position = g_bars[bar]->Position();
    }
    for (int bar = 0; bar < 2; ++bar) g_bars[bar]->PositionSet(ScrollThumbPosition(&record, bar), true);
    g_syncRunning = 0;
    return 1;
}

}  // namespace drafter
