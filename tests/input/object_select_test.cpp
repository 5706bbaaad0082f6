// Object selection and entity pick on a small regenerated drawing (two lines, a circle, an arc, a block
// reference and a grouped pair of lines), driven by typed keys and queued picks: the state of each step,
// every region kind, previous set, undo, duplicates, filters and their reports, groups, pick-first pre-fill,
// the automatic window, nested picks and sorted polygon results, the two levels and the fatal third.
#include "input/object_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <cstdio>
#include <filesystem>

#include "app/input_session.h"
#include "database/core/object_model.h"
#include "display/display_services.h"
#include "display/selection_services.h"
#include "database/tables/legacy_table.h"
#include "editing/legacy_tables.h"
#include "editing/pick_info.h"
#include "entities/entity_group.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/point_input.h"
#include "tests/input/input_world.h"
#include "tests/input/pick_world.h"

namespace drafter {
namespace object_select_test {

constexpr char kPickKey = '\x01';
constexpr double kHalfPi = 1.5707963267948966;

// The queued picks: a pick is taken when the next typed key is kPickKey.
struct QueuedPick {
    Point3 point;
    int modifiers;
};
std::deque<QueuedPick> g_picks;

class SelectWorld : public pick_world::PickWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PickWorld::SetUp());
        LegacyTablesInstall();
        LegacyDatabaseBind(first_, 0);
        SelectionServicesInstall();
        ScriptedKeyboard::Start();
        PointInputReset();
        g_picks.clear();
        InputPointServices services{};
        services.pointerEvent = [](Point3* p, int* modifiers) {
            if (g_picks.empty() || !ScriptedKeyboard::TakeKey(kPickKey)) return 0;
            *p = g_picks.front().point;
            *modifiers = g_picks.front().modifiers;
            g_picks.pop_front();
            return 1;
        };
        InputPointServicesSet(services);
        ObjectSelectReset();
        EntityGroupInstall();
        a_ = LineAt(10, 10, 20, 10);
        b_ = LineAt(10, 30, 20, 40);
        circle_ = CircleAt(50, 50, 5);
        arc_ = ArcAt(50, 20, 5, 0, kHalfPi);
        block_ = BlockOfLine("TICK", 10);
        ref_ = BlockRefAt(block_, 70, 20);
        g1_ = LineAt(30, 60, 40, 60);
        g2_ = LineAt(30, 70, 40, 70);
        group_ = Group({g1_, g2_});
        Regen();
    }
    void TearDown() override {
        ObjectSelectReset();
        SelSetFree(SelectionPreviousSet());
        InputSelectionServicesSet({});
        InputPointServicesSet({});
        PointInputReset();
        ScriptedKeyboard::Stop();
        LegacyDatabaseForget();
        LegacyTablesRemove();
        PickWorld::TearDown();
    }

    // A group of the members in the current drawing → its id.
    ObjectId Group(const std::vector<ObjectId>& members) {
        auto* group = new ApiGroup();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, DatabaseImplOf(first_)->AddObject(&id, group));
        EXPECT_EQ(kStatusOk, ObjectClose(group));
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpenTyped(&object, id, kOpenForWrite, 1, GroupObjectImplClassDesc()));
        EntityGroupImpl* g = EntityGroupImplOf(object);
        g->EntityGroupRecordOwnId();
        for (ObjectId m : members) EXPECT_EQ(kStatusOk, g->EntityGroupAppend(m));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return id;
    }

    static void Type(const std::string& keys) { ScriptedKeyboard::Type(keys); }
    static void Pick(double x, double y, int modifiers = 0) {
        g_picks.push_back({Point3(x, y, 0), modifiers});
    }
    // The previous set emptied.
    static void ClearPrevious() {
        SelectionSet* previous = SelectionPreviousSet();
        if (SelSetIsClosed(previous)) SelSetCreate(previous);
        SelSetFreeRestore(previous, 0);
    }
    // The previous set's entities in order.
    static std::vector<ObjectId> Previous() {
        std::vector<ObjectId> out;
        SelectionMember m;
        for (std::int32_t slot = -1; SelSetNext(SelectionPreviousSet(), &slot, &m) == 0;) out.push_back(m.entity);
        return out;
    }
    static std::vector<ObjectId> Sorted(std::vector<ObjectId> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // A selection with the keys typed → its result; the console output in *text when given.
    static int Select(const std::string& keys, std::string* text = nullptr, int flags = 0,
                      const char* extra = nullptr, const char* options = nullptr,
                      std::uint32_t mask = kSelectDefaultMask) {
        ConsoleCapture console;
        Type(keys);
        const int n = SelectObjectsCore(flags, options, mask, nullptr, nullptr, extra);
        if (text) *text = console.Text();
        return n;
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    ObjectId a_{}, b_{}, circle_{}, arc_{}, block_{}, ref_{}, g1_{}, g2_{}, group_{};
};

// ---- The state of a step ------------------------------------------------------------------------------------

TEST(SelectionStepStateTable, ModeKindWordAndInteractive) {
    struct Case {
        int mode, kind, word, interactive, state;
    };
    const Case cases[] = {
        {kSelectModeAdd, kPickKindWindow, 0, 1, kStepAdd},
        {kSelectModeAdd, kPickKindPoint, 0, 1, kStepAdd},
        {kSelectModeAdd, kPickKindToggle, 0, 1, kStepToggle},
        {kSelectModeAdd, kPickKindReplace, 0, 1, kStepReplace},
        {kSelectModeAdd, kPickKindReplayed, 0, 1, kStepReplace},
        {kSelectModeAdd, kPickKindToggle, 1, 1, kStepRemove},   // the automatic-window word set
        {kSelectModeAdd, kPickKindReplace, 1, 1, kStepAdd},
        {kSelectModeAdd, kPickKindToggle, 0, 0, kStepRemove},   // a script feeds the input
        {kSelectModeAdd, kPickKindReplace, 0, 0, kStepAdd},
        {kSelectModeAdd, kPickKindReplayed, 0, 0, kStepAdd},
        {kSelectModeRemove, kPickKindReplace, 0, 1, kStepRemove},
        {kSelectModeRemove, kPickKindCrossing, 0, 1, kStepRemove},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.state, SelectionStepState(c.mode, c.kind, c.word, c.interactive))
            << c.mode << " " << c.kind << " " << c.word << " " << c.interactive;
}

// The states acting on the set: a window takes a and b; a toggle pick on a takes it out; a plain pick on the
// circle replaces the set by it; in the remove mode a window takes out what it holds.
TEST_F(SelectWorld, StepStatesActOnTheSet) {
    Pick(15, 10, kPointerToggle);
    Pick(55, 50);
    EXPECT_EQ(1, Select("W\r5,5\r25,45\r\x01\x01\r"));
    EXPECT_EQ((std::vector<ObjectId>{circle_}), Previous());

    // A toggle pick on an entity not yet in the set adds it.
    Pick(15, 10, kPointerToggle);
    EXPECT_EQ(3, Select("W\r5,25\r25,45\rW\r45,45\r56,56\r\x01\r"));
    EXPECT_EQ(Sorted({a_, b_, circle_}), Sorted(Previous()));

    // Points typed at the keyboard are interactive plain picks: the second replaces the first.
    EXPECT_EQ(1, Select("15,10\r55,50\r\r"));
    EXPECT_EQ((std::vector<ObjectId>{circle_}), Previous());

    // The remove mode.
    EXPECT_EQ(1, Select("W\r5,5\r25,45\rR\rW\r5,5\r25,15\r\r"));
    EXPECT_EQ((std::vector<ObjectId>{b_}), Previous());
}

// ---- Regions ------------------------------------------------------------------------------------------------

// Each region kind typed at the prompt against the drawing.
TEST_F(SelectWorld, RegionTable) {
    struct Case {
        const char* name;
        std::string keys;
        std::vector<ObjectId> ids;
    };
    const Case cases[] = {
        {"window", "W\r5,5\r25,45\r\r", {a_, b_}},
        {"window over half of a", "W\r5,5\r15,15\r\r", {}},
        {"crossing over half of a", "C\r5,5\r15,15\r\r", {a_}},
        {"box to the right: a window", "BOX\r5,5\r15,15\r\r", {}},
        {"box to the left: a crossing", "BOX\r15,15\r5,5\r\r", {a_}},
        {"window round the circle and the arc", "W\r40,10\r60,60\r\r", {circle_, arc_}},
        {"window round the reference", "W\r65,15\r85,25\r\r", {ref_}},
        {"fence across a and the circle", "F\r15,5\r15,15\r50,60\r50,40\r\r\r", {a_, circle_}},
        {"window polygon round a and b", "WP\r5,5\r30,5\r30,45\r5,45\r\r\r", {a_, b_}},
        {"crossing polygon touching b", "CP\r5,25\r15,25\r15,36\r\r\r", {b_}},
        {"all (the reference's block not counted)", "ALL\r\r", {a_, b_, circle_, arc_, ref_, g1_, g2_}},
        {"last", "L\r\r", {g2_}},
    };
    for (const Case& c : cases) {
        ClearPrevious();
        SelectionSettingWord = 0;  // groups apart here
        const int n = Select(c.keys);
        EXPECT_EQ(static_cast<int>(c.ids.size()), n) << c.name;
        EXPECT_EQ(Sorted(c.ids), Sorted(Previous())) << c.name;
        EXPECT_EQ(0u, ScriptedKeyboard::KeysLeft()) << c.name;
    }
}

// ---- Previous, undo, duplicates -----------------------------------------------------------------------------

TEST_F(SelectWorld, PreviousUndoAndDuplicates) {
    std::string text;
    // No previous set yet: 163/5, asked again.
    EXPECT_EQ(1, Select("P\rW\r5,5\r25,15\r\r", &text));
    EXPECT_TRUE(Has(text, "There is no previous selection.")) << text;
    EXPECT_EQ((std::vector<ObjectId>{a_}), Previous());
    // The previous set taken again, with b added.
    EXPECT_EQ(2, Select("P\rW\r5,25\r25,45\r\r", &text));
    EXPECT_EQ(Sorted({a_, b_}), Sorted(Previous()));
    // Undo after the first step empties its additions; again with nothing left: 163/6.
    EXPECT_EQ(1, Select("W\r5,5\r25,45\rU\rW\r45,45\r56,56\r\r", &text));
    EXPECT_EQ((std::vector<ObjectId>{circle_}), Previous());
    EXPECT_EQ(0, Select("W\r5,5\r25,45\rU\rU\r\r", &text));
    EXPECT_TRUE(Has(text, "Everything has been undone.")) << text;
    // Selecting a twice by windows: a duplicate, held once.
    EXPECT_EQ(2, Select("W\r5,5\r25,15\rW\r5,5\r25,45\r\r", &text));
    EXPECT_TRUE(Has(text, "2 found, 1 duplicate")) << text;
    EXPECT_EQ(Sorted({a_, b_}), Sorted(Previous()));
}

// ---- Filters --------------------------------------------------------------------------------------------------

TEST_F(SelectWorld, FiltersCountedAndReportedByReason) {
    // b on a locked layer: refused by the default mask with its reason.
    const int locked = LayerFindOrCreateInTables("FIXED");
    ASSERT_GE(locked, 0);
    auto* entry = new LegacyTableEntry{};
    ASSERT_EQ(0, LegacyTableFetchAltInTables(LegacyTableHandleOf(kLegacyTableLayer), locked, entry));
    entry->flags |= 0x4;
    ASSERT_EQ(0, LegacyTableStore(LegacyTableHandleOf(kLegacyTableLayer), locked, entry));
    delete entry;
    ASSERT_EQ(0, EntityLoadById(b_));
    EntityRecord().LayerIndex = static_cast<std::int16_t>(locked);
    ASSERT_EQ(0, CurrentEntityCommit());
    IgnoreResult(CurrentObjectRelease());
    std::string text;
    EXPECT_EQ(1, Select("W\r5,5\r25,45\r\r", &text));
    EXPECT_EQ((std::vector<ObjectId>{a_}), Previous());
    EXPECT_TRUE(Has(text, "2 found, 1 was on a locked layer")) << text;
    // Without the layer bit in the mask it is taken.
    EXPECT_EQ(2, Select("W\r5,5\r25,45\r\r", &text, 0, nullptr, nullptr, 0x20));

    // The counts, the printed refusal and the report of one and of several.
    ConsoleCapture console;
    PickRejectionsReset();
    EXPECT_EQ(1, PickAcceptanceCheck(0, nullptr, a_, a_)) << "no bit: accepted";
    EXPECT_EQ(0, PickAcceptanceCheck((1u << kFilterBlockReference) | kFilterCount, nullptr, a_, a_));
    EXPECT_EQ(1, PickRejectionCount(kFilterBlockReference));
    EXPECT_EQ(0, PickAcceptanceCheck((1u << kFilterText) | kFilterCount | kFilterPrint, nullptr, a_, a_));
    EXPECT_EQ(0, PickAcceptanceCheck((1u << kFilterText) | kFilterCount, nullptr, circle_, circle_));
    EXPECT_EQ(1, PickAcceptanceCheck((1u << kFilterCurve) | (1u << kFilterPlane), nullptr, arc_, arc_));
    // The first refusal stops: the text check is not reached for a line that is no polyline.
    EXPECT_EQ(0, PickAcceptanceCheck((1u << kFilterPolyline) | (1u << kFilterText) | kFilterCount, nullptr, a_, a_));
    EXPECT_EQ(2, PickRejectionCount(kFilterText));
    EXPECT_EQ(1, PickRejectionCount(kFilterPolyline));
    PickRejectionsReport();
    EXPECT_TRUE(Has(console.Text(), "The object is not text.")) << console.Text();
    EXPECT_TRUE(Has(console.Text(), ", 1 was not a block reference")) << console.Text();
    EXPECT_TRUE(Has(console.Text(), ", 2 were not text")) << console.Text();
    PickRejectionsReset();
    EXPECT_EQ(0, PickRejectionCount(kFilterText));
}

// ---- Groups and the pick-first list ---------------------------------------------------------------------------

TEST_F(SelectWorld, GroupMembersComeAlongUnlessTurnedOff) {
    std::string text;
    EXPECT_EQ(2, Select("W\r25,55\r45,65\r\r", &text));
    EXPECT_EQ(Sorted({g1_, g2_}), Sorted(Previous()));
    EXPECT_TRUE(Has(text, "1 found (2 in all), 1 group member")) << text;
    EXPECT_EQ(1, Select("W\r25,55\r45,65\r\r", &text, 0, nullptr, "g"));
    EXPECT_EQ((std::vector<ObjectId>{g1_}), Previous());
    EXPECT_EQ(kSelectionGroupBit, SelectionSettingWord) << "the setting word is restored";
}

TEST_F(SelectWorld, PickFirstPreFill) {
    PickFirstRecord ra{}, rb{}, rc{};
    HandleFromNode(ObjectIdToNode(a_), ra.handle);
    HandleFromNode(ObjectIdToNode(b_), rb.handle);
    rb.flags = kPickFirstSkip;
    HandleFromNode(ObjectIdToNode(circle_), rc.handle);
    SelectionStackGet().pickFirst = {ra, rb, rc};
    // Pre-filled members are not counted in the result; the circle is added again as a duplicate.
    EXPECT_EQ(0, Select("\r", nullptr, kSelectPrefill));
    EXPECT_EQ(Sorted({a_, circle_}), Sorted(Previous()));
    EXPECT_EQ(1, Select("W\r5,25\r25,45\r\r", nullptr, kSelectPrefill));
    EXPECT_EQ(Sorted({a_, b_, circle_}), Sorted(Previous()));
    // 0x800 starts in the remove mode.
    EXPECT_EQ(0, Select("W\r5,5\r25,15\r\r", nullptr, kSelectPrefillRemove));
    EXPECT_EQ((std::vector<ObjectId>{circle_}), Previous());
    // Nothing named: 163/38.
    SelectionStackGet().pickFirst.clear();
    std::string text;
    Select("\r", &text, kSelectPrefill);
    EXPECT_TRUE(Has(text, "No object named before the command")) << text;
}

// ---- The automatic window -------------------------------------------------------------------------------------

// With the marker among the extra keywords and the automatic option: an empty pick records no step and a
// second pick follows; when that one hits nothing too (add mode, word clear, interactive) the set empties.
TEST_F(SelectWorld, AutomaticModeWithTheMarker) {
    Pick(90, 90);
    Pick(90, 80);
    EXPECT_EQ(0, Select("W\r5,5\r25,45\rAU\r\x01\x01\r", nullptr, 0, kAutoWindowMarker));
    // The second pick on a: it replaces the set.
    Pick(90, 90);
    Pick(15, 10);
    EXPECT_EQ(1, Select("W\r5,25\r25,45\rAU\r\x01\x01\r", nullptr, 0, kAutoWindowMarker));
    EXPECT_EQ((std::vector<ObjectId>{a_}), Previous());
    // Without the marker an empty pick is a step of its own (replace: the set empties).
    Pick(90, 90);
    EXPECT_EQ(0, Select("W\r5,5\r25,45\rAU\r\x01\r"));
}

// ---- Cancel, single, levels -------------------------------------------------------------------------------------

TEST_F(SelectWorld, CancelSingleAndTwoLevels) {
    ClearPrevious();
    SelSetAdd(SelectionPreviousSet(), circle_, nullptr, nullptr, 0);
    EXPECT_EQ(0, Select("W\r5,5\r25,45\r\x03"));
    EXPECT_EQ((std::vector<ObjectId>{circle_}), Previous()) << "a cancel leaves the previous set";
    EXPECT_EQ(1, Select("SI\rW\r5,5\r25,15\r"));
    EXPECT_EQ(0u, ScriptedKeyboard::KeysLeft()) << "single ends after the first selecting step";
    // A selection inside a selection: level 1, then back to 0.
    SelectionStackGet().level = 0;
    EXPECT_EQ(1, Select("W\r5,5\r25,15\r\r"));
    EXPECT_EQ(0, SelectionStackGet().level);
    SelectionStackGet().level = -1;
}

TEST_F(SelectWorld, ThirdLevelIsFatal) {
    SelectionStackGet().level = 1;
    EXPECT_EXIT(SelectObjects(0, nullptr), ::testing::ExitedWithCode(1), "nested too deep");
    SelectionStackGet().level = -1;
}

// ---- Picking one entity -----------------------------------------------------------------------------------------

TEST_F(SelectWorld, PickEntityNestedPathAndPoint) {
    Type("75,20\r");
    ASSERT_EQ(kPickKindReplace, PickEntity("Pick: ", "#", 1, nullptr));
    PickRecord r{};
    ASSERT_EQ(kPickKindReplace, ResolvePickDefault(&r, kResolveFillPoint | kResolveBuildPath));
    EXPECT_EQ(ref_, r.outer);
    EXPECT_NE(ref_, r.entity) << "the block's line inside";
    const std::vector<ObjectId> inBlock = ListIds(block_);
    EXPECT_NE(inBlock.end(), std::find(inBlock.begin(), inBlock.end(), r.entity));
    EXPECT_EQ(75.0, r.point.x);
    ASSERT_NE(nullptr, r.path);
    EXPECT_EQ(kPickNested, r.path->kind);
    PickInfoRelease(r.path);
    EXPECT_EQ(0, ResolvePickDefault(&r, 0)) << "a point pick finds one entity";

    // Without descending: the reference itself; no point asked: the unset point.
    Type("75,20\r");
    ASSERT_EQ(kPickKindReplace, PickEntity(nullptr, "#", 1, nullptr));
    ASSERT_EQ(kPickKindReplace, ResolvePickDefault(&r, kResolveNoNesting));
    EXPECT_EQ(ref_, r.entity);
    EXPECT_EQ(PointUnset().x, r.point.x);
    PickQueryRelease();

    // A point only; a keyword of the caller; empty; a cancel.
    Type("3,4\r");
    ASSERT_EQ(kPickKindReplace, PickEntity(nullptr, ".", 1, nullptr));
    ASSERT_EQ(kPickKindReplace, ResolvePickDefault(&r, 0));
    EXPECT_EQ(kNullObjectId, r.entity);
    EXPECT_EQ(3.0, r.point.x);
    Type("Other\r");
    EXPECT_EQ(0, PickEntity(nullptr, "", 1, "Other"));
    EXPECT_EQ(1, PickAnswerGet().keyword);
    Type("\r");
    EXPECT_EQ(0, PickEntity(nullptr, "", 1, nullptr));
    EXPECT_EQ(1, PickAnswerGet().empty);
    Type("\x03");
    EXPECT_EQ(0, PickEntity(nullptr, "", 1, nullptr));
    EXPECT_EQ(1, PickAnswerGet().cancelled);
    // Several points before the search: one entity each.
    Type("15,10\r55,50\r\r");
    ASSERT_EQ(kPickKindReplace, PickEntity(nullptr, "", 0, nullptr));
    std::vector<ObjectId> found;
    while (ResolvePickDefault(&r, 0) != 0) found.push_back(r.entity);
    EXPECT_EQ((std::vector<ObjectId>{a_, circle_}), found);
}

// Window-polygon results come sorted by the distance of their first vector from the polygon's first vertex.
TEST_F(SelectWorld, WindowPolygonResultsSorted) {
    Type("WP\r5,70\r60,70\r60,5\r5,5\r\r");
    ASSERT_EQ(kPickKindWindowPolygon, PickEntity(nullptr, "", 1, nullptr));
    std::vector<ObjectId> order;
    PickRecord r{};
    while (ResolvePick(&r, 0, 0, 0) != 0) order.push_back(r.entity);
    // From (5, 70): g2 starts 25 away, g1 27, b 40, the circle 53, a 60, the arc 70.
    EXPECT_EQ((std::vector<ObjectId>{g2_, g1_, b_, circle_, a_, arc_}), order);
}

// ---- Scripts, the highlighted selection and highlighting ----------------------------------------------------

// A script feeds the input: point picks add (typed at the keyboard the second would replace the first), in
// console mode.
TEST_F(SelectWorld, ScriptedInputSelects) {
    char pattern[] = "/tmp/select_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string path = std::string(pattern) + "/select.dfc";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fputs("15,10\n55,50\nC\n45,15\n56,25\n\n", file);
    std::fclose(file);
    ASSERT_EQ(0, ScriptFileStart(path.c_str()));
    ConsoleCapture console;
    EXPECT_EQ(3, SelectObjects(0, nullptr));
    EXPECT_EQ(Sorted({a_, circle_, arc_}), Sorted(Previous()));
    std::filesystem::remove_all(pattern);
}

int g_query = 0;
SelectionSet g_highlighted{};
std::string g_letters;

// The highlighted selection made before the command is taken as the first step; without it the user is
// asked; an embedded item selected in the view answers 1 without asking.
TEST_F(SelectWorld, HighlightedSelectionTakenFirst) {
    SelSetCreate(&g_highlighted);
    SelSetAdd(&g_highlighted, circle_, nullptr, nullptr, 0);
    g_letters.clear();
    InputSelectionServices services{};
    services.highlightControl = [](char letter, SelectionSet*, SelectionSet*) {
        g_letters += letter;
        if (letter == 'Z') g_query = 0;
        return letter == 'Q' ? g_query : 0;
    };
    services.highlightSet = [] { return &g_highlighted; };
    static int embedded = 0;
    services.embeddedItemSelected = [] { return embedded; };
    InputSelectionServicesSet(services);
    g_query = 1;
    ASSERT_EQ(1, InputSourceIsEditor());
    Type("");
    EXPECT_EQ(1, SelectObjects(0, nullptr));
    EXPECT_EQ((std::vector<ObjectId>{circle_}), Previous());
    EXPECT_EQ("QZ", g_letters) << "asked, then unhighlighted";
    // An embedded item selected and no highlighted selection: 1 without asking.
    embedded = 1;
    Type("W\r5,5\r25,45\r\r");
    EXPECT_EQ(1, SelectUnlessPickFirst());
    EXPECT_NE(0u, ScriptedKeyboard::KeysLeft());
    embedded = 0;
    SelSetFree(&g_highlighted);
    SelectionServicesInstall();
}

// With highlighting on, members are highlighted while selected; the result keeps its highlight only with
// flag 1. The previous-set routines: reset empties it; commit moves it into the command's set.
TEST_F(SelectWorld, HighlightAndThePreviousSetRoutines) {
    DisplayServices display = DisplayServicesGet();
    const DisplayServices saved = display;
    display.highlightSetting = [] { return 1; };
    DisplayServicesSet(display);
    const auto highlighted = [] {
        int n = 0;
        SelectionMember m;
        for (std::int32_t slot = -1; SelSetNext(SelectionPreviousSet(), &slot, &m) == 0;) n += m.viewports != 0;
        return n;
    };
    EXPECT_EQ(2, Select("W\r5,5\r25,45\r\r", nullptr, kSelectKeepHighlight));
    EXPECT_EQ(2, highlighted());
    EXPECT_EQ(2, Select("W\r5,5\r25,45\r\r"));
    EXPECT_EQ(0, highlighted());
    DisplayServicesSet(saved);

    SelectionSet command{};
    PreviousSelectionCommit(&command);
    EXPECT_EQ(2, SelSetCount(&command));
    EXPECT_EQ(1, SelSetIsEmpty(SelectionPreviousSet()));
    SelSetFree(&command);
    SelSetAdd(SelectionPreviousSet(), a_, nullptr, nullptr, 0);
    PreviousSelectionReset();
    EXPECT_EQ(1, SelSetIsEmpty(SelectionPreviousSet()));
}

// The plane check of the current entity by type.
TEST_F(SelectWorld, EntityPlaneTable) {
    struct Case {
        const char* name;
        EntityTypeCode type;
        double thickness;
        double nx, ny, nz;
        std::int16_t polylineFlags;
        int matches;
    };
    const Case cases[] = {
        {"flat line, any normal", kTypeCodeLine, 0, 1, 0, 0, 0, 1},
        {"thick line along z", kTypeCodeLine, 5, 0, 0, 1, 0, 1},
        {"thick line along x", kTypeCodeLine, 5, 1, 0, 0, 0, 0},
        {"circle in the plane", kTypeCodeCircle, 0, 0, 0, 1, 0, 1},
        {"circle across it", kTypeCodeCircle, 0, 1, 0, 0, 0, 0},
        {"3-D polyline", kTypeCodePolyline, 0, 1, 0, 0, 0x8, 1},
        {"polyline across it", kTypeCodePolyline, 0, 1, 0, 0, 0, 0},
        {"face", kTypeCodeFace, 0, 1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        LegacyEntityRecord& r = Fresh(c.type);
        r.Thickness = c.thickness;
        r.Normal[0] = c.nx, r.Normal[1] = c.ny, r.Normal[2] = c.nz;
        r.PolylineFlags = c.polylineFlags;
        EXPECT_EQ(c.matches, EntityPlaneMatches()) << c.name;
    }
    EXPECT_EQ(1, PickPathOpen(3, a_, ref_));
    EXPECT_EQ(0, PickPathOpen(3, kNullObjectId, ref_));
}

// The state-word table: a frozen layer's word is -32700 and "ALL" passes over its entities.
TEST_F(SelectWorld, AllSkipsFrozenLayers) {
    const int frozen = LayerFindOrCreateInTables("ICE");
    ASSERT_GE(frozen, 0);
    auto* entry = new LegacyTableEntry{};
    ASSERT_EQ(0, LegacyTableFetchAltInTables(LegacyTableHandleOf(kLegacyTableLayer), frozen, entry));
    entry->flags |= 0x1;
    ASSERT_EQ(0, LegacyTableStore(LegacyTableHandleOf(kLegacyTableLayer), frozen, entry));
    delete entry;
    ASSERT_EQ(0, EntityLoadById(circle_));
    EntityRecord().LayerIndex = static_cast<std::int16_t>(frozen);
    ASSERT_EQ(0, CurrentEntityCommit());
    IgnoreResult(CurrentObjectRelease());
    EXPECT_EQ(kStateWordFrozen, SelectionStateWord(frozen));
    EXPECT_NE(kStateWordFrozen, SelectionStateWord(0));
    SelectionSettingWord = 0;
    EXPECT_EQ(6, Select("ALL\r\r"));
    const std::vector<ObjectId> all = Previous();
    EXPECT_EQ(all.end(), std::find(all.begin(), all.end(), circle_));
}

// ---- The filter module's commands --------------------------------------------------------------------------------

TEST_F(SelectWorld, FilterModuleCommands) {
    {
        ConsoleCapture console;
        EXPECT_EQ(7, FilterListCommand());
        EXPECT_TRUE(Has(console.Text(), "7: type 1")) << console.Text();
    }
    static int handed = 0;
    handed = 0;
    const FilterSelectionStep saved = FilterSelectionStepSet([](SelectionSet* set) { handed = SelSetCount(set); });
    Type("W\r5,5\r25,45\r\r");
    EXPECT_EQ(2, FilterSelectCommand());
    EXPECT_EQ(2, handed);
    Type("\r");
    EXPECT_EQ(0, FilterSelectCommand());
    EXPECT_EQ(2, handed) << "nothing selected: the step is not called";
    FilterSelectionStepSet(saved);
    EXPECT_EQ(-13, SelectionOptionParse(nullptr, 0, "anything", 0));
}

}  // namespace object_select_test
}  // namespace drafter
