// Collection orders, ids, colour tags and the body queries that walk the topology.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "modelling/kernel/attributes.h"
#include "modelling/kernel/spline_ops.h"
#include "modelling/kernel/topology.h"
#include "tests/modelling/kernel_probe.h"
#include "tests/modelling/kernel_session_fixture.h"
#include "tests/modelling/mirror_shapes.h"

namespace drafter {
namespace entity_lists_test {

namespace kp = kernel_probe;

class EntityLists : public KernelSessionTest {
protected:
    static KernelBody* Triangle() {
        const Point3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
        KernelBody* wire = nullptr;
        EXPECT_EQ(kModelOk, KernelPolylineWire(4, corners, &wire));
        return wire;
    }
    static KernelBody* Sheet() { return kp::FacesBody({{{0, 0, 0}, {0, 0, 1}}}); }
    static std::vector<KernelEntity*> Items(const PtrArray& a) {
        std::vector<KernelEntity*> v;
        for (int i = 0; i < a.count; ++i) v.push_back(static_cast<KernelEntity*>(a.items[i]));
        return v;
    }
};

// Faces, edges and vertices of each shape, each entity once, and each face edge listed under the face that
// holds its first coedge.
TEST_F(EntityLists, CollectionTable) {
    struct Row {
        const char* name;
        std::function<KernelBody*()> make;
        int faces, faceEdges, wireEdges, vertices;
    };
    const Row rows[] = {
        {"box", kp::BoxBody, 6, 12, 0, 8},
        // A through hole adds its wall (one face with a seam edge), two circle edges and their vertices.
        {"box with hole", kp::BoxWithHoleBody, 7, 15, 0, 10},
        {"two faces sharing an edge", kp::TwoFacesSharingEdgeBody, 2, 7, 0, 6},
        {"three-edge wire", Triangle, 0, 0, 3, 3},
        {"sheet", Sheet, 1, 4, 0, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KernelBody* body = Keep(row.make());
        ASSERT_NE(nullptr, body);
        PtrArray faces, faceEdges, wireEdges, edges, vertices;
        ASSERT_EQ(kModelOk, BodyFaces(body, &faces, 0));
        ASSERT_EQ(kModelOk, BodyFaceEdges(body, &faceEdges, 0));
        ASSERT_EQ(kModelOk, BodyWireEdges(body, &wireEdges, 0));
        ASSERT_EQ(kModelOk, BodyEdges(body, &edges, 0));
        ASSERT_EQ(kModelOk, BodyVertices(body, &vertices, 0));
        EXPECT_EQ(row.faces, faces.count);
        EXPECT_EQ(row.faceEdges, faceEdges.count);
        EXPECT_EQ(row.wireEdges, wireEdges.count);
        EXPECT_EQ(row.faceEdges + row.wireEdges, edges.count);
        EXPECT_EQ(row.vertices, vertices.count);
        for (const PtrArray* list : {&faces, &edges, &vertices}) {
            const std::vector<KernelEntity*> v = Items(*list);
            EXPECT_EQ(v.size(), std::set<KernelEntity*>(v.begin(), v.end()).size());
        }
        // The face order lists each face edge first under the face of the edge's first coedge.
        const KernelTopology* t = KernelTopologyOf(body);
        ASSERT_NE(nullptr, t);
        int previousFace = -1;
        for (KernelEntity* edge : Items(faceEdges)) {
            const KernelTopology::Edge& e = t->edges[static_cast<std::size_t>(KernelTopologyIndex(edge))];
            const int loop = t->coedges[static_cast<std::size_t>(e.firstCoedge)].loop;
            ASSERT_GE(loop, 0);
            const int face = t->loops[static_cast<std::size_t>(loop)].face;
            EXPECT_GE(face, previousFace);
            previousFace = face;
            PtrArray around;
            ASSERT_EQ(kModelOk, EdgeFaces(edge, &around, 0));
            EXPECT_EQ(faces.items[face], around.items[0]);
        }
    }
}

// A coedge's small record (edge, next, partner, loop) and the rest of it (previous, wire, sense, ends) lie
// in two arrays index for index: each coedge has one owner, next and previous undo each other, a coedge
// ends where the next one starts, its ends are its edge's ends in its sense, and its partner ring names its
// edge only. Faces, seams, wires open and closed, and a wire lying on a face's edge.
TEST_F(EntityLists, CoedgeRecordsAgreeIndexForIndex) {
    const Point3 open[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    struct Row {
        const char* name;
        std::function<KernelBody*()> make;
    };
    const Row rows[] = {
        {"box", kp::BoxBody},
        {"box with hole (seam)", kp::BoxWithHoleBody},
        {"cylinder", mirror_shapes::Cylinder},
        {"closed wire", Triangle},
        {"open wire",
         [&open] {
             KernelBody* wire = nullptr;
             EXPECT_EQ(kModelOk, KernelPolylineWire(3, open, &wire));
             return wire;
         }},
        {"box with a wire on an edge", mirror_shapes::BoxWithAWireOnAnEdge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KernelBody* body = Keep(row.make());
        ASSERT_NE(nullptr, body);
        const KernelTopology* t = KernelTopologyOf(body);
        ASSERT_NE(nullptr, t);
        ASSERT_EQ(t->coedges.size(), t->coedgeRuns.size());
        ASSERT_FALSE(t->coedges.empty());
        const int n = static_cast<int>(t->coedges.size());
        for (int c = 0; c < n; ++c) {
            SCOPED_TRACE(c);
            const KernelTopology::Coedge& coedge = t->coedges[static_cast<std::size_t>(c)];
            const KernelTopology::CoedgeRun& run = t->coedgeRuns[static_cast<std::size_t>(c)];
            EXPECT_NE(coedge.loop >= 0, run.wire >= 0);
            ASSERT_GE(coedge.edge, 0);
            const KernelTopology::Edge& edge = t->edges[static_cast<std::size_t>(coedge.edge)];
            EXPECT_EQ(run.reversed ? edge.endVertex : edge.startVertex, run.startVertex);
            EXPECT_EQ(run.reversed ? edge.startVertex : edge.endVertex, run.endVertex);
            if (coedge.next >= 0) {
                EXPECT_EQ(c, t->coedgeRuns[static_cast<std::size_t>(coedge.next)].previous);
                EXPECT_EQ(run.endVertex, t->coedgeRuns[static_cast<std::size_t>(coedge.next)].startVertex);
            }
            if (run.previous >= 0) {
                EXPECT_EQ(c, t->coedges[static_cast<std::size_t>(run.previous)].next);
            }
            if (coedge.partner >= 0) {
                EXPECT_EQ(coedge.edge, t->coedges[static_cast<std::size_t>(coedge.partner)].edge);
            }
        }
    }
}

// The shared edge of two faces is listed once, under the first face; its ring reaches both faces.
TEST_F(EntityLists, SharedEdgeRingAndFaceEdges) {
    KernelBody* body = Keep(kp::TwoFacesSharingEdgeBody());
    PtrArray faces, edges;
    BodyFaces(body, &faces, 0);
    BodyEdges(body, &edges, 0);
    int shared = 0;
    for (KernelEntity* edge : Items(edges)) {
        PtrArray around;
        EdgeFaces(edge, &around, 0);
        if (around.count == 2) {
            ++shared;
            EXPECT_EQ(faces.items[0], around.items[0]);
            EXPECT_EQ(faces.items[1], around.items[1]);
            PtrArray loop;
            EXPECT_EQ(kModelOk, FaceLoopEdgesAt(static_cast<KernelEntity*>(faces.items[1]), edge, &loop, 0));
            EXPECT_EQ(4, loop.count);
        }
    }
    EXPECT_EQ(1, shared);
    PtrArray faceEdges;
    EXPECT_EQ(kModelOk, FaceEdges(static_cast<KernelEntity*>(faces.items[0]), &faceEdges, 0));
    EXPECT_EQ(4, faceEdges.count);
    // An edge of another face's loop only: 150.
    PtrArray none;
    EXPECT_EQ(kModelFailed, FaceLoopEdgesAt(static_cast<KernelEntity*>(faces.items[1]),
                                            static_cast<KernelEntity*>(edges.items[0]), &none, 0));
}

// Every id of a box maps to its entity and back; the next-id walk ends with the null id and starts again.
TEST_F(EntityLists, BoxIdsRoundTrip) {
    KernelBody* body = Keep(kp::BoxBody());
    EntityListCache cache;
    EntityListCacheInit(&cache, body);
    const int counts[] = {6, 12, 8};
    for (int kind = kSubentityFace; kind <= kSubentityVertex; ++kind) {
        for (int index = 1; index <= counts[kind - 1]; ++index) {
            KernelEntity* entity = EntityListCacheEntityOf(&cache, SubentityId{kind, index});
            ASSERT_NE(nullptr, entity) << kind << " " << index;
            const SubentityId id = EntityListCacheIdOf(&cache, entity);
            EXPECT_EQ(kind, id.kind);
            EXPECT_EQ(index, id.index);
        }
        EXPECT_EQ(nullptr, EntityListCacheEntityOf(&cache, SubentityId{kind, counts[kind - 1] + 1}));
        EXPECT_EQ(nullptr, EntityListCacheEntityOf(&cache, SubentityId{kind, 0}));
    }
    EXPECT_EQ(nullptr, EntityListCacheEntityOf(&cache, SubentityId{}));
    EXPECT_EQ(0, EntityListCacheIdOf(&cache, KernelBodyEntity(body)).kind);
    EXPECT_EQ(0, EntityListCacheIdOf(&cache, nullptr).kind);
    // An entity of another body is not in the lists.
    KernelBody* other = Keep(kp::BoxBody());
    EXPECT_EQ(0, EntityListCacheIdOf(&cache, BodyFirstFace(other)).kind);

    EntityListCacheFree(&cache);
    EXPECT_EQ(body, cache.body);
    EXPECT_EQ(nullptr, cache.faceList);
    EXPECT_EQ(0, EntityListCacheNextId(&cache, 4).kind);
    EntityListCacheFree(&cache);
}

TEST_F(EntityLists, NextIdWalksThreeEdgesThenNullThenAgain) {
    KernelBody* wire = Keep(Triangle());
    EntityListCache cache;
    EntityListCacheInit(&cache, wire);
    const int expected[] = {1, 2, 3, 0, 1, 2};
    for (int index : expected) {
        const SubentityId id = EntityListCacheNextId(&cache, kSubentityEdge);
        EXPECT_EQ(index ? kSubentityEdge : 0, id.kind);
        EXPECT_EQ(index, id.index);
    }
    EXPECT_EQ(kModelOk, EntityListCacheResetCursor(&cache, kSubentityEdge));
    EXPECT_EQ(1, EntityListCacheNextId(&cache, kSubentityEdge).index);
    // The same body keeps the lists; another drops them.
    KernelEntityList* lists = cache.edgeList;
    EntityListCacheSetBody(&cache, wire);
    EXPECT_EQ(lists, cache.edgeList);
    KernelBody* other = Keep(Triangle());
    EntityListCacheSetBody(&cache, other);
    EXPECT_EQ(nullptr, cache.edgeList);
    EXPECT_EQ(other, cache.body);
    // Without a body nothing answers.
    EntityListCacheSetBody(&cache, nullptr);
    EXPECT_EQ(0, EntityListCacheNextId(&cache, kSubentityEdge).kind);
    EXPECT_EQ(kModelFailed, EntityListCacheResetCursor(&cache, kSubentityEdge));
    EntityListCacheFree(&cache);
}

TEST_F(EntityLists, FaceIteratorRestartsAndWantsABody) {
    KernelBody* body = Keep(kp::BoxBody());
    BodyFaceIterator it;
    BodyFaceIteratorInit(&it, body);
    int n = 0;
    while (BodyFaceIteratorNext(&it)) ++n;
    EXPECT_EQ(6, n);
    EXPECT_NE(nullptr, BodyFaceIteratorNext(&it));  // starts again
    BodyFaceIteratorInit(&it, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, BodyFaceIteratorNext(&it));
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
}

// A body's tags: every face and edge; overwrite decides for tagged ones; apply with the current value does
// nothing; removal clears all; the tags follow a copy.
TEST_F(EntityLists, ColourTags) {
    KernelBody* body = Keep(kp::BoxBody());
    KernelEntity* entity = KernelBodyEntity(body);
    EXPECT_EQ(0, SubentityTagsAny(entity));
    PtrArray faces, edges;
    BodyFaces(body, &faces, 0);
    BodyEdges(body, &edges, 0);
    auto* face = static_cast<KernelEntity*>(faces.items[2]);
    auto* edge = static_cast<KernelEntity*>(edges.items[5]);
    EXPECT_EQ(kModelOk, SubentityTagsSet(face, 3, 0));
    EXPECT_EQ(1, SubentityTagsAny(entity));
    EXPECT_EQ(kModelOk, SubentityTagsSet(entity, 7, 0));  // the tagged face keeps 3
    int value = -1;
    EXPECT_EQ(kModelOk, SubentityTagValue(face, &value));
    EXPECT_EQ(3, value);
    EXPECT_EQ(kModelOk, SubentityTagValue(edge, &value));
    EXPECT_EQ(7, value);
    EXPECT_EQ(kModelOk, SubentityTagsApply(entity, 9, 9));  // value = current: nothing changes
    EXPECT_EQ(kModelOk, SubentityTagValue(edge, &value));
    EXPECT_EQ(7, value);
    EXPECT_EQ(kModelOk, SubentityTagsApply(edge, 9, 7));  // set without overwrite: the tag stays
    EXPECT_EQ(kModelOk, SubentityTagValue(edge, &value));
    EXPECT_EQ(7, value);
    EXPECT_EQ(kModelOk, SubentityTagsSet(entity, 11, 1));
    EXPECT_EQ(kModelOk, SubentityTagValue(face, &value));
    EXPECT_EQ(11, value);

    KernelBody* copy = nullptr;
    ASSERT_EQ(kModelOk, KernelCopyBody(body, &copy));
    Keep(copy);
    EXPECT_EQ(kModelOk, SubentityTagValue(BodyFirstFace(copy), &value));
    EXPECT_EQ(11, value);

    EXPECT_EQ(kModelOk, SubentityTagsRemove(entity));
    EXPECT_EQ(0, SubentityTagsAny(entity));
    value = -5;
    EXPECT_EQ(kModelFailed, SubentityTagValue(face, &value));
    EXPECT_EQ(-5, value);
    EXPECT_EQ(1, SubentityTagsAny(KernelBodyEntity(copy)));
    // Missing entities and other kinds.
    EXPECT_EQ(kModelFailed, SubentityTagsSet(nullptr, 1, 1));
    EXPECT_EQ(kModelFailed, SubentityTagsApply(nullptr, 1, 2));
    EXPECT_EQ(kModelFailed, SubentityTagsRemove(nullptr));
    PtrArray vertices;
    BodyVertices(body, &vertices, 0);
    EXPECT_EQ(kModelFailed, SubentityTagsSet(static_cast<KernelEntity*>(vertices.items[0]), 1, 1));
}

// A boolean that splits a coloured face gives every piece the colour.
TEST_F(EntityLists, SplitFacesKeepTheirColour) {
    KernelBody*& blank = Variable(kp::BoxBody());
    EXPECT_EQ(kModelOk, SubentityTagsSet(KernelBodyEntity(blank), 7, 1));
    KernelBody* slot = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(0.2, 4, 1.5, &slot));
    Matrix44 lift;
    lift.At(2, 3) = 1.25;
    ASSERT_EQ(kModelOk, KernelApplyMatrix(slot, lift));
    KernelBody*& tool = Variable(slot);
    ASSERT_EQ(kModelOk, KernelBoolean(kCsgOpSubtract, &tool, &blank));
    ASSERT_NE(nullptr, blank);
    PtrArray faces;
    BodyFaces(blank, &faces, 0);
    EXPECT_EQ(10, faces.count);  // the top in two, three faces of the slot
    int tagged = 0;
    for (KernelEntity* face : Items(faces)) {
        int value = 0;
        if (SubentityTagValue(face, &value) == kModelOk) {
            EXPECT_EQ(7, value);
            ++tagged;
        }
    }
    EXPECT_EQ(7, tagged);
}

// A body finds its handles through an index kept beside its handle table: after each operation that
// makes, moves, merges or retires handles the index answers as the table does, and a collection made afresh
// finds the same handles in the same order (none made anew).
TEST_F(EntityLists, HandleIndexFollowsTheHandleTable) {
    auto all = [](KernelBody* body) {
        std::vector<KernelEntity*> items;
        PtrArray list;
        for (auto collect : {BodyFaces, BodyEdges, BodyVertices}) {
            EXPECT_EQ(kModelOk, collect(body, &list, 0));
            for (int i = 0; i < list.count; ++i) items.push_back(static_cast<KernelEntity*>(list.items[i]));
        }
        return items;
    };
    auto check = [&](KernelBody* body, const char* step) {
        SCOPED_TRACE(step);
        const std::vector<KernelEntity*> first = all(body);
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(kp::HandleIndexAgrees(body));
        kp::ForgetTopology(body);
        EXPECT_EQ(first, all(body));
        EXPECT_TRUE(kp::HandleIndexAgrees(body));
    };
    KernelBody*& blank = Variable(kp::BoxWithHoleBody());
    check(blank, "made");
    KernelBody* copy = nullptr;
    ASSERT_EQ(kModelOk, KernelCopyBody(blank, &copy));
    Keep(copy);
    check(copy, "copy");
    Matrix44 turn;  // a quarter turn about z, moved along x
    turn.At(0, 0) = 0;
    turn.At(0, 1) = -1;
    turn.At(1, 0) = 1;
    turn.At(1, 1) = 0;
    turn.At(0, 3) = 3;
    ASSERT_EQ(kModelOk, KernelApplyMatrix(blank, turn));
    check(blank, "transform");
    KernelBody* slot = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(0.2, 4, 1.5, &slot));
    KernelBody*& tool = Variable(slot);
    ASSERT_EQ(kModelOk, KernelBoolean(kCsgOpSubtract, &tool, &blank));
    ASSERT_NE(nullptr, blank);
    check(blank, "boolean");
    ASSERT_EQ(kModelOk, KernelResetFaces(blank));
    check(blank, "face reset");
    KernelBody* sheet = Keep(Sheet());
    check(sheet, "sheet");
    ASSERT_EQ(kModelOk, KernelBodyTidy(sheet));
    check(sheet, "tidy");
    KernelBody*& triangle = Variable(Triangle());
    check(triangle, "wire");
    ASSERT_EQ(kModelOk, KernelJoinBodies(triangle, sheet));
    triangle = nullptr;  // joined into the sheet
    check(sheet, "join");
    const Point3 ends[2] = {{0, 0, 0}, {4, 0, 0}};
    KernelBody* line = nullptr;
    ASSERT_EQ(kModelOk, KernelPolylineWire(2, ends, &line));
    Keep(line);
    check(line, "line");
    ASSERT_EQ(kModelOk, EdgeMoveEnds(CurveBodyEdge(KernelBodyEntity(line)), 1.0, 3.0));
    check(line, "edge rebuilt");
}

// A coloured spline edge keeps its fit data, through a copy and a transform too.
TEST_F(EntityLists, ColouredSplineKeepsFitData) {
    Point3Array points;
    for (int i = 0; i < 4; ++i) Point3ArrayAppend(&points, Point3(i, i * i * 0.25, 0));
    KernelBody* spline = Keep(KernelSplineFit(points, 4, 0.0, Vector3(), Vector3()));
    ASSERT_NE(nullptr, spline);
    KernelEntity* edge = CurveBodyEdge(KernelBodyEntity(spline));
    ASSERT_NE(nullptr, PointSetAttributeOf(KernelEdgeAttribute(edge)));
    EXPECT_EQ(kModelOk, SubentityTagsSet(KernelBodyEntity(spline), 5, 1));
    int value = 0;
    EXPECT_EQ(kModelOk, SubentityTagValue(edge, &value));
    EXPECT_EQ(5, value);
    const PointSetAttribute* fit = PointSetAttributeOf(KernelEdgeAttribute(edge));
    ASSERT_NE(nullptr, fit);
    EXPECT_EQ(4, fit->FitPointCount());

    KernelBody* copy = nullptr;
    ASSERT_EQ(kModelOk, KernelCopyBody(spline, &copy));
    Keep(copy);
    Matrix44 shift;
    shift.At(0, 3) = 2;
    ASSERT_EQ(kModelOk, KernelApplyMatrix(copy, shift));
    KernelEntity* copied = CurveBodyEdge(KernelBodyEntity(copy));
    ASSERT_NE(nullptr, PointSetAttributeOf(KernelEdgeAttribute(copied)));
    EXPECT_NEAR(5.0, PointSetAttributeOf(KernelEdgeAttribute(copied))->FitPointAt(3).x, 1e-9);
    EXPECT_EQ(kModelOk, SubentityTagValue(copied, &value));
    EXPECT_EQ(5, value);
    // Removing the colour leaves the fit data; detaching the fit data leaves the colour.
    EXPECT_EQ(kModelOk, SubentityTagsRemove(KernelBodyEntity(copy)));
    EXPECT_NE(nullptr, KernelEdgeAttribute(copied));
    EXPECT_EQ(kModelOk, SubentityTagsSet(copied, 6, 1));
    delete KernelEdgeDetach(copied);
    EXPECT_EQ(nullptr, KernelEdgeAttribute(copied));
    EXPECT_EQ(kModelOk, SubentityTagValue(copied, &value));
    EXPECT_EQ(6, value);
}

TEST(TagAttributes, IdentityByLevelAndCopy) {
    TagAttribute tag(4);
    EXPECT_EQ(kTagAttributeId, tag.Identity(0));
    EXPECT_EQ(kTagAttributeId, tag.Identity(3));
    EXPECT_EQ(-1, tag.Identity(4));
    EXPECT_EQ(kProgramAttributeBaseId, tag.Identity(-1));
    EXPECT_EQ(kProgramAttributeBaseId, tag.Identity(2));
    TagAttributeSetValue(&tag, 8);
    EXPECT_EQ(8, tag.Value());
    ProgramAttributeBase* copy = tag.Duplicate();
    ASSERT_NE(nullptr, TagAttributeOf(copy));
    EXPECT_EQ(8, TagAttributeOf(copy)->Value());
    EXPECT_EQ(nullptr, PointSetAttributeOf(copy));
    delete copy;
}

}  // namespace entity_lists_test
}  // namespace drafter
