// The tool-item bases and the caption and activation rules of the small tool windows (tool_items.h).
#include "ui/framework/tool_items.h"

#include "ui/framework/window_utils.h"

namespace drafter {

// ---- Item bases -------------------------------------------------------------------------------------------

void* WindowHandleOf(const ItemWindowBase* item) {
    return item ? item->window : nullptr;
}

void* ItemWindowBaseSet(ItemWindowBase* item, void* window) {
    if (!item) return nullptr;
    item->window = window;
    return item->window;
}

// A null name is stored as an empty string, because assigning a null pointer to a std::string is
// undefined.
int NamedItemInit(NamedItemBase* item, const char* name, int /*ignored*/, std::int32_t a, std::int32_t b) {
    if (!item) return 0;
    item->name = name ? name : "";
    item->first = a;
    item->second = b;
    return 1;
}

std::int32_t NamedItemValue(const NamedItemBase* item) {
    return item ? item->first : 0;
}

// The value has its own field, and NamedItemInit sets the two inherited ones to zero. After a call
// with value 7, NamedItemValue therefore still answers 0.
int CommonItemInit(CommonItemBase* item, const char* name, std::int32_t value) {
    if (!item) return 0;
    item->value = value;
    return NamedItemInit(item, name, 0, 0, 0);
}

// Sets only the texts itself and passes the rest down the chain of bases; firstValues and
// secondValues keep what they held.
int ButtonItemTextsSet(ButtonItemBase* item, const char* name, const char* firstText, const char* secondText,
                       std::int32_t value) {
    if (!item) return 0;
    item->firstText = firstText ? firstText : "";
    item->secondText = secondText ? secondText : "";
    return CommonItemInit(item, name, value);
}

// ---- Caption and activation -------------------------------------------------------------------------------

void CaptionDraw(CaptionWindow* window, const CaptionRect& rect, int vertical, int sysMenu, int minBox,
                 int maxBox, int active) {
    if (!window) return;
    const CaptionColour text = active ? CaptionColour::kCaptionText : CaptionColour::kInactiveCaptionText;
    const CaptionColour background = active ? CaptionColour::kActiveCaption : CaptionColour::kInactiveCaption;
    const int h = window->CaptionHeight();
    const int buttons = (minBox ? 1 : 0) + (maxBox ? 1 : 0);
    // The text area: the strip without the box at its start and the buttons at its end.
    CaptionRect area = rect;
    // One caption height goes for the box and one for each button. A horizontal strip from 0 to
    // 200 with height 20, a box and both buttons leaves 20 to 160 for the text.
    if (vertical) {
        if (sysMenu) area.top += h;
        area.bottom -= buttons * h;
    } else {
        if (sysMenu) area.left += h;
        area.right -= buttons * h;
    }
    // The separator along the strip's inner edge.
    CaptionRect separator = rect;
    if (vertical) {
        separator.left = rect.right - 1;
    } else {
        separator.top = rect.bottom - 1;
    }
    window->Fill(separator, CaptionColour::kWindowFrame);
    // The background reaches one pixel further along the strip.
    CaptionRect fill = area;
    // Across the strip the fill stops one pixel short, so it doesn't paint over the separator just
    // drawn.
    if (vertical) {
        fill.right = rect.right - 1;
        fill.bottom += 1;
    } else {
        fill.bottom = rect.bottom - 1;
        fill.right += 1;
    }
    window->Fill(fill, background);
    // The title follows the fill, which would otherwise cover it.
    window->TitleDraw(area, vertical, text);
    if (sysMenu) window->SysMenuBoxDraw(0);
    if (minBox) window->CaptionButtonDraw(1, 0);
    if (maxBox) window->CaptionButtonDraw(0, 0);
}

int SnapCaptionDraw(CaptionWindow* window, const CaptionRect& rect, int vertical, int sysMenu, int minBox,
                    int maxBox, int /*active*/) {
    CaptionDraw(window, rect, vertical, sysMenu, minBox, maxBox, 1);
    return 1;
}

void SmallCaptionActivate(CaptionWindow* window, int active) {
    if (!window) return;
    // A minimised window skips the caption repaint but still gets the default processing.
    if (!window->Minimised()) window->CaptionPaint(active);
    window->DefaultActivate(active);
}

void* ToolWindowActivate(CaptionWindow* window, int active) {
    // The activity word is set before the checks, so it also follows a deactivation or a call
    // without a window.
    ToolWindowActiveSet(active);
    if (!window || !active) return nullptr;
    void* content = window->ContentWindow();
    return content ? window->FocusMove(content) : nullptr;
}

}  // namespace drafter
