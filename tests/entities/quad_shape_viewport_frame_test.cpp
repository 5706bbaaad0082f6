// Tests of the four-corner entities, shapes, paper-space viewport entities and embedded-object frames:
// extents, tagged output on both filers, binary and tagged round trips, shape names, viewport records
// that follow erase and undo, and frame items across copies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "database/api/api_entity_classes.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "database/core/undo_replay.h"
#include "entities/container_items.h"
#include "entities/geometry_helpers.h"
#include "entities/ole_frame.h"
#include "entities/quad.h"
#include "entities/shape.h"
#include "entities/viewport_entity.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/entities/expect_point.h"
#include "tests/entities/kind_filer.h"
#include "tests/entities/undo_capture.h"

namespace drafter {
namespace quad_shape_viewport_frame_test {

using group_filers_test::C;
using group_filers_test::Codes;
using group_filers_test::GroupItem;
using group_filers_test::GroupRecorder;
using group_filers_test::GroupServer;
using group_filers_test::I;
using group_filers_test::T;
using testing::ExitedWithCode;

// The record of an item with empty names, preview and object.
constexpr std::uint32_t kEmptyRecordSize = kOleItemPlacementSize + kOleItemClientFixedSize;

using entity_test_points::ExpectPoint;

using entity_test_filers::KindFiler;

// The fake shape fonts: which style indexes load, and the names of each style's shapes.
struct FakeFonts {
    std::map<int, std::map<int, std::string>> shapes;  // style index -> number -> name
    std::vector<int> broken;                           // style indexes whose fonts do not load
    // Style index of the last font that loaded. Both lookups below read it, so a load has to
    // succeed before a name or a range means anything. A failed load leaves it alone, and the font
    // loaded before stays in force.
    int loaded = -1;
    int loads = 0;
};
// Global because the font services are plain function pointers with no context argument. SetUp
// gives it a fresh value, so no test sees the loads or shapes of the one before.
FakeFonts g_fonts;
// Answers 1 when the style's font loads and 0 otherwise. The broken list is asked first, so a
// style can hold shapes in the map and still fail: BROKEN lists BOX, yet a search must never get
// as far as finding it there.
int FakeFontsLoad(int index) {
    ++g_fonts.loads;
    for (int b : g_fonts.broken)
        if (b == index) return 0;
    if (!g_fonts.shapes.count(index)) return 0;
    g_fonts.loaded = index;
    return 1;
}
// Looks the number up in the loaded font. A missing number answers 0 and leaves the buffer as it
// was. An entry with an empty name counts as found and writes an empty string, which is how number
// 9 of SYMBOLS puts an empty name before the search.
int FakeNameLookup(int number, char* buffer, std::size_t size) {
    // The subscript adds an empty font for an index that is not in the map, such as -1 before the
    // first load, so the lookup then simply finds nothing.
    const auto& names = g_fonts.shapes[g_fonts.loaded];
    auto it = names.find(number);
    if (it == names.end()) return 0;
    std::snprintf(buffer, size, "%s", it->second.c_str());
    return 1;
}
// Gives the lowest and highest number, both inclusive. An empty font gives 1 to 0, a range that a
// counting loop runs through zero times. The range may have gaps: SYMBOLS gives 0 to 9 but holds
// only 0, 5, 7 and 9.
void FakeRange(int* first, int* last) {
    const auto& names = g_fonts.shapes[g_fonts.loaded];
    *first = names.empty() ? 1 : names.begin()->first;
    *last = names.empty() ? 0 : names.rbegin()->first;
}

// Shifts the number by 40 so that a status can't be mistaken for the number itself: viewport 2
// must write 42 under code 68 and 2 under code 69.
std::int16_t FakeStatus(int number) {
    return static_cast<std::int16_t>(number + 40);
}

int g_displayCalls = 0;
int g_displayNumber = 0;
// Records the call instead of touching a display. The count shows that an erase reaches the hook
// once, or not at all for viewport number 0, and the number shows which viewport was meant.
void FakeEraseDisplay(ApiObject*, int number) {
    ++g_displayCalls;
    g_displayNumber = number;
}

// Undo snapshots appended at close, newest last.
std::vector<std::pair<ObjectId, std::vector<std::uint8_t>>> g_snapshots;
// Installed as the append-undo hook while a test watches an erase. It keeps the entity's id with
// its bytes so the test can replay them later. An object that is no snapshot filer is passed over
// with a good status, so the close that called the hook goes on.
int CaptureSnapshot(DbObjectImpl* impl, ObjectBase* snapshot) {
    UndoSnapshotFiler* filer = AsSnapshotFiler(snapshot);
    if (!filer) return kStatusOk;
    // The trailer has to be written before the copy below, since the copy takes exactly the bytes
    // the filer holds at that moment. Taken the other way round, the stored snapshot would lack
    // its trailer.
    SnapshotWriteTrailer(filer);
    g_snapshots.emplace_back(ObjectIdFromNode(impl->Node()),
                             std::vector<std::uint8_t>(filer->Data(), filer->Data() + filer->Size()));
    return kStatusOk;
}

// The current drawing: layer 0, linetype CONTINUOUS, the two space block records, two text styles (a
// shape file and a plain font) and three viewport-number records; the entity makers and fake services.
class SheetWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    // Builds the drawing in dependency order: object model, database, layer and linetype, spaces,
    // then the two tables. Each helper is wrapped because a fatal failure inside a called function
    // only leaves that function, and the wrapper makes SetUp stop as well.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ASSERT_NO_FATAL_FAILURE(AddSpaces());
        // Registers the two block records as the database's spaces. The viewport tests depend on
        // this: an entity owned by the paper record writes code 68, one left in model space does
        // not.
        db_->SetSpaceBlockRecordId(kSpaceBlockRecordFirst, model_);
        db_->SetSpaceBlockRecordId(kSpaceBlockRecordSecond, paper_);
        ApiObject* table = nullptr;
        // NewTable hands back the table through the second argument still open. The records are
        // added while it is open, and it is closed before the same variable is used for the next
        // table.
        SymbolTableImpl* styles = NewTable<ApiTextStyleTable>(kRecordKindTextStyle, &table);
        plainStyle_ = AddRecord(styles, new ApiTextStyleRecord(), "PLAIN");
        brokenStyle_ = AddRecord(styles, ShapeFileStyle(), "BROKEN");
        shapeStyle_ = AddRecord(styles, ShapeFileStyle(), "SYMBOLS");
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        SymbolTableImpl* numbers = NewTable<ApiViewportNumberTable>(kRecordKindViewportNumber, &table);
        // The order of adding decides the viewport number: V0 answers to number 0, V1 to 1 and V2
        // to 2. The vector keeps the same order, so its index is the viewport number.
        for (const char* name : {"V0", "V1", "V2"}) {
            viewportRecords_.push_back(AddRecord(numbers, new ApiViewportNumberRecord(), name));
        }
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        // Style positions: PLAIN 0, BROKEN 1, SYMBOLS 2. BROKEN would hold BOX too, but its fonts fail.
        g_fonts = FakeFonts{};
        // The plain font also holds BOX, but under number 1. A search that forgot to pass over
        // styles that are no shape files would end with number 1 and the plain style instead of 7
        // and SYMBOLS.
        g_fonts.shapes[0] = {{1, "BOX"}};
        g_fonts.shapes[1] = {{1, "BOX"}};
        g_fonts.broken = {1};
        // Each entry serves a case of the name search: 0 lies below the lowest number searched, 5
        // and 7 are ordinary names, 8 is a gap inside the range, and 9 has an empty name that must
        // not match an empty request.
        g_fonts.shapes[2] = {{0, "ZERO"}, {5, "CIRCLE"}, {7, "BOX"}, {9, ""}};
        // Each setter returns what was installed before. TearDown puts those values back, so the
        // fakes don't outlive the test.
        oldFonts_ = ShapeFontServicesSet({&FakeFontsLoad, &FakeNameLookup, &FakeRange});
        oldStatus_ = ViewportStatusHookSet(&FakeStatus);
        oldDisplay_ = ViewportEraseDisplayHookSet(&FakeEraseDisplay);
        g_displayCalls = 0;
        g_displayNumber = 0;
        // The container document is shared between tests. It is emptied here as well as in
        // TearDown, so that item counts and lookups by number or entity id see only this test's
        // items.
        ContainerDocumentReset();
    }
    // Undoes SetUp from the outside in: hooks first, then the items, then the drawing, and the
    // object model last. The factory makers are set to null while the object model is still
    // running.
    void TearDown() override {
        ShapeFontServicesSet(oldFonts_);
        ViewportStatusHookSet(oldStatus_);
        ViewportEraseDisplayHookSet(oldDisplay_);
        ContainerDocumentReset();
        CloseDrawing();
        for (ApiClass cls :
             {ApiClass::kLine, ApiClass::kCircle, ApiClass::kArc, ApiClass::kQuadrangle,
              ApiClass::kQuadrangleVariant, ApiClass::kShape, ApiClass::kViewport, ApiClass::kOleFrame}) {
            ObjectFactoryMakerInstall(cls, nullptr);
        }
        StopObjectModel();
    }

    // Makes a text style record that counts as a shape file. The flag is the only difference from
    // the plain style, and it is what lets the name search consider the style at all. The new
    // record goes to AddRecord, which puts it in the table.
    static ApiTextStyleRecord* ShapeFileStyle() {
        auto* record = new ApiTextStyleRecord();
        static_cast<TextStyleRecordImpl*>(TableRecordImplOf(record))->flags[0] = 1;
        return record;
    }
    // A new entity of the public class in the drawing (open for write) on layer 0, continuous linetype.
    template <typename Public, typename Impl>
    Impl* InDrawing(Public** outObject) {
        // The public object and its implementation come as a pair: tests keep the first for
        // closing and erasing, and the second for the fields. The object stays open after this
        // call, so each test has to close it itself.
        auto* object = new Public();
        auto* impl = static_cast<Impl*>(ObjectImpl(object));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        ObjectId id = kNullObjectId;
        // An EXPECT rather than an ASSERT, because this function returns a value and a fatal
        // assertion can only be used in a function returning void. A failure is therefore
        // reported, but the test runs on.
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, object));
        *outObject = object;
        return impl;
    }
    // Starts from the null id, so that the result is a defined value even if the call below writes
    // nothing.
    static ObjectId IdOf(const ApiObject* object) {
        ObjectId id = kNullObjectId;
        DbObjectGetId(object, &id);
        return id;
    }
    // Answers the erased flag of a record. The record is opened with the last argument 1, which
    // admits erased objects; with 0 the open itself would get in the way of the answer. It is
    // closed again before returning, so that the next erase can open it for write.
    static int RecordErased(ObjectId id) {
        ApiObject* record = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&record, id, kOpenForRead, 1));
        const int erased = DbObjectIsErased(record);
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return erased;
    }
    // An item whose record has the given total size (the record of an empty item + blob).
    static ContainerItem* ItemOfSize(ObjectId entityId, std::size_t total) {
        // The total must be at least kEmptyRecordSize, since the subtraction is unsigned and would
        // wrap to a huge size. The empty record takes 142 bytes, 106 for the placement and 36 for
        // the client part, so a total of 150 leaves a blob of 8 bytes.
        std::vector<std::uint8_t> blob(total - kEmptyRecordSize);
        // Steps of 7 give different values for up to 256 bytes in a row, so a lost, doubled or
        // swapped byte shows up in a comparison.
        for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return ContainerItemCreate(entityId, blob.data(), blob.size(), Point3(1, 2, 0), Point3(4, 6, 0));
    }

    ObjectId plainStyle_ = kNullObjectId;
    ObjectId brokenStyle_ = kNullObjectId;
    ObjectId shapeStyle_ = kNullObjectId;
    // Indexed by viewport number: viewportRecords_[2] is the record a viewport links to after its
    // number is set to 2.
    std::vector<ObjectId> viewportRecords_;
    ShapeFontServices oldFonts_;
    ViewportStatusHook oldStatus_ = nullptr;
    ViewportEraseDisplayHook oldDisplay_ = nullptr;
};

using SheetEntityExtents = SheetWorld;
using SheetEntityQuad = SheetWorld;
using SheetEntityTagged = SheetWorld;
using SheetEntityShape = SheetWorld;
using SheetEntityViewport = SheetWorld;
using SheetEntityFrame = SheetWorld;
using SheetEntityDeathTest = SheetWorld;

// Asks every entity class for its extents through the common base. The expected boxes are worked
// out by hand from the fields set here, so a change in how a class uses its thickness, normal or
// size shows in the named case.
TEST_F(SheetEntityExtents, EachClassGivesItsBox) {
    ApiQuadrangle* quad = nullptr;
    EntityQuadImpl* q = InDrawing<ApiQuadrangle, EntityQuadImpl>(&quad);
    q->QuadSetCorner(0, Point3(0, 0, 1));
    q->QuadSetCorner(1, Point3(2, 0, 1));
    q->QuadSetCorner(2, Point3(2, 3, 1));
    q->QuadSetCorner(3, Point3(-1, 3, 1));
    // The thickness runs along the normal from the shared elevation: corners at z 1 and a
    // thickness of 3 give a box from z 1 to z 4.
    q->QuadSetThickness(3);
    ApiQuadrangle* tilted = nullptr;
    EntityQuadImpl* t = InDrawing<ApiQuadrangle, EntityQuadImpl>(&tilted);
    // The corners are (i, i, 2) for i from 0 to 3. With the normal below, each becomes (-i, i,
    // -2), which gives the box from (-3, 0, -2) to (0, 3, -2).
    for (std::uint16_t i = 0; i < 4; ++i) t->QuadSetCorner(i, Point3(i, i, 2));
    t->QuadSetNormal(Vector3(0, 0, -1));  // the arbitrary axes of -z: x to -x, z to -z
    ApiShape* shape = nullptr;
    EntityShapeImpl* s = InDrawing<ApiShape, EntityShapeImpl>(&shape);
    // The box starts at the position and grows by the width factor in x, the size in y and the
    // thickness in z: 1 + 2 = 3, 2 + 3 = 5 and 0 + 0.5 = 0.5. The size does not scale the width.
    s->ShapeSetPosition(Point3(1, 2, 0));
    s->ShapeSetSize(3);
    s->ShapeSetWidthFactor(2);
    s->ShapeSetThickness(0.5);
    ApiViewport* viewport = nullptr;
    EntityViewportImpl* v = InDrawing<ApiViewport, EntityViewportImpl>(&viewport);
    v->ViewportSetWidth(4);
    v->ViewportSetHeight(2);
    v->ViewportSetCentre(Point3(5, 5, 0));
    // Setting a corner moves the viewport and keeps its size, so width and height have to be set
    // before it. With 4 by 2 and the first corner at (1, 1), the centre goes from (5, 5) to (3, 2)
    // and the opposite corner is (5, 3).
    v->ViewportSetFirstCorner(Point3(1, 1, 0));
    ApiOleFrame* frame = nullptr;
    EntityOleFrameImpl* f = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&frame);
    f->OleFrameSetItem(ContainerItemCreate(IdOf(frame), nullptr, 0, Point3(-1, -2, 0), Point3(3, 4, 0)));

    struct Case {
        const char* name;
        EntityImpl* entity;
        Point3 low;
        Point3 high;
    };
    const Case cases[] = {
        {"quad, elevation 1, thickness 3", q, {-1, 0, 1}, {2, 3, 4}},
        {"quad under -z", t, {-3, 0, -2}, {0, 3, -2}},
        // The width vector is the width factor alone (2), the height the size (3).
        {"shape, thickness 0.5", s, {1, 2, 0}, {3, 5, 0.5}},
        {"viewport 4 x 2 moved to the corner (1, 1)", v, {1, 1, 0}, {5, 3, 0}},
        {"frame", f, {-1, -2, 0}, {3, 4, 0}},
    };
    for (const Case& c : cases) {
        // GetExtents widens the box it is given rather than replacing it. Each case therefore
        // starts from the empty box, or the box of the case before would leak into this one.
        Point3 box[2] = {Point3(kEntityBoxEmptyLow, kEntityBoxEmptyLow, kEntityBoxEmptyLow),
                         Point3(kEntityBoxEmptyHigh, kEntityBoxEmptyHigh, kEntityBoxEmptyHigh)};
        ASSERT_EQ(kStatusOk, c.entity->GetExtents(box)) << c.name;
        SCOPED_TRACE(c.name);
        ExpectPoint(c.low, box[0]);
        ExpectPoint(c.high, box[1]);
    }
    // The viewport kept its size; a frame without an item leaves the box alone.
    EXPECT_EQ(4.0, v->ViewportGetWidth());
    EXPECT_EQ(2.0, v->ViewportGetHeight());
    ExpectPoint(Point3(3, 2, 0), v->ViewportGetCentre());
    f->OleFrameSetItem(nullptr);
    // A box that already has content shows the difference between leaving it alone and resetting
    // it: the frame has no item now, so the call must succeed and (7, 7, 7) to (8, 8, 8) must come
    // back unchanged.
    Point3 box[2] = {Point3(7, 7, 7), Point3(8, 8, 8)};
    EXPECT_EQ(kStatusOk, f->GetExtents(box));
    ExpectPoint(Point3(7, 7, 7), box[0]);
    ExpectPoint(Point3(8, 8, 8), box[1]);
    for (ApiObject* object : std::vector<ApiObject*>{quad, tilted, shape, viewport, frame})
        ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// The quad keeps x and y for each corner but a single elevation, so the z of whichever corner was
// set last becomes the z of all four.
TEST_F(SheetEntityQuad, CornersShareOneElevation) {
    ApiQuadrangle* quad = nullptr;
    EntityQuadImpl* q = InDrawing<ApiQuadrangle, EntityQuadImpl>(&quad);
    q->QuadSetCorner(0, Point3(9, 9, 1));
    // Corner 0 was set with z 1. This call sets z 5, and the loop below must read 5 from every
    // corner, including corner 0 and the two that were never set.
    EXPECT_EQ(1, q->QuadSetCorner(2, Point3(1, 2, 5)));
    for (std::uint16_t i = 0; i < 4; ++i) {
        Point3 p;
        ASSERT_EQ(1, q->QuadGetCorner(i, &p));
        EXPECT_EQ(5.0, p.z) << i;
    }
    Point3 p;
    q->QuadGetCorner(2, &p);
    ExpectPoint(Point3(1, 2, 5), p, 0);
    // An index above 3 names no corner and changes nothing.
    Point3 untouched(-7, -7, -7);
    EXPECT_EQ(0, q->QuadGetCorner(4, &untouched));
    ExpectPoint(Point3(-7, -7, -7), untouched, 0);
    // The elevation must stay at 5 and not become 99, which proves that the index is checked
    // before anything is stored.
    EXPECT_EQ(0, q->QuadSetCorner(4, Point3(0, 0, 99)));
    EXPECT_EQ(5.0, q->ElevationField());
    // The public quadrangle reaches the same setters.
    EXPECT_EQ(kStatusOk, ApiQuadrangleSetPointAt(quad, 3, Point3(4, 4, 6)));
    EXPECT_NE(kStatusOk, ApiQuadrangleSetPointAt(quad, 4, Point3(4, 4, 6)));
    // The new normal does not recompute the corners: corner 0 still reads x 9 and y 9. Its z is 6
    // because the call for corner 3 above moved the shared elevation.
    EXPECT_EQ(kStatusOk, ApiQuadrangleSetNormal(quad, Vector3(1, 0, 0)));
    q->QuadGetCorner(0, &p);
    ExpectPoint(Point3(9, 9, 6), p, 0);
    EXPECT_EQ(1.0, q->QuadGetNormal().x);
    ASSERT_EQ(kStatusOk, ObjectClose(quad));
}

// Writes a quad of the variant class and reads it into one of the base class, once for the memory
// filer and once for the file filer. This works only while both classes keep exactly the same
// binary layout.
TEST_F(SheetEntityQuad, BinaryRoundTripsAndTheVariantFilesAsItsBase) {
    for (FilerKind kind : {kFilerKindMemory, kFilerKindFile}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ApiQuadrangleVariant* quad = nullptr;
        auto* q = InDrawing<ApiQuadrangleVariant, EntityQuadVariantImpl>(&quad);
        // The index is promoted to int before the minus sign applies, so the y values really are
        // 0, -1, -2 and -3 and do not wrap as unsigned 16-bit numbers would.
        for (std::uint16_t i = 0; i < 4; ++i) q->QuadSetCorner(i, Point3(i, -i, 2.5));
        q->QuadSetThickness(-1.5);
        q->QuadSetNormal(Vector3(0, 1, 0));
        KindFiler filer(kind);
        ASSERT_EQ(kStatusOk, q->WriteBinary(&filer));
        ApiQuadrangle* back = nullptr;
        EntityQuadImpl* b = InDrawing<ApiQuadrangle, EntityQuadImpl>(&back);
        ASSERT_EQ(kStatusOk, b->ReadBinary(&filer));
        // The reader must stop exactly at the end of what was written. A field read too few or too
        // many would otherwise go unnoticed here and shift every object that follows in a drawing.
        EXPECT_EQ(filer.bytes.size(), filer.position);
        for (std::uint16_t i = 0; i < 4; ++i) {
            Point3 p;
            b->QuadGetCorner(i, &p);
            ExpectPoint(Point3(i, -static_cast<double>(i), 2.5), p, 0);
        }
        EXPECT_EQ(-1.5, b->QuadGetThickness());
        EXPECT_EQ(1.0, b->QuadGetNormal().y);
        // Both kinds write the same tagged record, marker included.
        for (int variant : {0, 1}) {
            // The variant chooses between the two tagged filers. The original and its copy are
            // recorded on the same one, because the two filers differ in the codes they write.
            GroupRecorder a(variant);
            GroupRecorder c(variant);
            ASSERT_EQ(kStatusOk, q->WriteGroupCodes(&a));
            ASSERT_EQ(kStatusOk, b->WriteGroupCodes(&c));
            EXPECT_EQ(Codes(a.After(kQuadSubclassMarker)), Codes(c.After(kQuadSubclassMarker)));
            EXPECT_FALSE(a.After(kQuadSubclassMarker).empty());
        }
        KindFiler cut(kind);
        ASSERT_EQ(kStatusOk, q->WriteBinary(&cut));
        // Removes the last four bytes, so the record ends too early. The read has to report that
        // instead of passing a half-filled quad off as good.
        cut.bytes.resize(cut.bytes.size() - 4);
        EXPECT_NE(kStatusOk, b->ReadBinary(&cut));
        ASSERT_EQ(kStatusOk, ObjectClose(quad));
        ASSERT_EQ(kStatusOk, ObjectClose(back));
    }
}

// Fixes the exact order of group codes each class writes after its own subclass marker. On filer 0
// a value at its default is left out, while filer 1 writes it all the same: a flat quad with the
// default normal gives 10 to 13 on the first, and 39 and 210 as well on the second.
TEST_F(SheetEntityTagged, GoldenRecordsOnBothFilers) {
    ApiQuadrangle* quad = nullptr;
    EntityQuadImpl* q = InDrawing<ApiQuadrangle, EntityQuadImpl>(&quad);
    q->QuadSetCorner(1, Point3(1, 0, 2));
    ApiShape* shape = nullptr;
    EntityShapeImpl* s = InDrawing<ApiShape, EntityShapeImpl>(&shape);
    s->SetStyleIdField(plainStyle_);
    // The plain font holds only number 1, so number 3 has no name there and the shape must be
    // written with its number under code 70 instead of its name under code 2.
    s->SetShapeNumberField(3);
    ApiViewport* viewport = nullptr;
    EntityViewportImpl* v = InDrawing<ApiViewport, EntityViewportImpl>(&viewport);
    ApiViewport* sheet = nullptr;
    EntityViewportImpl* p = InDrawing<ApiViewport, EntityViewportImpl>(&sheet);
    // The paper owner is what makes this viewport write code 68 on filer 0. The viewport v keeps
    // the model space it was created in and leaves the code out.
    EntitySetOwnerId(p, paper_);
    p->SetLinkField(viewportRecords_[2]);
    ApiOleFrame* frame = nullptr;
    EntityOleFrameImpl* f = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&frame);
    ApiOleFrame* empty = nullptr;
    EntityOleFrameImpl* e = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&empty);
    // 150 bytes are cut into chunks of 32: four full ones make 128 and a fifth holds the remaining
    // 22, hence five codes 310 in the expected list.
    ContainerItem* item = ItemOfSize(IdOf(frame), 150);
    f->OleFrameSetItem(item);

    struct Case {
        const char* name;
        EntityImpl* entity;
        int variant;
        const char* marker;
        std::vector<int> codes;
        // Alters the entity just before its case is written. The changes stay in force, so the
        // order of the table matters: the quad and shape cases that expect new entities have to
        // come before the ones that set a thickness or a style.
        std::function<void()> change;
    };
    const Case cases[] = {
        {"quad", q, 0, kQuadSubclassMarker, {10, 11, 12, 13}, [] {}},
        {"quad, variant", q, 1, kQuadSubclassMarker, {10, 11, 12, 13, 39, 210}, [] {}},
        {"quad, tiny thickness",
         q,
         0,
         kQuadSubclassMarker,
         {10, 11, 12, 13},
         [q] { q->QuadSetThickness(-1e-12); }},
        {"quad, thickness",
         q,
         0,
         kQuadSubclassMarker,
         {10, 11, 12, 13, 39},
         [q] { q->QuadSetThickness(-2); }},
        // A new shape's width factor is 0: written; the number stands for a name the plain font lacks.
        {"new shape", s, 0, kShapeSubclassMarker, {10, 40, 70, 41}, [] {}},
        {"shape, variant", s, 1, kShapeSubclassMarker, {10, 40, 70, 50, 41, 51, 210}, [] {}},
        {"shape, thickness, width 1, named",
         s,
         0,
         kShapeSubclassMarker,
         {39, 10, 40, 2},
         [s, this] {
             s->ShapeSetThickness(0.5);
             // A width factor of 1 is the default of the tagged form, so code 41 disappears here.
             // The 0 of a new shape is not that default, which is why the earlier cases do list
             // 41.
             s->ShapeSetWidthFactor(1);
             s->SetStyleIdField(shapeStyle_);
             s->SetShapeNumberField(5);
         }},
        {"viewport in model space", v, 0, kViewportEntitySubclassMarker, {10, 40, 41, 69}, [] {}},
        {"viewport, variant", v, 1, kViewportEntitySubclassMarker, {10, 40, 41, 68, 69}, [] {}},
        {"viewport in paper space", p, 0, kViewportEntitySubclassMarker, {10, 40, 41, 68, 69}, [] {}},
        {"frame of 150 bytes", f, 0, kOleFrameSubclassMarker, {70, 90, 310, 310, 310, 310, 310, 1}, [] {}},
        {"frame, variant", f, 1, kOleFrameSubclassMarker, {70, 91, 1}, [] {}},
        {"frame without item", e, 0, kOleFrameSubclassMarker, {70, 90}, [] {}},
        {"frame without item, variant", e, 1, kOleFrameSubclassMarker, {70, 91, 1}, [] {}},
    };
    for (const Case& c : cases) {
        c.change();
        GroupRecorder filer(c.variant);
        ASSERT_EQ(kStatusOk, c.entity->WriteGroupCodes(&filer)) << c.name;
        // The common entity part has to be there too. Comparing only the codes after the class
        // marker would not notice if it were missing.
        ASSERT_FALSE(filer.After(kEntitySubclassMarker).empty()) << c.name;
        EXPECT_EQ(c.codes, Codes(filer.After(c.marker))) << c.name;
    }
    // Values: the new shape's 41 is 0; the named shape writes its name; the viewport numbers and statuses;
    // the frame's length, chunk sizes and bytes, and the item number on the variant filer.
    GroupRecorder named(0);
    s->WriteGroupCodes(&named);
    EXPECT_EQ("CIRCLE", named.After(kShapeSubclassMarker)[3].text);
    // The number is still 5 from the last shape case, and the plain font does not know it. The
    // same position that held the name CIRCLE now holds code 70 with the value 5.
    s->SetStyleIdField(plainStyle_);
    GroupRecorder plain(0);
    s->WriteGroupCodes(&plain);
    EXPECT_EQ(5, plain.After(kShapeSubclassMarker)[3].value);
    GroupRecorder paperOut(0);
    p->WriteGroupCodes(&paperOut);
    const std::vector<GroupItem> pv = paperOut.After(kViewportEntitySubclassMarker);
    // Positions 3 and 4 are codes 68 and 69: the status from the fake hook, 2 + 40 = 42, and then
    // the viewport number from the linked record.
    EXPECT_EQ(42, pv[3].value);
    EXPECT_EQ(2, pv[4].value);
    GroupRecorder frameOut(0);
    f->WriteGroupCodes(&frameOut);
    const std::vector<GroupItem> fv = frameOut.After(kOleFrameSubclassMarker);
    EXPECT_EQ(1, fv[0].value);
    EXPECT_EQ(150, fv[1].value);
    // Positions 0 and 1 are codes 70 and 90, the chunks fill 2 to 6, and the closing text stands
    // at 7.
    for (int i = 2; i < 6; ++i) EXPECT_EQ(32u, fv[i].bytes.size());
    EXPECT_EQ(22u, fv[6].bytes.size());
    EXPECT_EQ(kOleFrameEndText, fv[7].text);
    GroupRecorder frameVariant(1);
    f->WriteGroupCodes(&frameVariant);
    EXPECT_EQ(static_cast<int>(item->number), frameVariant.After(kOleFrameSubclassMarker)[1].value);
    // A shape whose style cannot be opened answers the open's failure before 2/70.
    s->SetStyleIdField(kNullObjectId);
    GroupRecorder failed(0);
    EXPECT_NE(kStatusOk, s->WriteGroupCodes(&failed));
    EXPECT_EQ((std::vector<int>{39, 10, 40}), Codes(failed.After(kShapeSubclassMarker)));
    for (ApiObject* object : std::vector<ApiObject*>{quad, shape, viewport, sheet, frame, empty})
        ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// Covers the search in both directions: from a name to a number and style across the drawing's
// text styles, and from a number and style back to a name. Both go through the fake fonts and work
// only for a shape in the current drawing.
TEST_F(SheetEntityShape, NamesAreFoundAcrossShapeFileStyles) {
    ApiShape* shape = nullptr;
    EntityShapeImpl* s = InDrawing<ApiShape, EntityShapeImpl>(&shape);
    // No style yet: no name.
    EXPECT_EQ(nullptr, s->ShapeGetName());
    // "box" is upper-cased; the broken style (position 1) is passed over, the plain style is no shape file.
    EXPECT_EQ(kStatusOk, s->ShapeSetName("box"));
    EXPECT_EQ(7, s->ShapeNumberField());
    EXPECT_EQ(shapeStyle_, s->StyleIdField());
    // The name comes back as memory of its own that the caller has to release with MemFree. No
    // name is a null pointer, so it is checked before the comparison.
    char* name = s->ShapeGetName();
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("BOX", name);
    MemFree(name);
    // Shape numbers start from 1 at the least; empty names never match; unknown names give 128.
    EXPECT_EQ(kStatusIdNotInTable, s->ShapeSetName("zero"));
    EXPECT_EQ(kStatusIdNotInTable, s->ShapeSetName(""));
    // BOXES begins with the name BOX, so a comparison that stopped at the shorter length would
    // wrongly match number 7.
    EXPECT_EQ(kStatusIdNotInTable, s->ShapeSetName("BOXES"));
    // A failed search must leave the shape as it was: the number found for "box" is still there
    // after three refusals.
    EXPECT_EQ(7, s->ShapeNumberField());
    // A number the font does not hold has no name.
    s->SetShapeNumberField(8);
    EXPECT_EQ(nullptr, s->ShapeGetName());
    // An entity of another database than the current drawing: 35, and no name.
    s->SetShapeNumberField(7);
    // With no current database the shape belongs to some other drawing. Its name can't be looked
    // up, yet writing must still succeed: it falls back on code 70, the same form as for a font
    // that lacks the number.
    CurrentDatabaseWrapperSet(nullptr);
    EXPECT_EQ(kStatusOtherDatabase, s->ShapeSetName("box"));
    EXPECT_EQ(nullptr, s->ShapeGetName());
    GroupRecorder out(0);
    ASSERT_EQ(kStatusOk, s->WriteGroupCodes(&out));
    EXPECT_EQ((std::vector<int>{10, 40, 70, 41}), Codes(out.After(kShapeSubclassMarker)));
    CurrentDatabaseWrapperSet(database_);
    // Binary round trip of every field.
    s->ShapeSetPosition(Point3(1, 2, 3));
    s->ShapeSetSize(4);
    s->ShapeSetRotation(0.5);
    s->ShapeSetWidthFactor(0.75);
    s->ShapeSetOblique(0.25);
    s->ShapeSetThickness(-2);
    s->ShapeSetNormal(Vector3(1, 0, 0));
    // The values above differ from each other, so two fields swapped between writer and reader
    // can't cancel out.
    KindFiler filer(kFilerKindMemory);
    ASSERT_EQ(kStatusOk, s->WriteBinary(&filer));
    ApiShape* copy = nullptr;
    EntityShapeImpl* b = InDrawing<ApiShape, EntityShapeImpl>(&copy);
    ASSERT_EQ(kStatusOk, b->ReadBinary(&filer));
    EXPECT_EQ(filer.bytes.size(), filer.position);
    ExpectPoint(Point3(1, 2, 3), b->ShapeGetPosition(), 0);
    EXPECT_EQ(4.0, b->ShapeGetSize());
    EXPECT_EQ(0.5, b->ShapeGetRotation());
    EXPECT_EQ(0.75, b->ShapeGetWidthFactor());
    EXPECT_EQ(0.25, b->ShapeGetOblique());
    EXPECT_EQ(-2.0, b->ShapeGetThickness());
    EXPECT_EQ(1.0, b->ShapeGetNormal().x);
    EXPECT_EQ(7, b->ShapeNumberField());
    EXPECT_EQ(shapeStyle_, b->StyleIdField());
    ASSERT_EQ(kStatusOk, ObjectClose(shape));
    ASSERT_EQ(kStatusOk, ObjectClose(copy));
}

// Writes a shape, feeds the recorded items to a new one and compares all fields, then gives the
// reader hand-made items. On the way the name under code 2 has to be turned back into a number and
// a style by searching the loaded fonts.
TEST_F(SheetEntityShape, TheTaggedFormReadsBackItsDefaultsAndTurnsTheNameIntoNumberAndStyle) {
    // A named shape written on the exchange filer (no 50, 51, 41 or 210: all at their defaults) and one
    // with every value.
    ApiShape* plain = nullptr;
    EntityShapeImpl* p = InDrawing<ApiShape, EntityShapeImpl>(&plain);
    p->ShapeSetPosition(Point3(1, 2, 3));
    p->ShapeSetSize(2);
    p->ShapeSetWidthFactor(1);
    p->SetStyleIdField(shapeStyle_);
    p->SetShapeNumberField(5);
    ApiShape* full = nullptr;
    EntityShapeImpl* f = InDrawing<ApiShape, EntityShapeImpl>(&full);
    f->ShapeSetPosition(Point3(-4, 5, 0));
    f->ShapeSetSize(0.5);
    f->ShapeSetRotation(0.25);
    f->ShapeSetWidthFactor(0.75);
    f->ShapeSetOblique(-0.125);
    f->ShapeSetThickness(3);
    f->ShapeSetNormal(Vector3(0, -0.6, 0.8));
    f->SetStyleIdField(shapeStyle_);
    f->SetShapeNumberField(7);
    for (EntityShapeImpl* source : {p, f}) {
        GroupRecorder out(0);
        ASSERT_EQ(kStatusOk, source->WriteGroupCodes(&out));
        // The recorder's From keeps the shape marker itself, so only the entity marker has to be
        // put in front. After leaves its marker out, and the tests that use it add both markers by
        // hand.
        std::vector<GroupItem> items = {T(kGroupCodeSubclass, kEntitySubclassMarker)};
        for (const GroupItem& item : out.From(kShapeSubclassMarker)) items.push_back(item);
        ApiShape* shape = nullptr;
        EntityShapeImpl* s = InDrawing<ApiShape, EntityShapeImpl>(&shape);
        GroupServer in(items);
        ASSERT_EQ(kStatusOk, s->ReadGroupCodes(&in));
        EXPECT_EQ(source->ShapeNumberField(), s->ShapeNumberField());
        EXPECT_EQ(shapeStyle_, s->StyleIdField());
        ExpectPoint(source->ShapeGetPosition(), s->ShapeGetPosition(), 0);
        EXPECT_EQ(source->ShapeGetSize(), s->ShapeGetSize());
        EXPECT_EQ(source->ShapeGetRotation(), s->ShapeGetRotation());
        // For the first shape the factor of 1 was not written, and a newly made shape holds 0. The
        // reader therefore has to supply the 1 itself when code 41 is missing.
        EXPECT_EQ(source->ShapeGetWidthFactor(), s->ShapeGetWidthFactor());
        EXPECT_EQ(source->ShapeGetOblique(), s->ShapeGetOblique());
        EXPECT_EQ(source->ShapeGetThickness(), s->ShapeGetThickness());
        const Vector3 normal = s->ShapeGetNormal();
        ExpectPoint(Point3(source->ShapeGetNormal().x, source->ShapeGetNormal().y, source->ShapeGetNormal().z),
                    Point3(normal.x, normal.y, normal.z), 0);
        ASSERT_EQ(kStatusOk, ObjectClose(shape));
    }

    struct Case {
        const char* name;
        std::vector<GroupItem> items;
        bool read;       // the read succeeds
        int number;      // then the shape's number and style
        bool styled;
    };
    const Case cases[] = {
        // BROKEN (its fonts fail) would hold BOX too: the loaded SYMBOLS holds it as number 7.
        {"a name of a loaded font", {T(2, "BOX")}, true, 7, true},
        // The name is looked up as written, not upper-cased.
        {"a name in another case", {T(2, "box")}, false, 0, false},
        {"a name no font holds", {T(2, "BOXES")}, false, 0, false},
        {"an empty name", {T(2, "")}, false, 0, false},
        // A shape stored by number (its style's font had no name for it) keeps the number without a style.
        {"a number alone", {I(70, 8)}, true, 8, false},
        {"a name after a number", {I(70, 8), T(2, "CIRCLE")}, true, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case shares this beginning, with a position and a size but no width factor. The
        // cases that succeed can therefore check that the factor reads as 1.
        std::vector<GroupItem> items = {T(kGroupCodeSubclass, kEntitySubclassMarker),
                                        T(kGroupCodeSubclass, kShapeSubclassMarker),
                                        group_filers_test::P(10, 1, 1, 0), group_filers_test::R(40, 1)};
        items.insert(items.end(), c.items.begin(), c.items.end());
        ApiShape* shape = nullptr;
        EntityShapeImpl* s = InDrawing<ApiShape, EntityShapeImpl>(&shape);
        GroupServer in(items);
        const int status = s->ReadGroupCodes(&in);
        if (c.read) {
            EXPECT_EQ(kStatusOk, status);
            EXPECT_EQ(c.number, s->ShapeNumberField());
            // A shape known only by its number gets no style. When a name follows the number, the
            // name wins: 8 is replaced by 5 and the style is filled in.
            EXPECT_EQ(c.styled ? shapeStyle_ : kNullObjectId, s->StyleIdField());
            EXPECT_EQ(1.0, s->ShapeGetWidthFactor());
        } else {
            // Refused with a message naming the shape.
            EXPECT_NE(kStatusOk, status);
            const std::string message = in.MessageText() ? in.MessageText() : "";
            // Takes the name from the first item of the case, so a case that expects a refusal has
            // to list its name first. The message pointer may be null, and the line above turns
            // that into an empty string.
            EXPECT_NE(std::string::npos, message.find(c.items[0].text + " ")) << message;
        }
        ASSERT_EQ(kStatusOk, ObjectClose(shape));
    }
    for (ApiObject* object : std::vector<ApiObject*>{plain, full}) ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// A viewport does not store its number: it stores a link to a record and derives the number from
// it. Its corners are derived likewise, from the centre, width and height.
TEST_F(SheetEntityViewport, NumbersCornersAndPlaceholders) {
    ApiViewport* viewport = nullptr;
    EntityViewportImpl* v = InDrawing<ApiViewport, EntityViewportImpl>(&viewport);
    EXPECT_EQ(kViewportDefaultSize, v->ViewportGetWidth());
    EXPECT_EQ(0, v->ViewportGetNumber());
    EXPECT_EQ(kStatusOk, v->ViewportSetNumber(2));
    EXPECT_EQ(viewportRecords_[2], v->LinkField());
    EXPECT_EQ(2, v->ViewportGetNumber());
    // There is no record for number 9. The call still answers with a good status, but the link is
    // cleared instead of staying on record 2.
    EXPECT_EQ(kStatusOk, v->ViewportSetNumber(9));
    EXPECT_EQ(kNullObjectId, v->LinkField());
    v->ViewportSetWidth(4);
    v->ViewportSetHeight(2);
    // The given corner is the far one, so the centre becomes (10 - 2, 10 - 1) = (8, 9) and the
    // first corner (6, 8). The z of 3 is not taken over: both corners answer kViewportDefaultSize
    // for z.
    v->ViewportSetSecondCorner(Point3(10, 10, 3));
    Point3 first;
    Point3 second;
    v->ViewportGetFirstCorner(&first);
    v->ViewportGetSecondCorner(&second);
    ExpectPoint(Point3(6, 8, kViewportDefaultSize), first, 0);
    ExpectPoint(Point3(10, 10, kViewportDefaultSize), second, 0);
    // The view parameters store nothing.
    v->ViewportSetViewTarget(Point3(1, 2, 3));
    v->ViewportSetViewDirection(Vector3(1, 0, 0));
    v->ViewportSetLensLength(50);
    v->ViewportSetGridOn(1);
    v->ViewportSetSnapIsoPair(2);
    v->ViewportSetTwistAngle(1);
    v->ViewportSetGridSpacing(Vector3(1, 1, 1));
    v->ViewportSetViewState(3);
    // These getters give the same answers as for a viewport on which none of the setters was
    // called. A maintainer who gives one of the pairs real storage has to change the expectation
    // here with it.
    ExpectPoint(Point3(), v->ViewportGetViewTarget(), 0);
    EXPECT_EQ(0.0, v->ViewportGetViewDirection().x);
    EXPECT_EQ(kViewportDefaultSize, v->ViewportGetLensLength());
    EXPECT_EQ(0, v->ViewportGetGridOn());
    EXPECT_EQ(0, v->ViewportGetSnapIsoPair());
    EXPECT_EQ(kViewportDefaultSize, v->ViewportGetTwistAngle());
    EXPECT_EQ(0.0, v->ViewportGetGridSpacing().z);
    EXPECT_EQ(0, v->ViewportGetViewState());
    // Binary round trip.
    v->ViewportSetNumber(1);
    KindFiler filer(kFilerKindFile);
    ASSERT_EQ(kStatusOk, v->WriteBinary(&filer));
    ApiViewport* copy = nullptr;
    EntityViewportImpl* b = InDrawing<ApiViewport, EntityViewportImpl>(&copy);
    ASSERT_EQ(kStatusOk, b->ReadBinary(&filer));
    EXPECT_EQ(filer.bytes.size(), filer.position);
    ExpectPoint(Point3(8, 9, 0), b->ViewportGetCentre(), 0);
    EXPECT_EQ(4.0, b->ViewportGetWidth());
    EXPECT_EQ(2.0, b->ViewportGetHeight());
    EXPECT_EQ(1, b->ViewportGetNumber());
    ASSERT_EQ(kStatusOk, ObjectClose(viewport));
    ASSERT_EQ(kStatusOk, ObjectClose(copy));
}

// Read by the hook below, which is a plain function without a context, and therefore kept at file
// scope.
int g_paperActive = 0;
int PaperActive() {
    return g_paperActive;
}

// A viewport entity without a node is in paper space exactly when the paper layout is the active space.
TEST_F(SheetEntityViewport, WithoutANodeTheActiveSpaceDecidesCode68) {
    const PaperSpaceActiveHook oldPaper = PaperSpaceActiveHookSet(&PaperActive);
    // This viewport is never added to the database, so it has no node and no owner to tell its
    // space. For the same reason it is deleted at the end rather than closed, and its layer and
    // linetype are set by hand.
    auto* loose = new ApiViewport();
    auto* v = static_cast<EntityViewportImpl*>(ObjectImpl(loose));
    v->SetLayerField(layer_);
    EntityStoreLinetype(v, continuous_);
    for (int paper : {0, 1}) {
        g_paperActive = paper;
        GroupRecorder out(0);
        ASSERT_EQ(kStatusOk, v->WriteGroupCodes(&out)) << paper;
        const std::vector<int> want =
            paper ? std::vector<int>{10, 40, 41, 68, 69} : std::vector<int>{10, 40, 41, 69};
        EXPECT_EQ(want, Codes(out.After(kViewportEntitySubclassMarker))) << paper;
    }
    delete loose;
    PaperSpaceActiveHookSet(oldPaper);
}

// Erasing a numbered viewport must erase its record in the viewport number table, and bringing the
// viewport back must bring the record back, whether by undo or by a plain unerase.
TEST_F(SheetEntityViewport, RecordFollowsEraseUneraseAndUndo) {
    ApiViewport* viewport = nullptr;
    EntityViewportImpl* v = InDrawing<ApiViewport, EntityViewportImpl>(&viewport);
    v->ViewportSetNumber(1);
    ApiViewport* unnumbered = nullptr;
    EntityViewportImpl* u = InDrawing<ApiViewport, EntityViewportImpl>(&unnumbered);
    u->SetLinkField(viewportRecords_[0]);  // number 0: no record or display is touched
    const ObjectId id = IdOf(viewport);
    const ObjectId uid = IdOf(unnumbered);
    // Both are closed before the erases, because each step below opens its entity afresh and the
    // undo snapshot is taken at the close.
    ASSERT_EQ(kStatusOk, ObjectClose(viewport));
    ASSERT_EQ(kStatusOk, ObjectClose(unnumbered));

    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, uid, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(0, RecordErased(viewportRecords_[0]));
    EXPECT_EQ(0, g_displayCalls);

    // The list is global and nothing in the fixture empties it, while the check below counts its
    // entries exactly.
    g_snapshots.clear();
    const DbObjectAppendUndoHook oldAppend = DbObjectSetAppendUndoHook(&CaptureSnapshot);
    ObjectBase recorder;
    // The recorder is set only around this one erase, so the creation of the entities and the
    // erase of the unnumbered viewport above leave nothing in the list.
    db_->SetUndoRecorder(&recorder);
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // The record is changed by the erase of the entity alone: the test never opens it for write
    // itself.
    EXPECT_EQ(1, RecordErased(viewportRecords_[1]));
    EXPECT_EQ(1, g_displayCalls);
    EXPECT_EQ(1, g_displayNumber);
    // Both the entity and its record left an undo record.
    ASSERT_EQ(2u, g_snapshots.size());
    // The entity's snapshot comes first and the record's second. The replay below runs from the
    // end, so the record is restored before the entity that links to it.
    EXPECT_EQ(id, g_snapshots[0].first);
    EXPECT_EQ(viewportRecords_[1], g_snapshots[1].first);

    // Undo, newest first: both come back.
    db_->SetUndoRecorder(nullptr);
    for (auto it = g_snapshots.rbegin(); it != g_snapshots.rend(); ++it) {
        ASSERT_NO_FATAL_FAILURE(entity_test_undo::ReplaySnapshot(it->first, it->second));
    }
    EXPECT_EQ(0, RecordErased(viewportRecords_[1]));
    // Opened with erased objects admitted, so that a failed undo shows up in the flag checked
    // below rather than as a failed open.
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 1));
    EXPECT_EQ(0, DbObjectIsErased(object));
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    // A plain erase and unerase move the record along too.
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(1, RecordErased(viewportRecords_[1]));
    // The last argument has to be 1 here, because the entity is erased at this point and must
    // still be opened for write to be brought back.
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 1));
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(0, RecordErased(viewportRecords_[1]));
    DbObjectSetAppendUndoHook(oldAppend);
    SnapshotFilerCacheShutdown();
}

// The three kinds of filer treat the item differently: the file filer carries its bytes, the
// memory filer its number for a duplicate to be made from, and the undo filer the number to be
// used again as it is.
TEST_F(SheetEntityFrame, BinaryCopiesKeepTheirOwnItems) {
    ApiOleFrame* frame = nullptr;
    EntityOleFrameImpl* f = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&frame);
    ContainerItem* item = ItemOfSize(IdOf(frame), 150);
    // Number and blob are copied out now, because the item is released further down and its
    // pointer must not be followed after that.
    const std::uint32_t sourceNumber = item->number;
    const std::vector<std::uint8_t> blob = item->blob;
    f->OleFrameSetItem(item);

    // The drawing file carries the bytes: the frame read back binds an equal item of its own.
    KindFiler file(kFilerKindFile);
    ASSERT_EQ(kStatusOk, f->WriteBinary(&file));
    ApiOleFrame* read = nullptr;
    EntityOleFrameImpl* r = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&read);
    ASSERT_EQ(kStatusOk, r->ReadBinary(&file));
    EXPECT_EQ(file.bytes.size(), file.position);
    ContainerItem* readItem = r->OleFrameGetItem();
    ASSERT_NE(nullptr, readItem);
    EXPECT_NE(item, readItem);
    EXPECT_EQ(blob, readItem->blob);
    ExpectPoint(Point3(4, 6, 0), readItem->corners[1], 0);
    // The frame was read while its own drawing was the current one, so no update is pending. A
    // read into any other drawing sets this field.
    EXPECT_EQ(0, r->NeedsUpdateField());

    // A memory copy carries the number and binds a duplicate.
    KindFiler memory(kFilerKindMemory);
    ASSERT_EQ(kStatusOk, f->WriteBinary(&memory));
    ApiOleFrame* copy = nullptr;
    EntityOleFrameImpl* c = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&copy);
    ASSERT_EQ(kStatusOk, c->ReadBinary(&memory));
    ContainerItem* copyItem = c->OleFrameGetItem();
    ASSERT_NE(nullptr, copyItem);
    // A number of its own proves that the copy did not simply share the source's item. Two frames
    // on one item would lose it together as soon as one of them let go.
    EXPECT_NE(sourceNumber, copyItem->number);
    // Releasing the source's item and deleting the source leave the copy's item whole.
    f->OleFrameSetItem(nullptr);
    // The lookup goes by number because the item is gone: setting a null item releases the one
    // that was bound, it does not merely unlink it.
    EXPECT_EQ(nullptr, ContainerItemByNumber(sourceNumber));
    ASSERT_EQ(kStatusOk, ObjectClose(frame));
    EXPECT_EQ(blob, c->OleFrameGetItem()->blob);

    // Undo and paging read the number back as written.
    KindFiler undo(kFilerKindUndoSnapshot);
    ASSERT_EQ(kStatusOk, c->WriteBinary(&undo));
    ApiOleFrame* same = nullptr;
    EntityOleFrameImpl* s = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&same);
    ASSERT_EQ(kStatusOk, s->ReadBinary(&undo));
    // Both frames now name the same item. That is intended for this filer, since an undo record
    // describes the same entity again and not a copy of it.
    EXPECT_EQ(c->ItemNumberField(), s->ItemNumberField());

    // A drawing-file record that ends inside the bytes fails and binds nothing.
    KindFiler cut(kFilerKindFile);
    ASSERT_EQ(kStatusOk, r->WriteBinary(&cut));
    // The record ends with the blob of 150 - 142 = 8 bytes. Taking 5 away leaves 3 of them, so the
    // data ends within the blob and not between two fields.
    cut.bytes.resize(cut.bytes.size() - 5);
    ApiOleFrame* broken = nullptr;
    EntityOleFrameImpl* b = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&broken);
    EXPECT_NE(kStatusOk, b->ReadBinary(&cut));
    EXPECT_EQ(nullptr, b->OleFrameGetItem());
    // Erasing a frame hides its item; unerasing shows it again.
    ASSERT_EQ(kStatusOk, DbObjectErase(read, 1));
    EXPECT_EQ(1, readItem->erased);
    // Hiding an item counts as a change to the container document, so the document's flag is set
    // as well as the item's.
    EXPECT_EQ(1, ContainerDocumentGet()->modified);
    ASSERT_EQ(kStatusOk, DbObjectErase(read, 0));
    EXPECT_EQ(0, readItem->erased);
    for (ApiObject* object : std::vector<ApiObject*>{read, copy, same, broken})
        ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// The length under code 90 sizes a zeroed buffer, the chunks under 310 fill it in order, and code
// 1 turns it into an item. The cases here cover lengths and chunks that do not agree with each
// other.
TEST_F(SheetEntityFrame, TaggedReadTakesChunksThatFit) {
    ApiOleFrame* source = nullptr;
    EntityOleFrameImpl* src = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&source);
    src->OleFrameSetItem(ItemOfSize(IdOf(source), 150));
    GroupRecorder out(0);
    ASSERT_EQ(kStatusOk, src->WriteGroupCodes(&out));
    std::vector<GroupItem> items = {T(kGroupCodeSubclass, kEntitySubclassMarker),
                                    T(kGroupCodeSubclass, kOleFrameSubclassMarker)};
    for (const GroupItem& item : out.After(kOleFrameSubclassMarker)) items.push_back(item);

    ApiOleFrame* frame = nullptr;
    EntityOleFrameImpl* f = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&frame);
    GroupServer in(items);
    ASSERT_EQ(kStatusOk, f->ReadGroupCodes(&in));
    ASSERT_NE(nullptr, f->OleFrameGetItem());
    EXPECT_EQ(src->OleFrameGetItem()->blob, f->OleFrameGetItem()->blob);
    EXPECT_EQ(1, f->VersionField());

    struct Case {
        const char* name;
        std::vector<GroupItem> items;
    };
    const GroupItem marker[] = {T(kGroupCodeSubclass, kEntitySubclassMarker),
                                T(kGroupCodeSubclass, kOleFrameSubclassMarker)};
    // In each case the read itself succeeds and the frame just has no item, so a bad object does
    // not stop the rest of a drawing. In the first case 8 + 8 = 16 is more than the 10 declared:
    // the second chunk is dropped whole, not cut to the 2 bytes left.
    const Case cases[] = {
        // The second chunk does not fit behind the first: dropped; the zeroed rest makes no item.
        {"10 declared, chunks of 8 and 8",
         {I(70, 3), I(90, 10), C(310, std::vector<std::uint8_t>(8, 0xAB)),
          C(310, std::vector<std::uint8_t>(8, 0xCD)), T(1, "END")}},
        {"no length", {C(310, std::vector<std::uint8_t>(8, 1)), T(1, "END")}},
        {"negative length", {I(90, -5), T(1, "END")}},
    };
    for (const Case& c : cases) {
        ApiOleFrame* target = nullptr;
        EntityOleFrameImpl* t = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&target);
        std::vector<GroupItem> all(std::begin(marker), std::end(marker));
        all.insert(all.end(), c.items.begin(), c.items.end());
        GroupServer filer(all);
        EXPECT_EQ(kStatusOk, t->ReadGroupCodes(&filer)) << c.name;
        EXPECT_EQ(nullptr, t->OleFrameGetItem()) << c.name;
        ASSERT_EQ(kStatusOk, ObjectClose(target));
    }
    // A chunk that does not fit is dropped and the rest of the buffer stays zero: of an empty item's record
    // only the first 128 bytes arrive, so its size reads back with the high half of the width and the
    // whole height zero.
    ContainerItem* small = ContainerItemCreate(kNullObjectId, nullptr, 0, Point3(1, 2, 3), Point3(4, 5, 6));
    // The width starts at byte 126 of the record, after 106 bytes of placement, 12 of tag, version
    // and kind, and 8 of empty name lengths. The low byte comes first, so bytes 126 and 127 hold
    // 02 and 01 and the rest lies beyond the first 128 bytes.
    small->sizeWidth = 0x10102;
    small->sizeHeight = 7;
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    OleItemSaveToBytes(small, kNullObjectId, &bytes, &length);
    ASSERT_EQ(kEmptyRecordSize, length);
    std::vector<GroupItem> partial(std::begin(marker), std::end(marker));
    partial.push_back(I(90, static_cast<std::int32_t>(length)));
    // Four chunks of 32 bring exactly 128 of the 142 bytes declared.
    for (std::uint32_t at = 0; at < 128; at += 32)
        partial.push_back(C(310, std::vector<std::uint8_t>(bytes + at, bytes + at + 32)));
    // Only 142 - 128 = 14 bytes are left, so these 30 do not fit and are dropped. Had they been
    // cut to size, the 0xFF bytes would show up in the width and height below.
    partial.push_back(C(310, std::vector<std::uint8_t>(30, 0xFF)));
    partial.push_back(T(1, "END"));
    MemFree(bytes);
    ApiOleFrame* zeroed = nullptr;
    EntityOleFrameImpl* z = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&zeroed);
    GroupServer partialIn(partial);
    ASSERT_EQ(kStatusOk, z->ReadGroupCodes(&partialIn));
    // The missing part holds the upper half of the width, the height and the two data lengths.
    // Zero is the right length for an item without preview or object, so the record still loads.
    ASSERT_NE(nullptr, z->OleFrameGetItem());
    ExpectPoint(Point3(1, 5, 3), z->OleFrameGetItem()->corners[kCornerTopLeft], 0);
    EXPECT_EQ(0x102, z->OleFrameGetItem()->sizeWidth);
    EXPECT_EQ(0, z->OleFrameGetItem()->sizeHeight);
    ASSERT_EQ(kStatusOk, ObjectClose(zeroed));

    // A second code 1 without a new 90 creates nothing more.
    const std::size_t before = ContainerDocumentGet()->items.size();
    // The copied items already end with a closing text, so the reader now meets two of them in a
    // row. The first uses up the buffer, and only one item may be added.
    items.push_back(T(1, "END"));
    ApiOleFrame* twice = nullptr;
    EntityOleFrameImpl* w = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&twice);
    GroupServer again(items);
    ASSERT_EQ(kStatusOk, w->ReadGroupCodes(&again));
    EXPECT_EQ(before + 1, ContainerDocumentGet()->items.size());
    for (ApiObject* object : std::vector<ApiObject*>{source, frame, twice})
        ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// What the display and window hooks of the frame saw.
struct FrameLog {
    int draws = 0;
    void* context = nullptr;
    Point3 first;
    Point3 second;
    int refreshes = 0;
    // RecordDraw passes this on to its caller, which shows whether a drawing function hands the
    // geometry's answer through or gives its own.
    int answer = 0;  // what the recording geometry answers
};
FrameLog g_frameLog;
int RecordDraw(void* context, const Point3& first, const Point3& second) {
    ++g_frameLog.draws;
    g_frameLog.context = context;
    g_frameLog.first = first;
    g_frameLog.second = second;
    return g_frameLog.answer;
}
void RecordRefresh(void*, ContainerItem*) {
    ++g_frameLog.refreshes;
}

// Follows one frame through binding, replacing and drawing. Lookups by number are used wherever an
// item may already be released, so that the test never follows a dead pointer.
TEST_F(SheetEntityFrame, ItemsBindReleaseAndDrawThroughTheHooks) {
    g_frameLog = FrameLog{};
    const OleFrameDrawHook oldDraw = OleFrameDrawHookSet(&RecordDraw);
    const ContainerItemRefreshHook oldRefresh = ContainerItemRefreshHookSet(&RecordRefresh);
    ApiOleFrame* frame = nullptr;
    EntityOleFrameImpl* f = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&frame);
    // An item the container layer bound to the entity's id is found without being set; an erased one is not.
    ContainerItem* bound = ItemOfSize(IdOf(frame), 151);
    EXPECT_EQ(bound, f->OleFrameGetItem());
    bound->erased = 1;
    EXPECT_EQ(nullptr, f->OleFrameGetItem());
    // Binding another item releases the one bound before; binding the same one again keeps it.
    ContainerItem* first = ItemOfSize(kNullObjectId, 152);
    const std::uint32_t firstNumber = first->number;
    f->OleFrameSetItem(first);
    // The second call must not release the item as the old one before binding it as the new one.
    // If it did, the lookup below would find nothing.
    f->OleFrameSetItem(first);
    EXPECT_EQ(first, ContainerItemByNumber(firstNumber));
    ContainerItem* second = ItemOfSize(kNullObjectId, 153);
    f->OleFrameSetItem(second);
    EXPECT_EQ(nullptr, ContainerItemByNumber(firstNumber));
    EXPECT_EQ(second, f->OleFrameGetItem());

    // A frame read from a drawing file into a drawing that is not the current one is updated when first
    // drawn; the drawing re-binds the item to the frame's id.
    KindFiler file(kFilerKindFile);
    ASSERT_EQ(kStatusOk, f->WriteBinary(&file));
    ApiOleFrame* read = nullptr;
    EntityOleFrameImpl* r = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&read);
    // Without a current database the frame reads into a drawing that is not the current one, and
    // this is what leaves the update pending. The database is put back right after the read,
    // because the drawing steps below need it.
    CurrentDatabaseWrapperSet(nullptr);
    ASSERT_EQ(kStatusOk, r->ReadBinary(&file));
    CurrentDatabaseWrapperSet(database_);
    EXPECT_EQ(1, r->NeedsUpdateField());
    ContainerItem* readItem = r->OleFrameGetItem();
    ASSERT_NE(nullptr, readItem);
    // Cuts the binding on purpose, so that the id found after the drawing can only have come from
    // the drawing itself.
    readItem->entityId = kNullObjectId;
    EXPECT_EQ(1, r->DrawInto(nullptr));
    EXPECT_EQ(1, g_frameLog.draws);
    ExpectPoint(Point3(1, 2, 0), g_frameLog.first, 0);
    ExpectPoint(Point3(4, 6, 0), g_frameLog.second, 0);
    EXPECT_EQ(1, g_frameLog.refreshes);
    EXPECT_EQ(0, r->NeedsUpdateField());
    EXPECT_EQ(IdOf(read), readItem->entityId);
    // The pending update was used up by the first drawing. This one draws again, but the count of
    // refreshes has to stay at 1.
    EXPECT_EQ(1, r->DrawInto(nullptr));
    EXPECT_EQ(1, g_frameLog.refreshes);
    // Without an item nothing is drawn, and the answer is still 1.
    f->OleFrameSetItem(nullptr);
    EXPECT_EQ(1, f->DrawInto(nullptr));
    EXPECT_EQ(2, g_frameLog.draws);
    OleFrameDrawHookSet(oldDraw);
    ContainerItemRefreshHookSet(oldRefresh);
    ASSERT_EQ(kStatusOk, ObjectClose(frame));
    ASSERT_EQ(kStatusOk, ObjectClose(read));
}

// The two drawings hand the item's corners to the recording geometry with the context they were given:
// the world drawing always answers 1, the drawing for one viewport the geometry's answer, and only the
// world drawing re-binds the item and runs a pending update.
TEST_F(SheetEntityFrame, WorldAndViewportDrawingsReachTheRecordingGeometry) {
    g_frameLog = FrameLog{};
    // 7 differs from both answers the drawing functions give by themselves, 1 for the world and 0
    // for a viewport with nothing to draw.
    g_frameLog.answer = 7;
    const OleFrameDrawHook oldDraw = OleFrameDrawHookSet(&RecordDraw);
    const ContainerItemRefreshHook oldRefresh = ContainerItemRefreshHookSet(&RecordRefresh);
    ApiOleFrame* frame = nullptr;
    EntityOleFrameImpl* f = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&frame);
    ContainerItem* item = ContainerItemCreate(kNullObjectId, nullptr, 0, Point3(-1, -2, 0), Point3(3, 4, 5));
    f->OleFrameSetItem(item);
    ApiOleFrame* empty = nullptr;
    EntityOleFrameImpl* e = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&empty);
    // Only the addresses of these two matter. They differ, so the log shows that the context
    // passed on is the one that was given.
    int worldContext = 0;
    int viewportContext = 0;

    struct Case {
        const char* name;
        EntityOleFrameImpl* frame;
        bool withHook;
        int (EntityOleFrameImpl::*draw)(void*);
        void* context;
        int want;
        int wantDraws;
    };
    const Case cases[] = {
        {"viewport", f, true, &EntityOleFrameImpl::ViewportDrawInto, &viewportContext, 7, 1},
        {"world", f, true, &EntityOleFrameImpl::DrawInto, &worldContext, 1, 1},
        {"viewport without item", e, true, &EntityOleFrameImpl::ViewportDrawInto, &viewportContext, 0, 0},
        {"world without item", e, true, &EntityOleFrameImpl::DrawInto, &worldContext, 1, 0},
        {"viewport without hook", f, false, &EntityOleFrameImpl::ViewportDrawInto, &viewportContext, 0, 0},
        {"world without hook", f, false, &EntityOleFrameImpl::DrawInto, &worldContext, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_frameLog.draws = 0;
        g_frameLog.context = nullptr;
        OleFrameDrawHookSet(c.withHook ? &RecordDraw : nullptr);
        EXPECT_EQ(c.want, (c.frame->*c.draw)(c.context));
        EXPECT_EQ(c.wantDraws, g_frameLog.draws);
        // Without a draw the log still holds the points of an earlier case, so they are compared
        // only when the hook was really called.
        if (c.wantDraws == 0) continue;
        EXPECT_EQ(c.context, g_frameLog.context);
        ExpectPoint(Point3(-1, -2, 0), g_frameLog.first, 0);
        ExpectPoint(Point3(3, 4, 5), g_frameLog.second, 0);
    }
    // A viewport drawing leaves the binding and a pending update alone; the next world drawing does both.
    ApiOleFrame* read = nullptr;
    EntityOleFrameImpl* r = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&read);
    KindFiler file(kFilerKindFile);
    ASSERT_EQ(kStatusOk, f->WriteBinary(&file));
    CurrentDatabaseWrapperSet(nullptr);
    ASSERT_EQ(kStatusOk, r->ReadBinary(&file));
    CurrentDatabaseWrapperSet(database_);
    ContainerItem* readItem = r->OleFrameGetItem();
    ASSERT_NE(nullptr, readItem);
    readItem->entityId = kNullObjectId;
    // The last case of the table left the hook at null, so it has to be installed again before the
    // drawings below can be recorded.
    OleFrameDrawHookSet(&RecordDraw);
    g_frameLog.refreshes = 0;
    // The viewport drawing does hand the corners to the geometry, but the next three checks show
    // that it changes nothing in the frame or the item.
    EXPECT_EQ(7, r->ViewportDrawInto(&viewportContext));
    EXPECT_EQ(1, r->NeedsUpdateField());
    EXPECT_EQ(kNullObjectId, readItem->entityId);
    EXPECT_EQ(0, g_frameLog.refreshes);
    EXPECT_EQ(1, r->DrawInto(&worldContext));
    EXPECT_EQ(0, r->NeedsUpdateField());
    EXPECT_EQ(IdOf(read), readItem->entityId);
    EXPECT_EQ(1, g_frameLog.refreshes);
    OleFrameDrawHookSet(oldDraw);
    ContainerItemRefreshHookSet(oldRefresh);
    ASSERT_EQ(kStatusOk, ObjectClose(frame));
    ASSERT_EQ(kStatusOk, ObjectClose(empty));
    ASSERT_EQ(kStatusOk, ObjectClose(read));
}

// Little-endian field writers for hand-made records.
void PutLe(std::vector<std::uint8_t>* out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void PutDouble(std::vector<std::uint8_t>* out, double value) {
    // The bits are copied into an integer rather than read through a cast pointer, which the
    // aliasing rules of the language do not allow.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutLe(out, bits, 8);
}

// A record written by hand, field by field as the file keeps it, reads into the item it describes; saving
// that item gives the same bytes again.
TEST_F(SheetEntityFrame, ItemRecordReadsFieldByField) {
    std::vector<std::uint8_t> record;
    PutLe(&record, 0x5501, 2);
    // Every corner has its own z from 1 to 4, so an error in their order shows even where x or y
    // happen to agree.
    const double stored[4][3] = {{0, 10, 1}, {20, 10, 2}, {20, 0, 3}, {0, 0, 4}};  // TL, TR, BR, BL
    for (const auto& corner : stored)
        for (double v : corner) PutDouble(&record, v);
    PutLe(&record, 3, 4);           // viewport id
    PutLe(&record, 0, 4);           // layout mode: paper
    PutLe(&record, 0x54494344, 4);  // client tag
    PutLe(&record, 2, 4);
    PutLe(&record, 2, 4);  // linked
    // Each name is a two-byte length followed by its characters, without a closing zero. The empty
    // fourth name is therefore just two zero bytes.
    for (const char* name : {"text/plain", "Note", "/tmp/note.txt", ""}) {
        PutLe(&record, std::strlen(name), 2);
        record.insert(record.end(), name, name + std::strlen(name));
    }
    PutLe(&record, 2100, 4);
    // A negative height checks that the field is read as signed: the four bytes must come back as
    // -300 and not as a large positive number.
    PutLe(&record, static_cast<std::uint32_t>(-300), 4);
    PutLe(&record, 3, 4);
    record.insert(record.end(), {0x89, 'P', 'N'});
    PutLe(&record, 2, 4);
    record.insert(record.end(), {'h', 'i'});

    // The loader takes a buffer from MemAlloc, and the test does not free it after the call. A
    // vector's own storage could not be handed over like this, hence the copy.
    auto* bytes = static_cast<std::uint8_t*>(MemAlloc(record.size()));
    std::memcpy(bytes, record.data(), record.size());
    ContainerItem* item = OleItemLoadFromBytes(nullptr, 0x77, bytes, static_cast<std::uint32_t>(record.size()));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(1, item->autoSize);
    EXPECT_EQ(1, item->bound);
    EXPECT_EQ(0x77u, item->entityId);
    ExpectPoint(Point3(0, 10, 1), item->corners[kCornerTopLeft], 0);
    ExpectPoint(Point3(20, 10, 2), item->corners[kCornerTopRight], 0);
    ExpectPoint(Point3(20, 0, 3), item->corners[kCornerBottomRight], 0);
    ExpectPoint(Point3(0, 0, 4), item->corners[kCornerBottomLeft], 0);
    EXPECT_EQ(3, item->viewportId);
    EXPECT_EQ(0, item->layoutMode);
    EXPECT_EQ(kOleItemLinked, item->kind);
    EXPECT_EQ("text/plain", item->mimeType);
    EXPECT_EQ("Note", item->className);
    EXPECT_EQ("/tmp/note.txt", item->documentName);
    EXPECT_EQ("", item->itemName);
    EXPECT_EQ(2100, item->sizeWidth);
    EXPECT_EQ(-300, item->sizeHeight);
    EXPECT_EQ((std::vector<std::uint8_t>{0x89, 'P', 'N'}), item->preview);
    EXPECT_EQ((std::vector<std::uint8_t>{'h', 'i'}), item->blob);
    Point3 box[2];
    OleItemExtents(item, box);
    // The box spans the smallest and largest coordinate over all four corners. Its z therefore
    // runs from 1 to 4, although those two values belong to the top left and bottom left corners.
    ExpectPoint(Point3(0, 0, 1), box[0], 0);
    ExpectPoint(Point3(20, 10, 4), box[1], 0);
    // The second pass shows that saving leaves the item unchanged, since its bytes must equal the
    // record again.
    for (int pass = 0; pass < 2; ++pass) {
        std::uint8_t* out = nullptr;
        std::uint32_t length = 0;
        ASSERT_EQ(item, OleItemSaveToBytes(item, 0x77, &out, &length));
        EXPECT_EQ(record, std::vector<std::uint8_t>(out, out + length)) << "pass " << pass;
        MemFree(out);
    }
    // A second load for the same entity only re-binds: the bytes are not read.
    auto* other = static_cast<std::uint8_t*>(MemAlloc(4));
    std::memset(other, 0, 4);
    item->bound = 0;
    EXPECT_EQ(item, OleItemLoadFromBytes(nullptr, 0x77, other, 4));
    EXPECT_EQ(1, item->bound);
    EXPECT_EQ((std::vector<std::uint8_t>{'h', 'i'}), item->blob);
    // A record of the first form: two corners made four, viewport 0, tiled layout, the blob kept.
    std::vector<std::uint8_t> first;
    PutLe(&first, kContainerItemTag, 4);
    PutLe(&first, 1, 4);
    for (double v : {1.0, 2.0, 0.0, 4.0, 6.0, 0.0}) PutDouble(&first, v);
    PutLe(&first, 3, 4);
    first.insert(first.end(), {7, 8, 9});
    auto* firstBytes = static_cast<std::uint8_t*>(MemAlloc(first.size()));
    std::memcpy(firstBytes, first.data(), first.size());
    // Uses an entity id of its own. With 0x77 the loader would only bind the existing item again
    // and never look at the older form.
    ContainerItem* old = OleItemLoadFromBytes(nullptr, 0x78, firstBytes, static_cast<std::uint32_t>(first.size()));
    ASSERT_NE(nullptr, old);
    // The older record holds just two opposite corners, (1, 2) and (4, 6). The top left takes x
    // from the first and y from the second, giving (1, 6), and the bottom right does the reverse,
    // giving (4, 2).
    ExpectPoint(Point3(1, 6, 0), old->corners[kCornerTopLeft], 0);
    ExpectPoint(Point3(4, 6, 0), old->corners[kCornerTopRight], 0);
    ExpectPoint(Point3(1, 2, 0), old->corners[kCornerBottomLeft], 0);
    ExpectPoint(Point3(4, 2, 0), old->corners[kCornerBottomRight], 0);
    EXPECT_EQ(0, old->viewportId);
    EXPECT_EQ(1, old->layoutMode);
    EXPECT_EQ((std::vector<std::uint8_t>{7, 8, 9}), old->blob);

    // Through a frame on either filer and back: the frame read binds an item whose record is the same
    // bytes, twice over.
    auto recordOf = [](EntityOleFrameImpl* frame) {
        std::uint8_t* out = nullptr;
        std::uint32_t length = 0;
        OleItemSaveToBytes(frame->OleFrameGetItem(), kNullObjectId, &out, &length);
        std::vector<std::uint8_t> bytes(out, out + length);
        MemFree(out);
        return bytes;
    };
    for (const bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "tagged" : "binary");
        ApiOleFrame* frames[3] = {};
        EntityOleFrameImpl* impl[3] = {};
        for (int i = 0; i < 3; ++i) impl[i] = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&frames[i]);
        // The frame gets a duplicate so that the item itself stays outside any frame and can serve
        // for the second round of the loop.
        impl[0]->OleFrameSetItem(ContainerItemDuplicate(item, IdOf(frames[0])));
        // A chain: frame 0 is written and read into frame 1, which is then written and read into
        // frame 2. An item that came back subtly changed would have to survive a second trip to go
        // unnoticed.
        for (int i = 0; i < 2; ++i) {
            if (tagged) {
                GroupRecorder out(0);
                ASSERT_EQ(kStatusOk, impl[i]->WriteGroupCodes(&out));
                std::vector<GroupItem> items = {T(kGroupCodeSubclass, kEntitySubclassMarker),
                                                T(kGroupCodeSubclass, kOleFrameSubclassMarker)};
                for (const GroupItem& g : out.After(kOleFrameSubclassMarker)) items.push_back(g);
                GroupServer in(items);
                ASSERT_EQ(kStatusOk, impl[i + 1]->ReadGroupCodes(&in));
            } else {
                KindFiler file(kFilerKindFile);
                ASSERT_EQ(kStatusOk, impl[i]->WriteBinary(&file));
                ASSERT_EQ(kStatusOk, impl[i + 1]->ReadBinary(&file));
            }
            ASSERT_NE(nullptr, impl[i + 1]->OleFrameGetItem());
            EXPECT_EQ(record, recordOf(impl[i + 1]));
        }
        for (ApiObject* object : frames) ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
}

// Starts from a record that loads, damages one place at a time and expects no item from any of
// them. Afterwards it shows that a frame with such a record does not upset the object that follows
// it.
TEST_F(SheetEntityFrame, DamagedItemBytesMakeNoItem) {
    ContainerItem* item = ContainerItemCreate(kNullObjectId, nullptr, 0, Point3(), Point3(1, 1, 0));
    item->mimeType = "image/png";
    item->blob = {1, 2, 3, 4};
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(item, OleItemSaveToBytes(item, kNullObjectId, &bytes, &length));
    // The empty record of 142 bytes grows by the 9 characters of the type name and the 4 bytes of
    // the object, to 155.
    ASSERT_EQ(kEmptyRecordSize + 9 + 4, length);
    const std::vector<std::uint8_t> good(bytes, bytes + length);
    MemFree(bytes);
    const std::size_t itemsBefore = ContainerDocumentGet()->items.size();
    auto load = [](std::vector<std::uint8_t> data) {
        // One byte more than needed, so that the empty record also gets a real buffer. The copy is
        // skipped for it, since an empty vector may give a null pointer.
        auto* copy = static_cast<std::uint8_t*>(MemAlloc(data.size() + 1));
        if (!data.empty()) std::memcpy(copy, data.data(), data.size());
        return OleItemLoadFromBytes(nullptr, kNullObjectId, copy, static_cast<std::uint32_t>(data.size()));
    };
    // The undamaged record has to load first. Otherwise every case below could pass for a reason
    // that has nothing to do with its damage. The item is deleted again so that the final count
    // compares with the one taken above.
    ContainerItem* again = load(good);
    ASSERT_NE(nullptr, again);
    OleItemDelete(again);

    // Where the client part's fields sit in this record.
    const std::size_t client = kOleItemPlacementSize;
    // The tag, version and kind take 4 bytes each, so the length of the first name follows 12
    // bytes into the client part.
    const std::size_t mimeLength = client + 12;
    // The object stands last: its 4 bytes and the 4 of its length put the length field at 155 - 8
    // = 147.
    const std::size_t blobLength = good.size() - 4 - 4;
    // Returns a changed copy with the value written low byte first over the bytes at the given
    // place. The good record itself stays untouched, so the cases are independent of each other.
    auto with = [&good](std::size_t at, std::uint64_t value, int width) {
        std::vector<std::uint8_t> data = good;
        for (int i = 0; i < width; ++i) data[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return data;
    };
    std::vector<std::uint8_t> firstForm;
    PutLe(&firstForm, kContainerItemTag, 4);
    PutLe(&firstForm, 1, 4);
    for (int i = 0; i < 6; ++i) PutDouble(&firstForm, i);
    PutLe(&firstForm, 1, 4);  // says one byte of blob; none follows

    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    // Each field is spoiled just past what is accepted where that can be done: an object length of
    // 5 with 4 bytes there, or one byte too many behind the record. A length of 2^32 - 1 catches a
    // bounds check whose 32-bit sum would wrap round.
    const Case cases[] = {
        {"version word of another high byte", with(1, 0x54, 1)},
        {"corners cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 2 + 3 * 24 + 5)},
        {"no client part", std::vector<std::uint8_t>(good.begin(), good.begin() + kOleItemPlacementSize)},
        {"client tag", with(client, 0x54494345, 4)},
        {"client version", with(client + 4, 1, 4)},
        {"kind 0", with(client + 8, 0, 4)},
        {"kind 4", with(client + 8, 4, 4)},
        {"name past the end", with(mimeLength, 1000, 2)},
        {"name over 1024 bytes", with(mimeLength, 1025, 2)},
        {"object length past the end", with(blobLength, 5, 4)},
        {"object length of 2^32 - 1", with(blobLength, 0xFFFFFFFFu, 4)},
        {"a byte after the record", [&good] {
             std::vector<std::uint8_t> data = good;
             data.push_back(0);
             return data;
         }()},
        {"last byte missing", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"first form, short blob", firstForm},
        {"empty", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(nullptr, load(c.data)) << c.name;
    // No damaged record leaves an item behind.
    EXPECT_EQ(itemsBefore, ContainerDocumentGet()->items.size());

    // A drawing-file frame with a damaged record reads on: its status is good, it binds nothing, and the
    // filer stands after the record for the next object.
    KindFiler file(kFilerKindFile);
    ApiOleFrame* source = nullptr;
    EntityOleFrameImpl* s = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&source);
    ContainerItem* bad = ContainerItemCreate(IdOf(source), nullptr, 0, Point3(), Point3(1, 1, 0));
    s->OleFrameSetItem(bad);
    ASSERT_EQ(kStatusOk, s->WriteBinary(&file));
    // The item is empty and its record comes last in the frame's data, so the record starts
    // exactly 142 bytes before the end.
    const std::size_t recordAt = file.bytes.size() - kEmptyRecordSize;
    // The version word is stored low byte first, so this is its high byte, the same damage as in
    // the first case of the table.
    file.bytes[recordAt + 1] = 0x54;
    file.bytes.push_back(0x5A);  // what follows the frame
    ApiOleFrame* target = nullptr;
    EntityOleFrameImpl* t = InDrawing<ApiOleFrame, EntityOleFrameImpl>(&target);
    // This differs from a record that is cut short, which makes the read fail. Here all the bytes
    // are present and the filer can step over them, so only the item is lost.
    EXPECT_EQ(kStatusOk, t->ReadBinary(&file));
    EXPECT_EQ(nullptr, t->OleFrameGetItem());
    // Everything up to the extra byte was read, and that byte was not touched. The next object in
    // a drawing would start right there.
    EXPECT_EQ(file.bytes.size() - 1, file.position);
    for (ApiObject* object : std::vector<ApiObject*>{source, target}) ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// The implementations outlive the close because the drawing keeps the objects, so the pointers can
// still be called. Each check runs in a child process, which is why several calls that end the
// program fit into one test.
TEST_F(SheetEntityDeathTest, GettersOfAClosedEntityEndTheProgram) {
    ApiQuadrangle* quad = nullptr;
    EntityQuadImpl* q = InDrawing<ApiQuadrangle, EntityQuadImpl>(&quad);
    ApiShape* shape = nullptr;
    EntityShapeImpl* s = InDrawing<ApiShape, EntityShapeImpl>(&shape);
    ApiViewport* viewport = nullptr;
    EntityViewportImpl* v = InDrawing<ApiViewport, EntityViewportImpl>(&viewport);
    for (ApiObject* object : std::vector<ApiObject*>{quad, shape, viewport})
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EXIT(q->QuadGetThickness(), ExitedWithCode(1), "");
    EXPECT_EXIT(s->ShapeGetSize(), ExitedWithCode(1), "");
    // The view target is a getter that returns a fixed value, yet it too demands an open entity
    // before it answers.
    EXPECT_EXIT(v->ViewportGetViewTarget(), ExitedWithCode(1), "");
    EXPECT_EXIT(q->QuadSetThickness(1), ExitedWithCode(1), "");
}

}  // namespace quad_shape_viewport_frame_test
}  // namespace drafter
