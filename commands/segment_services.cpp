// Segment services of the command layer that the entity classes use.
#include "commands/segment_services.h"

#include <algorithm>
#include <cmath>

#include "entities/geometry_helpers.h"
#include "geometry/tolerance.h"

namespace drafter {

// Supplies the entity layer with a line meeting test and a tolerant box test, both handed over by
// SegmentServicesInstall. The meeting test solves for the nearest points of the two lines,
// compares their gap with a tolerance that grows with the coordinates, and answers their midpoint.
// The outputs are written only on success, so outPoint keeps its old value after a 0.
int SegmentsIntersect3D(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3,
                        int segmentFlag, Point3* outPoint) {
    const Vector3 d1 = Point3Sub(p1, p0);
    const Vector3 d2 = Point3Sub(p3, p2);
    const Vector3 r = Point3Sub(p0, p2);
    const double a = Vector3Dot(d1, d1);
    const double e = Vector3Dot(d2, d2);
    if (a <= GeomTolerance * GeomTolerance || e <= GeomTolerance * GeomTolerance) return 0;
    const double b = Vector3Dot(d1, d2);
    const double c = Vector3Dot(d1, r);
    const double f = Vector3Dot(d2, r);
    // Equals a * e times the squared sine of the angle between the lines, so the test below does
    // not depend on their lengths.
    const double denom = a * e - b * b;
    // Parallel (the sine of the angle between the lines below the geometric tolerance).
    if (denom <= GeomTolerance * GeomTolerance * a * e) return 0;
    const double s = (b * f - c * e) / denom;
    const double t = (a * f - b * c) / denom;
    const Point3 q1 = Point3Add(p0, Vector3Scaled(d1, s));
    const Point3 q2 = Point3Add(p2, Vector3Scaled(d2, t));
    double largest = 0.0;
    for (const Point3* p : {&p0, &p1, &p2, &p3}) {
        largest = std::max({largest, std::fabs(p->x), std::fabs(p->y), std::fabs(p->z)});
    }
    // With a largest coordinate of 1e6 the relative part is 1e6 * 1e-10 = 1e-4.
    const double tol = std::max(largest * kSegmentsMeetRelFactor, GeomTolerance);
    if (Point3DistanceTo(q1, q2) > tol) return 0;
    if (segmentFlag) {
        // The parameters run 0 to 1 whatever the length, so the distance tolerance is divided by
        // each segment's length.
        const double slack1 = tol / std::sqrt(a);
        const double slack2 = tol / std::sqrt(e);
        if (s < -slack1 || s > 1.0 + slack1 || t < -slack2 || t > 1.0 + slack2) return 0;
    }
    *outPoint = Point3((q1.x + q2.x) * 0.5, (q1.y + q2.y) * 0.5, (q1.z + q2.z) * 0.5);
    return 1;
}

int SegmentPointInBoxTol(const Point3& point, const Point3& a, const Point3& b, double tolerance) {
    const double* p = point.Data();
    const double* lo = a.Data();
    const double* hi = b.Data();
    for (int i = 0; i < 3; ++i) {
        // The min and max let the two corners come in either order on each axis.
        if (p[i] < std::min(lo[i], hi[i]) - tolerance || p[i] > std::max(lo[i], hi[i]) + tolerance) return 0;
    }
    return 1;
}

void SegmentServicesInstall() {
    EntitySegmentServicesSet(&SegmentsIntersect3D, &SegmentPointInBoxTol);
}

}  // namespace drafter
