// The polyline spline fit: the vertices of the current polyline become the frame of a quadratic or cubic
// B-spline, and the sampled curve is added after the first frame vertex as spline-fit vertices.
//
//     EntityLoadById(header);     // the caller loads the polyline header
//     PolylineSplineFit();        // frame flags 16, curve vertices flag 8 (40 for 3-D), header flag 4
//
// Control and curve points go through a temporary point file (24-byte points) of the private temporary
// directory, under a name unique to the call, so that polylines of any length fit with a fixed working
// set. The span polynomials come from the span matrices (power form, evaluated with Horner's rule), which
// the mesh smoothing shares.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct PagedFile;

// ---- Settings ----------------------------------------------------------------------------------------------

constexpr int kSplineFitGroup = 311;
// Header positions of the 16-bit settings read here (ours, among the header's values whose default is 6;
// stored in every drawing: never change): the spline kind, the surface type, the two smoothing densities.
constexpr int kHeaderPosSplineKind = 58;
constexpr int kHeaderPosSurfaceType = 59;
constexpr int kHeaderPosSurfaceDensityU = 60;
constexpr int kHeaderPosSurfaceDensityV = 61;

constexpr int kSplineKindQuadraticOrder = 3;
constexpr int kSplineKindCubicOrder = 4;

// The 16-bit settings (the fallback without a drawing) and their setters (not recorded for undo).
int SplineSettingGet(int position, int fallback);
void SplineSettingSet(int position, int value);

// Vertex flags written by the fits.
constexpr std::int16_t kSplineVertexSpline = 8;
constexpr std::int16_t kSplineVertexFrame = 16;
constexpr std::int16_t kSplineVertex3D = 32;
constexpr std::int16_t kSplineVertexMesh = 64;

// ---- Span matrices -------------------------------------------------------------------------------------------

// One span's power-form matrix: point(t) = sum over i, j of m[i][j] x P(i) x t^j, divided by divisor.
struct SpanMatrix {
    double m[4][4];
    double divisor;
};
// The tabulated matrices: cubic 15 (1 for a 1-span curve, 2 for 2, 3 for 3, 4 for 4, then the first two,
// the uniform middle one and the last two), quadratic 6 (1, 2, then first, uniform, last).
constexpr int kCubicSpanMatrices = 15;
constexpr int kQuadraticSpanMatrices = 6;
const SpanMatrix* SplineSpanMatrices(int order);
// The index of the uniform (periodic) matrix: 12 cubic, 4 quadratic.
int SplineUniformMatrix(int order);
// The first matrix of an open curve of N spans: N(N - 1)/2, capped at 10 (cubic) or 3 (quadratic).
int SplineFirstMatrix(int order, int spans);
// After span s (1-based) of N: the next matrix index (index + 1 when s < k - 1 or s > N - k + 1).
int SplineNextMatrix(int order, int spans, int span, int index);
// Evaluates one span at t: Horner's rule over the power form of the control points p[0..order-1].
Point3 SplineSpanPoint(const SpanMatrix& matrix, int order, const Point3* p, double t);

// ---- Point files ----------------------------------------------------------------------------------------------

// A temporary file of 24-byte points (x, y, z doubles) under a name unique to the call; null when it
// cannot be opened.
PagedFile* SplinePointFileOpen();
void SplinePointFileClose(PagedFile* file);
// The point at index (24-byte records from the start) → 1, or 0 when it cannot be written or read.
int SplinePointWrite(PagedFile* file, long index, const Point3& p);
int SplinePointRead(PagedFile* file, long index, Point3* p);

// ---- Writing fit vertices -------------------------------------------------------------------------------------

// The writer of sampled points after the first vertex of a polyline or mesh: each point overwrites a
// following spline-fit vertex (erased or not; an erased one is unerased) or, from the first that is none
// on, is inserted as a new vertex after the one written before it, taking that vertex's other properties.
// fill sets the record fields other than the location.
struct FitVertexWriter {
    ObjectId previous = kNullObjectId;
    int inserting = 0;
};
// The writer starts after the first vertex of the loaded header → 1, or 0 when the header has none.
int FitVertexWriterStart(FitVertexWriter* writer);
// Writes one point; fill(record) sets the other fields → 1, or 0 when the vertex could not be written.
int FitVertexWrite(FitVertexWriter* writer, const Point3& location, void (*fill)(void* context),
                   void* context);

// ---- The fit ----------------------------------------------------------------------------------------------------

// The spline fit of the polyline whose header is loaded in the record → 0 (the result is not used by
// callers); fewer than 3 vertices change nothing.
int PolylineSplineFit();

// The mended walk of a damaged drawing: a vertex walk that ends on something other than a sequence end
// prints this message (group 279, item 40) and the walk ends.
void PolylineWalkEndedMessage();
// Reads the loaded polyline's next record → true when it is a vertex; false at its sequence end, or with
// the message above when the list ends without one.
bool PolylineVertexReadNext();

}  // namespace drafter
