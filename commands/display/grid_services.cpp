// Grid and cursor services of the command layer (grid_services.h).
#include "commands/display/grid_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/common/entity_prep.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/tables/header_vars.h"
#include "display/display_services.h"
#include "display/grid.h"
#include "display/viewport.h"
#include "editing/undo_log.h"
#include "foundation/message_file.h"
#include "geometry/scalar_math.h"
#include "geometry/view_services.h"
#include "input/point_input.h"
#include "input/pointer_request.h"
#include "input/value_readers.h"

namespace drafter {

// Constrains the cursor point while a command reads it, and rotates point lists about a base. One
// shared step constraint is set by the StepConstraint functions and applied by the point adjuster;
// ortho instead depends on the header's setting and the current viewport's snap frame. Whatever
// changes the constraint or the ortho setting records the memory for undo before writing to it.
// The install routine puts the adjuster, the ortho pair and the rotation into the display
// services. The rotation may work in place, since both offsets are read before either result is
// written.
void PointListRotateAboutBase(const double* points, double* out, int count, double baseX, double baseY,
                              double angle) {
    const double c = Cosine(angle);
    const double s = Sine(angle);
    for (int i = 0; i < count; ++i) {
        const double dx = points[2 * i] - baseX;
        const double dy = points[2 * i + 1] - baseY;
        out[2 * i] = baseX + dx * c - dy * s;
        out[2 * i + 1] = baseY + dx * s + dy * c;
    }
}

namespace grid_services_detail {

// Isometric axis slopes: the axes of isometric drawing lie at 30 and 150 degrees.
constexpr double kIsoSlope = 0.57735026918962576451;  // tan 30 degrees

// The mode decides which of the fields count. A setter leaves the fields of the other modes as
// they were, so they must not be read without checking the mode.
StepConstraint g_step{};

// Into and out of the snap frame (rotation about the snap base by minus the snap angle).
Point3 ToSnap(const Viewport* v, const Point3& p) {
    // With the base at the origin and a snap angle of 90 degrees, (0, 5) becomes (5, 0). The z
    // value passes through unchanged.
    const double c = Cosine(-v->snapAngle), s = Sine(-v->snapAngle);
    const double dx = p.x - v->snapBaseX, dy = p.y - v->snapBaseY;
    return Point3(dx * c - dy * s, dx * s + dy * c, p.z);
}
// The exact reverse of ToSnap: turn by the positive angle first, then add the base, so (5, 0) goes
// back to (0, 5).
Point3 FromSnap(const Viewport* v, const Point3& p) {
    const double c = Cosine(v->snapAngle), s = Sine(v->snapAngle);
    return Point3(v->snapBaseX + p.x * c - p.y * s, v->snapBaseY + p.x * s + p.y * c, p.z);
}

// Where the line through p with slope a meets the line through q with slope b.
Point3 Meet(const Point3& p, double a, const Point3& q, double b) {
    // Equates the two line equations and solves for x. The slopes must differ, or this divides by
    // zero; the callers pass the isometric slope with opposite signs. Lines through (0, 0) with
    // slope 1 and (2, 0) with slope -1 meet at (1, 1).
    const double x = (q.y - p.y + a * p.x - b * q.x) / (a - b);
    return Point3(x, p.y + a * (x - p.x), 0);
}

void StepRecordForUndo() {
    std::uint16_t region = 0, offset = 0;
    // The region is registered only when the address cannot be encoded yet; the encoded values
    // themselves are not used. Callers must run this before they touch the constraint, while the
    // old bytes are still in place.
    if (!UndoAddressEncode(&g_step, sizeof g_step, &region, &offset)) UndoRegionRegister(&g_step, sizeof g_step);
    UndoRecordChange(0, &g_step, static_cast<int>(sizeof g_step), 1, "StepConstraint");
}

// The step constraint on the cursor point (the first point adjuster) → 1 when it took the point over.
int StepAdjust(Point3* point) {
    const StepConstraint& c = g_step;
    if (c.mode == kStepModeGrid && c.stepLength > 0.0) {
        // The distance along the unit plan direction, negative behind the base. With base (0, 0),
        // direction (1, 0) and step 10, the point (27, 4) has t = 27, rounds to 30 and lands on
        // (30, 0): the sideways offset is lost.
        const double t = (point->x - c.base.x) * c.direction.x + (point->y - c.base.y) * c.direction.y;
        const double steps = std::round(t / c.stepLength) * c.stepLength;
        *point = Point3(c.base.x + steps * c.direction.x, c.base.y + steps * c.direction.y, point->z);
        return 1;
    }
    if (c.mode == kStepModeAngle && c.angleStep != 0.0) {
        const double dx = point->x - c.base.x, dy = point->y - c.base.y;
        const double r = std::hypot(dx, dy);
        // Only the direction is rounded, in radians from the x axis; the distance r is kept. With
        // a step of 45 degrees, a point at 50 degrees moves to 45.
        const double a = std::round(std::atan2(dy, dx) / c.angleStep) * c.angleStep;
        *point = Point3(c.base.x + r * std::cos(a), c.base.y + r * std::sin(a), point->z);
        return 1;
    }
    if (c.mode == kStepModeDistance && c.distanceStep > 0.0) {
        const double dx = point->x - c.base.x, dy = point->y - c.base.y;
        const double r = std::hypot(dx, dy);
        // At the base there is no direction to scale, and r would be a zero divisor below. The
        // point stays where it is but counts as taken over.
        if (r == 0.0) return 1;
        // A factor on the offset: for offset (6, 8) and step 3, r = 10 rounds to 9, k is 0.9 and
        // the offset becomes (5.4, 7.2). A point nearer than half a step falls onto the base.
        const double k = std::round(r / c.distanceStep) * c.distanceStep / r;
        *point = Point3(c.base.x + k * dx, c.base.y + k * dy, point->z);
        return 1;
    }
    return 0;
}

int OrthoSettingOn() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy && copy->values[kHeaderPosOrthogonal] != 0 ? 1 : 0;
}

// Ortho applies while the drawing's ortho setting is on and the point being read has a base point it is
// drawn from (a rubber-band line or vector).
int OrthoOnForPoint() {
    if (!OrthoSettingOn()) return 0;
    const PointerRequestState& request = InputPointerRequest();
    return request.wanted && (request.band == kRubberBandLine || request.band == kRubberBandVector) ? 1 : 0;
}

}  // namespace grid_services_detail

namespace gsd = grid_services_detail;

int OrthoConstrainPoint(const Point3* base, const Point3* point, Point3* out) {
    const Viewport* v = CurrentViewport;
    // With no viewport or in perspective the point is handed back unconstrained, and 0 tells the
    // caller so.
    if (!v || (v->viewMode & kViewModePerspective)) {
        *out = *point;
        return 0;
    }
    const Point3 b = gsd::ToSnap(v, *base), c = gsd::ToSnap(v, *point);
    Point3 r;
    if (v->snapStyle != kSnapStyleIsometric) {
        const double dx = c.x - b.x, dy = c.y - b.y;
        // The larger displacement wins: dx = 3, dy = 7 keeps the base's x. Equal displacements
        // also keep the base's x, because the comparison is strict.
        r = std::fabs(dx) > std::fabs(dy) ? Point3(c.x, b.y, 0) : Point3(b.x, c.y, 0);
    } else if (v->isoPlane == 1) {
        // In this plane both axes slope, so each candidate lies on one axis through the base,
        // reached from the cursor parallel to the other axis. The nearer one by the larger
        // coordinate difference is taken, the first on a tie.
        const Point3 a = gsd::Meet(b, gsd::kIsoSlope, c, -gsd::kIsoSlope);
        const Point3 bb = gsd::Meet(b, -gsd::kIsoSlope, c, gsd::kIsoSlope);
        const double da = std::fmax(std::fabs(a.x - c.x), std::fabs(a.y - c.y));
        const double db = std::fmax(std::fabs(bb.x - c.x), std::fabs(bb.y - c.y));
        r = db < da ? bb : a;
    } else {
        // In the other planes one axis is vertical. The first candidate lies on the vertical
        // through the base, the second on the sloping axis at the cursor's x. For base (0, 0),
        // cursor (10, -5) and plane 0, they are about (0, 0.77) and (10, -5.77), and the second is
        // nearer.
        const double slope = v->isoPlane == 0 ? -gsd::kIsoSlope : gsd::kIsoSlope;
        const Point3 a(b.x, c.y + slope * (b.x - c.x), 0);
        const Point3 bb(c.x, b.y + slope * (c.x - b.x), 0);
        r = std::fabs(bb.y - c.y) < std::fmax(std::fabs(a.y - c.y), std::fabs(b.x - c.x)) ? bb : a;
    }
    // The candidates were built with z = 0, so the base's elevation is put back.
    r.z = base->z;
    *out = gsd::FromSnap(v, r);
    out->z = base->z;
    return 1;
}

const StepConstraint& StepConstraintGet() {
    return gsd::g_step;
}

int StepConstraintOff() {
    std::uint16_t region = 0, offset = 0;
    // The whole constraint is registered although only the mode is recorded, so the region also
    // covers later records of the full structure.
    if (!UndoAddressEncode(&gsd::g_step, sizeof gsd::g_step, &region, &offset))
        UndoRegionRegister(&gsd::g_step, sizeof gsd::g_step);
    UndoRecordChange(0, &gsd::g_step.mode, static_cast<int>(sizeof gsd::g_step.mode), 1, "StepConstraintOff");
    // The base and step values remain; only the mode stops StepAdjust from using them.
    gsd::g_step.mode = kStepModeOff;
    return 0;
}

int StepConstraintGrid(const Point3* first, const Point3* second) {
    gsd::StepRecordForUndo();
    const double dx = second->x - first->x, dy = second->y - first->y, dz = second->z - first->z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Coincident points give no direction. The constraint in force is left unchanged, though the
    // undo record has already been made.
    if (length == 0.0) return -1;
    StepConstraint& c = gsd::g_step;
    c.base = *first;
    c.direction = Vector3(dx / length, dy / length, dz / length);
    // Must be taken before the direction is flattened below: from (0, 0, 0) to (3, 4, 12) it is
    // (3, -4, 12) / 13, while the step length becomes 5 and the direction (0.6, 0.8, 0).
    c.rotation = Vector3(c.direction.x, -c.direction.y, c.direction.z);
    c.stepLength = std::hypot(dx, dy);
    // Along the direction in plan: the unit plan direction.
    if (c.stepLength > 0.0) c.direction = Vector3(dx / c.stepLength, dy / c.stepLength, 0.0);
    c.mode = kStepModeGrid;
    return 0;
}

int StepConstraintAngle(const Point3* point, double angle) {
    gsd::StepRecordForUndo();
    gsd::g_step.base = *point;
    // An angle above the limit is reduced once, not repeatedly. A result of 0 makes StepAdjust
    // leave points alone.
    gsd::g_step.angleStep = angle > kStepAngleLimit ? angle - kStepAngleReduction : angle;
    gsd::g_step.mode = kStepModeAngle;
    return 0;
}

int StepConstraintDistance(const Point3* point, double distance) {
    gsd::StepRecordForUndo();
    gsd::g_step.base = *point;
    // Stored unchecked; StepAdjust ignores a distance that is not positive.
    gsd::g_step.distanceStep = distance;
    gsd::g_step.mode = kStepModeDistance;
    return 0;
}

int OrthoCommand() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!copy) return 0;
    char prompt[120];
    std::snprintf(prompt, sizeof prompt, "%s <%s>", MsgTextOr(311, 20, "Ortho mode ON or OFF"),
                  gsd::OrthoSettingOn() ? MsgTextOr(311, 21, "ON") : MsgTextOr(311, 22, "OFF"));
    InputRequest q{};
    q.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    q.keywords = MsgTextOr(311, 23, "ON OFF");
    q.prompt = PromptTextFormat(prompt, nullptr);
    const int option = InputGetOption(&q);
    // Options 1 and 2 follow the order of the keywords, on then off. Any other result goes back to
    // the caller with the setting untouched.
    if (option != 1 && option != 2) return option;
    HeaderLegacyCopy* writable = HeaderLegacyHooksGet().copy;
    std::int32_t* value = &writable->values[kHeaderPosOrthogonal];
    std::uint16_t region = 0, offset = 0;
    // Registers the full array of header values, so that one registration covers each element.
    if (!UndoAddressEncode(value, sizeof *value, &region, &offset))
        UndoRegionRegister(writable->values, sizeof writable->values);
    UndoRecordChange(0, value, static_cast<int>(sizeof *value), 1, "OrthoCommand");
    *value = option == 1 ? 1 : 0;
    return 0;
}

void GridCommandServicesInstall() {
    // Starts from the services already set, so that storing the record back replaces just the four
    // assigned here.
    DisplayServices services = DisplayServicesGet();
    services.pointListRotate = &PointListRotateAboutBase;
    services.orthoOn = &gsd::OrthoOnForPoint;
    services.orthoStep = &OrthoConstrainPoint;
    services.pointAdjuster1 = &gsd::StepAdjust;
    DisplayServicesSet(services);
}

}  // namespace drafter
