// Size table and tool-tip tracking (panel_create.h).
#include "ui/framework/panel_create.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "ui/util/window_side_utils.h"

namespace drafter {

// Holds the window-free logic of tool panels: the table of sizes, the records with their image
// strips, and the tracking of tool tips. SizeTableEntriesBuild fills the table with one entry per
// row count it can reach, and the index functions and FloatFrameSize choose from it. Strips are
// loaded from an open file when first needed and kept in the record's image pair. For tips,
// ToolTipTrack takes each pointer, key or timer message, asks the bar what lies under the pointer,
// and drives the bar's timer and tip window through ToolTipState, whose last point and last hit
// carry over between messages.
void ItemTableInit(ItemTable* table) {
    table->count = 0;
    table->entries.clear();
    table->current = -1;
}

void ItemTableAdd(ItemTable* table, const ItemTableEntry& entry) {
    // Entries and count must change together: SizeTableIndexClip goes by count,
    // SizeTableIndexForRows by the entries.
    table->entries.push_back(entry);
    ++table->count;
}

int ItemTableCount(const ItemTable& table) {
    return table.count;
}

void SizeTableEntriesBuild(ItemTable* table, const SizeTableHost& host, SizeTableMeasure& measure,
                           const SizeTableFrame& frame) {
    for (int n = 1;; ++n) {
        // First guess for n rows: a longest of 300 gives 300, 151, 101, 76. With a shortest of 90
        // the table ends after n = 3.
        const int b = n == 1 ? host.longest : host.longest / n + 1;
        if (b < host.shortest || b <= 0) break;
        int s = 0, lower = -b, upper = 2 * b;
        int shrinking = 0, growing = 0, found = 0;
        int widest = 0, total = 0;
        // Bounded: s only moves between lower and upper, or the search ends.
        for (int guard = 0; guard < 8 * b + 64; ++guard) {
            // Searches for a length b + s that measures exactly n rows. widest and total keep the
            // values of the last measurement, which is the matching one when found is set.
            const int r = measure.MeasureAt(b + s, &widest, &total);
            if (r == n) {
                found = 1;
                break;
            }
            if (r < n) {  // too long: shorter
                shrinking = 1;
                if (s < lower) break;
                upper = s;
                // Shortening goes one unit at a time, while lengthening jumps by host.current; a
                // jump that overshoots is walked back until n rows fit.
                --s;
                if (growing && b + s < 0) break;
            } else {  // too short: longer
                if (s > upper) break;
                lower = s;
                growing = 1;
                // Too short again after shortening means the lengths stepped over n rows, so this
                // row count gets no entry.
                if (shrinking) break;
                s += host.current > 0 ? host.current : 1;
            }
            if (b + s < host.shortest) break;
        }
        // Row counts without a fitting length are left out, so the table may hold rows 1, 2, 4.
        if (!found) continue;
        ItemTableEntry entry;
        entry.width = frame.margin + frame.leftBorder + widest + frame.frameWidth;
        entry.height = frame.bottomBorder + total + frame.frameHeight;
        entry.length = b + s;
        entry.rows = n;
        ItemTableAdd(table, entry);
    }
}

int SizeTableIndexForRows(const ItemTable& table, int rows, int hasItems) {
    if (!hasItems) return 1;
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const int index = static_cast<int>(i);
        if (table.entries[i].rows == rows) return index;
        // Expects rows in ascending order, as the builder adds them. With rows 1, 2, 4, asking for
        // 3 stops at index 2 and answers 1, the two-row entry. A stop at index 1 stays there, and
        // a stop at index 0 answers -1, which SizeTableIndexClip turns into 0.
        if (table.entries[i].rows > rows) return index == 1 ? 1 : index - 1;
    }
    return 0;
}

int SizeTableIndexClip(const ItemTable& table, int index) {
    if (index == -1) index = 0;
    // For an empty table this turns 0 into -1, so callers must be ready for -1.
    if (index >= table.count) index = table.count - 1;
    return index;
}

// ---- Panel records and strips ------------------------------------------------------------------------------------------

std::unique_ptr<ToolPanelRecord> ToolPanelRecordInit(const std::string& name, int first, int second, int third,
                                                     int visible, int kind) {
    // The constructor takes kind before visible, the reverse of this function's parameters; both
    // are ints, so the compiler would not notice a swap.
    return std::make_unique<ToolPanelRecord>(name, first, second, third, kind, visible);
}

ToolItem* ToolPanelRecordItemAt(const ToolPanelRecord* record, int n) {
    // The index is not checked: n must lie between 0 and the item count less one.
    return record->items[static_cast<std::size_t>(n)].get();
}

const std::string& ToolPanelRecordName(const ToolPanelRecord* record) {
    return record->name;
}

int ToolPanelRecordPrepare(ToolPanelRecord* record, std::vector<ToolButtonSlot>* buttons) {
    if (!record || !buttons) return 0;
    try {
        // At least one slot is made, even for a record without items.
        buttons->assign(static_cast<std::size_t>(std::max(1, static_cast<int>(record->items.size()))), ToolButtonSlot{});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The pair is passed through all items in order, and its second value is the answer: 1 for a
    // record without items, which differs from the 0 of a failure.
    int accumulator[2] = {0, 1};
    for (std::size_t i = 0; i < record->items.size(); ++i)
        ToolItemPrepare(record->items[i].get(), buttons, static_cast<int>(i), accumulator);
    return accumulator[1];
}

std::shared_ptr<DecodedBitmap> ImagePairStrip(const PanelImagePair& pair, int selector) {
    return selector == 1 ? pair.large : pair.small;
}

void ImagePairStripSet(PanelImagePair* pair, std::shared_ptr<DecodedBitmap> bitmap, int selector) {
    (selector == 1 ? pair->large : pair->small) = std::move(bitmap);
}

std::shared_ptr<DecodedBitmap> BitmapFileLoadAt(int file) {
    if (file < 0) return nullptr;
    // The bitmap may sit in the middle of a larger file, so everything is measured from the
    // current position, not from the file's start.
    const off_t start = lseek(file, 0, SEEK_CUR);
    struct stat info {};
    if (start < 0 || fstat(file, &info) != 0) return nullptr;
    const std::int64_t left = static_cast<std::int64_t>(info.st_size) - start;
    std::uint8_t header[14];
    if (left < static_cast<std::int64_t>(sizeof header) || read(file, header, sizeof header) != static_cast<ssize_t>(sizeof header)) {
        (void)lseek(file, start, SEEK_SET);
        return nullptr;
    }
    // Bytes 2 to 5 hold the bitmap's size, lowest byte first: 0x36, 0x10, 0, 0 gives 0x1036, or
    // 4150 bytes. The position then goes back to the header, where the reader has to begin.
    const std::int64_t size = static_cast<std::int64_t>(header[2]) | (static_cast<std::int64_t>(header[3]) << 8) |
                              (static_cast<std::int64_t>(header[4]) << 16) | (static_cast<std::int64_t>(header[5]) << 24);
    (void)lseek(file, start, SEEK_SET);
    // The header's size is trusted only as far as the file goes.
    if (size < static_cast<std::int64_t>(sizeof header) || size > left) return nullptr;
    std::unique_ptr<DecodedBitmap> loaded = BmpLoadFromFile(nullptr, file, size);
    return std::shared_ptr<DecodedBitmap>(std::move(loaded));
}

std::shared_ptr<DecodedBitmap> ImagePairStripLoad(const PanelImagePair& pair, int file, int selector) {
    const std::int32_t offset = selector == 1 ? pair.largeOffset : pair.smallOffset;
    if (file < 0 || offset < 0 || lseek(file, offset, SEEK_SET) < 0) return nullptr;
    return BitmapFileLoadAt(file);
}

int ToolPanelRecordStripEnsure(ToolPanelRecord* record, int file, int selector) {
    // Loads only when the strip is missing. A failed load leaves it null and the answer is still
    // 1, so the strip itself tells whether there is a picture, and the next call tries again.
    if (!ImagePairStrip(record->images, selector))
        ImagePairStripSet(&record->images, ImagePairStripLoad(record->images, file, selector), selector);
    return 1;
}

std::shared_ptr<DecodedBitmap> ToolPanelRecordCurrentStrip(const ToolPanelRecord* record, int largeButtons) {
    return ImagePairStrip(record->images, largeButtons ? 1 : 0);
}

void FloatFrameSize(const ToolPanelCore* hosted, int* width, int* height) {
    if (hosted && !hosted->sizes.entries.empty()) {
        const ItemTableEntry& e = ItemTableAt(hosted->sizes, hosted->sizes.current);
        *width = e.width;
        *height = e.height;
        return;
    }
    *width = 1;
    *height = 1;
}

void FloatFramePanelSet(FloatPanelFrame* frame, const ToolPanelCore* panel) {
    frame->hosted = panel;
}

void FloatFrameCreate(FloatPanelFrame* frame, int* width, int* height) {
    frame->barStyle = kFloatFrameBarStyle;
    // The panel must be set with FloatFramePanelSet beforehand, or the size comes out as 1 by 1.
    FloatFrameSize(frame->hosted, width, height);
}

void ToolBarWindowBaseInit(ToolBarWindowBase* bar) {
    bar->flyout = 0;
}

// ---- Tips --------------------------------------------------------------------------------------------------------------

int ToolBarTipHitTest(const TipHitFacts& f, int itemHit, int* hit) {
    if (hit) *hit = -1;
    // The order of the tests matters, as the first failure decides the code. ToolTipTrack treats
    // -2, -4 and -6 as reasons to forget the button, and -3 and -5 as reasons to hide the tip but
    // leave the timer alone.
    if (!f.frameActive) return -4;
    if (!f.frameValid) return -5;
    if (!f.pointerOverBar && f.focusInFrame) return -3;
    if (f.focusInBar) return -6;
    if (!f.underIsBar) return -2;
    if (hit) *hit = itemHit;
    return itemHit != -1 ? 0 : -1;
}

void ToolTipHide(ToolTipState* state, ToolTipBar* bar, int status, int timer) {
    bar->TipHideWindow(status);
    // Without timer, the pending timer and tipMode survive, so tracking goes on while the tip is
    // out of sight.
    if (timer) {
        bar->TipTimerKill();
        state->tipMode = 0;
    }
}

namespace {

void TipLastHitClear(ToolTipState* state) {
    state->lastHit = -1;
    state->lastHitBar = nullptr;
}

// The pointer is over a button (or any hit in a flyout): arm or follow.
void TipFollow(ToolTipState* state, ToolTipBar* bar, int message, int x, int y, int hit) {
    const bool samePoint = x == state->lastX && y == state->lastY;
    if (!state->tipMode) {
        // Before the first tip each real move restarts the first delay, while a repeated message
        // at the same point does not, so the pointer has to rest for the timer to run out.
        if (samePoint) return;
        ToolTipHide(state, bar, 0, 1);
        bar->TipTimerStart(kTipFirstDelay);
        return;
    }
    // The timer ran out with the pointer at rest: show the tip and start the refresh delay. If the
    // pointer has moved, the message is handled like a move below.
    if (message == kTipTimer && samePoint) {
        bar->TipTimerKill();
        bar->TipTimerStart(kTipRefreshDelay);
        state->lastHit = hit;
        state->lastHitBar = hit == -1 ? nullptr : bar;
        bar->TipShow(x, y, hit);
        return;
    }
    if (hit == state->lastHit && bar == state->lastHitBar) return;
    ToolTipHide(state, bar, 0, 1);
    // ToolTipHide has just cleared tipMode; setting it again keeps the next button on
    // kTipNextDelay instead of the first delay.
    state->tipMode = 1;
    state->lastHit = hit;
    state->lastHitBar = hit == -1 ? nullptr : bar;
    bar->TipTimerKill();
    bar->TipTimerStart(kTipNextDelay);
}

}  // namespace

void ToolTipTrack(ToolTipState* state, ToolTipBar* bar, int message, int x, int y, const void* windowUnder) {
    if (state->flyoutOpen) {
        const bool press = message == kTipLeftDown || message == kTipNcLeftDown;
        if (windowUnder && windowUnder == state->flyoutWindow && press) {
            // A press inside the open flyout counts as a move, so it does not reach the branch
            // that hides the tip for presses.
            message = kTipMouseMove;
        } else if (windowUnder && windowUnder == state->flyoutOpener) {
            ToolTipHide(state, bar, 1, 1);
            TipLastHitClear(state);
            return;
        }
    }
    if (message == kTipMouseMove || message == kTipNcMouseMove || message == kTipTimer) {
        int hit = -1;
        const int rc = bar->TipHitTest(x, y, &hit);
        // With a flyout open only the hit counts; the result code, which also reflects focus and
        // activation, is ignored.
        if (state->flyoutOpen) {
            if (hit == -1) {
                ToolTipHide(state, bar, 1, 1);
                TipLastHitClear(state);
            } else {
                TipFollow(state, bar, message, x, y, hit);
            }
        } else if (rc == -6 || rc == -4 || rc == -2) {
            ToolTipHide(state, bar, 1, 1);
            TipLastHitClear(state);
        } else if (rc == -5 || rc == -3) {
            ToolTipHide(state, bar, 0, 0);
            // TipHitTest may refuse without naming an item, so the item is asked for directly.
            state->lastHit = bar->TipItemHit(x, y);
            state->lastHitBar = state->lastHit == -1 ? nullptr : bar;
        } else if (rc == -1) {
            // Over the bar but between buttons: once tips are running, the mode is kept and the
            // next button answers after the shorter path of TipFollow; otherwise the pending first
            // delay is cancelled.
            ToolTipHide(state, bar, 1, state->tipMode ? 0 : 1);
            TipLastHitClear(state);
        } else {
            TipFollow(state, bar, message, x, y, hit);
        }
    } else if (message == kTipLeftDown || message == kTipLeftUp || message == kTipNcLeftDown ||
               message == kTipNcLeftUp || (message >= kTipKeyFirst && message <= kTipKeyLast)) {
        ToolTipHide(state, bar, 1, 1);
        state->lastHit = bar->TipItemHit(x, y);
        state->lastHitBar = state->lastHit == -1 ? nullptr : bar;
        const int rc = bar->TipHitTest(x, y, nullptr);
        // After a press or key the tip may return once the refresh delay ends, provided the bar is
        // still eligible; codes -2, -4 and -6 start no timer.
        if (rc >= -1 || rc == -5 || rc == -3) {
            bar->TipTimerStart(kTipRefreshDelay);
            state->tipMode = 1;
        }
    } else {
        return;
    }
    // Stored last because TipFollow compares the new point with the previous one; the early
    // returns above leave the old point in place.
    state->lastX = x;
    state->lastY = y;
}

void ToolTipTimer(ToolTipState* state, ToolTipBar* bar, int x, int y) {
    // Must be set first: with tipMode 0, TipFollow would return at once for a resting pointer and
    // no tip would appear.
    state->tipMode = 1;
    ToolTipTrack(state, bar, kTipTimer, x, y);
}

}  // namespace drafter
