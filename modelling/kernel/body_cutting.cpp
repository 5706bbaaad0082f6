// Pieces of bodies, cutting planes and facets over Open CASCADE (body_cutting.h).
#include "modelling/kernel/body_cutting.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

#include <cmath>

#include "modelling/kernel/kernel_internal.h"

namespace drafter {

namespace {
namespace kd = kernel_detail;

// Lengths at or below this count as zero when a direction is made unit.
constexpr double kUnitLimit = 1e-12;

// The limit test comes before the division, so a zero-length vector never reaches gp_Dir, and out
// is left untouched when the answer is false. A vector (0, 0, 5) has length 5 and gives (0, 0, 1).
bool Unit(const Vector3& v, gp_Dir* out) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= kUnitLimit) return false;
    *out = gp_Dir(v.x / length, v.y / length, v.z / length);
    return true;
}

// The frame of a plane through point with normal: z the normal, x any direction in the plane.
gp_Ax3 PlaneFrame(const Point3& point, const gp_Dir& normal) {
    // gp_Ax2 built from a point and one direction picks its own x axis, so the turn of the frame
    // about the normal is not under the caller's control.
    return gp_Ax3(gp_Ax2(kd::Pnt(point), normal));
}

}  // namespace

// ---- Pieces of a body ------------------------------------------------------------------------------------

KernelStatus KernelBodyFirstPartBody(KernelBody* body, KernelBody** out) {
    *out = nullptr;
    return KernelTrap("first part of body", [&](KernelStatus* s) {
        if (!body || body->shape.IsNull()) {
            *s = kd::NotDone("no body");
            return;
        }
        // The iterator visits direct children only: for a compound that is its first member, for a
        // shape that is itself a solid its first shell.
        TopoDS_Iterator it(body->shape);
        if (!it.More()) {
            *s = kd::NotDone("an empty body");
            return;
        }
        // The flags copy the geometry but not the mesh: the new body shares no surfaces or curves
        // with its source and starts without a triangulation.
        BRepBuilderAPI_Copy copy(it.Value(), Standard_True, Standard_False);
        *out = kd::BodyNew(copy.Shape());
    });
}

KernelStatus KernelFaceBody(KernelEntity* face, KernelBody** out) {
    *out = nullptr;
    return KernelTrap("body of face", [&](KernelStatus* s) {
        // The order of the tests matters: ShapeType raises an error on a null shape, so IsNull has
        // to be asked first.
        if (!face || face->shape.IsNull() || face->shape.ShapeType() != TopAbs_FACE) {
            *s = kd::NotDone("not a face");
            return;
        }
        BRepBuilderAPI_Copy copy(face->shape, Standard_True, Standard_False);
        *out = kd::BodyNew(copy.Shape());
    });
}

KernelStatus KernelBoundaryWireBody(KernelBody* body, KernelBody** out) {
    *out = nullptr;
    return KernelTrap("boundary of body", [&](KernelStatus* s) {
        if (!body || body->shape.IsNull()) {
            *s = kd::NotDone("no body");
            return;
        }
        BRep_Builder builder;
        TopoDS_Compound wires;
        builder.MakeCompound(wires);
        int count = 0;
        // Wires are gathered face by face, so a face with holes adds one wire for its outline and
        // one for each hole. A plain box gives six wires; a round hole through it makes nine: four
        // sides, two each on top and bottom, one on the cylinder.
        for (TopExp_Explorer faces(body->shape, TopAbs_FACE); faces.More(); faces.Next())
            for (TopExp_Explorer w(faces.Current(), TopAbs_WIRE); w.More(); w.Next()) {
                builder.Add(wires, w.Current());
                ++count;
            }
        // A compound with nothing in it is still a non-null shape, so the count is what tells that
        // no wire was found.
        if (count == 0) {
            *s = kd::NotDone("a body without faces has no boundary");
            return;
        }
        // A copy, so that the wire body shares no edge with the body it came from.
        BRepBuilderAPI_Copy copy(wires, Standard_True, Standard_False);
        *out = kd::BodyNew(copy.Shape());
    });
}

KernelStatus KernelEdgeCopy(KernelEntity* edge, KernelEntity** out) {
    *out = nullptr;
    return KernelTrap("copy edge", [&](KernelStatus* s) {
        if (!edge || edge->shape.IsNull() || edge->shape.ShapeType() != TopAbs_EDGE) {
            *s = kd::NotDone("not an edge");
            return;
        }
        const TopoDS_Edge shape = TopoDS::Edge(edge->shape);
        double first = 0.0, last = 0.0;
        // An edge can exist without a 3D curve, such as the degenerate edge at the pole of a
        // sphere. The range values are only there because the call needs them.
        if (BRep_Tool::Curve(shape, first, last).IsNull()) {
            *s = kd::NotDone("the edge has no curve");
            return;
        }
        BRepBuilderAPI_Copy copy(shape, Standard_True, Standard_False);
        *out = new KernelEntity(kKernelKindEdge, nullptr, copy.Shape());
    });
}

// ---- Cutting planes -------------------------------------------------------------------------------------

int KernelHalfSpaceBlock(const Point3& point, const Vector3& normal, double size, KernelBody** out) {
    *out = nullptr;
    gp_Dir n;
    // Written as a negated comparison so that a NaN size is refused too; size <= 0.0 would let it
    // through.
    if (!Unit(normal, &n) || !(size > 0.0)) return kModelFailed;
    // Declared outside the trapped call so that the code after it can delete a body made before a
    // failure was reported; out receives it only on success.
    KernelBody* made = nullptr;
    const KernelStatus status = KernelTrap("half-space block", [&](KernelStatus* s) {
        // The box spans [-size, size] in x and y and [0, size] in z of the plane's frame.
        BRepPrimAPI_MakeBox box(gp_Pnt(-size, -size, 0.0), gp_Pnt(size, size, size));
        // MakeBox does its work on demand, so IsDone would answer false without this call.
        box.Build();
        if (!box.IsDone()) {
            *s = kd::NotDone("the block could not be made");
            return;
        }
        // The transformation takes coordinates in the first frame to coordinates in the second,
        // here from the plane's frame to the world; swapping the two would give the inverse move.
        // With point (0, 0, 5), normal (0, 0, 1) and size 10, the block ends up between z = 5 and
        // z = 15.
        gp_Trsf place;
        place.SetTransformation(PlaneFrame(point, n), gp_Ax3());
        BRepBuilderAPI_Transform moved(box.Shape(), place, Standard_True);
        made = kd::BodyNew(moved.Shape());
    });
    if (!KernelStatusOk(status, nullptr)) {
        delete made;
        return kModelFailed;
    }
    *out = made;
    return kModelOk;
}

int KernelSheetInPlane(KernelBody* wire, const Point3& point, const Vector3& normal, KernelBody** out) {
    *out = nullptr;
    gp_Dir n;
    if (!wire || !Unit(normal, &n)) return kModelFailed;
    KernelBody* made = nullptr;
    const KernelStatus status = KernelTrap("section sheet", [&](KernelStatus* s) {
        // Only the first wire found is used, so further wires in the body do not become holes. A
        // null shape is covered as well: the explorer finds nothing in it.
        TopExp_Explorer w(wire->shape, TopAbs_WIRE);
        if (!w.More()) {
            *s = kd::NotDone("no wire");
            return;
        }
        // The second argument accepts planes only, so a wire that is not flat fails here instead
        // of getting some curved surface.
        BRepBuilderAPI_MakeFace face(TopoDS::Wire(w.Current()), Standard_True);
        if (!face.IsDone()) {
            *s = kd::NotDone("the wire bounds no planar face");
            return;
        }
        // The same move as for the half-space block. A wire drawn at z = 0 lands in the plane; one
        // drawn at z = 3 would keep that offset and lie 3 along the normal from it. The copy flag
        // gives the sheet its own geometry, apart from the wire's.
        gp_Trsf place;
        place.SetTransformation(PlaneFrame(point, n), gp_Ax3());
        BRepBuilderAPI_Transform moved(face.Face(), place, Standard_True);
        made = kd::BodyNew(moved.Shape());
    });
    if (!KernelStatusOk(status, nullptr)) {
        delete made;
        return kModelFailed;
    }
    *out = made;
    return kModelOk;
}

// ---- Facets ---------------------------------------------------------------------------------------------

int KernelBodyFacets(KernelBody* body, std::vector<KernelFacet>* out) {
    if (!body || body->shape.IsNull() || !TopExp_Explorer(body->shape, TopAbs_FACE).More())
        return kModelFailed;
    const KernelStatus status = KernelTrap("body facets", [&](KernelStatus* s) {
        Bnd_Box box;
        BRepBndLib::Add(body->shape, box);
        if (box.IsVoid()) {
            *s = kd::NotDone("the body has no extent");
            return;
        }
        // Tying the deflection to the size keeps the fineness alike for small and large bodies: a
        // diagonal of 500 gives a deflection of 0.5.
        const double diagonal = std::sqrt(box.SquareExtent());
        // The first false makes the deflection an absolute length, not one relative to each edge.
        // The triangles are stored on the body's own faces, where the loop below picks them up.
        BRepMesh_IncrementalMesh mesh(body->shape, diagonal * kFacetDeflectionFactor, Standard_False,
                                      kFacetAngularDeflection, Standard_False);
        if (!mesh.IsDone()) {
            *s = kd::NotDone("the body could not be meshed");
            return;
        }
        for (TopExp_Explorer ex(body->shape, TopAbs_FACE); ex.More(); ex.Next()) {
            const TopoDS_Face& face = TopoDS::Face(ex.Current());
            TopLoc_Location location;
            const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
            if (mesh.IsNull()) {
                *s = kd::NotDone("a face has no triangulation");
                return;
            }
            // Mesh nodes are kept in the face's local coordinates; without this location a face
            // that has been placed elsewhere would yield corners in the wrong spot.
            const gp_Trsf place = location.Transformation();
            // Triangles turn about the surface's own normal, which points into the material on a
            // reversed face. Swapping two corners, (1, 2, 3) to (1, 3, 2), turns the computed
            // normal outward.
            const bool reversed = face.Orientation() == TopAbs_REVERSED;
            // Poly_Triangulation numbers triangles and nodes from 1.
            for (int i = 1; i <= mesh->NbTriangles(); ++i) {
                int a = 0, b = 0, c = 0;
                mesh->Triangle(i).Get(a, b, c);
                if (reversed) std::swap(b, c);
                KernelFacet facet;
                const int index[3] = {a, b, c};
                for (int k = 0; k < 3; ++k) facet.corner[k] = kd::P3(mesh->Node(index[k]).Transformed(place));
                // The cross product is twice the triangle's area long. Corners (0, 0, 0), (2, 0,
                // 0), (0, 2, 0) give (0, 0, 4), hence the unit normal (0, 0, 1); a sliver with a
                // length near zero has no usable direction and is skipped.
                const Vector3 n =
                    Vector3Cross(facet.corner[1] - facet.corner[0], facet.corner[2] - facet.corner[0]);
                const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                if (length <= kUnitLimit) continue;
                facet.normal = n * (1.0 / length);
                out->push_back(facet);
            }
        }
    });
    return KernelStatusOk(status, nullptr) ? kModelOk : kModelFailed;
}

}  // namespace drafter
