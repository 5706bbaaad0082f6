// The polyline commands: POLYLINE draws a two-dimensional polyline of line and arc segments with widths,
// POLYLINE3D a three-dimensional polyline of straight segments.
//
// Both append the polyline header at once and each vertex as soon as its point is given, so that the
// drawing shows the polyline growing, and end it with a sequence end. Points are typed in the user
// coordinate system: a two-dimensional polyline lies in the plane of the UCS at the elevation of its start
// point (its vertices in the plane coordinates of the UCS normal), a three-dimensional one keeps its
// vertices in world coordinates.
//
// POLYLINE keywords (message (15, 5)): Arc and Line switch the kind of the next segment (an arc segment
// leaves the previous segment along its tangent), Close closes the polyline, Halfwidth and Width ask the
// starting and ending widths of the next segment, Undo takes the last vertex back. Every polyline starts
// its widths from the remembered width (a header value of the drawing) and leaves its last ending width
// there, with undo. The hatch command's boundary input passes a non-zero mode: zero widths, the boundary
// keyword list (15, 35) without the width keywords, and the remembered width left alone.
//
// POLYLINE3D keywords (14, 2): Close (three vertices at least), Undo (back to the first vertex).
//
// Both commands keep the continuation part of the settings record of the current space (the kind of the
// last segment, where the polyline ended and the direction it ended in, in world coordinates), recorded
// for undo as one piece, so that following commands can continue where the polyline ended.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Module constants ---------------------------------------------------------------------------------------

constexpr int kPolylineGroup = 15;
constexpr int kPolyline3dGroup = 14;

// Segment modes (the last segment mode of the continuation part): a line or an arc.
constexpr std::int32_t kPolylineSegmentLine = 1;
constexpr std::int32_t kPolylineSegmentArc = 8;

// The closing arc is made only when its chord is at least this many pixels of the current viewport long.
constexpr double kPolylineToleranceFactor = 2.0;

// The legacy position of the remembered polyline width among the header reals, and of the
// continuous-linetype-generation setting among the header flags (values of the drawing: filed with it,
// so never move them).
constexpr int kHeaderPosPolylineWidth = 74;
constexpr int kHeaderPosPolylineLinetypeGen = 36;

// Record flags the commands write.
constexpr std::int16_t kPlineRecordClosed = 0x1;
constexpr std::int16_t kPlineRecord3d = 0x8;
constexpr std::int16_t kPlineRecordLinetypeGen = 0x80;
constexpr std::int16_t kPlineRecordVertex3d = 0x20;

// ---- Commands ---------------------------------------------------------------------------------------------------

// Draws a two-dimensional polyline → the header's id, or the null id when nothing was drawn. Mode 0 is
// the interactive command; any other value the zero-width boundary of the hatch command (-1 for its first
// polyline, then the number of polylines collected so far).
ObjectId PolylineCommand(int mode);
// Draws a three-dimensional polyline → 0, or the first input's result when it gave no point.
int Polyline3dCommand();

// ---- Steps ------------------------------------------------------------------------------------------------------

// The segment inputs: read the next point or keyword with the rubber band from the last vertex. → 0 when
// a new vertex is ready, the keyword's number (Arc and Line already switched the segment mode),
// kInputEmpty, kInputCancel, or kPolylineSegmentAgain when the point gave no segment (reported).
constexpr int kPolylineSegmentAgain = 100;
int PolylineLineSegmentInput();
int PolylineArcSegmentInput();
// Asks two widths with the prompts (group 15 items), the first defaulting to firstDefault and the second
// to the first answer → 0 with both, kInputCancel when either prompt was cancelled.
int PolylineWidthPair(int firstItem, int secondItem, double firstDefault, double* first, double* second);
// Takes the last vertex back (erased from the drawing); the one before becomes the last.
void PolylineUndoVertex();
// The direction (radians in the UCS) an arc segment leaves the last vertex in: the direction the previous
// segment ended in, or the UCS x axis for the first segment.
double PolylineArcStartDirection();
// Draws the segment from the continuation point to a world point and makes the point the continuation
// point (the direction of the segment, when it has a length, the last direction).
void Polyline3dSegment(const Point3& world);

// The bulge of the arc from start to end leaving start in direction (radians): the tangent of a quarter
// of the included angle → 1 with *bulge, 0 when the direction points straight away from the end (no arc).
int PolylineTangentBulge(const Point3& start, const Point3& end, double direction, double* bulge);

// The remembered width of the current drawing (0 without one).
double PolylineRememberedWidth();

}  // namespace drafter
