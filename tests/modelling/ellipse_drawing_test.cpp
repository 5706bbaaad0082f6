// Ellipses and splines in a drawing file: a full ellipse, an elliptical arc and a circular one (ratio 1);
// splines through fit points and from control data (a closed rational one); saved, opened again with their
// data, and saved to the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/tables/header_vars.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "foundation/status.h"
#include "database/api/api_model_entities.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_entity.h"
#include "modelling/entities/model_spline.h"
#include "modelling/model_classes.h"
#include "tests/drawingfile/drawing_world_fixture.h"
#include "tests/modelling/model_drawing_world.h"
#include "tests/support/array_builders.h"

namespace drafter {
namespace ellipse_drawing_test {

using Bytes = std::vector<std::uint8_t>;
constexpr double kPi = 3.14159265358979323846;

// The tests' box solid: the model entity base over the solid interface.
class BoxSolid : public ModelEntityBase<SolidImplInterface, ModelEntity> {
public:
    using ModelEntityBase::ModelEntityBase;
};
// Maker for the object factory. The tests' casts of a solid's implementation to BoxSolid hold only
// while this is the maker installed for solids, as nothing checks the type at run time.
DbObjectImpl* MakeBoxSolid(ApiObject* object) {
    return new BoxSolid(object);
}
// Going through BoxSolid lets the compiler work out where the ModelEntity part lies. The argument
// must be an object from MakeBoxSolid, since the static cast checks nothing.
ModelEntity* CastBoxSolid(DbObjectImpl* impl) {
    return static_cast<BoxSolid*>(impl);
}

// The round trip shared by the tests: fill a database, save it, read the bytes into a second
// database, open its objects through the first one's ids, close them, then save again and compare.
class EllipseDrawing : public ModelDrawingWorld {
protected:
    // The tests' box solid in place of the program's.
    void MakersExtra() override {
        // The two installs belong together: the caster is right only for solids that this maker
        // has built.
        ObjectFactoryMakerInstall(ApiClass::kSolid, &MakeBoxSolid);
        ModelEntityCasterInstall(BodyClass38Desc(), &CastBoxSolid);
    }
    // A new drawing read from the saved bytes (null on failure).
    DatabaseImpl* Reread(const Bytes& bytes) {
        DatabaseImpl* reread = DatabaseImplOf(Keep(new ApiDatabase(0)));
        // The handle table has to exist before the read, and OpenSame later looks objects up in
        // it.
        if (!reread || reread->EnsureHandleTable() != kStatusOk) return nullptr;
        DrawingFileFiler* input = NewFiler(bytes);
        // The status is held in a variable so that the filer is handed over whether the read
        // worked or not.
        const int status = DatabaseReadFromFiler(reread, input);
        HandOver(input);
        return status == kStatusOk ? reread : nullptr;
    }
    // The object of the reread drawing under the saved object's handle, open for read (null when none).
    static ApiObject* OpenSame(DatabaseImpl* reread, ObjectId saved) {
        // An id leads to a node of its own database, so the saved id can't be used in the reread
        // one directly. Its handle is the common key: saved id to node, node to handle, handle to
        // the other table's node, and from there a new id.
        HandleNode* node = HandleTableLookup(reread->Handles(), HandleNodeHandle(ObjectIdToNode(saved)));
        ApiObject* object = nullptr;
        // The null test comes first, so no id is made from a missing node. A caller that gets an
        // object must close it again.
        if (!node || ObjectOpen(&object, ObjectIdFromNode(node), kOpenForRead, 0) != kStatusOk)
            return nullptr;
        return object;
    }
};

struct EllipseData {
    Point3 centre;
    Vector3 normal, major;
    double ratio, start, end;
};

TEST_F(EllipseDrawing, EllipsesSaveOpenWithTheirDataAndSaveToTheSameBytes) {
    // Each major axis is perpendicular to its normal. The last shape starts at 5 and ends at 1, so
    // its arc runs through the zero angle.
    const EllipseData shapes[] = {
        {Point3(1, 2, 0), Vector3(0, 0, 1), Vector3(3, 0, 0), 0.5, 0, 2 * kPi},
        {Point3(-4, 0, 1), Vector3(0, 0, 1), Vector3(0, 2, 0), 0.25, 0.5, 2.5},
        {Point3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 2), 1.0, 5, 1},
    };
    DatabaseImpl* db = DatabaseImplOf(Keep(new ApiDatabase(1)));
    std::vector<ObjectId> ids;
    for (const EllipseData& e : shapes) {
        ApiEllipse* ellipse = ApiEllipseCreate(e.centre, e.normal, e.major, e.ratio, e.start, e.end);
        ASSERT_NE(nullptr, ellipse);
        ASSERT_EQ(0, ApiEllipseStatus(ellipse));
        // Ids are kept in the order of the shapes, so one index serves both lists after the
        // reread.
        ids.push_back(Append(db, ellipse));
    }
    const Bytes first = Save(db);
    DatabaseImpl* reread = Reread(first);
    ASSERT_NE(nullptr, reread);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        ApiObject* object = OpenSame(reread, ids[i]);
        ASSERT_NE(nullptr, object);
        auto* read = static_cast<ModelEllipse*>(ObjectImpl(object));
        EllipseData got{};
        ASSERT_EQ(kModelOk, read->EllipseGetData(&got.centre, &got.normal, &got.major, &got.ratio, &got.start,
                                                 &got.end));
        // Centre and ratio must come back exactly, while the angles below are allowed a rounding
        // error.
        EXPECT_EQ(shapes[i].centre.x, got.centre.x);
        EXPECT_EQ(shapes[i].centre.y, got.centre.y);
        EXPECT_EQ(shapes[i].ratio, got.ratio);
        EXPECT_NEAR(shapes[i].start, got.start, 1e-12);
        // An end at or below the start is expected one turn later. For the last shape, 1 becomes 1
        // + 2 pi, about 7.283, a sweep of about 2.283 from 5; the full ellipse keeps its 2 pi.
        const double end = shapes[i].end > shapes[i].start ? shapes[i].end : shapes[i].end + 2 * kPi;
        EXPECT_NEAR(end, got.end, 1e-12);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    // The open makes a fresh fourth-kind table under the next handle: give the seed back.
    reread->HeaderVariables()->handleSeed = db->HandleSeed();
    EXPECT_EQ(first, Save(reread));
}

TEST_F(EllipseDrawing, SplinesSaveOpenWithTheirDataAndSaveToTheSameBytes) {
    const Point3Array fit =
        Point3ArrayOf({Point3(0, 0, 0), Point3(1, 2, 0), Point3(3, 1, 0), Point3(4, 3, 1)});
    // The first and last points coincide, which closes the curve. Seven points at degree 2 need 7
    // + 2 + 1 = 10 knots, and one weight each; the triple knots at 0 and 5 make the curve start
    // and end on that shared point.
    const Point3Array ring =
        Point3ArrayOf({Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 1), Point3(-1, 1, 0), Point3(-1, 0, 0),
                       Point3(0, -1, 0), Point3(1, 0, 0)});
    DatabaseImpl* db = DatabaseImplOf(Keep(new ApiDatabase(1)));
    std::vector<ApiSpline*> made = {
        ApiSplineFromFitDataTangents(fit, Vector3(1, 0, 0), Vector3(0, 1, 0), 4, 0.0),
        ApiSplineFromFitData(fit, 4, 0.25),
        ApiSplineFromControlData(2, 1, 1, 0, ring, DoubleArrayOf({0, 0, 0, 1, 2, 3, 4, 5, 5, 5}),
                                 DoubleArrayOf({1, 0.5, 2, 1, 0.75, 1.5, 1}), 0, 0),
    };
    std::vector<ObjectId> ids;
    std::vector<Point3> middles;
    std::vector<int> fitCounts;
    for (ApiSpline* spline : made) {
        ASSERT_NE(nullptr, spline);
        ASSERT_EQ(0, ApiSplineStatus(spline));
        double s = 0, e = 0;
        ASSERT_EQ(0, ApiCurveGetStartParam(spline, &s));
        ASSERT_EQ(0, ApiCurveGetEndParam(spline, &e));
        Point3 middle;
        // A point halfway along the parameter range depends on the curve's inner shape, which its
        // ends alone would not show.
        ASSERT_EQ(0, ApiCurvePointAtParam(spline, 0.5 * (s + e), &middle));
        middles.push_back(middle);
        // Recorded before the save, so the spline made from control data is held to its own answer
        // and not to a fixed number.
        fitCounts.push_back(ApiSplineFitCount(spline));
        ids.push_back(Append(db, spline));
    }
    const Bytes first = Save(db);
    DatabaseImpl* reread = Reread(first);
    ASSERT_NE(nullptr, reread);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        ApiObject* object = OpenSame(reread, ids[i]);
        ASSERT_NE(nullptr, object);
        auto* read = static_cast<ModelSpline*>(ObjectImpl(object));
        ASSERT_EQ(0, read->SplineStatus());
        EXPECT_EQ(fitCounts[i], read->SplineFitCount());
        Point3 middle;
        // The range comes from the reread spline itself, so a changed range would also move this
        // point and fail the comparison.
        ASSERT_EQ(kModelOk, read->PointAtParam(0.5 * (read->StartParam() + read->EndParam()), &middle));
        EXPECT_NEAR(0.0, Point3DistanceTo(middles[i], middle), 1e-9);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    // The seed must be set before the second save, because the comparison covers the whole file.
    reread->HeaderVariables()->handleSeed = db->HandleSeed();
    EXPECT_EQ(first, Save(reread));
}

TEST_F(EllipseDrawing, AnEllipseASplineAndABoxSaveOpenAndSaveToTheSameBytes) {
    DatabaseImpl* db = DatabaseImplOf(Keep(new ApiDatabase(1)));
    ApiEllipse* ellipse = ApiEllipseCreate(Point3(1, 2, 0), Vector3(0, 0, 1), Vector3(3, 0, 0), 0.5, 0, 2 * kPi);
    ASSERT_NE(nullptr, ellipse);
    const ObjectId ellipseId = Append(db, ellipse);
    const Point3Array fit = Point3ArrayOf({Point3(0, 0, 0), Point3(1, 2, 0), Point3(3, 1, 0), Point3(4, 3, 1)});
    ApiSpline* spline = ApiSplineFromFitData(fit, 4, 0.25);
    ASSERT_NE(nullptr, spline);
    // The spline's id is not kept: here it is checked only through the saved bytes.
    Append(db, spline);
    auto* solid = new ApiSolid();
    KernelBody* box = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(2, 3, 4, &box));
    // The cast relies on the maker installed in MakersExtra, which gives a new ApiSolid a BoxSolid
    // implementation.
    static_cast<BoxSolid*>(ObjectImpl(solid))->SetBody(box);
    const ObjectId boxId = Append(db, solid);
    const Bytes first = Save(db);
    DatabaseImpl* reread = Reread(first);
    ASSERT_NE(nullptr, reread);
    ApiObject* object = OpenSame(reread, boxId);
    ASSERT_NE(nullptr, object);
    auto* read = static_cast<BoxSolid*>(ObjectImpl(object));
    Point3 extents[2];
    ASSERT_EQ(kModelOk, read->GetExtents(extents));
    // Differences of the two corners give the side lengths, 2 along x and 4 along z, wherever the
    // box is placed.
    EXPECT_NEAR(2.0, extents[1].x - extents[0].x, 1e-9);
    EXPECT_NEAR(4.0, extents[1].z - extents[0].z, 1e-9);
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    // Opening and closing is enough here to show that the ellipse is found under its handle beside
    // the other kinds.
    ApiObject* curve = OpenSame(reread, ellipseId);
    ASSERT_NE(nullptr, curve);
    EXPECT_EQ(kStatusOk, ObjectClose(curve));
    reread->HeaderVariables()->handleSeed = db->HandleSeed();
    EXPECT_EQ(first, Save(reread));
}

}  // namespace ellipse_drawing_test
}  // namespace drafter
