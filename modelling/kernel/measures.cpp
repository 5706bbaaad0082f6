// Measures and mass properties over Open CASCADE (measures.h).
#include "modelling/kernel/measures.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Mat.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>

#include "geometry/scalar_math.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "modelling/kernel/kernel_internal.h"

namespace drafter {

namespace {

namespace kd = kernel_detail;

// --- Lengths -------------------------------------------------------------------------------------------

// The length of an edge's curve between its ends (lines and circles directly, other curves integrated).
double EdgeLength(const TopoDS_Edge& edge) {
    if (BRep_Tool::Degenerated(edge)) return 0.0;
    BRepAdaptor_Curve curve(edge);
    const double span = std::fabs(curve.LastParameter() - curve.FirstParameter());
    switch (curve.GetType()) {
        case GeomAbs_Line:
            return span;
        case GeomAbs_Circle:
            return curve.Circle().Radius() * span;
        default:
            return std::fabs(GCPnts_AbscissaPoint::Length(curve));
    }
}

// Each edge of the body's faces once, without seams (where a face meets itself) and degenerate edges.
double FaceEdgeLength(const TopoDS_Shape& shape) {
    TopTools_IndexedMapOfShape edges;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
            if (BRep_Tool::Degenerated(edge) || BRep_Tool::IsClosed(edge, face)) continue;
            edges.Add(edge);
        }
    }
    double sum = 0.0;
    for (int i = 1; i <= edges.Extent(); ++i) sum += EdgeLength(TopoDS::Edge(edges(i)));
    return sum;
}

// The edges of the body's wires (and loose edges), each once; false when it has none (the length is then
// not defined).
bool WireEdgeLength(const TopoDS_Shape& shape, double* length) {
    TopTools_IndexedMapOfShape edges;
    for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
        const TopAbs_ShapeEnum type = it.Value().ShapeType();
        if (type != TopAbs_WIRE && type != TopAbs_EDGE) continue;
        for (TopExp_Explorer ex(it.Value(), TopAbs_EDGE); ex.More(); ex.Next()) edges.Add(ex.Current());
    }
    *length = 0.0;
    for (int i = 1; i <= edges.Extent(); ++i) *length += EdgeLength(TopoDS::Edge(edges(i)));
    return edges.Extent() > 0;
}

// --- Integrals -----------------------------------------------------------------------------------------

// The area of a planar face bounded by straight edges alone, from its edges' ends (half the length of the
// sum of the cross products of each edge's ends, taken about the face's first vertex; the loops of holes
// run the other way and subtract themselves). False when the face is not such a polygon.
bool PolygonFaceArea(const TopoDS_Face& face, double* area) {
    TopLoc_Location location;
    const Handle(Geom_Surface)& surface = BRep_Tool::Surface(face, location);
    if (surface.IsNull() || surface->DynamicType() != STANDARD_TYPE(Geom_Plane)) return false;
    gp_XYZ sum(0.0, 0.0, 0.0), origin;
    bool first = true;
    for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
        if (BRep_Tool::Degenerated(edge)) continue;
        TopLoc_Location edgeLocation;
        double f = 0.0, l = 0.0;
        const Handle(Geom_Curve)& curve = BRep_Tool::Curve(edge, edgeLocation, f, l);
        if (curve.IsNull() || curve->DynamicType() != STANDARD_TYPE(Geom_Line)) return false;
        TopoDS_Vertex start, end;
        TopExp::Vertices(edge, start, end, Standard_True);
        if (start.IsNull() || end.IsNull()) return false;
        const gp_XYZ a = BRep_Tool::Pnt(start).XYZ(), b = BRep_Tool::Pnt(end).XYZ();
        if (first) {
            origin = a;
            first = false;
        }
        sum += (a - origin).Crossed(b - origin);
    }
    *area = 0.5 * sum.Modulus();
    return true;
}

// The area of the shape's faces: polygon faces from their corners, the other faces by the kernel's
// adaptive integral with the requested accuracy (which allocates large work arrays for every face, far
// more than a polygon needs). Answers the accuracy achieved (0 when every face is a polygon). Areas add up
// face by face; the volume integral is not split so, as the parts of an open set of faces give moments
// that depend on where each integration puts its origin.
double FacesArea(const TopoDS_Shape& shape, double requested, double* area) {
    BRep_Builder builder;
    TopoDS_Compound adaptive;
    builder.MakeCompound(adaptive);
    bool curved = false;
    double polygons = 0.0;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        double faceArea = 0.0;
        if (PolygonFaceArea(TopoDS::Face(ex.Current()), &faceArea)) {
            polygons += faceArea;
        } else {
            builder.Add(adaptive, ex.Current());
            curved = true;
        }
    }
    double achieved = 0.0;
    *area = polygons;
    if (curved) {
        GProp_GProps part;
        achieved = std::fabs(BRepGProp::SurfaceProperties(adaptive, part, requested));
        *area += part.Mass();
    }
    return achieved;
}

// The area integral of the shape's faces with the requested accuracy; the achieved one goes to achieved.
KernelStatus AreaIntegral(KernelBody* body, double requested, double* area, double* achieved) {
    return KernelTrap("body area", [&](KernelStatus*) {
        *achieved = FacesArea(body->shape, requested, area);
    });
}

// The second-moment tensor about the centre of mass (the integrals of x_i x_j) from the kernel's matrix of
// inertia there (moments on the diagonal, negated products elsewhere).
void SecondMoments(const gp_Mat& inertia, double out[3][3]) {
    const double half = 0.5 * (inertia(1, 1) + inertia(2, 2) + inertia(3, 3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = i == j ? half - inertia(i + 1, i + 1) : -inertia(i + 1, j + 1);
}

// --- Eigen decomposition of a symmetric 3 x 3 matrix (cyclic Jacobi) ------------------------------------

void SymmetricEigen(double a[3][3], double values[3], double vectors[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) vectors[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        const double scale = std::fabs(a[0][0]) + std::fabs(a[1][1]) + std::fabs(a[2][2]);
        if (off <= 1e-15 * scale || off == 0.0) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (int k = 0; k < 3; ++k) {  // columns p and q
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {  // rows p and q
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = vectors[k][p], vkq = vectors[k][q];
                    vectors[k][p] = c * vkp - s * vkq;
                    vectors[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    for (int i = 0; i < 3; ++i) values[i] = a[i][i];
}

// --- Planar frames -------------------------------------------------------------------------------------

double Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector3 Difference(const Point3& a, const Point3& b) {
    return Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// The extents turned by the angle: the box of the turned corners.
void TurnExtents(double extents[4], double c, double s) {
    double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
    for (int corner = 0; corner < 4; ++corner) {
        const double u = corner & 1 ? extents[2] : extents[0];
        const double v = corner & 2 ? extents[3] : extents[1];
        const double turned[2] = {u * c + v * s, -u * s + v * c};
        for (int k = 0; k < 2; ++k) {
            low[k] = std::min(low[k], turned[k]);
            high[k] = std::max(high[k], turned[k]);
        }
    }
    extents[0] = low[0];
    extents[1] = low[1];
    extents[2] = high[0];
    extents[3] = high[1];
}

// The plane of a face as it faces: a point on it, its x direction and its unit normal.
bool FaceFrame(const TopoDS_Face& face, gp_Pnt* origin, gp_Dir* x, gp_Dir* normal) {
    BRepAdaptor_Surface surface(face, Standard_False);
    if (surface.GetType() != GeomAbs_Plane) return false;
    const gp_Ax3 frame = surface.Plane().Position();
    gp_Dir n = frame.XDirection().Crossed(frame.YDirection());
    if (face.Orientation() == TopAbs_REVERSED) n.Reverse();
    *origin = frame.Location();
    *x = frame.XDirection();
    *normal = n;
    return true;
}

}  // namespace

// --- Lengths and areas ---------------------------------------------------------------------------------

int KernelBodyArea(KernelBody* body, double* area) {
    *area = 0.0;
    if (!body) return kModelFailed;
    double value = 0.0, achieved = 0.0;
    const KernelStatus status = AreaIntegral(body, kMeasureAccuracy, &value, &achieved);
    if (status.code != kKernelOk) return kModelFailed;
    *area = value;
    return kModelOk;
}

int KernelBodyLength(KernelBody* body, double* length) {
    *length = 0.0;
    if (!body) return kModelFailed;
    double wires = 0.0, faces = 0.0;
    const KernelStatus status = KernelTrap("body length", [&](KernelStatus*) {
        // A body without wire edges has no wire length: that is no failure.
        if (!WireEdgeLength(body->shape, &wires)) wires = 0.0;
        // The kernel applies a body's transform to its shape, so the face edges are in model units.
        faces = FaceEdgeLength(body->shape);
    });
    if (status.code != kKernelOk) return kModelFailed;
    *length = std::fabs(wires) + faces;
    return kModelOk;
}

// --- Mass properties -----------------------------------------------------------------------------------

int KernelMassProperties(KernelBody* body, double* length, double* area, double* volume, Point3* centroid,
                         double tensor[3][3], double principal[3], Vector3 axes[3], Point3* low, Point3* high,
                         double* accuracy) {
    *accuracy = 0.0;
    *length = *area = *volume = 0.0;
    *centroid = Point3();
    for (int i = 0; i < 3; ++i) {
        principal[i] = 0.0;
        axes[i] = Vector3();
        for (int j = 0; j < 3; ++j) tensor[i][j] = 0.0;
    }
    *low = *high = Point3();
    if (!body) return kModelFailed;
    KernelBodyBox(body, low, high);
    const int lengthResult = KernelBodyLength(body, length);
    if (lengthResult != kModelOk) return lengthResult;
    double areaAccuracy = 0.0;
    if (AreaIntegral(body, kMeasureAccuracy, area, &areaAccuracy).code != kKernelOk) {
        *area = 0.0;
        return kModelFailed;
    }
    // The reference point inside the box: the properties' system location (the kernel's volume integral
    // starts its properties afresh about the shape's own origin, and the centroid of a body without volume
    // is taken to be this point).
    const gp_Pnt reference(low->x + kMassReferenceFactor * (high->x - low->x),
                           low->y + kMassReferenceFactor * (high->y - low->y),
                           low->z + kMassReferenceFactor * (high->z - low->z));
    double requested = kMeasureAccuracy;
    double achieved = 0.0;
    GProp_GProps props(reference);
    for (int pass = 0; pass < 2; ++pass) {
        KernelBusyBegin(1);
        if (KernelInterruptPoll()) {
            KernelBusyEnd();
            return kModelInterrupted;
        }
        GProp_GProps passProps(reference);
        const KernelStatus status = KernelTrap("mass properties", [&](KernelStatus*) {
            achieved = std::fabs(BRepGProp::VolumeProperties(body->shape, passProps, requested));
        });
        KernelBusyEnd();
        if (status.code == kKernelInterrupted) return kModelInterrupted;
        if (!KernelStatusOk(status, nullptr)) return kModelFailed;
        props = passProps;
        if (pass == 0 && achieved > requested) {
            requested = requested * requested / achieved;
            continue;
        }
        break;
    }
    const double mass = props.Mass();
    const gp_Pnt c = mass != 0.0 ? props.CentreOfMass() : reference;
    const double cv[3] = {c.X(), c.Y(), c.Z()};
    // Moments and products about the origin by the parallel-axis rule.
    double second[3][3];
    SecondMoments(props.MatrixOfInertia(), second);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) second[i][j] += mass * cv[i] * cv[j];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        tensor[i][i] = second[j][j] + second[k][k];
        for (int m = 0; m < 3; ++m)
            if (m != i) tensor[i][m] = second[i][m];
    }
    *volume = mass;
    *centroid = Point3{cv[0], cv[1], cv[2]};
    const double inertia[3] = {tensor[0][0], tensor[1][1], tensor[2][2]};
    const double products[3] = {tensor[0][1], tensor[1][2], tensor[2][0]};
    if (mass != 0.0 && KernelPrincipalMoments(mass, cv, inertia, products, principal, axes) != kModelOk)
        return kModelFailed;
    *accuracy = std::max(areaAccuracy, achieved);
    return kModelOk;
}

int KernelPrincipalMoments(double s, const double m1[3], const double inertia[3], const double products[3],
                           double principal[3], Vector3 axes[3]) {
    for (int i = 0; i < 3; ++i) {
        principal[i] = 0.0;
        axes[i] = Vector3();
    }
    const double mass = std::fabs(s);
    const double sign = s < 0.0 ? -1.0 : 1.0;
    // The second moments about the origin, then about the centroid (first moments mass * m1).
    double second[3][3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        second[i][i] = sign * (inertia[j] + inertia[k] - inertia[i]) * kInertiaToSecondMoment;
        second[i][j] = second[j][i] = sign * products[i];
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) second[i][j] -= mass * m1[i] * m1[j];
    double values[3], vectors[3][3];
    SymmetricEigen(second, values, vectors);
    struct Pair {
        double moment;
        Vector3 axis;
    } pairs[3];
    for (int i = 0; i < 3; ++i) {
        pairs[i].moment = sign * (values[(i + 1) % 3] + values[(i + 2) % 3]);
        Vector3 v{vectors[0][i], vectors[1][i], vectors[2][i]};
        const double length = std::sqrt(Dot(v, v));
        if (!(length >= KernelAngleTolerance())) return kModelFailed;
        pairs[i].axis = Vector3{v.x / length, v.y / length, v.z / length};
    }
    // Smallest moment first; the first two axes point to the positive side of their largest component, the
    // third completes a right-handed frame.
    std::sort(pairs, pairs + 3, [](const Pair& a, const Pair& b) { return a.moment < b.moment; });
    for (int i = 0; i < 2; ++i) {
        Vector3& v = pairs[i].axis;
        const double big = std::fabs(v.x) >= std::fabs(v.y) && std::fabs(v.x) >= std::fabs(v.z) ? v.x
                           : std::fabs(v.y) >= std::fabs(v.z)                                 ? v.y
                                                                                               : v.z;
        if (big < 0.0) v = Vector3{-v.x, -v.y, -v.z};
    }
    pairs[2].axis = Cross(pairs[0].axis, pairs[1].axis);
    for (int i = 0; i < 3; ++i) {
        principal[i] = pairs[i].moment;
        axes[i] = pairs[i].axis;
    }
    return kModelOk;
}

// --- Centroids and planar moments ----------------------------------------------------------------------

int KernelFaceCentroid(KernelEntity* face, Point3* out) {
    *out = Point3();
    if (!face || face->kind != kKernelKindFace || face->shape.IsNull()) return kModelFailed;
    KernelTrap("face centroid", [&](KernelStatus*) {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(face->shape, props, kMeasureAccuracy);
        if (props.Mass() != 0.0) *out = kd::P3(props.CentreOfMass());
    });
    return kModelOk;
}

int KernelRegionCentroid(KernelBody* region, Point3* out) {
    *out = Point3();
    PtrArray faces;
    if (BodyFaces(region, &faces, 0) != kModelOk || faces.count == 0) return kModelFailed;
    if (faces.count == 1) return KernelFaceCentroid(static_cast<KernelEntity*>(faces.items[0]), out);
    double area = 0.0, perimeter = 0.0, ixx = 0.0, iyy = 0.0, ixy = 0.0, extents[4], accuracy = 0.0;
    Point2 c;
    Point3 origin;
    Vector3 x, y;
    const int result =
        KernelRegionMoments(region, &area, &perimeter, &c, &ixx, &iyy, &ixy, extents, &origin, &x, &y, &accuracy);
    if (result != kModelOk) return result;
    if (area == 0.0) return kModelFailed;
    *out = Point3{origin.x + c.x * x.x + c.y * y.x, origin.y + c.x * x.y + c.y * y.y,
                  origin.z + c.x * x.z + c.y * y.z};
    return kModelOk;
}

int KernelRegionMoments(KernelBody* region, double* area, double* perimeter, Point2* centroid, double* ixx,
                        double* iyy, double* ixy, double extents[4], Point3* origin, Vector3* xAxis,
                        Vector3* yAxis, double* accuracy) {
    *area = *perimeter = *ixx = *iyy = *ixy = *accuracy = 0.0;
    *centroid = Point2();
    for (int i = 0; i < 4; ++i) extents[i] = 0.0;
    *origin = Point3();
    *xAxis = *yAxis = Vector3();
    if (!region || !BodyIsPlanarRegion(region)) return kModelFailed;
    bool framed = false;
    gp_Pnt o;
    gp_Dir x, y;
    double a = 0.0, cx = 0.0, cy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0, worst = 0.0;
    const KernelStatus status = KernelTrap("region moments", [&](KernelStatus* s) {
        for (TopExp_Explorer ex(region->shape, TopAbs_FACE); ex.More(); ex.Next()) {
            const TopoDS_Face& face = TopoDS::Face(ex.Current());
            GProp_GProps props(framed ? o : gp_Pnt());
            worst = std::max(worst, std::fabs(BRepGProp::SurfaceProperties(face, props, kMeasureAccuracy)));
            const double fa = props.Mass();
            if (fa == 0.0) continue;
            if (!framed) {
                gp_Dir normal;
                if (!FaceFrame(face, &o, &x, &normal)) {
                    *s = kd::NotDone("a face of the region is not planar");
                    return;
                }
                y = normal.Crossed(x);
                framed = true;
            }
            // The face's centroid and second moments about it, read in the frame.
            const gp_Vec toCentre(o, props.CentreOfMass());
            const double u = toCentre.Dot(gp_Vec(x)), v = toCentre.Dot(gp_Vec(y));
            double second[3][3];
            SecondMoments(props.MatrixOfInertia(), second);
            const double xv[3] = {x.X(), x.Y(), x.Z()}, yv[3] = {y.X(), y.Y(), y.Z()};
            double suu = 0.0, svv = 0.0, suv = 0.0;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    suu += xv[i] * second[i][j] * xv[j];
                    svv += yv[i] * second[i][j] * yv[j];
                    suv += xv[i] * second[i][j] * yv[j];
                }
            }
            cx = (cx * a + fa * u) / (a + fa);
            cy = (cy * a + fa * v) / (a + fa);
            sxx += svv + fa * v * v;
            syy += suu + fa * u * u;
            sxy += suv + fa * u * v;
            a += fa;
        }
    });
    if (!KernelStatusOk(status, nullptr)) return kModelFailed;
    // The perimeter: every edge of the region once.
    PtrArray edges;
    BodyEdges(region, &edges, 0);
    double length = 0.0;
    KernelTrap("region perimeter", [&](KernelStatus*) {
        TopTools_IndexedMapOfShape seen;
        for (int i = 0; i < edges.count; ++i) {
            const KernelEntity* edge = static_cast<const KernelEntity*>(edges.items[i]);
            const int before = seen.Extent();
            if (edge->shape.IsNull() || seen.Add(edge->shape) == before) continue;
            length += EdgeLength(TopoDS::Edge(edge->shape));
        }
    });
    *perimeter = length;
    if (!framed) return kModelOk;
    *origin = kd::P3(o);
    *xAxis = Vector3{x.X(), x.Y(), x.Z()};
    *yAxis = Vector3{y.X(), y.Y(), y.Z()};
    double box[6];
    if (KernelBodyBoxInFrame(region, origin, xAxis, yAxis, box) == kModelOk) {
        extents[0] = box[0];
        extents[1] = box[1];
        extents[2] = box[3];
        extents[3] = box[4];
    }
    *area = a;
    *centroid = Point2(cx, cy);
    *ixx = sxx;
    *iyy = syy;
    *ixy = sxy;
    *accuracy = worst;
    return kModelOk;
}

void PlanarMomentsToFrame(double area, Point2* centroid, double extents[4], double* ixx, double* iyy,
                          double* ixy, const Point3& oldOrigin, const Vector3& oldX, const Vector3& oldY,
                          const Point3& newOrigin, const Vector3& newX, const Vector3& newY) {
    const Vector3 newNormal = Cross(newX, newY);
    // A frame facing the other way: mirror in the x axis.
    if (Dot(Cross(oldX, oldY), newNormal) < 0.0) {
        *ixy = -*ixy;
        centroid->y = -centroid->y;
        const double lowY = extents[1];
        extents[1] = -extents[3];
        extents[3] = -lowY;
    }
    // Turn by the angle from the old x axis to the new one, about the normal.
    double c = Dot(oldX, newX);
    if (std::fabs(c - 1.0) <= KernelResolution()) c = 1.0;
    double theta = ArcCosClamped(c);
    if (Dot(Cross(oldX, newX), newNormal) < 0.0) theta = -theta;
    const double h = 0.5 * (*ixx - *iyy), l = 0.5 * (*ixx + *iyy);
    const double c2 = std::cos(2 * theta), s2 = std::sin(2 * theta);
    const double turnedXx = h * c2 + l - *ixy * s2;
    const double turnedYy = l + *ixy * s2 - h * c2;
    const double turnedXy = *ixy * c2 + h * s2;
    *ixx = turnedXx;
    *iyy = turnedYy;
    *ixy = turnedXy;
    const double ct = std::cos(theta), st = std::sin(theta);
    const Point2 turned(centroid->x * ct + centroid->y * st, -centroid->x * st + centroid->y * ct);
    *centroid = turned;
    TurnExtents(extents, ct, st);
    // Move to the new origin: to the centroid, shift, and back.
    *ixx -= area * centroid->y * centroid->y;
    *iyy -= area * centroid->x * centroid->x;
    *ixy -= area * centroid->x * centroid->y;
    const Vector3 shift = Difference(oldOrigin, newOrigin);
    const double u = Dot(shift, newX), v = Dot(shift, newY);
    centroid->x += u;
    centroid->y += v;
    extents[0] += u;
    extents[2] += u;
    extents[1] += v;
    extents[3] += v;
    *ixx += area * centroid->y * centroid->y;
    *iyy += area * centroid->x * centroid->x;
    *ixy += area * centroid->x * centroid->y;
}

}  // namespace drafter
