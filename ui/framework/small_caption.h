// The small-caption tool window's rules without a window system: the caption strip (across the top, or
// rotated down the left side), its system-menu box and caption buttons, the hit test, the tracking sizes,
// the look of the buttons and of the caption's font, the glyph rows of the buttons and the system-menu
// latch. The Qt window (small_caption_qt.h) feeds them its style word, caption height and rectangles.
//
//     SmallCaptionGeometry g;
//     g.style = kCaptionHorizontal | kStyleSysMenu | kStyleThickFrame;
//     g.captionHeight = 10;
//     g.window = RectI{100, 100, 300, 200};
//     RectI box;
//     SysMenuBoxRectGet(g, &box);                        // the square at the strip's start
//     const int code = CaptionHitTest(g, 105, 106, 0);   // kHitSysMenu
#pragma once

#include <cstdint>
#include <vector>

#include "ui/profile/profile_values.h"

namespace drafter {

// ---- Style word --------------------------------------------------------------------------------------------

constexpr std::uint32_t kCaptionVertical = 0x8000;    // the strip runs down the left side
constexpr std::uint32_t kCaptionHorizontal = 0x4000;  // the strip runs across the top (unless vertical)
constexpr std::uint32_t kCaptionCloseBox = 0x2000;    // the system-menu box closes the window
constexpr std::uint32_t kStyleSysMenu = 0x80000;
constexpr std::uint32_t kStyleMinimizeBox = 0x20000;
constexpr std::uint32_t kStyleMaximizeBox = 0x10000;
constexpr std::uint32_t kStyleThickFrame = 0x40000;
constexpr std::uint32_t kStyleBorder = 0x800000;
constexpr std::uint32_t kStyleCaption = 0xC00000;
constexpr std::uint32_t kStyleDialogFrame = 0x400000;

// The two window properties: the caption height and the system-menu latch.
constexpr int kPropertyCaptionHeight = 0xFF42;
constexpr int kPropertySysMenuLatch = 0xFF43;

// Hit codes of the non-client hit test.
constexpr int kHitNowhere = 0;
constexpr int kHitCaption = 2;
constexpr int kHitSysMenu = 3;
constexpr int kHitMinimize = 8;
constexpr int kHitMaximize = 9;

// System commands the caption sends.
constexpr std::uint32_t kSysCommandMinimize = 0xF020;
constexpr std::uint32_t kSysCommandMaximize = 0xF030;
constexpr std::uint32_t kSysCommandClose = 0xF060;
constexpr std::uint32_t kSysCommandRestore = 0xF120;
constexpr std::uint32_t kSysCommandMove = 0xF010;
constexpr std::uint32_t kSysCommandSize = 0xF000;
// Commands at or above this are also posted as system commands.
constexpr std::uint32_t kSysCommandFirst = 0xF000;

// Caption colours (0x00BBGGRR).
constexpr std::uint32_t kCaptionLightGrey = 0xC0C0C0;
constexpr std::uint32_t kCaptionDarkGrey = 0x808080;
constexpr std::uint32_t kCaptionBlack = 0x000000;
constexpr std::uint32_t kCaptionWhite = 0xFFFFFF;

// 1 when the style has a small caption (vertical or horizontal), 1 when that caption is vertical.
int HasSmallCaption(std::uint32_t style);
int IsVerticalCaption(std::uint32_t style);

// ---- Geometry ----------------------------------------------------------------------------------------------

// The platform's metrics the caption reads.
struct CaptionSystemMetrics {
    int captionHeight = 19;   // the system caption's height
    int frameX = 4, frameY = 4;    // the sizing frame
    int borderX = 1, borderY = 1;  // the thin border
};

struct SmallCaptionGeometry {
    std::uint32_t style = 0;
    int captionHeight = 0;  // the window's caption height (property 0xFF42)
    RectI window;           // the window rectangle (screen coordinates)
    CaptionSystemMetrics metrics;
    int minimised = 0;
    int maximised = 0;
};

// The height creation gives the caption: half the system caption height plus 1.
int SmallCaptionCreateHeight(int systemCaptionHeight);
// The caption-height setter's stored value: the request less 1; 0 (nothing stored) for a request of 0.
int SmallCaptionHeightRequest(int requested, int* stored);
// The style creation leaves: without the dialog-frame bit when the window has a small caption.
std::uint32_t SmallCaptionCreateStyle(std::uint32_t style);

// Frame thickness per side: thick frame, else border, else none.
void CaptionFrameSize(const SmallCaptionGeometry& g, int* x, int* y);
// The caption strip: 0 and an empty rectangle without a small caption.
int CaptionRectGet(const SmallCaptionGeometry& g, RectI* rect);
// The system-menu box: 0 and empty without the system-menu bit.
int SysMenuBoxRectGet(const SmallCaptionGeometry& g, RectI* rect);
// Button n counted from the strip's end (1 the last): 0 and empty without a small caption.
int CaptionButtonRectGet(const SmallCaptionGeometry& g, int n, RectI* rect);
// Minimise: button 2 with a maximise box, else 1; maximise: button 1. 0 and empty without the box.
int MinimizeBoxRectGet(const SmallCaptionGeometry& g, RectI* rect);
int MaximizeBoxRectGet(const SmallCaptionGeometry& g, RectI* rect);
// The caption's text area: the strip without the system-menu box and one caption height per button.
RectI CaptionTextArea(const SmallCaptionGeometry& g, const RectI& caption);

// The non-client hit test over the default result: maximise (9), minimise (8), system-menu box (3), else
// the caption (2), only when the default found nothing (0), the window is not minimised and the point lies
// in the caption; otherwise the default result.
int CaptionHitTest(const SmallCaptionGeometry& g, int x, int y, int defaultResult);
// The client rectangle of the non-client size calculation: the caption strip taken off (unless minimised).
RectI CaptionClientRect(const SmallCaptionGeometry& g, const RectI& defaultClient);
// A client rectangle grown to the window rectangle: the frame, then the caption height.
RectI CaptionWindowRectFromClient(const SmallCaptionGeometry& g, const RectI& client);
// The least tracking size of a window with a small caption and a thick frame: 1 and the extents; 0 (the
// platform's own) otherwise. Across the caption: caption height + 2 x frame - 1; along it: 2 x the
// minimise box's width + the system-menu box's width + 2 x caption height.
int CaptionMinTrackSize(const SmallCaptionGeometry& g, int* width, int* height);

// ---- Look --------------------------------------------------------------------------------------------------

struct CaptionButtonLook {
    int bevel = 1;         // width of the pressed dark strips and of the released bottom-right bevel
    int darkDoubled = 0;   // the released dark lines are two pixels
    int pressedShift = 2;  // the glyph's move when pressed
};
CaptionButtonLook CaptionButtonLookFor(int captionHeight);
struct CaptionFontLook {
    int height = 0;  // the character height (asked as a negative height)
    int bold = 0;
};
CaptionFontLook CaptionFontLookFor(int captionHeight);
// The system-menu box's bar (3 pixels high) when the caption is higher than 4: 1 and the rectangle.
int SysMenuBoxBar(const RectI& box, int captionHeight, RectI* bar);
// A caption button's glyph area from its face: pressed or released, then limited by the system caption
// height (d = system height / 2 + left - right; below 1 the area shrinks by d / 2 - 1 on every side).
RectI CaptionGlyphArea(const RectI& face, int captionHeight, int pressed, int systemCaptionHeight);

// Glyph kinds and their one-pixel rows (y, x from, x to inclusive).
constexpr int kGlyphUp = 0;
constexpr int kGlyphDown = 1;
constexpr int kGlyphBoth = 2;
struct GlyphRow {
    int y = 0, x0 = 0, x1 = 0;
    bool operator==(const GlyphRow&) const = default;
};
std::vector<GlyphRow> CaptionGlyphRows(const RectI& area, int kind);
// Glyph of a button: down for minimise; both when maximised, else up.
int CaptionGlyphKind(int minimise, int maximised);

// Where the caption text goes in the area: horizontal centred; vertical (text running upwards) from the
// bottom. textWidth / textHeight are the title's extents.
void CaptionTextOrigin(const RectI& area, int vertical, int textWidth, int textHeight, int* x, int* y);

// ---- System menu ---------------------------------------------------------------------------------------------

struct SystemMenuStates {
    int move = 0, size = 0, minimize = 0, maximize = 0, restore = 0;
};
SystemMenuStates SystemMenuStatesFor(std::uint32_t style, int minimised, int maximised);

// What a left press on the caption does.
enum class CaptionPressAction {
    kDefault,     // the platform's own handling (moves the window on the caption)
    kTrackClose,  // close-box mode: track the box, close when released inside
    kOpenMenu,    // open the system menu; the latch becomes 1 when it opened
    kNothing,     // the latch was 1: it becomes 0 and nothing opens
    kTrackMinimize,
    kTrackMaximize
};
// The press on hit code over the latch (*latch may change: 1 → 0).
CaptionPressAction CaptionPressDecide(const SmallCaptionGeometry& g, int hit, int* latch);
// The latch after a hit test: any result but the system-menu box clears it.
int CaptionLatchAfterHit(int latch, int hit);
// The command after a press on a caption button released inside.
std::uint32_t CaptionButtonCommand(int hit, int maximised);

// One image of a horizontal strip: the source rectangle (sourceX, 0, width, strip height); 0 for an empty
// strip or width.
int ImageStripSlice(int stripWidth, int stripHeight, int sourceX, int width, RectI* source);

// ---- The tool-bar layer's twin ---------------------------------------------------------------------------------

// The twin's window rectangle: the client grown by the system frame size on every side and by the caption
// height at the top, whatever the style.
RectI TwinWindowRectFromClient(const SmallCaptionGeometry& g, const RectI& client);
// The twin's client rectangle of a window rectangle: a minimised window and one without a small caption keep
// it; a vertical caption takes the caption height off the left only; a horizontal one takes the frame off
// every side and the caption height off the top.
RectI TwinClientRect(const SmallCaptionGeometry& g, const RectI& window);
// The caption height a twin set last (process-wide; 0 before any), and whether the platform's version is
// above 3.9 (the low word of the version above 777).
int& SmallCaptionHeightRemembered();
int PlatformVersionAbove39(std::uint32_t version);

}  // namespace drafter
