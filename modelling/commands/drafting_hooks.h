// The modelling side of drafting commands: FILLET and CHAMFER on a solid round or chamfer its edges.
//
// FILLET's first pick on a solid picks an edge (the solid's edge nearest the pick along the view); each
// pick after it adds the edges of its tangent chain, until an empty answer; the edges are then rounded by
// the drawing's fillet radius (Radius changes it first). CHAMFER's pick chooses the base face among the two
// faces of the picked edge (Next face cycles, OK accepts), then the edges of its loop are chamfered by the
// drawing's first distance along the base face and the second along the other face. The solid takes the
// new body through its undoable attach, so UNDO brings the edges back:
//
//   BOX 0,0,0 2,3 4   FILLET R 0.5   FILLET 1,0 (empty)
#pragma once

#include <functional>

#include "foundation/object_id.h"
#include "foundation/small_array.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiSolid;

// The blend routines' settings: module copies of the drawing's fillet radius and chamfer distances, and the
// change flag (set by a routine that stored them itself).
struct EdgeBlendCopies {
    double radius = 0.0;
    double firstDistance = 0.0, secondDistance = 0.0;
    int changed = 0;
};
EdgeBlendCopies* EdgeBlendCopiesGet();

// 1 when the picked object was a solid and the blend routine ran; 0 otherwise.
int SolidEdgeFillet(ObjectId picked, const Point3& pick);
int SolidEdgeChamfer(ObjectId picked, const Point3& pick);

// The solid's edge nearest the line through the pick along the view direction (the one nearest the viewer
// among equals): its positive index, or 0.
int SolidEdgeAtPick(ApiSolid* solid, const Point3& pick, const Vector3& toViewer);

// The face choice of a chamfer: starting with the first of the two faces, ask(face) answers 1 (the other
// face), 2 (accept) or anything else (cancel) → the chosen face's index, or 0.
int FaceCycleChoose(int firstFace, int secondFace, const std::function<int(int face)>& ask);

// ---- Queries on the current object (decomposition and display fill) ------------------------------------

// 1 when the current spline, ellipse or region lies in a plane that faces the display (its normal not
// perpendicular to the display z axis); low and high its box corners. 0 otherwise.
int CurrentObjectFacesView(Point3* low, Point3* high);
// The first four corner (stretch) points of the current entity object. 1, or 0 without an entity object or
// when it has fewer than four.
int CurrentObjectCorners(Point3* c0, Point3* c1, Point3* c2, Point3* c3);
// The first four corners of the current formatted text's extents. 1, or 0 without such a text.
int CurrentTextCorners(Point3* c0, Point3* c1, Point3* c2, Point3* c3);

// One report of a scan-line crossing: kind 0 an edge crossing (side -1 asks the caller to decide), 1 and 2
// the crossing's two senses, 3 a crossing counted once; x, y the hit in display coordinates.
struct ScanLineReport {
    int kind;
    int side;
};
// The reports of a hit from its two side codes (before and after it): at most two, into out → their count.
int ScanLineReportsOf(int before, int after, ScanLineReport out[2]);
// The crossings of the display line a x + b y + c = 0 with the current spline, ellipse or region: for each
// report, *kindOut, *sideOut and the report point (ScanLineHitPoint) are set and callback runs; a negative
// side is reset to 0 after it. 1 when the object was measured, 0 otherwise.
int ScanLineHits(const double line[3], int* kindOut, int* sideOut, void (*callback)());
// The last report's hit in display coordinates.
Point3 ScanLineHitPoint();

// Installs the object-entity hooks of FILLET and CHAMFER (start-up).
void DraftingHooksInstall();

}  // namespace drafter
