// The drawing primitives of the four-corner entities, 3-D faces, polylines, meshes and polyface meshes in
// the entity drawing's per-type table.
//
//     EntityPrimitivesInstall();   // start-up: types 9, 11, 17, 19, 20 and 22 in the per-type table
//     ArcDisplayInstall();         // commands/: circles, arcs and the curve hooks below
//
// A polyline draws vertex by vertex, each vertex in its own chunk of the display lists: the header (19)
// starts the walk, every vertex (20) draws the segment from the previous drawn vertex with that vertex's
// bulge and widths (a mesh vertex the cells it completes, a polyface face record its face), and the
// sequence end (17) closes a closed polyline or mesh.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// The curve services of the command layer: a polyline's arc segment (commands/display/arc_display.h
// BulgeArcDraw) and a segment with the entity's linetype running over a path (pathLength < 0: the
// segment's own; cont 1 runs the pattern on). Null members draw arcs as nothing and segments through the
// entity drawing's linetyped segment hook.
struct EntityCurveHooks {
    void (*bulgeArc)(int flag, double x1, double y1, double x2, double y2, double bulge, double startWidth,
                     double endWidth, int reversed) = nullptr;
    void (*pathSegment)(const Point3* from, const Point3* to, int cont, double pathLength) = nullptr;
};
EntityCurveHooks EntityCurveHooksSet(const EntityCurveHooks& hooks);

// Polyline flags (the header's PolylineFlags) and vertex flags this drawing reads besides those of
// database/entity/entity_complex.h. Written in every drawing file: never change.
constexpr std::int16_t kPolylineFlagClosed = 0x01;
constexpr std::int16_t kPolylineFlagClosedN = 0x20;
constexpr std::int16_t kPolylineFlagContinue = 0x80;
constexpr std::int16_t kVertexFlagFrame = 0x10;

// Solids (11) and traces (9): the four corners at the elevation, filled; with thickness also the top face
// and the sides.
int QuadPrimitive();
// 3-D faces (22): world corners, edge i hidden for CurveKind bit 1 << i.
int Face3dPrimitive();
// The polyline header (19), its vertices (20) and the sequence end (17).
int PolylinePrimitive();
int VertexPrimitive();
int SequenceEndDrawPrimitive();
// Puts the primitives into the per-type table.
void EntityPrimitivesInstall();

}  // namespace drafter
