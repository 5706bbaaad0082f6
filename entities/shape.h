// The shape entity: one shape of a shape font placed at a point.
//
// EntityShapeImpl keeps the insertion point (in the coordinate system of its normal), size, rotation,
// width factor, oblique angle, thickness, normal, the shape's number in its font and the id of the text
// style whose font file is the shape file. The name of the shape is not stored: it is looked up in the
// style's font when asked for, and setting a name searches every shape-file style of the drawing.
//
// The fonts themselves belong to the application and display layers; they reach this module through the
// shape-font services below (ShapeFontServicesSet). Without them no font loads and no shape has a name.
//
// Getters check the open; setters assert a write open with the whole object recorded for undo.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/entity/entity_impl.h"
#include "database/core/object_model.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class FilerBase;
class FilerStub;

// ---- Constants ----------------------------------------------------------------------------------------

// The smallest |thickness| written as code 39 (on both tagged filers).
inline constexpr double kShapeThicknessTolerance = 1e-10;  // TolLength
// ShapeSetName keeps at most this many characters of the name; names are looked up in a buffer of
// kShapeNameBufferSize bytes.
inline constexpr std::size_t kShapeNameMaxLength = 249;
inline constexpr std::size_t kShapeNameBufferSize = 252;
// Group codes of the tagged record (interchange files: never change).
inline constexpr std::int16_t kShapeCodeName = 2;
inline constexpr std::int16_t kShapeCodePosition = 10;
inline constexpr std::int16_t kShapeCodeSize = 40;
inline constexpr std::int16_t kShapeCodeWidthFactor = 41;
inline constexpr std::int16_t kShapeCodeRotation = 50;
inline constexpr std::int16_t kShapeCodeOblique = 51;
inline constexpr std::int16_t kShapeCodeNumber = 70;
// Messages of the tagged read (data/messages/0714_shape_entities.txt).
inline constexpr int kShapeMessageGroup = 714;
inline constexpr int kShapeMsgNameUnknown = 1;  // with the shape's name

// ---- Shape-font services ------------------------------------------------------------------------------

// Loads the fonts (main and big font) of the text style of that legacy index: above 0 when loaded, else 0
// or less. The loaded style's font then answers the two queries below.
using TextStyleFontsLoadHook = int (*)(int styleIndex);
// The name of shape number n of the loaded font into buffer (size bytes, terminated): 1 when found, else 0.
using ShapeNameLookupHook = int (*)(int shapeNumber, char* buffer, std::size_t size);
// The first and last shape numbers of the loaded font.
using ShapeFontRangeHook = void (*)(int* outFirst, int* outLast);
struct ShapeFontServices {
    TextStyleFontsLoadHook fontsLoad = nullptr;
    ShapeNameLookupHook nameLookup = nullptr;
    ShapeFontRangeHook range = nullptr;
};
// Installs the services (app/ and display/ at start-up) and answers the previous ones.
ShapeFontServices ShapeFontServicesSet(const ShapeFontServices& services);
// The installed services: without a hook no font loads (0), no name is found (0) and the range is empty
// (first 1, last 0).
int TextStyleFontsLoad(int styleIndex);
int ShapeNameLookup(int shapeNumber, char* buffer, std::size_t size);
// The reverse look-up in the loaded font: the number (1 or more) of the shape whose name equals name byte
// for byte, searched from max(first, 1) to last of ShapeFontRange; 0 when none (an empty name never
// matches).
int ShapeNumberLookup(const char* name);
void ShapeFontRange(int* outFirst, int* outLast);
// Searches every shape-file style of the current drawing for the shape of that name (upper case, compared
// as given): its number and the style's id → 0, or 128 when no loaded font holds it (the SHAPE command).
int ShapeFindByName(const char* name, std::int16_t* outNumber, ObjectId* outStyle);

// ---- EntityShapeImpl ----------------------------------------------------------------------------------

class EntityShapeImpl : public EntityImpl {
public:
    explicit EntityShapeImpl(ApiObject* publicObject);
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    ClassDescriptor* ClassDesc() const override;

    // The shape operations, in their table order.
    virtual Point3 ShapeGetPosition();
    virtual int ShapeSetPosition(const Point3& position);
    virtual double ShapeGetSize();
    virtual int ShapeSetSize(double size);
    // A MemAlloc copy of the shape's name (the caller frees it), or null: for an entity of another
    // database than the current drawing, without a style, or when the style's font holds no name for the
    // number. Failures to open or close the style are fatal reports.
    virtual char* ShapeGetName();
    // Finds the name (upper-cased, at most 249 characters) among the shapes of every shape-file style of
    // the drawing and takes that shape's number and style: 0; 35 for an entity of another database than
    // the current drawing; 128 when no shape-file style holds the name. A style whose fonts do not load is
    // passed over; table, iterator and record failures are fatal reports.
    virtual int ShapeSetName(const char* name);
    virtual double ShapeGetRotation();
    virtual int ShapeSetRotation(double rotation);
    virtual double ShapeGetWidthFactor();
    virtual int ShapeSetWidthFactor(double widthFactor);
    virtual double ShapeGetOblique();
    virtual int ShapeSetOblique(double oblique);
    virtual double ShapeGetThickness();
    virtual int ShapeSetThickness(double thickness);
    virtual Vector3 ShapeGetNormal();
    virtual int ShapeSetNormal(const Vector3& normal);
    // The transform: position, rotation, normal and thickness through the plane map, the size by the
    // in-plane factor; a mirror turns the shape's plane over (a shape has no mirrored form). 3 (nothing
    // changes) when the matrix is not a similarity in the shape's plane.
    int TransformBy(const Matrix44& matrix) override;

    // The box of the four corners position, + A, + A + B, + B (A = width factor along the rotation, not
    // scaled by the size; B = size across it) in world coordinates, grown along normal x thickness.
    int GetExtents(Point3* outPair) override;
    // Filing: the entity header, position, size, rotation, width factor, oblique, thickness, the shape
    // number, the style id and the normal.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // 100 marker, 39, 10, 40, then 2 (the name) or 70 (the number), 50, 41, 51, 210. A failure to open the
    // style is answered before 2/70.
    int WriteGroupCodes(FilerStub* filer) override;
    // The tagged form back: each value the writer leaves out takes its default (thickness 0, rotation 0,
    // width factor 1, oblique 0, normal +z). A name (2) is looked up as written among the shape-file
    // styles of the current drawing and gives the number and style; a name no loaded font holds fails
    // with (714, 1) naming it. A number (70) without a name is kept with no style.
    int ReadGroupCodes(FilerStub* filer) override;

    // Field access without checks.
    std::int16_t ShapeNumberField() const { return shapeNumber_; }
    ObjectId StyleIdField() const { return styleId_; }
    void SetShapeNumberField(std::int16_t number) { shapeNumber_ = number; }
    void SetStyleIdField(ObjectId id) { styleId_ = id; }

private:
    // The shape's name from the open style's font into buffer: 1 when found.
    int NameFromStyle(ApiObject* style, char* buffer);

    Point3 position_;
    double size_ = 0.0;
    double rotation_ = 0.0;
    double widthFactor_ = 0.0;
    double oblique_ = 0.0;
    std::int16_t shapeNumber_ = 0;
    ObjectId styleId_ = kNullObjectId;
    Vector3 normal_{0.0, 0.0, 1.0};
    double thickness_ = 0.0;
};
template <>
struct ClassTraits<EntityShapeImpl> {
    static ClassDescriptor* Desc() { return EntityShapeImplClassDesc(); }
};

// The maker of ApiShape's implementation (MemAllocTracked storage); null when memory runs out.
DbObjectImpl* EntityShapeImplCreate(ApiObject* object);

}  // namespace drafter
