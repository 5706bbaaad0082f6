// Tool panels' records, measuring and row layout (tool_panel.h).
#include "ui/framework/tool_panel.h"

#include "ui/framework/panel_create.h"

#include <algorithm>

namespace drafter {

// ---- Buttons ------------------------------------------------------------------------------------------------------

ToolButtonGeometry& ToolButtonGeometryGet() {
    // Built on the first call and shared by the whole program. The reference is writable, so a
    // changed field changes what ToolButtonWidth and ToolButtonHeight answer from then on, while
    // items already made keep the sizes stored in them.
    static ToolButtonGeometry geometry;
    return geometry;
}

int ToolButtonWidth() {
    const ToolButtonGeometry& g = ToolButtonGeometryGet();
    // The border counts on both sides: 16 + 2 * 3 gives 22 with the default geometry, and the
    // height likewise comes to 21.
    return g.imageWidth + 2 * g.borderWidth;
}

int ToolButtonHeight() {
    const ToolButtonGeometry& g = ToolButtonGeometryGet();
    return g.imageHeight + 2 * g.borderHeight;
}

// ---- Items and record -----------------------------------------------------------------------------------------------

bool ToolItemIsSeparator(const ToolItem* item) {
    return item && item->kind == ToolItemKind::kSeparator;
}

int ToolItemShown(const ToolItem* item, int mode) {
    if (!item) return 0;
    // A mode without a bit of its own counts as shown. The test also keeps the shift below within
    // the 32 bits of shownModes, where a negative or larger count would be undefined.
    if (mode < 0 || mode > 31) return 1;
    return (item->shownModes >> mode) & 1u ? 1 : 0;
}

std::unique_ptr<ToolItem> ToolButtonItemMake(std::uint32_t commandId, const std::string& name, int imageIndex) {
    auto item = std::make_unique<ToolItem>();
    item->commandId = commandId;
    item->name = name;
    item->imageIndex = imageIndex;
    // The size is copied from the geometry now. After a change of geometry ToolPanelApplySizes has
    // to write it again.
    item->width = static_cast<std::int16_t>(ToolButtonWidth());
    item->height = static_cast<std::int16_t>(ToolButtonHeight());
    return item;
}

std::unique_ptr<ToolItem> ToolSeparatorItemMake(int width) {
    auto item = std::make_unique<ToolItem>();
    item->kind = ToolItemKind::kSeparator;
    item->width = static_cast<std::int16_t>(width);
    item->height = static_cast<std::int16_t>(ToolButtonHeight());
    return item;
}

ToolPanelRecord::ToolPanelRecord(const std::string& panelName, int first, int second, int third, int panelKind,
                                 int shownFlag)
    : shown(shownFlag), kind(panelKind), name(panelName) {
    placement[0] = static_cast<std::int16_t>(first);
    placement[1] = static_cast<std::int16_t>(second);
    placement[2] = static_cast<std::int16_t>(third);
}

void ToolPanelRecordItemAdd(ToolPanelRecord* record, std::unique_ptr<ToolItem> item) {
    record->items.push_back(std::move(item));
    // itemCount is a separate 16-bit copy of the vector's size. WindowItemCount reads it, while
    // PanelItemAt and the layout go by the vector, so the two must change together.
    record->itemCount = static_cast<std::int16_t>(record->items.size());
}

int WindowItemCount(const ToolPanelRecord* record) {
    return record ? record->itemCount : 0;
}

ToolItem* PanelItemAt(const ToolPanelRecord* record, int n) {
    if (!record || n < 0 || n >= static_cast<int>(record->items.size())) return nullptr;
    return record->items[static_cast<std::size_t>(n)].get();
}

void ToolItemPrepare(const ToolItem* item, std::vector<ToolButtonSlot>* buttons, int index, int* /*accumulator*/) {
    if (!item || !buttons || index < 0) return;
    // Grows but never shrinks, so slots can be prepared in any order: index 4 in an empty vector
    // makes five slots, of which 0 to 3 hold defaults until their items are prepared.
    if (static_cast<std::size_t>(index) >= buttons->size()) buttons->resize(static_cast<std::size_t>(index) + 1);
    ToolButtonSlot& slot = (*buttons)[static_cast<std::size_t>(index)];
    slot.commandId = item->commandId;
    slot.style = item->buttonStyle;
    slot.imageIndex = static_cast<std::int16_t>(item->imageIndex);
}

std::unique_ptr<ToolImageSource> ToolItemSetSource(ToolItem* item, std::unique_ptr<ToolImageSource> source) {
    if (!item) return nullptr;
    // After the swap the parameter holds the old source, and returning it hands ownership to the
    // caller.
    std::swap(item->source, source);
    return source;
}

int ToolItemImageCache(ToolItem* item, int force) {
    if (!item) return 0;
    if (!item->cached.empty()) return 1;
    item->cachedIndex = item->imageIndex;
    const ToolItem* from = item;
    // An item that draws itself, one whose source has gone and one whose source has nothing at
    // sourceIndex fall back to the item's own image.
    if (!item->drawsItself && item->source && item->source->SourceAlive()) {
        if (const ToolItem* other = item->source->SourceItemAt(item->sourceIndex)) from = other;
    }
    bool done = false;
    if (from != item->cachedFrom || force) {
        if (!from->image.empty() && from->imageWidth > 0 && from->imageHeight > 0) {
            item->cached = from->image;
            item->cachedFrom = from;
            done = true;
        }
    }
    if (item->source && !item->source->SourceAlive()) item->source.reset();
    if (!done) {
        item->cached.clear();
        return 0;
    }
    return 1;
}

const ItemTableEntry& ItemTableAt(const ItemTable& table, int index) {
    const int last = static_cast<int>(table.entries.size()) - 1;
    return table.entries[static_cast<std::size_t>(std::clamp(index, 0, std::max(0, last)))];
}

void ToolPanelItemMeasure(ToolSizeStatistic* statistic, int mode, const ToolItem* item) {
    if (!ToolItemShown(item, mode)) return;
    const int width = item->width;
    if (!ToolItemIsSeparator(item)) {
        statistic->maximum = std::max(statistic->maximum, width);
        statistic->minimum = std::min(statistic->minimum, width);
    }
    // The total starts at 1 and a shown item adds its width less the shared pixel, so three
    // 22-wide buttons give 1 + 3 * 21 = 64, their true span.
    statistic->total += width - 1;
}

int ToolPanelDefaultWidth(const ToolPanelCore& core) {
    return core.defaultWidth > 0 ? core.defaultWidth : 2 * ToolButtonWidth();
}

int ToolPanelRowHeight(const ToolPanelCore& core) {
    return core.rowHeight > 0 ? core.rowHeight : ToolButtonHeight();
}

// ---- Layout -----------------------------------------------------------------------------------------------------------

namespace {

const ToolItem* LayoutItem(const ToolPanelCore& core, int n) {
    return PanelItemAt(core.record, n);
}

}  // namespace

// Each pass of the main loop scans ahead to find where a row ends, then goes over the same items
// again to report them. Take button, button, separator, button, button with 22-wide buttons, an
// 8-wide separator and length 70: the scan reaches 21, 42, 49 and 70, the fifth item does not fit,
// and the second group moves down. The rows are items 0-1 and 3-4 with a divider between, and the
// height comes to 50 for 21-high rows and a top border of 4.
void ToolPanelLayout(const ToolPanelCore& core, ToolLayoutVisitor& visitor, int length) {
    const int mode = visitor.displayMode;
    const int count = core.record ? static_cast<int>(core.record->items.size()) : 0;
    const int rowHeight = ToolPanelRowHeight(core);
    int y = core.topBorder;
    int rows = 0, widest = 0;
    visitor.rows = 0;
    visitor.widest = 0;
    visitor.height = 0;
    // An empty panel still gets one row, so it has a size to show. No visitor method is called,
    // and the height is 4 + 21 = 25 with the defaults.
    if (count == 0) {
        visitor.rows = 1;
        visitor.widest = ToolPanelDefaultWidth(core);
        visitor.height = core.topBorder + rowHeight;
        return;
    }
    const auto hidden = [&](int n) {
        ToolPlacement p;
        p.item = LayoutItem(core, n);
        p.index = n;
        visitor.ItemHidden(p);
    };
    // Separators and hidden items from n on are consumed (the hidden ones reported): the next row's start.
    const auto consume = [&](int n) {
        while (n < count) {
            const ToolItem* item = LayoutItem(core, n);
            if (!ToolItemShown(item, mode)) {
                hidden(n);
            } else if (!ToolItemIsSeparator(item)) {
                break;
            }
            ++n;
        }
        return n;
    };
    int first = 0;
    while (first < count) {
        // a. The scan: how far the row goes.
        int rowLength = 0, groups = 0, lastGroupStart = -1, lastPlaced = -1;
        bool breakPending = true;
        int n = first;
        while (n < count) {
            const ToolItem* item = LayoutItem(core, n);
            if (!ToolItemShown(item, mode)) {
                ++n;
                // A hidden item takes the separator right after it along, so a hidden group does
                // not leave two separators side by side. The placing loop below makes the same
                // skip, and the two must stay in step or a placed row could differ from the one
                // scanned.
                if (n < count && ToolItemIsSeparator(LayoutItem(core, n))) ++n;
                continue;
            }
            const int add = item->width - 1;
            // A row may fill the length exactly: 70 out of 70 still fits. The scan breaks off only
            // at a shown item, since hidden ones were skipped above.
            if (rowLength + add > length) break;
            if (ToolItemIsSeparator(item)) {
                breakPending = true;
            } else if (breakPending) {
                // A group is counted at its first button, not at the separator, so leading or
                // doubled separators add no empty groups.
                ++groups;
                lastGroupStart = n;
                breakPending = false;
            }
            rowLength += add;
            lastPlaced = n;
            ++n;
        }
        // b. Nothing fits.
        if (lastPlaced < 0) break;
        // c. Where the row ends and the next begins.
        int rowEnd = n, next = n;
        // Stays false when a single group is too long for the row and is cut in front of item n,
        // so no divider follows. next is past first in that case too, which keeps the main loop
        // moving.
        bool atSeparator = false;
        if (n < count) {
            if (ToolItemIsSeparator(LayoutItem(core, n))) {
                rowEnd = n;
                next = consume(n);
                atSeparator = true;
            } else if (groups > 1) {
                // The last group moves whole: the row ends at the separators before it.
                rowEnd = lastGroupStart;
                // Walks back over the separators and hidden items in front of the group until a
                // shown button of an earlier group stops it. If item 3 starts the group and item 2
                // is a separator, the row ends at 2 and consume returns 3.
                while (rowEnd > first) {
                    const ToolItem* before = LayoutItem(core, rowEnd - 1);
                    if (!ToolItemIsSeparator(before) && ToolItemShown(before, mode)) break;
                    --rowEnd;
                }
                next = consume(rowEnd);
                // One group has left this row, but at least one remains, so the check for a row
                // without a group cannot end the layout here.
                --groups;
                atSeparator = true;
            }
        }
        // d. A row without a group ends the layout.
        if (groups == 0) break;
        // e. The row's items.
        int x = core.leftBorder, placedLength = 0, bottom = y;
        for (int k = first; k < rowEnd; ++k) {
            const ToolItem* item = LayoutItem(core, k);
            if (!ToolItemShown(item, mode)) {
                hidden(k);
                if (k + 1 < rowEnd && ToolItemIsSeparator(LayoutItem(core, k + 1))) ++k;
                continue;
            }
            ToolPlacement p;
            p.left = x;
            p.top = y;
            // The right edge is also the next item's left edge: a 22-wide button at 5 has its
            // right at 26, where the next one starts. The bottom, in contrast, is one past the
            // last pixel line.
            p.right = x + item->width - 1;
            p.bottom = y + item->height;
            p.item = item;
            p.index = k;
            // A stop here reports only the rows finished so far and leaves the height at 0.
            if (!visitor.ItemPlaced(p)) {
                visitor.rows = rows;
                visitor.widest = widest;
                return;
            }
            bottom = std::max(bottom, p.bottom);
            // A separator that closes the row is left out, so widest does not include a gap that
            // nothing follows.
            if (!(ToolItemIsSeparator(item) && k == rowEnd - 1)) placedLength += item->width - 1;
            x += item->width - 1;
        }
        // f. The row's end.
        ToolPlacement end;
        end.left = x;
        end.top = y;
        end.right = core.leftBorder + length;
        end.bottom = bottom;
        visitor.RowEnd(end);
        ++rows;
        widest = std::max(widest, placedLength);
        // Rows share a pixel line as neighbours share a column. The closing + 1 after the loop
        // gives the last line back: one 21-high row from 4 ends at 4 + 20 + 1 = 25.
        y += rowHeight - 1;
        // g. A divider where the row broke at a separator.
        if (next < count && atSeparator) {
            ToolPlacement divider;
            divider.left = core.leftBorder;
            divider.top = y;
            divider.right = core.leftBorder + length;
            divider.bottom = y + kToolDividerHeight;
            if (!visitor.Divider(divider)) {
                visitor.rows = rows;
                visitor.widest = widest;
                return;
            }
            y += kToolDividerHeight;
        }
        first = next;
    }
    visitor.rows = rows;
    visitor.widest = widest;
    visitor.height = y + 1;
}

int ToolHitTestVisitor::ItemPlaced(const ToolPlacement& p) {
    if (ToolItemIsSeparator(p.item)) return 1;
    // The left and top edges belong to the item, the right and bottom do not, so a point in the
    // shared column goes to the item on its right.
    if (x_ >= p.left && x_ < p.right && y_ >= p.top && y_ < p.bottom) {
        found = p.index;
        rect = p;
        return 0;
    }
    return 1;
}

int ToolPanelHitWalk(const ToolPanelCore& core, ToolHitTestVisitor& visitor, int length) {
    // The answer fits the screen only if the core, length and display mode are those the panel was
    // drawn with.
    ToolPanelLayout(core, visitor, length);
    return visitor.found;
}

// ---- Measuring and updating --------------------------------------------------------------------------------------------

void ToolPanelMeasure(ToolPanelCore* core) {
    // The totals add up item by item, so without this reset a second call would count everything
    // twice.
    for (ToolSizeStatistic& s : core->stats) s = ToolSizeStatistic{};
    if (core->record) {
        for (const auto& item : core->record->items)
            for (ToolSizeStatistic& s : core->stats) ToolPanelItemMeasure(&s, kToolDisplayFloating, item.get());
    }
    for (ToolSizeStatistic& s : core->stats)
        if (s.minimum == kToolSizeUnset) s.minimum = ToolButtonSize();
}

namespace {

// Lets the table builder ask the real layout about a length. The layout does not read core's size
// table, so filling that table meanwhile does not change what is measured.
class ToolPanelLayoutMeasure : public SizeTableMeasure {
public:
    explicit ToolPanelLayoutMeasure(const ToolPanelCore& core) : core_(core) {}
    int MeasureAt(int length, int* widest, int* total) override {
        return ToolPanelMeasureAt(core_, length, widest, total);
    }

private:
    const ToolPanelCore& core_;
};

}  // namespace

int ToolPanelMeasureAt(const ToolPanelCore& core, int length, int* widest, int* total) {
    // The plain visitor never stops the walk, so the layout runs to its end and the height is
    // filled in.
    ToolLayoutVisitor count(kToolDisplayFloating);
    ToolPanelLayout(core, count, length);
    *widest = count.widest;
    *total = count.height;
    return count.rows;
}

// ToolPanelMeasure has to run first, because the longest and shortest lengths come from stats[0].
void ToolPanelSizeTableBuild(ToolPanelCore* core) {
    const int firstBuild = core->sizesBuilt ? 0 : 1;
    core->sizesBuilt = 1;
    const int keep = core->sizes.current;
    ItemTableInit(&core->sizes);
    SizeTableFrame frame;
    frame.margin = core->margin;
    frame.leftBorder = core->leftBorder;
    frame.bottomBorder = core->bottomBorder;
    frame.frameWidth = core->frameWidth;
    frame.frameHeight = core->frameHeight;
    const int hasItems = core->record && !core->record->items.empty() ? 1 : 0;
    if (hasItems) {
        SizeTableHost host;
        host.longest = std::max(1, core->stats[0].total);
        // The shortest length still takes the widest item: 22 - 1 = 21 is just what the layout
        // adds for it.
        host.shortest = std::max(1, core->stats[0].maximum - 1);
        host.current = host.longest;
        ToolPanelLayoutMeasure measure(*core);
        SizeTableEntriesBuild(&core->sizes, host, measure, frame);
    }
    // With no entry from the builder, as for a panel without items, one is made by hand. With the
    // defaults an empty panel comes to 6 + 5 + 44 = 55 by 4 + 25 = 29, plus the window's frame.
    if (core->sizes.count == 0) {
        int widest = 0, total = 0;
        (void)ToolPanelMeasureAt(*core, ToolButtonWidth(), &widest, &total);
        if (!hasItems) {
            widest = ToolPanelDefaultWidth(*core);
            total = core->topBorder + ToolPanelRowHeight(*core);
        }
        ItemTableEntry entry;
        entry.width = frame.margin + frame.leftBorder + widest + frame.frameWidth;
        entry.height = frame.bottomBorder + total + frame.frameHeight;
        entry.length = ToolButtonWidth();
        entry.rows = 1;
        ItemTableAdd(&core->sizes, entry);
    }
    int index = keep;
    // The saved row count matters once. Later builds go back to the index held before, which is
    // clipped because the new table may be shorter.
    if (firstBuild) {
        const int saved = core->record ? core->record->placement[2] : 0;
        index = SizeTableIndexForRows(core->sizes, saved, hasItems);
    }
    core->sizes.current = SizeTableIndexClip(core->sizes, index);
    // The upright (left or right) size: one button wide unless an item is wider.
    int widest = 0, total = 0;
    (void)ToolPanelMeasureAt(*core, ToolButtonWidth(), &widest, &total);
    const int c = std::max(std::max(1, core->stats[0].maximum - 1), widest);
    core->verticalWidth = core->margin + core->leftBorder + c;
    core->verticalHeight = core->bottomBorder + total;
    core->verticalLength = c;
}

int ToolPanelRecalc(ToolPanelCore* core) {
    ToolPanelMeasure(core);
    ToolPanelSizeTableBuild(core);
    return 1;
}

int ToolPanelHostKind::DisplayMode() const {
    // Floating is tested first because its kind, 1, would otherwise pass as <= kToolPanelBottom.
    return kind == kToolPanelFloating ? kToolDisplayFloating : (kind <= kToolPanelBottom ? 0 : 1);
}

int ToolPanelHostKind::LayoutLength(const ToolPanelCore& core) const {
    if (kind == kToolPanelLeft || kind == kToolPanelRight) return std::max(1, core.stats[0].maximum - 1);
    if (kind == kToolPanelFloating && !core.sizes.entries.empty())
        return ItemTableAt(core.sizes, core.sizes.current).length;
    // Top and bottom panels, and a floating one without a table, get the whole measured length, to
    // fit on one row.
    return std::max(1, core.stats[0].total);
}

int ToolPanelUpdate(ToolPanelCore* core, const ToolPanelHostKind& host, int index) {
    ToolPanelMeasure(core);
    // The table is built here only if it is missing. After items or their sizes change,
    // ToolPanelRecalc renews it.
    if (core->sizes.entries.empty()) ToolPanelSizeTableBuild(core);
    // Set before LayoutLength is asked, as a floating panel takes its length from the current
    // entry. With 4 entries, index 9 becomes 3 and -1 becomes 0.
    if (index != kToolPanelKeepIndex)
        core->sizes.current = std::clamp(index, 0, std::max(0, core->sizes.count - 1));
    ToolLayoutVisitor count(host.DisplayMode());
    ToolPanelLayout(*core, count, host.LayoutLength(*core));
    core->rows = count.rows;
    core->widest = count.widest;
    core->height = count.height;
    const int ok = count.rows > 0 ? 1 : 0;
    if (ok) core->pendingLayout = 0;
    return ok;
}

// No top border is added because the layout starts at topBorder, so core.height includes it.
void ToolPanelSize(const ToolPanelCore& core, int* width, int* height) {
    *width = core.leftBorder + core.widest + core.margin;
    *height = core.height + core.bottomBorder;
}

}  // namespace drafter
