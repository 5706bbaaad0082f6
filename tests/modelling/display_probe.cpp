// Kernel shapes of the display cache tests (display_probe.h).
#include "tests/modelling/display_probe.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include "modelling/kernel/kernel_internal.h"

namespace drafter {
namespace display_probe {

namespace {
// Puts the edge in a heap-allocated entity with a null second argument; nothing here deletes it,
// so each edge builder below hands that duty to its caller.
KernelEntity* Standalone(const TopoDS_Shape& edge) {
    return new KernelEntity(kKernelKindEdge, nullptr, edge);
}
}  // namespace

KernelEntity* LineEdge(const Point3& a, const Point3& b) {
    return Standalone(BRepBuilderAPI_MakeEdge(gp_Pnt(a.x, a.y, a.z), gp_Pnt(b.x, b.y, b.z)).Edge());
}

KernelEntity* CircleEdge(double radius, double start, double end, bool reversed) {
    Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), radius);
    // Equal angles, compared exactly, select the untrimmed circle: 0, 0 gives the whole turn from
    // 0 to 2 pi, while 0, 1 gives an arc of one radian.
    TopoDS_Edge edge = start == end ? BRepBuilderAPI_MakeEdge(circle).Edge()
                                    : BRepBuilderAPI_MakeEdge(circle, start, end).Edge();
    // Flips only the orientation flag; the circle and its parameter range stay, so an arc from 0.3
    // to 2.0 is now walked from 2.0 back to 0.3.
    if (reversed) edge.Reverse();
    return Standalone(edge);
}

KernelEntity* EllipseArcEdge(double major, double minor, double start, double end) {
    // Geom_Ellipse raises an exception if major is smaller than minor.
    Handle(Geom_Ellipse) ellipse = new Geom_Ellipse(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), major, minor);
    return Standalone(BRepBuilderAPI_MakeEdge(ellipse, start, end).Edge());
}

KernelEntity* SplineEdge(const Point3* points, int n) {
    // The array is indexed from 1, hence the i + 1 below. Despite its name it holds points to
    // approximate, not control points, so the curve may miss inner points by the fit's tolerance.
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 0; i < n; ++i) poles.SetValue(i + 1, gp_Pnt(points[i].x, points[i].y, points[i].z));
    GeomAPI_PointsToBSpline fit(poles);
    return Standalone(BRepBuilderAPI_MakeEdge(fit.Curve()).Edge());
}

KernelEntity* OpenEdge() {
    TopoDS_Edge edge;
    BRep_Builder builder;
    // Unlike BRepBuilderAPI_MakeEdge, the bare builder adds no vertices; the range alone bounds
    // the infinite line to x from 0 to 1.
    builder.MakeEdge(edge, new Geom_Line(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), 1e-7);
    builder.Range(edge, 0.0, 1.0);
    return Standalone(edge);
}

KernelBody* TorusBody(double major, double minor) {
    return kernel_detail::BodyNew(BRepPrimAPI_MakeTorus(major, minor).Shape());
}

KernelBody* BoxBody(double size) {
    return kernel_detail::BodyNew(BRepPrimAPI_MakeBox(size, size, size).Shape());
}

// With n = 0 the body holds an empty compound.
KernelBody* CurvedWireBody(int n) {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (int i = 0; i < n; ++i) {
        // Separate half-ellipses, so that every edge is sampled (not a circle).
        Handle(Geom_Ellipse) ellipse =
            new Geom_Ellipse(gp_Ax2(gp_Pnt(3.0 * i, 0, 0), gp_Dir(0, 0, 1)), 1.0, 0.5);
        // Centres 3 apart with a major radius of 1 keep neighbours from touching: the first ends
        // at x = 1, the second starts near x = 2.
        builder.Add(compound, BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(ellipse, 0.0, 3.0).Edge()).Wire());
    }
    return kernel_detail::BodyNew(compound);
}

}  // namespace display_probe
}  // namespace drafter
