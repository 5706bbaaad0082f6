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
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "modelling/kernel/kernel_internal.h"

namespace drafter {
namespace mirror_shapes {

namespace {

TopoDS_Shape Cube(double x, double y, double z, double size) {
    return BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), size, size, size).Shape();
}

TopoDS_Shape HollowBox() {
    return BRepAlgoAPI_Cut(Cube(-2, -2, -2, 4), Cube(-1, -1, -1, 2)).Shape();
}

// The first solid of a shape.
TopoDS_Shape FirstSolid(const TopoDS_Shape& shape) {
    TopExp_Explorer ex(shape, TopAbs_SOLID);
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
    builder.Add(compound, Cube(-0.8, -0.8, -0.8, 0.4));
    builder.Add(compound, Cube(0.3, 0.3, 0.3, 0.4));
    return kernel_detail::BodyNew(compound);
}

KernelBody* TwoCubesSharingAnEdge() {
    BRepBuilderAPI_Sewing sewing(1e-6, Standard_True, Standard_True, Standard_True, Standard_True);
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

KernelBody* Disc() {
    const gp_Circ circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1.0);
    const TopoDS_Wire wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
    return kernel_detail::BodyNew(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), wire).Face());
}

KernelBody* Cylinder() {
    return kernel_detail::BodyNew(
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1.0, 2.0).Shape());
}

KernelBody* ManyFacedSolid(int faces) {
    // A box whose top is cut by grooves: each groove adds four faces (two walls, a floor, a top strip).
    const int grooves = faces / 4 > 1 ? faces / 4 : 1;
    TopoDS_Shape body = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), grooves * 2.0, 10.0, 2.0).Shape();
    BRep_Builder builder;
    TopoDS_Compound tools;
    builder.MakeCompound(tools);
    for (int i = 0; i < grooves; ++i)
        builder.Add(tools, BRepPrimAPI_MakeBox(gp_Pnt(i * 2.0 + 0.5, -1, 1), 1.0, 12.0, 2.0).Shape());
    return kernel_detail::BodyNew(FirstSolid(BRepAlgoAPI_Cut(body, tools).Shape()));
}

int KernelWalkCount(KernelBody* body) {
    TopTools_IndexedMapOfShape faces, edges, vertices;
    TopExp::MapShapes(body->shape, TopAbs_FACE, faces);
    TopExp::MapShapes(body->shape, TopAbs_EDGE, edges);
    TopExp::MapShapes(body->shape, TopAbs_VERTEX, vertices);
    return faces.Extent() + edges.Extent() + vertices.Extent();
}

}  // namespace mirror_shapes
}  // namespace drafter
