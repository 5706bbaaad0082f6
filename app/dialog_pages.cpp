// Dialog pages from templates (dialog_pages.h).
#include "app/dialog_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace drafter {

namespace {

// Values are stored low byte first. Testing at > size before subtracting keeps the unsigned size -
// at from wrapping, so an offset past the end fails. *value stays untouched on failure.
bool ReadU16(const std::uint8_t* data, std::size_t size, std::size_t at, std::uint16_t* value) {
    if (at > size || size - at < 2) return false;
    *value = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
    return true;
}
// The low word comes first: bytes 78 56 34 12 give 0x12345678. Both halves must be readable before
// *value is written.
bool ReadU32(const std::uint8_t* data, std::size_t size, std::size_t at, std::uint32_t* value) {
    std::uint16_t lo = 0, hi = 0;
    if (!ReadU16(data, size, at, &lo) || !ReadU16(data, size, at + 2, &hi)) return false;
    *value = static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16);
    return true;
}

// Null for an ordinal outside the six makes ReadField fall back to the "#n" form.
const char* ClassName(std::uint16_t ordinal) {
    switch (ordinal) {
        case kTemplateClassButton:
            return "button";
        case kTemplateClassEdit:
            return "edit";
        case kTemplateClassStatic:
            return "static";
        case kTemplateClassListBox:
            return "listbox";
        case kTemplateClassScrollBar:
            return "scrollbar";
        case kTemplateClassComboBox:
            return "combobox";
        default:
            return nullptr;
    }
}

// Reads a field that is 0xFFFF and an ordinal, or a 0-terminated 16-bit string, at *at → false when it runs
// past size. The text goes into buffer (cut to bufferSize - 1 characters; a character above 255 becomes '?')
// when buffer is given; an ordinal is written as "#n", or by classNames as its standard class name.
bool ReadField(const std::uint8_t* data, std::size_t size, std::size_t* at, char* buffer, int bufferSize,
               bool classNames) {
    std::uint16_t first = 0;
    if (!ReadU16(data, size, *at, &first)) return false;
    if (first == kTemplateOrdinalMark) {
        std::uint16_t ordinal = 0;
        if (!ReadU16(data, size, *at + 2, &ordinal)) return false;
        *at += 4;
        if (buffer && bufferSize > 0) {
            const char* name = classNames ? ClassName(ordinal) : nullptr;
            if (name)
                std::snprintf(buffer, static_cast<std::size_t>(bufferSize), "%s", name);
            else
                std::snprintf(buffer, static_cast<std::size_t>(bufferSize), "#%u", ordinal);
        }
        return true;
    }
    // n counts the characters kept and p the bytes passed. They part once the text is cut or no
    // buffer is given, yet the whole string is still stepped over.
    int n = 0;
    std::size_t p = *at;
    for (;;) {
        std::uint16_t c = 0;
        // A string without its terminator ends here with *at unmoved, though buffer may already
        // hold characters with no closing zero.
        if (!ReadU16(data, size, p, &c)) return false;
        p += 2;
        if (c == 0) break;
        if (buffer && n < bufferSize - 1) buffer[n++] = c < 256 ? static_cast<char>(c) : '?';
    }
    if (buffer && bufferSize > 0) buffer[n] = '\0';
    *at = p;
    return true;
}

void PutU16(std::vector<std::uint8_t>* out, std::uint16_t v) {
    out->push_back(static_cast<std::uint8_t>(v & 0xFF));
    out->push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    PutU16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    PutU16(out, static_cast<std::uint16_t>(v >> 16));
}
// Going through unsigned char keeps bytes above 127 in the range 128 to 255 instead of
// sign-extending them. An empty text is just the terminator, which ReadField reads back as an
// empty string.
void PutText(std::vector<std::uint8_t>* out, const std::string& text) {
    for (unsigned char c : text) PutU16(out, c);
    PutU16(out, 0);
}
void PutField(std::vector<std::uint8_t>* out, const DialogTemplateField& field) {
    if (field.ordinal) {
        PutU16(out, kTemplateOrdinalMark);
        PutU16(out, field.number);
    } else {
        PutText(out, field.text);
    }
}
// Padding is counted from the start of out, so out must hold the template from its very first
// byte.
void PadTo4(std::vector<std::uint8_t>* out) {
    while (out->size() % kTemplateAlign) out->push_back(0);
}

// The template's first item → its offset, or 0 when the header runs past the end.
std::size_t TemplateFirstItem(const std::uint8_t* data, std::size_t size, std::uint32_t* style, int* count) {
    std::uint16_t n = 0;
    if (!ReadU32(data, size, 0, style) || !ReadU16(data, size, 8, &n)) return 0;
    // The reads above reach only the first ten bytes; the position and size words that follow must
    // be present as well.
    if (size < static_cast<std::size_t>(kTemplateHeaderSize)) return 0;
    std::size_t at = kTemplateHeaderSize;
    if (!ReadField(data, size, &at, nullptr, 0, false)) return 0;  // menu
    if (!ReadField(data, size, &at, nullptr, 0, false)) return 0;  // window class
    if (!ReadField(data, size, &at, nullptr, 0, false)) return 0;  // title
    // The point size and font name exist only under this style bit. DialogTemplateWrite uses the
    // same test, and the two must agree or every item offset shifts.
    if (*style & kTemplateStyleSetFont) {
        std::uint16_t points = 0;
        if (!ReadU16(data, size, at, &points)) return 0;
        at += 2;
        if (!ReadField(data, size, &at, nullptr, 0, false)) return 0;  // font name
    }
    *count = n;
    return DialogTemplateAlign(at);
}

// Removes the page's controls from the host by handle, since positions in the host's list shift
// with each insert and erase. A handle already gone is passed over, and controls of other pages
// stay.
void DestroyControls(DialogPage* page) {
    if (!page->host) {
        page->controls.clear();
        return;
    }
    auto& list = page->host->controls;
    for (int handle : page->controls)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [handle](const PageControl& c) { return c.handle == handle; }),
                   list.end());
    page->controls.clear();
}

}  // namespace

int WideTextLength(const std::uint16_t* text, int max) {
    if (!text) return 0;
    int n = 0;
    while (n < max && text[n] != 0) ++n;
    return n;
}

// Returns the offset of the next item, or 0 on failure. As offset 0 is itself refused, a caller
// may feed the result straight back in and a failed walk stays failed. *item is written only when
// the whole record was read.
std::size_t DialogItemRead(const std::uint8_t* data, std::size_t size, std::size_t offset,
                           DialogItemRecord* item) {
    if (!data || !item || offset == 0) return 0;
    DialogItemRecord r;
    std::uint16_t words[5] = {};
    if (!ReadU32(data, size, offset, &r.style) || !ReadU32(data, size, offset + 4, &r.exStyle)) return 0;
    for (int i = 0; i < 5; ++i)
        if (!ReadU16(data, size, offset + 8 + 2 * static_cast<std::size_t>(i), &words[i])) return 0;
    // The words are signed: 0xFFFF is -1, so an item may lie left of or above the origin.
    r.x = static_cast<std::int16_t>(words[0]);
    r.y = static_cast<std::int16_t>(words[1]);
    r.cx = static_cast<std::int16_t>(words[2]);
    r.cy = static_cast<std::int16_t>(words[3]);
    r.id = words[4];
    std::size_t at = offset + kTemplateItemHeaderSize;
    if (!ReadField(data, size, &at, r.className, kDialogItemClassSize, true)) return 0;
    if (!ReadField(data, size, &at, r.text, kDialogItemTextSize, false)) return 0;
    std::uint16_t extra = 0;
    if (!ReadU16(data, size, at, &extra)) return 0;
    at += 2;
    // The creation data is stepped over, not kept. The successful read above guarantees at <=
    // size, so the subtraction cannot wrap.
    if (size - at < extra) return 0;
    at += extra;
    *item = r;
    // The last item may end the template without padding: its next offset is the aligned end.
    return DialogTemplateAlign(at);
}

// Writes the layout that TemplateFirstItem and DialogItemRead walk, so a change in field order or
// width has to be made on both sides.
std::vector<std::uint8_t> DialogTemplateWrite(const DialogTemplateSpec& spec) {
    std::vector<std::uint8_t> out;
    PutU32(&out, spec.style);
    PutU32(&out, spec.exStyle);
    PutU16(&out, static_cast<std::uint16_t>(spec.items.size()));
    for (std::int16_t v : {spec.x, spec.y, spec.cx, spec.cy}) PutU16(&out, static_cast<std::uint16_t>(v));
    PutField(&out, spec.menu);
    PutField(&out, spec.className);
    PutText(&out, spec.title);
    if (spec.style & kTemplateStyleSetFont) {
        PutU16(&out, spec.pointSize);
        PutText(&out, spec.fontName);
    }
    for (const DialogTemplateItemSpec& item : spec.items) {
        // Padding goes before each item and not after it, so the first item is aligned behind the
        // variable-length header and the last one ends unpadded.
        PadTo4(&out);
        PutU32(&out, item.style);
        PutU32(&out, item.exStyle);
        for (std::int16_t v : {item.x, item.y, item.cx, item.cy}) PutU16(&out, static_cast<std::uint16_t>(v));
        PutU16(&out, item.id);
        PutField(&out, item.className);
        PutField(&out, item.text);
        // The length counts the data bytes alone, without this word itself, as DialogItemRead
        // expects.
        PutU16(&out, static_cast<std::uint16_t>(item.creationData.size()));
        out.insert(out.end(), item.creationData.begin(), item.creationData.end());
    }
    return out;
}

// Bytes stored under an existing name are replaced. A page loaded from that name keeps the item
// count and first offset of the old bytes, so it has to be loaded again.
void DialogTemplateAdd(DialogTemplateModule* module, const std::string& name,
                       std::vector<std::uint8_t> bytes) {
    if (module) module->templates[name] = std::move(bytes);
}

// The control goes last in tab order, visible at once, with its rectangle already in host units;
// DialogPageCreate scales its own. The host must not be null.
int DialogHostAddControl(DialogPageHost* host, int id, const char* className, int x, int y, int width,
                         int height) {
    PageControl c;
    c.handle = host->nextHandle++;
    c.id = id;
    c.className = className ? className : "";
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    c.visible = true;
    host->controls.push_back(c);
    return c.handle;
}

// The pointer leads into the host's list and holds only until a control is added or removed; keep
// the handle for longer use.
PageControl* DialogHostControl(DialogPageHost* host, int handle) {
    if (!host) return nullptr;
    for (PageControl& c : host->controls)
        if (c.handle == handle) return &c;
    return nullptr;
}

// With duplicate ids the first in tab order wins.
PageControl* DialogHostControlById(DialogPageHost* host, int id) {
    if (!host) return nullptr;
    for (PageControl& c : host->controls)
        if (c.id == id) return &c;
    return nullptr;
}

// The comparison is exact and matches the lower-case names ClassName gives. A class spelled
// otherwise in a template gets 0, which DialogPageShow treats as a control whose text it manages.
int PageControlDialogCode(const PageControl& control) {
    if (control.className == "edit" || control.className == "combobox") return kDialogCodeWantChars;
    if (control.className == "static") return kDialogCodeStatic;
    if (control.className == "button") return kDialogCodeButton;
    return 0;
}

int DialogPageLoad(DialogPage* page) {
    if (!page || !page->module) return 0;
    const auto found = page->module->templates.find(page->templateName);
    if (found == page->module->templates.end()) return 0;
    std::uint32_t style = 0;
    int count = 0;
    const std::size_t first = TemplateFirstItem(found->second.data(), found->second.size(), &style, &count);
    if (first == 0) return 0;
    // This points at the module's own bytes, so the module and its entry must outlive the page's
    // use of them. Only the header has been checked so far; damaged items show up in
    // DialogPageCreate.
    page->loaded = &found->second;
    page->itemCount = count;
    page->firstItem = first;
    // The handles are dropped without touching the host, so a page with live controls must go
    // through DialogPageDestroy before it is loaded again.
    page->controls.clear();
    return 1;
}

// All or nothing: either every item of the template becomes a hidden control, or those already
// inserted are taken out again and the result is 0.
int DialogPageCreate(DialogPage* page, DialogPageHost* host, int placeholderId) {
    if (!page || !page->loaded || !host) return 0;
    const PageControl* placeholder = DialogHostControlById(host, placeholderId);
    if (!placeholder) return 0;
    // Position and handle are copied now because the inserts below can move the host's list and
    // leave the placeholder pointer dangling.
    const int originX = placeholder->x, originY = placeholder->y;
    int afterHandle = placeholder->handle;
    page->host = host;
    page->controls.clear();
    const std::uint8_t* data = page->loaded->data();
    const std::size_t size = page->loaded->size();
    std::size_t at = page->firstItem;
    for (int i = 0; i < page->itemCount; ++i) {
        DialogItemRecord item;
        const std::size_t next = DialogItemRead(data, size, at, &item);
        // The number of controls made so far equals the index of this item, so failCreateAt names
        // the item at which creation is made to fail.
        if (next == 0 || host->failCreateAt == static_cast<int>(page->controls.size())) {
            DestroyControls(page);
            return 0;
        }
        at = next;
        PageControl c;
        c.handle = host->nextHandle++;
        c.id = item.id;
        c.className = item.className;
        c.text = item.text;
        c.style = item.style & ~kControlStyleVisible;  // created hidden: the page is shown when switched to
        c.exStyle = item.exStyle;
        // The dialog-unit rectangle in the host's units.
        c.x = originX + item.x * host->baseUnitX / 4;
        // Multiplying before dividing keeps the fraction: a y of 4 with a base unit of 13 gives 52
        // / 8 = 6, where 13 / 8 taken first would give 4.
        c.y = originY + item.y * host->baseUnitY / 8;
        c.width = item.cx * host->baseUnitX / 4;
        c.height = item.cy * host->baseUnitY / 8;
        c.visible = false;
        c.font = host->font;
        // Tab order: right after the previous control (the first after the placeholder).
        auto where = std::find_if(host->controls.begin(), host->controls.end(),
                                  [afterHandle](const PageControl& p) { return p.handle == afterHandle; });
        // With host handles 1, 2, 3 and placeholder 2, new controls 4 and 5 give the order 1, 2,
        // 4, 5, 3. If the previous control is not found, the new one goes last.
        host->controls.insert(where == host->controls.end() ? where : where + 1, c);
        afterHandle = c.handle;
        page->controls.push_back(c.handle);
    }
    return 1;
}

int DialogPageShow(DialogPage* page, int show) {
    if (!page) return 0;
    std::size_t at = page->firstItem;
    // Control i was made from template item i, so the handles and the template are walked in step.
    for (std::size_t i = 0; i < page->controls.size(); ++i) {
        DialogItemRecord item;
        const std::size_t next =
            page->loaded ? DialogItemRead(page->loaded->data(), page->loaded->size(), at, &item) : 0;
        // Advancing before the lookup keeps the two in step when a control is gone. After a failed
        // read, the remaining controls only change visibility on show and keep their text.
        at = next;
        PageControl* c = DialogHostControl(page->host, page->controls[i]);
        if (!c) continue;
        const int code = PageControlDialogCode(*c);
        // The page manages the text of a control that takes no characters; of a static only without the
        // no-prefix bit.
        const bool managed = !(code & kDialogCodeWantChars) &&
                             (!(code & kDialogCodeStatic) || !(c->style & kStaticStyleNoPrefix));
        if (show) {
            // The text comes from the template each time, so a change made to a managed control
            // while the page was up does not survive hiding and showing.
            if (managed && next != 0) c->text = item.text;
            c->visible = true;
        } else {
            c->visible = false;
            // Edit and combo box controls are not managed, so what was typed into them stays while
            // the page is hidden.
            if (managed) c->text.clear();
        }
    }
    return 1;
}

// The template stays loaded, so DialogPageCreate can build the page again without another load. A
// second call finds no handles and changes nothing.
int DialogPageDestroy(DialogPage* page) {
    if (!page) return 0;
    DestroyControls(page);
    return 1;
}

}  // namespace drafter
