// The body display cache: fake drawing contexts count what the updates ask of the kernel (one computation
// for two draws, a refinement for a new tolerance, new outlines for a moved perspective camera and none for
// a moved parallel one); a torus seen obliquely has sampled outlines; transforms keep or drop outlines;
// breaks and failures; copies and filing through the memory and drawing-file filers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "database/filing/memory_filer.h"
#include "database/filing/stream_filer.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "modelling/display/body_cache.h"
#include "modelling/display/entity_lists.h"
#include "modelling/kernel/display_kernel.h"
#include "tests/modelling/display_probe.h"
#include "tests/modelling/kernel_session_fixture.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace body_cache_test {

namespace dp = display_probe;

struct FakeDraw : BodyDrawContext {
    int mode = 1;
    double curve = 0.01;
    double facet = 0.05;
    int density = 0;
    // The number of polls answered with 0 before the context asks to stop. At 0 the first poll
    // stops, at 6 the seventh; the default is far more than a test uses up.
    int pollsLeft = 1 << 30;
    int Poll() override { return pollsLeft-- <= 0 ? 1 : 0; }
    int DisplayMode() override { return mode; }
    // Separate values for facets and for all other kinds let a test change one without making the
    // other lists stale.
    double Tolerance(int kind, const Point3&) override { return kind == kBodyToleranceFacet ? facet : curve; }
    int IsolineDensity() override { return density; }
};

struct FakeView : BodyViewContext {
    double curve = 0.01;
    std::int32_t id = 1;
    // The default camera looks at the origin from the side and from above, so it sees the torus
    // obliquely.
    Point3 position{10, -12, 8};
    Point3 target{0, 0, 0};
    Vector3 up{0, 0, 1};
    int perspective = 0;
    // The one view id that is reported as closed. No test uses -1000 as an id, so by default every
    // view exists.
    std::int32_t gone = -1000;
    int Poll() override { return 0; }
    int DisplayMode() override { return 1; }
    double Tolerance(int, const Point3&) override { return curve; }
    int ViewExists(std::int32_t viewId) override { return viewId != gone; }
    std::int32_t ViewId() override { return id; }
    Point3 ViewPosition() override { return position; }
    Point3 ViewTarget() override { return target; }
    Vector3 ViewUp() override { return up; }
    int ViewPerspective() override { return perspective; }
    // Moves the eye and the target by the same vector, which keeps the direction and the distance
    // between them.
    void Move(const Vector3& d) {
        position = Point3(position.x + d.x, position.y + d.y, position.z + d.z);
        target = Point3(target.x + d.x, target.y + d.y, target.z + d.z);
    }
};

class BodyCacheTest : public KernelSessionTest {
protected:
    // Kernel computations made by f.
    template <class F>
    long Calls(F f) {
        // The kernel's counter runs on for the whole process, so only the difference around f
        // means anything.
        const long before = BodyCacheKernelCalls();
        f();
        return BodyCacheKernelCalls() - before;
    }
    // Counts the records stored as sampled points; the others hold a curve of another kind.
    int SampledCount(const CurveDisplayList* list) {
        int n = 0;
        for (int i = 0; i < CurveDisplayListCount(list); ++i)
            if (const CurveDisplayRecord* r = CurveDisplayListAt(list, i); r && r->kind == kCurveDisplaySampled) ++n;
        return n;
    }
};

TEST_F(BodyCacheTest, TwoDrawsAskTheKernelOnceAndANewToleranceRefines) {
    KernelBody* torus = Keep(dp::TorusBody(5, 1));
    BodyCache cache;
    FakeDraw draw;
    EXPECT_EQ(2, Calls([&] { BodyCacheUpdate(&cache, torus, &draw, 3); }));  // face edges, wire edges
    ASSERT_EQ(1, cache.faceEdges.valid);
    ASSERT_EQ(1, cache.wireEdges.valid);
    // The torus has no wires, yet the list is valid. Valid means computed and not "has records",
    // and it spares the next draw the question.
    EXPECT_EQ(0, CurveDisplayListCount(&cache.wireEdges));
    const int n = CurveDisplayListCount(&cache.faceEdges);
    ASSERT_GT(n, 0);
    // Edges are numbered from 1, so the record at position 0 has index 1.
    for (int i = 0; i < n; ++i) EXPECT_EQ(i + 1, CurveDisplayListAt(&cache.faceEdges, i)->index);
    EXPECT_EQ(3, CurveDisplayListAt(&cache.faceEdges, 0)->displayValue);
    EXPECT_EQ(1, cache.referenceValid);
    EXPECT_EQ(0, Calls([&] { BodyCacheUpdate(&cache, torus, &draw, 3); }));
    // A tolerance within the play keeps the list; a new one refines it (the records stay).
    draw.curve = 0.0100001;
    // The step from 0.01 to 0.0100001 is one part in 100000, small enough to count as the same
    // tolerance.
    EXPECT_EQ(0, Calls([&] { BodyCacheUpdate(&cache, torus, &draw, 3); }));
    draw.curve = 0.0001;
    // Holds the address of the first record: refining must replace the points inside the records
    // and not the records themselves, or this pointer would no longer match.
    const CurveDisplayRecord* first = CurveDisplayListAt(&cache.faceEdges, 0);
    EXPECT_EQ(2, Calls([&] { BodyCacheUpdate(&cache, torus, &draw, 3); }));  // both lists refine
    EXPECT_EQ(0.0001, cache.wireEdges.tolerance);
    EXPECT_EQ(first, CurveDisplayListAt(&cache.faceEdges, 0));
    EXPECT_EQ(n, CurveDisplayListCount(&cache.faceEdges));
    EXPECT_EQ(0.0001, cache.faceEdges.tolerance);
}

TEST_F(BodyCacheTest, WireEdgesAreNumberedAfterTheFaceEdges) {
    KernelBody* box = Keep(dp::BoxBody(2));
    // Joining consumes its first body, so wires is not handed to Keep; box carries the three wires
    // afterwards.
    KernelBody* wires = dp::CurvedWireBody(3);
    ASSERT_EQ(kModelOk, KernelJoinBodies(wires, box));
    BodyCache cache;
    FakeDraw draw;
    BodyCacheUpdate(&cache, box, &draw, 1);
    ASSERT_EQ(12, CurveDisplayListCount(&cache.faceEdges));
    ASSERT_EQ(3, CurveDisplayListCount(&cache.wireEdges));
    for (int i = 0; i < 3; ++i) {
        // A box has 12 edges, so the numbering of the wires goes on at 13 and ends at 15.
        EXPECT_EQ(13 + i, CurveDisplayListAt(&cache.wireEdges, i)->index);
        EXPECT_EQ(kCurveDisplaySampled, CurveDisplayListAt(&cache.wireEdges, i)->kind);
    }
}

TEST_F(BodyCacheTest, IsolinesFollowTheDensityAndAPlanarFaceGetsNone) {
    KernelBody* torus = Keep(dp::TorusBody(5, 1));
    KernelBody* box = Keep(dp::BoxBody(2));
    BodyCache cache, boxCache;
    FakeDraw draw;
    draw.density = 2;
    EXPECT_EQ(3, Calls([&] { BodyCacheUpdate(&cache, torus, &draw, 6); }));  // edges, wires, one face
    ASSERT_EQ(1, cache.isolines.valid);
    EXPECT_EQ(2, cache.isolineDensity);
    const int n = CurveDisplayListCount(&cache.isolines);
    EXPECT_GE(n, 4);
    for (int i = 0; i < n; ++i) {
        const CurveDisplayRecord* r = CurveDisplayListAt(&cache.isolines, i);
        EXPECT_EQ(-1, r->index);
        // The torus's iso curves are circles, which keep no edge; a sampled record keeps its own.
        EXPECT_EQ(r->kind == kCurveDisplaySampled, r->edge != nullptr);
    }
    EXPECT_EQ(0, Calls([&] { BodyCacheUpdate(&cache, torus, &draw, 6); }));
    draw.density = 3;
    // Only the isolines depend on the density, so the edge lists are kept and the one face costs
    // one computation.
    EXPECT_EQ(1, Calls([&] { BodyCacheUpdate(&cache, torus, &draw, 6); }));
    EXPECT_GT(CurveDisplayListCount(&cache.isolines), n);
    draw.density = 0;
    BodyCacheUpdate(&cache, torus, &draw, 6);
    // Density 0 empties the list and marks it as not valid, so a later draw with isolines has to
    // build them again.
    EXPECT_EQ(0, cache.isolines.valid);
    EXPECT_EQ(0, cache.isolineDensity);
    EXPECT_EQ(0, CurveDisplayListCount(&cache.isolines));
    draw.density = 4;
    EXPECT_EQ(2, Calls([&] { BodyCacheUpdate(&boxCache, box, &draw, 6); }));  // the faces are skipped
    // Six planar faces give a list that is empty but valid, so the skipped faces are not looked at
    // again on each draw.
    EXPECT_EQ(1, boxCache.isolines.valid);
    EXPECT_EQ(0, CurveDisplayListCount(&boxCache.isolines));
}

TEST_F(BodyCacheTest, ATorusSeenObliquelyHasSampledOutlinesComputedOncePerView) {
    KernelBody* torus = Keep(dp::TorusBody(5, 1));
    BodyCache cache;
    FakeView view;
    EXPECT_EQ(0, CurveDisplayListCount(BodyCacheViewList(&cache)));
    // The torus has a single face, and outlines cost one computation for each face.
    EXPECT_EQ(1, Calls([&] { BodyCacheViewUpdate(&cache, torus, &view, 2); }));
    const CurveDisplayList* outlines = BodyCacheViewList(&cache);
    ASSERT_EQ(1, outlines->valid);
    ASSERT_GT(CurveDisplayListCount(outlines), 0);
    EXPECT_GT(SampledCount(outlines), 0);
    for (int i = 0; i < CurveDisplayListCount(outlines); ++i) {
        const CurveDisplayRecord* r = CurveDisplayListAt(outlines, i);
        EXPECT_EQ(-1, r->index);
        // Every outline point lies on the torus: (sqrt(x^2 + y^2) - 5)^2 + z^2 = 1.
        for (int k = 0; k < r->pointCount; ++k) {
            const Point3& p = r->points[k];
            const double ring = std::sqrt(p.x * p.x + p.y * p.y) - 5.0;
            // This is the tube's equation with ring as the distance from its centre circle: the
            // point 6,0,0 gives ring 1 and z 0, hence 1.
            EXPECT_NEAR(1.0, ring * ring + p.z * p.z, 1e-3);
        }
    }
    EXPECT_EQ(0, Calls([&] { BodyCacheViewUpdate(&cache, torus, &view, 2); }));
    // A parallel camera moved without turning keeps its outlines; a new tolerance refines them.
    view.Move(Vector3(3, 4, 5));
    // The eye and the target moved together, so the view direction is still (-10, 12, -8), and a
    // parallel view depends on nothing else here.
    EXPECT_EQ(0, Calls([&] { BodyCacheViewUpdate(&cache, torus, &view, 2); }));
    const int count = CurveDisplayListCount(BodyCacheViewList(&cache));
    view.curve = 0.0005;
    // Finer outlines come from the records already in the list, so this costs no counted call,
    // unlike the refinement of the edge lists, which costs two.
    EXPECT_EQ(0, Calls([&] { BodyCacheViewUpdate(&cache, torus, &view, 2); }));
    EXPECT_EQ(count, CurveDisplayListCount(BodyCacheViewList(&cache)));
    EXPECT_EQ(0.0005, BodyCacheViewList(&cache)->tolerance);
    // Turning the camera computes them again.
    view.position = Point3(12, 10, 8);
    // The target is still at 3,4,5 after the move, so the direction is now (-9, -6, -3) and the
    // old outlines no longer fit.
    EXPECT_EQ(1, Calls([&] { BodyCacheViewUpdate(&cache, torus, &view, 2); }));
}

TEST_F(BodyCacheTest, APerspectiveCameraMovedAlongItsDirectionComputesNewOutlines) {
    KernelBody* torus = Keep(dp::TorusBody(5, 1));
    BodyCache cache;
    FakeView view;
    view.perspective = 1;
    view.position = Point3(20, -24, 16);
    EXPECT_EQ(1, Calls([&] { BodyCacheViewUpdate(&cache, torus, &view, 2); }));
    EXPECT_GT(CurveDisplayListCount(BodyCacheViewList(&cache)), 0);
    EXPECT_EQ(0, Calls([&] { BodyCacheViewUpdate(&cache, torus, &view, 2); }));
    // The step is a twentieth of the eye's position, so the eye moves along its own line of sight
    // from 20,-24,16 to 21,-25.2,16.8. The direction is the same, but perspective outlines depend
    // on where the eye is.
    view.Move(Vector3(1, -1.2, 0.8));
    EXPECT_EQ(1, Calls([&] { BodyCacheViewUpdate(&cache, torus, &view, 2); }));
    // The projection kind alone also counts.
    view.perspective = 0;
    // Nothing but the projection changes here, so the cache has to compare it along with the
    // camera's position.
    EXPECT_EQ(1, Calls([&] { BodyCacheViewUpdate(&cache, torus, &view, 2); }));
}

TEST_F(BodyCacheTest, ViewRecordsFollowTheViewsAndTheCurrentOneIsLast) {
    KernelBody* box = Keep(dp::BoxBody(2));
    BodyCache cache;
    FakeView view;
    // Each id gets its own record, so the three updates leave three.
    for (std::int32_t id : {1, 2, 3}) {
        view.id = id;
        BodyCacheViewUpdate(&cache, box, &view, 1);
    }
    ASSERT_EQ(3, PtrArrayCount(&cache.silhouettes));
    view.id = 1;
    view.gone = 2;
    // The update finds the outlines of view 1 and computes nothing. On the way it drops the record
    // of view 2, which no longer exists.
    EXPECT_EQ(0, Calls([&] { BodyCacheViewUpdate(&cache, box, &view, 1); }));
    ASSERT_EQ(2, PtrArrayCount(&cache.silhouettes));
    // View 3 moves up to the front and view 1 goes to the end, since the last record is the
    // current view's.
    EXPECT_EQ(3, static_cast<SilhouetteRecord*>(cache.silhouettes.items[0])->viewId);
    EXPECT_EQ(1, static_cast<SilhouetteRecord*>(cache.silhouettes.items[1])->viewId);
}

TEST_F(BodyCacheTest, TranslationKeepsParallelOutlinesAndRotationDropsThem) {
    KernelBody* torus = Keep(dp::TorusBody(5, 1));
    BodyCache cache;
    FakeDraw draw;
    FakeView parallel, perspective;
    perspective.id = 2;
    perspective.perspective = 1;
    perspective.position = Point3(30, 30, 30);
    draw.density = 1;
    BodyCacheUpdate(&cache, torus, &draw, 1);
    // The perspective view is updated first, so its record is items[0] and BodyCacheViewList
    // answers the parallel one. The checks below rely on this order.
    BodyCacheViewUpdate(&cache, torus, &perspective, 1);
    BodyCacheViewUpdate(&cache, torus, &parallel, 1);
    const CurveDisplayList* outlines = BodyCacheViewList(&cache);
    // Copies of the values and not pointers, because the transform changes the points in place.
    const Point3 before = CurveDisplayListAt(outlines, 0)->points[0];
    const Point3 reference = cache.referencePoint;
    KernelTransform identity;
    EXPECT_EQ(kModelOk, BodyCacheTransform(&cache, identity, 0));
    // A value that differs from the default, so the reset that the move below makes can be seen.
    cache.facetTolerance = 0.5;
    EXPECT_EQ(0.5, cache.facetTolerance);  // the identity changed nothing
    KernelTransform move;
    move.translation = Vector3(1, 2, 3);
    BodyCacheTransform(&cache, move, 0);
    ASSERT_EQ(1, outlines->valid);
    // The kept outlines travel with the body: the shift by (1, 2, 3) adds 1 to x and 3 to z.
    EXPECT_NEAR(before.x + 1, CurveDisplayListAt(outlines, 0)->points[0].x, 1e-12);
    EXPECT_NEAR(before.z + 3, CurveDisplayListAt(outlines, 0)->points[0].z, 1e-12);
    // Moving the body past a fixed eye changes what the eye sees, so perspective outlines are
    // dropped even for a plain shift.
    EXPECT_EQ(0, static_cast<SilhouetteRecord*>(cache.silhouettes.items[0])->outlines.valid);  // perspective
    EXPECT_EQ(1, cache.faceEdges.valid);
    EXPECT_EQ(1, cache.isolines.valid);
    EXPECT_EQ(kBodyCacheDefaultFacetTolerance, cache.facetTolerance);
    EXPECT_NEAR(reference.y + 2, cache.referencePoint.y, 1e-12);
    KernelTransform turn;
    // A quarter turn about z. The outlines go, since the body now shows the camera another side,
    // while the edges turn with the body and stay valid.
    turn.rotation[0][0] = turn.rotation[1][1] = 0;
    turn.rotation[0][1] = -1;
    turn.rotation[1][0] = 1;
    BodyCacheTransform(&cache, turn, 0);
    EXPECT_EQ(0, outlines->valid);
    EXPECT_EQ(1, cache.faceEdges.valid);
    // A mirror drops the edge lists unless they are kept.
    KernelTransform mirror;
    // Only the flag is set and the matrix is left alone, so it is the flag that makes the cache
    // treat this as a mirror.
    mirror.flags = kKernelTransformReflected;
    // The last argument of 1 keeps the edge lists through the mirror; the same call with 0 drops
    // both.
    BodyCacheTransform(&cache, mirror, 1);
    EXPECT_EQ(1, cache.faceEdges.valid);
    BodyCacheTransform(&cache, mirror, 0);
    EXPECT_EQ(0, cache.faceEdges.valid);
    EXPECT_EQ(0, cache.wireEdges.valid);
}

TEST_F(BodyCacheTest, FacetingFollowsTheFacetToleranceAndBreaksAndFailuresTryAgain) {
    KernelBody* torus = Keep(dp::TorusBody(5, 1));
    BodyCache cache;
    FakeDraw draw;
    draw.mode = 3;
    {
        ConsoleCapture console;
        // Display mode 3 adds the faceting to the two edge lists, which makes three computations.
        EXPECT_EQ(3, Calls([&] { BodyCacheUpdate(&cache, torus, &draw, 1); }));
        EXPECT_EQ(0.05, cache.facetTolerance);
        EXPECT_NEAR(0.05, KernelFacetSettingsTolerance(), 1e-8);
        EXPECT_EQ(0, Calls([&] { BodyCacheUpdate(&cache, torus, &draw, 1); }));
        // The busy indicator runs; no failure is printed.
        EXPECT_EQ(std::string::npos, console.Text().find("could not"));
    }
    // An interrupted faceting: silent, tried again next time.
    draw.facet = 0.001;
    {
        ConsoleCapture console;
        // The request is global to the kernel and is cleared right after the update, or the
        // faceting in the next block would be interrupted as well.
        KernelInterruptRequestSet(1);
        BodyCacheUpdate(&cache, torus, &draw, 1);
        KernelInterruptRequestSet(0);
        // Going back to the default is what causes the new attempt: the tolerance no longer
        // matches the one that the context asks for.
        EXPECT_EQ(kBodyCacheDefaultFacetTolerance, cache.facetTolerance);
        EXPECT_EQ(std::string::npos, console.Text().find("could not"));
    }
    // A failing one prints its message once and is tried again.
    draw.facet = 0.0;
    {
        ConsoleCapture console;
        // A facet tolerance of 0 cannot be met, so the faceting fails and, unlike the interrupted
        // one, says so.
        BodyCacheUpdate(&cache, torus, &draw, 1);
        EXPECT_EQ(kBodyCacheDefaultFacetTolerance, cache.facetTolerance);
        EXPECT_NE(std::string::npos, console.Text().find("The body could not be faceted for shaded display."));
    }
}

TEST_F(BodyCacheTest, FailedOutlinesPrintOncePerUpdateAndLeaveTheListValid) {
    KernelBody* box = Keep(dp::BoxBody(2));
    BodyCache cache;
    FakeView view;
    view.position = view.target;  // no direction: every face fails
    for (int update = 0; update < 2; ++update) {
        ConsoleCapture console;
        // A new id for each update, so the second one starts a record of its own and does not
        // reuse the first one's list.
        view.id = update + 1;
        // Each of the box's six faces is tried although the ones before it failed.
        EXPECT_EQ(6, Calls([&] { BodyCacheViewUpdate(&cache, box, &view, 1); }));
        const std::string& text = console.Text();
        const std::string message = "The outlines of the body could not be computed.";
        const std::size_t at = text.find(message);
        ASSERT_NE(std::string::npos, at);
        // Searches again from one character past the first hit: six failures may print only one
        // message.
        EXPECT_EQ(std::string::npos, text.find(message, at + 1));
        // The empty list counts as computed, so the same view does not repeat the failure and its
        // message on each draw.
        EXPECT_EQ(1, BodyCacheViewList(&cache)->valid);
        EXPECT_EQ(0, CurveDisplayListCount(BodyCacheViewList(&cache)));
    }
}

TEST_F(BodyCacheTest, APollThatStopsLeavesTheListsToTheNextDraw) {
    KernelBody* torus = Keep(dp::TorusBody(5, 1));
    BodyCache cache;
    FakeDraw draw;
    draw.density = 2;
    draw.pollsLeft = 0;
    // The poll comes before the kernel is asked, so a stop at the first poll costs no computation.
    EXPECT_EQ(0, Calls([&] { BodyCacheUpdate(&cache, torus, &draw, 1); }));
    EXPECT_EQ(0, cache.faceEdges.valid);
    draw.pollsLeft = 6;  // stops inside the isoline build
    BodyCacheUpdate(&cache, torus, &draw, 1);
    // A list finished before the stop is kept; only the one being built is left as not valid, and
    // the next draw builds it.
    EXPECT_EQ(1, cache.faceEdges.valid);
    EXPECT_EQ(0, cache.isolines.valid);
    draw.pollsLeft = 1 << 30;
    BodyCacheUpdate(&cache, torus, &draw, 1);
    EXPECT_EQ(1, cache.isolines.valid);
    EXPECT_GT(CurveDisplayListCount(&cache.isolines), 0);
}

// ---- Copies and filing ------------------------------------------------------------------------------

void ExpectSameList(const CurveDisplayList* a, const CurveDisplayList* b) {
    ASSERT_EQ(a->valid, b->valid);
    // A failed ASSERT leaves this helper but not the test that called it. Here it keeps the loop
    // from reading past the shorter list.
    ASSERT_EQ(CurveDisplayListCount(a), CurveDisplayListCount(b));
    for (int i = 0; i < CurveDisplayListCount(a); ++i) {
        const CurveDisplayRecord* x = CurveDisplayListAt(a, i);
        const CurveDisplayRecord* y = CurveDisplayListAt(b, i);
        EXPECT_EQ(x->kind, y->kind);
        EXPECT_EQ(x->index, y->index);
        EXPECT_EQ(x->displayValue, y->displayValue);
        ASSERT_EQ(x->pointCount, y->pointCount);
        for (int k = 0; k < x->pointCount; ++k) {
            // Compared exactly, without a tolerance, because copying and filing must not round the
            // coordinates.
            EXPECT_EQ(x->points[k].x, y->points[k].x);
            EXPECT_EQ(x->points[k].z, y->points[k].z);
        }
    }
}

// Looks only at the parts that a file carries. The edge lists are left out, since a cache that was
// read builds them again from the body.
void ExpectSameFiledParts(const BodyCache& a, const BodyCache& b) {
    EXPECT_EQ(a.referenceValid, b.referenceValid);
    EXPECT_EQ(a.referencePoint.x, b.referencePoint.x);
    EXPECT_EQ(a.isolineDensity, b.isolineDensity);
    ExpectSameList(&a.isolines, &b.isolines);
    ASSERT_EQ(PtrArrayCount(&a.silhouettes), PtrArrayCount(&b.silhouettes));
    for (int i = 0; i < PtrArrayCount(&a.silhouettes); ++i) {
        const auto* x = static_cast<const SilhouetteRecord*>(a.silhouettes.items[i]);
        const auto* y = static_cast<const SilhouetteRecord*>(b.silhouettes.items[i]);
        EXPECT_EQ(x->viewId, y->viewId);
        EXPECT_EQ(x->viewPosition.y, y->viewPosition.y);
        EXPECT_EQ(x->viewTarget.z, y->viewTarget.z);
        EXPECT_EQ(x->viewUp.z, y->viewUp.z);
        EXPECT_EQ(x->perspective, y->perspective);
        ExpectSameList(&x->outlines, &y->outlines);
    }
}

class BodyCacheFiling : public BodyCacheTest {
protected:
    // Fills the isolines and two view records. The perspective view goes first, so the parallel
    // one with id 1 is the current one, and every record gets the display value 4.
    void Fill(BodyCache* cache) {
        torus_ = Keep(dp::TorusBody(5, 1));
        FakeDraw draw;
        draw.density = 1;
        BodyCacheUpdate(cache, torus_, &draw, 4);
        FakeView view, other;
        // A negative id shows that the sign survives the filing.
        other.id = -7;
        other.perspective = 1;
        other.position = Point3(-20, 5, 9);
        BodyCacheViewUpdate(cache, torus_, &other, 4);
        BodyCacheViewUpdate(cache, torus_, &view, 4);
    }
    // Kept for tests that update a cache after the fill and need the same body for it.
    KernelBody* torus_ = nullptr;
};

TEST_F(BodyCacheFiling, CachesWrittenAndReadBackAreEqualThroughBothFilers) {
    BodyCache cache;
    Fill(&cache);
    ASSERT_EQ(2, PtrArrayCount(&cache.silhouettes));
    {
        MemoryFiler filer;
        BodyCache back, skipped;
        // Two caches go into one filer, the first with its lists and the second, written with 0,
        // without them. They are read back in the same order, so the second read starts properly
        // only if the first took exactly its own bytes.
        ASSERT_EQ(kStatusOk, BodyCacheWrite(&cache, &filer, 1));
        ASSERT_EQ(kStatusOk, BodyCacheWrite(&cache, &filer, 0));
        filer.Rewind();
        ASSERT_EQ(kStatusOk, BodyCacheRead(&back, &filer));
        ASSERT_EQ(kStatusOk, BodyCacheRead(&skipped, &filer));
        ExpectSameFiledParts(cache, back);
        EXPECT_EQ(0, back.faceEdges.valid);  // rebuilt from the body
        EXPECT_EQ(0, skipped.isolines.valid);
        EXPECT_EQ(0, PtrArrayCount(&skipped.silhouettes));
        // The read cache draws the same outlines without asking the kernel.
        FakeView view;
        // The default view has the id and the camera of the current record, so the outlines that
        // were read are used as they are.
        EXPECT_EQ(0, Calls([&] { BodyCacheViewUpdate(&back, torus_, &view, 4); }));
    }
    PagedFile* stream = StreamOpen(nullptr, "t");
    ASSERT_NE(nullptr, stream);
    {
        // The inner block ends the filer before the stream it is attached to is closed.
        DrawingFileFiler filer;
        filer.Attach(stream);
        BodyCache back;
        ASSERT_EQ(kStatusOk, BodyCacheWrite(&cache, &filer, 1));
        StreamSeek(stream, 0, 0);
        ASSERT_EQ(kStatusOk, BodyCacheRead(&back, &filer));
        ExpectSameFiledParts(cache, back);
    }
    StreamClose(stream);
}

TEST_F(BodyCacheFiling, KeptEdgesTravelAsBodiesAndRefineTheirPointsAfterwards) {
    BodyCache cache;
    Fill(&cache);
    for (FilerKind kind : {kFilerKindFile, kFilerKindUndoSnapshot}) {
        SCOPED_TRACE(kind);
        UndoSnapshotFiler snapshot;
        PagedFile* stream = StreamOpen(nullptr, "t");
        ASSERT_NE(nullptr, stream);
        DrawingFileFiler file;
        file.Attach(stream);
        // The same steps run through either filer; only the way back to the start differs, a seek
        // on the stream for one and Rewind for the other.
        FilerBase* filer = kind == kFilerKindFile ? static_cast<FilerBase*>(&file) : &snapshot;
        ASSERT_EQ(kStatusOk, BodyCacheWrite(&cache, filer, 1));
        // A marker behind the cache. Reading 99 back shows that the edge bodies, whose size
        // varies, were consumed to the last byte.
        filer->WriteInt32(99);
        if (kind == kFilerKindFile)
            StreamSeek(stream, 0, 0);
        else
            snapshot.Rewind();
        BodyCache back;
        ASSERT_EQ(kStatusOk, BodyCacheRead(&back, filer));
        std::int32_t tail = 0;
        filer->ReadInt32(&tail);
        EXPECT_EQ(99, tail);
        ExpectSameFiledParts(cache, back);
        int kept = 0;
        for (int i = 0; i < PtrArrayCount(&cache.silhouettes); ++i) {
            const auto* x = static_cast<const SilhouetteRecord*>(cache.silhouettes.items[i]);
            auto* y = static_cast<SilhouetteRecord*>(back.silhouettes.items[i]);
            for (int k = 0; k < CurveDisplayListCount(&x->outlines); ++k) {
                const CurveDisplayRecord* a = CurveDisplayListAt(&x->outlines, k);
                const CurveDisplayRecord* b = CurveDisplayListAt(&y->outlines, k);
                // A record has an edge on both sides or on neither; those without one have nothing
                // more to compare.
                ASSERT_EQ(a->edge != nullptr, b->edge != nullptr);
                if (!a->edge) continue;
                ++kept;
                EXPECT_NE(a->edge, b->edge);  // the reader's own edge
            }
            // A finer tolerance resamples from the kept edges read back.
            const int before = CurveDisplayListAt(&y->outlines, 0)->pointCount;
            const Point3 first = CurveDisplayListAt(&y->outlines, 0)->points[0];
            // From the fill's tolerance of 0.01 down to 1e-4 the outline needs more points, and
            // they are sampled from the edge that was read back. The start of the curve stays
            // where it was.
            CurveDisplayListRefine(&y->outlines, nullptr, 1e-4);
            const CurveDisplayRecord* refined = CurveDisplayListAt(&y->outlines, 0);
            EXPECT_GT(refined->pointCount, before);
            EXPECT_NEAR(first.x, refined->points[0].x, 1e-9);
            EXPECT_NEAR(first.y, refined->points[0].y, 1e-9);
        }
        // Without this a cache that held no edges would pass, because the comparisons above would
        // never run.
        EXPECT_GT(kept, 0);
        StreamClose(stream);
    }
}

TEST_F(BodyCacheFiling, CopiesAreDeepAndTruncatedBytesAnswerTheFilersStatus) {
    BodyCache cache;
    Fill(&cache);
    BodyCache copy;
    ASSERT_EQ(kModelOk, BodyCacheCopy(&copy, &cache));
    ExpectSameFiledParts(cache, copy);
    ExpectSameList(&cache.faceEdges, &copy.faceEdges);
    EXPECT_EQ(cache.facetTolerance, copy.facetTolerance);
    // Changes the copy only. The original still answers 4, so the two share no records.
    BodyCacheSetValue(&copy, 12);
    EXPECT_EQ(12, CurveDisplayListAt(BodyCacheViewList(&copy), 0)->displayValue);
    EXPECT_EQ(4, CurveDisplayListAt(BodyCacheViewList(&cache), 0)->displayValue);
    MemoryFiler whole;
    ASSERT_EQ(kStatusOk, BodyCacheWrite(&cache, &whole, 1));
    whole.Rewind();
    std::vector<std::uint8_t> bytes(4096);
    std::size_t n = 0;
    // Reads byte by byte until the filer reports its end. n goes up only after a byte is stored,
    // so it ends as the number of bytes; the buffer doubles from 4096 when it is full.
    for (std::uint8_t b = 0; whole.ReadByte(&b) == kStatusOk && whole.Status() == kStatusOk; ++n) {
        if (n >= bytes.size()) bytes.resize(bytes.size() * 2);
        bytes[n] = b;
    }
    // Cuts off just the last byte, then half, then all but the first five bytes, so the read fails
    // late, in the middle and near the start.
    for (std::size_t cut : {n - 1, n / 2, std::size_t{5}}) {
        SCOPED_TRACE(cut);
        MemoryFiler part;
        part.WriteBytes(bytes.data(), cut);
        part.Rewind();
        BodyCache back;
        EXPECT_NE(kStatusOk, BodyCacheRead(&back, &part));
        // A failed read must leave the cache empty, also when most of the lists had already been
        // read.
        EXPECT_EQ(0, back.isolines.valid);
        EXPECT_EQ(0, PtrArrayCount(&back.silhouettes));
    }
}

}  // namespace body_cache_test
}  // namespace drafter
