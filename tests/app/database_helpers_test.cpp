// The session helpers of the drawing database: the layer display tables of a real drawing, the class-checked
// open, the position of an id in a table, and the cursor snap steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/font_files.h"
#include "app/support/database_helpers.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/tables/legacy_table.h"
#include "database/tables/symbol_table.h"
#include "editing/database_session.h"
#include "editing/layer_colours.h"
#include "editing/legacy_tables.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace {

// Checks session helpers against a database that the fixture creates for each test, apart from the
// cursor snap, which works on a plain record. Layers are written through the legacy table handle,
// then the display tables are built and read by layer index; after a change of layers or of the
// current-layer option they are built again before the next look. That option, the current drawing
// and the display tables live outside the fixture, which is why TearDown puts the option back and
// drops the drawing.
constexpr double kPi = 3.14159265358979323846;

// The helpers are static because they keep nothing in the fixture: what they touch belongs to the
// session.
class DatabaseHelpersTest : public HeadlessSession {
protected:
    // The base session must exist before a database can be made in it. A fatal failure here makes
    // the framework skip the test body but still run TearDown.
    void SetUp() override {
        HeadlessSession::SetUp();
        ASSERT_EQ(1, SessionDatabaseNew());
    }
    // Runs in the reverse order of SetUp: the drawing goes while the headless session still
    // stands.
    void TearDown() override {
        LayerCurrentOptionStore(0);
        CurrentDrawingDrop();
        HeadlessSession::TearDown();
    }
    // A layer made with its flags and colour → its index.
    static int LayerMake(const std::string& name, int flags, int colour) {
        // A name already in the table yields the existing layer, whose flags and colour are then
        // overwritten. The index is also the position in the display tables.
        const int index = LayerFindOrCreateInTables(name.c_str());
        EXPECT_GE(index, 0) << name;
        LayerStore(index, flags, colour);
        return index;
    }
    static void LayerStore(int index, int flags, int colour) {
        const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
        auto entry = std::make_unique<LegacyTableEntry>();
        // The entry is fetched whole before two fields are changed, so the store writes the
        // layer's other fields back as they were. A failed ASSERT leaves just this helper, not the
        // calling test.
        ASSERT_EQ(0, LegacyTableFetch(layers, index, entry.get()));
        entry->flags = static_cast<std::uint8_t>(flags);
        // The signed 16 bits keep a negative colour.
        entry->colorIndex = static_cast<std::int16_t>(colour);
        ASSERT_EQ(0, LegacyTableStore(layers, index, entry.get()));
    }
    static std::uint16_t ColourWord(int layer) {
        // Read as an unsigned word, so -3 appears as 65533 and the expected 32836 can be written
        // as a positive number. The at() call throws on an index outside the table, which the
        // framework reports as a failure.
        return static_cast<std::uint16_t>(LayerDisplayTablesGet().colours.at(static_cast<std::size_t>(layer)));
    }
    static int MapOf(int layer) {
        const auto& map = LayerDisplayTablesGet().map;
        // -2 marks an empty map, distinct from the -1 of a layer without a partner.
        return map.empty() ? -2 : map.at(static_cast<std::size_t>(layer));
    }
};

TEST_F(DatabaseHelpersTest, LayerDisplayTablesOfADrawing) {
    const std::string prefix = MsgTextOr(kLayerPrefixGroup, kLayerPrefixItem, "");
    // With an empty prefix, the prefixed name would be PLAIN itself and the mapping rows would
    // prove nothing.
    ASSERT_FALSE(prefix.empty());
    LayerStore(0, 0, -3);  // the current layer, off
    const int hidden = LayerMake("HIDDEN", 0x01, 5);
    const int marked = LayerMake("MARKED", 0x02, -4);
    const int plain = LayerMake("PLAIN", 0, 6);
    // The partner that the map should give for PLAIN: the link goes from the plain name to the
    // prefixed layer, which itself maps to -1.
    const int shown = LayerMake(prefix + "PLAIN", 0, 1);
    const int dangling = LayerMake(prefix + "NOSUCH", 0, 1);
    const int bare = LayerMake(prefix, 0, 1);
    LayerDisplayTablesBuild();
    const LayerDisplayTables& t = LayerDisplayTablesGet();
    // Fatal, because the rows below index tables of this size.
    ASSERT_EQ(LegacyTableCount(LegacyTableHandleOf(kLegacyTableLayer)), t.layerCount);
    EXPECT_EQ(0, t.currentIndex);
    // One expected line of the tables: the colour word, the display bit from flag 0x02, and the
    // index of the prefixed partner or -1.
    struct Row {
        int layer;
        std::uint16_t colour;
        int bit;
        int map;
    };
    const std::vector<Row> rows = {
        {0, static_cast<std::uint16_t>(-3), 0, -1},  // the current layer keeps its colour while the option is off
        {hidden, 32836, 0, -1},
        {marked, 4, 1, -1},  // a negative colour of another layer made positive
        {plain, 6, 0, shown},
        {shown, 1, 0, -1},
        {dangling, 1, 0, -1},
        {bare, 1, 0, -1},  // the prefix alone names nothing
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.layer);
        EXPECT_EQ(r.colour, ColourWord(r.layer));
        EXPECT_EQ(r.bit, LayerDisplayBit(r.layer));
        EXPECT_EQ(r.map, MapOf(r.layer));
    }
    // The current-layer option hides the current layer; a refresh keeps the size.
    LayerCurrentOptionStore(1);
    LayerDisplayTablesBuild();
    // Layer 0 still has colour -3 in its record; the option alone turned its word from 65533 into
    // 32836.
    EXPECT_EQ(32836, ColourWord(0));
    // A new layer rebuilds them at the new size; the hidden flag wins over the option for another layer.
    const int added = LayerMake("ADDED", 0x01 | 0x02, 2);
    LayerDisplayTablesBuild();
    // New layers go to the end and indexes start at 0, so the count is one more than the newest
    // index.
    EXPECT_EQ(added + 1, LayerDisplayTablesGet().layerCount);
    EXPECT_EQ(32836, ColourWord(added));
    // The two flags act separately: 0x01 decides the colour word while 0x02 still sets the bit.
    EXPECT_EQ(1, LayerDisplayBit(added));
    EXPECT_EQ(shown, MapOf(plain));
    // A change of the current layer's record remembers its index; an erased record forgets it.
    ObjectId currentId = kNullObjectId;
    ApiDatabaseCurrentLayer(CurrentDatabaseWrapper(), &currentId);
    ObjectId hiddenId = kNullObjectId;
    {
        // The table is opened just to turn an index into an id, and closed again before the record
        // itself is opened.
        ApiSymbolTable* table = LegacyTableOpen(LegacyTableHandleOf(kLegacyTableLayer), kOpenForRead);
        ASSERT_NE(nullptr, table);
        ASSERT_EQ(0, SymbolTableImplOf(table)->SymbolTableIdAtPosition(hidden, &hiddenId));
        EXPECT_EQ(0, ObjectClose(table));
    }
    // A value the hook has to change: finding 0 afterwards shows that the hook stored it.
    LayerDisplayCurrentIndexStore(-1);
    ApiObject* record = nullptr;
    ASSERT_EQ(0, ObjectOpen(&record, currentId, kOpenForRead, 0));
    EXPECT_EQ(0, LayerRecordChangeHook(record));
    EXPECT_EQ(0, ObjectClose(record));
    EXPECT_EQ(0, LayerDisplayTablesGet().currentIndex);
    ASSERT_EQ(0, ObjectOpen(&record, hiddenId, kOpenForWrite, 0));
    EXPECT_EQ(0, LayerRecordChangeHook(record)) << "another live layer changes nothing";
    EXPECT_EQ(0, LayerDisplayTablesGet().currentIndex);
    // Erasing needs the record open for write, and it stays open so that the hook sees it in its
    // erased state. The record is HIDDEN, not the current layer, yet the index goes to -1.
    ASSERT_EQ(0, DbObjectErase(record, 1));
    EXPECT_EQ(0, LayerRecordChangeHook(record));
    EXPECT_EQ(0, ObjectClose(record));
    EXPECT_EQ(-1, LayerDisplayTablesGet().currentIndex);
    // They go with the drawing's fonts.
    DrawingFontTablesFree();
    EXPECT_EQ(0, LayerDisplayTablesGet().layerCount);
    EXPECT_TRUE(LayerDisplayTablesGet().colours.empty());
    // This layer's bit was 1 before. With the tables gone, the lookup answers 0 instead of
    // reaching into an empty table.
    EXPECT_EQ(0, LayerDisplayBit(marked));
}

TEST_F(DatabaseHelpersTest, CheckedOpensAndTablePositions) {
    ApiDatabase* database = CurrentDatabaseWrapper();
    ObjectId layer = kNullObjectId;
    ApiDatabaseCurrentLayer(database, &layer);
    ASSERT_NE(kNullObjectId, layer);
    ObjectId root = kNullObjectId;
    database->GetHeaderRootDictionaryId(&root);
    ASSERT_NE(kNullObjectId, root);

    ApiObject* object = nullptr;
    // The id is valid but names a layer, not a dictionary, so the class check fails and the
    // pointer comes back null.
    EXPECT_EQ(kStatusWrongClass, OpenObjectChecked(&object, layer, kOpenForWrite, ApiDictionaryClassDesc()));
    EXPECT_EQ(nullptr, object);
    // It was closed again: a write open succeeds.
    ASSERT_EQ(0, OpenObjectChecked(&object, layer, kOpenForWrite, nullptr));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(0, ObjectClose(object));
    ASSERT_EQ(0, OpenObjectChecked(&object, root, kOpenForRead, ApiDictionaryClassDesc()));
    EXPECT_EQ(0, ObjectClose(object));
    // Just some failure is required; the status is left open.
    EXPECT_NE(0, OpenObjectChecked(&object, kNullObjectId, kOpenForRead, nullptr));

    const int made = LayerFindOrCreateInTables("SECOND");
    ApiSymbolTable* table = LegacyTableOpen(LegacyTableHandleOf(kLegacyTableLayer), kOpenForRead);
    ASSERT_NE(nullptr, table);
    const SymbolTableImpl* impl = SymbolTableImplOf(table);
    // Neither a valid position here nor the -1 of a miss, so an unwritten result shows.
    int index = 99;
    EXPECT_EQ(0, TableIdIndex(impl, layer, &index));
    EXPECT_EQ(0, index);
    ObjectId second = kNullObjectId;
    // A round trip: position to id here, then id back to position.
    ASSERT_EQ(0, impl->SymbolTableIdAtPosition(made, &second));
    EXPECT_EQ(0, TableIdIndex(impl, second, &index));
    EXPECT_EQ(made, index);
    EXPECT_EQ(kTableIdNotFound, TableIdIndex(impl, root, &index)) << "an id of another object";
    // A miss overwrites the index, so the position found before does not linger.
    EXPECT_EQ(-1, index);
    EXPECT_EQ(kTableIdNotFound, TableIdIndex(impl, kNullObjectId, &index));
    EXPECT_EQ(kTableIdNotFound, TableIdIndex(nullptr, layer, &index));
    // Closed after the last lookup, because impl was obtained from the open table.
    EXPECT_EQ(0, ObjectClose(table));

    void* held = nullptr;
    int value = 0;
    // The call returns the address of the holder, not the pointer it stores.
    EXPECT_EQ(&held, PtrHolderSet(&held, &value));
    EXPECT_EQ(&value, held);
}

TEST(CursorSnap, ModesTable) {
    struct Case {
        const char* what;
        int flags, mode;
        Point3 base;
        // Angles are in radians. In the rotated row, (0.9, 1.2) on a grid turned 90 degrees reads
        // as 1.2 along and -0.9 across; with spacings 1 and 2 that rounds to 1 and 0, which is (0,
        // 1) in the drawing.
        double angle, spacingX, spacingY, angleIncrement, distanceIncrement;
        Point3 point;
        // 0 means the point is left as it was, whether it already lay on a step or no snap
        // applied. A zero spacing on one axis stops both: y = 0.4 stays although its spacing is 1.
        int moved;
        Point3 expected;
    };
    const double deg = kPi / 180.0;
    // From base 0.25 with spacing 0.5, x = 0.9 is 1.3 steps away and goes to 0.75. Angle snap
    // turns the offset about the base but keeps its length. Distance snap keeps the direction:
    // (3.3, 4.4) is 5.5 long, goes to 6, and becomes (3.6, 4.8).
    const std::vector<Case> cases = {
        {"grid", kCursorFlagSnap, kCursorSnapGrid, {0, 0, 0}, 0, 1, 1, 0, 0, {1.4, -1.6, 7}, 1, {1, -2, 7}},
        {"grid halves away from zero", kCursorFlagSnap, kCursorSnapGrid, {0, 0, 0}, 0, 1, 1, 0, 0,
         {0.5, -0.5, 0}, 1, {1, -1, 0}},
        {"on the grid already", kCursorFlagSnap, kCursorSnapGrid, {0, 0, 0}, 0, 1, 1, 0, 0, {2, -3, 0}, 0,
         {2, -3, 0}},
        {"grid from a base", kCursorFlagSnap, kCursorSnapGrid, {0.25, 0.25, 0}, 0, 0.5, 0.5, 0, 0,
         {0.9, 0.3, 0}, 1, {0.75, 0.25, 0}},
        {"rotated grid", kCursorFlagSnap, kCursorSnapGrid, {0, 0, 0}, 90 * deg, 1, 2, 0, 0, {0.9, 1.2, 0}, 1,
         {0, 1, 0}},
        {"zero spacing", kCursorFlagSnap, kCursorSnapGrid, {0, 0, 0}, 0, 0, 1, 0, 0, {0.4, 0.4, 0}, 0,
         {0.4, 0.4, 0}},
        {"snapping off", 0, kCursorSnapGrid, {0, 0, 0}, 0, 1, 1, 0, 0, {1.4, 1.4, 0}, 0, {1.4, 1.4, 0}},
        {"no snap mode", kCursorFlagSnap, kCursorSnapNone, {0, 0, 0}, 0, 1, 1, 0, 0, {1.4, 1.4, 0}, 0,
         {1.4, 1.4, 0}},
        {"angle", kCursorFlagSnap, kCursorSnapAngle, {1, 1, 0}, 0, 0, 0, 45 * deg, 0, {2, 2.2, 0}, 1,
         {1 + std::hypot(1, 1.2) * std::cos(45 * deg), 1 + std::hypot(1, 1.2) * std::sin(45 * deg), 0}},
        {"angle below the axis", kCursorFlagSnap, kCursorSnapAngle, {0, 0, 0}, 0, 0, 0, 90 * deg, 0, {1, -3, 0},
         1, {0, -std::hypot(1, 3), 0}},
        {"distance", kCursorFlagSnap, kCursorSnapDistance, {0, 0, 0}, 0, 0, 0, 0, 1, {3.3, 4.4, 0}, 1,
         {3.6, 4.8, 0}},
        {"distance on a step", kCursorFlagSnap, kCursorSnapDistance, {0, 0, 0}, 0, 0, 0, 0, 1, {3, 4, 0}, 0,
         {3, 4, 0}},
        {"distance of a zero offset", kCursorFlagSnap, kCursorSnapDistance, {2, 2, 0}, 0, 0, 0, 0, 1, {2, 2, 0},
         0, {2, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CursorSnapRecord record;
        record.flags = c.flags;
        record.mode = c.mode;
        record.base = c.base;
        record.angle = c.angle;
        record.spacingX = c.spacingX;
        record.spacingY = c.spacingY;
        record.angleIncrement = c.angleIncrement;
        record.distanceIncrement = c.distanceIncrement;
        // A copy, since the snap changes the point in place.
        Point3 p = c.point;
        EXPECT_EQ(c.moved, CursorSnapApply(&record, &p));
        EXPECT_NEAR(c.expected.x, p.x, 1e-12);
        EXPECT_NEAR(c.expected.y, p.y, 1e-12);
        // Compared exactly: snapping works in x and y and must not touch the height.
        EXPECT_EQ(c.expected.z, p.z);
    }
    Point3 p{1, 1, 1};
    EXPECT_EQ(0, CursorSnapApply(nullptr, &p));
}

}  // namespace
}  // namespace drafter
