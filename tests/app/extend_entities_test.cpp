// EXTEND on polylines and dimensions, polyline end lengthening and the spline rebuild of a fitted polyline,
// through the real command loop on real drawings, saved and reopened and read back through a probe.
#include <gtest/gtest.h>

#include "database/api/api_annotation.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/modify/extend_boundary.h"
#include "commands/modify/extend_polyline.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/entity/entity_container.h"
#include "display/display_services.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/settings_copy.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace extend_entities_test {

// Typed scripts drive the commands on a new drawing, and the checks mostly look at what a second
// session reads back from the saved file, so they cover storage as well as the edit itself. The
// probe on STATUS walks the entities and fills g_seen, which the tests then compare with
// worked-out points, widths and bulges. The probe on ID runs during the first session and passes
// the last polyline to g_onLastPolyline, which lets a test call editing functions directly between
// scripted commands. That hook must be set before the script runs, and g_seen is to be read only
// after RunAndReopen.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// An absolute limit, used alike for coordinates, widths, bulges and arc lengths.
constexpr double kTol = 1e-6;

// The bulge and both widths belong to the segment that leaves this vertex, so the taper of the
// last segment is found on the last vertex but one.
struct SeenVertex {
    Point3 p;
    double bulge, startWidth, endWidth;
    std::int16_t flags;
};
// Vertices of a flat polyline are kept as stored, in the polyline's own coordinates; the normal
// and elevation are needed to turn them into world points.
struct SeenPolyline {
    ObjectId id;
    std::int16_t flags;
    std::vector<SeenVertex> vertices;
    Vector3 normal;
    double elevation;
    // The vertices on the curve (a fitted polyline's frame left out) and the frame.
    std::vector<SeenVertex> Frame() const {
        std::vector<SeenVertex> out;
        // Without bit 0x04 in the polyline's flags every vertex passes. With it only the frame
        // vertices do, so a spline of 4 frame and 5 curve vertices gives 4.
        for (const SeenVertex& v : vertices)
            if (!(flags & 0x04) || (v.flags & kExtendVertexFrame)) out.push_back(v);
        return out;
    }
};
// The block index is taken during the entity walk, while the texts are filled in afterwards from
// the block it names.
struct SeenDimension {
    std::int16_t flags;
    Point3 p5, p6;
    std::int16_t block;
    std::vector<std::string> texts;  // of its picture
};
struct Seen {
    std::vector<std::pair<Point3, Point3>> lines;
    std::vector<SeenPolyline> polylines;
    std::vector<SeenDimension> dimensions;
};
// Replaced whole by each Read. The ID probe fills it too, but after RunAndReopen it holds the
// reopened drawing, because STATUS runs last.
Seen g_seen;

// The texts of a dimension's picture block.
std::vector<std::string> PictureTexts(int block) {
    std::vector<std::string> out;
    ObjectId id = kNullObjectId;
    ObjectIdFromIndex(&id, block, kLegacyKindBlock, CurrentDatabaseWrapper());
    ApiObject* owner = nullptr;
    // A negative index or a block that does not load gives an empty list, which is why the test
    // checks the number of texts before it looks at one.
    if (block < 0 || ObjectLoad(ObjectIdToNode(id), &owner) != kStatusOk || !owner) return out;
    // The ids are gathered first and loaded afterwards, so the reader has finished with the list
    // before the current entity starts to change.
    std::vector<ObjectId> ids;
    if (const EntityContainer* list = ObjectImpl(owner)->EntityList()) {
        EntityReader reader{};
        EntityReaderStart(&reader, list);
        for (ObjectId e = EntityReaderStep(&reader, list, 0, 1); e; e = EntityReaderStep(&reader, list, 0, 1))
            ids.push_back(e);
    }
    for (const ObjectId e : ids) {
        // This refers to the shared record that EntityLoadById fills, so the load has to come
        // first in the condition below; the type code and object tested after it belong to the
        // entity just loaded.
        const LegacyEntityRecord& r = EntityRecord();
        if (EntityLoadById(e) == 0 && r.TypeCode == kTypeCodeObjectEntity && r.CurrentObject)
            if (auto* text = KindCast<ApiMText>(static_cast<ObjectBase*>(r.CurrentObject)))
                out.push_back(ApiMTextGetContents(text) ? ApiMTextGetContents(text) : "");
    }
    // The last load leaves its object as the current one, so it is let go before returning.
    IgnoreResult(CurrentObjectRelease());
    return out;
}

// One pass over the drawing from its first entity. A polyline arrives as a header record followed
// by its vertex records, so each vertex is added to the polyline seen last.
void Read() {
    // Starting from an empty result keeps entities of an earlier drawing out of the counts.
    g_seen = Seen{};
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeLine) g_seen.lines.push_back({r.P1, r.P2});
        if (r.TypeCode == kTypeCodePolyline)
            g_seen.polylines.push_back({CurrentEntityId(),
                                        r.PolylineFlags,
                                        {},
                                        Vector3(r.Normal[0], r.Normal[1], r.Normal[2]),
                                        r.Elevation});
        // A vertex's location is in P2, not P1. The check for an empty list guards back(), which
        // needs at least one polyline.
        if (r.TypeCode == kTypeCodeVertex && !g_seen.polylines.empty())
            g_seen.polylines.back().vertices.push_back(
                {r.P2, r.Bulge, r.VertexStartWidth, r.VertexEndWidth, r.VertexFlags});
        if (r.TypeCode == kTypeCodeDimension)
            g_seen.dimensions.push_back({r.DimensionFlags, r.P5, r.P6, r.BlockIndex, {}});
    }
    IgnoreResult(CurrentObjectRelease());
    // Left until the walk is over, because PictureTexts loads other entities through the same
    // current record and would move the walk off its place.
    for (SeenDimension& d : g_seen.dimensions) d.texts = PictureTexts(d.block);
}

// Takes the place of STATUS in the second session; the argument is part of the probe's signature
// and is not used.
int Look(const char*) {
    Read();
    return kCommandDone;
}

// What the ID probe does to the last polyline of the drawing.
std::function<void(ObjectId)> g_onLastPolyline;
// Reads the drawing first to learn the id. With no polyline or no hook set it changes nothing, so
// scripts without ID and tests without a hook are unaffected.
int OnLastPolyline(const char*) {
    Read();
    if (!g_seen.polylines.empty() && g_onLastPolyline) g_onLastPolyline(g_seen.polylines.back().id);
    return kCommandDone;
}

// Compares axis by axis, z included, and a NaN coordinate makes it false because every comparison
// with NaN fails.
bool Near(const Point3& a, const Point3& b) {
    return std::fabs(a.x - b.x) < kTol && std::fabs(a.y - b.y) < kTol && std::fabs(a.z - b.z) < kTol;
}

// Gives both spaces the world axes with origin zero, so the coordinates typed in a script mean
// world points whatever UCS an earlier script left set.
void WorldUcsBothSpaces() {
    for (int w = 0; w < 2; ++w) {
        LegacySpaceSettings* l = LegacySpaceSettingsOf(w);
        l->origin = Point3(0, 0, 0);
        l->axes[0] = Vector3(1, 0, 0);
        l->axes[1] = Vector3(0, 1, 0);
        l->ucsIndex = -1;
    }
    // Comes after the loop, since the display matrices have to be brought up to date with the
    // settings just written.
    DisplayUcsMatricesUpdate();
}

// Runs each script in two sessions on one file: the first edits and saves, the second only looks.
class ExtendEntitiesTest : public HeadlessSession {
protected:
    // Runs the script on a fresh drawing, saves it and reads the reopened drawing.
    void RunAndReopen(const std::string& name, const std::string& script) {
        SessionLoopReset();
        WorldUcsBothSpaces();
        // Both sessions use this path, so the second opens the file that the first has saved.
        const std::string plan = MakeDrawing(name);
        Probe(kCmdId, &OnLastPolyline);
        // END is added here, so scripts must not end the session themselves. A failed ASSERT
        // leaves only this helper and the test body goes on, which is why the tests check sizes
        // again before indexing.
        ASSERT_EQ(0, Run(plan, Script(script + "END\n"))) << Output();
        // Kept now because the second Run follows; failure messages and the refusal tests need
        // what the editing session printed.
        firstOutput_ = Output();
        SessionLoopReset();
        Probe(kCmdStatus, &Look);
        ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    }
    std::string firstOutput_;
};

// ---- Polylines ----------------------------------------------------------------------------------------

TEST_F(ExtendEntitiesTest, PolylineEndsGoToTheNearestHitWithTheirTaper) {
    struct Case {
        const char* what;
        // The point picked last lies close to the end that is meant to move: 19,0 for an end at
        // 20,0, and 1,0 for a start at 0,0.
        const char* script;
        std::vector<SeenVertex> vertices;  // point, bulge, widths (flags not compared)
    } const cases[] = {
        // The last segment (widths 1 to 2) doubles its length to the boundary at x 30: its end width is
        // 1 + 2 x (2 - 1).
        {"taper at twice the length",
         "LINE\n30,-5\n30,5\n\nPOLYLINE\n0,0\n10,0\nW\n1\n2\n20,0\n\nEXTEND\nALL\n\nL\n19,0\n\n",
         {{{0, 0, 0}, 0, 0, 0, 0}, {{10, 0, 0}, 0, 1, 3, 0}, {{30, 0, 0}, 0, 2, 2, 0}}},
        // Widths 2 to 1 over 10, extended to 30 long: 2 + 3 x (1 - 2) is below the floor.
        {"taper floored at zero",
         "LINE\n40,-5\n40,5\n\nPOLYLINE\n0,0\n10,0\nW\n2\n1\n20,0\n\nEXTEND\nALL\n\nL\n19,0\n\n",
         {{{0, 0, 0}, 0, 0, 0, 0}, {{10, 0, 0}, 0, 2, 0, 0}, {{40, 0, 0}, 0, 1, 1, 0}}},
        // Picked near its start: the first vertex goes back to the boundary at x -5, the nearer of two.
        {"start moves to the nearer boundary",
         "LINE\n-5,-5\n-5,5\n\nLINE\n-9,-5\n-9,5\n\nPOLYLINE\n0,0\n10,0\n10,10\n\nEXTEND\nALL\n\nL\n1,0\n\n",
         {{{-5, 0, 0}, 0, 0, 0, 0}, {{10, 0, 0}, 0, 0, 0, 0}, {{10, 10, 0}, 0, 0, 0, 0}}},
        // A quarter circle about (10, 10) from (10, 0) to (20, 10) goes on to y 15: the hit at 30 degrees
        // (bulge tan 30) rather than the one at 150 (tan 60).
        {"arc segment takes the smallest bulge",
         "LINE\n0,15\n30,15\n\nPOLYLINE\n0,0\n10,0\nA\n20,10\n\nEXTEND\nALL\n\nL\n20,9\n\n",
         {{{0, 0, 0}, 0, 0, 0, 0},
          {{10, 0, 0}, std::tan(std::acos(-1.0) / 6), 0, 0, 0},
          {{10 + 5 * std::sqrt(3.0), 15, 0}, 0, 0, 0, 0}}},
        // The boundary at the moving end itself is skipped; the next one is taken.
        {"hit at the moving end skipped",
         "LINE\n10,-5\n10,5\n\nLINE\n14,-5\n14,5\n\nPOLYLINE\n0,0\n10,0\n\nEXTEND\nALL\n\nL\n9,0\n\n",
         {{{0, 0, 0}, 0, 0, 0, 0}, {{14, 0, 0}, 0, 0, 0, 0}}},
        // A 3-D polyline moves its whole vertex along the segment's line in space.
        {"3-D polyline",
         "LINE\n20,-5,20\n20,5,20\n\nPOLYLINE3D\n0,0,0\n10,0,10\n\nEXTEND\nALL\n\nL\n9,0\n\n",
         {{{0, 0, 0}, 0, 0, 0, 0}, {{20, 0, 20}, 0, 0, 0, 0}}},
    };
    // The case's position in the table goes into the drawing name, so the cases use separate
    // files, poly0 to poly5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(std::string("poly") + std::to_string(&c - cases), c.script);
        ASSERT_EQ(g_seen.polylines.size(), 1u) << firstOutput_;
        const std::vector<SeenVertex>& v = g_seen.polylines[0].vertices;
        ASSERT_EQ(v.size(), c.vertices.size()) << firstOutput_;
        for (std::size_t i = 0; i < v.size(); ++i) {
            EXPECT_TRUE(Near(v[i].p, c.vertices[i].p))
                << i << ": " << v[i].p.x << "," << v[i].p.y << "," << v[i].p.z << firstOutput_;
            EXPECT_NEAR(v[i].bulge, c.vertices[i].bulge, kTol) << i;
            // On an open polyline no segment leaves the last vertex, so its widths shape nothing
            // and are not compared, although the table lists them.
            if (i + 1 < v.size()) {
                EXPECT_NEAR(v[i].startWidth, c.vertices[i].startWidth, kTol) << i;
                EXPECT_NEAR(v[i].endWidth, c.vertices[i].endWidth, kTol) << i;
            }
        }
    }
}

// A refused or fruitless extension must say why and still leave the polyline in the saved file
// with the same number of vertices and its second vertex in place.
TEST_F(ExtendEntitiesTest, RefusalsAndMissesLeaveTheEntityAsItWas) {
    const struct {
        const char* what;
        const char* script;
        const char* message;
        // Also tells the mesh from the other cases below, as only the 2 by 2 mesh has 4 vertices.
        std::size_t vertices;
    } cases[] = {
        {"mesh", "LINE\n30,-5\n30,5\n\nMESH\n2\n2\n0,0\n1,0\n0,1\n1,1\nEXTEND\nALL\n\nL\n1,1\n\n",
         "cannot be extended", 4},
        {"closed", "LINE\n30,-5\n30,5\n\nPOLYLINE\n0,0\n10,0\n10,10\nC\nEXTEND\nALL\n\nL\n10,9\n\n",
         "closed polyline has no end", 3},
        {"no hit beyond the end", "LINE\n-5,-5\n-5,5\n\nPOLYLINE\n0,0\n10,0\n\nEXTEND\nALL\n\nL\n9,0\n\n",
         "No boundary edge lies beyond", 2},
        {"nothing met", "LINE\n20,5\n20,9\n\nPOLYLINE\n0,0\n10,0\n\nEXTEND\nALL\n\nL\n9,0\n\n",
         "Nothing was found", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(std::string("refuse") + std::to_string(&c - cases), c.script);
        EXPECT_NE(firstOutput_.find(c.message), std::string::npos) << firstOutput_;
        ASSERT_EQ(g_seen.polylines.size(), 1u);
        EXPECT_EQ(g_seen.polylines[0].vertices.size(), c.vertices);
        // The mesh has its second vertex at x 1, the other cases at x 10. In the two-vertex cases
        // this is the very end that would have moved.
        EXPECT_TRUE(Near(g_seen.polylines[0].vertices[1].p, {c.vertices == 4 ? 1.0 : 10.0, 0, 0}));
    }
}

TEST_F(ExtendEntitiesTest, APolylineInATiltedPlaneExtendsInItsOwnCoordinates) {
    // The UCS turned a quarter about x: its x-y plane is the world's x-z plane. The polyline at UCS y 3 ends
    // on the boundary at UCS x 30, in world (30, 0, 3); its taper doubles as in the plane of the world.
    RunAndReopen("tilted",
                 "UCS\nX\n90\nLINE\n30,-5\n30,5\n\nPOLYLINE\n0,3\n10,3\nW\n1\n2\n20,3\n\n"
                 "EXTEND\nALL\n\nL\n19,3\n\nUCS\nW\n");
    ASSERT_EQ(g_seen.polylines.size(), 1u) << firstOutput_;
    const SeenPolyline& p = g_seen.polylines[0];
    ASSERT_EQ(p.vertices.size(), 3u);
    // The sign is left open, since either normal direction describes the same plane.
    EXPECT_NEAR(std::fabs(p.normal.y), 1.0, kTol) << "the polyline lies in the tilted plane";
    const Point3& last = p.vertices[2].p;
    // The vertex gives only the place within the plane; the distance of the plane from the origin
    // comes from the header's elevation.
    const Point3 world = ExtendLocalToWorld(p.normal, Point3(last.x, last.y, p.elevation));
    EXPECT_TRUE(Near(world, {30, 0, 3})) << world.x << "," << world.y << "," << world.z << firstOutput_;
    // The segment grows from 10 to 20 long, so its end width is 1 + 2 x (2 - 1) = 3.
    EXPECT_NEAR(p.vertices[1].endWidth, 3.0, kTol);
}

// One undo step must take back everything EXTEND changed: for the polyline both the moved vertex
// and the taper, which are stored on different vertices.
TEST_F(ExtendEntitiesTest, UndoTakesAnExtensionBackWhole) {
    const char* const scripts[] = {
        "LINE\n30,-5\n30,5\n\nPOLYLINE\n0,0\n10,0\nW\n1\n2\n20,0\n\nEXTEND\nALL\n\nL\n19,0\n\nUNDO\n1\n",
        "LINE\n15,-20\n15,20\n\nDIMMODE\nHOR\n0,0\n10,0\n5,5\n\nEXIT\nEXTEND\nALL\n\nL\n9,0\n\nUNDO\n1\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        RunAndReopen(std::string("undo") + std::to_string(&script - scripts), script);
        // What the drawing contains tells which script ran: the first makes a polyline, the second
        // a dimension.
        if (!g_seen.polylines.empty()) {
            const std::vector<SeenVertex>& v = g_seen.polylines[0].vertices;
            ASSERT_EQ(v.size(), 3u) << firstOutput_;
            // The extension had put this end at x 30 and the width checked below at 3; one step
            // back they are 20 and 2 again.
            EXPECT_TRUE(Near(v[2].p, {20, 0, 0})) << v[2].p.x << firstOutput_;
            EXPECT_NEAR(v[1].endWidth, 2.0, kTol);
        } else {
            ASSERT_EQ(g_seen.dimensions.size(), 1u) << firstOutput_;
            // Back from the boundary at x 15 to the point that was typed.
            EXPECT_TRUE(Near(g_seen.dimensions[0].p6, {10, 0, 0}))
                << g_seen.dimensions[0].p6.x << firstOutput_;
        }
    }
}

// ---- Dimensions ---------------------------------------------------------------------------------------

TEST_F(ExtendEntitiesTest, DimensionsOfKindsZeroOneAndSixMoveTheirDefinitionPoint) {
    // The boundary is the same for all kinds, and p6 moves along the direction from p5. For kind 1
    // that is the diagonal, so reaching x 15 takes y to 15 as well, while the level kinds keep
    // their y.
    const struct {
        const char* what;
        const char* dimension;
        Point3 p5, p6;  // after the extension to the boundary x = 15
        bool refused;
    } cases[] = {
        {"kind 0", "HOR\n0,0\n10,0\n5,5\n\n", {0, 0, 0}, {15, 0, 0}, false},
        {"kind 1", "ALI\n0,0\n10,10\n2,8\n\n", {0, 0, 0}, {15, 15, 0}, false},
        {"kind 6", "ORD\n3,4\n9,4\n\n", {3, 4, 0}, {15, 4, 0}, false},
        {"kind 2", "ANG\n\n0,0\n10,0\n0,10\n5,5\n\n", {0, 0, 0}, {0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunAndReopen(std::string("dim") + std::to_string(&c - cases),
                     std::string("LINE\n15,-20\n15,20\n\nDIMMODE\n") + c.dimension +
                         "EXIT\nEXTEND\nALL\n\nL\n9.5,4\n\n");
        ASSERT_EQ(g_seen.dimensions.size(), 1u) << firstOutput_;
        // The points listed for a refused kind are only placeholders, so the case ends after its
        // message. The count above has already shown that the dimension is still there.
        if (c.refused) {
            EXPECT_NE(firstOutput_.find("cannot be extended"), std::string::npos) << firstOutput_;
            continue;
        }
        // The point at the other end must not move.
        EXPECT_TRUE(Near(g_seen.dimensions[0].p5, c.p5)) << firstOutput_;
        EXPECT_TRUE(Near(g_seen.dimensions[0].p6, c.p6))
            << g_seen.dimensions[0].p6.x << "," << g_seen.dimensions[0].p6.y << firstOutput_;
    }
}

// ---- Lengthening and the spline rebuild ---------------------------------------------------------------

TEST_F(ExtendEntitiesTest, PolylineEndLengthenMovesTheEndAlongItsSegment) {
    // The points are those expected after the call; for the refused cases they are the ones
    // originally typed.
    const struct {
        const char* what;
        const char* polyline;
        int atStart;
        // Signed: a negative distance shortens. Taking 10 from a segment 10 long would leave no
        // segment, so that case expects 0.
        double distance;
        int result;
        std::vector<Point3> points;
        double lastBulge, endWidth;  // the edited segment's bulge and width at its moved end
    } cases[] = {
        {"last straight segment",
         "POLYLINE\n0,0\n10,0\nW\n1\n2\n20,0\n\n",
         0,
         10,
         1,
         {{0, 0, 0}, {10, 0, 0}, {30, 0, 0}},
         0,
         3},
        {"first segment backwards",
         "POLYLINE\n0,0\n10,0\n10,10\n\n",
         1,
         5,
         1,
         {{-5, 0, 0}, {10, 0, 0}, {10, 10, 0}},
         0,
         0},
        // A quarter circle of radius 10 lengthened by a further quarter (5 pi): a half circle.
        {"arc segment",
         "POLYLINE\n0,0\n10,0\nA\n20,10\n\n",
         0,
         5 * std::acos(-1.0),
         1,
         {{0, 0, 0}, {10, 0, 0}, {10, 20, 0}},
         1.0,
         0},
        {"closed refused",
         "POLYLINE\n0,0\n10,0\n10,10\nC\n",
         0,
         5,
         0,
         {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}},
         0,
         0},
        {"shortened to nothing refused", "POLYLINE\n0,0\n10,0\n\n", 0, -10, 0, {{0, 0, 0}, {10, 0, 0}}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects -1, so the test also fails if the hook was never called.
        int result = -1;
        // Set before the script because ID calls it in the middle of the run, and its return value
        // is seen only through the captured result.
        g_onLastPolyline = [&](ObjectId id) { result = PolylineEndLengthen(id, c.atStart, c.distance); };
        RunAndReopen(std::string("len") + std::to_string(&c - cases), std::string(c.polyline) + "ID\n");
        // The hook refers to locals of this loop pass, so it is cleared before they go out of
        // scope.
        g_onLastPolyline = nullptr;
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(g_seen.polylines.size(), 1u) << firstOutput_;
        const std::vector<SeenVertex>& v = g_seen.polylines[0].vertices;
        ASSERT_EQ(v.size(), c.points.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_TRUE(Near(v[i].p, c.points[i])) << i << ": " << v[i].p.x << "," << v[i].p.y;
        // A segment's data sits on the vertex where it begins: the first vertex for the first
        // segment, the last but one for the last. The arc case reads bulge 1 here, the tangent of
        // a quarter of its 180 degrees.
        const SeenVertex& edited = c.atStart ? v.front() : v[v.size() - 2];
        EXPECT_NEAR(edited.bulge, c.lastBulge, kTol);
        // The moved end is where the first segment starts but where the last segment finishes, so
        // a different width is checked for each.
        EXPECT_NEAR(c.atStart ? edited.startWidth : edited.endWidth, c.endWidth, kTol);
    }
}

// The fit is made before EXTEND, so the command meets a curve that already exists. It must move
// the frame vertex and compute the curve anew, not just shift the curve's last point.
TEST_F(ExtendEntitiesTest, ASplineFittedPolylineMovesItsFrameAndIsFittedAgain) {
    const struct {
        const char* what;
        const char* polyline;
        // The size gives the number of samples per span and the sign asks for arcs, so 4 and -4
        // yield the same spline vertices.
        std::int16_t setting;
        std::size_t fitArcs;
    } cases[] = {
        {"spline vertices", "POLYLINE\n0,0\n10,0\n10,10\n20,10\n\n", 4, 0},
        // With the setting's sign bit the spline vertices are joined by arcs through added vertices.
        {"with arcs", "POLYLINE\n0,0\n10,0\n10,10\n20,10\n\n", -4, 4},
        // A 3-D polyline gets no arcs whatever the setting.
        {"3-D", "POLYLINE3D\n0,0,0\n10,0,0\n10,10,0\n20,10,0\n\n", -4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_onLastPolyline = [&](ObjectId id) {
            // Must precede the fit, which takes its number of samples and the choice of arcs from
            // this setting.
            SplineSegmentsSettingSet(c.setting);
            ASSERT_EQ(0, PolylineSplineFit(id));
        };
        // ID stands between drawing and extending, so the hook has fitted the polyline by the time
        // EXTEND picks it.
        RunAndReopen(std::string("spline") + std::to_string(&c - cases),
                     std::string("LINE\n30,0\n30,20\n\n") + c.polyline + "ID\nEXTEND\nALL\n\nL\n19,10\n\n");
        g_onLastPolyline = nullptr;
        ASSERT_EQ(g_seen.polylines.size(), 1u) << firstOutput_;
        const SeenPolyline& p = g_seen.polylines[0];
        // The rebuilt polyline still has to be marked as fitted; Frame depends on this bit to
        // leave the curve out.
        EXPECT_TRUE(p.flags & 0x04);
        const std::vector<SeenVertex> frame = p.Frame();
        ASSERT_EQ(frame.size(), 4u) << firstOutput_;
        // The last frame vertex was typed at 20,10 and goes along its level segment to the
        // boundary at x 30.
        EXPECT_TRUE(Near(frame[3].p, {30, 10, 0})) << frame[3].p.x << "," << frame[3].p.y << firstOutput_;
        // The spline runs from the first frame point to the moved last one: four frame points make one
        // cubic span, sampled 4 times and at its end.
        std::vector<SeenVertex> spline, fitArcs;
        for (const SeenVertex& v : p.vertices) {
            if (v.flags & kExtendVertexSpline) spline.push_back(v);
            if (v.flags & kExtendVertexFitExtra) fitArcs.push_back(v);
        }
        // One span sampled 4 times plus its end makes 5. Those 5 vertices leave 4 gaps, and each
        // gets one added vertex when arcs are asked for.
        ASSERT_EQ(spline.size(), 5u);
        EXPECT_TRUE(Near(spline.front().p, {0, 0, 0}));
        EXPECT_TRUE(Near(spline.back().p, {30, 10, 0}));
        EXPECT_EQ(fitArcs.size(), c.fitArcs);
    }
}

// The function is called on each vertex in turn and has to describe the segment that begins there,
// without disturbing the walk that is calling it.
TEST_F(ExtendEntitiesTest, CurveRecordOfAVertexIsItsSegment) {
    // A straight segment, a quarter circle about (10, 10) from (10, 0) to (20, 10), then (closed) the way
    // back to the start.
    struct Got {
        int ok;
        CurveRecord record;
        bool stayed;
    };
    for (const int closed : {0, 1}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        std::vector<Got> got;
        g_onLastPolyline = [&](ObjectId id) {
            // Loading the header by id puts the walk there, so the next read gives the first
            // vertex.
            ASSERT_EQ(0, EntityLoadById(id));
            // Stops at the first record that is not a vertex, or when reading fails, and so stays
            // within this polyline.
            while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeVertex) {
                const ObjectId vertex = CurrentEntityId();
                CurveRecord r{};
                const int ok = ExtendSegmentRecordFromEntity(&r);
                // The loop goes on from the current entity. If the call left another one current,
                // the next read would skip or repeat vertices, so both the id and the type are
                // checked.
                got.push_back(
                    {ok, r, CurrentEntityId() == vertex && EntityRecord().TypeCode == kTypeCodeVertex});
            }
            IgnoreResult(CurrentObjectRelease());
        };
        RunAndReopen(
            std::string("record") + std::to_string(closed),
            closed ? "POLYLINE\n0,0\n10,0\nA\n20,10\nL\nC\nID\n" : "POLYLINE\n0,0\n10,0\nA\n20,10\n\nID\n");
        g_onLastPolyline = nullptr;
        // Both scripts give three vertices, since closing adds a segment and not a vertex.
        ASSERT_EQ(got.size(), 3u) << firstOutput_;
        for (const Got& g : got) EXPECT_TRUE(g.stayed);
        EXPECT_EQ(got[0].ok, 1);
        EXPECT_EQ(got[0].record.kind, kCurveRecordLine);
        EXPECT_TRUE(Near(got[0].record.pointB, {10, 0, 0}));
        EXPECT_EQ(got[1].ok, 1);
        EXPECT_EQ(got[1].record.kind, kCurveRecordArc);
        // For an arc, pointA is the centre and the x of pointB holds the radius, unlike a line,
        // where pointB is the far end.
        EXPECT_TRUE(Near(got[1].record.pointA, {10, 10, 0}));
        EXPECT_NEAR(got[1].record.pointB.x, 10.0, kTol);
        // A quarter of a circle of radius 10 is 10 x pi / 2 = 5 pi long.
        EXPECT_NEAR(CurveRecordLength(got[1].record), 5 * std::acos(-1.0), kTol);
        // No segment begins at the last vertex of an open polyline, so 0 is expected there; when
        // closed, the same vertex begins the way back to the start.
        EXPECT_EQ(got[2].ok, closed);
        if (closed) {
            EXPECT_TRUE(Near(got[2].record.pointB, {0, 0, 0}));
        }
    }
}

// ---- End to end ----------------------------------------------------------------------------------------

TEST_F(ExtendEntitiesTest, OneScriptExtendsALineATaperedPolylineAndADimension) {
    // The same upright line at x 30 serves three EXTEND commands in one session, so each runs on a
    // drawing that the earlier ones have already changed.
    RunAndReopen("whole",
                 "LINE\n30,-20\n30,20\n\n"
                 "LINE\n0,-10\n10,-10\n\nEXTEND\nALL\n\nL\n9,-10\n\n"
                 "POLYLINE\n0,0\n10,0\nW\n1\n2\n20,0\n\nEXTEND\nALL\n\nL\n19,0\n\n"
                 "DIMMODE\nHOR\n0,5\n10,5\n5,10\n\nEXIT\nEXTEND\nALL\n\nL\n9,5\n\n");
    ASSERT_EQ(g_seen.lines.size(), 2u) << firstOutput_;
    EXPECT_TRUE(Near(g_seen.lines[1].second, {30, -10, 0}));
    ASSERT_EQ(g_seen.polylines.size(), 1u);
    ASSERT_EQ(g_seen.polylines[0].vertices.size(), 3u);
    EXPECT_TRUE(Near(g_seen.polylines[0].vertices[2].p, {30, 0, 0}));
    // The taper follows the doubled length here too, from 2 to 3.
    EXPECT_NEAR(g_seen.polylines[0].vertices[1].endWidth, 3.0, kTol);
    ASSERT_EQ(g_seen.dimensions.size(), 1u);
    EXPECT_TRUE(Near(g_seen.dimensions[0].p6, {30, 5, 0})) << firstOutput_;
    // The picture measures the new length.
    ASSERT_EQ(g_seen.dimensions[0].texts.size(), 1u);
    // Measured from x 0 to x 30. The text comes from the saved picture block, so a picture still
    // showing the old length of 10 would fail even with p6 right.
    EXPECT_EQ(g_seen.dimensions[0].texts[0], "30.0000");
}

}  // namespace extend_entities_test
}  // namespace drafter
