// Polylines: chains of vertices held as sub-entities.
//
// EntityPolyline2dImpl is the planar polyline: its vertices (EntityVertex2dImpl) lie in the plane of its
// normal at its elevation, with default segment widths, a thickness along the normal, arc segments given
// by the vertices' bulges and optional curve or spline fitting. EntityPolyline3dImpl runs through 3-D
// points (EntityVertex3dImpl) with optional spline fitting. Both are complex entities
// (database/entity/entity_complex.h): the vertex list is the complex entity's list and the sequence ends with a
// marker (entities/seq_end.h); both are curves behind ApiPolyline2d / ApiPolyline3d
// (ComplexCurveImplInterface), answering 1 (not available) to the curve operations they do not implement.
//
// Polyline flag word (code 70): 1 closed, 2 curve-fit, 4 spline-fit, 8 3-D, 0x10 mesh, 0x20 mesh closed in
// N, 0x40 polyface; 0x80 is carried by the fit-type setter and not otherwise read here.
//
// Stored 2-D vertex positions are points of the polyline's entity coordinate system: extents and the
// nearest-point search both take a vertex at (x, y, z + elevation) there and convert it to world with
// EntityObjectToWorld. 3-D vertex positions are world points.
//
// Getters check the open (fatal report 44); setters assert a write open with the whole object recorded.
// Neither class has a tagged reader: tagged input of polylines goes through the legacy entity record.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"
#include "geometry/point_vector.h"
#include "geometry/tolerance.h"

namespace drafter {

class ApiDbObjectHolder;
class FilerBase;
class FilerStub;

// ---- Constants ------------------------------------------------------------------------------------------

// Polyline flag bits (code 70; interchange and drawing files: never change).
constexpr std::uint16_t kPolylineClosed = 0x01;
constexpr std::uint16_t kPolylineCurveFit = 0x02;
constexpr std::uint16_t kPolylineSplineFit = 0x04;
constexpr std::uint16_t kPolyline3dFlag = 0x08;
constexpr std::uint16_t kPolylineKeptByFitType = 0x81;  // closed and 0x80 survive PolylineSetFitType
// Spline kinds (code 75): quadratic and cubic.
constexpr std::uint16_t kPolylineCurveQuadratic = 5;
constexpr std::uint16_t kPolylineCurveCubic = 6;

// Group codes of the polyline records (interchange files: never change).
constexpr std::int16_t kGroupCodeEntitiesFollow = 66;
constexpr std::int16_t kGroupCodePolylinePoint = 10;
constexpr std::int16_t kGroupCodePolylineStartWidth = 40;
constexpr std::int16_t kGroupCodePolylineEndWidth = 41;
constexpr std::int16_t kGroupCodePolylineFlags = 70;
constexpr std::int16_t kGroupCodePolylineCountFirst = 71;  // 71-74
constexpr std::int16_t kGroupCodePolylineCurveType = 75;
constexpr std::int16_t kGroupCodePolylineNormal = 210;

// The extents of a bulged or tangent-carrying segment grow by the chord's end points moved by F times the
// chord turned by A (bulge) or B (tangent) about the normal. With A a quarter turn and F one half, the box
// of a half-circle segment (bulge +-1) holds its arc.
constexpr double kPolylineBulgeStepAngle = QuarterTurn;          // A
constexpr double kPolylineTangentStepAngle = QuarterTurn / 2.0;  // B
constexpr double kPolylineOffsetFactor = 0.5;                    // F
// A bulge whose magnitude is at most this is a straight segment in the nearest-point search.
constexpr double kPolylineBulgeTolerance = 1e-10;

// ---- EntityPolyline2dImpl -------------------------------------------------------------------------------

class EntityPolyline2dImpl : public Polyline2dImplInterface {
public:
    // Flags 0, curve type 0, widths, thickness and elevation 0, normal (0, 0, 1), an empty vertex list.
    explicit EntityPolyline2dImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // Curve operations.
    int CurveIsClosed() override;
    // Nearest point of the consecutive segments (no closing segment); spline-fit polylines ask the public
    // polyline's spline curve. Fewer than two vertices: the default point. The status of a vertex that
    // did not open is answered (0 otherwise).
    int CurveGetClosestPoint(const Point3& point, Point3* outPoint, int extend) override;
    // Not available: assert write with the whole object recorded, then 1.
    int CurveExtendToPoint(int atStart, const Point3& point) override;
    int CurveExtendToParam(double param) override;

    // 1: 1 for curve-fit, else for spline-fit 2 (curve type bit 1) or 3 (bit 2), else 0.
    virtual int PolylineGetFitType();
    // 2: keeps bits 1 and 0x80, clears the curve type; then 1 -> bit 2, 2 -> bit 4 and 5, 3 -> bit 4 and 6.
    virtual void PolylineSetFitType(int fitType);
    // 3: sets or clears bit 1.
    virtual void PolylineSetClosed(int closed);
    // 4-13: the plain fields (no range tests; the normal as given).
    virtual double PolylineGetStartWidth();
    virtual void PolylineSetStartWidth(double width);
    virtual double PolylineGetEndWidth();
    virtual void PolylineSetEndWidth(double width);
    virtual double PolylineGetThickness();
    virtual void PolylineSetThickness(double thickness);
    virtual double PolylineGetElevation();
    virtual void PolylineSetElevation(double elevation);
    virtual Vector3* PolylineGetNormal(Vector3* outNormal);
    virtual void PolylineSetNormal(const Vector3& normal);
    // 14, 15: appends a vertex (124 in no database; 21 for a wrong kind, the database taking the vertex
    // back); the id out (null when the list is in no database).
    virtual int PolylineAppendVertex(ObjectId* outId, ApiObject* vertex);
    virtual int PolylineAppendVertex(ApiObject* vertex);
    // 16: opens a vertex with the opening flag set (16 for a null id, 93 for a non-entity).
    virtual int PolylineOpenVertex(ApiObject** outVertex, ObjectId id, int mode, int openErased);
    // 17: a new holder over the vertex ids (the caller deletes it); null when none can be made.
    virtual ApiDbObjectHolder* PolylineVertexIterator();

    // The transform: the plane, elevation and thickness through the plane map, the default widths by the
    // in-plane factor, and every vertex through the map (TransformBy of the 2-D vertex). 3 (nothing
    // changes) when the matrix squeezes the plane, or is no similarity in it while a segment is an arc.
    int TransformBy(const Matrix44& matrix) override;

    // The public polyline's own operations: the three real setters (start width, end width, elevation),
    // the vertex open and the iterator.
    int Polyline2dDefaultStartWidth(double width) override;
    int Polyline2dDefaultEndWidth(double width) override;
    int Polyline2dRealProperty(double value) override;
    int Polyline2dOpenVertex(ApiObject** outVertex, ObjectId vertexId, int wordA, int wordB) override;
    ApiDbObjectHolder* Polyline2dNewVertexIterator() override;

    // The box of the vertices with bulge and tangent steps, shifted by the thickness; 0.
    int GetExtents(Point3* outPair) override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // Field access without checks.
    std::uint16_t FlagsField() const { return polylineFlags_; }
    std::uint16_t CurveTypeField() const { return curveType_; }
    void SetFlagsField(std::uint16_t flags) { polylineFlags_ = flags; }
    void SetCurveTypeField(std::uint16_t type) { curveType_ = type; }

private:
    std::uint16_t polylineFlags_ = 0;
    std::uint16_t curveType_ = 0;
    double startWidth_ = 0.0;
    double endWidth_ = 0.0;
    double thickness_ = 0.0;
    double elevation_ = 0.0;
    Vector3 normal_{0.0, 0.0, 1.0};
};
template <>
struct ClassTraits<EntityPolyline2dImpl> {
    static ClassDescriptor* Desc() { return EntityPolyline2dImplClassDesc(); }
};

// ---- EntityPolyline3dImpl -------------------------------------------------------------------------------

class EntityPolyline3dImpl : public ComplexCurveImplInterface {
public:
    explicit EntityPolyline3dImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // The closed value; every other curve operation answers 1 (the two changes after recording).
    int CurveIsClosed() override;
    int CurveExtendToPoint(int atStart, const Point3& point) override;
    int CurveExtendToParam(double param) override;

    // 1, 2: the fit type (0, 1 quadratic, 2 cubic), stored as given.
    virtual int PolylineGetFitType();
    virtual void PolylineSetFitType(int fitType);
    // 3: the closed value, stored as given.
    virtual void PolylineSetClosed(int closed);
    // 4, 5: appends a vertex (in no database the list keeps it and the id is null).
    virtual int PolylineAppendVertex(ObjectId* outId, ApiObject* vertex);
    virtual int PolylineAppendVertex(ApiObject* vertex);
    // 6, 7: as for the 2-D polyline.
    virtual int PolylineOpenVertex(ApiObject** outVertex, ObjectId id, int mode, int openErased);
    virtual ApiDbObjectHolder* PolylineVertexIterator();

    // The box of the vertex positions; 0.
    int GetExtents(Point3* outPair) override;
    // The fit type and the closed value as one byte each.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    std::int32_t FitTypeField() const { return fitType_; }
    std::int32_t ClosedField() const { return closed_; }

    // The transform: every vertex as a world point; 0 or the first failure.
    int TransformBy(const Matrix44& matrix) override;

private:
    std::int32_t fitType_ = 0;
    std::int32_t closed_ = 0;
};
template <>
struct ClassTraits<EntityPolyline3dImpl> {
    static ClassDescriptor* Desc() { return EntityPolyline3dImplClassDesc(); }
};

// The polyline implementations of an implementation (null when it is of another class).
EntityPolyline2dImpl* EntityPolyline2dOf(DbObjectImpl* impl);
EntityPolyline3dImpl* EntityPolyline3dOf(DbObjectImpl* impl);

// The makers of ApiPolyline2d's and ApiPolyline3d's implementations (MemAllocTracked storage).
DbObjectImpl* EntityPolyline2dImplCreate(ApiObject* object);
DbObjectImpl* EntityPolyline3dImplCreate(ApiObject* object);

// Installs the makers of the sequence end, the vertex classes and the two polylines in the object factory.
void PolylineMakersInstall();

// The vertex-list services the polylines share with the meshes.
namespace polyline_detail {
// Appends a vertex or face record to the owner's list under a new handle; the id out (null on failure).
int AppendVertex(EntityComplexImpl* polyline, ObjectId* outId, ApiObject* vertex);
// Opens a sub-entity of the owner by id with the owner's opening flag set (16 for a null id).
int OpenVertex(EntityComplexImpl* polyline, ApiObject** outVertex, ObjectId id, int mode, int openErased);
// The sequence-end id as a complex entity files it, and its reading.
void WriteSeqEnd(EntityComplexImpl* polyline, FilerBase* filer);
void ReadSeqEnd(EntityComplexImpl* polyline, FilerBase* filer);
}  // namespace polyline_detail

}  // namespace drafter
