// The bases under the tool-bar items, and the caption and activation handling shared by the small-caption
// and snap-sizing tool windows.
//
// Item bases: ItemWindowBase holds the item's window; NamedItemBase adds a name and two values (the control
// items); CommonItemBase keeps one more value (the common item); ButtonItemBase adds two texts, each with two
// values (the button items).
//
//     ButtonItemBase item;
//     ButtonItemTextsSet(&item, "LINE", "Line", "Draws lines", 7);   // NamedItemInit(name, 0, 0) inside
//
// Caption painting and activation work on a CaptionWindow: the window classes implement it over their
// platform window (the tests over a fake), so the rules here need no window system.
#pragma once

#include <cstdint>
#include <string>

namespace drafter {

// ---- Item bases -------------------------------------------------------------------------------------------

class ItemWindowBase {
public:
    ItemWindowBase() = default;
    virtual ~ItemWindowBase() = default;
    void* window = nullptr;
};
// The item's window; the setter answers the value it stored.
void* WindowHandleOf(const ItemWindowBase* item);
void* ItemWindowBaseSet(ItemWindowBase* item, void* window);

class NamedItemBase : public ItemWindowBase {
public:
    std::string name;
    std::int32_t first = 0;
    std::int32_t second = 0;
};
// Stores the name and the values a and b (the third argument is not read): 1.
int NamedItemInit(NamedItemBase* item, const char* name, int ignored, std::int32_t a, std::int32_t b);
// The first of the two values.
std::int32_t NamedItemValue(const NamedItemBase* item);

class CommonItemBase : public NamedItemBase {
public:
    std::int32_t value = 0;
};
// Keeps the value and runs NamedItemInit with the name and two zeros: its result.
int CommonItemInit(CommonItemBase* item, const char* name, std::int32_t value);

class ButtonItemBase : public CommonItemBase {
public:
    std::string firstText;
    std::int32_t firstValues[2] = {0, 0};
    std::string secondText;
    std::int32_t secondValues[2] = {0, 0};
};
// Stores the two texts (null empties), then CommonItemInit(name, value): its result.
int ButtonItemTextsSet(ButtonItemBase* item, const char* name, const char* firstText, const char* secondText,
                       std::int32_t value);

// ---- Caption and activation -------------------------------------------------------------------------------

// The system colours a caption paints with.
enum class CaptionColour {
    kActiveCaption,
    kInactiveCaption,
    kCaptionText,
    kInactiveCaptionText,
    kWindowFrame
};

struct CaptionRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// What the caption rules need of a tool window.
class CaptionWindow {
public:
    virtual ~CaptionWindow() = default;
    virtual int CaptionHeight() const = 0;
    virtual int Minimised() const = 0;
    // Fills a rectangle with a system colour.
    virtual void Fill(const CaptionRect& rect, CaptionColour colour) = 0;
    // Draws the window's title in area (rotated when vertical) in the text colour, clipped to the area.
    virtual void TitleDraw(const CaptionRect& area, int vertical, CaptionColour text) = 0;
    // The window's own system-menu box and caption buttons (minimise 1, or the maximise/restore button).
    virtual void SysMenuBoxDraw(int pressed) = 0;
    virtual void CaptionButtonDraw(int minimise, int pressed) = 0;
    // Repaints the caption as active or not; the platform's default activation processing.
    virtual void CaptionPaint(int active) = 0;
    virtual void DefaultActivate(int active) = 0;
    // The content window (null when none) and moving the keyboard focus (answers the previous focus).
    virtual void* ContentWindow() const { return nullptr; }
    virtual void* FocusMove(void* /*window*/) { return nullptr; }
};

// The caption of a small-caption window: the text area (without the system-menu box at the start and one
// caption height per present button at the end) filled with the background, a 1-pixel separator along the
// strip's inner edge in the window-frame colour, the title, then the box and buttons that are present.
// active picks the active or inactive colours.
void CaptionDraw(CaptionWindow* window, const CaptionRect& rect, int vertical, int sysMenu, int minBox,
                 int maxBox, int active);
// The snap-sizing window's caption: CaptionDraw always in the active colours (the active flag not read): 1.
int SnapCaptionDraw(CaptionWindow* window, const CaptionRect& rect, int vertical, int sysMenu, int minBox,
                    int maxBox, int active);
// A small-caption window's activation: unless minimised, the caption repainted with the flag; then the
// default processing.
void SmallCaptionActivate(CaptionWindow* window, int active);
// A floating tool window's activation: the tool-window activity word set to the flag; when active and the
// window has a content window, the focus goes there and the window that had it is answered; else null.
void* ToolWindowActivate(CaptionWindow* window, int active);

}  // namespace drafter
