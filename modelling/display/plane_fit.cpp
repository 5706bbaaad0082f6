// Plane fits through points.
#include "modelling/display/plane_fit.h"

#include <cmath>

namespace drafter {
namespace plane_fit_detail {

// An axis other than 0 or 1 reads z.
double Coord(const Point3& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// a before b along axis, ties broken by the other coordinates in order.
bool Below(const Point3& a, const Point3& b, int axis) {
    // Most comparisons are settled by the axis itself.
    const double ca = Coord(a, axis), cb = Coord(b, axis);
    if (ca != cb) return ca < cb;
    // The remaining axes follow cyclically: for axis 2, x is compared first and then y.
    for (int k = 1; k < 3; ++k) {
        const int c = (axis + k) % 3;
        if (Coord(a, c) != Coord(b, c)) return Coord(a, c) < Coord(b, c);
    }
    // Equal points are not below each other, so among duplicates the scan in PlaneFitPoints keeps
    // the first index.
    return false;
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Needs a nonzero length, as it divides by it; PlaneFitPoints compares the squared length with t *
// t before each call.
Vector3 Unit(const Vector3& v) {
    const double length = std::sqrt(Dot(v, v));
    return Vector3(v.x / length, v.y / length, v.z / length);
}

}  // namespace plane_fit_detail

namespace pfd = plane_fit_detail;

int PlaneFitPoints(int count, const Point3* points, Point3* base, Vector3* normal) {
    if (count < 3) return kPlaneFitCollinear;
    const double t = kPlaneFitTolerance;
    int low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    // Point 0 already seeds both extremes of each axis.
    for (int i = 1; i < count; ++i) {
        const Point3& p = points[i];
        for (int axis = 0; axis < 3; ++axis) {
            // The axis coordinate settles all but ties; Below breaks them.
            const double c = pfd::Coord(p, axis);
            const double l = pfd::Coord(points[low[axis]], axis), h = pfd::Coord(points[high[axis]], axis);
            if (c < l || (c == l && pfd::Below(p, points[low[axis]], axis))) low[axis] = i;
            if (c > h || (c == h && pfd::Below(points[high[axis]], p, axis))) high[axis] = i;
        }
    }
    double extent[3];
    for (int axis = 0; axis < 3; ++axis)
        extent[axis] = pfd::Coord(points[high[axis]], axis) - pfd::Coord(points[low[axis]], axis);
    // The longest extent; on ties z before y before x.
    int longest = 2;
    if (extent[1] > extent[longest]) longest = 1;
    if (extent[0] > extent[longest]) longest = 0;
    *base = points[high[longest]];
    const Vector3 axisVector = points[low[longest]] - *base;
    Vector3 best;
    double bestLength = -1.0;
    for (int i = 0; i < count; ++i) {
        // The cross product's length is the axis length times the point's distance from the axis.
        // The axis is the same for all points, so the largest product marks the farthest point.
        // With base (4,0,0), low end (0,0,0) and point (1,3,0), c is (0,0,-12) and length is 144,
        // the square of 4 * 3.
        const Vector3 c = pfd::Cross(axisVector, points[i] - *base);
        const double length = pfd::Dot(c, c);
        if (length > bestLength) {
            bestLength = length;
            best = c;
        }
    }
    if (bestLength <= t * t) {
        Vector3 e(0, 0, 1);
        // e must not run along the line, or the cross product would vanish. A line along z takes x
        // here, which gives the normal (0,-1,0).
        if (longest == 2) e = extent[1] >= extent[0] ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        // When all points coincide, c is zero and e itself becomes the normal.
        const Vector3 c = pfd::Cross(axisVector, e);
        *normal = pfd::Dot(c, c) <= t * t ? e : pfd::Unit(c);
        return kPlaneFitCollinear;
    }
    *normal = pfd::Unit(best);
    // The normal has unit length, so each dot product is a signed distance from the plane.
    for (int i = 0; i < count; ++i)
        if (std::fabs(pfd::Dot(points[i] - *base, *normal)) > t) return kPlaneFitOffPlane;
    return kPlaneFitPlanar;
}

int PlaneFitPointArray(const Point3Array& points, Point3* base, Vector3* normal) {
    return PlaneFitPoints(points.Count(), points.Data(), base, normal);
}

// Coincident points count as collinear too.
int PlaneFitThree(const Point3& a, const Point3& b, const Point3& c) {
    const Point3 points[3] = {a, b, c};
    Point3 base;
    Vector3 normal;
    return PlaneFitPoints(3, points, &base, &normal) == kPlaneFitCollinear ? 1 : 0;
}

}  // namespace drafter
