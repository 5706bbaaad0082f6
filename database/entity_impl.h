// The entity implementation base and the two block markers.
//
// EntityImpl is the implementation base of every drawing entity. On top of DbObjectImpl it keeps what every
// entity has: layer, colour, linetype and linetype scale, visibility, and the entity's place in its owner's
// chain (previous and next entity ids). Each property is kept as compactly as the common case allows:
//
//   EntityFlags (32 bits)
//     bits 0-8    colour index (0..256 as filed; 257 after construction: no colour assigned yet)
//     bits 9-10   visibility value (0 visible)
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
// Every getter asserts an open (fatal report 44), every setter a write open (45) and records undo, as the
// setters of DbObjectImpl do. The binary read and its writer twin file the common entity header; they
// store without recording undo (a read is not a modification).
//
// The block markers (block begin, block end) add nothing to the base but their binary read, a query that
// answers 0, the owner notification at close and a temporary list they may own while their block is
// being built.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/api_object.h"
#include "database/db_object_impl.h"
#include "database/object_model.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
class ApiObject;
class FilerBase;
struct HandleNode;

// ---- EntityFlags ------------------------------------------------------------------------------------------

constexpr std::uint32_t kEntityColorMask = 0x000001FF;
constexpr std::uint32_t kEntityColorUnset = 257;  // no colour assigned yet
constexpr unsigned kEntityVisibilityShift = 9;
constexpr std::uint32_t kEntityVisibilityMask = 0x00000600;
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

// ---- Hooks to services built elsewhere --------------------------------------------------------------------

// Tells the display side that an entity of the current drawing changed its graphics. The editing layer
// installs the receiver; without one nothing happens. The installer returns the previous receiver.
using EntityChangedReceiver = void (*)(ApiObject* entity);
EntityChangedReceiver EntityChangedHookSet(EntityChangedReceiver receiver);
void EntityChangedHook(ApiObject* entity);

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
    // neighbours, visibility 0, object flags 0x8008 and 0x0004 while object paging is on.
    explicit EntityImpl(ApiObject* publicObject);
    // EntityImplDestroy: releases the companion record, then the base's destruction.
    ~EntityImpl() override;

    // The entity descriptor (shared with ApiEntity).
    ClassDescriptor* ClassDesc() const override;

    // The entity's optional slots count with the base's.
    int DerivedSlotCount() const override;
    // Attach and detach keep the neighbours: EntityReattach.
    void Attach(HandleNode* node) override;
    void Detach() override;
    // The after-close operation: the graphics notification.
    void AfterClose() override;

    // The graphics notification (EntityNotifyGraphics); the markers have their own.
    virtual int NotifyGraphics();
    // The binary filing of the class (EntityImplReadBinary / EntityImplWriteBinary for the base).
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // Whether the entity has graphics worth saving with its record; the markers answer 0.
    virtual int HasGraphicsToSave() const;

    // The operations the public entity forwards to (api_object.h) that the base gives bodies: the
    // properties through the property functions below; setting properties from another entity and the
    // database's defaults. The colour setters refuse an index outside 0..256 (151).
    ObjectId* GetBlockId(ObjectId* outId) override;
    char* GetLayerName() override;
    ObjectId* GetLayerId(ObjectId* outId) override;
    // The layer of that name in the entity's database (else the current one): 22 when there is none.
    int SetLayerName(const char* name) override;
    int SetLayerId(ObjectId id) override;
    ColorValue* GetColor(ColorValue* outColor) override;
    int GetColorIndex() override;
    int SetColorIndex(int index) override;
    int SetColor(const ColorValue& color) override;
    char* GetLinetypeName() override;
    ObjectId* GetLinetypeId(ObjectId* outId) override;
    int SetLinetypeId(ObjectId id) override;
    double GetLinetypeScale() override;
    int SetLinetypeScale(double scale) override;
    int GetVisibility() override;
    int SetVisibility(int visibility) override;
    int SetPropertiesFrom(const ApiEntity* other) override;
    int SetDatabaseDefaults(ApiDatabase* database) override;

    // Field access (no open check).
    std::uint32_t EntityFlags() const { return entityFlags_; }
    void SetEntityFlags(std::uint32_t flags) { entityFlags_ = flags; }
    ObjectId LayerField() const { return layerId_; }
    void SetLayerField(ObjectId id) { layerId_ = id; }
    std::uint32_t LinetypeBits() const {
        return (entityFlags_ & kEntityLinetypeMask) >> kEntityLinetypeShift;
    }
    void* Companion() const { return companion_; }
    void SetCompanion(void* record) { companion_ = record; }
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
    std::uint32_t PresentSlotMask() const;
    void SetSlotBit(int slot, bool present);

    void* companion_ = nullptr;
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

// The entity implementation of an implementation (null for a non-entity).
EntityImpl* EntityImplOf(DbObjectImpl* impl);

// ---- Properties -------------------------------------------------------------------------------------------

// Getters (assert an open).
int EntityGetColorIndex(const EntityImpl* entity);
ObjectId EntityGetLayerId(const EntityImpl* entity);
// The linetype: an index resolves through the entity's database, else the current one (null without).
ObjectId EntityGetLinetypeId(const EntityImpl* entity);
double EntityGetLinetypeScale(const EntityImpl* entity);
int EntityGetVisibility(const EntityImpl* entity);
// The neighbours as stored or implied (no loading, no skipping).
ObjectId EntityGetPrevId(const EntityImpl* entity);
ObjectId EntityGetNextId(const EntityImpl* entity);

// Setters (assert a write open and record undo). Those that may add a slot answer 0, or 6 when memory
// runs out (nothing changes then).
void EntitySetColorIndex(EntityImpl* entity, int color);       // low 9 bits
void EntitySetVisibility(EntityImpl* entity, int visibility);  // low 2 bits
void EntitySetLayerId(EntityImpl* entity, ObjectId id);
// A special id of the entity's database (else of the current one) becomes its index; any other id, and
// the null id, is stored in the explicit slot.
int EntitySetLinetype(EntityImpl* entity, ObjectId id);
// 1.0 removes the slot; any other value is stored in it.
int EntitySetLinetypeScale(EntityImpl* entity, double scale);
// The implicit neighbour removes the slot; any other id is stored.
int EntitySetPrevId(EntityImpl* entity, ObjectId id);
int EntitySetNextId(EntityImpl* entity, ObjectId id);

// The neighbours for the entity container: the explicit or implicit id; with skipErased, erased entities
// are passed over (each loaded): 93 when one is not an entity, 81 when an id names no object, 150 when the
// erased entities link in a ring, a load failure as it comes.
int EntityNextId(EntityImpl* entity, ObjectId* out, int skipErased);
int EntityPrevId(EntityImpl* entity, ObjectId* out, int skipErased);
// Store the id (EntitySetNextId / EntitySetPrevId) and mark the node changed (state bits cleared); 0, or 6.
int EntityNextIdSet(EntityImpl* entity, ObjectId id);
int EntityPrevIdSet(EntityImpl* entity, ObjectId id);

// Moves the entity to another node (null: detaches it) keeping its neighbours, which become implicit or
// explicit for the new node. 0, or 6 when a slot cannot be added (the entity is then moved and the
// neighbour that needed the slot is lost; the attach operation makes that a fatal report).
int EntityReattach(EntityImpl* entity, HandleNode* node);

// The companion record (owned, MemAlloc'd): the current one, or null; Set replaces it and frees the old.
void* EntityCompanionGet(const EntityImpl* entity);
void EntityCompanionSet(EntityImpl* entity, void* record);
// The two forms of a companion record, told apart by the top bit of its first 32-bit word (bit 30 is a
// flag of the record): the short form holds the first and second word; the long form adds a third and a
// fourth word (ids whose bit 0 is a flag) and a 24-byte data block.
constexpr std::uint32_t kEntityCompanionLongBit = 0x80000000u;
constexpr std::size_t kEntityCompanionShortSize = 8;
constexpr std::size_t kEntityCompanionLongSize = 40;
// Makes a new companion record (MemAlloc'd, 8 or 40 bytes by the top bit of the first word, read in the
// record's own byte order) and copies that many bytes into it → 0, or 6 without memory (out null).
int EntityCompanionRead(const void* bytes, void** out);

// ---- Filing -----------------------------------------------------------------------------------------------

// Reads the common entity header: object header, layer (hard pointer), linetype, then (not for the
// no-owner kind) neighbours, colour, linetype scale and visibility. The filer's status.
int EntityImplReadBinary(EntityImpl* entity, FilerBase* filer);
// Writes exactly what EntityImplReadBinary reads. The filer's status.
int EntityImplWriteBinary(EntityImpl* entity, FilerBase* filer);

// ---- Graphics notification --------------------------------------------------------------------------------

// In a write or undo open (open byte exactly 0x80 or 0x40) with graphics changed (0x0008): tells the
// display side when the entity belongs to the current drawing, then every graphics reactor. Answers 0.
int EntityNotifyGraphics(EntityImpl* entity);

// ---- Block markers ----------------------------------------------------------------------------------------

// The common part of the two markers. The temporary list a marker owns while its block is being built
// sits in the marker's derived slot 0 (a pointer-sized word); while it is there the owner id reads as
// null. 64-bit: object ids are 32-bit directory tokens with any low bit and the collapsed owner slot is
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
    // The block-begin marker files a name string in the drawing-file kind; it tolerates no missing owner.
    virtual int IsBlockBegin() const = 0;
};

class EntityBlockBeginImpl : public EntityMarkerImpl {
public:
    explicit EntityBlockBeginImpl(ApiObject* publicObject) : EntityMarkerImpl(publicObject) {}
    ClassDescriptor* ClassDesc() const override;
    int IsBlockBegin() const override { return 1; }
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
