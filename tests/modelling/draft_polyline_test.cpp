// Tests of the edges of polylines read through the current-entity record: the vertex collection with its
// duplicate dropping and shape, and the wires of closed, open, bulged and collinear polylines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/polyline_walk.h"
#include "editing/entity_reader.h"
#include "modelling/display/plane_fit.h"
#include "modelling/entities/draft_edges.h"
#include "modelling/kernel/measures.h"
#include "modelling/kernel/primitives.h"
#include "tests/editing/entity_walk_world.h"

namespace drafter {
namespace draft_polyline_test {

constexpr double kPi = 3.141592653589793;
using Vertex = entity_walk_world::TestVertex;

class DraftPolyline : public entity_walk_world::EntityWalkWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        KernelSessionEnd();
        CsgKernelInstall(nullptr);
        KernelStartup();
    }
    void TearDown() override {
        KernelSessionEnd();
        EntityWalkWorld::TearDown();
    }
};

TEST_F(DraftPolyline, VerticesDropDuplicatesAndTellTheShape) {
    const struct {
        const char* name;
        std::vector<Vertex> vertices;
        std::int16_t flags;
        int drop;
        int status, count, shape;
    } cases[] = {
        {"straight and planar", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}}, 0, 1, kModelOk, 3, kPlaneFitPlanar},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0, 1, kModelOk, 3, kDraftShapeStraight},
        {"a bulge", {{0, 0, 0, 0.5}, {2, 0, 0}}, 0, 1, kModelOk, 2, kDraftShapePlanar},
        {"a repeated vertex dropped", {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 1, 0}}, 0, 1, kModelOk, 3,
         kPlaneFitPlanar},
        {"a repeated vertex kept", {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 1, 0}}, 0, 0, kModelFailed, 0, 0},
        // Closed: the first point again at the end.
        {"closed square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, kPolylineClosed, 1, kModelOk, 5,
         kPlaneFitPlanar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, EntityLoadById(PolylineOf(c.vertices, c.flags)));
        int count = -1, shape = -1;
        Point3Array points;
        DoubleArray bulges;
        EXPECT_EQ(c.status, CollectPolylineVertices(&count, &points, &bulges, &shape, c.drop));
        if (c.status != kModelOk) continue;
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(c.shape, shape);
        EXPECT_EQ(count, bulges.Count());
        EXPECT_EQ(0.0, bulges.At(count - 1));
    }
}

TEST_F(DraftPolyline, PolylinesGiveWiresUnlessClosedAndStraight) {
    const struct {
        const char* name;
        std::vector<Vertex> vertices;
        std::int16_t flags;
        bool edge;
        int closed;
        double area;  // of the covered wire, for a closed one
    } cases[] = {
        {"closed square", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, kPolylineClosed, true, 1, 4},
        // Bulge 1 on the first side (counter-clockwise from (0, 0) to (2, 0)): a half disc of radius 1 below
        // the square's bottom; bulge -1 cuts the same half disc out of the square.
        {"closed square bulging out", {{0, 0, 0, 1}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, kPolylineClosed, true, 1,
         4 + kPi / 2},
        {"closed square bulging in", {{0, 0, 0, -1}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, kPolylineClosed, true, 1,
         4 - kPi / 2},
        // Each vertex's own bulge shapes its segment: only the top side bulges here.
        {"a bulge on the third vertex only", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0, 1}, {0, 2, 0}}, kPolylineClosed, true,
         1, 4 + kPi / 2},
        {"open", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, 0, true, 0, 0},
        {"closed and collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, kPolylineClosed, false, 0, 0},
        {"three-dimensional", {{0, 0, 0}, {2, 0, 1}, {2, 2, 0}}, 8, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, EntityLoadById(PolylineOf(c.vertices, c.flags)));
        KernelBody* edge = nullptr;
        Point3 start, end;
        int closed = -1, shape = -1;
        Vector3 normal;
        EXPECT_EQ(kModelOk, EdgeFromDraftCurve(&edge, &start, &end, &closed, &shape, &normal, nullptr));
        EXPECT_EQ(c.edge, edge != nullptr);
        if (!edge) continue;
        EXPECT_EQ(c.closed, closed);
        if (c.closed) {
            EXPECT_NEAR(0, Vector3Length(end - start), 1e-12);
            ASSERT_EQ(kModelOk, KernelCoverWires(edge, 0));
            double area = 0;
            ASSERT_EQ(kModelOk, KernelBodyArea(edge, &area));
            EXPECT_NEAR(c.area, area, 1e-7);
        }
        KernelDeleteEntity(KernelBodyEntity(edge));
    }
}

}  // namespace draft_polyline_test
}  // namespace drafter
