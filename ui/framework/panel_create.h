// Tool panel creation pieces without a window system: the size table (one entry per row count a floating
// panel can take), the entry a saved row count selects, and the tool-tip tracking that every tool bar runs
// on its mouse, key and timer messages.
//
//     ToolTipState tips;                              // one for all tool bars
//     ToolTipTrack(&tips, &bar, kTipMouseMove, x, y); // arms timer 1 at 600 ms
//     ToolTipTimer(&tips, &bar, x, y);                // timer 1: the tip shows
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/tool_panel.h"

namespace drafter {

// ---- Size table ------------------------------------------------------------------------------------------------------

// The host's lengths the table walks: from the longest (one row) down to the shortest; the current length
// is the step a too-short search grows by.
struct SizeTableHost {
    int longest = 0, shortest = 0, current = 0;
};
// Measures the panel at a layout length: the number of rows, the widest row and the total height.
class SizeTableMeasure {
public:
    virtual ~SizeTableMeasure() = default;
    virtual int MeasureAt(int length, int* widest, int* total) = 0;
};
// The borders and frame an entry's window size adds.
struct SizeTableFrame {
    int margin = kToolPanelMargin, leftBorder = kToolPanelLeftBorder, bottomBorder = kToolPanelBottomBorder;
    int frameWidth = 0, frameHeight = 0;
};
// Appends one entry per row count n = 1, 2, ... found at an offset of b = longest, then longest / n + 1,
// while b >= shortest; a count no offset hits exactly is left out.
void SizeTableEntriesBuild(ItemTable* table, const SizeTableHost& host, SizeTableMeasure& measure,
                           const SizeTableFrame& frame);
// The entry a saved row count selects: the first with exactly that count; else the one before the first
// with more rows (index 1 stays 1, index 0 gives -1); none with as many: 0. 1 without items.
int SizeTableIndexForRows(const ItemTable& table, int rows, int hasItems);
// -1 becomes 0, past the end the last entry.
int SizeTableIndexClip(const ItemTable& table, int index);
void ItemTableInit(ItemTable* table);
void ItemTableAdd(ItemTable* table, const ItemTableEntry& entry);
int ItemTableCount(const ItemTable& table);

// The control id and first rectangle of a panel window.
constexpr int kToolPanelControlId = 0xE8FE;
constexpr RectI kToolPanelCreateRect{0, 0, 10, 10};

// ---- Panel records and their image strips ---------------------------------------------------------------------------

// The constructor's order: name, the three placement values, the kind and the shown flag.
std::unique_ptr<ToolPanelRecord> ToolPanelRecordInit(const std::string& name, int first, int second, int third,
                                                     int visible, int kind);
ToolItem* ToolPanelRecordItemAt(const ToolPanelRecord* record, int n);
const std::string& ToolPanelRecordName(const ToolPanelRecord* record);
// The class library's buttons for the items (at least one), each item prepared in order: the result word
// (0 when the buttons cannot be had).
int ToolPanelRecordPrepare(ToolPanelRecord* record, std::vector<ToolButtonSlot>* buttons);
std::shared_ptr<DecodedBitmap> ImagePairStrip(const PanelImagePair& pair, int selector);
void ImagePairStripSet(PanelImagePair* pair, std::shared_ptr<DecodedBitmap> bitmap, int selector);
// The strip's bitmap file at its stored offset (from the file's start) of the open file; null when it
// cannot be read.
std::shared_ptr<DecodedBitmap> ImagePairStripLoad(const PanelImagePair& pair, int file, int selector);
// The bitmap file that starts at the file's current position: its header's size must fit in the bytes left
// (nothing is read past the file); null otherwise.
std::shared_ptr<DecodedBitmap> BitmapFileLoadAt(int file);
// Loads the strip of the selector when the pair has none yet (a failed load stays null and is tried again
// at the next request): 1.
int ToolPanelRecordStripEnsure(ToolPanelRecord* record, int file, int selector);
// The large strip with large buttons on, else the small one.
std::shared_ptr<DecodedBitmap> ToolPanelRecordCurrentStrip(const ToolPanelRecord* record, int largeButtons);
// A floating panel frame's size: the hosted panel's current size-table entry, else 1 by 1.
void FloatFrameSize(const ToolPanelCore* hosted, int* width, int* height);

// The floating frame of a floating panel: the hosted panel (null until set) and its bar style.
constexpr std::uint32_t kFloatFrameBarStyle = 0xFF00;
struct FloatPanelFrame {
    const ToolPanelCore* hosted = nullptr;
    std::uint32_t barStyle = 0;
};
void FloatFramePanelSet(FloatPanelFrame* frame, const ToolPanelCore* panel);
// The creation: the bar style becomes 0xFF00 and the size the hosted panel's (FloatFrameSize).
void FloatFrameCreate(FloatPanelFrame* frame, int* width, int* height);

// The base of the tool bars: the flyout flag (1 while the bar is shown as a flyout).
struct ToolBarWindowBase {
    std::int32_t flyout = 0;
};
void ToolBarWindowBaseInit(ToolBarWindowBase* bar);

// ---- Tool tips -------------------------------------------------------------------------------------------------------

constexpr int kTipMouseMove = 0x200;
constexpr int kTipLeftDown = 0x201;
constexpr int kTipLeftUp = 0x202;
constexpr int kTipNcMouseMove = 0xA0;
constexpr int kTipNcLeftDown = 0xA1;
constexpr int kTipNcLeftUp = 0xA2;
constexpr int kTipTimer = 0x113;
constexpr int kTipKeyFirst = 0x100;
constexpr int kTipKeyLast = 0x108;
constexpr int kTipTimerId = 1;
constexpr int kTipFirstDelay = 600;
constexpr int kTipRefreshDelay = 200;
constexpr int kTipNextDelay = 50;

// What the pointer's classification needs to know about a tool bar and the windows around it.
struct TipHitFacts {
    int frameActive = 1;       // the tool bar's frame's top-level window is the active one
    int frameValid = 1;        // the frame's window passes the platform's window test
    int pointerOverBar = 1;    // the pointer is over this tool bar
    int focusInFrame = 0;      // the focus window belongs to the same frame
    int focusInBar = 0;        // the focus is the tool bar or one of its children
    int underIsBar = 1;        // the window under the pointer is the bar or its child
};
// -4 frame not active, -5 frame not a window, -3 pointer elsewhere with the focus in the frame, -6 focus in
// the bar, -2 under the pointer another window; else the item hit (*hit) and 0, or -1 over no item.
int ToolBarTipHitTest(const TipHitFacts& facts, int itemHit, int* hit);
inline int DropTargetTest(const TipHitFacts& facts, int itemHit, int* hit) {
    return ToolBarTipHitTest(facts, itemHit, hit);
}

// A tool bar as the tips see it.
class ToolTipBar {
public:
    virtual ~ToolTipBar() = default;
    virtual int TipHitTest(int x, int y, int* hit) = 0;  // ToolBarTipHitTest at a screen point
    virtual int TipItemHit(int x, int y) = 0;            // the command id under a screen point, -1 none
    virtual void TipShow(int x, int y, int commandId) = 0;
    virtual void TipHideWindow(int status) = 0;  // hides the tip (and the prompt when status is 1)
    virtual void TipTimerStart(int ms) = 0;
    virtual void TipTimerKill() = 0;
};

// Process-wide tip state.
struct ToolTipState {
    int flyoutOpen = 0;
    const void* flyoutWindow = nullptr;
    const void* flyoutOpener = nullptr;
    int tipMode = 0;
    int lastHit = -1;
    ToolTipBar* lastHitBar = nullptr;
    int lastX = -0x7FFF, lastY = -0x7FFF;
};
// Hides the tip; with the timer flag kills timer 1, which ends the tip mode.
void ToolTipHide(ToolTipState* state, ToolTipBar* bar, int status, int timer);
// One message of a tool bar at a screen point; windowUnder is the window under the point.
void ToolTipTrack(ToolTipState* state, ToolTipBar* bar, int message, int x, int y, const void* windowUnder = nullptr);
// Timer 1 fired: the tip mode starts and the message is tracked at the cursor.
void ToolTipTimer(ToolTipState* state, ToolTipBar* bar, int x, int y);

}  // namespace drafter
