// The value readers: distances, factors, reals, angles, displacements, corner factors, distance or vector,
// windows, selection polygons, options, integers, whole numbers, colours and table-record names.
//
// Every reader takes an InputRequest (point_input.h) and answers its result codes: kInputOk with the value
// in the out-parameters, 1..n for a keyword, kInputEmpty, kInputText, kInputCancel; windows, corners and
// polygons add kInputWindowCode, kInputPolygonCode and kInputFencePolygonCode. Invalid input never fails a
// call: the reader prints its text and asks again.
//
//     InputRequest request{};
//     request.flags = kInputNoZero | kInputNoNegative;
//     double radius;
//     if (InputGetDistance(&request, &radius) == kInputOk) ...
#pragma once

#include <cstdint>
#include <vector>

#include "database/core/logical_colour.h"
#include "geometry/point_vector.h"
#include "input/point_input.h"

namespace drafter {

struct LegacyTableEntry;
struct LegacyTableHandle;

// How a distance was given.
constexpr int kDistanceTyped = 1;
constexpr int kDistanceTwoPoints = 2;

// Factor forms: a plain value, "2X" (times the current value) and "2XP" (times the paper-space value).
constexpr int kFactorPlain = 0;
constexpr int kFactorTimes = 1;
constexpr int kFactorTimesPaper = 2;

// Colour options; the two logical colours come from database/core/logical_colour.h.
constexpr int kColourAllowByBlock = 1;
constexpr int kColourAllowByLayer = 2;
constexpr int kColourAllowOff = 4;  // -255..-1: the colour switched off

// ---- Distances, factors, reals, angles
// -----------------------------------------------------------------------

int InputGetDistance(InputRequest* request, double* value);
// how: kDistanceTyped or kDistanceTwoPoints; for two points the angle of the line in the x-y plane
// (0..2 pi) and the coordinate differences (dz only for a 3-D distance). Null outputs are skipped.
int InputGetDistanceEx(InputRequest* request, int* how, double* value, double* angle, double* dx, double* dy,
                       double* dz);
// A factor: a distance, or a number followed by "X" (form 1) or "XP" (form 2).
int InputGetPoint2D(InputRequest* request, int* form, double* value);
// The factor reader's check of its inner distance result: anything but 0, -3 and -4 is a fatal report.
void FactorResultCheck(int result);
int InputGetReal(InputRequest* request, double* value);
// The direction angle (base angle included: callers subtract the drawing's base angle).
int InputGetAngle(InputRequest* request, double* value);
// The angle from the base angle (typed values as typed, not normalised).
int InputGetAngleRaw(InputRequest* request, double* value);
// InputGetAngleRaw, asked again while kInputNoNegative is set and the value is refused.
int InputGetAngleChecked(InputRequest* request, double* value);

// ---- Points of two kinds
// -------------------------------------------------------------------------------------

// Two points give their difference; one point answered by an empty second input gives that point.
int InputGetDisplacement(InputRequest* request, Point3* vector);
// A point less the last point (fx, fy), or a typed number in fx with kInputWindowCode.
int InputGetCornerFactors(InputRequest* request, double* fx, double* fy);
// Two points: how = kDistanceTwoPoints, value and dy the difference; a typed number: kDistanceTyped.
int InputGetDistanceOrVector(InputRequest* request, int* how, double* value, double* dy);
// Two corners, ordered lower-left first unless kInputRubberBandPoint.
int InputGetWindow(InputRequest* request, Point3* corner1, Point3* corner2);

// ---- Selection polygons
// ---------------------------------------------------------------------------------------

// One edge between two screen pixels (16 bytes).
struct PolygonEdge {
    std::int32_t x1;
    std::int32_t y1;
    std::int32_t x2;
    std::int32_t y2;
};
static_assert(sizeof(PolygonEdge) == 16);
constexpr int kPolygonEdgeChunk = 80;  // edges the list grows by

// Modes of PolygonPickAddVertex (kPolygonQuiet may be added).
constexpr int kPolygonStart = 0;
constexpr int kPolygonAddDraw = 1;
constexpr int kPolygonAdd = 2;
constexpr int kPolygonFree = 3;
constexpr int kPolygonQuiet = 16;

// Answers of PolygonPickAddVertex and of the edge test.
constexpr int kEdgeAccepted = 0;
constexpr int kEdgeCrosses = 1;
constexpr int kEdgeZeroLength = 2;
constexpr int kEdgeBehindEye = 3;

// The edge test of the polygon input: kEdgeCrosses when a-b crosses one of the edges (edges sharing an
// end with it are passed over at that end), kEdgeZeroLength when a = b, else kEdgeAccepted.
int PolygonEdgeTest(const PolygonEdge* edges, int count, std::int32_t ax, std::int32_t ay, std::int32_t bx,
                    std::int32_t by);
// The polygon edge list: mode 0 starts it (lastPoint, point unused), 1 and 2 add a vertex (1 also draws
// the edge, highlighted for the codes -7 and -8), 3 frees it. The vertex point becomes *lastPoint when
// accepted. edges and count (either may be null) receive the list.
int PolygonPickAddVertex(int code, int mode, Point3* lastPoint, const Point3* point,
                         const PolygonEdge** edges, int* count);
// Reads a selection polygon: type 6, 7, 8 give kInputWindowCode, kInputFencePolygonCode and
// kInputPolygonCode when at least one edge exists, else 0; kInputCancel when cancelled.
int SelectionPolygonInput(int type, std::vector<PolygonEdge>* edges, int* count);
// While set, SelectionPolygonInput hands out the previous polygon's edges instead of asking.
int& SelectionPolygonRepeat();

// ---- Options and numbers
// --------------------------------------------------------------------------------------

int InputGetOption(InputRequest* request);
int InputGetInteger(InputRequest* request, int* value);
int InputGetIntegerInRange(InputRequest* request, int* value, int low, int high);
int InputGetLong(InputRequest* request, std::int32_t* value);
int InputGetColour(InputRequest* request, int options, int* colour);
// A table-record name: 0 with index (-1 when absent and it need not exist, or with nameOnly for a text
// that is no name) and the name in the command-line buffer; keyword numbers, kInputText, kInputEmpty and
// kInputCancel as usual. tableKind names the table in messages.
int InputGetTableRecordName(InputRequest* request, const char* tableKind, const LegacyTableHandle* table,
                            LegacyTableEntry* record, int mustExist, int* index, int nameOnly);

}  // namespace drafter
