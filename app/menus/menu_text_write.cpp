// The generated menu source: a document written back in the menu language (data/menus/README.md), so that
// compiling it gives the same document.
#include <cctype>
#include <cstdio>

#include "app/application.h"
#include "app/menus/menu_compiler.h"
#include "app/menus/menu_files.h"
#include "database/core/fixed_names.h"
#include "foundation/console.h"

namespace drafter {

// Writes a compiled menu document back as menu source text. MenuSectionsWrite appends the sections
// to one string in a fixed order, taking names and aliases from the document's entries, and passes
// macros through MacroEncode and labels through Label so that special characters survive.
// Accelerators with a virtual key are spelt through the shared key name table declared here; a key
// without a name ends the writing with 0. MenuTextFormat returns just the text, while
// MenuTextWrite adds console progress and stores the text in a file only after every section was
// written.
struct MenuKeyName {
    const char* name;
    std::uint32_t code;
};
extern const MenuKeyName kMenuKeyNames[];
extern const int kMenuKeyNameCount;
const char* MenuResourceDefault(int id);

// A translated macro in source form: line ends as ';', characters outside 32..127 as '^' and the character
// (c + 64) mod 256 (a tab "^I"), characters the language would read otherwise escaped with "^ ". The blank
// the translation appends is left out.
std::string MacroEncode(const std::string& macro) {
    std::string text = macro;
    if (text.size() >= 2 && text.back() == ' ') {
        unsigned char before = static_cast<unsigned char>(text[text.size() - 2]);
        // The blank is dropped only behind a visible character other than a backslash: "LINE "
        // becomes "LINE". In "A  " the blank follows another blank, so it stays and the last one
        // is escaped in the loop.
        if (before >= 0x21 && before <= 0x7F && before != '\\') text.pop_back();
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The unsigned value keeps bytes above 127 positive, which the range tests and
        // std::isalpha both need.
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool last = i + 1 == text.size();
        if (c == '\n') {
            out += ';';
        } else if (c < 32 || c > 127) {
            out += '^';
            // Character 3 becomes "^C" (3 + 64 = 67) and character 27 becomes "^[" (27 + 64 = 91).
            out += static_cast<char>((c + 64) % 256);
        } else if (c == '^' || c == ';' || (i == 0 && !std::isalpha(c)) || (last && (c == '+' || c == ' '))) {
            // A first character that is not a letter is escaped, so "-" comes out as "^ -" and
            // cannot be mistaken for the bare "-" that Lines writes for an empty entry. A final
            // '+' or blank is escaped too: "A+" becomes "A^ +".
            out += "^ ";
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    // Trailing blanks the translation did not append survive only escaped.
    if (out.compare(0, 5, "group") == 0 || out.compare(0, 5, "named") == 0) out = "^ " + out;
    // Text that begins with "group" or "named" has "^ " in front by now, because this writer uses
    // lines with those openings for the group name and the aliases. The test is on the first five
    // letters, so "groups" gets the prefix as well.
    return out;
}

int MenuTextEncode(std::string& text) {
    text = MacroEncode(text);
    return 1;
}

namespace {

std::string Label(const std::string& text) {
    std::string out = "[";
    for (char c : text) {
        if (c == '\t') {
            // A tab is written as the two characters backslash and t, so the label stays free of
            // real tabs.
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out + "]";
}

std::string Tag(const std::string& tag) {
    // The blank after the closing '^' is part of the result, so callers join the label directly;
    // an empty tag adds nothing at all.
    return tag.empty() ? std::string() : "^" + tag + "^ ";
}

void Aliases(std::string& out, const MenuNamedEntry& entry, std::size_t from) {
    // from is the index of the first alias; the callers pass 1 because the first name is the
    // entry's main name.
    for (std::size_t i = from; i < entry.names.size(); ++i) out += "named as " + entry.names[i] + "\n";
}

void Lines(std::string& out, const char* kind, const MenuEntryList& list, bool emptyAsDash) {
    for (const auto& entry : list) {
        // Every entry needs at least one name, as front() on an empty list is undefined.
        out += std::string(":: ") + kind + " " + entry->names.front() + "\n";
        Aliases(out, *entry, 1);
        for (const std::string& line : static_cast<StringListSection*>(entry->section.get())->lines) {
            if (line.empty() || (emptyAsDash && line == kMenuEmptyButtonText)) {
                out += "-\n";
            } else {
                out += MacroEncode(line) + "\n";
            }
        }
    }
}

void PopupItems(std::string& out, const PopupMenuSection& section, int closes) {
    // closes is the number of menus that end together with this section's last item. A submenu has
    // no closing line of its own: its last plain item carries one " end" for each menu it
    // finishes.
    for (std::size_t i = 0; i < section.items.size(); ++i) {
        auto* item = static_cast<const PopupMenuItem*>(section.items[i].get());
        bool last = i + 1 == section.items.size();
        std::string options;
        std::uint32_t f = item->flags;
        if (f & kMenuFlagPopup) options += " popup";
        if (f & kMenuFlagGrayed) options += " gray";
        if (f & kMenuFlagChecked) options += " check";
        if (f & kMenuFlagSeparator) options += " separator";
        if (item->extra) options += " extra";
        if (f & kMenuFlagBitmap) options += " bitmap=" + item->firstText;
        // If the last item A holds B as its last item and B holds C, A passes 1, B passes 2, and C
        // is written with "{end end}". At the top level closes is 0, since the next "::" heading
        // or the end of the section finishes the pull-down.
        int ends = last && !(f & kMenuFlagPopup) ? closes : 0;
        for (int k = 0; k < ends; ++k) options += " end";
        if (!options.empty()) {
            out += '{';
            // Each option was added with a blank in front; copying from position 1 drops the first
            // one, so " gray end" becomes "{gray end} ".
            out.append(options, 1, std::string::npos);
            out += "} ";
        }
        if (!item->tag.empty()) {
            out += '^';
            out += item->tag;
            out += "^ ";
        }
        out += Label(item->firstText);
        if (!(f & kMenuFlagPopup) && !item->secondText.empty()) {
            out += ' ';
            out += MacroEncode(item->secondText);
        }
        out += '\n';
        // A popup item that is last cannot end its own menu here, because its children still
        // follow, so it hands its count down plus one for itself. Any other popup starts again at
        // 1.
        if ((f & kMenuFlagPopup) && item->submenu) PopupItems(out, *item->submenu, last ? closes + 1 : 1);
    }
}

// The key text: modifier words in the order ctrl (0x2), alt (0x1), shift (0x4), 0x10, 0x20, then the key in
// quotes. 0 for a virtual key without a name.
int KeyText(const AcceleratorRecord& record, std::string* text) {
    // The bits and the words below are matched by index and must be kept in the same order. Bits
    // 0x2 and 0x1 together give "ctrl+alt+".
    static const std::uint32_t kOrder[] = {0x2, 0x1, 0x4, 0x10, 0x20};
    static const char* const kWords[] = {"ctrl", "alt", "shift", "meta", "super"};
    std::string out;
    for (int k = 0; k < 5; ++k)
        if (record.flags & kOrder[k]) out += std::string(kWords[k]) + "+";
    if (record.flags & kAccelKeyByName) {
        for (int i = 0; i < kMenuKeyNameCount; ++i) {
            if (kMenuKeyNames[i].code == record.key) {
                *text = out + "\"" + kMenuKeyNames[i].name + "\"";
                return 1;
            }
        }
        // *text is left untouched here, and MenuSectionsWrite passes the 0 on.
        return 0;
    }
    *text = out + "\"" + static_cast<char>(record.key) + "\"";
    return 1;
}

}  // namespace

// Appends to out and never clears it. When the result is 0, out still holds the sections written
// up to that point, so a caller has to check the result before using the text as a whole menu.
int MenuSectionsWrite(const MenuDocument* document, std::string& out, void (*progress)(int percent, void* data),
                      void* data) {
    auto report = [&](int percent) {
        if (progress) progress(percent, data);
    };
    out.reserve(out.size() + 64 * 1024);
    out += "# Generated from the compiled menu " + document->path +
           ": changes belong in the template source.\n";
    out += "group = " + document->name + "\n";
    Lines(out, "lists", document->stringListsB, false);
    report(5);
    Lines(out, "strings", document->stringListsA, false);
    report(10);
    for (const auto& entry : document->popupSections) {
        auto* section = static_cast<const PopupMenuSection*>(entry->section.get());
        out += ":: pulldown " + entry->names.front() + "\n";
        Aliases(out, *entry, 1);
        // The section's title goes out as the tag and its name as the label.
        out += Tag(section->title) + Label(section->name) + "\n";
        PopupItems(out, *section, 0);
    }
    report(30);
    if (!document->toolBarSections.empty()) {
        // One heading covers all tool bars, each starting with its own "bar" line, whereas the
        // other named sections repeat their heading for every entry.
        out += ":: toolbars\n";
        for (const auto& entry : document->toolBarSections) {
            auto* bar = static_cast<const ToolBarSection*>(entry->section.get());
            Aliases(out, *entry, 1);
            // The first record belongs to the bar itself and the record at i + 1 to item i. The
            // class code is checked before each cast, since the list holds records of different
            // classes.
            const ToolBarRecord* own = nullptr;
            if (bar->records && !bar->records->records.empty() &&
                bar->records->records.front()->ClassCode() == kMenuClassToolBarRecord)
                own = static_cast<const ToolBarRecord*>(bar->records->records.front().get());
            ToolBarRecord fallback;
            // Without a matching record the default values are written, so the line keeps its full
            // number of fields. fallback is declared outside the condition because own may point
            // at it until the items are done.
            if (!own) own = &fallback;
            out += "bar " + Tag(bar->caption) + Label(bar->name) + " " + std::to_string(own->buttonValue) + " " +
                   ((own->flags & 1) ? "1" : "0") + " " + ((own->flags & 2) ? "1" : "0");
            for (std::int32_t v : own->values) out += " " + std::to_string(v);
            out += "\n";
            for (std::size_t i = 0; i < bar->items.size(); ++i) {
                auto* item = static_cast<const ToolButtonItem*>(bar->items[i].get());
                ToolButtonRecord plain;
                const ToolButtonRecord* rec = &plain;
                // Item 0 takes record 1, item 1 record 2, and so on; an item beyond the end of the
                // records, or with one of another class, is written from the defaults in plain.
                if (bar->records && i + 1 < bar->records->records.size() &&
                    bar->records->records[i + 1]->ClassCode() == kMenuClassToolButtonRecord)
                    rec = static_cast<const ToolButtonRecord*>(bar->records->records[i + 1].get());
                std::string tag = Tag(item->tag);
                switch (rec->mode) {
                case 1:
                    out += "button " + tag + Label(item->firstText) + " " + Label(rec->texts[0]) + " " +
                           Label(rec->texts[1]);
                    if (!item->secondText.empty()) out += " " + MacroEncode(item->secondText);
                    break;
                case 2:
                    out += "control " + tag + Label(item->firstText) + " " + Label(rec->texts[0]) + " " +
                           Label(rec->texts[1]) + " " + Label(rec->texts[2]) + ((rec->flags & 4) ? " 1" : " 0");
                    break;
                case 3:
                    out += "builtin " + tag + std::to_string(rec->state);
                    break;
                default:
                    // Any mode other than 1, 2 or 3 ends up here, and only the tag is kept.
                    out += "space " + tag;
                    break;
                }
                out += "\n";
            }
        }
    }
    report(50);
    for (const auto& entry : document->screenSections) {
        auto* section = static_cast<const ScreenMenuSection*>(entry->section.get());
        out += ":: screen\n*" + entry->names.front() + " " + std::to_string(section->page) + "\n";
        Aliases(out, *entry, 1);
        for (const auto& item : section->items) {
            // The break is recognised by its name together with an empty macro, so a page item
            // with the same name and a real macro is still written in full. A macro that reads
            // "---" cannot clash with this line, since MacroEncode puts "^ " before its first
            // dash.
            if (item->firstText == kMenuScreenBreakName && item->secondText.empty()) {
                out += "---\n";
            } else if (item->firstText == item->secondText) {
                // When label and macro are equal the label is left out, and the single text stands
                // for both.
                out += MacroEncode(item->secondText) + "\n";
            } else {
                out += Label(item->firstText) + " " + MacroEncode(item->secondText) + "\n";
            }
        }
    }
    report(60);
    for (const auto& entry : document->pairTextSections) {
        auto* section = static_cast<const PairTextSection*>(entry->section.get());
        out += ":: pairs " + entry->names.front() + "\n";
        Aliases(out, *entry, 1);
        out += section->name + "\n";
        for (const auto& base : section->items) {
            auto* item = static_cast<const PairTextItem*>(base.get());
            // The stored order is not the written one: the first text comes first, then the third
            // and fourth as labels. The second text, the macro, goes last because it may be
            // absent.
            out += item->firstText + " " + Label(item->thirdText) + " " + Label(item->fourthText);
            if (!item->secondText.empty()) out += " " + MacroEncode(item->secondText);
            out += "\n";
        }
    }
    report(70);
    if (!document->accelerators.empty()) {
        out += ":: keys\n";
        for (const auto& record : document->accelerators) {
            std::string key;
            // One key without a name gives up the whole text rather than leaving the accelerator
            // out silently.
            if (!KeyText(*record, &key)) return 0;
            if (record->flags & kAccelTextIsTag) {
                // A record that refers to a tag puts the tag before the key; a record with its own
                // macro puts the key first and the macro after it.
                out += Tag(record->text) + key + "\n";
            } else {
                out += key + " " + MacroEncode(record->text) + "\n";
            }
        }
    }
    report(80);
    if (!document->tagTexts.empty()) {
        out += ":: tags\n";
        // These texts are written as stored, without the escapes that macros get.
        for (const auto& [tag, text] : document->tagTexts) out += "^" + tag + "^ " + text + "\n";
    }
    report(90);
    Lines(out, "buttons", document->macroLists, true);
    report(100);
    out += "# End of the menu " + document->path + "\n";
    return 1;
}

std::string MenuTextFormat(const MenuDocument* document) {
    std::string out;
    MenuSectionsWrite(document, out, nullptr, nullptr);
    return out;
}

int MenuTextWrite(MenuDocument* document, const char* basePath) {
    if (!document || !basePath) return 0;
    std::string path = std::string(basePath) + kMenuGeneratedExtension;
    char status[128];
    ResStringLoad(kMenuResGeneratedWriting, MenuResourceDefault(kMenuResGeneratedWriting), status, sizeof status);
    // The caption is passed to the progress callback by address, so it has to live until the
    // writing is done.
    std::string shown = status + path;
    ConsoleProgressShow(shown.c_str(), 0);
    std::string text;
    // The lambda captures nothing, as it must convert to a plain function pointer; the caption
    // reaches it through data.
    auto show = [](int percent, void* data) { ConsoleProgressShow(static_cast<std::string*>(data)->c_str(), percent); };
    // A section that cannot be written leaves no file.
    const int written = MenuSectionsWrite(document, text, show, &shown) &&
                        MenuFileWriteWhole(path, std::vector<unsigned char>(text.begin(), text.end()));
    // Reached after a failure as well, so the progress display does not stay open.
    ConsoleProgressEnd();
    return written;
}

}  // namespace drafter
