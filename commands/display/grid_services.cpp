// Grid and cursor services of the command layer (grid_services.h).
#include "commands/display/grid_services.h"

#include "display/display_services.h"
#include "geometry/scalar_math.h"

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

int OrthoConstrainPoint(const Point3*, const Point3* point, Point3* out) {
    *out = *point;
    return 0;
}

void GridCommandServicesInstall() {
    DisplayServices services = DisplayServicesGet();
    services.pointListRotate = &PointListRotateAboutBase;
    services.orthoStep = &OrthoConstrainPoint;
    DisplayServicesSet(services);
}

}  // namespace drafter
