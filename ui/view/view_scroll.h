// The drawing view's scroll bars. They do not scroll an image: their thumbs show where the current view lies
// within the drawing, and moving them pans the current viewport. Arrow and page clicks and thumb drags are
// collected into pan accumulators while the mouse is held; at the end of the scroll the pan goes to the
// editor as the scroll pan command (message (461, 2)), whose handler runs ViewPanApply. Every view change
// moves the thumbs back (ScrollBarsSync, the window hooks' viewport update).
//
// The arithmetic and the state need no widgets: the view hands its two bars over as ScrollBarAccess objects.
//
//     ScrollBarsAttach(&horizontal, &vertical);   // the drawing view's bars (null, null: none)
//     ScrollBarsInit();                            // 0..32767, both at rest (16383)
//     ViewOnHScroll(kScrollCodeLineForward, 0);    // the right arrow pressed ...
//     ViewOnHScroll(kScrollCodeEnd, 0);            // ... and released: one pan command sent
#pragma once

#include <cstdint>

namespace drafter {

// ---- Scroll codes of the bars ----------------------------------------------------------------------------

constexpr int kScrollCodeLineBack = 0;     // line up or left
constexpr int kScrollCodeLineForward = 1;  // line down or right
constexpr int kScrollCodePageBack = 2;     // page up or left
constexpr int kScrollCodePageForward = 3;  // page down or right
constexpr int kScrollCodeThumbPosition = 4;
constexpr int kScrollCodeThumbTrack = 5;
constexpr int kScrollCodeEnd = 8;  // end of scroll: the mouse was released

// ---- Range and steps -------------------------------------------------------------------------------------

constexpr int kScrollRangeMinimum = 0;
constexpr int kScrollRangeMaximum = 32767;
constexpr int kScrollRestPosition = 16383;
// A held arrow moves the thumb by repeat count x this; a held page by 8 times as much.
constexpr int kScrollStepUnit = 100;
constexpr int kScrollPageSteps = 8;

constexpr int kScrollBarHorizontal = 0;
constexpr int kScrollBarVertical = 1;

// The message of the scroll pan command's text.
constexpr int kScrollPanMessageGroup = 461;
constexpr int kScrollPanMessageItem = 2;

// ---- The bars --------------------------------------------------------------------------------------------

// One scroll bar as the arithmetic sees it.
class ScrollBarAccess {
public:
    virtual ~ScrollBarAccess() = default;
    virtual int Minimum() const = 0;
    virtual int Maximum() const = 0;
    virtual int Position() const = 0;
    virtual void RangeSet(int minimum, int maximum, bool redraw) = 0;
    virtual void PositionSet(int position, bool redraw) = 0;
    virtual void Show(bool shown) = 0;
};

// The drawing view's bars (both null: no drawing view). The scroll state returns to rest.
void ScrollBarsAttach(ScrollBarAccess* horizontal, ScrollBarAccess* vertical);
ScrollBarAccess* ScrollBarGet(int bar);

// ---- The scroll state ------------------------------------------------------------------------------------

// The drawing view's scroll members and the module's step and first-message flag.
struct ViewScrollState {
    // The code of the last line or page scroll; for thumb tracking 1 when the thumb moved forward from its
    // start position, else 0.
    int lastCode = 0;
    int bar = kScrollBarHorizontal;  // the bar being scrolled
    std::uint16_t newPosition = 0;
    std::uint16_t startPosition = 0;
    int repeat = 0;                   // line and page messages since the scroll began
    double pan[3] = {0.0, 0.0, 0.0};  // the pan accumulators x, y and a third, in view units
    int barsShown = 0;
    int panInProgress = 0;  // set while a pan command is outstanding: no scroll message is served
    int step = 0;           // repeat x kScrollStepUnit
    int firstMessage = 1;   // the next message records the start position
};
ViewScrollState& ViewScrollStateGet();
// Everything back to rest (a new view, tests); the bars stay attached.
void ViewScrollReset();

// ---- Scroll-code tests -----------------------------------------------------------------------------------

int ScrollIsPage(int code);
int ScrollIsForward(int code);
int ScrollIsBack(int code);

// ---- Operations ------------------------------------------------------------------------------------------

// Both bars to 0..32767 at the rest position, without redrawing.
void ScrollBarsInit();
// Stores the view's show-scroll-bars value and shows or hides both bars.
void ScrollBarsShow(int show);
// One scroll message of bar 0 (horizontal) or 1 (vertical).
void ViewScroll(int code, int position, int bar);
void ViewOnHScroll(int code, int position);
void ViewOnVScroll(int code, int position);

// The quantities of the current view a thumb pan works from: the view's width, height and centre, the
// drawing's extents and the scroll window (left, right, bottom, top).
struct ThumbPanView {
    double width, height, centreX, centreY;
    double extentsMinX, extentsMaxX, extentsMinY, extentsMaxY;
    double windowLeft, windowRight, windowBottom, windowTop;
};
// The pan of a thumb moved to position along bar, forward or back, over that view.
double ThumbPanOf(const ThumbPanView& view, int bar, int forward, int position);
// The current view's quantities (0 without a current viewport).
int ThumbPanViewGet(ThumbPanView* out);
// The pan distance of the thumb drag that ends now (the bar being scrolled, its new position).
double ViewThumbPan();

// Carries out the accumulated pan (the scroll pan command's work): the current view panned by the
// accumulators, which return to rest with the pan-in-progress flag cleared.
void ViewPanApply();
// The scroll pan command's handler: ViewPanApply. 0 (done).
int ScrollPanCommand(const char* argument);
// Installs the scroll pan command's handler in the command table (the start-up of both hosts).
void ScrollPanCommandInstall();

// The thumbs of both bars to where the current view lies (the window hooks' viewport update). 0 when it
// did nothing (it runs already, no scrolling in the current viewport, no bars), else 1.
int ScrollBarsSync();
// 1 when the current viewport can be scrolled (there is one).
int ViewScrollAllowed();

}  // namespace drafter
