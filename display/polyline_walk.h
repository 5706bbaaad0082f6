// Polyline vertex walking, polyline lengths and the drawing of an entity with its parts.
//
// A walk goes through the current-entity record (EntityRecord()): the record holds the vertex visited in
// P2 and the walk keeps the previous vertex in P1, so that each step presents one segment, with the bulge of
// P1's vertex in Bulge:
//
//     EntityLoadById(polyline);
//     PolylineSkipToVertex();                  // the record holds the first vertex
//     for (;;) {
//         const int a = PolylineNextVertex();  // 0 a segment, 1 the closing segment, -1 the end
//         if (a < 0) break;
//         ... PolylineSegmentLength() ...
//         if (a == 1) break;
//     }
#pragma once

#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

// VertexFlags bits: the vertices the flagged walk visits; a three-dimensional vertex.
constexpr std::int16_t kVertexFlagWalk = 0x10;
constexpr std::int16_t kVertexFlag3D = 0x20;
// PolylineFlags bit of a closed polyline.
constexpr std::int16_t kPolylineClosed = 0x01;
// PolylineLength (1)'s answer for a polyline whose widths vary along a segment.
constexpr double kPolylineVaryingWidth = -1.0;
// The widths of a vertex are equal within this.
constexpr double kPolylineWidthTolerance = 1e-10;

// Raised while the flagged-vertex walk reads (the command layer's nesting counter).
extern std::int16_t VertexWalkNesting;

// Reads entities until the record holds a sequence end or a vertex whose flag 0x10 is clear → the reader's
// result (non-zero when the reading failed: the walk then ends).
int PolylineSkipToVertex();
// The same, stopping at a sequence end or a vertex whose flag 0x10 is set, with VertexWalkNesting raised
// for the duration → the reader's result in the high word, the raised counter in the low word.
int PolylineNextFlaggedVertex();
// One step of the segment walk → 0, 1 when a closed polyline wraps to its first vertex, -1 at the end of
// an open one (or when the reading fails).
int PolylineNextVertex();
// The same over the vertices with flag 0x10 set; an erased sequence end also ends it (-1).
int PolylineNextVertexFlagged();
// The length of the segment from P1 to P2: straight (in 3-D only for a vertex with flag 0x20) or, with a
// bulge b, c x arctan(|b|) x (|b| + 1 / |b|), c the x-y chord.
double PolylineSegmentLength();
// The length of the current polyline (mode 0), or (mode 1) the same with kPolylineVaryingWidth for one
// whose widths vary; scaled by a non-identity entity matrix. The editing state is kept.
double PolylineLength(int mode);
// Draws an entity and, for one with sub-entities, every following entity up to its sequence end.
void EntityDrawWithParts(ObjectId entity);

}  // namespace drafter
