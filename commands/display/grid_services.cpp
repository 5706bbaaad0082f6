// Grid and cursor services of the command layer (grid_services.h).
#include "commands/display/grid_services.h"

#include <algorithm>
#include <cmath>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/tables/header_vars.h"
#include "display/display_services.h"
#include "display/grid.h"
#include "display/viewport.h"
#include "geometry/scalar_math.h"
#include "geometry/view_services.h"
#include "input/pointer_request.h"

namespace drafter {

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

namespace {

// The slope of the slanted isometric axes (30 degrees).
const double kIsoSlope = std::tan(kGridIsoAngle);

struct Frame2 {
    double x, y;
};

// A plane point into the snap frame (the snap base and rotation) and back.
Frame2 IntoSnapFrame(const Viewport* v, const Point3& p) {
    const double c = Cosine(v->snapAngle), s = Sine(v->snapAngle);
    const double dx = p.x - v->snapBaseX, dy = p.y - v->snapBaseY;
    return Frame2{dx * c + dy * s, -dx * s + dy * c};
}
Point3 OutOfSnapFrame(const Viewport* v, const Frame2& f, double z) {
    const double c = Cosine(v->snapAngle), s = Sine(v->snapAngle);
    return Point3(v->snapBaseX + f.x * c - f.y * s, v->snapBaseY + f.x * s + f.y * c, z);
}

// Where the line through a with slope sa meets the line through b with slope sb (the slopes differ).
Frame2 Meet(const Frame2& a, double sa, const Frame2& b, double sb) {
    const double x = (b.y - a.y + sa * a.x - sb * b.x) / (sa - sb);
    return Frame2{x, a.y + sa * (x - a.x)};
}

// The ortho constraint against the base in the snap frame: the nearer of the horizontal and vertical line
// through the base (a tie takes the vertical), or of the isometric axes of the current plane.
Frame2 Constrained(const Viewport* v, const Frame2& base, const Frame2& cursor) {
    if (v->snapStyle != kSnapStyleIsometric) {
        const double dx = cursor.x - base.x, dy = cursor.y - base.y;
        return std::fabs(dx) > std::fabs(dy) ? Frame2{cursor.x, base.y} : Frame2{base.x, cursor.y};
    }
    if (v->isoPlane == 1) {
        // Top: the two slanted axes.
        const Frame2 a = Meet(base, kIsoSlope, cursor, -kIsoSlope);
        const Frame2 b = Meet(base, -kIsoSlope, cursor, kIsoSlope);
        const auto off = [&](const Frame2& p) {
            return std::max(std::fabs(p.x - cursor.x), std::fabs(p.y - cursor.y));
        };
        return off(b) < off(a) ? b : a;
    }
    // Left (0) and right (2): the vertical and the plane's slanted axis.
    const double slope = v->isoPlane == 0 ? -kIsoSlope : kIsoSlope;
    const Frame2 a{base.x, cursor.y + slope * (base.x - cursor.x)};
    const Frame2 b{cursor.x, base.y + slope * (cursor.x - base.x)};
    const double offA = std::max(std::fabs(a.y - cursor.y), std::fabs(base.x - cursor.x));
    return std::fabs(b.y - cursor.y) < offA ? b : a;
}

// Ortho applies while the drawing's ortho flag is on and the point being read has a base point it is drawn
// from (a rubber-band line or vector).
int OrthoOnForPoint() {
    const DatabaseImpl* database = DatabaseImplOf(CurrentDatabaseWrapper());
    std::int32_t ortho = 0;
    if (!database ||
        HeaderVarsGetInt(database->HeaderVariables(), kHeaderPosOrthogonal, &ortho) != kStatusOk || !ortho)
        return 0;
    const PointerRequestState& request = InputPointerRequest();
    return request.wanted && (request.band == kRubberBandLine || request.band == kRubberBandVector) ? 1 : 0;
}

}  // namespace

int OrthoConstrainPoint(const Point3* base, const Point3* point, Point3* out) {
    const Viewport* v = CurrentViewport;
    if (!v || (CurrentViewportGeometry()->viewFlags & kViewPerspective)) {
        *out = *point;
        return 0;
    }
    const Frame2 f = Constrained(v, IntoSnapFrame(v, *base), IntoSnapFrame(v, *point));
    *out = OutOfSnapFrame(v, f, base->z);
    return 1;
}

void GridCommandServicesInstall() {
    DisplayServices services = DisplayServicesGet();
    services.pointListRotate = &PointListRotateAboutBase;
    services.orthoOn = &OrthoOnForPoint;
    services.orthoStep = &OrthoConstrainPoint;
    DisplayServicesSet(services);
}

}  // namespace drafter
