// Tool-bar items, their images and the tool window's answers (tool_bar_items.h).
#include "ui/framework/tool_bar_items.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "ui/framework/tool_settings.h"
#include "ui/framework/panel_create.h"
#include "ui/util/window_side_utils.h"

namespace drafter {

// ---- The factory ------------------------------------------------------------------------------------------------

ToolBarItemSpec ToolBarItemFactory(int mode, int state) {
    // Starts as kNone with zero sizes. Mode 3 with a state such as 4 matches no branch and returns
    // this default, and modes 1 and 2 fill in nothing but the kind.
    ToolBarItemSpec spec;
    switch (mode) {
    case 1: spec.kind = ToolBarItemKind::kButton; break;
    case 2: spec.kind = ToolBarItemKind::kFlyout; break;
    case 3:
        if (state == 1) spec = {ToolBarItemKind::kLayerList, kLayerListControlId, kLayerListWidth, kLayerListText};
        else if (state == 2) spec = {ToolBarItemKind::kColourButton, 0, 0, kColourButtonText};
        else if (state == 3)
            spec = {ToolBarItemKind::kLinetypeList, kLinetypeListControlId, kLinetypeListWidth, kLinetypeListText};
        break;
    case 4: spec = {ToolBarItemKind::kSeparator, 0, kToolBarSeparatorWidth, 0}; break;
    default: break;
    }
    return spec;
}

int ToolBarItemHasImage(ToolBarItemKind kind) {
    return kind != ToolBarItemKind::kNone && kind != ToolBarItemKind::kSeparator ? 1 : 0;
}

// ---- Control items ----------------------------------------------------------------------------------------------

namespace {

// The map is built on the first call, so a registration made from another file's static
// initialiser still finds it constructed.
std::map<int, ToolControlCreate>& ControlRegistry() {
    static std::map<int, ToolControlCreate> registry;
    return registry;
}
std::vector<void*>& ColourDataList() {
    static std::vector<void*> list;
    return list;
}

}  // namespace

// Items copy the function pointer when they are initialised, so a new registration reaches items
// made afterwards, not existing ones. The first registration of an id returns null, because
// operator[] adds an empty slot; later ones return what they replaced, which lets a caller put it
// back.
ToolControlCreate ToolControlCreateRegister(int controlId, ToolControlCreate create) {
    ToolControlCreate& slot = ControlRegistry()[controlId];
    const ToolControlCreate previous = slot;
    slot = create;
    return previous;
}

// Uses find instead of operator[], so asking for an unknown id adds no empty entry.
ToolControlCreate ToolControlCreateFind(int controlId) {
    const auto it = ControlRegistry().find(controlId);
    return it == ControlRegistry().end() ? nullptr : it->second;
}

// Handed out by reference, so callers set the flag by assigning to the result.
// ControlItemCreateWindow and ToolBarImagesRelease read it.
int& ToolPanelsBusy() {
    static int busy = 0;
    return busy;
}

// The id and width are narrowed to 16 bits, so both must stay within 32767. Height and window are
// left alone: they keep 0 and null until ControlItemCreateWindow fills them.
void ControlItemInit(ControlItem* item, ToolControlCreate create, const std::string& name, int controlId, int width,
                     void* data) {
    item->controlId = static_cast<std::int16_t>(controlId);
    item->create = create;
    item->data = data;
    item->name = name;
    item->width = static_cast<std::int16_t>(width);
}

// The colour button has control id 0, so its creation function must be registered under 0 before
// the item is made; otherwise create stays null and no window can be built. The data pointer is
// listed even when it is null or already present, one entry per item.
ColorButtonItem::ColorButtonItem(void* data) {
    ControlItemInit(this, ToolControlCreateFind(0), "Colour", 0, ToolButtonWidth(), data);
    ColourDataList().push_back(data);
}

// Erases one matching entry only, so a second item with the same data keeps its own. The search
// uses the current value of data, which must therefore not change during the item's life.
ColorButtonItem::~ColorButtonItem() {
    auto& list = ColourDataList();
    const auto it = std::find(list.begin(), list.end(), data);
    if (it != list.end()) list.erase(it);
}

// This is the live list: making or destroying a colour button while walking it invalidates the
// iterators.
const std::vector<void*>& ColorButtonDataList() {
    return ColourDataList();
}

std::unique_ptr<ControlItem> LayerListItemCreate() {
    auto item = std::make_unique<ControlItem>();
    ControlItemInit(item.get(), ToolControlCreateFind(kLayerListControlId), "Layer", kLayerListControlId,
                    kLayerListWidth, nullptr);
    return item;
}

std::unique_ptr<ControlItem> LinetypeListItemCreate() {
    auto item = std::make_unique<ControlItem>();
    ControlItemInit(item.get(), ToolControlCreateFind(kLinetypeListControlId), "Linetype", kLinetypeListControlId,
                    kLinetypeListWidth, nullptr);
    return item;
}

std::unique_ptr<ControlItem> ColorButtonItemCreate(void* data) {
    return std::make_unique<ColorButtonItem>(data);
}

int ControlItemCreateWindow(ControlItem* item, ToolSlotHost* host, int slot) {
    if (!item || !host) return 0;
    // The slot gets its width before its rectangle is read, so the host can lay it out for this
    // item first.
    host->SlotSet(slot, item->width);
    const RectI r = host->SlotRect(slot);
    const bool empty = r.right <= r.left || r.bottom <= r.top;
    const int w = item->width, h = item->height;
    if (item->window) {
        item->window->ControlMove(empty ? RectI{-w, -h, w, h} : r, 0);
        return 1;
    }
    if (!item->create) return 0;
    // For an empty slot a new layer list, width 246 and height still 0, is asked for at (-246, 0,
    // 0, 0), left of the parent's origin. On failure window stays null, so a later call tries
    // again.
    item->window = item->create(host->SlotParent(), empty ? RectI{-w, -h, 0, 0} : r, item->controlId, item->data);
    if (!item->window) return 0;
    // Applies at creation only; the branch that moves an existing control leaves its enabled state
    // as it is.
    if (ToolPanelsBusy()) item->window->ControlEnable(0);
    // The height is read back from the control, since the creation function may not keep to the
    // rectangle it was given.
    const RectI made = item->window->ControlRect();
    item->height = static_cast<std::int16_t>(made.bottom - made.top);
    return 1;
}

// The size is taken from the present rectangle: (10, 4, 256, 28) moved to (50, 8) becomes (50, 8,
// 296, 32). Without a window nothing moves, and the answer is still 1.
int ControlItemMove(ControlItem* item, int x, int y) {
    if (item && item->window) {
        const RectI r = item->window->ControlRect();
        item->window->ControlMove(RectI{x, y, x + (r.right - r.left), y + (r.bottom - r.top)}, 1);
    }
    return 1;
}

// ---- Flyouts ----------------------------------------------------------------------------------------------------

std::unique_ptr<ButtonItem> ButtonItemCreate(const std::string& name) {
    auto item = std::make_unique<ButtonItem>();
    // An empty name keeps the default "Button" from the struct.
    if (!name.empty()) item->name = name;
    return item;
}

std::unique_ptr<ToolItem> SeparatorItemCreate(int value) {
    return ToolSeparatorItemMake(value);
}

// With answers 0, 5, 0, 7, n = 1 gives 5 and n = 2 gives 7; n = 3 runs off the end and also gives
// 7. An n of 0 or less matches no count, so it gives the last answer too. Null items are passed on
// to the query, which has to cope with them.
int ToolBarNthActiveItem(const std::vector<ToolItem*>& items, int n,
                         const std::function<int(const ToolItem*)>& active) {
    int last = 0, seen = 0;
    for (const ToolItem* item : items) {
        const int state = active ? active(item) : 0;
        if (!state) continue;
        last = state;
        if (++seen == n) return state;
    }
    return last;
}

// The button owns the result. Once built it is returned as it is, even if the named bar changes
// later, until ItemRemoveSub drops it. A failed lookup is not remembered, so the next call
// searches again, and flyoutBuilds counts successful builds only.
ToolBarRecordCore* FlyoutBarBuild(ButtonItem* button,
                                  const std::function<const ToolBarRecordCore*(const std::string&)>& find) {
    if (!button) return nullptr;
    if (button->flyout) return button->flyout.get();
    const ToolBarRecordCore* named = MenuItemInvoke(button->name, find);
    if (!named) return nullptr;
    auto bar = std::make_unique<ToolBarRecordCore>();
    bar->name = named->name;
    bar->texts[0] = named->texts[0];
    bar->texts[1] = named->texts[1];
    bar->third = named->third;
    // The items sit in unique_ptrs, so each is copied into a new one and the flyout does not
    // depend on the named bar's lifetime. A ToolItem field not listed here keeps its default in
    // the copy, so new fields must be added by hand.
    for (const auto& item : named->items) {
        auto copy = std::make_unique<ToolItem>();
        copy->kind = item->kind;
        copy->commandId = item->commandId;
        copy->buttonStyle = item->buttonStyle;
        copy->imageIndex = item->imageIndex;
        copy->width = item->width;
        copy->height = item->height;
        copy->name = item->name;
        copy->shownModes = item->shownModes;
        copy->image = item->image;
        copy->imageWidth = item->imageWidth;
        copy->imageHeight = item->imageHeight;
        copy->flyout = item->flyout;
        bar->items.push_back(std::move(copy));
    }
    ++button->flyoutBuilds;
    button->flyout = std::move(bar);
    return button->flyout.get();
}

// ---- Images ---------------------------------------------------------------------------------------------------

void ToolBarImagesRelease(ToolBarImageSet* set, int keepCurrent) {
    if (!set || ToolPanelsBusy()) return;
    // Size 16 uses strip 0 and every other size strip 1. With size 16 and keepCurrent set, only
    // the large strip can go.
    const int inUse = ToolButtonSize() == 16 ? 0 : 1;
    for (int s = 0; s < 2; ++s) {
        if (set->kept[s]) continue;
        if (keepCurrent && s == inUse) continue;
        // Drops this set's share only; the bitmap lives on while another shared_ptr holds it.
        set->strips[s].reset();
    }
}

// Lends the pair's strips to a temporary set so that the rules of ToolBarImagesRelease apply, then
// moves back what survived. The move back is essential: when the panels are busy nothing is
// released, and the pair would otherwise lose both strips.
void ToolPanelImagesRelease(PanelImagePair* pair, int keepCurrent) {
    if (!pair) return;
    ToolBarImageSet set;
    set.strips[0] = std::move(pair->small);
    set.strips[1] = std::move(pair->large);
    set.kept[0] = pair->kept[0];
    set.kept[1] = pair->kept[1];
    ToolBarImagesRelease(&set, keepCurrent);
    pair->small = std::move(set.strips[0]);
    pair->large = std::move(set.strips[1]);
}

std::shared_ptr<DecodedBitmap> ToolBarImagesSet(ToolBarImageSet* set, std::shared_ptr<DecodedBitmap> first,
                                                std::shared_ptr<DecodedBitmap> second) {
    // The first strip is moved but the second is copied, because it is also the return value. The
    // kept flags and count stay as they were.
    set->strips[0] = std::move(first);
    set->strips[1] = second;
    return second;
}

// The numbers follow bar order, so they match the strip's cells only if the strip was laid out in
// that order. Button, separator, button gives indices 0 and 1 and a count of 2; the separator
// keeps its old index.
void ToolBarImagesRenumber(std::vector<ToolItem*>& items, ToolBarImageSet* set) {
    int n = 0;
    for (ToolItem* item : items)
        if (item && item->kind == ToolItemKind::kButton) item->imageIndex = n++;
    if (set) set->count = n;
}

int ToolBarImagesLoad(ToolBarImageSet* set, const std::string& name) {
    if (!set) return 0;
    const int current = ToolButtonSize() == 16 ? 0 : 1;
    // A loaded strip ends the call before the file system is touched. After a failed load the slot
    // is still empty, so the next call reads the file again.
    if (set->strips[current]) return 1;
    const std::string path = name + kToolBarImageFileExtension;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    set->strips[current] = BitmapFileLoadAt(fd);
    ::close(fd);
    return set->strips[current] ? 1 : 0;
}

int ToolItemImageFromStrip(ToolItem* item, const DecodedBitmap* strip, int cellIndex, int size) {
    if (!item) return 0;
    // The old image is cleared before the checks, so a failure leaves the item without an image
    // instead of a stale one.
    item->image.clear();
    item->imageWidth = item->imageHeight = 0;
    if (!strip || cellIndex < 0 || size <= 0) return 0;
    // Cell 7 at size 16 covers columns 112 to 127, so the strip must be at least 128 wide.
    const int left = cellIndex * size;
    if (left + size > strip->width || strip->height <= 0) return 0;
    const int height = std::min(strip->height, ToolButtonGeometryGet().imageHeight);
    // The pixel buffer must really hold width times height entries, or the copy below would read
    // past its end.
    if (static_cast<std::size_t>(strip->width) * static_cast<std::size_t>(strip->height) > strip->pixels.size())
        return 0;
    item->image.reserve(static_cast<std::size_t>(size * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < size; ++x)
            item->image.push_back(strip->pixels[static_cast<std::size_t>(y) * strip->width + left + x]);
    item->imageWidth = size;
    item->imageHeight = height;
    return 1;
}

void ItemImageRect(int imageIndex, int smallSize, RectI* rect) {
    const int s = smallSize ? 16 : 32;
    *rect = RectI{s * imageIndex, 0, s * imageIndex + s, s};
}

// Pressed and checked together still shift by one, not two. With a border width of 3, x = 10 gives
// 12 at rest and 13 when pressed.
void ItemImageOrigin(int x, int y, std::uint32_t state, int* outX, int* outY) {
    const ToolButtonGeometry& g = ToolButtonGeometryGet();
    const int shift = (state & (kToolStatePressed | kToolStateChecked)) ? 1 : 0;
    *outX = x + g.borderWidth - 1 + shift;
    *outY = y + g.borderHeight + shift;
}

// ---- The tool window's answers ------------------------------------------------------------------------------

void ToolWindowFixedSize(std::uint32_t side, int firstWidth, int firstHeight, int uprightWidth, int uprightHeight,
                         int* width, int* height) {
    if (side & 0xAA00) {
        *width = firstWidth;
        *height = firstHeight;
    } else {
        *width = uprightWidth;
        *height = uprightHeight;
    }
}

int ToolWindowDockedKind(int flag) {
    return flag ? kToolPanelTop : kToolPanelBottom;
}

int ToolWindowShowDecide(int flag, int frameMinimised) {
    if (flag && frameMinimised) return -1;
    return flag ? 1 : 0;
}

const ToolBarRecordCore* MenuItemInvoke(const std::string& name,
                                        const std::function<const ToolBarRecordCore*(const std::string&)>& find) {
    // Calling an empty std::function throws, so it is tested first.
    if (name.empty() || !find) return nullptr;
    return find(name);
}

// The bar is matched by address. After an answer of 0, sub dangles and the next FlyoutBarBuild
// makes a new bar.
int ItemRemoveSub(ButtonItem* button, const ToolBarRecordCore* sub) {
    if (button && sub && button->flyout.get() == sub) {
        button->flyout.reset();
        return 0;
    }
    return 1;
}

void FlyoutMarkLines(int right, int bottom, FlyoutMarkLine out[kFlyoutMarkLines]) {
    // The triangle: rows of 4, 3, 2 and 1 pixels up from the corner, all ending in the last column but one.
    const int cx = right - 2, cy = bottom - 2;
    // For right = bottom = 20 the corner is (18, 18) and the rows run from x = 15, 16, 17 and 18
    // to x = 18, at y = 18, 17, 16 and 15.
    for (int i = 0; i < 4; ++i) out[i] = FlyoutMarkLine{cx - 3 + i, cy - i, cx, cy - i, 0};
    // The bracket: across the top (6), down the left (6) and along the bottom (5).
    out[4] = FlyoutMarkLine{cx - 5, cy - 5, cx, cy - 5, 1};
    out[5] = FlyoutMarkLine{cx - 5, cy - 5, cx - 5, cy, 1};
    // Starts one column right of the left line and one row below the triangle; in the same example
    // it runs from (14, 19) to (18, 19).
    out[6] = FlyoutMarkLine{cx - 4, cy + 1, cx, cy + 1, 1};
}

}  // namespace drafter
