// The topology iterator interface over real model entities: full walks of a box, a region and a box with
// a cavity; the entries' status table; cycles and positioning; staleness after a body change; the kinds
// and data of surfaces and curves against their construction; evaluation; the service object. The leak
// checker watches every walk and every order of deletion.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/geometry_kinds.h"
#include "modelling/kernel/kernel.h"
#include "modelling/topology/cursors.h"
#include "modelling/topology/topo_interface.h"
#include "modelling/topology/topo_service.h"
#include "tests/modelling/kernel_probe.h"
#include "tests/modelling/mirror_shapes.h"
#include "tests/modelling/model_drawing_world.h"

namespace drafter {
namespace topology_iterators_test {

constexpr double kPi = 3.14159265358979323846;

// Deletes an iterator (the client's part).
struct IteratorDeleter {
    void operator()(TopologyIterator* it) const { delete it; }
};
template <class T>
using Owned = std::unique_ptr<T, IteratorDeleter>;
template <class T>
Owned<T> Own(T* it) {
    return Owned<T>(it);
}

double Distance(const Point3& a, const Point3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
double Length(const Vector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Every item of a full cycle: the current node of each step until More answers 0.
template <class It>
std::vector<MirrorNode*> Cycle(It* it) {
    std::vector<MirrorNode*> nodes;
    int status = 0;
    for (int guard = 0; guard < 10000; ++guard) {
        nodes.push_back(it->CurrentNode());
        EXPECT_EQ(kTopoOk, it->Next());
        if (!it->More(&status)) break;
        EXPECT_EQ(kTopoOk, status);
    }
    EXPECT_EQ(kTopoOk, status);
    return nodes;
}

class TopologyWorld : public ModelDrawingWorld {
protected:
    void TearDown() override {
        for (ApiObject* object : owned_) delete object;
        owned_.clear();
        ModelDrawingWorld::TearDown();
    }
    template <class T>
    T* Keep(T* object) {
        EXPECT_NE(nullptr, object);
        if (object) owned_.push_back(object);
        return object;
    }
    ApiSolid* Box(double a, double b, double c) {
        ApiSolid* solid = Keep(ApiSolidCreate());
        EXPECT_EQ(kModelOk, ApiSolidMakeBox(solid, a, b, c));
        return solid;
    }
    ApiSolid* SolidOf(KernelBody* body) {
        ApiSolid* solid = Keep(ApiSolidCreate());
        ModelEntityOf(solid)->SetBody(body);
        return solid;
    }
    ApiSolid* BodyEntityOf(KernelBody* body) {
        ApiSolid* entity = Keep(ApiBodyCreate());
        ModelEntityOf(entity)->SetBody(body);
        return entity;
    }
    ApiRegion* Region(KernelBody* body) {
        ApiRegion* region = Keep(ApiRegionCreate());
        ModelEntityOf(region)->SetBody(body);
        return region;
    }
    std::vector<ApiObject*> owned_;
};

// ---- Full walks ---------------------------------------------------------------------------------------

// A box: six faces, twelve edges and eight vertices, each once; each edge has two faces around it and
// each face one loop of four edges.
TEST_F(TopologyWorld, ABoxWalksSixFacesTwelveEdgesAndEightVerticesEachOnce) {
    ApiSolid* box = Box(2, 4, 6);
    int status = -1;
    auto faces = Own(TopoFaceIterNew(box, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    ASSERT_NE(nullptr, faces);
    const auto faceNodes = Cycle(faces.get());
    EXPECT_EQ(6u, faceNodes.size());
    EXPECT_EQ(6u, std::set<MirrorNode*>(faceNodes.begin(), faceNodes.end()).size());

    auto edges = Own(TopoEdgeIterNew(box, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    std::set<KernelEntity*> kernelEdges;
    for (MirrorNode* n : Cycle(edges.get())) kernelEdges.insert(static_cast<MirrorEdge*>(n)->kernelEdge);
    EXPECT_EQ(12u, kernelEdges.size());

    auto vertices = Own(TopoVertexIterNew(box, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    std::vector<Point3> points;
    std::vector<MirrorNode*> vertexNodes;
    do {
        Point3 p;
        ASSERT_EQ(kTopoOk, vertices->Point(&p));
        points.push_back(p);
        vertexNodes.push_back(vertices->CurrentNode());
        ASSERT_EQ(kTopoOk, vertices->Next());
    } while (vertices->More(&status));
    ASSERT_EQ(8u, points.size());
    EXPECT_EQ(8u, std::set<MirrorNode*>(vertexNodes.begin(), vertexNodes.end()).size());
    for (const Point3& p : points) {
        EXPECT_NEAR(1.0, std::fabs(p.x), 1e-9);
        EXPECT_NEAR(2.0, std::fabs(p.y), 1e-9);
        EXPECT_NEAR(3.0, std::fabs(p.z), 1e-9);
    }

    // Around every edge two faces; in every face one loop of four edges, each with two vertices.
    edges.reset(TopoEdgeIterNew(box, nullptr, &status));
    do {
        auto around = Own(TopoEdgeFaceIterNew(edges.get(), nullptr, &status));
        ASSERT_EQ(kTopoOk, status);
        EXPECT_EQ(2u, Cycle(around.get()).size());
        auto ends = Own(TopoEdgeVertexIterNew(edges.get(), nullptr, &status));
        ASSERT_EQ(kTopoOk, status);
        EXPECT_EQ(2u, Cycle(ends.get()).size());
        ASSERT_EQ(kTopoOk, edges->Next());
    } while (edges->More(&status));
    faces.reset(TopoFaceIterNew(box, nullptr, &status));
    do {
        auto loops = Own(TopoLoopIterNew(faces.get(), nullptr, &status));
        ASSERT_EQ(kTopoOk, status);
        EXPECT_EQ(1u, Cycle(loops.get()).size());
        auto loopEdges = Own(TopoLoopEdgeIterNew(loops.get(), nullptr, &status));
        ASSERT_EQ(kTopoOk, status);
        EXPECT_EQ(4u, Cycle(loopEdges.get()).size());
        ASSERT_EQ(kTopoOk, faces->Next());
    } while (faces->More(&status));
}

// A region: the front and back face of its one kernel face, each edge once, each vertex once; the region
// entries walk it too.
TEST_F(TopologyWorld, ARegionWalksTwoFacesAndEachEdgeOnce) {
    ApiRegion* region = Region(kernel_probe::FacesBody({{{0, 0, 0}, {0, 0, 1}}}));
    int status = -1;
    for (auto make : {&TopoFaceIterNew, &TopoFaceIterNew2, &TopoRegionFaceIterNew}) {
        auto faces = Own(make(region, nullptr, &status));
        ASSERT_EQ(kTopoOk, status);
        const auto nodes = Cycle(faces.get());
        ASSERT_EQ(2u, nodes.size());
        auto* front = static_cast<MirrorFace*>(nodes[0]);
        auto* back = static_cast<MirrorFace*>(nodes[1]);
        EXPECT_EQ(front->kernelFace, back->kernelFace);
        EXPECT_EQ(1, front->ownSide);
        EXPECT_EQ(0, back->ownSide);
    }
    for (auto make : {&TopoEdgeIterNew, &TopoEdgeIterNew2, &TopoRegionEdgeIterNew}) {
        auto edges = Own(make(region, nullptr, &status));
        ASSERT_EQ(kTopoOk, status);
        std::set<KernelEntity*> kernelEdges;
        const auto nodes = Cycle(edges.get());
        for (MirrorNode* n : nodes) kernelEdges.insert(static_cast<MirrorEdge*>(n)->kernelEdge);
        EXPECT_EQ(4u, nodes.size());
        EXPECT_EQ(4u, kernelEdges.size());
    }
    for (auto make : {&TopoVertexIterNew, &TopoVertexIterNew2, &TopoRegionVertexIterNew}) {
        auto vertices = Own(make(region, nullptr, &status));
        ASSERT_EQ(kTopoOk, status);
        EXPECT_EQ(4u, Cycle(vertices.get()).size());
    }
    auto lumps = Own(TopoRegionLumpIterNew(region, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    EXPECT_EQ(1u, Cycle(lumps.get()).size());
}

// A box with a cavity: the material lump, the exterior region (unbounded) and the cavity region, with
// More 1, 1, 1 and then 0, back on the first lump; the material lump holds both shells, and each shell
// seen from it has six faces whose senses come through its owner shell.
TEST_F(TopologyWorld, ABoxWithACavityHasMaterialExteriorAndCavityLumps) {
    ApiSolid* solid = SolidOf(mirror_shapes::BoxWithCavity());
    int status = -1;
    auto lumps = Own(TopoLumpIterNew(solid, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    MirrorNode* first = lumps->CurrentNode();
    const int expected[3][2] = {{1, 1}, {0, 0}, {1, 0}};  // (bounded, primary)
    std::vector<int> more;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i][0], lumps->IsBounded(&status)) << i;
        EXPECT_EQ(kTopoOk, status);
        EXPECT_EQ(expected[i][1], lumps->IsPrimary(&status)) << i;
        more.push_back(lumps->More(&status));
        ASSERT_EQ(kTopoOk, lumps->Next());
    }
    more.push_back(lumps->More(&status));
    EXPECT_EQ((std::vector<int>{1, 1, 1, 0}), more);
    EXPECT_EQ(first, lumps->CurrentNode());

    // TopoLumpIterNew2 gives the same lumps.
    auto again = Own(TopoLumpIterNew2(solid, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    EXPECT_EQ(1, lumps->Equal(again.get(), &status));

    auto shells = Own(TopoShellIterNew(lumps.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    int shellCount = 0;
    std::multiset<int> senses;
    do {
        ++shellCount;
        auto faces = Own(TopoShellFaceIterNew(shells.get(), nullptr, &status));
        ASSERT_EQ(kTopoOk, status);
        int faceCount = 0;
        do {
            ++faceCount;
            senses.insert(faces->Sense(&status));
            EXPECT_EQ(kTopoOk, status);
            ASSERT_EQ(kTopoOk, faces->Next());
        } while (faces->More(&status));
        EXPECT_EQ(6, faceCount);
        ASSERT_EQ(kTopoOk, shells->Next());
    } while (shells->More(&status));
    EXPECT_EQ(2, shellCount);
    EXPECT_EQ(12u, senses.size());

    auto faces = Own(TopoFaceIterNew(solid, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    EXPECT_EQ(12u, Cycle(faces.get()).size());
    // Faces from the handle have no owner shell.
    EXPECT_EQ(1, faces->Sense(&status));
    EXPECT_EQ(kTopoNotApplicable, status);
    auto edges = Own(TopoEdgeIterNew(solid, nullptr, &status));
    EXPECT_EQ(24u, Cycle(edges.get()).size());
    auto vertices = Own(TopoVertexIterNew(solid, nullptr, &status));
    EXPECT_EQ(16u, Cycle(vertices.get()).size());
}

// ---- The entries' statuses ----------------------------------------------------------------------------

// Every entry answers its code with a null result, and sets 0 with an iterator.
TEST_F(TopologyWorld, EntriesAnswerTheirCodesWithANullResult) {
    ApiSolid* box = Box(1, 1, 1);
    ApiSolid* other = Box(2, 2, 2);
    ApiLine* line = Keep(new ApiLine());
    ApiRegion* empty = Keep(ApiRegionCreate());
    ApiSolid* bare = BodyEntityOf(mirror_shapes::PlaneWithoutLoops());
    ApiRegion* pointLoop = Region(mirror_shapes::PlaneWithPointLoop());
    int status = 0;
    auto otherEdges = Own(TopoEdgeIterNew(other, nullptr, &status));
    auto otherFaces = Own(TopoFaceIterNew(other, nullptr, &status));
    auto otherVertices = Own(TopoVertexIterNew(other, nullptr, &status));
    auto otherLumps = Own(TopoLumpIterNew(other, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    auto bareFaces = Own(TopoFaceIterNew(bare, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    auto pointFaces = Own(TopoFaceIterNew(pointLoop, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    auto pointLoops = Own(TopoLoopIterNew(pointFaces.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    auto pointLoopsSecond = Own(TopoLoopIterNew(pointFaces.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, pointLoopsSecond->Next());

    using Make = std::function<TopologyIterator*(int*)>;
    const struct {
        const char* what;
        Make make;
        int code;
    } rows[] = {
        {"null handle", [](int* s) { return TopoFaceIterNew(nullptr, nullptr, s); }, kTopoInvalid},
        {"null handle, lumps", [](int* s) { return TopoLumpIterNew(nullptr, nullptr, s); }, kTopoInvalid},
        {"null handle, region", [](int* s) { return TopoRegionEdgeIterNew(nullptr, nullptr, s); },
         kTopoInvalid},
        {"no model entity", [&](int* s) { return TopoEdgeIterNew(line, nullptr, s); }, kTopoInvalid},
        {"no body", [&](int* s) { return TopoVertexIterNew(empty, nullptr, s); }, kTopoInvalid},
        {"null source", [](int* s) { return TopoShellIterNew(nullptr, nullptr, s); }, kTopoInvalid},
        {"null loops", [](int* s) { return TopoPointLoopVertexIterNew(nullptr, s); }, kTopoInvalid},
        {"edges positioned on another entity",
         [&](int* s) { return TopoEdgeIterNew(box, otherEdges.get(), s); }, kTopoOtherContainer},
        {"faces positioned on another entity",
         [&](int* s) { return TopoFaceIterNew(box, otherFaces.get(), s); }, kTopoOtherContainer},
        {"lumps positioned on another entity",
         [&](int* s) { return TopoLumpIterNew(box, otherLumps.get(), s); }, kTopoOtherContainer},
        {"vertices positioned on another entity",
         [&](int* s) { return TopoVertexIterNew(box, otherVertices.get(), s); }, kTopoOtherContainer},
        {"a face without loops", [&](int* s) { return TopoLoopIterNew(bareFaces.get(), nullptr, s); },
         kTopoNoLoops},
        {"an entity without edges", [&](int* s) { return TopoEdgeIterNew(bare, nullptr, s); }, kTopoNoEdges},
        {"an entity without vertices", [&](int* s) { return TopoVertexIterNew(bare, nullptr, s); },
         kTopoNoVertices},
        {"region entry on a solid", [&](int* s) { return TopoRegionFaceIterNew(box, nullptr, s); },
         kTopoNotSheet},
        {"region lumps on a solid", [&](int* s) { return TopoRegionLumpIterNew(box, nullptr, s); },
         kTopoNotSheet},
        {"region entry without a body", [&](int* s) { return TopoRegionVertexIterNew(empty, nullptr, s); },
         kTopoInvalid},
        {"point loop of a loop with curves",
         [&](int* s) { return TopoPointLoopVertexIterNew(pointLoops.get(), s); }, kTopoNotApplicable},
        {"loop edges of a point loop",
         [&](int* s) { return TopoLoopEdgeIterNew(pointLoopsSecond.get(), nullptr, s); }, kTopoLoopNoEdges},
        {"plain entry on the solid", [&](int* s) { return TopoFaceIterNew(box, nullptr, s); }, kTopoOk},
        {"point loop", [&](int* s) { return TopoPointLoopVertexIterNew(pointLoopsSecond.get(), s); },
         kTopoOk},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        int s = -1;
        TopologyIterator* made = row.make(&s);
        EXPECT_EQ(row.code, s);
        EXPECT_EQ(row.code == kTopoOk, made != nullptr);
        delete made;
    }
    // The point loop's iterator stands on the vertex, More 0 at once.
    auto vertex = Own(TopoPointLoopVertexIterNew(pointLoopsSecond.get(), &status));
    ASSERT_NE(nullptr, vertex);
    EXPECT_EQ(0, vertex->More(&status));
    EXPECT_EQ(kTopoOk, status);
    Point3 at(9, 9, 9);
    EXPECT_EQ(kTopoOk, vertex->Point(&at));
    EXPECT_NEAR(0.0, Distance(at, Point3(0, 0, 0)), 1e-9);
    // A null status pointer is accepted.
    auto quiet = Own(TopoFaceIterNew(box, nullptr, nullptr));
    EXPECT_NE(nullptr, quiet);
}

// A failing entity-level call releases the mirror it built; the entity is left as before.
TEST_F(TopologyWorld, AFailingEntryReleasesTheMirrorItBuilt) {
    ApiSolid* bare = BodyEntityOf(mirror_shapes::PlaneWithoutLoops());
    int status = 0;
    EXPECT_EQ(nullptr, TopoEdgeIterNew(bare, nullptr, &status));
    EXPECT_EQ(kTopoNoEdges, status);
    EXPECT_EQ(nullptr, ModelEntityOf(bare)->MirrorPeek());
    // A mirror that was there already stays.
    auto faces = Own(TopoFaceIterNew(bare, nullptr, &status));
    TopologyMirror* kept = ModelEntityOf(bare)->MirrorPeek();
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(nullptr, TopoVertexIterNew(bare, nullptr, &status));
    EXPECT_EQ(kTopoNoVertices, status);
    EXPECT_EQ(kept, ModelEntityOf(bare)->MirrorPeek());
}

// ---- Cycles and positioning ---------------------------------------------------------------------------

// Positioned on the second of three faces, an iterator visits the second, third and first; Equal compares
// positions of one entity only; a child iterator outlives its source.
TEST_F(TopologyWorld, PositioningStartsTheCycleAtTheGivenItem) {
    ApiSolid* cylinder = Keep(ApiSolidCreate());
    ASSERT_EQ(kModelOk, ApiSolidMakeCone(cylinder, 2, 1, 1, 1));
    int status = 0;
    auto faces = Own(TopoFaceIterNew(cylinder, nullptr, &status));
    const auto order = Cycle(faces.get());
    ASSERT_EQ(3u, order.size());
    ASSERT_EQ(kTopoOk, faces->Next());  // on the second
    auto positioned = Own(TopoFaceIterNew(cylinder, faces.get(), &status));
    ASSERT_EQ(kTopoOk, status);
    EXPECT_EQ(1, positioned->Equal(faces.get(), &status));
    EXPECT_EQ((std::vector<MirrorNode*>{order[1], order[2], order[0]}), Cycle(positioned.get()));
    EXPECT_EQ(0, positioned->Equal(nullptr, &status));
    EXPECT_EQ(kTopoInvalid, status);

    ApiSolid* other = Box(1, 1, 1);
    auto otherFaces = Own(TopoFaceIterNew(other, nullptr, &status));
    EXPECT_EQ(0, positioned->Equal(otherFaces.get(), &status));
    EXPECT_EQ(kTopoOk, status);

    // The loops of a face, made from a face iterator that is then deleted.
    auto loops = Own(TopoLoopIterNew(positioned.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    positioned.reset();
    auto edges = Own(TopoLoopEdgeIterNew(loops.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    loops.reset();
    EXPECT_GE(Cycle(edges.get()).size(), 1u);
    // Positioned child: the edges of the loop starting at the current one.
    auto same = Own(TopoEdgeVertexIterNew(edges.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
}

// The cursors' own rules: a cursor answers none once at the end and then starts again; positioning on an
// item the cursor never meets is "not found" after one round.
TEST_F(TopologyWorld, CursorsEndOnceAndStartAgain) {
    ApiSolid* box = Box(1, 1, 1);
    TopologyMirror* mirror = ModelEntityOf(box)->MirrorGet();
    ASSERT_NE(nullptr, mirror);
    BodyFaceCursor cursor(mirror);
    std::vector<MirrorNode*> first, second;
    for (MirrorNode* n = cursor.Next(); n; n = cursor.Next()) first.push_back(n);
    EXPECT_EQ(nullptr, cursor.Current());
    for (MirrorNode* n = cursor.Next(); n; n = cursor.Next()) second.push_back(n);
    EXPECT_EQ(6u, first.size());
    EXPECT_EQ(first, second);
    MirrorFace stranger;
    BodyFaceCursor positioned(mirror);
    EXPECT_EQ(0, CursorPosition(&positioned, &stranger));
    EXPECT_EQ(1, CursorPosition(&positioned, first[3]));
    EXPECT_EQ(first[3], positioned.Current());
}

// ---- Staleness ----------------------------------------------------------------------------------------

// A body change makes every iterator of the entity answer 100 (and child entries too, building nothing);
// a new entry walks the changed body over a new mirror; the old iterators then still answer 100, and
// deleting them leaves the new mirror in place.
TEST_F(TopologyWorld, ABodyChangeMakesOldIteratorsStaleAndNewEntriesWalkTheNewBody) {
    ApiSolid* box = Box(1, 1, 1);
    int status = 0;
    auto faces = Own(TopoFaceIterNew(box, nullptr, &status));
    auto lumps = Own(TopoLumpIterNew(box, nullptr, &status));
    auto shells = Own(TopoShellIterNew(lumps.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    TopologyMirror* before = ModelEntityOf(box)->MirrorPeek();
    Matrix44 move;
    move.At(0, 3) = 10.0;
    ASSERT_EQ(kStatusOk, ApiEntityTransformBy(box, move));

    EXPECT_EQ(kTopoStale, faces->Next());
    EXPECT_EQ(0, faces->More(&status));
    EXPECT_EQ(kTopoStale, status);
    EXPECT_EQ(0, faces->Equal(faces.get(), &status));
    EXPECT_EQ(kTopoStale, status);
    int kind = -7;
    EXPECT_EQ(kTopoStale, faces->SurfaceKind(&kind));
    EXPECT_EQ(-7, kind);
    EXPECT_EQ(1, faces->Sense(&status));
    EXPECT_EQ(kTopoStale, status);
    EXPECT_EQ(nullptr, TopoShellFaceIterNew(shells.get(), nullptr, &status));
    EXPECT_EQ(kTopoStale, status);
    EXPECT_EQ(before, ModelEntityOf(box)->MirrorPeek());  // child entries build nothing
    EXPECT_EQ(nullptr, TopoFaceIterNew(box, faces.get(), &status));
    EXPECT_EQ(kTopoStale, status);

    auto fresh = Own(TopoFaceIterNew(box, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    TopologyMirror* after = ModelEntityOf(box)->MirrorPeek();
    EXPECT_NE(nullptr, after);
    EXPECT_EQ(ModelEntityOf(box)->ChangeStamp(), after->stamp);
    // The moved box: every plane root lies at x 9.5 to 10.5.
    do {
        Point3 root;
        Vector3 normal;
        ASSERT_EQ(kTopoOk, fresh->PlaneData(&root, &normal));
        if (std::fabs(normal.x) > 0.5) {
            EXPECT_NEAR(10.0, root.x, 0.5 + 1e-9);
        }
        ASSERT_EQ(kTopoOk, fresh->Next());
    } while (fresh->More(&status));
    // The old ones walk a replaced mirror: still 100 (their nodes are gone), and deleting them keeps the new.
    EXPECT_EQ(kTopoStale, faces->Next());
    EXPECT_EQ(kTopoStale, shells->More(&status) ? 0 : status);
    faces.reset();
    shells.reset();
    lumps.reset();
    EXPECT_EQ(after, ModelEntityOf(box)->MirrorPeek());
    EXPECT_EQ(kTopoOk, fresh->Next());
}

// Deleting the last stale iterator releases the stale mirror; in any order of deletion nothing leaks.
TEST_F(TopologyWorld, DeletingAStaleIteratorReleasesTheStaleMirror) {
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}};
    for (const auto& order : orders) {
        ApiSolid* box = Box(1, 2, 3);
        int status = 0;
        TopologyIterator* its[3] = {TopoLumpIterNew(box, nullptr, &status), nullptr, nullptr};
        its[1] = TopoShellIterNew(static_cast<LumpIterator*>(its[0]), nullptr, &status);
        its[2] = TopoVertexIterNew(box, nullptr, &status);
        ASSERT_EQ(kTopoOk, status);
        ModelEntityOf(box)->BodyChanged(0);
        delete its[order[0]];
        EXPECT_EQ(nullptr, ModelEntityOf(box)->MirrorPeek());
        // The others were made over the released mirror: 100, never a walk over freed nodes.
        EXPECT_EQ(kTopoStale, its[order[1]]->Next());
        delete its[order[1]];
        delete its[order[2]];
    }
}

// An iterator that outlives its entity is cut loose: 103 from every operation, and deleting it is safe.
TEST_F(TopologyWorld, AnIteratorThatOutlivesItsEntityAnswersInvalid) {
    ApiSolid* box = ApiSolidCreate();
    ASSERT_EQ(kModelOk, ApiSolidMakeBox(box, 1, 1, 1));
    int status = 0;
    auto faces = Own(TopoFaceIterNew(box, nullptr, &status));
    auto edges = Own(TopoEdgeIterNew(box, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    delete box;
    EXPECT_EQ(kTopoInvalid, faces->Next());
    EXPECT_EQ(0, edges->More(&status));
    EXPECT_EQ(kTopoInvalid, status);
    EXPECT_EQ(nullptr, faces->Container());
    EXPECT_EQ(nullptr, TopoLoopIterNew(faces.get(), nullptr, &status));
    EXPECT_EQ(kTopoInvalid, status);
}

// ---- Kinds and data -----------------------------------------------------------------------------------

// The first face of each kind, by walking the faces of the handle.
template <class Pred>
Owned<FaceIterator> FaceWhere(ApiObject* handle, Pred pred) {
    int status = 0;
    auto faces = Own(TopoFaceIterNew(handle, nullptr, &status));
    if (!faces) return faces;
    do {
        int kind = 0;
        if (faces->SurfaceKind(&kind) == kTopoOk && pred(kind)) return faces;
        faces->Next();
    } while (faces->More(&status));
    return nullptr;
}

// A seam runs twice through the side face of a prism over a circle: the loop's full cycle meets it twice
// (four coedges), the body walk reports it once, and the faces around it are the side face twice.
TEST_F(TopologyWorld, ASeamIsMetTwiceInItsLoopAndOnceInTheBodyWalk) {
    ApiSolid* prism = SolidOf(mirror_shapes::EllipticPrism(1, 1));
    int status = 0;
    auto faces = Own(TopoFaceIterNew(prism, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    const auto nodes = Cycle(faces.get());
    ASSERT_EQ(3u, nodes.size());
    auto side = FaceWhere(prism, [](int k) { return k == kTopoSurfaceCylinder; });
    ASSERT_NE(nullptr, side);
    auto loops = Own(TopoLoopIterNew(side.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    auto loopEdges = Own(TopoLoopEdgeIterNew(loops.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    const auto inLoop = Cycle(loopEdges.get());
    ASSERT_EQ(4u, inLoop.size());
    EXPECT_EQ(3u, std::set<MirrorNode*>(inLoop.begin(), inLoop.end()).size());
    auto edges = Own(TopoEdgeIterNew(prism, nullptr, &status));
    EXPECT_EQ(3u, Cycle(edges.get()).size());
    // Around the seam (the edge met twice in the loop): the side face at each of its two coedges.
    for (int i = 0; i < 4; ++i) {
        int kind = 0;
        if (loopEdges->CurveKind(&kind) == kTopoOk && kind == kTopoCurveStraight) break;
        ASSERT_EQ(kTopoOk, loopEdges->Next());
    }
    auto around = Own(TopoEdgeFaceIterNew(loopEdges.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    const auto aroundNodes = Cycle(around.get());
    ASSERT_EQ(2u, aroundNodes.size());
    EXPECT_EQ(aroundNodes[0], aroundNodes[1]);
}

TEST_F(TopologyWorld, SurfaceKindsAndDataFollowTheConstruction) {
    int status = 0;
    // A cylinder: kind 3, radius the major axis; the cone query accepts it with a zero half-angle sine.
    ApiSolid* cylinder = Keep(ApiSolidCreate());
    ASSERT_EQ(kModelOk, ApiSolidMakeCone(cylinder, 2, 1.5, 1.5, 1.5));
    auto side = FaceWhere(cylinder, [](int k) { return k != kTopoSurfacePlane; });
    ASSERT_NE(nullptr, side);
    int kind = 0;
    EXPECT_EQ(kTopoOk, side->SurfaceKind(&kind));
    EXPECT_EQ(kTopoSurfaceCylinder, kind);
    Point3 root;
    Vector3 axis, major, minor;
    double radius = 0, a1 = 9, a2 = 9;
    EXPECT_EQ(kTopoOk, side->CylinderData(&root, &axis, &radius));
    EXPECT_NEAR(1.5, radius, 1e-9);
    EXPECT_NEAR(1.0, std::fabs(axis.z), 1e-12);
    EXPECT_EQ(kTopoOk, side->ConeData(&root, &axis, &major, &minor, &a1, &a2));
    EXPECT_NEAR(0.0, a1, 1e-12);
    EXPECT_NEAR(1.0, a2, 1e-12);
    EXPECT_NEAR(1.5, Length(major), 1e-9);
    EXPECT_NEAR(1.5, Length(minor), 1e-9);
    double r2 = 0;
    EXPECT_EQ(kTopoSurfaceKindWrong, side->SphereData(&root, &radius));
    EXPECT_EQ(kTopoSurfaceKindWrong, side->TorusData(&root, &axis, &radius, &r2));
    EXPECT_EQ(kTopoSurfaceKindWrong, side->PlaneData(&root, &axis));

    // A pointed cone: kind 4, half-angle from radius 1 over height 2.
    ApiSolid* cone = SolidOf(mirror_shapes::PointedCone());
    auto coneSide = FaceWhere(cone, [](int k) { return k == kTopoSurfaceCone; });
    ASSERT_NE(nullptr, coneSide);
    EXPECT_EQ(kTopoOk, coneSide->ConeData(&root, &axis, &major, &minor, &a1, &a2));
    EXPECT_NEAR(std::sin(std::atan(0.5)), std::fabs(a1), 1e-9);
    EXPECT_NEAR(std::cos(std::atan(0.5)), a2, 1e-9);
    EXPECT_EQ(kTopoSurfaceKindWrong, coneSide->CylinderData(&root, &axis, &radius));

    // A sphere: kind 2, its centre and radius.
    ApiSolid* sphere = Keep(ApiSolidCreate());
    ASSERT_EQ(kModelOk, ApiSolidMakeSphere(sphere, 2.5));
    auto ball = FaceWhere(sphere, [](int k) { return k == kTopoSurfaceSphere; });
    ASSERT_NE(nullptr, ball);
    EXPECT_EQ(kTopoOk, ball->SphereData(&root, &radius));
    EXPECT_NEAR(0.0, Distance(root, Point3(0, 0, 0)), 1e-9);
    EXPECT_NEAR(2.5, radius, 1e-9);

    // A torus: kind 5, the minor radius first, then the major.
    ApiSolid* torus = Keep(ApiSolidCreate());
    ASSERT_EQ(kModelOk, ApiSolidMakeTorus(torus, 3, 1));
    auto ring = FaceWhere(torus, [](int k) { return k == kTopoSurfaceTorus; });
    ASSERT_NE(nullptr, ring);
    EXPECT_EQ(kTopoOk, ring->TorusData(&root, &axis, &radius, &r2));
    EXPECT_NEAR(1.0, radius, 1e-9);
    EXPECT_NEAR(3.0, r2, 1e-9);

    // A surface of a kind the interface does not list: 114 from the kind, 102 from every data query.
    ApiSolid* extruded = BodyEntityOf(mirror_shapes::ExtrusionSheet());
    auto faces = Own(TopoFaceIterNew(extruded, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    kind = -3;
    EXPECT_EQ(kTopoSurfaceKindUnlisted, faces->SurfaceKind(&kind));
    EXPECT_EQ(-3, kind);
    DoubleArray knots, weights;
    IntArray mults;
    Point3Array points;
    int degrees[2], counts[2], second[2];
    EXPECT_EQ(kTopoSurfaceKindWrong, faces->PlaneData(&root, &axis));
    EXPECT_EQ(kTopoSurfaceKindWrong, faces->ConeData(&root, &axis, &major, &minor, &a1, &a2));
    EXPECT_EQ(kTopoSurfaceKindWrong,
              faces->SplineSurfaceData(&knots, &mults, &points, &weights, degrees, counts, second));
}

// The spline sheet: distinct knots with multiplicities (u then v), the control net row after row, the
// weights as stored, the degrees and control counts; its boundary edges are splines, and from its loop
// each edge has a parameter-space spline on the face's box.
TEST_F(TopologyWorld, SplineDataGivesDistinctKnotsMultiplicitiesAndWeights) {
    ApiSolid* sheet = BodyEntityOf(mirror_shapes::SplineSheet());
    auto face = FaceWhere(sheet, [](int k) { return k == kTopoSurfaceSpline; });
    ASSERT_NE(nullptr, face);
    DoubleArray knots, weights;
    IntArray mults;
    Point3Array points;
    int degrees[2] = {}, counts[2] = {}, second[2] = {};
    ASSERT_EQ(kTopoOk, face->SplineSurfaceData(&knots, &mults, &points, &weights, degrees, counts, second));
    EXPECT_EQ((std::vector<double>{0, 1, 0, 1}), std::vector<double>(knots.data, knots.data + knots.count));
    EXPECT_EQ((std::vector<int>{3, 3, 2, 2}), std::vector<int>(mults.data, mults.data + mults.count));
    EXPECT_EQ(2, degrees[0]);
    EXPECT_EQ(1, degrees[1]);
    EXPECT_EQ(2, counts[0]);
    EXPECT_EQ(2, counts[1]);
    EXPECT_EQ(3, second[0]);
    EXPECT_EQ(2, second[1]);
    ASSERT_EQ(6, points.count);
    ASSERT_EQ(6, weights.count);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            const Point3& p = points.data[i * 2 + j];
            EXPECT_NEAR(0.0, Distance(p, Point3(i, j, i * j)), 1e-12) << i << " " << j;
            EXPECT_EQ(i == 1 ? 2.0 : 1.0, weights.data[i * 2 + j]);
        }
    double low[2], high[2];
    ASSERT_EQ(kTopoOk, face->ParamRange(low, high));
    EXPECT_NEAR(0.0, low[0], 1e-12);
    EXPECT_NEAR(1.0, high[1], 1e-12);

    int status = 0;
    auto loops = Own(TopoLoopIterNew(face.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    auto edges = Own(TopoLoopEdgeIterNew(loops.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    int seen = 0;
    do {
        int kind = 0;
        ASSERT_EQ(kTopoOk, edges->CurveKind(&kind));
        EXPECT_EQ(kTopoCurveSpline, kind);
        int degree = 0;
        ASSERT_EQ(kTopoOk, edges->SplineCurveData(&knots, &mults, &points, &weights, &degree));
        EXPECT_TRUE(degree == 1 || degree == 2);
        EXPECT_EQ(degree + 1, points.count);
        EXPECT_EQ(points.count, weights.count);
        Point2Array uv;
        ASSERT_EQ(kTopoOk, edges->ParamSplineData(&knots, &mults, &uv, &weights, &degree));
        ASSERT_GE(uv.count, 2);
        for (int i = 0; i < uv.count; ++i) {
            const bool onBox = std::fabs(uv.data[i].x) < 1e-9 || std::fabs(uv.data[i].x - 1) < 1e-9 ||
                               std::fabs(uv.data[i].y) < 1e-9 || std::fabs(uv.data[i].y - 1) < 1e-9;
            EXPECT_TRUE(onBox) << uv.data[i].x << " " << uv.data[i].y;
        }
        EXPECT_EQ(uv.count, weights.count);
        EXPECT_EQ(kTopoOk, status);
        edges->Sense(&status);
        EXPECT_EQ(kTopoOk, status);
        ++seen;
        ASSERT_EQ(kTopoOk, edges->Next());
    } while (edges->More(&status));
    EXPECT_EQ(4, seen);

    // Edges from the handle have no owner loop: 112; a loop on a plane face has no parameter-space spline.
    auto all = Own(TopoEdgeIterNew(sheet, nullptr, &status));
    Point2Array uv;
    int degree = 0;
    EXPECT_EQ(kTopoNotApplicable, all->ParamSplineData(&knots, &mults, &uv, &weights, &degree));
    EXPECT_EQ(1, all->Sense(&status));
    EXPECT_EQ(kTopoNotApplicable, status);
    ApiSolid* box = Box(1, 1, 1);
    auto boxFaces = Own(TopoFaceIterNew(box, nullptr, &status));
    auto boxLoops = Own(TopoLoopIterNew(boxFaces.get(), nullptr, &status));
    auto boxEdges = Own(TopoLoopEdgeIterNew(boxLoops.get(), nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    EXPECT_EQ(kTopoNoParamSpline, boxEdges->ParamSplineData(&knots, &mults, &uv, &weights, &degree));
    EXPECT_EQ(kTopoCurveKindWrong, boxEdges->SplineCurveData(&knots, &mults, &points, &weights, &degree));
}

// Curve kinds: straight lines, circles (ratio exactly 1, also accepted by the ellipse query) and ellipses
// (the minor axis the normal crossed with the major, scaled by the ratio).
TEST_F(TopologyWorld, CurveKindsAndDataFollowTheConstruction) {
    int status = 0;
    struct Row {
        const char* what;
        double rx, ry;
        int kind;
    };
    for (const Row& row :
         {Row{"circular", 1.5, 1.5, kTopoCurveCircle}, Row{"elliptic", 2, 1, kTopoCurveEllipse}}) {
        SCOPED_TRACE(row.what);
        ApiSolid* solid = SolidOf(mirror_shapes::EllipticPrism(row.rx, row.ry));
        auto edges = Own(TopoEdgeIterNew(solid, nullptr, &status));
        ASSERT_EQ(kTopoOk, status);
        int curved = 0;
        do {
            int kind = 0;
            const int s = edges->CurveKind(&kind);
            if (s == kTopoOk && kind == kTopoCurveStraight) {
                Point3 root;
                Vector3 direction;
                EXPECT_EQ(kTopoOk, edges->StraightData(&root, &direction));
                EXPECT_NEAR(1.0, Length(direction), 1e-12);
            } else if (s == kTopoOk) {
                ++curved;
                EXPECT_EQ(row.kind, kind);
                Point3 centre;
                Vector3 major, minor, normal;
                ASSERT_EQ(kTopoOk, edges->EllipseData(&centre, &major, &minor, &normal));
                EXPECT_NEAR(row.rx, Length(major), 1e-9);
                EXPECT_NEAR(row.ry, Length(minor), 1e-9);
                double radius = 0;
                EXPECT_EQ(row.kind == kTopoCurveCircle ? kTopoOk : kTopoCurveKindWrong,
                          edges->CircleData(&centre, &radius, &normal));
                Point3 root;
                EXPECT_EQ(kTopoCurveKindWrong, edges->StraightData(&root, &normal));
            }
            ASSERT_EQ(kTopoOk, edges->Next());
        } while (edges->More(&status));
        EXPECT_EQ(2, curved);
    }
}

// Evaluation against the surface's and the curve's own formulas: a cylinder of radius r is
// (r cos u, r sin u, v + z0); the parameter of an evaluated point comes back; a second derivative asked
// without the first is refused on an edge.
TEST_F(TopologyWorld, EvaluationsMatchTheGeometry) {
    ApiSolid* cylinder = Keep(ApiSolidCreate());
    ASSERT_EQ(kModelOk, ApiSolidMakeCone(cylinder, 2, 2, 2, 2));
    auto side = FaceWhere(cylinder, [](int k) { return k == kTopoSurfaceCylinder; });
    ASSERT_NE(nullptr, side);
    Point3 root;
    Vector3 axis;
    double r = 0;
    ASSERT_EQ(kTopoOk, side->CylinderData(&root, &axis, &r));
    for (const double u : {0.3, 1.7, 4.0}) {
        const double uv[2] = {u, 0.5};
        Point3 p;
        Vector3 d1[2], d2[3];
        ASSERT_EQ(kTopoOk, side->Evaluate(uv, &p, d1, d2));
        EXPECT_NEAR(r, std::hypot(p.x - root.x, p.y - root.y), 1e-9);
        EXPECT_NEAR(r, Length(d1[0]), 1e-9);
        EXPECT_NEAR(1.0, Length(d1[1]), 1e-9);
        EXPECT_NEAR(r, Length(d2[0]), 1e-9);  // the second derivative by u points to the axis
        EXPECT_NEAR(0.0, Length(d2[2]), 1e-9);
        Point3 only;
        ASSERT_EQ(kTopoOk, side->Evaluate(uv, &only, nullptr, nullptr));
        EXPECT_NEAR(0.0, Distance(p, only), 1e-12);
        double back[2] = {};
        ASSERT_EQ(kTopoOk, side->ParamOfPoint(p, back));
        EXPECT_NEAR(u, back[0], 1e-7);
        EXPECT_NEAR(0.5, back[1], 1e-7);
    }

    int status = 0;
    auto edges = Own(TopoEdgeIterNew(cylinder, nullptr, &status));
    do {
        int kind = 0;
        if (edges->CurveKind(&kind) == kTopoOk && kind == kTopoCurveCircle) break;
        edges->Next();
    } while (edges->More(&status));
    Point3 centre;
    Vector3 normal;
    double radius = 0;
    ASSERT_EQ(kTopoOk, edges->CircleData(&centre, &radius, &normal));
    double start = 0, end = 0;
    ASSERT_EQ(kTopoOk, edges->ParamRange(&start, &end));
    EXPECT_NEAR(2 * kPi, end - start, 1e-9);
    Point3 p;
    Vector3 d1, d2;
    ASSERT_EQ(kTopoOk, edges->Evaluate(1.0, &p, &d1, &d2));
    EXPECT_NEAR(radius, Distance(p, centre), 1e-9);
    EXPECT_NEAR(radius, Length(d1), 1e-9);
    EXPECT_NEAR(radius, Length(d2), 1e-9);
    double t = 0;
    ASSERT_EQ(kTopoOk, edges->ParamOfPoint(p, &t));
    EXPECT_NEAR(1.0, t, 1e-7);
    Point3 untouched(7, 7, 7);
    EXPECT_EQ(kTopoInvalid, edges->Evaluate(1.0, &untouched, nullptr, &d2));
    EXPECT_NEAR(0.0, Distance(untouched, Point3(7, 7, 7)), 0.0);
}

// Ranges whose high value is below the low take the two defaults; others stay.
TEST(TopologyRanges, AReversedRangeTakesTheDefaults) {
    const struct {
        double low, high, wantLow, wantHigh;
    } rows[] = {
        {0.0, 2.0, 0.0, 2.0},
        {2.0, 2.0, 2.0, 2.0},
        {3.0, 1.0, kTopoDefaultRangeLow, kTopoDefaultRangeHigh},
        {-1.0, -5.0, kTopoDefaultRangeLow, kTopoDefaultRangeHigh},
    };
    for (const auto& row : rows) {
        double low = row.low, high = row.high;
        TopoRangeOrDefaults(&low, &high);
        EXPECT_EQ(row.wantLow, low);
        EXPECT_EQ(row.wantHigh, high);
    }
    DoubleArray chain, values;
    IntArray mults;
    for (double k : {0.0, 0.0, 0.0, 0.5, 1.0, 1.0}) chain.Append(k);
    TopoDistinctKnots(chain, &values, &mults);
    EXPECT_EQ((std::vector<double>{0, 0.5, 1}), std::vector<double>(values.data, values.data + values.count));
    EXPECT_EQ((std::vector<int>{3, 1, 2}), std::vector<int>(mults.data, mults.data + mults.count));
}

// Face and edge colours come from the entity's sub-entity colours.
TEST_F(TopologyWorld, ColoursComeFromTheSubentities) {
    ApiSolid* box = Box(1, 1, 1);
    ModelEntity* impl = ModelEntityOf(box);
    impl->SubentityCursorReset(kSubentityFace);
    SubentityId id;
    ASSERT_EQ(kModelOk, impl->SubentityNext(&id, kSubentityFace));
    ASSERT_EQ(kModelOk, impl->SubentitySetColor(id, 5));
    KernelEntity* coloured = impl->KernelEntityOf(id);
    int status = 0;
    auto faces = Own(TopoFaceIterNew(box, nullptr, &status));
    int found = 0;
    do {
        const int colour = faces->Colour(&status);
        EXPECT_EQ(kTopoOk, status);
        if (static_cast<MirrorFace*>(faces->CurrentNode())->kernelFace == coloured) {
            EXPECT_EQ(5, colour);
            ++found;
        }
        faces->Next();
    } while (faces->More(&status));
    EXPECT_EQ(1, found);
}

// ---- The service object -------------------------------------------------------------------------------

TEST_F(TopologyWorld, TheServiceObjectIsRegisteredUnderItsNamesAndRemoved) {
    ASSERT_EQ(0, TopoServiceRegister());
    TopologyInterface* service = TopoServiceGet();
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(service, TopoLookup(0));
    EXPECT_NE(nullptr, TopoLookup(1));
    EXPECT_EQ(nullptr, TopoLookup(kTopoLookupCount));
    EXPECT_EQ(0, TopoServiceRegister());  // again harmless
    EXPECT_EQ(service, TopoServiceGet());
    ApiSolid* box = Box(1, 1, 1);
    int status = 0;
    auto faces = Own(service->FaceIterNew(box, nullptr, &status));
    ASSERT_EQ(kTopoOk, status);
    EXPECT_EQ(6u, Cycle(faces.get()).size());
    EXPECT_TRUE(IsKindOf(faces->ClassDesc(), FaceIteratorClassDesc()));
    EXPECT_TRUE(IsKindOf(faces->ClassDesc(), TopologyIteratorClassDesc()));
    auto loops = Own(service->LoopIterNew(faces.get(), nullptr, &status));
    auto edges = Own(service->LoopEdgeIterNew(loops.get(), nullptr, &status));
    EXPECT_EQ(4u, Cycle(edges.get()).size());
    TopoServiceRemove();
    EXPECT_EQ(nullptr, TopoServiceGet());
    EXPECT_EQ(nullptr, TopoLookup(0));
}

}  // namespace topology_iterators_test
}  // namespace drafter
