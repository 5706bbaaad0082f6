// The menu model's window-side operations: the macro text conversions, the section adders with their
// outcome and ownership, lookups over several loaded groups, menu-bar edits, the device-channel slots, the
// input device's start, and a compiled menu that answers the same lookups after saving, loading and writing.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "app/display_binding.h"
#include "app/menus/file_reader.h"
#include "app/menus/menu_compiler.h"
#include "app/menus/menu_document.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_set.h"
#include "app/services/io_channels.h"
#include "app/services/system_helpers.h"
#include "database/core/fixed_names.h"
#include "tests/support/temp_folder.h"

namespace drafter {
namespace {

using testing_support::TempFolder;

// ---- Text conversions ------------------------------------------------------------------------------------

TEST(MenuTextConversion, DecodeTable) {
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"LINE", "LINE "},    // a last letter is completed with a blank
        {"LINE;", "LINE\n"},  // ';' a line end, no blank after it
        {"^C^CLINE;", std::string("\x03\x03LINE\n")},
        {"^M", std::string("\r")},  // '^' M is 13: not printable, no blank
        {"^ ^", "^ "},              // an escaped '^', then the blank
        {"^ ;", "; "},              // an escaped ';' stays one
        {"A\tB\\", "A B\\"},        // a tab a blank; a last '\' waits for input
        {"END ", "END "},           // a last blank: nothing added
        {"x]", "x] "},              // 0x5D gets a blank
        {"x\x7f", "x\x7f "},        // so does 0x7F
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(1, MenuTextDecode(text)) << c.in;
        EXPECT_EQ(c.out, text) << c.in;
    }
    std::string empty;
    EXPECT_EQ(0, MenuTextDecode(empty));
}

TEST(MenuTextConversion, EncodeTable) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"A\tB", "A^IB"},
        {"LINE\n", "LINE;"},
        {std::string("A\x03"), "A^C"},
        {std::string("A") + static_cast<char>(200), std::string("A^\x08")},  // (200 + 64) mod 256
        {"A~z", "A~z"},                                                      // 32..127 copied
        {"ZOOM E ", "ZOOM E"},                                               // the blank decoding adds goes
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(1, MenuTextEncode(text));
        EXPECT_EQ(c.out, text) << c.in;
    }
    // Macros the source can hold come back from their decoded form.
    for (const char* source : {"^C^CLINE;", "ZOOM;E", "^ ;x", "A^IB\\"}) {
        std::string text = source;
        MenuTextDecode(text);
        std::string again = text;
        MenuTextEncode(again);
        MenuTextDecode(again);
        EXPECT_EQ(text, again) << source;
    }
}

TEST(MenuTextConversion, MnemonicMarkersStripTable) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"&File", "File"},  {"E&xit", "Exit"}, {"Save && Quit", "Save & Quit"},
                 {"Plain", "Plain"}, {"", ""},          {"End&", "End"}};
    for (const auto& c : cases) {
        std::string text = c.in;
        MnemonicMarkersStrip(text);
        EXPECT_EQ(c.out, text) << c.in;
    }
}

TEST(MenuTextConversion, AcceleratorMatchesOnTheLowThreeFlagBits) {
    AcceleratorEntry entry;
    EXPECT_EQ(0u, entry.key);
    EXPECT_EQ(0u, entry.flags);
    EXPECT_TRUE(entry.text.empty());
    entry.key = 'S';
    entry.flags = kAccelKeyByName | 0x2 | 0x10;
    EXPECT_EQ(1, AcceleratorEntryMatches(&entry, 'S', 0x2));
    EXPECT_EQ(0, AcceleratorEntryMatches(&entry, 'S', 0x3));
    EXPECT_EQ(0, AcceleratorEntryMatches(&entry, 'T', 0x2));
}

// ---- Adders --------------------------------------------------------------------------------------------

int g_failStep = 0;
void FailAt(int step) {
    if (step == g_failStep) throw std::bad_alloc();
}

struct ProbeGuard {
    MenuGrowthProbe held;
    explicit ProbeGuard(int step) : held(MenuGrowthProbeExchange(&FailAt)) { g_failStep = step; }
    ~ProbeGuard() { MenuGrowthProbeExchange(held); }
};

TEST(MenuSectionAdd, OutcomeAndOwnershipWhenGrowthFails) {
    // step: where the growth fails (0: nowhere); whether it is added, whether the caller keeps the content.
    const struct {
        int step;
        int result;
        bool callerKeeps;
        std::size_t entries;
    } cases[] = {
        {0, 1, false, 1},
        {1, 0, true, 0},   // adding the name: the entry goes, the content stays the caller's
        {3, 0, false, 0},  // appending: the entry owned the content, both gone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        MenuDocument doc;
        ProbeGuard guard(c.step);
        std::unique_ptr<MenuObject> content = std::make_unique<ScreenMenuSection>();
        EXPECT_EQ(c.result, SectionAdd(&doc, &doc.ScreenPages, content, "Main"));
        EXPECT_EQ(c.callerKeeps, content != nullptr);
        EXPECT_EQ(c.entries, doc.ScreenPages.size());
    }
}

TEST(MenuSectionAdd, NamesFoldAliasesAndRefusals) {
    MenuDocument doc;
    std::unique_ptr<MenuObject> first = std::make_unique<PopupMenuSection>("File", "&File", 0);
    const MenuObject* held = first.get();
    ASSERT_EQ(1, PullDownMenuAdd(&doc, first, {"File", "pop1", "POP1", "Files"}));
    ASSERT_EQ(1u, doc.PullDownMenus.size());
    EXPECT_EQ((std::vector<std::string>{"FILE", "POP1", "FILES"}), doc.PullDownMenus[0]->names);
    EXPECT_EQ(held, DocNamedEntryFind(&doc, "pop1"));

    // A taken name in any case: refused, nothing changes, the content stays the caller's.
    std::unique_ptr<MenuObject> second = std::make_unique<PopupMenuSection>();
    EXPECT_EQ(0, PullDownMenuAdd(&doc, second, {"file"}));
    EXPECT_NE(nullptr, second);
    EXPECT_EQ(1u, doc.PullDownMenus.size());
    // Null arguments and an empty list.
    EXPECT_EQ(0, PullDownMenuAdd(&doc, second, {}));
    EXPECT_EQ(0, SectionAdd(&doc, &doc.PullDownMenus, second, nullptr));
    EXPECT_EQ(0, SectionAdd(&doc, nullptr, second, "X"));
    std::unique_ptr<MenuObject> none;
    EXPECT_EQ(0, SectionAdd(&doc, &doc.PullDownMenus, none, "X"));

    // An alias that fails to grow leaves the section added under its first name.
    {
        ProbeGuard guard(2);
        std::unique_ptr<MenuObject> third = std::make_unique<ToolBarSection>();
        EXPECT_EQ(0, ToolBarAddNamed(&doc, third, {"Draw", "D2"}));
        EXPECT_EQ((std::vector<std::string>{"DRAW"}), ToolBarNames(&doc));
    }

    // Each adder reaches its own collection.
    const struct {
        int (*add)(MenuDocument*, std::unique_ptr<MenuObject>&, const std::vector<std::string>&);
        MenuEntryList* list;
    } adders[] = {{&CountedSectionAdd, &doc.CountedSections},
                  {&ScreenPageAdd, &doc.ScreenPages},
                  {&ButtonMenuAdd, &doc.ButtonMenus},
                  {&AreaSection16Add, &doc.AreaSections16},
                  {&AreaSection20Add, &doc.AreaSections20}};
    for (const auto& a : adders) {
        std::unique_ptr<MenuObject> content = std::make_unique<MacroListSection>();
        EXPECT_EQ(1, a.add(&doc, content, {"S"}));
        EXPECT_EQ(1u, a.list->size());
    }
    std::unique_ptr<MenuObject> bar = std::make_unique<ToolBarSection>();
    EXPECT_EQ(1, ToolBarAdd(&doc, bar, "Modify"));
    EXPECT_EQ((std::vector<std::string>{"DRAW", "MODIFY"}), ToolBarNames(&doc));
}

TEST(MenuSectionAdd, ToolBarButtonsGoFirstAfterTheHeaderOrLast) {
    ToolBarSection bar;
    bar.records->records.push_back(std::make_unique<ToolBarRecord>());
    auto add = [&](const char* name, bool append) {
        std::unique_ptr<ToolButtonItem> button = std::make_unique<ToolButtonItem>(name, "", "");
        ToolButtonRecord description;
        description.texts[0] = name;
        return append ? ToolBarAppendButton(&bar, button, description)
                      : ToolBarAddButton(&bar, button, description);
    };
    ASSERT_EQ(1, add("A", false));
    ASSERT_EQ(1, add("B", false));
    ASSERT_EQ(1, add("C", true));
    std::vector<std::string> items, records;
    for (const auto& item : bar.items) items.push_back(item->firstText);
    for (std::size_t i = 1; i < bar.records->records.size(); ++i)
        records.push_back(static_cast<ToolButtonRecord*>(bar.records->records[i].get())->texts[0]);
    EXPECT_EQ((std::vector<std::string>{"B", "A", "C"}), items);
    EXPECT_EQ(items, records);
    EXPECT_EQ(kMenuClassToolBarRecord, bar.records->records[0]->ClassCode());

    // A record that cannot be made: nothing changes, the button stays the caller's.
    ProbeGuard guard(4);
    std::unique_ptr<ToolButtonItem> button = std::make_unique<ToolButtonItem>("D", "", "");
    EXPECT_EQ(0, ToolBarAddButton(&bar, button, ToolButtonRecord()));
    EXPECT_NE(nullptr, button);
    EXPECT_EQ(3u, bar.items.size());
}

// ---- Three loaded groups -------------------------------------------------------------------------------

std::unique_ptr<PopupMenuItem> Item(const char* label, const char* tag, std::uint32_t id) {
    auto item = std::make_unique<PopupMenuItem>(label, std::string(label) + " ", tag, 0);
    item->commandId = id;
    return item;
}

std::unique_ptr<PopupMenuSection> Menu(const char* name, const char* title) {
    return std::make_unique<PopupMenuSection>(name, title, 0);
}

void AddMenu(MenuDocument* doc, std::unique_ptr<PopupMenuSection> menu, const char* name) {
    std::unique_ptr<MenuObject> content(std::move(menu));
    ASSERT_EQ(1, PullDownMenuAdd(doc, content, {name}));
}

// Group A: POP1 "&File" with New (501) and a cascade Recent > Deeper > Old (503); POP2 "&Edit" with Undo
// (502). Group B: POP1 "&Draw" with Line (510); a tool bar with Circle (520); a screen page with Arc (530).
// Group C: POP1 "&Help" (tag ID_NEW again, 540). A also has a tool bar that lists a name it has lost.
struct ThreeGroups : testing::Test {
    MenuGroupTable table;
    MenuDocument* a = nullptr;
    MenuDocument* b = nullptr;
    MenuDocument* c = nullptr;
    int handles[4] = {};

    MenuDocument* Load(const char* name) {
        auto doc = std::make_unique<MenuDocument>();
        doc->name = name;
        MenuDocument* raw = doc.get();
        EXPECT_EQ(1, MenuSetAddDocument(&table, doc));
        return raw;
    }

    void SetUp() override {
        a = Load("A");
        b = Load("B");
        c = Load("C");
        auto file = Menu("File", "&File");
        file->items.push_back(Item("&New", "ID_NEW", 501));
        auto deeper = Menu("Deeper", "Deeper");
        deeper->items.push_back(Item("Old", "ID_OLD", 503));
        deeper->menuHandle = &handles[2];
        auto recent = Menu("Recent", "Recent");
        recent->items.push_back(std::make_unique<PopupMenuItem>("Deeper", std::move(deeper)));
        recent->menuHandle = &handles[1];
        file->items.push_back(std::make_unique<PopupMenuItem>("Recent", std::move(recent)));
        file->menuHandle = &handles[0];
        AddMenu(a, std::move(file), "POP1");
        auto edit = Menu("Edit", "&Edit");
        edit->items.push_back(Item("Undo", "ID_UNDO", 502));
        AddMenu(a, std::move(edit), "POP2");
        auto draw = Menu("Draw", "&Draw");
        draw->items.push_back(Item("Line", "ID_LINE", 510));
        draw->menuHandle = &handles[3];
        AddMenu(b, std::move(draw), "POP1");
        auto help = Menu("Help", "&Help && Tips");
        help->items.push_back(Item("About", "ID_NEW", 540));
        AddMenu(c, std::move(help), "POP1");

        auto bar = std::make_unique<ToolBarSection>();
        auto circle = std::make_unique<ToolButtonItem>("Circle", "CIRCLE ", "ID_CIRCLE");
        circle->commandId = 520;
        bar->items.push_back(std::move(circle));
        std::unique_ptr<MenuObject> content(std::move(bar));
        ASSERT_EQ(1, ToolBarAdd(b, content, "Draw"));
        auto page = std::make_unique<ScreenMenuSection>();
        auto arc = std::make_unique<MenuItemBase>("Arc", "ARC ");
        arc->commandId = 530;
        page->items.push_back(std::move(arc));
        content = std::move(page);
        ASSERT_EQ(1, ScreenPageAdd(b, content, {"Main", "Start"}));
        // A tool bar of A (the first group searched) whose listed name no longer finds it: A's step is
        // abandoned and B's still runs.
        content = std::make_unique<ToolBarSection>();
        ASSERT_EQ(1, ToolBarAdd(a, content, "Gone"));
        a->ToolBars[0]->names[0] = "";  // the listed name finds nothing

        table.firstCommandId = 500;
        table.nextCommandId = 519;
        table.currentPopup = MenuReference{"A", "POP1"};
        table.menuBarPairs = {MenuReference{"A", "POP2"}, MenuReference{"B", "POP1"},
                              MenuReference{"C", "POP1"}};
    }
};

TEST_F(ThreeGroups, ItemsByCommandIdAcrossBarToolBarsAndPages) {
    // id, label found (or null), the document that holds it for the bar's search.
    const struct {
        std::uint32_t id;
        const char* label;
    } cases[] = {{501, "&New"},   {503, "Old"}, {502, "Undo"},  {510, "Line"},
                 {520, "Circle"}, {530, "Arc"}, {540, nullptr}, {999, nullptr}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        MenuItemBase* item = ItemByCommandIdAll(&table, k.id);
        if (!k.label) {
            EXPECT_EQ(nullptr, item);
        } else {
            ASSERT_NE(nullptr, item);
            EXPECT_EQ(k.label, item->firstText);
        }
    }
    MenuDocument* holder = nullptr;
    ASSERT_NE(nullptr, MenuBarItemByCommandId(&table, &holder, 503));
    EXPECT_EQ(a, holder);
    // Out of the table's range: never the bar, but the tool bars and pages still answer.
    EXPECT_EQ(nullptr, MenuBarItemByCommandId(&table, &holder, 520));
    ASSERT_NE(nullptr, ToolBarItemByCommandId(&table, &holder, 520));
    EXPECT_EQ(b, holder);
    table.nextCommandId = 502;
    EXPECT_EQ(nullptr, MenuBarItemByCommandId(&table, nullptr, 510));
    EXPECT_NE(nullptr, ScreenItemByCommandId(&table, 530));
    // A reference to a missing section ends the bar's search.
    table.nextCommandId = 600;
    table.menuBarPairs.insert(table.menuBarPairs.begin(), MenuReference{"B", "NOSUCH"});
    EXPECT_EQ(nullptr, MenuBarItemByCommandId(&table, nullptr, 510));
    EXPECT_NE(nullptr, MenuBarItemByCommandId(&table, nullptr, 501));  // the main menu comes first
}

TEST_F(ThreeGroups, TagsHandlesAndNames) {
    MenuDocument* holder = nullptr;
    // Tags: the bar's menus only (not the main menu), in bar order, exact case.
    EXPECT_EQ(nullptr, MenuBarItemByTag(&table, &holder, "ID_OLD"));
    PullDownItem* about = MenuBarItemByTag(&table, &holder, "ID_NEW");
    ASSERT_NE(nullptr, about);
    EXPECT_EQ("About", about->firstText);
    EXPECT_EQ(c, holder);
    EXPECT_EQ(nullptr, MenuBarItemByTag(&table, &holder, "id_line"));
    EXPECT_EQ(nullptr, MenuBarItemByTag(&table, &holder, nullptr));
    EXPECT_NE(nullptr, ItemByTagInTree(DocNamedEntryFind(a, "POP1"), "ID_OLD"));

    // Handles: the main menu and its sub-menus at any depth, then the bar's menus.
    const struct {
        const void* handle;
        const char* name;
    } handles_[] = {{&handles[0], "File"},
                    {&handles[1], "Recent"},
                    {&handles[2], "Deeper"},
                    {&handles[3], "Draw"},
                    {nullptr, nullptr}};
    int unknown = 0;
    for (const auto& h : handles_) {
        PullDownMenu* menu = MenuByHandle(&table, h.handle ? h.handle : &unknown);
        if (!h.name) {
            EXPECT_EQ(nullptr, menu);
        } else {
            ASSERT_NE(nullptr, menu) << h.name;
            EXPECT_EQ(h.name, menu->name);
        }
    }
    EXPECT_EQ(nullptr, SubMenuByHandle(DocNamedEntryFind(a, "POP1"), &handles[0]));  // below the list only

    EXPECT_EQ((std::vector<std::string>{"Edit", "Draw", "Help & Tips"}), MenuBarNames(&table));
    EXPECT_EQ((std::vector<std::string>{"MAIN", "START"}), ScreenPageNames(b));
    EXPECT_EQ(ScreenPageByName(b, "start"), ScreenPageByName(b, "Main"));
    EXPECT_EQ(DocNamedEntryFind(a, "POP2"), PullDownMenuTree(a, 1));
    EXPECT_EQ(nullptr, PullDownMenuTree(a, 2));
}

TEST_F(ThreeGroups, MenuBarEdits) {
    auto bar = [&] {
        std::vector<std::string> out;
        for (const MenuReference& r : table.menuBarPairs) out.push_back(r.documentName + "." + r.sectionName);
        return out;
    };
    // Refusals: a group not loaded, a missing section, the same pair again (in any case).
    EXPECT_EQ(0, MenuBarInsert(&table, "Z", "POP1", 0));
    EXPECT_EQ(0, MenuBarInsert(&table, "A", "POP9", 0));
    EXPECT_EQ(0, MenuBarInsert(&table, "b", "pop1", 0));
    // Index 0 inserts first; the count or more appends.
    ASSERT_EQ(1, MenuBarInsert(&table, "A", "POP1", 0));
    table.menuBarPairs.erase(table.menuBarPairs.begin() + 2);  // B.POP1 off the bar
    ASSERT_EQ(1, MenuBarInsert(&table, "B", "POP1", 3));
    EXPECT_EQ((std::vector<std::string>{"A.POP1", "A.POP2", "C.POP1", "B.POP1"}), bar());

    // RemoveAt detaches the menu; ReplaceAt does not.
    PullDownMenu* draw = DocNamedEntryFind(b, "POP1");
    ASSERT_EQ(1, MenuBarReplaceAt(&table, 0, "B", "POP1"));
    EXPECT_EQ(0, MenuBarReplaceAt(&table, 4, "B", "POP1"));
    EXPECT_EQ(0, MenuBarReplaceAt(&table, 0, "B", "NOSUCH"));
    EXPECT_EQ(&handles[3], draw->menuHandle);
    ASSERT_EQ(1, MenuBarRemoveAt(&table, 3));
    EXPECT_EQ(nullptr, draw->menuHandle);
    EXPECT_EQ(0, MenuBarRemoveAt(&table, 3));
    EXPECT_EQ((std::vector<std::string>{"B.POP1", "A.POP2", "C.POP1"}), bar());

    // Unloading the main menu's group from the bar: its references go, the main reference is emptied, other
    // groups' menus stay.
    EXPECT_EQ(0, MenuBarGroupDetach(&table, "Z"));
    ASSERT_EQ(1, MenuBarGroupDetach(&table, "A"));
    EXPECT_EQ((std::vector<std::string>{"B.POP1", "C.POP1"}), bar());
    EXPECT_TRUE(table.currentPopup.documentName.empty());
    EXPECT_TRUE(table.currentPopup.sectionName.empty());

    // Removing a group deletes its document and its accelerator list's entry.
    ASSERT_EQ(1, AccelTableAdd(&table, "A"));
    EXPECT_EQ(1, MenuGroupRemove(&table, "a"));
    EXPECT_EQ(nullptr, MenuSetFind(&table, "A"));
    EXPECT_TRUE(table.accelerators.empty());
    EXPECT_EQ(0, MenuGroupRemove(&table, "A"));
    EXPECT_EQ(0, MenuGroupRemove(&table, nullptr));
}

TEST_F(ThreeGroups, ScreenPagesButtonMenusAndToolBarWalks) {
    EXPECT_EQ(nullptr, ScreenPageCurrent(&table));
    ASSERT_EQ(1, ScreenPagePush(&table, "B", "start"));
    EXPECT_EQ(ScreenPageByName(b, "MAIN"), ScreenPageCurrent(&table));
    ASSERT_EQ(1, ScreenPagePush(&table, "B", "nosuch"));
    EXPECT_EQ(nullptr, ScreenPageCurrent(&table));
    for (int i = 0; i < 20; ++i) ScreenPagePush(&table, "B", "MAIN");
    EXPECT_EQ(kMenuRecentMax, table.screenPageStack.size());

    EXPECT_EQ(nullptr, ScreenMenuBuiltCurrent(&table));
    ASSERT_EQ(1, ScreenPagePush(&table.screenPages, ScreenPageByName(b, "MAIN")));
    ASSERT_NE(nullptr, ScreenMenuBuiltCurrent(&table));
    EXPECT_EQ("Arc", ScreenMenuBuiltCurrent(&table)->items[0]->firstText);

    std::unique_ptr<MenuObject> buttons = std::make_unique<MacroListSection>();
    const MenuObject* held = buttons.get();
    ASSERT_EQ(1, ButtonMenuAdd(b, buttons, {"Buttons2"}));
    ASSERT_EQ(1, MacroMenuSelect(&table, "B", "BUTTONS2", 2));
    EXPECT_EQ(held, ButtonMenu(&table, 2));
    EXPECT_EQ(nullptr, ButtonMenu(&table, 0));
    EXPECT_EQ(nullptr, ButtonMenu(&table, 4));

    // The walk visits only bars with a window; last marks a document's last bar; a 0 stops everything.
    int windows[2];
    MenuToolBarFind(b, "Draw")->window = &windows[0];
    std::unique_ptr<MenuObject> second = std::make_unique<ToolBarSection>();
    ASSERT_EQ(1, ToolBarAdd(b, second, "Second"));
    MenuToolBarFind(b, "Second")->window = &windows[1];
    struct Seen {
        std::vector<std::pair<void*, int>> visits;
        int stopAfter = 99;
        int brackets = 0;
    } seen;
    auto visit = [](MenuDocument*, void* window, void* argument, int last) {
        auto* s = static_cast<Seen*>(argument);
        s->visits.push_back({window, last});
        return static_cast<int>(s->visits.size()) < s->stopAfter ? 1 : 0;
    };
    EXPECT_EQ(1, MapForEachSafe(&table, visit, &seen));
    EXPECT_EQ((std::vector<std::pair<void*, int>>{{&windows[0], 0}, {&windows[1], 1}}), seen.visits);
    seen.visits.clear();
    seen.stopAfter = 1;
    EXPECT_EQ(0, MapForEachSafe(&table, visit, &seen));
    EXPECT_EQ(1u, seen.visits.size());
    seen.visits.clear();
    seen.stopAfter = 99;
    static int brackets;
    brackets = 0;
    EXPECT_EQ(1, MapForEachBracketed(
                     &table, visit, [](MenuDocument*) { return ++brackets, 1; },
                     [](MenuDocument*) { return ++brackets, 1; }, &seen));
    EXPECT_EQ(4, brackets);  // A and B have tool bars, C has none

    EXPECT_EQ(1, ToolBarRemoveByWindow(b, &windows[0]));
    EXPECT_EQ(0, ToolBarRemoveByWindow(b, &windows[0]));
    EXPECT_EQ((std::vector<std::string>{"SECOND"}), ToolBarNames(b));
}

TEST(MenuDocumentItems, ItemStateAndMaps) {
    PopupMenuItem plain("Plain", "P ", "ID_P", 0);
    EXPECT_EQ(0, PullDownItemSetSubMenu(&plain, Menu("S", "S")));
    PopupMenuItem cascade("Cascade", Menu("Old", "Old"));
    ASSERT_EQ(1, PullDownItemSetSubMenu(&cascade, Menu("New", "New")));
    EXPECT_EQ("New", cascade.submenu->name);

    int bitmap = 0, other = 0;
    EXPECT_EQ(nullptr, PullDownItemSetBitmap(&plain, &bitmap));  // not a bitmap item
    EXPECT_EQ(nullptr, plain.cachedBitmap);
    EXPECT_EQ(0, PullDownItemSetBitmapName(&plain, ""));
    EXPECT_EQ(0, PullDownItemSetBitmapName(&plain, nullptr));
    ASSERT_EQ(1, PullDownItemSetBitmapName(&plain, "PLAINBMP"));
    EXPECT_EQ("PLAINBMP", plain.firstText);
    EXPECT_TRUE(plain.flags & kMenuFlagBitmap);
    EXPECT_EQ(nullptr, PullDownItemSetBitmap(&plain, &bitmap));
    EXPECT_EQ(&bitmap, PullDownItemSetBitmap(&plain, &other));

    MenuDocument doc;
    EXPECT_STREQ("", HelpTextForTag(&doc, "ID_NEW"));  // an empty map
    EXPECT_EQ(0, TagKnown(&doc, "ID_NEW"));
    TagMapSet(&doc, "id_map", 7);
    EXPECT_EQ(1, TagKnown(&doc, "ID_MAP"));
    EXPECT_STREQ("", HelpTextForTag(&doc, "ID_MAP"));
    ASSERT_EQ(1, HelpTextSet(&doc, "id_new", "Starts a drawing"));
    EXPECT_STREQ("Starts a drawing", HelpTextForTag(&doc, "ID_NEW"));
    EXPECT_EQ(1, TagKnown(&doc, "Id_New"));
    EXPECT_STREQ("", HelpTextForTag(&doc, "ID_OTHER"));
    EXPECT_EQ(1, HelpTextSet(&doc, "ID_NEW", nullptr));
    EXPECT_EQ(0, HelpTextSet(&doc, "ID_NEW", nullptr));  // nothing left to remove
    EXPECT_EQ(0, TagKnown(&doc, "ID_NEW"));

    ASSERT_EQ(1, ImageIndexAdd(&doc, "Draw", 100, 200));
    ASSERT_EQ(1, ImageIndexAdd(&doc, "Draw", 300, 400));
    std::uint32_t large = 0, small = 0;
    ASSERT_EQ(1, MenuImageIndexLookup(&doc, "Draw", &large, &small));
    EXPECT_EQ(300u, large);
    EXPECT_EQ(400u, small);
    MenuDocumentNameSet(&doc, "G");
    EXPECT_EQ("G", doc.name);
    MenuDocumentNameSet(&doc, nullptr);
    EXPECT_EQ("", doc.name);
}

// ---- A compiled menu through its files ------------------------------------------------------------------

// The answers of the lookups a loaded menu gives.
std::vector<std::string> Answers(MenuDocument* doc) {
    std::vector<std::string> out;
    auto label = [](const MenuItemBase* item) { return item ? item->firstText : std::string("-"); };
    out.push_back(label(ItemByTagInTree(DocNamedEntryFind(doc, "pop1"), "ID_OLD")));
    out.push_back(label(ItemByTagInTree(DocNamedEntryFind(doc, "Pop1"), "ID_NEW")));
    out.push_back(label(ItemInTreeByCommandId(PullDownMenuTree(doc, 0), 0)));
    for (const std::string& n : ScreenPageNames(doc)) out.push_back("page " + n);
    for (const std::string& n : ToolBarNames(doc)) out.push_back("bar " + n);
    out.push_back(HelpTextForTag(doc, "id_new"));
    out.push_back(std::to_string(TagKnown(doc, "ID_NEW")) + std::to_string(TagKnown(doc, "ID_OLD")));
    out.push_back(ScreenPageByName(doc, "second") ? "second" : "-");
    out.push_back(label(ItemByCommandId(ScreenPageByName(doc, "MAIN"), 0)));
    return out;
}

TEST(MenuModelFiles, CompiledSavedLoadedAndWrittenMenuAnswersTheSame) {
    const char* source =
        "group = SAMPLE\n:: pulldown POP1\n^T_FILE^ [File]\n^ID_NEW^ [&New] ^C^CNEW\n"
        "{popup} ^ID_RECENT^ [Recent]\n{popup} [Deeper]\n{end end} ^ID_OLD^ [Old] OPEN old;\n[E&xit] QUIT\n"
        ":: screen MAIN\n[Line] LINE\n*SECOND 3\n[Arc] ARC\n:: toolbars\n"
        "bar ^Drawing^ [Draw Tools] 2 1 1 10 20 30\nbutton ^ID_LINE^ [Line] [Draws a line] [line] LINE\n"
        ":: tags\n^ID_NEW^ Starts a new drawing\n";
    TempFolder t;
    t.Write("m.dfm", source);
    MenuDocument compiled;
    ASSERT_EQ(1, MenuSourceCompile(&compiled, (t.Dir() + "m").c_str(), kMenuSourceExtension));
    const std::vector<std::string> expected = Answers(&compiled);
    EXPECT_EQ("Old", expected[0]);
    EXPECT_EQ("&New", expected[1]);
    EXPECT_EQ("Starts a new drawing", expected[expected.size() - 4]);

    ASSERT_EQ(1, MenuCompiledWrite(&compiled, (t.Dir() + "m").c_str()));
    MenuDocument loaded;
    ASSERT_EQ(1, MenuArchiveLoad(&loaded, (t.Dir() + "m.dfm").c_str(), false));
    EXPECT_EQ(expected, Answers(&loaded));

    ASSERT_EQ(1, MenuTextWrite(&loaded, (t.Dir() + "m").c_str()));
    MenuDocument rewritten;
    ASSERT_EQ(1, MenuSourceCompile(&rewritten, (t.Dir() + "m").c_str(), kMenuGeneratedExtension));
    EXPECT_EQ(expected, Answers(&rewritten));
}

// ---- Device-channel slots and the input device's start ---------------------------------------------------

TEST(DeviceChannelSlots, ReleaseOneOrAllThirtyTwo) {
    for (int n : {0, 30, 31, 32}) IoChannelGet(n)->openWord = 1;
    SlotRelease(31);
    EXPECT_EQ(0, IoChannelGet(31)->openWord);
    EXPECT_EQ(1, IoChannelGet(30)->openWord);
    SlotRelease(-1);
    EXPECT_EQ(0, IoChannelGet(0)->openWord);
    EXPECT_EQ(0, IoChannelGet(30)->openWord);
    EXPECT_EQ(1, IoChannelGet(32)->openWord);  // beyond the 32 slots
    SlotRelease(40);                           // no such slot: nothing
    EXPECT_EQ(1, IoChannelGet(32)->openWord);
    IoChannelGet(32)->openWord = 0;
}

struct Post {
    int calls = 0;
    std::vector<std::string> texts;
    int flags = 0, value = 0, last = -1;
    int answer = 1;
};
Post g_post;
int RecordPost(const char* t1, int flags, const char* t2, const char* t3, const char* t4, int value,
               int last) {
    ++g_post.calls;
    g_post.texts = {t1, t2, t3, t4};
    g_post.flags = flags;
    g_post.value = value;
    g_post.last = last;
    return g_post.answer;
}

TEST(InputDeviceStart, PostsFirstOnlyWithTheFlag) {
    const InputStartPost held = InputStartPostExchange(&RecordPost);
    DisplayBindingState& state = DisplayBindingStateGet();
    const std::int16_t heldFlag = state.inputPostFlag;
    // flag, post answer; the start's answer and whether it posted. The console host has no input channel, so
    // an attempted open answers 0 and a refused post -1.
    const struct {
        std::int16_t flag;
        int answer;
        int result;
        int posts;
    } cases[] = {{0, 1, 0, 0}, {1, 1, 0, 1}, {1, 0, -1, 1}, {1, -1, -1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flag << " " << c.answer);
        g_post = Post{};
        g_post.answer = c.answer;
        state.inputPostFlag = c.flag;
        EXPECT_EQ(c.result, InputDeviceStart());
        EXPECT_EQ(c.posts, g_post.calls);
        if (c.posts) {
            EXPECT_EQ(kInputStartPostFlags, g_post.flags);
            EXPECT_EQ(kInputStartFixedText, g_post.texts[2]);
            EXPECT_EQ(0, g_post.last);
        }
    }
    state.inputPostFlag = heldFlag;
    InputStartPostExchange(held);
}

}  // namespace
}  // namespace drafter

namespace drafter {
namespace {

TEST(FileReaderTest, OpenReadAndCloseOnce) {
    TempFolder t;
    t.Write("f.txt", "abc");
    FileReader reader;
    EXPECT_EQ(0, FileReaderOpen(&reader, (t.Dir() + "none.txt").c_str(), kMappedFileRead));
    ASSERT_EQ(1, FileReaderOpen(&reader, (t.Dir() + "f.txt").c_str(), kMappedFileRead));
    EXPECT_EQ(0, FileReaderOpen(&reader, (t.Dir() + "f.txt").c_str(), kMappedFileRead));  // already open
    ASSERT_EQ(3u, reader.Size());
    EXPECT_EQ('c', reader.Data()[2]);
    reader.position = 2;
    FileReaderClose(&reader);
    FileReaderClose(&reader);  // a second close finds nothing to release
    EXPECT_EQ(nullptr, reader.Data());
    EXPECT_EQ(0u, reader.Size());
    EXPECT_EQ(0u, reader.position);
    EXPECT_EQ(-1, reader.mapped.file);
    EXPECT_EQ(0, reader.mapped.mapping);
    t.Write("empty.txt", "");
    EXPECT_EQ(0, FileReaderOpen(&reader, (t.Dir() + "empty.txt").c_str(), kMappedFileRead));
}

}  // namespace
}  // namespace drafter
