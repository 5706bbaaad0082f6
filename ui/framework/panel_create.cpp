// Size table and tool-tip tracking (panel_create.h).
#include "ui/framework/panel_create.h"

namespace drafter {

void ItemTableInit(ItemTable* table) {
    table->count = 0;
    table->entries.clear();
    table->current = -1;
}

void ItemTableAdd(ItemTable* table, const ItemTableEntry& entry) {
    table->entries.push_back(entry);
    ++table->count;
}

int ItemTableCount(const ItemTable& table) {
    return table.count;
}

void SizeTableEntriesBuild(ItemTable* table, const SizeTableHost& host, SizeTableMeasure& measure,
                           const SizeTableFrame& frame) {
    for (int n = 1;; ++n) {
        const int b = n == 1 ? host.longest : host.longest / n + 1;
        if (b < host.shortest || b <= 0) break;
        int s = 0, lower = -b, upper = 2 * b;
        int shrinking = 0, growing = 0, found = 0;
        int widest = 0, total = 0;
        // Bounded: s only moves between lower and upper, or the search ends.
        for (int guard = 0; guard < 8 * b + 64; ++guard) {
            const int r = measure.MeasureAt(b + s, &widest, &total);
            if (r == n) {
                found = 1;
                break;
            }
            if (r < n) {  // too long: shorter
                shrinking = 1;
                if (s < lower) break;
                upper = s;
                --s;
                if (growing && b + s < 0) break;
            } else {  // too short: longer
                if (s > upper) break;
                lower = s;
                growing = 1;
                if (shrinking) break;
                s += host.current > 0 ? host.current : 1;
            }
            if (b + s < host.shortest) break;
        }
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
        if (table.entries[i].rows > rows) return index == 1 ? 1 : index - 1;
    }
    return 0;
}

int SizeTableIndexClip(const ItemTable& table, int index) {
    if (index == -1) index = 0;
    if (index >= table.count) index = table.count - 1;
    return index;
}

// ---- Tips --------------------------------------------------------------------------------------------------------------

int ToolBarTipHitTest(const TipHitFacts& f, int itemHit, int* hit) {
    if (hit) *hit = -1;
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
        if (samePoint) return;
        ToolTipHide(state, bar, 0, 1);
        bar->TipTimerStart(kTipFirstDelay);
        return;
    }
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
            state->lastHit = bar->TipItemHit(x, y);
            state->lastHitBar = state->lastHit == -1 ? nullptr : bar;
        } else if (rc == -1) {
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
        if (rc >= -1 || rc == -5 || rc == -3) {
            bar->TipTimerStart(kTipRefreshDelay);
            state->tipMode = 1;
        }
    } else {
        return;
    }
    state->lastX = x;
    state->lastY = y;
}

void ToolTipTimer(ToolTipState* state, ToolTipBar* bar, int x, int y) {
    state->tipMode = 1;
    ToolTipTrack(state, bar, kTipTimer, x, y);
}

}  // namespace drafter
