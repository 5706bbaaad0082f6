// Wires, sheets and primitive solids over Open CASCADE (primitives.h).
#include "modelling/kernel/primitives.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Surface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Elips.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <vector>

#include "foundation/format.h"
#include "geometry/tolerance.h"
#include "modelling/entities/pending_body.h"
#include "modelling/kernel/kernel_internal.h"

namespace drafter {

namespace {

namespace kd = kernel_detail;

// A full turn, as the product of its two factors.
constexpr double kTurnFactor = 2.0;
constexpr double kHalfTurnAngle = 3.141592653589793238462643383279502884;
// The wedge's half factors: its triangle starts at the negative half of each size.
constexpr double kWedgeHalf = -0.5;
// Gives the far end of each leg, on the positive side for a positive size: x = 2 puts the legs'
// corner at -1 and the end of the x leg at 1.
constexpr double kWedgeNegativeHalf = 0.5;

const char* WedgeFailedText() {
    return kd::MessageText(kKernelSessionMessageGroup, 7, "The wedge could not be made.");
}

// The unit tangent of an edge where a walk along the wire leaves it (atEnd) or enters it, in the walk's
// direction; false when the curve has no direction there.
bool WalkTangent(const TopoDS_Edge& edge, bool atEnd, gp_Vec* out) {
    // A degenerate edge has no curve in space, so the adaptor below would have nothing to
    // differentiate.
    if (BRep_Tool::Degenerated(edge)) return false;
    BRepAdaptor_Curve curve(edge);
    // The adaptor works on the underlying curve and takes no account of the edge's orientation, so
    // both the choice of end and the sign of the derivative are corrected here by hand.
    const bool reversed = edge.Orientation() == TopAbs_REVERSED;
    // Forward: enter at the first parameter, leave at the last; reversed the other way round.
    const double t = (atEnd != reversed) ? curve.LastParameter() : curve.FirstParameter();
    gp_Pnt p;
    gp_Vec d;
    curve.D1(t, p, d);
    // The derivative follows the growing parameter; a reversed edge is walked the other way, so
    // its tangent is negated.
    if (reversed) d.Reverse();
    const double length = d.Magnitude();
    // Keeps the division below from meeting a zero vector, as at a pole of a spline whose first
    // derivative vanishes.
    if (length <= gp::Resolution()) return false;
    *out = d / length;
    return true;
}

// The shape rebuilt with the listed faces turned over (containers rebuilt, everything else shared).
TopoDS_Shape WithFacesTurned(const TopoDS_Shape& shape, const TopTools_MapOfShape& turn) {
    const TopAbs_ShapeEnum type = shape.ShapeType();
    // The map compares faces without regard to orientation, so a face is found whichever way round
    // it is reached. Reversed() returns a new handle on the same geometry, and the edges stay
    // shared.
    if (type == TopAbs_FACE) return turn.Contains(shape) ? shape.Reversed() : shape;
    // Only compounds and shells are opened up; a solid, a wire or an edge comes back as it is,
    // along with whatever it contains.
    if (type != TopAbs_COMPOUND && type != TopAbs_SHELL) return shape;
    BRep_Builder builder;
    TopoDS_Shape rebuilt;
    if (type == TopAbs_COMPOUND) {
        TopoDS_Compound compound;
        builder.MakeCompound(compound);
        rebuilt = compound;
    } else {
        TopoDS_Shell shell;
        builder.MakeShell(shell);
        rebuilt = shell;
    }
    // The two false flags give the children without the container's own orientation and location.
    // Those are put back on the rebuilt container below, and accumulating them here would apply
    // them twice.
    for (TopoDS_Iterator it(shape, Standard_False, Standard_False); it.More(); it.Next())
        builder.Add(rebuilt, WithFacesTurned(it.Value(), turn));
    // A newly made container carries none of these attributes. Orientation and location must be
    // set after the children are added, because the builder compensates each added child for those
    // the container already has.
    rebuilt.Closed(shape.Closed());
    rebuilt.Orientation(shape.Orientation());
    rebuilt.Location(shape.Location());
    return rebuilt;
}

// A solid whose material faces inward is turned inside out (a sweep against its face's normal).
TopoDS_Shape OutwardSolid(const TopoDS_Shape& shape) {
    // The volume integral is signed by the direction of the faces: a solid whose faces point
    // inward has a negative mass, and reversing the whole shape makes it positive.
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass() < 0.0 ? shape.Reversed() : shape;
}

// The ellipse of radii rx along x and ry along y about the point (0, 0, z), as a closed wire.
TopoDS_Wire EllipseWire(double rx, double ry, double z) {
    const gp_Pnt centre(0.0, 0.0, z);
    // The kernel's ellipses have the major radius first: the frame turns a quarter when ry is the larger.
    const gp_Ax2 frame = rx >= ry ? gp_Ax2(centre, gp::DZ(), gp::DX()) : gp_Ax2(centre, gp::DZ(), gp::DY());
    TopoDS_Edge edge;
    // Nearly equal radii give a true circle of radius rx, so the edge carries a circle and not an
    // ellipse with almost equal axes.
    if (std::fabs(rx - ry) <= kd::Resolution()) {
        edge = BRepBuilderAPI_MakeEdge(gp_Circ(frame, rx)).Edge();
    } else {
        edge = BRepBuilderAPI_MakeEdge(gp_Elips(frame, std::fmax(rx, ry), std::fmin(rx, ry))).Edge();
    }
    return BRepBuilderAPI_MakeWire(edge).Wire();
}

}  // namespace

// --- Wires and sheets ----------------------------------------------------------------------------------

int KernelCircleWire(const Vector3& normal, const Point3& centre, double r, double a0, double a1,
                     KernelBody** out) {
    *out = nullptr;
    // The test is strict, so a radius exactly equal to the resolution is still accepted here.
    if (KernelResolution() > r) return kModelFailed;
    // The comparison is exact. Angles 0 and 0 become 0 to 2 pi, and 1.5 and 1.5 become 1.5 to
    // about 7.78, so the start point of the full circle stays where a0 puts it.
    if (a1 == a0) a1 = a0 + kTurnFactor * kHalfTurnAngle;
    Vector3 xAxis;
    if (ExtrusionXAxis(&xAxis, normal) != 0) return kModelFailed;
    // The circle is described as an ellipse of axis ratio 1; the length of its major axis vector
    // carries the radius.
    const Vector3 major{xAxis.x * r, xAxis.y * r, xAxis.z * r};
    KernelCurveData* data = KernelCurveDataEllipse(centre, normal, major, 1.0, a0, a1);
    KernelEntity* edge = nullptr;
    const KernelStatus made = KernelEdgeMake(data, &edge);
    // The curve data is released before the status is examined, so the failure return below does
    // not leak it.
    KernelCurveDataFree(data);
    if (!KernelStatusOk(made, nullptr) || !edge) return kModelFailed;
    const KernelStatus wired = KernelWireBodyFromEdge(edge, out);
    // The edge entity is a temporary of this function and is deleted whether or not the wire was
    // made.
    KernelDeleteEntity(edge);
    if (!KernelStatusOk(wired, nullptr) || !*out) {
        kd::BodyDelete(*out);
        *out = nullptr;
        return kModelFailed;
    }
    return kModelOk;
}

int KernelCoverWires(KernelBody* body, int quiet) {
    if (!body) return kModelFailed;
    const KernelStatus status = KernelTrap("cover wires", [&](KernelStatus* s) {
        // The new compound is built aside and assigned to the body only after each wire has been
        // covered, so an early return leaves the body's shape as it was.
        BRep_Builder builder;
        TopoDS_Compound covered;
        builder.MakeCompound(covered);
        int wires = 0;
        // The body's location is still folded into each child, which matters because the new
        // compound has no location of its own; only the orientation is left out.
        for (TopoDS_Iterator it(body->shape, Standard_False); it.More(); it.Next()) {
            if (it.Value().ShapeType() != TopAbs_WIRE) {
                builder.Add(covered, it.Value());
                continue;
            }
            const TopoDS_Wire& wire = TopoDS::Wire(it.Value());
            if (!BRep_Tool::IsClosed(wire)) {
                *s = kd::NotDone("an open wire cannot be covered");
                return;
            }
            // The true flag accepts planar surfaces only, so a wire that bends out of its plane
            // fails instead of receiving some other surface.
            BRepBuilderAPI_MakeFace face(wire, Standard_True);
            if (!face.IsDone()) {
                *s = kd::NotDone("the wire does not lie in one plane");
                return;
            }
            builder.Add(covered, face.Face());
            ++wires;
        }
        // Children other than wires were copied over but do not count: a body holding only faces
        // ends here.
        if (wires == 0) {
            *s = kd::NotDone("the body has no wire to cover");
            return;
        }
        body->shape = covered;
        body->ShapeChanged();
    });
    // The quiet path reads the code directly, since passing the status to KernelStatusOk is what
    // would report it.
    if (quiet) return status.code != kKernelOk ? kModelFailed : kModelOk;
    return KernelStatusOk(status, nullptr) ? kModelOk : kModelFailed;
}

int KernelWireIsSmooth(KernelBody* body) {
    if (!body) return 0;
    int wires = 0;
    TopoDS_Wire wire;
    // Looks at the direct children of the body's shape only; wires that bound faces are not
    // counted.
    for (TopoDS_Iterator it(body->shape); it.More(); it.Next()) {
        if (it.Value().ShapeType() != TopAbs_WIRE) continue;
        if (++wires == 1) wire = TopoDS::Wire(it.Value());
    }
    if (wires > 1) {
        ConsolePrint("%s\n", kd::MessageText(kKernelSessionMessageGroup, 6, "The curve has more than one wire."));
        return 0;
    }
    if (wires == 0) return 0;
    int smooth = 1;
    const double tolerance = KernelAngleTolerance();
    KernelTrap("wire smoothness", [&](KernelStatus*) {
        std::vector<TopoDS_Edge> edges;
        // The explorer follows the edges in the order they connect, which can differ from the
        // order in which they are stored; the junction test below depends on neighbours being
        // adjacent in the list.
        for (BRepTools_WireExplorer ex(wire); ex.More(); ex.Next()) edges.push_back(ex.Current());
        // Also keeps n - 1 below from wrapping round, the count being unsigned.
        if (edges.empty()) return;
        // The junctions: each edge with the next, and the last with the first when the wire closes.
        const std::size_t n = edges.size();
        // Three edges have three junctions when closed and two when open. A single closed edge has
        // one junction, with itself, because (0 + 1) % 1 is 0; a single open edge has none and
        // counts as smooth.
        const std::size_t junctions = BRep_Tool::IsClosed(wire) ? n : n - 1;
        for (std::size_t i = 0; i < junctions; ++i) {
            gp_Vec leaving, entering;
            // For unit tangents the length of the cross product is the sine of the angle between
            // them, which for small angles is nearly the angle in radians. An edge without a
            // tangent at the junction counts as a corner.
            if (!WalkTangent(edges[i], true, &leaving) || !WalkTangent(edges[(i + 1) % n], false, &entering) ||
                leaving.Crossed(entering).Magnitude() > tolerance) {
                smooth = 0;
                return;
            }
        }
    });
    return smooth;
}

int KernelRegionPlane(KernelBody* region, Point3* outPoint, Vector3* outNormal) {
    if (!region) return kModelFailed;
    int result = kModelFailed;
    KernelTrap("region plane", [&](KernelStatus*) {
        for (TopExp_Explorer ex(region->shape, TopAbs_FACE); ex.More(); ex.Next()) {
            const TopoDS_Face& face = TopoDS::Face(ex.Current());
            // Faces without a surface are passed over. The first one that has a surface decides
            // the answer: if it is not planar the search ends in failure, even when a later face
            // is planar.
            if (BRep_Tool::Surface(face).IsNull()) continue;
            gp_Pnt onPlane;
            gp_Dir normal;
            if (!kd::FacePlaneOf(face, &onPlane, &normal)) return;
            // The start of the first edge of the face's first loop (the plane's origin without one).
            gp_Pnt start = onPlane;
            TopoDS_Iterator loops(face);
            if (loops.More() && loops.Value().ShapeType() == TopAbs_WIRE) {
                // Passing the face lets the explorer order the edges within that face; the current
                // vertex at the first step is where the walk begins.
                BRepTools_WireExplorer edges(TopoDS::Wire(loops.Value()), face);
                if (edges.More()) start = BRep_Tool::Pnt(edges.CurrentVertex());
            }
            *outPoint = kd::P3(start);
            *outNormal = Vector3{normal.X(), normal.Y(), normal.Z()};
            result = kModelOk;
            return;
        }
    });
    return result;
}

int KernelOrientCoplanarFaces(KernelBody* sheet) {
    if (!sheet) return kModelFailed;
    // Comes before the planes are read, so that the comparison works on the faces as this call
    // leaves them.
    KernelResetFaces(sheet);
    int result = kModelOk;
    const KernelStatus status = KernelTrap("orient coplanar faces", [&](KernelStatus* s) {
        TopTools_MapOfShape turn;
        PlanePair planes;
        bool first = true;
        // The first face fills slot 0 and stays the reference; each later face overwrites slot 1.
        // The faces to turn are only collected here, since the shape must not change while it is
        // being explored.
        for (TopExp_Explorer ex(sheet->shape, TopAbs_FACE); ex.More(); ex.Next()) {
            gp_Pnt point;
            gp_Dir normal;
            // A face that is not planar stops the work before any face is turned, so the sheet's
            // shape is not rebuilt.
            if (!kd::FacePlaneOf(TopoDS::Face(ex.Current()), &point, &normal)) {
                result = kModelFailed;
                return;
            }
            const int side = first ? 0 : 1;
            planes.point[side] = kd::P3(point);
            planes.normal[side] = Vector3{normal.X(), normal.Y(), normal.Z()};
            if (first) {
                first = false;
                continue;
            }
            // Only -1, the same plane facing the other way, marks a face. With normals +z, -z, +z
            // on one plane just the second is turned; faces on other planes stay as they are.
            if (PlaneCompare(planes) == -1) turn.Add(ex.Current());
        }
        if (first) {
            *s = kd::NotDone("the sheet has no face");
            return;
        }
        // With nothing to turn, the shape is kept and the body is not told of a change.
        if (turn.IsEmpty()) return;
        sheet->shape = WithFacesTurned(sheet->shape, turn);
        sheet->ShapeChanged();
    });
    if (!KernelStatusOk(status, nullptr)) result = kModelFailed;
    // The check runs even after a failure, but the earlier failure takes precedence in the result.
    const int checked = KernelBodyCheck(sheet);
    return result != kModelOk ? result : checked;
}

// --- Primitive solids ----------------------------------------------------------------------------------

int KernelMakeCone(double height, double rx, double ry, double top, KernelBody** out) {
    *out = nullptr;
    const KernelStatus status = KernelTrap("make cone", [&](KernelStatus* s) {
        const double resolution = kd::Resolution();
        // The base lies at z0 and the top at -z0: a height of 10 gives -5 and 5.
        const double z0 = -0.5 * height;
        TopoDS_Shape solid;
        if (std::fabs(rx - ry) <= resolution) {
            // A round base: the kernel's own cylinder or cone.
            const gp_Ax2 frame(gp_Pnt(0.0, 0.0, z0), gp::DZ(), gp::DX());
            // Equal radii need the cylinder builder, because the kernel's cone builder refuses two
            // equal radii.
            if (std::fabs(top - rx) <= resolution) {
                BRepPrimAPI_MakeCylinder make(frame, rx, height);
                make.Build();
                if (make.IsDone()) solid = make.Solid();
            } else {
                BRepPrimAPI_MakeCone make(frame, rx, top, height);
                make.Build();
                if (make.IsDone()) solid = make.Solid();
            }
        } else {
            // An elliptic base: a ruled loft from the base ellipse to the scaled top (or its apex).
            BRepOffsetAPI_ThruSections loft(Standard_True, Standard_True);
            loft.AddWire(EllipseWire(rx, ry, z0));
            // One factor scales both radii: rx = 4, ry = 2, top = 2 gives k = 0.5 and a top
            // ellipse of 2 by 1. The larger radius stays on the same axis, so both ellipses start
            // in the same direction.
            const double k = top / rx;
            if (top <= resolution)
                loft.AddVertex(BRepBuilderAPI_MakeVertex(gp_Pnt(0.0, 0.0, -z0)).Vertex());
            else
                loft.AddWire(EllipseWire(rx * k, ry * k, -z0));
            // Both sections are single closed edges starting at matching points, so the loft need
            // not rearrange them to fit.
            loft.CheckCompatibility(Standard_False);
            loft.Build();
            if (loft.IsDone()) solid = OutwardSolid(loft.Shape());
        }
        if (solid.IsNull()) {
            *s = kd::NotDone("no cone");
            return;
        }
        *out = kd::BodyNew(solid);
    });
    return status.code == kKernelOk && *out ? kModelOk : kModelFailed;
}

int KernelMakeTorus(double major, double minor, KernelBody** out) {
    *out = nullptr;
    const KernelStatus status = KernelTrap("make torus", [&](KernelStatus* s) {
        const double resolution = kd::Resolution();
        TopoDS_Shape solid;
        // A ring that clears the axis, or one that just touches it when the radii agree within the
        // resolution, goes to the kernel's own torus builder. A negative major radius fails both
        // tests and takes the other branch.
        if (major - minor > resolution || (major > resolution && std::fabs(major - minor) <= resolution)) {
            BRepPrimAPI_MakeTorus make(major, minor);
            make.Build();
            if (make.IsDone()) solid = make.Solid();
        } else {
            // The tube circle meets the axis: the part of the torus of radii |major| and minor whose
            // distance from the axis, |major| + minor cos v, keeps the sign of major (the outside of a
            // spindle, or the lens inside it for a negative major radius), one toroidal face closed at its
            // two poles on the axis.
            const double r = std::fabs(major);
            // The first test rejects a negative major radius that the tube cannot reach past, the
            // second a tube that does not cross the axis, and the third a tube centred on the
            // axis, where the toroidal surface degenerates.
            if (major + minor <= resolution || minor - r <= resolution || r <= resolution) {
                *s = kd::NotDone("the tube circle does not reach the positive side of the axis");
                return;
            }
            // The tube angle at which r + minor cos v is 0. For r = 1 and minor = 2 it is 120
            // degrees: a positive major radius takes v from -120 to 120, reaching a distance of 3
            // from the axis, and a negative one takes 120 to 240, reaching 1.
            const double pole = std::acos(-r / minor);
            const double v0 = major > 0.0 ? -pole : pole;
            const double v1 = major > 0.0 ? pole : kTurnFactor * kHalfTurnAngle - pole;
            Handle(Geom_ToroidalSurface) surface = new Geom_ToroidalSurface(gp_Ax3(gp::XOY()), r, minor);
            BRepBuilderAPI_MakeFace face(surface, 0.0, kTurnFactor * kHalfTurnAngle, v0, v1,
                                         Precision::Confusion());
            if (!face.IsDone()) {
                *s = kd::NotDone("no tube face");
                return;
            }
            BRep_Builder builder;
            TopoDS_Shell shell;
            builder.MakeShell(shell);
            builder.Add(shell, face.Face());
            shell.Closed(Standard_True);
            TopoDS_Solid closed;
            builder.MakeSolid(closed);
            builder.Add(closed, shell);
            // The direction of the single face depends on the surface, so the solid is oriented
            // afterwards to hold finite matter inside the shell.
            BRepLib::OrientClosedSolid(closed);
            solid = closed;
        }
        if (solid.IsNull()) {
            *s = kd::NotDone("no torus");
            return;
        }
        *out = kd::BodyNew(solid);
    });
    return status.code == kKernelOk && *out ? kModelOk : kModelFailed;
}

int KernelMakeWedge(double x, double y, double z, KernelBody** out) {
    *out = nullptr;
    // For sizes 2, 4, 6 the right angle is at (-1, -2, -3), the legs end at x = 1 and z = 3, and
    // the sweep runs from y = -2 to 2. Negative sizes swap the sides.
    const double hx = kWedgeHalf * x, hy = kWedgeHalf * y, hz = kWedgeHalf * z;
    const double gx = kWedgeNegativeHalf * x, gz = kWedgeNegativeHalf * z;
    TopoDS_Face triangle;
    KernelStatus status = KernelTrap("wedge triangle", [&](KernelStatus* s) {
        BRepBuilderAPI_MakePolygon polygon(gp_Pnt(hx, hy, hz), gp_Pnt(gx, hy, hz), gp_Pnt(hx, hy, gz),
                                           Standard_True);
        if (!polygon.IsDone()) {
            *s = kd::NotDone("no wedge triangle");
            return;
        }
        BRepBuilderAPI_MakeFace face(polygon.Wire(), Standard_True);
        if (!face.IsDone()) {
            *s = kd::NotDone("the wedge triangle gives no face");
            return;
        }
        triangle = face.Face();
    });
    if (!KernelStatusOk(status, WedgeFailedText())) return kModelFailed;
    status = KernelTrap("wedge sweep", [&](KernelStatus* s) {
        // The sweep may run with or against the triangle's normal, depending on the signs of the
        // sizes; OutwardSolid settles the direction of the faces below.
        BRepPrimAPI_MakePrism prism(triangle, gp_Vec(0.0, y, 0.0));
        prism.Build();
        if (!prism.IsDone()) {
            *s = kd::NotDone("the wedge triangle could not be swept");
            return;
        }
        *out = kd::BodyNew(OutwardSolid(prism.Shape()));
    });
    if (!KernelStatusOk(status, WedgeFailedText()) || !*out) {
        // Removes whatever the sweep may have left, so the caller gets a null body on failure.
        kd::BodyDelete(*out);
        *out = nullptr;
        return kModelFailed;
    }
    return kModelOk;
}

// --- Size checks ---------------------------------------------------------------------------------------

namespace {
bool Above(double size) {
    // Strictly greater: a size equal to the resolution is refused.
    return size > KernelResolution();
}
int SizesResult(bool ok) {
    return ok ? kModelOk : kModelSizeTooSmall;
}
}  // namespace

int BoxSizesCheck(double length, double width, double height) {
    // The sizes are compared with their signs, so a negative box size is refused, unlike a
    // negative wedge size.
    return SizesResult(Above(length) && Above(width) && Above(height));
}

int ConeSizesCheck(double height, double rx, double ry, double top) {
    // The top may be 0, which makes a pointed cone.
    return SizesResult(Above(height) && Above(rx) && Above(ry) && top >= 0.0);
}

int SphereSizeCheck(double radius) {
    return SizesResult(Above(radius));
}

int TorusSizesCheck(double major, double minor) {
    // A negative major radius leaves a lens only minor - |major| wide at its equator: -3 with
    // minor 5 gives 2 and passes, while -3 with minor 3 leaves nothing and is refused.
    const bool ok = Above(minor) && Above(std::fabs(major)) &&
                    (major >= 0.0 || minor > KernelResolution() + std::fabs(major));
    return SizesResult(ok);
}

int WedgeSizesCheck(double x, double y, double z) {
    // Only the magnitudes count, because a negative size is valid and mirrors the wedge.
    return SizesResult(Above(std::fabs(x)) && Above(std::fabs(y)) && Above(std::fabs(z)));
}

}  // namespace drafter
