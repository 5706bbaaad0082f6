// The user coordinate system transforms: a table of systems (world, turned, unnormalised, zero X, skewed
// Y, tilted) against the conversions both ways and the base angle; UcsIsWorld; the plane mapping.
#include "app/ucs_transforms.h"

#include <gtest/gtest.h>

#include <cmath>

#include "display/display_services.h"
#include "editing/undo_log.h"
#include "geometry/scalar_math.h"
#include "geometry/view_services.h"

namespace drafter {
namespace {

UcsRecord g_record;
UcsRecord* TestRecord() {
    return &g_record;
}

class UcsTransformsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = DisplayServicesGet();
        DisplayServices services = saved_;
        services.ucsRecord = &TestRecord;
        DisplayServicesSet(services);
        heldToWorld_ = SetPointUcsPlaneToWorldHook(nullptr);
        heldToUser_ = SetPointWorldToUcsPlaneHook(nullptr);
        SetRecord({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        UcsTransformsInstall();
    }
    void TearDown() override {
        SetRecord({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        UcsMatricesUpdate();
        PlaneMapping() = PlaneMappingRecord{};
        DisplayServicesSet(saved_);
        SetPointUcsPlaneToWorldHook(heldToWorld_);
        SetPointWorldToUcsPlaneHook(heldToUser_);
    }
    static void SetRecord(Point3 origin, Vector3 x, Vector3 y) {
        g_record = UcsRecord{};
        g_record.origin = origin;
        g_record.xAxis = x;
        g_record.yAxis = y;
        g_record.nameIndex = 3;
    }
    DisplayServices saved_;
    PointMapHook heldToWorld_ = nullptr;
    PointMapHook heldToUser_ = nullptr;
};

void ExpectNear(const Point3& a, const Point3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

struct UcsCase {
    const char* name;
    Point3 origin;
    Vector3 x;  // as entered
    Vector3 y;
    Vector3 unitX;  // as used: normalised, perpendicular
    Vector3 unitY;
    double baseAngle;  // the angle of the UCS X axis in the plane frame of its normal
};

TEST_F(UcsTransformsTest, SystemsMapUserPointsOntoTheirAxesAndBack) {
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const double r = std::sqrt(0.5);
    const UcsCase cases[] = {
        {"world", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, 0.0},
        {"turned 30 degrees, moved", {5, -2, 3}, {c30, s30, 0}, {-s30, c30, 0}, {c30, s30, 0}, {-s30, c30, 0}, M_PI / 6},
        {"unnormalised axes", {1, 1, 0}, {0, 4, 0}, {-0.5, 0, 0}, {0, 1, 0}, {-1, 0, 0}, M_PI / 2},
        {"zero X takes world X", {0, 0, 0}, {0, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0}, 0.0},
        {"skewed Y made perpendicular", {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, 0.0},
        // Normal world -Y: the object X axis of (0,-1,0) is world Z x N normalised = (1,0,0)... of the
        // frame; the UCS X along world X gives angle 0.
        {"standing on the front", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, 0.0},
        {"tilted about X by 45 degrees", {2, 0, 0}, {1, 0, 0}, {0, r, r}, {1, 0, 0}, {0, r, r}, 0.0},
    };
    for (const UcsCase& k : cases) {
        SCOPED_TRACE(k.name);
        SetRecord(k.origin, k.x, k.y);
        UcsMatricesUpdate();
        EXPECT_EQ(UcsTransformStateGet().planeValid, 1);
        EXPECT_EQ(UcsTransformStateGet().ucsValid, 1);
        const Vector3 n(k.unitX.y * k.unitY.z - k.unitX.z * k.unitY.y, k.unitX.z * k.unitY.x - k.unitX.x * k.unitY.z,
                        k.unitX.x * k.unitY.y - k.unitX.y * k.unitY.x);
        const Point3 user[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, -3, 0.5}};
        for (const Point3& u : user) {
            const Point3 expect(k.origin.x + u.x * k.unitX.x + u.y * k.unitY.x + u.z * n.x,
                                k.origin.y + u.x * k.unitX.y + u.y * k.unitY.y + u.z * n.y,
                                k.origin.z + u.x * k.unitX.z + u.y * k.unitY.z + u.z * n.z);
            Point3 world;
            PointUcsPlaneToWorld(&u, &world);
            ExpectNear(world, expect, "user to world");
            Point3 back;
            PointWorldToUcsPlane(&world, &back);
            ExpectNear(back, u, "world to user");
            // The same through the single steps.
            Point3 plane, world2, plane2, user2;
            PointUcsToUcsPlane(&u, &plane);
            PointPlaneToWorld(&plane, &world2);
            ExpectNear(world2, expect, "two steps");
            PointWorldToPlane(&world2, &plane2);
            ExpectNear(plane2, plane, "world to plane");
            PointUcsPlaneToUcs(&plane2, &user2);
            ExpectNear(user2, u, "plane to user");
        }
        // A vector has no translation.
        const Point3 unitZ(0, 0, 1);
        Point3 v;
        VectorUcsPlaneToWorld(&unitZ, &v);
        ExpectNear(v, Point3(n.x, n.y, n.z), "the plane's Z is the normal");
        EXPECT_NEAR(UcsBaseAngle(), k.baseAngle, 1e-9);
        EXPECT_GE(UcsBaseAngle(), 0.0);
        EXPECT_LT(UcsBaseAngle(), 2 * M_PI);
    }
}

TEST_F(UcsTransformsTest, ANegativeBaseAngleIsBroughtIntoOneTurn) {
    SetRecord({0, 0, 0}, {0, -1, 0}, {1, 0, 0});
    UcsMatricesUpdate();
    EXPECT_NEAR(UcsBaseAngle(), 1.5 * M_PI, 1e-9);
}

TEST_F(UcsTransformsTest, TheWorldSystemIsKnownByItsAxesNotItsName) {
    struct Case {
        Point3 origin;
        Vector3 x, y;
        int world;
    } const cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1},
        {{1e-12, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1},
        {{0, 0, 0.001}, {1, 0, 0}, {0, 1, 0}, 0},
        {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, 0},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0},
    };
    for (const Case& k : cases) {
        SetRecord(k.origin, k.x, k.y);  // name index 3: a named system
        EXPECT_EQ(UcsIsWorld(), k.world) << k.origin.z << " " << k.x.x << " " << k.y.z;
    }
}

TEST_F(UcsTransformsTest, TheDisplaysUpdateRecomputesTheTransforms) {
    SetRecord({1, 2, 3}, {1, 0, 0}, {0, 1, 0});
    DisplayUcsMatricesUpdate();
    const Point3 zero(0, 0, 0);
    Point3 world;
    PointUcsPlaneToWorld(&zero, &world);
    ExpectNear(world, Point3(1, 2, 3), "the origin");
}

// The plane mapping: off does nothing; a calibration plane seen edge-on loses its validity and the mode;
// a calibration in paper space while model space is current turns the mode off and records the change.
TEST_F(UcsTransformsTest, PlaneMappingFollowsTheSystemAndRecordsModeChanges) {
    PlaneMappingRecord& m = PlaneMapping();
    m = PlaneMappingRecord{};
    m.mode = 2;
    EXPECT_EQ(PlaneMappingUpdate(), 0) << "not enabled";
    EXPECT_EQ(m.mode, 2);

    // Calibrated in the world plane: valid, result = calibration (identity lift), mode kept.
    m.flags = kPlaneMappingEnabled;
    m.calibrationNormal[2] = 1.0;
    const double cal[3][3] = {{2, 0, 1}, {0, 3, 4}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.calibration[i][j] = cal[i][j];
    g_record.elevation = 7.0;
    EXPECT_EQ(PlaneMappingUpdate(), 2);
    EXPECT_TRUE(m.flags & kPlaneMappingValid);
    EXPECT_DOUBLE_EQ(m.elevation, 7.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.result[i][j], cal[i][j], 1e-12) << i << j;

    // A UCS standing on the front sees the calibration plane edge-on.
    SetRecord({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    UcsMatricesUpdate();  // runs PlaneMappingUpdate
    EXPECT_FALSE(m.flags & kPlaneMappingValid);
    EXPECT_EQ(m.mode, 0);

    // Calibrated in paper space while model space is current: the mode goes to 0.
    SetRecord({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    UcsMatricesUpdate();
    m.mode = 1;
    m.flags = kPlaneMappingEnabled | kPlaneMappingPaper;
    EXPECT_EQ(PlaneMappingUpdate(), 0);
    EXPECT_EQ(m.mode, 0);
}

}  // namespace
}  // namespace drafter
