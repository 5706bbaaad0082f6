// The dimension base: what the seven dimension kinds (dimension_kinds.h) have in common.
//
// A dimension is drawn as an anonymous picture block. EntityDimensionImpl keeps the id of that block
// record and the placement the block is inserted with (insertion point, scale, rotation), the middle point
// and rotation of the text, an optional text override, the dimension style and the normal of the
// dimension's plane. Text position and block insertion point are kept as x and y in the normal's system
// and share one elevation.
//
// The base files its fields in binary form (DimReadBinary / DimWriteBinary) and writes the two tagged
// sections every kind calls (DimWriteTaggedMain with the kind's definition point and kind code, then
// DimWriteTaggedStyle) before its own. The extents are those of the picture block under its placement.
// When a dimension whose graphics changed is closed, the close step asks the command layer to rebuild its
// picture (DimensionServices::pictureRebuild); without that service nothing is rebuilt.
//
// Getters check the open (fatal report 44); setters assert a write open with the whole object recorded
// for undo and store what they are given.
//
// The dimension-style services of the command layer (DimensionServices) are installed once at start-up by
// commands/ (DimensionServicesSet); the dimensions, leaders and tolerance frames call them. Any service
// left null is answered here as documented beside it.
#pragma once

#include <cstdint>

#include "database/entity/entity_impl.h"
#include "database/core/object_model.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiEntity;
class FilerBase;
class FilerStub;
struct DimVars;
struct EntityPlaneMap;

// ---- Constants ----------------------------------------------------------------------------------------

// Bits of dimFlags. Text at default: the text stands where the dimension builder puts it. Own block: the
// picture block belongs to this dimension alone (a memory copy drops it).
inline constexpr std::uint8_t kDimFlagTextAtDefault = 0x01;
inline constexpr std::uint8_t kDimFlagOwnBlock = 0x02;
// Binary filing only, beside the flags in their byte: the empty text filed is an (empty) override. A filed
// empty text without it is no override, as every binary filing before this bit wrote none.
inline constexpr std::uint8_t kDimFiledEmptyOverride = 0x04;
inline constexpr std::uint8_t kDimFlagsInitial = kDimFlagTextAtDefault;

// Additions to the kind code of code 70 (interchange files: never change): text moved from its default
// position, picture block owned alone.
inline constexpr std::int16_t kDimKindTextMoved = 0x80;
inline constexpr std::int16_t kDimKindOwnBlock = 0x20;

// Kind codes of code 70 (interchange files: never change). The ordinate adds kDimKindOrdinateX when it
// measures along the x axis.
inline constexpr std::int16_t kDimKindRotated = 0;
inline constexpr std::int16_t kDimKindAligned = 1;
inline constexpr std::int16_t kDimKindAngularLines = 2;
inline constexpr std::int16_t kDimKindDiameter = 3;
inline constexpr std::int16_t kDimKindRadius = 4;
inline constexpr std::int16_t kDimKindAngularPoints = 5;
inline constexpr std::int16_t kDimKindOrdinate = 6;
inline constexpr std::int16_t kDimKindOrdinateX = 64;

// Group codes of the dimension records (interchange files: never change).
inline constexpr std::int16_t kDimCodeText = 1;
inline constexpr std::int16_t kDimCodeBlockName = 2;
inline constexpr std::int16_t kDimCodeStyleName = 3;
inline constexpr std::int16_t kDimCodeDefPoint = 10;
inline constexpr std::int16_t kDimCodeTextPosition = 11;
inline constexpr std::int16_t kDimCodeBlockInsertPoint = 12;
inline constexpr std::int16_t kDimCodePoint13 = 13;
inline constexpr std::int16_t kDimCodePoint14 = 14;
inline constexpr std::int16_t kDimCodePoint15 = 15;
inline constexpr std::int16_t kDimCodePoint16 = 16;
inline constexpr std::int16_t kDimCodeLeaderLength = 40;
inline constexpr std::int16_t kDimCodeBlockScaleZ = 43;
inline constexpr std::int16_t kDimCodeRotation = 50;
inline constexpr std::int16_t kDimCodeHorizontalDirection = 51;
inline constexpr std::int16_t kDimCodeOblique = 52;
inline constexpr std::int16_t kDimCodeTextRotation = 53;
inline constexpr std::int16_t kDimCodeBlockRotation = 54;
inline constexpr std::int16_t kDimCodeKind = 70;
inline constexpr std::int16_t kDimCodeNormal = 210;

// Subclass markers of the dimension records (interchange files: never change).
inline constexpr const char* kDimensionSubclassMarker = "DrDimension";
inline constexpr const char* kDimAlignedSubclassMarker = "DrAlignedDimension";
inline constexpr const char* kDimRotatedSubclassMarker = "DrRotatedDimension";
inline constexpr const char* kDimAngularLinesSubclassMarker = "DrAngularLinesDimension";
inline constexpr const char* kDimAngularPointsSubclassMarker = "DrAngularPointsDimension";
inline constexpr const char* kDimDiameterSubclassMarker = "DrDiameterDimension";
inline constexpr const char* kDimRadiusSubclassMarker = "DrRadiusDimension";
inline constexpr const char* kDimOrdinateSubclassMarker = "DrOrdinateDimension";

// The value code 12 is tested against (the Point2 default) and the value the variant filer receives for
// the unused points (the Point3 default).
inline constexpr Point2 kDimPoint2Default{};
inline constexpr Point3 kDimPoint3Default{};

// ---- Services of the command layer ------------------------------------------------------------------------

// One table of services that commands/ installs; every entry may be null.
struct DimensionServices {
    // The close step's legacy bridge. editStateCreate saves the editing state (a snapshot, may be null),
    // editStateRelease restores and frees it; legacyBegin and legacyEnd bracket the legacy work;
    // pictureRebuild (DimPictureRebuild) takes the dimension and rebuilds its picture block. Without
    // pictureRebuild the close step rebuilds nothing and calls none of the others.
    void* (*editStateCreate)() = nullptr;
    void (*editStateRelease)(void* snapshot) = nullptr;
    void (*legacyBegin)(ApiObject* entity) = nullptr;
    void (*legacyEnd)(ApiObject* entity) = nullptr;
    int (*pictureRebuild)(ApiObject* dimension) = nullptr;
    // Converts a text in place to the drawing's code page (ConvertTextInPlace). Without it the text is
    // kept as given.
    void (*convertTextInPlace)(char* text) = nullptr;
    // The dimension-style services of leaders and tolerance frames. DimOverridesLoad: makes the style of
    // that index current with the entity's stored overrides applied. DimOverridesWrite: collects the
    // current variables that differ from the style into a list (an opaque list the service owns, freed by
    // overridesFree). DimOverridesStore: writes a list into the entity's extended data.
    // DimStyleForSubtype: the style index of a sub-type's child style. ViewPixelSize: the effective
    // dimension scale. CurrentDimVars: the current dimension variables. DimVariablesList: lists them on the
    // console. Without them leaders and frames keep their stored sizes and colours and store no overrides.
    int (*overridesLoad)(int styleIndex, ApiEntity* entity) = nullptr;
    int (*overridesWrite)(int styleIndex, void** outList) = nullptr;
    int (*overridesStore)(void* list, ApiEntity* entity) = nullptr;
    void (*overridesFree)(void* list) = nullptr;
    int (*styleForSubtype)(int subtype) = nullptr;
    double (*viewPixelSize)() = nullptr;
    const DimVars* (*currentDimVars)() = nullptr;
    void (*variablesList)() = nullptr;
    // Around a style made current for a while: stateSave keeps the current style index and variables (an
    // opaque state the service owns), stateRestore puts them back and frees the state. The current
    // variables for a change in place (the same block as currentDimVars). The current style's index, and
    // the record id of a style index (null when there is none). Without them leaders and frames use none.
    void* (*stateSave)() = nullptr;
    void (*stateRestore)(void* state) = nullptr;
    DimVars* (*currentDimVarsForChange)() = nullptr;
    int (*currentStyleIndex)() = nullptr;
    ObjectId (*styleIdOfIndex)(int index) = nullptr;
};

// Installs the services (a copy is kept) and answers the previous ones.
DimensionServices DimensionServicesSet(const DimensionServices& services);
const DimensionServices& DimensionServicesGet();

// ---- EntityDimensionImpl ----------------------------------------------------------------------------------

class EntityDimensionImpl : public EntityImpl {
public:
    explicit EntityDimensionImpl(ApiObject* publicObject);
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    // Frees the text override.
    ~EntityDimensionImpl() override;
    ClassDescriptor* ClassDesc() const override;

    // ---- The base's operations, in table order ---------------------------------------------------------
    // (x, y) of textPosition with the elevation; the setter sets both.
    virtual int DimGetTextPosition(Point3* outPoint);
    virtual int DimSetTextPosition(const Point3& point);
    // dimFlags AND 1; the setter sets or clears bit 1.
    virtual int DimIsTextAtDefault();
    virtual int DimSetTextAtDefault(int atDefault);
    // (x, y) of blockInsertPoint with the elevation; the setter sets both.
    virtual int DimGetBlockInsertPoint(Point3* outPoint);
    virtual int DimSetBlockInsertPoint(const Point3& point);
    virtual int DimGetNormal(Vector3* outNormal);
    virtual int DimSetNormal(const Vector3& normal);
    // A new MemAlloc copy of the override (the caller frees it), or null when there is none.
    virtual char* DimGetText();
    // Stores a copy (null removes the override), converted to the drawing's code page.
    virtual int DimSetText(const char* text);
    virtual int DimGetBlockId(ObjectId* outId);
    virtual double DimGetTextRotation();
    virtual int DimSetTextRotation(double angle);
    virtual int DimGetStyleId(ObjectId* outId);
    virtual int DimSetStyleId(ObjectId id);
    virtual double DimGetHorizontalDirection();
    virtual int DimSetHorizontalDirection(double angle);

    // The oblique angle of code 52, set from the legacy record (asserts write with the whole object
    // recorded). The linear kinds keep their extension-line oblique in step.
    virtual double DimGetObliqueAngle();
    virtual int DimSetObliqueAngle(double angle);

    // ---- Writers every kind calls --------------------------------------------------------------------
    // The entity header, the dimension marker, 2 (block name), 10 (p), 11, 12, 70 (k with the flag
    // additions), 1. A failure to open or name the picture block record is answered at once.
    int DimWriteTaggedMain(FilerStub* filer, const Point3& p, std::int16_t k);
    // 52, 53, 43, 54, 51, 210, 3 (style name). A failure to open or name the style is answered at once.
    int DimWriteTaggedStyle(FilerStub* filer);
    // ---- The reader every kind calls -------------------------------------------------------------------
    // The entity header and the dimension subsection, the mirror of the two writers: a field the file
    // leaves out keeps its default. p receives 10 (the kind's definition point), kind (may be null) the
    // word of 70 without its flag additions (0 when absent). The picture block is the block of that name
    // when the read keeps picture names (TaggedReadKeepsPictureBlocks), else none (the close gives the
    // dimension a picture of its own). A style the drawing lacks is the drawing's current dimension
    // style (or its first); none named, none. → 0, or the filer's failure.
    int DimReadTaggedMain(FilerStub* filer, Point3* p, std::int16_t* kind);
    // The binary form of the base: the entity header, normal, text position, elevation, flags (a memory
    // copy drops the own-block bit; a no-owner filer raises the graphics notification), text, text
    // rotation, style, horizontal direction, block id, block scale, block rotation, block insertion point.
    int DimReadBinary(FilerBase* filer);
    int DimWriteBinary(FilerBase* filer);

    // ---- Overrides ---------------------------------------------------------------------------------
    // The picture block's extents under its placement; the block record's open failure.
    int GetExtents(Point3* outPair) override;
    // The transform (every kind): the text position, the picture's insertion point, the elevation and the
    // plane through the plane map, the picture's rotation and scales as the image of its placement, the
    // horizontal direction as the image of its direction when one is set; then the kind's definition
    // points (DimTransformPoints). The text rotation and the oblique angle are measured from the
    // dimension's own lines and stay. 3 (nothing changes) when the matrix squeezes the plane or the
    // picture's placement has no image of rotation and scales.
    int TransformBy(const Matrix44& matrix) override;
    // The close step: the picture rebuild (when the graphics changed, not erased, with access data, not
    // busy, with the service installed, and not while the picture is the one a tagged read took from its
    // file), then the graphics notification of the base.
    void AfterClose() override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;

    // The whole-object write assert of every setter of the dimension and its kinds; a change of the
    // dimension's own fields makes its picture its own again (rebuilt at the close).
    void AssertWriteWhole() {
        EntityImpl::AssertWriteWhole();
        pictureFromFile_ = 0;
    }
    // Field access without checks (the legacy bridge, the dimension builder, tests).
    std::uint8_t DimFlagsField() const { return dimFlags_; }
    void SetDimFlagsField(std::uint8_t flags) { dimFlags_ = flags; }
    const char* TextField() const { return dimText_; }
    double ElevationField() const { return elevation_; }
    ObjectId BlockIdField() const { return blockId_; }
    void SetBlockIdField(ObjectId id) { blockId_ = id; }
    ObjectId StyleIdField() const { return dimStyleId_; }
    const Scale3& BlockScaleField() const { return blockScale_; }
    void SetBlockScaleField(const Scale3& scale) { blockScale_ = scale; }
    double BlockRotationField() const { return blockRotation_; }
    void SetBlockRotationField(double angle) { blockRotation_ = angle; }
    // The picture's insertion point and the text position, (x, y) in the normal's plane (the picture
    // rebuild writes them while the dimension is closing).
    void SetBlockInsertPointField(const Point2& point) { blockInsertPoint_ = point; }
    void SetTextPositionField(const Point2& point) { textPosition_ = point; }
    double ObliqueField() const { return obliqueAngle_; }

protected:
    // The kinds' getter and setter bodies: the open check and a copy out; the whole-object write assert
    // and a store.
    int GetField(const Point3& field, Point3* outPoint) {
        EntityCheckOpen(this);
        *outPoint = field;
        return 0;
    }
    template <typename T>
    T GetValue(const T& field) {
        EntityCheckOpen(this);
        return field;
    }
    template <typename T>
    int SetField(T* field, const T& value) {
        AssertWriteWhole();
        *field = value;
        return 0;
    }
    // A point of the normal's plane: (x, y) with the elevation.
    Point3 PlanePoint(const Point2& p) const { return Point3(p.x, p.y, elevation_); }
    // Stores the elevation without recording (the angular kinds' arc-point setters, after their assert).
    void SetElevationField(double elevation) { elevation_ = elevation; }
    // Stores the oblique angle without recording (the linear kinds' synchronisation).
    void StoreObliqueField(double angle) { obliqueAngle_ = angle; }
    // The kind's part of the transform: its definition points (world points through the matrix, points
    // of the plane through the map) and its own lengths and angles. The base has none.
    virtual void DimTransformPoints(const Matrix44& matrix, const EntityPlaneMap& map);

private:
    Point2 textPosition_;
    double elevation_ = 0.0;
    Vector3 normal_{0.0, 0.0, 1.0};
    std::uint8_t dimFlags_ = kDimFlagsInitial;
    char* dimText_ = nullptr;
    double obliqueAngle_ = 0.0;
    double textRotation_ = 0.0;
    ObjectId dimStyleId_ = kNullObjectId;
    double horizontalDirection_ = 0.0;
    ObjectId blockId_ = kNullObjectId;
    // Set by a tagged read that took the picture block its file names: its closes keep that picture (the
    // file's own) in place of rebuilding it, until a change of the dimension's own fields. Never filed.
    std::uint8_t pictureFromFile_ = 0;
    Scale3 blockScale_;
    double blockRotation_ = 0.0;
    Point2 blockInsertPoint_;
};
template <>
struct ClassTraits<EntityDimensionImpl> {
    static ClassDescriptor* Desc() { return EntityDimensionImplClassDesc(); }
};

// The dimension implementation of an implementation (null for any other class).
EntityDimensionImpl* EntityDimensionImplOf(DbObjectImpl* impl);

// Installs the makers of the seven dimension kinds (EntityMakersInstall calls it).
void DimensionMakersInstall();

}  // namespace drafter
