// The program's wiring: the seams the start-up installs reach their providers with nothing but
// ProgramStart (the environment of this executable), in a drawing made current the way the program makes
// it current. A test that swaps a seam for a fake puts the program's one back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "app/current_database.h"
#include "commands/display/segment_output.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "display/annotation_primitives.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/highlight_control.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "drawingfile/new_drawing.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "entities/shape.h"
#include "foundation/status.h"
#include "geometry/line_plane.h"
#include "input/derivation.h"
#include "input/object_snap.h"
#include "tests/editing/record_clean.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace program_wiring_test {

constexpr double kPi = std::numbers::pi;
// The intersection kind that extends neither entity.
constexpr int kExtendNeither = 0;

// A new drawing (its tables, default records and styles) made current through the application, as a new
// or opened drawing is; destroyed through the application afterwards.
class ProgramDrawing : public testing::Test {
protected:
    void SetUp() override {
        database_ = new ApiDatabase(0);
        DatabaseImpl* db = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db);
        ASSERT_EQ(0, db->EnsureHandleTable());
        ASSERT_EQ(0, DatabaseInitNew(db, 0));
        ASSERT_EQ(kStatusOk, AppCurrentDatabaseSet(database_, 0));
        LegacyIdCachesReset();
        RecordClean(EntityRecord());
        EntityState() = CurrentEntityState{};
        EntityReaderReset();
        EntityAppendReset();
    }
    void TearDown() override {
        IgnoreResult(CurrentObjectRelease());
        RecordClean(EntityRecord());
        EntityState() = CurrentEntityState{};
        EntityReaderReset();
        EntityAppendReset();
        AppDrawingDatabaseDestroy();
        LegacyIdCachesReset();
    }

    // A line appended through the editing layer's current-entity record.
    static ObjectId Line(const Point3& a, const Point3& b) {
        IgnoreResult(CurrentObjectRelease());
        LegacyEntityRecord& r = EntityRecord();
        RecordClean(r);
        r.TypeCode = kTypeCodeLine;
        r.Color = 1;
        r.Normal[2] = 1.0;
        r.P1 = a;
        r.P2 = b;
        EXPECT_EQ(0, EntityAppendToSpace());
        const ObjectId id = EntityReaderCurrent(&GlobalEntityReader());
        IgnoreResult(CurrentObjectRelease());
        return id;
    }
    static Point3 LineStart(ObjectId id) {
        ApiObject* object = nullptr;
        Point3 p(-1, -1, -1);
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        if (!object) return p;
        ApiLineGetStart(static_cast<ApiLine*>(object), &p);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return p;
    }
    // One command: the line's start moved, between the command's undo marks.
    static void MoveStartCommand(ObjectId id, const Point3& start) {
        UndoCommandMark(1, "MOVE");
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
        EXPECT_EQ(kStatusOk, ApiLineSetStart(static_cast<ApiLine*>(object), start));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        UndoCommandMark(0, nullptr);
    }

    ApiDatabase* database_ = nullptr;
};

void ExpectNear(const Point3& want, const Point3& got) {
    EXPECT_NEAR(want.x, got.x, 1e-9);
    EXPECT_NEAR(want.y, got.y, 1e-9);
    EXPECT_NEAR(want.z, got.z, 1e-9);
}

// The ellipse and spline makers go in after the object model registered their classes: projection and the
// intersections of ellipses with ellipses and circles find their implementation.
TEST_F(ProgramDrawing, ModelCurveOperationsWorkAfterTheStartUpAlone) {
    ApiEllipse* ellipse =
        ApiEllipseCreate(Point3(0, 0, 0), Vector3(0, 0, 1), Vector3(2, 0, 0), 0.5, 0.0, 2 * kPi);
    ASSERT_NE(nullptr, ellipse);
    ApiEllipse* other =
        ApiEllipseCreate(Point3(1, 0, 0), Vector3(0, 0, 1), Vector3(2, 0, 0), 0.5, 0.0, 2 * kPi);
    ASSERT_NE(nullptr, other);
    auto* circle = new ApiCircle();
    EXPECT_EQ(kStatusOk, ApiCircleSetCenter(circle, Point3(2, 0, 0)));
    EXPECT_EQ(kStatusOk, ApiCircleSetRadius(circle, 1.0));

    Plane raised;
    raised.normal = Vector3(0, 0, 1);
    raised.d = -3.0;  // z = 3
    ApiCurve* projected = nullptr;
    EXPECT_EQ(kStatusOk, ApiCurveProjectPerpendicular(ellipse, raised, &projected));
    ASSERT_NE(nullptr, projected);
    Point3 start;
    EXPECT_EQ(kStatusOk, ApiCurveStartPoint(projected, &start));
    ExpectNear(Point3(2, 0, 3), start);
    delete projected;

    Point3Array withEllipse;
    EXPECT_EQ(kStatusOk, ApiEntityIntersectWith(ellipse, other, kExtendNeither, &withEllipse, 0, 0));
    EXPECT_EQ(2, withEllipse.Count());
    Point3Array withCircle;
    EXPECT_EQ(kStatusOk, ApiEntityIntersectWith(ellipse, circle, kExtendNeither, &withCircle, 0, 0));
    EXPECT_GE(withCircle.Count(), 1);
    for (std::int32_t i = 0; i < withCircle.Count(); ++i) {
        const Point3 p = withCircle.Get(i);
        EXPECT_NEAR(1.0, std::hypot(p.x - 2, p.y), 1e-6);
    }
    delete circle;
    delete other;
    delete ellipse;
}

// The marker index is the display's: showing the marker points of a selected line succeeds.
TEST_F(ProgramDrawing, TheMarkerPointsOfASelectedLineShow) {
    const ObjectId line = Line(Point3(0, 0, 0), Point3(10, 0, 0));
    ASSERT_NE(kNullObjectId, line);
    SelectionSet* set = SelSetNew();
    ASSERT_NE(nullptr, set);
    ASSERT_GE(SelSetAddUnique(set, line, nullptr, 0), 0);
    EXPECT_EQ(1, EntityMarkerPointsInSpace(line));
    EXPECT_EQ(1, SetMarkersShow(set));
    SelSetDelete(set);
}

// A drawing made current by the application records its changes: two commands are undone one by one,
// the later first.
TEST_F(ProgramDrawing, TwoCommandsInADrawingMadeCurrentUndoOneByOne) {
    const ObjectId line = Line(Point3(0, 0, 0), Point3(10, 0, 0));
    ASSERT_NE(kNullObjectId, line);
    EXPECT_EQ(UndoLogRecorder(), DatabaseImplOf(database_)->UndoRecorder());
    MoveStartCommand(line, Point3(1, 0, 0));
    MoveStartCommand(line, Point3(2, 0, 0));
    ExpectNear(Point3(2, 0, 0), LineStart(line));
    EXPECT_EQ(0, UndoReplay(1, 1));
    ExpectNear(Point3(1, 0, 0), LineStart(line));
    EXPECT_EQ(0, UndoReplay(1, 1));
    ExpectNear(Point3(0, 0, 0), LineStart(line));
}

// Another drawing made current starts the log over: the first drawing's commands are not replayed on it.
TEST_F(ProgramDrawing, AnotherDrawingMadeCurrentStartsTheUndoLogOver) {
    const ObjectId line = Line(Point3(0, 0, 0), Point3(10, 0, 0));
    MoveStartCommand(line, Point3(1, 0, 0));
    ApiDatabase* second = new ApiDatabase(0);
    DatabaseImpl* db = DatabaseImplOf(second);
    ASSERT_EQ(0, db->EnsureHandleTable());
    ASSERT_EQ(0, DatabaseInitNew(db, 0));
    ASSERT_EQ(kStatusOk, AppCurrentDatabaseSet(second, 0));
    EXPECT_EQ(UndoLogRecorder(), db->UndoRecorder());
    IgnoreResult(UndoReplay(1, 1));
    ASSERT_EQ(kStatusOk, AppCurrentDatabaseSet(database_, 0));
    ExpectNear(Point3(1, 0, 0), LineStart(line));
    DatabaseImplOf(second)->SetUndoRecorder(nullptr);
    delete second;
}

// Object snap reaches an object entity through the object-entity operations: the centre of an ellipse in
// the drawing. The aperture (the display's box query) is stood in for, and put back.
ObjectId g_apertureEntity = kNullObjectId;
int ApertureOfOne(const Point3*, int, ObjectId* out, int max) {
    if (max < 1 || g_apertureEntity == kNullObjectId) return 0;
    out[0] = g_apertureEntity;
    return 1;
}

TEST_F(ProgramDrawing, ObjectSnapFindsTheCentreOfAnEllipse) {
    ApiEllipse* ellipse =
        ApiEllipseCreate(Point3(5, 5, 0), Vector3(0, 0, 1), Vector3(2, 0, 0), 0.5, 0.0, 2 * kPi);
    ASSERT_NE(nullptr, ellipse);
    ASSERT_EQ(0, ObjectAppendToSpace(ellipse, 0));
    g_apertureEntity = EntityReaderCurrent(&GlobalEntityReader());
    ASSERT_NE(kNullObjectId, g_apertureEntity);
    IgnoreResult(CurrentObjectRelease());
    const ObjectSnapServices saved = ObjectSnapServicesGet();
    ObjectSnapServices services = saved;
    services.apertureEntities = &ApertureOfOne;
    ObjectSnapServicesSet(services);
    Point3 point(5.4, 5.3, 0);
    InputDerivation* how = nullptr;
    const int found = SnapEntry(&how, kSnapModeCentre, &point, 0, 0, nullptr, 0);
    ObjectSnapServicesSet(saved);
    EXPECT_EQ(1, found);
    ExpectNear(Point3(5, 5, 0), point);
    ASSERT_NE(nullptr, how);
    ASSERT_EQ(1, how->itemCount);
    EXPECT_EQ(g_apertureEntity, how->items[0].entity);
    InputDerivationFree(how);
    g_apertureEntity = kNullObjectId;
}

// An entity erased through the editing layer leaves the highlighted selection (the display's highlight
// control runs after the erase).
TEST_F(ProgramDrawing, AnEntityErasedThroughTheEditingLayerLeavesTheHighlight) {
    const ObjectId line = Line(Point3(0, 0, 0), Point3(10, 0, 0));
    ASSERT_NE(kNullObjectId, line);
    EXPECT_EQ(0, HighlightControl('Q', nullptr, nullptr));
    ASSERT_GE(SelSetAddUnique(&HighlightSet, line, nullptr, 0), 0);
    HighlightApplied = 1;
    const SelectionMember member = SelSetMemberMake(nullptr, line, nullptr);
    ASSERT_EQ(1, SelSetContains(&HighlightSet, member));
    EXPECT_EQ(1, EntityEraseToggle(line));
    EXPECT_EQ(0, SelSetContains(&HighlightSet, member));
    HighlightControlReset();
}

// A complex linetype: its shape element draws the shape through the shape seam of the annotation
// primitives, placed at the element's point. The shape seam (the shape fonts) is stood in for by a recorder
// of the shapes and their placements, and put back.
int g_vectors = 0;
void CountVector(int, int, int, int, int) {
    ++g_vectors;
}
struct DrawnShape {
    int number;
    double x, y, size;
};
std::vector<DrawnShape> g_shapes;
int RecordShape(int number) {
    const Transform34* m = EntityMatrix();
    g_shapes.push_back({number, m->m[0][3], m->m[1][3], std::hypot(m->m[0][0], m->m[1][0])});
    return 1;
}

class ProgramLinetypeDrawing : public ProgramDrawing {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramDrawing::SetUp());
        list_ = std::make_unique<TestViewportList>();
        Viewport* v = TestViewportList::Add(1, 0);
        ASSERT_NE(nullptr, v);
        TestViewportList::ScaledViews({v});
        CurrentViewport = v;
        ActiveChainHead = v;
        v->chainNext = nullptr;
        TransformSetIdentity(EntityMatrix());
        savedVector_ = OutputVector;
        OutputVector = &CountVector;
        EntityRecord().LinetypeScale = 1.0;
        EntityDrawState.thicknessFlag = 0;
        LinetypeStatesClear();
    }
    void TearDown() override {
        OutputVector = savedVector_;
        EntityDrawState.effectiveLinetype = 0;
        LinetypeStatesClear();
        list_.reset();
        ProgramDrawing::TearDown();
    }
    // A linetype of a 10-unit dash and a 10-unit gap; with a shape, the dash carries shape 65 of style 0.
    static int Linetype(int shape) {
        const LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
        const int index = LegacyTableCount(linetypes);
        LegacyTableEntry entry{};
        std::snprintf(entry.name, sizeof entry.name, "ELEMENT%d", index);
        entry.dependencyIndex = -1;
        entry.alignment = 'A';
        entry.dashCount = 2;
        entry.dashLength[0] = 10.0;
        entry.dashLength[1] = -10.0;
        entry.patternLength = 20.0;
        // A dash with flags is a complex one: its element turns with the segment.
        entry.dashFlags[0] = shape > 0 ? kDashFlagRelativeAngle : 0;
        entry.dashShape[0] = static_cast<std::int16_t>(shape);
        entry.dashStyleIndex[0] = 0;
        entry.dashScale[0] = 5.0;
        EXPECT_EQ(0, LegacyTableStore(linetypes, index, &entry));
        return index;
    }
    static int VectorsOf(int linetype) {
        LinetypeStatesClear();
        EntityDrawState.effectiveLinetype = static_cast<std::int16_t>(linetype);
        g_vectors = 0;
        const Point3 a(10, 50, 0), b(90, 50, 0);
        LinetypedSegmentDraw(&a, &b, 0);
        return g_vectors;
    }
    std::unique_ptr<TestViewportList> list_;
    OutputVectorFn savedVector_ = nullptr;
};

TEST_F(ProgramLinetypeDrawing, AShapeElementDrawsTheShape) {
    const ShapeDrawFn saved = ShapeDrawSeamSet(&RecordShape);
    g_shapes.clear();
    const int plain = VectorsOf(Linetype(0));
    EXPECT_TRUE(g_shapes.empty());
    const int withShape = VectorsOf(Linetype(65));
    ShapeDrawSeamSet(saved);
    EXPECT_GT(plain, 0);
    EXPECT_EQ(plain, withShape);
    // 80 units of a 10-unit dash and a 10-unit gap, aligned: an element at the end of every dash.
    ASSERT_FALSE(g_shapes.empty());
    for (const DrawnShape& shape : g_shapes) {
        EXPECT_EQ(65, shape.number);
        EXPECT_NEAR(50.0, shape.y, 1e-9);
        EXPECT_GE(shape.x, 10.0 - 1e-9);
        EXPECT_LE(shape.x, 90.0 + 1e-9);
        EXPECT_NEAR(5.0, shape.size, 1e-9);
    }
    g_shapes.clear();
}

}  // namespace program_wiring_test
}  // namespace drafter
