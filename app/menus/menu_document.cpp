// Menu documents and the classes of their content: constructors, filing, and the look-ups by name.
#include "app/menus/menu_document.h"

#include <cctype>
#include <new>

namespace drafter {

namespace {

// A list of owned elements: the count, then each element as an object reference of one of the codes.
template <typename T>
void SerializeList(MenuArchive& ar, std::vector<std::unique_ptr<T>>& list, MenuClassCodes codes) {
    // On storing, count carries the list's size out; on loading, that starting value is replaced
    // by the number read from the archive, so the same call serves both directions.
    std::uint32_t count = static_cast<std::uint32_t>(list.size());
    if (!ar.Count(count, 2)) return;
    if (ar.IsStoring()) {
        for (auto& element : list) ar.WriteObject(element.get());
        return;
    }
    // The old elements go only after the count was accepted. A later failure keeps the elements
    // read so far, so callers judge the result by ar.Ok() and not by the list's size.
    list.clear();
    for (std::uint32_t i = 0; i < count && ar.Ok(); ++i) {
        std::unique_ptr<T> element = ar.ReadAs<T>(codes);
        if (!element) {
            ar.Fail();  // a null element is not stored by the writer
            break;
        }
        list.push_back(std::move(element));
    }
}

}  // namespace

std::string MenuUpper(const std::string& text) {
    std::string upper = text;
    // toupper is undefined for negative values other than EOF, so a character above 127 has to
    // pass through unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// ---- Items ----------------------------------------------------------------------------------------------

MenuItemBase& MenuItemBase::operator=(const MenuItemBase& other) {
    // Copies the base fields only: assigning through a base reference leaves the target's derived
    // fields, such as a third text or a tag, as they were.
    firstText = other.firstText;
    secondText = other.secondText;
    commandId = other.commandId;
    return *this;
}

void MenuItemBase::Serialize(MenuArchive& ar) {
    // The stored order is both texts and then the id, although the id is declared between them.
    // Reading and writing share these lines, so reordering them breaks existing compiled files.
    ar.Text(firstText);
    ar.Text(secondText);
    ar.Value32(commandId);
}

void PairTextItem::Serialize(MenuArchive& ar) {
    MenuItemBase::Serialize(ar);
    ar.Text(thirdText);
    ar.Text(fourthText);
}

// Defined here, like the destructor, because the class holds a unique_ptr to PopupMenuSection,
// which is still an incomplete type where the item is declared.
PopupMenuItem::PopupMenuItem() = default;

PopupMenuItem::PopupMenuItem(std::string label, std::string macro, std::string tagText, std::uint32_t flagBits)
    : MenuItemBase(std::move(label), std::move(macro)), tag(std::move(tagText)), flags(flagBits) {}

// The pop-up flag and the submenu are set together because Serialize looks at the flag, not the
// pointer, to decide whether a submenu follows.
PopupMenuItem::PopupMenuItem(std::string label, std::unique_ptr<PopupMenuSection> sub)
    : MenuItemBase(std::move(label), std::string()), flags(kMenuFlagPopup), submenu(std::move(sub)) {}

PopupMenuItem::~PopupMenuItem() = default;

void PopupMenuItem::SetBitmapName(const std::string& bitmapName) {
    // An empty name changes nothing; it does not turn a bitmap item back into a text item.
    // Otherwise the bitmap name takes the place of the label in firstText.
    if (bitmapName.empty()) return;
    firstText = bitmapName;
    flags |= kMenuFlagBitmap;
    cachedBitmap = nullptr;  // the window side owns and drops its cache
}

void PopupMenuItem::Serialize(MenuArchive& ar) {
    MenuItemBase::Serialize(ar);
    ar.Text(tag);
    ar.Value32(flags);
    ar.Value32(extra);
    // On loading, flags has just been read, so this tests the file's value. An item without the
    // flag has no submenu in the file, and one left from earlier use is dropped.
    if (!(flags & kMenuFlagPopup)) {
        if (!ar.IsStoring()) submenu.reset();
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteObject(submenu.get());
    } else {
        // Recursive: the submenu reads its own items through this same method, so the nesting in
        // the file sets the depth. The flag promises a submenu, hence a null one fails the load.
        submenu = ar.ReadAs<PopupMenuSection>(MenuClassCodes(kMenuClassPopupMenuSection));
        if (!submenu) ar.Fail();
    }
}

ToolButtonItem::ToolButtonItem(std::string itemName, std::string macro, std::string tagText)
    : MenuItemBase(std::move(itemName), std::move(macro)), imageName(kToolButtonDefaultImage), tag(std::move(tagText)) {}

void ToolButtonItem::Serialize(MenuArchive& ar) {
    MenuItemBase::Serialize(ar);
    // The id again in 16 bits; on reading it replaces the 32-bit one.
    std::uint16_t id16 = static_cast<std::uint16_t>(commandId);
    // Id 70000 is written here as 4464 (70000 - 65536). Storing leaves the full id in memory; only
    // loading takes over the short one. The tag is not filed at all.
    ar.Value16(id16);
    if (!ar.IsStoring()) commandId = id16;
    ar.Text(imageName);
}

// ---- Sections -------------------------------------------------------------------------------------------

void MenuSectionBase::Serialize(MenuArchive& ar) {
    // ItemClasses() is virtual, so this one routine restricts each kind of section to its own item
    // classes when loading.
    SerializeList(ar, items, ItemClasses());
    ar.Text(name);
}

void ScreenMenuSection::Serialize(MenuArchive& ar) {
    MenuSectionBase::Serialize(ar);
    // Widened back without a sign: page -1 is stored as 65535 and is read as 65535.
    std::uint16_t page16 = static_cast<std::uint16_t>(page);
    ar.Value16(page16);
    if (!ar.IsStoring()) page = page16;
}

PopupMenuSection::PopupMenuSection(std::string sectionName, std::string titleText, std::uint32_t flagBits)
    : title(std::move(titleText)), flags(flagBits | kMenuFlagPopup) {
    // name belongs to the base class, so it cannot stand in the initializer list.
    name = std::move(sectionName);
}

void PopupMenuSection::Serialize(MenuArchive& ar) {
    MenuSectionBase::Serialize(ar);
    ar.Text(title);
    ar.Value32(flags);
    ar.Value32(secondWord);
}

void ButtonBarSectionBase::Serialize(MenuArchive& ar) {
    MenuSectionBase::Serialize(ar);
    ar.Text(caption);
    ar.Value16(style);
}

void ToolBarRecord::Serialize(MenuArchive& ar) {
    ar.Value16(buttonValue);
    ar.Value32(flags);
    for (std::int32_t& v : values) ar.Value32(v);
}

ToolButtonRecord::ToolButtonRecord() {
    for (std::string& t : texts) t = kToolButtonDefaultText;
}

void ToolButtonRecord::Serialize(MenuArchive& ar) {
    ar.Value16(mode);
    ar.Value32(flags);
    for (std::string& t : texts) ar.Text(t);
    ar.Value16(state);
}

void MenuRecordArray::Serialize(MenuArchive& ar) {
    // Both record classes share one array. Loading checks the class of each record but not its
    // position, so whoever fills the array has to keep the order.
    static constexpr std::uint16_t kCodes[] = {kMenuClassToolBarRecord, kMenuClassToolButtonRecord};
    SerializeList(ar, records, MenuClassCodes(kCodes, 2));
}

ToolBarSection::ToolBarSection()
    : imageNames(std::make_unique<MenuStringList>()), records(std::make_unique<MenuRecordArray>()) {}

void ToolBarSection::ItemAdd(std::unique_ptr<ToolButtonItem> item, std::unique_ptr<ToolButtonRecord> record) {
    // Item and record must be added as a pair. With the bar's own record first in the array, the
    // button at items[0] has its record at index 1, and items[i] at i + 1.
    items.push_back(std::move(item));
    if (!records) records = std::make_unique<MenuRecordArray>();
    records->records.push_back(std::move(record));
}

void ToolBarSection::Serialize(MenuArchive& ar) {
    ButtonBarSectionBase::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteObject(records.get());
        ar.WriteObject(imageNames.get());
        return;
    }
    // A null result is stored as it is, without a call to Fail() here; this is one way records can
    // be null when ItemAdd runs, which then makes a new array.
    records = ar.ReadAs<MenuRecordArray>(MenuClassCodes(kMenuClassRecordArray));
    imageNames = ar.ReadAs<MenuStringList>(MenuClassCodes(kMenuClassStringList));
}

void AcceleratorRecord::Serialize(MenuArchive& ar) {
    ar.Value32(key);
    ar.Value32(flags);
    ar.Text(text);
}

void ImageIndexEntry::Serialize(MenuArchive& ar) {
    ar.Value32(largeOffset);
    ar.Value32(smallOffset);
}

bool MenuNamedEntry::HasName(const std::string& upperName) const {
    // Compares exactly, so the caller must fold the name with MenuUpper first: "file" does not
    // match a stored "FILE".
    for (const std::string& n : names) {
        if (n == upperName) return true;
    }
    return false;
}

void MenuNamedEntry::Serialize(MenuArchive& ar) {
    ar.TextList(names);
    if (ar.IsStoring()) {
        ar.WriteObject(section.get());
        return;
    }
    // An entry by itself accepts any of these section classes; SerializeEntries then narrows them
    // to the one class its list may hold.
    static constexpr std::uint16_t kCodes[] = {kMenuClassPairTextSection,    kMenuClassScreenMenuSection,
                                               kMenuClassPopupMenuSection,   kMenuClassToolBarSection,
                                               kMenuClassStringListSectionA, kMenuClassStringListSectionB,
                                               kMenuClassMacroListSection};
    section = ar.ReadObject(MenuClassCodes(kCodes, sizeof kCodes / sizeof kCodes[0]));
    if (!section || names.empty()) ar.Fail();
}

// ---- The document -------------------------------------------------------------------------------------

MenuDocument::MenuDocument() {
    MenuDocumentListsCreate(this);
}

MenuDocument::MenuDocument(const char* groupName, const char* fileName)
    : name(groupName ? groupName : ""), path(fileName ? fileName : "") {
    MenuDocumentListsCreate(this);
}

MenuDocument::~MenuDocument() {
    MenuDocumentListsFree(this);
    MenuImageIndexClear(this);
}

namespace {

// A named-entry list whose sections must all be of one class.
void SerializeEntries(MenuArchive& ar, MenuEntryList& list, std::uint16_t sectionCode) {
    static constexpr std::uint16_t kCodes[] = {kMenuClassNamedEntry};
    SerializeList(ar, list, MenuClassCodes(kCodes, 1));
    if (ar.IsStoring()) return;
    // The look-ups cast an entry's section with static_cast and no check of their own. This test
    // keeps a file from putting, say, a tool bar among the pop-up sections.
    for (auto& entry : list) {
        if (!entry->section || entry->section->ClassCode() != sectionCode) ar.Fail();
    }
}

}  // namespace

void MenuDocument::Serialize(MenuArchive& ar, void (*progress)(int percent)) {
    // Progress is reported only while the archive is good, so the reports stop at the first
    // failure.
    auto step = [&](int percent) {
        if (progress && ar.Ok()) progress(percent);
    };
    // The order of these calls is the file layout for both directions; moving one makes existing
    // compiled files unreadable. It differs from the order in which the lists are declared.
    ar.Text(name);
    ar.Text(path);
    SerializeEntries(ar, popupSections, kMenuClassPopupMenuSection);
    step(20);
    SerializeEntries(ar, pairTextSections, kMenuClassPairTextSection);
    step(30);
    SerializeEntries(ar, screenSections, kMenuClassScreenMenuSection);
    step(40);
    SerializeEntries(ar, macroLists, kMenuClassMacroListSection);
    step(50);
    SerializeEntries(ar, stringListsA, kMenuClassStringListSectionA);
    step(55);
    SerializeEntries(ar, stringListsB, kMenuClassStringListSectionB);
    step(60);
    static constexpr std::uint16_t kAccelCodes[] = {kMenuClassAcceleratorRecord};
    SerializeList(ar, accelerators, MenuClassCodes(kAccelCodes, 1));
    step(65);
    SerializeEntries(ar, toolBarSections, kMenuClassToolBarSection);
    step(85);
    std::uint32_t count = static_cast<std::uint32_t>(tagTexts.size());
    if (!ar.Count(count, 8)) return;
    if (ar.IsStoring()) {
        for (auto& [tag, text] : tagTexts) {
            // Text() also loads into its argument and so needs a string it may change, while a map
            // key is const; hence the copies.
            std::string key = tag, value = text;
            ar.Text(key);
            ar.Text(value);
        }
        return;
    }
    tagTexts.clear();
    for (std::uint32_t i = 0; i < count && ar.Ok(); ++i) {
        std::string key, value;
        ar.Text(key);
        ar.Text(value);
        // A pair enters the map only when both its texts were read, so a failure between them
        // leaves no half-read tag.
        if (ar.Ok()) tagTexts[key] = value;
    }
    step(100);
}

int MenuDocumentListsCreate(MenuDocument* document) {
    if (!document) return 0;
    // The lists are plain members and exist already; this flag is what marks them as present, and
    // EntryNames gives no names without it.
    document->listsCreated = true;
    return 1;
}

void MenuDocumentListsFree(MenuDocument* document) {
    if (!document) return;
    for (MenuEntryList* list : {&document->popupSections, &document->pairTextSections, &document->toolBarSections,
                                &document->screenSections, &document->macroLists, &document->stringListsB,
                                &document->stringListsA}) {
        list->clear();
    }
    document->accelerators.clear();
    // The index holds plain pointers to objects it does not own, so it must not outlive the lists
    // just cleared. Tag texts, the tag map and the image index are left alone.
    document->runtimeIndex.clear();
    document->listsCreated = false;
}

const std::string& MenuDocumentSetPath(MenuDocument* document, const char* path) {
    // Unlike its neighbours, this needs a non-null document. The reference returned is to the
    // document's own string and changes with the next call.
    document->path = path ? path : "";
    return document->path;
}

namespace {

std::vector<std::string> EntryNames(const MenuDocument* document, const MenuEntryList& list) {
    std::vector<std::string> names;
    if (!document || !document->listsCreated) return names;
    for (const auto& entry : list) names.insert(names.end(), entry->names.begin(), entry->names.end());
    return names;
}

}  // namespace

std::vector<std::string> MenuPopupNames(const MenuDocument* document) {
    return EntryNames(document, document->popupSections);
}

std::vector<std::string> MenuScreenNames(const MenuDocument* document) {
    return EntryNames(document, document->screenSections);
}

MenuNamedEntry* NamedEntryFind(const MenuEntryList& list, const char* name) {
    if (!name) return nullptr;
    // Folded once for the whole search. The first entry in list order wins, and the pointer
    // returned stays valid while that entry remains in the list, even when the list grows.
    std::string upper = MenuUpper(name);
    for (const auto& entry : list) {
        if (entry->HasName(upper)) return entry.get();
    }
    return nullptr;
}

PopupMenuSection* DocNamedEntryFind(const MenuDocument* document, const char* name) {
    MenuNamedEntry* entry = document ? NamedEntryFind(document->popupSections, name) : nullptr;
    // The cast is unchecked: whoever adds to popupSections must give it PopupMenuSection objects
    // only. The two look-ups below rely on the same rule for their lists.
    return entry ? static_cast<PopupMenuSection*>(entry->section.get()) : nullptr;
}

MacroListSection* DocNamedEntryFindAlt(const MenuDocument* document, const char* name) {
    MenuNamedEntry* entry = document ? NamedEntryFind(document->macroLists, name) : nullptr;
    return entry ? static_cast<MacroListSection*>(entry->section.get()) : nullptr;
}

ToolBarSection* MenuToolBarFind(const MenuDocument* document, const char* name) {
    MenuNamedEntry* entry = document ? NamedEntryFind(document->toolBarSections, name) : nullptr;
    return entry ? static_cast<ToolBarSection*>(entry->section.get()) : nullptr;
}

int MenuSectionRegister(MenuEntryList& list, std::unique_ptr<MenuObject>& section, std::vector<std::string>& labels) {
    if (labels.empty() || !section) {
        labels.clear();
        return 0;
    }
    // Only the first label is tested against the list, and it is refused even when it matches just
    // an alias of an earlier entry.
    std::string first = MenuUpper(labels.front());
    for (const auto& entry : list) {
        if (entry->HasName(first)) {
            labels.clear();
            return 0;
        }
    }
    auto entry = std::make_unique<MenuNamedEntry>();
    entry->names.push_back(first);
    for (std::size_t i = 1; i < labels.size(); ++i) {
        std::string alias = MenuUpper(labels[i]);
        // Labels "File", "POP1" and "pop1" give the names FILE and POP1. An alias is compared with
        // this entry's names only; if an earlier entry has it too, a look-up finds the earlier
        // one.
        if (!entry->HasName(alias)) entry->names.push_back(alias);
    }
    // The section is taken over only after the names are complete, so every refusal above leaves
    // it with the caller.
    entry->section = std::move(section);
    list.push_back(std::move(entry));
    labels.clear();
    return 1;
}

void MenuImageIndexClear(MenuDocument* document) {
    if (document) document->imageIndex.clear();
}

int MenuImageIndexLookup(const MenuDocument* document, const char* name, std::uint32_t* largeOffset,
                         std::uint32_t* smallOffset) {
    if (!document || !name) return 0;
    // The name is looked up exactly as given, without the folding used for sections and tags. On 0
    // the outputs are untouched, and either output pointer may be null.
    auto found = document->imageIndex.find(name);
    if (found == document->imageIndex.end()) return 0;
    if (largeOffset) *largeOffset = found->second->largeOffset;
    if (smallOffset) *smallOffset = found->second->smallOffset;
    return 1;
}

int MenuTagTextSet(MenuDocument* document, const char* tag, const char* text) {
    if (!document || !tag) return 0;
    try {
        std::string key = MenuUpper(tag);
        // Only a null text removes the tag; an empty one is stored as an entry. Here 0 means the
        // tag was not there.
        if (!text) return document->tagTexts.erase(key) ? 1 : 0;
        document->tagTexts[key] = text;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

const char* MenuTagTextGet(const MenuDocument* document, const char* tag) {
    if (!document || !tag || document->tagTexts.empty()) return "";
    auto found = document->tagTexts.find(MenuUpper(tag));
    // The pointer is into the map's own string and holds only until that tag is set again or
    // removed. A missing tag and an empty text look the same to the caller.
    return found == document->tagTexts.end() ? "" : found->second.c_str();
}

void MenuRuntimeIndexSet(MenuDocument* document, const char* tag, MenuObject* object) {
    if (!document || !tag || !*tag) return;
    // Stores a plain pointer without taking ownership; a second object under the same folded tag
    // replaces the first.
    document->runtimeIndex[MenuUpper(tag)] = object;
}

std::vector<unsigned char> MenuDocumentBodyBytes(MenuDocument* document, bool withNames) {
    MenuArchive ar;
    std::string name = document->name, path = document->path;
    // Serialize reads the fields directly, so they are emptied for the call and put back
    // afterwards. Both are still filed as empty texts, which lets documents with the same content
    // but different paths compare equal.
    if (!withNames) {
        document->name.clear();
        document->path.clear();
    }
    document->Serialize(ar);
    document->name = name;
    document->path = path;
    return ar.Bytes();
}

}  // namespace drafter
