// SPLINE through the real command loop on a real drawing: a spline of four points with typed tangents, a
// closed one and the conversion of a spline-fit polyline, saved and reopened with their fit points and
// tangents, the polyline replaced; refusals of other objects; the default end tangents of fit points; and
// EXPLODE of an imported box into its six face regions; an ellipse cut at a selection of each cutter kind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_numbers.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "geometry/point_arrays.h"
#include "modelling/commands/curve_cut.h"
#include "modelling/commands/spline_command.h"
#include "modelling/commands/spline_tangents.h"
#include "input/snap_report.h"
#include "modelling/entities/model_curve.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "input/object_select.h"
#include "modelling/kernel/kernel.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace spline_command_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// What the probe found in model space: each spline's fit data and closure, and the polylines.
struct FoundSpline {
    std::vector<Point3> fit;
    Vector3 start, end;
    int closed = 0;
};
std::vector<FoundSpline> g_splines;
int g_polylines = 0;
int g_regions = 0;
int g_solids = 0;

// Each entity of model space, opened for reading while each runs.
void ForEachModelEntity(const std::function<void(ObjectId, ApiObject*)>& each) {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    ApiObject* model = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForRead, 0));
    ApiBlockRecordIterator* it = nullptr;
    EXPECT_EQ(kStatusOk, ApiBlockRecordNewIterator(static_cast<ApiBlockRecord*>(model), &it, 1, 1));
    for (; it && !ApiBlockRecordIteratorDone(it); ApiBlockRecordIteratorStep(it, 1, 1)) {
        ObjectId id = kNullObjectId;
        ApiBlockRecordIteratorEntityId(it, &id);
        ApiObject* entity = nullptr;
        if (ObjectOpen(&entity, id, kOpenForRead, 0) != kStatusOk) continue;
        each(id, entity);
        ObjectClose(entity);
    }
    delete it;
    ObjectClose(model);
}

int Look(const char*) {
    g_splines.clear();
    g_polylines = 0;
    g_regions = 0;
    g_solids = 0;
    ForEachModelEntity([](ObjectId, ApiObject* entity) {
        if (entity->ClassDesc() == ApiPolyline2dClassDesc()) ++g_polylines;
        if (entity->ClassDesc() == ApiRegionClassDesc()) ++g_regions;
        if (entity->ClassDesc() == ApiSolidClassDesc()) ++g_solids;
        if (entity->ClassDesc() == ApiSplineClassDesc()) {
            auto* spline = static_cast<ApiSpline*>(entity);
            FoundSpline found;
            for (int i = 0; i < ApiSplineFitCount(spline); ++i) {
                Point3 p;
                ApiSplineFitPoint(spline, i, &p);
                found.fit.push_back(p);
            }
            ApiSplineFitTangents(spline, &found.start, &found.end);
            found.closed = spline->IsClosed();
            g_splines.push_back(found);
        }
    });
    return kCommandDone;
}

void ExpectNear(const Vector3& want, const Vector3& have, double tolerance = 1e-9) {
    EXPECT_NEAR(want.x, have.x, tolerance);
    EXPECT_NEAR(want.y, have.y, tolerance);
    EXPECT_NEAR(want.z, have.z, tolerance);
}

// The cut of the drawing's one ellipse at the previous selection: the answer, the pieces' lengths, the
// ellipse's own length.
struct Cut {
    int answer = -1;
    std::vector<double> pieces;
    double whole = 0.0;
};
Cut g_cut;

double LengthOf(ObjectId id) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) return -1;
    ModelCurve* curve = ModelCurveOf(object);
    const double length = curve ? curve->Length() : -1;
    ObjectClose(object);
    return length;
}

int CutProbe(const char*) {
    g_cut = Cut{};
    SelectionSet* cutters = SelectionPreviousSet();
    ObjectId ellipse = kNullObjectId;
    SelectionMember member;
    for (std::int32_t slot = -1; SelSetNext(cutters, &slot, &member) == 0;) {
        if (EntityLoadById(member.entity) != 0) continue;
        if (EntityRecord().CurrentObject && EntityRecord().CurrentObject->ClassDesc() == ApiEllipseClassDesc())
            ellipse = member.entity;
        CurrentObjectRelease();
    }
    EXPECT_NE(kNullObjectId, ellipse);
    g_cut.whole = LengthOf(ellipse);
    SelectionSet* result = SelSetNew();
    EXPECT_EQ(0, EntityLoadById(ellipse));
    g_cut.answer = CutAtIntersections(cutters, result, ellipse);
    for (std::int32_t slot = -1; SelSetNext(result, &slot, &member) == 0;) g_cut.pieces.push_back(LengthOf(member.entity));
    SelSetDelete(result);
    CurrentObjectRelease();
    return kCommandDone;
}

Vector3 Unit(Vector3 v) {
    return Vector3Normalize(v);
}

class SplineCommandTest : public HeadlessSession {
protected:
    int Session(const std::string& drawing, const std::string& text) {
        SessionLoopReset();
        return Run(drawing, Script(text, "job" + std::to_string(++scripts_)));
    }
    void Contents(const std::string& drawing) {
        Probe(kCmdStatus, &Look);
        Session(drawing, "STATUS\nQUIT\n");
    }
    int scripts_ = 0;
};

TEST_F(SplineCommandTest, SplinesWithTangentsAClosedOneAndAConvertedPolylineAreSavedAndReopened) {
    const std::string plan = MakeDrawing("plan");
    Session(plan,
            "SPLINE\n0,0\n2,2\n4,0\n6,2\n\n1,0\n7,3\n"
            "SPLINE\n10,0\n12,2\n14,0\nC\n\n"
            "POLYLINE\n0,10\n5,15\n10,10\n15,15\n\nPOLYEDIT\nL\nS\nX\nSPLINE\nO\nL\n\nEND\n");
    Contents(plan);
    ASSERT_EQ(3u, g_splines.size()) << Output();
    EXPECT_EQ(0, g_polylines) << "the converted polyline is replaced";
    const FoundSpline& open = g_splines[0];
    ASSERT_EQ(4u, open.fit.size());
    ExpectNear(Vector3(6, 2, 0), open.fit[3] - Point3(0, 0, 0));
    ExpectNear(Vector3(1, 0, 0), open.start);
    ExpectNear(Vector3(std::sqrt(0.5), std::sqrt(0.5), 0), open.end);
    EXPECT_EQ(0, open.closed);
    EXPECT_EQ(1, g_splines[1].closed);
    EXPECT_GE(g_splines[1].fit.size(), 3u);
    EXPECT_TRUE(g_splines[2].fit.empty()) << "a converted polyline's spline is made from its frame";
}

TEST_F(SplineCommandTest, ObjectsThatAreNotSplineFitPolylinesAreRefusedAndKept) {
    const std::string plan = MakeDrawing("plan");
    Session(plan, "LINE\n0,0\n1,1\n\nSPLINE\nO\nL\n\nPOLYLINE\n0,10\n5,15\n10,10\n\nSPLINE\nO\nALL\n\nEND\n");
    EXPECT_TRUE(Has(Output(), "The selected object is not a spline-fit polyline.")) << Output();
    EXPECT_TRUE(Has(Output(), "2 objects are not spline-fit polylines.")) << Output();
    Contents(plan);
    EXPECT_EQ(0u, g_splines.size());
    EXPECT_EQ(1, g_polylines);
}

TEST_F(SplineCommandTest, ExplodeBreaksAnImportedBoxIntoSixRegions) {
    const std::string plan = MakeDrawing("plan");
    Session(plan, "BOX\n0,0,0\n2,3,0\n4\nBODYEXPORT\nALL\n\nbox\nQUIT\n");
    const std::string fresh = MakeDrawing("fresh");
    Session(fresh, "BODYIMPORT\nbox.dfv\nEXPLODE\nL\n\nEND\n");
    Contents(fresh);
    EXPECT_EQ(6, g_regions) << Output();
    EXPECT_EQ(0, g_solids) << "the exploded solid is replaced by its pieces";
}

TEST_F(SplineCommandTest, AnEllipseIsCutWhereEachKindOfCutterMeetsIt) {
    const std::string ellipse = "ELLIPSE\nC\n0,0\n4,0\n2\n";
    struct Case {
        const char* name;
        std::string cutters;
        int pieces;
    };
    // A closed ellipse cut at k distinct points gives k runs.
    const std::vector<Case> cases = {
        {"itself only: an unchanged copy", "", 1},
        {"a line", "LINE\n1,-5\n1,5\n\n", 2},
        {"a circle", "CIRCLE\n0,2\n1\n", 2},
        // From 300 degrees on through the full turn to 200 degrees about (0, -2): it crosses twice.
        {"an arc ending below its start", "ARC\n0.5,-2.8660254038\n1,-2\n-0.9396926208,-2.3420201433\n", 2},
        {"a closed polyline", "POLYLINE\n-1,-3\n1,-3\n1,3\n-1,3\nC\n", 4},
        // The second line meets the ellipse only where the first does: no second split there.
        {"two cutters through one point", "LINE\n1,-5\n1,5\n\nLINE\n0,1.9364916731\n2,1.9364916731\n\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plan = MakeDrawing(std::string("cut") + std::to_string(scripts_));
        Probe(kCmdStatus, &CutProbe);
        Session(plan, ellipse + c.cutters + "SELECT\nALL\n\nSTATUS\nQUIT\n");
        EXPECT_EQ(1, g_cut.answer) << Output();
        EXPECT_EQ(static_cast<std::size_t>(c.pieces), g_cut.pieces.size()) << Output();
        double total = 0;
        for (double length : g_cut.pieces) {
            EXPECT_GT(length, 1e-6);
            total += length;
        }
        EXPECT_NEAR(g_cut.whole, total, 1e-6 * g_cut.whole);
    }
}

// The tangent of each object kind from a filled snap report: the first entity of each class in model space
// is asked at the case's pick, with the fit point on the side the case gives.
struct TangentCase {
    const char* name;
    const ClassDescriptor* (*kind)();
    Point3 pick, fit;
    int atStart, perpendicular;
    int answer;
    Vector3 tangent;
};
std::vector<TangentCase> g_tangentCases;
std::vector<std::pair<int, Vector3>> g_tangents;

const ClassDescriptor* LineKind() { return ApiLineClassDesc(); }
const ClassDescriptor* CircleKind() { return ApiCircleClassDesc(); }
const ClassDescriptor* ArcKind() { return ApiArcClassDesc(); }
const ClassDescriptor* PolylineKind() { return ApiPolyline2dClassDesc(); }
const ClassDescriptor* EllipseKind() { return ApiEllipseClassDesc(); }
const ClassDescriptor* SolidKind() { return ApiSolidClassDesc(); }
const ClassDescriptor* PointKind() { return ApiPointClassDesc(); }

int TangentProbe(const char*) {
    g_tangents.clear();
    std::vector<std::pair<const ClassDescriptor*, ObjectId>> firsts;
    ForEachModelEntity([&](ObjectId id, ApiObject* entity) { firsts.emplace_back(entity->ClassDesc(), id); });
    for (const TangentCase& c : g_tangentCases) {
        ObjectId id = 0xFFFFFF;  // no such object
        for (const auto& [kind, first] : firsts)
            if (c.kind && kind == c.kind()) {
                id = first;
                break;
            }
        SnapReport report{id, 0, c.pick, c.perpendicular ? kResultSnapPerpendicular : kResultSnapTangent};
        Vector3 t;
        const int answer = TangentFromObject(report.entity, report.pick, report.subEntity, c.atStart,
                                             report.flags == kResultSnapPerpendicular ? 1 : 0, c.fit, &t);
        g_tangents.emplace_back(answer, t);
    }
    return kCommandDone;
}

TEST_F(SplineCommandTest, TangentsAreTakenFromEachKindOfObjectAndTurnedByTheFitPoint) {
    const Vector3 x(1, 0, 0), y(0, 1, 0);
    g_tangentCases = {
        // A line from (0, 0) to (4, 0): the fit point before the pick.
        {"line, start", &LineKind, Point3(2, 0.01, 0), Point3(0, 0, 0), 1, 0, 0, x},
        {"line, end", &LineKind, Point3(2, 0.01, 0), Point3(0, 0, 0), 0, 0, 0, -x},
        {"line, fit beyond the pick", &LineKind, Point3(2, 0, 0), Point3(3, 0, 0), 1, 0, 0, -x},
        {"line, perpendicular", &LineKind, Point3(2, 0, 0), Point3(0, 0, 0), 1, 1, 0, y},
        // A circle about (10, 0) of radius 2 picked at its right: from the top the way runs clockwise.
        {"circle, start", &CircleKind, Point3(12.01, 0, 0), Point3(10, 2, 0), 1, 0, 0, -y},
        {"circle, end", &CircleKind, Point3(12.01, 0, 0), Point3(10, 2, 0), 0, 0, 0, y},
        {"circle, perpendicular", &CircleKind, Point3(12.01, 0, 0), Point3(10, 2, 0), 0, 1, 0, x},
        // An arc about (10, 10) from 0 to 180 degrees, picked at its top.
        {"arc", &ArcKind, Point3(10, 12, 0), Point3(12, 10, 0), 1, 0, 0, -x},
        // A polyline (20, 0), (24, 0), (24, 4) picked on its second segment.
        {"polyline", &PolylineKind, Point3(24.01, 2, 0), Point3(20, 0, 0), 1, 0, 0, y},
        {"polyline, first segment", &PolylineKind, Point3(22, 0.01, 0), Point3(24, 4, 0), 0, 0, 0, x},
        // An ellipse about (0, 10), major axis 4 along x, minor 2: picked at its top.
        {"ellipse", &EllipseKind, Point3(0, 12, 0), Point3(4, 10, 0), 1, 0, 0, -x},
        // A box from (30, 0, 0) to (32, 3, 4): an edge along x picked in the plan view.
        {"solid edge", &SolidKind, Point3(31, 0.01, 0), Point3(30, 0, 0), 1, 0, 0, x},
        {"a point gives none", &PointKind, Point3(40, 0, 0), Point3(0, 0, 0), 1, 0, kTangentNone, Vector3()},
        {"no object", nullptr, Point3(), Point3(), 1, 0, kTangentOpenFailed, Vector3()},
    };
    const std::string plan = MakeDrawing("tangents");
    Probe(kCmdStatus, &TangentProbe);
    Session(plan,
            "LINE\n0,0\n4,0\n\nCIRCLE\n10,0\n2\nARC\nC\n10,10\n12,10\n8,10\n"
            "POLYLINE\n20,0\n24,0\n24,4\n\nELLIPSE\nC\n0,10\n4,10\n2\nBOX\n30,0,0\n32,3,0\n4\n"
            "POINT\n40,0\nSTATUS\nQUIT\n");
    ASSERT_EQ(g_tangentCases.size(), g_tangents.size()) << Output();
    for (std::size_t i = 0; i < g_tangentCases.size(); ++i) {
        const TangentCase& c = g_tangentCases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.answer, g_tangents[i].first) << Output();
        if (c.answer == 0) ExpectNear(c.tangent, g_tangents[i].second, 1e-6);
    }
}

TEST_F(SplineCommandTest, DefaultEndTangentsFollowTheFitPoints) {
    struct Case {
        const char* name;
        std::vector<Point3> points;
        int closed;
        Vector3 start, end;  // directions (compared as units)
    };
    const double r5 = 1.0 / std::sqrt(5.0);
    const std::vector<Case> cases = {
        {"two points", {Point3(0, 0, 0), Point3(2, 0, 0)}, 0, Vector3(1, 0, 0), Vector3(1, 0, 0)},
        {"three collinear", {Point3(0, 0, 0), Point3(1, 1, 0), Point3(3, 3, 0)}, 0, Vector3(1, 1, 0),
         Vector3(1, 1, 0)},
        // A symmetric arch: the tangents mirror each other.
        {"three", {Point3(0, 0, 0), Point3(1, 1, 0), Point3(2, 0, 0)}, 0, Vector3(r5, 2 * r5, 0),
         Vector3(r5, -2 * r5, 0)},
        {"five on a line", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(4, 0, 0), Point3(5, 0, 0)}, 0,
         Vector3(1, 0, 0), Vector3(1, 0, 0)},
        {"closed", {Point3(0, 0, 0), Point3(1, 1, 0), Point3(2, 0, 0)}, 1, Vector3(r5, 2 * r5, 0),
         Vector3(r5, 2 * r5, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point3Array points;
        for (const Point3& p : c.points) points.Append(p);
        Vector3 start, end;
        ASSERT_EQ(0, SplineEndTangents(points, &start, &end, kSplineTangentBoth, c.closed));
        ExpectNear(Unit(c.start), Unit(start), 1e-6);
        ExpectNear(Unit(c.end), Unit(end), 1e-6);
    }
}

}  // namespace spline_command_test
}  // namespace drafter
