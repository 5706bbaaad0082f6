// The item queries of the topology iterators over the kernel's geometry answers.
#include "modelling/topology/item_queries.h"

#include <cmath>

#include "modelling/entities/model_entity.h"
#include "modelling/kernel/geometry_kinds.h"

namespace drafter {
namespace {

// Answers questions about one mirror node by reading the kernel entity behind it and turning what
// the kernel says into the interface's kinds, status codes and output arguments. The data queries
// fetch the geometry, reject a wrong kind and only then fill the outputs, and most of those
// outputs may be null. The flag, colour and sense queries return the value itself and hand their
// status to Set, which accepts a null pointer. No state is kept between calls and staleness is not
// checked here, so a caller must first know that its node still belongs to a current mirror.
int Set(int* status, int value) {
    if (status) *status = value;
    return value;
}

// The face's surface, or 103.
int SurfaceOf(const MirrorFace* face, KernelSurfaceData* out) {
    // A missing face, a face without a kernel entity and a kernel refusal all become the same 103,
    // so out may be read only after kTopoOk.
    if (!face || !face->kernelFace) return kTopoInvalid;
    return KernelFaceSurfaceData(face->kernelFace, out) == kKernelGeomOk ? kTopoOk : kTopoInvalid;
}

// Does for curves what SurfaceOf does for surfaces; the edge queries that use it compare the curve
// kind themselves.
int CurveOf(const MirrorEdge* edge, KernelCurveGeometry* out) {
    if (!edge || !edge->kernelEdge) return kTopoInvalid;
    return KernelEdgeCurveGeometry(edge->kernelEdge, out) == kKernelGeomOk ? kTopoOk : kTopoInvalid;
}

bool IsCylinder(const KernelSurfaceData& s) {
    return s.kind == kKernelSurfaceCone && s.ratio == 1.0 &&
           std::fabs(s.halfAngleSine) < KernelAngleTolerance();
}

Vector3 Scaled(const Vector3& v, double f) {
    return Vector3(v.x * f, v.y * f, v.z * f);
}
double Length(const Vector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// The order of the operands decides the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapped it
// gives (0,0,-1).
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Knots, multiplicities and weights of kernel spline data into the outputs (written from index 0).
void SplineCommonOut(const KernelSplineData& d, const DoubleArray& chain, DoubleArray* knots, IntArray* mults,
                     DoubleArray* weights, int points) {
    // Knots and multiplicities are filled as a pair or not at all. They are appended to and not
    // cleared here, so the caller clears them first; only weights is cleared below.
    if (knots && mults) TopoDistinctKnots(chain, knots, mults);
    if (weights) {
        weights->Clear();
        // Runs over the control points and not over the stored weights, so the result stays
        // parallel to the points. A non-rational spline with 4 points yields 1, 1, 1, 1.
        for (int i = 0; i < points; ++i)
            weights->Append(d.rational && i < d.weights.count ? d.weights.data[i] : kTopoDefaultWeight);
    }
}

}  // namespace

void TopoRangeOrDefaults(double* low, double* high) {
    // Only a strictly inverted range is replaced: 5 to 2 becomes 0 to 1, while 3 to 3 stays as it
    // is.
    if (*high < *low) {
        *low = kTopoDefaultRangeLow;
        *high = kTopoDefaultRangeHigh;
    }
}

// Equal knots are grouped only when they are neighbours, by exact comparison, so the chain must be
// in order. The chain 0, 0, 0, 1, 2, 2, 2 gives the values 0, 1, 2 with multiplicities 3, 1, 3.
// The two output arrays must have equal lengths on entry, because they grow together and the last
// entries of both are taken as belonging to each other.
void TopoDistinctKnots(const DoubleArray& chain, DoubleArray* values, IntArray* multiplicities) {
    for (int i = 0; i < chain.count; ++i) {
        // The count test comes first, as an empty output has no last value to compare with.
        if (values->count > 0 && chain.data[i] == values->data[values->count - 1]) {
            ++multiplicities->data[multiplicities->count - 1];
        } else {
            values->Append(chain.data[i]);
            multiplicities->Append(1);
        }
    }
}

// ---- Lumps ----

int LumpBoundedOf(const MirrorLump* lump, int* status) {
    // The comma expression records the status and then returns 0, so a caller has to look at the
    // status to tell a failure from a flag that is 0.
    if (!lump) return Set(status, kTopoInvalid), 0;
    Set(status, kTopoOk);
    return lump->bounded;
}

int LumpPrimaryOf(const MirrorLump* lump, int* status) {
    if (!lump) return Set(status, kTopoInvalid), 0;
    Set(status, kTopoOk);
    return lump->primary;
}

// ---- Faces ----

namespace {
// Colour is stored by the container under a subentity id, so the kernel entity is first translated
// into that id. An entity the container cannot translate gives 103, like a missing one.
int SubentityColourOf(ModelEntity* container, KernelEntity* entity, int* status) {
    if (!container || !entity) return Set(status, kTopoInvalid), 0;
    SubentityId id;
    if (!container->SubentityOf(&id, entity)) return Set(status, kTopoInvalid), 0;
    Set(status, kTopoOk);
    // Keeps the low 16 bits only: 0x12345 comes back as 0x2345, and a negative colour comes back
    // as a positive number.
    return container->SubentityColor(id) & 0xFFFF;
}
}  // namespace

// A missing face is passed on as a null entity, which the shared helper turns into 103.
int FaceColourOf(ModelEntity* container, const MirrorFace* face, int* status) {
    return SubentityColourOf(container, face ? face->kernelFace : nullptr, status);
}

int FaceSenseOf(const MirrorFace* face, const MirrorShell* owner, int* status) {
    // The item is tested before the owner, so an iterator without a current face reports 103 even
    // when it has no owner shell either.
    if (!face) return Set(status, kTopoInvalid), 1;
    if (!owner) return Set(status, kTopoNotApplicable), 1;
    Set(status, kTopoOk);
    return MirrorFaceSense(face);
}

int FaceSurfaceKindOf(const MirrorFace* face, int* kind) {
    KernelSurfaceData s;
    // Zero is success, so the branch is entered only with a failure code; kind is then set to none
    // as well, unlike the outputs of the data queries.
    if (int st = SurfaceOf(face, &s)) {
        if (kind) *kind = kTopoSurfaceNone;
        return st;
    }
    int k = kTopoSurfaceNone;
    switch (s.kind) {
        case kKernelSurfacePlane:
            k = kTopoSurfacePlane;
            break;
        case kKernelSurfaceCone:
            // The kernel kind alone cannot separate these two, so IsCylinder decides.
            // FaceCylinderDataOf uses the same test, which keeps the reported kind and the data
            // query in agreement.
            k = IsCylinder(s) ? kTopoSurfaceCylinder : kTopoSurfaceCone;
            break;
        case kKernelSurfaceSphere:
            k = kTopoSurfaceSphere;
            break;
        case kKernelSurfaceTorus:
            k = kTopoSurfaceTorus;
            break;
        case kKernelSurfaceSpline:
            k = kTopoSurfaceSpline;
            break;
        default:
            return kTopoSurfaceKindUnlisted;
    }
    if (kind) *kind = k;
    return kTopoOk;
}

int FacePlaneDataOf(const MirrorFace* face, Point3* root, Vector3* normal) {
    KernelSurfaceData s;
    if (int st = SurfaceOf(face, &s)) return st;
    if (s.kind != kKernelSurfacePlane) return kTopoSurfaceKindWrong;
    if (root) *root = s.root;
    // The axis of the surface is copied as it stands; the sense of the face is not applied here
    // and has to be asked for through FaceSenseOf.
    if (normal) *normal = s.axis;
    return kTopoOk;
}

int FaceSphereDataOf(const MirrorFace* face, Point3* centre, double* radius) {
    KernelSurfaceData s;
    if (int st = SurfaceOf(face, &s)) return st;
    if (s.kind != kKernelSurfaceSphere) return kTopoSurfaceKindWrong;
    if (centre) *centre = s.root;
    if (radius) *radius = s.radius;
    return kTopoOk;
}

int FaceTorusDataOf(const MirrorFace* face, Point3* centre, Vector3* axis, double* radius1, double* radius2) {
    KernelSurfaceData s;
    if (int st = SurfaceOf(face, &s)) return st;
    if (s.kind != kKernelSurfaceTorus) return kTopoSurfaceKindWrong;
    if (centre) *centre = s.root;
    if (axis) *axis = s.axis;
    // The two radii cross over on the way out: a kernel radius of 10 and radius2 of 2 give radius1
    // = 2 and radius2 = 10.
    if (radius1) *radius1 = s.radius2;
    if (radius2) *radius2 = s.radius;
    return kTopoOk;
}

int FaceCylinderDataOf(const MirrorFace* face, Point3* root, Vector3* axis, double* radius) {
    KernelSurfaceData s;
    if (int st = SurfaceOf(face, &s)) return st;
    // A true cone or an elliptic tube has the kernel's cone kind too, but is refused here with
    // 102.
    if (!IsCylinder(s)) return kTopoSurfaceKindWrong;
    if (root) *root = s.root;
    if (axis) *axis = s.axis;
    // The radius is the length of the major vector: (0,3,4) gives 5.
    if (radius) *radius = Length(s.major);
    return kTopoOk;
}

int FaceConeDataOf(const MirrorFace* face, Point3* root, Vector3* axis, Vector3* major, Vector3* minor,
                   double* halfAngle1, double* halfAngle2) {
    KernelSurfaceData s;
    if (int st = SurfaceOf(face, &s)) return st;
    // Tests the kernel's kind only, so a face reported as a cylinder is also accepted here.
    if (s.kind != kKernelSurfaceCone) return kTopoSurfaceKindWrong;
    if (root) *root = s.root;
    if (axis) *axis = s.axis;
    if (major) *major = s.major;
    if (minor) *minor = Scaled(s.major, s.ratio);
    // These two outputs carry the sine and the cosine of the half angle and not angles: 30 degrees
    // gives 0.5 and about 0.866.
    if (halfAngle1) *halfAngle1 = s.halfAngleSine;
    if (halfAngle2) *halfAngle2 = s.halfAngleCosine;
    return kTopoOk;
}

int FaceSplineDataOf(const MirrorFace* face, DoubleArray* knots, IntArray* multiplicities,
                     Point3Array* points, DoubleArray* weights, int degrees[2], int counts[2],
                     int second[2]) {
    if (!face || !face->kernelFace) return kTopoInvalid;
    KernelSplineData d;
    const int st = KernelFaceSplineData(face->kernelFace, &d);
    // Another kind of surface gets its own code, 102; every other kernel failure is 103.
    if (st == kKernelGeomOtherKind) return kTopoSurfaceKindWrong;
    if (st != kKernelGeomOk) return kTopoInvalid;
    // Clearing waits until the kernel has answered, so that a failed query leaves the caller's
    // arrays untouched.
    if (knots) knots->Clear();
    if (multiplicities) multiplicities->Clear();
    int countU = 0;
    // Both directions share one pair of arrays, u first and then v, and countU marks the border.
    // With u knots 0, 0, 1, 1 and v knots 0, 0, 1, 1 the values are 0, 1, 0, 1, the multiplicities
    // 2, 2, 2, 2 and the counts 2 and 2.
    if (knots && multiplicities) {
        TopoDistinctKnots(d.knots, knots, multiplicities);
        countU = knots->count;
        TopoDistinctKnots(d.knotsV, knots, multiplicities);
    }
    if (points) {
        points->Clear();
        for (int i = 0; i < d.poles.count; ++i) points->Append(d.poles.data[i]);
    }
    // The knots were written above, so an empty chain and null arrays leave only the weights to be
    // filled.
    SplineCommonOut(d, DoubleArray(), nullptr, nullptr, weights, d.poles.count);
    if (degrees) degrees[0] = d.degree, degrees[1] = d.degreeV;
    if (counts && knots) counts[0] = countU, counts[1] = knots->count - countU;
    if (second) second[0] = d.poleCountU, second[1] = d.poleCountV;
    return kTopoOk;
}

int FaceParamRangeOf(const MirrorFace* face, double low[2], double high[2]) {
    if (!face || !face->kernelFace) return kTopoInvalid;
    double box[4];
    if (KernelFaceParamBox(face->kernelFace, box) != kKernelGeomOk) return kTopoInvalid;
    // Each direction is corrected by itself; an inverted first pair does not disturb the second.
    TopoRangeOrDefaults(&box[0], &box[1]);
    TopoRangeOrDefaults(&box[2], &box[3]);
    // The box holds low and high side by side per direction, while the outputs are grouped by end:
    // 0, 2, 5, 9 becomes low {0, 5} and high {2, 9}. Neither output may be null.
    low[0] = box[0], high[0] = box[1], low[1] = box[2], high[1] = box[3];
    return kTopoOk;
}

int FaceParamOfPointOf(const MirrorFace* face, const Point3& point, double uv[2]) {
    if (!face || !face->kernelFace || !uv) return kTopoInvalid;
    return KernelFaceParamOfPoint(face->kernelFace, point, uv) == kKernelGeomOk ? kTopoOk : kTopoInvalid;
}

int FaceEvaluateOf(const MirrorFace* face, const double uv[2], Point3* point, Vector3* first,
                   Vector3* second) {
    if (!face || !face->kernelFace || !uv) return kTopoInvalid;
    return KernelFaceEvaluate(face->kernelFace, uv, point, first, second) == kKernelGeomOk ? kTopoOk
                                                                                           : kTopoInvalid;
}

// ---- Edges ----

int EdgeColourOf(ModelEntity* container, const MirrorEdge* edge, int* status) {
    return SubentityColourOf(container, edge ? edge->kernelEdge : nullptr, status);
}

int EdgeSenseOf(const MirrorEdge* edge, const MirrorLoop* owner, int* status) {
    if (!edge) return Set(status, kTopoInvalid), 1;
    if (!owner) return Set(status, kTopoNotApplicable), 1;
    // The first coedge of the owner loop, in loop order, that runs on this edge.
    MirrorCoedge* coedge = owner->firstCoedge;
    // The coedges form a ring, so coming back to the first one means the edge is not in this loop.
    // A seam has two coedges here, and the first one met decides the sense.
    while (coedge && coedge->edge != edge) {
        coedge = MirrorNextCoedgeInLoop(coedge);
        if (coedge == owner->firstCoedge) coedge = nullptr;
    }
    if (!coedge) return Set(status, kTopoInvalid), 1;
    Set(status, kTopoOk);
    return MirrorCoedgeSense(coedge);
}

int EdgeCurveKindOf(const MirrorEdge* edge, int* kind) {
    KernelCurveGeometry c;
    if (int st = CurveOf(edge, &c)) {
        if (kind) *kind = kTopoCurveNone;
        return st;
    }
    int k = kTopoCurveNone;
    switch (c.kind) {
        case kKernelGeomCurveStraight:
            k = kTopoCurveStraight;
            break;
        case kKernelGeomCurveEllipse:
            // Circle and ellipse share one kernel kind; only a ratio of exactly 1.0 counts as a
            // circle, here and in EdgeCircleDataOf.
            k = c.ratio == 1.0 ? kTopoCurveCircle : kTopoCurveEllipse;
            break;
        case kKernelGeomCurveSpline:
            k = kTopoCurveSpline;
            break;
        default:
            if (kind) *kind = kTopoCurveNone;
            return kTopoCurveKindUnlisted;
    }
    if (kind) *kind = k;
    return kTopoOk;
}

int EdgeStraightDataOf(const MirrorEdge* edge, Point3* root, Vector3* direction) {
    KernelCurveGeometry c;
    if (int st = CurveOf(edge, &c)) return st;
    if (c.kind != kKernelGeomCurveStraight) return kTopoCurveKindWrong;
    if (root) *root = c.root;
    if (direction) *direction = c.direction;
    return kTopoOk;
}

int EdgeCircleDataOf(const MirrorEdge* edge, Point3* centre, double* radius, Vector3* normal) {
    KernelCurveGeometry c;
    if (int st = CurveOf(edge, &c)) return st;
    if (c.kind != kKernelGeomCurveEllipse || c.ratio != 1.0) return kTopoCurveKindWrong;
    if (centre) *centre = c.root;
    if (radius) *radius = Length(c.major);
    if (normal) *normal = c.normal;
    return kTopoOk;
}

int EdgeEllipseDataOf(const MirrorEdge* edge, Point3* centre, Vector3* major, Vector3* minor,
                      Vector3* normal) {
    KernelCurveGeometry c;
    if (int st = CurveOf(edge, &c)) return st;
    // A circle passes this test too and comes back with axes of equal length.
    if (c.kind != kKernelGeomCurveEllipse) return kTopoCurveKindWrong;
    if (centre) *centre = c.root;
    if (major) *major = c.major;
    // The minor axis is a quarter turn from the major about the normal, shortened by the ratio:
    // normal (0,0,1), major (4,0,0) and ratio 0.5 give (0,2,0). The length is right only for a
    // unit normal.
    if (minor) *minor = Scaled(Cross(c.normal, c.major), c.ratio);
    if (normal) *normal = c.normal;
    return kTopoOk;
}

int EdgeSplineDataOf(const MirrorEdge* edge, DoubleArray* knots, IntArray* multiplicities,
                     Point3Array* points, DoubleArray* weights, int* degree) {
    if (!edge || !edge->kernelEdge) return kTopoInvalid;
    KernelSplineData d;
    const int st = KernelEdgeSplineData(edge->kernelEdge, &d);
    if (st == kKernelGeomOtherKind) return kTopoCurveKindWrong;
    if (st != kKernelGeomOk) return kTopoInvalid;
    if (knots) knots->Clear();
    if (multiplicities) multiplicities->Clear();
    SplineCommonOut(d, d.knots, knots, multiplicities, weights, d.poles.count);
    if (points) {
        points->Clear();
        for (int i = 0; i < d.poles.count; ++i) points->Append(d.poles.data[i]);
    }
    if (degree) *degree = d.degree;
    return kTopoOk;
}

int EdgeParamSplineDataOf(const MirrorEdge* edge, const MirrorLoop* owner, DoubleArray* knots,
                          IntArray* multiplicities, Point2Array* points, DoubleArray* weights, int* degree) {
    if (!edge) return kTopoInvalid;
    if (!owner) return kTopoNotApplicable;
    const MirrorFace* face = owner->face;
    KernelSurfaceData s;
    // SurfaceOf also covers a loop without a face, so face is known to be non-null from here on.
    if (int st = SurfaceOf(face, &s)) return st;
    if (s.kind != kKernelSurfaceSpline) return kTopoNoParamSpline;
    // The coedge of the owner loop on this edge, around the edge.
    MirrorCoedge* coedge = edge->firstCoedge;
    // Searches around the edge and not along the loop; the ring ends when the first coedge comes
    // round again.
    while (coedge && coedge->loop != owner) {
        coedge = MirrorNextCoedgeAroundEdge(coedge);
        if (coedge == edge->firstCoedge) coedge = nullptr;
    }
    if (!coedge || !face->shell) return kTopoNoParamSpline;
    // The kernel call needs the body, which is reached from the face through its shell and that
    // shell's first lump to the mirror root. A gap in this chain means 111.
    TopologyMirror* root = face->shell->firstLump ? face->shell->firstLump->root : nullptr;
    if (!root) return kTopoNoParamSpline;
    KernelSplineData d;
    if (KernelCoedgeParamSplineData(root->body, coedge->kernelCoedge, &d) != kKernelGeomOk)
        return kTopoNoParamSpline;
    if (knots) knots->Clear();
    if (multiplicities) multiplicities->Clear();
    // The control points of this spline are two-dimensional and lie in poles2, so that array also
    // sets the number of weights.
    SplineCommonOut(d, d.knots, knots, multiplicities, weights, d.poles2.count);
    if (points) {
        points->Clear();
        for (int i = 0; i < d.poles2.count; ++i) points->Append(d.poles2.data[i]);
    }
    if (degree) *degree = d.degree;
    return kTopoOk;
}

int EdgeParamRangeOf(const MirrorEdge* edge, double* start, double* end) {
    if (!edge || !edge->kernelEdge) return kTopoInvalid;
    // Works on locals, so start and end stay unchanged if the kernel fails, and the range is
    // corrected even when only one end is wanted.
    double low = 0.0, high = 0.0;
    if (KernelEdgeParamRange(edge->kernelEdge, &low, &high) != kKernelGeomOk) return kTopoInvalid;
    TopoRangeOrDefaults(&low, &high);
    if (start) *start = low;
    if (end) *end = high;
    return kTopoOk;
}

int EdgeParamOfPointOf(const MirrorEdge* edge, const Point3& point, double* t) {
    if (!edge || !edge->kernelEdge || !t) return kTopoInvalid;
    return KernelEdgeParamOfPoint(edge->kernelEdge, point, t) == kKernelGeomOk ? kTopoOk : kTopoInvalid;
}

int EdgeEvaluateOf(const MirrorEdge* edge, double t, Point3* point, Vector3* first, Vector3* second) {
    if (!edge || !edge->kernelEdge) return kTopoInvalid;
    // The second derivative can be had only together with the first; asking for it alone gives 103
    // before the kernel is called.
    if (second && !first) return kTopoInvalid;
    return KernelEdgeEvaluate(edge->kernelEdge, t, point, first, second) == kKernelGeomOk ? kTopoOk
                                                                                          : kTopoInvalid;
}

// ---- Vertices ----

int VertexPointOf(const MirrorVertex* vertex, Point3* out) {
    if (!vertex || !vertex->kernelVertex || !out) return kTopoInvalid;
    // This kernel call is tested against plain 0 for success and not against kKernelGeomOk.
    return KernelVertexPoint(vertex->kernelVertex, out) == 0 ? kTopoOk : kTopoInvalid;
}

}  // namespace drafter
