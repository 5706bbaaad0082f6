// Tool-window dragging: the band, the sites and the tracking state machine (tool_drag.h).
#include "ui/framework/tool_drag.h"

#include <algorithm>

namespace drafter {

namespace {

// The right and bottom edges are excluded, so two rectangles sharing an edge do not both hold a
// point on it.
bool DragRectHolds(const RectI& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool DragSiteVertical(const DockSite& site) {
    return (site.side & kDockHorizontalBits) == 0;
}

}  // namespace

// Answers 2 to cancel, 1 to drop because the left button is up, and 0 to go on. Cancel wins over
// the button.
int DragStateFromKeys(int cancel, std::uint32_t keyState) {
    if (cancel) return 2;
    return (keyState & kDragKeyLeftButton) ? 0 : 1;
}

void DragSizeZero(int* width, int* height) {
    *width = 0;
    *height = 0;
}

// kDockFullLength is a marker, not a pixel size; DragRectDraw replaces it with the length of the
// side area.
void DragSizeStretch(int* width, int* height) {
    *width = kDockFullLength;
    *height = kDockFullLength;
}

void ToolWindowDockStateSet(int* docked, std::uint32_t* side, int dockedFlag, std::uint32_t sideWord) {
    *docked = dockedFlag;
    *side = sideWord;
}

void DockSiteRect(const DockSite& site, const RectI& c, RectI* rect) {
    // An empty dock bar (no rectangle) counts as none.
    const bool hasBar = site.dockBar && site.barRect.right > site.barRect.left && site.barRect.bottom > site.barRect.top;
    if (hasBar) {
        RectI r = site.barRect;
        // The bar grows only across its own direction: a left bar (0, 30, 28, 400) with scroll
        // width 16 catches the pointer in (-16, 30, 44, 400).
        if (DragSiteVertical(site)) {
            r.left -= site.scrollWidth;
            r.right += site.scrollWidth;
        } else {
            r.top -= site.scrollHeight;
            r.bottom += site.scrollHeight;
        }
        *rect = r;
        return;
    }
    // Without a bar the site is a band one and a half scroll bars deep along the client edge: a
    // scroll width of 17 gives 25 in whole numbers. The min and max below keep it inside a narrow
    // client area.
    const int bandX = site.scrollWidth * 3 / 2, bandY = site.scrollHeight * 3 / 2;
    RectI r = c;
    switch (site.side) {
    case kDockSideLeft:
        r.right = std::min(c.right, c.left + bandX);
        break;
    case kDockSideRight:
        r.left = std::max(c.left, c.right - bandX);
        break;
    case kDockSideTop:
        r.bottom = std::min(c.bottom, c.top + bandY);
        break;
    case kDockSideBottom:
        r.top = std::max(c.top, c.bottom - bandY);
        break;
    // A side word that is not exactly one of the four gives an empty rectangle, which holds no
    // point.
    default:
        r = RectI{};
        break;
    }
    *rect = r;
}

void DockSiteWindowRect(const DockSite& site, RectI* rect) {
    *rect = site.dockBar ? site.barRect : RectI{};  // empty while the bar holds nothing
}

// The first site in array order wins where bands overlap, as at corners. Null comes back both when
// nothing changed and when the pointer left all sites, so callers must look at changed to tell
// them apart.
DockSite* DockSiteHitTest(DockSiteSet* set, int x, int y, int* changed) {
    int index = kDragSiteNone;
    for (int i = 0; i < 4; ++i) {
        if (!set->sites[i]) continue;
        RectI r;
        DockSiteRect(*set->sites[i], set->frameClient, &r);
        if (DragRectHolds(r, x, y)) {
            index = i;
            break;
        }
    }
    if (index == set->last) {
        *changed = 0;
        return nullptr;
    }
    set->last = index;
    *changed = 1;
    return index == kDragSiteNone ? nullptr : set->sites[index];
}

int DockSiteEnter(DockSite* site, ToolDragState* state, const DragWindow& window, int* feedback) {
    *feedback = 0;
    if (!site) return 0;
    // Every bit of the site's side must be allowed. Accepting links both ways, site to drag and
    // drag to site, and DockSiteLeave undoes both links.
    if ((window.DragAllowedSides() & site->side) == site->side) {
        site->accepted = state;
        state->dropSite = site;
        *feedback = 2;
    } else {
        site->accepted = nullptr;
    }
    return 0;
}

void DockSiteHasNone(const DockSite& site, int* feedback) {
    *feedback = site.accepted ? 0 : 2;
}

void DockSiteLeave(DockSite* site) {
    if (!site) return;
    // accepted holds the ToolDragState that DockSiteEnter stored. Clearing its dropSite makes the
    // next band take the floating look.
    if (auto* held = static_cast<ToolDragState*>(site->accepted)) held->dropSite = nullptr;
    site->accepted = nullptr;
}

// Clears accepted but leaves the drag's dropSite set, because ToolWindowDragFinish needs it to
// dock.
int DockSiteDrop(DockSite* site) {
    if (!site || !site->accepted) return 0;
    site->accepted = nullptr;
    return 2;
}

// The lowest bit set wins, so feedback 3 gives the first cursor.
int DragCursorForFeedback(int feedback) {
    if (feedback & 1) return kDragCursorFirst;
    if (feedback & 2) return kDragCursorSecond;
    if (feedback & 4) return kDragCursorThird;
    return kDragCursorFourth;
}

RectI DragSideArea(const DockSiteSet& sites, const DockSite* site) {
    if (site && site->dockBar && site->barRect.right > site->barRect.left) return site->barRect;
    return sites.frameClient;
}

// Works out the band's rectangle and line thickness for the pointer position. The caller erases
// first: with draw 0 the rectangle and thickness stay those of the last band.
void DragRectDraw(ToolDragState* state, const DragWindow& window, const DragMetrics& metrics, int draw, int x,
                  int y, int floatingLook, std::uint32_t side, const RectI& sideArea) {
    state->drawn = draw;
    if (!draw) return;  // the erase reuses the last band
    RectI r;
    if (floatingLook) {
        if (window.DragDocked()) {
            int w = 0, h = 0;
            window.DragFloatingSize(&w, &h);
            // The band is centred on the pointer. The right edge adds the full size to the left
            // edge, so odd sizes lose nothing: w = 5 at x = 100 spans 98 to 103.
            r = RectI{x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h};
        } else {
            r = window.DragWindowRect();
            // The offset counts from the drag's start, not from the last move, so the window
            // itself must stay where it was until the drag ends.
            const int dx = x - state->start.x, dy = y - state->start.y;
            r = RectI{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        }
        state->thicknessX = metrics.frameX - 1;
        state->thicknessY = metrics.frameY - 1;
    } else {
        int w = 0, h = 0;
        window.DragFixedSize(side, &w, &h);
        if (w == kDockFullLength) w = sideArea.right - sideArea.left;
        if (h == kDockFullLength) h = sideArea.bottom - sideArea.top;
        // A band lying the same way as the docked window keeps the point where it was grabbed. For
        // the other direction that offset belongs to a different shape, so the band is centred; a
        // floating window has lookMask 0 and is centred too.
        if (side & state->lookMask) {
            r = RectI{x - state->offset.x, y - state->offset.y, x - state->offset.x + w, y - state->offset.y + h};
        } else {
            r = RectI{x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h};
        }
        state->thicknessX = metrics.borderX;
        state->thicknessY = metrics.borderY;
    }
    state->rect = r;
}

void ToolWindowDragMove(ToolDragState* state, const DragWindow& window, const DragMetrics& metrics,
                        const DockSiteSet& sites, int x, int y) {
    if (!state->dragging) return;
    // Erases before drawing, while state still describes the old band. The position arguments have
    // no effect in this call.
    DragRectDraw(state, window, metrics, 0, state->last.x, state->last.y, 0, 0, RectI{});
    if (state->dropSite) {
        DragRectDraw(state, window, metrics, 1, x, y, 0, state->dropSite->side, DragSideArea(sites, state->dropSite));
    } else {
        DragRectDraw(state, window, metrics, 1, x, y, 1, state->lookMask, RectI{});
    }
    state->last = PointI{x, y};
}

// Every key counts as handled while a drag is on, though Escape alone ends it.
int ToolWindowDragKey(ToolDragState* state, int character) {
    if (!state->dragging) return 0;
    if (character == kDragKeyEscape) {
        state->drawn = 0;
        state->dragging = 0;
    }
    return 1;
}

int DragMoveToMessagePos(const DockSite* site, ToolDragState* state, const DragWindow& window,
                         const DragMetrics& metrics, const DockSiteSet& sites, int x, int y) {
    // Answers 3 without moving the band when no site has accepted the drag.
    if (!site || !site->accepted) return 3;
    ToolWindowDragMove(state, window, metrics, sites, x, y);
    return 0;
}

// Stops at the first event that ends the drag and leaves the rest unhandled; 0 means the events
// ran out with the drag still on.
int DragTrack(DragTrackState* track, const std::vector<DragEvent>& events, int* result) {
    for (const DragEvent& e : events) {
        const int code = DragTrackEvent(track, e, result);
        if (code) return code;
    }
    return 0;
}

void ToolWindowDragStart(ToolDragState* state, const DragWindow& window, DockSiteSet* sites,
                         std::uint32_t currentSide, int x, int y) {
    state->offset = PointI{};
    state->lookMask = 0;
    state->dropSite = nullptr;
    if (window.DragDocked() && sites) {
        // A docked window starts with its own site as drop site, so the first band already has the
        // docked look.
        for (DockSite* site : sites->sites)
            if (site && site->side == currentSide) state->dropSite = site;
        const std::uint32_t side = state->dropSite ? state->dropSite->side : currentSide;
        // Remembers whether the window lay along a horizontal or vertical side; DragRectDraw
        // compares later sides with it.
        state->lookMask = (side & kDockHorizontalBits) ? kDockHorizontalBits : kDockVerticalBits;
        const RectI r = window.DragWindowRect();
        state->offset = PointI{x - r.left, y - r.top};
    }
    state->dragging = 1;
    state->start = state->last = PointI{x, y};
}

int DragTrackBegin(DragTrackState* track, DockSiteSet* sites, ToolDragState* drag, const DragWindow* window,
                   int hasFocus, int captureFree, int x, int y) {
    track->ctrl = track->shift = 0;
    track->sites = sites;
    track->drag = drag;
    track->window = window;
    track->current = nullptr;
    track->cursor = 0;
    // Refuses with 2, the same code as a cancel, before any site is touched.
    if (!hasFocus || !captureFree) return 2;
    // Forgets the previous drag's site, so a pointer that starts over that site again counts as a
    // change and enters it.
    sites->last = kDragSiteNone;
    int changed = 0;
    DockSite* site = DockSiteHitTest(sites, x, y, &changed);
    if (site) {
        int feedback = 0;
        (void)DockSiteEnter(site, drag, *window, &feedback);
        track->current = site;
    }
    return 0;
}

int DragTrackEvent(DragTrackState* track, const DragEvent& event, int* result) {
    switch (event.kind) {
    case DragEventKind::kKeyDown:
        if (event.key == kDragKeyShift) track->shift = 1;
        if (event.key == kDragKeyControl) track->ctrl = 1;
        if (event.key == kDragKeyEscape) {
            // Leaving the site also clears dropSite, so a cancelled drag keeps no target.
            DockSiteLeave(track->current);
            track->current = nullptr;
            return 2;
        }
        return 0;
    case DragEventKind::kKeyUp:
        if (event.key == kDragKeyShift) track->shift = 0;
        if (event.key == kDragKeyControl) track->ctrl = 0;
        return 0;
    case DragEventKind::kOther:
        return 0;
    case DragEventKind::kMouse:
        break;
    }
    const std::uint32_t keys = event.keyState | (event.alt ? kDragKeyAlt : 0u);
    track->lastKeyState = static_cast<int>(keys);
    const int decision = DragStateFromKeys(0, keys);
    if (decision == 2) {
        DockSiteLeave(track->current);
        track->current = nullptr;
        return 2;
    }
    if (decision == 1) {
        *result = DockSiteDrop(track->current);
        track->cursor = 0;
        return 1;
    }
    int changed = 0;
    DockSite* site = DockSiteHitTest(track->sites, event.x, event.y, &changed);
    int feedback = 0;
    if (changed) {
        // The old site is left before the new one is entered; the other way round, leaving would
        // wipe the dropSite just set.
        DockSiteLeave(track->current);
        track->current = site;
        if (site) (void)DockSiteEnter(site, track->drag, *track->window, &feedback);
    } else if (track->current) {
        // With no change the hit test returned null, so the feedback comes from whether the
        // current site accepted the drag.
        feedback = track->current->accepted ? 2 : 0;
    }
    const int cursor = DragCursorForFeedback(feedback);
    if (cursor != track->cursor) track->cursor = cursor;
    return 0;
}

// Turns the end of tracking into an outcome. Docking needs a finished track, an accepted drop and
// a drop site; a cancel (2) leaves the default outcome, and everything else floats, moves or
// raises the window.
DragEnd ToolWindowDragFinish(ToolDragState* state, const DragWindow& window, int trackResult, int dropResult) {
    DragEnd end;
    state->dragging = 0;
    if (trackResult == 1 && dropResult == 2 && state->dropSite) {
        end.outcome = DragOutcome::kDock;
        end.site = state->dropSite;
        end.rect = state->rect;
    } else if (trackResult != 2) {
        if (window.DragDocked()) {
            int w = 0, h = 0;
            window.DragFloatingSize(&w, &h);
            // Uses the last tracked position and the same centring as the floating band, so the
            // window lands where the band was.
            const int x = state->last.x - w / 2, y = state->last.y - h / 2;
            end.outcome = DragOutcome::kFloatAt;
            end.rect = RectI{x, y, x + w, y + h};
        } else {
            end.delta = PointI{state->last.x - state->start.x, state->last.y - state->start.y};
            // A press and release without movement only raises a floating window.
            end.outcome = (end.delta.x == 0 && end.delta.y == 0) ? DragOutcome::kRaise : DragOutcome::kMoveBy;
        }
    }
    state->dropSite = nullptr;
    return end;
}

}  // namespace drafter
