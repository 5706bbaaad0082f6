// Tests of the settings copy: each kind and mode against the bytes copied both ways, strings cut and
// emptied, references converted (a failure ends the copy; "no such entry" stores the null id), and the
// header variables of a drawing into the legacy copy and back.
#include "editing/settings_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "database/core/fixed_names.h"
#include "database/core/holders.h"
#include "database/tables/symbol_table.h"
#include "editing/legacy_tables.h"
#include "foundation/handle_values.h"
#include "foundation/memory.h"
#include "tests/editing/legacy_table_world.h"

namespace drafter {
namespace settings_copy_test {

// ---- Kinds and modes on plain bytes ----

constexpr std::uint8_t kUntouched = 0xEE;

struct Copy {
    int kind;
    int mode;
    int size;
    std::vector<std::uint8_t> expected;  // the target's first bytes after the copy
};

TEST(SettingsCopyBytes, KindsAndModesToTheGlobals) {
    // The source word 0x12345678 with 0xAB bytes after it.
    std::uint8_t object[16];
    std::memset(object, 0xAB, sizeof object);
    const std::uint32_t word = 0x12345678;
    std::memcpy(object, &word, 4);
    const Copy cases[] = {
        {1, 1, 0, {0x78, 0x56, 0x34, 0x12}},
        {1, 5, 0, {0x78, kUntouched}},
        {1, 7, 0, {0x78, 0x56, kUntouched}},
        {1, 2, 0, {kUntouched}},  // another mode copies nothing
        {2, 2, 0, {0x78, 0x56, 0x34, 0x12}},
        {2, 5, 0, {0x78, kUntouched}},
        {2, 7, 0, {0x78, 0x56, kUntouched}},
        {2, 1, 0, {kUntouched}},
        {3, 1, 4, {kUntouched}},
        {22, 1, 4, {kUntouched}},
        {28, 1, 4, {kUntouched}},
        {30, 1, 4, {kUntouched}},
        {4, 1, 5, {0x78, 0x56, 0x34, 0x12, 0xAB, kUntouched}},
        {21, 1, 2, {0x78, 0x56, kUntouched}},
        {29, 1, 1, {0x78, kUntouched}},
        {31, 1, 0, {0x78, 0x56, 0x34, 0x12, kUntouched}},
        {1, 0, 0, {kUntouched}},  // mode 0: skipped whatever the kind
        {4, 0, 4, {kUntouched}},
    };
    for (const Copy& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mode " << c.mode);
        std::uint8_t target[16];
        std::memset(target, kUntouched, sizeof target);
        const SettingDescriptor entry{c.kind, 0, c.size, c.mode, target};
        EXPECT_EQ(kStatusOk, SettingsCopyToLegacy(object, 1, &entry));
        EXPECT_EQ(c.expected, std::vector<std::uint8_t>(target, target + c.expected.size()));
    }
}

TEST(SettingsCopyBytes, KindsAndModesIntoTheObject) {
    // Globals: a 32-bit -2, a byte -3, a 16-bit -4.
    const std::int32_t wide = -2;
    const std::int8_t narrow = -3;
    const std::int16_t half = -4;
    std::int32_t object[8] = {};
    const SettingDescriptor entries[] = {
        {2, 0, 0, 2, const_cast<std::int32_t*>(&wide)},    // no integer read yet: 0
        {1, 4, 0, 1, const_cast<std::int32_t*>(&wide)},    // -2
        {1, 8, 0, 5, const_cast<std::int8_t*>(&narrow)},   // -3
        {1, 12, 0, 7, const_cast<std::int16_t*>(&half)},   // -4
        {1, 16, 0, 2, const_cast<std::int32_t*>(&wide)},   // another mode: the latest read, -4
        {2, 20, 0, 2, const_cast<std::int32_t*>(&wide)},   // kind 2: the latest read, -4
        {1, 24, 0, 0, const_cast<std::int32_t*>(&wide)},   // mode 0: untouched
        {4, 28, 2, 1, const_cast<std::int16_t*>(&half)},   // two raw bytes
    };
    object[0] = object[6] = 99;
    object[7] = 0x11110000;
    EXPECT_EQ(kStatusOk, HeaderCopyByDescriptors(object, 8, entries));
    const std::int32_t expected[8] = {0, -2, -3, -4, -4, -4, 99, 0x1111FFFC};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], object[i]) << i;
}

TEST(SettingsCopyBytes, StringsAreCutAndNullIsEmpty) {
    struct Holder {
        const char* text;
    };
    const Holder longer{"ABCDEFGH"};
    const Holder none{nullptr};
    char target[8];
    std::memset(target, 'x', sizeof target);
    const SettingDescriptor cut{11, 0, 5, 1, target};
    EXPECT_EQ(kStatusOk, SettingsCopyToLegacy(&longer, 1, &cut));
    EXPECT_STREQ("ABCD", target);
    EXPECT_EQ('x', target[5]);
    EXPECT_EQ(kStatusOk, SettingsCopyToLegacy(&none, 1, &cut));
    EXPECT_STREQ("", target);
}

TEST(SettingsCopyBytes, HandlesTravelMostSignificantFirst) {
    const Handle64 handle = Handle64FromU64(0x0102030405060708ull);
    std::uint8_t bytes[8] = {};
    const SettingDescriptor entry{19, 0, 8, 1, bytes};
    EXPECT_EQ(kStatusOk, SettingsCopyToLegacy(&handle, 1, &entry));
    EXPECT_EQ(1, bytes[0]);
    EXPECT_EQ(8, bytes[7]);
    Handle64 back{};
    EXPECT_EQ(kStatusOk, HeaderCopyByDescriptors(&back, 1, &entry));
    EXPECT_EQ(0x0102030405060708ull, Handle64ToU64(back));
}

// ---- References and the header variables ----

class SettingsCopyDrawing : public legacy_table_world::LegacyTableWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        HeaderLegacyHooks hooks;
        hooks.copy = &copy_;
        previous_ = HeaderLegacyHooksSet(hooks);
        LegacyTablesInstall();
        SettingsCopyInstall();
    }
    void TearDown() override {
        SettingsCopyRemove();
        LegacyTablesRemove();
        LegacyDatabaseForget();
        HeaderLegacyHooksSet(previous_);
        LegacyTableWorld::TearDown();
    }
    HeaderVars* Header() { return DatabaseImplOf(first_)->HeaderVariables(); }

    HeaderLegacyCopy copy_;
    HeaderLegacyHooks previous_;
};

TEST_F(SettingsCopyDrawing, ReferencesBecomeIndexesAndBack) {
    const ObjectId walls = Add<ApiLayerRecord>(kRecordKindLayer, "WALLS");
    const int wallsIndex = IndexFromObjectId(walls, kLegacyKindLayer);
    struct Refs {
        ObjectId first;
        ObjectId second;
    } refs{walls, TableOf(kRecordKindLayer)};  // the second is no layer record
    std::int16_t globals[2] = {kUntouched, kUntouched};
    const SettingDescriptor entries[] = {{20, 0, 2, kLegacyKindLayer, &globals[0]},
                                         {20, 4, 2, kLegacyKindLayer, &globals[1]}};
    // The second does not resolve: the standard layer's index, counted.
    const std::uint32_t unresolved = LegacyUnresolvedCount();
    EXPECT_EQ(kStatusOk, SettingsCopyToLegacy(&refs, 2, entries));
    EXPECT_EQ(wallsIndex, globals[0]);
    EXPECT_EQ(0, globals[1]);
    EXPECT_EQ(unresolved + 1, LegacyUnresolvedCount());
    globals[1] = 900;  // no layer 900: the null id
    refs.first = refs.second = 77;
    EXPECT_EQ(kStatusOk, HeaderCopyByDescriptors(&refs, 2, entries));
    EXPECT_EQ(walls, refs.first);
    EXPECT_EQ(kNullObjectId, refs.second);
}

TEST_F(SettingsCopyDrawing, HeaderVariablesToTheLegacyCopyAndBack) {
    HeaderVars* header = Header();
    const ObjectId walls = Add<ApiLayerRecord>(kRecordKindLayer, "WALLS");
    header->currentIds[0] = walls;
    header->shorts[3] = -7;
    header->flags[2] = 5;
    header->reals[1] = 2.5;
    StringHolderAssign("feet", &header->texts[1]);
    header->views[1].real = 4.5;
    header->views[1].origin = Point3{1, 2, 3};
    header->dimVars.reals[0] = 0.375;
    header->dimVars.shorts[0] = -2;

    LegacyDatabaseBind(first_, 1);  // binding copies the header
    EXPECT_EQ(IndexFromObjectId(walls, kLegacyKindLayer), copy_.values[kHeaderPosCurrentIds]);
    EXPECT_EQ(-7, copy_.values[kHeaderPosShorts + 3]);
    EXPECT_EQ(1, copy_.values[kHeaderPosFlags + 2]);
    EXPECT_EQ(2.5, copy_.reals[kHeaderPosReals + 1]);
    EXPECT_STREQ("feet", copy_.texts[1]);
    EXPECT_EQ(4.5, copy_.reals[kHeaderPosSpaces + 1]);
    EXPECT_EQ(3.0, LegacySpaceSettingsOf(1)->origin.z);
    EXPECT_EQ(0.375, copy_.dimVars.reals[0]);
    EXPECT_EQ(-2, copy_.dimVars.shorts[0]);

    // The globals change; the save's copy takes them back.
    copy_.values[kHeaderPosShorts + 3] = -9;
    copy_.values[kHeaderPosCurrentIds] = 0;
    std::snprintf(copy_.texts[1], sizeof copy_.texts[1], "metres");
    copy_.dimVars.reals[0] = 0.5;
    LegacySpaceSettingsOf(1)->origin.z = 6.0;
    EXPECT_EQ(kStatusOk, HeaderSyncFromLegacy(header));
    EXPECT_EQ(-9, header->shorts[3]);
    EXPECT_EQ(-2, header->dimVars.shorts[0]);
    EXPECT_EQ(IdAt(kRecordKindLayer, 0), header->currentIds[0]);
    EXPECT_STREQ("metres", header->texts[1]);
    EXPECT_EQ(0.5, header->dimVars.reals[0]);
    EXPECT_EQ(6.0, header->views[1].origin.z);
    EXPECT_EQ(4.5, header->views[1].real);
    // The same through the hook the save calls.
    copy_.values[kHeaderPosShorts + 3] = 11;
    HeaderLegacyHooksGet().syncFromLegacy(header);
    EXPECT_EQ(11, header->shorts[3]);
}

TEST_F(SettingsCopyDrawing, ViewSettingsOfTheActiveViewportBothWays) {
    const ObjectId id = Add<ApiViewportRecord>(kRecordKindViewport, "ACTIVE");
    ApiTableRecord* record = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&record, id, kOpenForWrite, 0));
    auto* v = static_cast<ViewportRecordImpl*>(TableRecordImplOf(record));
    v->view = ViewBlock{4, 10, {1, 2}, {3, 4, 5}, {0, 0, 1}, 0.25, 40, 2, 3, 1, 0, 1, 0};
    v->word = 1;
    v->flagsA[1] = 0;
    v->wordsA[0] = 1;
    v->wordsB[1] = 1;
    v->points[4] = Point2{0.5, 0.5};
    LegacyViewSettings* g = LegacyViewSettingsGet();
    g->viewMode = 0x100;  // bits of others stay
    EXPECT_EQ(kStatusOk, ViewSettingsToLegacy(v));
    EXPECT_EQ(2.5, g->aspectRatio);
    EXPECT_EQ(0x100 | 0x01 | 0x04 | 0x08 | 0x10, g->viewMode);
    EXPECT_EQ(0x02, g->flagByte & 0x03);
    EXPECT_EQ(4.0, g->viewSize);
    EXPECT_EQ(2.0, g->centre.y);
    EXPECT_EQ(40.0, g->lensLength);
    EXPECT_EQ(1, g->snapStyle);
    EXPECT_EQ(0.5, g->points[4].x);

    g->aspectRatio = 2.0;
    g->viewSize = 6.0;
    g->viewMode = 0x02;  // front clip only, not at the eye, no follow
    g->flagByte = 0x01;
    g->snapStyle = 0;
    EXPECT_EQ(kStatusOk, ViewSettingsFromLegacy(v));
    EXPECT_EQ(6.0, v->view.height);
    EXPECT_EQ(12.0, v->view.width);
    EXPECT_EQ(0, v->view.perspective);
    EXPECT_EQ(1, v->view.frontClipOn);
    EXPECT_EQ(1, v->view.frontClipNotAtEye);
    EXPECT_EQ(0, v->word);
    EXPECT_EQ(1, v->flagsA[1]);
    EXPECT_EQ(0, v->wordsA[0]);
    EXPECT_EQ(0, v->wordsB[1]);
    EXPECT_EQ(kStatusOk, ObjectClose(record));
}

// A legacy viewport record maps to its viewport object: made with the active viewport's name and the view
// settings of the globals (their corners over the default ones), the record keeping its own copy of the
// scalar globals with the marks (bits 29 to 31) of its six state words cleared. A second mapping replaces
// the object; the release deletes it.
TEST_F(SettingsCopyDrawing, LegacyViewportRecordMapsToItsViewportObject) {
    LegacyViewSettings* g = LegacyViewSettingsGet();
    const LegacyViewSettings saved = *g;
    *g = LegacyViewSettings{};
    g->viewMode = static_cast<std::int16_t>(0x8000 | 0x08 | 0x01);  // negative: widened, then unmarked
    g->flagByte = 0x03;
    g->aspectRatio = 1.5;
    g->viewSize = 8.0;
    g->viewWidth = 12.0;
    g->lensLength = 50.0;
    g->twist = 0.5;
    g->points[0] = Point2{-1, -2};
    g->points[1] = Point2{3, 4};
    g->zoomPercent = 250;
    g->fastZoom = 1;
    g->grid = static_cast<std::int32_t>(0xE0000001u);  // marked
    g->snapStyle = 1;
    g->isometricPair = 2;
    g->snapAngle = 0.25;

    LegacyViewportRecord record;
    record.number = 3;
    ASSERT_EQ(kStatusOk, ViewportRecordFromLegacy(&record));
    ASSERT_NE(nullptr, record.object);
    char* name = nullptr;
    ASSERT_EQ(kStatusOk, ApiTableRecordGetName(record.object, &name));
    EXPECT_STREQ(kViewportActiveName, name);
    MemFree(name);
    const auto* v = static_cast<const ViewportRecordImpl*>(TableRecordImplOf(record.object));
    EXPECT_EQ(-1.0, v->points[0].x);
    EXPECT_EQ(4.0, v->points[1].y);
    EXPECT_EQ(8.0, v->view.height);
    EXPECT_EQ(12.0, v->view.width);
    EXPECT_EQ(1, v->view.perspective);
    EXPECT_EQ(50.0, v->view.lensLength);
    EXPECT_EQ(1, v->word);       // follow
    EXPECT_EQ(1, v->flagsA[1]);  // the icon
    EXPECT_EQ(1, v->wordsA[0]);  // at the origin
    EXPECT_EQ(250, v->zoomPercent);
    EXPECT_EQ(2, v->wordsB[2]);

    EXPECT_EQ(3, record.number);
    EXPECT_EQ((std::vector<std::int32_t>{0x1FFF8009, 3, 1, 1, 0, 1}),
              std::vector<std::int32_t>(std::begin(record.words), std::end(record.words)));
    EXPECT_EQ(2, record.isometricPair);
    EXPECT_EQ(250, record.zoomPercent);
    EXPECT_EQ((std::vector<double>{1.5, 8.0, 12.0, 0.5, 50.0, 0.0, 0.0, 0.25}),
              std::vector<double>(std::begin(record.reals), std::end(record.reals)));

    // Mapped again from changed globals: a new object; the old one is gone (no leak under the sanitizer).
    g->viewSize = 2.0;
    ASSERT_EQ(kStatusOk, ViewportRecordFromLegacy(&record));
    ASSERT_NE(nullptr, record.object);
    EXPECT_EQ(2.0, static_cast<const ViewportRecordImpl*>(TableRecordImplOf(record.object))->view.height);
    LegacyViewportRecordRelease(&record);
    EXPECT_EQ(nullptr, record.object);
    EXPECT_EQ(kStatusNullArgument, ViewportRecordFromLegacy(nullptr));
    *g = saved;
}

TEST(SettingsCopyNoCopy, WithoutALegacyCopyNothingIsCopied) {
    EXPECT_EQ(kStatusNullArgument, HeaderSyncToLegacy(nullptr));
    EXPECT_EQ(kStatusNullArgument, HeaderSyncFromLegacy(nullptr));
}

}  // namespace settings_copy_test
}  // namespace drafter
