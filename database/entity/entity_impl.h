// The entity implementation base and the two block markers.
//
// EntityImpl is the implementation base of every drawing entity. On top of DbObjectImpl it keeps what every
// entity has: layer, colour, linetype and linetype scale, visibility, the entity's place in its owner's
// chain (previous and next entity ids) and its access-data record (entity_access_data.h). Each property is
// kept as compactly as the common case allows:
//
//   EntityFlags (32 bits)
//     bits 0-8    colour index (0 by block, 1-255 the palette, 256 by layer; 257: not yet set)
//     bit 9       invisible (visibility 1); clear = visible (visibility 0)
//     bit 10      load marker (set by the loader, cleared by the post-load pass); filed with bit 9
//     bit 15      the previous-entity id slot is present
//     bit 16      the linetype-scale slot is present (only for a scale other than 1.0)
//     bits 17-18  linetype: 0, 1, 2 = the database's special linetype of that index (by layer, by block,
//                 continuous: DatabaseSpecialLinetypeId of the entity's database, else of the current
//                 one); 3 = the explicit-linetype slot is present
//     bit 19      the next-entity id slot is present
//     bits 20-24  optional slots of derived entity classes
//
// Entity optional slots follow the base optional slots of the slot array, in the order previous id,
// linetype scale, explicit linetype id, next id, then the derived classes' slots; an entity slot's index
// is 1 + the present base slots + the present entity slots before it.
// 64-bit: the linetype scale takes one pointer-sized slot word holding the double's bits (two 32-bit
// words on a 32-bit build), so every slot counts once.
//
// Neighbours are implicit when they are the nodes right before and after the entity's own node in its
// node block (handle_node.h: 120 nodes in a 2048-byte block); storing exactly that id removes the slot,
// any other id is stored. An entity without a node has no implicit neighbours: its ids are always stored
// (a new entity therefore carries explicit null neighbours until it is attached and linked).
//
// Every getter asserts an open (fatal report 44). The property setters (colour, layer, linetype, linetype
// scale, visibility) assert a write open and write a partial undo record (the entity class token, the
// property number and the old value) before they validate, so a refused value still leaves a record that
// restores the unchanged value; EntityUndoApply (the PartialUndo override) replays it through the same
// setters, which record again: that is the redo. Geometric changes record the whole object. The binary
// read and the tagged read store without recording undo (a read is not a modification) unless they go
// through the setters (the tagged read does, by name).
//
// The common entity header is filed by EntityImplWriteBinary / EntityImplReadBinary (every binary filer
// kind) and EntityImplWriteTagged / EntityImplReadTagged (group-code filers); every entity class files it
// before its own fields.
//
// The block markers (block begin, block end) add nothing to the base but their binary read, a query that
// answers 0, the owner notification at close and a temporary list they may own while their block is
// being built.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_access_data.h"
#include "database/core/object_model.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
class ApiObject;
class EntityContainer;
class FilerBase;
class FilerStub;
class TextString;
class UndoSnapshotFiler;
struct HandleNode;

// ---- EntityFlags ------------------------------------------------------------------------------------------

constexpr std::uint32_t kEntityColorMask = 0x000001FF;
constexpr std::uint32_t kEntityColorUnset = 257;  // no colour assigned yet
constexpr unsigned kEntityVisibilityShift = 9;
constexpr std::uint32_t kEntityVisibilityMask = 0x00000200;  // bit 9: invisible
constexpr std::uint32_t kEntityLoadMarkerBit = 0x00000400;   // bit 10: load marker
// Bits 9-10 are filed together as the header's flag word (bit 0 invisible, bit 1 load marker).
constexpr unsigned kEntityHeaderFlagsShift = 9;
constexpr std::uint32_t kEntityHeaderFlagsMask = 0x00000600;
constexpr std::uint32_t kEntityPrevSlotBit = 0x00008000;   // bit 15
constexpr std::uint32_t kEntityScaleSlotBit = 0x00010000;  // bit 16
constexpr unsigned kEntityLinetypeShift = 17;
constexpr std::uint32_t kEntityLinetypeMask = 0x00060000;  // bits 17-18
constexpr std::uint32_t kEntityNextSlotBit = 0x00080000;   // bit 19
constexpr unsigned kEntityDerivedSlotShift = 20;
constexpr std::uint32_t kEntityDerivedSlotMask = 0x01F00000;  // bits 20-24
constexpr int kEntityDerivedSlotCount = 5;

// Values of the linetype bits.
constexpr std::uint32_t kEntityLinetypeByLayer = 0;
constexpr std::uint32_t kEntityLinetypeByBlock = 1;
constexpr std::uint32_t kEntityLinetypeContinuous = 2;
constexpr std::uint32_t kEntityLinetypeExplicit = 3;

// The entity optional slots, in their order (derived classes' slots k = 0..4 follow as kEntitySlotDerived
// + k).
enum EntitySlot : int {
    kEntitySlotPrev = 0,
    kEntitySlotScale = 1,
    kEntitySlotLinetype = 2,
    kEntitySlotNext = 3,
    kEntitySlotDerived = 4,
    kEntitySlotCount = 9,
};

// Property numbers of the partial undo records (written in the undo log of the running session).
enum EntityUndoProperty : std::int16_t {
    kEntityUndoColor = 1,
    kEntityUndoLayer = 2,
    kEntityUndoLinetype = 3,
    kEntityUndoLinetypeScale = 4,
    kEntityUndoVisibility = 5,
};

// The corners of the empty box that EntityGetExtents answers: every low coordinate above and every high
// coordinate below anything real, so that the first point grown into it replaces it.
constexpr double kEntityBoxEmptyLow = 1.0e300;
constexpr double kEntityBoxEmptyHigh = -1.0e300;

// Report numbers of the tagged entity-header reader (GroupFilerReport) and its messages (682, n)
// (data/messages/0682_entity_header.txt).
constexpr int kEntityHeaderMessageGroup = 682;
constexpr int kEntityHeaderReportLayer = 200;       // message (682, 1), the layer name
constexpr int kEntityHeaderReportColor = 202;       // message (682, 3), the colour
constexpr int kEntityHeaderReportLinetype = 203;    // message (682, 4), the linetype name
constexpr int kEntityHeaderReportScale = 204;       // message (682, 5), the linetype scale
constexpr int kEntityHeaderReportVisibility = 205;  // message (682, 6), the visibility
constexpr int kEntityHeaderMsgLayer = 1;
constexpr int kEntityHeaderMsgColor = 3;
constexpr int kEntityHeaderMsgLinetype = 4;
constexpr int kEntityHeaderMsgScale = 5;
constexpr int kEntityHeaderMsgVisibility = 6;

// ---- Hooks to services built elsewhere --------------------------------------------------------------------

// Tells the display side that an entity of the current drawing changed its graphics. The editing layer
// installs the receiver; without one nothing happens. The installer returns the previous receiver.
using EntityChangedReceiver = void (*)(ApiObject* entity);
EntityChangedReceiver EntityChangedHookSet(EntityChangedReceiver receiver);
void EntityChangedHook(ApiObject* entity);

// Tells the drawing's extents that an entity of the current drawing was added, changed, erased or unerased
// (erased: its erase state now; eraseChanged: this open changed it). The editing layer installs the
// receiver (editing/drawing_extents.h); without one nothing happens. The installer returns the previous one.
using EntityExtentsReceiver = void (*)(ApiObject* entity, int erased, int eraseChanged);
EntityExtentsReceiver EntityExtentsHookSet(EntityExtentsReceiver receiver);

// Whether the paper layout is the active space (the input layer installs the answer). Without a hook: 0
// (model space). The installer returns the previous hook.
using PaperSpaceActiveHook = int (*)();
PaperSpaceActiveHook PaperSpaceActiveHookSet(PaperSpaceActiveHook hook);
int PaperSpaceActive();

// Makes sure a layer of that name exists in the current drawing (made with colour 7 and no linetype when
// absent) and answers its legacy table index (the editing layer installs it). Without a hook: -1 and
// nothing is made.
using LayerFindOrCreateHook = int (*)(const char* name);
LayerFindOrCreateHook LayerFindOrCreateHookSet(LayerFindOrCreateHook hook);
int LayerFindOrCreate(const char* name);

// A cache of legacy table index -> id conversions of one record kind (22 layer, 23 linetype, 24 text
// style, 28 block): the most recent entry and the one before it.
struct IndexIdCacheEntry {
    std::int16_t index = -1;
    ApiDatabase* database = nullptr;
    ObjectId id = kNullObjectId;
};
struct IndexIdCache {
    int kind = 0;
    IndexIdCacheEntry recent;
    IndexIdCacheEntry previous;
};

// The cache's own look-up (the editing layer installs it): when index and database equal the previous
// entry the two entries change places and its id is given; otherwise the table converts the index
// (ObjectIdFromIndexSlow), the pair becomes the most recent entry and the old most recent one the previous
// entry; a failed conversion is a fatal report. Without a hook the out id is null. Answers outId.
using IndexIdCacheLookupHook = ObjectId* (*)(IndexIdCache* cache, ObjectId* outId, std::int16_t index,
                                             ApiDatabase* database);
IndexIdCacheLookupHook IndexIdCacheLookupHookSet(IndexIdCacheLookupHook hook);
ObjectId* IndexIdCacheLookup(IndexIdCache* cache, ObjectId* outId, std::int16_t index, ApiDatabase* database);

// The bridge between an object and the command layer's current-entity record (the editing layer installs
// the class pairs): EntityToRecord fills the record from the object, EntityFromRecord writes the record
// into the object (open for write). Without the hook both work at the object level only: type code 26
// (negated when erased), the handle and the extended-data list (db_object_root.h). The installer returns
// the previous hook.
struct EntityRecordBridgeHook {
    void (*toRecord)(DbObjectImpl* impl) = nullptr;
    void (*fromRecord)(DbObjectImpl* impl) = nullptr;
};
EntityRecordBridgeHook EntityRecordBridgeHookSet(const EntityRecordBridgeHook& hook);
void EntityToRecord(DbObjectImpl* impl);
void EntityFromRecord(DbObjectImpl* impl);

// ---- The graphics reactor class ---------------------------------------------------------------------------

// A reactor told when an entity it watches closes with changed graphics. Kind tests go through its
// descriptor, which the class registers when its first instance is made (and a family deriving classes
// from it registers first through EntityGraphicsReactorClassRegister).
class EntityGraphicsReactor : public ObjectReactor {
public:
    EntityGraphicsReactor();
    ClassDescriptor* ClassDesc() const override;
    virtual void GraphicsChanged(ApiObject* entity);
};
DRAFTER_DECLARE_CLASS(EntityGraphicsReactor)

// Tells one graphics reactor that the entity's graphics changed.
void ObjectReactorGraphicsChanged(EntityGraphicsReactor* reactor, ApiObject* entity);

// ---- EntityImpl -------------------------------------------------------------------------------------------

class EntityImpl : public EntityImplInterface {
public:
    // EntityImplInit: the base's construction, colour 257, linetype null (explicit), explicit null
    // neighbours, visible, no load marker, object flags 0x8008 and 0x0004 while object paging (the
    // tracked allocation of objects) is on.
    explicit EntityImpl(ApiObject* publicObject);
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    // EntityImplDestroy: frees the access data (EntityAccessDataFree), then the base's destruction (which
    // frees the slot array in any form, entity slots included).
    ~EntityImpl() override;

    // The entity descriptor (shared with ApiEntity); the class of the partial undo records.
    ClassDescriptor* ClassDesc() const override;
    // The write assertion with a whole-object undo record, made by the geometry setters of the entity
    // classes before they change their own fields.
    void AssertWriteWhole();

    // The entity's optional slots count with the base's.
    int DerivedSlotCount() const override;
    // Attach and detach keep the neighbours: EntityMoveToNode.
    void Attach(HandleNode* node) override;
    void Detach() override;
    // The after-close operation: the graphics notification.
    void AfterClose() override;
    // The open-mode hook: a write open (mode 1) of an entity on a locked layer is refused with 87 (not
    // while a read open is being upgraded); every other open goes to the base.
    int Open(int mode, int openErased, int notifying) override;
    // EntityUndoApply: replays a partial record of the entity class (property number and old value through
    // the property setters; a setter failure is a fatal report); records of other classes go to the base.
    int PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) override;

    // The graphics notification (EntityNotifyGraphics); the markers have their own.
    virtual int NotifyGraphics();
    // The binary filing of the class (EntityImplReadBinary / EntityImplWriteBinary for the base).
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // The list links, which the references-only filing of translation does not carry: each link the map
    // holds becomes its copy; a link the map does not hold keeps its value. Nothing when skip is set (the
    // copy was linked into its new list where it was made).
    int TranslateOwnIds(const ApiIdMapping* map, int skip) override;
    // The tagged filing of the class (EntityImplReadTagged / EntityImplWriteTagged for the base).
    int ReadGroupCodes(FilerStub* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    // Whether the entity has graphics worth saving with its record; the markers answer 0.
    virtual int HasGraphicsToSave() const;

    // ---- The entity operations, in their table order (the public entity forwards to them) -------------
    // 1 EntityGetOwnerId: the owning block record; null without a node.
    ObjectId* GetBlockId(ObjectId* outId) override;
    // 2 EntityGetColorValue, 3 EntitySetColorValue (undo 1; the value's index, no range test; 0).
    ColorValue* GetColor(ColorValue* outColor) override;
    int SetColor(const ColorValue& color) override;
    // 4 EntityGetColor, 5 EntitySetColor (undo 1; 24 above 256, nothing changes; 0).
    int GetColorIndex() override;
    int SetColorIndex(int index) override;
    // 6 EntityGetLayerName: a MemAlloc copy of the layer record's name (the caller frees it); a failure to
    // open or name the record is a fatal report.
    char* GetLayerName() override;
    // 7 EntityGetLayerId, 8 EntitySetLayerId (undo 2; the open's failure, 16 for null; 34 when not a
    // layer record; 0).
    ObjectId* GetLayerId(ObjectId* outId) override;
    int SetLayerId(ObjectId id) override;
    // 10 EntitySetLayerName (undo 2; 124 without a database; 22 no such layer, 28 erased; 0). The form of
    // a text object (9) is the free function EntitySetLayerName (entity, TextString).
    int SetLayerName(const char* name) override;
    // 11 EntityGetLinetypeName (as 6), 12 EntityGetLinetypeId, 13 EntitySetLinetypeId (undo 3; the open's
    // failure; 34 when not a linetype record; stored by the linetype storage rule; 0).
    char* GetLinetypeName() override;
    ObjectId* GetLinetypeId(ObjectId* outId) override;
    int SetLinetypeId(ObjectId id) override;
    // 15 EntitySetLinetypeName (undo 3; 124 without a database; 22, 28; 0); 14 is the text-object form.
    int SetLinetypeName(const char* name) override;
    // 16 EntityGetLinetypeScale (1.0 when none is stored), 17 EntitySetLinetypeScale (undo 4; 29 below 0;
    // 1.0 removes the stored value; 0).
    double GetLinetypeScale() override;
    int SetLinetypeScale(double scale) override;
    // 18 EntityGetVisibility (bit 9), 19 EntitySetVisibility (undo 5; 0 or 1, else 151).
    int GetVisibility() override;
    int SetVisibility(int visibility) override;
    // 20 EntitySetPropertiesFrom: asserts write, then colour value, layer, linetype, scale and visibility
    // of the other entity through 3, 8, 13, 17 and 19 (each records its own undo); a failure is fatal; 0.
    int SetPropertiesFrom(const ApiEntity* other) override;
    // 21 EntityGetCoordSystem: the identity.
    Matrix44* GetCoordMatrix(Matrix44* outMatrix) override;
    // 22 EntityGetExtents: the empty box (kEntityBoxEmptyLow / High) and 30.
    int GetExtents(Point3* outPair) override;
    // 23 EntityQueryA: 0.
    int QueryWord(std::uintptr_t word) override;
    // 24 EntityReplaceIdHolder and 25 EntityForwardToPublic: the root keeps no public id holder and the
    // public object no operation that takes the value, so the base answers 1 (not available) to both.
    virtual int ReplaceIdHolder(ObjectId id);
    virtual int ForwardToPublic(std::uintptr_t value, std::uintptr_t spare);
    // 26 EntityDrawInto: 1 (no open check); derived classes draw into the context.
    virtual int DrawInto(void* drawContext);
    // The per-viewport drawing, once per viewport of the display chain into the per-viewport context, for
    // an entity whose DrawInto answered 0; the base draws nothing and answers 0.
    virtual int DrawIntoViewport(void* viewContext);
    // 27 EntitySubentityAtMarker: both out words (when given) cleared; 2.
    int SubentityAtMarker(std::uintptr_t spare, std::uintptr_t marker, std::uintptr_t pickPoint,
                          std::uintptr_t viewData, std::uintptr_t outCount, std::uintptr_t outPath) override;
    // 28 EntityGetSnapPoints: open check; 1.
    virtual int GetSnapPoints(int snapMode, std::uintptr_t pickData, const void* pickPoint,
                              const void* lastPoint, const void* viewData, std::uintptr_t spare,
                              Point3Array* outPoints);
    // 29 EntityGetEditPoints: open check; 1.
    int GetEditPoints(Point3Array* outPoints, IntArray* outSnapModes, IntArray* outGeometryIds) override;
    // 30 EntityMoveEditPoints: asserts write with the whole object recorded, then a translation by the
    // offset through 36.
    int MoveEditPoints(const IntArray* indices, const Vector3& offset) override;
    // 31 EntityGetStretchPoints: 29 with two scratch arrays.
    int GetStretchPoints(Point3Array* outPoints) override;
    // 32 EntityMoveStretchPoints: as 30.
    int MoveStretchPoints(const IntArray* indices, const Vector3& offset) override;
    // 33, 34 EntityIntersectWith: open check; 1.
    int IntersectWithPlane(const ApiEntity* other, int kind, const void* plane, Point3Array* outPoints,
                           std::uintptr_t wordA, std::uintptr_t wordB) override;
    int IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints, std::uintptr_t wordA,
                      std::uintptr_t wordB) override;
    // 35 EntityCheckOpen: the open check (fatal report 44); 0.
    int CheckOpen() override;
    // 36 EntityTransformBy: asserts write without recording; 1 (not available).
    int TransformBy(const Matrix44& matrix) override;
    // 37 EntityGetTransformedCopy: 1 unless the matrix is a similarity; else a clone transformed by 36
    // (deleted again when that fails); its result.
    int TransformedCopy(const Matrix44& matrix, ApiEntity** outCopy) override;
    // 38 EntityExplode: open check; 2.
    int Explode(LinkedList* outPieces) override;
    // 39 EntityGraphicsModified: nothing (the notice after a change is EntityNotifyGraphics); 0.
    int GraphicsModified(int flag) override;
    // 40 EntitySetDatabaseDefaults (null: the current database): the unset properties from the database's
    // current values (no undo), then 42; marks the node for rewriting. 41: with the entity's own database.
    int SetDatabaseDefaults(ApiDatabase* database) override;
    int SetDatabaseDefaults();
    // 42 EntitySetSubDefaults: the hook of derived classes; nothing.
    virtual int SetSubDefaults(ApiDatabase* database);
    // The access-data renewal (EntityResetAccessData): frees the record and makes a fresh long one (null
    // when the pool has none). Sub-entity classes renew with a short record.
    virtual EntityAccessData* ResetAccessData();

    // Field access (no open check).
    std::uint32_t EntityFlags() const { return entityFlags_; }
    void SetEntityFlags(std::uint32_t flags) { entityFlags_ = flags; }
    ObjectId LayerField() const { return layerId_; }
    void SetLayerField(ObjectId id) { layerId_ = id; }
    std::uint32_t LinetypeBits() const {
        return (entityFlags_ & kEntityLinetypeMask) >> kEntityLinetypeShift;
    }
    EntityAccessData* AccessData() const { return accessData_; }
    void SetAccessDataField(EntityAccessData* record) { accessData_ = record; }
    // The landed name of the access data.
    void* Companion() const { return accessData_; }
    void SetCompanion(void* record) { accessData_ = static_cast<EntityAccessData*>(record); }
    // EntityLocalLinks: the owner object and the neighbours of an entity whose container is not yet in a
    // database (the pending chain). Unused once the container is attached.
    ApiObject* LocalOwner() const { return localOwner_; }
    ApiObject* LocalNext() const { return localNext_; }
    ApiObject* LocalPrev() const { return localPrev_; }
    void SetLocalOwner(ApiObject* owner) { localOwner_ = owner; }
    void SetLocalNext(ApiObject* next) { localNext_ = next; }
    void SetLocalPrev(ApiObject* prev) { localPrev_ = prev; }

    // Entity slots (kEntitySlot*). Whether present; its index (0 when absent); its word (0 when absent).
    int EntitySlotPresent(int slot) const;
    int EntitySlotIndex(int slot) const;
    std::uintptr_t EntitySlotWord(int slot) const;
    // Stores into a present slot or inserts it (0, or 6 without memory; nothing changes then). The
    // linetype slot is counted by the caller through the linetype bits, after the insert.
    int EntityStoreSlot(int slot, std::uintptr_t word);
    // Removes a present slot (nothing for an absent one).
    void EntityRemoveSlot(int slot);

private:
    // Bit k set when slot k is present. Inline: every slot access of the read and attach paths asks it.
    std::uint32_t PresentSlotMask() const {
        const std::uint32_t flags = entityFlags_;
        return ((flags & kEntityPrevSlotBit) != 0 ? 1u << kEntitySlotPrev : 0u) |
               ((flags & kEntityScaleSlotBit) != 0 ? 1u << kEntitySlotScale : 0u) |
               (LinetypeBits() == kEntityLinetypeExplicit ? 1u << kEntitySlotLinetype : 0u) |
               ((flags & kEntityNextSlotBit) != 0 ? 1u << kEntitySlotNext : 0u) |
               (((flags & kEntityDerivedSlotMask) >> kEntityDerivedSlotShift) << kEntitySlotDerived);
    }
    void SetSlotBit(int slot, bool present);

    EntityAccessData* accessData_ = nullptr;
    std::uint32_t entityFlags_ = 0;
    ObjectId layerId_ = kNullObjectId;
    ApiObject* localOwner_ = nullptr;
    ApiObject* localNext_ = nullptr;
    ApiObject* localPrev_ = nullptr;
};
template <>
struct ClassTraits<EntityImpl> {
    static ClassDescriptor* Desc() { return EntityImplClassDesc(); }
};

// The factory's create operation for ApiEntity: a bare EntityImpl in MemAllocTracked storage; null when
// memory runs out.
DbObjectImpl* EntityImplCreate(ApiObject* object);

// The entity implementation of an implementation (null for a non-entity). Inline: every entity access asks.
inline EntityImpl* EntityImplOf(DbObjectImpl* impl) {
    if (!impl || (impl->Flags() & kDbFlagEntity) == 0) return nullptr;
    return static_cast<EntityImpl*>(impl);
}

// Entities whose public object carries graphics of its own (proxy entities) draw them through this seam:
// the bare implementation's DrawInto asks it first; it answers 1 with the draw's answer in *answer when it
// drew the object, else 0. Installed by the drawing-file layer; answers the previous one.
using EntityPublicDrawFn = int (*)(ApiObject* publicObject, void* drawContext, int* answer);
EntityPublicDrawFn EntityPublicDrawSet(EntityPublicDrawFn fn);

// ---- Properties -------------------------------------------------------------------------------------------

// The open check of accessors (fatal report 44 on a closed entity).
void EntityCheckOpen(const EntityImpl* entity);

// The two ids an entity refers to, read without the open check (the purge's marking walks entities its
// reader already holds): the layer, and the linetype (the explicit one, else the special linetype its
// flag bits name, of the entity's database or the current one).
ObjectId EntityOwnedId(const EntityImpl* entity);
ObjectId EntityReferenceId(const EntityImpl* entity);

// Getters (assert an open).
int EntityGetColorIndex(const EntityImpl* entity);
inline int EntityGetColor(const EntityImpl* entity) {
    return EntityGetColorIndex(entity);
}
ObjectId EntityGetLayerId(const EntityImpl* entity);
// The linetype: an index resolves through the entity's database, else the current one (null without).
ObjectId EntityGetLinetypeId(const EntityImpl* entity);
double EntityGetLinetypeScale(const EntityImpl* entity);
int EntityGetVisibility(const EntityImpl* entity);
// The layer's and the linetype's names (MemAlloc copies the caller frees); failures are fatal reports.
char* EntityGetLayerName(EntityImpl* entity);
char* EntityGetLinetypeName(EntityImpl* entity);
// The owner id: slot 0; null without a node.
ObjectId EntityGetOwnerId(EntityImpl* entity);
// The neighbours as stored or implied (no loading, no skipping).
ObjectId EntityGetPrevId(const EntityImpl* entity);
ObjectId EntityGetNextId(const EntityImpl* entity);

// The property setters of the entity operations (through the class's virtual operations), each writing
// its partial undo record first. Results as the operations above.
int EntitySetColor(EntityImpl* entity, int index);
int EntitySetColorValue(EntityImpl* entity, const ColorValue& color);
int EntitySetLayerId(EntityImpl* entity, ObjectId id);
int EntitySetLayerName(EntityImpl* entity, const char* name);
// The text-object form: asserts write without undo and passes the object's text on.
int EntitySetLayerName(EntityImpl* entity, const TextString* name);
int EntitySetLinetypeId(EntityImpl* entity, ObjectId id);
int EntitySetLinetypeName(EntityImpl* entity, const char* name);
int EntitySetLinetypeName(EntityImpl* entity, const TextString* name);
int EntitySetLinetypeScale(EntityImpl* entity, double scale);
int EntitySetVisibility(EntityImpl* entity, int visibility);
int EntitySetPropertiesFrom(EntityImpl* entity, const ApiEntity* other);
// The database defaults (null database: the entity's own, else the current one, as operation 41 and 40).
int EntitySetDatabaseDefaults(EntityImpl* entity, ApiDatabase* database);
// The landed names: EntitySetLinetype is EntitySetLinetypeId.
inline int EntitySetLinetype(EntityImpl* entity, ObjectId id) {
    return EntitySetLinetypeId(entity, id);
}

// Stores without validation and without undo (the readers' storage rules; the caller has asserted the
// write). Colour: the low 9 bits. Visibility: bit 9 from the low bit. Linetype: a special id of the
// entity's database (else of the current one) becomes its index and removes a stored id, any other id
// (the null id too) is stored. Linetype scale: 1.0 removes the stored value. 0, or 6 when memory runs out
// (nothing changes then).
void EntityStoreColor(EntityImpl* entity, int color);
void EntityStoreVisibility(EntityImpl* entity, int visibility);
int EntityStoreLinetype(EntityImpl* entity, ObjectId id);
int EntityStoreLinetypeScale(EntityImpl* entity, double scale);

// Colour setter of the landed form: the colour's partial undo record, then the low 9 bits (no range test).
void EntitySetColorIndex(EntityImpl* entity, int color);

// The load marker (bit 10): 2 when set, else 0; set and clear (no undo).
int EntityLoadMarker(const EntityImpl* entity);
void EntitySetLoadMarker(EntityImpl* entity);
void EntityClearLoadMarker(EntityImpl* entity);

// ---- Links ------------------------------------------------------------------------------------------------

// The plain link setters (EntitySetPrevId / EntitySetNextId): assert write; the implicit neighbour removes
// the slot, any other id is stored. 0, or 6 when memory runs out.
int EntitySetPrevId(EntityImpl* entity, ObjectId id);
int EntitySetNextId(EntityImpl* entity, ObjectId id);

// The neighbours with erased entities passed over when asked (the skip-erased getters, EntityGetPrevId /
// EntityGetNextId of the entity operations): the explicit or implicit id; with skipErased, erased
// entities are passed over (each loaded): 93 when one is not an entity, 81 when an id names no object,
// 150 when the erased entities link in a ring, a load failure as it comes.
int EntityNextId(EntityImpl* entity, ObjectId* out, int skipErased);
int EntityPrevId(EntityImpl* entity, ObjectId* out, int skipErased);
// The marking link setters (EntitySetPrevId / EntitySetNextId of the entity operations): store the id
// and mark the node for rewriting (its in-file bits cleared); 0, or 6.
int EntityNextIdSet(EntityImpl* entity, ObjectId id);
int EntityPrevIdSet(EntityImpl* entity, ObjectId id);
// The owner the same way (asserts write; node marked for rewriting).
void EntitySetOwnerId(EntityImpl* entity, ObjectId id);

// The resident objects of the links when they are entities, else null.
EntityImpl* EntityPrevObject(EntityImpl* entity);
EntityImpl* EntityNextObject(EntityImpl* entity);

// Moves the entity to another node (null: detaches it) keeping its neighbours, which become implicit or
// explicit for the new node. 0, or 6 when a slot cannot be added (the entity is then moved and the
// neighbour that needed the slot is lost; the attach operation makes that a fatal report).
int EntityReattach(EntityImpl* entity, HandleNode* node);
inline int EntityMoveToNode(EntityImpl* entity, HandleNode* node) {
    return EntityReattach(entity, node);
}

// Gives the other entity this entity's owner, links and access data and clears them here; nothing when
// the other is no entity or either of the two is a block or sequence marker. 0, or 6 when memory runs
// out for a link slot (nothing is handed over then).
int EntityHandOver(EntityImpl* entity, EntityImpl* other);

// ---- Access data ------------------------------------------------------------------------------------------

// The record (owned), or null (untyped, as the landed callers take it; EntityImpl::AccessData is typed).
void* EntityCompanionGet(const EntityImpl* entity);
// Replaces the record, freeing the old one when it differs.
void EntitySetAccessData(EntityImpl* entity, EntityAccessData* record);
// Frees the record and clears the field.
void EntityDropAccessData(EntityImpl* entity);
// The renewal through the class's operation: the new record, or null.
EntityAccessData* EntityResetAccessData(EntityImpl* entity);
// The landed names of the record and its two forms.
constexpr std::uint32_t kEntityCompanionLongBit = kAccessDataLongBit;
constexpr std::size_t kEntityCompanionShortSize = kAccessDataShortSize;
constexpr std::size_t kEntityCompanionLongSize = kAccessDataLongSize;
inline void EntityCompanionSet(EntityImpl* entity, void* record) {
    EntitySetAccessData(entity, static_cast<EntityAccessData*>(record));
}
inline int EntityCompanionRead(const void* bytes, void** out) {
    EntityAccessData* record = nullptr;
    const int status = EntityAccessDataPageIn(bytes, &record);
    *out = record;
    return status;
}

// ---- Legacy index look-up ---------------------------------------------------------------------------------

// The id of a legacy table index through a cache of one record kind: the most recent entry at once, else
// IndexIdCacheLookup. A negative index gives the null id and leaves the cache unchanged. Answers outId.
ObjectId* ObjectIdFromIndexCached(IndexIdCache* cache, ObjectId* outId, std::int16_t index,
                                  ApiDatabase* database);

// ---- Filing -----------------------------------------------------------------------------------------------

// The common binary entity header: object header, layer id, linetype (a by-layer bool on the drawing-file
// and paging kinds, then the id unless it was true; the id on every other kind); the references-only kind
// stops there; then the links (raw 32-bit words without a node; owner references on the general kinds; an
// adjacency bool and, when false, two relative ids on the drawing-file and paging kinds), the colour word,
// the linetype scale and the flag word (bit 0 invisible, bit 1 load marker). The general kinds and the
// drawing-file kind write the links with erased neighbours passed over (a walk failure is set with
// FilerSetStatus and answered at once); the undo-snapshot and paging kinds write them raw.
// → the filer's status.
int EntityImplWriteBinary(EntityImpl* entity, FilerBase* filer);
// Reads what EntityImplWriteBinary writes, storing without validation or undo (colour & 0x1ff, flag word
// shifted into bits 9-10). → the filer's status.
int EntityImplReadBinary(EntityImpl* entity, FilerBase* filer);

// The common tagged entity header after the object header codes: 100 the entity marker, 67 paper space
// (always on the variant filer, else only when 1), 8 layer, 62 colour (not 256; before 6 on the variant
// filer, after it on the exchange filer), 6 linetype (unless the by-layer name), 48 linetype scale
// (unless 1.0), 60 = 1 when invisible. → the filer's status.
int EntityImplWriteTagged(EntityImpl* entity, FilerStub* filer);
// Reads the object header codes and the entity subsection, applying the header values the filer
// collected (layer, made when absent; colour; linetype; scale; visibility) through the setters; the first
// failure is reported (200, 202, 203, 204, 205 with messages (682, n)) and ends the header. The rest of the
// subsection is dropped. → the filer's status, or the report's result.
int EntityImplReadTagged(EntityImpl* entity, FilerStub* filer);

// ---- Graphics notification --------------------------------------------------------------------------------

// In a write or undo open (open byte exactly 0x80 or 0x40) with graphics changed (0x0008): tells the
// display side when the entity belongs to the current drawing, then every graphics reactor. Answers 0.
int EntityNotifyGraphics(EntityImpl* entity);

// ---- Block markers ----------------------------------------------------------------------------------------

// The common part of the two markers. The temporary list a marker owns while its block is being built
// (for the begin marker: its stand-alone block record, block_markers.h) sits in the marker's derived slot
// 0 (a pointer-sized word); while it is there the owner id reads as null. 64-bit: object ids are 32-bit directory tokens with any low bit and the collapsed owner slot is
// 32 bits wide, so the list cannot share the owner slot under a tag bit.
class EntityMarkerImpl : public EntityImpl {
public:
    explicit EntityMarkerImpl(ApiObject* publicObject) : EntityImpl(publicObject) {}
    // Deletes a held list.
    ~EntityMarkerImpl() override;

    // Null while a list is held.
    ObjectId* OwnerId(ObjectId* out) const override;
    // The after-close operation: MarkerNotifyOwner.
    void AfterClose() override;
    int NotifyGraphics() override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int HasGraphicsToSave() const override;
    // Markers go with their block record: erasing one by itself is refused with 105 (block_markers.h);
    // the model's own erases (InternalEraseFlag) and unerasing pass.
    int Erase(int flag) override;
    // The block-begin marker files a name string in the drawing-file kind; it tolerates no missing owner.
    virtual int IsBlockBegin() const = 0;
};

class EntityBlockBeginImpl : public EntityMarkerImpl {
public:
    explicit EntityBlockBeginImpl(ApiObject* publicObject) : EntityMarkerImpl(publicObject) {}
    ClassDescriptor* ClassDesc() const override;
    int IsBlockBegin() const override { return 1; }
    // The block record's name in the drawing file, and the tagged form of the block (block_markers.h).
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;
};
template <>
struct ClassTraits<EntityBlockBeginImpl> {
    static ClassDescriptor* Desc() { return EntityBlockBeginImplClassDesc(); }
};

class EntityBlockEndImpl : public EntityMarkerImpl {
public:
    explicit EntityBlockEndImpl(ApiObject* publicObject) : EntityMarkerImpl(publicObject) {}
    ClassDescriptor* ClassDesc() const override;
    int IsBlockBegin() const override { return 0; }
    // The entity header and the marker (block_markers.h).
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;
};
template <>
struct ClassTraits<EntityBlockEndImpl> {
    static ClassDescriptor* Desc() { return EntityBlockEndImplClassDesc(); }
};

// Create operations of the markers' public classes (for the factory, once those classes exist).
DbObjectImpl* EntityBlockBeginImplCreate(ApiObject* object);
DbObjectImpl* EntityBlockEndImplCreate(ApiObject* object);

// The temporary list: stores it (the marker owns it from then on; a list held before is deleted; null
// removes and deletes it) → 0, or 6 without memory (the list is then not taken). Take hands it back
// without deleting it; Get only looks.
int EntityMarkerSetPendingList(EntityMarkerImpl* marker, ObjectBase* list);
ObjectBase* EntityMarkerPendingList(const EntityMarkerImpl* marker);
ObjectBase* EntityMarkerTakePendingList(EntityMarkerImpl* marker);

// The markers' binary read: the entity header, and for the block begin in the drawing-file kind a string
// that is read and discarded. Its writer twin files an empty string there.
int EntityMarkerReadBinary(EntityMarkerImpl* marker, FilerBase* filer);
int EntityMarkerWriteBinary(EntityMarkerImpl* marker, FilerBase* filer);

// After a write close: with an owner, the database's notices, then the owner opened for notify (erased
// owners too), told of the marker (sub-object notice) and closed. A missing owner object (81) is passed
// over; any other failure is a fatal report.
void MarkerNotifyOwner(EntityMarkerImpl* marker);

}  // namespace drafter
