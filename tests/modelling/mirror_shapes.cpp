// Bodies for the topology mirror tests.
#include "tests/modelling/mirror_shapes.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <BRepLib.hxx>

#include "modelling/kernel/kernel_internal.h"

namespace drafter {
namespace mirror_shapes {

namespace {

// Builds small Open CASCADE shapes with known topology and wraps them as kernel bodies. Each
// public function makes its shape from scratch and returns what kernel_detail::BodyNew gives for
// it, so calls share no state and may come in any order. Primitive makers, a boolean cut and
// sewing give the ordinary shapes; BRep_Builder assembles compounds, shells and odd faces, since
// it joins parts as given without merging them. Cube takes the low corner, not the centre.
TopoDS_Shape Cube(double x, double y, double z, double size) {
    return BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), size, size, size).Shape();
}

// The inner cube (-1 to 1) lies wholly inside the outer one (-2 to 2), so the cut leaves its
// boundary as a second shell. The cut returns a compound, hence FirstSolid in the callers.
TopoDS_Shape HollowBox() {
    return BRepAlgoAPI_Cut(Cube(-2, -2, -2, 4), Cube(-1, -1, -1, 2)).Shape();
}

// The first solid of a shape.
TopoDS_Shape FirstSolid(const TopoDS_Shape& shape) {
    TopExp_Explorer ex(shape, TopAbs_SOLID);
    // A shape holding no solid comes back unchanged, not as a null shape.
    return ex.More() ? ex.Current() : shape;
}

}  // namespace

KernelBody* BoxWithCavity() {
    return kernel_detail::BodyNew(FirstSolid(HollowBox()));
}

KernelBody* CavityWithTwoIslands() {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    builder.Add(compound, FirstSolid(HollowBox()));
    // The islands span -0.8 to -0.4 and 0.3 to 0.7 on each axis, inside the cavity's -1 to 1 and
    // clear of each other.
    builder.Add(compound, Cube(-0.8, -0.8, -0.8, 0.4));
    builder.Add(compound, Cube(0.3, 0.3, 0.3, 0.4));
    return kernel_detail::BodyNew(compound);
}

KernelBody* TwoCubesSharingAnEdge() {
    // The last flag turns on non-manifold sewing, needed because four faces meet at the shared
    // edge.
    BRepBuilderAPI_Sewing sewing(1e-6, Standard_True, Standard_True, Standard_True, Standard_True);
    // The cubes span 0 to 1 and 1 to 2 in x and y over the same z, so they meet only along x = 1,
    // y = 1.
    for (const TopoDS_Shape& cube : {Cube(0, 0, 0, 1), Cube(1, 1, 0, 1)})
        for (TopExp_Explorer ex(cube, TopAbs_FACE); ex.More(); ex.Next()) sewing.Add(ex.Current());
    sewing.Perform();
    TopoDS_Shape sewn = sewing.SewedShape();
    // One shell of all twelve faces, whatever the sewing grouped them in.
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (TopExp_Explorer ex(sewn, TopAbs_FACE); ex.More(); ex.Next()) builder.Add(shell, ex.Current());
    return kernel_detail::BodyNew(shell);
}

KernelBody* ThreeBoxes() {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    builder.Add(compound, Cube(-2, -2, -2, 4));
    builder.Add(compound, Cube(-0.5, -0.5, -0.5, 1));
    builder.Add(compound, Cube(10, 10, 10, 1));
    return kernel_detail::BodyNew(compound);
}

KernelBody* Disc() {
    const gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1.0);
    const TopoDS_Wire wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
    return kernel_detail::BodyNew(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), wire).Face());
}

KernelBody* Cylinder() {
    return kernel_detail::BodyNew(
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1.0, 2.0).Shape());
}

KernelBody* BoxWithAWireOnAnEdge() {
    const TopoDS_Shape box = Cube(0, 0, 0, 1);
    TopExp_Explorer edges(box, TopAbs_EDGE);
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    builder.Add(compound, box);
    // The wire takes the box's own edge, not a rebuilt copy, so both parts of the compound refer
    // to one underlying edge.
    builder.Add(compound, BRepBuilderAPI_MakeWire(TopoDS::Edge(edges.Current())).Wire());
    return kernel_detail::BodyNew(compound);
}

KernelBody* SplineSheet() {
    TColgp_Array2OfPnt poles(1, 3, 1, 2);
    TColStd_Array2OfReal weights(1, 3, 1, 2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) {
            poles(i, j) = gp_Pnt(i - 1, j - 1, (i - 1) * (j - 1));
            weights(i, j) = i == 2 ? 2.0 : 1.0;
        }
    TColStd_Array1OfReal uKnots(1, 2), vKnots(1, 2);
    TColStd_Array1OfInteger uMults(1, 2), vMults(1, 2);
    uKnots(1) = 0, uKnots(2) = 1, vKnots(1) = 0, vKnots(2) = 1;
    // Multiplicities must add up to poles + degree + 1 or the surface constructor throws: 3 + 3 =
    // 3 + 2 + 1 in u, 2 + 2 = 2 + 1 + 1 in v.
    uMults(1) = uMults(2) = 3;
    vMults(1) = vMults(2) = 2;
    Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(poles, weights, uKnots, vKnots, uMults, vMults, 2, 1);
    return kernel_detail::BodyNew(BRepBuilderAPI_MakeFace(surface, 1e-7).Face());
}

KernelBody* PlaneWithoutLoops() {
    BRep_Builder builder;
    TopoDS_Face face;
    builder.MakeFace(face, new Geom_Plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1e-7);
    return kernel_detail::BodyNew(face);
}

KernelBody* PlaneWithPointLoop() {
    const gp_Pln plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    TopoDS_Face face = BRepBuilderAPI_MakeFace(plane, -1, 1, -1, 1).Face();
    BRep_Builder builder;
    TopoDS_Vertex vertex;
    builder.MakeVertex(vertex, gp_Pnt(0, 0, 0), 1e-7);
    TopoDS_Edge edge;
    builder.MakeEdge(edge);
    // With no 3D curve the edge is flagged as collapsed to a point; one vertex serves as both
    // ends.
    builder.Degenerated(edge, Standard_True);
    builder.Add(edge, vertex.Oriented(TopAbs_FORWARD));
    builder.Add(edge, vertex.Oriented(TopAbs_REVERSED));
    builder.Range(edge, 0.0, 1.0);
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    builder.Add(wire, edge);
    // BRep_Builder throws when adding to a shape whose Free flag is off, so it is set before the
    // second wire goes in.
    face.Free(Standard_True);
    builder.Add(face, wire);
    return kernel_detail::BodyNew(face);
}

KernelBody* ExtrusionSheet() {
    Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1.0);
    // The direction leans off the circle's axis, so the surface is no right circular cylinder.
    Handle(Geom_SurfaceOfLinearExtrusion) surface = new Geom_SurfaceOfLinearExtrusion(circle, gp_Dir(0, 0.5, 1));
    return kernel_detail::BodyNew(BRepBuilderAPI_MakeFace(surface, 0.0, 1.0, 0.0, 1.0, 1e-7).Face());
}

KernelBody* EllipticPrism(double rx, double ry) {
    const gp_Ax2 frame(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    Handle(Geom_Curve) curve;
    // The comparison is exact. For unequal radii rx is the major one, and Geom_Ellipse throws if
    // it is the smaller, as with EllipticPrism(1, 2).
    if (rx == ry)
        curve = new Geom_Circle(frame, rx);
    else
        curve = new Geom_Ellipse(frame, rx, ry);
    const TopoDS_Wire wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(curve).Edge()).Wire();
    const TopoDS_Face base = BRepBuilderAPI_MakeFace(wire, Standard_True).Face();
    return kernel_detail::BodyNew(BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, 2)).Shape());
}

KernelBody* PointedCone() {
    return kernel_detail::BodyNew(BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1.0, 0.0, 2.0).Shape());
}

}  // namespace mirror_shapes
}  // namespace drafter
