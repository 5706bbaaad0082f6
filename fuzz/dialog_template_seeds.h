// The seed templates of the dialog_template target, made by our own template writer: string and ordinal
// header fields, with and without a font, items of every standard class with creation data.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/dialog_pages.h"

namespace drafter {

// Builds four templates as pairs of name and written bytes, one for each pairing of header form
// (text or ordinal) with font style (set or not). Each pass fills a fresh spec, adds the same
// seven items, and hands it to DialogTemplateWrite.
inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>> DialogTemplateSeeds() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
    for (int form = 0; form < 4; ++form) {
        DialogTemplateSpec s;
        // Bit 0 picks the header form and bit 1 the font, so form 2 yields "seed-strings-font".
        const bool ordinal = (form & 1) != 0;
        const bool font = (form & 2) != 0;
        s.style = font ? kTemplateStyleSetFont : 0;
        s.cx = 200;
        s.cy = 120;
        if (ordinal) {
            s.menu.ordinal = true;
            s.menu.number = 3;
            s.className.ordinal = true;
            s.className.number = 0x8002;
        } else {
            s.className.text = "pageclass";
        }
        s.title = "Page";
        // Size and font name are filled in for every form; only the style bit above differs.
        s.pointSize = 8;
        s.fontName = "Sans";
        const std::uint16_t classes[] = {kTemplateClassButton,    kTemplateClassEdit,
                                         kTemplateClassStatic,    kTemplateClassListBox,
                                         kTemplateClassScrollBar, kTemplateClassComboBox};
        std::uint16_t id = 100;
        for (std::uint16_t cls : classes) {
            DialogTemplateItemSpec item;
            item.className.ordinal = true;
            item.className.number = cls;
            item.text.text = "Item " + std::to_string(id);
            item.id = id;
            item.x = 4;
            // Rows are 14 apart and 12 high: id 100 sits at y 4, id 105 at 74, ending at 86 within
            // the height of 120.
            item.y = static_cast<std::int16_t>(4 + 14 * (id - 100));
            item.cx = 60;
            item.cy = 12;
            if (cls == kTemplateClassStatic) item.style |= kStaticStyleNoPrefix;
            if (cls == kTemplateClassListBox) item.creationData = {1, 2, 3};
            ++id;
            s.items.push_back(item);
        }
        // The reverse of the items above: class by text, title by number. The loop has left id at
        // 106, so it stays unique.
        DialogTemplateItemSpec custom;
        custom.className.text = "custom_class";
        custom.text.ordinal = true;
        custom.text.number = 7;
        custom.id = id;
        s.items.push_back(custom);
        out.emplace_back("seed-" + std::string(ordinal ? "ordinal" : "strings") + (font ? "-font" : ""),
                         DialogTemplateWrite(s));
    }
    return out;
}

}  // namespace drafter
