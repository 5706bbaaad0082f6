// The text window's rules, without a toolkit: the client size of an 80 x 25 console, the frame's first
// rectangle centred on the main frame (never above or left of the screen's origin), and the show state kept
// from the profile (only hidden or minimised; anything else starts hidden). The Qt text window
// (text_window_qt.h) is a top-level frame without owner over a console window.
//
//     TextWindowStart start = TextWindowFramePlace(mainRect, fit, captionHeight, saved);
//     frame->setGeometry(start.rect);  show by start.show
#pragma once

#include "ui/console/console_panes.h"
#include "ui/profile/profile_values.h"

namespace drafter {

constexpr int kTextWindowColumns = 80;
constexpr int kTextWindowLines = 25;
// The template resource of the text window (the third template).
constexpr int kTextWindowTemplate = 5;
// The profile key of its placement (the console's title, string 8312) in section 8321.
constexpr int kTextWindowPlacementKey = 8312;
// The frame style bit that puts the document's title into the caption (cleared: the caption stays 8508).
constexpr unsigned kFrameAddToTitle = 0x8000;
// The class library's first-pane id.
constexpr int kFirstPaneId = 0xE900;

// The view's client size for columns x lines; 0 x 0 without a console.
void TextWindowViewSizeFor(const ConsoleWindow* console, int columns, int lines, int* width, int* height);

// What the frame's window adds round its client (a frame with a menu): the window rectangle of a client
// rectangle is client widened by these.
struct FrameNonClient {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// The window rectangle, at the origin, whose client is the view's 80 x 25 size; an empty rectangle when the
// view reports a zero size.
RectI TextWindowFrameClientFit(const ConsoleWindow* console, const FrameNonClient& frame);

// The saved placement as read from the profile (ProfileReadPlacement): whether a normal rectangle was there.
struct TextWindowSaved {
    int hasRect = 0;
    RectI rect;
    int showState = 1;
};
struct TextWindowStart {
    RectI rect;
    int show = 0;  // 0 hidden or 2 minimised
};
// The first rectangle: with a view, fit centred in mainFrame (left and top <= 0 become 0); without one,
// mainFrame shrunk by twice the caption height. A saved rectangle replaces it; the saved state is kept when
// 0 or 2, any other (7 reads 1) starts the window hidden.
TextWindowStart TextWindowFramePlace(const RectI& mainFrame, const RectI* fit, int captionHeight,
                                     const TextWindowSaved& saved);
// The saved placement of key 8312 in section 8321 (a missing section text: nothing saved).
TextWindowSaved TextWindowSavedRead(const char* profile);
// Writes the frame's placement under section 8321, key 8312: 1 when written.
int TextWindowPlacementWrite(const char* profile, const WindowPlacement& placement);

}  // namespace drafter
