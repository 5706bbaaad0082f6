// Extrude, sweep and revolve of planar regions over Open CASCADE (sweeps.h).
#include "modelling/kernel/sweeps.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomAbs_CurveType.hxx>
#include <LocOpe_DPrism.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax1.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <vector>

#include "foundation/format.h"
#include "geometry/scalar_math.h"
#include "modelling/kernel/attributes.h"
#include "modelling/kernel/kernel_internal.h"
#include "modelling/kernel/measures.h"

namespace drafter {

namespace {

namespace kd = kernel_detail;

// One turn in radians. KernelRevolveRegion treats an angle that reaches this within the
// resolution, in either sense, as a full revolution.
constexpr double kFullTurn = 6.283185307179586;
// The revolution's boundary samples per edge (besides its ends) for the axis check.
constexpr int kAxisCheckSamples = 32;

// Prints only: callers still return their own result code after it.
void Say(int item, const char* fallback) {
    ConsolePrint("%s\n", kd::MessageText(kKernelSessionMessageGroup, item, fallback));
}

gp_Vec Vec(const Vector3& v) {
    return gp_Vec(v.x, v.y, v.z);
}
Vector3 V3(const gp_Vec& v) {
    return Vector3{v.X(), v.Y(), v.Z()};
}
double Length(const Vector3& v) {
    return std::sqrt(Vector3Dot(v, v));
}
// A vector of length zero comes back unchanged instead of dividing by zero, so the result is not
// of unit length for every input. Callers that need a real direction test the length first, as
// RevolveAxisCheck does with the axis.
Vector3 Unit(const Vector3& v) {
    const double l = Length(v);
    return l > 0.0 ? Vector3{v.x / l, v.y / l, v.z / l} : v;
}
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Distance(const Point3& a, const Point3& b) {
    return Length(b - a);
}

// The unit normal of a planar face as it faces (turned for a reversed face); false for another face.
bool FaceNormal(const TopoDS_Face& face, gp_Dir* normal) {
    gp_Pnt point;
    return kd::FacePlaneOf(face, &point, normal);
}

// The explorer hands out each face with the orientation it has inside the shape, which FaceNormal
// needs to tell the side it faces. A face used twice in the shape appears twice.
std::vector<TopoDS_Face> FacesOf(const TopoDS_Shape& shape) {
    std::vector<TopoDS_Face> faces;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) faces.push_back(TopoDS::Face(ex.Current()));
    return faces;
}

// The sheet preparation: the faces of the region, each turned to face the side (a face square to it is
// left as it is). Faces without a plane are left out.
std::vector<TopoDS_Face> SheetPrepared(const TopoDS_Shape& region, const gp_Vec& side) {
    std::vector<TopoDS_Face> faces;
    for (const TopoDS_Face& face : FacesOf(region)) {
        gp_Dir n;
        // A region without planar faces gives an empty list here. The callers notice that later,
        // when no solid has been made.
        if (!FaceNormal(face, &n)) continue;
        // Reversed() returns a copy with the orientation flag turned, so the region's own face
        // stays as it was. For example, a normal of (0,0,1) against a side of (0,0,-1) gives -1
        // and the face is turned; a product of 0 leaves it alone.
        faces.push_back(gp_Vec(n).Dot(side) < 0.0 ? TopoDS::Face(face.Reversed()) : face);
    }
    return faces;
}

// The body takes the swept shape: the region's faces and edges are gone, so its handles retire and its
// attributes go.
void BodyTakes(KernelBody* body, const TopoDS_Shape& shape) {
    // The handle objects are not deleted but moved to the retired list with no kind and a null
    // shape. A pointer to one held elsewhere still points to an object, though one that no longer
    // stands for any geometry.
    for (KernelHandleTable::Iterator it(body->handles.Table()); it.More(); it.Next()) {
        KernelEntity* handle = it.Value();
        handle->kind = kKernelKindNone;
        handle->shape.Nullify();
        body->retired.Append(handle);
    }
    body->handles.Clear();
    // Each table value heads a chain of attributes. The chains must be deleted before the table is
    // cleared, because the table holds the pointers needed to reach them.
    for (KernelAttributeTable::Iterator it(body->attributes); it.More(); it.Next())
        KernelAttributeChainDelete(static_cast<ProgramAttributeBase*>(it.Value()));
    body->attributes.Clear();
    body->shape = shape;
    // Comes last, so that whatever reacts to the change finds the new shape and the emptied
    // tables.
    body->ShapeChanged();
}

// The compound of the solids. Each face was turned to face the way it sweeps, so the kernel's prisms, draft
// prisms, pipes and revolutions come out with their material inside.
TopoDS_Shape SolidsCompound(const std::vector<TopoDS_Shape>& solids) {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    // Solids are picked out of whatever shape the algorithm returned, be it a single solid or a
    // compound of them. Loose faces or shells in a result are not carried over.
    for (const TopoDS_Shape& solid : solids)
        for (TopExp_Explorer ex(solid, TopAbs_SOLID); ex.More(); ex.Next()) builder.Add(compound, ex.Current());
    return compound;
}

bool BoxOf(KernelBody* body, Bnd_Box* box) {
    const KernelStatus status = KernelTrap("region box", [&](KernelStatus*) {
        // The box of the geometry itself: the gap the edges' tolerances add would give a flat region a
        // thickness.
        BRepBndLib::Add(body->shape, *box, Standard_False);
        box->SetGap(0.0);
    });
    // A shape without geometry leaves the box void, and reading the corners of a void box raises
    // an exception. Callers use IntervalAlong outside a trap, so they must stop when this answers
    // false.
    return status.code == kKernelOk && !box->IsVoid();
}

// The length of the box's interval along the unit direction.
double IntervalAlong(const Bnd_Box& box, const Vector3& d) {
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    double low = 0.0, high = 0.0;
    // The three low bits of i choose the corner: i = 5 takes x1, y0 and z1. For a box from (0,0,0)
    // to (2,3,0) and d = (0.6,0.8,0) the products run from 0 to 3.6, so the length is 3.6. This
    // measures the box, which for a slanted direction can be longer than the region itself.
    for (int i = 0; i < 8; ++i) {
        const double v = d.x * (i & 1 ? x1 : x0) + d.y * (i & 2 ? y1 : y0) + d.z * (i & 4 ? z1 : z0);
        if (i == 0 || v < low) low = v;
        if (i == 0 || v > high) high = v;
    }
    return high - low;
}

// ---- Paths ----

// The edges of the body's first wire in walking order; the count of its wires.
int PathEdges(KernelBody* path, std::vector<TopoDS_Edge>* edges) {
    int wires = 0;
    // The iterator sees only the direct children of the body's shape, so a wire nested deeper is
    // not counted.
    for (TopoDS_Iterator it(path->shape); it.More(); it.Next()) {
        if (it.Value().ShapeType() != TopAbs_WIRE) continue;
        // Further wires are counted but their edges are not collected, which lets the caller tell
        // a path of several wires from a usable one.
        if (++wires > 1) continue;
        // The wire explorer follows the edges from one shared vertex to the next. A plain shape
        // explorer would give them in stored order, and the front and back of the list would not
        // be the ends of the path.
        for (BRepTools_WireExplorer ex(TopoDS::Wire(it.Value())); ex.More(); ex.Next()) edges->push_back(ex.Current());
    }
    return wires;
}

// The point and unit tangent, in the walk's direction, where the walk enters (atEnd false) or leaves the
// edge.
bool WalkPoint(const TopoDS_Edge& edge, bool atEnd, Point3* point, Vector3* tangent) {
    // A degenerated edge has no curve in space, so it has neither a point nor a tangent to read.
    if (BRep_Tool::Degenerated(edge)) return false;
    BRepAdaptor_Curve curve(edge);
    const bool reversed = edge.Orientation() == TopAbs_REVERSED;
    // A reversed edge is walked from its last parameter to its first. With parameters 0 to 5,
    // leaving a forward edge reads at 5, leaving a reversed one at 0 and entering a reversed one
    // at 5.
    const double t = (atEnd != reversed) ? curve.LastParameter() : curve.FirstParameter();
    gp_Pnt p;
    gp_Vec d;
    curve.D1(t, p, d);
    // The derivative follows the growing parameter, so it is turned to follow the walk.
    if (reversed) d.Reverse();
    // Normalizing a zero derivative would raise an exception, so a curve that stands still at its
    // end is refused.
    if (d.Magnitude() <= gp::Resolution()) return false;
    *point = kd::P3(p);
    *tangent = V3(d.Normalized());
    return true;
}

// Suffix 0 is where the walk enters the path and 1 where it leaves. Both tangents are of unit
// length and follow the walk, so t0 points into the path and t1 out of it.
struct PathEnds {
    Point3 p0, p1;
    Vector3 t0, t1;
};

bool PathEndsOf(KernelBody* path, PathEnds* out, GeomAbs_CurveType* firstType, double* firstRatio) {
    std::vector<TopoDS_Edge> edges;
    bool ok = false;
    // The trap's status can be ignored because ok is set by the last statement: an early return or
    // an exception leaves it false. The outputs may then be partly written and must not be used.
    KernelTrap("path ends", [&](KernelStatus*) {
        if (PathEdges(path, &edges) != 1 || edges.empty()) return;
        if (!WalkPoint(edges.front(), false, &out->p0, &out->t0)) return;
        if (!WalkPoint(edges.back(), true, &out->p1, &out->t1)) return;
        BRepAdaptor_Curve curve(edges.front());
        *firstType = curve.GetType();
        *firstRatio = 1.0;
        // The ratio tells a true oval from an ellipse with equal radii: radii 4 and 2 give 0.5,
        // equal radii give 1. Curves of other types keep 1.
        if (*firstType == GeomAbs_Ellipse) {
            const gp_Elips e = curve.Ellipse();
            *firstRatio = e.MajorRadius() > 0.0 ? e.MinorRadius() / e.MajorRadius() : 0.0;
        }
        ok = true;
    });
    return ok;
}

// A new wire body of the path's first wire walked the other way.
KernelBody* ReversedPath(KernelBody* path) {
    KernelBody* reversed = nullptr;
    const KernelStatus status = KernelTrap("reverse path", [&](KernelStatus* s) {
        std::vector<TopoDS_Edge> edges;
        PathEdges(path, &edges);
        BRepBuilderAPI_MakeWire wire;
        // Going from the last edge to the first, with each one flipped, lets every added edge
        // start where the wire built so far ends. Flipping alone or reordering alone would not
        // give a continuous walk.
        for (auto it = edges.rbegin(); it != edges.rend(); ++it) wire.Add(TopoDS::Edge(it->Reversed()));
        if (!wire.IsDone()) {
            *s = kd::NotDone("the path could not be reversed");
            return;
        }
        reversed = kd::BodyNew(wire.Wire());
    });
    if (!KernelStatusOk(status, kd::MessageText(kKernelSessionMessageGroup, kSweepMsgReverseFailed,
                                                "The path could not be reversed."))) {
        kd::BodyDelete(reversed);
        return nullptr;
    }
    return reversed;
}

// The fourth column holds the shift, as in KernelRotateBodyAbout. The other entries stay as the
// Matrix44 constructor leaves them, so this relies on that being the identity.
Matrix44 Translation(const Vector3& by) {
    Matrix44 m;
    m.At(0, 3) = by.x;
    m.At(1, 3) = by.y;
    m.At(2, 3) = by.z;
    return m;
}

const char* PathMoveFailedText() {
    return "The path could not be moved to the region.";
}

// Moves the path (copied first unless *owned) by the vector. False after a failure (an owned copy is then
// deleted and *path is the caller's again only when it was never copied).
bool MovePath(KernelBody** path, int* owned, const Vector3& by) {
    // The caller's path is never moved itself. The first move makes a copy and sets the flag, and
    // a later move in the same sweep shifts that same copy.
    if (!*owned) {
        KernelBody* copy = nullptr;
        if (KernelCopyBody(*path, &copy) != kModelOk || !copy) return false;
        *path = copy;
        *owned = 1;
    }
    if (KernelApplyMatrix(*path, Translation(by)) != kModelOk) {
        ConsolePrint("%s\n", PathMoveFailedText());
        // By this point the path is an owned copy, so the caller's body is not touched. Clearing
        // the pointer and the flag keeps the sweep's exit from deleting it a second time.
        kd::BodyDelete(*path);
        *path = nullptr;
        *owned = 0;
        return false;
    }
    return true;
}

// Only the first face is looked at, so it stands for the whole region, and the sign of the normal
// depends on how that face is oriented. The answer is false without a face or when the first face
// is not planar.
bool FirstFaceNormal(KernelBody* region, Vector3* out) {
    bool ok = false;
    KernelTrap("first face", [&](KernelStatus*) {
        TopExp_Explorer ex(region->shape, TopAbs_FACE);
        gp_Dir n;
        if (!ex.More() || !FaceNormal(TopoDS::Face(ex.Current()), &n)) return;
        *out = Vector3{n.X(), n.Y(), n.Z()};
        ok = true;
    });
    return ok;
}

// ---- The revolution's axis check ----

// Refuses a zero axis; flags an axis whose line runs through the region (boundary points on both sides
// of it in the region's plane) or along its normal. Otherwise r := the unit in-plane direction from the
// axis to the centroid.
int RevolveAxisCheck(KernelBody* region, const Point3& p, const Vector3& axis, Vector3* r, int* flag) {
    const double resolution = KernelResolution();
    // A zero axis is refused without setting the flag; the flag is kept for axes that exist but
    // lie badly against the region.
    if (Length(axis) < resolution) return kModelFailed;
    const Vector3 a = Unit(axis);
    Vector3 n;
    if (!FirstFaceNormal(region, &n)) return kModelFailed;
    // This vector lies in the region's plane, square to the axis, and its length is the sine of
    // the angle between normal and axis. Near zero the two are parallel and give no side to
    // measure from.
    const Vector3 across = Cross(n, a);
    if (Length(across) < KernelAngleTolerance()) {
        // An axis along the normal: the region would revolve onto itself.
        *flag = 1;
        return kModelFailed;
    }
    const Vector3 m = Unit(across);
    double low = 0.0, high = 0.0;
    bool any = false;
    KernelTrap("axis check", [&](KernelStatus*) {
        for (TopExp_Explorer ex(region->shape, TopAbs_EDGE); ex.More(); ex.Next()) {
            BRepAdaptor_Curve curve(TopoDS::Edge(ex.Current()));
            const double t0 = curve.FirstParameter(), t1 = curve.LastParameter();
            for (int i = 0; i <= kAxisCheckSamples; ++i) {
                const Point3 q = kd::P3(curve.Value(t0 + (t1 - t0) * i / kAxisCheckSamples));
                // The signed distance from the axis, measured in the region's plane. With n =
                // (0,0,1) and the axis (0,1,0) through the origin, m is (-1,0,0). A region between
                // x = 2 and x = 5 then gives distances from -5 to -2, so r comes out as (1,0,0).
                const double d = Vector3Dot(q - p, m);
                if (!any || d < low) low = d;
                if (!any || d > high) high = d;
                any = true;
            }
        }
    });
    if (!any) return kModelFailed;
    // Both sides must be exceeded by more than the resolution, so a region that merely touches the
    // axis with an edge or a corner is still accepted.
    if (low < -resolution && high > resolution) {
        *flag = 1;
        return kModelFailed;
    }
    // The whole boundary lies on one side of the axis, and so does the centroid: its side is the boundary's
    // (no area integral needed).
    if (high > resolution) {
        *r = m;
    } else if (low < -resolution) {
        *r = Vector3{-m.x, -m.y, -m.z};
    } else {
        *flag = 1;
        return kModelFailed;
    }
    return kModelOk;
}

}  // namespace

// --- Extrusion -----------------------------------------------------------------------------------------

int KernelExtrudeRegion(KernelBody* region, double h, const Vector3& dir, double t) {
    // The solids are collected in a list first and the region takes them in the last step, so a
    // face that fails halfway does not leave a half-swept body.
    const double resolution = KernelResolution();
    // Written as a negated comparison so that a height that is not a number is refused along with
    // one that is too small.
    if (!region || !(std::fabs(h) >= resolution)) return kModelFailed;
    KernelResetFaces(region);
    Bnd_Box box;
    if (!BoxOf(region, &box)) return kModelFailed;
    Vector3 x;
    if (ExtrusionXAxis(&x, dir) != 0) return kModelFailed;
    const Vector3 y = Unit(Cross(Unit(dir), x));
    // x and y span the plane square to the sweep direction. A region that is thinner than the
    // resolution along either of them, such as a sliver or one seen edge-on, would give no volume.
    if (IntervalAlong(box, x) < resolution || IntervalAlong(box, y) < resolution) {
        Say(kSweepMsgTooSmall, "The region is too small.");
        return kModelFailed;
    }
    // A negative height sweeps against dir: h = -3 with dir (0,0,1) gives the side (0,0,-1), and
    // the faces are turned to face that way.
    const gp_Vec side = Vec(dir) * (h > 0.0 ? 1.0 : -1.0);
    const char* failed = kd::MessageText(kKernelSessionMessageGroup, kSweepMsgFaceFailed, "The face could not be swept.");
    std::vector<TopoDS_Face> faces;
    KernelStatus status = KernelTrap("prepare sheet", [&](KernelStatus*) { faces = SheetPrepared(region->shape, side); });
    if (!KernelStatusOk(status, failed)) return kModelFailed;
    std::vector<TopoDS_Shape> solids;
    for (const TopoDS_Face& face : faces) {
        gp_Dir n;
        if (!FaceNormal(face, &n)) continue;
        const double along = Vector3Dot(Vector3{n.X(), n.Y(), n.Z()}, dir);
        if (h > 0.0 ? along < resolution : along > resolution) continue;
        status = KernelTrap("sweep face", [&](KernelStatus* s) {
            if (t == 0.0) {
                // The prism follows the face's own normal, and dir only decides the side. The face
                // has already been turned, so the height goes in without its sign.
                BRepPrimAPI_MakePrism prism(face, gp_Vec(n) * std::fabs(h));
                prism.Build();
                if (!prism.IsDone()) {
                    *s = kd::NotDone("the face could not be extruded");
                    return;
                }
                solids.push_back(prism.Shape());
                return;
            }
            // The draft prism measures its height along the slanted sides and narrows them for a positive
            // angle: the slant that reaches the height |h| is |h| / cos t.
            LocOpe_DPrism draft(face, std::fabs(h) / std::cos(t), t);
            if (!draft.IsDone() || draft.Shape().IsNull()) {
                *s = kd::NotDone("the face could not be extruded with a taper");
                return;
            }
            solids.push_back(draft.Shape());
        });
        if (!KernelStatusOk(status, failed)) return kModelFailed;
    }
    if (solids.empty()) {
        Say(kSweepMsgFaceFailed, "The face could not be swept.");
        return kModelFailed;
    }
    // The compound is built before BodyTakes starts, because it is its argument. If building it
    // fails, the region still has its old shape, handles and attributes.
    status = KernelTrap("extruded solids", [&](KernelStatus*) { BodyTakes(region, SolidsCompound(solids)); });
    return KernelStatusOk(status, failed) ? kModelOk : kModelFailed;
}

// --- Rotation and alignment ----------------------------------------------------------------------------

int KernelRotateBodyAbout(KernelBody* body, const Point3& p, const Vector3& a, const Vector3& b) {
    // Turns the body so that direction a comes to point along b, with p staying where it is. The
    // lengths of a and b do not matter.
    const Vector3 ua = Unit(a), ub = Unit(b);
    Vector3 k = Cross(ua, ub);
    const double angle = ArcCosClamped(Vector3Dot(ua, ub));
    // The cross product's length is the sine of the angle, which is near zero both for equal and
    // for opposite directions. The angle separates the two cases: it is close to 0 or close to pi,
    // so any limit in between, here 1, will do.
    if (Length(k) <= KernelAngleTolerance()) {
        if (angle < 1.0) return kModelOk;  // already along b
        // Opposite directions: a half turn about any axis square to a.
        Vector3 x;
        if (ExtrusionXAxis(&x, ua) != 0) return kModelOk;
        k = x;
    }
    k = Unit(k);
    // Rodrigues' rotation about k, then the translation that keeps p in place.
    const double c = std::cos(angle), s = std::sin(angle), v = 1.0 - c;
    const double r[3][3] = {{c + k.x * k.x * v, k.x * k.y * v - k.z * s, k.x * k.z * v + k.y * s},
                            {k.y * k.x * v + k.z * s, c + k.y * k.y * v, k.y * k.z * v - k.x * s},
                            {k.z * k.x * v - k.y * s, k.z * k.y * v + k.x * s, c + k.z * k.z * v}};
    Matrix44 m;
    const double q[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
        double moved = 0.0;
        for (int j = 0; j < 3; ++j) {
            m.At(i, j) = r[i][j];
            moved += r[i][j] * q[j];
        }
        // What the rotation does to p is taken back by the shift. A quarter turn about z moves p =
        // (1,0,0) to (0,1,0), so the shift is (1,-1,0) and p ends at (1,0,0) again.
        m.At(i, 3) = q[i] - moved;
    }
    if (KernelApplyMatrix(body, m) != kModelOk) {
        KernelStatus failed;
        failed.code = kKernelNotDone;
        KernelStatusOk(failed, nullptr);
    }
    return kModelOk;
}

int KernelAlignRegionToPath(KernelBody* region, KernelBody** path, RegionAlignRecord* record) {
    // Where the path starts against the region: inside (0), on its boundary (1) or outside.
    int where = 2;
    // With several faces, lying inside one of them outweighs lying on the boundary of another,
    // whatever the order of the faces.
    KernelTrap("path start in region", [&](KernelStatus*) {
        for (const TopoDS_Face& face : FacesOf(region->shape)) {
            BRepClass_FaceClassifier classify(face, kd::Pnt(record->start), KernelResolution());
            if (classify.State() == TopAbs_IN) where = 0;
            if (classify.State() == TopAbs_ON && where != 0) where = 1;
        }
    });
    // When the path starts in the region or at its centroid, the region is turned in place about
    // that start and the path is left alone.
    if (where == 0 || where == 1 || Distance(record->start, record->centroid) < KernelResolution())
        return KernelRotateBodyAbout(region, record->start, record->normal, record->target);
    if (!record->mayMove) return kModelFailed;
    const Vector3 by = record->centroid - record->start;
    if (!MovePath(path, &record->owned, by)) return kModelFailed;
    Say(kSweepMsgPathMoved, "The path was moved to the centroid of the region.");
    // The record must follow the move: the turn below uses the new start as its fixed point, and
    // the sweep later compares start and end to see whether the path is closed.
    record->start = record->centroid;
    record->end = record->end + by;
    return KernelRotateBodyAbout(region, record->start, record->normal, record->target);
}

// --- Sweep along a path --------------------------------------------------------------------------------

int KernelSweepRegion(KernelBody* region, KernelBody* path, double t, int) {
    // The work goes in a fixed order: choose the walking direction, bring the path to the region's
    // plane, turn the region where needed, and only then sweep. Each step relies on the ends,
    // normal and record the earlier ones have updated.
    if (!region || !path) return kModelFailed;
    const double resolution = KernelResolution();
    const double angleTolerance = KernelAngleTolerance();
    std::vector<TopoDS_Edge> probe;
    int wires = 0;
    KernelTrap("path wires", [&](KernelStatus*) { wires = PathEdges(path, &probe); });
    if (wires > 1) {
        Say(kSweepMsgManyWires, "The path has more than one wire.");
        return kModelFailed;
    }
    if (wires == 0 || t != 0.0) return kModelFailed;
    Bnd_Box box;
    if (!BoxOf(region, &box)) return kModelFailed;
    // All three extents must be tiny before the region is refused. A flat region in the xy plane
    // has no extent along z, so one small extent says nothing.
    if (IntervalAlong(box, Vector3{1, 0, 0}) < resolution && IntervalAlong(box, Vector3{0, 1, 0}) < resolution &&
        IntervalAlong(box, Vector3{0, 0, 1}) < resolution) {
        Say(kSweepMsgTooSmall, "The region is too small.");
        return kModelFailed;
    }
    KernelResetFaces(region);
    PathEnds ends;
    GeomAbs_CurveType firstType = GeomAbs_OtherCurve;
    double firstRatio = 1.0;
    if (!PathEndsOf(path, &ends, &firstType, &firstRatio)) return kModelFailed;
    Point3 centroid;
    int result = KernelRegionCentroid(region, &centroid);
    if (result != kModelOk) return result;
    Vector3 normal;
    if (!FirstFaceNormal(region, &normal)) return kModelFailed;

    // The path the sweep runs along: the caller's, or a copy the sweep owns and deletes on every exit.
    RegionAlignRecord record;
    KernelBody* work = path;
    // Once a copy may exist, exits go through this, which deletes the working path only when the
    // sweep owns it. The plain returns further down are for a null working path, where nothing is
    // left to delete.
    auto finish = [&](int status) {
        if (record.owned && work) kd::BodyDelete(work);
        return status;
    };
    // The sweep starts from the end nearer to the centroid: with the start 50 away and the end 2
    // away, the path is walked backwards. A path whose ends meet keeps its direction.
    if (Distance(ends.p1, centroid) < Distance(ends.p0, centroid) && Distance(ends.p0, ends.p1) >= resolution) {
        work = ReversedPath(path);
        if (!work) return kModelFailed;
        record.owned = 1;
        // Read again because the former last edge now comes first, so the ends, the tangents and
        // the first curve's type may all differ.
        if (!PathEndsOf(work, &ends, &firstType, &firstRatio)) return finish(kModelFailed);
    }
    Vector3 n = Unit(normal);
    const Vector3 u = Unit(ends.t0);
    // The product is the sine of the angle between the path and the region's plane. Near zero the
    // region would slide within its own plane and enclose no volume.
    if (std::fabs(Vector3Dot(n, u)) < angleTolerance) {
        Say(kSweepMsgAlongPlane, "The path starts along the plane of the region.");
        return finish(kModelFailed);
    }
    // Only the distance from the region's plane counts. A path that starts in the plane but away
    // from the centroid is not moved here.
    if (std::fabs(Vector3Dot(normal, ends.p0 - centroid)) > resolution) {
        const Vector3 by = centroid - ends.p0;
        if (!MovePath(&work, &record.owned, by)) {
            work = nullptr;
            return finish(kModelFailed);
        }
        Say(kSweepMsgPathMoved, "The path was moved to the centroid of the region.");
        // A shift changes the points by the same vector and leaves the tangents alone, so the ends
        // are updated by hand instead of being read again.
        ends.p0 = centroid;
        ends.p1 = ends.p1 + by;
    }
    record.start = ends.p0;
    record.end = ends.p1;
    record.centroid = centroid;
    record.mayMove = 1;
    const bool freeForm = firstType == GeomAbs_BSplineCurve || firstType == GeomAbs_BezierCurve ||
                          firstType == GeomAbs_OtherCurve;
    const bool oval = firstType == GeomAbs_Ellipse && firstRatio != 1.0;
    // Aligned means a product near 1 or -1, as the normal may face either way along the path. A
    // tilt of 0.1 radians gives about 0.995, a difference of 0.005. For a path that starts with a
    // line or a circular arc this step is passed over and the region keeps its tilt.
    if ((freeForm || oval) && std::fabs(std::fabs(Vector3Dot(n, u)) - 1.0) > angleTolerance) {
        record.target = u;
        record.normal = n;
        result = KernelAlignRegionToPath(region, &work, &record);
        // The alignment may replace the working path with a moved copy, or clear it when the move
        // fails.
        if (!work) return kModelFailed;
        // The region may have been turned, so the old normal no longer holds for the closed path's
        // check below.
        if (!FirstFaceNormal(region, &normal)) return finish(kModelFailed);
        n = Unit(normal);
        Say(kSweepMsgAligned, "The region was turned square to the path.");
    }
    if (Distance(record.start, record.end) < resolution) {
        // Where the ends meet at a corner, the region is set square to the direction halfway
        // between the two tangents: (1,0,0) and (0,1,0) give about (0.707,0.707,0). On a smooth
        // closed path both tangents agree and this is simply the start tangent.
        const Vector3 w = Unit(Unit(ends.t0) + Unit(ends.t1));
        if (std::fabs(std::fabs(Vector3Dot(n, w)) - 1.0) > angleTolerance) {
            record.target = w;
            record.normal = n;
            result = KernelAlignRegionToPath(region, &work, &record);
            if (!work) return kModelFailed;
            Say(kSweepMsgClosedAligned, "The region was turned square to the closed path.");
        }
    }
    if (result != kModelOk) return finish(result);

    const char* failed = kd::MessageText(kKernelSessionMessageGroup, kSweepMsgFaceFailed, "The face could not be swept.");
    std::vector<TopoDS_Face> faces;
    TopoDS_Wire spine;
    KernelStatus status = KernelTrap("prepare sheet", [&](KernelStatus* s) {
        faces = SheetPrepared(region->shape, Vec(ends.t0));
        for (TopoDS_Iterator it(work->shape); it.More(); it.Next())
            if (it.Value().ShapeType() == TopAbs_WIRE) {
                spine = TopoDS::Wire(it.Value());
                break;
            }
        if (spine.IsNull()) *s = kd::NotDone("the path has no wire");
    });
    if (!KernelStatusOk(status, kd::MessageText(kKernelSessionMessageGroup, kSweepMsgSheetFailed,
                                                "The region could not be prepared for the sweep.")))
        return finish(kModelFailed);
    std::vector<TopoDS_Shape> solids;
    for (const TopoDS_Face& face : faces) {
        gp_Dir fn;
        if (!FaceNormal(face, &fn) || Vector3Dot(Vector3{fn.X(), fn.Y(), fn.Z()}, ends.t0) < 0.0) continue;
        status = KernelTrap("sweep face along path", [&](KernelStatus* s) {
            // The pipe carries the face along from where it lies relative to the spine, which is
            // why path and region are brought into position beforehand.
            BRepOffsetAPI_MakePipe pipe(spine, face);
            pipe.Build();
            if (!pipe.IsDone()) {
                *s = kd::NotDone("the face could not be swept along the path");
                return;
            }
            solids.push_back(pipe.Shape());
        });
        if (!KernelStatusOk(status, failed)) return finish(kModelFailed);
    }
    if (solids.empty()) {
        Say(kSweepMsgFaceFailed, "The face could not be swept.");
        return finish(kModelFailed);
    }
    status = KernelTrap("swept solids", [&](KernelStatus*) { BodyTakes(region, SolidsCompound(solids)); });
    if (!KernelStatusOk(status, failed)) return finish(kModelFailed);
    // Deletes the working copy if there is one. The caller's own path is neither moved nor deleted
    // by the sweep.
    return finish(result);
}

// --- Revolution ----------------------------------------------------------------------------------------

int KernelRevolveRegion(KernelBody* region, const Point3& p, const Vector3& axis, double angle, int* flag) {
    // The refusal is kept in a local because the caller may pass a null flag.
    int refused = 0;
    if (flag) *flag = 0;
    if (!region) return kModelFailed;
    Vector3 r;
    if (RevolveAxisCheck(region, p, axis, &r, &refused) != kModelOk) {
        if (flag) *flag = refused;
        return kModelFailed;
    }
    const Vector3 a = Unit(axis);
    // The side the region's points move to under a positive turn about the axis.
    const Vector3 motion = Cross(a, r);
    KernelResetFaces(region);
    const char* failed =
        kd::MessageText(kKernelSessionMessageGroup, kSweepMsgRevolveFailed, "The region could not be revolved.");
    std::vector<TopoDS_Face> faces;
    // With the axis (0,1,0) and r = (1,0,0) the motion is (0,0,-1), so a face with the normal
    // (0,0,1) is turned around before it is revolved.
    KernelStatus status = KernelTrap("prepare sheet", [&](KernelStatus*) { faces = SheetPrepared(region->shape, Vec(motion)); });
    if (!KernelStatusOk(status, failed)) return kModelFailed;
    const double resolution = KernelResolution();
    // An angle at or beyond a whole turn takes the form without an angle, which closes the solid
    // on itself instead of leaving two end faces lying on each other.
    const bool full = std::fabs(angle) >= kFullTurn - resolution;
    std::vector<TopoDS_Shape> solids;
    for (const TopoDS_Face& face : faces) {
        gp_Dir n;
        if (!FaceNormal(face, &n) || Vector3Dot(Vector3{n.X(), n.Y(), n.Z()}, motion) < resolution) continue;
        status = KernelTrap("revolve face", [&](KernelStatus* s) {
            // Building a direction from a zero vector would raise an exception; RevolveAxisCheck
            // has already refused such an axis.
            const gp_Ax1 about(kd::Pnt(p), gp_Dir(a.x, a.y, a.z));
            TopoDS_Shape made;
            if (full) {
                BRepPrimAPI_MakeRevol revol(face, about);
                revol.Build();
                if (revol.IsDone()) made = revol.Shape();
            } else {
                BRepPrimAPI_MakeRevol revol(face, about, angle);
                revol.Build();
                if (revol.IsDone()) made = revol.Shape();
            }
            if (made.IsNull()) {
                *s = kd::NotDone("the face could not be revolved");
                return;
            }
            solids.push_back(made);
        });
        if (!KernelStatusOk(status, failed)) return kModelFailed;
    }
    // Reached without an earlier message when the region gave no usable planar face, so the
    // failure is reported here.
    if (solids.empty()) {
        Say(kSweepMsgRevolveFailed, "The region could not be revolved.");
        return kModelFailed;
    }
    status = KernelTrap("revolved solids", [&](KernelStatus*) { BodyTakes(region, SolidsCompound(solids)); });
    return KernelStatusOk(status, failed) ? kModelOk : kModelFailed;
}

}  // namespace drafter
