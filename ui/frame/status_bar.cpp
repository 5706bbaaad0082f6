// The status bar's layouts and its progress bar.
#include "ui/frame/status_bar.h"

#include <algorithm>
#include <new>

#include "app/application.h"
#include "foundation/message_file.h"
#include "ui/framework/app_window_services.h"

namespace drafter {

namespace {

// Lays out and paints a row of panes, and a progress bar that takes the place of the second pane.
// StatusBarSetText replaces the panes and starts progress mode, StatusProgressSet moves the
// progress of the bar registered as the main one, and StatusProgressEnd leaves the mode again.
// Layout is plain rectangle arithmetic; drawing goes through the painter the caller passes. The
// last functions turn state codes into actions on the first text window and classify session
// states.
StatusBarEx* g_main = nullptr;

// Invalidates and updates the bar through its window (none: nothing).
void Repaint(StatusBarEx& bar) {
    if (!bar.host) return;
    bar.host->Invalidate(bar.client);
    bar.host->Update();
}

}  // namespace

// ---- The progress bar
// --------------------------------------------------------------------------------------

int ProgressBarSetPos(StatusProgressBar& bar, int position, int redraw) {
    // A negative position is a step forward, not a place: at 30, passing -5 gives 35. A result
    // outside the range leaves the bar unchanged.
    const int next = position < 0 ? bar.position - position : position;
    if (next < bar.minimum || next > bar.maximum) return -1;
    bar.position = next;
    if (redraw && bar.host) {
        bar.host->Invalidate(bar.client);
        bar.host->Update();
    }
    return next;
}

int ProgressBarSetRange(StatusProgressBar& bar, int minimum, int maximum) {
    // A refused range, such as 5 to 5, leaves the previous limits in place.
    if (minimum < 0 || maximum < 0 || maximum <= minimum) return 0;
    bar.minimum = minimum;
    bar.maximum = maximum;
    return 1;
}

RectI ProgressBarDoneRect(const StatusProgressBar& bar) {
    const RectI r = bar.client;
    int steps = bar.maximum - bar.minimum + 1;
    if (steps <= 0) steps = 1;
    const int position = std::min(bar.position, bar.maximum);
    // The steps count both ends of the range, so the division never reaches the full width: for 0
    // to 99 on 100 pixels, position 99 would give 99. The maximum therefore answers the whole
    // rectangle.
    if (position == bar.maximum) return r;
    // Held in 64 bits, because the product with the width or height may not fit an int.
    const long long done = position - bar.minimum;
    const int d = static_cast<int>(done * (r.right - r.left) / steps);
    const int e = static_cast<int>(done * (r.bottom - r.top) / steps);
    switch (bar.direction) {
        case kProgressFromRight:
            return RectI{r.right - d, r.top, r.right, r.bottom};
        case kProgressFromTop:
            return RectI{r.left, r.top, r.right, r.top + e};
        case kProgressFromBottom:
            return RectI{r.left, r.bottom - e, r.right, r.bottom};
        default:
            return RectI{r.left, r.top, r.left + d, r.bottom};
    }
}

int ProgressBarPercent(const StatusProgressBar& bar) {
    // The zero test guards the division, and the product is widened before it is divided.
    return bar.maximum == 0 ? 0 : static_cast<int>(static_cast<long long>(bar.position) * 100 / bar.maximum);
}

void ProgressBarPaint(const StatusProgressBar& bar, PanePainter& painter, int textWidth, int textHeight) {
    const RectI r = bar.client;
    const RectI done = ProgressBarDoneRect(bar);
    // The remaining part: the rest of the client rectangle on the side away from the done part.
    RectI rest = r;
    switch (bar.direction) {
        case kProgressFromRight:
            rest.right = done.left;
            break;
        case kProgressFromTop:
            rest.top = done.bottom;
            break;
        case kProgressFromBottom:
            rest.bottom = done.top;
            break;
        default:
            rest.left = done.right;
            break;
    }
    const std::string text = bar.showPercent ? std::to_string(ProgressBarPercent(bar)) + "%" : std::string();
    // The text's place is worked out from the whole client rectangle and passed to both calls
    // below, so it stays put while the border between the two parts moves and only the colours
    // differ.
    const int x = r.left + (r.right - r.left - textWidth) / 2;
    const int y = r.top + (r.bottom - r.top - textHeight) / 2;
    if (done.right > done.left && done.bottom > done.top)
        painter.TextOpaque(done, x, y, text, bar.doneText, bar.doneBackground);
    if (rest.right > rest.left && rest.bottom > rest.top)
        painter.TextOpaque(rest, x, y, text, bar.restText, bar.restBackground);
}

// ---- The status bar
// ----------------------------------------------------------------------------------------

void StatusProgressEnd(StatusBarEx& bar) {
    // Without progress there is nothing to end and no repaint, so callers may call this first
    // without asking.
    if (!bar.progressMode) return;
    bar.progressMode = 0;
    bar.progress.reset();
    Repaint(bar);
}

int StatusBarSetText(StatusBarEx& bar, const char* text, int minimum, int maximum) {
    StatusProgressEnd(bar);
    for (StatusPane& pane : bar.panes) pane.text.clear();
    bar.panes = {StatusPane{kPaneIdSeparator, kPaneStretch, 0, {}},
                 StatusPane{kStringProgressPane, kPaneStretch, 0, {}}};  // the bar takes the rest
    const std::string shown = text ? text : "";
    // Without a measure function a non-empty text gets a width of just 4.
    const int width = shown.empty() ? 0 : (bar.measure ? bar.measure(shown) : 0) + 4;
    // With the stretch taken from the first pane, the second is the only one left to take the free
    // space.
    bar.panes[0].style &= ~kPaneStretch;
    bar.panes[0].width = width;
    bar.panes[0].text = shown;
    std::unique_ptr<StatusProgressBar> progress(new (std::nothrow) StatusProgressBar);
    // The panes have been replaced by now, but progressMode is still 0, so StatusProgressSet
    // answers -1 for this bar.
    if (!progress) return -1;
    (void)ProgressBarSetRange(*progress, minimum, maximum);
    // Needs the first pane's final width, as the progress bar is placed inside the second pane: a
    // pane from 100 to 300 gives a bar from 102 to 298.
    const std::vector<RectI> rects = StatusBarPaneRects(bar, bar.gap);
    const RectI pane1 = rects.size() > 1 ? rects[1] : RectI{};
    progress->client = RectI{pane1.left + 2, pane1.top + 1, pane1.right - 2, pane1.bottom - 1};
    bar.progress = std::move(progress);
    bar.progressMode = 1;
    bar.panesMode = 1;
    Repaint(bar);
    return 0;
}

int StatusBarNormal(StatusBarEx& bar) {
    // This pane has neither width nor stretch, so StatusBarDoPaint draws no box for it.
    bar.panes = {StatusPane{kPaneIdSeparator, 0, 0, {}}};
    Repaint(bar);
    return 1;
}

void StatusBarMessageModeSet(StatusBarEx& bar, int panesMode) {
    StatusProgressEnd(bar);
    bar.panesMode = panesMode;
    // A non-zero mode leaves the panes as they are.
    if (!panesMode) bar.panes = {StatusPane{kPaneIdSeparator, kPaneStretch, 0, {}}};
}

std::vector<RectI> StatusBarPaneRects(const StatusBarEx& bar, int gap) {
    std::vector<RectI> out;
    const RectI inside = bar.client;
    // One gap is added up front because the loop takes off a gap for each pane, though there is
    // one fewer between them. With 200 pixels, gap 2 and panes of 50 and 0, 202 - 56 - 6 leaves
    // 140; the second box then runs from 56 to 200.
    int free = gap + inside.right - inside.left;
    for (const StatusPane& pane : bar.panes) free -= gap + pane.width + 4;
    bool stretched = false;
    int left = inside.left;
    for (const StatusPane& pane : bar.panes) {
        int width = pane.width;
        if ((pane.style & kPaneStretch) && !stretched) {
            // Only the first stretching pane gets the space. When there is too little, it keeps
            // its own width and the row runs past the right edge.
            width += std::max(free, 0);
            stretched = true;
        }
        const RectI r{left, inside.top, left + width + 4, inside.bottom};
        out.push_back(r);
        left = r.right + gap;
    }
    return out;
}

std::vector<RectI> StatusBarDoPaint(const StatusBarEx& bar, StatusBarPainter& painter, const RectI& inside,
                                    int gap, int rightBorder, const RectI& clip) {
    RectI r = inside;
    if (bar.panes.size() == 1) {
        r.top -= 1;
        r.bottom += 1;
    }
    int free = gap + r.right - rightBorder - r.left;
    for (const StatusPane& pane : bar.panes) free -= gap + pane.width + 4;
    std::vector<RectI> drawn;
    bool stretched = false;
    int left = r.left;
    for (const StatusPane& pane : bar.panes) {
        int width = pane.width;
        if ((pane.style & kPaneStretch) && !stretched) {
            // Here a shortage is not held at 0 as in StatusBarPaneRects: the pane shrinks, and at
            // width 0 or less it is not drawn.
            width += free;
            stretched = true;
        }
        const RectI box{left, r.top, left + width + 4, r.bottom};
        // Boxes that only touch the clip's edge do not count as crossing it.
        const bool crosses =
            box.left < clip.right && clip.left < box.right && box.top < clip.bottom && clip.top < box.bottom;
        if (crosses && width > 0) {
            // The no-borders style wins when the pop-out style is set as well.
            const int border = (pane.style & kPaneNoBorders) ? kPaneBorderNone
                               : (pane.style & kPanePopout)  ? kPaneBorderRaised
                                                             : kPaneBorderSunken;
            painter.Pane(box, pane.text, border, (pane.style & kPaneDisabled) ? 1 : 0);
            drawn.push_back(box);
        }
        // Skipped panes move the position on too, so the others keep their places whatever the
        // clip is.
        left = box.right + gap;
    }
    return drawn;
}

std::vector<RectI> StatusBarPaintFirstPane(const StatusBarEx& bar, StatusBarPainter& painter,
                                           const RectI& inside, int gap, int rightBorder, const RectI& clip) {
    if (bar.panesMode != 0 || bar.panes.size() < 2)
        return StatusBarDoPaint(bar, painter, inside, gap, rightBorder, clip);
    painter.Face(inside);
    // The temporary bar has a single pane, so StatusBarDoPaint also makes it one pixel taller at
    // top and bottom, while the real bar keeps all its panes.
    StatusBarEx first;
    first.panes.assign(bar.panes.begin(), bar.panes.begin() + 1);
    first.panesMode = bar.panesMode;
    return StatusBarDoPaint(first, painter, inside, gap, rightBorder, clip);
}

void StatusBarMainSet(StatusBarEx* bar) {
    // The bar is not owned here: whoever registers it must set null or another bar before it is
    // destroyed.
    g_main = bar;
}

StatusBarEx* StatusBarMain() {
    return g_main;
}

void StatusBarIdleTextShow() {
    StatusBarEx* bar = g_main;
    // During progress the first pane holds the progress text, which the idle text must not
    // replace.
    if (!bar || bar->progressMode || bar->panes.empty()) return;
    bar->panes[0].text = MsgTextOr(kResStringGroup, kStringIdleMessage, "Ready");
    if (bar->host) bar->host->Invalidate(bar->client);
}

int StatusProgressSet(int position) {
    StatusBarEx* bar = g_main;
    // The answer -1 means there is no progress to move; a position that ProgressBarSetPos refuses
    // still answers 0.
    if (!bar || !bar->progressMode || !bar->progress) return -1;
    (void)ProgressBarSetPos(*bar->progress, position, 1);
    return 0;
}

// ---- Text window requests and session state
// ----------------------------------------------------------------

int AuxWindowAction(int kind) {
    void* view = TextWindowFirstView();
    if (!view) return 0;
    const TextWindowServices& services = TextWindowServicesGet();
    // The handler is optional, so the answer 1 says that a view exists, not that an action ran.
    if (services.frameAction) services.frameAction(view, kind);
    return 1;
}

// Codes without a case, such as 1, give 0, and AuxWindowSetState passes that 0 on as the action.
int AuxWindowKind(int code) {
    switch (code) {
        case 0:
            return 2;
        case 2:
            return 1;
        case 3:
            return 3;
        case -3:
            return 4;
        case -2:
            return 5;
        case -1:
            return 6;
        default:
            return 0;
    }
}

int AuxWindowSetState(int code) {
    return AuxWindowAction(AuxWindowKind(code));
}

int SessionIsRunning(int sessionState) {
    return sessionState == 2 ? 1 : 0;
}

// State 2 counts as both running and active, any other non-zero state as active only.
int SessionIsActive(int sessionState) {
    return sessionState != 0 ? 1 : 0;
}

}  // namespace drafter
