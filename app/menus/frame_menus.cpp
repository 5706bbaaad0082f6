// The frame's menus, tool bars, accelerators, labels and the menu file commands (frame_menus.h).
#include "app/menus/frame_menus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "app/application.h"
#include "app/console_output.h"
#include "app/frame_commands.h"
#include "app/menus/menu_entry_texts.h"
#include "app/menus/menu_files.h"
#include "app/session_loop.h"
#include "app/engine_startup.h"
#include "app/support/config_blocks.h"
#include "database/tables/header_vars.h"
#include "editing/undo_log.h"
#include "commands/common/entity_prep.h"
#include "database/core/fixed_names.h"
#include "foundation/char_class.h"
#include "foundation/path.h"
#include "app/menus/menu_swaps.h"
#include "foundation/message_file.h"
#include "foundation/format.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// Turns menu documents into the models of the frame's menu bar and tool bars, and runs the
// commands that load menus and show help. A load opens the file into a separate set, moves its
// documents into the session's set, enters pulldowns, pages, button menus and accelerators, and
// then calls FrameMenusSwitch, which numbers the items and replaces the bar. Tool bar models live
// apart from it in a map keyed by section. The menu name is held by the session, the drawing and
// the device configuration, and the load keeps these in step. Help requests pass through
// HelpEngineCall to a desktop hook or, without one, to the console.
FrameMenuState g_frame;
// The key is the section's address, so an entry has to go before its section is destroyed;
// otherwise a later section at the same address would find the old model.
std::map<const ToolBarSection*, std::unique_ptr<ToolBarModel>> g_toolBars;
std::string g_menuName;
std::string g_menuNameBuffer;

// The built-in defaults of the layer's string resources.
struct StringDefault {
    int id;
    const char* text;
};
constexpr StringDefault kStringDefaults[] = {
    {kResFrameBlocked, "The program is busy: the command cannot be taken now."},
    {kResMenuLoaded, "Menu %s loaded.\n"},
    {kResMenuLoadFailed, "The menu %s cannot be loaded.\n"},
    {kResMenuPrompt, "Menu file name or . for none"},
    {kResRecentPlaceholder, "ID_RECENT_FILES"},
    {kResHelpCommand, "HELP"},
    {kResHelpShown, "Help: %s#%s\n"},
    {kResHelpMissing, "The help file %s cannot be opened.\n"},
    {kResMenuDialogTitle, "Select Menu File"},
    {kResDropPicture, "Placing the dropped picture"},
    {kResDropText, "Placing the dropped text"},
    {kResDropCaption, "Dropped files"},
    {kResDropDrawingAmongOthers, "A drawing can only be dropped on its own: nothing was opened."},
    {kResDropNoMatch, "No command takes this file: "},
};

// Compares without regard to case by raising both sides with MenuUpper.
bool SameText(const std::string& a, const std::string& b) {
    return MenuUpper(a) == MenuUpper(b);
}

// Zero means "not numbered yet" to PopupFill, so clearing the ids down through the submenus makes
// the next build number the items anew.
void ResetIds(PopupMenuSection* section) {
    if (!section) return;
    for (auto& base : section->items) {
        auto* item = static_cast<PopupMenuItem*>(base.get());
        item->commandId = 0;
        if (item->submenu) ResetIds(item->submenu.get());
    }
}

MenuModelItem ModelItem(MenuModelKind kind, const std::string& label, std::uint32_t id, std::uint32_t flags) {
    MenuModelItem item;
    item.kind = kind;
    item.label = label;
    item.id = id;
    item.flags = flags;
    return item;
}

// Builds section into model; false when a submenu or an item failed (the model keeps what was built).
bool PopupFill(MenuDocument* document, PopupMenuSection* section, MenuModel* model, std::uint32_t* idCounter) {
    const std::string placeholder = FrameString(kResRecentPlaceholder);
    for (auto& base : section->items) {
        auto* item = static_cast<PopupMenuItem*>(base.get());
        // A working copy: dropping the bitmap bit for an item without text leaves the item's
        // stored flags as they are.
        std::uint32_t flags = item->flags;
        std::string bitmap;
        if (flags & kMenuFlagBitmap) {
            // The bitmap is named by the item's first text and loaded by the window side from the image file.
            if (item->firstText.empty())
                flags &= ~kMenuFlagBitmap;
            else
                bitmap = item->firstText;
        }
        const MenuModelKind textKind = bitmap.empty() ? MenuModelKind::kText : MenuModelKind::kBitmap;
        // Popups are tested before separators, so an entry with both flags becomes a popup. It
        // carries id 0, since it opens a menu and sends no command.
        if (flags & kMenuFlagPopup) {
            if (!item->submenu) return false;
            auto sub = PopupBuild(document, item->submenu.get(), idCounter);
            if (!sub) return false;
            MenuModelItem entry = ModelItem(MenuModelKind::kPopup, item->firstText, 0, flags);
            entry.bitmap = bitmap;
            // The raw pointer is taken before sub is moved from. The model's children own the
            // submenu, and the move does not change its address.
            entry.submenu = sub.get();
            model->children.push_back(std::move(sub));
            model->items.push_back(std::move(entry));
            continue;
        }
        if (flags & kMenuFlagSeparator) {
            model->items.push_back(ModelItem(MenuModelKind::kSeparator, std::string(), 0, flags));
            continue;
        }
        // An item that already has an id keeps it, so a section reached twice in one build, as the
        // current popup and in the bar, shows the same ids in both places.
        if (item->commandId == 0) {
            if (!item->tag.empty() && SameText(item->tag, placeholder)) {
                // The recent-file placeholder: the first recent id, kept gray in the stored flags.
                item->commandId = kIdFileRecent1;
                item->flags |= kMenuFlagGrayed;
            } else {
                if (!idCounter) return false;
                // With the counter at 500 the item gets 500 and the next one 501. The recent-file
                // placeholder takes nothing from the counter.
                item->commandId = (*idCounter)++;
            }
        }
        MenuModelItem entry = ModelItem(textKind, item->firstText, item->commandId, flags);
        entry.bitmap = bitmap;
        model->items.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

FrameMenuState& FrameMenuStateGet() {
    return g_frame;
}

// An id that is not in the table has the empty text as its fallback. The result is a copy, so
// callers may keep it across further calls.
std::string FrameString(int id) {
    const char* fallback = "";
    for (const StringDefault& d : kStringDefaults)
        if (d.id == id) fallback = d.text;
    char text[512];
    ResStringLoad(id, fallback, text, sizeof text);
    return text;
}

// ---- Building ----------------------------------------------------------------------------------------------

std::unique_ptr<MenuModel> PopupBuild(MenuDocument* document, PopupMenuSection* section, std::uint32_t* idCounter) {
    // A null result means that there was no section or that it is no popup. A failure inside the
    // section is not reported: the menu ends after the entries built so far.
    if (!section || !(section->flags & kMenuFlagPopup)) return nullptr;
    auto model = std::make_unique<MenuModel>();
    PopupFill(document, section, model.get(), idCounter);
    // The section only refers to the model, so this handle is good for as long as the caller keeps
    // the returned owner.
    section->menuHandle = model.get();
    return model;
}

// Returns 0 at the first pair whose document, section or popup is missing, with the earlier pairs
// already in bar. The caller should therefore pass a bar it can throw away, as FrameMenusSwitch
// does.
int MenuBarBuild(MenuSet* set, MenuModel* bar, int position) {
    if (!set || !bar) return 0;
    // All documents are cleared before any popup is built; clearing them one by one between builds
    // could wipe ids just given. The counter itself is not set back here.
    for (auto& [key, document] : set->documents)
        for (auto& entry : document->popupSections) ResetIds(static_cast<PopupMenuSection*>(entry->section.get()));
    // Emptied first, so that a set without a current popup does not keep the model of the last
    // build.
    set->currentPopupHandle.reset();
    if (PopupMenuSection* popup = MenuCurrentPopup(set)) {
        MenuDocument* document = MenuSetFind(set, set->currentPopup.documentName.c_str());
        set->currentPopupHandle = PopupBuild(document, popup, &set->nextCommandId);
    }
    for (const MenuPair& pair : set->menuBarPairs) {
        MenuDocument* document = MenuSetFind(set, pair.documentName.c_str());
        PopupMenuSection* section = DocNamedEntryFind(document, pair.sectionName.c_str());
        if (!document || !section) return 0;
        auto sub = PopupBuild(document, section, &set->nextCommandId);
        if (!sub) return 0;
        // The compiler keeps the title line's label as the section's name (and its tag as the title).
        MenuModelItem entry =
            ModelItem(MenuModelKind::kPopup, section->name.empty() ? section->title : section->name, 0, section->flags);
        entry.submenu = sub.get();
        bar->children.push_back(std::move(sub));
        // Stepping position keeps the pairs in order: inserting A and B at 1 into File, Help gives
        // File, A, B, Help. A negative position, or one past the end, appends.
        if (position >= 0 && static_cast<std::size_t>(position) <= bar->items.size()) {
            bar->items.insert(bar->items.begin() + position, std::move(entry));
            ++position;
        } else {
            bar->items.push_back(std::move(entry));
        }
    }
    return 1;
}

// The entries use the frame's fixed command ids, so this bar takes none from a set's counter. As
// in the built menus, the entries point at submenus that the bar's children own.
std::unique_ptr<MenuModel> FrameDefaultMenu() {
    auto bar = std::make_unique<MenuModel>();
    auto file = std::make_unique<MenuModel>();
    file->items.push_back(ModelItem(MenuModelKind::kText, "&New", kIdFileNew, 0));
    file->items.push_back(ModelItem(MenuModelKind::kText, "&Open...", kIdFileOpen, 0));
    file->items.push_back(ModelItem(MenuModelKind::kText, "&Save", kIdFileSave, 0));
    file->items.push_back(ModelItem(MenuModelKind::kText, "Save &As...", kIdFileSaveAs, 0));
    file->items.push_back(ModelItem(MenuModelKind::kSeparator, "", 0, kMenuFlagSeparator));
    file->items.push_back(ModelItem(MenuModelKind::kText, "E&xit", kIdAppExit, 0));
    auto help = std::make_unique<MenuModel>();
    help->items.push_back(ModelItem(MenuModelKind::kText, "&Help", kIdHelpIndex, 0));
    help->items.push_back(ModelItem(MenuModelKind::kText, "&About", kIdAppAbout, 0));
    MenuModelItem fileEntry = ModelItem(MenuModelKind::kPopup, "&File", 0, kMenuFlagPopup);
    fileEntry.submenu = file.get();
    MenuModelItem helpEntry = ModelItem(MenuModelKind::kPopup, "&Help", 0, kMenuFlagPopup);
    helpEntry.submenu = help.get();
    bar->items.push_back(std::move(fileEntry));
    bar->items.push_back(std::move(helpEntry));
    bar->children.push_back(std::move(file));
    bar->children.push_back(std::move(help));
    return bar;
}

// Builds the new bar aside and swaps it in only on success. A failure leaves g_frame alone, but
// the items' ids and the current popup may already have been changed by the build.
int FrameMenusSwitch(MenuSet* set) {
    if (!set) return 0;
    auto bar = std::make_unique<MenuModel>();
    if (!MenuBarBuild(set, bar.get(), -1)) return 0;  // the frame keeps its present menu
    // A set without menu bar pairs builds successfully into an empty bar, and the default menu
    // then stands in for it.
    g_frame.isDefault = bar->items.empty();
    if (g_frame.isDefault) bar = FrameDefaultMenu();
    g_frame.bar = std::move(bar);
    // Goes up once for each bar put in place, the default one included, so a changed value tells
    // that the bar was replaced.
    ++g_frame.serial;
    // The tool bars are numbered after the popups from the same counter, so their ids follow those
    // of the menus.
    for (auto& [key, document] : set->documents)
        for (auto& entry : document->toolBarSections)
            ToolBarRenumber(static_cast<ToolBarSection*>(entry->section.get()), &set->nextCommandId);
    return 1;
}

// ---- Tool bars ---------------------------------------------------------------------------------------------

int ToolBarBuild(ToolBarSection* section, MenuDocument* document, const std::vector<unsigned char>& images,
                 std::uint32_t* idCounter) {
    (void)images;
    if (!section || !idCounter) return 0;
    // Record 0 describes the bar itself, so buttons need at least two records. Without them the
    // items still get ids, but no model is made and the call succeeds.
    const bool hasButtons = section->records && section->records->records.size() > 1;
    if (!hasButtons) {
        for (auto& item : section->items) item->commandId = (*idCounter)++;
        return 1;
    }
    const auto& records = section->records->records;
    // The class code is checked before the cast below, which has no check of its own.
    if (records.empty() || records[0]->ClassCode() != kMenuClassToolBarRecord) return 0;
    auto model = std::make_unique<ToolBarModel>();
    const auto& own = static_cast<const ToolBarRecord&>(*records[0]);
    model->documentName = document ? document->name : std::string();
    if (document && !document->path.empty()) {
        const std::string& path = document->path;
        const std::size_t dot = path.rfind('.'), slash = path.find_last_of('/');
        // Only a dot in the last path component starts an extension: "menus/base.x" is cut to
        // "menus/base", while "menus.d/base" stays whole because its dot comes before the slash.
        const bool dotted = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        model->imageFile = (dotted ? path.substr(0, dot) : path) + kMenuImagesExtension;
    }
    model->name = section->name;
    model->caption = section->caption;
    if (section->imageNames) model->imageNames = section->imageNames->strings;
    model->buttonValue = own.buttonValue;
    for (int k = 0; k < 3; ++k) model->values[k] = own.values[k];
    // The first and last ids are both inclusive: three items numbered from 700 give 700 and 702.
    // Without items both would be 700 and the counter would not move.
    section->firstCommandId = *idCounter;
    std::uint32_t last = section->firstCommandId;
    // Record k belongs to item k - 1, because record 0 is the bar's. Three items and four records
    // pair up as k = 1 to 3; with uneven lists the shorter one ends the loop.
    for (std::size_t k = 1; k <= section->items.size() && k < records.size(); ++k) {
        MenuItemBase& item = *section->items[k - 1];
        // The id is taken before the record is looked at, so an item whose record yields no button
        // still uses one up.
        item.commandId = last = (*idCounter)++;
        if (records[k]->ClassCode() != kMenuClassToolButtonRecord) continue;
        const auto& record = static_cast<const ToolButtonRecord&>(*records[k]);
        ToolBarButtonModel button;
        button.mode = record.mode;
        button.id = item.commandId;
        switch (record.mode) {
        case 1:
            button.texts[0] = record.texts[0];
            button.texts[1] = record.texts[1];
            // Each mode lets through only its own flag bits: record flags of 0x07 become 0x01 here
            // and 0x05 in mode 2.
            button.flags = record.flags & 0x01;
            break;
        case 2:
            for (int t = 0; t < 3; ++t) button.texts[t] = record.texts[t];
            button.flags = record.flags & 0x05;
            break;
        case 3:
            // This continue goes on with the next record rather than just leaving the switch, so
            // an out-of-range state adds no button.
            if (record.state < 1 || record.state > 3) continue;
            button.state = record.state;
            break;
        case 4:
            button.width = 6;
            break;
        default:
            continue;  // no control for this record
        }
        model->buttons.push_back(std::move(button));
    }
    section->lastCommandId = last;
    // The image file's index finds a bar's strips by the bar's first name.
    if (document) {
        // The entry is found by the section's identity, since the names are kept in the entry.
        // Without a match, or with no names, the offsets keep their initial values.
        for (const auto& entry : document->toolBarSections) {
            if (entry->section.get() != section || entry->names.empty()) continue;
            MenuImageIndexLookup(document, entry->names.front().c_str(), &model->largeOffset, &model->smallOffset);
            break;
        }
    }
    // The records stay with the section, so that a document written again keeps its buttons.
    g_toolBars[section] = std::move(model);
    return 1;
}

// Matches buttons by their old ids, so the counter has to start past the ids the bar holds. With
// ids 10 and 11 and a counter at 11, the first button would become 11 and then be taken for the
// second.
void ToolBarRenumber(ToolBarSection* section, std::uint32_t* idCounter) {
    if (!section || !idCounter) return;
    ToolBarModel* model = ToolBarModelOf(section);
    for (auto& item : section->items) {
        const std::uint32_t old = item->commandId;
        item->commandId = (*idCounter)++;
        if (!model) continue;
        for (ToolBarButtonModel& button : model->buttons) {
            if (button.id == old) {
                button.id = item->commandId;
                break;
            }
        }
    }
}

// Null for a section that was never built or has no buttons. The map keeps ownership of the model.
ToolBarModel* ToolBarModelOf(const ToolBarSection* section) {
    auto found = g_toolBars.find(section);
    return found == g_toolBars.end() ? nullptr : found->second.get();
}

ToolBarButtonModel* ToolBarButtonById(ToolBarSection* section, std::uint32_t id) {
    ToolBarModel* model = ToolBarModelOf(section);
    if (!model) return nullptr;
    for (ToolBarButtonModel& button : model->buttons)
        if (button.id == id) return &button;
    return nullptr;
}

// Needs the document's sections still in place, since their addresses are the keys to erase.
// Sections without a model are passed over.
void ToolBarModelsDrop(const MenuDocument* document) {
    if (!document) return;
    for (const auto& entry : document->toolBarSections)
        g_toolBars.erase(static_cast<const ToolBarSection*>(entry->section.get()));
}

int ToolBarBuildHook(MenuDocument* document, ToolBarSection* section, const std::vector<unsigned char>& images,
                     std::uint32_t* idCounter) {
    return ToolBarBuild(section, document, images, idCounter);
}

// ---- Accelerators and labels -------------------------------------------------------------------------------

int AccelDispatch(SessionDocument* document, std::uint32_t key, std::uint32_t modifiers) {
    (void)document;
    // Returns 1 when the key was taken and 0 when it is left to others: while accelerators are
    // suspended, while a command block is on, or when no record or tagged item matches.
    const MenuSet& set = MenuSetOfSession();
    const AcceleratorRecord* record = AccelFind(&set, key, modifiers);
    const FrameViewState& state = FrameViewStateGet();
    if (state.acceleratorsSuspended) return 0;
    if (!record || state.commandBlock) return 0;
    std::string text = record->text;
    if (record->flags & kAccelTextIsTag) {
        PopupMenuItem* item = MenuItemFindByTag(&set, record->text.c_str());
        if (!item) return 0;
        // The item's command text as a menu pick expands it (its id is given once the menus are built).
        std::string copy;
        const char* alias = nullptr;
        int flag = 0, mark = 0, extra = 0;
        // An item without an id skips the lookup and falls back to its second text, as does one
        // whose lookup fails.
        if (!item->commandId || !MenuEntryTextForId(static_cast<std::int32_t>(item->commandId), 0, &text,
                                                    &alias, &flag, &copy, &mark, &extra))
            text = item->secondText;
    }
    // An empty text sends nothing, yet the key still counts as taken.
    if (!text.empty()) CommandTextSend(text.c_str());
    return 1;
}

// Null clears the name. The document's copy is cut to its field, while the session's copy keeps
// the full length.
void MenuNameSet(SessionDocument* document, const char* name) {
    g_menuName = name ? name : "";
    if (document) std::snprintf(document->menuName, sizeof document->menuName, "%s", g_menuName.c_str());
}

const char* MenuNameGet() {
    return g_menuName.c_str();
}

// Copies the label unchanged, cut to size - 1 characters; a null label gives an empty result.
void LabelExpressionEval(const char* label, char* result, std::size_t size) {
    if (!result || size == 0) return;
    std::snprintf(result, size, "%s", label ? label : "");
}

// Reads the marks at the front of the label and puts the rest in out. "!./S~Save" sets checked and
// skips the dot, takes S as the mnemonic, sets grayed and leaves "Save", which becomes "&Save".
// With out null only the item's flags are updated; -1 changes nothing.
int MenuLabelEvaluate(PopupMenuItem* item, std::string* out) {
    if (!item) return -1;
    char result[256];
    LabelExpressionEval(item->firstText.c_str(), result, sizeof result);
    if (std::strcmp(result, kLabelEvalErrorText) == 0) return -1;
    std::uint32_t codes = 0;
    char mnemonic = 0;
    const char* p = result;
    for (;;) {
        // The mark takes the character after it along, so a lone "!" at the end of the label stays
        // as text. The same holds for "/".
        if (p[0] == '!' && p[1]) {
            codes |= kMenuFlagChecked;
            p += 2;
        } else if (p[0] == '/' && p[1]) {
            mnemonic = p[1];
            p += 2;
        } else if (p[0] == '~') {
            codes |= kMenuFlagGrayed;
            ++p;
        } else {
            break;
        }
    }
    // Both bits are replaced, not added to, so a label that no longer carries a mark clears the
    // state it set before.
    item->flags = (item->flags & ~(kMenuFlagGrayed | kMenuFlagChecked)) | codes;
    std::string label = p;
    if (mnemonic) {
        // The search respects case and takes the first match; a mnemonic that does not occur in
        // the label is dropped.
        const std::size_t at = label.find(mnemonic);
        if (at != std::string::npos) label.insert(at, "&");
    }
    if (out) *out = label;
    return 0;
}

// ---- Menu files --------------------------------------------------------------------------------------------

namespace {

// The string loaded for id serves as the print format, so a replacement text has to keep its one
// %s for the name.
void PrintWithName(int id, const char* name) {
    const std::string format = FrameString(id);
    ConsolePrint(format.c_str(), name);
}

// Opens name into a set of its own first, so that a menu that cannot be opened leaves the loaded one alone;
// then the session's set takes it and the pairs, pages, button menus and accelerators are entered.
int MenuLoadInto(const char* given, bool companion) {
    // A null name means the configured menu, or else the current one, and leaves the drawing's
    // record alone. An empty name is a real request: it unloads the menu.
    std::string chosen;
    if (given) {
        chosen = given;
    } else {
        chosen = ConfiguredMenuNameRead();
        if (chosen.empty()) chosen = MenuNameGet();
    }
    // A given name unlike the drawing's is recorded in the drawing, its old text kept for undo.
    if (given && DrawingMenuNameGet() != chosen) {
        HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
        if (copy && UndoStateGet() > 0) {
            char* text = copy->texts[kHeaderPosMenuName - kHeaderPosFirstTexts];
            // The address can be encoded only inside a registered region. If it cannot, the whole
            // block of texts is registered, so the check succeeds for its other texts as well.
            std::uint16_t region = 0, offset = 0;
            if (!UndoAddressEncode(text, kHeaderLegacyTextLimit + 1, &region, &offset))
                (void)UndoRegionRegister(copy->texts, sizeof copy->texts);
            // Has to come before DrawingMenuNameSet, which overwrites the text that undo needs.
            // The extra byte covers the terminator.
            UndoRecordChange(0, text, kHeaderLegacyTextLimit + 1, 1, "drawing menu name");
        }
        DrawingMenuNameSet(chosen.c_str());
    }
    const char* name = chosen.c_str();
    MenuSet& set = MenuSetOfSession();
    // Unloading clears the session's and the configured name and rebuilds the bar. The device
    // record is saved only if it held a name.
    if (!*name) {
        MenuSetClear(&set);
        MenuNameSet(AppGet().sessionDocument, nullptr);
        if (!ConfiguredMenuNameRead().empty()) {
            ConfiguredMenuNameWrite("");
            (void)ConfigBlockSaveDevice();
        }
        FrameMenusSwitch(&set);
        return 0;
    }
    MenuSet incoming;
    MenuDocument* document = MenuDocumentOpen(&incoming, name);
    if (!document) {
        FrameMenusSwitch(&set);
        PrintWithName(kResMenuLoadFailed, name);
        return -1;
    }
    MenuSetClear(&set);
    // The move passes on ownership without relocating the documents, so document stays usable
    // below.
    set.documents = std::move(incoming.documents);
    const std::string group = document->name;
    MenuNameSet(AppGet().sessionDocument, name);
    if (ConfiguredMenuNameRead() != name) {
        ConfiguredMenuNameWrite(name);
        (void)ConfigBlockSaveDevice();
    }
    // Only MenuFileLoad leaves the companion out; the reload and the drawing's menu ask for it.
    if (companion) MenuCompanionLoad(document);
    MenuCurrentPopupSet(&set, group.c_str(), kMenuPopupName);
    for (int i = 1; i <= kMenuPulldownCount; ++i) {
        char section[16];
        std::snprintf(section, sizeof section, kMenuPulldownNameFormat, i);
        // Numbers without a section are skipped: with 1, 2 and 4 present, the bar gets three menus
        // in that order.
        if (DocNamedEntryFind(document, section)) MenuBarPairAdd(&set, group.c_str(), section, nullptr);
    }
    if (MenuNamedEntry* page = NamedEntryFind(document->screenSections, kMenuScreenFirstPage)) {
        ScreenPagePush(&set.screenPages, static_cast<ScreenMenuSection*>(page->section.get()));
        RecentPairAdd(&set, group.c_str(), kMenuScreenFirstPage, &set.recent[0]);
    }
    for (int i = 0; i < 4; ++i)
        if (DocNamedEntryFindAlt(document, kMenuMacroMenuNames[i]))
            MacroMenuSelect(&set, group.c_str(), kMenuMacroMenuNames[i], i);
    AccelTableAdd(&set, group.c_str());
    // Comes after the pairs are entered, because the bar is built from them.
    FrameMenusSwitch(&set);
    PrintWithName(kResMenuLoaded, name);
    return 0;
}

// The menu commands' default: the current menu name, else the program's default menu; with its source
// found along the search path, that file's full path (at most 89 characters).
std::string MenuDefaultName() {
    std::string name = MenuNameGet();
    if (name.empty()) name = kMenuDefaultName;
    std::string found;
    if (SearchPathProbe(name.c_str(), 0, kMenuSourceExtension, &found) == 0 && found.size() <= 89) {
        // The default is shown without its extension: the loader chooses among the menu's files.
        const std::size_t dot = found.rfind('.');
        // A slash after the last dot means that the dot belongs to a folder name, and the path is
        // then left whole.
        if (dot != std::string::npos && found.find('/', dot) == std::string::npos) found.erase(dot);
        return found;
    }
    return name;
}

}  // namespace

int MenuFileLoad(const char* name) {
    return MenuLoadInto(name, false);
}

std::string ConfiguredMenuNameRead() {
    const char* field = reinterpret_cast<const char*>(ConfigDeviceRecord() + kDeviceConfigMenuName);
    // The length is bounded because a full field need not end in a zero byte.
    return std::string(field, strnlen(field, kDeviceConfigMenuNameMax));
}

void ConfiguredMenuNameWrite(const std::string& name) {
    char* field = reinterpret_cast<char*>(ConfigDeviceRecord() + kDeviceConfigMenuName);
    // The field is cleared first and at most its size less one is copied, so no tail of a longer
    // old name remains and a zero byte always ends it.
    std::memset(field, 0, kDeviceConfigMenuNameMax);
    std::memcpy(field, name.data(), std::min(name.size(), kDeviceConfigMenuNameMax - 1));
}

// Empty both when the drawing names no menu and when no header copy is installed; callers cannot
// tell the two apart.
std::string DrawingMenuNameGet() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!copy) return {};
    const char* text = copy->texts[kHeaderPosMenuName - kHeaderPosFirstTexts];
    return std::string(text, strnlen(text, kHeaderLegacyTextLimit));
}

void DrawingMenuNameSet(const char* name) {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!copy) return;
    char* text = copy->texts[kHeaderPosMenuName - kHeaderPosFirstTexts];
    std::memset(text, 0, kHeaderLegacyTextLimit + 1);
    StrCopyBounded(text, name ? name : "", kHeaderLegacyTextLimit);
}

int MenuDocumentsRefresh() {
    if (!AppGet().sessionDocument) return -1;
    ScreenMenuRedraw();
    return 0;
}

namespace {
HelpDesktopOpenHook g_helpDesktopOpen = nullptr;
std::string g_helpFile;
}  // namespace

// Returns the previous hook so that a caller can put it back; null restores the console output.
HelpDesktopOpenHook HelpDesktopOpenSet(HelpDesktopOpenHook hook) {
    HelpDesktopOpenHook previous = g_helpDesktopOpen;
    g_helpDesktopOpen = hook;
    return previous;
}

namespace {

int HelpOpenAt(const std::string& file, int topic) {
    char anchor[32];
    std::snprintf(anchor, sizeof anchor, kHelpAnchorFormat, topic);
    if (g_helpDesktopOpen) return g_helpDesktopOpen(file.c_str(), anchor) ? 1 : 0;
    const std::string format = FrameString(kResHelpShown);
    ConsolePrint(format.c_str(), file.c_str(), anchor);
    return 1;
}

// The jump macro's file and number: 1, or 0 when the text is no jump macro.
int HelpMacroParse(const char* macro, std::string* file, int* number) {
    const std::string text = macro ? macro : "";
    const std::size_t prefix = std::strlen(kHelpMacroPrefix);
    if (text.compare(0, prefix, kHelpMacroPrefix) != 0) return 0;
    // Searching from the end lets the file name itself contain this sequence.
    const std::size_t end = text.rfind("\", ");
    if (end == std::string::npos || end < prefix) return 0;
    file->clear();
    for (std::size_t i = prefix; i < end; ++i) {
        file->push_back(text[i]);
        // Undoes the doubling done by HelpMacroBuild: of two backslashes one is kept and the other
        // skipped.
        if (text[i] == '\\' && i + 1 < end && text[i + 1] == '\\') ++i;
    }
    *number = std::atoi(text.c_str() + end + 3);
    return 1;
}

}  // namespace

// The meaning of data depends on the command: the address of a macro text for kHelpCommand, a
// topic number for kHelpContext, and unused otherwise. A context call without a file uses the one
// kHelpForceFile remembered.
int HelpEngineCall(const char* file, int command, std::uintptr_t data) {
    switch (command) {
    case kHelpForceFile:
        g_helpFile = file ? file : "";
        return 1;
    case kHelpCommand: {
        std::string target;
        int number = 0;
        if (!HelpMacroParse(reinterpret_cast<const char*>(data), &target, &number)) return 0;
        return HelpOpenAt(target, number);
    }
    case kHelpContext:
        return HelpOpenAt(file ? file : g_helpFile, static_cast<int>(data));
    case kHelpQuit:
        g_helpFile.clear();
        return 1;
    default:
        return 0;
    }
}

int HelpMacroBuild(const char* file, int number, std::string* out) {
    std::string macro = kHelpMacroPrefix;
    for (const char* c = file ? file : ""; *c; ++c) {
        macro.push_back(*c);
        if (*c == '\\') macro.push_back('\\');
    }
    char tail[32];
    std::snprintf(tail, sizeof tail, kHelpMacroFormat, number);
    macro += tail;
    // The limit counts the terminator. A macro that is too long leaves out untouched.
    if (macro.size() + 1 > kHelpMacroSize) return 0;
    *out = macro;
    return 1;
}

int HelpShow(const char* file, int number, int command) {
    if (command != kHelpJumpMacro) return HelpEngineCall(file, command, static_cast<std::uintptr_t>(number));
    std::string macro;
    if (!HelpMacroBuild(file, number, &macro)) return 0;
    HelpEngineCall(file, kHelpForceFile, 0);
    // The macro travels as an integer holding its address, which is good only until this function
    // returns; the engine call parses it at once.
    return HelpEngineCall(file, kHelpCommand, reinterpret_cast<std::uintptr_t>(macro.c_str()));
}

std::string HelpFilePath() {
    // The support directory, else the message file's folder (the same folder in an installed program).
    const char* table = MsgTableDefaultPath();
    std::string message = table ? table : "";
    const std::size_t slash = message.find_last_of('/');
    // Keeps the slash: "/opt/app/texts.x" becomes "/opt/app/". A path without a slash becomes
    // empty, and the loop below skips it.
    message.erase(slash == std::string::npos ? 0 : slash + 1);
    for (std::string folder : {std::string(ProgramStartupState().supportDirectory), message}) {
        if (folder.empty()) continue;
        if (folder.back() != '/') folder += '/';
        const std::string path = folder + kHelpFileName;
        if (FileExistsCheck(path.c_str())) return path;
    }
    return {};
}

int HelpCommand() {
    const std::string path = HelpFilePath();
    if (path.empty()) {
        PrintWithName(kResHelpMissing, kHelpFileName);
        return 1;
    }
    if (!HelpShow(path.c_str(), 0, kHelpJumpMacro)) PrintWithName(kResHelpMissing, path.c_str());
    return 1;
}

int MenuDrawingMenuLoad() {
    // Kept apart from name, because only a name that came from the drawing may be passed on as
    // given. One from the configuration or the session goes in as null, so the load does not write
    // it into the drawing.
    const std::string drawing = DrawingMenuNameGet();
    std::string name = drawing;
    if (name.empty()) name = ConfiguredMenuNameRead();
    if (name.empty()) name = MenuNameGet();
    // Nothing to load, or the menu is loaded already. The last name starts as the default menu's, which is
    // not loaded until a session starts: the first session of a new profile loads it.
    if (name.empty() || (name == MenuNameGet() && !MenuSetOfSession().documents.empty())) return 0;
    return MenuLoadInto(drawing.empty() ? nullptr : drawing.c_str(), true);
}

int MenuFileReload(const char* name) {
    return MenuLoadInto(name, true);
}

std::string& MenuNameBuffer() {
    return g_menuNameBuffer;
}

int MenuLoadCommand() {
    const std::string fallback = MenuDefaultName();
    const std::string prompt = FrameString(kResMenuPrompt);
    for (;;) {
        PromptTextCompose(prompt.c_str(), fallback.c_str());
        const int status = InputReadLineStatus(kLineKindText);
        // Status -4 ends the command with the error flag set, while -1 takes the default offered
        // in the prompt. A failed load asks again.
        if (status == -4) {
            CommandErrorFlag() = 1;
            return 0;
        }
        std::string answer = status == -1 ? fallback : std::string(InputStateGet().line);
        int result = 0;
        if (answer == "~") {
            if (MenuLoadDialogCommand() && !MenuNameBuffer().empty()) result = MenuFileReload(MenuNameBuffer().c_str());
            ConsolePrint("\n");
            return 1;
        }
        // A dot stands for no menu, which the loader takes as an empty name.
        if (answer == ".") answer.clear();
        result = MenuFileReload(answer.c_str());
        ConsolePrint("\n");
        if (result == 0) return 1;
    }
}

int MenuLoadDialogCommand() {
    const std::string fallback = MenuDefaultName();
    const std::string title = FrameString(kResMenuDialogTitle);
    FrameFileDialogRecord record;
    // Skips the first character of the extension constant.
    record.defaultExtension = kMenuSourceExtension + 1;
    record.fileTitle = title;
    record.file = fallback;
    if (!FrameFileDialogRun(0, &record)) {
        // No dialog, or cancelled.
        CommandErrorFlag() = 1;
        // Cleared so that a name from an earlier dialog is not taken for this one's answer.
        MenuNameBuffer().clear();
        return 0;
    }
    std::string name = record.file.empty() ? fallback : record.file;
    if (name == ".") name.clear();
    // A menu extension is cut: the loader chooses among the menu's files.
    static const char* const kExtensions[] = {kMenuSourceExtension, kMenuCompiledExtension, kMenuGeneratedExtension};
    for (const char* extension : kExtensions) {
        const std::size_t n = std::strlen(extension);
        // Case is ignored, at most one extension is cut, and a name made up of nothing but the
        // extension is kept.
        if (name.size() > n && SameText(name.substr(name.size() - n), extension)) {
            name.erase(name.size() - n);
            break;
        }
    }
    MenuNameBuffer() = name;
    return 1;
}

}  // namespace drafter
