// The viewport chain against every chainNext, the two stacks, the view matrix against eye points and
// viewKind, the coordinate maps through a non-world UCS, the perspective limit, points from the screen and
// the entity-transform stack.
#include "display/viewport_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/display_services.h"
#include "geometry/scalar_math.h"
#include "geometry/view_geometry.h"
#include "geometry/view_services.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace viewport_chain_test {

// Exercises the code that chooses which viewports are chained for drawing and which one is
// current, and the maps between user, world, eye and screen coordinates. Chain and List turn the
// two linkings of the same records, chainNext and next, into viewport numbers so that an order can
// be compared in one expression. Nearly everything under test is global state: a test changes
// fields of CurrentViewport, calls ViewportBuildViewMatrix, and only then maps points. The maps
// fixture adds a UCS that is not the world and puts back the transforms and services it replaces.
std::vector<int> Chain() {
    std::vector<int> numbers;
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) numbers.push_back(v->number);
    return numbers;
}
std::vector<int> List() {
    std::vector<int> numbers;
    for (Viewport* v = ViewportListHead; v; v = v->next) numbers.push_back(v->number);
    return numbers;
}

class ViewportChainTest : public testing::Test {
protected:
    // v_[i] is viewport number i + 1. The middle one is current, so a chain of only the current
    // viewport differs from both the head and the tail of the list.
    void SetUp() override {
        for (int n = 1; n <= 3; ++n) v_[n - 1] = TestViewportList::Add(n, 0);
        CurrentViewport = v_[1];
    }
    // The hold is a global that outlives the test; left at 1 it would keep ViewportsChainAll from
    // rebuilding the chain in the next one.
    void TearDown() override { ChainHold = 0; }
    TestViewportList list_;
    Viewport* v_[3] = {};
};

TEST_F(ViewportChainTest, ChainOperationsSetEveryLink) {
    using Ints = std::vector<int>;
    EXPECT_EQ((Ints{1, 2, 3}), Chain());
    ViewportChainOnlyCurrent();
    EXPECT_EQ((Ints{2}), Chain());
    // While the hold is set, ViewportsChainAll leaves the chain as it is, so it still contains
    // only viewport 2.
    ChainHold = 1;
    ViewportsChainAll();
    EXPECT_EQ((Ints{2}), Chain()) << "held";
    ChainHold = 0;
    CurrentViewport = v_[2];
    // The chain is {2} and viewport 3 is now current: the first call puts 3 in front and answers
    // 1, the second finds it already chained and answers 0 without linking it twice.
    EXPECT_EQ(1, ViewportChainAddCurrent());
    EXPECT_EQ(0, ViewportChainAddCurrent());
    EXPECT_EQ((Ints{3, 2}), Chain());
    // Made non-null so that the check below shows ViewportsChainAll also empties the secondary
    // chain.
    SecondaryChainHead = v_[0];
    ViewportsChainAll();
    EXPECT_EQ((Ints{1, 2, 3}), Chain());
    EXPECT_EQ(nullptr, SecondaryChainHead);
    EXPECT_EQ(v_[2], CurrentViewport) << "chaining keeps the current viewport";
}

TEST_F(ViewportChainTest, IsolationAndTheChainStackRestoreEveryLink) {
    using Ints = std::vector<int>;
    // A chain out of list order: 3 -> 1.
    ActiveChainHead = v_[2];
    v_[2]->chainNext = v_[0];
    v_[0]->chainNext = nullptr;
    v_[1]->chainNext = nullptr;
    // Isolation remembers the links 3 -> 1 and leaves viewport 2 alone on the chain, although it
    // was not on the chain before.
    EXPECT_EQ(v_[1], ViewportsIsolateCurrent());
    EXPECT_EQ((Ints{2}), Chain());
    EXPECT_EQ(1, ViewportsIsolatedGet());
    // A push during isolation saves the isolated chain, so the pop must bring back {2} and not 3
    // -> 1. ChainDepth is then 0 again while the isolation is still in force.
    ViewportChainPush();
    ViewportsChainAll();
    EXPECT_EQ((Ints{1, 2, 3}), Chain());
    ViewportChainPop();
    EXPECT_EQ((Ints{2}), Chain());
    EXPECT_EQ(0, ChainDepth);
    // Set by hand to the value that ViewportsRestore has to clear on viewport 1.
    v_[0]->listRecordingOff = 1;
    v_[2]->listRecordingOff = 0;
    ViewportsRestore();
    EXPECT_EQ((Ints{3, 1}), Chain());
    EXPECT_EQ(0, ViewportsIsolatedGet());
    EXPECT_EQ(0, v_[0]->listRecordingOff) << "cleared above the popped depth";
}

// The cases run in sequence on one list, so each expected order starts from the one before: {1, 2,
// 3}, then viewport 3 to the front gives {3, 1, 2}, then viewport 2 gives {2, 3, 1}. The head
// itself and a record outside the list answer 0 and change nothing.
TEST_F(ViewportChainTest, MovingToTheFrontReordersTheListAndRechains) {
    using Ints = std::vector<int>;
    struct Case {
        int which;  // index into v_, -1 a record not in the list
        int result;
        Ints list;
    };
    Viewport stranger{};
    // No listed viewport has number 9, so a mistaken insertion would show up in List().
    stranger.number = 9;
    const Case cases[] = {{0, 0, {1, 2, 3}}, {2, 1, {3, 1, 2}}, {1, 1, {2, 3, 1}}, {-1, 0, {2, 3, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        Viewport* target = c.which < 0 ? &stranger : v_[c.which];
        Viewport* const before = CurrentViewport;
        // Shrinks the chain to one viewport first; a full chain afterwards can then only come from
        // the move itself.
        ViewportChainOnlyCurrent();
        EXPECT_EQ(c.result, ViewportMoveToFront(target));
        EXPECT_EQ(c.list, List());
        if (c.result) {
            EXPECT_EQ(target, CurrentViewport);
            EXPECT_EQ(c.list, Chain());
        } else {
            EXPECT_EQ(before, CurrentViewport);
        }
    }
    // The loop left {2, 3, 1}: raising the head moves nothing, while raising viewport 1 takes it
    // from the tail to the front.
    EXPECT_EQ(0, ViewportRaise(ViewportListHead));
    EXPECT_EQ(1, ViewportRaise(v_[0]));
    EXPECT_EQ((Ints{1, 2, 3}), List());
}

TEST_F(ViewportChainTest, ThePointerSwitchesViewportsOnlyInPointerMode) {
    for (int i = 0; i < 3; ++i) {
        // Three rectangles side by side, with inclusive corners: x runs 0..99, 100..199 and
        // 200..299.
        v_[i]->pixelX0 = 100 * i;
        v_[i]->pixelX1 = 100 * i + 99;
        v_[i]->pixelY0 = 0;
        v_[i]->pixelY1 = 99;
    }
    CurrentViewport = v_[0];
    // (99, 99) is the last pixel of the current viewport both ways, so the upper edges count as
    // inside. ViewportSwitching follows each answer: 1 here, 0 after the refusal below.
    EXPECT_EQ(1, ViewportPixelAccept(99, 99));
    EXPECT_EQ(1, ViewportSwitching);
    EXPECT_EQ(0, ViewportPixelAccept(250, 5)) << "not in pointer mode";
    EXPECT_EQ(0, ViewportSwitching);
    DisplayServices services;
    services.inputMode = [] { return kInputModePointer; };
    // The former services are kept because the test installs two sets of its own before it puts
    // them back.
    const DisplayServices saved = DisplayServicesSet(services);
    // x = 250 lies in viewport 3. In pointer mode the pixel makes that viewport current and also
    // moves it to the head of the list.
    EXPECT_EQ(kViewportSwitchResult, ViewportPixelAccept(250, 5));
    EXPECT_EQ(v_[2], CurrentViewport);
    EXPECT_EQ(v_[2], ViewportListHead);
    services.switchBlockingState = [] { return 1; };
    DisplayServicesSet(services);
    // x = 50 lies in viewport 1 while viewport 3 is current, so this pixel would switch if the
    // nonzero blocking state did not refuse it.
    EXPECT_EQ(0, ViewportPixelAccept(50, 5)) << "switching blocked";
    DisplayServicesSet(saved);
}

using ViewportChainDeathTest = ViewportChainTest;

// The block runs in a child process, so its pushes do not touch ChainDepth here. kChainLevels
// pushes fill the stack, the pop frees one level, the next push fits again, and only the last one
// may end the program.
TEST_F(ViewportChainDeathTest, TheFiftyFirstPushIsAFatalReport) {
    EXPECT_EXIT(
        {
            for (int i = 0; i < kChainLevels; ++i) ViewportChainPush();
            ViewportChainPop();
            ViewportChainPush();
            ViewportChainPush();
        },
        testing::ExitedWithCode(1), "more than 50 levels");
}

// Compares each coordinate with an absolute tolerance of 1e-12, which suits the small numbers used
// here. Vectors are checked by copying their components into points.
void ExpectNear(const Point3& expected, const Point3& actual, const char* what) {
    EXPECT_NEAR(expected.x, actual.x, 1e-12) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-12) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-12) << what;
}

TEST_F(ViewportChainTest, TheViewMatrixFollowsDirectionTwistAndTarget) {
    // A quarter turn in radians; as a twist it carries (1, 0, 0) to (0, 1, 0) up to rounding.
    const double quarter = std::acos(0.0);
    struct Case {
        const char* what;
        Vector3 direction;
        double twist;
        Point3 target;
        std::int16_t mode;
        Point3 world;
        Point3 eye;
        int kind;
    };
    // The target becomes the eye origin: with target (1, 2, 3), the point (3, 4, 5) becomes (2, 2,
    // 2), and the direction's length of 2 does not scale it. Seen from the side, world y, z and x
    // become eye x, y and z, so (1, 2, 3) becomes (2, 3, 1). Only the untwisted parallel plan view
    // with its target at the origin expects kind 0.
    const Case cases[] = {
        {"plan", {0, 0, 1}, 0, {0, 0, 0}, 0, {3, 4, 5}, {3, 4, 5}, 0},
        {"plan with a target", {0, 0, 2}, 0, {1, 2, 3}, 0, {3, 4, 5}, {2, 2, 2}, 1},
        {"twisted a quarter", {0, 0, 1}, quarter, {0, 0, 0}, 0, {1, 0, 0}, {0, 1, 0}, 1},
        {"from below", {0, 0, -1}, 0, {0, 0, 0}, 0, {0, 0, 1}, {0, 0, -1}, 1},
        {"from the side", {1, 0, 0}, 0, {0, 0, 0}, 0, {1, 2, 3}, {2, 3, 1}, 1},
        {"perspective plan", {0, 0, 10}, 0, {0, 0, 0}, kViewModePerspective, {3, 4, 5}, {3, 4, 5}, 1},
        {"side with a target", {1, 0, 0}, 0, {1, 1, 1}, 0, {1, 2, 3}, {1, 2, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Viewport* v = CurrentViewport;
        v->viewDirection() = c.direction;
        v->twistAngle = c.twist;
        v->viewTarget = c.target;
        v->viewMode = c.mode;
        // Cleared so that the 1 checked below must come from the build.
        v->viewMatrixChanged = 0;
        EXPECT_EQ(v, ViewportBuildViewMatrix());
        EXPECT_EQ(c.kind, v->viewKind);
        EXPECT_EQ(1, v->viewMatrixChanged);
        Point3 eye;
        TransformPoint(&eye, &c.world, &v->viewMatrix(), 1);
        ExpectNear(c.eye, eye, "world to eye");
        // Sending the eye point through the stored inverse shows that the build renewed both
        // matrices together.
        Point3 back;
        TransformPoint(&back, &eye, &v->inverseViewMatrix(), 1);
        ExpectNear(c.world, back, "and back");
        // The same viewport serves every case, so the parallel case after the perspective one also
        // proves that the flag is cleared again.
        EXPECT_EQ(c.mode & kViewModePerspective ? kViewPerspective : 0u,
                  v->geometry.viewFlags & kViewPerspective);
    }
}

// A non-world UCS: user to UCS plane turns 90 degrees about z, UCS plane to world moves by (10, 20, 30).
class ViewportMapsTest : public ViewportChainTest {
protected:
    void SetUp() override {
        ViewportChainTest::SetUp();
        // The transforms are global, so the whole set is copied for TearDown to put back.
        saved_ = *UcsTransforms();
        UcsTransformSet& ucs = *UcsTransforms();
        // The columns are the images of the axes: user x goes to (0, 1, 0) and user y to (-1, 0,
        // 0). User (1, 2, 3) thus becomes (-2, 1, 3) on the UCS plane and, after the shift, (8,
        // 21, 33) in the world.
        const Vector3 c0(0, 1, 0), c1(-1, 0, 0), c2(0, 0, 1);
        const Point3 origin, shift(10, 20, 30);
        const Vector3 x(1, 0, 0), y(0, 1, 0);
        TransformFromColumns(&ucs.userToWorld[0], &c0, &c1, &c2, &origin);
        TransformFromColumns(&ucs.userToWorld[1], &x, &y, &c2, &shift);
        // The way back undoes the stages in reverse: worldToUser[0] removes the shift and
        // worldToUser[1] the turn, so both arrays are applied from index 0 upwards.
        InvertTransform(&ucs.worldToUser[1], &ucs.userToWorld[0]);
        InvertTransform(&ucs.worldToUser[0], &ucs.userToWorld[1]);
        DisplayServices services;
        services.ucsRecord = [] { return &g_ucs; };
        savedServices_ = DisplayServicesSet(services);
        g_ucs = UcsRecord{};
    }
    void TearDown() override {
        *UcsTransforms() = saved_;
        DisplayServicesSet(savedServices_);
        ViewportChainTest::TearDown();
    }
    // Static because the lambda that hands it out captures nothing. SetUp resets it, so an
    // elevation set by one test does not reach the next.
    static UcsRecord g_ucs;
    UcsTransformSet saved_;
    DisplayServices savedServices_;
};
UcsRecord ViewportMapsTest::g_ucs;

TEST_F(ViewportMapsTest, PointsAndVectorsGoThroughTheUcsAndTheViewAndBack) {
    Viewport* v = CurrentViewport;
    // An oblique, twisted view with an offset target mixes all the axes, so UCS and view steps
    // applied in the wrong order would show.
    v->viewDirection() = Vector3(1, 1, 1);
    v->twistAngle = 0.3;
    v->viewTarget = Point3(2, -1, 4);
    v->viewMode = 0;
    ViewportBuildViewMatrix();
    const Point3 user(1, 2, 3);
    Point3 world;
    PointUcsToWorld(&user, &world);
    ExpectNear(Point3(8, 21, 33), world, "user to world");
    Point3 again;
    PointWorldToUcs(&world, &again);
    ExpectNear(user, again, "world to user");
    Point3 eye;
    // The map in one call must equal user to world followed by the view matrix.
    PointUcsToEye(&user, &eye);
    Point3 eyeDirect;
    TransformPoint(&eyeDirect, &world, &v->viewMatrix(), 1);
    ExpectNear(eyeDirect, eye, "user to eye");
    Point3 viaGeometry;
    PointToEye(&user, &viaGeometry);
    ExpectNear(eye, viaGeometry, "the geometry library's hook");
    PointEyeToUcs(&eye, &again);
    ExpectNear(user, again, "eye to user");
    Point3 plane;
    // PointFromEye stops one stage before PointEyeToUcs: it answers in UCS plane coordinates,
    // where user (1, 2, 3) is (-2, 1, 3).
    PointFromEye(&eye, &plane);
    ExpectNear(Point3(-2, 1, 3), plane, "eye to UCS plane");

    const Vector3 vec(1, 0, 0);
    Vector3 out;
    // Only the turn acts on a vector; the shift by (10, 20, 30) must not appear in the result.
    VectorUcsToWorld(&vec, &out);
    ExpectNear(Point3(0, 1, 0), Point3(out.x, out.y, out.z), "vector user to world: no translation");
    Vector3 eyeVec;
    VectorToEye(&vec, &eyeVec);
    double ex = 0, ey = 0, ez = 0;
    VectorToEyeRefs(1, 0, 0, &ex, &ey, &ez);
    ExpectNear(Point3(eyeVec.x, eyeVec.y, eyeVec.z), Point3(ex, ey, ez), "refs");
    VectorEyeToUcs(&eyeVec, &out);
    ExpectNear(Point3(1, 0, 0), Point3(out.x, out.y, out.z), "vector eye to user");
}

// A screen position gives only eye x and y; the depth comes from where the line of sight meets the
// plane at the elevation. The test maps the answer back to the eye and expects the same x and y.
TEST_F(ViewportMapsTest, PointsFromTheScreenLieOnTheConstructionPlaneAtTheElevation) {
    Viewport* v = CurrentViewport;
    g_ucs.elevation = 2.0;
    struct Case {
        const char* what;
        Vector3 direction;
        double x, y;
        bool edgeOn;
    };
    const Case cases[] = {{"plan", {0, 0, 1}, 3, 4, false},
                          {"oblique", {1, 2, 3}, -1.5, 0.5, false},
                          {"edge-on", {1, 0, 0}, 3, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v->viewDirection() = c.direction;
        v->twistAngle = 0.0;
        v->viewTarget = Point3();
        ViewportBuildViewMatrix();
        Point3 out;
        PointFromScreenXY(c.x, c.y, &out);
        // With direction (1, 0, 0) the line of sight runs parallel to the plane and has no
        // crossing, so kViewportDefaultDepth serves as eye z.
        if (c.edgeOn) {
            Point3 expected;
            const Point3 eye(c.x, c.y, kViewportDefaultDepth);
            PointFromEye(&eye, &expected);
            ExpectNear(expected, out, "the default depth");
            continue;
        }
        // Compared exactly: z has to be the elevation itself and not a computed value close to it,
        // while x and y below are allowed rounding.
        EXPECT_EQ(2.0, out.z) << "the elevation exactly";
        Point3 world;
        // The point is already in UCS plane coordinates, so only the shift stage leads to the
        // world.
        PointUcsPlaneToWorld(&out, &world);
        Point3 eye;
        TransformPoint(&eye, &world, &v->viewMatrix(), 1);
        EXPECT_NEAR(c.x, eye.x, 1e-9);
        EXPECT_NEAR(c.y, eye.y, 1e-9);
    }
}

TEST_F(ViewportChainTest, PerspectiveProjectsUpToTheLimitAndRejectsBeyondIt) {
    Viewport* v = CurrentViewport;
    v->viewDirection() = Vector3(0, 0, 10);
    v->viewHeight() = 4.0;
    v->aspectRatio() = 1.0;
    v->lensLength() = 50.0;
    v->viewMode = kViewModePerspective;
    ViewportBuildViewMatrix();
    const double limit = v->geometry.eyeDistance * kViewportEyeFactor;
    Point3 out;
    const Point3 at(1, 1, limit);
    EXPECT_EQ(1, ViewportApplyPerspective(&at, &out)) << "a depth equal to the limit is projected";
    // nextafter gives the very next double above the limit, so the two calls pin the comparison
    // down as inclusive.
    const Point3 beyond(1, 1, std::nextafter(limit, 1e9));
    EXPECT_EQ(0, ViewportApplyPerspective(&beyond, &out));
    const Point3 near(1, 1, 0);
    EXPECT_EQ(1, ApplyPerspective(&near, &out)) << "through the geometry library's service";
    // A copy, because PerspectivePoint works in place.
    Point3 expected = near;
    PerspectivePoint(&expected);
    ExpectNear(expected, out, "projected");
    // Clearing viewMode without a rebuild is enough to turn projection off; the point beyond the
    // limit is then accepted and comes back unchanged.
    v->viewMode = 0;
    EXPECT_EQ(1, ViewportApplyPerspective(&beyond, &out));
    ExpectNear(beyond, out, "without perspective the point passes");
}

TEST_F(ViewportMapsTest, UcsRecordOperationsCopyAndSet) {
    const double record[9] = {1, 2, 3, 0, 1, 0, -1, 0, 0};
    UcsSet(record, 4);
    double out[9] = {};
    std::int16_t index = 0;
    // The index set with the record comes back twice, as the result and through the pointer.
    EXPECT_EQ(4, UcsRecordCopy(out, &index));
    EXPECT_EQ(4, index);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(record[i], out[i]);
    UcsSetWorld();
    EXPECT_EQ(kUcsNameWorld, ViewParamsCopy(out, &index));
    // Entries 3..5 and 6..8 are the two axis directions, (1, 0, 0) and (0, 1, 0) for the world, so
    // 3 and 7 are the ones that read 1.
    EXPECT_EQ(1.0, out[3]);
    EXPECT_EQ(1.0, out[7]);
    // Starts non-empty to show that a failed look-up empties the buffer instead of leaving it
    // alone.
    char name[8] = "x";
    EXPECT_EQ(0, UcsNameByIndex(-1, name, sizeof name));
    EXPECT_STREQ("", name);
}

TEST(EntityTransformStateTest, SaveTranslatePopRestoresTheState) {
    ASSERT_EQ(0, EntityMatrixDepth());
    EXPECT_EQ(0, EntityMatrixPop()) << "empty";
    const Vector3 shift(1, 2, 3);
    EntityMatrixTranslate(&shift);
    // Copied by value, since EntityMatrix points at the live matrix that the next calls change.
    const Transform34 outer = *EntityMatrix();
    // Argument 0 pushes and argument 1 pops. The new level starts from the identity and does not
    // inherit the outer translation.
    TransformStateSave(0);
    EXPECT_EQ(1, EntityMatrixDepth());
    EXPECT_EQ(0, EntityMatrix()->mask) << "the identity after a push";
    EntityMatrixTranslate(&shift);
    EntityMatrixTranslate(&shift);
    EXPECT_EQ(kTransformTranslationBits, EntityMatrix()->mask);
    // Translations add up: two shifts with y = 2 give 4. An inherited outer shift would have made
    // it 6.
    EXPECT_EQ(4.0, EntityMatrix()->m[1][3]);
    TransformStateSave(1);
    EXPECT_EQ(0, EntityMatrixDepth());
    EXPECT_EQ(outer.m[2][3], EntityMatrix()->m[2][3]);
    Vector3 out;
    EntityMatrixInverseVector(&shift, &out);
    EXPECT_EQ(shift.x, out.x) << "a vector ignores the translation";
    // The pop brought the outer translation back into the global matrix, and no fixture removes it
    // for later tests.
    TransformSetIdentity(EntityMatrix());
}

TEST(PlaneAngleTest, AnglesInThePlaneOfANormal) {
    const double pi = 2 * std::acos(0.0);
    struct Case {
        Vector3 v;
        Vector3 normal;
        double angle;
    };
    // A zero vector and one parallel to the normal have no direction within the plane, so both
    // give kPlaneAngleDefault. Length plays no part: (2, 0, 0) gives 0.
    const Case cases[] = {{{0, 0, 0}, {0, 0, 1}, kPlaneAngleDefault},
                          {{0, 0, 5}, {0, 0, 1}, kPlaneAngleDefault},
                          {{2, 0, 0}, {0, 0, 1}, 0.0},
                          {{0, 1, 0}, {0, 0, 1}, NormalizeAngle(kPlaneAngleReference - pi / 2)}};
    for (const Case& c : cases) EXPECT_NEAR(c.angle, PlaneAngleOfVector(&c.v, &c.normal), 1e-12);
}

}  // namespace viewport_chain_test
}  // namespace drafter
