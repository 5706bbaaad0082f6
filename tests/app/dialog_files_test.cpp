// Dialog definition files through a stand-in definition loader (chosen error counts, dialogs built from the
// model's definitions): loads, numbers and flags, error alerts, nesting, binding, runs and unloads; the tile
// value converters; and the node list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "commands/dialogs/alerts.h"
#include "commands/dialogs/dialog_files.h"
#include "commands/dialogs/dialog_model.h"
#include "foundation/message_file.h"
#include "foundation/unit_format.h"

namespace drafter {
namespace dialog_files_test {

// ---- The stand-in loader --------------------------------------------------------------------------------------

struct Loader {
    // Creation order, starting at 1, because LoaderCreate increments the counter before using it.
    int id;
};
// Shared between the service functions and the tests: a test sets the next results beforehand, and
// the functions leave counters, paths and alert texts for it to compare.
struct LoaderWorld {
    DialogDefinitionCounts nextCounts;
    // 1 means the load succeeded. Like nextCounts, it is not used up by a load and stays in force
    // until a test changes it.
    int nextLoadResult = 1;
    int created = 0, freed = 0, pushes = 0, pops = 0;
    std::vector<std::string> pathsLoaded;
    std::vector<int> runResults;  // what the next runs answer, in order
    std::string runTypes;         // the text the run types into the tile "radius" before it ends
    std::vector<std::string> alerts;
};
// Global because the services are plain function pointers with no room for a test's own context.
// SetUp replaces it as a whole before each test of the fixture.
LoaderWorld g_world;

// The caller holds the loader as an untyped pointer and has to hand it back to LoaderFree;
// comparing created with freed shows whether it did.
void* LoaderCreate() {
    return new Loader{++g_world.created};
}
void LoaderFree(void* loader) {
    ++g_world.freed;
    delete static_cast<Loader*>(loader);
}
void ScopePush(void*) {
    ++g_world.pushes;
}
void ScopePop(void*) {
    ++g_world.pops;
}
// The file is not parsed. The counts are written whether or not the load succeeds, so a test can
// combine any counts with either result.
int FileLoad(void*, const char* path, DialogDefinitionCounts* counts) {
    g_world.pathsLoaded.push_back(path);
    *counts = g_world.nextCounts;
    return g_world.nextLoadResult;
}
// Builds the dialog from the definition registered under the name, not from the loader, and
// ignores the position. An unregistered name is how a test makes the creation fail.
Dialog* DialogCreate(void*, const char* name, DialogTileAction callback, int, int) {
    return DialogModelStart(name, nullptr, callback, kDialogStartCallbacks);
}
// Plays a whole user session without a window: optional typing into "radius", then a result taken
// from the queue.
int Run(Dialog* dialog) {
    if (!g_world.runTypes.empty()) {
        DialogModelTileSetValue(dialog, "radius", g_world.runTypes.c_str());
        DialogTile* tile = DialogTileFind(dialog, "radius");
        // Calls the tile's routine after the text is set, as an edit by the user would; this is
        // what lets a binding pick up the new value.
        if (tile && tile->routine) tile->routine(dialog, "radius");
    }
    // With no result queued the run counts as accepted, so a test queues one only when it matters.
    if (g_world.runResults.empty()) return kDialogStatusAccept;
    const int result = g_world.runResults.front();
    g_world.runResults.erase(g_world.runResults.begin());
    return result;
}
// Keeps the text instead of showing a box and answers 1 at once, so a load that reports an error
// does not block the test.
int Alert(int, const char* text) {
    g_world.alerts.push_back(text);
    return 1;
}

// Combines the model's dialog functions with the loader functions above. The loader members are
// what the console services lack, and without them every file service answers 0.
DialogServices WithLoader() {
    DialogServices s;
    s.start = &DialogModelStart;
    s.run = &Run;
    s.end = &DialogModelEnd;
    s.release = &DialogModelRelease;
    s.tileGetValue = &DialogModelTileGetValue;
    s.tileSetValue = &DialogModelTileSetValue;
    s.tileSetMode = &DialogModelTileSetMode;
    s.tileSetAction = &DialogModelTileSetAction;
    s.showError = &DialogModelShowError;
    s.defLoaderCreate = &LoaderCreate;
    s.defLoaderFree = &LoaderFree;
    s.defScopePush = &ScopePush;
    s.defScopePop = &ScopePop;
    s.defFileLoad = &FileLoad;
    s.tileDialogCreate = &DialogCreate;
    return s;
}

class DialogFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Opens the message table only if nobody has, and remembers it in opened_, so TearDown
        // closes only a table this fixture opened.
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
            opened_ = true;
        }
        g_world = LoaderWorld{};
        saved_ = DialogServicesSet(WithLoader());
        AlertServices alerts;
        alerts.messageBoxAsk = &Alert;
        savedAlerts_ = AlertServicesInstall(alerts);
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/dialog_files_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        // The file only has to exist, since FileLoad does not look inside; the dialog itself comes
        // from the definition registered next.
        std::ofstream(dir_ + "/shapes.dfw") << "circle : dialog {}\n";
        DialogDefinitionAdd({"circle",
                             {{"radius", kDialogTileEdit, "Radius", "1", kDialogTileEnabled, "", {}, nullptr},
                              {"accept", kDialogTileButton, "OK", "", kDialogTileEnabled, "", {}, nullptr}}});
    }
    void TearDown() override {
        while (DialogFileOpenCount() > 0) DialogEndCurrent();
        // Numbers run from 1 to the last one given, and unloading one that is already gone just
        // answers 0. This has to happen before the services are restored, because unloading
        // without the loader members does nothing.
        for (std::int32_t n = 1; n <= DialogFileLastNumber(); ++n) DialogFileUnload(n);
        DialogServicesSet(saved_);
        AlertServicesInstall(savedAlerts_);
        std::filesystem::remove_all(dir_);
        if (opened_) MsgTableClose(0);
    }
    // Leaves out the extension on purpose, so loading has to add it.
    std::string File() const { return dir_ + "/shapes"; }
    // Loads the file → its number (0 when refused).
    std::int32_t Load(int kind = 0) { return DialogFileLoad(File().c_str(), kind) ? DialogFileLastNumber() : 0; }
    static std::string Message(int item, const std::string& name) {
        char text[1024];
        std::snprintf(text, sizeof text, MsgTextOr(kDialogFileGroup, item, "?"), name.c_str());
        return text;
    }

    std::string dir_;

private:
    // True only when this fixture opened the message table.
    bool opened_ = false;
    DialogServices saved_;
    AlertServices savedAlerts_;
};

// ---- Loaded files ----------------------------------------------------------------------------------------

TEST_F(DialogFilesTest, TheSameFileLoadedTwiceGivesTwoNodesWithGrowingNumbersAndKindFlags) {
    // Counted relative to the start, so the test does not depend on files loaded earlier in the
    // process.
    const int before = DialogFileCount();
    struct Case {
        int kind;
        int flags;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {1, 1}};
    // Starting from 0 also demands that the first number is positive, which keeps 0 free for a
    // refused load.
    std::int32_t last = 0;
    std::vector<std::int32_t> numbers;
    // Kinds 1 and 2 set the flag of the same value, while 0 and 3 set none. Repeating kind 1 shows
    // that the same file and kind still give a new node.
    for (const Case& c : cases) {
        const std::int32_t n = Load(c.kind);
        ASSERT_GT(n, last) << c.kind;  // numbers only grow
        last = n;
        numbers.push_back(n);
        EXPECT_EQ(c.flags, DialogFileFlags(n)) << c.kind;
    }
    EXPECT_EQ(before + 5, DialogFileCount());
    EXPECT_EQ(5, g_world.created);
    // Each load opens one definition scope and closes it again, so five loads give five of both.
    EXPECT_EQ(5, g_world.pushes);
    EXPECT_EQ(5, g_world.pops);
    EXPECT_EQ(File() + ".dfw", g_world.pathsLoaded[0]);  // the default extension added
    EXPECT_TRUE(g_world.alerts.empty());
    // Unloading frees the loader; a number is not given again.
    ASSERT_EQ(1, DialogFileUnload(numbers[1]));
    EXPECT_EQ(1, g_world.freed);
    // Once unloaded, the number is unknown: a second unload answers 0 and the flags answer -1,
    // which cannot be confused with a valid 0.
    EXPECT_EQ(0, DialogFileUnload(numbers[1]));
    EXPECT_EQ(-1, DialogFileFlags(numbers[1]));
    EXPECT_GT(Load(), last);
}

TEST_F(DialogFilesTest, AnyCountAboveZeroAlertsAndKeepsNothing) {
    struct Case {
        DialogDefinitionCounts counts;
        int loadResult;
        int item;  // the alert shown, 0 none
    } cases[] = {
        {{0, 0, 0}, 1, 0},
        {{1, 0, 0}, 1, kDialogFileHasErrors},
        {{0, 2, 0}, 1, kDialogFileHasErrors},
        {{0, 0, 1}, 0, kDialogFileLoadFailed},
        {{3, 1, 1}, 0, kDialogFileLoadFailed},
        {{0, 0, 0}, 0, kDialogFileLoadFailed},  // a failure without counts is not kept either
    };
    for (const Case& c : cases) {
        // The world is shared by the cases, so earlier alerts are cleared; the counters are read
        // before each load and compared as differences.
        g_world.alerts.clear();
        g_world.nextCounts = c.counts;
        g_world.nextLoadResult = c.loadResult;
        const int count = DialogFileCount();
        const int freed = g_world.freed;
        const int loaded = DialogFileLoad(File().c_str(), 0);
        EXPECT_EQ(c.item == 0 ? 1 : 0, loaded) << c.item;
        // The answer is 1 or 0, so adding it covers both outcomes: one more file when loaded, the
        // same number when refused.
        EXPECT_EQ(count + loaded, DialogFileCount());
        if (c.item == 0) {
            EXPECT_TRUE(g_world.alerts.empty());
            continue;
        }
        // A refused load has already created its loader and must free it, or each bad file would
        // leave one behind.
        EXPECT_EQ(freed + 1, g_world.freed);
        ASSERT_EQ(1u, g_world.alerts.size());
        // The alert names the file as the caller gave it, without the added extension.
        EXPECT_EQ(Message(c.item, File()), g_world.alerts[0]);
    }
}

TEST_F(DialogFilesTest, AFileNotFoundIsNotLoadedAndNothingIsCreated) {
    // Both names, the unknown one and the empty one, are turned down before a loader is created,
    // so nothing needs freeing.
    EXPECT_EQ(0, DialogFileLoad((dir_ + "/missing").c_str(), 0));
    EXPECT_EQ(0, DialogFileLoad("", 0));
    EXPECT_EQ(0, g_world.created);
}

TEST_F(DialogFilesTest, WithoutTheLoaderEveryServiceAnswersZero) {
    // The file is loaded while the loader is still installed, so the zeros below come from the
    // absent services and not from a bad number.
    const std::int32_t n = Load();
    ASSERT_GT(n, 0);
    DialogServicesSet(DialogConsoleServices());  // no loader members
    EXPECT_EQ(0, DialogDefinitionsAvailable());
    EXPECT_EQ(0, DialogFileLoad(File().c_str(), 0));
    Dialog* d = nullptr;
    EXPECT_EQ(0, DialogOpenFromFile(&d, n, 0, -1, -1, "circle", "", 0));
    // Nothing is unloaded here and the node stays in the list. Putting the loader back afterwards
    // lets TearDown unload it.
    EXPECT_EQ(0, DialogFileUnload(n));
    DialogServicesSet(WithLoader());
}

// ---- Dialogs ---------------------------------------------------------------------------------------------------

TEST_F(DialogFilesTest, AtMostEightDialogsAreOpenAtOnce) {
    // One loaded file serves all the dialogs; the limit counts open dialogs, not files.
    const std::int32_t n = Load();
    std::vector<Dialog*> open;
    for (int i = 0; i < kDialogNestMax; ++i) {
        Dialog* d = nullptr;
        ASSERT_EQ(1, DialogOpenFromFile(&d, n, 0, -1, -1, "circle", "", 0)) << i;
        open.push_back(d);
    }
    Dialog* ninth = nullptr;
    EXPECT_EQ(0, DialogOpenFromFile(&ninth, n, 0, -1, -1, "circle", "", 0));
    // A refused opening leaves the caller's pointer null.
    EXPECT_EQ(nullptr, ninth);
    EXPECT_EQ(kDialogNestMax, DialogFileOpenCount());
    // Ending the current one makes room again.
    DialogEndCurrent();
    // One of the eight was ended, so there is room for exactly one more. The dialogs still open
    // are ended in TearDown.
    EXPECT_EQ(1, DialogOpenFromFile(&ninth, n, 0, -1, -1, "circle", "", 0));
}

TEST_F(DialogFilesTest, OpeningNeedsALoadedNumberAndADefinition) {
    const std::int32_t n = Load();
    struct Case {
        std::int32_t number;
        const char* name;
        int opened;
    } cases[] = {{n, "circle", 1}, {0, "circle", 0}, {-1, "circle", 0}, {n + 100, "circle", 0}, {n, "nothing", 0}};
    for (const Case& c : cases) {
        Dialog* d = nullptr;
        EXPECT_EQ(c.opened, DialogOpenFromFile(&d, c.number, 0, -1, -1, c.name, "", 0)) << c.number << c.name;
        // Ends the dialog that did open, so the refusals that follow cannot be put down to one
        // left open.
        if (d) DialogEndCurrent();
    }
}

TEST_F(DialogFilesTest, BindingsRunAndResults) {
    const std::int32_t n = Load();
    Dialog* d = nullptr;
    ASSERT_EQ(1, DialogOpenFromFile(&d, n, 0, -1, -1, "circle", "(default)", 0));
    struct Case {
        const char* key;
        int kind;
        int bound;
    } cases[] = {{"accept", 0, 1}, {"radius", 1, 1}, {"radius", 3, 0}, {"radius", -1, 0}, {"nothing", 0, 0}};
    // Kinds 0 and 1 bind, while 3 and -1 are refused, as is a key the dialog does not have.
    for (const Case& c : cases)
        EXPECT_EQ(c.bound, DialogTileBind(d, 2.0, c.key, "(accepted)", c.kind)) << c.key << " " << c.kind;
    ASSERT_NE(nullptr, DialogFileBindingOf(d, "accept"));
    EXPECT_EQ("(accepted)", DialogFileBindingOf(d, "accept")->action);
    // The two refused attempts on "radius" came after the good one, and its binding still stands
    // with the value 2.0.
    EXPECT_DOUBLE_EQ(2.0, DialogFileBindingOf(d, "radius")->value);
    // The run types a distance into the bound tile: the binding takes it.
    g_world.runTypes = "3.5";
    g_world.runResults = {kDialogStatusAccept};
    EXPECT_EQ(1, DialogRunFromFile(d));
    EXPECT_EQ(1, DialogFileAccepted());
    EXPECT_EQ(0, DialogFileOpenCount());  // the frame ends with the run; the dialog is the caller's
    DialogRelease(d);

    // Kinds 1 and 2 keep the value in the frame; a result of -1 cleans up and ends the current dialog.
    ASSERT_EQ(1, DialogOpenFromFile(&d, n, 7.5, -1, -1, "circle", "", 1));
    // The frame keeps the value passed at opening, 7.5, apart from the values of the tile
    // bindings.
    EXPECT_DOUBLE_EQ(7.5, DialogFileFrameValue(d));
    ASSERT_EQ(1, DialogTileBind(d, 1.0, "radius", "", 1));
    g_world.runTypes = "-";  // not a distance: the binding keeps its value
    g_world.runResults = {-1};
    EXPECT_EQ(-1, DialogRunFromFile(d));
    EXPECT_EQ(0, DialogFileAccepted());
    EXPECT_EQ(0, DialogFileOpenCount());
}

TEST_F(DialogFilesTest, AChosenTileCarriesItsBindingIntoTheFrame) {
    const std::int32_t n = Load();
    Dialog* d = nullptr;
    ASSERT_EQ(1, DialogOpenFromFile(&d, n, 0, -1, -1, "circle", "", 0));
    ASSERT_EQ(1, DialogTileBind(d, 1.0, "radius", "", 1));
    DialogModelTileSetValue(d, "radius", "4.25");
    // Setting the text is not enough: the routine installed by the binding has to run before the
    // 4.25 replaces the 1.0 given when binding.
    DialogTileFind(d, "radius")->routine(d, "radius");
    EXPECT_DOUBLE_EQ(4.25, DialogFileBindingOf(d, "radius")->value);
    ASSERT_EQ(1, DialogTileBind(d, 0, "accept", "(done)", 0));
    DialogTileFind(d, "accept")->routine(d, "accept");
    // The last action is the tile key and the binding's action text, joined by a blank.
    EXPECT_STREQ("accept (done)", DialogFileLastAction());
    DialogEndCurrent();
}

// ---- Tile value converters --------------------------------------------------------------------------------

TEST(TileConvertersTest, ParseRealRefusesByItsFlags) {
    // The drawing units are process-wide, and these tests have no fixture to restore them, so a
    // copy is kept and written back at the end. Decimal mode makes the texts read the same
    // whatever was set before.
    const DrawingUnitSettings units = DrawingUnits();
    DrawingUnits().distance_mode = kDistDecimal;
    // Each flag refuses only its own case: "0" passes under kTileNoNegative, and "-1" passes under
    // kTileNoZero. With both set, only values above zero are accepted.
    struct Case {
        const char* text;
        std::uint16_t flags;
        int accepted;
        double value;
    } cases[] = {
        {"0", kTileNoZero, 0, 0},       {"0", kTileNoNegative, 1, 0},   {"-1", kTileNoNegative, 0, 0},
        {"-1", kTileNoZero, 1, -1},     {"-1", 0, 1, -1},               {"2.5", kTileNoZero | kTileNoNegative, 1, 2.5},
        {"0", kTileNoZero | kTileNoNegative, 0, 0},                     {"abc", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // 99 is not an expected result, so a refused text that still wrote to the variable would
        // be noticed.
        double value = 99.0;
        TileValueRecord record{c.flags, &value};
        EXPECT_EQ(c.accepted, TileParseReal(&record, c.text)) << c.text << " " << c.flags;
        EXPECT_DOUBLE_EQ(c.accepted ? c.value : 99.0, value) << c.text;
    }
    // A record with no target is refused even when the text is a good number.
    TileValueRecord none{0, nullptr};
    EXPECT_EQ(0, TileParseReal(&none, "1"));
    DrawingUnits() = units;
}

TEST(TileConvertersTest, ParseAngleAndThePairFormats) {
    const DrawingUnitSettings units = DrawingUnits();
    // With degrees, a zero base angle and direction 0, "90" converts directly to half of pi; other
    // settings would shift or turn the result.
    DrawingUnits().angle_mode = kAngleDegrees;
    DrawingUnits().base_angle = 0;
    DrawingUnits().angle_direction = 0;
    double value = 0;
    TileValueRecord record{0, &value};
    EXPECT_EQ(1, TileParseAngle(&record, "90"));
    EXPECT_NEAR(std::acos(-1.0) / 2, value, 1e-12);
    EXPECT_EQ(0, TileParseAngle(&record, "east"));
    // The refused text leaves the angle of the previous call in place.
    EXPECT_NEAR(std::acos(-1.0) / 2, value, 1e-12);
    DrawingUnits() = units;

    // The extreme pair gives the longest text: 11 characters, a separator and 10 more, so
    // kTileFormatSize must hold 23 bytes with the terminator.
    struct Case {
        std::int32_t pair[2];
        const char* first;
        const char* second;
    } cases[] = {{{3, -4}, "3,-4", "3 -4"}, {{INT32_MIN, INT32_MAX}, "-2147483648,2147483647", "-2147483648 2147483647"}};
    for (const Case& c : cases) {
        char buffer[kTileFormatSize];
        TileFormatPair(c.pair, buffer);
        EXPECT_STREQ(c.first, buffer);
        TileFormatPairAlt(c.pair, buffer);
        EXPECT_STREQ(c.second, buffer);
    }
}

// ---- The node list -------------------------------------------------------------------------------------------

// The items from first to last, checking the back links on the way.
std::vector<int> Items(const NodeListHeader& list) {
    std::vector<int> items;
    // Starts as null, so the first node must have no back link; on an empty list the loop is
    // skipped and last must be null as well.
    const NodeListNode* previous = nullptr;
    for (const NodeListNode* n = list.first; n; n = n->next) {
        EXPECT_EQ(previous, n->previous);
        EXPECT_EQ(kNodeListMarker, n->marker);
        items.push_back(*static_cast<int*>(n->item));
        previous = n;
    }
    EXPECT_EQ(previous, list.last);
    EXPECT_EQ(static_cast<int>(items.size()), NodeListCount(&list));
    return items;
}

TEST(NodeListTest, PushRemoveTakeAndClear) {
    // The list stores pointers to these ints and does not copy them, so the array has to outlive
    // it.
    int values[4] = {1, 2, 3, 4};
    NodeListHeader list;
    EXPECT_EQ(nullptr, NodeListTakeLast(&list));  // empty: null
    NodeListNode* one = NodeListPushFront(&list, &values[0]);
    EXPECT_EQ(one, list.first);
    EXPECT_EQ(one, list.last);  // the first node is also the last
    NodeListNode* two = NodeListPushFront(&list, &values[1]);
    NodeListNode* three = NodeListPushFront(&list, &values[2]);
    EXPECT_EQ((std::vector<int>{3, 2, 1}), Items(list));

    // The middle node: its neighbours join; the answer is its former next.
    EXPECT_EQ(one, NodeListRemove(&list, two));
    EXPECT_EQ(nullptr, two->previous);
    EXPECT_EQ(nullptr, two->next);
    // Removing only unlinks the node. It then belongs to the caller, who has to destroy it, with 1
    // to free the memory.
    NodeListNodeDestroy(two, 1);
    EXPECT_EQ((std::vector<int>{3, 1}), Items(list));
    // The first node: the list's first moves on.
    EXPECT_EQ(one, NodeListRemove(&list, three));
    NodeListNodeDestroy(three, 1);
    EXPECT_EQ((std::vector<int>{1}), Items(list));

    NodeListPushFront(&list, &values[3]);
    // The list was 4, 1 from front to back, so the item taken is the address of the value 1.
    // Taking returns the item rather than the node.
    EXPECT_EQ(&values[0], NodeListTakeLast(&list));  // the last node's item
    EXPECT_EQ((std::vector<int>{4}), Items(list));
    NodeListPushFront(&list, &values[1]);
    NodeListClear(&list);
    EXPECT_EQ(nullptr, list.first);
    EXPECT_EQ(nullptr, list.last);
    EXPECT_EQ(0, NodeListCount(&list));
    EXPECT_EQ(nullptr, NodeListTakeLast(&list));
}

TEST(NodeListTest, UnlinkAnswersTheNextAndDestroyWithoutBitZeroOnlyResetsTheMarker) {
    int a = 1, b = 2;
    NodeListHeader list;
    // Nodes go in at the front, so b is pushed before a to get the order a, b.
    NodeListPushFront(&list, &b);
    NodeListNode* first = NodeListPushFront(&list, &a);
    NodeListNode* second = first->next;
    // Unlinking is given only the node, not the list, so it joins the neighbours but cannot
    // correct the list's first or count.
    EXPECT_EQ(second, NodeListUnlink(first));
    EXPECT_EQ(nullptr, first->next);
    EXPECT_EQ(nullptr, second->previous);
    NodeListNodeDestroy(first, 0);
    EXPECT_EQ(kNodeListDeadMarker, first->marker);  // still readable: not freed
    // The earlier call left the memory allocated, so this second one with bit zero set is what
    // frees it.
    NodeListNodeDestroy(first, 1);
    NodeListNode* lone = NodeListNewNode(&list, &a);
    EXPECT_EQ(nullptr, NodeListUnlink(lone));
    NodeListNodeDestroy(lone, 1);
    // Puts right by hand what unlinking left untouched: first still pointed at the freed node.
    // last already points at second, which was pushed first, so clearing can walk the one
    // remaining node.
    list.first = second;
    list.count = 1;
    NodeListClear(&list);
}

}  // namespace dialog_files_test
}  // namespace drafter
