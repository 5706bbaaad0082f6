// The leader as a curve: curve queries over its path, snap and edit points, intersections, transformation.
//
// A straight path is the polyline of the vertices: parameter i at vertex i, i + f the fraction f along
// segment i, lengths measured along the polyline from vertex 0. A spline path hands each query to a
// temporary fitted spline (LeaderFitSpline), deleted afterwards; without a spline maker such a query
// answers 1 (not available).
#include <cmath>

#include "database/api/api_curve.h"
#include "database/api/api_impl_interfaces.h"
#include "database/entity/entity_impl.h"
#include "database/core/object_factory.h"
#include "entities/geometry_helpers.h"
#include "entities/leader.h"
#include "foundation/status.h"
#include "geometry/line_plane.h"
#include "geometry/matrix.h"
#include "geometry/tolerance.h"

namespace drafter {

namespace leader_curve_detail {

// Runs op on the implementation of the leader's fitted spline and deletes the spline: the op's answer, or
// 1 when no spline can be made.
template <class Op>
int OnSpline(ApiSpline* spline, Op op) {
    // Takes over the spline in every case: the caller must not use or delete it afterwards. A null
    // spline is accepted, so PathSpline() can be passed in without a check.
    if (!spline) return kStatusNotAvailable;
    // The implementation is reached through its curve interface, so op can call curve queries
    // only.
    auto* curve = static_cast<CurveImplInterface*>(ObjectImpl(spline));
    // op runs while the spline still exists and must put its results into the caller's own
    // variables, since nothing may point into the spline once it is deleted below.
    const int status = curve ? op(curve) : kStatusNotAvailable;
    delete spline;
    return status;
}

}  // namespace leader_curve_detail

using leader_curve_detail::OnSpline;

// Precondition: i runs from 0 to the vertex count minus 2. There is no check here, so callers
// bound their loops by i + 1 < n.
double EntityLeaderImpl::SegmentLength(int i) const {
    return Point3DistanceTo(Point3ArrayGet(&vertices_, i), Point3ArrayGet(&vertices_, i + 1));
}

// ---- Path helpers -----------------------------------------------------------------------------------------

int EntityLeaderImpl::LeaderNearestOnPath(int* outSegment, Point3* outPoint, const Point3Array& points,
                                          const Point3& point) {
    // Works on the points handed in, not on vertices_, so that GetSnapPoints can search the output
    // vertices and the curve queries the bare path.
    const std::int32_t n = Point3ArrayCount(&points);
    if (n < 2) return kLeaderStatusNoMatch;
    double best = 0.0;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        Point3 q;
        Segment3NearestToPoint(Segment3Init(Point3ArrayGet(&points, i), Point3ArrayGet(&points, i + 1)), &q,
                               point);
        const double d = Point3DistanceTo(q, point);
        // The first segment is taken unconditionally, which guarantees that both outputs are set
        // whenever 0 is answered. The strict comparison keeps the earlier segment on a tie: a
        // point nearest to the vertex shared by segments 0 and 1 gives segment 0.
        if (i == 0 || d < best) {
            best = d;
            *outSegment = i;
            *outPoint = q;
        }
    }
    return kStatusOk;
}

int EntityLeaderImpl::LeaderNearestOnPathAlong(int* outSegment, Point3* outPoint, const Point3Array& points,
                                               const Line3& line) {
    // The same search as LeaderNearestOnPath, with the distance measured from the line to each
    // segment's candidate point. With fewer than two points the outputs stay untouched.
    const std::int32_t n = Point3ArrayCount(&points);
    if (n < 2) return kLeaderStatusNoMatch;
    double best = 0.0;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        Point3 q;
        Segment3ClosestToLine(Segment3Init(Point3ArrayGet(&points, i), Point3ArrayGet(&points, i + 1)), &q,
                              line);
        // Each segment offers its point closest to the line; comparing these distances finds the
        // segment the line passes nearest to.
        const double d = Line3DistanceTo(line, q);
        if (i == 0 || d < best) {
            best = d;
            *outSegment = i;
            *outPoint = q;
        }
    }
    return kStatusOk;
}

// ---- Curve operations -------------------------------------------------------------------------------------

int EntityLeaderImpl::CurveIsClosed() {
    // Answered without an open check. A path whose last vertex coincides with the first still
    // counts as open.
    return 0;
}

int EntityLeaderImpl::CurveIsPeriodic() {
    return 0;
}

int EntityLeaderImpl::CurveIsPlanar() {
    EntityCheckOpen(this);
    // The whole path is treated as lying in plane_, so the answer does not depend on the vertices.
    return 1;
}

int EntityLeaderImpl::CurveGetPlane(Plane* outPlane, int* outKind) {
    // Needs no path: the plane is a field of its own and is answered even with no vertices.
    EntityCheckOpen(this);
    *outPlane = plane_;
    *outKind = 1;
    return kStatusOk;
}

int EntityLeaderImpl::CurveGetStartParam(double* outParam) {
    // Answers 0 for both kinds of path and without a vertex check, unlike the end parameter, which
    // depends on the path.
    EntityCheckOpen(this);
    *outParam = 0.0;
    return kStatusOk;
}

int EntityLeaderImpl::CurveGetEndParam(double* outParam) {
    EntityCheckOpen(this);
    if (const int status = NeedPath(); status != kStatusOk) return status;
    // A spline path has the parameter range of its fitted spline, not that of the vertex indices.
    // A straight path ends at the index of its last vertex: four vertices end at 3.
    if (splinePath_)
        return OnSpline(PathSpline(), [&](CurveImplInterface* c) { return c->CurveGetEndParam(outParam); });
    *outParam = static_cast<double>(Point3ArrayCount(&vertices_) - 1);
    return kStatusOk;
}

int EntityLeaderImpl::CurveGetStartPoint(Point3* outPoint) {
    EntityCheckOpen(this);
    if (const int status = NeedPath(); status != kStatusOk) return status;
    // The end of the drawn curve is asked for, so a spline path answers from the fitted spline and
    // not from vertex 0 directly.
    if (splinePath_)
        return OnSpline(PathSpline(), [&](CurveImplInterface* c) { return c->CurveGetStartPoint(outPoint); });
    *outPoint = Point3ArrayGet(&vertices_, 0);
    return kStatusOk;
}

int EntityLeaderImpl::CurveGetEndPoint(Point3* outPoint) {
    EntityCheckOpen(this);
    // The check also keeps the index count - 1 below from becoming -1 on an empty path.
    if (const int status = NeedPath(); status != kStatusOk) return status;
    if (splinePath_)
        return OnSpline(PathSpline(), [&](CurveImplInterface* c) { return c->CurveGetEndPoint(outPoint); });
    *outPoint = Point3ArrayGet(&vertices_, Point3ArrayCount(&vertices_) - 1);
    return kStatusOk;
}

int EntityLeaderImpl::CurveGetPointAtParam(double param, Point3* outPoint) {
    EntityCheckOpen(this);
    if (const int status = NeedPath(); status != kStatusOk) return status;
    if (splinePath_) {
        return OnSpline(PathSpline(),
                        [&](CurveImplInterface* c) { return c->CurveGetPointAtParam(param, outPoint); });
    }
    const std::int32_t n = Point3ArrayCount(&vertices_);
    // Parameters outside the path are clamped to its first or last vertex instead of failing. This
    // also ensures that the interpolation below finds a vertex i + 1.
    if (param <= 0.0) {
        *outPoint = Point3ArrayGet(&vertices_, 0);
    } else if (param >= static_cast<double>(n - 1)) {
        *outPoint = Point3ArrayGet(&vertices_, n - 1);
    } else {
        // Parameter 1.25 gives i = 1 and f = 0.25: the point a quarter of the way from vertex 1 to
        // vertex 2.
        const int i = static_cast<int>(std::floor(param));
        const double f = param - i;
        const Point3 a = Point3ArrayGet(&vertices_, i);
        *outPoint = Point3Add(a, Vector3Scaled(Point3Sub(Point3ArrayGet(&vertices_, i + 1), a), f));
    }
    return kStatusOk;
}

int EntityLeaderImpl::CurveGetParamAtPoint(const Point3& point, double* outParam) {
    EntityCheckOpen(this);
    if (const int status = NeedPath(); status != kStatusOk) return status;
    if (splinePath_) {
        return OnSpline(PathSpline(),
                        [&](CurveImplInterface* c) { return c->CurveGetParamAtPoint(point, outParam); });
    }
    const std::int32_t n = Point3ArrayCount(&vertices_);
    // The first segment holding the point wins, so where the path crosses itself the lower
    // parameter is answered. An inner vertex i is normally found as the end of segment i - 1,
    // which gives i - 1 + 1 = i, the same parameter as from the next segment.
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const Point3 a = Point3ArrayGet(&vertices_, i);
        const Point3 b = Point3ArrayGet(&vertices_, i + 1);
        if (!Segment3ContainsPoint(Segment3Init(a, b), point, GeomTolerance)) continue;
        // A segment shorter than the tolerance answers its start index, because dividing by its
        // length would be meaningless or a division by zero.
        const double length = Point3DistanceTo(a, b);
        *outParam = length < GeomTolerance ? i : i + Point3DistanceTo(point, a) / length;
        return kStatusOk;
    }
    // The point is off the path; outParam has not been written.
    return kLeaderStatusNoMatch;
}

int EntityLeaderImpl::CurveGetLengthAtParam(double param, double* outLength) {
    EntityCheckOpen(this);
    if (const int status = NeedPath(); status != kStatusOk) return status;
    if (splinePath_) {
        return OnSpline(PathSpline(),
                        [&](CurveImplInterface* c) { return c->CurveGetLengthAtParam(param, outLength); });
    }
    const std::int32_t n = Point3ArrayCount(&vertices_);
    double length = 0.0;
    // Out-of-range parameters are clamped as in CurveGetPointAtParam: below 0 the length is 0,
    // past the end it is the whole length.
    if (param < 0.0) {
        *outLength = 0.0;
        return kStatusOk;
    }
    if (param >= static_cast<double>(n - 1)) {
        for (std::int32_t i = 0; i + 1 < n; ++i) length += SegmentLength(i);
        *outLength = length;
        return kStatusOk;
    }
    // The whole segments before the parameter are summed, then the fraction of the next one is
    // added. With segments 3 and 4 long, parameter 1.5 gives 3 + 0.5 * 4 = 5. The check above
    // keeps whole at n - 2 or less, so that segment exists.
    const int whole = static_cast<int>(std::floor(param));
    for (int i = 0; i < whole; ++i) length += SegmentLength(i);
    *outLength = length + (param - whole) * SegmentLength(whole);
    return kStatusOk;
}

int EntityLeaderImpl::CurveGetParamAtLength(double length, double* outParam) {
    EntityCheckOpen(this);
    if (const int status = NeedPath(); status != kStatusOk) return status;
    if (splinePath_) {
        return OnSpline(PathSpline(),
                        [&](CurveImplInterface* c) { return c->CurveGetParamAtLength(length, outParam); });
    }
    const std::int32_t n = Point3ArrayCount(&vertices_);
    // r is the length still to be walked; each segment shorter than r is subtracted from it. With
    // segments 3 and 4 long, length 5 leaves r = 2 on segment 1 and gives 1 + 2 / 4 = 1.5, the
    // inverse of CurveGetLengthAtParam.
    double r = length;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const double segment = SegmentLength(i);
        // A remainder equal to the segment's length is not passed on: it stops here, and the
        // tolerance test below turns it into the exact vertex parameter i + 1. The same test
        // catches a remainder of 0 on a segment of length 0, which would otherwise divide 0 by 0.
        if (segment < r) {
            r -= segment;
            continue;
        }
        *outParam = std::fabs(r - segment) < kLeaderParamTolerance ? i + 1.0 : i + r / segment;
        return kStatusOk;
    }
    // The length is greater than that of the whole path. Nothing is clamped here, unlike in the
    // queries by parameter, and outParam is left unwritten.
    return kLeaderStatusNoMatch;
}

int EntityLeaderImpl::CurveGetLengthAtPoint(const Point3& point, double* outLength) {
    double param = 0.0;
    // The open and vertex checks are made inside the two queries called. On a failure outLength is
    // left as it was. A spline path fits a temporary spline for each of the two steps.
    if (const int status = CurveGetParamAtPoint(point, &param); status != kStatusOk) return status;
    return CurveGetLengthAtParam(param, outLength);
}

int EntityLeaderImpl::CurveGetPointAtLength(double length, Point3* outPoint) {
    double param = 0.0;
    int status = CurveGetParamAtLength(length, &param);
    if (status == kStatusOk) status = CurveGetPointAtParam(param, outPoint);
    // On failure the output is set to the origin, which is also a valid point: callers must go by
    // the status, not by the point.
    if (status != kStatusOk) *outPoint = Point3(0.0, 0.0, 0.0);
    return status;
}

int EntityLeaderImpl::CurveGetFirstDerivativeAtPoint(const Point3& point, Vector3* outVector) {
    double param = 0.0;
    int status = CurveGetParamAtPoint(point, &param);
    if (status == kStatusOk) status = CurveGetFirstDerivativeAtParam(param, outVector);
    // On failure the output becomes the zero vector, whatever the caller had in it.
    if (status != kStatusOk) *outVector = Vector3(0.0, 0.0, 0.0);
    return status;
}

int EntityLeaderImpl::CurveGetFirstDerivativeAtParam(double param, Vector3* outVector) {
    EntityCheckOpen(this);
    if (const int status = NeedPath(); status != kStatusOk) return status;
    if (splinePath_) {
        return OnSpline(PathSpline(), [&](CurveImplInterface* c) {
            return c->CurveGetFirstDerivativeAtParam(param, outVector);
        });
    }
    const std::int32_t n = Point3ArrayCount(&vertices_);
    // At a vertex the segment that ends there; inside a segment that segment.
    const double whole = std::floor(param);
    // k is the index of the vertex that ends the chosen segment. Parameter 1.5 gives 2 and
    // parameter 2 also gives 2, so both answer the segment from vertex 1 to vertex 2.
    double k = param == whole ? param : whole + 1.0;
    // Parameter 0 has no segment ending there and takes the first one. Together with the upper
    // limit this keeps i - 1 and i inside the array for parameters beyond either end.
    if (k < 1.0) k = 1.0;
    if (k > n - 1) k = n - 1;
    // The difference is left at full length, not normalised: the parameter grows by 1 along each
    // segment, so the derivative is the whole segment vector.
    const int i = static_cast<int>(k);
    *outVector = Point3Sub(Point3ArrayGet(&vertices_, i), Point3ArrayGet(&vertices_, i - 1));
    return kStatusOk;
}

int EntityLeaderImpl::CurveGetSecondDerivativeAtPoint(const Point3&, Vector3*) {
    // Not offered for either kind of path; the output vector is not written, so callers must look
    // at the status.
    EntityCheckOpen(this);
    return kStatusNotAvailable;
}

int EntityLeaderImpl::CurveGetSecondDerivativeAtParam(double, Vector3*) {
    EntityCheckOpen(this);
    return kStatusNotAvailable;
}

int EntityLeaderImpl::CurveGetClosestPointAlong(const Point3& point, const Vector3& direction,
                                                Point3* outPoint, int extend) {
    EntityCheckOpen(this);
    if (const int status = NeedPath(); status != kStatusOk) return status;
    if (splinePath_) {
        return OnSpline(PathSpline(), [&](CurveImplInterface* c) {
            return c->CurveGetClosestPointAlong(point, direction, outPoint, extend);
        });
    }
    int segment = 0;
    // The count check above has already ruled out the helper's only failure, so its status is not
    // looked at and outPoint is certain to be set. The segment index is not needed here.
    LeaderNearestOnPathAlong(&segment, outPoint, vertices_, MakeLine3(point, direction));
    return kStatusOk;
}

int EntityLeaderImpl::CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend) {
    EntityCheckOpen(this);
    if (const int status = NeedPath(); status != kStatusOk) return status;
    if (splinePath_) {
        return OnSpline(PathSpline(), [&](CurveImplInterface* c) {
            return c->CurveGetClosestPoint(point, outPoint, extend);
        });
    }
    int segment = 0;
    // As in CurveGetClosestPointAlong, the helper cannot fail once NeedPath has passed.
    LeaderNearestOnPath(&segment, outPoint, vertices_, point);
    return kStatusOk;
}

int EntityLeaderImpl::CurveProjectAlong(const Plane&, const Vector3&, ApiCurve**) {
    // No curve is made and outCurve is not written, so there is nothing for the caller to delete.
    EntityCheckOpen(this);
    return kStatusNotAvailable;
}

int EntityLeaderImpl::CurveProjectPerpendicular(const Plane&, ApiCurve**) {
    EntityCheckOpen(this);
    return kStatusNotAvailable;
}

int EntityLeaderImpl::CurveMakeOffsets(double, PtrArray*) {
    // The output array is left as it is; the same holds for the split operations below.
    EntityCheckOpen(this);
    return kLeaderStatusNotApplicable;
}

int EntityLeaderImpl::CurveMakeSpline(ApiCurve**) {
    EntityCheckOpen(this);
    return kLeaderStatusNotApplicable;
}

int EntityLeaderImpl::CurveSplitAtPoints(const Point3Array&, PtrArray*) {
    EntityCheckOpen(this);
    return kLeaderStatusNotApplicable;
}

int EntityLeaderImpl::CurveSplitAtParams(const DoubleArray&, PtrArray*) {
    EntityCheckOpen(this);
    return kLeaderStatusNotApplicable;
}

int EntityLeaderImpl::CurveExtendToPoint(int, const Point3&) {
    // A modifying operation by its contract, so it asserts the write open like the setters,
    // although it changes nothing.
    AssertWriteWhole();
    return kLeaderStatusNotApplicable;
}

int EntityLeaderImpl::CurveExtendToParam(double) {
    AssertWriteWhole();
    return kLeaderStatusNotApplicable;
}

int EntityLeaderImpl::CurveGetArea(double*) {
    // outArea is not written.
    EntityCheckOpen(this);
    return kLeaderStatusNotApplicable;
}

// ---- Entity operations ------------------------------------------------------------------------------------

int EntityLeaderImpl::GetSnapPoints(int snapMode, std::uintptr_t pickData, const void* pickPoint,
                                    const void* lastPoint, const void* viewData, std::uintptr_t spare,
                                    Point3Array* outPoints) {
    EntityCheckOpen(this);
    if (const int status = NeedPath(); status != kStatusOk) return status;
    if (splinePath_) {
        // OnSpline does not serve here: snapping belongs to the entity interface, not to the curve
        // interface that OnSpline hands out. The spline must therefore be deleted by hand before
        // returning.
        ApiSpline* spline = PathSpline();
        if (!spline) return kStatusNotAvailable;
        auto* impl = static_cast<EntityImpl*>(ObjectImpl(spline));
        const int status =
            impl ? impl->GetSnapPoints(snapMode, pickData, pickPoint, lastPoint, viewData, spare, outPoints)
                 : kStatusNotAvailable;
        delete spline;
        return status;
    }
    // Without a pick point no segment can be chosen. A spline path has already passed the pointer
    // on unexamined.
    if (!pickPoint) return kLeaderStatusNoMatch;
    const Point3 pick = *static_cast<const Point3*>(pickPoint);
    Point3Array points;
    // The output vertices are searched instead of vertices_, so that the hook line can be snapped
    // to as well.
    LeaderOutputVertices(&points);
    int segment = 0;
    Point3 nearest;
    LeaderNearestOnPath(&segment, &nearest, points, pick);
    // The segment found is at most the point count minus 2, so segment + 1 is a valid index.
    const Point3 a = Point3ArrayGet(&points, segment);
    const Point3 b = Point3ArrayGet(&points, segment + 1);
    Point3 answer;
    switch (snapMode) {
        case kSnapModeEndpoint:
            // With equal distances the later end, b, is answered.
            answer = Point3DistanceTo(pick, a) < Point3DistanceTo(pick, b) ? a : b;
            break;
        case kSnapModeMidpoint:
            answer = Segment3Midpoint(Segment3Init(a, b));
            break;
        case kSnapModePerpendicular:
        case kSnapModeNearest:
            answer = nearest;
            break;
        default:
            return kLeaderStatusNoMatch;
    }
    // The answer takes slot 0: an entry already there is overwritten, and entries behind it stay.
    if (Point3ArrayCount(outPoints) == 0) {
        Point3ArrayAppend(outPoints, answer);
    } else {
        Point3ArraySet(outPoints, 0, answer);
    }
    return kStatusOk;
}

int EntityLeaderImpl::GetEditPoints(Point3Array* outPoints, IntArray*, IntArray*) {
    EntityCheckOpen(this);
    // The edit points are the bare vertices in path order, without the hook start, so that the
    // indices given to MoveEditPoints are vertex indices. The two index arrays are not filled, and
    // a path with too few vertices is no error.
    Point3ArrayAssign(outPoints, &vertices_);
    return kStatusOk;
}

int EntityLeaderImpl::MoveEditPoints(const IntArray* indices, const Vector3& offset) {
    AssertWriteWhole();
    if (const int status = NeedPath(); status != kStatusOk) return status;
    const std::int32_t n = Point3ArrayCount(&vertices_);
    // A null index array moves nothing and answers 0.
    for (std::int32_t k = 0; indices && k < IntArrayCount(indices); ++k) {
        const int i = IntArrayGet(indices, k);
        // Indices outside the path are passed over.
        if (i < 0 || i >= n) continue;
        // Moves go through the leader's vertex setter instead of writing the array directly. The
        // position is read again for each index, so an index listed twice moves its vertex by the
        // offset twice.
        LeaderSetVertexAt(i, Point3Add(Point3ArrayGet(&vertices_, i), offset));
    }
    return kStatusOk;
}

int EntityLeaderImpl::GetStretchPoints(Point3Array* outPoints) {
    // GetEditPoints asks for these two arrays, but stretching has no use for them. Sharing its
    // points keeps the indices valid for MoveStretchPoints, which hands them to MoveEditPoints.
    IntArray modes;
    IntArray ids;
    return GetEditPoints(outPoints, &modes, &ids);
}

int EntityLeaderImpl::MoveStretchPoints(const IntArray* indices, const Vector3& offset) {
    AssertWriteWhole();
    return MoveEditPoints(indices, offset);
}

int EntityLeaderImpl::IntersectPath(const ApiEntity* other, int kind, const Plane* plane,
                                    Point3Array* outPoints) {
    EntityCheckOpen(this);
    // A null plane means a plain intersection; otherwise the plane is passed on to the
    // intersection call. Both public operations end here.
    if (const int status = NeedPath(); status != kStatusOk) return status;
    if (splinePath_) {
        ApiSpline* spline = PathSpline();
        if (!spline) return kStatusValueOutOfRange;
        // The fitted spline is a public entity, so the general entity intersection can be used on
        // it directly. Its failure codes are folded into one below.
        const int status = plane ? ApiEntityIntersectWith(spline, other, kind, plane, outPoints, 0, 0)
                                 : ApiEntityIntersectWith(spline, other, kind, outPoints, 0, 0);
        delete spline;
        return status == kStatusOk ? kStatusOk : kStatusValueOutOfRange;
    }
    // Asked before the line is created, because the segments are intersected by way of a temporary
    // line entity, which needs its maker installed.
    if (!ObjectFactoryMaker(ApiClass::kLine)) return kStatusValueOutOfRange;
    // One line serves all segments, with its ends moved each time. There is no return between here
    // and the delete below; a new early exit would have to delete it too.
    auto* line = new ApiLine();
    if (!line) return kStatusValueOutOfRange;
    ApiEntitySetDatabaseDefaults(line, nullptr);
    if (const auto* self = static_cast<const ApiEntity*>(PublicObject()))
        ApiEntitySetPropertiesFrom(line, self);
    int answered = 0;
    Point3Array scratch;
    for (std::int32_t i = 0; i + 1 < Point3ArrayCount(&vertices_); ++i) {
        ApiLineSetStart(line, Point3ArrayGet(&vertices_, i));
        ApiLineSetEnd(line, Point3ArrayGet(&vertices_, i + 1));
        const int status = plane ? ApiEntityIntersectWith(line, other, kind, plane, &scratch, 0, 0)
                                 : ApiEntityIntersectWith(line, other, kind, &scratch, 0, 0);
        // One segment with a successful intersection is enough for answer 0; segments that fail
        // are passed over. Points are added behind whatever outPoints already holds, and equal
        // points are not merged.
        if (status == kStatusOk) {
            answered = 1;
            for (std::int32_t k = 0; k < Point3ArrayCount(&scratch); ++k) {
                Point3ArrayAppend(outPoints, Point3ArrayGet(&scratch, k));
            }
        }
        // Emptied after each segment, so that no point of one segment can be appended again with
        // the next.
        Point3ArrayClear(&scratch);
    }
    delete line;
    return answered ? kStatusOk : kStatusValueOutOfRange;
}

int EntityLeaderImpl::IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints, std::uintptr_t,
                                    std::uintptr_t) {
    // The two trailing words are dropped; the intersection calls get zeros instead.
    return IntersectPath(other, kind, nullptr, outPoints);
}

int EntityLeaderImpl::IntersectWithPlane(const ApiEntity* other, int kind, const void* plane,
                                         Point3Array* outPoints, std::uintptr_t, std::uintptr_t) {
    // The untyped plane must point to a Plane. Null gives the same result as IntersectWith.
    return IntersectPath(other, kind, static_cast<const Plane*>(plane), outPoints);
}

int EntityLeaderImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    // The vertices are changed in place. The plane, direction and offset below must go through the
    // same matrix, or the path would no longer agree with its plane and annotation.
    for (std::int32_t i = 0; i < Point3ArrayCount(&vertices_); ++i) {
        Point3TransformBy(&Point3ArrayAt(&vertices_, i), &matrix);
    }
    // The transformed plane is built in a separate variable, so plane_ stays intact while it is
    // being read.
    Plane moved;
    PlaneTransformBy(&moved, plane_, matrix);
    plane_ = moved;
    Vector3TransformBy(&horizontalDirection_, &matrix);
    // The direction is kept at unit length: a scaling by 2 turns (1, 0, 0) into (2, 0, 0), and
    // this brings it back. A vector shorter than the tolerance is left alone, since it has no
    // usable direction to normalise.
    if (!Vector3IsShorter(horizontalDirection_, GeomTolerance)) Vector3Normalize(horizontalDirection_);
    // The offset is a distance as well as a direction, so it is not normalised: a scaling by 2
    // turns (0, 3, 0) into (0, 6, 0).
    Vector3TransformBy(&annotationOffset_, &matrix);
    return kStatusOk;
}

int EntityLeaderImpl::Explode(LinkedList*) {
    // No pieces are made and the list is left untouched.
    EntityCheckOpen(this);
    return kLeaderStatusNotApplicable;
}

}  // namespace drafter
