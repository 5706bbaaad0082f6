// The drawing view's window handlers: they keep the display driver informed of painting, size, focus and
// palette changes, and forward the palette messages the main frame receives to the active view. The engine
// never paints the view itself: the driver does, inside request 136.
//
// On this host the driver is the view's raster driver: request 136 paints its image into the view, 23
// records the focus notice, 135 does nothing; there is no device link. The view fills the display state's
// operations (DrawingViewOps) when it is made:
//
//     DrawingViewDisplay& display = DrawingViewDisplayGet();
//     display.ops.paintImage = ...;                // the image into the view
//     DrawingViewOnSize(kSizeRestored, w, h);      // a changed size clears the view and wakes the engine
#pragma once

#include <cstdint>

namespace drafter {

// ---- Codes -----------------------------------------------------------------------------------------------

// Display capability bits: the driver keeps its own screen copy; it wants window notices; a resize also
// raises the break bit (and clears the pager's).
constexpr std::uint32_t kDisplayCapScreenCopy = 0x01;
constexpr std::uint32_t kDisplayCapNotices = 0x10;
constexpr std::uint32_t kDisplayCapResizeBreak = 0x20;
// View-state bits: the view has the focus; a regeneration runs inside a paint; passed with the focus notice.
constexpr std::uint32_t kViewStateFocus = 0x01;
constexpr std::uint32_t kViewStateRegenInPaint = 0x08;
constexpr std::uint32_t kViewStateFocusFlag = 0x10;
// Show-state bits of the size handler.
constexpr std::uint16_t kShowStateBit2 = 0x04;
constexpr std::uint16_t kShowStateBit3 = 0x08;
// Size types.
constexpr int kSizeRestored = 0;
constexpr int kSizeMinimised = 1;
constexpr int kSizeMaximised = 2;
// Driver requests.
constexpr int kDriverRequestFocus = 23;
constexpr int kDriverRequestViewNotice = 135;
constexpr int kDriverRequestPaint = 136;
// The focus notice's argument: gained, and lost (negated).
constexpr int kFocusNotice = 104;
// Frame size events sent to the document's reactors and the application's notifier.
constexpr int kFrameEventMinimised = 7;
constexpr int kFrameEventMaximised = 9;
constexpr int kFrameEventOther = 13;

// ---- Data ------------------------------------------------------------------------------------------------

// A display driver request: the code and its fields (request 23: two zero words, the device record's value
// and the argument; 135: a value; 136: the device context).
struct DriverRequest {
    std::int16_t code = 0;
    std::int16_t zero[2] = {0, 0};
    std::int16_t deviceValue = 0;
    std::int16_t argument = 0;
    std::int32_t value = 0;
    void* deviceContext = nullptr;
};

// What the raster view does for the handlers (a null member does nothing).
struct DrawingViewOps {
    // Request 136: the driver's image painted into the view.
    void (*paintImage)(void* deviceContext) = nullptr;
    // The client area filled with the clear colour.
    void (*clear)(void* deviceContext, int width, int height, std::uint32_t colour) = nullptr;
    // Both scroll bars shown or hidden.
    void (*scrollBarsShow)(int show) = nullptr;
};

// The display state shared with the display side (one for the program), and the drawing view's fields the
// handlers use.
struct DrawingViewDisplay {
    void* deviceContext = nullptr;
    void* deviceContext2 = nullptr;
    void* palette = nullptr;  // none on a true-colour screen
    std::uint32_t capability = 0;
    std::uint32_t viewState = 0;
    int noticeFlag = 0;  // non-zero: notices go to the device link (none on this host)
    int linkMode = 0;
    std::int16_t viewWidth = 0, viewHeight = 0;
    std::int16_t clientWidth = 0, clientHeight = 0;
    std::uint16_t showBits = 0;
    int regenPending = 0;
    int paintRequested = 0;
    int firstPaint = 0;
    int regenDone = 0;    // a regeneration already ran: the next paint does not run one
    int refreshWord = 0;  // the display queue's refresh word, set after a paint's regeneration
    std::uint32_t clearColour = 0;
    int skipNextClear = 0;
    std::int16_t deviceValue = 0;      // the display device record's value sent with request 23
    int lastFocusNotice = 0;           // request 23's argument as the raster view recorded it
    int windowRect[4] = {0, 0, 0, 0};  // the view's window rectangle as the application keeps it
    // The view's fields.
    int regenOnDraw = 0;
    int showScrollBars = 0;
    int resized = 0;
    int lastWidth = 0, lastHeight = 0;
    void* selectedItem = nullptr;
    int activeView = 0;  // 1 while this view is the application's active view
    DrawingViewOps ops;
};
DrawingViewDisplay& DrawingViewDisplayGet();
// Everything back to its first state (tests, a new view).
void DrawingViewDisplayReset();

// ---- Handlers --------------------------------------------------------------------------------------------

// The raster view's answer to a driver request: 0.
int DrawingViewDriverRequest(const DriverRequest& request);
// Paint, then the regeneration when asked, then the embedded items.
void DrawingViewOnDraw(void* deviceContext);
// The palette and the driver's part of the paint.
void DrawingViewPaint(void* deviceContext);
void DrawingViewOnSetFocus(void* previous);
void DrawingViewOnKillFocus(void* next);
// Request 23 with the value (only with the driver attached and wanting notices).
void DrawingViewNotify(int value);
void DrawingViewOnSize(int type, int width, int height);
// Selects and realises the palette: 1.
int DrawingViewPaletteChanged();
// The embedded items of the view drawn (none yet): their count.
int DrawingViewItemsDraw(void* deviceContext);
int DrawingViewItemsCount();
void DrawingViewOnDestroy();
// The main frame's palette messages, forwarded to the active drawing view.
int MainFrameQueryNewPalette();
void MainFramePaletteIsChanging(void* window);
void MainFramePaletteChanged(void* window);
// The frame size handlers' event code of a size type, and the two handlers (they report the change; the
// toolkit's own size handling follows).
int FrameSizeEventOf(int type);
// window: the frame's handle; the pair goes as (height << 16) | width. The reactors' answer; the
// application's: 1 when a session was active to hear it, else 0.
int FrameOnSizeNotifyDocument(std::intptr_t window, int type, int width, int height);
int FrameOnSizeNotifyApp(std::intptr_t window, int type, int width, int height);

}  // namespace drafter
