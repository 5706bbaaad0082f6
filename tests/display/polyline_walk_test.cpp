// Polyline vertex walking and lengths: open and closed walks against their segments, lengths of straight,
// three-dimensional and bulged segments, the entity matrix's scale, varying widths, the flagged walk and
// the drawing of an entity with its parts.
#include "display/polyline_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "database/entity/entity_complex.h"
#include "display/draw_state.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "geometry/transform34.h"
#include "tests/editing/entity_walk_world.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace polyline_walk_test {

constexpr double kPi = 3.141592653589793;
using Vertex = entity_walk_world::TestVertex;

class PolylineWalkTest : public entity_walk_world::EntityWalkWorld {
protected:
    // Loads the polyline and walks its segments → the (P1.x, P2.x, result) of each step.
    struct Step {
        double from, to;
        // Zero means the walk goes on. A nonzero value ends it: 1 when the step is the closing
        // segment, -1 when no segment is left.
        int result;
    };
    // The last element holds the step that ended the walk, so an open polyline of four vertices
    // gives three segments and one end step.
    static std::vector<Step> Walk(ObjectId polyline, int (*next)()) {
        std::vector<Step> steps;
        EXPECT_EQ(0, EntityLoadById(polyline));
        // Each kind of walk needs its own first move from the header before next is called, so the
        // function passed in also selects the preparation.
        if (next == &PolylineNextVertex) PolylineSkipToVertex();
        else PolylineNextFlaggedVertex();
        // The bound keeps a walk that never reports its end from hanging the test; the step counts
        // checked by the callers would then fail.
        for (int guard = 0; guard < 20; ++guard) {
            const int a = next();
            steps.push_back({EntityRecord().P1.x, EntityRecord().P2.x, a});
            if (a != 0) break;
        }
        return steps;
    }
    // The entity is loaded afresh on each call, so the result does not depend on where an earlier
    // walk left the current record.
    static double Length(ObjectId polyline, int mode) {
        EXPECT_EQ(0, EntityLoadById(polyline));
        return PolylineLength(mode);
    }
};

TEST_F(PolylineWalkTest, OpenWalksNMinusOneSegmentsClosedWalksN) {
    const std::vector<Vertex> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const ObjectId open = PolylineOf(square, 0);
    const ObjectId closed = PolylineOf(square, kPolylineClosed);
    const std::vector<Step> openSteps = Walk(open, &PolylineNextVertex);
    ASSERT_EQ(4u, openSteps.size());  // three segments, then the end
    EXPECT_EQ(-1, openSteps.back().result);
    const std::vector<Step> closedSteps = Walk(closed, &PolylineNextVertex);
    // Both walks take four steps, so only the last result tells them apart: here the fourth step
    // is a real segment.
    ASSERT_EQ(4u, closedSteps.size());
    EXPECT_EQ(1, closedSteps.back().result);  // the closing segment, from the last vertex to the first
    EXPECT_EQ(0.0, closedSteps.back().from);
    EXPECT_EQ(0.0, closedSteps.back().to);
    EXPECT_DOUBLE_EQ(3.0, Length(open, 0));
    EXPECT_DOUBLE_EQ(4.0, Length(closed, 0));
    // The editing state is kept: the record holds the header again.
    EXPECT_EQ(kTypeCodePolyline, EntityRecord().TypeCode);
}

TEST_F(PolylineWalkTest, LengthsOfSegments) {
    struct Case {
        const char* name;
        std::vector<Vertex> vertices;
        std::int16_t flags;
        double length;
    };
    // For bulge b and chord c the radius is c(1 + b²)/(4b) and the angle 4 atan(b). With b = 0.5
    // and c = 2 that is 1.25 and 4 atan(0.5), a length of 5 atan(0.5). The 3-D case is the root of
    // 9 + 16 + 144, which is 13.
    const Case cases[] = {
        {"2-D: z ignored", {{0, 0, 0}, {3, 4, 12}}, 0, 5.0},
        {"3-D vertex counts z", {{0, 0, 0, 0, kVertexFlag3D}, {3, 4, 12, 0, kVertexFlag3D}}, 8, 13.0},
        {"bulge 1: a half circle", {{0, 0, 0, 1.0}, {2, 0, 0}}, 0, 2.0 * kPi / 2},
        {"bulge -1 likewise", {{0, 0, 0, -1.0}, {2, 0, 0}}, 0, 2.0 * kPi / 2},
        {"bulge 0.5", {{0, 0, 0, 0.5}, {2, 0, 0}}, 0, 2.0 * std::atan(0.5) * 2.5},
        {"the bulge of the first vertex, not the second", {{0, 0, 0}, {2, 0, 0, 1.0}}, 0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.length, Length(PolylineOf(c.vertices, c.flags), 0), 1e-12);
    }
}

TEST_F(PolylineWalkTest, EntityMatrixScalesTheLength) {
    const ObjectId id = PolylineOf({{0, 0, 0}, {3, 4, 0}}, 0);
    TransformStateSave(0);
    Transform34* m = EntityMatrix();
    m->m[0][0] = 2.0;
    // The factor is the root of 2 * 8, so 5 becomes 20. Mapping the end point itself to (6, 32)
    // would give about 32.6 instead.
    m->m[1][1] = 8.0;  // area scale 16: lengths times 4
    UpdateTransformMask(m);
    EXPECT_NEAR(20.0, Length(id, 0), 1e-12);
    // The 5.0 expected next shows that this call undoes the scaling set since the call with 0.
    TransformStateSave(1);
    EXPECT_NEAR(5.0, Length(id, 0), 1e-12);
}

TEST_F(PolylineWalkTest, ModeOneMarksVaryingWidths) {
    const ObjectId constant = PolylineOf({{0, 0, 0, 0, 0, 1, 1}, {3, 4, 0, 0, 0, 1, 1}}, 0);
    // The last two values are the widths at the start and end of a segment. They differ here, so
    // mode 1 answers the marker in place of the length 5.
    const ObjectId varying = PolylineOf({{0, 0, 0, 0, 0, 1, 2}, {3, 4, 0, 0, 0, 1, 2}}, 0);
    EXPECT_DOUBLE_EQ(5.0, Length(constant, 1));
    EXPECT_EQ(kPolylineVaryingWidth, Length(varying, 1));
}

TEST_F(PolylineWalkTest, FlaggedWalkVisitsOnlyFlaggedVertices) {
    // The vertex at x = 1 carries no flag, so the steps run 0 to 2, then 2 to 3, then the end.
    const ObjectId id = PolylineOf({{0, 0, 0, 0, kVertexFlagWalk}, {1, 0, 0}, {2, 0, 0, 0, kVertexFlagWalk},
                                    {3, 0, 0, 0, kVertexFlagWalk}},
                                   0);
    const std::vector<Step> steps = Walk(id, &PolylineNextVertexFlagged);
    ASSERT_EQ(3u, steps.size());
    EXPECT_EQ(0.0, steps[0].from);
    EXPECT_EQ(2.0, steps[0].to);
    EXPECT_EQ(3.0, steps[1].to);
    EXPECT_EQ(-1, steps[2].result);
    EXPECT_EQ(0, VertexWalkNesting);  // raised only while reading
}

std::vector<ObjectId> g_drawn;
void RecordStart(int kind, int, int, ObjectId reference) {
    // Calls with a kind outside 1 to 28 are not counted as drawn entities.
    if (kind >= 1 && kind <= 28) g_drawn.push_back(reference);
}

TEST_F(PolylineWalkTest, EntityDrawWithPartsDrawsTheSubEntitiesOnly) {
    const ObjectId line = Line(5);
    const ObjectId polyline = PolylineOf({{0, 0, 0}, {1, 0, 0}}, 0);
    // This line directly follows the polyline in the drawing, so a draw that ran past the
    // polyline's end would record its id.
    const ObjectId after = Line(6);
    TestViewportList list;
    ASSERT_TRUE(TestViewportList::Add(1, 0));
    ViewportsChainAll();
    const OutputAttrFn saved = OutputAttr;
    OutputAttr = &RecordStart;
    struct Case {
        ObjectId entity;
        std::size_t drawn;  // header, two vertices and the end / the line alone
    };
    for (const Case& c : {Case{polyline, 4}, Case{line, 1}}) {
        g_drawn.clear();
        EntityDrawWithParts(c.entity);
        EXPECT_EQ(c.drawn, g_drawn.size());
        for (ObjectId id : g_drawn) EXPECT_NE(after, id);
    }
    // The pointer is global, so the recorder would otherwise stay installed for later tests.
    OutputAttr = saved;
}

}  // namespace polyline_walk_test
}  // namespace drafter
