// Polygon triangulation: planar polygons with holes, given as loops of indices into a point array, cut
// into triangles that are handed to a callback one by one.
//
// The loops array holds, for each loop, its count followed by that many point indices; a negative count
// marks a hole (its magnitude is the number of indices) and the first loop is the outer boundary. end is
// the number of integers in the array. Every triangle keeps the winding of the input loop.
//
// A triangle is passed through, a single convex loop is cut by a zig-zag strip, and everything else (holes,
// reflex turns) goes through a sweep in the coordinate plane most nearly parallel to the polygon. The
// sweep's blocks come from MemAlloc and are tracked, so that whatever path ends the work, nothing leaks.
#pragma once

#include <cstddef>

#include "geometry/point_vector.h"

namespace drafter {

// (user, i0, i1, i2): the point indices of one triangle.
using TriangleFn = void (*)(void* user, int i0, int i1, int i2);

// ConvexityTest's result: always 2, with these bits.
constexpr int kConvexityBase = 2;
// A reflex or non-planar turn: the loop goes to the sweep.
constexpr int kConvexityReflex = 0x1;
// The whole result when every edge has zero length.
constexpr int kConvexityAllZero = 4;
// More than six sign changes of the edge components: the loop winds more than once.
constexpr int kConvexityMultiTurn = 0x4;
constexpr int kConvexitySignChangeLimit = 6;

// Triangulates the loops (normal may be null). Empties the tracked-block list first and releases it at
// the end.
void TriangulatePolygon(const Point3* points, const Vector3* normal, const int* loops, int end, TriangleFn fn,
                        void* user);
inline void Triangulate(const Point3* points, const Vector3* normal, const int* loops, int end, TriangleFn fn,
                        void* user) {
    TriangulatePolygon(points, normal, loops, end, fn, user);
}
// The strip of one loop (its count, then the indices): n - 2 triangles alternating between the front and
// the back of the loop.
void ZigZagStrip(const int* loop, TriangleFn fn, void* user);
// 2 with kConvexityReflex and kConvexityMultiTurn (kConvexityAllZero when every edge is zero) for the loop at
// loop[0] (its count, then the indices); end bounds the loops array.
int ConvexityTest(const Point3* points, const int* loop, int end);
// The sweep over all loops.
void SweepTriangulate(const Point3* points, const Vector3* normal, const int* loops, int end, TriangleFn fn,
                      void* user);
// The coordinate to drop: the largest absolute component of a non-zero normal (ties: y over x, x or y
// over z); without one, the axis along which the first loop extends least (ties the same way).
int ProjectionAxis(const Vector3* normal, const Point3* points, const int* loop);

// --- Tracked blocks ---------------------------------------------------------------------------------------

// A block from MemAlloc, recorded in the tracked list; null when there is no memory.
void* TriangulateAlloc(std::size_t n);
// Frees a tracked block and marks its record.
void TriangulateFree(void* block);
// Frees every block still recorded and empties the list.
void TriangulateFreeAll();
// The number of blocks recorded and not yet freed.
int TriangulateTrackedCount();

}  // namespace drafter
