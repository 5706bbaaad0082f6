// The bridge between database objects and the command layer's current-entity record.
#include "editing/entity_bridge.h"

#include <initializer_list>
#include <utility>

#include "database/core/api_object.h"
#include "database/tables/block_markers.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_impl.h"
#include "database/core/holders.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "editing/current_entity.h"
#include "editing/legacy_ids.h"
#include "entities/arc.h"
#include "entities/attribute.h"
#include "entities/block_reference.h"
#include "entities/circle.h"
#include "entities/dimension.h"
#include "entities/dimension_kinds.h"
#include "entities/face.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/line.h"
#include "entities/point.h"
#include "entities/polyface_mesh.h"
#include "entities/polyface_record.h"
#include "entities/polygon_mesh.h"
#include "entities/polyline.h"
#include "entities/quad.h"
#include "entities/seq_end.h"
#include "entities/shape.h"
#include "entities/text.h"
#include "entities/vertex.h"
#include "entities/viewport_entity.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace entity_bridge_detail {

// Ends in FatalReport and is declared as not returning, so code after a failed check can rely on
// the call having succeeded. The line passed in is that of the failing call, not of this helper.
[[noreturn]] void BridgeFatal(int line, int status) {
    FatalReport("%s(%d): %s", "entity_bridge.cpp", line, StatusText(status));
}

// Made reset (keys -1), so that no key matches before a first conversion.
EntityBridgeCaches MakeCaches();
EntityBridgeCaches g_caches = MakeCaches();

// Record colours are 0..256; the entity base's unset colour never crosses.
constexpr int kRecordColorMax = 256;
// Equal to kRecordColorMax, so the value that replaces an out-of-range entity colour is itself the
// top of the record's range and is accepted again by EntityHeaderFromRecord.
constexpr int kRecordColorByLayer = 256;

// Polyline and vertex flags as the record carries them (the command layer's values: never change).
constexpr std::int16_t kRecordPolyline3d = 0x08;
constexpr std::int16_t kRecordPolylineSplineFit = 0x04;
constexpr std::int16_t kRecordPolylineClosed = 0x01;
constexpr std::int16_t kRecordPolylinePolyFace = 0x40;
// The two curve kinds differ in parity, and Polyline3dFrom relies on that: it tests only the
// lowest bit, so 5 gives fit type 1 and 6 gives fit type 2. Changing either value means changing
// that test as well.
constexpr std::int16_t kRecordCurveQuadratic = 5;
constexpr std::int16_t kRecordCurveCubic = 6;
// Mask of the record's vertex flags that Vertex2dFrom lets through: 0x01, 0x02, 0x08 and 0x10. For
// example, 0x29 in the record is stored as 0x09, because 0x20 is not in the mask.
constexpr std::uint8_t kRecordVertex2dKept = 0x1B;
// Narrower mask for 3-D and mesh vertices: only 0x08 and 0x10 pass. It strips the 0x20 or 0x40
// that Vertex3dTo and MeshVertexTo add on the way out, so these marks do not end up in the
// object's own flags.
constexpr std::uint8_t kRecordVertexPointKept = 0x18;
constexpr std::int16_t kRecordVertex3d = 0x20;
constexpr std::int16_t kRecordVertexMesh = 0x40;
constexpr std::int16_t kRecordVertexFaceMesh = 0xC0;
constexpr std::int16_t kRecordVertexFaceRecord = 0x80;
// Dimension flags of the record: the kind in the low 4 bits, 0x20 for bit 1 of the class's flag byte,
// 0x40 for an ordinate dimension along x, 0x80 when bit 0 of the flag byte is clear.
constexpr std::int16_t kRecordDimKindMask = 0x0F;
constexpr std::int16_t kRecordDimBit1 = 0x20;
constexpr std::int16_t kRecordDimOrdinateX = 0x40;
constexpr std::int16_t kRecordDimBit0Clear = 0x80;

// The single shared record that the conversions below read and write. Nothing is passed between
// them explicitly, so the order in which levels fill it matters: a later step overwrites what an
// earlier one left.
LegacyEntityRecord& Rec() {
    return EntityRecord();
}

// ---- Small conversions ----------------------------------------------------------------------------------

void NormalToRecord(const Vector3& normal) {
    Rec().Normal[0] = normal.x;
    Rec().Normal[1] = normal.y;
    Rec().Normal[2] = normal.z;
}
Vector3 NormalFromRecord() {
    return Vector3{Rec().Normal[0], Rec().Normal[1], Rec().Normal[2]};
}
// A point of the record whose z is the record's elevation.
Point3 AtElevation(const Point3& p) {
    // Replaces the point's own z, so for classes whose fill goes through here an edit of the z in
    // the record has no effect; Elevation is the value that counts. With a point (2, 3, 9) and
    // Elevation 5 the object receives (2, 3, 5).
    return Point3(p.x, p.y, Rec().Elevation);
}
void ScaleToRecord(const Scale3& scale) {
    Rec().Scale[0] = scale.sx;
    Rec().Scale[1] = scale.sy;
    Rec().Scale[2] = scale.sz;
}
Scale3 ScaleFromRecord() {
    return Scale3{Rec().Scale[0], Rec().Scale[1], Rec().Scale[2]};
}
const Point3 kDefaultPoint(kDefaultReal, kDefaultReal, kDefaultReal);

// A MemAlloc text handed over by a getter goes into a record field and is freed.
void TakeText(char* text, char** field) {
    // The text is copied into the field before it is freed, and the caller must not use the
    // pointer afterwards. Only for getters that hand over ownership; TextFields copies the result
    // of TextGetString without freeing it.
    StrDupInto(text, field);
    MemFree(text);
}

ApiDatabase* Current() {
    return CurrentDatabaseWrapper();
}
// A reference that does not resolve (a damaged drawing's record that cannot be read) reads as the
// standard record's index, as the table conversions answer it, and is counted.
int IndexOf(ObjectId id, int kind) {
    // Every caller here narrows the answer to 16 bits for the record. A failed look-up is not
    // fatal, in contrast to the Ok checks: the entity stays readable, but it then names the
    // standard record, and committing the record would store that reference.
    int index = -1;
    if (IndexOfObjectId(&index, id, kind) == kStatusOk) return index;
    LegacyUnresolvedNote();
    return LegacyStandardIndex(kind);
}
ObjectId IdOf(int index, int kind) {
    // Resolves against the current database, whichever database the object being written belongs
    // to. There is no fallback here; callers that must not lose an existing reference go through
    // IdOrKeep.
    ObjectId id = kNullObjectId;
    return *ObjectIdFromIndex(&id, index, kind, Current());
}
// The id of an index of the record for a reference that must not be lost: an index without a record
// (the record's "none") keeps the current id.
ObjectId IdOrKeep(int index, int kind, ObjectId current) {
    // The two space positions of a block are let past the negative test, since they name real
    // block records and not "none". Any other negative index returns the present id at once,
    // without a look-up.
    if (index < 0 && !(kind == kLegacyKindBlock && (index == kBlockPositionModelSpace ||
                                                    index == kBlockPositionPaperSpace)))
        return current;
    const ObjectId id = IdOf(index, kind);
    // Second fallback: an index that is in range but resolves to nothing also keeps the present
    // id, so a block reference or dimension is not left pointing at null.
    return id != kNullObjectId ? id : current;
}

// For steps where failure means an internal error: any status but kStatusOk ends the program. Call
// sites pass __LINE__ so that the report names them.
void Ok(int line, int status) {
    if (status != kStatusOk) BridgeFatal(line, status);
}

// The last step of every class-level fill: the class's code, negated when erased.
void FinishCode(DbObjectImpl* impl, EntityTypeCode code) {
    // Must run after the fields are filled, as it decides how readers see the entity: an erased
    // line gets -1, a live one 1. The markers (block begin, block end, sequence end) set their
    // code directly and so stay positive.
    Rec().TypeCode = static_cast<EntityTypeCode>(DbObjectIsErasedNode(impl) ? -code : code);
}

// ---- Caches ---------------------------------------------------------------------------------------------

void CacheReset(BridgeIndexIdCache* cache) {
    *cache = BridgeIndexIdCache{LegacyTableChangeCount(), {-1, -1}, {nullptr, nullptr}, {kNullObjectId,
                                                                                         kNullObjectId}};
}
// The empty key is an id with all bits set and not null, since null is a separate case that
// BridgeIndexFromId answers before it looks at the cache. The owner stamp is the present table
// change count, which makes the emptied cache valid from now on.
void CacheReset(BridgeIdIndexCache* cache) {
    constexpr auto kNoId = static_cast<ObjectId>(-1);
    *cache = BridgeIdIndexCache{LegacyTableChangeCount(), {-1, -1}, {kNoId, kNoId}};
}

// Each of the four caches is stamped with the table change count read at this moment. The layer
// and linetype caches are separate, and so are the two directions, so a look-up in one never
// pushes out an entry of another.
EntityBridgeCaches MakeCaches() {
    EntityBridgeCaches caches{};
    CacheReset(&caches.LayerIds);
    CacheReset(&caches.LinetypeIds);
    CacheReset(&caches.LayerIndexes);
    CacheReset(&caches.LinetypeIndexes);
    return caches;
}

// ---- Class pairs ----------------------------------------------------------------------------------------

template <typename T>
T* As(DbObjectImpl* impl) {
    // An unchecked downcast. It holds because PairOf picks a conversion by the class descriptor,
    // so the object is of the listed class or derived from it; calling a conversion directly with
    // another class would be undefined behaviour.
    return static_cast<T*>(impl);
}

// Line (1).
void LineTo(DbObjectImpl* impl) {
    auto* e = As<EntityLineImpl>(impl);
    // The header comes first in every fill because it resets Thickness, Elevation and
    // EntitiesFollow. Set before this call, the line's thickness would be lost.
    EntityHeaderToRecord(e);
    Rec().P1 = e->LineGetStart();
    Rec().P2 = e->LineGetEnd();
    Rec().Thickness = e->LineGetThickness();
    NormalToRecord(e->LineGetNormal());
    FinishCode(impl, kTypeCodeLine);
}
void LineFrom(DbObjectImpl* impl) {
    auto* e = As<EntityLineImpl>(impl);
    EntityHeaderFromRecord(e);
    // Both end points are taken as full 3-D points; Elevation plays no part for a line, unlike for
    // circles, text and block references.
    e->LineSetStart(Rec().P1);
    e->LineSetEnd(Rec().P2);
    e->LineSetThickness(Rec().Thickness);
    e->LineSetNormal(NormalFromRecord());
}

// Point (2).
void PointTo(DbObjectImpl* impl) {
    auto* e = As<EntityPointImpl>(impl);
    EntityHeaderToRecord(e);
    Rec().P1 = e->PointGetPosition();
    Rec().Thickness = e->PointGetThickness();
    NormalToRecord(e->PointGetNormal());
    // A point's axis angle has a record field of its own, separate from the Rotation used by text
    // and shapes.
    Rec().PointXAxisAngle = e->PointGetXAxisAngle();
    FinishCode(impl, kTypeCodePoint);
}
void PointFrom(DbObjectImpl* impl) {
    auto* e = As<EntityPointImpl>(impl);
    EntityHeaderFromRecord(e);
    e->PointSetPosition(Rec().P1);
    e->PointSetThickness(Rec().Thickness);
    e->PointSetNormal(NormalFromRecord());
    e->PointSetXAxisAngle(Rec().PointXAxisAngle);
}

// Circle (3) and arc (8): the centre's x and y, its z as the elevation.
void CircleTo(DbObjectImpl* impl) {
    auto* e = As<EntityCircleImpl>(impl);
    EntityHeaderToRecord(e);
    Point3 centre;
    e->CircleGetCenter(&centre);
    Rec().Center.x = centre.x;
    Rec().Center.y = centre.y;
    Rec().Center.z = centre.z;  // the full point too: readers take the centre as a 3-D point
    // Elevation repeats the centre's z, and it is the copy CircleFrom reads back. A command that
    // moves the circle in z has to change Elevation; a change to Center.z alone is dropped.
    Rec().Elevation = centre.z;
    Vector3 normal;
    NormalToRecord(*e->CircleGetNormal(&normal));
    Rec().Radius = e->CircleGetRadius();
    Rec().Thickness = e->CircleGetThickness();
    // A circle has no angles, so both fields are reset; otherwise the record would still show
    // those of an arc read earlier.
    Rec().StartAngle = kDefaultReal;
    Rec().EndAngle = kDefaultReal;
    FinishCode(impl, kTypeCodeCircle);
}
void CircleFrom(DbObjectImpl* impl) {
    auto* e = As<EntityCircleImpl>(impl);
    EntityHeaderFromRecord(e);
    e->CircleSetNormal(NormalFromRecord());
    // The centre's z comes from Elevation, not from Center.z. The angles in the record are ignored
    // for a circle.
    e->CircleSetCenter(AtElevation(Rec().Center));
    e->CircleSetRadius(Rec().Radius);
    e->CircleSetThickness(Rec().Thickness);
}
void ArcTo(DbObjectImpl* impl) {
    auto* e = As<EntityArcImpl>(impl);
    EntityHeaderToRecord(e);
    Point3 centre;
    e->ArcGetCenter(&centre);
    Rec().Center.x = centre.x;
    Rec().Center.y = centre.y;
    Rec().Center.z = centre.z;  // the full point too: readers take the centre as a 3-D point
    Rec().Elevation = centre.z;
    Vector3 normal;
    NormalToRecord(*e->ArcGetNormal(&normal));
    Rec().Radius = e->ArcGetRadius();
    Rec().Thickness = e->ArcGetThickness();
    // Circle and arc fill the same fields and differ only here and in the type code: the arc
    // reports its real angles where CircleTo writes the default.
    Rec().StartAngle = e->ArcGetStartAngle();
    Rec().EndAngle = e->ArcGetEndAngle();
    FinishCode(impl, kTypeCodeArc);
}
void ArcFrom(DbObjectImpl* impl) {
    auto* e = As<EntityArcImpl>(impl);
    EntityHeaderFromRecord(e);
    e->ArcSetNormal(NormalFromRecord());
    e->ArcSetCenter(AtElevation(Rec().Center));
    e->ArcSetRadius(Rec().Radius);
    e->ArcSetThickness(Rec().Thickness);
    e->ArcSetStartAngle(Rec().StartAngle);
    e->ArcSetEndAngle(Rec().EndAngle);
}

// Shape (4).
void ShapeTo(DbObjectImpl* impl) {
    auto* e = As<EntityShapeImpl>(impl);
    EntityHeaderToRecord(e);
    const Point3 position = e->ShapeGetPosition();
    Rec().TextPoint.x = position.x;
    Rec().TextPoint.y = position.y;
    Rec().TextPoint.z = position.z;
    Rec().Elevation = position.z;
    Rec().Thickness = e->ShapeGetThickness();
    // The shape's size travels in TextHeight, and its position, rotation, width factor and oblique
    // angle also share the fields of single-line text. The style is the exception: it has its own
    // ShapeStyleIndex, although it is looked up among the text styles.
    Rec().TextHeight = e->ShapeGetSize();
    Rec().Rotation = e->ShapeGetRotation();
    Rec().WidthFactor = e->ShapeGetWidthFactor();
    Rec().ObliqueAngle = e->ShapeGetOblique();
    Rec().ShapeNumber = e->ShapeNumberField();
    Rec().ShapeStyleIndex = static_cast<std::int16_t>(IndexOf(e->StyleIdField(), kLegacyKindTextStyle));
    NormalToRecord(e->ShapeGetNormal());
    FinishCode(impl, kTypeCodeShape);
}
void ShapeFrom(DbObjectImpl* impl) {
    auto* e = As<EntityShapeImpl>(impl);
    EntityHeaderFromRecord(e);
    e->ShapeSetNormal(NormalFromRecord());
    e->ShapeSetPosition(AtElevation(Rec().TextPoint));
    e->ShapeSetThickness(Rec().Thickness);
    e->ShapeSetSize(Rec().TextHeight);
    e->ShapeSetRotation(Rec().Rotation);
    e->ShapeSetWidthFactor(Rec().WidthFactor);
    e->ShapeSetOblique(Rec().ObliqueAngle);
    e->SetShapeNumberField(Rec().ShapeNumber);
    // The style index is resolved without a fallback to the style the shape already has, so the
    // record must name an existing text style before it is written.
    e->SetStyleIdField(IdOf(Rec().ShapeStyleIndex, kLegacyKindTextStyle));
}

// Single-line text (7), and the attribute (16) and attribute definition (15) on it.
void TextFields(EntityTextImpl* e) {
    // Shared by text, attributes and attribute definitions. It sets no type code, which lets each
    // of the three finish with its own.
    EntityHeaderToRecord(e);
    Point3 p;
    e->TextGetPosition(&p);
    Rec().TextPoint.x = p.x;
    Rec().TextPoint.y = p.y;
    Rec().TextPoint.z = p.z;
    // Elevation is taken from the insertion point, before p is reused for the alignment point.
    // TextFieldsFrom then gives both points this one z, so an alignment point at another height is
    // brought to the height of the insertion point.
    Rec().Elevation = p.z;
    e->TextGetAlignmentPoint(&p);
    Rec().AlignPoint.x = p.x;
    Rec().AlignPoint.y = p.y;
    Rec().AlignPoint.z = p.z;
    NormalToRecord(e->TextGetNormal());
    Rec().Thickness = e->TextGetThickness();
    Rec().WidthFactor = e->TextGetWidthFactor();
    Rec().Rotation = e->TextGetRotation();
    Rec().TextHeight = e->TextGetHeight();
    Rec().ObliqueAngle = e->TextGetOblique();
    StrDupInto(e->TextGetString(), &Rec().TextString);
    const ObjectId style = e->TextGetStyleId();
    // A text without a style reads as index 0 and is not passed to IndexOf, so it is not counted
    // as an unresolved reference.
    Rec().TextStyleIndex =
        static_cast<std::int16_t>(style == kNullObjectId ? 0 : IndexOf(style, kLegacyKindTextStyle));
    // The two mirror states are packed into one flag word built from nothing, so bits left by an
    // earlier entity do not survive. TextFieldsFrom unpacks the same two bits and ignores any
    // others.
    Rec().TextGenFlags = static_cast<std::int16_t>((e->TextIsMirroredX() ? kTextMirroredX : 0) |
                                                   (e->TextIsMirroredY() ? kTextMirroredY : 0));
    Rec().HorizontalAlign = e->TextGetHorizontalMode();
    Rec().VerticalAlign = e->TextGetVerticalMode();
}
void TextFieldsFrom(EntityTextImpl* e) {
    EntityHeaderFromRecord(e);
    e->TextSetHorizontalMode(Rec().HorizontalAlign);
    e->TextSetVerticalMode(Rec().VerticalAlign);
    e->TextSetNormal(NormalFromRecord());
    e->TextSetPosition(AtElevation(Rec().TextPoint));
    e->TextSetAlignmentPoint(AtElevation(Rec().AlignPoint));
    e->TextSetThickness(Rec().Thickness);
    e->TextSetWidthFactor(Rec().WidthFactor);
    e->TextSetRotation(Rec().Rotation);
    e->TextSetHeight(Rec().TextHeight);
    e->TextSetOblique(Rec().ObliqueAngle);
    e->TextSetString(Rec().TextString);
    // As with shapes, the index must name an existing text style: the result is stored as it
    // comes, without falling back to the present style.
    e->TextSetStyleId(IdOf(Rec().TextStyleIndex, kLegacyKindTextStyle));
    e->TextSetMirroredX(Rec().TextGenFlags & kTextMirroredX ? 1 : 0);
    e->TextSetMirroredY(Rec().TextGenFlags & kTextMirroredY ? 1 : 0);
}
void TextTo(DbObjectImpl* impl) {
    TextFields(As<EntityTextImpl>(impl));
    FinishCode(impl, kTypeCodeText);
}
void TextFrom(DbObjectImpl* impl) {
    TextFieldsFrom(As<EntityTextImpl>(impl));
}
void AttributeFields(EntityAttributeImpl* e) {
    TextFields(e);
    // The tag getter hands over an allocated string, so TakeText is used to free it after copying.
    TakeText(e->AttributeGetTag(), &Rec().TagString);
    Rec().FieldLength = static_cast<std::int16_t>(e->AttributeGetFieldLength());
    // Reading copies the whole flag field, but AttributeFieldsFrom writes back only the invisible,
    // constant, verifiable and preset states. Other bits a command sets in AttributeFlags do not
    // reach the object.
    Rec().AttributeFlags = e->FlagsField();
}
void AttributeFieldsFrom(EntityAttributeImpl* e) {
    TextFieldsFrom(e);
    e->AttributeSetTag(Rec().TagString);
    e->AttributeSetFieldLength(static_cast<std::uint16_t>(Rec().FieldLength));
    const int flags = Rec().AttributeFlags;
    e->AttributeSetInvisible(flags & kAttributeInvisible ? 1 : 0);
    e->AttributeSetConstant(flags & kAttributeConstant ? 1 : 0);
    e->AttributeSetVerifiable(flags & kAttributeVerifiable ? 1 : 0);
    e->AttributeSetPreset(flags & kAttributePreset ? 1 : 0);
}
void AttributeTo(DbObjectImpl* impl) {
    AttributeFields(As<EntityAttributeImpl>(impl));
    FinishCode(impl, kTypeCodeAttribute);
}
void AttributeFrom(DbObjectImpl* impl) {
    AttributeFieldsFrom(As<EntityAttributeImpl>(impl));
}
void AttributeDefTo(DbObjectImpl* impl) {
    auto* e = As<EntityAttributeDefImpl>(impl);
    AttributeFields(e);
    // The prompt is the only thing a definition adds to an attribute. It is filled after
    // AttributeFields and, like the tag, is freed once copied.
    TakeText(e->AttributeDefGetPrompt(), &Rec().PromptString);
    FinishCode(impl, kTypeCodeAttributeDef);
}
void AttributeDefFrom(DbObjectImpl* impl) {
    auto* e = As<EntityAttributeDefImpl>(impl);
    AttributeFieldsFrom(e);
    e->AttributeDefSetPrompt(Rec().PromptString);
}

// Trace (9) and solid (11): the corners' x and y, one elevation.
Point3* CornerField(int i) {
    // Maps corner numbers 0 to 3 to P1 to P4. The index is not checked, so callers must stay
    // within that range, as the loops for quads and faces do.
    Point3* corners[] = {&Rec().P1, &Rec().P2, &Rec().P3, &Rec().P4};
    return corners[i];
}
void QuadFields(EntityQuadImpl* e) {
    EntityHeaderToRecord(e);
    for (std::uint16_t i = 0; i < 4; ++i) {
        Point3 corner;
        e->QuadGetCorner(i, &corner);
        CornerField(i)->x = corner.x;
        CornerField(i)->y = corner.y;
        CornerField(i)->z = corner.z;
        // Assigned on each pass, so the last corner's z remains. With corner heights 1, 1, 1 and 4
        // the record's Elevation is 4, and QuadFrom would then put all four corners at 4.
        Rec().Elevation = corner.z;
    }
    Rec().Thickness = e->QuadGetThickness();
    NormalToRecord(e->QuadGetNormal());
}
void TraceTo(DbObjectImpl* impl) {
    QuadFields(As<EntityQuadImpl>(impl));
    FinishCode(impl, kTypeCodeTrace);
}
void SolidTo(DbObjectImpl* impl) {
    QuadFields(As<EntityQuadImpl>(impl));
    FinishCode(impl, kTypeCodeSolid);
}
void QuadFrom(DbObjectImpl* impl) {
    auto* e = As<EntityQuadImpl>(impl);
    EntityHeaderFromRecord(e);
    e->QuadSetNormal(NormalFromRecord());
    // The z values stored in P1 to P4 are not used here; the single Elevation flattens the quad
    // into one plane.
    for (std::uint16_t i = 0; i < 4; ++i) e->QuadSetCorner(i, AtElevation(*CornerField(i)));
    e->QuadSetThickness(Rec().Thickness);
}

// Three-dimensional face (22): four world corners and the invisible edges.
void FaceTo(DbObjectImpl* impl) {
    auto* e = As<EntityFaceImpl>(impl);
    EntityHeaderToRecord(e);
    std::int16_t edges = 0;
    for (std::uint16_t i = 0; i < 4; ++i) {
        // Each corner is read straight into the record as a full 3-D point, since a face need not
        // be flat and has no common elevation.
        e->FaceGetCorner(i, CornerField(i));
        int invisible = 0;
        e->FaceIsEdgeInvisible(i, &invisible);
        // Bit i stands for edge i, and the result is carried in CurveKind, which polylines use for
        // their curve type. With edges 0 and 2 invisible the value is 1 | 4 = 5; FaceFrom shifts
        // and masks the same bits back.
        if (invisible) edges = static_cast<std::int16_t>(edges | (1 << i));
    }
    Rec().CurveKind = edges;
    FinishCode(impl, kTypeCodeFace);
}
void FaceFrom(DbObjectImpl* impl) {
    auto* e = As<EntityFaceImpl>(impl);
    EntityHeaderFromRecord(e);
    for (std::uint16_t i = 0; i < 4; ++i) {
        e->FaceSetCorner(i, *CornerField(i));
        e->FaceSetEdgeInvisible(i, (Rec().CurveKind >> i) & 1);
    }
}

// Block begin (12): the block record that owns the marker gives base point, name and text. The record is
// opened for read here when it is not open already.
ApiObject* OwningBlockRecord(EntityBlockBeginImpl* marker, int mode, bool* openedHere) {
    *openedHere = false;
    // A record that is already open is used as it stands and the requested mode is not applied to
    // it, so for a write the existing open has to permit writing. openedHere tells the caller
    // whether it must close the record: closing one that was open before would take it away from
    // whoever holds it.
    ApiObject* owner = BlockMarkerOwnerObject(marker);
    if (!owner) return nullptr;
    if (DbObjectIsOpen(owner)) return owner;
    ObjectId id = kNullObjectId;
    DbObjectGetId(owner, &id);
    ApiObject* opened = nullptr;
    Ok(__LINE__, ObjectOpen(&opened, id, mode, 0));
    *openedHere = true;
    return opened;
}
void BlockBeginTo(DbObjectImpl* impl) {
    auto* e = As<EntityBlockBeginImpl>(impl);
    EntityHeaderToRecord(e);
    bool openedHere = false;
    // The block's fields are filled only when the marker has an owning record; without one the
    // conversion gives the header and the type code.
    if (ApiObject* owner = OwningBlockRecord(e, kOpenForRead, &openedHere)) {
        auto* record = static_cast<BlockRecordImpl*>(TableRecordImplOf(owner));
        Point3 base;
        record->BlockGetOrigin(&base);
        Rec().BlockBase = base;
        Rec().Elevation = base.z;
        Rec().Thickness = kDefaultReal;
        char* text = nullptr;
        Ok(__LINE__, record->GetName(&text));
        StrDupInto(text, &Rec().BlockName);
        // The holder is freed between the two getters because the same variable receives the text
        // next; the first string would otherwise be lost without being released.
        StringHolderFree(&text);
        Ok(__LINE__, record->BlockGetText(&text));
        StrDupInto(text, &Rec().BlockExtraText);
        StringHolderFree(&text);
        if (openedHere) Ok(__LINE__, ObjectClose(owner));
    }
    Rec().TypeCode = kTypeCodeBlockBegin;
}
// The name is not written: a block is renamed through its table entry.
void BlockBeginFrom(DbObjectImpl* impl) {
    auto* e = As<EntityBlockBeginImpl>(impl);
    EntityHeaderFromRecord(e);
    bool openedHere = false;
    // Writing the marker changes the block record itself, so the base point and text of the whole
    // definition move with it. A refusal by either setter is fatal.
    if (ApiObject* owner = OwningBlockRecord(e, kOpenForWrite, &openedHere)) {
        auto* record = static_cast<BlockRecordImpl*>(TableRecordImplOf(owner));
        Ok(__LINE__, record->BlockSetOrigin(AtElevation(Rec().BlockBase)));
        Ok(__LINE__, record->BlockSetText(Rec().BlockExtraText));
        if (openedHere) Ok(__LINE__, ObjectClose(owner));
    }
}

// Block end (13): the header only.
void BlockEndTo(DbObjectImpl* impl) {
    // The header resets Elevation and Thickness, so after a block end the record no longer holds
    // the values of the entity read before it.
    EntityHeaderToRecord(As<EntityImpl>(impl));
    Rec().TypeCode = kTypeCodeBlockEnd;
}
void HeaderFrom(DbObjectImpl* impl) {
    EntityHeaderFromRecord(As<EntityImpl>(impl));
}

// Block reference (14) and its array.
void BlockRefFields(EntityBlockRefImpl* e) {
    EntityHeaderToRecord(e);
    Point3 position;
    e->BlockRefGetPosition(&position);
    Rec().P1.x = position.x;
    Rec().P1.y = position.y;
    Rec().P1.z = position.z;
    Rec().Elevation = position.z;
    ScaleToRecord(e->BlockRefGetScale());
    Rec().InsertRotation = e->BlockRefGetRotation();
    // The referenced block is carried as a table index. If it cannot be resolved, IndexOf supplies
    // the standard index and notes the miss.
    Rec().BlockIndex = static_cast<std::int16_t>(IndexOf(e->BlockRefGetBlockRecordId(), kLegacyKindBlock));
    Vector3 normal;
    NormalToRecord(*e->BlockRefGetNormal(&normal));
    // Set after the header, which clears EntitiesFollow; a reader uses it to know that attribute
    // records come next.
    Rec().EntitiesFollow = static_cast<std::int16_t>(e->HasAttributesField());
    // Array fields are cleared for a plain reference. BlockArrayTo overwrites them afterwards, and
    // since both classes report the same type code, these counts are what tells an array from a
    // single reference in the record.
    Rec().Columns = 0;
    Rec().Rows = 0;
    Rec().SpanWidth = kDefaultReal;
    Rec().SpanHeight = kDefaultReal;
}
// The attributes-follow flag is written so that the attribute records that follow the reference are taken
// into its list (the write close makes the sequence end when none arrives). A reference that already holds
// a sequence end keeps the flag set: clearing it would drop its attributes from the drawing.
void BlockRefFieldsFrom(EntityBlockRefImpl* e) {
    EntityHeaderFromRecord(e);
    if (Rec().EntitiesFollow) {
        e->SetHasAttributesField(1);
    } else if (e->SequenceEndId() == kNullObjectId) {
        e->SetHasAttributesField(0);
    }
    e->BlockRefSetNormal(NormalFromRecord());
    e->BlockRefSetPosition(AtElevation(Rec().P1));
    e->BlockRefSetScale(ScaleFromRecord());
    e->BlockRefSetRotation(Rec().InsertRotation);
    // Falls back to the block the reference already has, so a record with BlockIndex -1 changes
    // position, scale and rotation and leaves the block alone.
    e->BlockRefSetBlockRecordId(IdOrKeep(Rec().BlockIndex, kLegacyKindBlock, e->BlockRefGetBlockRecordId()));
}
void BlockRefTo(DbObjectImpl* impl) {
    BlockRefFields(As<EntityBlockRefImpl>(impl));
    FinishCode(impl, kTypeCodeBlockRef);
}
void BlockRefFrom(DbObjectImpl* impl) {
    BlockRefFieldsFrom(As<EntityBlockRefImpl>(impl));
}
void BlockArrayTo(DbObjectImpl* impl) {
    auto* e = As<EntityBlockRefArrayImpl>(impl);
    BlockRefFields(e);
    // Must follow BlockRefFields, which sets the counts and spacings to their empty values.
    Rec().Columns = static_cast<std::int16_t>(e->BlockArrayGetColumnCount());
    Rec().Rows = static_cast<std::int16_t>(e->BlockArrayGetRowCount());
    Rec().SpanWidth = e->BlockArrayGetColumnSpacing();
    Rec().SpanHeight = e->BlockArrayGetRowSpacing();
    FinishCode(impl, kTypeCodeBlockRef);
}
void BlockArrayFrom(DbObjectImpl* impl) {
    auto* e = As<EntityBlockRefArrayImpl>(impl);
    BlockRefFieldsFrom(e);
    e->BlockArraySetColumnCount(static_cast<std::uint16_t>(Rec().Columns));
    e->BlockArraySetRowCount(static_cast<std::uint16_t>(Rec().Rows));
    e->BlockArraySetColumnSpacing(Rec().SpanWidth);
    e->BlockArraySetRowSpacing(Rec().SpanHeight);
}

// The header level of a sub-entity read after its owner: the elevation and thickness the record holds
// (the owner's) are kept.
void HeaderKeepingElevation(EntityImpl* e) {
    // Both values are saved before the header call because EntityHeaderToRecord resets them. For a
    // polyline at elevation 5, its 2-D vertices and sequence end thus still show 5, not the
    // default.
    const double elevation = Rec().Elevation;
    const double thickness = Rec().Thickness;
    EntityHeaderToRecord(e);
    Rec().Elevation = elevation;
    Rec().Thickness = thickness;
}

// Sequence end (17).
void SeqEndTo(DbObjectImpl* impl) {
    auto* e = As<EntityImpl>(impl);
    HeaderKeepingElevation(e);
    // The owner is recorded so that a reader standing on the sequence end can get back to the
    // complex entity it closes.
    Rec().OwnerId = DbObjectGetOwnerId(e);
    Rec().TypeCode = kTypeCodeSeqEnd;
}

// Polylines and meshes (19).
void PolylineCommon() {
    // Needed after the header, which sets EntitiesFollow to 0; a polyline is followed by its
    // vertices. The mesh counts are cleared so that a mesh read earlier does not show through.
    Rec().EntitiesFollow = 1;
    Rec().MeshCountM = 0;
    Rec().MeshCountN = 0;
    Rec().SmoothCountM = 0;
    Rec().SmoothCountN = 0;
}
// What the kinds without widths, plane and elevation report.
void PolylineNoPlane() {
    Rec().DefaultStartWidth = kDefaultReal;
    Rec().DefaultEndWidth = kDefaultReal;
    Rec().Thickness = kDefaultReal;
    Rec().Elevation = kDefaultReal;
    NormalToRecord(kDefaultNormal);
    // Set here as well because MeshTo calls this helper without PolylineCommon; it fills all four
    // mesh counts itself.
    Rec().EntitiesFollow = 1;
}
void Polyline2dTo(DbObjectImpl* impl) {
    auto* e = As<EntityPolyline2dImpl>(impl);
    EntityHeaderToRecord(e);
    PolylineCommon();
    Rec().PolylineFlags = static_cast<std::int16_t>(e->FlagsField());
    Rec().CurveKind = static_cast<std::int16_t>(e->CurveTypeField());
    Rec().DefaultStartWidth = e->PolylineGetStartWidth();
    Rec().DefaultEndWidth = e->PolylineGetEndWidth();
    Rec().Thickness = e->PolylineGetThickness();
    Rec().Elevation = e->PolylineGetElevation();
    Vector3 normal;
    NormalToRecord(*e->PolylineGetNormal(&normal));
    FinishCode(impl, kTypeCodePolyline);
}
void Polyline2dFrom(DbObjectImpl* impl) {
    auto* e = As<EntityPolyline2dImpl>(impl);
    EntityHeaderFromRecord(e);
    e->PolylineSetStartWidth(Rec().DefaultStartWidth);
    e->PolylineSetEndWidth(Rec().DefaultEndWidth);
    e->PolylineSetThickness(Rec().Thickness);
    e->PolylineSetElevation(Rec().Elevation);
    e->PolylineSetNormal(NormalFromRecord());
    // The record's flags and curve kind are stored unmasked, in contrast to the vertex flags, so
    // the bits a command leaves in PolylineFlags become the object's.
    e->SetFlagsField(static_cast<std::uint16_t>(Rec().PolylineFlags));
    e->SetCurveTypeField(static_cast<std::uint16_t>(Rec().CurveKind));
}
// Curve kinds 1 and 2 of a 3-D polyline are the record's spline kinds 5 and 6 with the spline-fit flag.
void Polyline3dTo(DbObjectImpl* impl) {
    auto* e = As<EntityPolyline3dImpl>(impl);
    EntityHeaderToRecord(e);
    PolylineCommon();
    PolylineNoPlane();
    const int fit = e->PolylineGetFitType();
    // Flags are built from the object's state, starting with the mark for a 3-D polyline. A closed
    // one with fit type 2 gives 0x08 | 0x04 | 0x01 = 0x0D and curve kind 6.
    std::int16_t flags = kRecordPolyline3d;
    if (fit == 1 || fit == 2) flags |= kRecordPolylineSplineFit;
    if (e->CurveIsClosed()) flags |= kRecordPolylineClosed;
    Rec().PolylineFlags = flags;
    Rec().CurveKind = fit == 1 ? kRecordCurveQuadratic : fit == 2 ? kRecordCurveCubic : 0;
    FinishCode(impl, kTypeCodePolyline);
}
void Polyline3dFrom(DbObjectImpl* impl) {
    auto* e = As<EntityPolyline3dImpl>(impl);
    EntityHeaderFromRecord(e);
    int fit = 0;
    // Without the spline-fit flag the curve kind is ignored and the fit type becomes 0. With it,
    // an odd kind gives 1 and an even one gives 2, so 5 and 6 return to the types Polyline3dTo
    // started from.
    if (Rec().PolylineFlags & kRecordPolylineSplineFit) fit = (Rec().CurveKind & 1) ? 1 : 2;
    e->PolylineSetFitType(fit);
    e->PolylineSetClosed(Rec().PolylineFlags & kRecordPolylineClosed ? 1 : 0);
}
void MeshTo(DbObjectImpl* impl) {
    auto* e = As<EntityPolyMeshImpl>(impl);
    EntityHeaderToRecord(e);
    PolylineNoPlane();
    Rec().PolylineFlags = static_cast<std::int16_t>(e->FlagsField());
    Rec().CurveKind = static_cast<std::int16_t>(e->MeshGetSurfaceType());
    Rec().MeshCountM = static_cast<std::int16_t>(e->MeshGetMCount());
    Rec().MeshCountN = static_cast<std::int16_t>(e->MeshGetNCount());
    Rec().SmoothCountM = e->MDensityField();
    Rec().SmoothCountN = e->NDensityField();
    FinishCode(impl, kTypeCodePolyline);
}
void MeshFrom(DbObjectImpl* impl) {
    auto* e = As<EntityPolyMeshImpl>(impl);
    EntityHeaderFromRecord(e);
    e->MeshSetClosedM(Rec().PolylineFlags & kMeshClosedM ? 1 : 0);
    e->MeshSetClosedN(Rec().PolylineFlags & kMeshClosedN ? 1 : 0);
    // The closed states are set through their own setters first; the complete flag word is then
    // handed to the fit flags, so both parts come from the same PolylineFlags.
    e->SetFitFlags(static_cast<std::uint16_t>(Rec().PolylineFlags));
    e->MeshSetSurfaceType(Rec().CurveKind);
    e->MeshSetMCount(Rec().MeshCountM);
    e->MeshSetNCount(Rec().MeshCountN);
    e->PolygonMeshSetRowDensity(Rec().SmoothCountM);
    e->PolygonMeshSetColumnDensity(Rec().SmoothCountN);
}
// The polyface mesh's counts move only with the vertices and faces appended to it: its write is the
// header's.
void PolyFaceTo(DbObjectImpl* impl) {
    auto* e = As<EntityPolyFaceMeshImpl>(impl);
    EntityHeaderToRecord(e);
    PolylineCommon();
    PolylineNoPlane();
    // The two count fields have another meaning here than for a polygon mesh: M holds the number
    // of vertices and N the number of faces, not the rows and columns of a grid.
    Rec().MeshCountM = static_cast<std::int16_t>(e->PolyFaceGetVertexCount());
    Rec().MeshCountN = static_cast<std::int16_t>(e->PolyFaceGetFaceCount());
    Rec().PolylineFlags = kRecordPolylinePolyFace;
    Rec().CurveKind = 0;
    FinishCode(impl, kTypeCodePolyline);
}

// Vertices (20).
void VertexBaseFields(EntityVertexBaseImpl* e) {
    e->VertexGetPosition(&Rec().P2);
    // Clears the four face numbers, which only a face record uses, so that a vertex read after one
    // does not appear to carry its indexes.
    for (std::int16_t& number : Rec().FaceVertex) number = 0;
}
void VertexDefaults() {
    Rec().VertexStartWidth = kDefaultReal;
    Rec().VertexEndWidth = kDefaultReal;
    Rec().Bulge = kDefaultReal;
}
void VertexBaseTo(DbObjectImpl* impl) {
    auto* e = As<EntityVertexBaseImpl>(impl);
    EntityHeaderToRecord(e);
    VertexBaseFields(e);
    // The kinds built on this conversion set the code again at their end; the second call gives
    // the same result, as it depends only on the class code and the erased state.
    FinishCode(impl, kTypeCodeVertex);
}
void VertexBaseFrom(DbObjectImpl* impl) {
    auto* e = As<EntityVertexBaseImpl>(impl);
    EntityHeaderFromRecord(e);
    e->VertexSetPosition(Rec().P2);
}
// A 2-D vertex keeps the elevation and thickness its polyline left in the record.
void Vertex2dTo(DbObjectImpl* impl) {
    auto* e = As<EntityVertex2dImpl>(impl);
    // Requires that the polyline was read into the record just before. Vertices of the other kinds
    // use the plain header and therefore lose the owner's elevation and thickness.
    HeaderKeepingElevation(e);
    VertexBaseFields(e);
    Rec().VertexStartWidth = e->VertexGetStartWidth();
    Rec().VertexEndWidth = e->VertexGetEndWidth();
    Rec().Bulge = e->VertexGetBulge();
    Rec().TangentDirection = e->VertexGetTangent();
    Rec().VertexFlags = e->VertexGetFlags();
    FinishCode(impl, kTypeCodeVertex);
}
void Vertex2dFrom(DbObjectImpl* impl) {
    auto* e = As<EntityVertex2dImpl>(impl);
    VertexBaseFrom(e);
    e->VertexSetStartWidth(Rec().VertexStartWidth);
    e->VertexSetEndWidth(Rec().VertexEndWidth);
    e->VertexSetBulge(Rec().Bulge);
    e->VertexSetTangent(Rec().TangentDirection);
    // Drops the bits that mark vertices of 3-D polylines and meshes, so a record first filled from
    // one of those cannot turn a 2-D vertex into another kind.
    e->VertexSetFlags(static_cast<std::uint8_t>(Rec().VertexFlags & kRecordVertex2dKept));
}
void Vertex3dTo(DbObjectImpl* impl) {
    auto* e = As<EntityVertexBaseImpl>(impl);
    VertexBaseTo(impl);
    // The object's flags are combined with the 3-D mark, which the record needs because all vertex
    // classes share one type code. It replaces what VertexBaseTo left, so it comes after that
    // call.
    Rec().VertexFlags = static_cast<std::int16_t>(e->VertexGetFlags() | kRecordVertex3d);
    VertexDefaults();
    FinishCode(impl, kTypeCodeVertex);
}
void MeshVertexTo(DbObjectImpl* impl) {
    auto* e = As<EntityVertexBaseImpl>(impl);
    VertexBaseTo(impl);
    Rec().VertexFlags = static_cast<std::int16_t>(e->VertexGetFlags() | kRecordVertexMesh);
    Rec().Bulge = kDefaultReal;
    FinishCode(impl, kTypeCodeVertex);
}
void VertexPointFrom(DbObjectImpl* impl) {
    auto* e = As<EntityVertexBaseImpl>(impl);
    VertexBaseFrom(impl);
    // Takes off the kind mark again: 0x28 read from a 3-D vertex goes back as 0x08. The same
    // function serves mesh vertices, where 0x48 likewise becomes 0x08.
    e->VertexSetFlags(static_cast<std::uint8_t>(Rec().VertexFlags & kRecordVertexPointKept));
}
void FaceMeshVertexTo(DbObjectImpl* impl) {
    VertexBaseTo(impl);
    // A constant, not the object's flags: 0xC0 marks a position vertex of a polyface mesh, and
    // 0x80 alone marks its face record. FaceMeshVertexFrom stores the same constant, so changes to
    // VertexFlags in the record have no effect.
    Rec().VertexFlags = kRecordVertexFaceMesh;
    Rec().Bulge = kDefaultReal;
    FinishCode(impl, kTypeCodeVertex);
}
void FaceMeshVertexFrom(DbObjectImpl* impl) {
    auto* e = As<EntityVertexBaseImpl>(impl);
    VertexBaseFrom(impl);
    e->VertexSetFlags(static_cast<std::uint8_t>(kRecordVertexFaceMesh));
}
// The face record has numbers, no position.
void FaceRecordTo(DbObjectImpl* impl) {
    auto* e = As<EntityPolyFaceRecordImpl>(impl);
    EntityHeaderToRecord(e);
    // The four numbers go straight into FaceVertex. P2 is not filled, so a reader must check
    // VertexFlags for the face-record mark before using the position.
    for (std::uint16_t i = 0; i < 4; ++i) e->FaceRecordGetVertexIndex(i, &Rec().FaceVertex[i]);
    Rec().VertexFlags = kRecordVertexFaceRecord;
    VertexDefaults();
    Rec().TangentDirection = kDefaultReal;
    FinishCode(impl, kTypeCodeVertex);
}
void FaceRecordFrom(DbObjectImpl* impl) {
    auto* e = As<EntityPolyFaceRecordImpl>(impl);
    EntityHeaderFromRecord(e);
    for (std::uint16_t i = 0; i < 4; ++i) e->FaceRecordSetVertexIndex(i, Rec().FaceVertex[i]);
}

// Dimensions (23): the base, then each kind's definition points in its own order.
void DimensionFields(EntityDimensionImpl* e, std::int16_t kind) {
    // Common part for all dimension kinds, run before the kind's own points. The kind number is
    // what tells them apart in the record, because they share one type code.
    EntityHeaderToRecord(e);
    Point3 p;
    e->DimGetBlockInsertPoint(&p);
    Rec().P1.x = p.x;
    Rec().P1.y = p.y;
    e->DimGetTextPosition(&p);
    Rec().TextMidpoint.x = p.x;
    Rec().TextMidpoint.y = p.y;
    // Elevation stands in for the z of the insertion point and the text position, of which only x
    // and y are copied. DimensionFieldsFrom joins them again through AtElevation.
    Rec().Elevation = e->ElevationField();
    Vector3 normal;
    e->DimGetNormal(&normal);
    NormalToRecord(normal);
    TakeText(e->DimGetText(), &Rec().DimensionText);
    Rec().DimObliqueAngle = e->DimGetObliqueAngle();
    Rec().DimTextRotation = e->DimGetTextRotation();
    ObjectId id = kNullObjectId;
    e->DimGetStyleId(&id);
    Rec().DimStyleIndex = static_cast<std::int16_t>(IndexOf(id, kLegacyKindDimStyle));
    Rec().DimHorizontalDir = e->DimGetHorizontalDirection();
    e->DimGetBlockId(&id);
    Rec().BlockIndex = static_cast<std::int16_t>(IndexOf(id, kLegacyKindBlock));
    ScaleToRecord(e->BlockScaleField());
    Rec().InsertRotation = e->BlockRotationField();
    const std::uint8_t byte = e->DimFlagsField();
    // Packs the kind and the class's flag byte into one value. Bit 0 is inverted: an aligned
    // dimension (kind 1) whose byte is 0x02 gives 1 | 0x20 | 0x80 = 0xA1, while a byte of 0x03
    // gives 0x21.
    std::int16_t flags = static_cast<std::int16_t>(kind & kRecordDimKindMask);
    if (byte & 0x02) flags |= kRecordDimBit1;
    if (!(byte & 0x01)) flags |= kRecordDimBit0Clear;
    Rec().DimensionFlags = flags;
    // A kind fills only the points it has, so all four are reset first; a radius dimension would
    // otherwise show extension points of the dimension read before it. This is why the kind's
    // getters must run after this function.
    for (Point3* point : {&Rec().P5, &Rec().P6, &Rec().P7, &Rec().P8}) *point = kDefaultPoint;
}
void DimensionFieldsFrom(EntityDimensionImpl* e) {
    EntityHeaderFromRecord(e);
    e->DimSetNormal(NormalFromRecord());
    e->DimSetBlockInsertPoint(AtElevation(Rec().P1));
    e->DimSetTextPosition(AtElevation(Rec().TextMidpoint));
    e->DimSetText(Rec().DimensionText);
    e->DimSetObliqueAngle(Rec().DimObliqueAngle);
    e->DimSetTextRotation(Rec().DimTextRotation);
    ObjectId style = kNullObjectId;
    e->DimGetStyleId(&style);
    // Style and block are kept when the record's index names nothing. A dimension with BlockIndex
    // -1 therefore still refers to its present picture block after the write.
    e->DimSetStyleId(IdOrKeep(Rec().DimStyleIndex, kLegacyKindDimStyle, style));
    e->DimSetHorizontalDirection(Rec().DimHorizontalDir);
    e->AssertWriteWhole();
    e->SetBlockIdField(IdOrKeep(Rec().BlockIndex, kLegacyKindBlock, e->BlockIdField()));
    e->SetBlockScaleField(ScaleFromRecord());
    e->SetBlockRotationField(Rec().InsertRotation);
    // Only the two lowest bits of the class's byte are rebuilt; the upper six stay as the object
    // has them. A record value of 0xA1 sets bit 1, and its 0x80 leaves bit 0 clear. The kind in
    // the low four bits is not written, since the object's class fixes it.
    std::uint8_t byte = static_cast<std::uint8_t>(e->DimFlagsField() & ~0x03);
    if (Rec().DimensionFlags & kRecordDimBit1) byte |= 0x02;
    if (!(Rec().DimensionFlags & kRecordDimBit0Clear)) byte |= 0x01;
    e->SetDimFlagsField(byte);
}
void AlignedPoints(EntityDimAlignedImpl* e) {
    e->DimAlignedGetExtLine1Point(&Rec().P5);
    e->DimAlignedGetExtLine2Point(&Rec().P6);
    e->DimAlignedGetDefPoint(&Rec().P8);
    // Overwrites the oblique angle that DimensionFields took from the base class, so for aligned
    // and rotated dimensions the record shows the aligned level's value. The write follows the
    // same order, with this level last.
    Rec().DimObliqueAngle = e->DimAlignedGetOblique();
}
void AlignedPointsFrom(EntityDimAlignedImpl* e) {
    e->DimAlignedSetExtLine1Point(Rec().P5);
    e->DimAlignedSetExtLine2Point(Rec().P6);
    e->DimAlignedSetDefPoint(Rec().P8);
    e->DimAlignedSetOblique(Rec().DimObliqueAngle);
}
void DimRotatedTo(DbObjectImpl* impl) {
    auto* e = As<EntityDimRotatedImpl>(impl);
    DimensionFields(e, 0);
    AlignedPoints(e);
    // Rotated dimensions are the aligned ones plus this angle, so both share the P5, P6 and P8
    // layout; the aligned kind leaves DimRotation untouched.
    Rec().DimRotation = e->DimRotatedGetRotation();
    FinishCode(impl, kTypeCodeDimension);
}
void DimRotatedFrom(DbObjectImpl* impl) {
    auto* e = As<EntityDimRotatedImpl>(impl);
    DimensionFieldsFrom(e);
    AlignedPointsFrom(e);
    e->DimRotatedSetRotation(Rec().DimRotation);
}
void DimAlignedTo(DbObjectImpl* impl) {
    auto* e = As<EntityDimAlignedImpl>(impl);
    DimensionFields(e, 1);
    AlignedPoints(e);
    FinishCode(impl, kTypeCodeDimension);
}
void DimAlignedFrom(DbObjectImpl* impl) {
    auto* e = As<EntityDimAlignedImpl>(impl);
    DimensionFieldsFrom(e);
    AlignedPointsFrom(e);
}
void DimAngularLinesTo(DbObjectImpl* impl) {
    auto* e = As<EntityDimAngularLinesImpl>(impl);
    DimensionFields(e, 2);
    Point3 arc;
    e->DimAngularLinesGetArcPoint(&arc);
    // The arc point keeps only x and y, and its z is rebuilt from Elevation on the write. The line
    // points and the definition point are carried whole.
    Rec().ArcPoint.x = arc.x;
    Rec().ArcPoint.y = arc.y;
    e->DimAngularLinesGetLine1Start(&Rec().P5);
    e->DimAngularLinesGetLine1End(&Rec().P6);
    e->DimAngularLinesGetLine2Start(&Rec().P7);
    e->DimAngularLinesGetDefPoint(&Rec().P8);
    FinishCode(impl, kTypeCodeDimension);
}
void DimAngularLinesFrom(DbObjectImpl* impl) {
    auto* e = As<EntityDimAngularLinesImpl>(impl);
    DimensionFieldsFrom(e);
    e->DimAngularLinesSetArcPoint(AtElevation(Rec().ArcPoint));
    e->DimAngularLinesSetLine1Start(Rec().P5);
    e->DimAngularLinesSetLine1End(Rec().P6);
    e->DimAngularLinesSetLine2Start(Rec().P7);
    e->DimAngularLinesSetDefPoint(Rec().P8);
}
void DimDiameterTo(DbObjectImpl* impl) {
    auto* e = As<EntityDimDiameterImpl>(impl);
    DimensionFields(e, 3);
    e->DimDiameterGetFarChordPoint(&Rec().P7);
    e->DimDiameterGetDefPoint(&Rec().P8);
    // The leader length is reported by the diameter and radius kinds only, so for the others the
    // field must not be taken as belonging to the current dimension.
    Rec().LeaderLength = e->DimDiameterGetLeaderLength();
    FinishCode(impl, kTypeCodeDimension);
}
void DimDiameterFrom(DbObjectImpl* impl) {
    auto* e = As<EntityDimDiameterImpl>(impl);
    DimensionFieldsFrom(e);
    e->DimDiameterSetFarChordPoint(Rec().P7);
    e->DimDiameterSetDefPoint(Rec().P8);
    e->DimDiameterSetLeaderLength(Rec().LeaderLength);
}
void DimRadiusTo(DbObjectImpl* impl) {
    auto* e = As<EntityDimRadiusImpl>(impl);
    DimensionFields(e, 4);
    e->DimRadiusGetDefPoint(&Rec().P8);
    e->DimRadiusGetChordPoint(&Rec().P7);
    Rec().LeaderLength = e->DimRadiusGetLeaderLength();
    FinishCode(impl, kTypeCodeDimension);
}
void DimRadiusFrom(DbObjectImpl* impl) {
    auto* e = As<EntityDimRadiusImpl>(impl);
    DimensionFieldsFrom(e);
    e->DimRadiusSetDefPoint(Rec().P8);
    e->DimRadiusSetChordPoint(Rec().P7);
    e->DimRadiusSetLeaderLength(Rec().LeaderLength);
}
void DimAngularPointsTo(DbObjectImpl* impl) {
    auto* e = As<EntityDimAngularPointsImpl>(impl);
    DimensionFields(e, 5);
    // The assignment differs from the two-line angular kind: here P8 holds the arc point and P7
    // the angle's vertex, and ArcPoint is not filled. Code that handles both must look at the kind
    // (5 or 2) first.
    e->DimAngularPointsGetArcPoint(&Rec().P8);
    e->DimAngularPointsGetExtLine1Point(&Rec().P5);
    e->DimAngularPointsGetExtLine2Point(&Rec().P6);
    e->DimAngularPointsGetAngleVertex(&Rec().P7);
    FinishCode(impl, kTypeCodeDimension);
}
void DimAngularPointsFrom(DbObjectImpl* impl) {
    auto* e = As<EntityDimAngularPointsImpl>(impl);
    DimensionFieldsFrom(e);
    e->DimAngularPointsSetArcPoint(Rec().P8);
    e->DimAngularPointsSetExtLine1Point(Rec().P5);
    e->DimAngularPointsSetExtLine2Point(Rec().P6);
    e->DimAngularPointsSetAngleVertex(Rec().P7);
}
void DimOrdinateTo(DbObjectImpl* impl) {
    auto* e = As<EntityDimOrdinateImpl>(impl);
    DimensionFields(e, 6);
    e->DimOrdinateGetDefPoint(&Rec().P8);
    e->DimOrdinateGetFeaturePoint(&Rec().P5);
    e->DimOrdinateGetLeaderEndPoint(&Rec().P6);
    // Added after DimensionFields, which assigns the flag word as a whole and would wipe it. An
    // ordinate dimension along x with bit 0 of its byte set and bit 1 clear gives 6 | 0x40 = 0x46.
    if (e->DimOrdinateGetUseXAxis()) Rec().DimensionFlags |= kRecordDimOrdinateX;
    FinishCode(impl, kTypeCodeDimension);
}
void DimOrdinateFrom(DbObjectImpl* impl) {
    auto* e = As<EntityDimOrdinateImpl>(impl);
    DimensionFieldsFrom(e);
    e->DimOrdinateSetDefPoint(Rec().P8);
    e->DimOrdinateSetFeaturePoint(Rec().P5);
    e->DimOrdinateSetLeaderEndPoint(Rec().P6);
    e->DimOrdinateSetUseXAxis(Rec().DimensionFlags & kRecordDimOrdinateX ? 1 : 0);
}
void DimensionBaseTo(DbObjectImpl* impl) {
    // Fallback for dimension classes without a pair of their own. It reports kind 0, the same as a
    // rotated dimension, but with P5 to P8 left at the default.
    DimensionFields(As<EntityDimensionImpl>(impl), 0);
    FinishCode(impl, kTypeCodeDimension);
}
void DimensionBaseFrom(DbObjectImpl* impl) {
    DimensionFieldsFrom(As<EntityDimensionImpl>(impl));
}

// Paper-space viewport (24).
void ViewportTo(DbObjectImpl* impl) {
    auto* e = As<EntityViewportImpl>(impl);
    EntityHeaderToRecord(e);
    // Center is carried as a full point in both directions and Elevation stays at the header's
    // default, so the rule for circles, where Elevation decides the z, does not apply here.
    Rec().Center = e->ViewportGetCentre();
    Rec().SpanWidth = e->ViewportGetWidth();
    Rec().SpanHeight = e->ViewportGetHeight();
    Rec().ViewportIndex = e->ViewportGetNumber();
    FinishCode(impl, kTypeCodeViewport);
}
void ViewportFrom(DbObjectImpl* impl) {
    auto* e = As<EntityViewportImpl>(impl);
    EntityHeaderFromRecord(e);
    e->ViewportSetCentre(Rec().Center);
    e->ViewportSetWidth(Rec().SpanWidth);
    e->ViewportSetHeight(Rec().SpanHeight);
    e->ViewportSetNumber(Rec().ViewportIndex);
}

// Formatted multi-line text (26): read only; its write is the header's.
void FormattedTextTo(DbObjectImpl* impl) {
    auto* e = As<EntityFormattedTextImpl>(impl);
    EntityHeaderToRecord(e);
    const Point3 location = e->Location();
    // Only x and y of the location are taken, and Elevation keeps the header's default. Nothing is
    // lost by this on a commit, because the write for this class stops at the header.
    Rec().TextPoint.x = location.x;
    Rec().TextPoint.y = location.y;
    Rec().Rotation = e->Rotation();
    ObjectId style = kNullObjectId;
    e->TextStyle(&style);
    Rec().TextStyleIndex = static_cast<std::int16_t>(IndexOf(style, kLegacyKindTextStyle));
    FinishCode(impl, kTypeCodeObjectEntity);
}

// A class descriptor getter with its two conversions: to fills the record from an object, from
// does the reverse. The descriptor is held as a function and asked for at each comparison, so the
// table does not depend on descriptors existing when it is initialised.
struct ClassPair {
    ClassDescriptor* (*desc)();
    void (*to)(DbObjectImpl* impl);
    void (*from)(DbObjectImpl* impl);
};
// Exact classes; a class not listed takes the pair of its nearest listed base.
const ClassPair kClassPairs[] = {
    {EntityLineImplClassDesc, LineTo, LineFrom},
    {EntityPointImplClassDesc, PointTo, PointFrom},
    {EntityCircleImplClassDesc, CircleTo, CircleFrom},
    {EntityArcImplClassDesc, ArcTo, ArcFrom},
    {EntityShapeImplClassDesc, ShapeTo, ShapeFrom},
    {EntityTextImplClassDesc, TextTo, TextFrom},
    {EntityAttributeImplClassDesc, AttributeTo, AttributeFrom},
    {EntityAttributeDefImplClassDesc, AttributeDefTo, AttributeDefFrom},
    {EntityQuadImplClassDesc, TraceTo, QuadFrom},
    {EntityQuadVariantImplClassDesc, SolidTo, QuadFrom},
    {EntityFaceImplClassDesc, FaceTo, FaceFrom},
    {EntityBlockBeginImplClassDesc, BlockBeginTo, BlockBeginFrom},
    {EntityBlockEndImplClassDesc, BlockEndTo, HeaderFrom},
    {EntityBlockRefImplClassDesc, BlockRefTo, BlockRefFrom},
    {EntityBlockRefArrayImplClassDesc, BlockArrayTo, BlockArrayFrom},
    {EntitySeqEndImplClassDesc, SeqEndTo, HeaderFrom},
    {EntityPolyline2dImplClassDesc, Polyline2dTo, Polyline2dFrom},
    {EntityPolyline3dImplClassDesc, Polyline3dTo, Polyline3dFrom},
    {EntityPolyMeshImplClassDesc, MeshTo, MeshFrom},
    {EntityPolyFaceMeshImplClassDesc, PolyFaceTo, HeaderFrom},
    {EntityVertexBaseImplClassDesc, VertexBaseTo, VertexBaseFrom},
    {EntityVertex2dImplClassDesc, Vertex2dTo, Vertex2dFrom},
    {EntityVertex3dImplClassDesc, Vertex3dTo, VertexPointFrom},
    {EntityMeshVertexImplClassDesc, MeshVertexTo, VertexPointFrom},
    {EntityFaceMeshVertexImplClassDesc, FaceMeshVertexTo, FaceMeshVertexFrom},
    {EntityPolyFaceRecordImplClassDesc, FaceRecordTo, FaceRecordFrom},
    {EntityDimensionImplClassDesc, DimensionBaseTo, DimensionBaseFrom},
    {EntityDimRotatedImplClassDesc, DimRotatedTo, DimRotatedFrom},
    {EntityDimAlignedImplClassDesc, DimAlignedTo, DimAlignedFrom},
    {EntityDimAngularLinesImplClassDesc, DimAngularLinesTo, DimAngularLinesFrom},
    {EntityDimDiameterImplClassDesc, DimDiameterTo, DimDiameterFrom},
    {EntityDimRadiusImplClassDesc, DimRadiusTo, DimRadiusFrom},
    {EntityDimAngularPointsImplClassDesc, DimAngularPointsTo, DimAngularPointsFrom},
    {EntityDimOrdinateImplClassDesc, DimOrdinateTo, DimOrdinateFrom},
    {EntityViewportImplClassDesc, ViewportTo, ViewportFrom},
    {EntityFormattedTextImplClassDesc, FormattedTextTo, HeaderFrom},
};

const ClassPair* PairOf(const DbObjectImpl* impl) {
    // Climbs from the object's own class towards the root and scans the whole table at each step,
    // so the most derived listed class wins whatever the order of the rows. An attribute is
    // matched as such before its text base is tried. Null means that neither the class nor a base
    // is listed.
    for (const ClassDescriptor* d = impl->ClassDesc(); d; d = d->Base()) {
        for (const ClassPair& pair : kClassPairs) {
            if (pair.desc() == d) return &pair;
        }
    }
    return nullptr;
}

}  // namespace entity_bridge_detail

using namespace entity_bridge_detail;

// ---- Levels -------------------------------------------------------------------------------------------

void ObjectToRecord(DbObjectImpl* impl) {
    // Lowest level of the conversion: the object's own data, then its extended data. Entities
    // reach it through EntityHeaderToRecord, other objects directly through the dispatcher.
    DbObjectToLegacyRecord(impl);
    DbObjectExtDataToLegacy(impl);
}

void ObjectFromRecord(DbObjectImpl* impl) {
    DbObjectFromLegacyRecord(impl);
    DbObjectExtDataFromLegacy(impl);
}

void EntityHeaderToRecord(EntityImpl* entity) {
    ObjectToRecord(entity);
    LegacyEntityRecord& r = Rec();
    // These three belong to the class level but are reset here, so a class that does not have them
    // leaves no value of the previous entity. Classes that do have them must set them after this
    // call.
    r.EntitiesFollow = 0;
    r.Elevation = kDefaultReal;
    r.Thickness = kDefaultReal;
    // Layer and linetype go through the two-entry caches, as neighbouring entities often share
    // them. An entity with a null layer id gets index -1, which EntityHeaderFromRecord turns back
    // into a null id.
    r.LayerIndex =
        static_cast<std::int16_t>(BridgeIndexFromId(&g_caches.LayerIndexes, EntityGetLayerId(entity),
                                                    kLegacyKindLayer));
    const int color = EntityGetColorIndex(entity);
    // A value above 256 cannot be held by the record and is reported as by-layer: 257 reads as
    // 256. Committing the record afterwards stores 256 in the entity.
    r.Color = static_cast<std::int16_t>(color > kRecordColorMax ? kRecordColorByLayer : color);
    r.LinetypeIndex = static_cast<std::int16_t>(
        BridgeIndexFromId(&g_caches.LinetypeIndexes, EntityGetLinetypeId(entity), kLegacyKindLinetype));
    // The owning block: a sub-entity is in the space of its complex entity.
    const ObjectId owner = EntityGetOwnerId(entity);
    // An entity that has no owner yet is placed in the space active now. One inside an ordinary
    // block definition gets 0, because only the second space block record counts as paper space.
    if (owner == kNullObjectId) {
        r.PaperSpace = static_cast<std::int16_t>(PaperSpaceActive() ? 1 : 0);
    } else {
        // The entity's own database is preferred, since the owner's id is compared with that
        // database's space record; the current one serves only for an entity not yet in a
        // database.
        ApiDatabase* database = entity->Database() ? entity->Database() : Current();
        r.PaperSpace = static_cast<std::int16_t>(
            owner == DatabaseSpaceBlockRecordId(database, kSpaceBlockRecordSecond) ? 1 : 0);
    }
    r.LinetypeScale = EntityGetLinetypeScale(entity);
    r.Invisible = static_cast<std::int16_t>(EntityGetVisibility(entity) ? 1 : 0);
}

// Writes the common properties back. PaperSpace and EntitiesFollow are not used here: moving an
// entity between spaces changes its owner's list and is no matter of a field.
void EntityHeaderFromRecord(EntityImpl* entity) {
    ObjectFromRecord(entity);
    const LegacyEntityRecord& r = Rec();
    entity->SetLayerField(BridgeIdFromIndex(&g_caches.LayerIds, r.LayerIndex, kLegacyKindLayer, Current()));
    // A colour outside 0 to 256 is skipped and the entity keeps the one it has, while a refused
    // linetype or linetype scale is fatal.
    if (r.Color >= 0 && r.Color <= kRecordColorMax) EntityStoreColor(entity, r.Color);
    Ok(__LINE__, EntityStoreLinetype(entity, BridgeIdFromIndex(&g_caches.LinetypeIds, r.LinetypeIndex,
                                                               kLegacyKindLinetype, Current())));
    Ok(__LINE__, EntityStoreLinetypeScale(entity, r.LinetypeScale));
    EntityStoreVisibility(entity, r.Invisible ? 1 : 0);
}

void EntityBridgeToRecord(DbObjectImpl* impl) {
    // Entry point for reading any object into the record. Without a pair only the object level is
    // converted, so layer, colour and the other header fields are not refreshed for such a class.
    if (const ClassPair* pair = PairOf(impl)) {
        pair->to(impl);
    } else {
        ObjectToRecord(impl);
    }
}

void EntityBridgeFromRecord(DbObjectImpl* impl) {
    // Mirror of EntityBridgeToRecord with the same choice of pair, so an object is written by the
    // functions that belong to those that read it. The object must be open for writing, since the
    // setters change it.
    if (const ClassPair* pair = PairOf(impl)) {
        pair->from(impl);
    } else {
        ObjectFromRecord(impl);
    }
}

void EntityBridgeInstall() {
    // Connects the two dispatchers to the record layer, which reaches this code through the hook.
    // Until it is called, or after EntityBridgeRemove has put in an empty hook, that layer does
    // not get here.
    EntityRecordBridgeHookSet({&EntityBridgeToRecord, &EntityBridgeFromRecord});
}

void EntityBridgeRemove() {
    EntityRecordBridgeHookSet({});
}

// ---- Conversion caches --------------------------------------------------------------------------------

EntityBridgeCaches& EntityBridgeCachesGet() {
    return g_caches;
}

void EntityBridgeCachesReset() {
    // Empties all four caches at once, whatever the table change count says; the next look-up of
    // each index or id takes the slow way again.
    g_caches = MakeCaches();
}

// Index to id through a cache of two entries, the most recent first. With 3 and 7 held, asking for
// 7 swaps them to 7, 3; asking for 9 then gives 9, 7 and drops 3. The database is part of the key,
// since the same index names different records in different drawings.
ObjectId BridgeIdFromIndex(BridgeIndexIdCache* cache, int index, int kind, ApiDatabase* database) {
    // Negative indexes are answered before the cache is consulted, which also keeps the reset key
    // -1 from ever matching a request.
    if (index < 0) return kNullObjectId;
    if (!database) database = Current();
    // Any change to the tables may shift the indexes, so a count that differs from the stamp
    // empties the cache before it is searched.
    if (cache->Owner != LegacyTableChangeCount()) CacheReset(cache);
    const auto key = static_cast<std::int16_t>(index);
    if (cache->Index[0] == key && cache->Database[0] == database) return cache->Id[0];
    if (cache->Index[1] == key && cache->Database[1] == database) {
        std::swap(cache->Index[0], cache->Index[1]);
        std::swap(cache->Database[0], cache->Database[1]);
        std::swap(cache->Id[0], cache->Id[1]);
        return cache->Id[0];
    }
    ObjectId id = kNullObjectId;
    Ok(__LINE__, ObjectIdFromIndexSlow(&id, index, kind, database));
    // A table change on the way makes the older entries stale.
    if (cache->Owner != LegacyTableChangeCount()) CacheReset(cache);
    // The newest entry moves to second place before the new one is stored in front; in the reverse
    // order both places would hold the new entry.
    cache->Index[1] = cache->Index[0];
    cache->Database[1] = cache->Database[0];
    cache->Id[1] = cache->Id[0];
    cache->Index[0] = key;
    cache->Database[0] = database;
    cache->Id[0] = id;
    return id;
}

// The reverse direction, with the same replacement rule. No database is needed in the key, because
// the search is by object id alone. A null id gives -1 and is not cached.
int BridgeIndexFromId(BridgeIdIndexCache* cache, ObjectId id, int kind) {
    if (id == kNullObjectId) return -1;
    if (cache->Owner != LegacyTableChangeCount()) CacheReset(cache);
    if (cache->Id[0] == id) return cache->Index[0];
    if (cache->Id[1] == id) {
        std::swap(cache->Index[0], cache->Index[1]);
        std::swap(cache->Id[0], cache->Id[1]);
        return cache->Index[0];
    }
    // An entity of a damaged drawing may name a layer or linetype that is missing: the standard one.
    const int index = TableIndexOrStandard(id, kind);
    // Repeated after the look-up for the same reason as in BridgeIdFromIndex: if the tables
    // changed meanwhile, the entry about to move to second place would hold an outdated index
    // under a fresh stamp.
    if (cache->Owner != LegacyTableChangeCount()) CacheReset(cache);
    cache->Index[1] = cache->Index[0];
    cache->Id[1] = cache->Id[0];
    cache->Index[0] = static_cast<std::int16_t>(index);
    cache->Id[0] = id;
    return index;
}

}  // namespace drafter
