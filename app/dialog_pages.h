// Dialog pages: the controls of a page come from a dialog template of their own and are created inside a
// host dialog at the place of a placeholder control; pages are switched by showing one set of controls and
// hiding the others.
//
// Templates keep the standard dialog-template byte layout (a header, then items on 4-byte boundaries,
// 16-bit little-endian words and characters). They are read field by field, every field bounded by the
// template's size: a template cut short is refused, never read past its end. The host is a toolkit-neutral
// model (DialogPageHost): a list of control records in tab order, which the window side turns into widgets.
//
//     DialogTemplateModule module;
//     DialogTemplateAdd(&module, "page_one", DialogTemplateWrite(spec));
//     DialogPage page{&module, "page_one"};
//     if (DialogPageLoad(&page) && DialogPageCreate(&page, &host, 100)) {
//         DialogPageShow(&page, 1);       // switched to
//         DialogPageShow(&page, 0);       // switched away: managed texts emptied
//         DialogPageDestroy(&page);
//     }
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace drafter {

// ---- Template layout (the platform's published dialog-template format: never change) -------------------

constexpr std::uint32_t kTemplateStyleSetFont = 0x40;   // a point size and a font name follow the title
constexpr std::uint16_t kTemplateOrdinalMark = 0xFFFF;  // a field that is an ordinal, not a string
constexpr int kTemplateHeaderSize = 18;                 // style, extended style, count, x, y, cx, cy
constexpr int kTemplateItemHeaderSize = 18;             // style, extended style, x, y, cx, cy, id
constexpr int kTemplateAlign = 4;                       // items start on 4-byte boundaries
// The buffers of one item's class and text (characters, terminator included).
constexpr int kDialogItemClassSize = 80;
constexpr int kDialogItemTextSize = 256;
// Class ordinals of the standard control classes.
constexpr std::uint16_t kTemplateClassButton = 0x80;
constexpr std::uint16_t kTemplateClassEdit = 0x81;
constexpr std::uint16_t kTemplateClassStatic = 0x82;
constexpr std::uint16_t kTemplateClassListBox = 0x83;
constexpr std::uint16_t kTemplateClassScrollBar = 0x84;
constexpr std::uint16_t kTemplateClassComboBox = 0x85;

// Control style bits the pages use.
constexpr std::uint32_t kControlStyleVisible = 0x10000000;
constexpr std::uint32_t kStaticStyleNoPrefix = 0x80;  // a static with this bit keeps its text when hidden
// Dialog codes a control answers: wants character input; is a static.
constexpr int kDialogCodeWantChars = 0x80;
constexpr int kDialogCodeStatic = 0x100;
constexpr int kDialogCodeButton = 0x2000;
// Dialog units until the window side gives the host font's: base units 4 (x) and 8 (y).
constexpr int kDialogBaseUnitX = 4;
constexpr int kDialogBaseUnitY = 8;

// ---- Templates -------------------------------------------------------------------------------------------

// One item read from a template.
struct DialogItemRecord {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint16_t id = 0;
    char className[kDialogItemClassSize] = {};  // a class ordinal becomes its standard name
    char text[kDialogItemTextSize] = {};        // a text ordinal becomes "#n"
};

// Reads the item at offset of the template → the offset of the next item (the next 4-byte boundary after
// its creation data), or 0 when the item runs past size.
std::size_t DialogItemRead(const std::uint8_t* data, std::size_t size, std::size_t offset,
                           DialogItemRecord* item);
// The offset rounded up to the next 4-byte boundary.
constexpr std::size_t DialogTemplateAlign(std::size_t offset) {
    return (offset + (kTemplateAlign - 1)) & ~static_cast<std::size_t>(kTemplateAlign - 1);
}
// The number of 16-bit characters before the terminating 0 (at most max).
int WideTextLength(const std::uint16_t* text, int max = 1 << 30);

// What our own writer makes a template from (tests, fuzz seeds, the program's own pages).
struct DialogTemplateField {
    bool ordinal = false;
    std::uint16_t number = 0;
    std::string text;
};
struct DialogTemplateItemSpec {
    std::uint32_t style = kControlStyleVisible;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint16_t id = 0;
    DialogTemplateField className;
    DialogTemplateField text;
    std::vector<std::uint8_t> creationData;
};
struct DialogTemplateSpec {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    DialogTemplateField menu;       // empty text and not ordinal: no menu
    DialogTemplateField className;  // empty: the standard dialog class
    std::string title;
    std::uint16_t pointSize = 0;  // with kTemplateStyleSetFont
    std::string fontName;
    std::vector<DialogTemplateItemSpec> items;
};
std::vector<std::uint8_t> DialogTemplateWrite(const DialogTemplateSpec& spec);

// A module's templates by name (stands for the resources of a module).
struct DialogTemplateModule {
    std::map<std::string, std::vector<std::uint8_t>> templates;
};
void DialogTemplateAdd(DialogTemplateModule* module, const std::string& name,
                       std::vector<std::uint8_t> bytes);

// ---- The host
// -----------------------------------------------------------------------------------------------

// One control of a host dialog.
struct PageControl {
    int handle = 0;  // unique in the host, never 0
    int id = 0;
    std::string className;
    std::string text;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;  // host client coordinates
    bool visible = false;
    int font = 0;
};
struct DialogPageHost {
    std::vector<PageControl> controls;  // in tab order
    int font = 0;                       // 0: the host has no font of its own
    int baseUnitX = kDialogBaseUnitX;
    int baseUnitY = kDialogBaseUnitY;
    int nextHandle = 1;
    int failCreateAt = -1;  // a test seam: the creation of that many-th control fails (-1 never)
};
// Adds a control of the host's own (the placeholder) → its handle.
int DialogHostAddControl(DialogPageHost* host, int id, const char* className, int x, int y, int width,
                         int height);
PageControl* DialogHostControl(DialogPageHost* host, int handle);
PageControl* DialogHostControlById(DialogPageHost* host, int id);
// The dialog code of a control by its class (edit wants characters, static is a static, button a button).
int PageControlDialogCode(const PageControl& control);

// ---- Pages
// ---------------------------------------------------------------------------------------------------

struct DialogPage {
    const DialogTemplateModule* module = nullptr;
    std::string templateName;
    // Set by DialogPageLoad.
    const std::vector<std::uint8_t>* loaded = nullptr;
    int itemCount = 0;
    std::size_t firstItem = 0;  // offset of the first item in the template
    // Set by DialogPageCreate: one control handle per item (empty while no controls exist).
    DialogPageHost* host = nullptr;
    std::vector<int> controls;
};

// → 1, or 0 for a null page, a template the module lacks, or one cut short before its first item.
int DialogPageLoad(DialogPage* page);
// Creates one hidden control per item after the placeholder in tab order → 1, or 0 on any failure (no
// host, no placeholder, an item cut short, a failed creation: the controls made so far are destroyed).
int DialogPageCreate(DialogPage* page, DialogPageHost* host, int placeholderId);
// Shows (non-zero) or hides the page's controls → 1, 0 for a null page.
int DialogPageShow(DialogPage* page, int show);
// Destroys the controls → 1 (also when none exist), 0 for a null page.
int DialogPageDestroy(DialogPage* page);

}  // namespace drafter
