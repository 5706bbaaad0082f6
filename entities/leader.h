// The leader: a path of vertices in one plane that points at something and ends beside its annotation.
//
// EntityLeaderImpl is the implementation behind ApiLeader (LeaderImplInterface). Its path runs from vertex
// 0, which carries the arrowhead, to the last vertex, which sits beside the annotation (a formatted text, a
// tolerance frame or a block reference); it is drawn as straight segments or as a fitted spline. Attached
// to a formatted text or a tolerance frame it takes the annotation's direction (horizontalDirection) and
// box size, puts its last vertex one gap beside the box and adds a short hook line along the direction; it
// can underline a text that stands above it, or frame it. Gap, arrow size and kind, frame and text-above
// flags and the colour come from a dimension style with the leader's overrides (LeaderUpdateFromStyle).
//
// The output vertices (LeaderOutputVertices) are what is drawn, snapped to and filed in tagged form: the
// vertices and, with a hook line, one more point, the hook start.
//
// The leader is a curve (leader_curve.cpp): a straight path is the polyline of its vertices with parameter
// i at vertex i; a spline path hands each query to a temporary fitted spline. Operations that need a path
// answer 153 with fewer than two vertices; curve operations that do not apply answer 2.
//
// It follows its annotation: LeaderSetAnnotation stores the annotation's id and makes the leader a
// persistent reactor of it; the annotation's notices reach the leader (ApiLeader relays them) and schedule
// an update notifier (LeaderUpdateNotifier) with the deferred-update service (foundation/deferred_update.h),
// which the command loop runs: the notifier opens the leader and evaluates it against the annotation again.
//
// Seams: the dimension-style services of the command layer (DimensionServices, entities/dimension.h;
// without them LeaderUpdateFromStyle changes nothing and no overrides are stored), the draw primitives and
// the user coordinate system (LeaderDrawServicesSet; nothing is drawn without them, lists are in world
// coordinates), and the hook-angle threshold (LeaderHookAngleSet; a drawing-wide setting).
//
// Getters check the open (fatal report 44); setters assert a write open with the whole object recorded.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"
#include "foundation/deferred_update.h"
#include "foundation/object_id.h"
#include "geometry/line_plane.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiEntity;
class ApiObject;
class ApiSpline;
class FilerBase;
class FilerStub;
class EntityLeaderImpl;
struct DimVars;

// ---- Constants ----------------------------------------------------------------------------------------

// Statuses of the leader beside the object layer's.
inline constexpr int kLeaderStatusNotApplicable = 2;  // nothing to do, or an operation that does not apply
inline constexpr int kLeaderStatusNoMatch = 3;        // no point of the path matched
inline constexpr int kLeaderStatusColourTooLarge = 24;
inline constexpr int kLeaderStatusBadCount = 50;  // a binary record with a negative vertex count
inline constexpr int kLeaderStatusAnnotationNotOpen = 100;
inline constexpr int kLeaderStatusTooFewVertices = 153;

// Annotation kinds (filed as code 73 and in the binary record: never change).
inline constexpr int kLeaderAnnotationText = 0;
inline constexpr int kLeaderAnnotationFrame = 1;
inline constexpr int kLeaderAnnotationBlockRef = 2;
inline constexpr int kLeaderAnnotationNone = 3;

// Arrowhead kinds (filed in the binary record: never change): 0 filled closed, 1 closed outline, 2 open,
// 3 filled dot, 4 dot outline, 5 right angle, 6 none, 7 tick.
inline constexpr int kLeaderArrowFilled = 0;
inline constexpr int kLeaderArrowClosed = 1;
inline constexpr int kLeaderArrowOpen = 2;
inline constexpr int kLeaderArrowDot = 3;
inline constexpr int kLeaderArrowDotOutline = 4;
inline constexpr int kLeaderArrowRightAngle = 5;
inline constexpr int kLeaderArrowNone = 6;
inline constexpr int kLeaderArrowTick = 7;

// The margin factor: the first segment must be this many arrow sizes long for an arrowhead, and the frame
// around a text leaves this many gaps around the text.
inline constexpr double kLeaderMarginFactor = 2.0;
// The default hook-angle threshold (radians): a last segment turned at least this far from the direction
// gets a hook line.
inline constexpr double kLeaderHookAngleDefault = 0.26179938779914941;  // a twelfth of a half turn
// The parameter tolerance of CurveGetParamAtLength.
inline constexpr double kLeaderParamTolerance = GeomTolerance;
// Sub-entity markers: the first path segment; the arrowhead's polygon or circle, and its polylines.
inline constexpr int kLeaderFirstSegmentMarker = 4;
inline constexpr int kLeaderArrowPolygonMarker = 3;
inline constexpr int kLeaderArrowPolylineMarker = 2;
// The draw context's fill settings of the arrowheads: filled (kinds 0, 3) and outline (kinds 1, 4).
inline constexpr int kLeaderFillSolid = 1;
inline constexpr int kLeaderFillOutline = 2;
// The fitted spline of a spline path: order 4, fit tolerance 0.
inline constexpr int kLeaderSplineOrder = 4;
inline constexpr double kLeaderSplineFitTolerance = 0.0;
// The dimension sub-type whose child style leaders take.
inline constexpr int kLeaderDimSubtype = 7;

// Group codes of the tagged record (interchange files: never change).
inline constexpr std::int16_t kLeaderCodeStyleName = 3;
inline constexpr std::int16_t kLeaderCodeVertex = 10;
inline constexpr std::int16_t kLeaderCodeHeight = 40;
inline constexpr std::int16_t kLeaderCodeWidth = 41;
inline constexpr std::int16_t kLeaderCodeArrowhead = 71;
inline constexpr std::int16_t kLeaderCodeSpline = 72;
inline constexpr std::int16_t kLeaderCodeKind = 73;
inline constexpr std::int16_t kLeaderCodeHookDirection = 74;
inline constexpr std::int16_t kLeaderCodeHookLine = 75;
inline constexpr std::int16_t kLeaderCodeVertexCount = 76;
inline constexpr std::int16_t kLeaderCodeColour = 77;
inline constexpr std::int16_t kLeaderCodeAnnotation = 340;
inline constexpr std::int16_t kLeaderCodeNormal = 210;
inline constexpr std::int16_t kLeaderCodeDirection = 211;
inline constexpr std::int16_t kLeaderCodeOffset = 212;
// The output mode in which every optional code is written.
inline constexpr int kLeaderFullOutputMode = 3;
// The subclass marker (interchange files: never change).
inline constexpr const char* kLeaderSubclassMarker = "DrLeader";

// The dimension variables the leader reads, by group code (DimVars, database/tables/dim_vars.h).
inline constexpr int kLeaderVarArrowSize = 41;
inline constexpr int kLeaderVarTextAbove = 77;
inline constexpr int kLeaderVarGap = 147;
inline constexpr int kLeaderVarLineColour = 176;
inline constexpr int kLeaderVarArrowBlock = 5;

// The fixed arrow block names, in table order, and the arrowhead kind each stands for. Dimensions use the
// same names and shapes. Stored in drawings as style values: never change the names.
inline constexpr int kLeaderArrowBlockCount = 7;
inline constexpr const char* kLeaderArrowBlockNames[kLeaderArrowBlockCount] = {
    "ArrowClosed", "ArrowOpen", "ArrowDot", "ArrowDotOutline", "ArrowRightAngle", "ArrowTick", "ArrowNone"};
inline constexpr int kLeaderArrowBlockKinds[kLeaderArrowBlockCount] = {1, 2, 3, 4, 5, 7, 6};
// The arrowhead kind of an arrow block name: 0 for none (null or empty) or a name not in the table.
int LeaderArrowKindOfBlockName(const char* name);

// The unit shape of an arrowhead kind: points in a frame whose x axis points to the tip at the origin, one
// arrow size long. Kinds 6 and unknown kinds have no points.
struct LeaderArrowShape {
    int count;
    Point2 points[4];
};
const LeaderArrowShape& LeaderArrowShapeOf(int arrowKind);

// Listing: message group 657 and its items.
inline constexpr int kLeaderMessageGroup = 657;
inline constexpr int kLeaderMsgYes = 1;
inline constexpr int kLeaderMsgNo = 2;
inline constexpr int kLeaderMsgStraight = 3;
inline constexpr int kLeaderMsgSpline = 4;
inline constexpr int kLeaderMsgNormal = 5;
inline constexpr int kLeaderMsgDirection = 6;
inline constexpr int kLeaderMsgVertex = 7;
inline constexpr int kLeaderMsgHookLine = 8;
inline constexpr int kLeaderMsgArrowhead = 9;
inline constexpr int kLeaderMsgPath = 10;
// The room for one listing label.
inline constexpr int kLeaderLabelSize = 64;

// ---- Seams --------------------------------------------------------------------------------------------

// The draw primitives of a drawing context and the current user coordinate system (display/ installs
// them). Any entry may be null: that primitive is not drawn.
struct LeaderDrawServices {
    void (*colour)(void* context, int colour) = nullptr;
    void (*fillMode)(void* context, int fill) = nullptr;
    void (*marker)(void* context, int marker) = nullptr;
    void (*polyline)(void* context, int count, const Point3* points) = nullptr;
    void (*polygon)(void* context, int count, const Point3* points) = nullptr;
    void (*circle)(void* context, const Point3& centre, double radius, const Vector3& normal) = nullptr;
    // World to the current user coordinate system (unchanged without them).
    Point3 (*pointWorldToUcs)(const Point3& p) = nullptr;
    Vector3 (*vectorWorldToUcs)(const Vector3& v) = nullptr;
};
// Installs the services, answering the previous ones.
LeaderDrawServices LeaderDrawServicesSet(const LeaderDrawServices& services);

// The hook-angle threshold (radians); the setter answers the previous one.
double LeaderHookAngle();
double LeaderHookAngleSet(double angle);

// ---- The update notifier ------------------------------------------------------------------------------

// Brings a leader up to date after its annotation changed, once the deferred-update service runs it.
class LeaderUpdateNotifier : public DeferredUpdateClient {
public:
    LeaderUpdateNotifier() = default;
    // Leaves the service when registered.
    ~LeaderUpdateNotifier() override;
    LeaderUpdateNotifier(const LeaderUpdateNotifier&) = delete;
    LeaderUpdateNotifier& operator=(const LeaderUpdateNotifier&) = delete;

    // Hands itself to the service found by name; nothing without one. 1 when registered.
    int Register();
    // Leaves the service (nothing when not registered).
    void Leave();
    // The callback: opens the leader for write (a leader that is erased or gone is passed over; any other
    // failure is a fatal report), runs its first deferred-update operation with the spare word, closes it,
    // leaves the service and clears the registered flag.
    void DeferredUpdateRun() override;

    ObjectId leaderId = kNullObjectId;
    std::uintptr_t spare = 0;
    int registered = 0;
};

// ---- EntityLeaderImpl ---------------------------------------------------------------------------------

class EntityLeaderImpl : public LeaderImplInterface {
public:
    explicit EntityLeaderImpl(ApiObject* publicObject);
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    // Deletes the notifier (which leaves the service).
    ~EntityLeaderImpl() override;
    ClassDescriptor* ClassDesc() const override;

    // ---- Curve operations (leader_curve.cpp), in the curve table's order ----
    int CurveIsClosed() override;
    int CurveIsPeriodic() override;
    int CurveIsPlanar() override;
    int CurveGetPlane(Plane* outPlane, int* outKind) override;
    int CurveGetStartParam(double* outParam) override;
    int CurveGetEndParam(double* outParam) override;
    int CurveGetStartPoint(Point3* outPoint) override;
    int CurveGetEndPoint(Point3* outPoint) override;
    int CurveGetPointAtParam(double param, Point3* outPoint) override;
    int CurveGetParamAtPoint(const Point3& point, double* outParam) override;
    int CurveGetLengthAtParam(double param, double* outLength) override;
    int CurveGetParamAtLength(double length, double* outParam) override;
    int CurveGetLengthAtPoint(const Point3& point, double* outLength) override;
    int CurveGetPointAtLength(double length, Point3* outPoint) override;
    int CurveGetFirstDerivativeAtPoint(const Point3& point, Vector3* outVector) override;
    int CurveGetFirstDerivativeAtParam(double param, Vector3* outVector) override;
    int CurveGetSecondDerivativeAtPoint(const Point3& point, Vector3* outVector) override;
    int CurveGetSecondDerivativeAtParam(double param, Vector3* outVector) override;
    int CurveGetClosestPointAlong(const Point3& point, const Vector3& direction, Point3* outPoint,
                                  int extend) override;
    int CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend) override;
    int CurveProjectAlong(const Plane& plane, const Vector3& direction, ApiCurve** outCurve) override;
    int CurveProjectPerpendicular(const Plane& plane, ApiCurve** outCurve) override;
    int CurveMakeOffsets(double distance, PtrArray* outCurves) override;
    int CurveMakeSpline(ApiCurve** outCurve) override;
    int CurveSplitAtPoints(const Point3Array& points, PtrArray* outCurves) override;
    int CurveSplitAtParams(const DoubleArray& params, PtrArray* outCurves) override;
    int CurveExtendToPoint(int atStart, const Point3& point) override;
    int CurveExtendToParam(double param) override;
    int CurveGetArea(double* outArea) override;

    // ---- Entity operations ----
    // Snap modes 1 (end), 2 (middle), 8 and 10 (nearest) on the output vertices; pickPoint is a Point3.
    int GetSnapPoints(int snapMode, std::uintptr_t pickData, const void* pickPoint, const void* lastPoint,
                      const void* viewData, std::uintptr_t spare, Point3Array* outPoints) override;
    int GetEditPoints(Point3Array* outPoints, IntArray* outSnapModes, IntArray* outGeometryIds) override;
    int MoveEditPoints(const IntArray* indices, const Vector3& offset) override;
    int GetStretchPoints(Point3Array* outPoints) override;
    int MoveStretchPoints(const IntArray* indices, const Vector3& offset) override;
    int IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints, std::uintptr_t wordA,
                      std::uintptr_t wordB) override;
    int IntersectWithPlane(const ApiEntity* other, int kind, const void* plane, Point3Array* outPoints,
                           std::uintptr_t wordA, std::uintptr_t wordB) override;
    int TransformBy(const Matrix44& matrix) override;
    int Explode(LinkedList* outPieces) override;
    int DrawInto(void* drawContext) override;
    // The two one-argument operations of the base the leader answers with 0.
    int QueryWord(std::uintptr_t word) override;
    int ReplaceIdHolder(ObjectId id) override;
    // The colour setter of the entity: LeaderSetColour.
    int SetColorIndex(int index) override;
    // After the base's graphics notice: a pending style update runs (needsUpdate).
    int NotifyGraphics() override;

    // Filing: the entity header, then the leader's record.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    // The listing on the console (message group 657).
    virtual int List();

    // ---- The public leader's operations ----
    Plane* LeaderGetPlane(Plane* outPlane) override;
    int LeaderSetPlane(const Plane& plane) override;
    Vector3* LeaderGetNormal(Vector3* outNormal) override;
    int LeaderVertexCount() override;
    int LeaderAppendVertex(const Point3& point) override;
    int LeaderRemoveLastVertex() override;
    Point3* LeaderFirstVertex(Point3* outPoint) override;
    Point3* LeaderLastVertex(Point3* outPoint) override;
    Point3* LeaderVertexAt(Point3* outPoint, int index) override;
    int LeaderSetVertexAt(int index, const Point3& point) override;
    // LeaderHasArrowhead.
    int LeaderComputedQuery() override;
    // arrowheadOn on / off.
    int LeaderSetFlag71() override;
    int LeaderClearFlag71() override;
    // LeaderHasHookLine.
    int LeaderQuery75() override;
    // splinePath on / off / query.
    int LeaderSetFlag72() override;
    int LeaderClearFlag72() override;
    int LeaderGetFlag72() override;
    ObjectId* LeaderGetDimStyle(ObjectId* outId) override;
    // LeaderSetStyleFromCurrent.
    int LeaderSetDimStyleCurrent() override;
    int LeaderSetDimStyle(const ObjectId* styleId) override;
    // LeaderAttach / LeaderDetach.
    int LeaderAttachAnnotation(ObjectId annotationId) override;
    int LeaderDetachAnnotation() override;
    ObjectId* LeaderGetAnnotation(ObjectId* outId) override;
    // The four notices of the object layer, relayed by ApiLeader: modified (the annotation) schedules an
    // update; erased (annotation, erased state) sets pendingB and schedules; goodbye (the annotation)
    // clears annotationId; the fourth does nothing. 0.
    int LeaderChange1(std::uintptr_t word) override;
    int LeaderChange2(std::uintptr_t wordA, std::uintptr_t wordB) override;
    int LeaderChange3(std::uintptr_t word) override;
    int LeaderChange4(std::uintptr_t wordA, std::uintptr_t wordB) override;

    // ---- The leader's own operations, in slot order after the curve operations ----
    // (LeaderAppendVertex, LeaderLastVertex and LeaderSetVertexAt above.)
    // Whether the points carry an arrowhead: at least 2, a kind other than 6, arrowheadOn, a non-zero
    // arrowSize and a first segment at least arrowSize x the margin factor long.
    virtual int LeaderArrowheadFits(const Point3Array& points);
    virtual int LeaderHasArrowhead();
    virtual int LeaderHasHookLine();
    // The three deferred-update operations: each asserts write and clears pendingA and pendingB. The first
    // (the notifier's) also evaluates the leader against its annotation, opened for read.
    virtual int LeaderDeferredUpdateWith(std::uintptr_t word);
    virtual int LeaderDeferredUpdate();
    virtual int LeaderDeferredUpdateAgain();
    virtual int LeaderUpdateFromStyle();
    // The segment of the points nearest to a line / a point, and the point on it; 0 (3 with fewer than 2
    // points).
    virtual int LeaderNearestOnPathAlong(int* outSegment, Point3* outPoint, const Point3Array& points,
                                         const Line3& line);
    virtual int LeaderNearestOnPath(int* outSegment, Point3* outPoint, const Point3Array& points,
                                    const Point3& point);
    virtual int LeaderOutputVertices(Point3Array* outPoints);
    virtual int LeaderAnnotationGeometry(Point3Array* path, Point3Array* outExtra);
    // 1 when the leader was placed against the annotation, else 0 (nothing changed).
    virtual int LeaderEvaluate(ApiObject* annotation);
    virtual int LeaderDrawArrowhead(Point3Array* points, void* drawContext);
    // The arrowhead shape placed at points[0] and turned along points[0] - points[1].
    virtual int LeaderArrowShapeTransform(const Vector3& direction, int count, Point3* points);
    // A new public spline fitted through the points (the caller deletes it); null when none can be made.
    virtual ApiSpline* LeaderFitSpline(const Point3Array& points);
    virtual int LeaderScheduleUpdate();

    // ---- Further operations ----
    int LeaderSetStyleFromCurrent();
    int LeaderSetColour(int colour);
    int LeaderAttach(ObjectId annotationId);
    int LeaderDetach();
    // Stores the annotation's id (undo recorded) and makes the leader a persistent reactor of it: 0, 2
    // with a null id, or the annotation's open failure.
    int LeaderSetAnnotation(ObjectId annotationId);

    // Field access without checks (tests, filing of other classes).
    const Point3Array& Vertices() const { return vertices_; }
    const Plane& PlaneField() const { return plane_; }
    const Vector3& HorizontalDirection() const { return horizontalDirection_; }
    const Vector3& AnnotationOffset() const { return annotationOffset_; }
    int AnnotationKind() const { return annotationKind_; }
    ObjectId AnnotationId() const { return annotationId_; }
    double Gap() const { return gap_; }
    double AnnotationHeight() const { return annotationHeight_; }
    double AnnotationWidth() const { return annotationWidth_; }
    int HookAlongDirection() const { return hookAlongDirection_; }
    int ArrowheadOn() const { return arrowheadOn_; }
    int ArrowKind() const { return arrowKind_; }
    double ArrowSize() const { return arrowSize_; }
    int TextFrame() const { return textFrame_; }
    int TextAbove() const { return textAbove_; }
    int SplinePath() const { return splinePath_; }
    int StyleColour() const { return styleColour_; }
    int LeaderColour() const { return leaderColour_; }
    int PendingA() const { return pendingA_; }
    int PendingB() const { return pendingB_; }
    int NeedsUpdate() const { return needsUpdate_; }
    const LeaderUpdateNotifier* Notifier() const { return updateNotifier_; }
    // Sets the look fields as the style would (tests and importers; no undo).
    void SetLookFields(double gap, double arrowSize, int arrowKind, int textFrame, int textAbove) {
        gap_ = gap;
        arrowSize_ = arrowSize;
        arrowKind_ = arrowKind;
        textFrame_ = textFrame;
        textAbove_ = textAbove;
    }
    void SetAnnotationFields(int kind, const Vector3& direction, double height, double width, int along) {
        annotationKind_ = kind;
        horizontalDirection_ = direction;
        annotationHeight_ = height;
        annotationWidth_ = width;
        hookAlongDirection_ = along;
    }
    void SetAnnotationOffsetField(const Vector3& offset) { annotationOffset_ = offset; }

private:
    // The drawn colour: styleColour when not 0, else leaderColour.
    int DrawnColour() const { return styleColour_ != 0 ? styleColour_ : leaderColour_; }
    // The point projected onto the plane.
    Point3 OntoPlane(const Point3& point) const;
    // The hook-line test without the open check.
    int HookLine() const;
    // The fitted spline of the vertices for a spline path's queries (the caller deletes it), or null.
    ApiSpline* PathSpline();
    // The vertices with a count check: 153 with fewer than 2.
    int NeedPath() const;
    // The segment lengths and the whole length.
    double SegmentLength(int i) const;
    int IntersectPath(const ApiEntity* other, int kind, const Plane* plane, Point3Array* outPoints);

    ObjectId annotationId_ = kNullObjectId;
    std::int32_t extraFlag_ = 0;
    std::int32_t annotationKind_ = kLeaderAnnotationNone;
    ObjectId dimensionStyle_ = kNullObjectId;
    std::int32_t splinePath_ = 0;
    Point3Array vertices_;
    Plane plane_{};
    Vector3 horizontalDirection_{1.0, 0.0, 0.0};
    Vector3 annotationOffset_{0.0, 0.0, 0.0};
    double gap_ = 0.0;
    double annotationHeight_ = 0.0;
    double annotationWidth_ = 0.0;
    std::int32_t hookAlongDirection_ = 1;
    std::int32_t arrowheadOn_ = 1;
    std::int32_t arrowKind_ = kLeaderArrowFilled;
    double arrowSize_ = 0.0;
    std::int32_t textFrame_ = 0;
    std::int32_t textAbove_ = 0;
    std::int16_t styleColour_ = 0;
    std::int16_t leaderColour_ = 0;
    LeaderUpdateNotifier* updateNotifier_ = nullptr;
    std::int32_t pendingA_ = 0;
    std::int32_t pendingB_ = 0;
    std::int32_t needsUpdate_ = 0;

    friend class LeaderCurveAccess;
};
template <>
struct ClassTraits<EntityLeaderImpl> {
    static ClassDescriptor* Desc() { return EntityLeaderImplClassDesc(); }
};

// The maker of ApiLeader's implementation; null when memory runs out.
DbObjectImpl* EntityLeaderImplCreate(ApiObject* object);

// Installs the maker of ApiLeader in the object factory (again: no change).
void LeaderMakersInstall();

}  // namespace drafter
