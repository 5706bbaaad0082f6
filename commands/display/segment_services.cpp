// Segment services of the command layer that the entity classes use.
#include "commands/display/segment_services.h"

#include <algorithm>
#include <cmath>

#include "entities/geometry_helpers.h"
#include "geometry/tolerance.h"

namespace drafter {

// Finds where two lines or segments meet in space and tests whether a point lies in a
// tolerance-grown box. The array form of SegmentsIntersect3D does the geometry, and the four-point
// form only packs its arguments for it. In bounded mode the result is also checked with
// SegmentPointInBoxTol. SegmentServicesInstall hands the services to the entity layer and has to
// run before that layer uses its hooks.
double Hypot(double a, double b) {
    return std::sqrt(a * a + b * b);
}

// Writes out only when answering 1; on 0 the caller's point stays as it was.
int SegmentsIntersect3D(const Point3 points[4], int bounded, Point3* out) {
    const Point3& p0 = points[0];
    const Point3& p1 = points[1];
    const Point3& p2 = points[2];
    const Point3& p3 = points[3];
    double largest = 0.0;
    for (int i = 0; i < 4; ++i) {
        largest = std::max({largest, std::fabs(points[i].x), std::fabs(points[i].y), std::fabs(points[i].z)});
    }
    // The tolerance grows with the coordinates: a largest value of 1e6 gives 1e-4, unless
    // GeomTolerance is larger.
    const double t = std::max(largest * kSegmentsMeetRelFactor, GeomTolerance);
    const Vector3 u = Point3Sub(p1, p0);
    const Vector3 v = Point3Sub(p3, p2);
    const double lu = Vector3Length(u);
    const double lv = Vector3Length(v);
    const bool shortU = lu < t;
    const bool shortV = lv < t;
    const Vector3 n = Vector3Cross(u, v);
    const double ln = Vector3Length(n);
    // This test also keeps a vanishing ln out of the divisions further down.
    if (shortU || shortV || ln < lu * lv * kSegmentsParallelFactor) {
        // Equal flags mean two points or two parallel lines; even overlapping collinear segments
        // answer 0.
        if (shortU == shortV) return 0;
        // One of them is a point: it must lie on the other line.
        const Point3& point = shortU ? p0 : p2;
        const Point3& q = shortU ? p2 : p0;
        const Point3& qEnd = shortU ? p3 : p1;
        const Vector3 d = shortU ? v : u;
        const double* pd = d.Data();
        const double* pp = point.Data();
        const double* pq = q.Data();
        double s = 0.0;
        for (int i = 0; i < 3; ++i) {
            // Dividing only by a component above t keeps s stable; one such axis is enough, as the
            // next loop checks all three.
            if (std::fabs(pd[i]) > t) {
                s = (pp[i] - pq[i]) / pd[i];
                break;
            }
        }
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(pq[i] + s * pd[i] - pp[i]) > t) return 0;
        }
        if (bounded && !SegmentPointInBoxTol(point, q, qEnd, t)) return 0;
        *out = point;
        return 1;
    }
    // Skew: the distance between the lines along their common normal.
    const Vector3 w = Point3Sub(p2, p0);
    if (std::fabs(Vector3Dot(w, n)) / ln > t) return 0;
    // The parameter on the first line of the meeting point: (w x v) . n / |n|^2.
    const double s = Vector3Dot(Vector3Cross(w, v), n) / (ln * ln);
    // For (0,0,0)-(4,0,0) and (1,-1,0)-(1,1,0), n is (0,0,8) and s is 16 / 64 = 0.25, so the point
    // is (1,0,0).
    const Point3 at = Point3Add(p0, Vector3Scaled(u, s));
    // The point already lies on both lines within t, so a box test is enough to tell whether it
    // falls between the ends.
    if (bounded && (!SegmentPointInBoxTol(at, p0, p1, t) || !SegmentPointInBoxTol(at, p2, p3, t))) return 0;
    *out = at;
    return 1;
}

int SegmentsIntersect3D(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3,
                        int segmentFlag, Point3* outPoint) {
    const Point3 points[4] = {p0, p1, p2, p3};
    return SegmentsIntersect3D(points, segmentFlag, outPoint);
}

int SegmentPointInBoxTol(const Point3& point, const Point3& a, const Point3& b, double tolerance) {
    const double* p = point.Data();
    const double* lo = a.Data();
    const double* hi = b.Data();
    for (int i = 0; i < 3; ++i) {
        if (p[i] < std::min(lo[i], hi[i]) - tolerance || p[i] > std::max(lo[i], hi[i]) + tolerance) return 0;
    }
    return 1;
}

void SegmentServicesInstall() {
    // The name is overloaded; the hook's parameter type selects which form is stored.
    EntitySegmentServicesSet(&SegmentsIntersect3D, &SegmentPointInBoxTol);
}

}  // namespace drafter
