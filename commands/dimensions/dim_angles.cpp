/*
 * Lays a dimension out in the frame of its dimension line and brings it back. The points are those
 * of the shared current-entity record, picked by sub-type from one table, while the angle,
 * rotation and transform live in a single static module state. Control normally runs from a stored
 * normal, through the transform into the plane and the angle computation, to the rotation; the way
 * back undoes the rotation first, then the transform. Because each step reads what an earlier one
 * left in the module state, the order matters, and the record's sub-type must stay the same
 * between a turn and its reverse.
 */
#include "commands/dimensions/dim_angles.h"

#include <algorithm>
#include <cmath>

#include "commands/dimensions/dim_angular.h"
#include "commands/common/entity_prep.h"
#include "display/display_services.h"
#include "editing/current_entity.h"
#include "editing/undo_log.h"
#include "geometry/scalar_math.h"
#include "input/input_services.h"

namespace drafter {

namespace {

struct DimAnglesModule {
    DimWorkState work{};
    std::int16_t flipped = 0;
    std::int16_t measureDone = 0;
    // The rotation by the dimension angle.
    double cosine = 1.0;
    double sine = 0.0;
    double negSine = 0.0;
    // The dimension transform and the normal it is built from.
    Transform34 transform{};
    Point3 normal{0.0, 0.0, 1.0};
    // Stays 0 until a transform has been built; DimTransformPoint then falls back to the identity.
    int transformReady = 0;
};

DimAnglesModule& Module() {
    static DimAnglesModule module;
    return module;
}

// The record's points by index 1..6: the entity's definition points 13, 14, 15 and 10, the arc point 16
// and the text point 11, in the slots the entity bridge fills.
Point3* DefPoint(int i) {
    // The pointers lead into the live record, so writing through them changes the entity itself.
    // The index is not checked: i must be 1 to 6.
    LegacyEntityRecord& r = EntityRecord();
    Point3* const points[] = {&r.P5, &r.P6, &r.P7, &r.P8, &r.ArcPoint, &r.TextMidpoint};
    return points[i - 1];
}

// The points of each sub-type, per column, as indexes 1..6 (0 ends a row).
struct DimPointRow {
    std::int8_t rotate[7];
    std::int8_t transform[7];
    std::int8_t rotateBy[7];
};
// Sub-types 0 to 6, then the row of any other value.
constexpr DimPointRow kDimPointRows[8] = {
    {{1, 2, 4}, {1, 2, 4}, {1, 2, 4, 6}},                    // 0 rotated
    {{1, 2, 4}, {1, 2, 4}, {1, 2, 4, 6}},                    // 1 aligned
    {{5, 6, 3, 1, 2, 4}, {3, 1, 2, 4}, {5, 3, 1, 2, 4, 6}},  // 2 angular, two lines
    {{3, 4}, {3, 4}, {3, 4, 6}},                             // 3 diameter
    {{3, 4}, {3, 4}, {3, 4, 6}},                             // 4 radius
    {{6, 3, 1, 2, 4}, {3, 1, 2, 4}, {3, 1, 2, 4, 6}},        // 5 angular, three points
    {{1, 2, 4}, {1, 2, 4}, {1, 2, 4, 6}},                    // 6 ordinate
    {{4}, {4}, {4, 6}},                                      // any other
};

const std::int8_t* RowOf(std::int16_t subtype, DimPointSet set) {
    // The sub-type can be negative or above 6, since its mask keeps the high byte; such values
    // take the last row instead of indexing outside the table.
    const DimPointRow& row = kDimPointRows[subtype >= 0 && subtype <= kDimOrdinate ? subtype : 7];
    switch (set) {
        case DimPointSet::kRotate:
            return row.rotate;
        case DimPointSet::kTransform:
            return row.transform;
        case DimPointSet::kRotateBy:
            return row.rotateBy;
    }
    return row.rotate;
}

// 1 when the angle lies in the window around zero.
int InZeroWindow(double angle) {
    // Shifting by half the window keeps tiny negative angles from wrapping to almost a full turn:
    // -1e-9 becomes 4e-9, below the width 1e-8, and counts as zero.
    return NormalizeAngle(angle + kDimAngleWindow) < kDimAngleTolerance;
}

// The midpoint direction of an angular dimension's arc plus a quarter turn (flag 0x80: a quarter turn minus
// the direction to the text point P6).
double AngularAngle(const Point3& vertex, std::int16_t subtype, std::int16_t word) {
    LegacyEntityRecord& r = EntityRecord();
    if (word & kDimFlagUserText)
        return NormalizeAngle(QuarterTurn - AngleOfLine2(vertex.Data(), r.TextMidpoint.Data()));
    double start = 0.0;
    double end = 0.0;
    if (subtype == kDimAngular2Line) {
        DimAngleSector(r.ArcPoint, vertex, r.P5, r.P6, r.P7, r.P8, &start, &end);
    } else {
        // Measuring leaves the record's legs in their order: the ordering works on copies.
        Point3 leg1 = r.P5;
        Point3 leg2 = r.P6;
        DimAngleLegsOrder(vertex, &leg1, &leg2, r.P8, &start, &end);
    }
    // An arc that passes through zero has its end below its start. From 350 to 20 degrees the end
    // becomes 380 and the mean 365, the true middle; without the added turn the mean would be 185,
    // on the opposite side.
    if (start > end) end += FullTurn;
    return NormalizeAngle((start + end) / 2.0 + QuarterTurn);
}

}  // namespace

std::int16_t DimSubtype() {
    // Masking drops bits 4 to 7, so a word of 0x46 gives sub-type 6 with its 0x40 flag removed.
    return static_cast<std::int16_t>(EntityRecord().DimensionFlags & kDimSubtypeMask);
}

DimWorkState& DimWork() {
    return Module().work;
}

std::int16_t& DimAngleFlipped() {
    return Module().flipped;
}

std::int16_t& DimMeasureDone() {
    return Module().measureDone;
}

double SignOf(double x) {
    // Zero counts as positive, so the result is never 0 and can be used as a factor.
    return x < 0.0 ? -1.0 : 1.0;
}

void AnglesSort(double* angles, int n) {
    if (angles == nullptr || n < 2) return;
    std::sort(angles, angles + n);
}

int Line2Intersect(const Line2* a, const Line2* b, Point3* out) {
    const double ab = a->a * b->b;
    const double ba = b->a * a->b;
    // The determinant is the divisor below, so nearly parallel lines leave here before the
    // division. For x - 2 = 0 and y - 3 = 0 it is 1 and the crossing comes out as (2, 3).
    if (NearlyEqualRel(ab, ba)) return 0;
    const double d = ab - ba;
    out->x = -(b->b * a->c - a->b * b->c) / d;
    out->y = (b->a * a->c - a->a * b->c) / d;
    out->z = InputSpaceSettings()->elevation;
    return 1;
}

// ---- Rotation ----

int DimRotationSet(double angle) {
    DimAnglesModule& m = Module();
    m.cosine = std::cos(angle);
    m.sine = std::sin(angle);
    m.negSine = -m.sine;
    return m.sine != 0.0 ? 1 : 0;
}

// Both coordinates are read before either is written, because the new y still needs the old x.
// With a quarter turn (1, 0) goes to (0, 1).
void DimRotateForward(double* x, double* y) {
    const DimAnglesModule& m = Module();
    const double px = *x;
    const double py = *y;
    *x = px * m.cosine + py * m.negSine;
    *y = py * m.cosine - px * m.negSine;
}

void DimRotateBack(double* x, double* y) {
    const DimAnglesModule& m = Module();
    const double px = *x;
    const double py = *y;
    *x = px * m.cosine + py * m.sine;
    *y = py * m.cosine - px * m.sine;
}

void DimRotatePointForward(Point3* p) {
    DimRotateForward(&p->x, &p->y);
}

void DimRotatePointBack(Point3* p) {
    DimRotateBack(&p->x, &p->y);
}

// ---- Definition points ----

int DimDefPointsOf(std::int16_t subtype, DimPointSet set, Point3** out) {
    const std::int8_t* row = RowOf(subtype, set);
    int n = 0;
    // Table rows have seven entries and at most six are used, so a 0 always ends them. The
    // caller's array needs room for six pointers.
    for (; n < 6 && row[n] != 0; ++n) out[n] = DefPoint(row[n]);
    return n;
}

// Uses its own cosine and sine and leaves the stored rotation alone, so a later
// DimDefPointsUnrotate still reverses the right angle.
void DimDefPointsRotateBy(double angle) {
    if (InZeroWindow(angle)) return;
    const double cs[2] = {std::cos(angle), std::sin(angle)};
    Point3* points[6];
    const int n = DimDefPointsOf(DimSubtype(), DimPointSet::kRotateBy, points);
    for (int i = 0; i < n; ++i) Rotate2DByCosSin(cs, points[i]->Data());
}

void DimDefPointsRotate() {
    if (!DimRotationSet(DimWork().lineAngle)) return;
    Point3* points[6];
    const int n = DimDefPointsOf(DimSubtype(), DimPointSet::kRotate, points);
    for (int i = 0; i < n; ++i) DimRotatePointForward(points[i]);
}

void DimDefPointsUnrotate() {
    // Tests the sine stored by the last DimRotationSet, not the current angle, so the points are
    // left alone exactly when DimDefPointsRotate skipped them. Another DimRotationSet in between
    // would break the pair.
    if (Module().sine == 0.0) return;
    Point3* points[6];
    const int n = DimDefPointsOf(DimSubtype(), DimPointSet::kRotate, points);
    for (int i = 0; i < n; ++i) DimRotatePointBack(points[i]);
}

// ---- The dimension angle ----

void DimAngleCompute() {
    DimAnglesModule& m = Module();
    m.flipped = 0;
    m.measureDone = 1;
    m.work.measuredValue = 0.0;
    LegacyEntityRecord& r = EntityRecord();
    const std::int16_t word = r.DimensionFlags;
    const std::int16_t subtype = DimSubtype();
    // A reference into the working state: each case writes the shared angle directly, and a
    // sub-type without a case folds the value already there.
    double& angle = m.work.lineAngle;
    switch (subtype) {
        case kDimRotated:
            angle = -(r.DimRotation + r.DimHorizontalDir);
            break;
        case kDimAligned:
            // The sign is negative because the rotation must bring the line onto the x axis:
            // points (0, 0) and (1, 1) give -45 degrees, which turns the second one to (1.414, 0).
            angle = -AngleOfLine2(r.P5.Data(), r.P6.Data());
            break;
        case kDimDiameter:
        case kDimRadius:
            angle = -AngleOfLine2(r.P7.Data(), r.P8.Data());
            break;
        case kDimOrdinate:
            angle = (word & kDimFlagOrdinateX) ? QuarterTurn : 0.0;
            break;
        case kDimAngular2Line: {
            Line2 first;
            Line2 second;
            Line2FromPoints(r.P5.Data(), r.P6.Data(), &first);
            Line2FromPoints(r.P7.Data(), r.P8.Data(), &second);
            Point3 vertex;
            // With parallel lines the break leaves only the switch, so the zero angle still goes
            // through the fold.
            if (!Line2Intersect(&first, &second, &vertex)) {
                angle = 0.0;
                break;
            }
            // Replaces the current elevation, which Line2Intersect put in z, by the height of the
            // dimension's own arc point.
            vertex.z = r.ArcPoint.z;
            angle = AngularAngle(vertex, subtype, word);
            break;
        }
        case kDimAngular3Point:
            angle = AngularAngle(r.P7, subtype, word);
            break;
        default:
            break;
    }
    DimAngleFold();
}

void DimAngleFold() {
    DimAnglesModule& m = Module();
    m.flipped = 0;
    double& a = m.work.lineAngle;
    if (InZeroWindow(a)) {
        a = 0.0;
        return;
    }
    // Catches angles a rounding error away from either vertical, so that they all become the same
    // upward quarter turn and do not jump between 90 and -90 degrees.
    if (NormalizeAngle(a - kDimQuarterWindowUp) < kDimAngleTolerance ||
        NormalizeAngle(a + kDimQuarterWindowDown) < kDimAngleTolerance) {
        a = QuarterTurn;
        return;
    }
    // Measured from -90 degrees, the readable half is 0 to 180. An angle of 120 gives t = 210,
    // which folds to 210 - 270 = -60; -30 gives t = 60 and stays -30.
    const double t = NormalizeAngle(a + QuarterTurn);
    const double folded = t > HalfTurn ? t - (HalfTurn + QuarterTurn) : t - QuarterTurn;
    // Compares modulo a full turn, so 330 folded to -30 is no flip, while 120 folded to -60
    // differs by a half turn and sets the flag.
    if (NormalizeAngle(folded - a + kDimAngleWindow) >= kDimAngleTolerance) m.flipped = 1;
    a = folded;
}

// ---- The dimension transform ----

void DimStoreNormal(const Point3& normal) {
    // Only keeps the normal; the transform in use does not change until the next
    // DimTransformSetup.
    Module().normal = normal;
}

void DimTransformSetup(int toPlane) {
    DimAnglesModule& m = Module();
    const Vector3 n(m.normal.x, m.normal.y, m.normal.z);
    if (toPlane) {
        TransformToNormal(&m.transform, &n);
    } else {
        TransformFromNormal(&m.transform, &n);
    }
    m.transformReady = 1;
}

void DimTransformPoint(Point3* p) {
    DimAnglesModule& m = Module();
    if (!m.transformReady) {
        TransformSetIdentity(&m.transform);
        m.transformReady = 1;
    }
    TransformPoint(p, p, &m.transform, 1);
}

void DimTransformDefPoints(int toPlane) {
    DimTransformSetup(toPlane);
    Point3* points[6];
    const int n = DimDefPointsOf(DimSubtype(), DimPointSet::kTransform, points);
    for (int i = 0; i < n; ++i) DimTransformPoint(points[i]);
}

// ---- Undo ----

void DimSaveStateForUndo() {
    DimWorkState* state = &Module().work;
    std::uint16_t region = 0;
    std::uint16_t offset = 0;
    // The change record needs an address the undo log can encode, so the state's memory is
    // registered first when it is not yet known. The flipped flag, rotation and transform lie
    // outside these bytes and are not recorded.
    if (!UndoAddressEncode(state, kDimWorkStateUndoBytes, &region, &offset))
        UndoRegionRegister(state, kDimWorkStateUndoBytes);
    UndoRecordChange(0, state, static_cast<int>(kDimWorkStateUndoBytes), 1, "dimension state");
    UcsRecord* ucs = DisplayUcsRecord();
    DisplayUndoRecordChange(0, &ucs->lastPoint, static_cast<int>(sizeof ucs->lastPoint), 1);
}

}  // namespace drafter
