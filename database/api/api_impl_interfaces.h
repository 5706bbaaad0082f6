// Implementation interfaces of the public curve and entity wrapper classes.
//
// The public classes of api_curve.h live in this folder; their implementations live in higher folders
// (entities/ for the entity classes, modelling/ for the kernel-backed ones), which derive from the
// interfaces declared here and install a maker per ApiClass in the object factory
// (ObjectFactoryMakerInstall). The public layer only ever calls these interfaces.
//
// Every operation here has a body: an implementation class that does not support one inherits it. The
// body checks that the object is open (fatal report 44 otherwise) and answers: 0 for the three curve
// predicates, 1 (not supported) for the other curve operations, 150 for the other status operations;
// getters with an out record return it untouched, real getters answer 0.
#pragma once

#include <cstdint>

#include "database/core/api_object.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_impl.h"
#include "foundation/object_id.h"
#include "foundation/small_array.h"
#include "geometry/line_plane.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiCurve;
class ApiRegion;
class ApiSolid;
struct KernelBody;
class ApiDbObjectHolder;

// The implementation of a public object through the installed factory's read or write accessor; an
// object without implementation (its class's maker not installed, or taken away) is a fatal report.
DbObjectImpl* ApiImplOfForRead(const ApiObject* object);
DbObjectImpl* ApiImplOfForWrite(const ApiObject* object);
// The same as the implementation interface of the object's class (the maker of each class makes an
// implementation derived from it).
template <typename Impl>
Impl* ApiImplRead(const ApiObject* object) {
    return static_cast<Impl*>(ApiImplOfForRead(object));
}
template <typename Impl>
Impl* ApiImplWrite(const ApiObject* object) {
    return static_cast<Impl*>(ApiImplOfForWrite(object));
}

// The curve operations of every curve implementation, in the order of the implementations' curve table.
// The public ApiCurve holds the same operations in its own slot order (api_curve.h), where the pairs
// 15/16, 17/18, 19/20, 21/22, 25/26 and 27/28 stand the other way round. Curve implementations are drawing
// entities, so the operations stand on an entity base: EntityImpl for the plain curves, EntityComplexImpl
// for the curves that own a sub-entity sequence (the polylines). One class is then both what the public
// curve casts to and an entity with the common header. The default bodies (open check, then the
// unsupported answer) are in api_impl_interfaces.cpp, instantiated for the two bases.
template <class EntityBase>
class CurveOperations : public EntityBase {
public:
    explicit CurveOperations(ApiObject* publicObject) : EntityBase(publicObject) {}

    // Predicates: 1 or 0.
    virtual int CurveIsClosed();
    virtual int CurveIsPeriodic();
    virtual int CurveIsPlanar();
    // The curve's plane and its planarity kind → status.
    virtual int CurveGetPlane(Plane* outPlane, int* outKind);
    virtual int CurveGetStartParam(double* outParam);
    virtual int CurveGetEndParam(double* outParam);
    virtual int CurveGetStartPoint(Point3* outPoint);
    virtual int CurveGetEndPoint(Point3* outPoint);
    virtual int CurveGetPointAtParam(double param, Point3* outPoint);
    virtual int CurveGetParamAtPoint(const Point3& point, double* outParam);
    virtual int CurveGetLengthAtParam(double param, double* outLength);
    virtual int CurveGetParamAtLength(double length, double* outParam);
    virtual int CurveGetLengthAtPoint(const Point3& point, double* outLength);
    virtual int CurveGetPointAtLength(double length, Point3* outPoint);
    virtual int CurveGetFirstDerivativeAtPoint(const Point3& point, Vector3* outVector);
    virtual int CurveGetFirstDerivativeAtParam(double param, Vector3* outVector);
    virtual int CurveGetSecondDerivativeAtPoint(const Point3& point, Vector3* outVector);
    virtual int CurveGetSecondDerivativeAtParam(double param, Vector3* outVector);
    // Closest point to a point seen along a direction (extend flag: the curve extended).
    virtual int CurveGetClosestPointAlong(const Point3& point, const Vector3& direction, Point3* outPoint,
                                          int extend);
    virtual int CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend);
    // Projections onto a plane: a new public curve owned by the caller.
    virtual int CurveProjectAlong(const Plane& plane, const Vector3& direction, ApiCurve** outCurve);
    virtual int CurveProjectPerpendicular(const Plane& plane, ApiCurve** outCurve);
    // New public curves (owned by the caller) appended to the list.
    virtual int CurveMakeOffsets(double distance, PtrArray* outCurves);
    virtual int CurveMakeSpline(ApiCurve** outCurve);
    virtual int CurveSplitAtPoints(const Point3Array& points, PtrArray* outCurves);
    virtual int CurveSplitAtParams(const DoubleArray& params, PtrArray* outCurves);
    // Changes: extend the start (flag 1) or end to a point; extend to a parameter.
    virtual int CurveExtendToPoint(int atStart, const Point3& point);
    virtual int CurveExtendToParam(double param);
    virtual int CurveGetArea(double* outArea);
};

class CurveImplInterface : public CurveOperations<EntityImpl> {
public:
    explicit CurveImplInterface(ApiObject* publicObject) : CurveOperations<EntityImpl>(publicObject) {}
};

// Behind ApiLine. Its own start and end getters are by value, apart from the curve's start and end points.
class LineImplInterface : public CurveImplInterface {
public:
    explicit LineImplInterface(ApiObject* publicObject) : CurveImplInterface(publicObject) {}
    virtual Point3 LineGetStart();
    virtual Point3 LineGetEnd();
    virtual int LineSetStart(const Point3& point);
    virtual int LineSetEnd(const Point3& point);
    virtual int LineSetThickness(double thickness);
    virtual Vector3 LineGetNormal();
    virtual int LineSetNormal(const Vector3& normal);
};

// Behind ApiArc.
class ArcImplInterface : public CurveImplInterface {
public:
    explicit ArcImplInterface(ApiObject* publicObject) : CurveImplInterface(publicObject) {}
    virtual Point3* ArcGetCenter(Point3* outPoint);
    virtual int ArcSetCenter(const Point3& point);
    virtual double ArcGetRadius();
    virtual int ArcSetRadius(double radius);
    virtual double ArcGetStartAngle();
    virtual int ArcSetStartAngle(double angle);
    virtual double ArcGetEndAngle();
    virtual int ArcSetEndAngle(double angle);
    virtual int ArcSetThickness(double thickness);
    virtual Vector3* ArcGetNormal(Vector3* outNormal);
    virtual int ArcSetNormal(const Vector3& normal);
};

// Behind ApiCircle.
class CircleImplInterface : public CurveImplInterface {
public:
    explicit CircleImplInterface(ApiObject* publicObject) : CurveImplInterface(publicObject) {}
    virtual Point3* CircleGetCenter(Point3* outPoint);
    virtual int CircleSetCenter(const Point3& point);
    virtual double CircleGetRadius();
    virtual int CircleSetRadius(double radius);
    virtual double CircleGetThickness();
    virtual int CircleSetThickness(double thickness);
    virtual Vector3* CircleGetNormal(Vector3* outNormal);
    virtual int CircleSetNormal(const Vector3& normal);
};

// The curves that own a sub-entity sequence (the two polylines).
class ComplexCurveImplInterface : public CurveOperations<EntityComplexImpl> {
public:
    explicit ComplexCurveImplInterface(ApiObject* publicObject)
        : CurveOperations<EntityComplexImpl>(publicObject) {}
};

// Behind ApiPolyline2d (ApiPolyline3d has the curve operations only, through ComplexCurveImplInterface).
class Polyline2dImplInterface : public ComplexCurveImplInterface {
public:
    explicit Polyline2dImplInterface(ApiObject* publicObject) : ComplexCurveImplInterface(publicObject) {}
    // The three real-valued properties (default start width, default end width, a further real).
    virtual int Polyline2dDefaultStartWidth(double width);
    virtual int Polyline2dDefaultEndWidth(double width);
    virtual int Polyline2dRealProperty(double value);
    // Opens a vertex (out object, vertex id, two words the vertex walk passes as 0) → status.
    virtual int Polyline2dOpenVertex(ApiObject** outVertex, ObjectId vertexId, int wordA, int wordB);
    // A new holder over the vertices, owned by the caller; null when none can be made.
    virtual ApiDbObjectHolder* Polyline2dNewVertexIterator();
};

// Behind ApiEllipse (the modelling bridge's ellipse). Start and end values are parameters.
class EllipseImplInterface : public CurveImplInterface {
public:
    explicit EllipseImplInterface(ApiObject* publicObject) : CurveImplInterface(publicObject) {}
    // Sets centre, normal, major axis, radius ratio, start and end parameter in one step → status.
    virtual int EllipseSetData(const Point3& center, const Vector3& normal, const Vector3& majorAxis,
                               double ratio, double startParam, double endParam);
    virtual Point3* EllipseCentre(Point3* outPoint);
    virtual Vector3* EllipseNormal(Vector3* outNormal);
    virtual Vector3* EllipseMajorAxis(Vector3* outAxis);
    virtual double EllipseRatio();
    // The unnamed real getter and setter of the public ellipse.
    virtual double EllipseRealValue();
    virtual int EllipseSetRealValue(double value);
    virtual int EllipseSetStartParam(double param);
    virtual int EllipseSetEndParam(double param);
    virtual double EllipseParamAtAngle(double angle);
    virtual double EllipseAngleAtParam(double param);
    // Non-zero when the ellipse could not be built (callers discard it).
    virtual int EllipseStatus();
};

// Behind ApiRay and ApiConstructionLine: base point and unit direction.
class RayImplInterface : public CurveImplInterface {
public:
    explicit RayImplInterface(ApiObject* publicObject) : CurveImplInterface(publicObject) {}
    virtual Point3* RayGetBasePoint(Point3* outPoint);
    virtual int RaySetBasePoint(const Point3& point);
    virtual Vector3* RayGetDirection(Vector3* outDirection);
    virtual int RaySetDirection(const Vector3& direction);
};
class ConstructionLineImplInterface : public CurveImplInterface {
public:
    explicit ConstructionLineImplInterface(ApiObject* publicObject) : CurveImplInterface(publicObject) {}
    virtual Point3* ConstructionLineGetBasePoint(Point3* outPoint);
    virtual int ConstructionLineSetBasePoint(const Point3& point);
    virtual Vector3* ConstructionLineGetDirection(Vector3* outDirection);
    virtual int ConstructionLineSetDirection(const Vector3& direction);
};

// ---- Entity classes without curve operations ---------------------------------------------------------

// Behind ApiText, ApiAttribute and ApiAttributeDef. Texts are drawing entities with the common header, so
// the interface stands on the entity implementation base.
class TextImplInterface : public EntityImpl {
public:
    explicit TextImplInterface(ApiObject* publicObject) : EntityImpl(publicObject) {}
    virtual Point3* TextGetPosition(Point3* outPoint);
    virtual int TextSetPosition(const Point3& point);
    virtual int TextSetNormal(const Vector3& normal);
    virtual int TextSetOblique(double angle);
    virtual int TextSetRotation(double angle);
    virtual double TextGetHeight();
    virtual int TextSetHeight(double height);
    virtual int TextSetWidthFactor(double factor);
    // The text (owned by the implementation); null when it has none.
    virtual const char* TextGetString();
    virtual int TextSetString(const char* text);
    // The second (alignment) point.
    virtual Point3* TextGetSecondPoint(Point3* outPoint);
    virtual int TextSetStyle(ObjectId styleId);
    // The two one-word setters (the horizontal and the vertical alignment mode).
    virtual int TextSetHorizontalMode(int mode);
    virtual int TextSetVerticalMode(int mode);
    // Runs the spelling check over the text.
    virtual int TextCheckSpelling();
    // Attribute definitions: the argument-less query.
    virtual int AttributeDefQuery();
};

// Behind ApiBlockReference and ApiBlockRefArray. Block references own their attributes: the interface
// stands on the sub-entity owner base.
class BlockRefImplInterface : public EntityComplexImpl {
public:
    explicit BlockRefImplInterface(ApiObject* publicObject) : EntityComplexImpl(publicObject) {}
    virtual ObjectId* BlockRefGetBlockId(ObjectId* outId);
    virtual Point3* BlockRefGetPosition(Point3* outPoint);
    virtual int BlockRefSetPosition(const Point3& point);
    virtual double BlockRefGetRotation();
    virtual int BlockRefSetRotation(double angle);
    virtual Vector3* BlockRefGetNormal(Vector3* outNormal);
    virtual int BlockRefSetNormal(const Vector3& normal);
};

// Behind ApiVertex and its derived classes. Vertices are drawing entities with the common header, so the
// interface stands on the entity implementation base.
class VertexImplInterface : public EntityImpl {
public:
    explicit VertexImplInterface(ApiObject* publicObject) : EntityImpl(publicObject) {}
    virtual Point3* VertexGetPosition(Point3* outPoint);
    virtual int VertexSetPosition(const Point3& point);
    // Two-dimensional vertices.
    virtual double Vertex2dGetBulge();
    virtual double Vertex2dGetTangent();
    // Face records: the vertex number of a corner 0..3 → status.
    virtual int FaceRecordGetVertexIndex(int corner, std::int16_t* outIndex);
};

// Behind ApiPolygonMesh. The mesh owns its vertices as sub-entities: the interface stands on the complex
// entity base.
class PolygonMeshImplInterface : public EntityComplexImpl {
public:
    explicit PolygonMeshImplInterface(ApiObject* publicObject) : EntityComplexImpl(publicObject) {}
    virtual int PolygonMeshSetRowCount(int count);
    virtual int PolygonMeshSetColumnCount(int count);
    // The two further integer setters (the smoothed row and column densities).
    virtual int PolygonMeshSetRowDensity(int count);
    virtual int PolygonMeshSetColumnDensity(int count);
};

// Behind ApiFace. The face is a drawing entity with the common header: the interface stands on the entity
// implementation base.
class FaceImplInterface : public EntityImpl {
public:
    explicit FaceImplInterface(ApiObject* publicObject) : EntityImpl(publicObject) {}
    virtual int FaceSetVertexAt(int corner, const Point3& point);
    virtual int FaceSetEdgeFlag(int edge, int flag);
};
// The quadrilateral implementation is a drawing entity with the common header: the interface stands on the
// entity implementation base.
class QuadrangleImplInterface : public EntityImpl {
public:
    explicit QuadrangleImplInterface(ApiObject* publicObject) : EntityImpl(publicObject) {}
    virtual int QuadrangleSetPointAt(int corner, const Point3& point);
    virtual int QuadrangleSetNormal(const Vector3& normal);
};

// Behind ApiBody (the modelling bridge's body entity). Model entities are drawing entities with the common
// header: the interface stands on the entity implementation base.
class BodyImplInterface : public EntityImpl {
public:
    explicit BodyImplInterface(ApiObject* publicObject) : EntityImpl(publicObject) {}
    // The queries and the setter of the public body, by position.
    virtual int BodyQuery1();
    virtual int BodyQuery2();
    virtual int BodySetWord(std::uintptr_t word);
    virtual void* BodyGetRecord(void* outRecord, std::uintptr_t word);
    virtual int BodyQueryWord(std::uintptr_t word);
    // Writes the entities of the list to the file (file name, flag, list) → status.
    virtual int BodyWriteFile(const char* fileName, int flag, PtrArray* entities);
    // Reads the file and appends the entities read to the list (file name, flag, list) → status.
    virtual int BodyReadFile(const char* fileName, int flag, PtrArray* entities);
};

// Behind ApiSpline (the modelling bridge's kernel-backed spline). Setters answer 0 or a failure status.
class SplineImplInterface : public CurveImplInterface {
public:
    explicit SplineImplInterface(ApiObject* publicObject) : CurveImplInterface(publicObject) {}
    // Non-zero when the kernel curve was not built.
    virtual int SplineStatus();
    virtual int SplineIsRational();
    virtual int SplineDegree();
    virtual int SplineElevateDegree(int degree);
    virtual int SplineControlCount();
    virtual int SplineControlPoint(int index, Point3* outPoint);
    virtual int SplineSetControlPoint(int index, const Point3& point);
    virtual int SplineFitCount();
    virtual int SplineFitPoint(int index, Point3* outPoint);
    virtual int SplineSetFitPoint(int index, const Point3& point);
    virtual int SplineInsertFitPoint(int index, const Point3& point);
    virtual int SplineRemoveFitPoint(int index);
    virtual double SplineFitTolerance();
    virtual int SplineSetFitTolerance(double tolerance);
    virtual int SplineFitTangents(Vector3* outStart, Vector3* outEnd);
    virtual int SplineSetFitTangents(const Vector3& start, const Vector3& end);
    virtual int SplineHasFitData();
    // Fit data: points, degree, tolerance, the kernel's fit flag, start and end tangents (zero: none).
    virtual int SplineGetFitData(Point3Array* outPoints, int* outDegree, double* outTolerance, int* outFlag,
                                 Vector3* outStart, Vector3* outEnd);
    virtual int SplineSetFitData(const Point3Array& points, int degree, double tolerance,
                                 const Vector3& start, const Vector3& end);
    virtual int SplinePurgeFitData();
    virtual int SplineUpdateFitData();
    // Control data: degree, rational, closed and periodic flags, points, knots, weights (empty when not
    // rational), two tolerances (at most 0: the default).
    virtual int SplineGetControlData(int* outDegree, int* outRational, int* outClosed, int* outPeriodic,
                                     Point3Array* outPoints, DoubleArray* outKnots, DoubleArray* outWeights,
                                     double* outToleranceA, double* outToleranceB);
    virtual int SplineSetControlData(int degree, int rational, int closed, int periodic,
                                     const Point3Array& points, const DoubleArray& knots,
                                     const DoubleArray& weights, double toleranceA, double toleranceB);
    // The spline of an elliptical arc: centre, normal, major axis, radius ratio, start and end parameter.
    virtual int SplineFromEllipse(const Point3& centre, const Vector3& normal, const Vector3& majorAxis,
                                  double ratio, double startParam, double endParam);
    virtual double SplineWeight(int index);
    virtual int SplineSetWeight(int index, double weight);
    virtual int SplineInsertKnot(double parameter);
    virtual int SplineReverse();
};

// Behind ApiLeader: plane, vertices, the filed flags, the dimension style and the annotation.
class LeaderImplInterface : public CurveImplInterface {
public:
    explicit LeaderImplInterface(ApiObject* publicObject) : CurveImplInterface(publicObject) {}
    virtual Plane* LeaderGetPlane(Plane* outPlane);
    virtual int LeaderSetPlane(const Plane& plane);
    virtual Vector3* LeaderGetNormal(Vector3* outNormal);
    virtual int LeaderVertexCount();
    virtual int LeaderAppendVertex(const Point3& point);
    virtual int LeaderRemoveLastVertex();
    virtual Point3* LeaderFirstVertex(Point3* outPoint);
    virtual Point3* LeaderLastVertex(Point3* outPoint);
    virtual Point3* LeaderVertexAt(Point3* outPoint, int index);
    virtual int LeaderSetVertexAt(int index, const Point3& point);
    virtual int LeaderComputedQuery();
    virtual int LeaderSetFlag71();
    virtual int LeaderClearFlag71();
    virtual int LeaderQuery75();
    virtual int LeaderSetFlag72();
    virtual int LeaderClearFlag72();
    virtual int LeaderGetFlag72();
    virtual ObjectId* LeaderGetDimStyle(ObjectId* outId);
    virtual int LeaderSetDimStyleCurrent();
    virtual int LeaderSetDimStyle(const ObjectId* styleId);
    virtual int LeaderAttachAnnotation(ObjectId annotationId);
    virtual int LeaderDetachAnnotation();
    virtual ObjectId* LeaderGetAnnotation(ObjectId* outId);
    virtual int LeaderChange1(std::uintptr_t word);
    virtual int LeaderChange2(std::uintptr_t wordA, std::uintptr_t wordB);
    virtual int LeaderChange3(std::uintptr_t word);
    virtual int LeaderChange4(std::uintptr_t wordA, std::uintptr_t wordB);
};

// Behind ApiRegion: the region entity's operations (the modelling layer's ModelRegion fills them). The
// defaults answer after the open check: 0 (outputs untouched) for the queries, null for the body, 150 for
// the area properties and the changes, 1 (no body) for the status.
class RegionImplInterface : public EntityImpl {
public:
    explicit RegionImplInterface(ApiObject* publicObject) : EntityImpl(publicObject) {}
    // The unit normal of the region's plane.
    virtual int RegionNormal(Vector3* out);
    virtual int RegionPerimeter(double* out);
    // The region's kernel body (owned by the entity).
    virtual KernelBody* Body();
    // Perimeter, area and the area moments in the frame (origin, unit x axis, unit y axis) of the region's
    // plane: centroid, moments Ixx and Iyy, product Ixy, principal moments and axes about the centroid,
    // radii of gyration, the low and high corners of the extents, and the achieved accuracy.
    virtual int RegionAreaProperties(const Point3& origin, const Vector3& xAxis, const Vector3& yAxis,
                                     double* perimeter, double* area, double centroid[2], double moments[2],
                                     double* product, double principal[2], Vector2 axes[2], double radii[2],
                                     double low[2], double high[2], double* accuracy);
    virtual int RegionPlane(Plane* out);
    virtual int RegionStatus();
    // 1 when the other region lies in the same plane (either orientation), else 0.
    virtual int RegionCoplanarWith(ApiRegion* other);
    // 1 with a point of the region's plane and its normal, 0 without a planar region body.
    virtual int RegionPlanePoint(Point3* point, Vector3* normal);
    // Makes the planar region body the entity's body (a previous body is not deleted).
    virtual int RegionAttachBody(KernelBody* body);
    // Combines the other region into this one (the types of the solid booleans); the other loses its body.
    virtual int RegionBoolean(int type, ApiRegion* other);
    virtual int RegionQuery11(std::uintptr_t word1);
};

// Behind ApiSolid: the solid entity's operations in the order of its table (the modelling layer's
// ModelSolid fills them). The defaults answer after the open check: 150 for the creations and changes, 0
// (outputs untouched) for the queries, 1 (no body) for the status.
class SolidImplInterface : public EntityImpl {
public:
    explicit SolidImplInterface(ApiObject* publicObject) : EntityImpl(publicObject) {}
    // ---- Creation (the eight constructive operations) ----
    virtual int SolidMakeBox(double a, double b, double c);
    virtual int SolidMakeCone(double a, double b, double c, double d);
    virtual int SolidMakeSphere(double radius);
    virtual int SolidMakeTorus(double major, double minor);
    virtual int SolidMakeWedge(double a, double b, double c);
    virtual int SolidExtrude(ApiRegion* region, double height, double taper);
    virtual int SolidSweep(ApiRegion* region, ApiEntity* path);
    virtual int SolidRevolve(ApiRegion* region, const Point3& point, const Vector3& direction, double angle);
    // ---- Queries ----
    virtual int SolidArea(double* out);
    virtual KernelBody* SolidBody();
    virtual int SolidInterfere(ApiSolid* other, int wantBody, int* flag, ApiSolid** out);
    virtual int SolidMassProperties(double* volume, double centroid[3], double moments[3], double products[3],
                                    double principal[3], Vector3 axes[3], double radii[3], double box[6],
                                    double* accuracy);
    // Non-zero when the kernel did not build the body.
    virtual int SolidStatus();
    virtual int SolidList();
    virtual int SolidExport(const char* fileName, int textMode);
    virtual int SolidSection(const Plane& plane, ApiRegion** out);
    // ---- Changes ----
    virtual int SolidBoolean(int type, ApiSolid* other);
    virtual int SolidAttachBody(KernelBody* body);
    virtual int SolidSlice(const Plane& plane, int keepBoth, ApiSolid** out);
    // ---- Known only by shape ----
    virtual int SolidQuery8(std::uintptr_t word1, std::uintptr_t word2);
    virtual int SolidQuery9(std::uintptr_t word1);
};

// Behind ApiOleFrame; operations known only by shape take their argument words as std::uintptr_t.
// The frame implementation is a drawing entity with the common header: the interface stands on the entity
// implementation base.
class OleFrameImplInterface : public EntityImpl {
public:
    explicit OleFrameImplInterface(ApiObject* publicObject) : EntityImpl(publicObject) {}
    virtual int OleFrameObjectOp1(std::uintptr_t word1);
    virtual int OleFrameObjectOp2(std::uintptr_t word1);
    virtual int OleFrameObjectOp3(std::uintptr_t word1);
    virtual int OleFrameObjectOp4(std::uintptr_t word1);
    virtual int OleFrameObjectOp5(std::uintptr_t word1);
    virtual int OleFrameObjectOp6(std::uintptr_t word1);
    virtual int OleFrameEntityOp1(std::uintptr_t word1);
    virtual int OleFrameEntityOp2(std::uintptr_t word1);
    virtual int OleFrameEntityOp3(std::uintptr_t word1);
    virtual int OleFrameQuery(std::uintptr_t word1, std::uintptr_t word2);
    virtual int OleFrameChange(std::uintptr_t word1);
};

// ---- Defining the public wrapper classes ---------------------------------------------------------

// Defines a public wrapper class's descriptor getters (its model slot, descExpr), its constructor, which makes
// and binds its implementation through the factory (ApiClass::kind), and its destructor; Base is the class
// it derives from. Used inside namespace drafter by the wrapper classes' sources.
#define DRAFTER_API_WRAPPER_DEFINE(Cls, Base, kind, descExpr) \
    ClassDescriptor* Cls##ClassDesc() {                       \
        return descExpr;                                      \
    }                                                         \
    ClassDescriptor* Cls::ClassDesc() const {                 \
        return descExpr;                                      \
    }                                                         \
    Cls::Cls() : Base(PlainTag{}) {                           \
        CreateAndBind(ApiClass::kind);                        \
    }                                                         \
    Cls::~Cls() = default;

}  // namespace drafter
