// Tool-window dragging without a window system: the band's rectangle (docked or floating look), the dock
// sites' drop rectangles and hit test, and the tracking loop as a state machine fed one event at a time.
// The Qt drag (grabMouse/grabKeyboard) feeds it mouse and key events and paints the band it computes.
//
//     DragTrackState track;
//     DragTrackBegin(&track, &sites, &window, 1, 1, x, y);     // 0: tracking
//     int result = 0;
//     DragTrackEvent(&track, DragEvent::Mouse(x, y, 0), &result); // button up: 1, result 2 docked
#pragma once

#include <cstdint>
#include <vector>

#include "ui/framework/command_text.h"  // PointI
#include "ui/framework/dock_bar.h"
#include "ui/profile/profile_values.h"

namespace drafter {

// The tracker's cursors (set by the feedback bits: bit 0 the first, bit 1 the second, bit 2 the third,
// else the fourth).
constexpr int kDragCursorFirst = 1010;
constexpr int kDragCursorSecond = 1011;
constexpr int kDragCursorThird = 1008;
constexpr int kDragCursorFourth = 1009;
// Key codes and the key-state bits the loop reads.
constexpr int kDragKeyShift = 16;
constexpr int kDragKeyControl = 17;
constexpr int kDragKeyEscape = 27;
constexpr std::uint32_t kDragKeyLeftButton = 0x01;
constexpr std::uint32_t kDragKeyAlt = 0x20;
constexpr int kDragSiteNone = 4;
// The show command of a docked window floated by a drop.
constexpr int kDragFloatShow = 5;

// What the drag needs of the tool window.
class DragWindow {
public:
    virtual ~DragWindow() = default;
    virtual int DragDocked() const = 0;
    virtual std::uint32_t DragAllowedSides() const = 0;  // OR of the side words
    virtual void DragFixedSize(std::uint32_t side, int* width, int* height) const = 0;  // 0x7FFF: stretch
    virtual void DragFloatingSize(int* width, int* height) const = 0;
    virtual RectI DragWindowRect() const = 0;  // screen coordinates (the floating frame's when floating)
};

// The drag state kept in the tool window while a drag runs.
struct ToolDragState {
    int dragging = 0;
    DockSite* dropSite = nullptr;
    PointI start, last;
    PointI offset;              // pointer inside the window at the start (docked)
    std::uint32_t lookMask = 0;  // 0xAA00 or 0x5500 by the current side; 0 floating
    RectI rect;                 // the band last computed
    int thicknessX = 0, thicknessY = 0;
    int drawn = 0;
};

// The platform's frame and border sizes.
struct DragMetrics {
    int frameX = 4, frameY = 4;
    int borderX = 1, borderY = 1;
};

// The four sites (the docking manager's) with the site last under the pointer and the frame's client
// rectangle in screen coordinates.
struct DockSiteSet {
    DockSite* sites[4] = {nullptr, nullptr, nullptr, nullptr};
    int last = kDragSiteNone;
    RectI frameClient;
};

// 0 continue, 1 drop, 2 cancel.
int DragStateFromKeys(int cancel, std::uint32_t keyState);
void DragSizeZero(int* width, int* height);
void DragSizeStretch(int* width, int* height);
void ToolWindowDockStateSet(int* docked, std::uint32_t* side, int dockedFlag, std::uint32_t sideWord);

// The site's drop rectangle: its dock bar grown across the row by the site's thickness, else a band of
// 1.5 x thickness inside the frame client along the side.
void DockSiteRect(const DockSite& site, const RectI& frameClient, RectI* rect);
// The dock bar's rectangle, empty without one.
void DockSiteWindowRect(const DockSite& site, RectI* rect);
// The first site (0..3) whose rectangle holds the point; null and *changed 0 when it is the last one.
DockSite* DockSiteHitTest(DockSiteSet* set, int x, int y, int* changed);
// Accepts the window when its allowed sides hold the site's side (feedback 2), else holds nothing.
int DockSiteEnter(DockSite* site, ToolDragState* state, const DragWindow& window, int* feedback);
void DockSiteHasNone(const DockSite& site, int* feedback);
void DockSiteLeave(DockSite* site);
// 2 when a window was held (released), else 0.
int DockSiteDrop(DockSite* site);
// The cursor of a feedback word.
int DragCursorForFeedback(int feedback);

// Computes the band at (x, y) into state->rect (draw 1), or keeps the last one (draw 0, the erase).
void DragRectDraw(ToolDragState* state, const DragWindow& window, const DragMetrics& metrics, int draw, int x,
                  int y, int floatingLook, std::uint32_t side, const RectI& sideArea);
// The band moved to the point: docked look on the drop site, else floating look.
void ToolWindowDragMove(ToolDragState* state, const DragWindow& window, const DragMetrics& metrics,
                        const DockSiteSet& sites, int x, int y);
// The length a stretching size takes on a side: its dock bar's, else the frame client's.
RectI DragSideArea(const DockSiteSet& sites, const DockSite* site);

// A key while the window is dragged: 0 (default processing) when no drag runs; Escape ends the dragging
// state (the band is erased): 1.
int ToolWindowDragKey(ToolDragState* state, int character);
// The held window's band moved to the point: 3 when no site holds a window, else 0.
int DragMoveToMessagePos(const DockSite* site, ToolDragState* state, const DragWindow& window,
                         const DragMetrics& metrics, const DockSiteSet& sites, int x, int y);

// Starts a drag: drop site, look mask and offsets from the window's current side (null: floating).
void ToolWindowDragStart(ToolDragState* state, const DragWindow& window, DockSiteSet* sites,
                         std::uint32_t currentSide, int x, int y);

// ---- The tracking loop ---------------------------------------------------------------------------------------------

enum class DragEventKind { kKeyDown, kKeyUp, kMouse, kOther };
struct DragEvent {
    DragEventKind kind = DragEventKind::kOther;
    int key = 0;
    int x = 0, y = 0;
    std::uint32_t keyState = 0;
    int alt = 0;
    static DragEvent Mouse(int x, int y, std::uint32_t keyState, int alt = 0) {
        DragEvent e;
        e.kind = DragEventKind::kMouse;
        e.x = x;
        e.y = y;
        e.keyState = keyState;
        e.alt = alt;
        return e;
    }
    static DragEvent Key(DragEventKind kind, int key) {
        DragEvent e;
        e.kind = kind;
        e.key = key;
        return e;
    }
};

struct DragTrackState {
    int ctrl = 0, shift = 0;
    DockSiteSet* sites = nullptr;
    DockSite* current = nullptr;
    ToolDragState* drag = nullptr;
    const DragWindow* window = nullptr;
    int cursor = 0;  // the last cursor set (0 none)
    int lastKeyState = 0;
};

// 2 without a focus window or when the capture is taken; else enters the site under (x, y) and gives 0.
int DragTrackBegin(DragTrackState* track, DockSiteSet* sites, ToolDragState* drag, const DragWindow* window,
                   int hasFocus, int captureFree, int x, int y);
// One event: 0 go on, 1 dropped (*result: the site's drop), 2 cancelled.
int DragTrackEvent(DragTrackState* track, const DragEvent& event, int* result);

// Runs the events until the loop ends: 1 dropped, 2 cancelled, 0 still tracking.
int DragTrack(DragTrackState* track, const std::vector<DragEvent>& events, int* result);

// What the end of a drag does.
enum class DragOutcome { kNone, kDock, kFloatAt, kMoveBy, kRaise };
struct DragEnd {
    DragOutcome outcome = DragOutcome::kNone;
    DockSite* site = nullptr;
    RectI rect;     // kDock: the band; kFloatAt: the floating rectangle centred on the last point
    PointI delta;   // kMoveBy
};
DragEnd ToolWindowDragFinish(ToolDragState* state, const DragWindow& window, int trackResult, int dropResult);

}  // namespace drafter
