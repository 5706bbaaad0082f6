// The viewport settings kept in viewport entities: the section's layout, writes with and without the
// frozen-layer group, damaged sections, the rebuild of the chain from the records, the layout switches,
// the space activations' messages, the command modules' small utilities, and a drawing saved in the paper
// layout run through the command loop and reopened.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "commands/common/command_utils.h"
#include "commands/plot/device_config.h"
#include "commands/common/entity_prep.h"
#include "commands/plot/session_commands.h"
#include "commands/view/viewport_settings.h"
#include "database/core/fixed_names.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_tables.h"
#include "foundation/memory.h"
#include "tests/app/drawing_builders.h"
#include "devices/mode_values.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace {

// Distinct values for every setting of the table: key k gets k + 0.25 (points k, k + 1, k + 2; 16-bit
// values k).
void FillDistinct(Viewport* v) {
    for (int key = 1; key <= kViewportSettingsCount; ++key) {
        const double value[3] = {key + 0.25, key + 1.25, key + 2.25};
        double shortValue[3] = {static_cast<double>(key), 0, 0};
        ViewportSettingsTable[key].set(v, ViewportSettingsTable[key].kind == 70 ? shortValue : value);
    }
}

std::vector<int> Kinds(ExtDataList* list) {
    std::vector<int> kinds;
    ExtDataItem item{};
    item.Kind = kExtDataItemEmpty;
    if (!ExtDataReadNext(list, &item)) return kinds;
    while (ExtDataReadItem(list, &item)) {
        kinds.push_back(item.Kind == 2 ? 200 + item.Value.control : item.Kind);
        ExtDataItemClear(&item);
    }
    return kinds;
}

// A drawing with layers L1..L16 and the paper layout's viewport records.
class ViewportSettingsTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        ASSERT_EQ(1, SessionDatabaseNew());
        for (int i = 1; i <= 16; ++i) {
            const std::string name = "L" + std::to_string(i);
            ASSERT_EQ(i, LayerFindOrCreateInTables(name.c_str())) << name;
        }
        viewport_ = static_cast<Viewport*>(MemAllocZeroed(sizeof(Viewport)));
        viewport_->viewDirection() = Vector3(0, 0, 1);
        CurrentViewportSetting() = 1;
        ActiveViewportMax() = 64;
    }
    void TearDown() override {
        ViewportsForget();
        Viewport* const v = viewport_;
        CurrentViewport = v;
        ViewportFreeData();
        MemFree(v);
        CurrentViewport = nullptr;
        CurrentDrawingDrop();
        HeadlessSession::TearDown();
    }

    // The display viewports of the test dropped: the tiled state again.
    static void ViewportsForget() {
        if (ViewportListHead) ViewportsDeleteAll();
        while (ViewportListHead && ViewportListHead != &OverallPaperView) {
            CurrentViewport = ViewportListHead;
            ViewportDelete();
        }
        CurrentViewport = &OverallPaperView;
        ViewportFreeData();
        OverallPaperView.next = OverallPaperView.chainNext = nullptr;
        ViewportListHead = ActiveChainHead = SecondaryChainHead = CurrentViewport = nullptr;
        LayoutModeWordSet(1);
        ModelTileWord = 1;
    }

    // A paper-space viewport entity of number n (its record active, linked to next) → its id.
    static ObjectId AddViewport(int number, Point3 centre, double width, double height, int next,
                                std::uint8_t flags = kVpRecordActive) {
        ViewportRecordStore(number, ViewportRecord{flags, kNullObjectId, static_cast<std::int16_t>(next)});
        EntityNewOfType(kTypeCodeViewport);
        LegacyEntityRecord& r = EntityRecord();
        r.PaperSpace = 1;
        r.Center = centre;
        r.SpanWidth = width;
        r.SpanHeight = height;
        r.ViewportIndex = static_cast<std::int16_t>(number);
        EXPECT_EQ(0, EntityAppendAndDraw());
        return EntityLast(1);
    }
    // The viewport's settings written into the entity (with its frozen layers when layers is set).
    static void Write(ObjectId id, Viewport* v, bool layers) {
        ASSERT_EQ(0, EntityLoadById(id));
        Viewport* const saved = CurrentViewport;
        CurrentViewport = v;
        if (layers)
            ViewportXdataWriteWithLayers();
        else
            ViewportSettingsToXdata();
        CurrentViewport = saved;
        ASSERT_EQ(0, CurrentObjectCommit());
    }
    static std::vector<std::int16_t> Frozen(ObjectId id) {
        EXPECT_EQ(0, EntityLoadById(id));
        std::int16_t layers[32];
        int count = 0;
        EXPECT_EQ(0, ViewportSectionParse(&EntityRecord().ExtData, nullptr, nullptr, layers, 32, &count));
        return std::vector<std::int16_t>(layers, layers + count);
    }
    void SetFrozen(std::vector<int> layers) {
        Viewport* const saved = CurrentViewport;
        CurrentViewport = viewport_;
        ViewportFreeData();
        for (int n : layers) ViewportLayerBitSet(n);
        CurrentViewport = saved;
    }
    // The numbers of the viewport list, head first.
    static std::vector<int> Chain() {
        std::vector<int> numbers;
        for (Viewport* v = ViewportListHead; v; v = v->next) numbers.push_back(v->number);
        return numbers;
    }

    Viewport* viewport_ = nullptr;
};

// ---- The section
// --------------------------------------------------------------------------------------------

// The section item by item: version, the 25 settings in the table's kinds, the group with one item per
// frozen layer (bits at the byte edges), its closer; and every value back through the parse.
TEST_F(ViewportSettingsTest, TheSectionHoldsVersionSettingsAndFrozenLayersInOrder) {
    const ObjectId id = AddViewport(2, Point3(5, 5, 0), 4, 2, 0);
    FillDistinct(viewport_);
    viewport_->number = 2;
    SetFrozen({1, 7, 8, 15, 16});
    Write(id, viewport_, true);

    ASSERT_EQ(0, EntityLoadById(id));
    const std::vector<int> kinds = Kinds(&EntityRecord().ExtData);
    ASSERT_EQ(1u + 1 + 25 + 1 + 5 + 1, kinds.size());
    EXPECT_EQ(1, kinds[0]) << "the application item opens the section";
    EXPECT_EQ(70, kinds[1]) << "position 1: the version";
    for (int key = 1; key <= kViewportSettingsCount; ++key)
        EXPECT_EQ(ViewportSettingsTable[key].kind, kinds[1 + key]) << ViewportSettingsTable[key].name;
    EXPECT_EQ(200, kinds[27]) << "position 27: the group opens";
    for (int i = 28; i < 33; ++i) EXPECT_EQ(3, kinds[i]);
    EXPECT_EQ(201, kinds.back()) << "the group closes last";

    std::int16_t version = 0;
    double values[kViewportSettingsCount][3];
    std::int16_t layers[8];
    int count = 0;
    ASSERT_EQ(0, ViewportSectionParse(&EntityRecord().ExtData, &version, values, layers, 8, &count));
    EXPECT_EQ(kViewportSettingsVersion, version);
    EXPECT_EQ(16, version) << "the stored version";
    for (int key = 1; key <= kViewportSettingsCount; ++key) {
        double expected[3];
        ViewportSettingsTable[key].get(viewport_, expected);
        const int n = ViewportSettingsTable[key].kind == 10 ? 3 : 1;
        for (int i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ(expected[i], values[key - 1][i]) << ViewportSettingsTable[key].name;
    }
    EXPECT_EQ((std::vector<std::int16_t>{1, 7, 8, 15, 16}), std::vector<std::int16_t>(layers, layers + count))
        << "bit n of byte i is layer 8i + n";

    // Read back into a fresh viewport: every field and the frozen bits.
    auto* back = static_cast<Viewport*>(MemAllocZeroed(sizeof(Viewport)));
    CurrentViewport = back;
    EXPECT_EQ(2, [&] {
        ViewportSettingsFromXdata();
        return back->number;
    }());
    for (int key = 1; key <= kViewportSettingsCount; ++key) {
        double a[3], b[3];
        ViewportSettingsTable[key].get(viewport_, a);
        ViewportSettingsTable[key].get(back, b);
        EXPECT_DOUBLE_EQ(a[0], b[0]) << ViewportSettingsTable[key].name;
    }
    for (int n : {1, 7, 8, 15, 16}) EXPECT_EQ(1, ViewportBitTest(back, n)) << n;
    for (int n : {0, 2, 9, 14}) EXPECT_EQ(0, ViewportBitTest(back, n)) << n;
    ViewportFreeData();
    MemFree(back);
    CurrentViewport = nullptr;
}

// A plain write copies the entity's frozen group; the write with layers replaces it from the bits; the write
// into a list leaves the entity's number alone.
TEST_F(ViewportSettingsTest, WritesKeepOrReplaceTheFrozenGroup) {
    const ObjectId id = AddViewport(2, Point3(5, 5, 0), 4, 2, 0);
    viewport_->number = 2;
    SetFrozen({3});
    Write(id, viewport_, true);
    EXPECT_EQ(std::vector<std::int16_t>{3}, Frozen(id));

    SetFrozen({5, 6});
    viewport_->viewHeight() = 42.0;
    Write(id, viewport_, false);
    EXPECT_EQ(std::vector<std::int16_t>{3}, Frozen(id)) << "the old group is copied";
    double height = 0.0;
    void* places[1] = {&height};
    const int keys[2] = {kVpKeyViewHeight, 0};
    ASSERT_EQ(0, EntityLoadById(id));
    EXPECT_EQ(0, ViewportXdataReadFields(places, keys));
    EXPECT_DOUBLE_EQ(42.0, height) << "the settings are new";

    Write(id, viewport_, true);
    EXPECT_EQ((std::vector<std::int16_t>{5, 6}), Frozen(id)) << "written anew from the bits";

    ASSERT_EQ(0, EntityLoadById(id));
    EntityRecord().ViewportIndex = 9;
    CurrentViewport = viewport_;
    ViewportSettingsToList(&EntityRecord().ExtData);
    EXPECT_EQ(9, EntityRecord().ViewportIndex) << "the list write leaves the number";
    ViewportSettingsToXdata();
    EXPECT_EQ(2, EntityRecord().ViewportIndex) << "the entity write takes the viewport's";
    CurrentViewport = nullptr;
}

// The field write replaces only the listed keys; the rest, the group included, stays.
TEST_F(ViewportSettingsTest, FieldWritesReplaceOnlyTheListedKeys) {
    const ObjectId id = AddViewport(2, Point3(5, 5, 0), 4, 2, 0);
    FillDistinct(viewport_);
    SetFrozen({4});
    Write(id, viewport_, true);
    ASSERT_EQ(0, EntityLoadById(id));
    const double height = 7.5;
    const double centre[3] = {1, 2, 0};
    const void* places[2] = {&height, centre};
    const int keys[3] = {kVpKeyViewHeight, kVpKeyViewCentre, 0};
    ASSERT_EQ(0, ViewportXdataWriteFields(places, keys));
    double values[kViewportSettingsCount][3];
    ASSERT_EQ(0, ViewportSectionParse(&EntityRecord().ExtData, nullptr, values, nullptr, 0, nullptr));
    for (int key = 1; key <= kViewportSettingsCount; ++key) {
        double expected[3];
        ViewportSettingsTable[key].get(viewport_, expected);
        if (key == kVpKeyViewHeight) expected[0] = 7.5;
        if (key == kVpKeyViewCentre) expected[0] = 1;
        EXPECT_DOUBLE_EQ(expected[0], values[key - 1][0]) << ViewportSettingsTable[key].name;
    }
    ASSERT_EQ(0, CurrentObjectCommit());
    EXPECT_EQ(std::vector<std::int16_t>{4}, Frozen(id));
}

// A section that does not start with the version gets one of value 16, once; the marker is found right
// after the application item and removed.
TEST_F(ViewportSettingsTest, StampAndMarker) {
    const ObjectId id = AddViewport(2, Point3(5, 5, 0), 4, 2, 0);
    Write(id, viewport_, false);
    ASSERT_EQ(0, EntityLoadById(id));
    EXPECT_EQ(0, ViewportSettingsStamp()) << "already stamped";
    // Drop the version through a field-less rebuild: a section of only the marker text.
    ExtDataList* list = &EntityRecord().ExtData;
    ExtDataList fresh{};
    ExtDataItem item{};
    ExtDataListInit(&fresh);
    ExtDataListRewind(&fresh, &item);
    LegacyTableEntry entry{};
    const int app =
        TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableAppId), kExtDataViewportAppName, &entry);
    ASSERT_GE(app, 0);
    item.Kind = 1;
    item.Value.index = static_cast<std::int16_t>(app);
    ExtDataAppend(&fresh, &item);
    item.Kind = 0;
    item.Value.string.text = static_cast<char*>(MemAlloc(16));
    std::strcpy(item.Value.string.text, kViewportXdataMarkerText);
    item.Value.string.length = static_cast<std::int32_t>(std::strlen(kViewportXdataMarkerText));
    ExtDataAppend(&fresh, &item);
    ObjectPairRelease(list);
    *list = fresh;
    list->Flags |= kExtDataListChanged;
    ASSERT_EQ(0, CurrentObjectCommit());

    ASSERT_EQ(0, EntityLoadById(id));
    EXPECT_EQ(1, ViewportXdataMarker(0));
    EXPECT_EQ(1, ViewportXdataMarker(1)) << "removed and written back";
    ASSERT_EQ(0, EntityLoadById(id));
    EXPECT_EQ(0, ViewportXdataMarker(0));
    EXPECT_EQ(1, ViewportSettingsStamp()) << "a version item inserted";
    EXPECT_EQ(0, ViewportSettingsStamp());
    std::int16_t version = 0;
    EXPECT_EQ(kVpCodeReadShort, ViewportSectionParse(list, &version, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(16, version);
}

// ---- Damaged sections
// ---------------------------------------------------------------------------------------

constexpr int kNone = 99;
struct DamageCase {
    const char* what;
    int keep;       // items of a good section kept (after the application item)
    int replaceAt;  // kNone: none; else the item at that place (0 the version) becomes a real
    int code;
};

// A damaged section is a status and a message: the viewport keeps its values.
TEST_F(ViewportSettingsTest, DamagedSectionsAnswerTheirCodeAndKeepTheDefaults) {
    const DamageCase cases[] = {
        {"no section", 0, kNone, kVpCodeReadNoSection},
        {"first item not the version", 27, 0, kVpCodeReadNotVersion},
        {"a setting of the wrong kind", 27, 1, kVpCodeReadFieldKind},
        {"the settings end early", 10, kNone, kVpCodeReadShort},
        {"no group opener", 26, kNone, kVpCodeReadNoOpener},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectId id = AddViewport(2, Point3(5, 5, 0), 4, 2, 0);
        FillDistinct(viewport_);
        Write(id, viewport_, false);
        ASSERT_EQ(0, EntityLoadById(id));
        ExtDataList* list = &EntityRecord().ExtData;
        ExtDataList fresh{};
        ExtDataItem item{};
        ExtDataListInit(&fresh);
        ExtDataListRewind(&fresh, &item);
        int at = -1;  // -1: the application item
        if (c.keep > 0) {
            ASSERT_TRUE(ExtDataReadNext(list, &item));
            while (ExtDataReadItem(list, &item) && at < c.keep) {
                if (at == c.replaceAt) {
                    ExtDataItemClear(&item);
                    item.Kind = 40;
                    item.Value.real = 5;
                }
                ExtDataAppend(&fresh, &item);
                ++at;
            }
            ExtDataItemClear(&item);
        }
        ObjectPairRelease(list);
        *list = fresh;
        list->Flags |= kExtDataListChanged;
        ASSERT_EQ(0, CurrentObjectCommit());

        ASSERT_EQ(0, EntityLoadById(id));
        EXPECT_EQ(c.code,
                  ViewportSectionParse(&EntityRecord().ExtData, nullptr, nullptr, nullptr, 0, nullptr));
        auto* back = static_cast<Viewport*>(MemAllocZeroed(sizeof(Viewport)));
        back->viewHeight() = 99.0;
        CurrentViewport = back;
        std::string out;
        {
            ConsoleCapture capture;
            EXPECT_EQ(0, ViewportSettingsFromXdata());
            out = capture.Text();
        }
        EXPECT_DOUBLE_EQ(99.0, back->viewHeight()) << "the defaults are kept";
        EXPECT_TRUE(Has(out, "(" + std::to_string(c.code) + ")")) << out;
        MemFree(back);
        CurrentViewport = nullptr;
    }
}

// ---- The rebuild
// ---------------------------------------------------------------------------------------------

struct RebuildCase {
    const char* what;
    // Records 1..n: next link, active; n = 0 for no record 1.
    std::vector<std::pair<int, bool>> records;
    int setting;
    int maximum;
    std::vector<int> chain;
    int result;
};

TEST_F(ViewportSettingsTest, TheRebuildFollowsTheLinksAgainstLoopsAndLimits) {
    const RebuildCase cases[] = {
        {"no record 1: the default", {}, 1, 64, {1}, 0},
        {"a plain chain", {{2, true}, {3, true}, {0, true}}, 1, 64, {1, 2, 3}, 1},
        {"a loop back to 2 is cut", {{2, true}, {3, true}, {2, true}}, 1, 64, {1, 2, 3}, 1},
        {"a link of 1 to itself is cut", {{1, true}, {0, true}}, 1, 64, {1}, 1},
        {"an inactive record ends the walk", {{2, true}, {3, true}, {0, false}}, 1, 64, {1, 2}, 1},
        {"over the maximum", {{2, true}, {3, true}, {0, true}}, 1, 2, {1, 2}, 1},
        {"the current one to the head", {{2, true}, {0, true}, {1, true}}, 3, 64, {3, 1, 2}, 1},
    };
    for (const RebuildCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(1, SessionDatabaseNew());
        for (int i = 1; i <= 16; ++i) LayerFindOrCreateInTables(("L" + std::to_string(i)).c_str());
        ViewportsForget();
        LayoutModeWordSet(0);
        // Record 0 stands for no viewport.
        ViewportRecordStore(0, ViewportRecord{kVpRecordErased, kNullObjectId, 0});
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            const int number = static_cast<int>(i) + 1;
            const ObjectId id =
                AddViewport(number, Point3(10.0 * number, 5, 0), number == 1 ? 40 : 4, number == 1 ? 20 : 2,
                            c.records[i].first, c.records[i].second ? kVpRecordActive : 0);
            viewport_->number = static_cast<std::int16_t>(number);
            // The overall view shows the whole sheet; the others show a height of their number.
            viewport_->viewHeight() = number == 1 ? 100 : number;
            viewport_->viewCentreX = number == 1 ? 20 : 0;
            Write(id, viewport_, false);
        }
        CurrentViewportSetting() = static_cast<std::int16_t>(c.setting);
        if (!c.records.empty()) {
            // The setting is kept in record 1.
            ViewportRecord r1{};
            ASSERT_EQ(0, ViewportRecordFetch(1, &r1));
            ViewportRecordStore(1, r1);
        }
        ActiveViewportMax() = static_cast<std::int16_t>(c.maximum);
        EXPECT_EQ(c.result, ViewportsRebuildFromEntities(0));
        EXPECT_EQ(c.chain, Chain());
        EXPECT_EQ(ViewportListHead, CurrentViewport) << "the head is current";
        for (Viewport* v = ViewportListHead; v; v = v->next) {
            if (v == &OverallPaperView) continue;
            EXPECT_DOUBLE_EQ(v->number, v->viewHeight()) << "its own settings";
        }
        ActiveViewportMax() = 64;
        CurrentViewportSetting() = 1;
    }
}

// ---- Switches and messages
// -------------------------------------------------------------------------------------

TEST_F(ViewportSettingsTest, EnteringALayoutTwiceChangesNothingTheSecondTime) {
    ViewportsForget();
    EXPECT_EQ(1, LayoutModeWord());
    EXPECT_EQ(1, PaperLayoutEnter());
    EXPECT_EQ(0, LayoutModeWord());
    EXPECT_EQ(std::vector<int>{1}, Chain()) << "without viewport entities: the overall viewport";
    EXPECT_EQ(0, PaperLayoutEnter());
    EXPECT_EQ(0, LayoutModeWord());
    EXPECT_EQ(1, TiledLayoutEnter());
    EXPECT_EQ(1, LayoutModeWord());
    ASSERT_NE(nullptr, ViewportListHead);
    EXPECT_NE(&OverallPaperView, ViewportListHead) << "a tiled viewport again";
    EXPECT_EQ(0, TiledLayoutEnter());
    EXPECT_EQ(1, LayoutModeWord());
}

struct ActivationCase {
    const char* what;
    int paper;  // 1: the paper layout with the overall viewport alone at the head
    bool echo;
    int (*call)();
    int result;
    int message;  // 0 none
};

TEST_F(ViewportSettingsTest, ActivationMessagesFollowTheEchoExceptTheMissingViewport) {
    const ActivationCase cases[] = {
        {"model space while tiled, echoed", 0, true, &ModelViewportActivate, 0, kMsgPaperNotActive},
        {"model space while tiled, quiet", 0, false, &ModelViewportActivate, 0, 0},
        {"no model viewport, echoed", 1, true, &ModelViewportActivate, 0, kMsgNoModelViewport},
        {"no model viewport, quiet", 1, false, &ModelViewportActivate, 0, kMsgNoModelViewport},
        {"paper space again, echoed", 1, true, &PaperSpaceActivate, 0, kMsgPaperAlreadyActive},
        {"paper space again, quiet", 1, false, &PaperSpaceActivate, 0, 0},
        {"paper space from tiled: nothing to raise", 0, true, &PaperSpaceActivate, 0, 0},
    };
    for (const ActivationCase& c : cases) {
        SCOPED_TRACE(c.what);
        ViewportsForget();
        if (c.paper) {
            ASSERT_EQ(1, PaperLayoutEnter());
        } else {
            LayoutRefresh();
        }
        std::string out;
        {
            InputSessionServices session = InputSessionServicesGet();
            session.shouldEchoPrompts = c.echo ? +[] { return 1; } : +[] { return 0; };
            InputSessionServicesSet(session);
            ConsoleCapture capture;
            EXPECT_EQ(c.result, c.call());
            out = capture.Text();
            session.shouldEchoPrompts = nullptr;
            InputSessionServicesSet(session);
        }
        for (int item : {kMsgPaperAlreadyActive, kMsgPaperNotActive, kMsgNoModelViewport}) {
            EXPECT_EQ(item == c.message, Has(out, Message(kViewportSettingsGroup, item)))
                << item << ": " << out;
        }
    }
}

// In the paper layout with a viewport: into its model space and back to paper space; the space settings
// follow.
TEST_F(ViewportSettingsTest, ActivationMovesBetweenPaperAndAViewport) {
    ViewportsForget();
    LayoutModeWordSet(0);
    ViewportRecordStore(0, ViewportRecord{kVpRecordErased, kNullObjectId, 0});
    const ObjectId overall = AddViewport(1, Point3(20, 10, 0), 40, 20, 2);
    const ObjectId second = AddViewport(2, Point3(10, 10, 0), 8, 4, 0);
    viewport_->number = 1;
    viewport_->viewHeight() = 100;
    Write(overall, viewport_, false);
    viewport_->number = 2;
    viewport_->viewHeight() = 2;
    Write(second, viewport_, false);
    ASSERT_EQ(1, ViewportsRebuildFromEntities(0));
    ASSERT_EQ((std::vector<int>{1, 2}), Chain());
    EXPECT_EQ(0, ModelTileWord) << "paper space selected";
    EXPECT_EQ(1, ModelViewportActivate());
    EXPECT_EQ(2, ViewportListHead->number);
    EXPECT_EQ(1, ModelTileWord) << "model space selected";
    EXPECT_EQ(1, PaperSpaceActivate());
    EXPECT_EQ(&OverallPaperView, ViewportListHead);
    EXPECT_EQ(0, ModelTileWord);
}

// ---- End to end
// ---------------------------------------------------------------------------------------------

// What STATUS sees in the session: the chain, the selected space and each viewport's view height and frozen
// layers. In a viewport's model space it also zooms that viewport to height 5 (a stand-in for a zoom).
std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
}
int Inspect(const char*) {
    std::string line = ModelTileWord ? "model:" : "paper:";
    if (ModelTileWord && ViewportListHead) ViewportListHead->viewHeight() = 5;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        line += " " + std::to_string(v->number);
        if (v == &OverallPaperView) continue;
        line += "/h" + std::to_string(static_cast<int>(v->viewHeight())) + "/f";
        for (int n = 0; n < 8; ++n) {
            if (ViewportBitTest(v, n)) line += std::to_string(n);
        }
    }
    Seen().push_back(line);
    return kCommandDone;
}

class ViewportSettingsEndToEndTest : public ViewportSettingsTest {
protected:
    void SetUp() override {
        ViewportSettingsTest::SetUp();
        CurrentDrawingDrop();
        Seen().clear();
        Probe(kCmdStatus, &Inspect);
    }
    void TearDown() override {
        ViewportsForget();
        ViewportSettingsTest::TearDown();
    }
    // A drawing in the paper layout: the overall viewport 1 and viewports 2 (L1 frozen) and 3 (L2 and L3
    // frozen), chained 1, 2, 3; damaged: viewport 3's section cut before its frozen group.
    std::string MakePaper(const std::string& name, bool damaged) {
        Viewport* v = viewport_;
        return MakeDrawing(name, [v, damaged] {
            for (int i = 1; i <= 3; ++i) LayerFindOrCreateInTables(("L" + std::to_string(i)).c_str());
            LayoutModeWordSet(0);
            CurrentViewportSetting() = 1;
            ViewportRecordStore(0, ViewportRecord{kVpRecordErased, kNullObjectId, 0});
            const ObjectId ids[3] = {AddViewport(1, Point3(20, 10, 0), 40, 20, 2),
                                     AddViewport(2, Point3(10, 10, 0), 8, 4, 3),
                                     AddViewport(3, Point3(30, 10, 0), 8, 4, 0)};
            const std::vector<std::vector<int>> frozen = {{}, {1}, {2, 3}};
            for (int i = 0; i < 3; ++i) {
                v->number = static_cast<std::int16_t>(i + 1);
                v->viewHeight() = i == 0 ? 100 : i + 1;
                v->viewCentreX = i == 0 ? 20 : 0;
                Viewport* const saved = CurrentViewport;
                CurrentViewport = v;
                ViewportFreeData();
                for (int n : frozen[i]) ViewportLayerBitSet(n);
                CurrentViewport = saved;
                Write(ids[i], v, true);
            }
            if (damaged) {
                ASSERT_EQ(0, EntityLoadById(ids[2]));
                ExtDataList* list = &EntityRecord().ExtData;
                ExtDataList fresh{};
                ExtDataItem item{};
                ExtDataListInit(&fresh);
                ExtDataListRewind(&fresh, &item);
                ASSERT_TRUE(ExtDataReadNext(list, &item));
                for (int at = 0; ExtDataReadItem(list, &item);) {
                    if (at++ < 1 + 1 + kViewportSettingsCount)
                        ExtDataAppend(&fresh, &item);
                    else
                        ExtDataItemClear(&item);
                }
                ObjectPairRelease(list);
                *list = fresh;
                list->Flags |= kExtDataListChanged;
                ASSERT_EQ(0, CurrentObjectCommit());
            }
            ViewportsForget();
            LayoutModeWordSet(0);
        });
    }
};

// Opened in the paper layout, the chain is rebuilt from the entities; a script goes into the second
// viewport's model space (and zooms it there) and back to paper space, and saves. Reopened: the same chain,
// the zoomed view and the frozen layers.
TEST_F(ViewportSettingsEndToEndTest, APaperLayoutDrawingKeepsItsViewportsThroughSaveAndReopen) {
    const std::string plan = MakePaper("paper", false);
    ASSERT_EQ(0, Run(plan, Script("STATUS\nMODELSPACE\nSTATUS\nPAPERSPACE\nSTATUS\nEND\n", "spaces")))
        << Output();
    ASSERT_EQ(3u, Seen().size()) << Output();
    EXPECT_EQ("paper: 1 2/h2/f1 3/h3/f23", Seen()[0]);
    EXPECT_EQ("model: 2/h5/f1 1 3/h3/f23", Seen()[1]) << "the second viewport heads the chain";
    EXPECT_EQ("paper: 1 2/h5/f1 3/h3/f23", Seen()[2]);
    ViewportsForget();
    SessionLoopReset();
    Seen().clear();
    ASSERT_EQ(0, Run(plan, "", "STATUS\n")) << Output();
    ASSERT_EQ(1u, Seen().size()) << Output();
    EXPECT_EQ("paper: 1 2/h5/f1 3/h3/f23", Seen()[0]) << "chain, views and frozen layers as saved";
}

// A named view seen straight down, of paper space when paper is set.
void AddNamedView(const char* name, int paper) {
    ApiSymbolTable* table = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(kRecordKindView), kOpenForWrite, 0));
    auto* record = new ApiViewRecord();
    auto* impl = static_cast<ViewRecordImpl*>(TableRecordImplOf(record));
    EXPECT_EQ(kStatusOk, impl->SetName(name));
    ViewBlockInit(&impl->view);
    impl->view.centre = Point2(5, 5);
    impl->view.width = impl->view.height = 10;
    impl->paperSpaceView = paper;
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    EXPECT_EQ(kStatusOk, ObjectClose(table));
}

// The plot area's view branch in the paper layout, through the command loop: a model view chosen while
// paper space is current plots from the next viewport (its model space becomes current); a paper view
// brings paper space back.
TEST_F(ViewportSettingsEndToEndTest, ThePlotAreasViewBranchSwitchesTheLayoutsSpaces) {
    const std::string plan = MakePaper("plotview", false);
    Probe(kCmdId, [](const char*) {
        AddNamedView("FRONT", 0);
        AddNamedView("SHEET", kViewPaperSpace);
        return kCommandDone;
    });
    Probe(kCmdFill, [](const char*) {
        EXPECT_EQ(0, PlotAreaChoose(0));
        return kCommandDone;
    });
    ASSERT_EQ(0, Run(plan, Script("ID\nSTATUS\nFILL\nV\nFRONT\nSTATUS\nFILL\nV\nSHEET\nSTATUS\nQUIT\n",
                                  "plotview")))
        << Output();
    ASSERT_EQ(3u, Seen().size()) << Output();
    EXPECT_EQ(0, Seen()[0].rfind("paper: 1 ", 0)) << Seen()[0];
    EXPECT_EQ(0, Seen()[1].rfind("model: 2", 0)) << "the model view plots from the next viewport: " << Seen()[1];
    EXPECT_EQ(0, Seen()[2].rfind("paper: 1 ", 0)) << "the paper view from paper space: " << Seen()[2];
    EXPECT_EQ('V', PlotterSettingsCurrent().areaLetter);
    EXPECT_STREQ("SHEET", PlotterSettingsCurrent().viewName);
}

// LAYOUTMODE through the command loop: 1 leaves the paper layout for a tiled viewport, 0 comes back to the
// chain rebuilt from the entities.
TEST_F(ViewportSettingsEndToEndTest, LayoutModeSwitchesBetweenTiledAndPaper) {
    const std::string plan = MakePaper("switch", false);
    ASSERT_EQ(0, Run(plan, Script("LAYOUTMODE\n1\nSTATUS\nLAYOUTMODE\n0\nSTATUS\n", "switch"))) << Output();
    ASSERT_EQ(2u, Seen().size()) << Output();
    EXPECT_EQ(0, Seen()[0].rfind("model: ", 0)) << Seen()[0];
    EXPECT_EQ(std::string::npos, Seen()[0].find(' ', 7))
        << "one tiled viewport, no paper ones: " << Seen()[0];
    EXPECT_EQ("paper: 1 2/h2/f1 3/h3/f23", Seen()[1]);
}

// Entering the paper layout switches the saved frame's display off, recorded for undo: UNDO brings it
// back on; the display's mode value follows each switch.
TEST_F(ViewportSettingsEndToEndTest, EnteringThePaperLayoutSwitchesTheFrameDisplayOffUndoably) {
    const std::string plan = MakePaper("frame", false);
    static std::vector<std::pair<int, int>> modes;
    modes.clear();
    Probe(kCmdAudit, [](const char*) {
        DisplayModeValueSet(1, 0);
        return kCommandDone;
    });
    Probe(kCmdId, [](const char*) {
        modes.emplace_back(DisplayModeValue(), ModeValueGet(kDisplayModeFrame));
        return kCommandDone;
    });
    ASSERT_EQ(0, Run(plan, Script("LAYOUTMODE\n1\nAUDIT\nID\nLAYOUTMODE\n0\nID\nUNDO\n2\nID\n", "frame")))
        << Output();
    ASSERT_EQ(3u, modes.size()) << Output();
    EXPECT_EQ(std::make_pair(1, 1), modes[0]);
    EXPECT_EQ(std::make_pair(0, 0), modes[1]) << "the paper layout shows no frame";
    EXPECT_EQ(1, modes[2].first) << "undone with the switch";
    DisplayModeValueSet(0, 0);
}

// A copy whose third viewport has a damaged section opens with the damage message; that viewport is passed
// over and the rest of the chain is there.
TEST_F(ViewportSettingsEndToEndTest, ADamagedSectionOpensWithItsMessage) {
    const std::string copy = MakePaper("damaged", true);
    ASSERT_EQ(0, Run(copy, "", "STATUS\n")) << Output();
    EXPECT_TRUE(Has(Output(), Message(kViewportSettingsGroup, kMsgSettingsDamagedBase + kVpCodeReadNoOpener)))
        << Output();
    ASSERT_EQ(1u, Seen().size()) << Output();
    EXPECT_EQ("paper: 1 2/h2/f1", Seen()[0]);
}

// ---- Small utilities
// ---------------------------------------------------------------------------------------------

TEST(CommandUtilsTest, PathsCompareByTheirRebuiltForm) {
    struct Case {
        const char* a;
        const char* b;
        const char* ext;
        int equal;
    };
    const Case cases[] = {
        {nullptr, nullptr, "dfd", 1},           {"plan", nullptr, "dfd", 0},
        {"plan", "plan.dfd", "dfd", 1},         {"plan", "plan.dfd", ".dfd", 1},
        {"dir/plan.dfd", "dir/plan", "dfd", 1}, {"dir/plan.dfd", "other/plan.dfd", "dfd", 0},
        {"Plan.dfd", "plan.dfd", "dfd", 0},  // names keep their case
        {"plan.dfb", "plan", "dfd", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, PathsEqual(c.a, c.b, c.ext))
            << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
}

TEST(CommandUtilsTest, TextHelpers) {
    char text[] = "ABC*?Def";
    TextLowerInPlace(text);
    EXPECT_STREQ("abc*?def", text);
    char spaced[] = "  two   words  ";
    EXPECT_EQ(0, TextTransformInPlace(spaced));
    EXPECT_STREQ("two words", spaced);
    Point3 a(1, 2, 3), b(4, 5, 6);
    SwapPoints(&a, &b);
    EXPECT_EQ(4, a.x);
    EXPECT_EQ(3, b.z);
    double x = 1, y = 2;
    SwapPair(&x, &y);
    EXPECT_EQ(2, x);
    EXPECT_STREQ("./plan.dfd", PathWithSuffix(nullptr, "plan", 0, 0));
    EXPECT_STREQ("dir/plan.dfd", PathWithSuffix("dir", "plan", 0, 0));
    EXPECT_EQ(0, RecoveryStep(5)) << "no recovery module";
}

}  // namespace
}  // namespace drafter
