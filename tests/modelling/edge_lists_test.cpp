// Tests of the edge lists of solids: indices of edges and faces, the blends of listed edges (a rounded box
// edge loses the volume the round takes away), the chamfer's distance order, and the list checks.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/api/api_model_entities.h"
#include "geometry/matrix.h"
#include "modelling/commands/drafting_hooks.h"
#include "modelling/entities/edge_lists.h"
#include "modelling/entities/model_solid.h"
#include "modelling/kernel/edge_blend.h"
#include "modelling/kernel/measures.h"
#include "tests/modelling/model_drawing_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace edge_lists_test {

constexpr double kPi = 3.14159265358979323846;

class EdgeListWorld : public ModelDrawingWorld {
protected:
    void TearDown() override {
        delete solid_;
        solid_ = nullptr;
        ModelDrawingWorld::TearDown();
    }
    // A 2 x 3 x 4 box solid.
    ApiSolid* Box() {
        solid_ = ApiSolidCreate();
        EXPECT_NE(nullptr, solid_);
        EXPECT_EQ(kModelOk, ApiSolidMakeBox(solid_, 2, 3, 4));
        return solid_;
    }
    static double Volume(KernelBody* body) {
        double length = 0, area = 0, volume = 0, tensor[3][3], principal[3], accuracy = 0;
        Point3 centroid, low, high;
        Vector3 axes[3];
        EXPECT_EQ(kModelOk, KernelMassProperties(body, &length, &area, &volume, &centroid, tensor, principal, axes,
                                                 &low, &high, &accuracy));
        return volume;
    }
    ApiSolid* solid_ = nullptr;
};

TEST_F(EdgeListWorld, IndicesNameEdgesPositiveAndFacesNegative) {
    ApiSolid* box = Box();
    for (int i = 1; i <= 12; ++i) {
        KernelEntity* edge = EdgeOfIndex(box, i);
        ASSERT_NE(nullptr, edge) << i;
        EXPECT_EQ(i, EdgeIndexOf(box, edge));
        EXPECT_EQ(0, FaceIndexOf(box, edge));
    }
    EXPECT_EQ(nullptr, EdgeOfIndex(box, 13));
    EXPECT_EQ(nullptr, EdgeOfIndex(box, 0));
    for (int i = 1; i <= 6; ++i) {
        KernelEntity* face = FaceOfIndex(box, -i);
        ASSERT_NE(nullptr, face);
        EXPECT_EQ(face, FaceOfIndex(box, i));
        EXPECT_EQ(-i, FaceIndexOf(box, face));
        EXPECT_EQ(0, EdgeIndexOf(box, face));
    }
}

TEST_F(EdgeListWorld, ARoundedBoxEdgeLosesOneMinusAQuarterPiRSquaredPerLength) {
    ApiSolid* box = Box();
    KernelBody* body = ModelSolidOf(box)->Body();
    const double before = Volume(body);
    EXPECT_NEAR(24.0, before, 1e-9);
    const double r = 0.25;
    const double perLength = (1.0 - kPi / 4.0) * r * r;
    // Each edge alone: the loss measures the edge's length, one of the box's sizes; all twelve sum to
    // four of each size.
    double total = 0;
    std::multiset<long> lengths;
    for (int i = 1; i <= 12; ++i) {
        PtrArray list;
        PtrArrayPush(&list, EdgeOfIndex(box, i));
        KernelBody* made = nullptr;
        ASSERT_EQ(kModelOk, EdgeListBlend(&list, r, 0, 0, &made)) << i;
        ASSERT_NE(nullptr, made);
        const double length = (before - Volume(made)) / perLength;
        lengths.insert(std::lround(length));
        EXPECT_NEAR(std::round(length), length, 1e-6) << i;
        total += length;
        KernelDeleteEntity(made);
    }
    EXPECT_NEAR(36.0, total, 1e-5);
    EXPECT_EQ(4u, lengths.count(2));
    EXPECT_EQ(4u, lengths.count(3));
    EXPECT_EQ(4u, lengths.count(4));
    // Through the solid's attach: the solid takes the rounded body.
    PtrArray one;
    PtrArrayPush(&one, EdgeOfIndex(box, 1));
    KernelBody* made = nullptr;
    ASSERT_EQ(kModelOk, EdgeListBlend(&one, r, 0, 0, &made));
    const double expected = Volume(made);
    ASSERT_EQ(kModelOk, ApiSolidAttachBody(box, made));
    EXPECT_NEAR(expected, Volume(ModelSolidOf(box)->Body()), 1e-12);
    EXPECT_LT(expected, before);
}

TEST_F(EdgeListWorld, BlendsRefuseNoSizeBeforeTheKernelAndPassAnEmptyList) {
    ApiSolid* box = Box();
    PtrArray list;
    PtrArrayPush(&list, EdgeOfIndex(box, 1));
    KernelBody* made = reinterpret_cast<KernelBody*>(&list);
    EXPECT_EQ(kModelFailed, EdgeListBlend(&list, 0.0, 0, 0, &made));
    EXPECT_EQ(nullptr, made);
    EXPECT_EQ(kModelFailed, EdgeListBlend(&list, -1.0, 0, 0, &made));
    PtrArray empty;
    EXPECT_EQ(kModelFailed, EdgeListBlend(&empty, 0.0, 0, 0, &made));
    EXPECT_EQ(kModelOk, EdgeListBlend(&empty, 1.0, 0, 0, &made));
    EXPECT_EQ(nullptr, made);
    // A radius the box cannot take (wider than its smallest size) fails in the kernel: 150, nothing made.
    ConsoleCapture console;
    EXPECT_EQ(kModelFailed, EdgeListBlend(&list, 5.0, 0, 0, &made));
    EXPECT_EQ(nullptr, made);
    // Chamfer: no list or no face.
    EXPECT_EQ(kModelFailed, EdgeListChamfer(&empty, FaceOfIndex(box, 1), 0.1, 0.2, &made));
    EXPECT_EQ(kModelFailed, EdgeListChamfer(&list, nullptr, 0.1, 0.2, &made));
}

TEST_F(EdgeListWorld, ChamferDistancesFollowTheBaseFacesCoedge) {
    double a = 0, b = 0;
    EdgeChamferDistances(0, 0.1, 0.3, &a, &b);
    EXPECT_EQ(0.1, a);
    EXPECT_EQ(0.3, b);
    EdgeChamferDistances(1, 0.1, 0.3, &a, &b);
    EXPECT_EQ(0.3, a);
    EXPECT_EQ(0.1, b);
    // The two faces of a solid's edge hold coedges of opposite senses.
    ApiSolid* box = Box();
    const double before = Volume(ModelSolidOf(box)->Body());
    for (int i = 1; i <= 12; ++i) {
        KernelEntity* edge = EdgeOfIndex(box, i);
        std::set<int> senses;
        int faces = 0;
        for (int f = 1; f <= 6; ++f) {
            int reversed = -1;
            if (KernelEdgeReversedOnFace(edge, FaceOfIndex(box, f), &reversed) != kModelOk) continue;
            ++faces;
            senses.insert(reversed);
            // A chamfer from either face takes d1 d2 L / 2.
            PtrArray list;
            PtrArrayPush(&list, edge);
            KernelBody* made = nullptr;
            ASSERT_EQ(kModelOk, EdgeListChamfer(&list, FaceOfIndex(box, f), 0.1, 0.3, &made));
            const double lost = before - Volume(made);
            EXPECT_TRUE(std::fabs(lost - 0.015 * 2) < 1e-9 || std::fabs(lost - 0.015 * 3) < 1e-9 ||
                        std::fabs(lost - 0.015 * 4) < 1e-9)
                << lost;
            KernelDeleteEntity(made);
        }
        EXPECT_EQ(2, faces) << i;
        EXPECT_EQ(2u, senses.size()) << i;
    }
}

TEST_F(EdgeListWorld, ABoxEdgeIsItsOwnChainAndListsWithItAreComplete) {
    ApiSolid* box = Box();
    PtrArray empty;
    EXPECT_EQ(1, EdgeListComplete(&empty));
    PtrArray chain;
    ASSERT_EQ(kModelOk, EdgeChainSelect(box, 3, &chain));
    ASSERT_EQ(1, chain.count);
    EXPECT_EQ(3, IndexItem(&chain, 0));
    PtrArray list;
    PtrArrayPush(&list, EdgeOfIndex(box, 3));
    EXPECT_EQ(1, EdgeListComplete(&list));
    // A face loop holds the four edges of the face, the edge among them.
    PtrArray loop;
    KernelEntity* edge = EdgeOfIndex(box, 3);
    int face = 0;
    for (int f = 1; f <= 6 && !face; ++f) {
        int reversed = 0;
        if (KernelEdgeReversedOnFace(edge, FaceOfIndex(box, f), &reversed) == kModelOk) face = -f;
    }
    ASSERT_NE(0, face);
    ASSERT_EQ(kModelOk, FaceLoopSelect(box, face, 3, &loop));
    EXPECT_EQ(4, loop.count);
    bool found = false;
    for (int i = 0; i < loop.count; ++i) found |= IndexItem(&loop, i) == 3;
    EXPECT_TRUE(found);
}


TEST(FaceCycle, KeywordOneAlternatesTheFacesAndTwoAccepts) {
    struct Case {
        const char* what;
        std::vector<int> answers;
        int chosen;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"accept the first", {2}, -3, {-3}},
        {"one turn", {1, 2}, -5, {-3, -5}},
        {"back to the first", {1, 1, 2}, -3, {-3, -5, -3}},
        {"cancel", {1, -4}, 0, {-3, -5}},
        {"empty list answer counts as cancel here", {0}, 0, {-3}},
    };
    for (const Case& c : cases) {
        std::vector<int> shown;
        std::size_t next = 0;
        const int chosen = FaceCycleChoose(-3, -5, [&](int face) {
            shown.push_back(face);
            return next < c.answers.size() ? c.answers[next++] : -4;
        });
        EXPECT_EQ(c.chosen, chosen) << c.what;
        EXPECT_EQ(c.shown, shown) << c.what;
    }
}

TEST_F(EdgeListWorld, APickFindsTheEdgeNearestAlongTheViewAndTheOneNearestTheViewer) {
    ApiSolid* box = Box();  // centred on the origin: x in [-1, 1], y in [-1.5, 1.5], z in [-2, 2]
    const Vector3 plan(0, 0, 1);
    struct Case {
        const char* what;
        Point3 pick;
        Vector3 toViewer;
        Point3 mid;  // the middle of the edge expected
    };
    const Case cases[] = {
        {"plan view: the top edge over the bottom one", Point3(0, -1.5, 0), plan, Point3(0, -1.5, 2)},
        {"from below: the bottom edge", Point3(0, -1.5, 0), Vector3(0, 0, -1), Point3(0, -1.5, -2)},
        {"plan view near a corner: the vertical edge's top end", Point3(1.02, 1.52, 0), plan, Point3(1, 1.5, 0)},
        {"a side view: the front one of the two bottom edges", Point3(0.9, 0, -2), Vector3(0, -1, 0),
         Point3(0, -1.5, -2)},
    };
    for (const Case& c : cases) {
        const int index = SolidEdgeAtPick(box, c.pick, c.toViewer);
        ASSERT_NE(0, index) << c.what;
        // The expected edge holds its middle point: the lines through it along all three axes meet the edge.
        double d = 0, depth = 0;
        ASSERT_EQ(kModelOk, KernelEdgeNearLine(EdgeOfIndex(box, index), c.mid, Vector3(1, 0, 0), &d, &depth));
        double d2 = 0, depth2 = 0;
        ASSERT_EQ(kModelOk, KernelEdgeNearLine(EdgeOfIndex(box, index), c.mid, Vector3(0, 1, 0), &d2, &depth2));
        double d3 = 0, depth3 = 0;
        ASSERT_EQ(kModelOk, KernelEdgeNearLine(EdgeOfIndex(box, index), c.mid, Vector3(0, 0, 1), &d3, &depth3));
        EXPECT_NEAR(0.0, std::max(d, std::max(d2, d3)), 1e-9) << c.what;
    }
}


TEST_F(EdgeListWorld, AHighlightListKeepsItsHandleFirstAndEachIndexOnce) {
    ApiSolid* box = Box();
    PtrArray list;
    EXPECT_EQ(1, SubentityHighlight(box, 3, &list));
    EXPECT_EQ(2, SubentityHighlight(box, -2, &list)) << "a face takes its place like an edge";
    EXPECT_EQ(1, SubentityHighlight(box, 3, &list)) << "an index already there answers its position";
    EXPECT_EQ(3, SubentityHighlight(box, 7, &list));
    ASSERT_EQ(4, list.count) << "the handle, then three indices";
    EXPECT_EQ(3, IndexItem(&list, 1));
    EXPECT_EQ(-2, IndexItem(&list, 2));
    EXPECT_EQ(7, IndexItem(&list, 3));
    // Taking highlights off keeps the list; a list without its handle takes nothing off.
    SubentityUnhighlight(box, 3, &list);
    EXPECT_EQ(0, IndexListUnhighlight(box, &list, 1));
    EXPECT_EQ(0, IndexListHighlight(box, &list, 0));
    EXPECT_EQ(4, list.count);
    PtrArray empty;
    SubentityUnhighlight(box, 3, &empty);
    EXPECT_EQ(0, empty.count);
}

TEST_F(EdgeListWorld, AListOperationFallsBackEdgeByEdgeWhenItFailsOrAnotherEntityIsRefused) {
    ApiSolid* box = Box();
    KernelEntity* e1 = EdgeOfIndex(box, 1);
    KernelEntity* e2 = EdgeOfIndex(box, 2);
    KernelEntity* face = FaceOfIndex(box, -1);
    struct Case {
        const char* what;
        std::vector<KernelEntity*> list, others;
        bool wholeFails;
        int answer;
        int wholeCalls, singleCalls;  // the op's calls on the whole list and on single edges
        bool refused;                 // (621, 1) printed
    };
    const Case cases[] = {
        {"an empty list", {}, {e2}, false, 0, 0, 0, false},
        {"the whole list passes", {e1}, {e2}, false, 0, 1, 0, false},
        // The fallback: the list and the other edge, each alone (a box edge is its own chain).
        {"the whole list fails", {e1}, {e2}, true, kModelFailed, 1, 2, false},
        {"a face among the others", {e1}, {face, e2}, false, kModelFailed, 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtrArray list, others;
        for (KernelEntity* e : c.list) PtrArrayPush(&list, e);
        for (KernelEntity* e : c.others) PtrArrayPush(&others, e);
        int whole = 0, single = 0;
        const EdgeListOperation op = [&](const PtrArray* edges) {
            if (edges->count == list.count && edges == &list) {
                ++whole;
                return c.wholeFails ? kModelFailed : kModelOk;
            }
            ++single;
            return kModelOk;
        };
        ConsoleCapture console;
        EXPECT_EQ(c.answer, EdgeListApply(&list, &others, op));
        EXPECT_EQ(c.wholeCalls, whole);
        EXPECT_EQ(c.singleCalls, single);
        EXPECT_EQ(c.refused, console.Text().find("cannot be changed") != std::string::npos) << console.Text();
    }
    // The fallback alone: a failing edge makes it 150; an empty list passes.
    PtrArray one;
    PtrArrayPush(&one, e1);
    EXPECT_EQ(kModelFailed, EdgeListFallback(&one, [](const PtrArray*) { return kModelFailed; }));
    PtrArray none;
    EXPECT_EQ(kModelOk, EdgeListFallback(&none, [](const PtrArray*) { return kModelFailed; }));
}

TEST(ScanLineReports, SideCodesGiveTheirReports) {
    struct Case {
        int before, after;
        std::vector<std::pair<int, int>> reports;  // kind, side
    };
    const Case cases[] = {
        // Both codes from 4: one kind-3 report only with a bit beside 1 and 4 and a bit beside 1 and 8.
        {4, 8, {{3, 0}}},
        {12, 4, {{3, 0}}},
        {4, 4, {}},
        {5, 5, {}},
        {8, 9, {}},
        {6, 8, {{3, 0}}},
        // Otherwise each code above 1: bit 4 kind 1, bit 8 kind 2, bit 2 kind 0 with side -1.
        {2, 4, {{0, -1}, {1, 0}}},
        {4, 2, {{1, 0}, {0, -1}}},
        {3, 8, {{0, -1}, {2, 0}}},
        {1, 0, {}},
        {0, 9, {{2, 0}}},
        {1, 3, {{0, -1}}},
    };
    for (const Case& c : cases) {
        ScanLineReport out[2];
        const int n = ScanLineReportsOf(c.before, c.after, out);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < n; ++i) got.emplace_back(out[i].kind, out[i].side);
        EXPECT_EQ(c.reports, got) << c.before << " " << c.after;
    }
}

}  // namespace edge_lists_test
}  // namespace drafter
