// Operations on the current object entity.
//
// When the current entity of the record (current_entity.h) is an object entity (type code 26) its data
// lives only in its database object, EntityRecord().CurrentObject; commands reach it through the
// operations here: kind tests, geometric queries, edits inside the write bracket (CurrentObjectOpenWrite /
// CurrentObjectCloseWrite), the object-snap candidates and intersections, and the drag of reference
// objects. Messages come from group 565.
//
// The layers above this one (input, display) reach in through a hook record installed at start-up; until
// then the fronts answer "nothing there": no drag (0), no snap offer, no highlight change, every stretch
// point inside the window, vectors unchanged. The measures of regions and solids come from the modelling
// bridge (database/entity/model_measures.h; not applicable without it).
#pragma once

#include <cstdint>

#include "database/entity/model_measures.h"
#include "editing/curve_record.h"
#include "foundation/object_id.h"
#include "foundation/small_array.h"
#include "geometry/line_plane.h"
#include "geometry/matrix.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"
#include "geometry/transform34.h"

namespace drafter {

class ApiObject;
class ApiEntity;
struct ViewportSetNode;
struct DragPointBlock;

// ---- Constants
// ---------------------------------------------------------------------------------------------

constexpr int kObjectOpsMessageGroup = 565;
constexpr int kObjectOpsMsgBreakClosed = 1;    // a closed periodic curve broken at one point
constexpr int kObjectOpsMsgNotExplodable = 4;  // %s: the class name
constexpr int kObjectOpsMsgEditLeader = 5;
constexpr int kObjectOpsMsgEditClosed = 6;
constexpr int kObjectOpsMsgBreakFailed = 8;  // a break point off the curve, or a wrong piece count
constexpr int kObjectOpsMsgExplodeFailed = 9;  // %s: the class name; its decomposition failed
// The measures when they do not apply.
constexpr double kObjectAreaNotApplicable = -1.0;
constexpr double kObjectLengthNotApplicable = -1.0;
// The parameter of a construction line's reference point.
constexpr double kConstructionLineParam = 0.0;
// The parameter tolerance of the break.
constexpr double kBreakParamTolerance = 1e-10;
// Statuses of the object's operations read here.
constexpr int kStatusMeasureNotApplicable = 2;
constexpr int kStatusCannotExplode = 2;
// The explode of an object whose decomposition failed (a model entity the kernel cannot break down).
constexpr int kStatusExplodeFailed = 150;
constexpr int kStatusNotTransformable = 120;
constexpr int kStatusOffsetDegenerate = 157;
// The keep flag of CurrentObjectSetKeepFlag is the object flag kDbFlagNoUndo (0x200).
// The state AppIdMarkRecord gives an application-id record (filed with the record: never change).
constexpr std::int32_t kAppIdRecordMarked = 4;
// Reference drag: the answer when no slot is free, and the answer of a zero drag its object refuses.
constexpr int kReferenceDragSlots = 3;
constexpr int kReferenceDragNoSlot = -4;
constexpr int kReferenceDragRefused = -3;
constexpr int kReferenceDragFlags = 2;  // no first callback call
// The object-snap mode bits and the mode numbers of the object's snap-point operation, in order.
struct SnapModeBitNumber {
    std::uint32_t bit;
    int mode;
};
constexpr SnapModeBitNumber kSnapModeBitTable[] = {{1, 1},  {2, 2},   {4, 3},   {8, 4},   {16, 5},
                                                   {64, 7}, {128, 8}, {256, 9}, {512, 10}};
constexpr std::uint32_t kSnapBitIntersection = 32;

// ---- Hooks
// -------------------------------------------------------------------------------------------------

// The services of the layers above, installed whole (Install returns the previous record).
struct ObjectEntityOpsHooks {
    // The interactive drag: flags, callback, selection set (null), draw callback, option → its answer.
    int (*dragInput)(int flags, int (*callback)(DragPointBlock*), void* selectionSet,
                     void (*draw)(const DragPointBlock*), int option) = nullptr;
    // Offers one object-snap candidate.
    void (*snapCandidateOffer)(std::uint32_t mode, ObjectId entity, int value1, int value2, int extra,
                               const Point3* point) = nullptr;
    // Removes the highlight of the current entity in the viewports of node.
    void (*currentEntityUnhighlight)(ViewportSetNode* node) = nullptr;
    // 1 when the point lies in the current stretch window.
    int (*stretchWindowContains)(const Point3* point) = nullptr;
    // A world vector turned into the current UCS plane.
    void (*vectorWorldToUcsPlane)(const Vector3* v, Vector3* out) = nullptr;
    // The drag step of a drag slot: reads the input for the object's entity and answers as the drag
    // expects (-6 go on, 0 final, ...).
    int (*referenceDragStep)(ApiEntity* entity, DragPointBlock* block) = nullptr;
    // Draws the object of a drag slot at the block's point (the slot's draw callback calls it).
    void (*referenceDraw)(ApiEntity* entity, const DragPointBlock* block) = nullptr;
};
ObjectEntityOpsHooks ObjectEntityOpsHooksInstall(const ObjectEntityOpsHooks& hooks);

// ---- Reference objects
// -------------------------------------------------------------------------------------

// An object of the modelling commands that drags an entity: its entity, and whether a zero drag result
// stands (0: it becomes the refusal -3).
class ReferenceObject {
public:
    virtual ~ReferenceObject();
    virtual ApiEntity* Entity() = 0;
    virtual int ZeroResultStands() = 0;
    // The drag of the object's entity (ReferenceDrag).
    int Drag();
};

// ---- Kind tests (1 also when the object has no class descriptor; 0 without a current object) --------------

int CurrentObjectIsCurve();
int CurrentObjectIsConstructionLine();
int CurrentObjectIsRay();
int CurrentObjectIsMText();
int CurrentObjectIsLeader();
int CurrentObjectIsMultiline();
int CurrentObjectIsBody38();

// ---- Queries
// -----------------------------------------------------------------------------------------------

void CurrentObjectClassName(char* buffer, int size);
double CurrentObjectArea();
double CurrentObjectLength();
int CurrentCurveIsClosed();
int CurrentObjectExtents(Point3* outMin, Point3* outMax);
int CurrentObjectEcsTransform(Transform34* out);
int CurrentCurvePlaneNormal(Vector3* out);
int CurvePlaneNormalById(ObjectId id, Vector3* out);
int CurrentObjectElevation(double* out);
int CurrentObjectLineData(Point3* outBase, Vector3* outDirection);
int CurrentMTextBoundary(Point3Array* out);
void CurrentCurveClosestPoint(const Point3& point, const Vector3& direction, Point3* out,
                              Vector3* outTangent);
int CurrentCurvePointAtDistance(double distance, Point3* out, double* outAngle);
int CurrentObjectFirstGripPoint(Point3* out);
// state holds the fetched point array between calls (null at the start and after the last point).
int CurrentObjectGripPointNext(Point3Array** state, int index, Point3* out);
void* CurrentObjectCompanion();

// The current database's named-object dictionary id (null without a database).
ObjectId NamedObjectDictionaryId();
// 1 with the id under name; 0 when the dictionary cannot be opened (out untouched) or has no such entry
// (out 0).
int NamedObjectLookup(const char* name, ObjectId* out);
// 1 after copying the multiline style's name into out (size bytes); 0 otherwise.
int MlineStyleNameById(ObjectId id, char* out, int size);
// Marks record index (its position) of the current drawing's application-id table: stores value when
// setValue is set, gives the record the state kAppIdRecordMarked. 1 when done; 0 without a drawing or
// record.
int AppIdMarkRecord(int index, int setValue, std::uintptr_t value);
// The current drawing's transform (its matrix operation, the matrix in the matrix slot): 1 when the
// drawing carried it out (status 0); 0 when it refused or there is no current drawing.
int DatabaseTransform(const Matrix44& matrix);

// ---- Edits
// -------------------------------------------------------------------------------------------------

int CurrentObjectTransform(const Matrix44& matrix);
int CurrentObjectTransformBy(const Matrix44& matrix);
// The entity drawing's move of an object entity by a displacement (display/entity_draw.h:
// ObjectEntityTranslateFn): the current object translated by it (CurrentObjectTransform).
void CurrentObjectTranslate(const Vector3* displacement);
int CurrentObjectSetElevation(double z);
int CurrentObjectSetLinetypeScale(double scale);
int CurrentObjectSetLayerByIndex(int index);
int CurrentObjectSetColour(int colour);
void CurrentObjectMarkWritten();
void CurrentObjectSetKeepFlag(int flag);
int CurrentObjectMoveGripPoints(int count, const std::int32_t* indices, const Vector3& offset);
int CurrentObjectStretch(const Vector3* offset);
void CurrentCurveBreak(const Point3& p1, const Point3& p2);
int CurrentCurveOffset(double distance);
void CurrentObjectExplode(ViewportSetNode* node);
int CurrentObjectUnerase();
// The current entity's one-word query after its extents, with the word passed on → its answer (0 without a
// current entity).
int CurrentObjectForward(std::uintptr_t word);
int CurveEditEntryOne(int a, const Point3& point, int b);
int CurveEditEntryTwo(int a, const Point3& point, int b);
// The curve edit of the two entries: the curve extended to the point (at the start when a is set).
int CurveEditAtPoint(ApiObject* object, int a, const Point3& point, int mode, int b);

// ---- Snap and intersections
// --------------------------------------------------------------------------------

int SnapCandidatesCollect(std::uint32_t modes, const Point3* pickPoint, const Point3* lastPoint,
                          std::uintptr_t marker, const void* viewMatrix, int* outCount, IntArray** outModes,
                          Point3Array** outPoints, IntArray** outIds);
int SnapCandidateAt(const IntArray* modes, const Point3Array* points, const IntArray* ids, int index,
                    std::uint32_t* outMode, Point3* outPoint, std::int32_t* outId);
void SnapCandidatesFree(void* ignored, IntArray* modes, Point3Array* points, IntArray* ids);
// The object-snap search's step for an object entity (input/object_snap.h: SnapObjectEntityFn): the
// snap points of the current object under the modes, collected as SnapCandidatesCollect collects them,
// each offered through the installed candidate offer with its mode bit and its index.
void ObjectEntitySnapOffer(std::uint32_t modes, const Point3* pick, const Point3* last);
// The extend option of an intersection of two picks (E1, E2, order).
int IntersectExtendOption(int extendThis, int extendOther, int order);
// A temporary object from a curve record: a free line, circle or arc, a clone of the object entity, else
// null. The caller deletes it.
ApiEntity* PickTemporaryObject(const CurveRecord* pick, int mode);
// plane: four coefficients or null. *result: a new MemAlloc block of points (the caller frees it).
int PickedIntersections(const CurveRecord* pick1, const CurveRecord* pick2, int extend1, int extend2,
                        const double* plane, Point3** result);
// pickInfo: two 32-bit words followed by the other entity's curve record.
struct SnapPickInfo {
    std::int32_t word0;
    std::int32_t word1;
    CurveRecord other;
};
void SnapIntersectionReport(const PickCurveRecord* pick, const SnapPickInfo* pickInfo, int extendThis,
                            int extendOther, const double* plane, int order);

// ---- Reference drag
// ----------------------------------------------------------------------------------------

int ReferenceDrag(ReferenceObject* object);
int ReferenceAddToSpace(ReferenceObject* object, ObjectId* outId);
// The object of a drag slot (null while free); for the slot callbacks and tests.
ReferenceObject* ReferenceDragSlotObject(int slot);

}  // namespace drafter
