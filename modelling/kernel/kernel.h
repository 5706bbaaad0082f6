// The session of the solid-modelling kernel (Open CASCADE), its status codes and the body operations.
//
// The kernel starts once per process (KernelStartup, again harmless) and ends with the object model
// (KernelSessionEnd). Every kernel call runs inside KernelTrapBlock, which turns whatever the kernel
// raises into a KernelStatus; the wrappers turn statuses into the modelling result codes below and report
// failures once through KernelStatusOk. Long operations (the booleans) run between KernelBusyBegin and
// KernelBusyEnd; the kernel polls KernelInterruptPoll, and a break ends the operation with status 1004,
// which is never reported.
//
// Bodies are opaque: a body holds the kernel's shape (a compound of lumps, that is solids, shells or
// faces, and wires), its cached box and the program's attribute table. Sub-entities (edges, faces,
// vertices) are handles owned by their body; a standalone edge is owned by its caller. Everything is freed
// with KernelDeleteEntity. Bodies and handles come from the kernel's allocator, not the program's pools.
//
// Starting the session also installs the kernel behind the geometry library's CSG seam
// (geometry/csg_kernel.h): that is where KernelResolution, KernelDeleteEntity(KernelBody*) and
// KernelTransformBody(KernelBody*, const Matrix44&) are declared; this header adds the rest.
#pragma once

#include <cstdint>
#include <type_traits>

#include "foundation/small_array.h"
#include "geometry/csg_kernel.h"
#include "geometry/matrix.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"

namespace drafter {

// --- Result codes of the modelling wrappers ------------------------------------------------------------
// (kModelOk 0 and kModelFailed 150 are in geometry/csg_kernel.h.)

// Not applicable: an input is missing, or a query found something.
constexpr int kModelNotApplicable = 3;
// A work array could not be allocated.
constexpr int kModelNoMemory = 6;
// The transfer file cannot be opened.
constexpr int kModelTransferFileFailed = 72;
// A size is not above KernelResolution (model-entity layer).
constexpr int kModelSizeTooSmall = 151;
// Refused by the entity's state (model-entity layer).
constexpr int kModelStateRefused = 153;
// The planar offset of a curve failed.
constexpr int kModelOffsetFailed = 157;
// A boolean or a mass-properties computation was interrupted by the user.
constexpr int kModelInterrupted = 180;

// --- Kernel statuses -----------------------------------------------------------------------------------

// Returned by value by every kernel call that can fail. The codes are this layer's own (Open CASCADE
// raises instead of returning codes): 0 success, 1004 interrupted by the user (never reported), 2023 a
// quantity that is not defined; every other code is a failure with an error record.
struct KernelStatus {
    std::int32_t code = 0;
    std::int32_t detail = 0;
};
constexpr std::int32_t kKernelOk = 0;
// The kernel raised a failure (Standard_Failure); the record holds its text.
constexpr std::int32_t kKernelRaised = 1001;
// The kernel ran out of memory.
constexpr std::int32_t kKernelNoMemory = 1002;
// Something else was thrown.
constexpr std::int32_t kKernelUnknownFault = 1003;
// The user broke off the operation.
constexpr std::int32_t kKernelInterrupted = 1004;
// An algorithm finished without a result; the record holds its report.
constexpr std::int32_t kKernelNotDone = 1005;
// A start step failed.
constexpr std::int32_t kKernelStartFailed = 1006;
// A quantity is not defined (a length measure).
constexpr std::int32_t kKernelUndefinedQuantity = 2023;

// The text of the last failure recorded under code, null when the kernel has none.
const char* KernelErrorRecordText(std::int32_t code);
// Records text as the error record of code (the trap block and the builders' reports use it).
void KernelErrorRecordSet(std::int32_t code, const char* text);

// --- Messages ------------------------------------------------------------------------------------------

// (630, 1) edge from curve data failed, (630, 2) wire from curve data failed.
constexpr int kKernelCurveMessageGroup = 630;
// (638, 1), (638, 2), (638, 11) start steps; (638, 3) regions not coplanar; (638, 4) region boolean
// failed; (638, 5) boolean failed; (638, 6) more than one wire; (638, 7) wedge failed.
constexpr int kKernelSessionMessageGroup = 638;
// (640, 1) "%d" kernel code with a record, (640, 2) "%d" code without one, (640, 4) interrupted.
constexpr int kKernelStatusMessageGroup = 640;

// --- The session ---------------------------------------------------------------------------------------

// Starts the kernel once. A failed start step is reported with its message and leaves the session
// unstarted, so the next call tries again.
void KernelStartup();
// Ends the session: removes the transfer file, runs the session-end hook (the model entities release their
// component object there), uninstalls the output printer and the CSG kernel, and clears the started flag so
// that a new session can start.
void KernelSessionEnd();
// What the kernel's user releases when a session ends: the model entities install it when they first start
// the kernel (KernelEnsureStarted), so the kernel never calls up into them. Returns the previous hook.
using KernelSessionEndHook = void (*)();
KernelSessionEndHook KernelSessionEndHookSet(KernelSessionEndHook hook);
// The name the object model's shut-down uses.
inline void KernelShutdown() {
    KernelSessionEnd();
}
// 1 while the session is started.
int KernelStarted();
// The full path of the transfer file; empty when it could not be reserved (transfers then answer 72).
const char* KernelTransferFilePath();
// A named kernel setting of the session's table; 0 when not set or unknown. Set answers 0 or 150.
int KernelSettingGet(const char* name);
int KernelSettingSet(const char* name, int value);

// 1 for code 0; 0 silently for 1004; otherwise prints text (when given), a separator and the error
// record (lead-in, (640, 1) with the code, the record's text) or (640, 2) with the code, and gives 0.
int KernelStatusOk(KernelStatus status, const char* text);

// The direction tolerance of the kernel.
double KernelAngleTolerance();

// The busy bracket of long operations, and the poll the kernel calls during them: nothing unless busy;
// every fourth tick a spinner character while printing; a break (CheckUserBreak) or a pending request
// prints (640, 4), clears the print and request flags and answers 1: the kernel abandons the work with
// 1004. Otherwise 0.
void KernelBusyBegin(int print);
void KernelBusyEnd();
int KernelInterruptPoll();
// The interrupt request: a break asked for from outside the poll; cleared by the poll and by
// KernelResetCallback.
void KernelInterruptRequestSet(int on);
int KernelInterruptRequested();

// Test seam: makes start step 1, 2 or 3 fail (0: none).
void KernelStartupFailStepSet(int step);

// --- The trap block ------------------------------------------------------------------------------------

// Runs work(context) as one kernel operation named operation. Whatever the kernel raises is caught: a
// kernel failure becomes kKernelRaised with its text recorded, memory exhaustion kKernelNoMemory, anything
// else kKernelUnknownFault; the status is returned (code 0 when the work went through).
using KernelWork = void (*)(void* context, KernelStatus* status);
KernelStatus KernelTrapBlock(const char* operation, KernelWork work, void* context);
// Fault injection for tests: the next count operations named operation (as given to KernelTrapBlock) fail
// with kKernelRaised without running, as a kernel failure would. A count of 0 cancels it.
void KernelFaultInject(const char* operation, int count);
// The same for a callable f(KernelStatus*).
template <class F>
KernelStatus KernelTrap(const char* operation, F&& f) {
    return KernelTrapBlock(
        operation, [](void* c, KernelStatus* s) { (*static_cast<std::remove_reference_t<F>*>(c))(s); },
        const_cast<void*>(static_cast<const void*>(&f)));
}

// --- Entities ------------------------------------------------------------------------------------------

// A body or the handle of a kernel sub-entity (KernelBody is declared in geometry/csg_kernel.h).
struct KernelEntity;
KernelEntity* KernelBodyEntity(KernelBody* body);

// Kinds of KernelEntityKindOf.
constexpr int kKernelKindNone = 0;
constexpr int kKernelKindBody = 1;
constexpr int kKernelKindEdge = 2;
constexpr int kKernelKindFace = 3;
constexpr int kKernelKindVertex = 4;
int KernelEntityKindOf(const KernelEntity* entity);
// The body of an entity (the body itself, or the body a handle belongs to); null for a standalone edge.
KernelBody* KernelEntityBody(KernelEntity* entity);

// Deletes a body with its handles and attributes, or a standalone edge; a handle of a body is left to its
// body. 0, or 150 for a handle.
int KernelDeleteEntity(KernelEntity* entity);

// --- Body operations -----------------------------------------------------------------------------------

// *out := a copy of body (null for a null body). 0 or 150.
int KernelCopyBody(KernelBody* body, KernelBody** out);
// The display cache of a body (built with the display cache; opaque here).
struct BodyCache;
// Applies the transform of m to a body cache with flag. 0, or 150 for a matrix the kernel refuses.
int KernelTransformCache(BodyCache* cache, const Matrix44& m, int flag);
// A kernel transform: p -> translation + scale * rotation * (reflect ? mirror in z : identity) * p, with
// rotation a proper rotation (columns: unit x, unit y, their cross product). Filled from a Matrix44 by
// KernelTransformFromMatrix (modelling/display/bridge_geometry.h).
struct KernelTransform {
    double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vector3 translation;
    double scale = 1.0;
    int flags = 0;  // kKernelTransformScaled, kKernelTransformReflected
};
constexpr int kKernelTransformScaled = 1;
constexpr int kKernelTransformReflected = 2;
// The seam of the display cache: applies a kernel transform to the cache (modelling/display/body_cache.cpp).
// Answers 0.
int BodyCacheTransform(BodyCache* cache, const KernelTransform& transform, int flag);
// The box of a body: both corners reset to the origin; a null body gives 0; 150 when no box can be made.
int KernelBodyBox(KernelBody* body, Point3* low, Point3* high);
// The box in the frame (origin, x axis, y axis), when all three are given; out: low x, y, z, high x, y, z.
int KernelBodyBoxInFrame(KernelBody* body, const Point3* origin, const Vector3* x, const Vector3* y,
                         double out[6]);
// The boolean of the blank with the tool (kCsgOpUnion, kCsgOpIntersect, kCsgOpSubtract: blank minus
// tool). The result ends in *blank and *tool ends null; an empty result is deleted (blank null). A failure
// (150, reported with (638, 5)) or a break (180) leaves both as they were. A null operand gives 0 at once:
// union keeps the blank, or takes the tool for a null blank; intersection deletes both (blank null);
// subtraction keeps a present blank, else deletes the tool.
int KernelBoolean(int type, KernelBody** tool, KernelBody** blank);
// Joins a into b (a is consumed): one compound; wires meeting at their ends are chained. 0 or 150.
int KernelJoinBodies(KernelBody* a, KernelBody* b);
// The one plane the body lies in: a point on it and its unit normal. A body with faces needs every face
// planar and all on one plane (the normal: the first face's outward side); a body of wires and edges alone
// needs its edges to span one plane (the normal's sign then follows the kernel's fit). 0, or 150 for a
// missing body, a body off any single plane, or edges that span no plane (one straight edge).
int KernelBodyPlane(KernelBody* body, Point3* outPoint, Vector3* outNormal);
// 0 when the body is valid, 150 otherwise (the kernel's one-body finishing check).
int KernelBodyCheck(KernelBody* body);
// The boolean of two planar regions (the types of KernelBoolean). Both must be planar regions, else 150;
// regions on different planes print (638, 3) and give 150; a tool facing the other way is turned over
// (KernelBodyTidy) first; a failed boolean is reported with (638, 4). Null operands and the result as
// KernelBoolean.
int KernelRegionBoolean(int type, KernelBody** tool, KernelBody** blank);
// Points a user can snap to: each vertex's position, or for a vertex whose one edge is a closed ellipse
// the ellipse's centre, then the centres of spherical faces; a body whose vertices gave no point gives its
// first vertex. The integer arrays are emptied. 0, or the collectors' 150.
int KernelBodySnapPoints(KernelBody* body, Point3Array* points, IntArray* modes, IntArray* ids);
// The kernel's per-face reset on every face, in one trap block (this kernel keeps no per-face state). 0.
int KernelResetFaces(KernelBody* body);
// KernelResetFaces, the kernel's tidy (a region or sheet is turned over; its status is ignored), then
// KernelBodyCheck. 0.
int KernelBodyTidy(KernelBody* body);
// 1 when no edge is a spline and no elliptic edge has a radius ratio other than 1; else 0.
int KernelBodyLinesAndCirclesOnly(KernelBody* body);
// The kernel's list query (the sub-entities its checker reports) into a temporary list: 150 when the
// query fails, 3 when it listed something, 0 when the list is empty.
int KernelBodyQuery(KernelEntity* entity);
// The kernel's switch (callers pass 0 before a scan and 1 after it); answers the kernel's result.
int KernelSetSwitch(int flag);
// Resets the kernel's state between commands (the kernel keeps none across operations: an empty block).
void KernelResetState();
// Applies the transform of m to the body (the work behind KernelTransformBody). 0, or 150 for a null
// result or a matrix the kernel refuses.
int KernelApplyMatrix(KernelBody* body, const Matrix44& m);

// --- Wires ---------------------------------------------------------------------------------------------

// A wire body through n points; bulges (one per point, the segment starting there, may be null) make
// arcs. Planar builder (lines and arcs) unless the points leave the z = 0 plane with all segments
// straight, which gives a polyline. 0, 6 (work array), 150.
int KernelWireFromPoints(int n, const Point3* points, const double* bulges, KernelBody** out);
// A wire body of n - 1 straight edges. 0 or 150.
int KernelPolylineWire(int n, const Point3* positions, KernelBody** out);
// Test seam: how many work arrays KernelWireFromPoints allocated so far (above 64 positions).
int KernelWireWorkArraysAllocated();

// --- Primitive solids ----------------------------------------------------------------------------------

// A box of the three sizes centred on the origin, and a sphere about the origin. 0 when the kernel made
// the body, else 150 (the caller checks the sizes against KernelResolution first).
int KernelMakeBox(double x, double y, double z, KernelBody** out);
int KernelMakeSphere(double radius, KernelBody** out);

// --- Half-spaces ---------------------------------------------------------------------------------------

// The solid of a half-space of geometry/solid_definition.h (kind 0 plane to 4 torus, frame a, b about the
// origin, sizes s1 and s2) bounded by the extent; turned reverses a plane's material side. 0 or 150.
int KernelHalfSpaceBody(int kind, const Vector3& a, const Vector3& b, const Point3& origin, double s1,
                        double s2, int turned, double extent, KernelBody** out);

// --- Topology facts for the query layer ----------------------------------------------------------------

// Curve kinds of KernelEdgeCurve.
constexpr int kKernelCurveNone = 0;
constexpr int kKernelCurveStraight = 1;
constexpr int kKernelCurveEllipse = 2;
constexpr int kKernelCurveSpline = 3;
constexpr int kKernelCurveOther = 4;

struct KernelBodyTopology {
    int lumps = 0;            // solids, shells and faces at the top of the body
    int wires = 0;            // wires at the top of the body
    int faces = 0;            // every face of the body
    int firstWireEdges = 0;   // edges of the first wire
    int firstWireClosed = 0;  // 1 when the first wire is closed
};
// 0, or 150 for a missing body.
int KernelBodyTopologyOf(KernelBody* body, KernelBodyTopology* out);
// The handle of the first edge of the body's first wire, owned by the body; null when there is none.
KernelEntity* KernelBodyFirstWireEdge(KernelBody* body);

// What an edge's curve is, with its range as the edge uses it.
struct KernelEdgeCurve {
    int kind = kKernelCurveNone;
    double start = 0.0, end = 0.0;  // parameters of the edge's ends on the curve
    int reversed = 0;               // 1 when the edge runs against its curve
    int periodic = 0;
    double period = 0.0;
    int vertices = 0;  // distinct vertices: 0, 1 (closed) or 2
    // Ellipse curves: centre, unit normal, major axis (length = major radius), ratio minor/major.
    Point3 centre;
    Vector3 normal;
    Vector3 majorAxis;
    double ratio = 0.0;
};
// 0, or 150 when the entity is not an edge.
int KernelEdgeCurveOf(const KernelEntity* edge, KernelEdgeCurve* out);
// The point of the edge's curve at a parameter. 0 or 150.
int KernelEdgeEval(const KernelEntity* edge, double parameter, Point3* out);
// Rebuilds the edge between the curve points at s and e (one vertex when they meet within tolerance) and
// puts it in place of the old one in its body; the handle then names the new edge. 0 or 150.
int KernelEdgeRebuild(KernelEntity* edge, double s, double e, double tolerance);

// A curve of the kernel with a parameter range (the kernel's curve data), from the kernel's allocator.
struct KernelCurveData;
// An elliptic arc: centre, normal, major axis, ratio minor/major, parameter range (a full turn: equal).
KernelCurveData* KernelCurveDataEllipse(const Point3& centre, const Vector3& normal, const Vector3& major,
                                        double ratio, double start, double end);
// A copy of the curve of an edge over the edge's range; null when it has none.
KernelCurveData* KernelCurveDataOfEdge(const KernelEntity* edge);
void KernelCurveDataFree(KernelCurveData* data);
// The kernel's edge of curve data (a standalone edge) and the wire body of one such edge. Each returns
// the status; *out is null on failure.
KernelStatus KernelEdgeMake(const KernelCurveData* data, KernelEntity** out);
KernelStatus KernelWireBodyFromEdge(KernelEntity* edge, KernelBody** out);

}  // namespace drafter
