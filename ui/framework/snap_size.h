// Snap sizing of a floating tool palette's frame without a window system: the frame's edges (no corners) and
// the sizes its content offers. An edge drag proposes the offered size nearest the pointer; the edge across
// from the dragged one stays put. The Qt frame (snap_size_qt.h) runs the drag and applies the proposal.
//
//     SnapSizeState state;
//     SnapSizeStart(&state, geometry, kHitBottomEdge, sizes);   // sizes: the content's client sizes
//     SnapSizeMove(&state, x, y);          // state.proposedIndex, state.proposed (screen rectangle)
#pragma once

#include <vector>

#include "ui/framework/small_caption.h"

namespace drafter {

// The edge hit codes of a snap-sized frame.
constexpr int kHitLeftEdge = 10;
constexpr int kHitRightEdge = 11;
constexpr int kHitTopEdge = 12;
constexpr int kHitBottomEdge = 15;

// The sizes a content offers: client sizes (width, height) and the index of the current one.
struct SnapSize {
    int width = 0, height = 0;
};
struct SnapSizeList {
    std::vector<SnapSize> sizes;
    int current = 0;
};

// The state of one sizing drag.
struct SnapSizeState {
    RectI proposed;             // screen coordinates
    SmallCaptionGeometry window;  // the sizing window as the drag began
    int edge = 0;               // the hit code of the dragged edge
    int anchor = 0;
    int currentIndex = 0, proposedIndex = 0;
    int startX = 0, startY = 0;
    int cancelled = 0;
    const SnapSizeList* sizes = nullptr;
};

// A client rectangle at (0, 0) as the window's rectangle: grown by the frame and caption, then moved right by
// half the added width and down by half the added height (halves towards zero).
RectI WindowRectForClientSize(const SmallCaptionGeometry& g, const RectI& client);
// The rectangle moved by the window's screen position.
RectI ScreenRectFromWindow(const SmallCaptionGeometry& g, const RectI& rect);
// The caption's hit test with the edges: where the default found nothing outside the caption strip, the window
// shrunk by the frame decides: above 12, below 15, right 11, at or left of its left edge 10.
int SnapSizeHitTest(const SmallCaptionGeometry& g, int x, int y, int defaultResult);
// Starts a drag at an edge: 0 (nothing to size) for another code or a content without sizes.
int SnapSizeStart(SnapSizeState* state, const SmallCaptionGeometry& g, int edge, const SnapSizeList* sizes, int x,
                  int y);
// The pointer at (x, y): the edge's distance from its anchor, then the proposal.
void SnapSizeMove(SnapSizeState* state, int x, int y);
// Sizing by height and by width; farSide keeps the far edge where it was.
void SnapAlong(SnapSizeState* state, int distance, int farSide);
void SnapAcross(SnapSizeState* state, int distance, int farSide);
void SnapSizeCancel(SnapSizeState* state);
int SnapSizeIsCancelled(const SnapSizeState& state);

}  // namespace drafter
