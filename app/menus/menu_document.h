// Menu documents: the in-memory form of one menu definition (pull-down menus, screen-menu pages, button and
// tablet macro lists, tool bars, accelerator keys, tag texts), and the classes of its content. A document is
// filled by the menu source compiler (menu_compiler.h) or by loading its compiled file (menu_files.h); each
// class files itself through the menu archive (menu_archive.h) by its Serialize, a base class's fields first.
//
//     MenuDocument doc;                                   // the eight lists empty
//     MenuNamedEntry* entry = NamedEntryFind(doc.popupSections, "FILE");
//     auto* popup = DocNamedEntryFind(&doc, "file");      // the section object, or null
//
// Command ids are given when menus and tool bars are built (from 500 upwards, by the menu set); a tool
// button files its id a second time in 16 bits, which replaces the 32-bit one on reading, so ids above
// 65535 do not survive a compiled file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/menus/menu_archive.h"

namespace drafter {

// ---- Menu-item flags (the pop-up item's flags; stored in compiled files: never change one) --------------
inline constexpr std::uint32_t kMenuFlagGrayed = 0x01;
inline constexpr std::uint32_t kMenuFlagBitmap = 0x04;
inline constexpr std::uint32_t kMenuFlagChecked = 0x08;
inline constexpr std::uint32_t kMenuFlagPopup = 0x10;
inline constexpr std::uint32_t kMenuFlagSeparator = 0x800;
// Accelerator flags: bits 0..2 the modifier state; the key given by name; the text is an item tag.
inline constexpr std::uint32_t kAccelModifierMask = 0x7;
inline constexpr std::uint32_t kAccelKeyByName = 0x1000;
inline constexpr std::uint32_t kAccelTextIsTag = 0x2000;

// The fixed defaults of the tool-button constructors.
inline constexpr const char* kToolButtonDefaultImage = "BLANK";
inline constexpr const char* kToolButtonDefaultText = "";

// ---- Base ---------------------------------------------------------------------------------------------
class MenuObject {
public:
    virtual ~MenuObject() = default;
    virtual std::uint16_t ClassCode() const = 0;
    // Stores or loads the object's fields (base class first). Failures show in ar.Ok().
    virtual void Serialize(MenuArchive& ar) = 0;
};

// ---- Items ----------------------------------------------------------------------------------------------
class MenuItemBase : public MenuObject {
public:
    MenuItemBase() = default;
    MenuItemBase(std::string first, std::string second) : firstText(std::move(first)), secondText(std::move(second)) {}
    // Copies both texts and the command id (a section copied into another).
    MenuItemBase& operator=(const MenuItemBase& other);
    std::uint16_t ClassCode() const override { return kMenuClassItemBase; }
    void Serialize(MenuArchive& ar) override;

    std::string firstText;        // the label or name
    std::uint32_t commandId = 0;  // given when menus or tool bars are built
    std::string secondText;       // the command macro
};

class PairTextItem : public MenuItemBase {
public:
    PairTextItem() = default;
    PairTextItem(std::string name, std::string macro, std::string third, std::string fourth)
        : MenuItemBase(std::move(name), std::move(macro)), thirdText(std::move(third)), fourthText(std::move(fourth)) {}
    std::uint16_t ClassCode() const override { return kMenuClassPairTextItem; }
    void Serialize(MenuArchive& ar) override;

    std::string thirdText;
    std::string fourthText;
};

class PopupMenuSection;

class PopupMenuItem : public MenuItemBase {
public:
    PopupMenuItem();
    PopupMenuItem(std::string label, std::string macro, std::string tag, std::uint32_t flags);
    // The cascading form: the item opens submenu (owned).
    PopupMenuItem(std::string label, std::unique_ptr<PopupMenuSection> submenu);
    ~PopupMenuItem() override;
    std::uint16_t ClassCode() const override { return kMenuClassPopupMenuItem; }
    void Serialize(MenuArchive& ar) override;
    // A non-empty name makes the item a bitmap item showing that bitmap (the cached one is dropped).
    void SetBitmapName(const std::string& name);

    std::string tag;
    std::uint32_t flags = 0;
    std::uint32_t extra = 0;  // set by the extra item option
    std::unique_ptr<PopupMenuSection> submenu;
    void* cachedBitmap = nullptr;  // runtime only (window side)
};

class ToolButtonItem : public MenuItemBase {
public:
    ToolButtonItem() : imageName(kToolButtonDefaultImage) {}
    ToolButtonItem(std::string name, std::string macro, std::string tagText);
    std::uint16_t ClassCode() const override { return kMenuClassToolButtonItem; }
    void Serialize(MenuArchive& ar) override;

    std::string imageName;
    std::string tag;              // runtime: the tag the statement gave (entered in the runtime index)
    void* runtime = nullptr;      // the button control, window side
};

// ---- Sections -------------------------------------------------------------------------------------------
class MenuSectionBase : public MenuObject {
public:
    void Serialize(MenuArchive& ar) override;
    // The item classes this section's list may hold (checked on loading).
    virtual MenuClassCodes ItemClasses() const = 0;

    std::vector<std::unique_ptr<MenuItemBase>> items;
    std::string name;
    std::uint32_t firstCommandId = 0;  // runtime only
    std::uint32_t lastCommandId = 0;   // runtime only
};

class PairTextSection : public MenuSectionBase {
public:
    std::uint16_t ClassCode() const override { return kMenuClassPairTextSection; }
    MenuClassCodes ItemClasses() const override {
        static constexpr std::uint16_t kCodes[] = {kMenuClassPairTextItem};
        return {kCodes, sizeof kCodes / sizeof kCodes[0]};
    }
};

class ScreenMenuSection : public MenuSectionBase {
public:
    std::uint16_t ClassCode() const override { return kMenuClassScreenMenuSection; }
    MenuClassCodes ItemClasses() const override {
        static constexpr std::uint16_t kCodes[] = {kMenuClassItemBase, kMenuClassPairTextItem};
        return {kCodes, sizeof kCodes / sizeof kCodes[0]};
    }
    void Serialize(MenuArchive& ar) override;
    std::int32_t page = 1;  // 16-bit when stored
};

class PopupMenuSection : public MenuSectionBase {
public:
    PopupMenuSection() = default;
    PopupMenuSection(std::string sectionName, std::string titleText, std::uint32_t flagBits);
    std::uint16_t ClassCode() const override { return kMenuClassPopupMenuSection; }
    MenuClassCodes ItemClasses() const override {
        static constexpr std::uint16_t kCodes[] = {kMenuClassPopupMenuItem};
        return {kCodes, sizeof kCodes / sizeof kCodes[0]};
    }
    void Serialize(MenuArchive& ar) override;

    std::string title;
    std::uint32_t flags = kMenuFlagPopup;
    std::uint32_t secondWord = 0;
    void* menuHandle = nullptr;  // runtime only
};

class ButtonBarSectionBase : public MenuSectionBase {
public:
    void Serialize(MenuArchive& ar) override;
    std::string caption;
    std::uint16_t style = 1;
};

// The records of a tool bar: its own line first, then one per button in item order.
class ToolBarRecord : public MenuObject {
public:
    std::uint16_t ClassCode() const override { return kMenuClassToolBarRecord; }
    void Serialize(MenuArchive& ar) override;
    std::uint16_t buttonValue = 1;
    std::uint32_t flags = 0;
    std::int32_t values[3] = {0, 0, 0};
};

class ToolButtonRecord : public MenuObject {
public:
    ToolButtonRecord();
    std::uint16_t ClassCode() const override { return kMenuClassToolButtonRecord; }
    void Serialize(MenuArchive& ar) override;
    std::uint16_t mode = 1;
    std::uint32_t flags = 0;
    std::string texts[3];
    std::uint16_t state = 1;
};

// The record array of a tool bar (filed as one object).
class MenuRecordArray : public MenuObject {
public:
    std::uint16_t ClassCode() const override { return kMenuClassRecordArray; }
    void Serialize(MenuArchive& ar) override;
    std::vector<std::unique_ptr<MenuObject>> records;
};

// A list of texts filed as one object (the image names of a tool bar).
class MenuStringList : public MenuObject {
public:
    std::uint16_t ClassCode() const override { return kMenuClassStringList; }
    void Serialize(MenuArchive& ar) override { ar.TextList(strings); }
    std::vector<std::string> strings;
};

class ToolBarSection : public ButtonBarSectionBase {
public:
    ToolBarSection();
    std::uint16_t ClassCode() const override { return kMenuClassToolBarSection; }
    MenuClassCodes ItemClasses() const override {
        static constexpr std::uint16_t kCodes[] = {kMenuClassToolButtonItem};
        return {kCodes, sizeof kCodes / sizeof kCodes[0]};
    }
    void Serialize(MenuArchive& ar) override;
    // Adds a button item at the tail and its record at the same place of the record array.
    void ItemAdd(std::unique_ptr<ToolButtonItem> item, std::unique_ptr<ToolButtonRecord> record);

    std::unique_ptr<MenuStringList> imageNames;
    void* window = nullptr;  // runtime: the tool-bar window (window side)
    std::unique_ptr<MenuRecordArray> records;
};

class StringListSection : public MenuObject {
public:
    void Serialize(MenuArchive& ar) override { ar.TextList(lines); }
    std::vector<std::string> lines;
};
class StringListSectionA : public StringListSection {
public:
    std::uint16_t ClassCode() const override { return kMenuClassStringListSectionA; }
};
class StringListSectionB : public StringListSection {
public:
    std::uint16_t ClassCode() const override { return kMenuClassStringListSectionB; }
};
class MacroListSection : public StringListSection {
public:
    std::uint16_t ClassCode() const override { return kMenuClassMacroListSection; }
};

class AcceleratorRecord : public MenuObject {
public:
    std::uint16_t ClassCode() const override { return kMenuClassAcceleratorRecord; }
    void Serialize(MenuArchive& ar) override;
    std::uint32_t key = 0;
    std::uint32_t flags = 0;
    std::string text;
};

class ImageIndexEntry : public MenuObject {
public:
    std::uint16_t ClassCode() const override { return kMenuClassImageIndexEntry; }
    void Serialize(MenuArchive& ar) override;
    std::uint32_t largeOffset = 0;
    std::uint32_t smallOffset = 0;
};

// One named section: its names (upper-cased; the first is the primary name, the others aliases) and the
// section object it owns.
class MenuNamedEntry : public MenuObject {
public:
    std::uint16_t ClassCode() const override { return kMenuClassNamedEntry; }
    void Serialize(MenuArchive& ar) override;
    bool HasName(const std::string& upperName) const;

    std::vector<std::string> names;
    std::unique_ptr<MenuObject> section;
};

using MenuEntryList = std::vector<std::unique_ptr<MenuNamedEntry>>;

// ---- The document -------------------------------------------------------------------------------------
class MenuDocument {
public:
    MenuDocument();
    // A document of groupName from fileName (null texts empty).
    MenuDocument(const char* groupName, const char* fileName);
    ~MenuDocument();
    MenuDocument(const MenuDocument&) = delete;
    MenuDocument& operator=(const MenuDocument&) = delete;
    // The body in its stored order: name, path, pop-up, pair-text, screen-menu, macro-list, string A,
    // string B, accelerators, tool bars, tag map (the source stamp is filed before it by the caller).
    // progress, when given, is told 20, 30, 40, 50, 55, 60, 65, 85 and 100 after each list and the map.
    void Serialize(MenuArchive& ar, void (*progress)(int percent) = nullptr);

    std::string name;
    std::string path;
    std::uint32_t sourceStamp = 0;
    void* resourceModule = nullptr;  // the group's picture folder once found (ItemModuleLoad), not owned
    std::uint32_t state = 0;
    bool listsCreated = false;
    MenuEntryList popupSections;
    MenuEntryList pairTextSections;
    MenuEntryList toolBarSections;
    MenuEntryList screenSections;
    MenuEntryList macroLists;
    MenuEntryList stringListsB;
    MenuEntryList stringListsA;
    std::vector<std::unique_ptr<AcceleratorRecord>> accelerators;
    std::map<std::string, std::string> tagTexts;       // upper-cased tag -> text
    std::map<std::string, MenuObject*> runtimeIndex;   // upper-cased name -> object; not stored
    std::map<std::string, std::unique_ptr<ImageIndexEntry>> imageIndex;  // tool-bar name -> strip offsets
    std::map<std::string, std::uint32_t> tagMap;  // TagMap: upper-cased tag -> value; not stored

    // The collections under the names the window side gives them (one list each, the stored order above).
    MenuEntryList& PullDownMenus = popupSections;
    MenuEntryList& ScreenPages = screenSections;
    MenuEntryList& ToolBars = toolBarSections;
    MenuEntryList& CountedSections = pairTextSections;
    MenuEntryList& ButtonMenus = macroLists;
    MenuEntryList& AreaSections20 = stringListsA;
    MenuEntryList& AreaSections16 = stringListsB;
    std::vector<std::unique_ptr<AcceleratorRecord>>& Accelerators = accelerators;
    std::map<std::string, std::string>& HelpStrings = tagTexts;
};

// The window side's names of the content classes.
using SectionEntry = MenuNamedEntry;
using PullDownItem = PopupMenuItem;
using PullDownMenu = PopupMenuSection;
using ScreenMenuItem = PairTextItem;
using ToolBar = ToolBarSection;
using AcceleratorEntry = AcceleratorRecord;

// ---- Operations ---------------------------------------------------------------------------------------

// Creates the eight empty lists (1), or 0 when they cannot be had.
int MenuDocumentListsCreate(MenuDocument* document);
// Removes and deletes every element of every list and marks the lists absent.
void MenuDocumentListsFree(MenuDocument* document);
// Sets (or with null empties) the path and returns it.
const std::string& MenuDocumentSetPath(MenuDocument* document, const char* path);
// Every name (primary and aliases) of every pop-up, respectively screen-menu, entry; empty when the list
// is empty or absent.
std::vector<std::string> MenuPopupNames(const MenuDocument* document);
std::vector<std::string> MenuScreenNames(const MenuDocument* document);
// The entry of list whose names hold name (compared upper-cased), or null.
MenuNamedEntry* NamedEntryFind(const MenuEntryList& list, const char* name);
// The section object of the named entry of the pop-up, macro-list or tool-bar list; null when absent.
PopupMenuSection* DocNamedEntryFind(const MenuDocument* document, const char* name);
MacroListSection* DocNamedEntryFindAlt(const MenuDocument* document, const char* name);
ToolBarSection* MenuToolBarFind(const MenuDocument* document, const char* name);
// Registers section in list under the pending labels (each upper-cased): the first must not yet name an
// entry of the list; the others become its aliases. The labels are emptied. 1, or 0 when refused (the
// section is then left to the caller).
int MenuSectionRegister(MenuEntryList& list, std::unique_ptr<MenuObject>& section, std::vector<std::string>& labels);
// Image index.
void MenuImageIndexClear(MenuDocument* document);
int MenuImageIndexLookup(const MenuDocument* document, const char* name, std::uint32_t* largeOffset,
                         std::uint32_t* smallOffset);
// The tag-text operations and the runtime index. Set: a null text removes the tag (1 when it was there);
// another is stored (1; 0 on a memory failure). Get: the text, or "" when there is none.
int MenuTagTextSet(MenuDocument* document, const char* tag, const char* text);
const char* MenuTagTextGet(const MenuDocument* document, const char* tag);
void MenuRuntimeIndexSet(MenuDocument* document, const char* tag, MenuObject* object);
// Upper-cases a text (ASCII letters): the one folding of section names, group names and tags.
std::string MenuUpper(const std::string& text);

// ---- Window-side operations of the document ---------------------------------------------------------
// The adders answer 1 on success and 0 on failure. A content given as an owning holder stays with the caller
// while the holder still holds it on return.
//
// Every container of the model may throw std::bad_alloc; the adders catch it. The test seam below is asked
// before each container growth of the adders and may throw to show what a failure leaves.

// Replaces the group name (null empties it).
void MenuDocumentNameSet(MenuDocument* document, const char* name);

// Adds content under name to collection: refused (0) for a null argument or a name an entry already has
// (compared folded). A failure while adding the name deletes the new entry and leaves the content with the
// caller; once the content is attached the entry owns it, so a failure while appending deletes both.
int SectionAdd(MenuDocument* document, MenuEntryList* collection, std::unique_ptr<MenuObject>& content,
               const char* name);
// The first name through SectionAdd; each further name becomes an alias of the entry holding the content
// (never twice). 0 for an empty list.
int SectionAddNames(MenuDocument* document, MenuEntryList* collection, std::unique_ptr<MenuObject>& content,
                    const std::vector<std::string>& names);
// SectionAddNames on one collection each.
int PullDownMenuAdd(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                    const std::vector<std::string>& names);
int CountedSectionAdd(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                      const std::vector<std::string>& descriptionNames);
int ScreenPageAdd(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                  const std::vector<std::string>& names);
int ButtonMenuAdd(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                  const std::vector<std::string>& names);
int AreaSection16Add(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                     const std::vector<std::string>& names);
int AreaSection20Add(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                     const std::vector<std::string>& names);
int ToolBarAddNamed(MenuDocument* document, std::unique_ptr<MenuObject>& content,
                    const std::vector<std::string>& names);
int ToolBarAdd(MenuDocument* document, std::unique_ptr<MenuObject>& content, const char* name);
// Inserts the button at the front of the bar's items and a copy of description at record index 1 (just
// after the bar's own record; at the end of a shorter array). A bar without a record array takes the button
// only. 0 (nothing changed, the button kept by the caller) when the record cannot be made.
int ToolBarAddButton(ToolBarSection* bar, std::unique_ptr<ToolButtonItem>& button,
                     const ToolButtonRecord& description);
// As ToolBarAddButton, both at the end.
int ToolBarAppendButton(ToolBarSection* bar, std::unique_ptr<ToolButtonItem>& button,
                        const ToolButtonRecord& description);
// Removes and deletes the first tool-bar entry whose bar has that window: 1, or 0 when none.
int ToolBarRemoveByWindow(MenuDocument* document, const void* window);

// Lookups: the section of that name (folded), or null.
ScreenMenuSection* ScreenPageByName(const MenuDocument* document, const char* name);
StringListSectionA* AreaSection20ByName(const MenuDocument* document, const char* name);
StringListSectionB* AreaSection16ByName(const MenuDocument* document, const char* name);
// Every name of every entry in order (empty when the collection is).
std::vector<std::string> ScreenPageNames(const MenuDocument* document);
std::vector<std::string> ToolBarNames(const MenuDocument* document);
// The first item of list with that command id (items of the list only).
MenuItemBase* ItemByCommandId(const MenuSectionBase* list, std::uint32_t id);
// Depth first: an item with the sub-menu bit is searched through its sub-menu; another item matches by id.
PullDownItem* ItemInTreeByCommandId(const PullDownMenu* list, std::uint32_t id);
// Depth first as above; an item matches when its tag equals tag exactly (the stored tags' case).
PullDownItem* ItemByTagInTree(const PullDownMenu* list, const char* tag);
// The sub-menu at any depth below list whose menu handle is handle (each sub-menu compared before it is
// searched), or null.
PullDownMenu* SubMenuByHandle(const PullDownMenu* list, const void* handle);
// The index-th pull-down menu (0-based), or null.
PullDownMenu* PullDownMenuTree(const MenuDocument* document, int index);

// The menu handle a pull-down menu is attached to (null: detached).
void* PullDownMenuHandle(const PullDownMenu* menu);
void PullDownMenuAttach(PullDownMenu* menu, void* handle);

// Item state. The sub-menu of a sub-menu item (the previous one deleted): 1, or 0 for another item.
int PullDownItemSetSubMenu(PullDownItem* item, std::unique_ptr<PullDownMenu> list);
// A bitmap name (not null or empty): flag 0x4, the cached bitmap dropped, the name as the label. 1 or 0.
int PullDownItemSetBitmapName(PullDownItem* item, const char* name);
// For a bitmap item: stores the new cached bitmap and answers the previous one (the caller's now); else
// null and nothing changes.
void* PullDownItemSetBitmap(PullDownItem* item, void* bitmap);

// Maps. The help text of the folded tag; "" when the map is empty or lacks the tag (MenuTagTextGet).
inline const char* HelpTextForTag(const MenuDocument* document, const char* tag) {
    return MenuTagTextGet(document, tag);
}
// Stores text under the folded tag (1); a null text removes the tag (1 when it was there). 0 on a memory
// failure or a null tag (MenuTagTextSet).
inline int HelpTextSet(MenuDocument* document, const char* tag, const char* text) {
    return MenuTagTextSet(document, tag, text);
}
// 1 when the folded tag is in TagMap, else whether HelpStrings has it.
int TagKnown(const MenuDocument* document, const char* tag);
// Stores value under the folded tag (a null tag: nothing).
void TagMapSet(MenuDocument* document, const char* tag, std::uint32_t value);
// A new image-index entry under name (the first, large, strip's offset and the second's), replacing any.
int ImageIndexAdd(MenuDocument* document, const char* name, std::uint32_t firstOffset,
                  std::uint32_t secondOffset);

// A menu label without its mnemonic markers, in place: '&' and a character give the character, "&&" one '&'.
void MnemonicMarkersStrip(std::string& text);

// Test seam: asked before each container growth of the adders (step 1 the entry's name, 2 an alias, 3 the
// entry appended, 4 a button record); it may throw std::bad_alloc. Answers the previous probe.
using MenuGrowthProbe = void (*)(int step);
MenuGrowthProbe MenuGrowthProbeExchange(MenuGrowthProbe probe);

// The document body as archive bytes (name and path left out when withNames is false): for comparing two
// documents and for the benchmark.
std::vector<unsigned char> MenuDocumentBodyBytes(MenuDocument* document, bool withNames);

}  // namespace drafter
