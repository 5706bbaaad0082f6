// The seven dimension kinds on the dimension base (dimension.h).
//
//   kind code  class                        measures
//   0          EntityDimRotatedImpl         linear distance along a given direction (on the aligned class)
//   1          EntityDimAlignedImpl         linear distance along the line of its two points
//   2          EntityDimAngularLinesImpl    the angle between two lines
//   3          EntityDimDiameterImpl        the diameter of a circle or arc
//   4          EntityDimRadiusImpl          the radius of a circle or arc
//   5          EntityDimAngularPointsImpl   the angle given by a vertex and two points
//   6          EntityDimOrdinateImpl        the x or y ordinate of a feature point (70 along the x axis)
//
// Each kind keeps the definition points of its geometry, files them in binary after the base's fields,
// and writes the base's two tagged sections (its kind code and main definition point) followed by its own
// section. Getters check the open; setters assert a write open with the whole object recorded for undo.
// One source file per kind (dimension_aligned.cpp, ...).
//
// The linear kinds follow transient point sources: objects that supply the origins of the two extension
// lines while an associative dimension is being made. They are never filed; the dimension deletes them
// when released. The oblique angle of the extension lines and the base's oblique angle are kept equal:
// setting either sets both, and a binary read takes the base's from the extension lines'.
#pragma once

#include <cstdint>

#include "entities/dimension.h"

namespace drafter {

// ---- Point sources of the linear kinds ------------------------------------------------------------------

// A transient object that supplies one extension-line origin. Deleted through its destructor by
// DimLinearReleasePointSources.
class DimPointSource {
public:
    virtual ~DimPointSource() = default;
    // The point the source stands for → 0, or a failure (the dimension then keeps the Point3 default).
    virtual int SourcePoint(Point3* outPoint) = 0;
};

// ---- Linear kinds -----------------------------------------------------------------------------------------

// What a linear dimension is laid out with: the text height, the dimension scale, the arrow size, the
// state flags of the layout (suppressed extension lines, foundation/small_services.h), the layout kind
// and the fixed extension-line length of kinds 3 and 4.
struct DimLinearLayoutSettings {
    double textHeight = 0.0;
    double scale = 1.0;
    double arrowSize = 0.0;
    std::uint16_t flags = 0;
    int kind = 0;
    double fixedExtension = 0.0;
};
// A linear dimension laid out, in the dimension's coordinates: the extension lines (start, end; has: 0
// when suppressed), the dimension line's ends, the text point, the measured value and its text, the text
// side (1 inside, -1 outside) and the layout's answer (its state flags).
struct DimLinearLayoutResult {
    Point3 ext1[2];
    Point3 ext2[2];
    int hasExt1 = 0;
    int hasExt2 = 0;
    Point3 end1;
    Point3 end2;
    Point3 textPoint;
    double measured = 0.0;
    char text[64] = {};
    int side = 1;
    std::uint16_t flags = 0;
};

class EntityDimAlignedImpl : public EntityDimensionImpl {
public:
    explicit EntityDimAlignedImpl(ApiObject* publicObject);
    // Deletes point sources still held.
    ~EntityDimAlignedImpl() override;
    ClassDescriptor* ClassDesc() const override;

    virtual int DimAlignedGetExtLine1Point(Point3* outPoint);
    virtual int DimAlignedSetExtLine1Point(const Point3& point);
    virtual int DimAlignedGetExtLine2Point(Point3* outPoint);
    virtual int DimAlignedSetExtLine2Point(const Point3& point);
    virtual int DimAlignedGetDefPoint(Point3* outPoint);
    virtual int DimAlignedSetDefPoint(const Point3& point);
    // The extension lines' oblique angle; the setter sets the base's oblique angle too.
    virtual double DimAlignedGetOblique();
    virtual int DimAlignedSetOblique(double angle);
    // The linear record: the base's sections with defPoint and k, the aligned marker, 13, 14; the variant
    // filer adds 15 and 16 (the Point3 default) and 40 = 0; 50 = r on the variant or when r is not 0.
    virtual int DimLinearWriteTagged(FilerStub* filer, double r, std::int16_t k);
    // Its mirror: the base's sections and the aligned subsection (15, 16 and 40 passed over); r receives
    // 50 (0 when absent). The oblique angle read sets the extension lines' too.
    int DimLinearReadTagged(FilerStub* filer, double* r);

    // The point sources (pointer-sized, never filed). Set stores both (no undo); release deletes each one
    // set and clears both; has answers 1 when both are set; moved sets the origin of the source's
    // extension line from its point through the setters (recorded for undo).
    void DimLinearSetPointSources(DimPointSource* first, DimPointSource* second);
    void DimLinearReleasePointSources();
    int DimLinearHasPointSources() const;
    int DimLinearPointSourceMoved(DimPointSource* source);

    // Lays the dimension out (LinearDimLayoutStep) in its frame, turned by the direction it measures
    // along, and turns the result back; a text that is not at its default position keeps its place. The
    // process-wide layout records are left as they were. 0 after the open check.
    virtual int DimLinearLayout(const DimLinearLayoutSettings& settings, DimLinearLayoutResult* out);
    // The direction the dimension measures along: from the first extension-line origin to the second (0
    // when they coincide).
    virtual double DimLinearDirection();

    // Setting the base's oblique angle sets the extension lines' too.
    int DimSetObliqueAngle(double angle) override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // k 1, rotation 0.
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

protected:
    // The aligned fields after the base's.
    int ReadAlignedFields(FilerBase* filer);
    int WriteAlignedFields(FilerBase* filer);
    // The kind's definition points through the transform.
    void DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap& map) override;

private:
    DimPointSource* firstPointSource_ = nullptr;
    DimPointSource* secondPointSource_ = nullptr;
    Point3 extLine1Point_;
    Point3 extLine2Point_;
    Point3 defPoint_;
    double extLineOblique_ = 0.0;
};
template <>
struct ClassTraits<EntityDimAlignedImpl> {
    static ClassDescriptor* Desc() { return EntityDimAlignedImplClassDesc(); }
};

class EntityDimRotatedImpl : public EntityDimAlignedImpl {
public:
    explicit EntityDimRotatedImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    virtual double DimRotatedGetRotation();
    virtual int DimRotatedSetRotation(double angle);
    // The rotation.
    double DimLinearDirection() override;

    // The aligned fields, then the rotation.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // The linear record with k 0 and the rotation, then the rotated marker.
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

protected:
    // The kind's definition points through the transform.
    void DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap& map) override;
private:
    double dimRotation_ = 0.0;
};
template <>
struct ClassTraits<EntityDimRotatedImpl> {
    static ClassDescriptor* Desc() { return EntityDimRotatedImplClassDesc(); }
};

// ---- Angular kinds ------------------------------------------------------------------------------------

class EntityDimAngularLinesImpl : public EntityDimensionImpl {
public:
    explicit EntityDimAngularLinesImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // The arc point as (x, y, elevation); the setter sets the elevation too.
    virtual int DimAngularLinesGetArcPoint(Point3* outPoint);
    virtual int DimAngularLinesSetArcPoint(const Point3& point);
    virtual int DimAngularLinesGetLine1Start(Point3* outPoint);
    virtual int DimAngularLinesSetLine1Start(const Point3& point);
    virtual int DimAngularLinesGetLine1End(Point3* outPoint);
    virtual int DimAngularLinesSetLine1End(const Point3& point);
    virtual int DimAngularLinesGetLine2Start(Point3* outPoint);
    virtual int DimAngularLinesSetLine2Start(const Point3& point);
    // The end of the second line.
    virtual int DimAngularLinesGetDefPoint(Point3* outPoint);
    virtual int DimAngularLinesSetDefPoint(const Point3& point);

    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

protected:
    // The kind's definition points through the transform.
    void DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap& map) override;
private:
    Point2 arcPoint_;
    Point3 line1Start_;
    Point3 line1End_;
    Point3 line2Start_;
    Point3 defPoint_;
};
template <>
struct ClassTraits<EntityDimAngularLinesImpl> {
    static ClassDescriptor* Desc() { return EntityDimAngularLinesImplClassDesc(); }
};

class EntityDimAngularPointsImpl : public EntityDimensionImpl {
public:
    explicit EntityDimAngularPointsImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // The arc point as (x, y, elevation); the setter sets the elevation too (its own z is filed in binary
    // but not used).
    virtual int DimAngularPointsGetArcPoint(Point3* outPoint);
    virtual int DimAngularPointsSetArcPoint(const Point3& point);
    virtual int DimAngularPointsGetExtLine1Point(Point3* outPoint);
    virtual int DimAngularPointsSetExtLine1Point(const Point3& point);
    virtual int DimAngularPointsGetExtLine2Point(Point3* outPoint);
    virtual int DimAngularPointsSetExtLine2Point(const Point3& point);
    virtual int DimAngularPointsGetAngleVertex(Point3* outPoint);
    virtual int DimAngularPointsSetAngleVertex(const Point3& point);

    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

protected:
    // The kind's definition points through the transform.
    void DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap& map) override;
private:
    Point3 arcPoint_;
    Point3 extLine1Point_;
    Point3 extLine2Point_;
    Point3 angleVertex_;
};
template <>
struct ClassTraits<EntityDimAngularPointsImpl> {
    static ClassDescriptor* Desc() { return EntityDimAngularPointsImplClassDesc(); }
};

// ---- Radial kinds -----------------------------------------------------------------------------------------

class EntityDimDiameterImpl : public EntityDimensionImpl {
public:
    explicit EntityDimDiameterImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    virtual double DimDiameterGetLeaderLength();
    virtual int DimDiameterSetLeaderLength(double length);
    virtual int DimDiameterGetFarChordPoint(Point3* outPoint);
    virtual int DimDiameterSetFarChordPoint(const Point3& point);
    // The opposite chord point.
    virtual int DimDiameterGetDefPoint(Point3* outPoint);
    virtual int DimDiameterSetDefPoint(const Point3& point);

    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

protected:
    // The kind's definition points through the transform.
    void DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap& map) override;
private:
    Point3 farChordPoint_;
    Point3 defPoint_;
    double leaderLength_ = 0.0;
};
template <>
struct ClassTraits<EntityDimDiameterImpl> {
    static ClassDescriptor* Desc() { return EntityDimDiameterImplClassDesc(); }
};

class EntityDimRadiusImpl : public EntityDimensionImpl {
public:
    explicit EntityDimRadiusImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    virtual double DimRadiusGetLeaderLength();
    virtual int DimRadiusSetLeaderLength(double length);
    // The centre.
    virtual int DimRadiusGetDefPoint(Point3* outPoint);
    virtual int DimRadiusSetDefPoint(const Point3& point);
    virtual int DimRadiusGetChordPoint(Point3* outPoint);
    virtual int DimRadiusSetChordPoint(const Point3& point);

    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

protected:
    // The kind's definition points through the transform.
    void DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap& map) override;
private:
    Point3 defPoint_;
    Point3 chordPoint_;
    double leaderLength_ = 0.0;
};
template <>
struct ClassTraits<EntityDimRadiusImpl> {
    static ClassDescriptor* Desc() { return EntityDimRadiusImplClassDesc(); }
};

// ---- Ordinate ---------------------------------------------------------------------------------------------

class EntityDimOrdinateImpl : public EntityDimensionImpl {
public:
    explicit EntityDimOrdinateImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // Whether the ordinate measures along the x axis (the 32-bit value as stored; filed as one byte).
    virtual std::int32_t DimOrdinateGetUseXAxis();
    virtual int DimOrdinateSetUseXAxis(std::int32_t useXAxis);
    virtual int DimOrdinateGetDefPoint(Point3* outPoint);
    virtual int DimOrdinateSetDefPoint(const Point3& point);
    virtual int DimOrdinateGetFeaturePoint(Point3* outPoint);
    virtual int DimOrdinateSetFeaturePoint(const Point3& point);
    virtual int DimOrdinateGetLeaderEndPoint(Point3* outPoint);
    virtual int DimOrdinateSetLeaderEndPoint(const Point3& point);

    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // k is 70 along the x axis (the kind plus kDimKindOrdinateX), else 6.
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

protected:
    // The kind's definition points through the transform.
    void DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap& map) override;
private:
    Point3 defPoint_;
    Point3 featurePoint_;
    Point3 leaderEndPoint_;
    std::int32_t useXAxis_ = 1;
};
template <>
struct ClassTraits<EntityDimOrdinateImpl> {
    static ClassDescriptor* Desc() { return EntityDimOrdinateImplClassDesc(); }
};

// ---- Makers -------------------------------------------------------------------------------------------

// The makers of the kinds' public classes (MemAllocTracked storage); null when memory runs out.
DbObjectImpl* EntityDimRotatedImplCreate(ApiObject* object);
DbObjectImpl* EntityDimAlignedImplCreate(ApiObject* object);
DbObjectImpl* EntityDimAngularLinesImplCreate(ApiObject* object);
DbObjectImpl* EntityDimDiameterImplCreate(ApiObject* object);
DbObjectImpl* EntityDimRadiusImplCreate(ApiObject* object);
DbObjectImpl* EntityDimAngularPointsImplCreate(ApiObject* object);
DbObjectImpl* EntityDimOrdinateImplCreate(ApiObject* object);

}  // namespace drafter
