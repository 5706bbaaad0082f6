// The current-entity record: the one flat record through which command code reads and changes one
// entity at a time, and the state beside it that says which database entity and which public object the
// record stands for.
//
// There is one LegacyEntityRecord (EntityRecord()) and one CurrentEntityState (EntityState()) in the
// program, used only on the main thread. The record's first field, CurrentObject, is null, an object
// opened for the current entity, an object made by a creation and not yet appended, or the state's
// OwnedObject. Every change of the current entity goes through CurrentObjectRelease, so that at most one
// object is held at a time:
//
//   CurrentObjectSet(object, 1);      // owned: the record is filled from it, deleted at release
//   ... read and change EntityRecord() ...
//   CurrentObjectRelease();           // deleted (owned) or closed (opened)
//
// CurrentEntityHooksInstall binds the object layer to this record at start-up: the type-code mapping reads
// its class fields, the type-code operations get and replace its current object, the object bridge writes
// its type, handle and extended data, groups release its object and destroying the current drawing shuts
// entity access down.
//
// Database failures while closing, raising or lowering the open of the current object are internal
// errors: they end in the fatal report with the status text.
#pragma once

#include <cstdint>

#include "database/core/db_object_root.h"
#include "database/entity/entity_access.h"
#include "database/entity/entity_complex.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiDatabase;
class ApiObject;
class DbObjectImpl;

// ---- Entity type codes -----------------------------------------------------------------------------------

// The signed 16-bit entity type code of the command layer; a negative code is an erased entity of the
// code's absolute value. The codes are those of the command layer and of its packed form: never change.
// 14, 19, 20 and 23 are kTypeCodeBlockRef, kTypeCodePolyline, kTypeCodeVertex and kTypeCodeDimension
// (database/entity/entity_complex.h); 5, 6 and 25 have no class; 0, 10 and codes above 26 are invalid.
using EntityTypeCode = std::int16_t;
constexpr EntityTypeCode kTypeCodeLine = 1;
constexpr EntityTypeCode kTypeCodePoint = 2;
constexpr EntityTypeCode kTypeCodeCircle = 3;
constexpr EntityTypeCode kTypeCodeShape = 4;
constexpr EntityTypeCode kTypeCodeText = 7;
constexpr EntityTypeCode kTypeCodeArc = 8;
constexpr EntityTypeCode kTypeCodeTrace = 9;
constexpr EntityTypeCode kTypeCodeSolid = 11;
constexpr EntityTypeCode kTypeCodeBlockBegin = 12;
constexpr EntityTypeCode kTypeCodeBlockEnd = 13;
constexpr EntityTypeCode kTypeCodeAttributeDef = 15;
constexpr EntityTypeCode kTypeCodeAttribute = 16;
constexpr EntityTypeCode kTypeCodeSeqEnd = 17;
constexpr EntityTypeCode kTypeCodeSpecial = 18;   // no record form; readers skip it
constexpr EntityTypeCode kTypeCodeOldLine = 21;   // treated as 1; no class of its own
constexpr EntityTypeCode kTypeCodeFace = 22;
constexpr EntityTypeCode kTypeCodeViewport = 24;
constexpr EntityTypeCode kTypeCodeObjectEntity = kLegacyTypeObject;  // 26

// ---- Defaults of fields an entity does not store ---------------------------------------------------------

// The default real (elevation, thickness, widths, bulges, angles and spacings an entity lacks; for widths,
// bulges and spacings it means "no value"), the default linetype scale and the default normal (world z).
// The packed codec writes an absent normal as (default real, default real, default scale), which these
// values make the world z direction.
constexpr double kDefaultReal = 0.0;
constexpr double kDefaultLinetypeScale = 1.0;
constexpr Vector3 kDefaultNormal{kDefaultReal, kDefaultReal, kDefaultLinetypeScale};

// ---- The record ------------------------------------------------------------------------------------------

// Special linetype indexes without a table entry.
constexpr std::int16_t kLinetypeIndexByBlock = 32766;
constexpr std::int16_t kLinetypeIndexByLayer = 32767;
// The length of a special entity in its stream: the low 29 bits of SpecialSkip.
constexpr std::uint32_t kSpecialSkipLengthMask = 0x1FFFFFFF;

// The fields in their order. Object and text fields are pointer-sized; ids are 32-bit tokens. The record
// never leaves the process (its packed form is written field by field).
struct LegacyEntityRecord {
    ApiObject* CurrentObject;
    EntityTypeCode TypeCode;
    std::int16_t LayerIndex;
    std::int16_t Color;          // 0..256; 256 the layer's colour
    std::int16_t LinetypeIndex;  // 32766 and 32767 have no table entry
    std::int16_t EntitiesFollow;
    std::int16_t AuxFirst;
    std::int16_t AuxLast;
    std::int16_t PaperSpace;
    std::int16_t Invisible;
    double Elevation;
    double Thickness;
    double LinetypeScale;
    std::uint8_t Handle[8];  // most significant byte first
    LegacyExtDataHolder ExtData;
    Point3 P1;
    Point3 P2;
    Point3 P3;
    Point3 P4;
    Point3 P5;
    Point3 P6;
    Point3 P7;
    Point3 P8;
    Point3 Center;
    Point3 TextPoint;
    Point3 AlignPoint;
    Point3 BlockBase;
    Point3 ArcPoint;
    Point3 TextMidpoint;
    double Radius;
    double SpanWidth;
    double SpanHeight;
    double TextHeight;
    double LeaderLength;
    double DefaultStartWidth;
    double DefaultEndWidth;
    double Rotation;
    double StartAngle;
    double EndAngle;
    double InsertRotation;
    double TangentDirection;
    double DimRotation;
    std::int16_t Columns;
    std::int16_t Rows;
    std::int16_t BlockIndex;  // -1 asks for a new picture block
    std::int16_t MeshCountM;
    std::int16_t MeshCountN;
    std::int16_t SmoothCountM;
    std::int16_t SmoothCountN;
    std::int16_t CurveKind;
    std::int16_t FaceVertex[4];
    std::int16_t ViewportIndex;
    char* TextString;  // owned buffers (StrDupInto)
    char* PromptString;
    char* TagString;
    char* DimensionText;
    char* BlockExtraText;
    char* BlockName;
    double Scale[3];
    std::int16_t TextGenFlags;
    std::int16_t AttributeFlags;
    std::int16_t PolylineFlags;
    std::int16_t VertexFlags;
    std::int16_t ShapeNumber;
    std::int16_t ShapeStyleIndex;
    std::int16_t HorizontalAlign;
    std::int16_t VerticalAlign;
    std::int16_t TextStyleIndex;
    std::int16_t FieldLength;
    std::int16_t DimensionFlags;  // kind in the low 4 bits
    double WidthFactor;
    double ObliqueAngle;
    double DimObliqueAngle;
    double DimTextRotation;
    std::uint32_t SpecialSkip;
    ObjectId OwnerId;
    double VertexStartWidth;
    double VertexEndWidth;
    double Bulge;
    double Normal[3];
    double DimHorizontalDir;
    double PointXAxisAngle;
    std::int16_t DimStyleIndex;  // -1 asks for the style that fits the dimension kind
};

// The globals beside the record.
struct CurrentEntityState {
    ObjectId CurrentEntityId;      // the entity the record stands for (0: none)
    ObjectId CurrentEntityIdCopy;  // set together with CurrentEntityId
    ObjectId HeldEntityId;         // kept open across a commit (sequence end, object entity)
    ApiObject* OwnedObject;        // set by CurrentObjectSet
    std::int32_t OwnedCloseFlag;   // 1: OwnedObject is deleted by CurrentObjectDrop
    EntityAccessRecord AccessRecord;
    std::int32_t ChangedMarker;    // 1 when the current entity was erased through the record
};

// The program's record and state.
LegacyEntityRecord& EntityRecord();
CurrentEntityState& EntityState();

// ---- The current object ----------------------------------------------------------------------------------

// Nothing without a current object (0). An owned object (OwnedObject set) is deleted whatever its close
// flag says and OwnedObject cleared; otherwise an open current object is closed (a failed close is
// fatal). Then CurrentObject and CurrentEntityId are cleared. → 0.
int CurrentObjectRelease();
// Releases the current object, fills the record from the object and makes it the current and owned
// object with the close flag.
void CurrentObjectSet(ApiObject* object, int closeFlag);
// Deletes OwnedObject when the close flag is set; clears OwnedObject, CurrentObject and HeldEntityId.
void CurrentObjectDrop();
// A clone of the current object becomes the owned current object with close flag 1; the original is
// released. The record is kept as it is (the clone has no identity of its own). Nothing without a
// current object or when the object cannot be cloned.
void CurrentObjectTakeClone();
// HeldEntityId = CurrentEntityId; an object entity (26) holds an owned clone in place of its object; a
// sequence end (17) keeps its object open; any other code releases it.
void CurrentEntityKeep();
ObjectId CurrentEntityId();
ObjectId HeldEntityId();
// Fills the record again from the current object (nothing without one).
void CurrentObjectDecode();
// Raises the open of the current object to write (object flag kDbFlagUpgrading set around the call; a
// refusal is fatal) → its implementation.
DbObjectImpl* CurrentObjectOpenWrite();
// The implementation's end of write, then the open lowered back to read (a failure is fatal).
void CurrentObjectCloseWrite();
// Raises the current object to write (fatal), hands its identity and contents to the object (fatal unless
// done), deletes the old public object, makes the object current and lowers its open (fatal).
void CurrentObjectReplace(ApiObject* object);
// While the current entity is a sequence end: the complex entity it closes (its owner). The null id
// otherwise.
ObjectId CurrentObjectRecord();
// 1 when sub-entities follow; else by |TypeCode|: 2 attribute or vertex, 3 sequence end, 0 any other.
int CurrentEntityRole();
// Writes the record into the object with the database made current for the call (no swap when it is
// current already; the previous one is current again on return) → status.
int RecordToObjectIn(ApiObject* object, ApiDatabase* database);

// ---- Drawing state ---------------------------------------------------------------------------------------

// For a new drawing: the editor's drawing-state tree rebuilt.
void DrawingStateReset();
// The editor's drawing-state tree released.
void DrawingStateRelease();
// When a drawing database is destroyed: an owned current object dropped, the current object released,
// the record's extended-data list freed.
void EntityAccessShutdown();

// Takes a result and drops it.
template <typename T>
inline void IgnoreResult(const T&) {}

// ---- Binding to the object layer -------------------------------------------------------------------------

// Installs the record into the object layer's hooks (type fields, current object, object bridge, group
// release, destruction of the current drawing). Remove puts back the empty hooks.
void CurrentEntityHooksInstall();
void CurrentEntityHooksRemove();

}  // namespace drafter
