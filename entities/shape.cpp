// The shape entity.
#include "entities/shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "database/core/api_object.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "entities/geometry_helpers.h"
#include "entities/tagged_read.h"
#include "foundation/char_class.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/tolerance.h"

namespace drafter {

namespace entity_shape_detail {

// The hooks are shared by the whole program, and the font and name lookups below go through them.
// Each caller tests its hook first, and an empty one gives the answer for nothing loaded or
// nothing found.
ShapeFontServices g_fontServices;

// Does not return, so code after a failed test can use the table, iterator or style without
// testing it again.
[[noreturn]] void ShapeFatal(int line, int code) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(code));
}

// The text-style record of an open record object, or null for a record of another kind.
TextStyleRecordImpl* TextStyleOf(ApiObject* record) {
    TableRecordImpl* impl = TableRecordImplOf(record);
    // The kind has to be tested before the cast, because static_cast does no check of its own.
    if (!impl || impl->Kind() != kRecordKindTextStyle) return nullptr;
    return static_cast<TextStyleRecordImpl*>(impl);
}

// Loads the fonts of an open style record: above 0 when they loaded.
int LoadStyleFonts(ApiObject* record) {
    TableRecordImpl* impl = TableRecordImplOf(record);
    if (!impl) return 0;
    // The font loader knows a style by its index in the table, not by its record, so the index is
    // taken from the implementation.
    return TextStyleFontsLoad(TableRecordIndex(impl));
}

// For objects that were opened here: a close that fails is fatal, reported with the caller's line.
void CloseOrFatal(ApiObject* object, int line) {
    if (const int status = ObjectClose(object); status != kStatusOk) ShapeFatal(line, status);
}

}  // namespace entity_shape_detail

// ---- Shape-font services ------------------------------------------------------------------------------

ShapeFontServices ShapeFontServicesSet(const ShapeFontServices& services) {
    // The whole set is replaced, so a caller that changes one hook must pass the others along. The
    // returned set lets it put the old hooks back.
    const ShapeFontServices previous = entity_shape_detail::g_fontServices;
    entity_shape_detail::g_fontServices = services;
    return previous;
}

// Callers take only an answer above 0 as loaded, so 0 without a hook and a negative answer both
// count as fonts that did not load.
int TextStyleFontsLoad(int styleIndex) {
    const auto hook = entity_shape_detail::g_fontServices.fontsLoad;
    return hook ? hook(styleIndex) : 0;
}

int ShapeNameLookup(int shapeNumber, char* buffer, std::size_t size) {
    const auto hook = entity_shape_detail::g_fontServices.nameLookup;
    // Emptied before the hook runs, so the buffer holds a proper string even without a hook. With
    // size 0 the buffer is not touched here.
    if (size > 0) buffer[0] = '\0';
    return hook ? hook(shapeNumber, buffer, size) : 0;
}

void ShapeFontRange(int* outFirst, int* outLast) {
    *outFirst = 1;
    *outLast = 0;
    // Without a hook the range stays 1 to 0, which is empty, and the loop in ShapeNumberLookup
    // makes no pass.
    if (const auto hook = entity_shape_detail::g_fontServices.range) hook(outFirst, outLast);
}

// Turns a name into its number by trying the numbers of the loaded range one by one. The answer 0
// means not found, for a null or empty name too.
int ShapeNumberLookup(const char* name) {
    if (!name || name[0] == '\0') return 0;
    int first = 1;
    int last = 0;
    ShapeFontRange(&first, &last);
    char shapeName[kShapeNameBufferSize];
    // Starts at 1 at the lowest, because 0 is the answer for not found: a range of 0 to 5 tries 1
    // to 5.
    for (int i = std::max(first, 1); i <= last; ++i) {
        if (!ShapeNameLookup(i, shapeName, sizeof shapeName) || shapeName[0] == '\0') continue;
        // The comparison is exact, so upper and lower case differ, and the lowest number wins when
        // two shapes share a name. ShapeSetName therefore passes its name in upper case.
        if (std::strcmp(shapeName, name) == 0) return i;
    }
    return 0;
}

// ---- EntityShapeImpl ----------------------------------------------------------------------------------

EntityShapeImpl::EntityShapeImpl(ApiObject* publicObject) : EntityImpl(publicObject) {}

ClassDescriptor* EntityShapeImpl::ClassDesc() const {
    return EntityShapeImplClassDesc();
}

// The position is held in the object coordinates that belong to the normal; GetExtents turns it
// into world coordinates.
Point3 EntityShapeImpl::ShapeGetPosition() {
    EntityCheckOpen(this);
    return position_;
}

int EntityShapeImpl::ShapeSetPosition(const Point3& position) {
    AssertWriteWhole();
    // Taken as object coordinates of the current normal; no conversion from world is made here.
    position_ = position;
    return kStatusOk;
}

double EntityShapeImpl::ShapeGetSize() {
    EntityCheckOpen(this);
    return size_;
}

int EntityShapeImpl::ShapeSetSize(double size) {
    AssertWriteWhole();
    // Stored as given, with no range test: zero and negative sizes are accepted.
    size_ = size;
    return kStatusOk;
}

// The style must already be open, and the caller closes it. The buffer must hold
// kShapeNameBufferSize bytes. The answer is non-zero only when the fonts load and the shape number
// has a name that is not empty.
int EntityShapeImpl::NameFromStyle(ApiObject* style, char* buffer) {
    buffer[0] = '\0';
    // The name lookup is given a number but no style, so the fonts of this style have to be loaded
    // just before it.
    if (entity_shape_detail::LoadStyleFonts(style) <= 0) return 0;
    return ShapeNameLookup(shapeNumber_, buffer, kShapeNameBufferSize) && buffer[0] != '\0';
}

// Returns a copy from MemAlloc, which passes to the caller. The answer is null for a shape outside
// the current database, without a style or without a name, so a caller must test it.
char* EntityShapeImpl::ShapeGetName() {
    EntityCheckOpen(this);
    // The style index handed to the font loader does not say which database it belongs to, so only
    // shapes of the current one are looked up.
    if (Database() != CurrentDatabaseWrapper()) return nullptr;
    // A shape that never had a style has no name (rather than a failed open of the null id).
    if (styleId_ == kNullObjectId) return nullptr;
    ApiObject* style = nullptr;
    if (const int status = ObjectOpen(&style, styleId_, kOpenForRead, 0); status != kStatusOk) {
        entity_shape_detail::ShapeFatal(__LINE__, status);
    }
    char buffer[kShapeNameBufferSize];
    char* copy = nullptr;
    if (NameFromStyle(style, buffer)) {
        // Counts the terminating zero: a name of three letters takes four bytes.
        const std::size_t n = std::strlen(buffer) + 1;
        copy = static_cast<char*>(MemAlloc(n));
        if (!copy) entity_shape_detail::ShapeFatal(__LINE__, kStatusOutOfMemory);
        std::memcpy(copy, buffer, n);
    }
    // Reached with or without a name, so the style opened above is closed before the return. The
    // name was copied out of the local buffer first.
    entity_shape_detail::CloseOrFatal(style, __LINE__);
    return copy;
}

namespace entity_shape_detail {

// Searches every shape-file style of the database for the shape of the name (compared as given): the
// number and the style's id → 0, or 128 when no loaded font holds it. A style whose fonts do not load is
// passed over (the font files come from outside); table, iterator and record failures are fatal.
int FindShapeByName(ApiDatabase* database, const char* name, std::int16_t* outNumber, ObjectId* outStyle) {
    ApiTextStyleTable* table = nullptr;
    if (const int status = ApiDatabaseGetTextStyleTable(database, &table, kOpenForRead);
        status != kStatusOk) {
        ShapeFatal(__LINE__, status);
    }
    SymbolTableImpl* tableImpl = SymbolTableImplOf(table);
    // A table without an implementation cannot be searched and is treated as a fatal failure, not
    // as a name that was not found.
    if (!tableImpl) ShapeFatal(__LINE__, kStatusFailed);
    int iteratorStatus = kStatusOk;
    SymbolTableIteratorImpl* it = tableImpl->TableNewIteratorImpl(&iteratorStatus, 1, 1);
    if (!it) ShapeFatal(__LINE__, iteratorStatus);

    // Doubles as the loop condition: it turns to kStatusOk at the first hit, which ends the
    // search, so the first matching style in table order wins.
    int result = kStatusIdNotInTable;
    // The step also runs after a continue, so a record that is passed over cannot hold up the
    // loop.
    for (; !it->Done() && result != kStatusOk; it->Step(1, 1)) {
        ApiTableRecord* record = nullptr;
        const int status = it->GetRecord(kOpenForRead, &record, 0);
        if (status != kStatusOk) {
            // A record being changed elsewhere is passed over.
            if (status == kStatusErased || status == kStatusOpenForWrite || status == kStatusOpenForUndo) {
                // With the two busy statuses a record may still be handed back, and it is closed
                // before moving on. An erased one is not closed here.
                if (record && status != kStatusErased) CloseOrFatal(record, __LINE__);
                continue;
            }
            ShapeFatal(__LINE__, status);
        }
        TextStyleRecordImpl* style = TextStyleOf(record);
        // The font load stands last, so it is tried only for text-style records whose first flag
        // is set. The number lookup below then works on the fonts just loaded.
        if (style && style->flags[0] != 0 && LoadStyleFonts(record) > 0) {
            if (const int number = ShapeNumberLookup(name); number > 0) {
                *outNumber = static_cast<std::int16_t>(number);
                // The number and the style id are written only on a hit. A search that fails
                // leaves both outputs as they were, which ShapeSetName relies on.
                DbObjectGetId(record, outStyle);
                result = kStatusOk;
            }
        }
        // Each record is closed before the iterator steps on, whether it held the shape or not.
        CloseOrFatal(record, __LINE__);
    }
    // The iterator goes before the table it walks is closed.
    delete it;
    CloseOrFatal(table, __LINE__);
    return result;
}

}  // namespace entity_shape_detail

int ShapeFindByName(const char* name, std::int16_t* outNumber, ObjectId* outStyle) {
    ApiDatabase* database = CurrentDatabaseWrapper();
    // A missing database and a null or empty name get the same answer as a name that no font
    // holds, without opening the table.
    if (!database || !name || !*name) return kStatusIdNotInTable;
    return entity_shape_detail::FindShapeByName(database, name, outNumber, outStyle);
}

// Sets the number and the style together from a name. A shape whose database is null or is not the
// current one is refused before any search.
int EntityShapeImpl::ShapeSetName(const char* name) {
    AssertWriteWhole();
    ApiDatabase* database = Database();
    if (database != CurrentDatabaseWrapper() || !database) return kStatusOtherDatabase;
    char wanted[kShapeNameMaxLength + 1];
    // A longer name is cut to kShapeNameMaxLength characters; the extra byte of the buffer is for
    // the terminating zero.
    StrCopyBounded(wanted, name, kShapeNameMaxLength);
    // Needed because ShapeNumberLookup compares exactly: "box" is searched for as "BOX".
    StrUpperInPlace(wanted);
    // The fields themselves are the outputs. They change only on a hit, so an unknown name leaves
    // the shape with its old number and style.
    return entity_shape_detail::FindShapeByName(database, wanted, &shapeNumber_, &styleId_);
}

// In radians, as GetExtents hands it straight to the cosine and sine.
double EntityShapeImpl::ShapeGetRotation() {
    EntityCheckOpen(this);
    return rotation_;
}

int EntityShapeImpl::ShapeSetRotation(double rotation) {
    AssertWriteWhole();
    // Not reduced to one turn: 7.0 stays 7.0.
    rotation_ = rotation;
    return kStatusOk;
}

double EntityShapeImpl::ShapeGetWidthFactor() {
    EntityCheckOpen(this);
    return widthFactor_;
}

int EntityShapeImpl::ShapeSetWidthFactor(double widthFactor) {
    AssertWriteWhole();
    // Kept apart from the size. The value 1.0 is the default that the group codes may leave out.
    widthFactor_ = widthFactor;
    return kStatusOk;
}

double EntityShapeImpl::ShapeGetOblique() {
    EntityCheckOpen(this);
    return oblique_;
}

int EntityShapeImpl::ShapeSetOblique(double oblique) {
    AssertWriteWhole();
    // The value 0 is the default that the group codes may leave out.
    oblique_ = oblique;
    return kStatusOk;
}

double EntityShapeImpl::ShapeGetThickness() {
    EntityCheckOpen(this);
    return thickness_;
}

int EntityShapeImpl::ShapeSetThickness(double thickness) {
    AssertWriteWhole();
    // The sign counts: a negative thickness extrudes against the normal.
    thickness_ = thickness;
    return kStatusOk;
}

Vector3 EntityShapeImpl::ShapeGetNormal() {
    EntityCheckOpen(this);
    return normal_;
}

int EntityShapeImpl::ShapeSetNormal(const Vector3& normal) {
    AssertWriteWhole();
    // Stored without normalising. GetExtents multiplies it by the thickness, so the extrusion is
    // as long as the thickness only for a unit normal. The position is not converted to the new
    // plane.
    normal_ = normal;
    return kStatusOk;
}

// Boxes the four corners of a rectangle standing at the position, then widens the box by the
// extrusion. With position (1, 2, 0), size 3, width factor 0.5, rotation 0 and normal (0, 0, 1)
// the box runs from (1, 2, 0) to (1.5, 5, 0); a thickness of 2 raises the upper end to (1.5, 5,
// 2).
int EntityShapeImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    const double r = rotation_;
    // The width vector is the width factor alone, not scaled by the size.
    const Vector3 a(widthFactor_ * std::cos(r), widthFactor_ * std::sin(r), 0.0);
    // The height vector, a quarter turn ahead of the width vector and as long as the size.
    const Vector3 b(size_ * std::cos(r + QuarterTurn), size_ * std::sin(r + QuarterTurn), 0.0);
    Point3 corners[4] = {position_, Point3Add(position_, a), Point3Add(Point3Add(position_, a), b),
                         Point3Add(position_, b)};
    // The corners go to world before they are boxed, because a box taken in object coordinates and
    // then turned would no longer lie along the world axes.
    for (Point3& corner : corners) EntityObjectToWorld(normal_, &corner);
    // Both ends start at a real corner, so no artificial start value can end up in the box.
    outPair[0] = corners[0];
    outPair[1] = corners[0];
    for (int i = 1; i < 4; ++i) EntityBoxGrow(corners[i], outPair);
    if (thickness_ != 0.0) {
        const Vector3 e = Vector3Scaled(normal_, thickness_);
        // Moving the two ends is enough, since the box of the moved corners is the moved box. Both
        // are computed before the box grows, because growing changes outPair.
        const Point3 low = Point3Add(outPair[0], e);
        const Point3 high = Point3Add(outPair[1], e);
        EntityBoxGrow(low, outPair);
        // Growing by both ends serves either sign of the thickness: a positive one along z raises
        // the upper end, a negative one lowers the lower end.
        EntityBoxGrow(high, outPair);
    }
    return kStatusOk;
}

// The fields carry no marks of their own, so their order and types must match WriteBinary exactly.
// A change in one needs the same change in the other.
int EntityShapeImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    filer->ReadPoint3(&position_);
    filer->ReadDouble(&size_);
    filer->ReadDouble(&rotation_);
    filer->ReadDouble(&widthFactor_);
    filer->ReadDouble(&oblique_);
    filer->ReadDouble(&thickness_);
    filer->ReadInt16(&shapeNumber_);
    filer->ReadHardPointerId(&styleId_);
    Point3 normal(normal_.x, normal_.y, normal_.z);
    // The normal travels as a point, so it is read into a local one and taken over only when that
    // read succeeds.
    if (filer->ReadPoint3(&normal) == kStatusOk) normal_ = Vector3(normal.x, normal.y, normal.z);
    return filer->Status();
}

// Writes the number and the style id as they stand, with no font lookup, in the order ReadBinary
// expects.
int EntityShapeImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    filer->WritePoint3(position_);
    filer->WriteDouble(size_);
    filer->WriteDouble(rotation_);
    filer->WriteDouble(widthFactor_);
    filer->WriteDouble(oblique_);
    filer->WriteDouble(thickness_);
    filer->WriteInt16(shapeNumber_);
    filer->WriteHardPointerId(styleId_);
    filer->WritePoint3(Point3(normal_.x, normal_.y, normal_.z));
    return filer->Status();
}

int EntityShapeImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kShapeSubclassMarker);
    // A thickness below the tolerance is left out on either kind of filer, and the reader then
    // takes 0. The optional values further down are left out only when the filer is not the
    // variant one.
    if (std::fabs(thickness_) >= kShapeThicknessTolerance)
        filer->WriteGroupReal(kGroupCodeThickness, thickness_, -1);
    const Point3 position = ShapeGetPosition();
    filer->WriteGroupPoint(kShapeCodePosition, position.Data(), -1);
    filer->WriteGroupReal(kShapeCodeSize, size_, -1);
    ApiObject* style = nullptr;
    // The style is opened even if the number is written in the end. A failure here is returned to
    // the caller and is not fatal, unlike in ShapeGetName.
    if (const int status = ObjectOpen(&style, styleId_, kOpenForRead, 0); status != kStatusOk) return status;
    char name[kShapeNameBufferSize];
    // The name is preferred because ReadGroupCodes can find both the number and the style from it.
    // The number is written for a shape of another database or one whose name cannot be had.
    if (Database() == CurrentDatabaseWrapper() && NameFromStyle(style, name)) {
        filer->WriteGroupText(kShapeCodeName, name);
    } else {
        filer->WriteGroupInt16(kShapeCodeNumber, shapeNumber_);
    }
    entity_shape_detail::CloseOrFatal(style, __LINE__);
    // -0 compares equal to 0: either zero writes nothing on the exchange filer.
    if (variant || rotation_ != 0.0) filer->WriteGroupReal(kShapeCodeRotation, rotation_, -1);
    // The value left out here must equal the default that ReadGroupCodes sets, 1.0 for this
    // factor, or a file would read back differently.
    if (variant || widthFactor_ != 1.0) filer->WriteGroupReal(kShapeCodeWidthFactor, widthFactor_, -1);
    if (variant || oblique_ != 0.0) filer->WriteGroupReal(kShapeCodeOblique, oblique_, -1);
    if (variant || Vector3Differs(normal_, kEntityDefaultNormal)) {
        filer->WriteGroupPoint(kGroupCodeNormal, normal_.Data(), -1);
    }
    return filer->Status();
}

int EntityShapeImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    // What the writer leaves out is the default.
    thickness_ = 0.0;
    rotation_ = 0.0;
    widthFactor_ = 1.0;
    oblique_ = 0.0;
    normal_ = kEntityDefaultNormal;
    char name[kShapeNameBufferSize];
    name[0] = '\0';
    bool named = false;
    // The items are told apart by code, so their order does not matter. Position and size have no
    // default above and keep their old values when their groups are missing.
    const int status = TaggedSubsectionRead(filer, kShapeSubclassMarker, [&](const TypedValue& item) {
        switch (item.code) {
            case kGroupCodeThickness:
                thickness_ = item.value.real;
                break;
            case kShapeCodePosition:
                position_ = TaggedPoint(item);
                break;
            case kShapeCodeSize:
                size_ = item.value.real;
                break;
            case kShapeCodeName:
                // A missing text becomes an empty name, which still counts as named and is
                // reported as unknown below.
                StrCopyBounded(name, item.value.text ? item.value.text : "", sizeof name - 1);
                named = true;
                break;
            case kShapeCodeNumber:
                // Holds only when no name is read; otherwise the number found by the name replaces
                // it after the loop, whichever came first.
                shapeNumber_ = item.value.int16;
                break;
            case kShapeCodeRotation:
                rotation_ = item.value.real;
                break;
            case kShapeCodeWidthFactor:
                widthFactor_ = item.value.real;
                break;
            case kShapeCodeOblique:
                oblique_ = item.value.real;
                break;
            case kGroupCodeNormal:
                normal_ = TaggedVector(item);
                break;
            default:
                break;
        }
    });
    TaggedCapturedThickness(filer, &thickness_);
    if (status != kStatusOk) return status;
    // Without a name there is nothing to search for, and the number read above stands.
    if (!named) return kStatusOk;
    // The name gives the number and the style among the current drawing's shape fonts.
    ApiDatabase* database = CurrentDatabaseWrapper();
    std::int16_t number = 0;
    ObjectId style = kNullObjectId;
    if (name[0] == '\0' || !database ||
        entity_shape_detail::FindShapeByName(database, name, &number, &style) != kStatusOk) {
        // The search wrote into locals, so the shape's number and style are untouched when the
        // name is reported as unknown.
        return filer->Report(kStatusNameNotFound,
                             MsgTextOr(kShapeMessageGroup, kShapeMsgNameUnknown,
                                       "Shape %s is in no loaded shape font: the shape is left out."),
                             name);
    }
    shapeNumber_ = number;
    styleId_ = style;
    return kStatusOk;
}

DbObjectImpl* EntityShapeImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityShapeImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

int EntityShapeImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    EntityPlaneMap map;
    // The shape has a single size, so a map that is not similar cannot be stored and is refused.
    // The test comes before the first assignment, so a refused matrix changes no field.
    if (EntityPlaneMapMake(matrix, normal_, &map, 1) != kStatusOk || !map.similar) return kStatusBadArgument;
    position_ = EntityPlaneMapPoint(map, position_);
    rotation_ = EntityPlaneMapAngle(map, rotation_);
    // One factor serves the whole shape: a scale of 2 turns size 3 into 6. The thickness runs
    // along the normal and has its own factor.
    size_ *= map.scale;
    thickness_ *= map.extrusion;
    // The map was made from the old normal. The position and rotation now belong to the new plane,
    // so the normal must change along with them.
    normal_ = map.normal;
    return kStatusOk;
}

}  // namespace drafter
