// Tool panels without a window system: the panel record and its items, the size table, the size statistics
// and the row layout that the panel's painting, measuring and hit testing walk. The Qt panel
// (tool_panel_qt.h) keeps a ToolPanelCore and draws what the layout places.
//
//     ToolPanelCore core;
//     core.record = &record;                    // items: buttons and separators
//     ToolLayoutCounter count(2);               // display mode 2 (floating)
//     ToolPanelLayout(core, count, 100);        // rows, widest row, total height in count
//
// Items lay out in rows: a shown item adds its width - 1 (neighbours share a pixel); a row that does not fit
// breaks at a separator, or moves its last group (the buttons after a separator) whole to the next row; a
// break at a separator reports a 5-pixel divider instead of a gap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/profile/profile_values.h"

namespace drafter {

// ---- Constants -----------------------------------------------------------------------------------------------

constexpr int kToolPanelLeftBorder = 5;
constexpr int kToolPanelTopBorder = 4;
constexpr int kToolPanelBottomBorder = 4;
constexpr int kToolPanelMargin = 6;
constexpr int kToolDividerHeight = 5;
// A statistic's minimum before any item is measured.
constexpr int kToolSizeUnset = 0x7FFF;
// The size-table index that keeps the current entry.
constexpr int kToolPanelKeepIndex = -2;
// The display mode of the floating behaviour, which the measuring uses.
constexpr int kToolDisplayFloating = 2;
// Panel kinds of the record.
constexpr int kToolPanelFloating = 1;
constexpr int kToolPanelTop = 2;
constexpr int kToolPanelBottom = 3;
constexpr int kToolPanelLeft = 4;
constexpr int kToolPanelRight = 5;

// Button geometry: images 16 x 15 with a border of 3 on every side.
struct ToolButtonGeometry {
    int imageWidth = 16, imageHeight = 15;
    int borderWidth = 3, borderHeight = 3;
};
ToolButtonGeometry& ToolButtonGeometryGet();
int ToolButtonWidth();
int ToolButtonHeight();
// The tool-button size: 16 with small buttons, else 32 (tool_settings.h switches it).
int ToolButtonSize();

// ---- Items and record ------------------------------------------------------------------------------------------

enum class ToolItemKind { kButton, kSeparator };

class ToolItem;
// Where an item that does not draw itself takes its image: a holder's items.
class ToolImageSource {
public:
    virtual ~ToolImageSource() = default;
    virtual ToolItem* SourceItemAt(int index) = 0;  // null: none there
    virtual int SourceAlive() const = 0;           // 0 once the holder has gone
};

class ToolItem {
public:
    virtual ~ToolItem() = default;
    ToolItemKind kind = ToolItemKind::kButton;
    std::uint32_t commandId = 0;
    std::uint32_t buttonStyle = 0;
    std::int32_t imageIndex = -1;
    std::int16_t width = 0, height = 0;
    std::int16_t fixedWidth = 0;    // a control's own width (0: the button width)
    std::string name;               // the button's name (its first letter stands in for a missing image)
    std::uint32_t shownModes = ~0u;  // bit m: shown in display mode m
    std::vector<std::uint32_t> image;  // the button image (0x00RRGGBB rows), empty when none
    int imageWidth = 0, imageHeight = 0;
    // The cached button bitmap (empty: none), the image index cached, the item it came from; the image
    // source (owned; null: none), its item index, and whether the item draws itself.
    std::vector<std::uint32_t> cached;
    int cachedIndex = -1;
    const ToolItem* cachedFrom = nullptr;
    std::unique_ptr<ToolImageSource> source;
    int sourceIndex = -1;
    int drawsItself = 1;
    int flyout = 0;  // a flyout button: its corner carries the flyout mark
    // A property control's place: the control id its creation function is registered under (0 the colour
    // button, 1111 the layer list, 2222 the linetype list); -1 for buttons and separators.
    int controlId = -1;
};
// The class library's button at an index of a panel (the prepared record's buttons).
struct ToolButtonSlot {
    std::uint32_t commandId = 0;
    std::uint32_t style = 0;
    std::int16_t imageIndex = 0;
};
// The item base's prepare: the panel's button at the index takes the item's command id, style and image
// index (as 16 bits); the accumulator is left as it is.
void ToolItemPrepare(const ToolItem* item, std::vector<ToolButtonSlot>* buttons, int index, int* accumulator);
// Replaces the item's image source and answers the previous one (null when the item had none).
std::unique_ptr<ToolImageSource> ToolItemSetSource(ToolItem* item, std::unique_ptr<ToolImageSource> source);
// Makes sure the item's cached bitmap holds its current image (the item's own, or the source's item at the
// source index when the item does not draw itself); a source no longer alive is dropped. 1 when it does.
int ToolItemImageCache(ToolItem* item, int force);
bool ToolItemIsSeparator(const ToolItem* item);
// The item visibility test: non-zero when the item is shown in the display mode.
int ToolItemShown(const ToolItem* item, int mode);
// A button of the tool-button size, and a separator (8 wide).
std::unique_ptr<ToolItem> ToolButtonItemMake(std::uint32_t commandId, const std::string& name, int imageIndex);
std::unique_ptr<ToolItem> ToolSeparatorItemMake(int width = 8);

struct DecodedBitmap;
// The two image strips of a panel record: two words of the tool-bar images, the large strip (32-pixel
// buttons) and the small one (16-pixel), and where each strip's bitmap file begins in the file it is
// loaded from. A selector of 1 means the large strip, 0 the small one.
struct PanelImagePair {
    std::int32_t words[2] = {0, 0};
    std::shared_ptr<DecodedBitmap> large, small;
    std::int32_t largeOffset = 0, smallOffset = 0;
    int kept[2] = {0, 0};  // 0 small, 1 large: a kept strip is never released
};

class ToolPanelRecord {
public:
    ToolPanelRecord(const std::string& name, int first, int second, int third, int kind, int shown);
    std::int32_t shown = 0;
    std::int32_t kind = kToolPanelTop;
    std::string name;
    std::int16_t placement[3] = {0, 0, 0};
    std::int16_t itemCount = 0;
    std::vector<std::unique_ptr<ToolItem>> items;
    PanelImagePair images;
    int prepared[2] = {0, 0};
};
// Appends an item (the count follows).
void ToolPanelRecordItemAdd(ToolPanelRecord* record, std::unique_ptr<ToolItem> item);
int WindowItemCount(const ToolPanelRecord* record);
ToolItem* PanelItemAt(const ToolPanelRecord* record, int n);

// ---- Size table -------------------------------------------------------------------------------------------------

struct ItemTableEntry {
    int rows = 1;
    int length = 0;          // the layout length that gives this many rows
    int width = 0, height = 0;  // the panel's size at that length
};
struct ItemTable {
    std::int32_t count = 0;
    std::vector<ItemTableEntry> entries;
    std::int32_t current = -1;
};
// The entry at the index clipped to 0..count - 1 (the table must not be empty).
const ItemTableEntry& ItemTableAt(const ItemTable& table, int index);

struct ToolSizeStatistic {
    int total = 1;
    int minimum = kToolSizeUnset;
    int maximum = 0;
};
// Adds one item shown in the mode: the width's minimum and maximum (separators not counted), the total
// grows by width - 1.
void ToolPanelItemMeasure(ToolSizeStatistic* statistic, int mode, const ToolItem* item);

// ---- The panel's layout state ------------------------------------------------------------------------------------

struct ToolPanelCore {
    int leftBorder = kToolPanelLeftBorder;
    int topBorder = kToolPanelTopBorder;
    int bottomBorder = kToolPanelBottomBorder;
    int margin = kToolPanelMargin;
    int currentIndex = -1;
    int defaultWidth = 0;  // the width of a panel without items (0: two buttons)
    int rowHeight = 0;     // 0: the button height
    ToolPanelRecord* record = nullptr;
    ItemTable sizes;
    ToolSizeStatistic stats[2];
    int pendingLayout = 1, created = 0, laidOut = 0;
    // The panel window's frame (window less client) the size table adds; whether the table was built once
    // (the saved row count picks the entry only then); the upright size and length.
    int frameWidth = 0, frameHeight = 0;
    int sizesBuilt = 0;
    int verticalWidth = 0, verticalHeight = 0, verticalLength = 0;
    int itemUnderMouse = -1;
    // The last layout's results.
    int rows = 0, widest = 0, height = 0;
};
int ToolPanelDefaultWidth(const ToolPanelCore& core);
int ToolPanelRowHeight(const ToolPanelCore& core);

// What a layout reports, in the placement record.
struct ToolPlacement {
    int left = 0, top = 0, right = 0, bottom = 0;
    const ToolItem* item = nullptr;  // null for row ends and dividers
    int index = -1;
};
class ToolLayoutVisitor {
public:
    explicit ToolLayoutVisitor(int mode) : displayMode(mode) {}
    virtual ~ToolLayoutVisitor() = default;
    // 0 stops the layout.
    virtual int ItemPlaced(const ToolPlacement&) { return 1; }
    virtual int Divider(const ToolPlacement&) { return 1; }
    virtual void RowEnd(const ToolPlacement&) {}
    virtual void ItemHidden(const ToolPlacement&) {}
    int displayMode;
    int rows = 0, widest = 0, height = 0;
};

// Lays the items out in rows no longer than the available length; the results go to the visitor.
void ToolPanelLayout(const ToolPanelCore& core, ToolLayoutVisitor& visitor, int length);

// The hit-test visitor: the item whose rectangle holds the point (-1: none).
class ToolHitTestVisitor : public ToolLayoutVisitor {
public:
    ToolHitTestVisitor(int x, int y, int mode) : ToolLayoutVisitor(mode), x_(x), y_(y) {}
    int ItemPlaced(const ToolPlacement& p) override;
    int found = -1;
    ToolPlacement rect;

private:
    int x_, y_;
};
// Walks the items in the layout's row order with a hit-test visitor: the index of the item under the
// point, -1 for none.
int ToolPanelHitWalk(const ToolPanelCore& core, ToolHitTestVisitor& visitor, int length);

// Resets both statistics and measures every item in the floating display mode; a minimum still unset
// becomes the tool-button size.
void ToolPanelMeasure(ToolPanelCore* core);
// Rows at a layout length in the floating display mode, with the widest row and the total height.
int ToolPanelMeasureAt(const ToolPanelCore& core, int length, int* widest, int* total);
// The size table: one entry per row count, from the longest length (one row) down to the widest item; on
// the first build the record's saved row count (placement[2]) picks the current entry.
void ToolPanelSizeTableBuild(ToolPanelCore* core);
// The record's buttons prepared, the statistics completed and the size table rebuilt: 1.
int ToolPanelRecalc(ToolPanelCore* core);

// The host behaviours: their layout length and the panel's size for a layout.
struct ToolPanelHostKind {
    int kind = kToolPanelTop;  // the record's kind
    int DisplayMode() const;
    int LayoutLength(const ToolPanelCore& core) const;
};
// Measures, lays out at the host's length, makes index (unless -2) the size table's current entry
// (clipped); a successful layout clears the pending flag. Answers 1 when the layout placed something.
int ToolPanelUpdate(ToolPanelCore* core, const ToolPanelHostKind& host, int index);
// The panel's size after a layout: the widest row and both borders across, the height and the bottom
// border down.
void ToolPanelSize(const ToolPanelCore& core, int* width, int* height);

}  // namespace drafter
