// LENGTHEN: reports and changes the length of open curves — lines, arcs, open 2-D and 3-D polylines, and the
// kernel-backed elliptical arcs and splines.
//
// The command runs in two stages. In the measuring stage each picked curve's length is printed (an arc's
// also its included angle) and kept as the drawing's last measured length. A keyword then chooses how
// lengths change: by an increment (a length, or an angle for arcs and elliptical arcs), by a percentage, to
// a total, or by dragging an end. In the changing stage each pick changes that curve at the end nearer the
// pick, until an empty answer; the Undo keyword takes the last change back.
//
//     CurveLengthCommand();   // a command entry of the dispatcher
//
// Lines, arcs and polylines change through the current-entity record; elliptical arcs and splines through
// the curve interface of their public objects (a spline only gets shorter). The mode and the five stored
// values outlive the command and are offered again in later runs.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/object_id.h"
#include "geometry/line_plane.h"
#include "geometry/point_vector.h"
#include "geometry/transform34.h"

namespace drafter {

class ApiCurve;
class ApiEllipse;
class ApiObject;
struct DragPointBlock;
struct PolylinePieceVertex;

// ---- Module constants
// ---------------------------------------------------------------------------------------

constexpr int kCurveLengthGroup = 646;

// Modes (LengthMode) and measure kinds (LengthMeasureKind).
constexpr int kLengthModeIncrement = 1;
constexpr int kLengthModeScale = 2;
constexpr int kLengthModeTotal = 3;
constexpr int kLengthModeDrag = 4;
constexpr int kLengthKindLength = 1;
constexpr int kLengthKindAngle = 2;

// One full turn (radians); the scale value is a percentage; lengths and angles closer than the geometry's
// point tolerance count as equal.
constexpr double kLengthFullTurn = 6.283185307179586476925286766559;
constexpr double kLengthScaleConstant = 0.01;
constexpr double kLengthTolerance = 1e-10;

// Request flags of the value prompts and of the drag's point (0x04 empty allowed, 0x08 keywords, 0x800 and
// 0x1000 no zero and no negative values, 0x40 rubber band, 0x4000 3-D).
constexpr std::uint32_t kLengthFlagsIncrement = 0x0C;
constexpr std::uint32_t kLengthFlagsAngle = 0x04;
constexpr std::uint32_t kLengthFlagsScale = 0x1804;
constexpr std::uint32_t kLengthFlagsTotal = 0x180C;
constexpr std::uint32_t kLengthFlagsDragPoint = 0x4047;
constexpr int kLengthDragRubberBand = 2;

// Polyline header flags read here: closed; 3-D; the mesh bits (polygon mesh, polyface, 3-D).
constexpr std::int16_t kLengthPolylineClosed = 0x01;
constexpr std::int16_t kLengthPolyline3D = 0x08;
constexpr std::int16_t kLengthPolylineMeshBits = 0x58;

// The result of a pick resolution that has more picked entities waiting.
constexpr int kLengthPickPending = -7;

// Drag results besides the input codes: the object would not open; the curve is closed; another type.
constexpr int kLengthDragNotOpened = -15;
constexpr int kLengthDragClosed = -3;
constexpr int kLengthDragOtherType = -3;

// Messages of (646, n).
constexpr int kLengthMsgMeasurePrompt = 1;
constexpr int kLengthMsgModeKeywords = 2;
constexpr int kLengthMsgDragChosen = 3;
constexpr int kLengthMsgReportAngle = 4;
constexpr int kLengthMsgReport = 5;
constexpr int kLengthMsgChangePrompt = 6;
constexpr int kLengthMsgUndoKeyword = 7;
constexpr int kLengthMsgCannotChange = 8;
constexpr int kLengthMsgIncrementPrompt = 9;
constexpr int kLengthMsgIncrementAnglePrompt = 10;
constexpr int kLengthMsgScalePrompt = 11;
constexpr int kLengthMsgAngleKeyword = 12;
constexpr int kLengthMsgTotalPrompt = 13;
constexpr int kLengthMsgTotalAnglePrompt = 14;
constexpr int kLengthMsgInvalidLength = 15;
constexpr int kLengthMsgAngleNotValid = 16;
constexpr int kLengthMsgInvalidAngle = 17;
constexpr int kLengthMsgCannotMeasure = 18;
constexpr int kLengthMsgTotalAngleRange = 19;
constexpr int kLengthMsgDragNotValid = 20;

// ---- Module state
// -------------------------------------------------------------------------------------------

struct CurveLengthState {
    int mode = kLengthModeIncrement;  // LengthMode
    int kind = kLengthKindLength;     // LengthMeasureKind
    // The stored defaults, offered at their prompts and replaced by every value entered.
    double incrementLength = 0.0;
    double scaleValue = 100.0;
    double totalLength = 1.0;
    double incrementAngle = 0.0;
    double totalAngle = kLengthFullTurn / 4.0;
    // The measures of the curve being changed: for an arc the span is its included angle, for a
    // kernel-backed curve its end parameter less its start parameter, else the length again.
    double currentLength = 0.0;
    double currentSpan = 0.0;
    int nearStart = 1;  // NearStart
};
CurveLengthState& CurveLengthStateGet();

// The state of one drag (set up in full by each drag before use).
struct CurveDragState {
    Point3 fixedEnd;   // DragFixedEnd (world)
    Point3 movingEnd;  // DragMovingEnd (world)
    Point3 cursor;     // DragCursor (world)
    Point3 centre;     // DragCentre (object coordinates)
    Vector3 viewDirection;
    Plane plane;           // through the world centre with the curve's normal
    Transform34 toObject;  // DragToObject
    Transform34 toWorld;   // DragToWorld
    double axisRatio = 1.0;
    double majorAngle = 0.0;
    ApiEllipse* ellipse = nullptr;  // DragEllipse, open while its drag runs
    int dragging = 0;               // Dragging
};
CurveDragState& CurveDragStateGet();

// ---- Measuring
// ----------------------------------------------------------------------------------------------

// Loads the entity and measures it: a line's end distance; a circle's circumference (the span left as it
// is); an arc's included angle and arc length; an open or closed polyline's total length (span = length).
// Any other type prints (646, 18) → 0; measured → 1.
int CurveMeasureByRecord(ObjectId entity, double* length, double* span);
// An elliptical arc or a spline: the length between its start and end parameters, span = end - start.
// Any other object prints (646, 18) → 0; measured → 1.
int CurveMeasureByParams(const ApiObject* curve, double* length, double* span);

// ---- Values and targets
// -------------------------------------------------------------------------------------

// The value input of the chosen mode → 0 with the value, -1 (empty) with the stored default, or another
// input result with 0.0. LengthMeasureKind starts at 1 and becomes 2 on the angle keyword.
int LengthValueAsk(double* value);
// Mode 1: value + m; mode 2: value x m x kLengthScaleConstant; mode 3: value; m the current span for the
// angle kind, else the current length → 1; mode 4 has no target → 0.
int LengthTargetCompute(double value, double* target);
// Stores the value as the default of the mode and measure kind.
void LengthDefaultStore(double value);

// ---- Choosing the end
// ---------------------------------------------------------------------------------------

// A world point in display coordinates: the current viewport's viewing transform, then its perspective;
// without a current viewport the user coordinate system's x-y stands in.
Point3 CurveLengthDisplayPoint(const Point3& world);
// NearStart = 1 when the pick's squared x-y display distance to the start is not above that to the end
// (a tie keeps the start).
void PickNearerEnd(const Point3& pickWorld, const Point3& startWorld, const Point3& endWorld);

// ---- Checks and changes
// -------------------------------------------------------------------------------------

// The checks of the mode against an object; for modes 1 to 3 the measures and the target from the value
// read: 1 go on (with *target), 0 refused (the message printed) or nothing to change (silently).
int CurveCheckByParams(ApiObject* object, double value, double* target);
int CurveCheckByRecord(ObjectId entity, double value, double* target);
// Change a line, arc or polyline (record group) or an elliptical arc or spline (open object) at the end
// nearer the pick (world) to the target → 1 changed, 0 not.
int CurveChangeByRecord(ObjectId entity, const Point3& pick, int kind, double target);
int CurveChangeByParams(ApiObject* object, const Point3& pick, int kind, double target);
// Shortens a kernel-backed curve by amount at the chosen end (the curve keeps the kept piece's geometry and
// its id) → 1, 0 refused; lengthens it by amount (a spline is refused with (646, 8)) → 1, 0 refused.
int CurveTrimAtParam(ApiCurve* curve, int nearStart, int kind, double amount);
int CurveExtendToParam(ApiCurve* curve, int nearStart, int kind, double amount);

// ---- Polylines
// ----------------------------------------------------------------------------------------------

// The first and last vertex of the polyline whose header the record holds, in world (a 2-D polyline's
// points at its elevation, taken from its own coordinate system) → 1, 0 with fewer than two vertices.
int PolylineEnds(Point3* first, Point3* last);
// The point at distance d from the start of an open polyline's vertices (plane coordinates for 2-D, world
// for 3-D; the point keeps the vertices' coordinates) → 1, or 0 for d below 0 or above total, a zero-length
// straight segment, or a walk that ends first. |d| below the tolerance gives the first vertex.
int PolylinePointAtDistanceOn(const std::vector<PolylinePieceVertex>& v, bool threeD, double d, double total,
                              Point3* out);
// The same on the polyline entity (a closed polyline or a mesh refused), the answer in world.
int PolylinePointAtDistance(ObjectId polyline, double d, Point3* out);

// ---- Dragging an end
// ----------------------------------------------------------------------------------------

// The point of the line through fixed and moving whose display image is the display cursor's foot on the
// line's display image → 1, or 0 (out untouched) when the line is too short, seen end-on, or its display
// direction vanishes.
int DragLineProjection(const Point3& fixed, const Point3& moving, const Point3& cursor, Point3* out);
// The ellipse parameter of the curve point on the ray at angle t from the major axis.
double DragEllipseParam(double t, double ratio);

// A line's or an arc's end follows the cursor → 0 accepted and changed, the drag input's result
// otherwise (-4 cancelled), -3 for another type.
int DragLineOrArcEnd(ObjectId entity, const Point3& pickWorld);
// An elliptical arc's end follows the cursor → 0 accepted, the drag input's result otherwise, -15 when
// it cannot be opened, -3 when it is closed.
int DragEllipseEnd(ObjectId entity, const Point3& pickWorld);
// The drags' input callback and their update callbacks.
int DragPointRead(DragPointBlock* block);
void DragLineEndUpdate(const DragPointBlock* block);
void DragArcEndUpdate(const DragPointBlock* block);
void DragEllipseEndUpdate(const DragPointBlock* block);

// ---- The command
// --------------------------------------------------------------------------------------------

// The changing stage with the value read → 0, or the input result that ended it.
int CurveLengthChangeLoop(double value);
int CurveLengthCommand();

}  // namespace drafter
