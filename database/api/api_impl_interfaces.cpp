// Default bodies of the implementation interfaces: open check, then "not supported".
#include "database/api/api_impl_interfaces.h"

#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace api_impl_interfaces_detail {
// The factory is looked up anew on each call, so nothing here keeps a stale pointer if another one
// is installed. The reported line is that of this helper, not of the public function that asked.
ApiFactoryInterface* Factory() {
    ApiFactoryInterface* factory = ObjectFactoryInstance();
    if (!factory) FatalReport("%s(%d): %s", __FILE__, __LINE__, "no object factory");
    return factory;
}
// Turns a missing implementation into a fatal report, so the accessors below need no null test of
// their own. The status text names the cause as a missing object.
DbObjectImpl* Checked(DbObjectImpl* impl) {
    if (!impl) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusNoObject));
    return impl;
}
}  // namespace api_impl_interfaces_detail

// The factory is checked first and its answer second, so the two failures are reported with
// different texts.
DbObjectImpl* ApiImplOfForRead(const ApiObject* object) {
    using namespace api_impl_interfaces_detail;
    return Checked(Factory()->ImplOfForRead(object));
}
// The parameter is const although write access is requested: the public object is just a handle,
// and it is the implementation behind it that gets changed.
DbObjectImpl* ApiImplOfForWrite(const ApiObject* object) {
    using namespace api_impl_interfaces_detail;
    return Checked(Factory()->ImplOfForWrite(object));
}

// Answers of an unsupported operation after the open check.
#define DRAFTER_IMPL_DEFAULT(value) \
    DbObjectAssertOpen(this);       \
    return value;

// ---- CurveOperations ----------------------------------------------------------------------------------

template <class EntityBase>
int CurveOperations<EntityBase>::CurveIsClosed() {
    // The macro puts the open check before the return, so an object that is not open is caught
    // before it gets an answer. It expands to two bare statements and therefore fits only as a
    // whole function body, not after an unbraced if. The 0 reads as "no", the same as a real
    // negative answer.
    DRAFTER_IMPL_DEFAULT(0)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveIsPeriodic() {
    DRAFTER_IMPL_DEFAULT(0)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveIsPlanar() {
    DRAFTER_IMPL_DEFAULT(0)
}
// From here on the curve operations answer 1 instead of 0, because their result is a status and
// not a yes or no. The plane and the int behind the pointers are not written, so a caller must
// look at the status before using them.
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetPlane(Plane*, int*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetStartParam(double*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetEndParam(double*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetStartPoint(Point3*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetEndPoint(Point3*) {
    DRAFTER_IMPL_DEFAULT(1)
}
// Parameters are left unnamed throughout because the default bodies ignore them; no range or null
// checks are made on them.
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetPointAtParam(double, Point3*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetParamAtPoint(const Point3&, double*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetLengthAtParam(double, double*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetParamAtLength(double, double*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetLengthAtPoint(const Point3&, double*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetPointAtLength(double, Point3*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetFirstDerivativeAtPoint(const Point3&, Vector3*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetFirstDerivativeAtParam(double, Vector3*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetSecondDerivativeAtPoint(const Point3&, Vector3*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetSecondDerivativeAtParam(double, Vector3*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetClosestPointAlong(const Point3&, const Vector3&, Point3*, int) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetClosestPoint(const Point3&, Point3*, int) {
    DRAFTER_IMPL_DEFAULT(1)
}
// The curve pointer is not set to null here, so the status alone tells whether a curve was made.
template <class EntityBase>
int CurveOperations<EntityBase>::CurveProjectAlong(const Plane&, const Vector3&, ApiCurve**) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveProjectPerpendicular(const Plane&, ApiCurve**) {
    DRAFTER_IMPL_DEFAULT(1)
}
// No offsets are added and the array is not emptied, so it keeps whatever the caller had in it.
template <class EntityBase>
int CurveOperations<EntityBase>::CurveMakeOffsets(double, PtrArray*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveMakeSpline(ApiCurve**) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveSplitAtPoints(const Point3Array&, PtrArray*) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveSplitAtParams(const DoubleArray&, PtrArray*) {
    DRAFTER_IMPL_DEFAULT(1)
}
// A derived class that overrides just one of the two extend operations leaves the other answering
// 1; neither is routed through the other.
template <class EntityBase>
int CurveOperations<EntityBase>::CurveExtendToPoint(int, const Point3&) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveExtendToParam(double) {
    DRAFTER_IMPL_DEFAULT(1)
}
template <class EntityBase>
int CurveOperations<EntityBase>::CurveGetArea(double*){DRAFTER_IMPL_DEFAULT(1)}

// The template bodies above are in this source file, so other files can link just against the
// instantiations made here. A curve implementation built on a third entity base needs another such
// line, or its default operations stay unresolved at link time.
template class CurveOperations<EntityImpl>;
template class CurveOperations<EntityComplexImpl>;

// ---- The curve classes' own operations -----------------------------------------------------------

Point3 LineImplInterface::LineGetStart(){
    // A getter that returns by value has no room for a status, so an unsupported call yields a
    // value-initialised point that looks like any other result.
    DRAFTER_IMPL_DEFAULT(Point3{})} Point3 LineImplInterface::LineGetEnd() {
    DRAFTER_IMPL_DEFAULT(Point3{})
}
// Setters answer kStatusFailed, and the new value is dropped without being stored.
int LineImplInterface::LineSetStart(const Point3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int LineImplInterface::LineSetEnd(const Point3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int LineImplInterface::LineSetThickness(double){
    DRAFTER_IMPL_DEFAULT(kStatusFailed)} Vector3 LineImplInterface::LineGetNormal() {
    DRAFTER_IMPL_DEFAULT(Vector3{})
}
int LineImplInterface::LineSetNormal(const Vector3&){DRAFTER_IMPL_DEFAULT(kStatusFailed)}

// Getters with an out record return the caller's own pointer without writing to it. The record
// keeps its former contents, and a non-null return does not show that it was filled.
Point3* ArcImplInterface::ArcGetCenter(Point3* outPoint) {
    DRAFTER_IMPL_DEFAULT(outPoint)
}
int ArcImplInterface::ArcSetCenter(const Point3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// A radius of 0.0 stands for "no answer" here; pair it with ArcSetRadius, which reports the lack
// of support through its status.
double ArcImplInterface::ArcGetRadius() {
    DRAFTER_IMPL_DEFAULT(0.0)
}
int ArcImplInterface::ArcSetRadius(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
double ArcImplInterface::ArcGetStartAngle() {
    DRAFTER_IMPL_DEFAULT(0.0)
}
int ArcImplInterface::ArcSetStartAngle(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
double ArcImplInterface::ArcGetEndAngle() {
    DRAFTER_IMPL_DEFAULT(0.0)
}
int ArcImplInterface::ArcSetEndAngle(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int ArcImplInterface::ArcSetThickness(double){
    DRAFTER_IMPL_DEFAULT(kStatusFailed)} Vector3* ArcImplInterface::ArcGetNormal(Vector3* outNormal) {
    DRAFTER_IMPL_DEFAULT(outNormal)
}
int ArcImplInterface::ArcSetNormal(const Vector3&){DRAFTER_IMPL_DEFAULT(kStatusFailed)}

Point3* CircleImplInterface::CircleGetCenter(Point3* outPoint) {
    DRAFTER_IMPL_DEFAULT(outPoint)
}
int CircleImplInterface::CircleSetCenter(const Point3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
double CircleImplInterface::CircleGetRadius() {
    DRAFTER_IMPL_DEFAULT(0.0)
}
int CircleImplInterface::CircleSetRadius(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// Unlike the arc interface, which has just a setter for thickness, the circle has a getter too; it
// answers 0.0.
double CircleImplInterface::CircleGetThickness() {
    DRAFTER_IMPL_DEFAULT(0.0)
}
int CircleImplInterface::CircleSetThickness(double){
    DRAFTER_IMPL_DEFAULT(kStatusFailed)} Vector3* CircleImplInterface::CircleGetNormal(Vector3* outNormal) {
    DRAFTER_IMPL_DEFAULT(outNormal)
}
int CircleImplInterface::CircleSetNormal(const Vector3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}

// These three take a value and refuse it, so an implementation that supports one must override it
// separately.
int Polyline2dImplInterface::Polyline2dDefaultStartWidth(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int Polyline2dImplInterface::Polyline2dDefaultEndWidth(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int Polyline2dImplInterface::Polyline2dRealProperty(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// Written out instead of using the macro because the out pointer has to be cleared between the
// open check and the return. A null outVertex is accepted. PolylineVertexArrays sees the failed
// status and ends its walk at that vertex.
int Polyline2dImplInterface::Polyline2dOpenVertex(ApiObject** outVertex, ObjectId, int, int) {
    DbObjectAssertOpen(this);
    if (outVertex) *outVertex = nullptr;
    return kStatusFailed;
}
// A null iterator means there is nothing to walk; PolylineVertexArrays turns it into kApiRtError
// before touching its arrays.
ApiDbObjectHolder* Polyline2dImplInterface::Polyline2dNewVertexIterator() {
    DRAFTER_IMPL_DEFAULT(nullptr)
}

int EllipseImplInterface::EllipseSetData(const Point3&, const Vector3&, const Vector3&, double, double,
                                         double){
    // All six values are refused together, so a failed call does not leave the ellipse half
    // changed.
    DRAFTER_IMPL_DEFAULT(kStatusFailed)} Point3* EllipseImplInterface::EllipseCentre(Point3* outPoint){
    DRAFTER_IMPL_DEFAULT(outPoint)} Vector3* EllipseImplInterface::EllipseNormal(Vector3* outNormal){
    DRAFTER_IMPL_DEFAULT(outNormal)} Vector3* EllipseImplInterface::EllipseMajorAxis(Vector3* outAxis) {
    DRAFTER_IMPL_DEFAULT(outAxis)
}
double EllipseImplInterface::EllipseRatio() {
    DRAFTER_IMPL_DEFAULT(0.0)
}
double EllipseImplInterface::EllipseRealValue() {
    DRAFTER_IMPL_DEFAULT(0.0)
}
int EllipseImplInterface::EllipseSetRealValue(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int EllipseImplInterface::EllipseSetStartParam(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int EllipseImplInterface::EllipseSetEndParam(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// This and the reverse conversion below give 0.0 for any input and so do not undo each other: an
// angle of 1.5 becomes 0.0, and stays 0.0 on the way back.
double EllipseImplInterface::EllipseParamAtAngle(double) {
    DRAFTER_IMPL_DEFAULT(0.0)
}
double EllipseImplInterface::EllipseAngleAtParam(double) {
    DRAFTER_IMPL_DEFAULT(0.0)
}
// Without an implementation of its own the ellipse counts as not built.
int EllipseImplInterface::EllipseStatus(){DRAFTER_IMPL_DEFAULT(kStatusFailed)}

// Rays and construction lines repeat the same four operations in separate interfaces, so an
// override in one has no effect on the other.
Point3* RayImplInterface::RayGetBasePoint(Point3* outPoint) {
    DRAFTER_IMPL_DEFAULT(outPoint)
}
int RayImplInterface::RaySetBasePoint(const Point3&){
    DRAFTER_IMPL_DEFAULT(kStatusFailed)} Vector3* RayImplInterface::RayGetDirection(Vector3* outDirection) {
    DRAFTER_IMPL_DEFAULT(outDirection)
}
int RayImplInterface::RaySetDirection(const Vector3&){DRAFTER_IMPL_DEFAULT(kStatusFailed)}

Point3* ConstructionLineImplInterface::ConstructionLineGetBasePoint(Point3* outPoint) {
    DRAFTER_IMPL_DEFAULT(outPoint)
}
int ConstructionLineImplInterface::ConstructionLineSetBasePoint(const Point3&){DRAFTER_IMPL_DEFAULT(
    kStatusFailed)} Vector3* ConstructionLineImplInterface::ConstructionLineGetDirection(Vector3*
                                                                                             outDirection) {
    DRAFTER_IMPL_DEFAULT(outDirection)
}
int ConstructionLineImplInterface::ConstructionLineSetDirection(const Vector3&){
    DRAFTER_IMPL_DEFAULT(kStatusFailed)}

// These defaults serve attributes and attribute definitions as well, because their public classes
// derive from ApiText.
Point3* TextImplInterface::TextGetPosition(Point3* outPoint) {
    DRAFTER_IMPL_DEFAULT(outPoint)
}
int TextImplInterface::TextSetPosition(const Point3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int TextImplInterface::TextSetNormal(const Vector3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int TextImplInterface::TextSetOblique(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int TextImplInterface::TextSetRotation(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
double TextImplInterface::TextGetHeight() {
    DRAFTER_IMPL_DEFAULT(0.0)
}
int TextImplInterface::TextSetHeight(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int TextImplInterface::TextSetWidthFactor(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// The answer is null, not an empty string, so the result has to be tested before it is used as a C
// string.
const char* TextImplInterface::TextGetString() {
    DRAFTER_IMPL_DEFAULT(nullptr)
}
int TextImplInterface::TextSetString(const char*){
    DRAFTER_IMPL_DEFAULT(kStatusFailed)} Point3* TextImplInterface::TextGetSecondPoint(Point3* outPoint) {
    DRAFTER_IMPL_DEFAULT(outPoint)
}
int TextImplInterface::TextSetStyle(ObjectId) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int TextImplInterface::TextSetHorizontalMode(int) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int TextImplInterface::TextSetVerticalMode(int) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// A failed status here means the check did not run; it says nothing about the spelling of the
// text.
int TextImplInterface::TextCheckSpelling() {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// The attribute definition has no interface of its own here: its query sits with the text
// operations, and a plain text that does not override it answers 0.
int TextImplInterface::AttributeDefQuery(){DRAFTER_IMPL_DEFAULT(0)}

ObjectId* BlockRefImplInterface::BlockRefGetBlockId(ObjectId* outId){
    // The id is not set to the null id. A caller that wants to recognise a missing answer by value
    // must preset its record to kNullObjectId.
    DRAFTER_IMPL_DEFAULT(outId)} Point3* BlockRefImplInterface::BlockRefGetPosition(Point3* outPoint) {
    DRAFTER_IMPL_DEFAULT(outPoint)
}
int BlockRefImplInterface::BlockRefSetPosition(const Point3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// An angle of 0.0 is also what an unrotated reference would give, so the value alone does not
// reveal an unsupported call.
double BlockRefImplInterface::BlockRefGetRotation() {
    DRAFTER_IMPL_DEFAULT(0.0)
}
int BlockRefImplInterface::BlockRefSetRotation(double){DRAFTER_IMPL_DEFAULT(
    kStatusFailed)} Vector3* BlockRefImplInterface::BlockRefGetNormal(Vector3* outNormal) {
    DRAFTER_IMPL_DEFAULT(outNormal)
}
int BlockRefImplInterface::BlockRefSetNormal(const Vector3&){DRAFTER_IMPL_DEFAULT(kStatusFailed)}

// One interface covers the vertex kinds, so a 3D vertex or a face record also has the bulge and
// tangent operations and answers them with these defaults.
Point3* VertexImplInterface::VertexGetPosition(Point3* outPoint) {
    DRAFTER_IMPL_DEFAULT(outPoint)
}
int VertexImplInterface::VertexSetPosition(const Point3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// A bulge of 0.0 describes a straight segment, so a vertex without its own override contributes no
// arc; BulgeSegmentToArc answers kApiRtError for that value.
double VertexImplInterface::Vertex2dGetBulge() {
    DRAFTER_IMPL_DEFAULT(0.0)
}
double VertexImplInterface::Vertex2dGetTangent() {
    DRAFTER_IMPL_DEFAULT(0.0)
}
// The corner is not range-checked and the index is not written. Since an index of 0 would mean the
// end of the corners, the status must be looked at first.
int VertexImplInterface::FaceRecordGetVertexIndex(int, std::int16_t*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}

// The counts and densities are refused whatever their value; limits on them are a matter for the
// overriding implementation.
int PolygonMeshImplInterface::PolygonMeshSetRowCount(int) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int PolygonMeshImplInterface::PolygonMeshSetColumnCount(int) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int PolygonMeshImplInterface::PolygonMeshSetRowDensity(int) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int PolygonMeshImplInterface::PolygonMeshSetColumnDensity(int) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}

// Corner and edge numbers are not checked here, so an out-of-range number and a valid one get the
// same failed status.
int FaceImplInterface::FaceSetVertexAt(int, const Point3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int FaceImplInterface::FaceSetEdgeFlag(int, int) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int QuadrangleImplInterface::QuadrangleSetPointAt(int, const Point3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int QuadrangleImplInterface::QuadrangleSetNormal(const Vector3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}

// The queries answer 0 while the setter below answers a status, so the two results must not be
// compared with the same constants.
int BodyImplInterface::BodyQuery1() {
    DRAFTER_IMPL_DEFAULT(0)
}
int BodyImplInterface::BodyQuery2() {
    DRAFTER_IMPL_DEFAULT(0)
}
int BodyImplInterface::BodySetWord(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// Hands back the caller's buffer unread and unwritten. With a null buffer the result is null as
// well.
void* BodyImplInterface::BodyGetRecord(void* outRecord, std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(outRecord)
}
int BodyImplInterface::BodyQueryWord(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(0)
}
// No file is opened or created, and the entity list is not looked at.
int BodyImplInterface::BodyWriteFile(const char*, int, PtrArray*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// The list gets no new entities and keeps those it already had, so a caller can go on using it
// after the failed status.
int BodyImplInterface::BodyReadFile(const char*, int, PtrArray*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}

// A spline without an override counts as not built, as the ellipse does above.
int SplineImplInterface::SplineStatus() {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineIsRational() {
    DRAFTER_IMPL_DEFAULT(0)
}
int SplineImplInterface::SplineDegree() {
    DRAFTER_IMPL_DEFAULT(0)
}
int SplineImplInterface::SplineElevateDegree(int) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// The control and fit counts are 0, so a loop bounded by them does not reach the point getters,
// which would answer kStatusFailed.
int SplineImplInterface::SplineControlCount() {
    DRAFTER_IMPL_DEFAULT(0)
}
int SplineImplInterface::SplineControlPoint(int, Point3*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineSetControlPoint(int, const Point3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineFitCount() {
    DRAFTER_IMPL_DEFAULT(0)
}
// The point behind the pointer stays as it was; a failed status is the sign not to use it.
int SplineImplInterface::SplineFitPoint(int, Point3*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineSetFitPoint(int, const Point3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineInsertFitPoint(int, const Point3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineRemoveFitPoint(int) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
double SplineImplInterface::SplineFitTolerance() {
    DRAFTER_IMPL_DEFAULT(0.0)
}
int SplineImplInterface::SplineSetFitTolerance(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// Neither tangent is written, so there is no case in which one of the two is valid and the other
// not.
int SplineImplInterface::SplineFitTangents(Vector3*, Vector3*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineSetFitTangents(const Vector3&, const Vector3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// Agrees with its neighbours: no fit data, a fit count of 0 and a failing SplineGetFitData. An
// override of one should keep the three in step.
int SplineImplInterface::SplineHasFitData() {
    DRAFTER_IMPL_DEFAULT(0)
}
int SplineImplInterface::SplineGetFitData(Point3Array*, int*, double*, int*, Vector3*, Vector3*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineSetFitData(const Point3Array&, int, double, const Vector3&, const Vector3&) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// Fails although SplineHasFitData answers 0, so "nothing to purge" is not treated as success here.
int SplineImplInterface::SplinePurgeFitData() {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineUpdateFitData() {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// None of the nine results is written and the arrays are not emptied; points left in them from an
// earlier call would still be there.
int SplineImplInterface::SplineGetControlData(int*, int*, int*, int*, Point3Array*, DoubleArray*,
                                              DoubleArray*, double*, double*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineSetControlData(int, int, int, int, const Point3Array&, const DoubleArray&,
                                              const DoubleArray&, double, double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineFromEllipse(const Point3&, const Vector3&, const Vector3&, double, double,
                                           double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// The index is ignored and 0.0 returned. Code that divides by a weight should first make sure the
// spline has control points; the default count is 0.
double SplineImplInterface::SplineWeight(int) {
    DRAFTER_IMPL_DEFAULT(0.0)
}
int SplineImplInterface::SplineSetWeight(int, double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineInsertKnot(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SplineImplInterface::SplineReverse(){DRAFTER_IMPL_DEFAULT(kStatusFailed)}

// Returns the caller's plane unwritten, so a plane meant to have a sensible fallback must be set
// before the call.
Plane* LeaderImplInterface::LeaderGetPlane(Plane* outPlane) {
    DRAFTER_IMPL_DEFAULT(outPlane)
}
int LeaderImplInterface::LeaderSetPlane(const Plane&){
    DRAFTER_IMPL_DEFAULT(kStatusFailed)} Vector3* LeaderImplInterface::LeaderGetNormal(Vector3* outNormal) {
    DRAFTER_IMPL_DEFAULT(outNormal)
}
// With a count of 0 there is no valid index for LeaderVertexAt, and the first and last vertex
// getters have nothing to report; they return their record unwritten.
int LeaderImplInterface::LeaderVertexCount() {
    DRAFTER_IMPL_DEFAULT(0)
}
// Appending and replacing a vertex answer 0, while removing the last one answers a status. The two
// kinds of result are not interchangeable, and an override has to keep to the one its callers
// expect.
int LeaderImplInterface::LeaderAppendVertex(const Point3&) {
    DRAFTER_IMPL_DEFAULT(0)
}
int LeaderImplInterface::LeaderRemoveLastVertex(){
    DRAFTER_IMPL_DEFAULT(kStatusFailed)} Point3* LeaderImplInterface::LeaderFirstVertex(Point3* outPoint){
    DRAFTER_IMPL_DEFAULT(outPoint)} Point3* LeaderImplInterface::LeaderLastVertex(Point3* outPoint){
    DRAFTER_IMPL_DEFAULT(outPoint)} Point3* LeaderImplInterface::LeaderVertexAt(Point3* outPoint, int) {
    DRAFTER_IMPL_DEFAULT(outPoint)
}
int LeaderImplInterface::LeaderSetVertexAt(int, const Point3&) {
    DRAFTER_IMPL_DEFAULT(0)
}
int LeaderImplInterface::LeaderComputedQuery() {
    DRAFTER_IMPL_DEFAULT(0)
}
// Setting and clearing are separate operations, both refused, so a flag cannot be switched on by
// an override and then cleared through the default.
int LeaderImplInterface::LeaderSetFlag71() {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int LeaderImplInterface::LeaderClearFlag71() {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int LeaderImplInterface::LeaderQuery75() {
    DRAFTER_IMPL_DEFAULT(0)
}
int LeaderImplInterface::LeaderSetFlag72() {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int LeaderImplInterface::LeaderClearFlag72() {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// Reads as not set, which fits the refusal of both operations that would change it.
int LeaderImplInterface::LeaderGetFlag72(){
    DRAFTER_IMPL_DEFAULT(0)} ObjectId* LeaderImplInterface::LeaderGetDimStyle(ObjectId* outId) {
    DRAFTER_IMPL_DEFAULT(outId)
}
int LeaderImplInterface::LeaderSetDimStyleCurrent() {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// Takes the id by pointer, whereas LeaderAttachAnnotation takes it by value. The pointer is not
// followed here, so null gets the same failed status.
int LeaderImplInterface::LeaderSetDimStyle(const ObjectId*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int LeaderImplInterface::LeaderAttachAnnotation(ObjectId) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int LeaderImplInterface::LeaderDetachAnnotation(){
    DRAFTER_IMPL_DEFAULT(kStatusFailed)} ObjectId* LeaderImplInterface::LeaderGetAnnotation(ObjectId* outId) {
    // As with the dimension style, the id record is returned as it came in, not reset to a null
    // id.
    DRAFTER_IMPL_DEFAULT(outId)
}
// The word arguments of these four are passed through untyped and ignored by the defaults; their
// meaning is left to the overriding class.
int LeaderImplInterface::LeaderChange1(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int LeaderImplInterface::LeaderChange2(std::uintptr_t, std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int LeaderImplInterface::LeaderChange3(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int LeaderImplInterface::LeaderChange4(std::uintptr_t, std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}

// Answers 0 and leaves the vector alone. Several region queries follow this pattern, while
// RegionAreaProperties, RegionStatus and the changing operations answer kStatusFailed.
int RegionImplInterface::RegionNormal(Vector3*) {
    DRAFTER_IMPL_DEFAULT(0)
}
int RegionImplInterface::RegionPerimeter(double*) {
    DRAFTER_IMPL_DEFAULT(0)
}
// Null means that there is no kernel body to work on; callers have to test for it before using the
// pointer.
KernelBody* RegionImplInterface::Body() {
    DRAFTER_IMPL_DEFAULT(nullptr)
}
// All the result pointers are ignored, so null ones do no harm here, but an override may well
// write through them.
int RegionImplInterface::RegionAreaProperties(const Point3&, const Vector3&, const Vector3&, double*, double*,
                                              double*, double*, double*, double*, Vector2*, double*, double*,
                                              double*, double*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int RegionImplInterface::RegionPlane(Plane*) {
    DRAFTER_IMPL_DEFAULT(0)
}
int RegionImplInterface::RegionStatus() {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// The 0 says "not coplanar" and "not supported" alike.
int RegionImplInterface::RegionCoplanarWith(ApiRegion*) {
    DRAFTER_IMPL_DEFAULT(0)
}
int RegionImplInterface::RegionPlanePoint(Point3*, Vector3*) {
    DRAFTER_IMPL_DEFAULT(0)
}
// The body pointer is neither stored nor deleted, so after the failed status it is still the
// caller's to deal with.
int RegionImplInterface::RegionAttachBody(KernelBody*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// Neither region is changed: the operation code and the other operand are ignored.
int RegionImplInterface::RegionBoolean(int, ApiRegion*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int RegionImplInterface::RegionQuery11(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(0)
}
// The dimensions are not validated; a zero or negative size fails in the same way as a good one.
int SolidImplInterface::SolidMakeBox(double, double, double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SolidImplInterface::SolidMakeCone(double, double, double, double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SolidImplInterface::SolidMakeSphere(double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SolidImplInterface::SolidMakeTorus(double, double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SolidImplInterface::SolidMakeWedge(double, double, double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// The region serves as input and stays untouched on failure, as it does in the sweep and the
// revolve below.
int SolidImplInterface::SolidExtrude(ApiRegion*, double, double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SolidImplInterface::SolidSweep(ApiRegion*, ApiEntity*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SolidImplInterface::SolidRevolve(ApiRegion*, const Point3&, const Vector3&, double) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// The 0 is the answer of the call, not an area: the double behind the pointer is not written.
int SolidImplInterface::SolidArea(double*) {
    DRAFTER_IMPL_DEFAULT(0)
}
KernelBody* SolidImplInterface::SolidBody() {
    DRAFTER_IMPL_DEFAULT(nullptr)
}
// Neither the count nor the resulting solid is written, so a caller must not follow the solid
// pointer after a 0 unless it preset it.
int SolidImplInterface::SolidInterfere(ApiSolid*, int, int*, ApiSolid**) {
    DRAFTER_IMPL_DEFAULT(0)
}
// Answers 0 where the corresponding region operation answers kStatusFailed; code shared between
// regions and solids has to allow for both.
int SolidImplInterface::SolidMassProperties(double*, double*, double*, double*, double*, Vector3*, double*,
                                            double*, double*) {
    DRAFTER_IMPL_DEFAULT(0)
}
int SolidImplInterface::SolidStatus() {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SolidImplInterface::SolidList() {
    DRAFTER_IMPL_DEFAULT(0)
}
// The file name is not used and no file appears on disk.
int SolidImplInterface::SolidExport(const char*, int) {
    DRAFTER_IMPL_DEFAULT(0)
}
int SolidImplInterface::SolidSection(const Plane&, ApiRegion**) {
    DRAFTER_IMPL_DEFAULT(0)
}
int SolidImplInterface::SolidBoolean(int, ApiSolid*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// Ownership of the body does not pass, the same rule as for RegionAttachBody.
int SolidImplInterface::SolidAttachBody(KernelBody*) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
// The solid pointer for the other part is left as it was, so it should be read just after a
// successful status.
int SolidImplInterface::SolidSlice(const Plane&, int, ApiSolid**) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int SolidImplInterface::SolidQuery8(std::uintptr_t, std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(0)
}
int SolidImplInterface::SolidQuery9(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(0)
}
// The six object operations alternate: 1, 3 and 5 answer kStatusFailed, while 2, 4 and 6 answer 0.
// An override must keep the result kind of its own slot.
int OleFrameImplInterface::OleFrameObjectOp1(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int OleFrameImplInterface::OleFrameObjectOp2(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(0)
}
int OleFrameImplInterface::OleFrameObjectOp3(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int OleFrameImplInterface::OleFrameObjectOp4(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(0)
}
int OleFrameImplInterface::OleFrameObjectOp5(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int OleFrameImplInterface::OleFrameObjectOp6(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(0)
}
// The entity operations do not alternate: the first two answer kStatusFailed and the third 0.
int OleFrameImplInterface::OleFrameEntityOp1(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int OleFrameImplInterface::OleFrameEntityOp2(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}
int OleFrameImplInterface::OleFrameEntityOp3(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(0)
}
int OleFrameImplInterface::OleFrameQuery(std::uintptr_t, std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(0)
}
// Ends the pair the same way as elsewhere: the query above answers 0, the change is refused with a
// status.
int OleFrameImplInterface::OleFrameChange(std::uintptr_t) {
    DRAFTER_IMPL_DEFAULT(kStatusFailed)
}

#undef DRAFTER_IMPL_DEFAULT

}  // namespace drafter
