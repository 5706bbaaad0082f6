// The pending body: pieces added and subtracted by the four flag rows, refusals, the combination on copies,
// and the CSG seam that builds through it.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/solid_definition.h"
#include "modelling/display/body_queries.h"
#include "modelling/entities/pending_body.h"
#include "tests/modelling/kernel_probe.h"
#include "tests/modelling/kernel_session_fixture.h"

namespace drafter {
namespace pending_body_test {

namespace kp = kernel_probe;

constexpr double kPi = 3.14159265358979323846;

class PendingBody : public KernelSessionTest {
protected:
    void SetUp() override {
        KernelSessionTest::SetUp();
        Drop();
        PendingBodySetExtent(1.0);  // pieces reach 4 from their origin
    }
    void TearDown() override {
        Drop();
        CollectedItemsClear();
        KernelSessionTest::TearDown();
    }
    static void Drop() {
        KernelBody* body = nullptr;
        TakePendingBody(&body);
        KernelDeleteEntity(KernelBodyEntity(body));
    }
    // The half-space z >= h (up) or z <= h (down), and a unit sphere about (x, 0, 0).
    static int Plane(double h, bool down) {
        return PendingBodyAdd(Vector3(1, 0, 0), Vector3(0, 1, 0), Point3(0, 0, h), 0, 0, 0, 0, down ? 1 : 0,
                              0);
    }
    static int Sphere(double x, int subtract) {
        return PendingBodyAdd(Vector3(1, 0, 0), Vector3(0, 1, 0), Point3(x, 0, 0), 1.0, 0, 0, 0, subtract, 3);
    }
    static double PendingVolume() {
        KernelBody* body = nullptr;
        TakePendingBody(&body);
        const double v = body ? kp::Volume(body) : 0.0;
        KernelDeleteEntity(KernelBodyEntity(body));
        return v;
    }
};

// The four rows of pending (P) and new piece (N) flags.
TEST_F(PendingBody, FlagRows) {
    const double slab = 8.0 * 8.0;  // an 8 x 8 footprint, one high
    const double half = 8.0 * 8.0 * 4.0;
    const double ball = 4.0 / 3.0 * kPi;
    struct Row {
        const char* name;
        int (*first)();
        int (*second)();
        int subtractiveAfter;
        double volume;
    };
    const Row rows[] = {
        {"additive, additive: intersection", [] { return Plane(0, false); }, [] { return Plane(1, true); }, 0,
         slab},
        {"additive, subtractive: P minus N", [] { return Plane(0, false); }, [] { return Sphere(0, 1); }, 0,
         half - ball / 2},
        {"subtractive, subtractive: union, still subtractive", [] { return Sphere(0, 1); },
         [] { return Sphere(3, 1); }, 1, 2 * ball},
        {"subtractive, additive: N minus P, additive", [] { return Sphere(0, 1); },
         [] { return Plane(0, false); }, 0, half - ball / 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(kModelOk, row.first());
        ASSERT_EQ(kModelOk, row.second());
        EXPECT_EQ(row.subtractiveAfter, PendingBodySubtractive());
        EXPECT_NEAR(row.volume, PendingVolume(), 0.02 * row.volume);
        EXPECT_EQ(0, PendingBodySubtractive());
    }
}

TEST_F(PendingBody, FirstPieceTakenUnchangedAndPlanesAreAdditive) {
    ASSERT_EQ(kModelOk, Sphere(0, 1));
    EXPECT_EQ(1, PendingBodySubtractive());
    EXPECT_NEAR(4.0 / 3.0 * kPi, PendingVolume(), 0.01);
    // A subtracted plane turns its side round and stays additive.
    ASSERT_EQ(kModelOk, Plane(0, true));
    EXPECT_EQ(0, PendingBodySubtractive());
    KernelBody* body = nullptr;
    TakePendingBody(&body);
    ASSERT_NE(nullptr, body);
    Point3 low, high;
    ASSERT_EQ(kModelOk, KernelBodyBox(body, &low, &high));
    EXPECT_NEAR(0.0, high.z, 1e-6);
    KernelDeleteEntity(KernelBodyEntity(body));
    TakePendingBody(&body);
    EXPECT_EQ(nullptr, body);
    // A kind no builder makes: 150 and nothing pending.
    EXPECT_EQ(kModelFailed, PendingBodyAdd(Vector3(1, 0, 0), Vector3(0, 1, 0), Point3(), 1, 1, 0, 0, 0, 7));
    EXPECT_EQ(0.0, PendingVolume());
}

TEST_F(PendingBody, DisjointIntersectionLeavesNothingPending) {
    ASSERT_EQ(kModelOk, Sphere(0, 0));
    ASSERT_EQ(kModelOk, Sphere(5, 0));
    EXPECT_EQ(0.0, PendingVolume());
}

TEST_F(PendingBody, InterruptedCombinationDeletesBoth) {
    ASSERT_EQ(kModelOk, Plane(0, false));
    KernelInterruptRequestSet(1);
    testing::internal::CaptureStdout();
    const int status = Sphere(0, 1);
    testing::internal::GetCapturedStdout();
    KernelInterruptRequestSet(0);
    if (status != kModelInterrupted) GTEST_SKIP() << "the boolean finished before polling";
    EXPECT_EQ(0.0, PendingVolume());
    EXPECT_EQ(0, CollectedItemCount());
}

TEST_F(PendingBody, CombineOnCopiesPutsOperandsBackOnFailure) {
    KernelBody*& p = Variable(kp::FacesBody({{{0, 0, 5}, {0, 0, 1}}}));
    KernelBody*& q = Variable(kp::FacesBody({{{0, 0, 0}, {0, 0, 1}}}));
    KernelBody* const p0 = p;
    KernelBody* const q0 = q;
    testing::internal::CaptureStdout();
    EXPECT_EQ(kModelFailed, PendingCombine(kCsgOpUnion, &p, &q, 1));  // not coplanar
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(p0, p);
    EXPECT_EQ(q0, q);
    // Coplanar regions combine into q; p is consumed.
    KernelBody*& r = Variable(kp::FacesBody({{{1, 0, 0}, {0, 0, 1}}}));
    EXPECT_EQ(kModelOk, PendingCombine(kCsgOpUnion, &r, &q, 1));
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(1, BodyIsPlanarRegion(q));
}

// The geometry library builds through the seam: an elliptic cylinder cut by a plane.
TEST_F(PendingBody, CsgSeamBuildsThroughThePendingBody) {
    SetDefinitionScale(1.0);
    ASSERT_EQ(kModelOk, CsgFaceBody(Vector3(1, 0, 0), Vector3(0, 1, 0), Point3(), 1.0, 2.0, 0, kDefCylinder));
    ASSERT_EQ(kModelOk, CsgFaceBody(Vector3(1, 0, 0), Vector3(0, 1, 0), Point3(), 0, 0, 0, kDefPlane));
    KernelBody* body = TakePendingBody();
    ASSERT_NE(nullptr, body);
    // The stretched section is a spline surface: its volume integrates to within a percent.
    EXPECT_NEAR(kPi * 1.0 * 2.0 * 4.0, kp::Volume(body), 0.02 * 8 * kPi);
    EXPECT_EQ(1, BodyIsClosedSolid(body, 1));
    // The seam's boolean combines on copies: a solid minus a solid.
    KernelBody* box = nullptr;
    ASSERT_EQ(kModelOk, KernelMakeBox(20, 20, 1, &box));
    EXPECT_EQ(kModelOk, CsgBoolean(kCsgOpSubtract, &body, &box, 0));
    EXPECT_EQ(nullptr, body);
    ASSERT_NE(nullptr, box);
    EXPECT_NEAR(400.0 - kPi * 2.0 * 0.5, kp::Volume(box), 0.05);
    KernelDeleteEntity(KernelBodyEntity(box));
}

}  // namespace pending_body_test
}  // namespace drafter
