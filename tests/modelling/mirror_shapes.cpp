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
    builder.Add(compound, BRepBuilderAPI_MakeWire(TopoDS::Edge(edges.Current())).Wire());
    return kernel_detail::BodyNew(compound);
}

}  // namespace mirror_shapes
}  // namespace drafter
