// The topology mirror: sheets doubled into two-sided shells, solids with their regions, non-manifold
// shells split by ray parity, the stepping rules of both views, and release of every node once (the leak
// checker watches each test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modelling/kernel/shell_facts.h"
#include "modelling/kernel/topology.h"
#include "modelling/topology/mirror.h"
#include "modelling/topology/shell_regions.h"
#include "tests/modelling/kernel_probe.h"
#include "tests/modelling/kernel_session_fixture.h"
#include "tests/modelling/mirror_shapes.h"

namespace drafter {
namespace {

std::vector<MirrorLump*> Lumps(TopologyMirror* root) {
    std::vector<MirrorLump*> out;
    for (MirrorLump* l = root->firstLump; l; l = l->next) out.push_back(l);
    return out;
}

// The shells of a lump as its chain holds them (through the link of the lump's side).
std::vector<MirrorShell*> Chain(MirrorLump* lump) {
    std::vector<MirrorShell*> out;
    for (MirrorShell* s = lump->firstShell; s; s = MirrorLumpChainNext(lump, s)) out.push_back(s);
    return out;
}

std::vector<MirrorFace*> Faces(MirrorShell* shell) {
    std::vector<MirrorFace*> out;
    for (MirrorFace* f = shell->firstFace; f; f = f->next) out.push_back(f);
    return out;
}

// The kernel coedges of a loop in the order the stepping rule reads it.
std::vector<int> LoopOrder(MirrorLoop* loop) {
    std::vector<int> out;
    MirrorCoedge* c = loop->firstCoedge;
    for (int guard = 0; c && guard < 100; ++guard) {
        out.push_back(c->kernelCoedge);
        c = MirrorNextCoedgeInLoop(c);
        if (c == loop->firstCoedge) break;
    }
    return out;
}

int RingSize(MirrorCoedge* first) {
    int n = 0;
    for (MirrorCoedge* c = first; c && n < 100;) {
        ++n;
        c = c->partner;
        if (c == first) break;
    }
    return n;
}

using MirrorSheet = KernelSessionTest;

TEST_F(MirrorSheet, ASingleFaceSheetReadsAsAClosedTwoSidedShell) {
    KernelBody* body = Keep(kernel_probe::FacesBody({{{0, 0, 0}, {0, 0, 1}}}));
    for (int kind : {kMirrorKindRegion, kMirrorKindBody}) {
        SCOPED_TRACE(kind);
        TopologyMirror* m = MirrorCreate(body, kind, 7);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(7u, m->stamp);
        EXPECT_EQ((MirrorKernelItem{kMirrorItemStamp, 7, nullptr}), m->KernelItem());
        const auto lumps = Lumps(m);
        ASSERT_EQ(1u, lumps.size());
        EXPECT_EQ(1, lumps[0]->primary);
        EXPECT_EQ(1, lumps[0]->bounded);
        const auto shells = Chain(lumps[0]);
        ASSERT_EQ(1u, shells.size());
        const auto faces = Faces(shells[0]);
        ASSERT_EQ(2u, faces.size());
        MirrorFace* front = faces[0];
        MirrorFace* back = faces[1];
        EXPECT_EQ(1, front->ownSide);
        EXPECT_EQ(0, back->ownSide);
        EXPECT_EQ(front->kernelFace, back->kernelFace);
        EXPECT_EQ(shells[0], back->shell);
        ASSERT_NE(nullptr, back->firstLoop);
        EXPECT_EQ(nullptr, back->firstLoop->next);
        // Every edge has two coedges, front and back, each the other's partner.
        MirrorCoedge* fc = front->firstLoop->firstCoedge;
        MirrorCoedge* bc = back->firstLoop->firstCoedge;
        for (int i = 0; i < 4; ++i, fc = fc->next, bc = bc->next) {
            EXPECT_EQ(1, fc->forward);
            EXPECT_EQ(0, bc->forward);
            EXPECT_EQ(bc, fc->partner);
            EXPECT_EQ(fc, bc->partner);
            EXPECT_EQ(fc->edge, bc->edge);
            EXPECT_EQ(fc->kernelCoedge, bc->kernelCoedge);
            EXPECT_EQ(2, RingSize(fc->edge->firstCoedge));
            // Around the edge: the front steps to the back, the back (read backwards) to the front.
            EXPECT_EQ(bc, MirrorNextCoedgeAroundEdge(fc));
            EXPECT_EQ(fc, MirrorNextCoedgeAroundEdge(bc));
        }
        EXPECT_EQ(front->firstLoop->firstCoedge, fc);  // four coedges close each ring
        // The back loop lists the front's coedges in the opposite order.
        MirrorFirstLump(m);
        std::vector<int> frontOrder = LoopOrder(front->firstLoop);
        std::vector<int> backOrder = LoopOrder(back->firstLoop);
        ASSERT_EQ(4u, frontOrder.size());
        std::vector<int> reversed(frontOrder.rbegin(), frontOrder.rend());
        std::rotate(reversed.begin(), reversed.end() - 1, reversed.end());
        EXPECT_EQ(reversed, backOrder);
        // Senses: the front as the kernel has it, the back the other way.
        EXPECT_EQ(0, MirrorFaceSense(front));
        EXPECT_EQ(1, MirrorFaceSense(back));
        for (MirrorCoedge* c = front->firstLoop->firstCoedge;;) {
            EXPECT_NE(MirrorCoedgeSense(c), MirrorCoedgeSense(c->partner));
            c = c->next;
            if (c == front->firstLoop->firstCoedge) break;
        }
        MirrorRelease(m);
    }
}

TEST_F(MirrorSheet, ASheetShellWithTwoFacesGivesNoMirror) {
    KernelBody* body = Keep(kernel_probe::TwoFacesSharingEdgeBody());
    EXPECT_EQ(nullptr, MirrorCreate(body, kMirrorKindBody, 1));
    EXPECT_EQ(nullptr, MirrorCreate(body, kMirrorKindRegion, 1));
    EXPECT_EQ(nullptr, MirrorCreate(nullptr, kMirrorKindSolid, 1));
    EXPECT_EQ(nullptr, MirrorRelease(nullptr));
}

TEST_F(MirrorSheet, SeparateFacesAreMergedIntoTheFirstLumpAndSteppedInOrder) {
    KernelBody* body = Keep(kernel_probe::FacesBody(
        {{{0, 0, 0}, {0, 0, 1}}, {{5, 0, 0}, {0, 0, 1}, true}, {{10, 0, 0}, {0, 0, 1}}}));
    TopologyMirror* m = MirrorCreate(body, kMirrorKindRegion, 3);
    ASSERT_NE(nullptr, m);
    const auto lumps = Lumps(m);
    ASSERT_EQ(1u, lumps.size());
    const auto shells = Chain(lumps[0]);
    ASSERT_EQ(3u, shells.size());
    // The merged shells hang on the first lump through their second lumps.
    EXPECT_EQ(lumps[0], shells[0]->firstLump);
    EXPECT_EQ(lumps[0], shells[1]->secondLump);
    EXPECT_EQ(lumps[0], shells[2]->secondLump);
    // Stepping meets the same three shells, each with its two faces, and sees each from the first lump.
    MirrorLump* lump = MirrorFirstLump(m);
    std::vector<MirrorShell*> stepped;
    for (MirrorShell* s = MirrorFirstShell(lump); s; s = MirrorNextShell(s)) {
        stepped.push_back(s);
        EXPECT_EQ(lumps[0], s->ActiveLump());
        EXPECT_EQ(2u, Faces(s).size());
    }
    EXPECT_EQ(shells, stepped);
    // The turned face reads its sense bits (1) on its front and the opposite on its back.
    EXPECT_EQ(1, MirrorFaceSense(shells[1]->firstFace));
    EXPECT_EQ(0, MirrorFaceSense(shells[1]->firstFace->next));
    MirrorRelease(m);
}

TEST_F(MirrorSheet, AClosedEdgeListsItsVertexOnceAndReleasesItOnce) {
    for (KernelBody* body : {Keep(mirror_shapes::Disc()), Keep(mirror_shapes::Cylinder())}) {
        const int kind = KernelTopologyOf(body)->lumps.size() == 1 && KernelTopologyOf(body)->shells[0].faceCount == 1
                             ? kMirrorKindRegion
                             : kMirrorKindSolid;
        TopologyMirror* m = MirrorCreate(body, kind, 1);
        ASSERT_NE(nullptr, m);
        int closed = 0;
        for (MirrorShell* s : Chain(m->firstLump))
            for (MirrorFace* f : Faces(s))
                for (MirrorLoop* l = f->firstLoop; l; l = l->next) {
                    MirrorCoedge* c = l->firstCoedge;
                    do {
                        MirrorEdge* e = c->edge;
                        ASSERT_NE(nullptr, e);
                        if (e->start && e->start == e->end) {
                            ++closed;
                            EXPECT_EQ(e->start->edges.IndexOf(e), e->start->edges.count - 1);
                            int listed = 0;
                            for (NodeList::Cell* cell = e->start->edges.head; cell; cell = cell->next)
                                listed += cell->node == e;
                            EXPECT_EQ(1, listed);
                        }
                        c = c->next;
                    } while (c != l->firstCoedge);
                }
        EXPECT_GT(closed, 0);
        MirrorRelease(m);
    }
}

using MirrorSolid = KernelSessionTest;

TEST_F(MirrorSolid, ABoxWithACavityGetsItsExteriorAndCavityRegions) {
    KernelBody* body = Keep(mirror_shapes::BoxWithCavity());
    TopologyMirror* m = MirrorCreate(body, kMirrorKindSolid, 2);
    ASSERT_NE(nullptr, m);
    const auto lumps = Lumps(m);
    ASSERT_EQ(3u, lumps.size());
    MirrorLump* material = lumps[0];
    MirrorLump* exterior = lumps[1];
    MirrorLump* cavity = lumps[2];
    EXPECT_EQ(1, material->primary);
    EXPECT_EQ(1, material->bounded);
    EXPECT_EQ(0, exterior->primary);
    EXPECT_EQ(0, exterior->bounded);
    EXPECT_EQ(0, cavity->primary);
    EXPECT_EQ(1, cavity->bounded);
    const auto shells = Chain(material);
    ASSERT_EQ(2u, shells.size());
    // Which kernel shell is the void: the one the cavity region starts with.
    MirrorShell* outer = exterior->firstShell;
    MirrorShell* hollow = cavity->firstShell;
    ASSERT_NE(nullptr, outer);
    ASSERT_NE(nullptr, hollow);
    EXPECT_NE(outer, hollow);
    EXPECT_TRUE(std::find(shells.begin(), shells.end(), outer) != shells.end());
    EXPECT_TRUE(std::find(shells.begin(), shells.end(), hollow) != shells.end());
    EXPECT_EQ(material, outer->firstLump);
    EXPECT_EQ(exterior, outer->secondLump);
    EXPECT_EQ(material, hollow->firstLump);
    EXPECT_EQ(cavity, hollow->secondLump);
    EXPECT_EQ(nullptr, outer->second.next);
    EXPECT_EQ(nullptr, hollow->second.next);
    EXPECT_EQ(nullptr, outer->classification);
    EXPECT_EQ(nullptr, hollow->classification);
    // The void's faces bound the 2 x 2 x 2 cavity.
    Point3 low, high;
    ASSERT_EQ(kModelOk, KernelFaceBox(hollow->firstFace->kernelFace, &low, &high));
    EXPECT_LT(std::max({std::abs(low.x), std::abs(high.x), std::abs(low.y), std::abs(high.y)}), 1.01);

    // The two views: from the material lump the outer shell's loops run in the kernel's order, from the
    // exterior region backwards, and the face senses flip.
    MirrorLump* lump = MirrorFirstLump(m);
    ASSERT_EQ(material, lump);
    EXPECT_EQ(1, m->viewFlag);
    MirrorShell* seen = MirrorFirstShell(lump);
    EXPECT_EQ(1, seen->viaFirst);
    MirrorFace* face = outer->firstFace;
    const std::vector<int> inMaterial = LoopOrder(face->firstLoop);
    const int senseInMaterial = MirrorFaceSense(face);
    const int coedgeSenseInMaterial = MirrorCoedgeSense(face->firstLoop->firstCoedge);
    MirrorCoedge* aroundInMaterial = MirrorNextCoedgeAroundEdge(face->firstLoop->firstCoedge);
    lump = MirrorNextLump(lump);
    ASSERT_EQ(exterior, lump);
    EXPECT_EQ(0, m->viewFlag);
    seen = MirrorFirstShell(lump);
    ASSERT_EQ(outer, seen);
    EXPECT_EQ(0, seen->viaFirst);
    EXPECT_EQ(nullptr, MirrorNextShell(seen));
    const std::vector<int> inExterior = LoopOrder(face->firstLoop);
    std::vector<int> reversed(inMaterial.rbegin(), inMaterial.rend());
    std::rotate(reversed.begin(), reversed.end() - 1, reversed.end());
    EXPECT_EQ(reversed, inExterior);
    EXPECT_EQ(senseInMaterial == 0 ? 1 : 0, MirrorFaceSense(face));
    EXPECT_EQ(coedgeSenseInMaterial == 0 ? 1 : 0, MirrorCoedgeSense(face->firstLoop->firstCoedge));
    // Around the edge: the partner one way, the coedge whose partner this is the other.
    MirrorCoedge* c = face->firstLoop->firstCoedge;
    EXPECT_EQ(c->partner, aroundInMaterial);
    MirrorCoedge* back = MirrorNextCoedgeAroundEdge(c);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(c, back->partner);
    lump = MirrorNextLump(lump);
    ASSERT_EQ(cavity, lump);
    EXPECT_EQ(hollow, MirrorFirstShell(lump));
    EXPECT_EQ(nullptr, MirrorNextLump(lump));
    MirrorRelease(m);
}

TEST_F(MirrorSolid, AVoidHoldingTwoIslandsPutsThemInTheCavityRegionAfterTheVoid) {
    KernelBody* body = Keep(mirror_shapes::CavityWithTwoIslands());
    TopologyMirror* m = MirrorCreate(body, kMirrorKindSolid, 2);
    ASSERT_NE(nullptr, m);
    const auto lumps = Lumps(m);
    ASSERT_EQ(5u, lumps.size());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(1, lumps[static_cast<std::size_t>(i)]->primary);
    MirrorLump* exterior = lumps[3];
    MirrorLump* cavity = lumps[4];
    EXPECT_EQ(0, exterior->bounded);
    EXPECT_EQ(1, cavity->bounded);
    // The exterior holds the outer shell alone; the cavity the void, then the islands in build order.
    ASSERT_NE(nullptr, exterior->firstShell);
    EXPECT_EQ(nullptr, exterior->firstShell->second.next);
    EXPECT_EQ(lumps[0], exterior->firstShell->firstLump);
    MirrorShell* hollow = cavity->firstShell;
    ASSERT_NE(nullptr, hollow);
    EXPECT_EQ(lumps[0], hollow->firstLump);
    MirrorShell* island1 = hollow->second.next;
    ASSERT_NE(nullptr, island1);
    MirrorShell* island2 = island1->second.next;
    ASSERT_NE(nullptr, island2);
    EXPECT_EQ(nullptr, island2->second.next);
    EXPECT_EQ(lumps[1], island1->firstLump);
    EXPECT_EQ(lumps[2], island2->firstLump);
    EXPECT_EQ(cavity, island1->secondLump);
    EXPECT_EQ(cavity, island2->secondLump);
    // Stepping the cavity region meets the three shells one by one, each seen from the region.
    std::vector<MirrorShell*> stepped;
    MirrorLump* lump = MirrorFirstLump(m);
    for (int i = 0; i < 4; ++i) lump = MirrorNextLump(lump);
    for (MirrorShell* s = MirrorFirstShell(lump); s; s = MirrorNextShell(s)) {
        stepped.push_back(s);
        EXPECT_EQ(0, s->viaFirst);
    }
    EXPECT_EQ((std::vector<MirrorShell*>{hollow, island1, island2}), stepped);
    MirrorRelease(m);
}

TEST_F(MirrorSolid, ShellsOfOneShellLumpsAreNotClassifiedByTheKernelAndStayOuter) {
    KernelBody* body = Keep(kernel_probe::BoxBody());
    TopologyMirror* m = MirrorCreate(body, kMirrorKindSolid, 1);
    ASSERT_NE(nullptr, m);
    const auto lumps = Lumps(m);
    ASSERT_EQ(2u, lumps.size());  // the material lump and the exterior region; no cavity
    EXPECT_EQ(lumps[1]->firstShell, lumps[0]->firstShell);
    EXPECT_EQ(6u, Faces(lumps[0]->firstShell).size());
    MirrorRelease(m);
}

TEST_F(MirrorSolid, ASewnShellOfTwoCubesSharingAnEdgeIsSplitIntoTwoLumps) {
    KernelBody* body = Keep(mirror_shapes::TwoCubesSharingAnEdge());
    // The body check: two face sets of six faces, one non-manifold edge with its four faces.
    KernelEntityList* faces = KernelEntityListNew();
    KernelEntityList* heads = KernelEntityListNew();
    KernelBodyCheckSets check;
    ASSERT_EQ(kModelOk, KernelBodyCheckFaceSets(body, faces, heads, &check));
    ASSERT_EQ(3u, check.faceSets.size());
    EXPECT_EQ(6u, check.faceSets[0].size());
    EXPECT_EQ(6u, check.faceSets[1].size());
    EXPECT_TRUE(check.faceSets[2].empty());
    ASSERT_EQ(2u, check.edgeGroups.size());
    EXPECT_EQ(5u, check.edgeGroups[0].size());
    EXPECT_EQ(kKernelKindEdge, KernelEntityKindOf(check.edgeGroups[0][0]));
    EXPECT_EQ(1u, check.vertexGroups.size());
    EXPECT_EQ(4, KernelEntityListCount(faces));
    EXPECT_EQ(1, KernelEntityListCount(heads));
    KernelEntityListDelete(faces);
    KernelEntityListDelete(heads);

    TopologyMirror* m = MirrorCreate(body, kMirrorKindSolid, 4);
    ASSERT_NE(nullptr, m);
    const auto lumps = Lumps(m);
    ASSERT_EQ(3u, lumps.size());
    EXPECT_EQ(1, lumps[0]->primary);
    EXPECT_EQ(1, lumps[1]->primary);
    EXPECT_EQ(0, lumps[1]->fresh);
    EXPECT_EQ(0, lumps[2]->bounded);
    const auto first = Chain(lumps[0]);
    const auto second = Chain(lumps[1]);
    ASSERT_EQ(1u, first.size());
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(first[0]->kernelShell, second[0]->kernelShell);  // two pieces of one kernel shell
    EXPECT_EQ(6u, Faces(first[0]).size());
    EXPECT_EQ(6u, Faces(second[0]).size());
    // Both pieces face the exterior as one group: its faces read as one sequence of twelve.
    MirrorLump* exterior = lumps[2];
    EXPECT_EQ(first[0], exterior->firstShell);
    EXPECT_EQ(0, first[0]->second.stop);
    EXPECT_EQ(second[0], first[0]->second.next);
    EXPECT_EQ(first[0], second[0]->groupHead);
    MirrorLump* lump = MirrorFirstLump(m);
    lump = MirrorNextLump(MirrorNextLump(lump));
    MirrorShell* s = MirrorFirstShell(lump);
    int count = 0;
    for (MirrorFace* f = s->firstFace; f; f = MirrorNextFace(f)) ++count;
    EXPECT_EQ(12, count);
    EXPECT_EQ(nullptr, MirrorNextShell(s));
    MirrorRelease(m);
}

// Checks that each coedge of the mirror's primary lumps has as partner the node of its kernel coedge's
// partner (none when that one has no node, as a wire's coedge has not): the rings a walk from each
// edge's first kernel coedge gives. Answers the number of coedges seen.
std::size_t ExpectRingsFollowTheKernel(TopologyMirror* m, const KernelTopology* t, const char* name) {
    std::vector<MirrorCoedge*> byKernel(t->coedges.size(), nullptr);
    std::vector<MirrorCoedge*> all;
    for (MirrorLump* lump : Lumps(m)) {
        if (!lump->primary) continue;
        for (MirrorShell* s : Chain(lump))
            for (MirrorFace* f : Faces(s))
                for (MirrorLoop* l = f->firstLoop; l; l = l->next) {
                    MirrorCoedge* c = l->firstCoedge;
                    for (int guard = 0; c && guard < 1000; ++guard) {
                        byKernel[static_cast<std::size_t>(c->kernelCoedge)] = c;
                        all.push_back(c);
                        c = c->next;
                        if (c == l->firstCoedge) break;
                    }
                }
    }
    for (MirrorCoedge* c : all) {
        const int p = t->coedges[static_cast<std::size_t>(c->kernelCoedge)].partner;
        EXPECT_EQ(p >= 0 ? byKernel[static_cast<std::size_t>(p)] : nullptr, c->partner)
            << name << ": coedge " << c->kernelCoedge;
    }
    return all.size();
}

std::size_t FaceCoedges(const KernelTopology* t) {
    return static_cast<std::size_t>(std::count_if(
        t->coedges.begin(), t->coedges.end(), [](const KernelTopology::Coedge& c) { return c.loop >= 0; }));
}

TEST_F(MirrorSolid, PartnerRingsFollowTheKernelsPartners) {
    struct Case {
        const char* name;
        KernelBody* (*make)();
    };
    const Case cases[] = {
        {"box", kernel_probe::BoxBody},
        {"box with a cavity", mirror_shapes::BoxWithCavity},
        {"cavity with two islands", mirror_shapes::CavityWithTwoIslands},
        {"two cubes sharing an edge", mirror_shapes::TwoCubesSharingAnEdge},
        {"cylinder", mirror_shapes::Cylinder},
        // The wire's coedge ends the ring of its edge open: the face coedge before it has no partner.
        {"box with a wire on an edge", mirror_shapes::BoxWithAWireOnAnEdge},
    };
    for (const Case& c : cases) {
        KernelBody* body = Keep(c.make());
        TopologyMirror* m = MirrorCreate(body, kMirrorKindSolid, 1);
        ASSERT_NE(nullptr, m) << c.name;
        const KernelTopology* t = KernelTopologyOf(body);
        EXPECT_EQ(FaceCoedges(t), ExpectRingsFollowTheKernel(m, t, c.name)) << c.name;
        MirrorRelease(m);
    }
}

TEST_F(MirrorSolid, PartnerRingsFollowTheKernelWhateverOrderItsRingsRunIn) {
    // The four coedges of the shared edge of two cubes, their kernel ring rewritten: partners out of
    // the coedges' order, or the ring starting at a later coedge.
    struct Case {
        const char* name;
        int order[4];  // the ring, as positions among the edge's coedges in index order
        int first;     // the edge's first coedge, as such a position
    };
    const Case cases[] = {
        {"partners out of order", {0, 2, 1, 3}, 0},
        {"ring from a later coedge", {0, 1, 2, 3}, 2},
    };
    for (const Case& c : cases) {
        KernelBody* body = Keep(mirror_shapes::TwoCubesSharingAnEdge());
        KernelTopology* t = const_cast<KernelTopology*>(KernelTopologyOf(body));
        ASSERT_NE(nullptr, t);
        std::vector<int> shared;
        for (std::size_t e = 0; e < t->edges.size() && shared.size() != 4; ++e) {
            shared.clear();
            for (std::size_t i = 0; i < t->coedges.size(); ++i)
                if (t->coedges[i].edge == static_cast<int>(e)) shared.push_back(static_cast<int>(i));
        }
        ASSERT_EQ(4u, shared.size());
        for (int i = 0; i < 4; ++i)
            t->coedges[static_cast<std::size_t>(shared[static_cast<std::size_t>(c.order[i])])].partner =
                shared[static_cast<std::size_t>(c.order[(i + 1) % 4])];
        t->edges[static_cast<std::size_t>(t->coedges[static_cast<std::size_t>(shared[0])].edge)].firstCoedge =
            shared[static_cast<std::size_t>(c.first)];
        TopologyMirror* m = MirrorCreate(body, kMirrorKindSolid, 1);
        ASSERT_NE(nullptr, m) << c.name;
        EXPECT_EQ(FaceCoedges(t), ExpectRingsFollowTheKernel(m, t, c.name)) << c.name;
        MirrorRelease(m);
    }
}

using ShellContainment = KernelSessionTest;

TEST_F(ShellContainment, TheBodyCheckFindsFaceSetsFreeEdgesAndNonManifoldGroups) {
    // Face sets by size; free edges; non-manifold edge groups and vertex groups, by entry count (the
    // head and its faces); the faces and heads the check lists.
    struct Case {
        const char* name;
        KernelBody* (*make)();
        std::vector<std::size_t> sets;
        std::size_t freeEdges;
        std::vector<std::size_t> edgeGroups, vertexGroups;
        int faces, heads;
    };
    const Case cases[] = {
        {"box", kernel_probe::BoxBody, {6}, 0, {}, {}, 0, 0},
        {"box with a cavity", mirror_shapes::BoxWithCavity, {6, 6}, 0, {}, {}, 0, 0},
        {"three boxes", mirror_shapes::ThreeBoxes, {6, 6, 6}, 0, {}, {}, 0, 0},
        {"disc", mirror_shapes::Disc, {1}, 1, {}, {}, 0, 0},
        {"cylinder (a seam used twice by one face)", mirror_shapes::Cylinder, {3}, 0, {}, {}, 0, 0},
        {"box with a wire on an edge", mirror_shapes::BoxWithAWireOnAnEdge, {6}, 0, {}, {}, 0, 0},
        {"two cubes sharing an edge", mirror_shapes::TwoCubesSharingAnEdge, {6, 6}, 0, {5}, {}, 4, 1},
    };
    for (const Case& c : cases) {
        KernelBody* body = Keep(c.make());
        KernelEntityList* faces = KernelEntityListNew();
        KernelEntityList* heads = KernelEntityListNew();
        KernelBodyCheckSets check;
        ASSERT_EQ(kModelOk, KernelBodyCheckFaceSets(body, faces, heads, &check)) << c.name;
        // Each array ends with an empty entry.
        ASSERT_FALSE(check.faceSets.empty());
        ASSERT_FALSE(check.edgeGroups.empty());
        ASSERT_FALSE(check.vertexGroups.empty());
        EXPECT_TRUE(check.faceSets.back().empty()) << c.name;
        EXPECT_TRUE(check.edgeGroups.back().empty()) << c.name;
        EXPECT_TRUE(check.vertexGroups.back().empty()) << c.name;
        std::vector<std::size_t> sets, edgeGroups, vertexGroups;
        for (std::size_t i = 0; i + 1 < check.faceSets.size(); ++i) sets.push_back(check.faceSets[i].size());
        for (std::size_t i = 0; i + 1 < check.edgeGroups.size(); ++i)
            edgeGroups.push_back(check.edgeGroups[i].size());
        for (std::size_t i = 0; i + 1 < check.vertexGroups.size(); ++i)
            vertexGroups.push_back(check.vertexGroups[i].size());
        EXPECT_EQ(c.sets, sets) << c.name;
        EXPECT_EQ(c.freeEdges, check.freeEdges.size()) << c.name;
        EXPECT_EQ(c.edgeGroups, edgeGroups) << c.name;
        EXPECT_EQ(c.vertexGroups, vertexGroups) << c.name;
        EXPECT_EQ(c.faces, KernelEntityListCount(faces)) << c.name;
        EXPECT_EQ(c.heads, KernelEntityListCount(heads)) << c.name;
        for (const auto& group : check.edgeGroups) {
            if (!group.empty()) {
                EXPECT_EQ(kKernelKindEdge, KernelEntityKindOf(group[0])) << c.name;
            }
        }
        for (const auto& group : check.vertexGroups) {
            if (!group.empty()) {
                EXPECT_EQ(kKernelKindVertex, KernelEntityKindOf(group[0])) << c.name;
            }
        }
        KernelEntityListDelete(faces);
        KernelEntityListDelete(heads);
    }
}

TEST_F(ShellContainment, CrossingsNearTheRayStartAreNotCounted) {
    // A unit square on z = 0 against rays up the z axis from below: the crossing counts when its squared
    // distance from the origin exceeds the resolution itself.
    KernelBody* body = Keep(kernel_probe::FacesBody({{{0, 0, 0}, {0, 0, 1}}}));
    KernelEntity* face = KernelTopologyOf(body)->faces[0].handle;
    const double r = KernelResolution();
    struct Row {
        const char* what;
        double below;  // how far below the face the ray starts
        Vector3 direction;
        int count;
    };
    const Row rows[] = {
        {"well below", 2.0, {0, 0, 1}, 1},
        {"just past the limit", std::sqrt(r) * 3, {0, 0, 1}, 1},
        {"inside the limit", std::sqrt(r) / 3, {0, 0, 1}, 0},
        {"on the face", 0.0, {0, 0, 1}, 0},
        {"looking away", 2.0, {0, 0, -1}, 0},
        {"beside the face", 2.0, {0, 1, 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.count, FaceCrossingCount(nullptr, Point3(0.1, 0.2, -row.below), row.direction, face));
    }
}

TEST_F(ShellContainment, GroupEntriesRunThroughTheFirstArrayThenTheSecond) {
    int a = 0, b = 0, c = 0, d = 0;
    auto* ea = reinterpret_cast<KernelEntity*>(&a);
    auto* eb = reinterpret_cast<KernelEntity*>(&b);
    auto* ec = reinterpret_cast<KernelEntity*>(&c);
    auto* ed = reinterpret_cast<KernelEntity*>(&d);
    const KernelEntityGroups first{{ea, eb}, {}, {ed}};
    const KernelEntityGroups second{{ec, ed, ea}, {eb}, {}};
    struct Row {
        int group, entry;
        KernelEntity* expected;
    };
    // Group 1 is the first of the second array; group 0 entry 0 starts over.
    const Row rows[] = {{0, 0, ea}, {0, 1, eb}, {0, 2, nullptr}, {1, 0, ec}, {1, 2, ea}, {2, 0, eb},
                        {3, 0, nullptr}, {0, 0, ea}, {1, 1, ed}, {0, 0, ea}, {0, 1, eb}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.group << "," << row.entry);
        EXPECT_EQ(row.expected, NonManifoldGroupEntry(first, second, row.group, row.entry));
    }
}

TEST_F(ShellContainment, KernelFactsOfShellsAndFaces) {
    KernelBody* body = Keep(mirror_shapes::BoxWithCavity());
    const KernelTopology* t = KernelTopologyOf(body);
    ASSERT_EQ(2u, t->shells.size());
    int outer0 = -1, outer1 = -1;
    ASSERT_EQ(kModelOk, KernelShellClassify(body, 0, &outer0));
    ASSERT_EQ(kModelOk, KernelShellClassify(body, 1, &outer1));
    EXPECT_EQ(1, outer0 + outer1);
    const int voidShell = outer0 ? 1 : 0;
    // Inside the outer shell: the cavity, the material and not the far outside; inside the void: the
    // material around it, not the cavity.
    EXPECT_EQ(1, KernelPointInShell(body, 1 - voidShell, Point3(0, 0, 0)));
    EXPECT_EQ(1, KernelPointInShell(body, 1 - voidShell, Point3(1.5, 0, 0)));
    EXPECT_EQ(0, KernelPointInShell(body, 1 - voidShell, Point3(5, 0, 0)));
    EXPECT_EQ(0, KernelPointInShell(body, voidShell, Point3(0, 0, 0)));
    EXPECT_EQ(1, KernelPointInShell(body, voidShell, Point3(1.5, 0, 0)));
    KernelEntity* face = t->faces[0].handle;
    Point3 p, q;
    ASSERT_EQ(kModelOk, KernelFaceInnerPoint(face, &p));
    ASSERT_EQ(kModelOk, KernelFaceClosestPoint(face, p, &q));
    EXPECT_NEAR(0.0, (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z), 1e-12);
    EXPECT_EQ(nullptr, KernelStraightEdge(Point3(1, 1, 1), Point3(1, 1, 1)));
    EXPECT_EQ(kModelFailed, KernelFaceInnerPoint(nullptr, &p));
    int outer = 0;
    EXPECT_EQ(kModelFailed, KernelShellClassify(body, 9, &outer));
}

// Pieces made by hand over the shells of a body of three boxes: a big one, a small one inside it and a far
// one; each piece has its faces and a lump of its own.
class RayContainment : public KernelSessionTest {
protected:
    void SetUp() override {
        KernelSessionTest::SetUp();
        body_ = Keep(mirror_shapes::ThreeBoxes());
        root_.body = body_;
        const KernelTopology* t = KernelTopologyOf(body_);
        ASSERT_EQ(3u, t->shells.size());
        for (int s = 0; s < 3; ++s) {
            MirrorLump* lump = new MirrorLump();
            lump->root = &root_;
            lumps_.push_back(lump);
            MirrorShell* shell = new MirrorShell();
            shell->kernelShell = s;
            shell->firstLump = lump;
            lump->firstShell = shell;
            shells_.push_back(shell);
            MirrorFace* last = nullptr;
            const KernelTopology::Shell& ks = t->shells[static_cast<std::size_t>(s)];
            for (int f = ks.firstFace; f < ks.firstFace + ks.faceCount; ++f) {
                MirrorFace* face = new MirrorFace();
                face->kernelFace = t->faces[static_cast<std::size_t>(f)].handle;
                face->shell = shell;
                (last ? last->next : shell->firstFace) = face;
                last = face;
                faces_.push_back(face);
            }
        }
    }
    void TearDown() override {
        for (MirrorFace* f : faces_) delete f;
        for (MirrorShell* s : shells_) delete s;
        for (MirrorLump* l : lumps_) delete l;
        KernelSessionTest::TearDown();
    }
    MirrorShell* Big() { return shells_[0]; }
    MirrorShell* Small() { return shells_[1]; }
    MirrorShell* Far() { return shells_[2]; }

    KernelBody* body_ = nullptr;
    TopologyMirror root_;
    std::vector<MirrorLump*> lumps_;
    std::vector<MirrorShell*> shells_;
    std::vector<MirrorFace*> faces_;
};

TEST_F(RayContainment, APieceInsideAnotherBecomesItsVoidWhicheverComesFirst) {
    struct Row {
        const char* what;
        int piece, placed;  // indices of Big, Small, Far
        int out;
        int inner;  // the piece that becomes a void, -1 for none
    };
    const Row rows[] = {
        {"the small piece against the big", 1, 0, 1, 1},
        {"the big piece against the small", 0, 1, 1, 1},
        {"the far piece against the big", 2, 0, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MirrorShell* piece = shells_[static_cast<std::size_t>(row.piece)];
        MirrorShell* other = shells_[static_cast<std::size_t>(row.placed)];
        NodeList pieces;
        pieces.Append(other);
        int out = -1;
        EXPECT_EQ(0, ShellRayContainment(&root_, piece, &pieces, &out));
        EXPECT_EQ(row.out, out);
        if (row.inner < 0) {
            EXPECT_TRUE(!piece->classification || piece->classification->outer == 1);
            EXPECT_EQ(nullptr, other->first.next);
            EXPECT_EQ(1, other->first.stop);
        } else {
            MirrorShell* inner = shells_[static_cast<std::size_t>(row.inner)];
            MirrorShell* outer = inner == piece ? other : piece;
            ASSERT_NE(nullptr, inner->classification);
            EXPECT_EQ(0, inner->classification->outer);
            EXPECT_EQ(0, outer->classification->contents.IndexOf(inner));
            EXPECT_EQ(0, inner->classification->containers.IndexOf(outer));
            // The piece joins the placed one's group.
            EXPECT_EQ(piece, other->first.next);
            EXPECT_EQ(0, other->first.stop);
            EXPECT_EQ(other, piece->groupHead);
        }
        pieces.FreeAndClear();
        for (MirrorShell* s : shells_) {
            delete s->classification;
            s->classification = nullptr;
            s->first = MirrorShellLink();
            s->groupHead = s;
            s->firstLump = lumps_[static_cast<std::size_t>(s->kernelShell)];
            s->secondLump = nullptr;
            s->viaFirst = 1;
        }
    }
    NodeList none;
    int out = 0;
    EXPECT_EQ(0, ShellRayContainment(&root_, Far(), &none, &out));
    EXPECT_EQ(1, out);
}

TEST_F(RayContainment, AVoidGoesToTheNearestCandidate) {
    NodeList voids, candidates;
    voids.Append(Small());
    candidates.Append(Far());
    candidates.Append(Big());
    ASSERT_EQ(0, VoidsToNearestShell(&root_, &voids, &candidates));
    EXPECT_EQ(0, Big()->classification->contents.IndexOf(Small()));
    EXPECT_EQ(0, Small()->classification->containers.IndexOf(Big()));
    EXPECT_EQ(nullptr, Far()->classification);
    EXPECT_EQ(Small(), Big()->first.next);
    EXPECT_EQ(lumps_[0], Small()->secondLump);
    EXPECT_EQ(0, Small()->viaFirst);
    // No candidate: failure.
    NodeList empty;
    EXPECT_EQ(1, VoidsToNearestShell(&root_, &voids, &empty));
    voids.FreeAndClear();
    candidates.FreeAndClear();
}

TEST_F(RayContainment, TheTestRayStartsOnTheSecondFaceAlongItsNormal) {
    Point3 origin;
    Vector3 direction;
    ASSERT_EQ(0, ShellTestRay(&root_, Small(), &origin, &direction));
    EXPECT_NEAR(1.0, std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z),
                1e-9);
    Point3 q;
    ASSERT_EQ(kModelOk, KernelFaceClosestPoint(Small()->firstFace->next->kernelFace, origin, &q));
    EXPECT_NEAR(0.0, std::abs(q.x - origin.x) + std::abs(q.y - origin.y) + std::abs(q.z - origin.z), 1e-9);
    MirrorShell empty;
    EXPECT_EQ(1, ShellTestRay(&root_, &empty, &origin, &direction));
}

}  // namespace
}  // namespace drafter
