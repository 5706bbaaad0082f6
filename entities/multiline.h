// The multiline entity: parallel element lines that follow a chain of vertices.
//
// Which elements exist, at which offsets, in which colours and linetypes, and how ends and corners are
// decorated comes from the multiline style the entity refers to (mline_style_impl.h). The entity holds the
// style reference, a scale multiplying the style's offsets, a justification (which line passes through the
// vertices), its plane (base point and normal), flags and the vertices. Every vertex keeps one parameter
// list per style element: [0] the signed distance along the miter from the vertex to the element's corner
// point, then distances along the segment direction from that corner point that bound the visible pieces
// ([1] to [2], [3] to [4], ...; an odd count runs the last piece on to the next corner point; no distance
// hides the element on that segment).
//
// Style queries go through MultilineStyleView, which opens the style into the one shared read-open public
// style object (MlineStyleCacheOpen); MlineStyleCacheRelease closes it (the database does before it goes).
//
// This header holds the data, the filing and the property operations; the vertex set-up, element lines,
// drawing, decomposition (with its requests), locations and transformation are in multiline_geometry.h;
// the editing operations (append, move, cut, weld, trim, joins ...) in multiline_edit.cpp.
//
// Seams filled by display/ and commands/: the draw primitives (MlineDrawServices; nothing is drawn until
// they are installed), whether temporary graphics are being drawn (no), world-to-user coordinates
// (identity), whether the exchange import converts multilines (no) and the standard style's id (63).
#pragma once

#include <cstdint>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"
#include "entities/geometry_helpers.h"
#include "geometry/line_plane.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

class FilerBase;
class FilerStub;
class ApiMlineStyle;
class EntityMultilineImpl;

// ---- Constants ----------------------------------------------------------------------------------------

inline constexpr double kMlineDefaultScale = 1.0;
inline constexpr double kMlineHalf = 0.5;
// The conversion's offset of every element after the first (with the half constant, the standard
// two-element style: 0.5 and -0.5).
inline constexpr double kMlineSecondElement = -1.0;
// The divisor of a corner distance never comes nearer to zero than these.
inline constexpr double kMlineSineBoundPositive = 1.0e-4;
inline constexpr double kMlineSineBoundNegative = -1.0e-4;
// Element parameters and location distances are equal within this.
inline constexpr double kMlineParamTolerance = 1.0e-10;
inline constexpr std::int8_t kMlineDefaultJustification = 1;

// Justifications: which line passes through the vertices.
inline constexpr int kMlineJustifyTop = 0;
inline constexpr int kMlineJustifyZero = 1;
inline constexpr int kMlineJustifyBottom = 2;

// The flag word (filed: never change).
inline constexpr std::uint16_t kMlineFlagBaseSet = 0x1;
inline constexpr std::uint16_t kMlineFlagClosed = 0x2;
inline constexpr std::uint16_t kMlineFlagStartCapsOff = 0x4;
inline constexpr std::uint16_t kMlineFlagEndCapsOff = 0x8;

// Graphics markers.
inline constexpr int kMlineMarkerElementBase = 1;        // e + 1: the visible pieces of element e
inline constexpr int kMlineMarkerElementWhole = 17;      // 17 + e: element e through all corner points
inline constexpr int kMlineMarkerReference = -64;        // the line through the vertices
inline constexpr int kMlineMarkerMiterBase = 33;         // 33 + i: miter at vertex i; 33 start, 32 + n end cap
inline constexpr int kMlineMarkerStartOuterArc = -1;     // -(i + 1): start inner arc of pair i
inline constexpr int kMlineMarkerEndOuterArc = -32;      // -(i + 32): end inner arc of pair i
inline constexpr int kMlineMarkerFill = -48;
inline constexpr int kMlineMarkerClosestPieces = -80;    // asked for by the closest-point operations
inline constexpr int kMlineMarkerAll = 0;

// Tagged group codes (interchange files: never change).
inline constexpr std::int16_t kMlineCodeStyleName = 2;
inline constexpr std::int16_t kMlineCodeBasePoint = 10;
inline constexpr std::int16_t kMlineCodePosition = 11;
inline constexpr std::int16_t kMlineCodeDirection = 12;
inline constexpr std::int16_t kMlineCodeMiter = 13;
inline constexpr std::int16_t kMlineCodeScale = 40;
inline constexpr std::int16_t kMlineCodeParameter = 41;
inline constexpr std::int16_t kMlineCodeFillParameter = 42;
inline constexpr std::int16_t kMlineCodeJustification = 70;
inline constexpr std::int16_t kMlineCodeFlags = 71;
inline constexpr std::int16_t kMlineCodeVertexCount = 72;
inline constexpr std::int16_t kMlineCodeElementCount = 73;
inline constexpr std::int16_t kMlineCodeParameterCount = 74;
inline constexpr std::int16_t kMlineCodeFillCount = 75;
inline constexpr std::int16_t kMlineCodeNormal = 210;
inline constexpr std::int16_t kMlineCodeStyleId = 340;

// Statuses beside the object layer's.
inline constexpr int kMlineStatusNoCrossing = 3;
// Join results: no crossing of the two multilines, vertices of a self-join deleted, not joinable.
inline constexpr int kMlineStatusNoJoinCrossing = 2;
inline constexpr int kMlineStatusVerticesDeleted = 40;
inline constexpr int kMlineStatusNotJoinable = 152;
inline constexpr int kMlineStatusInvalidCount = 50;
inline constexpr int kMlineStatusNoStandardStyle = 63;
// The binary element count is a byte; readers take 0 to this.
inline constexpr int kMlineMaxElements = 16;
// The style name printed by the listing is cut to this many characters.
inline constexpr int kMlineListNameSize = 63;

// Listing messages.
inline constexpr int kMlineMessageGroup = 686;
inline constexpr int kMlineMsgHead = 15;
inline constexpr int kMlineMsgTop = 16;
inline constexpr int kMlineMsgZero = 17;
inline constexpr int kMlineMsgBottom = 18;
inline constexpr int kMlineMsgNoName = 19;
inline constexpr int kMlineMsgScale = 20;
inline constexpr int kMlineVertexMessageGroup = 13;
inline constexpr int kMlineMsgVertex = 4;
inline constexpr const char* kMlineListStyleLabel = ", Style = ";

// ---- Seams --------------------------------------------------------------------------------------------

struct MlineDrawServices {
    void (*fillMode)(void* context, int on) = nullptr;
    void (*marker)(void* context, int marker) = nullptr;
    void (*colour)(void* context, int colour) = nullptr;
    void (*linetype)(void* context, int linetype) = nullptr;
    void (*polyline)(void* context, int count, const Point3* points) = nullptr;
    void (*polygon)(void* context, int count, const Point3* points) = nullptr;
    // A cap arc from start through middle to end in the plane of normal (a filled sector while fill mode
    // is on).
    void (*arc)(void* context, const Point3& start, const Point3& middle, const Point3& end,
                const Vector3& normal) = nullptr;
    // Whether temporary (drag) graphics are being drawn (no fill then).
    int (*dragDrawingActive)() = nullptr;
    // The linetype index of a layer (by its id), for elements whose linetype is by layer.
    int (*layerLinetype)(ObjectId layer) = nullptr;
    // World to the current user coordinate system (identity without a hook).
    Point3 (*pointWorldToUcs)(const Point3& p) = nullptr;
};
// Installs the services, returning the previous ones.
MlineDrawServices MlineDrawServicesSet(const MlineDrawServices& services);
// The services installed now: read inline, since the geometry asks on every piece it draws.
namespace multiline_detail {
extern MlineDrawServices g_drawServices;
}  // namespace multiline_detail
inline const MlineDrawServices& MlineDrawServicesGet() {
    return multiline_detail::g_drawServices;
}
// A vertex as the listing prints it: in the current user coordinate system (the seam; world without it).
Point3 MlineListPoint(const Point3& p);
// The sine of (miter angle - direction angle), kept out of the band between the small sine bounds.
double MlineBoundedSine(double miterAngle, double directionAngle);

// Whether the exchange-file import wants multilines converted rather than read (no without a hook).
using ExchangeImportConvertingHook = int (*)();
ExchangeImportConvertingHook ExchangeImportConvertingHookSet(ExchangeImportConvertingHook hook);
int ExchangeImportConverting();
// The current drawing's standard multiline style id: 0, or 63 when there is no drawing, its multiline-style
// dictionary (header position 115) does not open or holds no entry under kMlineStandardStyleName. A hook,
// when installed, answers instead.
using MlineStandardStyleHook = int (*)(ObjectId* outId);
MlineStandardStyleHook MlineStandardStyleHookSet(MlineStandardStyleHook hook);
int MlineStandardStyle(ObjectId* outId);
// The name a new drawing gives its default multiline style (drawingfile/new_drawing.h: keep the two equal).
inline constexpr const char* kMlineStandardStyleName = "STANDARD";

// Copies the name of the multiline style id into buffer (at least kMlineListNameSize + 1 bytes): 0, or
// the open's status (46 for an object of another class).
int CopyObjectName(ObjectId styleId, char* buffer, int size);

// The one shared read-open style: makes it the style of id (closing another) → the style, or null when it
// does not open as a multiline style.
ApiMlineStyle* MlineStyleCacheOpen(ObjectId id);

// ---- Records ------------------------------------------------------------------------------------------

struct MultilineVertex {
    Point3 position;
    Vector3 direction;  // default (zero): not yet set up
    Vector3 miter;
    std::vector<std::vector<double>> parameters;  // one list per style element
};

// The record of the public vertex query: the index in, the position out (the base point for an index
// outside the vertices).
struct MlineVertexQuery {
    std::int32_t index = 0;
    Point3 position;
};

struct MultilineLocation {
    std::int32_t segment = 0;
    std::int32_t element = -1;  // -1: the reference line
    double distance = 0.0;
};
bool MlineLocationEqual(const MultilineLocation& a, const MultilineLocation& b);
bool MlineLocationBefore(const MultilineLocation& a, const MultilineLocation& b);
bool MlineLocationAfter(const MultilineLocation& a, const MultilineLocation& b);
bool MlineLocationBeforeOrEqual(const MultilineLocation& a, const MultilineLocation& b);
bool MlineLocationAfterOrEqual(const MultilineLocation& a, const MultilineLocation& b);

// The receiver of a decomposition (multiline_geometry.h).
class MlineRequest;

// ---- Sub-entity paths and the held piece --------------------------------------------------------------

// One step of a sub-entity path: its kind and index. EntitySubentityAtMarker answers kind 4 (a piece the
// multiline code holds) with index 1.
struct SubentityPath {
    std::int32_t kind = 0;
    std::int32_t index = 0;
};
inline constexpr std::int32_t kSubentityKindHeldPiece = 4;
inline constexpr std::int32_t kSubentityIndexHeldPiece = 1;
// A path array of count steps (MemAlloc storage; null when memory runs out), and its release.
SubentityPath* SubentityPathNew(int count);
void SubentityPathFree(SubentityPath* path);

// The one piece (a line or an arc) that the last EntitySubentityAtMarker of any multiline found. A caller
// of kind 4 takes it (and deletes it); any other caller releases it and gets null.
ApiEntity* MlineHeldPieceTake(int kind);
// Replaces the held piece (the old one deleted); null releases it. The program releases it at shut-down.
void MlineHeldPieceSet(ApiEntity* piece);
inline void MlineHeldPieceRelease() {
    MlineHeldPieceSet(nullptr);
}

// ---- The style view -----------------------------------------------------------------------------------

class MultilineStyleView {
public:
    virtual ~MultilineStyleView() = default;
    void SetJustification(std::int8_t justification) { justification_ = justification; }
    std::int8_t GetJustification() const { return justification_; }
    void SetScale(double scale) { scale_ = scale; }
    double GetScale() const { return scale_; }
    // 0 and stored when id opens as a multiline style; else the open's status, nothing changed.
    int SetStyleId(ObjectId id);
    ObjectId GetStyleId() const { return styleId_; }
    void SetStyleIdField(ObjectId id) { styleId_ = id; }

    // The style's answers (0 / empty without a style that opens).
    virtual int StyleElementCount() const;
    virtual int StyleElement(int index, double* outOffset, int* outColour, int* outLinetype) const;
    virtual int ElementsAtOffset(int element, std::vector<int>* out) const;
    virtual const char* StyleName() const;
    virtual int StyleShowMiters() const;
    virtual int StyleStartLineCap() const;
    virtual int StyleStartOuterArc() const;
    virtual int StyleStartInnerArcs() const;
    virtual double StyleStartAngle() const;
    virtual int StyleEndLineCap() const;
    virtual int StyleEndOuterArc() const;
    virtual int StyleEndInnerArcs() const;
    virtual double StyleEndAngle() const;
    virtual int StyleFillColor() const;
    virtual int StyleFilled() const;

private:
    double scale_ = kMlineDefaultScale;
    std::int8_t justification_ = kMlineDefaultJustification;
    ObjectId styleId_ = kNullObjectId;
};

// ---- The entity ---------------------------------------------------------------------------------------

class EntityMultilineImpl : public MultilineImplInterface {
public:
    explicit EntityMultilineImpl(ApiObject* publicObject);
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    ~EntityMultilineImpl() override;
    EntityMultilineImpl(const EntityMultilineImpl&) = delete;
    EntityMultilineImpl& operator=(const EntityMultilineImpl&) = delete;
    ClassDescriptor* ClassDesc() const override;

    // The public class's operations.
    int MultilineSetStyle(const ObjectId* styleId) override;
    int MultilineSetJustification(std::int16_t justification) override;
    int MultilineSetScale(double scale) override;
    int MultilineSetNormal(const Vector3& normal) override;
    int MultilineAppendVertex(const Point3& vertex) override;
    // The public class's operations known by shape, as the multiline's queries (a word that carries a
    // point, a plane or a vector is its address; a null address answers 3):
    //   QueryA (const Point3*)      MlineElementAtPoint
    //   QueryB (MlineVertexQuery*)  MlineVertexAt: the position of the record's index; 0
    //   QueryC ()                   MlineVertexCount
    //   QueryD (Plane*)             MlinePlane; 0          QueryE (Vector3*)  MlineNormal; 0
    //   GetValueA ()                MlineIsClosed
    //   GetValueB (), SetValueB (flag)   MlineStartCapsSuppressed, MlineSetStartCapsSuppressed
    //   GetValueC (), SetValueC (flag)   MlineEndCapsSuppressed, MlineSetEndCapsSuppressed
    //   QueryF (const Point3*, Point3*, extend, marker flag)                   MlineClosestPointTo
    //   QueryG (const Point3*, const Vector3*, Point3*, extend, marker flag)   MlineClosestPointAlong
    // The editing slots: Change3 (5 words) MlineCut, Change2 MlineWeld, Relate1 MlineCornerJoin, Relate3
    // MlineTeeJoin, Relate2 MlineCrossJoin, ChangeA (const Point3*) MlineAddVertexAt, ChangeB (const
    // Point3*) MlineDeleteVertexAt, ChangeC (Point3*) MlineRemoveLastVertex, ChangeD (index, const
    // Point3*) MlineMoveVertexAt, SetValueA (spare) MlineClose.
    int MultilineQueryA(std::uintptr_t point) override;
    int MultilineQueryB(std::uintptr_t vertexQuery) override;
    int MultilineQueryC() override;
    int MultilineQueryD(std::uintptr_t outPlane) override;
    int MultilineQueryE(std::uintptr_t outNormal) override;
    int MultilineGetValueA() override;
    int MultilineGetValueB() override;
    int MultilineSetValueB(std::uintptr_t flag) override;
    int MultilineGetValueC() override;
    int MultilineSetValueC(std::uintptr_t flag) override;
    int MultilineQueryF(std::uintptr_t point, std::uintptr_t outPoint, std::uintptr_t extend,
                        std::uintptr_t markerFlag) override;
    int MultilineQueryG(std::uintptr_t point, std::uintptr_t direction, std::uintptr_t outPoint,
                        std::uintptr_t extend, std::uintptr_t markerFlag) override;

    // Entity operations.
    int DrawInto(void* drawContext) override;
    int GetSnapPoints(int snapMode, std::uintptr_t pickData, const void* pickPoint, const void* lastPoint,
                      const void* viewData, std::uintptr_t spare, Point3Array* outPoints) override;
    int GetEditPoints(Point3Array* outPoints, IntArray* outSnapModes, IntArray* outGeometryIds) override;
    int GetStretchPoints(Point3Array* outPoints) override;
    // Asserts write with the whole object recorded, then the (virtual) edit-point move.
    int MoveStretchPoints(const IntArray* indices, const Vector3& offset) override;
    // The piece at the marker nearest to the pick point (a Point3*) along the view direction (a Vector3*)
    // becomes the held piece; *outCount (int*) 1 and *outPath (SubentityPath**) a new path {4, 1} that the
    // caller frees with SubentityPathFree; without a piece 0 and null, and the closest point's status.
    int SubentityAtMarker(std::uintptr_t spare, std::uintptr_t marker, std::uintptr_t pickPoint,
                          std::uintptr_t viewData, std::uintptr_t outCount, std::uintptr_t outPath) override;
    int IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints, std::uintptr_t wordA,
                      std::uintptr_t wordB) override;
    int IntersectWithPlane(const ApiEntity* other, int kind, const void* plane, Point3Array* outPoints,
                           std::uintptr_t wordA, std::uintptr_t wordB) override;
    int TransformBy(const Matrix44& matrix) override;
    int TransformedCopy(const Matrix44& matrix, ApiEntity** outCopy) override;
    int Explode(LinkedList* outPieces) override;
    // The listing: one line of justification, scale and style, then the vertices.
    virtual int List();

    // Filing.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;

    // ---- Multiline operations ----
    int MlineSetJustification(std::int8_t justification);
    int MlineSetScale(double scale);
    int MlineSetStyle(ObjectId styleId);
    int MlineSetNormal(const Vector3& normal);
    int MlineIsClosed();
    int MlineSetStartCapsSuppressed(int on);
    int MlineStartCapsSuppressed();
    int MlineSetEndCapsSuppressed(int on);
    int MlineEndCapsSuppressed();
    int MlineVertexCount();
    int MlineElementAtPoint(const Point3& point);
    Point3 MlineVertexAt(int index);
    Plane* MlinePlane(Plane* outPlane);
    Vector3* MlineNormal(Vector3* outNormal);
    // Draws into a context (request null) or decomposes for a request (context null) → 1.
    int MlineDrawOrDecompose(void* context, MlineRequest* request);
    int MlineIntersect(const ApiEntity* other, int kind, const Plane* plane, Point3Array* outPoints,
                       int ownMarker, int otherMarker);
    // The nearest point of the pieces at marker (-48 and -80 count as 0; cap arcs included) to point,
    // first projected onto the plane along direction when one is given; the first piece starts, a later
    // one wins only when strictly nearer. *outPiece (when given) receives the winning piece as a new line
    // or arc the caller deletes. 0, or 3 without a piece (*outPiece null).
    int MlineClosestPoint(const Point3& point, const Vector3* direction, Point3* out, int extend, int marker,
                          ApiEntity** outPiece);
    int MlineClosestPointAlong(const Point3& point, const Vector3& direction, Point3* out, int extend,
                               int markerFlag);
    int MlineClosestPointTo(const Point3& point, Point3* out, int extend, int markerFlag);
    int MlineLocationOfPoint(const Point3& point, MultilineLocation* out);
    int MlineLocationsAtPoint(const Point3& point, std::vector<MultilineLocation>* out);
    int MlinePointAtLocation(const MultilineLocation& location, Point3* out);
    int MlineLocationOnElement(const MultilineLocation& location, MultilineLocation* inOut);
    int MlineDistanceAlongElement(const MultilineLocation& location, double* out);
    int MlineNearestCrossing(const Point3& pick, Point3* inOutCrossing, EntityMultilineImpl* other,
                             const MultilineLocation& own, const MultilineLocation& others,
                             MultilineLocation* out);
    int MlineElementCrossing(const MultilineLocation& own, EntityMultilineImpl* other,
                             const MultilineLocation& others, MultilineLocation* out);

    // ---- Editing (multiline_edit.cpp) ----
    // The chain: append (the first point sets the base point), move (3 for a bad index or no base
    // point), remove the last vertex (*outPoint the new last vertex or the base point), close (nothing
    // with two vertices or fewer), add a vertex inside a segment, delete the vertex nearest a point (3
    // when fewer than two, three when closed, would stay).
    int MlineAppendVertex(const Point3& point);
    int MlineMoveVertexAt(int index, const Point3& point);
    int MlineRemoveLastVertex(Point3* outPoint);
    int MlineClose(int spare);
    int MlineAddVertexAt(const Point3& point);
    int MlineDeleteVertexAt(const Point3& point);
    int MoveEditPoints(const IntArray* indices, const Vector3& offset) override;
    // Element lines: cut open between two points (every element, or the group at the first location's
    // offset; the locations, when given, stand for the points), welded back, trimmed at a location from
    // the start (fromStart) or to the end.
    int MlineCut(const Point3& p1, const Point3& p2, int all, const MultilineLocation* l1,
                 const MultilineLocation* l2);
    int MlineWeld(const Point3& p1, const Point3& p2);
    int MlineTrimElement(const MultilineLocation& location, int fromStart);
    // Joins with other (this one itself allowed) at the crossing nearest to the picks; *inOutCrossing
    // the crossing point (a point other than the pick asks for that crossing). Corner 0, 2, 40, 152; tee
    // 0, 2, 3, 152; cross 0, 2, 152; kinds 0 to 2.
    int MlineCornerJoin(const Point3& pick, EntityMultilineImpl* other, const Point3& otherPick,
                        Point3* inOutCrossing);
    int MlineTeeJoin(int kind, const Point3& pick, EntityMultilineImpl* other, const Point3& otherPick,
                     Point3* inOutCrossing);
    int MlineCrossJoin(int kind, const Point3& pick, EntityMultilineImpl* other, const Point3& otherPick,
                       Point3* inOutCrossing);
    // The public class's editing slots (the words as listed with the queries above; a null address 3).
    int MultilineChange5(std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                         std::uintptr_t word4, std::uintptr_t word5) override;
    int MultilineChange2(std::uintptr_t word1, std::uintptr_t word2) override;
    int MultilineRelate1(std::uintptr_t a, DbObjectImpl* other, std::uintptr_t c, std::uintptr_t d) override;
    int MultilineRelate3(std::uintptr_t a, std::uintptr_t b, DbObjectImpl* other, std::uintptr_t d,
                         std::uintptr_t e) override;
    int MultilineRelate2(std::uintptr_t a, std::uintptr_t b, DbObjectImpl* other, std::uintptr_t d,
                         std::uintptr_t e) override;
    int MultilineChangeA(std::uintptr_t point) override;
    int MultilineChangeB(std::uintptr_t point) override;
    int MultilineChangeC(std::uintptr_t outPoint) override;
    int MultilineChangeD(std::uintptr_t index, std::uintptr_t point) override;
    int MultilineSetValueA(std::uintptr_t spare) override;

    // Field access without checks (geometry, editing, tests).
    MultilineStyleView& View() { return view_; }
    const MultilineStyleView& View() const { return view_; }
    std::vector<MultilineVertex>& Vertices() { return vertices_; }
    const std::vector<MultilineVertex>& Vertices() const { return vertices_; }
    std::uint16_t FlagsField() const { return flags_; }
    void SetFlagsField(std::uint16_t flags) { flags_ = flags; }
    const Point3& BasePointField() const { return basePoint_; }
    void SetBasePointField(const Point3& p) { basePoint_ = p; }
    const Vector3& NormalField() const { return normal_; }
    Plane PlaneOf() const { return PlaneFromPointNormal(basePoint_, normal_); }
    // The corner point of element e at vertex v (the position when the list is missing).
    Point3 Corner(int v, int e) const;
    // The parameter list of element e at vertex v, null when the vertex has none (style changed).
    const std::vector<double>* List(int v, int e) const;

private:
    int SetFlag(std::uint16_t flag, int on);

    MultilineStyleView view_;
    Point3 basePoint_;
    // The plane's normal: the z axis until one is set, as for every other entity.
    Vector3 normal_ = kEntityDefaultNormal;
    std::vector<MultilineVertex> vertices_;
    std::uint16_t flags_ = 0;
};
template <>
struct ClassTraits<EntityMultilineImpl> {
    static ClassDescriptor* Desc() { return EntityMultilineImplClassDesc(); }
};

// 1 when the two can be joined: both have two vertices or more and an element or more, their normals
// are parallel (either sense) and the other's base point lies in this one's plane (geometric tolerance).
int MlinesJoinable(EntityMultilineImpl* mline, EntityMultilineImpl* other);

// The maker of ApiMultiline's implementation; null when memory runs out.
DbObjectImpl* EntityMultilineImplCreate(ApiObject* object);

}  // namespace drafter
