// Tool-bar items without a window system: what the item factory makes of a menu tool-bar button (image and
// flyout buttons, separators and the property controls), the control items' window placement, the button image
// strips of a bar and their release, an item's image rectangle and drawing origin, and the answers a tool
// window gives the docking layer. The Qt tool bars (dock_bar_qt.cpp) build their items through the factory.
//
//     const ToolBarItemSpec spec = ToolBarItemFactory(button.mode, button.state);   // layer list: 1111, 246
//     ItemImageRect(7, 1, &rect);                  // (112, 0, 128, 16) in the small strip
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/framework/tool_panel.h"

namespace drafter {

// ---- The factory ------------------------------------------------------------------------------------------------

enum class ToolBarItemKind { kNone, kButton, kFlyout, kLayerList, kColourButton, kLinetypeList, kSeparator };
constexpr int kLayerListControlId = 1111;
constexpr int kLayerListWidth = 246;
constexpr int kLinetypeListControlId = 2222;
constexpr int kLinetypeListWidth = 190;
constexpr int kLayerListText = 8519, kLinetypeListText = 8520, kColourButtonText = 8521;
constexpr int kToolBarSeparatorWidth = 6;

struct ToolBarItemSpec {
    ToolBarItemKind kind = ToolBarItemKind::kNone;
    int controlId = 0;  // the property controls'
    int width = 0;      // controls and separators; 0: the button size
    int textId = 0;     // the control's name string
};
// The item a menu tool-bar button makes, by its mode (1 image button, 2 flyout, 3 property control by its
// state: 1 layer list, 2 colour button, 3 linetype list; 4 separator). kNone for anything else.
ToolBarItemSpec ToolBarItemFactory(int mode, int state);
// Whether the item takes a cell of the bar's image strips (buttons, flyouts and each property control's
// placeholder cell).
int ToolBarItemHasImage(ToolBarItemKind kind);

// ---- Control items ----------------------------------------------------------------------------------------------

// The control window a creation function makes (null: failed).
class ToolControlWindow {
public:
    virtual ~ToolControlWindow() = default;
    virtual void ControlMove(const RectI& rect, int repaint) = 0;
    virtual void ControlEnable(int on) = 0;
    virtual RectI ControlRect() const = 0;
};
using ToolControlCreate = ToolControlWindow* (*)(void* parent, const RectI& rect, int controlId, void* data);
// The controls' creation functions by control id (the property controls register theirs; null: none yet).
ToolControlCreate ToolControlCreateRegister(int controlId, ToolControlCreate create);
ToolControlCreate ToolControlCreateFind(int controlId);
// The item-browser panels' busy flag: while set, controls are made disabled and strips are not released.
int& ToolPanelsBusy();

struct ControlItem {
    std::int16_t controlId = 0;
    ToolControlCreate create = nullptr;
    void* data = nullptr;
    ToolControlWindow* window = nullptr;  // owned by the tool window
    std::int16_t width = 0, height = 0;
    std::string name;
    virtual ~ControlItem() = default;
};
void ControlItemInit(ControlItem* item, ToolControlCreate create, const std::string& name, int controlId, int width,
                    void* data);
// The colour button's data pointer joins this list while the item lives.
struct ColorButtonItem : ControlItem {
    explicit ColorButtonItem(void* data);
    ~ColorButtonItem() override;
    ColorButtonItem(const ColorButtonItem&) = delete;
    ColorButtonItem& operator=(const ColorButtonItem&) = delete;
};
const std::vector<void*>& ColorButtonDataList();
std::unique_ptr<ControlItem> LayerListItemCreate();
std::unique_ptr<ControlItem> LinetypeListItemCreate();
std::unique_ptr<ControlItem> ColorButtonItemCreate(void* data);

// The tool window's slots as a control item sees them.
class ToolSlotHost {
public:
    virtual ~ToolSlotHost() = default;
    virtual void SlotSet(int slot, int width) = 0;
    virtual RectI SlotRect(int slot) const = 0;
    virtual void* SlotParent() = 0;
};
// Sets the slot for the item's width, then places the control in the slot's rectangle: an existing control
// moves there (to (-w, -h, w, h) when the rectangle is empty); a new one is made there (at (-w, -h, 0, 0) when
// empty), disabled while the panels are busy, and its height taken from it. 1 when the item has a window.
int ControlItemCreateWindow(ControlItem* item, ToolSlotHost* host, int slot);

// Moves the control window to (x, y) without sizing it: 1.
int ControlItemMove(ControlItem* item, int x, int y);

// ---- Button items and flyouts --------------------------------------------------------------------------------

struct ToolBarImageSet;
// A tool bar as the items see it: its name, texts, third value, items and image set.
struct ToolBarRecordCore {
    std::string name, texts[2];
    int third = 0;
    std::vector<std::unique_ptr<ToolItem>> items;
};
struct ButtonItem {
    std::string name = "Button";
    std::unique_ptr<ToolBarRecordCore> flyout;  // null for plain buttons
    int shown = 1;
    int flag = 1;
    int flyoutBuilds = 0;
};
// The flyout bar of a button: built once from the bar the button's name finds (null: none).
ToolBarRecordCore* FlyoutBarBuild(ButtonItem* button,
                                  const std::function<const ToolBarRecordCore*(const std::string&)>& find);

// The tool bar a name stands for in the session's menu document (find: the document's lookup, empty when
// there is no document); null for an empty name or without a document.
const ToolBarRecordCore* MenuItemInvoke(const std::string& name,
                                        const std::function<const ToolBarRecordCore*(const std::string&)>& find);
// Removes a sub-object of a button: its flyout bar is deleted when it is the one given (0); anything else is
// left to the base removal (1).
int ItemRemoveSub(ButtonItem* button, const ToolBarRecordCore* sub);

// A plain button item (name, built shown) and a separator item of a width.
std::unique_ptr<ButtonItem> ButtonItemCreate(const std::string& name);
std::unique_ptr<ToolItem> SeparatorItemCreate(int value);
// The state of the n-th item (1-based) whose activity query answers non-zero; with fewer, the last answer
// (0 when none answered).
int ToolBarNthActiveItem(const std::vector<ToolItem*>& items, int n, const std::function<int(const ToolItem*)>& active);

// ---- Images ---------------------------------------------------------------------------------------------------

// A bar's two strips (small 16, large 32) with their kept flags, and the number of items with an image.
struct ToolBarImageSet {
    std::shared_ptr<DecodedBitmap> strips[2];  // 0 small, 1 large
    int kept[2] = {0, 0};
    int count = 0;
};
// Releases the small and the large strip unless kept or the panels are busy; with keepCurrent only the strip
// of the size not in use.
void ToolBarImagesRelease(ToolBarImageSet* set, int keepCurrent);
// The same for a panel record's strips (the tool window's destructor releases with 0).
void ToolPanelImagesRelease(PanelImagePair* pair, int keepCurrent);
// Both strips stored; the second answered.
std::shared_ptr<DecodedBitmap> ToolBarImagesSet(ToolBarImageSet* set, std::shared_ptr<DecodedBitmap> first,
                                                std::shared_ptr<DecodedBitmap> second);
// Every item with an image gets the next index; the count stored.
void ToolBarImagesRenumber(std::vector<ToolItem*>& items, ToolBarImageSet* set);
// The image's rectangle in the strip of the size (small flag: 16, else 32).
void ItemImageRect(int imageIndex, int smallSize, RectI* rect);
// Where the image is drawn: x + border width - 1, y + border height; one further for pressed (0x100) or
// checked (0x800) states.
constexpr std::uint32_t kToolStatePressed = 0x100;
constexpr std::uint32_t kToolStateChecked = 0x800;
void ItemImageOrigin(int x, int y, std::uint32_t state, int* outX, int* outY);
// The strip of the current size from the bar's own picture file (its name and the picture extension) unless
// it is loaded already: 1, or 0 when the file cannot be opened or read.
int ToolBarImagesLoad(ToolBarImageSet* set, const std::string& name);
// The item's image cut from a strip: the cell of the index, size pixels wide and at most the button image's
// height. 0 (the item keeps no image) when the cell lies outside the strip.
int ToolItemImageFromStrip(ToolItem* item, const DecodedBitmap* strip, int cellIndex, int size);
// The image-file extension of a bar's own strip file (the bar's name and this).
constexpr const char* kToolBarImageFileExtension = ".dfz";
// The flyout mark's pen colour (0x00BBGGRR).
constexpr std::uint32_t kFlyoutMarkColour = 0xC8C8C8;

// The flyout mark of a button whose image area ends at (right, bottom) (exclusive): four short black lines
// forming a triangle in the corner, each one pixel shorter than the one below it, and a light grey bracket
// (the flyout pen) round it on three sides. Each line runs from (x0, y0) to (x1, y1), both ends drawn.
struct FlyoutMarkLine {
    int x0, y0, x1, y1;
    int grey;  // 1: the flyout pen, 0: black
};
constexpr int kFlyoutMarkLines = 7;
void FlyoutMarkLines(int right, int bottom, FlyoutMarkLine out[kFlyoutMarkLines]);

// ---- The tool window's answers ------------------------------------------------------------------------------

// The fixed size for a side word: the first item's size for top and bottom, else the window's upright size.
void ToolWindowFixedSize(std::uint32_t side, int firstWidth, int firstHeight, int uprightWidth, int uprightHeight,
                         int* width, int* height);
// The kind "set docked kind" gives: 2 (top) with the flag, else 3 (bottom).
int ToolWindowDockedKind(int flag);
// Whether a show request shows or hides the floating frame: -1 (nothing) while the main frame is minimised
// and the request shows.
int ToolWindowShowDecide(int flag, int frameMinimised);

}  // namespace drafter
