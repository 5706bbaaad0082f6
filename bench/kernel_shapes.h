// Many-faced solids for the kernel benchmarks.
#pragma once

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <cmath>

namespace drafter {
namespace kernel_bench {

// A prism over a regular polygon with faces - 2 sides: the side faces, a top and a bottom.
inline TopoDS_Shape PolygonPrism(int faces) {
    BRepBuilderAPI_MakePolygon polygon;
    const int sides = faces - 2;
    for (int i = 0; i < sides; ++i) {
        const double angle = 2.0 * M_PI * i / sides;
        polygon.Add(gp_Pnt(100.0 * std::cos(angle), 100.0 * std::sin(angle), 0.0));
    }
    polygon.Close();
    const TopoDS_Face base = BRepBuilderAPI_MakeFace(polygon.Wire(), Standard_True).Face();
    return BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, 10)).Shape();
}

}  // namespace kernel_bench
}  // namespace drafter
