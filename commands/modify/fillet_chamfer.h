// FILLET and CHAMFER: two picked entities joined by an arc of the fillet radius or cut by a straight
// chamfer (two distances, or a length on the first and an angle from it). Pairs handled: line and line,
// line and arc or circle, arc or circle and arc or circle (fillet only), two segments of one 2-D polyline,
// a line and a polyline's end segment; the polyline option joins every vertex of a 2-D polyline. A first
// pick on an object entity goes to the modelling layer through ObjectFilletHooks: a solid's edges are
// rounded or chamfered there (solidEdge); model curves are refused as an unsupported pair until their
// fillet and chamfer exist (objectCurves).
//
// The geometric routines work in the plane of the pair (the object coordinate system of its normal) and
// answer 0 or an error code that FilletChamferError prints:
//
//     CornerJoin join{};
//     if (int code = LinesJoin2D(a, pickA, b, pickB, params, &join)) FilletChamferError(code, join.which);
//
// Settings live in the drawing header (saved with the drawing): the fillet radius, the chamfer distances,
// length and angle, the trim mode and the chamfer method.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/modify/break_command.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Messages (group 177)
// -----------------------------------------------------------------------------------

inline constexpr int kFilletMessageGroup = 177;
inline constexpr int kFilletKeywords = 2;  // Polyline Radius Trim
inline constexpr int kFilletPromptFirst = 3;
inline constexpr int kChamferKeywords = 4;  // Polyline Distance Angle Trim Method
inline constexpr int kChamferPromptFirst = 5;
inline constexpr int kFilletPromptSecond = 6;
inline constexpr int kChamferPromptSecond = 7;
inline constexpr int kFilletPromptRadius = 10;
inline constexpr int kFilletPromptPolyline = 11;
inline constexpr int kChamferPromptFirstDistance = 14;
inline constexpr int kChamferPromptSecondDistance = 15;
inline constexpr int kChamferPromptLength = 16;
inline constexpr int kChamferPromptAngle = 17;
inline constexpr int kFilletPolylineDone = 20;
inline constexpr int kChamferPolylineDone = 21;
inline constexpr int kFilletPolylineTooShort = 22;
inline constexpr int kFilletNotPolyline = 23;
inline constexpr int kFilletNothingFound = 24;
inline constexpr int kFilletCannotPick = 25;
inline constexpr int kChamferCannotPick = 26;
inline constexpr int kFilletTooLargeText = 31;  // with 32 (first) or 33 (second)
inline constexpr int kFilletTooLargeFirst = 32;
inline constexpr int kFilletTooLargeSecond = 33;
inline constexpr int kFilletSegmentText = 34;  // with 35 (first) or 36 (second)
inline constexpr int kFilletSegmentFirst = 35;
inline constexpr int kFilletSegmentSecond = 36;
inline constexpr int kFilletParallelText = 37;
inline constexpr int kFilletRadiusText = 38;
inline constexpr int kFilletSettingsNoTrim = 58;
inline constexpr int kFilletSettingsTrim = 59;
inline constexpr int kFilletUnsupportedPair = 60;
inline constexpr int kChamferSettingsNoTrimDistances = 61;
inline constexpr int kChamferSettingsNoTrimAngle = 62;
inline constexpr int kChamferSettingsTrimDistances = 63;
inline constexpr int kChamferSettingsTrimAngle = 64;
inline constexpr int kFilletPlaneText = 68;
inline constexpr int kFilletAdjacentText = 69;
inline constexpr int kFilletZeroLengthText = 70;
inline constexpr int kChamferUnsupportedPair = 82;
inline constexpr int kFilletSameEntity = 83;
inline constexpr int kChamferSameEntity = 84;

// ---- Error codes of the geometric routines ----------------------------------------------------------------

inline constexpr int kJoinOk = 0;
inline constexpr int kJoinTooLarge = 1;  // the radius or a distance does not fit on an entity (which)
inline constexpr int kJoinBadSegment =
    2;                                   // an arc segment, a 3-D or fitted polyline, an inner segment (which)
inline constexpr int kJoinParallel = 3;  // the lines are parallel or collinear
inline constexpr int kJoinNoFillet = 4;  // no arc of the radius touches both curves
inline constexpr int kJoinNotPlanar = 5;    // the entities do not lie in one plane
inline constexpr int kJoinNotAdjacent = 6;  // two segments not next to each other in one polyline
inline constexpr int kJoinNothing = 7;      // nothing to change (prints nothing)
inline constexpr int kJoinZeroLength = 8;   // an entity of zero length

// Prints the message of an error code: 1 → (177, 31) with (177, 32) when which is non-zero, else (177,
// 33); 2 → (177, 34) with (177, 35) or (177, 36) likewise; 3 → 37; 4 → 38; 5 → 68; 6 → 69; 8 → 70; other
// codes (7 among them) print nothing. which is non-zero for the first entity.
void FilletChamferError(int code, int which);

// ---- How two 3-D lines lie --------------------------------------------------------------------------------

inline constexpr int kLinesDegenerate = 5;
inline constexpr int kLinesCollinear = 6;
inline constexpr int kLinesParallel = 3;
inline constexpr int kLinesIntersect = 7;
inline constexpr int kLinesSkew = 8;
// The relative factor of the point tolerance (times the largest absolute coordinate) and the tolerance of
// the lengths of cross products of unit vectors.
inline constexpr double kLinePairRelativeFactor = 1e-10;
inline constexpr double kLinePairAngleTolerance = 1e-9;

// Lines a1-a2 and b1-b2 → 5 degenerate, 6 collinear, 3 parallel and distinct, 7 intersecting (coplanar), 8
// skew; for 3 and 7 *out is the unit normal of their common plane.
int LinePairRelation(const Point3& a1, const Point3& a2, const Point3& b1, const Point3& b2, Vector3* out);
// The same with the four points in one array (a1, a2, b1, b2).
int LinePairRelationOf(const Point3 points[4], Vector3* out);

// ---- Settings (drawing header positions: saved in every drawing, never change)
// -----------------------------

inline constexpr int kHeaderPosFilletRadius = 79;
inline constexpr int kHeaderPosChamferFirst = 80;
inline constexpr int kHeaderPosChamferSecond = 81;
inline constexpr int kHeaderPosChamferLength = 82;
inline constexpr int kHeaderPosChamferAngle = 83;
inline constexpr int kHeaderPosTrimMode = 17;       // a flag: 1 (a new drawing's) trims to the new piece
inline constexpr int kHeaderPosChamferMethod = 43;  // 16 bits: 0 distances, 1 length and angle

struct JoinSettings {
    double radius = 0.0;
    double firstDistance = 0.0, secondDistance = 0.0;
    double length = 0.0, angle = 0.0;
    int trim = 1;
    int method = 0;
};
// ---- Object entities --------------------------------------------------------------------------------------

// What FILLET and CHAMFER hand to the modelling layer when the first pick is an object entity. solidEdge
// (fillet 1 rounds, 0 chamfers; the picked id and the pick point in world coordinates) answers 1 when the
// object was a solid and its edges were worked on, 0 otherwise (the command goes on as before).
struct ObjectFilletHooks {
    int (*solidEdge)(int fillet, ObjectId picked, const Point3& pick) = nullptr;
    int (*objectCurves)(int fillet, ObjectId first, const Point3& firstPick, ObjectId second,
                        const Point3& secondPick) = nullptr;
};
// Installs the record; answers the previous one.
ObjectFilletHooks ObjectFilletHooksSet(const ObjectFilletHooks& hooks);

// The settings of the current drawing (defaults without one: trim on, everything else 0) and their store.
JoinSettings JoinSettingsGet();
void JoinSettingsStore(const JoinSettings& settings);

// The trim codes passed to the routines.
inline constexpr int kJoinTrim = 3;
inline constexpr int kJoinNoTrim = 0;

// ---- Geometric routines (plane coordinates: x and y; z is the plane's elevation) --------------------------

// What a join is asked for: a fillet of radius, or a chamfer of two distances (method 0) or a length on the
// first and an angle from it (method 1).
struct JoinParams {
    int fillet = 1;
    double radius = 0.0;
    double first = 0.0, second = 0.0;  // distances, or length and angle
    int method = 0;
};

// The result of joining two straight pieces at their corner: the tangent (or cut) points on each, and the
// new piece: an arc (centre, radius, counter-clockwise start and end angles, and the bulge of the arc run
// from ta to tb) or a chamfer line ta-tb; none when the radius or both distances are 0.
struct CornerJoin {
    Point3 corner;
    Point3 ta, tb;
    int piece = 0;  // 0 none, 1 arc, 2 line
    Point3 centre;
    double radius = 0.0, start = 0.0, end = 0.0, bulge = 0.0;
    int which = 0;  // with kJoinTooLarge and kJoinBadSegment: 1 the first entity, 0 the second
};

// Two straight pieces meeting at corner, running to farA and farB: the fillet or chamfer there → 0 or a
// code (kJoinZeroLength, kJoinParallel, kJoinTooLarge with which).
int CornerJoin2D(const Point3& corner, const Point3& farA, const Point3& farB, const JoinParams& params,
                 CornerJoin* out);
// The chamfer's second distance from a length on the first line, the angle from it and the angle between
// the lines at the corner (radians) → 0, or kJoinTooLarge when the cut never meets the second line.
int ChamferSecondFromAngle(double length, double angle, double cornerAngle, double* second);

// Two lines (a[0]-a[1], b[0]-b[1]) picked at pickA and pickB: each keeps the side of the corner where it
// was picked. On 0, newA and newB are the trimmed lines (the end on the other side replaced by the tangent
// or cut point, the kept end in its place) and join the new piece.
int LinesJoin2D(const Point3 a[2], const Point3& pickA, const Point3 b[2], const Point3& pickB,
                const JoinParams& params, Point3 newA[2], Point3 newB[2], CornerJoin* join);

// A curve of a fillet pair: a line (a-b), an arc (centre, radius, counter-clockwise start and end) or a
// circle.
struct JoinCurve {
    int kind = 1;  // 1 line, 8 arc, 3 circle
    Point3 a, b;
    Point3 centre;
    double radius = 0.0, start = 0.0, end = 0.0;
};
inline constexpr int kJoinCurveLine = 1;
inline constexpr int kJoinCurveCircle = 3;
inline constexpr int kJoinCurveArc = 8;

// A fillet of radius between two curves (at least one an arc or circle) picked at pickA and pickB: of the
// arcs touching both, those that run on smoothly from the picked sides of lines and arcs come first, and
// among them the one whose touching points lie nearest the picks. On 0 with trimming, lines and arcs are
// cut or lengthened to their touching points keeping the picked side (circles stay whole); join holds the
// arc (none for radius 0: the curves are cut to their meeting point nearest the picks) → 0, kJoinNoFillet
// or kJoinZeroLength.
int CurvesFillet2D(JoinCurve* a, const Point3& pickA, JoinCurve* b, const Point3& pickB, double radius,
                   int trim, CornerJoin* join);

// ---- Polylines (vertices as break_command.h keeps them)
// ------------------------------------------------------

// Joins the corner between segments segA and segB (segment i runs from vertex i to the next; a closed
// polyline's last runs back to vertex 0): the corner vertex becomes the two tangent or cut points with an
// arc (bulge) or straight segment between them. The first distance goes on segA → 0 or a code
// (kJoinNotAdjacent, kJoinBadSegment for an arc segment, kJoinTooLarge, kJoinParallel, kJoinNothing when
// there is nothing to cut); *which (may be null) is 1 when the code concerns segA.
int PolylineJoinSegments(std::vector<PolylinePieceVertex>* v, bool closed, int segA, int segB,
                         const JoinParams& params, int* which = nullptr);
// Every corner between two straight segments, from the last to the first; done counts those joined,
// tooShort those refused for their length (corners between collinear segments, or next to arc segments, are
// left).
void PolylineJoinAll(std::vector<PolylinePieceVertex>* v, bool closed, const JoinParams& params, int* done,
                     int* tooShort);
// The segment of the polyline nearest p (x and y) → its index, -1 without segments.
int PolylineNearestSegment(const std::vector<PolylinePieceVertex>& v, bool closed, const Point3& p);

// ---- The commands ---------------------------------------------------------------------------------------

int FilletCommand();
int ChamferCommand();

}  // namespace drafter
