// Tests of the model-entity base and the model curve base: test-only classes bound to the public solid
// (an entity on a box body) and to the public ellipse and spline (curves over elliptic and spline wire
// bodies), in a drawing with undo capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_model_entities.h"
#include "database/core/db_object_root.h"
#include "database/filing/memory_filer.h"
#include "database/entity/model_measures.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_services.h"
#include "entities/leader.h"
#include "entities/ray.h"
#include "foundation/status.h"
#include "geometry/matrix.h"
#include "modelling/display/body_queries.h"
#include "modelling/entities/model_curve.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_spline.h"
#include "modelling/commands/ellipse_create.h"
#include "modelling/commands/spline_edit.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/curve_ops.h"
#include "modelling/kernel/spline_ops.h"
#include "modelling/model_classes.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/entities/undo_capture.h"
#include "tests/modelling/kernel_probe.h"
#include "tests/support/array_builders.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace model_entity_test {

constexpr double kPi = 3.14159265358979323846;

// ---- Test-only classes --------------------------------------------------------------------------------

class TestSolid : public ModelEntityBase<SolidImplInterface, ModelEntity> {
public:
    using ModelEntityBase::ModelEntityBase;
};
class TestRegion : public ModelEntityBase<RegionImplInterface, ModelEntity> {
public:
    using ModelEntityBase::ModelEntityBase;
};

// BreakBetween removes the run from the first parameter forward to the second: on a closed ellipse it
// keeps the rest (across the seam when needed); on an open curve only an end run can go.
// Set: the test curves make no projection (as a class without one).
int g_projectionOff = 0;

template <class Interface>
class TestCurve : public ModelCurveBase<Interface> {
public:
    using ModelCurveBase<Interface>::ModelCurveBase;

    int BreakBetween(double first, double second, ApiCurve**) override {
        KernelEntity* curve = this->Curve();
        if (!curve) return kModelStateRefused;
        const double s = this->StartParam(), e = this->EndParam();
        if (this->IsPeriodic() && this->IsClosed()) {
            KernelEllipseInfo info;
            if (KernelEllipseData(curve, &info) != kModelOk) return kModelFailed;
            const double end = first > second ? first : first + 2 * kPi;
            KernelEntity* wire =
                KernelArcEdge(info.centre, info.normal, info.majorAxis, info.ratio, second, end, 1);
            if (!wire) return kModelFailed;
            this->SetBody(KernelEntityBody(wire));
            return kModelOk;
        }
        int status = kModelFailed;
        if (second >= e - kCurveTolerance) {
            status = KernelSetEdgeRange(curve, s, first);
        } else if (first <= s + kCurveTolerance) {
            status = KernelSetEdgeRange(curve, second, e);
        }
        if (status == kModelOk) this->BodyChanged(1);
        return status;
    }
    // The projection: a new curve of the same public class over the kernel's projected body.
    ApiCurve* ProjectedCurve(const Plane& plane, const Vector3* direction) override {
        if (g_projectionOff) return nullptr;
        const Point3 onPlane = Point3(0, 0, 0) + plane.normal * -plane.d;
        KernelEntity* projected =
            KernelProjectCurve(KernelBodyEntity(this->Body()), onPlane, plane.normal, direction);
        if (!projected) return nullptr;
        ApiCurve* curve = ModelEntityKind(this) == kModelClassEllipse
                              ? static_cast<ApiCurve*>(new ApiEllipse())
                              : static_cast<ApiCurve*>(new ApiSpline());
        ModelEntityOf(curve)->SetBody(KernelEntityBody(projected));
        return curve;
    }
    int ExtendTo(int atStart, double parameter) override {
        const int status = KernelSetEdgeParam(this->Curve(), atStart ? 0 : 1, parameter);
        if (status == kModelOk) this->BodyChanged(1);
        return status;
    }
};
class TestEllipse : public TestCurve<EllipseImplInterface> {
public:
    using TestCurve::TestCurve;
    // The temporary ellipses the intersections make for circles and arcs are built here.
    int EllipseSetData(const Point3& centre, const Vector3& normal, const Vector3& majorAxis, double ratio,
                       double start, double end) override {
        KernelEntity* wire = KernelArcEdge(centre, normal, majorAxis, ratio, start, end, 1);
        if (!wire) return kModelFailed;
        SetBody(KernelEntityBody(wire));
        return kModelOk;
    }
    int EllipseStatus() override { return HasNoBody(); }
};
class TestSpline : public TestCurve<SplineImplInterface> {
public:
    using TestCurve::TestCurve;
    // The spline of an elliptical arc (the ellipse's conversion makes one).
    int SplineFromEllipse(const Point3& centre, const Vector3& normal, const Vector3& major, double ratio,
                           double start, double end) override {
        KernelBody* body = KernelSplineFromEllipse(centre, normal, major, ratio, start, end);
        if (!body) return kModelFailed;
        SetBody(body);
        return kModelOk;
    }
    int SplineStatus() override { return HasNoBody(); }
};

template <class T>
DbObjectImpl* Make(ApiObject* object) {
    return new T(object);
}
template <class T>
ModelEntity* Cast(DbObjectImpl* impl) {
    return static_cast<T*>(impl);
}

// ---- Bodies -------------------------------------------------------------------------------------------

KernelBody* BoxBody(double x, double y, double z) {
    KernelBody* body = nullptr;
    EXPECT_EQ(kModelOk, KernelMakeBox(x, y, z, &body));
    return body;
}
// The ellipse of radii 2 and 1 about the origin in the x-y plane from start to end.
KernelBody* EllipseBody(double start, double end) {
    KernelEntity* wire =
        KernelArcEdge(Point3(0, 0, 0), Vector3(0, 0, 1), Vector3(2, 0, 0), 0.5, start, end, 1);
    EXPECT_NE(nullptr, wire);
    return wire ? KernelEntityBody(wire) : nullptr;
}
// An open planar spline through five points from (0, 0, 0) to (4, 0, 0).
KernelBody* SplineBody() {
    Point3Array points;
    for (const Point3& p :
         {Point3(0, 0, 0), Point3(1, 1, 0), Point3(2, 0, 0), Point3(3, -1, 0), Point3(4, 0, 0)})
        points.Append(p);
    KernelBody* body = KernelSplineFit(points, 4, 0.0, Vector3(), Vector3());
    EXPECT_NE(nullptr, body);
    return body;
}

void ExpectNear(const Point3& a, const Point3& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// ---- The fixture --------------------------------------------------------------------------------------

int g_drag = 0;
int DragHook() {
    return g_drag;
}

class ModelWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    void SetUp() override {
        ModellingHooksInstall();
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ObjectFactoryMakerInstall(ApiClass::kSolid, &Make<TestSolid>);
        ObjectFactoryMakerInstall(ApiClass::kRegion, &Make<TestRegion>);
        ModelEntityCasterInstall(BodyClass37Desc(), &Cast<TestRegion>);
        ObjectFactoryMakerInstall(ApiClass::kEllipse, &Make<TestEllipse>);
        ObjectFactoryMakerInstall(ApiClass::kSpline, &Make<TestSpline>);
        ModelEntityCasterInstall(BodyClass38Desc(), &Cast<TestSolid>);
        ModelEntityCasterInstall(BodyClass35Desc(), &Cast<TestEllipse>);
        ModelEntityCasterInstall(BodyClass36Desc(), &Cast<TestSpline>);
        ModelEntityServices services;
        services.dragActive = &DragHook;
        oldServices_ = ModelEntityServicesSet(services);
        g_drag = 0;
    }
    void TearDown() override {
        for (ApiObject* object : owned_) delete object;
        owned_.clear();
        ModelEntityServicesSet(oldServices_);
        ModelEntityCasterInstall(BodyClass38Desc(), nullptr);
        ModelEntityCasterInstall(BodyClass37Desc(), nullptr);
        ObjectFactoryMakerInstall(ApiClass::kRegion, nullptr);
        ModelEntityCasterInstall(BodyClass35Desc(), nullptr);
        ModelEntityCasterInstall(BodyClass36Desc(), nullptr);
        ObjectFactoryMakerInstall(ApiClass::kSolid, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kEllipse, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kSpline, nullptr);
        CloseDrawing();
        StopObjectModel();
        BodyClassesRegisterHookSet(nullptr);
        ObjectModelKernelHooksSet(nullptr, nullptr);
    }
    // A new object (deleted at the end of the test unless Release takes it back).
    template <class T>
    T* Own(T* object) {
        owned_.push_back(object);
        return object;
    }
    void Release(ApiObject* object) {
        for (auto it = owned_.begin(); it != owned_.end(); ++it) {
            if (*it == object) {
                owned_.erase(it);
                return;
            }
        }
    }
    TestSolid* NewSolid(KernelBody* body, ApiSolid** outObject = nullptr) {
        ApiSolid* solid = Own(new ApiSolid());
        auto* impl = static_cast<TestSolid*>(ObjectImpl(solid));
        if (body) impl->SetBody(body);
        if (outObject) *outObject = solid;
        return impl;
    }
    template <class Public, class Impl>
    Impl* NewCurve(KernelBody* body, Public** outObject = nullptr) {
        Public* object = Own(new Public());
        auto* impl = static_cast<Impl*>(ObjectImpl(object));
        if (body) impl->SetBody(body);
        if (outObject) *outObject = object;
        return impl;
    }
    TestEllipse* NewEllipse(double start, double end, ApiEllipse** out = nullptr) {
        return NewCurve<ApiEllipse, TestEllipse>(EllipseBody(start, end), out);
    }
    TestSpline* NewSpline(ApiSpline** out = nullptr) {
        return NewCurve<ApiSpline, TestSpline>(SplineBody(), out);
    }
    // Drawing circles and arcs in the x-y plane.
    ApiCircle* NewCircle(const Point3& centre, double radius) {
        ApiCircle* circle = Own(new ApiCircle());
        ApiCircleSetCenter(circle, centre);
        ApiCircleSetRadius(circle, radius);
        return circle;
    }
    ApiArc* NewArc(const Point3& centre, double radius, double start, double end) {
        ApiArc* arc = Own(new ApiArc());
        ApiArcSetCenter(arc, centre);
        ApiArcSetRadius(arc, radius);
        ApiArcSetStartAngle(arc, start);
        ApiArcSetEndAngle(arc, end);
        return arc;
    }

    // The entity moved into the drawing (the drawing owns it then); its id.
    ObjectId AddToDrawing(ApiObject* object) {
        Release(object);
        auto* impl = static_cast<EntityImpl*>(ObjectImpl(object));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        EntityStoreColor(impl, 256);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, object));
        return id;
    }

    std::vector<ApiObject*> owned_;
    ModelEntityServices oldServices_;
    ApiObject* object_ = nullptr;
};

// ---- The entity base ----------------------------------------------------------------------------------

using ModelEntityBody = ModelWorld;

TEST_F(ModelEntityBody, KindsComeFromTheBoundPublicClass) {
    TestSolid* solid = NewSolid(nullptr);
    TestEllipse* ellipse = NewCurve<ApiEllipse, TestEllipse>(nullptr);
    TestSpline* spline = NewCurve<ApiSpline, TestSpline>(nullptr);
    EXPECT_EQ(kModelClassSolid, ModelEntityKind(solid));
    EXPECT_EQ(kModelClassEllipse, ModelEntityKind(ellipse));
    EXPECT_EQ(kModelClassSpline, ModelEntityKind(spline));
    EXPECT_EQ(0, ModelEntityIsCurve(solid));
    EXPECT_EQ(1, ModelEntityIsCurve(spline));
    EXPECT_EQ(solid, ModelEntityOf(solid->PublicObject()));
    EXPECT_EQ(nullptr, ModelCurveOf(solid->PublicObject()));
    EXPECT_EQ(static_cast<ModelCurve*>(ellipse), ModelCurveOf(ellipse->PublicObject()));
}

// The bridge gives the editing layer a region's plane: the plane its face lies in, facing its way.
TEST_F(ModelEntityBody, TheBridgeGivesARegionThePlaneOfItsFace) {
    const auto plane = ModelEntityMeasureHooksGet().regionPlane;
    ASSERT_NE(nullptr, plane);
    struct Row {
        const char* what;
        KernelBody* body;
        int status;
        Vector3 normal;
        double d;
    };
    const Row rows[] = {
        {"a level face", kernel_probe::FacesBody({{{1, 1, 3}, {0, 0, 1}}}), kStatusOk, {0, 0, 1}, -3.0},
        {"the face turned over", kernel_probe::FacesBody({{{1, 1, 3}, {0, 0, 1}, true}}), kStatusOk,
         {0, 0, -1}, 3.0},
        {"a standing face", kernel_probe::FacesBody({{{2, 0, 0}, {1, 0, 0}}}), kStatusOk, {1, 0, 0}, -2.0},
        {"two faces apart", kernel_probe::FacesBody({{{0, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 0, 1}}}), 2, {},
         0},
        {"a box", BoxBody(1, 1, 1), 2, {}, 0},
        {"no body", nullptr, 2, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ApiRegion* region = Own(new ApiRegion());
        if (row.body) static_cast<TestRegion*>(ObjectImpl(region))->SetBody(row.body);
        Plane out;
        out.d = 99.0;
        ASSERT_EQ(row.status, plane(region, &out));
        if (row.status != kStatusOk) {
            EXPECT_EQ(99.0, out.d);
            continue;
        }
        EXPECT_NEAR(row.normal.x, out.normal.x, 1e-12);
        EXPECT_NEAR(row.normal.y, out.normal.y, 1e-12);
        EXPECT_NEAR(row.normal.z, out.normal.z, 1e-12);
        EXPECT_NEAR(row.d, out.d, 1e-12);
    }
    // An object that is no model entity has no plane from the bridge.
    ApiCircle* circle = NewCircle(Point3(0, 0, 0), 1.0);
    EXPECT_EQ(2, plane(circle, nullptr));
}

// The bridge's measures: a region's perimeter and area and a solid's area are those of its body; without a
// body they are 0.
TEST_F(ModelEntityBody, TheBridgeMeasuresRegionsAndSolidsByTheirBodies) {
    const ModelEntityMeasureHooks& hooks = ModelEntityMeasureHooksGet();
    ASSERT_NE(nullptr, hooks.regionLength);
    ASSERT_NE(nullptr, hooks.regionArea);
    ASSERT_NE(nullptr, hooks.solidArea);
    ApiRegion* square = Own(new ApiRegion());
    static_cast<TestRegion*>(ObjectImpl(square))->SetBody(kernel_probe::FacesBody({{{1, 1, 3}, {0, 0, 1}}}));
    ApiRegion* empty = Own(new ApiRegion());
    ApiSolid* box = nullptr;
    NewSolid(BoxBody(2, 3, 4), &box);
    struct Row {
        const char* what;
        ApiObject* object;
        int (*measure)(const ApiObject*, double*);
        double value;
    };
    const Row rows[] = {
        {"square perimeter", square, hooks.regionLength, 8.0},
        {"square area", square, hooks.regionArea, 4.0},
        {"empty region perimeter", empty, hooks.regionLength, 0.0},
        {"empty region area", empty, hooks.regionArea, 0.0},
        {"box area", box, hooks.solidArea, 52.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        double out = -1.0;
        EXPECT_EQ(kStatusOk, row.measure(row.object, &out));
        EXPECT_NEAR(row.value, out, 1e-9);
    }
}

TEST_F(ModelEntityBody, EveryBodyChangeMovesTheStampByOne) {
    TestSolid* solid = NewSolid(nullptr);
    EXPECT_EQ(1, solid->HasNoBody());
    EXPECT_EQ(0u, solid->ChangeStamp());
    KernelBody* box = BoxBody(1, 2, 3);
    EXPECT_EQ(box, solid->SetBody(box));
    EXPECT_EQ(0, solid->HasNoBody());
    EXPECT_EQ(box, solid->Body());
    EXPECT_EQ(1u, solid->ChangeStamp());
    solid->BodyChanged(0);
    solid->BodyChanged(1);
    EXPECT_EQ(3u, solid->ChangeStamp());
    // The replaced body is deleted (the leak checker sees it otherwise); the copy is the caller's.
    solid->SetBody(BoxBody(2, 2, 2));
    KernelBody* copy = solid->BodyCopy();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(solid->Body(), copy);
    KernelDeleteEntity(KernelBodyEntity(copy));
    Point3 box2[2];
    EXPECT_EQ(kModelOk, solid->GetExtents(box2));
    ExpectNear(Point3(-1, -1, -1), box2[0], 1e-6);
    ExpectNear(Point3(1, 1, 1), box2[1], 1e-6);
    EXPECT_EQ(nullptr, NewSolid(nullptr)->BodyCopy());
}

TEST_F(ModelEntityBody, SubentitiesAreNumberedColouredAndRenumberedAfterABodyChange) {
    TestSolid* solid = NewSolid(BoxBody(1, 2, 3));
    int faces = 0;
    SubentityId id;
    EXPECT_EQ(kModelOk, solid->SubentityCursorReset(kSubentityFace));
    while (solid->SubentityNext(&id, kSubentityFace) == kModelOk) {
        ++faces;
        KernelEntity* face = solid->KernelEntityOf(id);
        ASSERT_NE(nullptr, face);
        SubentityId back;
        EXPECT_EQ(id.index, solid->SubentityOf(&back, face)->index);
    }
    EXPECT_EQ(6, faces);
    EXPECT_EQ(0, id.kind);
    const SubentityId edge{kSubentityEdge, 12};
    EXPECT_EQ(0, solid->SubentityColor(edge));
    ASSERT_EQ(kModelOk, SubentityTagsSet(solid->KernelEntityOf(edge), 0x10005, 1));
    EXPECT_EQ(5, solid->SubentityColor(edge));
    EXPECT_EQ(nullptr, solid->KernelEntityOf(SubentityId{kSubentityEdge, 13}));
    // A new body renumbers against the new topology.
    solid->SetBody(BoxBody(2, 2, 2));
    ASSERT_NE(nullptr, solid->KernelEntityOf(edge));
    EXPECT_EQ(0, solid->SubentityColor(edge));
    Point3Array points;
    IntArray modes, ids;
    EXPECT_EQ(kModelOk, KernelBodySnapPoints(solid->Body(), &points, &modes, &ids));
    EXPECT_EQ(8, Point3ArrayCount(&points));
}

TEST_F(ModelEntityBody, TransformThenUndoGivesTheOldBodyWhileColourStillReplaysAsColour) {
    using entity_test_undo::CaptureSnapshot;
    using entity_test_undo::g_snapshots;
    ApiSolid* object = nullptr;
    TestSolid* solid = NewSolid(BoxBody(2, 4, 6), &object);
    const ObjectId id = AddToDrawing(object);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    Point3 before[2];
    ASSERT_EQ(kStatusOk, ObjectOpen(&object_, id, kOpenForRead, 0));
    ASSERT_EQ(kModelOk, solid->GetExtents(before));
    ASSERT_EQ(kStatusOk, ObjectClose(object_));

    g_snapshots.clear();
    const DbObjectAppendUndoHook oldAppend = DbObjectSetAppendUndoHook(&CaptureSnapshot);
    ObjectBase recorder;
    db_->SetUndoRecorder(&recorder);
    ASSERT_EQ(kStatusOk, ObjectOpen(&object_, id, kOpenForWrite, 0));
    EXPECT_EQ(kStatusOk, solid->SetColorIndex(3));
    Matrix44 m;
    const Point3 origin(5, -2, 1);
    const Vector3 x(0, 1, 0), y(-1, 0, 0), z(0, 0, 1);
    Matrix44FromAxes(&m, &origin, &x, &y, &z);
    const std::uint32_t stamp = solid->ChangeStamp();
    EXPECT_EQ(kModelOk, solid->TransformBy(m));
    EXPECT_EQ(stamp + 1, solid->ChangeStamp());
    Point3 moved[2];
    ASSERT_EQ(kModelOk, solid->GetExtents(moved));
    ExpectNear(Point3(3, -3, -2), moved[0], 1e-6);
    ASSERT_EQ(kStatusOk, ObjectClose(object_));
    db_->SetUndoRecorder(nullptr);
    ASSERT_EQ(1u, g_snapshots.size());

    entity_test_undo::ReplaySnapshot(id, g_snapshots.back());
    ASSERT_EQ(kStatusOk, ObjectOpen(&object_, id, kOpenForRead, 0));
    Point3 after[2];
    ASSERT_EQ(kModelOk, solid->GetExtents(after));
    ExpectNear(before[0], after[0], 1e-9);
    ExpectNear(before[1], after[1], 1e-9);
    EXPECT_EQ(256, solid->GetColorIndex());
    ASSERT_EQ(kStatusOk, ObjectClose(object_));
    DbObjectSetAppendUndoHook(oldAppend);
    SnapshotFilerCacheShutdown();
}

TEST_F(ModelEntityBody, SetBodyThenUndoGivesTheOldBodyBackWithItsTags) {
    using entity_test_undo::CaptureSnapshot;
    using entity_test_undo::g_snapshots;
    ApiSolid* object = nullptr;
    TestSolid* solid = NewSolid(BoxBody(2, 4, 6), &object);
    ASSERT_EQ(kModelOk, SubentityTagsSet(solid->KernelEntityOf(SubentityId{kSubentityFace, 2}), 0x10007, 1));
    const ObjectId id = AddToDrawing(object);
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    g_snapshots.clear();
    const DbObjectAppendUndoHook oldAppend = DbObjectSetAppendUndoHook(&CaptureSnapshot);
    ObjectBase recorder;
    db_->SetUndoRecorder(&recorder);
    ASSERT_EQ(kStatusOk, ObjectOpen(&object_, id, kOpenForWrite, 0));
    solid->SetBody(BoxBody(1, 1, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(object_));
    db_->SetUndoRecorder(nullptr);
    ASSERT_EQ(1u, g_snapshots.size());

    entity_test_undo::ReplaySnapshot(id, g_snapshots.back());
    ASSERT_EQ(kStatusOk, ObjectOpen(&object_, id, kOpenForRead, 0));
    Point3 after[2];
    ASSERT_EQ(kModelOk, solid->GetExtents(after));
    ExpectNear(Point3(2, 4, 6), Point3(after[1].x - after[0].x, after[1].y - after[0].y, after[1].z - after[0].z),
               1e-9);
    EXPECT_EQ(7, solid->SubentityColor(SubentityId{kSubentityFace, 2}));
    ASSERT_EQ(kStatusOk, ObjectClose(object_));
    DbObjectSetAppendUndoHook(oldAppend);
    SnapshotFilerCacheShutdown();
}

TEST_F(ModelEntityBody, ClonesAndCopiesFileNoBodyAndOutliveTheirSource) {
    ApiSolid* source = nullptr;
    TestSolid* impl = NewSolid(BoxBody(1, 1, 1), &source);
    // The copy filer carries the id and the address only: the record is as long without a body.
    MemoryFiler withBody, without;
    ASSERT_EQ(kStatusOk, impl->WriteBinary(&withBody));
    ASSERT_EQ(kStatusOk, NewSolid(nullptr)->WriteBinary(&without));
    EXPECT_EQ(without.Size(), withBody.Size());

    ApiObject* clone = Own(DbObjectClone(impl));
    ASSERT_NE(nullptr, clone);
    ApiSolid* target = nullptr;
    TestSolid* copied = NewSolid(nullptr, &target);
    EXPECT_EQ(kModelOk, copied->ModelCopyFrom(source));
    Release(source);
    delete source;
    for (ModelEntity* e : {ModelEntityOf(clone), static_cast<ModelEntity*>(copied)}) {
        ASSERT_NE(nullptr, e);
        ASSERT_EQ(0, e->HasNoBody());
        Point3 box[2];
        ASSERT_EQ(kModelOk, KernelBodyBox(e->Body(), &box[0], &box[1]));
        ExpectNear(Point3(0.5, 0.5, 0.5), box[1], 1e-6);
    }
}

TEST_F(ModelEntityBody, ADragCopyOfASolidHasNoBodyButACurveCopyHasOne) {
    ApiSolid* source = nullptr;
    NewSolid(BoxBody(1, 1, 1), &source);
    ApiEllipse* ellipse = nullptr;
    NewEllipse(0, kPi, &ellipse);
    g_drag = 1;
    TestSolid* solidCopy = NewSolid(nullptr);
    TestEllipse* curveCopy = NewCurve<ApiEllipse, TestEllipse>(nullptr);
    EXPECT_EQ(kModelOk, solidCopy->ModelCopyFrom(source));
    EXPECT_EQ(kModelOk, curveCopy->ModelCopyFrom(ellipse));
    EXPECT_EQ(1, solidCopy->HasNoBody());
    EXPECT_EQ(0, curveCopy->HasNoBody());
    EXPECT_EQ(0, ModelEntityOf(source)->HasNoBody());
    g_drag = 0;
}

TEST_F(ModelEntityBody, UnerasingWithoutABodyIsRefused) {
    ApiSolid* empty = nullptr;
    NewSolid(nullptr, &empty);
    const ObjectId emptyId = AddToDrawing(empty);
    ApiSolid* full = nullptr;
    NewSolid(BoxBody(1, 1, 1), &full);
    const ObjectId fullId = AddToDrawing(full);
    for (ApiObject* object : {static_cast<ApiObject*>(empty), static_cast<ApiObject*>(full)}) {
        EXPECT_EQ(kStatusOk, DbObjectErase(object, 1));
    }
    EXPECT_EQ(kModelUnerasedWithoutBody, DbObjectErase(empty, 0));
    EXPECT_EQ(1, ObjectImpl(empty)->IsErased());
    EXPECT_EQ(kStatusOk, DbObjectErase(full, 0));
    EXPECT_EQ(0, ObjectImpl(full)->IsErased());
    (void)emptyId;
    (void)fullId;
    ASSERT_EQ(kStatusOk, ObjectClose(empty));
    ASSERT_EQ(kStatusOk, ObjectClose(full));
}

TEST_F(ModelEntityBody, PathsAtMarkersFacesNegativeEdgesPositive) {
    TestSolid* solid = NewSolid(BoxBody(1, 1, 1));
    struct Row {
        int kind, marker, status, count, index;
    } rows[] = {
        {kSubentityEdge, 3, kModelOk, 1, 3},   {kSubentityFace, -2, kModelOk, 1, 2},
        {kSubentityEdge, -2, kModelOk, 0, 0},  {kSubentityFace, 4, kModelOk, 0, 0},
        {kSubentityVertex, 1, kModelOk, 0, 0}, {kSubentityEdge, 0, kModelFailed, 0, 0},
    };
    for (const Row& row : rows) {
        int count = -1;
        SubentityId* paths = nullptr;
        EXPECT_EQ(row.status, solid->ModelSubentityPaths(row.kind, row.marker, &count, &paths)) << row.marker;
        EXPECT_EQ(row.count, count);
        if (row.count) {
            ASSERT_NE(nullptr, paths);
            EXPECT_EQ(row.kind, paths[0].kind);
            EXPECT_EQ(row.index, paths[0].index);
        } else {
            EXPECT_EQ(nullptr, paths);
        }
        SubentityPathsFree(paths);
    }
}

TEST_F(ModelEntityBody, SnapsAtMarkersNeedABodyAMarkerAndAHandledMode) {
    TestSolid* empty = NewSolid(nullptr);
    TestSolid* solid = NewSolid(BoxBody(1, 1, 1));
    const Point3 p;
    struct Row {
        TestSolid* entity;
        int mode, marker;
    } rows[] = {{empty, kSnapEnd, 1}, {solid, kSnapEnd, 0}, {solid, 4, 1}, {solid, 6, 1}};
    for (const Row& row : rows) {
        Point3Array out;
        EXPECT_EQ(kModelOk, row.entity->GetSnapPoints(row.mode, static_cast<std::uintptr_t>(row.marker), &p,
                                                      &p, nullptr, 0, &out));
        EXPECT_EQ(0, out.Count());
    }
}

using ModelEntityDeath = ModelWorld;

TEST_F(ModelEntityDeath, AClosedEntityEndsWithStatus44) {
    ApiSolid* object = nullptr;
    TestSolid* solid = NewSolid(BoxBody(1, 1, 1), &object);
    AddToDrawing(object);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    double area = 0.0;
    EXPECT_EXIT(solid->Area(&area), testing::ExitedWithCode(1), StatusText(44));
}

// ---- The curve base -----------------------------------------------------------------------------------

using ModelCurveOps = ModelWorld;

TEST_F(ModelCurveOps, WithoutABodyTheGuardedOperationsAnswer153) {
    TestEllipse* e = NewCurve<ApiEllipse, TestEllipse>(nullptr);
    double t = 0.0;
    Point3 p;
    Point3Array points;
    points.Append(p);
    PtrArray list;
    EXPECT_EQ(kModelStateRefused, e->CurveGetStartParam(&t));
    EXPECT_EQ(kModelStateRefused, e->CurveGetPointAtParam(0.0, &p));
    EXPECT_EQ(kModelStateRefused, e->CurveGetArea(&t));
    EXPECT_EQ(kModelStateRefused, e->CurveSplitAtPoints(points, &list));
    EXPECT_EQ(kModelStateRefused, e->CurveExtendToParam(1.0));
    EXPECT_EQ(0, e->CurveIsClosed());
}

TEST_F(ModelCurveOps, QueriesOfTheCurve) {
    TestEllipse* arc = NewEllipse(0, kPi);
    TestEllipse* full = NewEllipse(0, 2 * kPi);
    TestSpline* spline = NewSpline();
    // Plane kinds and closure.
    EXPECT_EQ(0, arc->CurveIsClosed());
    EXPECT_EQ(1, full->CurveIsClosed());
    EXPECT_EQ(1, full->CurveIsPeriodic());
    Plane plane;
    int kind = -1;
    EXPECT_EQ(kModelOk, spline->CurveGetPlane(&plane, &kind));
    EXPECT_EQ(kCurvePlanar, kind);
    EXPECT_NEAR(1.0, std::fabs(plane.normal.z), 1e-9);
    // Points and derivatives at parameters.
    Point3 p;
    EXPECT_EQ(kModelOk, arc->CurveGetPointAtParam(kPi / 2, &p));
    ExpectNear(Point3(0, 1, 0), p, 1e-9);
    Vector3 d;
    EXPECT_EQ(kModelOk, arc->CurveGetFirstDerivativeAtParam(0.0, &d));
    EXPECT_NEAR(1.0, d.y, 1e-9);
    // Nearest beyond an end of an open curve: that end; off the curve: 150 though NearestParam answers.
    EXPECT_EQ(kModelOk, arc->CurveGetClosestPoint(Point3(3, -1, 0), &p, 0));
    ExpectNear(Point3(2, 0, 0), p, 1e-9);
    double t = 0.0;
    EXPECT_EQ(kModelFailed, arc->CurveGetParamAtPoint(Point3(0, 1.5, 0), &t));
    EXPECT_EQ(kModelOk, arc->NearestParam(Point3(0, 1.5, 0), &p, &t));
    EXPECT_NEAR(kPi / 2, t, 1e-6);
    EXPECT_EQ(kModelOk, arc->CurveGetParamAtPoint(Point3(0, 1, 0), &t));
    EXPECT_NEAR(kPi / 2, t, 1e-6);
    // Lengths: a walk past the end fails; the length at a parameter is the length from the start.
    const double half = arc->Length();
    EXPECT_NEAR(full->Length(), 2 * half, 1e-6);
    EXPECT_EQ(kModelFailed, arc->CurveGetParamAtLength(half * 1.5, &t));
    double length = 0.0;
    EXPECT_EQ(kModelOk, arc->CurveGetLengthAtParam(kPi, &length));
    EXPECT_NEAR(half, length, 1e-6);
    // Areas: open curves have none; the closed ellipse encloses pi a b.
    double area = -1.0;
    EXPECT_EQ(kModelFailed, arc->CurveGetArea(&area));
    EXPECT_EQ(kCurveNoArea, arc->AreaValue());
    EXPECT_EQ(kModelFailed, spline->CurveGetArea(&area));
    EXPECT_EQ(kModelOk, full->CurveGetArea(&area));
    EXPECT_NEAR(2 * kPi, area, 1e-6);
    // The walk from the nearer end: near the end it walks backwards.
    Vector3 tangent;
    EXPECT_EQ(kModelOk, arc->PointAtLengthFromNearEnd(Point3(-2.1, 0.1, 0), 0.0, &p, &tangent));
    ExpectNear(Point3(-2, 0, 0), p, 1e-6);
    EXPECT_EQ(kModelOk, arc->PointAtLengthFromNearEnd(Point3(2.1, 0.1, 0), 0.0, &p, &tangent));
    ExpectNear(Point3(2, 0, 0), p, 1e-6);
    // Extension inside the range is refused; beyond the end it moves the end.
    EXPECT_EQ(kModelFailed, arc->CurveExtendToParam(1.0));
    EXPECT_EQ(kModelOk, arc->CurveExtendToParam(1.5 * kPi));
    double end = 0.0;
    EXPECT_EQ(kModelOk, arc->CurveGetEndParam(&end));
    EXPECT_NEAR(1.5 * kPi, end, 1e-9);
}

TEST_F(ModelCurveOps, FeetTangentsAndTheListing) {
    TestEllipse* arc = NewEllipse(0, kPi);
    TestEllipse* full = NewEllipse(0, 2 * kPi);
    // A foot from the centre lies at the top; from beyond the start the nearest end is no foot.
    Point3 p(0, 1, 0);
    double t = kPi / 2;
    EXPECT_EQ(kModelOk, arc->PerpendicularFoot(Point3(0, 0, 0), &p, &t, 1));
    ExpectNear(Point3(0, 1, 0), p, 1e-6);
    EXPECT_EQ(kModelFailed, arc->PerpendicularFoot(Point3(3, -1, 0), &p, &t, 0));
    // Tangents: a point off the curve's plane has none.
    EXPECT_EQ(kModelFailed, arc->TangentPoint(Point3(0, 0, 5), &p, &t, 0));
    // The listing: the length of an open curve, the circumference of a closed one.
    ConsoleCapture open;
    EXPECT_EQ(kModelOk, arc->CurveList());
    EXPECT_NE(std::string::npos, open.Text().find("length")) << open.Text();
    ConsoleCapture closed;
    EXPECT_EQ(kModelOk, full->CurveList());
    EXPECT_NE(std::string::npos, closed.Text().find("circumference")) << closed.Text();
}

TEST_F(ModelCurveOps, SnapsKeepEveryCandidateOrNone) {
    TestEllipse* arc = NewEllipse(0, kPi);
    TestEllipse* full = NewEllipse(0, 2 * kPi);
    const Point3 pick(0, 3, 0), last(0, 0, 0);
    const Vector3 view(0, 0, 1);
    struct Row {
        TestCurve<EllipseImplInterface>* curve;
        int mode, status, count;
        Point3 first;
    } rows[] = {
        {arc, kSnapEnd, kModelOk, 2, Point3(2, 0, 0)},
        {full, kSnapEnd, kModelOk, 1, Point3(2, 0, 0)},
        {arc, kSnapMid, kModelOk, 1, Point3(0, 1, 0)},
        {arc, kSnapNearest, kModelOk, 1, Point3(0, 1, 0)},
        {arc, kSnapPerpendicular, kModelOk, 1, Point3(0, 1, 0)},
        {arc, kSnapTangent, kModelFailed, 0, Point3()},
        {arc, kSnapCentre, kModelOk, 0, Point3()},
        {arc, 4, kModelOk, 0, Point3()},
    };
    for (const Row& row : rows) {
        Point3Array out;
        EXPECT_EQ(row.status, row.curve->GetSnapPoints(row.mode, 0, &pick, &last, &view, 0, &out))
            << row.mode;
        ASSERT_EQ(row.count, out.Count()) << row.mode;
        if (row.count) ExpectNear(row.first, out.Get(0), 1e-6);
    }
}

TEST_F(ModelCurveOps, WithoutAProjectionTheNearestSnapGivesNoPoint) {
    TestEllipse* arc = NewEllipse(0, kPi);
    const Point3 pick(0, 3, 0);
    const Vector3 view(0, 0, 1);
    g_projectionOff = 1;
    Point3Array out;
    EXPECT_EQ(kModelOk, arc->GetSnapPoints(kSnapNearest, 0, &pick, &pick, &view, 0, &out));
    EXPECT_EQ(0, out.Count());
    g_projectionOff = 0;
}

// The pieces of a split: their start and end points, in order.
std::vector<std::pair<Point3, Point3>> Ends(const PtrArray& list) {
    std::vector<std::pair<Point3, Point3>> ends;
    for (int i = 0; i < PtrArrayCount(&list); ++i) {
        ModelCurve* curve = ModelCurveOf(static_cast<ApiObject*>(list.items[i]));
        Point3 a, b;
        EXPECT_NE(nullptr, curve);
        if (!curve) continue;
        curve->StartPoint(&a);
        curve->EndPoint(&b);
        ends.emplace_back(a, b);
    }
    return ends;
}
void DeletePieces(PtrArray* list) {
    for (int i = 0; i < PtrArrayCount(list); ++i) delete static_cast<ApiObject*>(list->items[i]);
}

TEST_F(ModelCurveOps, SplitsAtPoints) {
    const Point3 start(2, 0, 0), top(0, 1, 0), end(-2, 0, 0);
    const Point3 left(-std::sqrt(2.0), std::sqrt(0.5), 0), right(std::sqrt(2.0), std::sqrt(0.5), 0);
    struct Row {
        const char* name;
        bool closed;
        std::vector<Point3> points;
        int status;
        std::vector<std::pair<Point3, Point3>> pieces;
    } rows[] = {
        {"own ends: the whole curve", false, {start, end}, kModelOk, {{start, end}}},
        {"one inner point", false, {top}, kModelOk, {{start, top}, {top, end}}},
        {"near the end: no zero piece",
         false,
         {top, Point3(-2, 1e-9, 0)},
         kModelOk,
         {{start, top}, {top, end}}},
        {"out of order: earlier pieces kept", false, {right, left, top}, kModelFailed, {{start, right}}},
        {"no points", false, {}, kModelFailed, {}},
        {"closed, one point", true, {top}, kModelFailed, {}},
        {"closed, two points: the run, then the seam run",
         true,
         {top, Point3(0, -1, 0)},
         kModelOk,
         {{top, Point3(0, -1, 0)}, {Point3(0, -1, 0), top}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestEllipse* curve = row.closed ? NewEllipse(0, 2 * kPi) : NewEllipse(0, kPi);
        Point3Array points;
        for (const Point3& p : row.points) points.Append(p);
        PtrArray list;
        EXPECT_EQ(row.status, curve->CurveSplitAtPoints(points, &list));
        const auto ends = Ends(list);
        ASSERT_EQ(row.pieces.size(), ends.size());
        for (std::size_t i = 0; i < ends.size(); ++i) {
            ExpectNear(row.pieces[i].first, ends[i].first, 1e-6);
            ExpectNear(row.pieces[i].second, ends[i].second, 1e-6);
        }
        DeletePieces(&list);
    }
}

TEST_F(ModelCurveOps, SplitsAtParamsAndTheSplineToo) {
    TestSpline* spline = NewSpline();
    double s = 0.0, e = 0.0;
    ASSERT_EQ(kModelOk, spline->CurveGetStartParam(&s));
    ASSERT_EQ(kModelOk, spline->CurveGetEndParam(&e));
    DoubleArray params;
    params.Append(s + (e - s) / 2);
    PtrArray list;
    EXPECT_EQ(kModelOk, spline->CurveSplitAtParams(params, &list));
    ASSERT_EQ(2, PtrArrayCount(&list));
    const double whole = spline->Length();
    const double a = ModelCurveOf(static_cast<ApiObject*>(list.items[0]))->Length();
    const double b = ModelCurveOf(static_cast<ApiObject*>(list.items[1]))->Length();
    EXPECT_NEAR(whole, a + b, 1e-6);
    DeletePieces(&list);
}

TEST_F(ModelCurveOps, TheCurveAsASpline) {
    TestEllipse* arc = NewEllipse(0, kPi);
    ApiCurve* spline = nullptr;
    ASSERT_EQ(kModelOk, arc->CurveMakeSpline(&spline));
    ASSERT_NE(nullptr, spline);
    ModelCurve* made = ModelCurveOf(spline);
    ASSERT_NE(nullptr, made);
    EXPECT_NEAR(arc->Length(), made->Length(), 1e-4);
    delete spline;
}

}  // namespace model_entity_test
}  // namespace drafter

namespace drafter {
namespace model_entity_test {

// ---- Intersections ------------------------------------------------------------------------------------

using ModelCurveIntersect = ModelWorld;

std::vector<Point3> Points(const Point3Array& array) {
    std::vector<Point3> points;
    for (int i = 0; i < array.Count(); ++i) points.push_back(array.Get(i));
    return points;
}
// The points of out sorted by x, then y (hits come in the kernel's order).
std::vector<Point3> Sorted(const Point3Array& out) {
    std::vector<Point3> points = Points(out);
    std::sort(points.begin(), points.end(), [](const Point3& a, const Point3& b) {
        return a.x < b.x - 1e-9 || (std::fabs(a.x - b.x) <= 1e-9 && a.y < b.y);
    });
    return points;
}

// The full ellipse of radii 2 and 1 meets drawing entities of every kind the dispatch knows.
TEST_F(ModelCurveIntersect, TheEllipseMeetsEveryKindOfEntity) {
    RayMakersInstall();
    TestEllipse* ellipse = NewEllipse(0, 2 * kPi);
    const double y = std::sqrt(5.0) / 3.0;  // the ellipse and the circle of radius 1 about (2, 0) at x = 4/3
    ApiLine* line = Own(new ApiLine());
    ApiLineSetStart(line, Point3(-3, 0, 0));
    ApiLineSetEnd(line, Point3(3, 0, 0));
    ApiLine* halfLine = Own(new ApiLine());
    ApiLineSetStart(halfLine, Point3(0, 0, 0));
    ApiLineSetEnd(halfLine, Point3(3, 0, 0));
    ApiRay* ray = Own(new ApiRay());
    ApiRaySetBasePoint(ray, Point3(0, 0, 0));
    ApiRaySetDirection(ray, Vector3(1, 0, 0));
    ApiConstructionLine* xline = Own(new ApiConstructionLine());
    ApiConstructionLineSetBasePoint(xline, Point3(0, 0, 0));
    ApiConstructionLineSetDirection(xline, Vector3(0, 1, 0));
    ApiCircle* circle = NewCircle(Point3(2, 0, 0), 1.0);
    ApiArc* arc = NewArc(Point3(2, 0, 0), 1.0, 0.0, kPi);
    ApiEllipse* unit = nullptr;
    NewCurve<ApiEllipse, TestEllipse>(KernelEntityBody(KernelArcEdge(Point3(0, 0, 0), Vector3(0, 0, 1),
                                                                     Vector3(1, 0, 0), 1.0, 0, 2 * kPi, 1)),
                                      &unit);
    struct Case {
        const char* what;
        const ApiEntity* other;
        int mode;
        std::vector<Point3> expected;
    };
    const Case cases[] = {
        {"line across", line, kExtendNone, {Point3(-2, 0, 0), Point3(2, 0, 0)}},
        {"line from the centre", halfLine, kExtendNone, {Point3(2, 0, 0)}},
        {"line from the centre, extended", halfLine, kExtendOther, {Point3(-2, 0, 0), Point3(2, 0, 0)}},
        {"line, this extended only", halfLine, kExtendThis, {Point3(2, 0, 0)}},
        {"ray from inside", ray, kExtendNone, {Point3(2, 0, 0)}},
        {"ray extended to its line", ray, kExtendBoth, {Point3(-2, 0, 0), Point3(2, 0, 0)}},
        {"construction line", xline, kExtendNone, {Point3(0, -1, 0), Point3(0, 1, 0)}},
        {"drawing circle", circle, kExtendNone, {Point3(4.0 / 3, -y, 0), Point3(4.0 / 3, y, 0)}},
        {"arc, upper half", arc, kExtendNone, {Point3(4.0 / 3, y, 0)}},
        {"second ellipse", unit, kExtendNone, {Point3(0, -1, 0), Point3(0, 1, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Point3Array out;
        ASSERT_EQ(kModelOk, ellipse->CurveIntersectWith(c.other, c.mode, nullptr, &out));
        const std::vector<Point3> got = Sorted(out);
        ASSERT_EQ(c.expected.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) ExpectNear(c.expected[i], got[i], 1e-6);
    }
    // No other entity: 150.
    Point3Array out;
    EXPECT_EQ(kModelFailed, ellipse->CurveIntersectWith(nullptr, 0, nullptr, &out));
    EXPECT_EQ(0, out.Count());
}

TEST_F(ModelCurveIntersect, SeenAlongATiltedProjectionPlane) {
    TestEllipse* ellipse = NewEllipse(0, 2 * kPi);
    // A line above the ellipse's plane: along (0, 0.6, 0.8) its ends land on y = 0 of the plane z = 0.
    ApiLine* line = Own(new ApiLine());
    ApiLineSetStart(line, Point3(-3, 3, 4));
    ApiLineSetEnd(line, Point3(3, 3, 4));
    Plane plane;
    plane.normal = Vector3(0, 0.6, 0.8);
    plane.d = 0.0;
    Point3Array out;
    ASSERT_EQ(kModelOk, ellipse->CurveIntersectWith(line, kExtendNone, &plane, &out));
    const std::vector<Point3> got = Sorted(out);
    ASSERT_EQ(2u, got.size());
    ExpectNear(Point3(-2, 0, 0), got[0], 1e-6);
    ExpectNear(Point3(2, 0, 0), got[1], 1e-6);
}

TEST_F(ModelCurveIntersect, PrimitivesWithPointsDirectionsAndSwappedRoles) {
    TestEllipse* ellipse = NewEllipse(0, 2 * kPi);
    HitList hits;
    int count = -1;
    // A point segment on the curve: one hit, parameter 0 on the segment; off the curve none.
    EXPECT_EQ(kModelOk,
              ellipse->IntersectWithSegment(Point3(0, 1, 0), Point3(0, 1, 0), &hits, &count, 0, 0, nullptr));
    ASSERT_EQ(1, count);
    ExpectNear(Point3(0, 1, 0), HitListAt(&hits, 0)->point, 1e-9);
    EXPECT_NEAR(kPi / 2, HitListAt(&hits, 0)->paramThis, 1e-6);
    EXPECT_EQ(0.0, HitListAt(&hits, 0)->paramOther);
    EXPECT_EQ(kModelOk,
              ellipse->IntersectWithSegment(Point3(0, 0, 0), Point3(0, 0, 0), &hits, &count, 0, 0, nullptr));
    EXPECT_EQ(0, count);
    // A direction that is not the normal of the curve's plane: no hits, status 0; the normal: both hits.
    const Vector3 along(1, 0, 0), normal(0, 0, 1);
    EXPECT_EQ(kModelOk,
              ellipse->IntersectWithSegment(Point3(-3, 0, 0), Point3(3, 0, 0), &hits, &count, 0, 0, &along));
    EXPECT_EQ(0, count);
    EXPECT_EQ(kModelOk,
              ellipse->IntersectWithSegment(Point3(-3, 0, 0), Point3(3, 0, 0), &hits, &count, 0, 0, &normal));
    EXPECT_EQ(2, count);
    // A zero reference axis makes the arc a point test at its centre.
    CurveArc point;
    point.centre = Point3(-2, 0, 0);
    point.xAxis = Vector3(0, 0, 0);
    HitList arcHits;
    EXPECT_EQ(kModelOk, ellipse->IntersectWithArc(point, &arcHits, &count, 0, 0));
    ASSERT_EQ(1, count);
    ExpectNear(Point3(-2, 0, 0), HitListAt(&arcHits, 0)->point, 1e-9);
    // The upper half of the unit circle about (2, 0) meets the ellipse once; with the other-flag it is the
    // full circle and meets it twice.
    CurveArc upper;
    upper.radius = 1.0;
    upper.centre = Point3(2, 0, 0);
    upper.start = 0.0;
    upper.end = kPi;
    HitListClear(&arcHits);
    EXPECT_EQ(kModelOk, ellipse->IntersectWithArc(upper, &arcHits, &count, 0, 0));
    ASSERT_EQ(1, count);
    ExpectNear(Point3(4.0 / 3, std::sqrt(5.0) / 3, 0), HitListAt(&arcHits, 0)->point, 1e-6);
    HitListClear(&arcHits);
    EXPECT_EQ(kModelOk, ellipse->IntersectWithArc(upper, &arcHits, &count, 0, 1));
    EXPECT_EQ(2, count);
    // With the other-flag the other curve answers and the new hits' parameters are exchanged: the unit
    // circle starting at +y has parameter 0 where this curve has a quarter turn.
    TestEllipse* turned = NewCurve<ApiEllipse, TestEllipse>(KernelEntityBody(
        KernelArcEdge(Point3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0), 1.0, 0, kPi / 2, 1)));
    HitList curveHits;
    HitListAppend(&curveHits, Point3(), 7.0, 8.0);
    EXPECT_EQ(kModelOk, ellipse->IntersectWithModelCurve(turned, &curveHits, &count, 0, 1));
    ASSERT_EQ(2, curveHits.count);
    EXPECT_EQ(7.0, HitListAt(&curveHits, 0)->paramThis);  // an older hit stays as it was
    ExpectNear(Point3(0, 1, 0), HitListAt(&curveHits, 1)->point, 1e-6);
    EXPECT_NEAR(kPi / 2, HitListAt(&curveHits, 1)->paramThis, 1e-6);
    EXPECT_NEAR(0.0, HitListAt(&curveHits, 1)->paramOther, 1e-6);
    // No other curve, or one without a body: 153; a curve without a body: 153.
    EXPECT_EQ(kModelStateRefused, ellipse->IntersectWithModelCurve(nullptr, &curveHits, &count, 0, 0));
    TestEllipse* empty = NewCurve<ApiEllipse, TestEllipse>(nullptr);
    EXPECT_EQ(kModelStateRefused, ellipse->IntersectWithModelCurve(empty, &curveHits, &count, 0, 0));
    EXPECT_EQ(kModelStateRefused,
              empty->IntersectWithSegment(Point3(0, 0, 0), Point3(1, 0, 0), &hits, &count, 0, 0, nullptr));
}

}  // namespace model_entity_test
}  // namespace drafter

namespace drafter {
namespace model_entity_test {

// ---- The ellipse entity -------------------------------------------------------------------------------

class ModelEllipseEntity : public ModelWorld {
protected:
    void SetUp() override {
        ModelWorld::SetUp();
        ModelEntityMakersInstall();
    }
    // A new ellipse of radii 2 and 1 about the origin in the x-y plane from start to end (null on failure).
    ModelEllipse* Ellipse(double start, double end, double ratio = 0.5, int* status = nullptr) {
        ApiEllipse* object = Own(new ApiEllipse());
        auto* impl = static_cast<ModelEllipse*>(ObjectImpl(object));
        const int s =
            impl->EllipseSetData(Point3(0, 0, 0), Vector3(0, 0, 1), Vector3(2, 0, 0), ratio, start, end);
        if (status) *status = s;
        return impl;
    }
};

TEST_F(ModelEllipseEntity, SetDataKeepsRatiosAndRangesInBounds) {
    struct Row {
        double ratio, start, end;
        int status;
        double storedRatio, storedStart, storedEnd;
    };
    const double t = kEllipseTolerance;
    const Row rows[] = {
        {1 + t / 2, 0, 1, kModelOk, 1.0, 0, 1},      {0.0, 0, 1, kModelFailed, 0, 0, 0},
        {1 + 2 * t, 0, 1, kModelFailed, 0, 0, 0},    {0.5, 5, 1, kModelOk, 0.5, 5, 1 + 2 * kPi},
        {0.5, 1, 1, kModelFailed, 0, 0, 0},          {0.5, 0, 20, kModelOk, 0.5, 0, 2 * kPi},
        {std::nan(""), 0, 1, kModelFailed, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.ratio << " " << row.start << " " << row.end);
        int status = -1;
        ModelEllipse* e = Ellipse(row.start, row.end, row.ratio, &status);
        ASSERT_EQ(row.status, status);
        if (status != kModelOk) {
            EXPECT_EQ(1, e->HasNoBody());
            continue;
        }
        EXPECT_NEAR(row.storedRatio, e->EllipseRatio(), 1e-12);
        EXPECT_NEAR(row.storedStart, e->StartParam(), 1e-9);
        EXPECT_NEAR(row.storedEnd, e->EndParam(), 1e-9);
    }
}

// An arc keeps the parameter range it was given, wherever that lies against the first turn, and its
// lengths, points and range edits run along that range: radii 2 and 1, the length measured from the start.
TEST_F(ModelEllipseEntity, AnArcKeepsTheRangeItWasGivenAndMeasuresAlongIt) {
    struct Row {
        double start, end, middle;
        double lengthToEnd, lengthToMiddle;
    };
    const Row rows[] = {
        {-1.0, 2.0, 0.5, 4.586738, 1.880043},
        {7.0, 9.0, 8.0, 3.525434, 1.853889},
        {-8.0, -6.5, -7.0, 2.491609, 1.853889},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.start << " to " << row.end);
        int status = -1;
        ModelEllipse* arc = Ellipse(row.start, row.end, 0.5, &status);
        ASSERT_EQ(kModelOk, status);
        EXPECT_NEAR(row.start, arc->StartParam(), 1e-9);
        EXPECT_NEAR(row.end, arc->EndParam(), 1e-9);
        double length = 0.0;
        ASSERT_EQ(kModelOk, arc->CurveLengthAtParam(row.end, &length));
        EXPECT_NEAR(row.lengthToEnd, length, 1e-5);
        ASSERT_EQ(kModelOk, arc->CurveLengthAtParam(row.middle, &length));
        EXPECT_NEAR(row.lengthToMiddle, length, 1e-5);
        Point3 p;
        ASSERT_EQ(kModelOk, arc->CurvePointAtParam(row.start, &p));
        EXPECT_NEAR(2 * std::cos(row.start), p.x, 1e-9);
        EXPECT_NEAR(std::sin(row.start), p.y, 1e-9);
        Point3 start;
        arc->StartPoint(&start);
        EXPECT_NEAR(p.x, start.x, 1e-9);
        EXPECT_NEAR(p.y, start.y, 1e-9);
        // The kernel's own range reads the same, and a range set straight on the curve is kept too.
        double s = 0.0, e = 0.0;
        KernelCurveRange(arc->Curve(), &s, &e);
        EXPECT_NEAR(row.start, s, 1e-9);
        EXPECT_NEAR(row.end, e, 1e-9);
        ASSERT_EQ(kModelOk, KernelSetEdgeRange(arc->Curve(), row.start - 0.25, row.middle));
        EXPECT_NEAR(row.start - 0.25, arc->StartParam(), 1e-9);
        EXPECT_NEAR(row.middle, arc->EndParam(), 1e-9);
    }
    // An arc edge made straight from a range before the first turn keeps it.
    KernelEntity* edge =
        KernelArcEdge(Point3(0, 0, 0), Vector3(0, 0, 1), Vector3(2, 0, 0), 0.5, -1.0, 2.0, 0);
    ASSERT_NE(nullptr, edge);
    double s = 0.0, e = 0.0;
    KernelCurveRange(edge, &s, &e);
    EXPECT_NEAR(-1.0, s, 1e-9);
    EXPECT_NEAR(2.0, e, 1e-9);
    EXPECT_NEAR(4.586738, KernelCurveLengthBetween(edge, -1.0, 2.0), 1e-5);
    KernelDeleteEntity(edge);
}

// An arc whose range starts below zero, lies beyond the first turn or crosses a turn answers every curve
// query on its range as given, in a tilted plane as in the x-y plane: the point at a parameter, the
// parameter at that point, the closest point to it, the length from the start and the parameter at that
// length, and the box of the arc. Radii 2 and 1; the arc's points are centre + major cos t + minor sin t.
TEST_F(ModelEllipseEntity, AnArcAnswersEveryQueryOnItsRangeAsGiven) {
    struct Plane {
        const char* what;
        Vector3 normal, major, minor;
    };
    const Plane planes[] = {
        {"flat", Vector3(0, 0, 1), Vector3(2, 0, 0), Vector3(0, 1, 0)},
        {"tilted", Vector3(0, 0.6, 0.8), Vector3(2, 0, 0), Vector3(0, 0.8, -0.6)},
    };
    const double ranges[][2] = {{-1.0, 2.0}, {7.0, 9.0}, {-8.0, -6.5}, {5.0, 8.0}, {-7.0, -1.5}};
    for (const Plane& plane : planes) {
        for (const auto& range : ranges) {
            SCOPED_TRACE(testing::Message() << plane.what << " " << range[0] << " to " << range[1]);
            ApiEllipse* object = Own(new ApiEllipse());
            auto* arc = static_cast<ModelEllipse*>(ObjectImpl(object));
            ASSERT_EQ(kModelOk, arc->EllipseSetData(Point3(1, 2, 3), plane.normal, plane.major, 0.5, range[0],
                                                    range[1]));
            const auto at = [&](double t) {
                return Point3(1 + plane.major.x * std::cos(t) + plane.minor.x * std::sin(t),
                              2 + plane.major.y * std::cos(t) + plane.minor.y * std::sin(t),
                              3 + plane.major.z * std::cos(t) + plane.minor.z * std::sin(t));
            };
            // The length from the start by the midpoint rule, and the box of the arc, from fine steps.
            constexpr int kSteps = 20000;
            const double span = range[1] - range[0];
            Point3 low = at(range[0]), high = low;
            for (int i = 1; i <= kSteps; ++i) {
                const Point3 p = at(range[0] + span * i / kSteps);
                low = Point3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                high = Point3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
            }
            const auto lengthTo = [&](double t) {
                double length = 0.0;
                const int n = 20000;
                for (int i = 0; i < n; ++i) {
                    const double u = range[0] + (t - range[0]) * (i + 0.5) / n;
                    length += std::sqrt(4 * std::sin(u) * std::sin(u) + std::cos(u) * std::cos(u));
                }
                return length * (t - range[0]) / n;
            };
            for (const double f : {0.0, 0.1, 0.25, 0.5, 0.9, 1.0}) {
                const double t = range[0] + f * span;
                SCOPED_TRACE(t);
                Point3 p;
                EXPECT_EQ(kModelOk, arc->CurvePointAtParam(t, &p));
                ExpectNear(at(t), p, 1e-9);
                double back = 0.0;
                EXPECT_EQ(kModelOk, arc->CurveParamAtPoint(at(t), &back));
                EXPECT_NEAR(t, back, 1e-7);
                Point3 closest;
                EXPECT_EQ(kModelOk, arc->CurveNearestPoint(at(t), &closest, 0));
                ExpectNear(at(t), closest, 1e-7);
                double length = -1.0;
                EXPECT_EQ(kModelOk, arc->CurveLengthAtParam(t, &length));
                EXPECT_NEAR(lengthTo(t), length, 1e-6);
                double again = 0.0;
                EXPECT_EQ(kModelOk, arc->CurveParamAtLength(length, &again));
                EXPECT_NEAR(t, again, 1e-6);
            }
            Point3 boxLow, boxHigh;
            EXPECT_EQ(kModelOk, arc->ModelCurveBox(&boxLow, &boxHigh));
            ExpectNear(low, boxLow, 1e-6);
            ExpectNear(high, boxHigh, 1e-6);
        }
    }
}

TEST_F(ModelEllipseEntity, ParametersAnglesBreaksAndExtension) {
    ModelEllipse* arc = Ellipse(0, 3);
    // Angle of t = atan2(r sin t, cos t) and back.
    EXPECT_NEAR(std::atan2(0.5 * std::sin(1.0), std::cos(1.0)), arc->EllipseAngleAtParam(1.0), 1e-12);
    EXPECT_NEAR(1.0, arc->EllipseParamAtAngle(arc->EllipseAngleAtParam(1.0)), 1e-12);
    EXPECT_EQ(0, arc->IsClosed());
    // A start parameter past the end comes back a turn lower; the end one raised into the range.
    EXPECT_EQ(kModelOk, arc->EllipseSetEndParam(3.0 - 2 * kPi));
    EXPECT_NEAR(3.0, arc->EndParam(), 1e-9);
    // Breaks: a closed ellipse between 1 and 2 keeps 2 -> 1 + turn; an arc loses an end run.
    ModelEllipse* full = Ellipse(0, 2 * kPi);
    EXPECT_EQ(1, full->IsClosed());
    EXPECT_EQ(kModelOk, full->BreakBetween(1, 2, nullptr));
    EXPECT_NEAR(2.0, full->StartParam(), 1e-9);
    EXPECT_NEAR(1.0 + 2 * kPi, full->EndParam(), 1e-9);
    // Without a place for the piece (2, 3) an inside break is refused and loses nothing.
    EXPECT_EQ(kModelFailed, arc->BreakBetween(1, 2, nullptr));
    EXPECT_NEAR(0.0, arc->StartParam(), 1e-9);
    EXPECT_NEAR(3.0, arc->EndParam(), 1e-9);
    // The sentinels stand for the ends: nothing left to remove of a closed ellipse, an end run of an arc.
    ModelEllipse* whole = Ellipse(0, 2 * kPi);
    EXPECT_EQ(kModelOk, whole->BreakBetween(kEllipseNoParamLow, 1.5, nullptr));
    EXPECT_EQ(kModelOk, whole->BreakBetween(1.5, kEllipseNoParamHigh, nullptr));
    EXPECT_EQ(1, whole->IsClosed());
    EXPECT_EQ(kModelOk, arc->BreakBetween(kEllipseNoParamLow, 1, nullptr));
    EXPECT_NEAR(1.0, arc->StartParam(), 1e-9);
    EXPECT_NEAR(3.0, arc->EndParam(), 1e-9);
    // Inside: (1, 3) broken at 1.5 and 2 keeps (1, 1.5) and hands back (2, 3).
    ApiCurve* piece = nullptr;
    EXPECT_EQ(kModelOk, arc->BreakBetween(1.5, 2, &piece));
    ASSERT_NE(nullptr, piece);
    Own(piece);
    EXPECT_NEAR(1.0, arc->StartParam(), 1e-9);
    EXPECT_NEAR(1.5, arc->EndParam(), 1e-9);
    auto* rest = static_cast<ModelEllipse*>(ModelCurveOf(piece));
    EXPECT_NEAR(2.0, rest->StartParam(), 1e-9);
    EXPECT_NEAR(3.0, rest->EndParam(), 1e-9);
    EXPECT_NEAR(0.5, rest->EllipseRatio(), 1e-12);
    EXPECT_EQ(kModelOk, arc->EllipseSetEndParam(3.0));
    // Extension: the end out to 4; a closed ellipse refuses.
    EXPECT_EQ(kModelOk, arc->ExtendTo(0, 4.0));
    EXPECT_NEAR(4.0, arc->EndParam(), 1e-9);
    ModelEllipse* closed = Ellipse(0, 2 * kPi);
    EXPECT_EQ(kModelFailed, closed->ExtendTo(0, 1.0));
    // Data read back.
    Point3 centre(9, 9, 9);
    Vector3 major, minor;
    arc->EllipseCentre(&centre);
    arc->EllipseMajorAxis(&major);
    arc->EllipseMinorAxis(&minor);
    ExpectNear(Point3(0, 0, 0), centre, 1e-12);
    ExpectNear(Point3(2, 0, 0), Point3(major.x, major.y, major.z), 1e-12);
    ExpectNear(Point3(0, 1, 0), Point3(minor.x, minor.y, minor.z), 1e-12);
}

TEST_F(ModelEllipseEntity, ExtendingItselfWidensToAFullTurnForTheCallOnly) {
    // The upper half of the ellipse meets the line y = -0.5 only when extended.
    ModelEllipse* half = Ellipse(0, kPi);
    ApiLine* line = Own(new ApiLine());
    ApiLineSetStart(line, Point3(-3, -0.5, 0));
    ApiLineSetEnd(line, Point3(3, -0.5, 0));
    Point3Array none, both;
    EXPECT_EQ(kModelOk, half->CurveIntersectWith(line, kExtendNone, nullptr, &none));
    EXPECT_EQ(0, none.Count());
    EXPECT_EQ(kModelOk, half->CurveIntersectWith(line, kExtendThis, nullptr, &both));
    EXPECT_EQ(2, both.Count());
    EXPECT_NEAR(kPi, half->EndParam(), 1e-9);
    // A drawing arc as its full circle: the ellipse made for it widens itself.
    ModelEllipse* full = Ellipse(0, 2 * kPi);
    ApiArc* arc = NewArc(Point3(2, 0, 0), 1.0, 0.0, kPi);
    Point3Array upper, circle;
    EXPECT_EQ(kModelOk, full->CurveIntersectWith(arc, kExtendNone, nullptr, &upper));
    EXPECT_EQ(1, upper.Count());
    EXPECT_EQ(kModelOk, full->CurveIntersectWith(arc, kExtendOther, nullptr, &circle));
    EXPECT_EQ(2, circle.Count());
}

}  // namespace model_entity_test
}  // namespace drafter

namespace drafter {
namespace model_entity_test {

// ---- The ellipse entity: grips, stretching, snaps, copies, projections, listing -----------------------

using ModelEllipseEdit = ModelEllipseEntity;

IntArray Indices(std::initializer_list<int> list) {
    IntArray indices;
    for (int i : list) indices.Append(i);
    return indices;
}
std::vector<Point3> GripsOf(ModelEllipse* e) {
    Point3Array grips;
    EXPECT_EQ(kModelOk, e->GetEditPoints(&grips, nullptr, nullptr));
    return Points(grips);
}
void ExpectPoints(const std::vector<Point3>& expected, const std::vector<Point3>& got, double tolerance) {
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectNear(expected[i], got[i], tolerance);
    }
}

TEST_F(ModelEllipseEdit, GripsOfClosedEllipsesAndArcs) {
    ExpectPoints({Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 1, 0), Point3(-2, 0, 0), Point3(0, -1, 0)},
                 GripsOf(Ellipse(0, 2 * kPi)), 1e-9);
    ExpectPoints({Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 1, 0), Point3(-2, 0, 0)}, GripsOf(Ellipse(0, kPi)),
                 1e-9);
    Point3Array stretch;
    EXPECT_EQ(kModelOk, Ellipse(0, kPi)->GetStretchPoints(&stretch));
    EXPECT_EQ(4, stretch.Count());
    ApiEllipse* bare = Own(new ApiEllipse());
    Point3Array none;
    EXPECT_EQ(kModelStateRefused, static_cast<ModelEllipse*>(ObjectImpl(bare))->GetEditPoints(&none, nullptr, nullptr));
}

// Moving grips of the closed ellipse of radii 2 and 1: the centre (or several grips) moves it, an axis grip
// sets its axis and keeps the other.
TEST_F(ModelEllipseEdit, MovingGripsOfAClosedEllipse) {
    struct Row {
        const char* what;
        std::vector<int> indices;
        Vector3 offset;
        Point3 centre;
        double major, minor;
    };
    const Row rows[] = {
        {"centre", {0}, Vector3(1, 2, 0), Point3(1, 2, 0), 2, 1},
        {"two grips move it", {1, 3}, Vector3(1, 0, 0), Point3(1, 0, 0), 2, 1},
        {"major grip outwards", {1}, Vector3(1, 0, 0), Point3(0, 0, 0), 3, 1},
        {"opposite major grip outwards", {3}, Vector3(-1, 0, 0), Point3(0, 0, 0), 3, 1},
        {"minor grip", {2}, Vector3(0, 0.5, 0), Point3(0, 0, 0), 2, 1.5},
        {"minor grip beyond the major", {2}, Vector3(0, 2, 0), Point3(0, 0, 0), 3, 2},
        {"opposite minor grip", {4}, Vector3(0, -0.5, 0), Point3(0, 0, 0), 2, 1.5},
        {"no such grip", {7}, Vector3(5, 5, 0), Point3(0, 0, 0), 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ModelEllipse* e = Ellipse(0, 2 * kPi);
        IntArray indices;
        for (int i : row.indices) indices.Append(i);
        ASSERT_EQ(kModelOk, e->MoveEditPoints(&indices, row.offset));
        Point3 centre;
        Vector3 major, minor;
        ExpectNear(row.centre, *e->EllipseCentre(&centre), 1e-9);
        EXPECT_NEAR(row.major, Vector3Length(*e->EllipseMajorAxis(&major)), 1e-9);
        EXPECT_NEAR(row.minor, Vector3Length(*e->EllipseMinorAxis(&minor)), 1e-9);
        EXPECT_EQ(1, e->IsClosed());
    }
}

TEST_F(ModelEllipseEdit, MovingGripsOfAnArcRebuildsItThroughThem) {
    // The start grip of the upper half moved out: the arc runs from there over the same middle to the
    // same end.
    ModelEllipse* half = Ellipse(0, kPi);
    IntArray start = Indices({1});
    ASSERT_EQ(kModelOk, half->MoveEditPoints(&start, Vector3(1, 0, 0)));
    Point3 p;
    ExpectNear(Point3(3, 0, 0), half->StartPoint(&p), 1e-6);
    ExpectNear(Point3(-2, 0, 0), half->EndPoint(&p), 1e-6);
    double t = 0.0;
    EXPECT_EQ(kModelOk, half->CurveParamAtPoint(Point3(0, 1, 0), &t));
    // A quarter arc whose end grip is moved where no ellipse about the old centre runs through the three
    // grips: rebuilt about the centre of the circle through them.
    ModelEllipse* quarter = Ellipse(0, kPi / 2);
    const std::vector<Point3> before = GripsOf(quarter);
    IntArray end = Indices({3});
    ASSERT_EQ(kModelOk, quarter->MoveEditPoints(&end, Vector3(-3, 0, 0)));
    const std::vector<Point3> after = GripsOf(quarter);
    ExpectNear(before[1], after[1], 1e-6);
    ExpectNear(Point3(-3, 1, 0), after[3], 1e-6);
    const double r1 = Vector3Length(after[1] - after[0]), r3 = Vector3Length(after[3] - after[0]);
    EXPECT_NEAR(r1, r3, 1e-6);
    EXPECT_NEAR(1.0, quarter->EllipseRatio(), 1e-6);
    // With the centre grip among the moved ones no fallback is tried: 150, the arc as it was.
    ModelEllipse* kept = Ellipse(0, kPi);
    IntArray centre = Indices({0});
    EXPECT_EQ(kModelFailed, kept->MoveEditPoints(&centre, Vector3(0, 2, 0)));
    ExpectPoints({Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 1, 0), Point3(-2, 0, 0)}, GripsOf(kept), 1e-9);
}

TEST_F(ModelEllipseEdit, StretchingMovesOrReshapesAndKeepsTheMiddleAcrossTheChord) {
    struct Row {
        const char* what;
        int closed;
        std::vector<int> indices;
        Vector3 offset;
        std::vector<Point3> grips;  // expected afterwards
    };
    const Row rows[] = {
        {"closed, centre", 1, {0}, Vector3(1, 1, 0),
         {Point3(1, 1, 0), Point3(3, 1, 0), Point3(1, 2, 0), Point3(-1, 1, 0), Point3(1, 0, 0)}},
        {"closed, an axis grip alone", 1, {1}, Vector3(1, 1, 0),
         {Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 1, 0), Point3(-2, 0, 0), Point3(0, -1, 0)}},
        {"arc, both ends", 0, {1, 3}, Vector3(0, 2, 0),
         {Point3(0, 2, 0), Point3(2, 2, 0), Point3(0, 3, 0), Point3(-2, 2, 0)}},
        {"arc, middle only", 0, {2}, Vector3(0, 2, 0),
         {Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 1, 0), Point3(-2, 0, 0)}},
        {"arc, start out along the chord", 0, {1}, Vector3(1, 0, 0),
         {Point3(0.5, 0, 0), Point3(3, 0, 0), Point3(0.5, 1, 0), Point3(-2, 0, 0)}},
        {"arc, start onto the end: nothing", 0, {1}, Vector3(-4, 0, 0),
         {Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 1, 0), Point3(-2, 0, 0)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ModelEllipse* e = row.closed ? Ellipse(0, 2 * kPi) : Ellipse(0, kPi);
        IntArray indices;
        for (int i : row.indices) indices.Append(i);
        ASSERT_EQ(kModelOk, e->MoveStretchPoints(&indices, row.offset));
        ExpectPoints(row.grips, GripsOf(e), 1e-6);
    }
    // The start grip moved off the chord's line: the old middle (half way along the chord, 1 across it)
    // keeps its distance from the new chord, half way along it.
    ModelEllipse* arc = Ellipse(0, kPi);
    IntArray start = Indices({1});
    ASSERT_EQ(kModelOk, arc->MoveStretchPoints(&start, Vector3(0.5, -1, 0)));
    const std::vector<Point3> g = GripsOf(arc);
    ExpectNear(Point3(2.5, -1, 0), g[1], 1e-6);
    ExpectNear(Point3(-2, 0, 0), g[3], 1e-6);
    Vector3 chord = g[3] - g[1];
    Vector3Normalize(chord);
    const Point3 middle = Point3(0.25, -0.5, 0) + Vector3(chord.y, -chord.x, 0);  // the side of (0, 1)
    double t = 0.0;
    EXPECT_EQ(kModelOk, arc->CurveParamAtPoint(middle, &t)) << middle.x << " " << middle.y;
}

TEST_F(ModelEllipseEdit, CentreAndQuadrantSnapsWrapIntoTheRange) {
    struct Row {
        const char* what;
        double start, end;
        int mode;
        std::vector<Point3> points;
    };
    const Row rows[] = {
        {"centre", 0.1, 1.7, kSnapCentre, {Point3(0, 0, 0)}},
        {"quadrants of 0.1 .. 1.7", 0.1, 1.7, kSnapQuadrant, {Point3(0, 1, 0)}},
        {"quadrants of a closed ellipse", 0, 2 * kPi, kSnapQuadrant,
         {Point3(2, 0, 0), Point3(0, 1, 0), Point3(0, -1, 0), Point3(-2, 0, 0)}},
        {"quadrants of 3 .. 7", 3, 7, kSnapQuadrant, {Point3(2, 0, 0), Point3(0, -1, 0), Point3(-2, 0, 0)}},
        {"quadrants of 0 .. pi / 2: its ends", 0, kPi / 2, kSnapQuadrant, {Point3(2, 0, 0), Point3(0, 1, 0)}},
        {"ends: the curve base", 0, kPi, kSnapEnd, {Point3(2, 0, 0), Point3(-2, 0, 0)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ModelEllipse* e = Ellipse(row.start, row.end);
        Point3Array out;
        const Point3 pick(1, 1, 0);
        ASSERT_EQ(kModelOk, e->GetSnapPoints(row.mode, 0, &pick, &pick, nullptr, 0, &out));
        ExpectPoints(row.points, Points(out), 1e-9);
    }
}

// The copy through a matrix is the image of the ellipse: every image point lies on it, an arc keeps its
// end points, a half or closed ellipse its span.
TEST_F(ModelEllipseEdit, TransformedCopiesAreTheImageEvenTurnedOutOfThePlaneOrMirrored) {
    Matrix44 shift;
    shift.m[3] = 1;
    shift.m[7] = 2;
    shift.m[11] = 3;
    Matrix44 turn;  // a quarter turn about the x axis: the x-y plane goes into x-z
    turn.m[5] = 0;
    turn.m[6] = -1;
    turn.m[9] = 1;
    turn.m[10] = 0;
    Matrix44 mirror;  // x -> -x
    mirror.m[0] = -1;
    Matrix44 scale;
    scale.m[0] = scale.m[5] = scale.m[10] = 2;
    const struct {
        const char* what;
        const Matrix44* matrix;
    } matrices[] = {{"shift", &shift}, {"turn", &turn}, {"mirror", &mirror}, {"scale", &scale}};
    const struct {
        const char* what;
        double start, end;
    } shapes[] = {{"closed", 0, 2 * kPi}, {"half", 0.5, 0.5 + kPi}, {"arc", 0.5, 2.0}};
    for (const auto& m : matrices) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(testing::Message() << m.what << ", " << shape.what);
            ModelEllipse* e = Ellipse(shape.start, shape.end);
            ApiEntity* made = nullptr;
            ASSERT_EQ(kModelOk, e->TransformedCopy(*m.matrix, &made));
            Own(made);
            auto* copy = static_cast<ModelEllipse*>(ModelCurveOf(made));
            ASSERT_NE(nullptr, copy);
            for (int i = 0; i <= 8; ++i) {
                Point3 p, q;
                double t = 0.0;
                e->PointAtParam(shape.start + (shape.end - shape.start) * i / 8, &p);
                Point3TransformBy(&p, m.matrix);
                copy->NearestParam(p, &q, &t);
                ExpectNear(p, q, 1e-6);
            }
            EXPECT_NEAR(shape.end - shape.start, copy->EndParam() - copy->StartParam(), 1e-6);
            if (std::string(shape.what) == "arc") {
                Point3 a, b;
                e->StartPoint(&a);
                Point3TransformBy(&a, m.matrix);
                ExpectNear(a, copy->StartPoint(&b), 1e-6);
            }
        }
    }
    // Without a body: 153.
    ApiEllipse* bare = Own(new ApiEllipse());
    ApiEntity* none = nullptr;
    EXPECT_EQ(kModelStateRefused, static_cast<ModelEllipse*>(ObjectImpl(bare))->TransformedCopy(shift, &none));
}

TEST_F(ModelEllipseEdit, ProjectionsLengthsAndTheSpline) {
    ModelEllipse* e = Ellipse(0, 2 * kPi);
    // Onto a parallel plane: the same ellipse raised; seen edge-on: the segment across it; along a direction
    // in the plane: none.
    Plane raised;
    raised.normal = Vector3(0, 0, 1);
    raised.d = -5;
    ApiCurve* up = Own(e->ProjectedCurve(raised, nullptr));
    ModelCurve* upCurve = ModelCurveOf(up);
    ASSERT_NE(nullptr, upCurve);
    Point3 p;
    ExpectNear(Point3(2, 0, 5), upCurve->StartPoint(&p), 1e-9);
    EXPECT_NEAR(e->Length(), upCurve->Length(), 1e-6);
    Plane side;
    side.normal = Vector3(0, 1, 0);
    side.d = 0;
    const Vector3 along(0, 1, 0), inPlane(1, 0, 0);
    ApiCurve* flat = Own(e->ProjectedCurve(side, &along));
    ASSERT_NE(nullptr, flat);
    ASSERT_TRUE(IsKindOf(flat->ClassDesc(), ApiLineClassDesc()));
    Point3 a, b;
    ApiLineGetStart(static_cast<ApiLine*>(flat), &a);
    ApiLineGetEnd(static_cast<ApiLine*>(flat), &b);
    EXPECT_NEAR(4.0, Vector3Length(b - a), 1e-6);
    EXPECT_EQ(nullptr, e->ProjectedCurve(side, &inPlane));
    // A length past the end of an arc is walked once more over a full turn; the range stays.
    ModelEllipse* circle = Ellipse(0, kPi / 2, 1.0);
    double t = 0.0;
    EXPECT_EQ(kModelOk, circle->ParamAtLength(0.0, 2 * kPi, &t));  // half of the circle of radius 2
    EXPECT_NEAR(kPi, t, 1e-6);
    EXPECT_EQ(kModelOk, circle->ParamAtLength(0.0, -kPi, &t));
    ExpectNear(Point3(0, -2, 0), *[&] { circle->PointAtParam(t, &p); return &p; }(), 1e-6);
    EXPECT_NEAR(0.0, circle->StartParam(), 1e-12);
    EXPECT_NEAR(kPi / 2, circle->EndParam(), 1e-12);
    // The spline over the ellipse's data runs through the same points; no spline class: none.
    ModelEllipse* arc = Ellipse(0.5, 2.5);
    ApiCurve* spline = Own(arc->ToSpline());
    ModelCurve* made = ModelCurveOf(spline);
    ASSERT_NE(nullptr, made);
    Point3 s, q;
    ExpectNear(arc->StartPoint(&s), made->StartPoint(&q), 1e-6);
    ExpectNear(arc->EndPoint(&s), made->EndPoint(&q), 1e-6);
    ObjectFactoryMakerInstall(ApiClass::kSpline, nullptr);
    EXPECT_EQ(nullptr, arc->ToSpline());
    // Seen edge-on, an intersection needs the spline: none, 150.
    ApiLine* line = Own(new ApiLine());
    ApiLineSetStart(line, Point3(0, -3, 0));
    ApiLineSetEnd(line, Point3(0, 3, 0));
    Point3Array out;
    EXPECT_EQ(kModelFailed, e->CurveIntersectWith(line, kExtendNone, &side, &out));
}

TEST_F(ModelEllipseEdit, TheListShowsDataInUserCoordinatesAndAnArcItsEnds) {
    ModelEntityServices services;
    services.pointWorldToUcs = [](const Point3& p) { return Point3(p.x + 10, p.y, p.z); };
    services.vectorWorldToUcs = [](const Vector3& v) { return v; };
    const ModelEntityServices before = ModelEntityServicesSet(services);
    ConsoleCapture arcText;
    EXPECT_EQ(kModelOk, Ellipse(0, kPi / 2)->EllipseList());
    ConsoleCapture closedText;
    EXPECT_EQ(kModelOk, Ellipse(0, 2 * kPi)->EllipseList());
    ConsoleCapture bareText;
    ApiEllipse* bare = Own(new ApiEllipse());
    EXPECT_EQ(kModelOk, static_cast<ModelEllipse*>(ObjectImpl(bare))->EllipseList());
    ModelEntityServicesSet(before);
    const std::string& arc = arcText.Text();
    for (const char* part : {"length", "X=10.0000  Y=0.0000  Z=0.0000", "X=2.0000  Y=0.0000", "X=0.0000  Y=1.0000",
                             "X=12.0000", "X=10.0000  Y=1.0000", "90.0000", "0.5000"})
        EXPECT_NE(std::string::npos, arc.find(part)) << part << "\n" << arc;
    EXPECT_NE(std::string::npos, closedText.Text().find("circumference")) << closedText.Text();
    EXPECT_EQ(std::string::npos, closedText.Text().find("X=12.0000")) << closedText.Text();
    EXPECT_EQ("", bareText.Text());
}

TEST_F(ModelEllipseEdit, FilingCarriesTheDataAndADamagedRecordLosesNothing) {
    ModelEllipse* source = Ellipse(0.5, 2.5, 0.25);
    MemoryFiler filer;
    ASSERT_EQ(kStatusOk, source->WriteBinary(&filer));
    ModelEllipse* target = Ellipse(0, 2 * kPi, 0.75);
    ASSERT_EQ(kStatusOk, filer.Rewind());
    ASSERT_EQ(kModelOk, target->ReadBinary(&filer));
    EXPECT_NEAR(0.25, target->EllipseRatio(), 1e-12);
    EXPECT_NEAR(0.5, target->StartParam(), 1e-12);
    EXPECT_NEAR(2.5, target->EndParam(), 1e-12);
    // The record ends in the ratio, start and end: a ratio that is no number is refused, the ellipse
    // stays as it was.
    const double nan = std::nan("");
    std::memcpy(filer.Buffer()->start + filer.Buffer()->length - 3 * sizeof(double), &nan, sizeof nan);
    ModelEllipse* kept = Ellipse(0, 2 * kPi, 0.75);
    ASSERT_EQ(kStatusOk, filer.Rewind());
    EXPECT_EQ(kModelFailed, kept->ReadBinary(&filer));
    EXPECT_NEAR(0.75, kept->EllipseRatio(), 1e-12);
    EXPECT_EQ(1, kept->IsClosed());
    // Without a body nothing can be written: 150.
    ApiEllipse* bare = Own(new ApiEllipse());
    MemoryFiler empty;
    EXPECT_EQ(kModelFailed, static_cast<ModelEllipse*>(ObjectImpl(bare))->WriteBinary(&empty));
}

TEST(EllipseListFormats, OnlyFormatsWithTheExpectedConversionsAreUsed) {
    const struct {
        const char* format;
        const char* kinds;
        int fits;
    } rows[] = {
        {"%16s X=%.4f  Y=%.4f  Z=%.4f\n", "sfff", 1},
        {"100%% %-8s %+e", "sf", 1},
        {"%16s %.4f", "sfff", 0},         // too few
        {"%16s %.4f %f", "sf", 0},        // too many
        {"%16s %s", "sf", 0},             // a text for a double
        {"%*s %f", "sf", 0},              // a width from the arguments
        {"%16s %n", "sf", 0},             // a write through an argument
        {"%16s %.4", "sf", 0},            // cut short
        {"%16s %f %", "sf", 0},           // a lone % at the end
    };
    for (const auto& row : rows) EXPECT_EQ(row.fits, ListFormatFits(row.format, row.kinds)) << row.format;
}

TEST_F(ModelEllipseEdit, ARegionWithoutABodyMeetsNothing) {
    ModelEllipse* e = Ellipse(0, 2 * kPi);
    ApiRegion* region = Own(new ApiRegion());
    Point3Array out;
    EXPECT_EQ(kModelOk, e->CurveIntersectWith(region, kExtendNone, nullptr, &out));
    EXPECT_EQ(0, out.Count());
}

// The drawing's circles and arcs answer through a temporary ellipse.
TEST_F(ModelEllipseEdit, CirclesAndArcsAnswerClosestPointsAndIntersections) {
    ApiCircle* circle = NewCircle(Point3(1, 1, 0), 2.0);
    ApiArc* arc = NewArc(Point3(0, 0, 0), 1.0, 0.0, kPi / 2);
    const double h = std::sqrt(0.5);
    struct Row {
        const char* what;
        const ApiCurve* curve;
        Point3 from;
        Point3 expected;
    };
    const Row rows[] = {
        {"circle, outside", circle, Point3(5, 1, 0), Point3(3, 1, 0)},
        {"circle, inside", circle, Point3(1, 0.5, 0), Point3(1, -1, 0)},
        {"circle, above its plane", circle, Point3(1, 4, 7), Point3(1, 3, 0)},
        {"arc, on its sweep", arc, Point3(3, 3, 0), Point3(h, h, 0)},
        {"arc, beyond its end", arc, Point3(-2, 1, 0), Point3(0, 1, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Point3 p;
        ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(row.curve, row.from, &p, 0));
        ExpectNear(row.expected, p, 1e-6);
    }
    // Along a direction: the circle seen from above.
    Point3 p;
    ASSERT_EQ(kStatusOk, ApiCurveClosestPointAlong(circle, Point3(5, 1, 4), Vector3(0, 0, 1), &p, 0));
    ExpectNear(Point3(3, 1, 0), p, 1e-6);
    // Circle with circle (through the arc extended to its full circle) and arc with circle: the circles of
    // radius 1 about the origin and 2 about (1, 1) meet where x + y = -1 / 2.
    const double r = std::sqrt(7.0);
    const Point3 lower((-1 + r) / 4, (-1 - r) / 4, 0), upper((-1 - r) / 4, (-1 + r) / 4, 0);
    Point3Array both, one;
    ASSERT_EQ(kStatusOk, ApiEntityIntersectWith(arc, circle, kExtendThis, &both, 0, 0));
    ExpectPoints({upper, lower}, Sorted(both), 1e-6);
    ASSERT_EQ(kStatusOk, ApiEntityIntersectWith(arc, circle, kExtendNone, &one, 0, 0));
    EXPECT_EQ(0, one.Count());
    ApiArc* lowerArc = NewArc(Point3(0, 0, 0), 1.0, 1.5 * kPi, 2 * kPi);
    Point3Array met;
    ASSERT_EQ(kStatusOk, ApiEntityIntersectWith(lowerArc, circle, kExtendNone, &met, 0, 0));
    ExpectPoints({lower}, Points(met), 1e-6);
}

// ---- The spline entity --------------------------------------------------------------------------------

// The point of a (rational) spline at t by de Boor's algorithm over its control data.
Point3 DeBoor(int degree, const Point3Array& points, const DoubleArray& knots, const DoubleArray& weights,
              double t) {
    const int n = points.Count();
    int span = degree;
    while (span < n - 1 && t >= knots.Get(span + 1)) ++span;
    std::vector<double> x(degree + 1), y(degree + 1), z(degree + 1), w(degree + 1);
    for (int j = 0; j <= degree; ++j) {
        const Point3 p = points.Get(span - degree + j);
        const double wj = weights.Count() ? weights.Get(span - degree + j) : 1.0;
        x[j] = p.x * wj;
        y[j] = p.y * wj;
        z[j] = p.z * wj;
        w[j] = wj;
    }
    for (int r = 1; r <= degree; ++r) {
        for (int j = degree; j >= r; --j) {
            const int i = span - degree + j;
            const double a = (t - knots.Get(i)) / (knots.Get(i + degree - r + 1) - knots.Get(i));
            x[j] = (1 - a) * x[j - 1] + a * x[j];
            y[j] = (1 - a) * y[j - 1] + a * y[j];
            z[j] = (1 - a) * z[j - 1] + a * z[j];
            w[j] = (1 - a) * w[j - 1] + a * w[j];
        }
    }
    return Point3(x[degree] / w[degree], y[degree] / w[degree], z[degree] / w[degree]);
}

struct ControlData {
    int degree = 0, rational = 0, closed = 0, periodic = 0;
    Point3Array points;
    DoubleArray knots, weights;
    double a = 0, b = 0;
};

int g_controlFrame = 0;
int ControlFrameHook() {
    return g_controlFrame;
}

class ModelSplineEntity : public ModelWorld {
protected:
    void SetUp() override {
        ModelWorld::SetUp();
        ModelEntityMakersInstall();
        SplineEditStateReset();
        g_controlFrame = 0;
        SplineEditHooks hooks;
        hooks.controlFrame = &ControlFrameHook;
        SplineEditHooksSet(hooks);
    }
    void TearDown() override {
        SplineEditHooksSet(SplineEditHooks());
        SplineEditStateReset();
        ModelWorld::TearDown();
    }
    ModelSpline* Impl(ApiSpline* spline) { return static_cast<ModelSpline*>(ObjectImpl(spline)); }
    // A spline through the points (cubic), owned by the test.
    ModelSpline* Fitted(const Point3Array& points, double tolerance = 0.0, ApiSpline** out = nullptr) {
        ApiSpline* spline = Own(ApiSplineFromFitData(points, 4, tolerance));
        if (out) *out = spline;
        return Impl(spline);
    }
    ModelSpline* FromControl(const ControlData& d, ApiSpline** out = nullptr) {
        ApiSpline* spline = Own(ApiSplineFromControlData(d.degree, d.rational, d.closed, d.periodic, d.points,
                                                         d.knots, d.weights, d.a, d.b));
        if (out) *out = spline;
        return Impl(spline);
    }
    static ControlData Read(ModelSpline* s) {
        ControlData d;
        EXPECT_EQ(kModelOk, s->SplineGetControlData(&d.degree, &d.rational, &d.closed, &d.periodic, &d.points,
                                                    &d.knots, &d.weights, &d.a, &d.b));
        return d;
    }
    // The spline's points at a spread of parameters equal its de Boor evaluation.
    static void ExpectDeBoor(ModelSpline* s, const ControlData& d) {
        const double t0 = s->StartParam(), t1 = s->EndParam();
        for (int k = 0; k <= 8; ++k) {
            const double t = t0 + (t1 - t0) * k / 8.0 - (k == 8 ? 1e-12 : 0.0);
            Point3 p;
            ASSERT_EQ(kModelOk, s->PointAtParam(t, &p));
            ExpectNear(DeBoor(d.degree, d.points, d.knots, d.weights, t), p, 1e-7);
        }
    }
};

const Point3Array kWave = Point3ArrayOf({Point3(0, 0, 0), Point3(1, 1, 0), Point3(2, 0, 0), Point3(3, 1, 0)});

TEST_F(ModelSplineEntity, TheFlagWordRecordsHowTheSplineWasDefined) {
    const Point3Array line = Point3ArrayOf({Point3(0, 0, 0), Point3(1, 1, 1), Point3(2, 2, 2)});
    const Point3Array skew =
        Point3ArrayOf({Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(1, 1, 1)});
    const struct {
        const char* what;
        const Point3Array* points;
        double tolerance;
        std::uint32_t flags;
    } rows[] = {
        {"planar through", &kWave, 0.0, kSplinePlanar | kSplineFitThrough},
        {"planar near", &kWave, 0.5, kSplinePlanar | kSplineFitNear},
        {"collinear", &line, 0.0, kSplinePlanar | kSplineOnLine | kSplineFitThrough},
        {"not planar", &skew, 0.0, kSplineFitThrough},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ModelSpline* s = Fitted(*row.points, row.tolerance);
        ASSERT_EQ(0, s->SplineStatus());
        EXPECT_EQ(row.flags, s->SplineFlags());
    }
    // A new fit tolerance replaces the fit bit: 0 then 0.5 leaves bit 3 alone.
    ModelSpline* s = Fitted(kWave, 0.0);
    ASSERT_EQ(kModelOk, s->SplineSetFitTolerance(0.5));
    EXPECT_EQ(kSplineFitNear, s->SplineFlags() & kSplineFitMask);
    EXPECT_DOUBLE_EQ(0.5, s->SplineFitTolerance());
    // Control data: the flags are the plane fit of the control points alone.
    ControlData d = Read(s);
    ModelSpline* c = FromControl(d);
    EXPECT_EQ(kSplinePlanar, c->SplineFlags());
    EXPECT_EQ(0, c->SplineHasFitData());
    // Closing sets bit 6, opening clears it.
    ASSERT_EQ(kModelOk, c->SplineMakeClosed());
    EXPECT_EQ(1, c->IsClosed());
    EXPECT_NE(0u, c->SplineFlags() & kSplineMadeClosed);
    ASSERT_EQ(kModelOk, c->SplineMakeOpen());
    EXPECT_EQ(0u, c->SplineFlags() & kSplineMadeClosed);
    // The fit-point constructors take an order: 4 is cubic.
    EXPECT_EQ(3, s->SplineDegree());
    EXPECT_EQ(4, s->SplineOrder());
}

TEST_F(ModelSplineEntity, ReversingKeepsTheCurveRunningBackwards) {
    ControlData d;
    d.degree = 1;
    d.points = Point3ArrayOf({Point3(0, 0, 0), Point3(1, 2, 0), Point3(4, 1, 0)});
    d.knots = DoubleArrayOf({0, 0, 1, 3, 3});
    ModelSpline* s = FromControl(d);
    ASSERT_EQ(0, s->SplineStatus());
    ASSERT_EQ(kModelOk, s->SplineReverse());
    const ControlData r = Read(s);
    ASSERT_EQ(5, r.knots.Count());
    const double expected[] = {0, 0, 2, 3, 3};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(expected[i], r.knots.Get(i), 1e-12) << i;
    for (double t : {0.0, 0.5, 1.0, 2.0, 2.9}) {
        Point3 p;
        ASSERT_EQ(kModelOk, s->PointAtParam(t, &p));
        ExpectNear(DeBoor(1, d.points, d.knots, d.weights, 3.0 - t), p, 1e-9);
    }
}

TEST_F(ModelSplineEntity, FitPointsAreInsertedAndRemovedWithinTheirLimits) {
    // Removing needs 3 fit points (2 stay), inserting 2.
    const Point3Array three = Point3ArrayOf({Point3(0, 0, 0), Point3(1, 1, 0), Point3(2, 0, 0)});
    ModelSpline* small = Fitted(three);
    ASSERT_EQ(kModelOk, small->SplineRemoveFitPoint(1));
    EXPECT_EQ(2, small->SplineFitCount());
    EXPECT_EQ(kModelFailed, small->SplineRemoveFitPoint(0));
    EXPECT_EQ(2, small->SplineFitCount());
    ASSERT_EQ(kModelOk, small->SplineInsertFitPoint(1, Point3(1, 1, 0)));
    EXPECT_EQ(3, small->SplineFitCount());
    ModelSpline* s = Fitted(kWave);
    ASSERT_EQ(kModelOk, s->SplineInsertFitPoint(10, Point3(5, 0, 0)));
    ASSERT_EQ(5, s->SplineFitCount());
    Point3 p;
    ASSERT_EQ(kModelOk, s->SplineFitPoint(4, &p));
    ExpectNear(Point3(5, 0, 0), p, 1e-12);
    ASSERT_EQ(kModelOk, s->SplineInsertFitPoint(-3, Point3(-1, 0, 0)));
    ASSERT_EQ(kModelOk, s->SplineFitPoint(0, &p));
    ExpectNear(Point3(-1, 0, 0), p, 1e-12);
    ASSERT_EQ(kModelOk, s->SplineRemoveFitPoint(99));
    EXPECT_EQ(5, s->SplineFitCount());
    EXPECT_EQ(kModelFailed, s->SplineFitPoint(5, &p));
    // A spline without fit data has no fit points to change, and reads back none.
    ControlData d = Read(s);
    ModelSpline* c = FromControl(d);
    EXPECT_EQ(kModelFailed, c->SplineInsertFitPoint(0, Point3(9, 9, 0)));
    Point3Array none;
    int degree = -1;
    EXPECT_EQ(kModelOk, c->SplineGetFitData(&none, &degree, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, none.Count());
    EXPECT_EQ(-1, degree);
}

TEST_F(ModelSplineEntity, BreaksKeepBothRunsOfAnOpenSplineAndOneOfAClosedPeriodicOne) {
    ModelSpline* s = Fitted(kWave);
    const double t0 = s->StartParam(), t1 = s->EndParam();
    const double a = t0 + (t1 - t0) * 0.3, b = t0 + (t1 - t0) * 0.6;
    Point3 atA, atB;
    ASSERT_EQ(kModelOk, s->PointAtParam(a, &atA));
    ASSERT_EQ(kModelOk, s->PointAtParam(b, &atB));
    // Both ends: nothing changes, the fit data stays.
    ApiCurve* piece = nullptr;
    ASSERT_EQ(kModelOk, s->BreakBetween(kSplineNoParamLow, kSplineNoParamHigh, &piece));
    EXPECT_EQ(nullptr, piece);
    EXPECT_EQ(1, s->SplineHasFitData());
    // Refused without a place for the second run.
    EXPECT_EQ(kModelFailed, s->BreakBetween(a, b, nullptr));
    ASSERT_EQ(kModelOk, s->BreakBetween(a, b, &piece));
    ASSERT_NE(nullptr, piece);
    Own(piece);
    EXPECT_EQ(0, s->SplineHasFitData());
    EXPECT_EQ(0u, s->SplineFlags() & kSplineFitMask);
    Point3 p;
    ExpectNear(atA, s->EndPoint(&p), 1e-7);
    ModelSpline* rest = ModelSplineOf(piece);
    ASSERT_NE(nullptr, rest);
    ExpectNear(atB, rest->StartPoint(&p), 1e-7);
    // A closed periodic spline keeps one piece from b round to a.
    ModelSpline* c = FromControl(Read(Fitted(kWave)));
    ASSERT_EQ(kModelOk, c->SplineMakeClosed());
    ASSERT_EQ(1, c->IsPeriodic());
    const double c0 = c->StartParam(), c1 = c->EndParam();
    const double ca = c0 + (c1 - c0) * 0.3, cb = c0 + (c1 - c0) * 0.6;
    ASSERT_EQ(kModelOk, c->PointAtParam(ca, &atA));
    ASSERT_EQ(kModelOk, c->PointAtParam(cb, &atB));
    piece = nullptr;
    ASSERT_EQ(kModelOk, c->BreakBetween(ca, cb, &piece));
    EXPECT_EQ(nullptr, piece);
    Point3 q;
    c->StartPoint(&p);
    c->EndPoint(&q);
    EXPECT_EQ(0, c->IsClosed());
    EXPECT_TRUE(Point3DistanceTo(p, atB) < 1e-6 || Point3DistanceTo(q, atB) < 1e-6);
    EXPECT_TRUE(Point3DistanceTo(p, atA) < 1e-6 || Point3DistanceTo(q, atA) < 1e-6);
}

TEST_F(ModelSplineEntity, GripsHoldFitThenControlPointsAndEndControlPointsOfAFittedSplineStay) {
    g_controlFrame = 1;
    ModelSpline* s = Fitted(kWave);
    Point3Array grips;
    IntArray modes, ids;
    ASSERT_EQ(kModelOk, s->GetEditPoints(&grips, &modes, &ids));
    const int f = s->SplineFitCount(), c = s->SplineControlCount();
    ASSERT_EQ(f + c, grips.Count());
    for (int i = 0; i < f + c; ++i) {
        SCOPED_TRACE(i);
        const bool first = i == f, last = i == f + c - 1;
        EXPECT_EQ(first || last ? kSplineGripEnd : kSplineGripInner, modes.Get(i));
        EXPECT_EQ(first ? kSplineGripFirstId : (last ? kSplineGripLastId : 0), ids.Get(i));
    }
    // The end control points stay; an inner one moves, and the fit points follow the curve (bit 2).
    const Vector3 up(0, 0, 1);
    Point3 before, after;
    ASSERT_EQ(kModelOk, s->SplineControlPoint(0, &before));
    IntArray endGrip;
    endGrip.Append(f);
    ASSERT_EQ(kModelOk, s->MoveEditPoints(&endGrip, up));
    ASSERT_EQ(kModelOk, s->SplineControlPoint(0, &after));
    ExpectNear(before, after, 1e-12);
    ASSERT_EQ(kModelOk, s->SplineControlPoint(1, &before));
    IntArray inner;
    inner.Append(f + 1);
    ASSERT_EQ(kModelOk, s->MoveEditPoints(&inner, up));
    ASSERT_EQ(kModelOk, s->SplineControlPoint(1, &after));
    ExpectNear(before + up, after, 1e-9);
    // Now out of the plane: bits 0 and 1 cleared by the grips' plane fit.
    EXPECT_EQ(0u, s->SplineFlags() & (kSplinePlanar | kSplineOnLine));
    // A zero offset changes nothing; without the control frame only the fit points are grips.
    ASSERT_EQ(kModelOk, s->MoveEditPoints(&inner, Vector3(0, 0, 0)));
    g_controlFrame = 0;
    Point3Array fitOnly;
    ASSERT_EQ(kModelOk, s->GetEditPoints(&fitOnly, nullptr, nullptr));
    EXPECT_EQ(s->SplineFitCount(), fitOnly.Count());
    // A spline without fit data shows its control points, whose ends move.
    ModelSpline* c2 = FromControl(Read(Fitted(kWave)));
    ASSERT_EQ(kModelOk, c2->SplineControlPoint(0, &before));
    IntArray zero;
    zero.Append(0);
    ASSERT_EQ(kModelOk, c2->MoveEditPoints(&zero, up));
    ASSERT_EQ(kModelOk, c2->SplineControlPoint(0, &after));
    ExpectNear(before + up, after, 1e-9);
}

TEST_F(ModelSplineEntity, MovingFitPointsOntoTheirNeighboursMergesThem) {
    ApiSpline* object = nullptr;
    ModelSpline* s = Fitted(kWave, 0.0, &object);
    IntArray one;
    one.Append(1);
    // Point 1 onto point 2: one of them goes.
    ASSERT_EQ(kModelOk, SplineMoveFitPoints(object, &one, Point3(2, 0, 0) - Point3(1, 1, 0)));
    ASSERT_EQ(3, s->SplineFitCount());
    Point3 p;
    ASSERT_EQ(kModelOk, s->SplineFitPoint(1, &p));
    ExpectNear(Point3(2, 0, 0), p, 1e-12);
    // Through the grips: fit grip 0 onto fit grip 1.
    IntArray zero;
    zero.Append(0);
    ASSERT_EQ(kModelOk, s->MoveEditPoints(&zero, Point3(2, 0, 0) - Point3(0, 0, 0)));
    EXPECT_EQ(2, s->SplineFitCount());
    // One point left: refused with (597, 35), nothing written.
    ConsoleCapture console;
    ASSERT_EQ(kModelOk, SplineMoveFitPoints(object, &zero, Point3(3, 1, 0) - Point3(2, 0, 0)));
    EXPECT_EQ(2, s->SplineFitCount());
    EXPECT_NE(std::string::npos, console.Text().find("fit points")) << console.Text();
    // The marker counts while the command edits: control points, or fit points in fit-data mode.
    SplineEditState* state = SplineEditStateGet();
    state->editActive = 1;
    int f = -1, c = -1;
    SplineMarkerCounts(object, &f, &c);
    EXPECT_EQ(0, f);
    EXPECT_EQ(s->SplineControlCount(), c);
    state->fitDataMode = 1;
    SplineMarkerCounts(object, &f, &c);
    EXPECT_EQ(2, f);
    EXPECT_EQ(0, c);
}

TEST_F(ModelSplineEntity, FilingRebuildsFromFitOrControlDataAndRefusesDamagedRecords) {
    // Kind 2: through the fit data.
    ModelSpline* fitted = Fitted(kWave, 0.0);
    ASSERT_EQ(kModelOk, fitted->SplineSetFitTangents(Vector3(1, 0, 0), Vector3(0, -1, 0)));
    MemoryFiler fitFiler;
    ASSERT_EQ(kStatusOk, fitted->WriteBinary(&fitFiler));
    ModelSpline* fitRead = Impl(Own(new ApiSpline()));
    ASSERT_EQ(kStatusOk, fitFiler.Rewind());
    ASSERT_EQ(kModelOk, fitRead->ReadBinary(&fitFiler));
    ASSERT_EQ(4, fitRead->SplineFitCount());
    Vector3 s, e;
    ASSERT_EQ(kModelOk, fitRead->SplineFitTangents(&s, &e));
    ExpectNear(Point3(1, 0, 0), Point3(s.x, s.y, s.z), 1e-12);
    EXPECT_NEAR(fitted->Length(), fitRead->Length(), 1e-9);
    ExpectDeBoor(fitRead, Read(fitRead));
    // Kind 1: a closed rational spline through its control data.
    ControlData d;
    d.degree = 2;
    d.rational = 1;
    d.closed = 1;
    d.points = Point3ArrayOf({Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 1), Point3(-1, 1, 0),
                              Point3(-1, 0, 0), Point3(0, -1, 0), Point3(1, 0, 0)});
    d.knots = DoubleArrayOf({0, 0, 0, 1, 2, 3, 4, 5, 5, 5});
    d.weights = DoubleArrayOf({1, 0.5, 2, 1, 0.75, 1.5, 1});
    ModelSpline* control = FromControl(d);
    ASSERT_EQ(0, control->SplineStatus());
    ASSERT_EQ(1, control->IsClosed());
    ASSERT_EQ(1, control->SplineIsRational());
    ExpectDeBoor(control, d);
    MemoryFiler controlFiler;
    ASSERT_EQ(kStatusOk, control->WriteBinary(&controlFiler));
    ModelSpline* controlRead = Impl(Own(new ApiSpline()));
    ASSERT_EQ(kStatusOk, controlFiler.Rewind());
    ASSERT_EQ(kModelOk, controlRead->ReadBinary(&controlFiler));
    EXPECT_EQ(1, controlRead->IsClosed());
    ExpectDeBoor(controlRead, d);
    // Damaged records: another kind, a degree out of range, a negative or huge count. The spline read
    // into keeps its curve.
    struct Damage {
        const char* what;
        int kindOffsetWords;  // which 32-bit item after the kind to overwrite: 0 the kind itself
        std::int32_t value;
    };
    const Damage damages[] = {{"kind 3", 0, 3}, {"degree 0", 1, 0}, {"degree 26", 1, 26}};
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        MemoryFiler bad;
        ASSERT_EQ(kStatusOk, control->WriteBinary(&bad));
        // The kind is the first word after the entity header: find it as the record's 1 followed by 2.
        unsigned char* bytes = bad.Buffer()->start;
        const std::size_t length = bad.Buffer()->length;
        std::size_t at = 0;
        for (std::size_t i = 0; i + 8 <= length; ++i) {
            std::int32_t k = 0, g = 0;
            std::memcpy(&k, bytes + i, 4);
            std::memcpy(&g, bytes + i + 4, 4);
            if (k == 1 && g == 2) {
                at = i;
                break;
            }
        }
        ASSERT_NE(0u, at);
        std::memcpy(bytes + at + 4 * damage.kindOffsetWords, &damage.value, 4);
        ModelSpline* kept = FromControl(d);
        ASSERT_EQ(kStatusOk, bad.Rewind());
        EXPECT_EQ(kModelFailed, kept->ReadBinary(&bad));
        EXPECT_EQ(0, kept->SplineStatus());
        ExpectDeBoor(kept, d);
    }
    // Without a body nothing is written.
    MemoryFiler empty;
    EXPECT_EQ(kModelFailed, Impl(Own(new ApiSpline()))->WriteBinary(&empty));
}

TEST_F(ModelSplineEntity, CopiesProjectionsAndTheEllipseSpline) {
    ModelSpline* s =
        Fitted(Point3ArrayOf({Point3(0, 0, 0), Point3(1, 1, 1), Point3(2, 0, 2), Point3(3, 1, 0)}));
    // The transformed copy is the image of the control points.
    Matrix44 shift;
    const Vector3 by(1, 2, 3);
    Matrix44Translation(&by, &shift);
    ApiEntity* copy = nullptr;
    ASSERT_EQ(kModelOk, s->TransformedCopy(shift, &copy));
    Own(copy);
    ModelSpline* moved = ModelSplineOf(copy);
    ASSERT_NE(nullptr, moved);
    Point3 p, q;
    ExpectNear(s->StartPoint(&p) + by, moved->StartPoint(&q), 1e-9);
    ExpectNear(s->EndPoint(&p) + by, moved->EndPoint(&q), 1e-9);
    // Projected onto z = 0: planar (flag word 1), no fit data; edge-on: none.
    Plane ground{};
    ground.normal = Vector3(0, 0, 1);
    ground.d = 0;
    ApiCurve* flat = s->ProjectedCurve(ground, nullptr);
    ASSERT_NE(nullptr, flat);
    Own(flat);
    ModelSpline* f = ModelSplineOf(flat);
    EXPECT_EQ(kSplinePlanar, f->SplineFlags());
    EXPECT_EQ(0, f->SplineHasFitData());
    EXPECT_NEAR(0.0, f->EndPoint(&p).z, 1e-9);
    const Vector3 along(1, 0, 0);
    EXPECT_EQ(nullptr, s->ProjectedCurve(ground, &along));
    // The spline of an ellipse replaces (and deletes) the body it had.
    ASSERT_EQ(kModelOk,
              s->SplineFromEllipse(Point3(0, 0, 0), Vector3(0, 0, 1), Vector3(2, 0, 0), 0.5, 0, kPi));
    ExpectNear(Point3(2, 0, 0), s->StartPoint(&p), 1e-7);
    ExpectNear(Point3(-2, 0, 0), s->EndPoint(&p), 1e-7);
    EXPECT_EQ(kModelFailed, s->ExtendTo(1, 0.0));
    // ToSpline is a copy; the list prints its order and points.
    ApiCurve* same = s->ToSpline();
    ASSERT_NE(nullptr, same);
    Own(same);
    ExpectNear(Point3(-2, 0, 0), ModelSplineOf(same)->EndPoint(&p), 1e-7);
    ConsoleCapture console;
    EXPECT_EQ(kModelOk, s->SplineList());
    EXPECT_NE(std::string::npos, console.Text().find("X=2.0000")) << console.Text();
    EXPECT_NE(std::string::npos, console.Text().find("rational")) << console.Text();
}

TEST_F(ModelSplineEntity, ALeadersSplinePathRunsThroughItsVertices) {
    ApiLeader* leader = Own(new ApiLeader());
    auto* impl = static_cast<EntityLeaderImpl*>(ObjectImpl(leader));
    for (const Point3& p : {Point3(0, 0, 0), Point3(0, 4, 0), Point3(3, 4, 0)})
        ASSERT_EQ(1, impl->LeaderAppendVertex(p));
    impl->LeaderSetFlag72();
    Point3 start, end;
    ASSERT_EQ(kStatusOk, impl->CurveGetStartPoint(&start));
    ASSERT_EQ(kStatusOk, impl->CurveGetEndPoint(&end));
    ExpectNear(Point3(0, 0, 0), start, 1e-9);
    ExpectNear(Point3(3, 4, 0), end, 1e-9);
    double last = 0;
    ASSERT_EQ(kStatusOk, impl->CurveGetEndParam(&last));
    EXPECT_GT(last, 0.0);
}

// ---- The topology mirror ------------------------------------------------------------------------------

// The entity builds its mirror once, stamped with its change stamp, keeps it until discarded and releases
// it when destroyed (the leak checker sees a mirror left behind). A region's face is doubled, a solid's
// box gets its exterior region; an ellipse has no mirror.
TEST_F(ModelEntityBody, TheMirrorIsBuiltOnceKeptAndReleased) {
    TestSolid* solid = NewSolid(BoxBody(1, 2, 3));
    solid->BodyChanged(0);
    EXPECT_EQ(nullptr, solid->MirrorPeek());
    TopologyMirror* mirror = solid->MirrorGet();
    ASSERT_NE(nullptr, mirror);
    EXPECT_EQ(solid->ChangeStamp(), mirror->stamp);
    EXPECT_EQ(mirror, solid->MirrorPeek());
    EXPECT_EQ(mirror, solid->MirrorGet());
    ASSERT_NE(nullptr, mirror->firstLump);
    ASSERT_NE(nullptr, mirror->firstLump->next);
    EXPECT_EQ(0, mirror->firstLump->next->bounded);
    EXPECT_EQ(nullptr, solid->MirrorDiscard());
    EXPECT_EQ(nullptr, solid->MirrorPeek());
    EXPECT_NE(nullptr, solid->MirrorGet());  // released with the entity

    ApiRegion* region = Own(new ApiRegion());
    auto* regionImpl = static_cast<TestRegion*>(ObjectImpl(region));
    EXPECT_EQ(nullptr, regionImpl->MirrorGet());  // no body
    regionImpl->SetBody(kernel_probe::FacesBody({{{0, 0, 0}, {0, 0, 1}}}));
    TopologyMirror* sheet = regionImpl->MirrorGet();
    ASSERT_NE(nullptr, sheet);
    ASSERT_NE(nullptr, sheet->firstLump->firstShell);
    ASSERT_NE(nullptr, sheet->firstLump->firstShell->firstFace);
    EXPECT_EQ(0, sheet->firstLump->firstShell->firstFace->next->ownSide);

    TestEllipse* ellipse = NewCurve<ApiEllipse, TestEllipse>(BoxBody(1, 1, 1));
    EXPECT_EQ(nullptr, ellipse->MirrorGet());
}

}  // namespace model_entity_test
}  // namespace drafter

namespace drafter {
namespace model_entity_test {

// ---- The spline edit command's prompts and option routines ---------------------------------------------

TEST(SplineEditPrompts, ThePromptFollowsClosedAndFitDataAndMapsAnswersToOptions) {
    struct Case {
        int closed, fit, keywordsItem, promptItem, firstOption, thirdOption;
    };
    const Case cases[] = {
        {1, 1, 3, 4, kSplineOptFitData, kSplineOptOpen},
        {1, 0, 7, 8, kSplineOptOpen, kSplineOptRefine},
        {0, 1, 5, 6, kSplineOptFitData, kSplineOptClose},
        {0, 0, 9, 10, kSplineOptClose, kSplineOptRefine},
    };
    for (const Case& c : cases) {
        const SplineEditPrompt& p = SplineEditPromptOf(c.closed, c.fit);
        EXPECT_EQ(c.keywordsItem, p.keywordsItem) << c.closed << c.fit;
        EXPECT_EQ(c.promptItem, p.promptItem);
        EXPECT_EQ(c.firstOption, SplineEditOptionOf(p, 1));
        EXPECT_EQ(c.thirdOption, SplineEditOptionOf(p, 3));
        // Fit data and purge only with fit data; every list ends in Undo and Exit; no answer beyond it.
        bool fitOptions = false;
        int count = 0;
        for (int a = 1; SplineEditOptionOf(p, a) != 0; ++a, ++count)
            fitOptions |= SplineEditOptionOf(p, a) == kSplineOptFitData || SplineEditOptionOf(p, a) == kSplineOptPurge;
        EXPECT_EQ(c.fit != 0, fitOptions);
        EXPECT_EQ(kSplineOptUndo, SplineEditOptionOf(p, count - 1));
        EXPECT_EQ(kSplineOptExit, SplineEditOptionOf(p, count));
        EXPECT_EQ(0, SplineEditOptionOf(p, count + 1));
        EXPECT_EQ(0, SplineEditOptionOf(p, 0));
    }
}

TEST_F(ModelSplineEntity, EditOptionsCloseOpenReverseAndPurgeTheSpline) {
    ApiSpline* object = nullptr;
    ModelSpline* s = Fitted(kWave, 0.0, &object);
    Point3 start0, end0;
    ASSERT_EQ(kModelOk, s->PointAtParam(s->StartParam(), &start0));
    ASSERT_EQ(kModelOk, s->PointAtParam(s->EndParam(), &end0));
    // Reverse: the ends change places.
    ASSERT_EQ(kModelOk, SplineEditReverse(object));
    Point3 p;
    ASSERT_EQ(kModelOk, s->PointAtParam(s->StartParam(), &p));
    ExpectNear(end0, p, 1e-9);
    ASSERT_EQ(kModelOk, s->PointAtParam(s->EndParam(), &p));
    ExpectNear(start0, p, 1e-9);
    // Close, then open again; a control edit drops the fit data the points no longer pass through.
    ApiSpline* fitted = nullptr;
    ModelSpline* f = Fitted(kWave, 0.0, &fitted);
    ASSERT_TRUE(f->SplineHasFitData());
    ASSERT_EQ(kModelOk, SplineEditClose(fitted));
    EXPECT_TRUE(ApiCurveIsClosed(fitted));
    EXPECT_FALSE(f->SplineHasFitData());
    ASSERT_EQ(kModelOk, SplineEditClose(object));
    EXPECT_TRUE(ApiCurveIsClosed(object));
    EXPECT_EQ(kModelOk, SplineEditClose(object));  // already closed: nothing to do
    ASSERT_EQ(kModelOk, SplineEditOpen(object));
    EXPECT_FALSE(ApiCurveIsClosed(object));
    // Purge on a fitted spline.
    ApiSpline* other = nullptr;
    ModelSpline* t = Fitted(kWave, 0.0, &other);
    ASSERT_EQ(kModelOk, SplineEditPurge(other));
    EXPECT_FALSE(t->SplineHasFitData());
    // The nearest control and fit points.
    EXPECT_EQ(0, SplineNearestPoint(other, Point3(-1, 0, 0), 0));
    EXPECT_EQ(-1, SplineNearestPoint(other, Point3(-1, 0, 0), 1));
}

TEST_F(ModelSplineEntity, AFitPointMayBeDroppedOnlyAboveTheLeast) {
    ConsoleCapture console;
    ApiSpline* four = nullptr;
    Fitted(kWave, 0.0, &four);
    EXPECT_EQ(1, SplineCanDropPoint(four));
    ApiSpline* two = nullptr;
    Fitted(Point3ArrayOf({Point3(0, 0, 0), Point3(1, 1, 0)}), 0.0, &two);
    EXPECT_EQ(0, SplineCanDropPoint(two));
    EXPECT_NE(std::string::npos, console.Text().find("fit points")) << console.Text();
}


TEST(EllipseArcEnds, AnswersGiveTheArcsParameters) {
    constexpr double kPi = 3.14159265358979323846;
    struct Case {
        const char* what;
        double ratio;
        int startMode;
        double start;
        int endMode;
        double end, startParam, endParam;
    };
    // On a circle (ratio 1) the parameter is the angle; on a half-height ellipse 45 degrees off the axis
    // lies at the parameter atan(2).
    const Case cases[] = {
        {"angles", 1.0, 1, kPi / 6, 1, 2 * kPi / 3, kPi / 6, 2 * kPi / 3},
        {"end before start wraps", 1.0, 1, 3 * kPi / 2, 1, kPi / 2, 3 * kPi / 2, 5 * kPi / 2},
        {"end equal to start: the whole ellipse", 0.5, 1, kPi / 4, 1, kPi / 4, std::atan(2.0), std::atan(2.0) + 2 * kPi},
        {"parameters", 0.5, 2, 1.0, 2, 2.0, 1.0, 2.0},
        {"included angle after a parameter", 0.5, 2, 1.0, 3, kPi / 2, 1.0, 1.0 + kPi / 2},
        {"included angle after an angle", 0.5, 1, 0.0, 3, kPi / 4, 0.0, std::atan(2.0)},
    };
    for (const Case& c : cases) {
        const EllipseArcEnds e = EllipseArcFromAnswers(c.ratio, c.startMode, c.start, c.endMode, c.end);
        EXPECT_NEAR(c.startParam, e.startParam, 1e-12) << c.what;
        EXPECT_NEAR(c.endParam, e.endParam, 1e-12) << c.what;
    }
}

}  // namespace model_entity_test
}  // namespace drafter
