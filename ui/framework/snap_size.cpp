// Snap sizing of a floating palette's frame (snap_size.h).
#include "ui/framework/snap_size.h"

namespace drafter {

// Turns the drag of one frame edge into a choice from a list of offered sizes. SnapSizeHitTest
// names the edge, SnapSizeStart records the opposite edge as anchor, and SnapSizeMove measures the
// pointer's distance from it. SnapAlong or SnapAcross turns that distance into an index, comparing
// it with rectangles from WindowRectForClientSize, and SnapPropose stores the result. The state
// holds a pointer to the size list, not a copy, so the list must outlive the drag and keep its
// entries.
RectI WindowRectForClientSize(const SmallCaptionGeometry& g, const RectI& client) {
    RectI r = CaptionWindowRectFromClient(g, client);
    const int addedWidth = (r.right - r.left) - (client.right - client.left);
    const int addedHeight = (r.bottom - r.top) - (client.bottom - client.top);
    r.left += addedWidth / 2;
    r.right += addedWidth / 2;
    r.top += addedHeight / 2;
    r.bottom += addedHeight / 2;
    return r;
}

RectI ScreenRectFromWindow(const SmallCaptionGeometry& g, const RectI& rect) {
    return RectI{rect.left + g.window.left, rect.top + g.window.top, rect.right + g.window.left,
                 rect.bottom + g.window.top};
}

int SnapSizeHitTest(const SmallCaptionGeometry& g, int x, int y, int defaultResult) {
    const int result = CaptionHitTest(g, x, y, defaultResult);
    // The edges are tried only if both results are kHitNowhere, so a caller that passes another
    // default never gets an edge code.
    if (result != kHitNowhere || defaultResult != kHitNowhere) return result;
    RectI caption;
    if (CaptionRectGet(g, &caption) && x >= caption.left && x < caption.right && y >= caption.top &&
        y < caption.bottom)
        return result;
    const RectI inner{g.window.left + g.metrics.frameX, g.window.top + g.metrics.frameY,
                      g.window.right - g.metrics.frameX, g.window.bottom - g.metrics.frameY};
    // Top and bottom are tested first, so a corner counts as one of them. With a window of 0, 0,
    // 200, 100 and a frame of 4, the point (2, 2) is the top edge and (198, 50) the right.
    if (y < inner.top) return kHitTopEdge;
    if (y >= inner.bottom) return kHitBottomEdge;
    if (x >= inner.right) return kHitRightEdge;
    if (x <= inner.left) return kHitLeftEdge;
    return result;
}

int SnapSizeStart(SnapSizeState* state, const SmallCaptionGeometry& g, int edge, const SnapSizeList* sizes, int x,
                  int y) {
    // Refusals happen before the state is written, so a failed start leaves the previous drag's
    // values in place.
    if (!state || !sizes || sizes->sizes.empty()) return 0;
    int anchor = 0;
    switch (edge) {
    case kHitLeftEdge: anchor = g.window.right; break;
    case kHitRightEdge: anchor = g.window.left; break;
    case kHitTopEdge: anchor = g.window.bottom; break;
    case kHitBottomEdge: anchor = g.window.top; break;
    default: return 0;
    }
    *state = SnapSizeState{};
    state->window = g;
    state->proposed = g.window;
    state->edge = edge;
    state->anchor = anchor;
    state->sizes = sizes;
    const int last = static_cast<int>(sizes->sizes.size()) - 1;
    // The list's current index is clamped because it later subscripts the sizes: with three
    // entries, -1 becomes 0 and 7 becomes 2.
    state->currentIndex = sizes->current < 0 ? 0 : (sizes->current > last ? last : sizes->current);
    state->proposedIndex = state->currentIndex;
    state->startX = x;
    state->startY = y;
    return 1;
}

// The distance is positive while the pointer is on the dragged edge's side of the anchor. With the
// right edge anchored at 300, dragging the left edge to x = 150 gives 150.
void SnapSizeMove(SnapSizeState* state, int x, int y) {
    if (!state || !state->sizes) return;
    switch (state->edge) {
    case kHitLeftEdge: SnapAcross(state, state->anchor - x, 1); break;
    case kHitRightEdge: SnapAcross(state, x - state->anchor, 0); break;
    case kHitTopEdge: SnapAlong(state, state->anchor - y, 1); break;
    case kHitBottomEdge: SnapAlong(state, y - state->anchor, 0); break;
    default: break;
    }
}

namespace {

// Stores the chosen size's rectangle, moved by the far-side shift and the window's screen position.
void SnapPropose(SnapSizeState* state, int chosen, int dx, int dy) {
    // The rectangle has the bare client size, without frame or caption, so a caller must grow it
    // before using it as a window rectangle.
    const SnapSize& size = state->sizes->sizes[static_cast<std::size_t>(chosen)];
    const RectI rect{dx, dy, dx + size.width, dy + size.height};
    state->proposedIndex = chosen;
    state->proposed = ScreenRectFromWindow(state->window, rect);
}

}  // namespace

void SnapAlong(SnapSizeState* state, int distance, int farSide) {
    if (!state || !state->sizes || state->sizes->sizes.empty()) return;
    const auto& sizes = state->sizes->sizes;
    const int last = static_cast<int>(sizes.size()) - 1;
    int chosen = 0;
    if (distance > 0) {
        // Picks the entry after the last one whose bottom falls short of the distance, which
        // relies on heights rising with the index. For bottoms of 100, 150 and 200, a distance of
        // 120 stops at entry 0 and chooses 1. If none falls short, entry 0 stays.
        for (int n = last; n >= 0; --n) {
            const RectI r = WindowRectForClientSize(state->window, RectI{0, 0, sizes[n].width, sizes[n].height});
            if (r.bottom < distance) {
                chosen = n + 1 > last ? last : n + 1;
                break;
            }
        }
    }
    // Shifting by the height difference holds the bottom still: going from height 200 to 150 gives
    // dy = 50, so the rectangle spans 50 to 200.
    const int dy = farSide ? sizes[state->currentIndex].height - sizes[chosen].height : 0;
    SnapPropose(state, chosen, 0, dy);
}

void SnapAcross(SnapSizeState* state, int distance, int farSide) {
    if (!state || !state->sizes || state->sizes->sizes.empty()) return;
    const auto& sizes = state->sizes->sizes;
    const int last = static_cast<int>(sizes.size()) - 1;
    // The last entry is the fallback, both for a pointer at or beyond the anchor and for a scan
    // without a match.
    int chosen = last;
    if (distance > 0) {
        for (int n = 0; n <= last; ++n) {
            const RectI r = WindowRectForClientSize(state->window, RectI{0, 0, sizes[n].width, sizes[n].height});
            if (r.right < 2 * distance) {
                chosen = n;
                break;
            }
        }
    }
    const int dx = farSide ? sizes[state->currentIndex].width - sizes[chosen].width : 0;
    SnapPropose(state, chosen, dx, 0);
}

void SnapSizeCancel(SnapSizeState* state) {
    // Only sets the flag. SnapSizeMove does not check it, so the caller must stop sending moves.
    if (state) state->cancelled = 1;
}

int SnapSizeIsCancelled(const SnapSizeState& state) {
    return state.cancelled;
}

}  // namespace drafter
