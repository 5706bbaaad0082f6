// The user coordinate system transforms and the plane mapping of the pointing device.
#include "app/ucs_transforms.h"

#include <cmath>
#include <cstring>

#include "display/display_services.h"
#include "display/viewport_chain.h"
#include "editing/undo_log.h"
#include "geometry/scalar_math.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"

namespace drafter {

namespace {

UcsTransformState g_state{0, 0, 0.0};
PlaneMappingRecord g_mapping{};

// The geometry calls take a vector as a pointer to three doubles, so this relies on x, y and z
// lying next to one another in Vector3.
double* D(Vector3* v) {
    return &v->x;
}

// An axis of length other than 1 is normalised; one that cannot be becomes the world axis.
void AxisPrepare(Vector3* axis, const Vector3& world) {
    if (std::fabs(VectorLength(D(axis)) - 1.0) >= kUcsAxisTolerance) {
        Vector3 unit;
        if (Normalize(D(&unit), D(axis)) < 0)
            *axis = world;
        else
            *axis = unit;
    }
}

// The user <-> world hooks of the geometry library: both steps.
void UserToWorldHook(const Point3* p, Point3* out) {
    // The way from user to world passes through the plane coordinates of the UCS normal: element 0
    // goes from user to plane, element 1 from plane to world. WorldToUserHook runs the inverse
    // steps in the opposite order.
    const UcsTransformSet* t = UcsTransforms();
    Point3 plane;
    TransformPoint(&plane, p, &t->userToWorld[0], 1);
    TransformPoint(out, &plane, &t->userToWorld[1], 1);
}
void WorldToUserHook(const Point3* p, Point3* out) {
    const UcsTransformSet* t = UcsTransforms();
    Point3 plane;
    TransformPoint(&plane, p, &t->worldToUser[0], 1);
    TransformPoint(out, &plane, &t->worldToUser[1], 1);
}

// The mode word lies in a registered region before its first undo record.
void MappingRecordModeForUndo() {
    std::uint16_t region = 0;
    std::uint16_t offset = 0;
    if (!UndoAddressEncode(&g_mapping.mode, sizeof g_mapping.mode, &region, &offset))
        UndoRegionRegister(&g_mapping.mode, sizeof g_mapping.mode);
    UndoRecordChange(0, &g_mapping.mode, 2, 1, "plane mapping");
}

}  // namespace

// ---- Conversions -------------------------------------------------------------------------------------------

void PointWorldToPlane(const Point3* in, Point3* out) {
    TransformPoint(out, in, &UcsTransforms()->worldToUser[0], 1);
}
void PointPlaneToWorld(const Point3* in, Point3* out) {
    TransformPoint(out, in, &UcsTransforms()->userToWorld[1], 1);
}
void VectorUcsPlaneToWorld(const Point3* in, Point3* out) {
    // The last argument is 0 where the point conversions pass 1, so a direction is turned without
    // taking on the translation.
    TransformPoint(out, in, &UcsTransforms()->userToWorld[1], 0);
}
void PointUcsPlaneToUcs(const Point3* in, Point3* out) {
    TransformPoint(out, in, &UcsTransforms()->worldToUser[1], 1);
}
void PointUcsToUcsPlane(const Point3* in, Point3* out) {
    TransformPoint(out, in, &UcsTransforms()->userToWorld[0], 1);
}

// ---- The transforms -----------------------------------------------------------------------------------------

UcsTransformState& UcsTransformStateGet() {
    return g_state;
}

double UcsBaseAngle() {
    return g_state.baseAngle;
}

// Rebuilds both transform pairs from the display's UCS record, writing repaired axes back into
// that record. The order matters: the normal needs the repaired axes, the user step needs the
// plane step, and the plane mapping reads the finished plane step.
void UcsMatricesUpdate() {
    UcsRecord* ucs = DisplayUcsRecord();
    Vector3 world[2];
    WorldXYAxes(world);
    AxisPrepare(&ucs->xAxis, world[0]);
    AxisPrepare(&ucs->yAxis, world[1]);
    // With X (1,0,0) and Y (0.6,0.8,0) the dot product is 0.6; n becomes (0,0,0.8), y becomes
    // (0,0.8,0), and normalising gives (0,1,0). X keeps its direction.
    if (std::fabs(DotProduct(D(&ucs->xAxis), D(&ucs->yAxis))) >= kUcsAxisTolerance) {
        // A skewed Y: the component perpendicular to X, through (X x Y) x X.
        Vector3 n;
        Vector3 y;
        CrossProduct(D(&n), D(&ucs->xAxis), D(&ucs->yAxis));
        CrossProduct(D(&y), D(&n), D(&ucs->xAxis));
        Vector3 unit;
        ucs->yAxis = Normalize(D(&unit), D(&y)) < 0 ? y : unit;
    }
    Vector3 normal;
    CrossProduct(D(&normal), D(&ucs->xAxis), D(&ucs->yAxis));

    UcsTransformSet* t = UcsTransforms();
    TransformToNormal(&t->worldToUser[0], &normal);
    InvertTransform(&t->userToWorld[1], &t->worldToUser[0]);
    g_state.planeValid = 1;

    // The rotation about the normal that takes the object X axis of the normal onto the UCS X axis.
    Vector3 objectX;
    ExtrusionXAxis(&objectX, normal);
    // For a UCS turned 30 degrees about world Z, c is 0.866 and s is -0.5. So s is the negated
    // sine of the turn, which is why -s is passed on.
    const double c = DotProduct(D(&objectX), D(&ucs->xAxis));
    const double s = DotProduct(D(&objectX), D(&ucs->yAxis));
    const Vector3 z(0.0, 0.0, 1.0);
    double rows[2][3];
    AxisRotationRows(rows, &z, -s, c);
    const Vector3 axes[2] = {Vector3(rows[0][0], rows[0][1], rows[0][2]), Vector3(rows[1][0], rows[1][1], rows[1][2])};

    Point3 origin;
    // The origin is brought into plane coordinates because userToWorld[0] ends there, not in the
    // world.
    TransformPoint(&origin, &ucs->origin, &t->worldToUser[0], 1);
    TransformFromAxes(&t->userToWorld[0], &origin, axes);
    InvertTransform(&t->worldToUser[1], &t->userToWorld[0]);
    g_state.ucsValid = 1;

    const Vector3 worldX(1.0, 0.0, 0.0);
    Vector3 inUser;
    VectorToUser(&worldX, &inUser);
    // The base angle is the direction of world X as seen in the UCS: for a UCS turned by 30
    // degrees it is -30 degrees before normalising.
    g_state.baseAngle = NormalizeAngle(ArcTangent2(inUser.y, inUser.x));

    PlaneMappingUpdate();
}

// ---- Plane mapping -------------------------------------------------------------------------------------------

PlaneMappingRecord& PlaneMapping() {
    return g_mapping;
}

// Sets the word alone; PlaneMappingUpdate adds the undo record and the status refresh around it.
void PlaneMappingModeSet(std::int16_t mode) {
    g_mapping.mode = mode;
}

// Answers the mode when it stands, and 0 when mapping is disabled or this call has just switched
// the mode off. The mode is only kept or cleared here, so returning to the calibrated space does
// not bring it back.
int PlaneMappingUpdate() {
    if (!(g_mapping.flags & kPlaneMappingEnabled)) return 0;
    std::int16_t value = g_mapping.mode;
    const int paper = OverallPaperViewCurrent() ? 1 : 0;
    const int calibratedInPaper = (g_mapping.flags & kPlaneMappingPaper) ? 1 : 0;
    // A calibration made in paper space does not serve model space, nor the reverse. The mode
    // drops to 0, while the stored result and its valid flag stay as they were.
    if (paper != calibratedInPaper) {
        value = 0;
    } else {
        Transform34 fromNormal;
        const Vector3 n(g_mapping.calibrationNormal[0], g_mapping.calibrationNormal[1],
                        g_mapping.calibrationNormal[2]);
        TransformFromNormal(&fromNormal, &n);
        Transform34 m;
        ComposeTransforms(&m, &fromNormal, &UcsTransforms()->worldToUser[0]);
        // Here the calibration plane stands edge-on to the UCS plane: changing the height does not
        // move a point towards the elevation, and the divisions below would have a divisor near
        // zero.
        if (std::fabs(m.m[2][2]) < kUcsZeroTolerance) {
            g_mapping.flags = static_cast<std::uint16_t>(g_mapping.flags & ~kPlaneMappingValid);
            value = 0;
        } else {
            // T lifts a point of the calibration plane to the height at which M puts it on the elevation.
            const double elevation = DisplayUcsRecord()->elevation;
            Transform34 lift;
            TransformSetIdentity(&lift);
            // The third row solves m20*x + m21*y + m22*z + m23 = elevation for z. With 0, 0.5,
            // 0.8, 1 and elevation 3, a point at y = 2 gets z = -1.25 + 2.5 = 1.25, and 1 + 1 + 1
            // gives 3.
            lift.m[2][0] = -m.m[2][0] / m.m[2][2];
            lift.m[2][1] = -m.m[2][1] / m.m[2][2];
            lift.m[2][3] = (elevation - m.m[2][3]) / m.m[2][2];
            lift.m[2][2] = 0.0;
            UpdateTransformMask(&lift);
            lift.mask |= kTransformGeneral;
            Transform34 tm;
            ComposeTransforms(&tm, &lift, &m);
            // The z column can go because the lift ignores the incoming z, and the z row because
            // the height is the elevation by construction. What remains is a plane mapping with
            // its translation in the third column.
            const double l[3][3] = {{tm.m[0][0], tm.m[0][1], tm.m[0][3]},
                                    {tm.m[1][0], tm.m[1][1], tm.m[1][3]},
                                    {0.0, 0.0, 1.0}};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    double sum = 0.0;
                    // The calibration stands on the right, so it acts first on a device point,
                    // followed by the plane mapping.
                    for (int k = 0; k < 3; ++k) sum += l[i][k] * g_mapping.calibration[k][j];
                    g_mapping.result[i][j] = sum;
                }
            g_mapping.flags = static_cast<std::uint16_t>(g_mapping.flags | kPlaneMappingValid);
            g_mapping.elevation = elevation;
        }
    }
    if (value != g_mapping.mode) {
        // The undo record is made while the word still holds the old mode, so it must precede the
        // set.
        MappingRecordModeForUndo();
        PlaneMappingModeSet(value);
        DisplayStatusLayerItemUpdate();
        return 0;
    }
    return g_mapping.mode;
}

// ---- Start-up --------------------------------------------------------------------------------------------------

void UcsTransformsInstall() {
    SetPointUcsPlaneToWorldHook(&UserToWorldHook);
    SetPointWorldToUcsPlaneHook(&WorldToUserHook);
    // The current services are read, one member is replaced and the whole record is put back, so
    // the other services survive.
    DisplayServices display = DisplayServicesGet();
    display.ucsMatricesUpdate = &UcsMatricesUpdate;
    DisplayServicesSet(display);
    UcsMatricesUpdate();
}

}  // namespace drafter
