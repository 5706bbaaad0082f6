// The entity implementation base and the two block markers.
#include "database/entity/entity_impl.h"

#include <bit>
#include <cstring>

#include "database/core/api_id_mapping.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "database/core/undo_replay.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/small_array.h"
#include "foundation/status.h"
#include "foundation/text_string.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"
#include "geometry/tolerance.h"

namespace drafter {

DRAFTER_DEFINE_ABSTRACT_CLASS(EntityGraphicsReactor, "EntityGraphicsReactor", "ObjectReactor")

namespace {

[[noreturn]] void StatusFatal(int status) {
    FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
}

void NoChangedReceiver(ApiObject*) {}

EntityChangedReceiver g_changedReceiver = &NoChangedReceiver;

int NoPaperSpaceActive() {
    return 0;
}
int NoLayerFindOrCreate(const char*) {
    return -1;
}
ObjectId* NoIndexIdCacheLookup(IndexIdCache*, ObjectId* outId, std::int16_t, ApiDatabase*) {
    *outId = kNullObjectId;
    return outId;
}

PaperSpaceActiveHook g_paperSpaceActive = &NoPaperSpaceActive;
LayerFindOrCreateHook g_layerFindOrCreate = &NoLayerFindOrCreate;
IndexIdCacheLookupHook g_indexIdCacheLookup = &NoIndexIdCacheLookup;

std::uintptr_t DoubleWord(double value) {
    static_assert(sizeof(double) <= sizeof(std::uintptr_t), "the scale must fit one slot word");
    std::uintptr_t word = 0;
    std::memcpy(&word, &value, sizeof value);
    return word;
}

double WordDouble(std::uintptr_t word) {
    double value = 0.0;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The database whose special linetypes the entity uses: its own, else the current drawing's.
ApiDatabase* LinetypeDatabase(const EntityImpl* entity) {
    if (ApiDatabase* database = entity->Database()) return database;
    return CurrentDatabaseWrapper();
}

// The special linetype ids of a database (all null without one, or before it has them).
void EntitySpecialLinetypes(const ApiDatabase* database, ObjectId ids[kSpecialLinetypeCount]) {
    for (int i = 0; i < kSpecialLinetypeCount; ++i) ids[i] = DatabaseSpecialLinetypeId(database, i);
}

// The node delta places away from the node in its node block, as an id; null outside the block or
// without a node.
ObjectId AdjacentNodeId(const HandleNode* node, int delta) {
    if (!node) return kNullObjectId;
    HandleNodeBlock* block = HandleNodeBlockOf(node);
    const std::ptrdiff_t position = (node - block->nodes) + delta;
    if (position < 0 || position >= kHandleNodesPerBlock) return kNullObjectId;
    return ObjectIdFromNode(&block->nodes[position]);
}

// The id of the handle own + delta in the node's table, without making a node: null when the handle has
// no node (or its creation was undone).
ObjectId AdjacentHandleId(const HandleNode* node, int delta) {
    if (!node) return kNullObjectId;
    const HandleTable* table = HandleNodeTable(node);
    if (!table) return kNullObjectId;
    const std::uint64_t own = Handle64ToU64(HandleNodeHandle(node));
    // Past either end of the handle range there is no neighbour.
    if ((delta < 0 && own == 0) || (delta > 0 && own == ~std::uint64_t{0})) return kNullObjectId;
    const std::uint64_t wanted = delta < 0 ? own - 1 : own + 1;
    const HandleNode* found = HandleTableLookup(table, Handle64FromU64(wanted));
    if (!found || (found->flags & kHandleNodeAbsent) != 0) return kNullObjectId;
    return ObjectIdFromNode(found);
}

// The implicit neighbour of the entity's own node: the node right before (-1) or after (+1) it.
ObjectId ImplicitNeighbour(const EntityImpl* entity, int delta) {
    return AdjacentNodeId(entity->Node(), delta);
}

// Stores a neighbour without the write assertion: the implicit value of an attached entity removes the
// slot; any other id (every id without a node) is stored.
int StoreNeighbour(EntityImpl* entity, int slot, ObjectId id) {
    const int delta = slot == kEntitySlotPrev ? -1 : 1;
    if (entity->Node() && id == ImplicitNeighbour(entity, delta)) {
        entity->EntityRemoveSlot(slot);
        return kStatusOk;
    }
    return entity->EntityStoreSlot(slot, id);
}

ObjectId NeighbourOf(const EntityImpl* entity, int slot) {
    if (entity->EntitySlotPresent(slot)) return static_cast<ObjectId>(entity->EntitySlotWord(slot));
    return ImplicitNeighbour(entity, slot == kEntitySlotPrev ? -1 : 1);
}

// Stores the linetype without the write assertion.
int StoreLinetype(EntityImpl* entity, ObjectId id) {
    ObjectId specials[kSpecialLinetypeCount] = {kNullObjectId, kNullObjectId, kNullObjectId};
    // A null id is never taken for a special linetype: a database without its linetypes has null ones.
    if (id != kNullObjectId) EntitySpecialLinetypes(LinetypeDatabase(entity), specials);
    const std::uint32_t bits = entity->LinetypeBits();
    for (int i = 0; id != kNullObjectId && i < kSpecialLinetypeCount; ++i) {
        if (id != specials[i]) continue;
        if (bits == kEntityLinetypeExplicit) entity->EntityRemoveSlot(kEntitySlotLinetype);
        entity->SetEntityFlags((entity->EntityFlags() & ~kEntityLinetypeMask) |
                               (static_cast<std::uint32_t>(i) << kEntityLinetypeShift));
        return kStatusOk;
    }
    return entity->EntityStoreSlot(kEntitySlotLinetype, id);
}

int StoreScale(EntityImpl* entity, double scale) {
    if (scale == 1.0) {
        entity->EntityRemoveSlot(kEntitySlotScale);
        return kStatusOk;
    }
    return entity->EntityStoreSlot(kEntitySlotScale, DoubleWord(scale));
}

void StoreColor(EntityImpl* entity, int color) {
    entity->SetEntityFlags((entity->EntityFlags() & ~kEntityColorMask) |
                           (static_cast<std::uint32_t>(color) & kEntityColorMask));
}

void StoreVisibility(EntityImpl* entity, int visibility) {
    entity->SetEntityFlags(
        (entity->EntityFlags() & ~kEntityVisibilityMask) |
        ((static_cast<std::uint32_t>(visibility) << kEntityVisibilityShift) & kEntityVisibilityMask));
}

double StoredScale(const EntityImpl* entity) {
    if (!entity->EntitySlotPresent(kEntitySlotScale)) return 1.0;
    return WordDouble(entity->EntitySlotWord(kEntitySlotScale));
}

void AssertWrite(EntityImpl* entity) {
    DbObjectNotifyWriter(entity, 1, 1, kUndoKindSetter);
}

// A reactor of the graphics reactor class: its descriptor is the class's or derives from it.
EntityGraphicsReactor* AsGraphicsReactor(ObjectReactor* reactor) {
    const ClassDescriptor* wanted = EntityGraphicsReactorClassDesc();
    const ClassDescriptor* have = reactor ? reactor->ClassDesc() : nullptr;
    if (!wanted || !have || !IsKindOf(have, wanted)) return nullptr;
    return static_cast<EntityGraphicsReactor*>(reactor);
}

}  // namespace

// ---- Hooks ------------------------------------------------------------------------------------------------

PaperSpaceActiveHook PaperSpaceActiveHookSet(PaperSpaceActiveHook hook) {
    PaperSpaceActiveHook previous = g_paperSpaceActive;
    g_paperSpaceActive = hook ? hook : &NoPaperSpaceActive;
    return previous;
}

int PaperSpaceActive() {
    return g_paperSpaceActive();
}

LayerFindOrCreateHook LayerFindOrCreateHookSet(LayerFindOrCreateHook hook) {
    LayerFindOrCreateHook previous = g_layerFindOrCreate;
    g_layerFindOrCreate = hook ? hook : &NoLayerFindOrCreate;
    return previous;
}

int LayerFindOrCreate(const char* name) {
    return g_layerFindOrCreate(name);
}

IndexIdCacheLookupHook IndexIdCacheLookupHookSet(IndexIdCacheLookupHook hook) {
    IndexIdCacheLookupHook previous = g_indexIdCacheLookup;
    g_indexIdCacheLookup = hook ? hook : &NoIndexIdCacheLookup;
    return previous;
}

ObjectId* IndexIdCacheLookup(IndexIdCache* cache, ObjectId* outId, std::int16_t index,
                             ApiDatabase* database) {
    return g_indexIdCacheLookup(cache, outId, index, database);
}

static EntityRecordBridgeHook g_recordBridge{};

EntityRecordBridgeHook EntityRecordBridgeHookSet(const EntityRecordBridgeHook& hook) {
    const EntityRecordBridgeHook previous = g_recordBridge;
    g_recordBridge = hook;
    return previous;
}

void EntityToRecord(DbObjectImpl* impl) {
    if (g_recordBridge.toRecord) {
        g_recordBridge.toRecord(impl);
        return;
    }
    DbObjectToLegacyRecord(impl);
    DbObjectExtDataToLegacy(impl);
}

void EntityFromRecord(DbObjectImpl* impl) {
    if (g_recordBridge.fromRecord) {
        g_recordBridge.fromRecord(impl);
        return;
    }
    DbObjectFromLegacyRecord(impl);
    DbObjectExtDataFromLegacy(impl);
}

EntityChangedReceiver EntityChangedHookSet(EntityChangedReceiver receiver) {
    EntityChangedReceiver previous = g_changedReceiver;
    g_changedReceiver = receiver ? receiver : &NoChangedReceiver;
    return previous;
}

void EntityChangedHook(ApiObject* entity) {
    g_changedReceiver(entity);
}

namespace {
EntityExtentsReceiver g_extentsReceiver = nullptr;

// An entity closed after a write (or undo's replay) that changed what it draws or its erase state.
void EntityExtentsNotice(EntityImpl* entity) {
    if (!g_extentsReceiver) return;
    const std::uint8_t mode = entity->OpenMode();
    if (mode != kOpenModeWrite && mode != kOpenModeUndo) return;
    const std::uint32_t flags = entity->Flags();
    if ((flags & (kDbFlagGraphicsChanged | kDbFlagEraseChanged)) == 0) return;
    if (entity->Database() != CurrentDatabaseWrapper()) return;
    g_extentsReceiver(entity->PublicObject(), entity->IsErased() ? 1 : 0, (flags & kDbFlagEraseChanged) ? 1 : 0);
}
}  // namespace

EntityExtentsReceiver EntityExtentsHookSet(EntityExtentsReceiver receiver) {
    const EntityExtentsReceiver previous = g_extentsReceiver;
    g_extentsReceiver = receiver;
    return previous;
}

// ---- The graphics reactor class ---------------------------------------------------------------------------

EntityGraphicsReactor::EntityGraphicsReactor() {
    // The kind test needs the descriptor; it exists once the class table does.
    if (ClassTableGet()) EntityGraphicsReactorClassRegister();
}

void EntityGraphicsReactor::GraphicsChanged(ApiObject*) {}

void ObjectReactorGraphicsChanged(EntityGraphicsReactor* reactor, ApiObject* entity) {
    reactor->GraphicsChanged(entity);
}

// ---- Construction -----------------------------------------------------------------------------------------

EntityImpl::EntityImpl(ApiObject* publicObject) : EntityImplInterface(publicObject) {
    accessData_ = nullptr;
    layerId_ = kNullObjectId;
    entityFlags_ = kEntityColorUnset | (kEntityLinetypeContinuous << kEntityLinetypeShift);
    std::uint32_t flags = Flags() | kDbFlagEntity | kDbFlagGraphicsChanged;
    if (g_objectPaging.enabled) flags |= kDbFlagPageable;
    SetFlags(flags);
    // A new entity has no node: both neighbours and the linetype go into explicit slots. The expanded
    // array of a new object has room for them; without it the slots are simply absent (null all the same).
    StoreNeighbour(this, kEntitySlotPrev, kNullObjectId);
    StoreNeighbour(this, kEntitySlotNext, kNullObjectId);
    StoreLinetype(this, kNullObjectId);
    StoreVisibility(this, 0);
}

EntityImpl::~EntityImpl() {
    EntityAccessDataFree(accessData_);
    accessData_ = nullptr;
    // The base frees the slot array in any form, entity slots included.
}

ClassDescriptor* EntityImpl::ClassDesc() const {
    return EntityImplClassDesc();
}

void EntityImpl::AssertWriteWhole() {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
}

DbObjectImpl* EntityImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityImpl>(object);
}

// ---- Entity slots -----------------------------------------------------------------------------------------

void EntityImpl::SetSlotBit(int slot, bool present) {
    std::uint32_t bit = 0;
    switch (slot) {
        case kEntitySlotPrev:
            bit = kEntityPrevSlotBit;
            break;
        case kEntitySlotScale:
            bit = kEntityScaleSlotBit;
            break;
        case kEntitySlotNext:
            bit = kEntityNextSlotBit;
            break;
        case kEntitySlotLinetype:
            // Present is the explicit value 3; the caller sets the index when the slot goes.
            if (present) entityFlags_ |= kEntityLinetypeMask;
            return;
        default:
            bit = 1u << (kEntityDerivedSlotShift + (slot - kEntitySlotDerived));
            break;
    }
    entityFlags_ = present ? (entityFlags_ | bit) : (entityFlags_ & ~bit);
}

int EntityImpl::DerivedSlotCount() const {
    return std::popcount(PresentSlotMask());
}

int EntityImpl::EntitySlotPresent(int slot) const {
    if (slot < 0 || slot >= kEntitySlotCount) return 0;
    return (PresentSlotMask() >> slot) & 1u;
}

int EntityImpl::EntitySlotIndex(int slot) const {
    if (!EntitySlotPresent(slot)) return 0;
    return DerivedSlotIndex(std::popcount(PresentSlotMask() & ((1u << slot) - 1)));
}

std::uintptr_t EntityImpl::EntitySlotWord(int slot) const {
    const int index = EntitySlotIndex(slot);
    return index == 0 ? 0 : SlotWord(index);
}

int EntityImpl::EntityStoreSlot(int slot, std::uintptr_t word) {
    if (slot < 0 || slot >= kEntitySlotCount) return kStatusIndexOutOfRange;
    // A present slot's index and an absent one's insertion point are the same: the slots before it.
    const std::uint32_t mask = PresentSlotMask();
    const int index = DerivedSlotIndex(std::popcount(mask & ((1u << slot) - 1)));
    if ((mask >> slot) & 1u) {
        SetSlotWord(index, word);
        return kStatusOk;
    }
    if (const int status = InsertSlot(index, word); status != kStatusOk) return status;
    SetSlotBit(slot, true);
    return kStatusOk;
}

void EntityImpl::EntityRemoveSlot(int slot) {
    const int index = EntitySlotIndex(slot);
    if (index == 0) return;
    RemoveSlot(index);  // counted while it is removed
    if (slot == kEntitySlotLinetype) {
        // The caller stores the index; until then the bits say by layer.
        entityFlags_ &= ~kEntityLinetypeMask;
        return;
    }
    SetSlotBit(slot, false);
}

// ---- Attach and detach ------------------------------------------------------------------------------------

int EntityReattach(EntityImpl* entity, HandleNode* node) {
    const ObjectId prev = NeighbourOf(entity, kEntitySlotPrev);
    const ObjectId next = NeighbourOf(entity, kEntitySlotNext);
    // The slots stay where they are across the move: StoreNeighbour overwrites a present one, inserts an
    // absent one and removes one the new node makes implicit, which leaves them as removing both first and
    // storing them again would, without moving the slot array's words (or resizing it) twice over.
    if (node) {
        DbObjectAttach(entity, node);
    } else {
        entity->DbObjectImpl::Detach();
    }
    const int status = StoreNeighbour(entity, kEntitySlotPrev, prev);
    const int nextStatus = StoreNeighbour(entity, kEntitySlotNext, next);
    return status != kStatusOk ? status : nextStatus;
}

void EntityImpl::Attach(HandleNode* node) {
    // A neighbour that cannot be kept would break the owner's chain.
    if (const int status = EntityReattach(this, node); status != kStatusOk) StatusFatal(status);
}

void EntityImpl::Detach() {
    if (!Node()) return;
    if (const int status = EntityReattach(this, nullptr); status != kStatusOk) StatusFatal(status);
}

// ---- Properties -------------------------------------------------------------------------------------------

int EntityGetColorIndex(const EntityImpl* entity) {
    DbObjectAssertOpen(entity);
    return static_cast<int>(entity->EntityFlags() & kEntityColorMask);
}

ObjectId EntityOwnedId(const EntityImpl* entity) {
    return entity->LayerField();
}

ObjectId EntityReferenceId(const EntityImpl* entity) {
    const std::uint32_t bits = entity->LinetypeBits();
    if (bits == kEntityLinetypeExplicit)
        return static_cast<ObjectId>(entity->EntitySlotWord(kEntitySlotLinetype));
    ObjectId specials[kSpecialLinetypeCount];
    EntitySpecialLinetypes(LinetypeDatabase(entity), specials);
    return specials[bits];
}

ObjectId EntityGetLayerId(const EntityImpl* entity) {
    DbObjectAssertOpen(entity);
    return EntityOwnedId(entity);
}

ObjectId EntityGetLinetypeId(const EntityImpl* entity) {
    DbObjectAssertOpen(entity);
    return EntityReferenceId(entity);
}

double EntityGetLinetypeScale(const EntityImpl* entity) {
    DbObjectAssertOpen(entity);
    if (!entity->EntitySlotPresent(kEntitySlotScale)) return 1.0;
    return WordDouble(entity->EntitySlotWord(kEntitySlotScale));
}

int EntityGetVisibility(const EntityImpl* entity) {
    DbObjectAssertOpen(entity);
    return static_cast<int>((entity->EntityFlags() & kEntityVisibilityMask) >> kEntityVisibilityShift);
}

ObjectId EntityGetPrevId(const EntityImpl* entity) {
    DbObjectAssertOpen(entity);
    return NeighbourOf(entity, kEntitySlotPrev);
}

ObjectId EntityGetNextId(const EntityImpl* entity) {
    DbObjectAssertOpen(entity);
    return NeighbourOf(entity, kEntitySlotNext);
}

void EntityStoreColor(EntityImpl* entity, int color) {
    StoreColor(entity, color);
}

void EntityStoreVisibility(EntityImpl* entity, int visibility) {
    StoreVisibility(entity, visibility & 1);
}

int EntityStoreLinetype(EntityImpl* entity, ObjectId id) {
    return StoreLinetype(entity, id);
}

int EntityStoreLinetypeScale(EntityImpl* entity, double scale) {
    return StoreScale(entity, scale);
}

int EntitySetPrevId(EntityImpl* entity, ObjectId id) {
    AssertWrite(entity);
    return StoreNeighbour(entity, kEntitySlotPrev, id);
}

int EntitySetNextId(EntityImpl* entity, ObjectId id) {
    AssertWrite(entity);
    return StoreNeighbour(entity, kEntitySlotNext, id);
}

int EntityLoadMarker(const EntityImpl* entity) {
    return (entity->EntityFlags() & kEntityLoadMarkerBit) != 0 ? 2 : 0;
}

void EntitySetLoadMarker(EntityImpl* entity) {
    entity->SetEntityFlags(entity->EntityFlags() | kEntityLoadMarkerBit);
}

void EntityClearLoadMarker(EntityImpl* entity) {
    entity->SetEntityFlags(entity->EntityFlags() & ~kEntityLoadMarkerBit);
}

// ---- Neighbours for the container -------------------------------------------------------------------------

namespace {

// The neighbour on one side, passing over erased entities when asked. Rings of erased entities (a damaged
// chain) are caught by Brent's cycle test.
int NeighbourWalk(EntityImpl* entity, int slot, ObjectId* out, int skipErased) {
    DbObjectAssertOpen(entity);
    ObjectId id = NeighbourOf(entity, slot);
    *out = id;
    if (!skipErased) return kStatusOk;
    ObjectId checkpoint = kNullObjectId;
    std::uint64_t power = 1;
    std::uint64_t length = 0;
    while (id != kNullObjectId) {
        HandleNode* node = ObjectIdToNode(id);
        if (!node) return kStatusNoObject;
        if (!HandleNodeIsErased(node)) break;
        ApiObject* object = nullptr;
        if (const int status = ObjectLoad(node, &object); status != kStatusOk) return status;
        if (!object || !ObjectImpl(object)) return kStatusNoObject;
        EntityImpl* erased = EntityImplOf(ObjectImpl(object));
        if (!erased) return kStatusNotAnEntity;
        if (length == power) {
            checkpoint = id;
            power *= 2;
            length = 0;
        }
        id = NeighbourOf(erased, slot);
        ++length;
        if (id != kNullObjectId && id == checkpoint) return kStatusFailed;
    }
    *out = id;
    return kStatusOk;
}

int NeighbourSet(EntityImpl* entity, int slot, ObjectId id) {
    AssertWrite(entity);
    if (const int status = StoreNeighbour(entity, slot, id); status != kStatusOk) return status;
    if (HandleNode* node = HandleNodeResolve(entity->Node())) {
        node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodeStateMask);
    }
    return kStatusOk;
}

}  // namespace

int EntityNextId(EntityImpl* entity, ObjectId* out, int skipErased) {
    return NeighbourWalk(entity, kEntitySlotNext, out, skipErased);
}

int EntityPrevId(EntityImpl* entity, ObjectId* out, int skipErased) {
    return NeighbourWalk(entity, kEntitySlotPrev, out, skipErased);
}

int EntityNextIdSet(EntityImpl* entity, ObjectId id) {
    return NeighbourSet(entity, kEntitySlotNext, id);
}

int EntityPrevIdSet(EntityImpl* entity, ObjectId id) {
    return NeighbourSet(entity, kEntitySlotPrev, id);
}

void EntitySetOwnerId(EntityImpl* entity, ObjectId id) {
    DbObjectSetOwnerId(entity, id);
    if (HandleNode* node = HandleNodeResolve(entity->Node())) {
        node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodeStateMask);
    }
}

namespace entity_impl_detail {

// The resident entity a link names, else null (nothing is loaded).
EntityImpl* ResidentEntity(ObjectId id) {
    if (id == kNullObjectId) return nullptr;
    HandleNode* node = HandleNodeResolve(ObjectIdToNode(id));
    if (!node || (node->flags & kHandleNodeResident) == 0 || (node->flags & kHandleNodeForwarded) != 0) {
        return nullptr;
    }
    ApiObject* object = reinterpret_cast<ApiObject*>(node->word0);
    return object ? EntityImplOf(ObjectImpl(object)) : nullptr;
}

// The two sequence markers the root's class test names (block begin, block end, sequence end).
bool IsSequenceMarker(const EntityImpl* entity) {
    const ClassDescriptor* have = entity->ClassDesc();
    return have == EntityBlockBeginImplClassDesc() || have == EntityBlockEndImplClassDesc();
}

}  // namespace entity_impl_detail

EntityImpl* EntityPrevObject(EntityImpl* entity) {
    return entity_impl_detail::ResidentEntity(NeighbourOf(entity, kEntitySlotPrev));
}

EntityImpl* EntityNextObject(EntityImpl* entity) {
    return entity_impl_detail::ResidentEntity(NeighbourOf(entity, kEntitySlotNext));
}

int EntityHandOver(EntityImpl* entity, EntityImpl* other) {
    if (!other || other == entity) return kStatusOk;
    if (entity_impl_detail::IsSequenceMarker(entity) || entity_impl_detail::IsSequenceMarker(other)) {
        return kStatusOk;
    }
    const ObjectId prev = NeighbourOf(entity, kEntitySlotPrev);
    const ObjectId next = NeighbourOf(entity, kEntitySlotNext);
    // The links first: they are the only part that may need memory.
    if (const int status = StoreNeighbour(other, kEntitySlotPrev, prev); status != kStatusOk) return status;
    if (const int status = StoreNeighbour(other, kEntitySlotNext, next); status != kStatusOk) return status;
    ObjectId owner = kNullObjectId;
    entity->DbObjectImpl::OwnerId(&owner);
    other->DbObjectImpl::SetOwnerId(owner);
    other->SetLocalOwner(entity->LocalOwner());
    EntitySetAccessData(other, entity->AccessData());
    entity->SetAccessDataField(nullptr);
    entity->DbObjectImpl::SetOwnerId(kNullObjectId);
    entity->SetLocalOwner(nullptr);
    StoreNeighbour(entity, kEntitySlotPrev, kNullObjectId);
    StoreNeighbour(entity, kEntitySlotNext, kNullObjectId);
    return kStatusOk;
}

// ---- Access data ------------------------------------------------------------------------------------------

void* EntityCompanionGet(const EntityImpl* entity) {
    return entity->AccessData();
}

void EntitySetAccessData(EntityImpl* entity, EntityAccessData* record) {
    EntityAccessData* old = entity->AccessData();
    entity->SetAccessDataField(record);
    if (old != record) EntityAccessDataFree(old);
}

void EntityDropAccessData(EntityImpl* entity) {
    EntityAccessDataFree(entity->AccessData());
    entity->SetAccessDataField(nullptr);
}

EntityAccessData* EntityImpl::ResetAccessData() {
    EntityDropAccessData(this);
    EntityAccessData* record = EntityAccessDataInitLong(EntityAccessDataAllocLong(kAccessDataLongSize));
    SetAccessDataField(record);
    return record;
}

EntityAccessData* EntityResetAccessData(EntityImpl* entity) {
    return entity->ResetAccessData();
}

// ---- Legacy index look-up ---------------------------------------------------------------------------------

ObjectId* ObjectIdFromIndexCached(IndexIdCache* cache, ObjectId* outId, std::int16_t index,
                                  ApiDatabase* database) {
    if (index < 0) {
        *outId = kNullObjectId;
        return outId;
    }
    if (cache->recent.index == index && cache->recent.database == database &&
        cache->recent.id != kNullObjectId) {
        *outId = cache->recent.id;
        return outId;
    }
    return IndexIdCacheLookup(cache, outId, index, database);
}

// ---- Filing -----------------------------------------------------------------------------------------------

namespace entity_impl_detail {
// The load marker's bit in the filed flag word.
constexpr std::uint16_t kEntityFiledLoadMarker =
    static_cast<std::uint16_t>(kEntityLoadMarkerBit >> kEntityHeaderFlagsShift);
// Whether the id names a record of the kind that is read in already (resident); nothing is loaded.
bool ResidentRecordOfKind(ObjectId id, int kind);
}  // namespace entity_impl_detail

int EntityImplReadBinary(EntityImpl* entity, FilerBase* filer) {
    const FilerKind kind = filer->Kind();
    if (DbObjectReadHeader(entity, filer) != kStatusOk) return filer->Status();
    // The header asserted the write open; what follows is stored without recording undo.
    const bool compact = kind == kFilerKindFile || kind == kFilerKindFullState;

    ObjectId layer = kNullObjectId;
    if (filer->ReadHardPointerId(&layer) != kStatusOk) return filer->Status();
    entity->SetLayerField(layer);

    ObjectId linetype = kNullObjectId;
    bool special = false;
    if (compact && filer->ReadBool(&special) != kStatusOk) return filer->Status();
    if (special) {
        ObjectId specials[kSpecialLinetypeCount];
        EntitySpecialLinetypes(LinetypeDatabase(entity), specials);
        linetype = specials[kEntityLinetypeByLayer];
    } else if (filer->ReadHardPointerId(&linetype) != kStatusOk) {
        return filer->Status();
    }
    if (const int status = StoreLinetype(entity, linetype); status != kStatusOk) filer->SetStatus(status);
    if (kind == kFilerKindNoOwner) return filer->Status();

    ObjectId prev = kNullObjectId;
    ObjectId next = kNullObjectId;
    HandleNode* node = entity->Node();
    if (!node) {
        // Not attached: the two ids as they were filed.
        std::int32_t words[2] = {0, 0};
        filer->ReadInt32(&words[0]);
        filer->ReadInt32(&words[1]);
        prev = static_cast<ObjectId>(words[0]);
        next = static_cast<ObjectId>(words[1]);
    } else if (!compact) {
        filer->ReadSoftPointerId(&prev);
        filer->ReadSoftPointerId(&next);
    } else {
        bool adjacent = false;
        filer->ReadBool(&adjacent);
        if (filer->Status() != kStatusOk) return filer->Status();
        if (adjacent && kind == kFilerKindFullState) {
            prev = AdjacentNodeId(node, -1);
            next = AdjacentNodeId(node, 1);
        } else if (adjacent) {
            prev = AdjacentHandleId(node, -1);
            next = AdjacentHandleId(node, 1);
        } else {
            const ObjectId own = ObjectIdFromNode(node);
            filer->ReadRelativeId(&prev, own);
            filer->ReadRelativeId(&next, own);
        }
    }
    if (filer->Status() != kStatusOk) return filer->Status();
    if (const int status = StoreNeighbour(entity, kEntitySlotPrev, prev); status != kStatusOk) {
        filer->SetStatus(status);
    }
    if (const int status = StoreNeighbour(entity, kEntitySlotNext, next); status != kStatusOk) {
        filer->SetStatus(status);
    }

    std::uint16_t color = 0;
    if (filer->ReadUInt16(&color) != kStatusOk) return filer->Status();
    StoreColor(entity, color);
    double scale = 1.0;
    if (filer->ReadDouble(&scale) != kStatusOk) return filer->Status();
    if (const int status = StoreScale(entity, scale); status != kStatusOk) filer->SetStatus(status);
    std::uint16_t flags = 0;
    if (filer->ReadUInt16(&flags) != kStatusOk) return filer->Status();
    // The flag word is trusted as read: bit 0 invisible, bit 1 the load marker. From a drawing file the
    // marker is not taken as filed but set here when the layer and linetype name records already read in
    // (of their kinds), so that the post-load pass of a recovering open repairs only the other entities.
    if (kind == kFilerKindFile) {
        flags = static_cast<std::uint16_t>(flags & ~entity_impl_detail::kEntityFiledLoadMarker);
        if (entity_impl_detail::ResidentRecordOfKind(layer, kRecordKindLayer) &&
            (linetype == kNullObjectId ||
             entity_impl_detail::ResidentRecordOfKind(linetype, kRecordKindLinetype)))
            flags = static_cast<std::uint16_t>(flags | entity_impl_detail::kEntityFiledLoadMarker);
    }
    entity->SetEntityFlags(
        (entity->EntityFlags() & ~kEntityHeaderFlagsMask) |
        ((static_cast<std::uint32_t>(flags) << kEntityHeaderFlagsShift) & kEntityHeaderFlagsMask));
    return filer->Status();
}

namespace entity_impl_detail {

bool ResidentRecordOfKind(ObjectId id, int kind) {
    HandleNode* node = id != kNullObjectId ? ObjectIdToNode(id) : nullptr;
    const ApiObject* object = node ? HandleNodeObject(node) : nullptr;
    const TableRecordImpl* record = object ? TableRecordImplOf(object) : nullptr;
    return record && record->Kind() == kind;
}

// Whether the handles of the three nodes are consecutive (prev + 1 = own, own + 1 = next, as unsigned
// 64-bit numbers).
bool HandlesConsecutive(const HandleNode* node, ObjectId prev, ObjectId next) {
    if (prev == kNullObjectId || next == kNullObjectId) return false;
    const HandleNode* prevNode = ObjectIdToNode(prev);
    const HandleNode* nextNode = ObjectIdToNode(next);
    if (!prevNode || !nextNode) return false;
    const std::uint64_t own = Handle64ToU64(HandleNodeHandle(node));
    return Handle64ToU64(HandleNodeHandle(prevNode)) + 1 == own &&
           own + 1 == Handle64ToU64(HandleNodeHandle(nextNode));
}

}  // namespace entity_impl_detail

int EntityImplWriteBinary(EntityImpl* entity, FilerBase* filer) {
    const FilerKind kind = filer->Kind();
    if (DbObjectWriteHeader(entity, filer) != kStatusOk) return filer->Status();
    const bool compact = kind == kFilerKindFile || kind == kFilerKindFullState;

    filer->WriteHardPointerId(entity->LayerField());

    const std::uint32_t bits = entity->LinetypeBits();
    ObjectId specials[kSpecialLinetypeCount];
    EntitySpecialLinetypes(LinetypeDatabase(entity), specials);
    const ObjectId linetype = bits == kEntityLinetypeExplicit
                                  ? static_cast<ObjectId>(entity->EntitySlotWord(kEntitySlotLinetype))
                                  : specials[bits];
    if (compact) {
        // What the reader turns back into the by-layer index: the index itself, or the by-layer id.
        const bool byLayer = bits == kEntityLinetypeByLayer ||
                             (linetype != kNullObjectId && linetype == specials[kEntityLinetypeByLayer]);
        filer->WriteBool(byLayer);
        if (!byLayer) filer->WriteHardPointerId(linetype);
    } else {
        filer->WriteHardPointerId(linetype);
    }
    if (kind == kFilerKindNoOwner) return filer->Status();

    HandleNode* node = entity->Node();
    ObjectId prev = NeighbourOf(entity, kEntitySlotPrev);
    ObjectId next = NeighbourOf(entity, kEntitySlotNext);
    if (!node) {
        // Not attached: the two links as raw words.
        filer->WriteInt32(static_cast<std::int32_t>(prev));
        filer->WriteInt32(static_cast<std::int32_t>(next));
    } else {
        if (kind != kFilerKindUndoSnapshot && kind != kFilerKindFullState) {
            // Erased neighbours are passed over; a failing walk stops the header here.
            int status = EntityPrevId(entity, &prev, 1);
            if (status == kStatusOk) status = EntityNextId(entity, &next, 1);
            if (status != kStatusOk) {
                filer->SetStatus(status);
                return status;
            }
        }
        if (!compact) {
            filer->WriteSoftPointerId(prev);
            filer->WriteSoftPointerId(next);
        } else {
            const bool adjacent = kind == kFilerKindFullState
                                      ? prev == AdjacentNodeId(node, -1) && next == AdjacentNodeId(node, 1)
                                      : entity_impl_detail::HandlesConsecutive(node, prev, next);
            filer->WriteBool(adjacent);
            if (!adjacent) {
                const ObjectId own = ObjectIdFromNode(node);
                filer->WriteRelativeId(prev, own);
                filer->WriteRelativeId(next, own);
            }
        }
    }

    filer->WriteUInt16(static_cast<std::uint16_t>(entity->EntityFlags() & kEntityColorMask));
    filer->WriteDouble(StoredScale(entity));
    std::uint16_t flags = static_cast<std::uint16_t>((entity->EntityFlags() & kEntityHeaderFlagsMask) >>
                                                     kEntityHeaderFlagsShift);
    // The load marker belongs to one load: a drawing file never carries it.
    if (kind == kFilerKindFile)
        flags = static_cast<std::uint16_t>(flags & ~entity_impl_detail::kEntityFiledLoadMarker);
    filer->WriteUInt16(flags);
    return filer->Status();
}

// ---- Tagged filing ----------------------------------------------------------------------------------------

namespace entity_impl_detail {

// Built-in texts of the reader's reports, used while the message file is not open.
constexpr const char* kHeaderReportTexts[] = {
    "",
    "Layer %s could not be set on the entity.",
    "",
    "Colour %d is not a valid entity colour.",
    "Linetype %s could not be set on the entity.",
    "Linetype scale %g is not valid.",
    "Visibility %d is not valid.",
};
constexpr std::size_t kHeaderReportSize = 200;

const char* HeaderReportText(int item, char* out) {
    return MsgTextCopyOr(kEntityHeaderMessageGroup, item, kHeaderReportTexts[item], out, kHeaderReportSize);
}

// Whether a table record can be opened and named: 0, or the failure.
int NameableRecord(ObjectId id) {
    ApiTableRecord* record = nullptr;
    int status = ObjectOpenAsTableRecord(&record, id, kOpenForRead, 1);
    if (status != kStatusOk) return status;
    char* name = nullptr;
    status = ApiTableRecordGetName(record, &name);
    MemFree(name);
    if (const int closed = ObjectClose(record); closed != kStatusOk && status == kStatusOk) status = closed;
    return status;
}

// Whether the entity lies in paper space: its owner is the paper-space block record of its database; an
// entity without a node asks the input layer for the active space.
int InPaperSpace(EntityImpl* entity) {
    if (!entity->Node()) return PaperSpaceActive() ? 1 : 0;
    const ObjectId owner = EntityGetOwnerId(entity);
    const ObjectId paper = DatabaseSpaceBlockRecordId(entity->Database(), kSpaceBlockRecordSecond);
    return owner != kNullObjectId && owner == paper ? 1 : 0;
}

// Applies the entity header values the group-code filer collected; the first failure is reported and
// ends the header. → 0, or the report's result.
int ApplyHeaderValues(EntityImpl* entity, GroupCodeFiler* reader) {
    char text[kHeaderReportSize];
    // An entity outside a database (an import's, before it is entered) takes its layer and linetype by
    // name once it is in: the reader keeps both.
    const bool inDatabase = entity->Database() != nullptr;
    if (const char* layer = inDatabase ? reader->Layer() : nullptr) {
        LayerFindOrCreate(layer);
        if (EntitySetLayerName(entity, layer) != kStatusOk) {
            return reader->Report(kEntityHeaderReportLayer, HeaderReportText(kEntityHeaderMsgLayer, text),
                                  layer);
        }
    }
    if (const int color = reader->Color(); color != kGroupHeaderColorDefault) {
        if (EntitySetColor(entity, color) != kStatusOk) {
            return reader->Report(kEntityHeaderReportColor, HeaderReportText(kEntityHeaderMsgColor, text),
                                  color);
        }
    }
    if (const char* linetype = inDatabase ? reader->Linetype() : nullptr) {
        if (EntitySetLinetypeName(entity, linetype) != kStatusOk) {
            return reader->Report(kEntityHeaderReportLinetype,
                                  HeaderReportText(kEntityHeaderMsgLinetype, text), linetype);
        }
    }
    // Absent: 0.0, or the filer's unset marker.
    if (const double scale = reader->LinetypeScale(); scale != 0.0 && scale != kModelUnsetReal) {
        if (EntitySetLinetypeScale(entity, scale) != kStatusOk) {
            return reader->Report(kEntityHeaderReportScale, HeaderReportText(kEntityHeaderMsgScale, text),
                                  scale);
        }
    }
    if (const int visibility = reader->Visibility(); visibility != kGroupHeaderVisibilityDefault) {
        if (EntitySetVisibility(entity, visibility) != kStatusOk) {
            return reader->Report(kEntityHeaderReportVisibility,
                                  HeaderReportText(kEntityHeaderMsgVisibility, text), visibility);
        }
    }
    return kStatusOk;
}

}  // namespace entity_impl_detail

int EntityImplWriteTagged(EntityImpl* entity, FilerStub* filer) {
    if (const int status = DbObjectWriteHeaderCodes(entity, filer); status != kStatusOk)
        return filer->Status();
    filer->WriteGroupText(kGroupCodeSubclass, kEntitySubclassMarker);
    const int variant = filer->Variant();
    const int paper = entity_impl_detail::InPaperSpace(entity);
    if (variant || paper) filer->WriteGroupInt16(kGroupCodeSpace, static_cast<std::int16_t>(paper));
    // A layer or linetype that cannot be named (a damaged drawing) fails the record instead of the program.
    if (const int status = entity_impl_detail::NameableRecord(EntityGetLayerId(entity));
        status != kStatusOk) {
        filer->SetStatus(status);
        return filer->Status();
    }
    if (const int status = entity_impl_detail::NameableRecord(EntityGetLinetypeId(entity));
        status != kStatusOk) {
        filer->SetStatus(status);
        return filer->Status();
    }
    char* layer = EntityGetLayerName(entity);
    filer->WriteGroupText(kGroupCodeLayer, layer);
    MemFree(layer);
    const int color = EntityGetColorIndex(entity);
    // By layer (256) is the default and never written; 257 (not yet set) is written as it stands.
    const bool writeColor = color != 256;
    if (variant && writeColor) filer->WriteGroupInt16(kGroupCodeColor, static_cast<std::int16_t>(color));
    char* linetype = EntityGetLinetypeName(entity);
    if (!linetype || std::strcmp(linetype, kLinetypeByLayerName) != 0) {
        filer->WriteGroupText(kGroupCodeLinetype, linetype ? linetype : "");
    }
    MemFree(linetype);
    if (!variant && writeColor) filer->WriteGroupInt16(kGroupCodeColor, static_cast<std::int16_t>(color));
    if (const double scale = EntityGetLinetypeScale(entity); scale != 1.0) {
        filer->WriteGroupReal(kGroupCodeLinetypeScale, scale, -1);
    }
    if (EntityGetVisibility(entity) == 1) filer->WriteGroupInt16(kGroupCodeVisibility, 1);
    return filer->Status();
}

int EntityImplReadTagged(EntityImpl* entity, FilerStub* filer) {
    if (DbObjectReadHeaderCodes(entity, filer) != kStatusOk) return filer->Status();
    if (!GroupCodeSubclassAccept(filer, kEntitySubclassMarker)) return filer->Status();
    // The rest of the entity subsection is read first: the header values a reader captures (the layer and
    // the colour follow the subclass marker in the tagged form) are then all in when they are applied.
    for (;;) {
        TypedValueNode item{};
        if (filer->ReadNext(&item) != kStatusOk || item.item.code == kNoGroupCode) break;
    }
    if (GroupCodeFiler* reader = KindCast<GroupCodeFiler>(filer)) {
        if (const int reported = entity_impl_detail::ApplyHeaderValues(entity, reader);
            reported != kStatusOk) {
            return reported;
        }
    }
    return filer->Status();
}

int EntityImpl::ReadGroupCodes(FilerStub* filer) {
    return EntityImplReadTagged(this, filer);
}

int EntityImpl::WriteGroupCodes(FilerStub* filer) {
    return EntityImplWriteTagged(this, filer);
}

int EntityImpl::ReadBinary(FilerBase* filer) {
    return EntityImplReadBinary(this, filer);
}

int EntityImpl::TranslateOwnIds(const ApiIdMapping* map, int skip) {
    if (skip || !map) return kStatusOk;
    for (const int slot : {kEntitySlotPrev, kEntitySlotNext}) {
        IdPair pair;
        pair.key = NeighbourOf(this, slot);
        if (pair.key == kNullObjectId || !ApiIdMappingCompute(map, &pair)) continue;
        if (const int status = StoreNeighbour(this, slot, pair.value); status != kStatusOk) return status;
    }
    return kStatusOk;
}

int EntityImpl::WriteBinary(FilerBase* filer) {
    return EntityImplWriteBinary(this, filer);
}

int EntityImpl::HasGraphicsToSave() const {
    return 1;
}

// ---- Graphics notification --------------------------------------------------------------------------------

int EntityNotifyGraphics(EntityImpl* entity) {
    const std::uint8_t mode = entity->OpenMode();
    if (mode != kOpenModeWrite && mode != kOpenModeUndo) return kStatusOk;
    if ((entity->Flags() & kDbFlagGraphicsChanged) == 0) return kStatusOk;
    ApiObject* object = entity->PublicObject();
    ApiDatabase* database = entity->Database();
    if (database && database == CurrentDatabaseWrapper()) EntityChangedHook(object);
    // The walk keeps the list stable while the reactors hear of the change.
    if (ObjectReactorIter* it = DbObjectReactorWalkBegin(entity)) {
        for (; it->Valid(); it->Next()) {
            if (EntityGraphicsReactor* reactor = AsGraphicsReactor(it->Value())) {
                ObjectReactorGraphicsChanged(reactor, object);
            }
        }
        DbObjectReactorWalkEnd(entity, it);
    }
    return kStatusOk;
}

int EntityImpl::NotifyGraphics() {
    return EntityNotifyGraphics(this);
}

void EntityImpl::AfterClose() {
    EntityExtentsNotice(this);
    NotifyGraphics();
}

// ---- Block markers ----------------------------------------------------------------------------------------

namespace {
constexpr int kMarkerListSlot = kEntitySlotDerived;  // derived slot 0 (bit 20)
}  // namespace

ClassDescriptor* EntityBlockBeginImpl::ClassDesc() const {
    return EntityBlockBeginImplClassDesc();
}

ClassDescriptor* EntityBlockEndImpl::ClassDesc() const {
    return EntityBlockEndImplClassDesc();
}

DbObjectImpl* EntityBlockBeginImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityBlockBeginImpl>(object);
}

DbObjectImpl* EntityBlockEndImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityBlockEndImpl>(object);
}

EntityMarkerImpl::~EntityMarkerImpl() {
    ObjectDelete(EntityMarkerPendingList(this), kDeleteFreeStorage);
}

ObjectId* EntityMarkerImpl::OwnerId(ObjectId* out) const {
    DbObjectImpl::OwnerId(out);
    if (EntitySlotPresent(kMarkerListSlot)) *out = kNullObjectId;
    return out;
}

int EntityMarkerSetPendingList(EntityMarkerImpl* marker, ObjectBase* list) {
    ObjectBase* old = EntityMarkerPendingList(marker);
    if (old == list) return kStatusOk;
    if (list) {
        if (const int status =
                marker->EntityStoreSlot(kMarkerListSlot, reinterpret_cast<std::uintptr_t>(list));
            status != kStatusOk) {
            return status;
        }
    } else {
        marker->EntityRemoveSlot(kMarkerListSlot);
    }
    ObjectDelete(old, kDeleteFreeStorage);
    return kStatusOk;
}

ObjectBase* EntityMarkerPendingList(const EntityMarkerImpl* marker) {
    return reinterpret_cast<ObjectBase*>(marker->EntitySlotWord(kMarkerListSlot));
}

ObjectBase* EntityMarkerTakePendingList(EntityMarkerImpl* marker) {
    ObjectBase* list = EntityMarkerPendingList(marker);
    marker->EntityRemoveSlot(kMarkerListSlot);
    return list;
}

int EntityMarkerReadBinary(EntityMarkerImpl* marker, FilerBase* filer) {
    if (EntityImplReadBinary(marker, filer) != kStatusOk) return filer->Status();
    if (marker->IsBlockBegin() && filer->Kind() == kFilerKindFile) {
        char* name = nullptr;
        filer->ReadString(&name);
        MemFree(name);
    }
    return filer->Status();
}

int EntityMarkerWriteBinary(EntityMarkerImpl* marker, FilerBase* filer) {
    if (EntityImplWriteBinary(marker, filer) != kStatusOk) return filer->Status();
    if (marker->IsBlockBegin() && filer->Kind() == kFilerKindFile) filer->WriteString("");
    return filer->Status();
}

void MarkerNotifyOwner(EntityMarkerImpl* marker) {
    ObjectId owner = kNullObjectId;
    marker->OwnerId(&owner);
    if (owner == kNullObjectId) return;
    DbObjectNotifyDatabase(marker);
    ApiObject* object = nullptr;
    const int status = ObjectOpen(&object, owner, kOpenForNotify, 1);
    // An owner id without an object (a damaged drawing) leaves nobody to tell.
    if (status == kStatusNoObject) return;
    if (status != kStatusOk) StatusFatal(status);
    object->SubObjectNotice(marker->PublicObject());
    if (const int closed = ObjectClose(object); closed != kStatusOk) StatusFatal(closed);
}

void EntityMarkerImpl::AfterClose() {
    MarkerNotifyOwner(this);
}

int EntityMarkerImpl::NotifyGraphics() {
    return EntityNotifyGraphics(this);
}

int EntityMarkerImpl::ReadBinary(FilerBase* filer) {
    return EntityMarkerReadBinary(this, filer);
}

int EntityMarkerImpl::WriteBinary(FilerBase* filer) {
    return EntityMarkerWriteBinary(this, filer);
}

int EntityMarkerImpl::HasGraphicsToSave() const {
    return 0;
}

// ---- The entity operations --------------------------------------------------------------------------------

namespace entity_impl_detail {

[[noreturn]] void OpsFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// Begins a property's partial undo record: asserts write; when undo is recorded for the entity, writes the
// entity class token and the property number and answers the filer for the old value, else null.
UndoSnapshotFiler* BeginPropertyRecord(EntityImpl* entity, std::int16_t property) {
    UndoSnapshotFiler* filer = DbObjectBeginPartialRecord(entity, kUndoKindSetter);
    if (!filer) return nullptr;
    // 64-bit: the record's class is its 32-bit class token, not a descriptor address.
    filer->WriteInt32(static_cast<std::int32_t>(ClassTokenOf(EntityImplClassDesc())));
    filer->WriteInt16(property);
    return filer;
}

void EndPropertyRecord(UndoSnapshotFiler* filer) {
    if (filer->Status() != kStatusOk) OpsFatal(__LINE__, filer->Status());
}

void RecordColor(EntityImpl* entity) {
    if (UndoSnapshotFiler* filer = BeginPropertyRecord(entity, kEntityUndoColor)) {
        filer->WriteInt16(static_cast<std::int16_t>(entity->EntityFlags() & kEntityColorMask));
        EndPropertyRecord(filer);
    }
}

void RecordLayer(EntityImpl* entity) {
    if (UndoSnapshotFiler* filer = BeginPropertyRecord(entity, kEntityUndoLayer)) {
        filer->WriteHardPointerId(entity->LayerField());
        EndPropertyRecord(filer);
    }
}

void RecordLinetype(EntityImpl* entity) {
    if (UndoSnapshotFiler* filer = BeginPropertyRecord(entity, kEntityUndoLinetype)) {
        filer->WriteHardPointerId(EntityGetLinetypeId(entity));
        EndPropertyRecord(filer);
    }
}

void RecordScale(EntityImpl* entity) {
    if (UndoSnapshotFiler* filer = BeginPropertyRecord(entity, kEntityUndoLinetypeScale)) {
        filer->WriteDouble(StoredScale(entity));
        EndPropertyRecord(filer);
    }
}

void RecordVisibility(EntityImpl* entity) {
    if (UndoSnapshotFiler* filer = BeginPropertyRecord(entity, kEntityUndoVisibility)) {
        filer->WriteInt16(static_cast<std::int16_t>(EntityGetVisibility(entity)));
        EndPropertyRecord(filer);
    }
}

// Opens a record by id for read and checks its class: the open's failure (16 for null), 34 when it is
// of another class; the record is closed again (a failing close is fatal).
int CheckRecordOfClass(ObjectId id, const ClassDescriptor* wanted) {
    ApiObject* object = nullptr;
    const int status = ObjectOpen(&object, id, kOpenForRead, 0);
    if (status != kStatusOk) return status;
    const ClassDescriptor* have = object->ClassDesc();
    const bool fits = have && wanted && IsKindOf(have, wanted);
    if (const int closed = ObjectClose(object); closed != kStatusOk) OpsFatal(__LINE__, closed);
    return fits ? kStatusOk : kStatusEntityNotAllowed;
}

// Whether an erased record of the table has the name (compared as the table compares names: both
// mapped through the code page, then byte for byte).
bool HasErasedRecordNamed(ApiSymbolTable* table, const char* name) {
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    if (!impl || !name) return false;
    char* key = static_cast<char*>(MemAlloc(std::strlen(name) + 1));
    if (!key) return false;
    std::strcpy(key, name);
    StrMapCodePage(key);
    bool found = false;
    int made = kStatusOk;
    SymbolTableIteratorImpl* iterator = impl->TableNewIteratorImpl(&made, 1, 0);
    for (; iterator && !found && !iterator->Done(); iterator->Step(1, 0)) {
        ObjectId id = kNullObjectId;
        if (iterator->GetId(&id) != kStatusOk || id == kNullObjectId) continue;
        const HandleNode* node = ObjectIdToNode(id);
        if (!node || !HandleNodeIsErased(node)) continue;
        ApiTableRecord* record = nullptr;
        if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 1) != kStatusOk) continue;
        char* recordName = nullptr;
        if (ApiTableRecordGetName(record, &recordName) == kStatusOk && recordName) {
            StrMapCodePage(recordName);
            found = std::strcmp(recordName, key) == 0;
        }
        MemFree(recordName);
        if (const int closed = ObjectClose(record); closed != kStatusOk) OpsFatal(__LINE__, closed);
    }
    delete iterator;
    MemFree(key);
    return found;
}

// Looks a name up in a table of the entity's database: 124 without a database; 22 when no record has
// the name, 28 when only an erased one has it; 0 and the id of the live record. Opening the table is fatal
// when it fails.
int LookUpRecord(EntityImpl* entity, const char* name, bool layer, ObjectId* outId) {
    *outId = kNullObjectId;
    ApiDatabase* database = entity->Database();
    if (!database) return kStatusNoHandle;
    ApiSymbolTable* table = nullptr;
    int status = kStatusOk;
    if (layer) {
        ApiLayerTable* layers = nullptr;
        status = ApiDatabaseGetLayerTable(database, &layers, kOpenForRead);
        table = reinterpret_cast<ApiSymbolTable*>(layers);
    } else {
        ApiLinetypeTable* linetypes = nullptr;
        status = ApiDatabaseGetLinetypeTable(database, &linetypes, kOpenForRead);
        table = reinterpret_cast<ApiSymbolTable*>(linetypes);
    }
    // A database without the table (a damaged drawing) answers the open's status.
    if (status != kStatusOk) return status;
    status = ApiSymbolTableGetRecordId(table, name, outId, 0);
    if (status == kStatusNameNotFound && HasErasedRecordNamed(table, name)) status = kStatusRecordErased;
    if (status != kStatusOk) *outId = kNullObjectId;
    if (const int closed = ObjectClose(table); closed != kStatusOk) OpsFatal(__LINE__, closed);
    return status;
}

// The name of a table record by id (a MemAlloc copy); null when the record cannot be opened or named (an
// entity not yet given its layer or linetype, a damaged drawing).
char* RecordNameOf(ObjectId id) {
    if (id == kNullObjectId) return nullptr;
    ApiTableRecord* record = nullptr;
    if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 1) != kStatusOk) return nullptr;
    char* name = nullptr;
    const int status = ApiTableRecordGetName(record, &name);
    if (const int closed = ObjectClose(record); closed != kStatusOk || status != kStatusOk) {
        MemFree(name);
        return nullptr;
    }
    return name;
}

// Whether the layer record is locked.
bool LayerIsLocked(ApiObject* layer) {
    const ClassDescriptor* have = layer->ClassDesc();
    if (!have || !IsKindOf(have, ApiLayerRecordClassDesc()) || !ObjectImpl(layer)) return false;
    // A layer record's implementation is a LayerRecordImpl (flags: frozen, off, frozen in new viewports,
    // locked).
    return static_cast<const LayerRecordImpl*>(ObjectImpl(layer))->flags[3] != 0;
}

// Clears the in-file bits of the entity's node, so that the object is written again.
void MarkForRewrite(EntityImpl* entity) {
    if (HandleNode* node = HandleNodeResolve(entity->Node())) {
        node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodeStateMask);
    }
}

}  // namespace entity_impl_detail

using entity_impl_detail::OpsFatal;

void EntitySetColorIndex(EntityImpl* entity, int color) {
    entity_impl_detail::RecordColor(entity);
    StoreColor(entity, color);
}

void EntityCheckOpen(const EntityImpl* entity) {
    DbObjectAssertOpen(entity);
}

ObjectId EntityGetOwnerId(EntityImpl* entity) {
    ObjectId id = kNullObjectId;
    entity->GetBlockId(&id);
    return id;
}

char* EntityGetLayerName(EntityImpl* entity) {
    return entity->GetLayerName();
}

char* EntityGetLinetypeName(EntityImpl* entity) {
    return entity->GetLinetypeName();
}

int EntitySetColor(EntityImpl* entity, int index) {
    return entity->SetColorIndex(index);
}

int EntitySetColorValue(EntityImpl* entity, const ColorValue& color) {
    return entity->SetColor(color);
}

int EntitySetLayerId(EntityImpl* entity, ObjectId id) {
    return entity->SetLayerId(id);
}

int EntitySetLayerName(EntityImpl* entity, const char* name) {
    return entity->SetLayerName(name);
}

int EntitySetLayerName(EntityImpl* entity, const TextString* name) {
    DbObjectNotifyWriter(entity, 0, 0, kUndoKindSetter);
    return entity->SetLayerName(name ? name->Text() : nullptr);
}

int EntitySetLinetypeId(EntityImpl* entity, ObjectId id) {
    return entity->SetLinetypeId(id);
}

int EntitySetLinetypeName(EntityImpl* entity, const char* name) {
    return entity->SetLinetypeName(name);
}

int EntitySetLinetypeName(EntityImpl* entity, const TextString* name) {
    DbObjectNotifyWriter(entity, 0, 0, kUndoKindSetter);
    return entity->SetLinetypeName(name ? name->Text() : nullptr);
}

int EntitySetLinetypeScale(EntityImpl* entity, double scale) {
    return entity->SetLinetypeScale(scale);
}

int EntitySetVisibility(EntityImpl* entity, int visibility) {
    return entity->SetVisibility(visibility);
}

int EntitySetPropertiesFrom(EntityImpl* entity, const ApiEntity* other) {
    return entity->SetPropertiesFrom(other);
}

int EntitySetDatabaseDefaults(EntityImpl* entity, ApiDatabase* database) {
    return database ? entity->SetDatabaseDefaults(database) : entity->SetDatabaseDefaults();
}

// 1 ---------------------------------------------------------------------------------------------------------

ObjectId* EntityImpl::GetBlockId(ObjectId* outId) {
    *outId = Node() ? DbObjectGetOwnerId(this) : kNullObjectId;
    return outId;
}

// 2-5 Colour ------------------------------------------------------------------------------------------------

ColorValue* EntityImpl::GetColor(ColorValue* outColor) {
    outColor->Set(EntityGetColorIndex(this));
    return outColor;
}

int EntityImpl::SetColor(const ColorValue& color) {
    entity_impl_detail::RecordColor(this);
    StoreColor(this, color.Get());
    return kStatusOk;
}

int EntityImpl::GetColorIndex() {
    return EntityGetColorIndex(this);
}

int EntityImpl::SetColorIndex(int index) {
    entity_impl_detail::RecordColor(this);
    // Nine bits hold 0..256 and the unset 257; a negative index would be stored as another colour.
    if (index < 0 || index > 256) return kStatusIndexOutOfRange;
    StoreColor(this, index);
    return kStatusOk;
}

// 6-10 Layer ------------------------------------------------------------------------------------------------

char* EntityImpl::GetLayerName() {
    return entity_impl_detail::RecordNameOf(EntityGetLayerId(this));
}

ObjectId* EntityImpl::GetLayerId(ObjectId* outId) {
    *outId = EntityGetLayerId(this);
    return outId;
}

int EntityImpl::SetLayerId(ObjectId id) {
    entity_impl_detail::RecordLayer(this);
    if (const int status = entity_impl_detail::CheckRecordOfClass(id, ApiLayerRecordClassDesc());
        status != kStatusOk) {
        return status;
    }
    SetLayerField(id);
    return kStatusOk;
}

int EntityImpl::SetLayerName(const char* name) {
    entity_impl_detail::RecordLayer(this);
    ObjectId id = kNullObjectId;
    if (const int status = entity_impl_detail::LookUpRecord(this, name, true, &id); status != kStatusOk) {
        return status;
    }
    SetLayerField(id);
    return kStatusOk;
}

// 11-15 Linetype --------------------------------------------------------------------------------------------

char* EntityImpl::GetLinetypeName() {
    return entity_impl_detail::RecordNameOf(EntityGetLinetypeId(this));
}

ObjectId* EntityImpl::GetLinetypeId(ObjectId* outId) {
    *outId = EntityGetLinetypeId(this);
    return outId;
}

int EntityImpl::SetLinetypeId(ObjectId id) {
    entity_impl_detail::RecordLinetype(this);
    if (const int status = entity_impl_detail::CheckRecordOfClass(id, ApiLinetypeRecordClassDesc());
        status != kStatusOk) {
        return status;
    }
    return StoreLinetype(this, id);
}

int EntityImpl::SetLinetypeName(const char* name) {
    entity_impl_detail::RecordLinetype(this);
    ObjectId id = kNullObjectId;
    if (const int status = entity_impl_detail::LookUpRecord(this, name, false, &id); status != kStatusOk) {
        return status;
    }
    return StoreLinetype(this, id);
}

// 16-19 Linetype scale and visibility -----------------------------------------------------------------------

double EntityImpl::GetLinetypeScale() {
    return EntityGetLinetypeScale(this);
}

int EntityImpl::SetLinetypeScale(double scale) {
    entity_impl_detail::RecordScale(this);
    if (scale < 0.0) return kStatusNegativeLinetypeScale;
    return StoreScale(this, scale);
}

int EntityImpl::GetVisibility() {
    return EntityGetVisibility(this);
}

int EntityImpl::SetVisibility(int visibility) {
    entity_impl_detail::RecordVisibility(this);
    if (visibility != 0 && visibility != 1) return kStatusValueOutOfRange;
    StoreVisibility(this, visibility);
    return kStatusOk;
}

// 20 --------------------------------------------------------------------------------------------------------

int EntityImpl::SetPropertiesFrom(const ApiEntity* other) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    ColorValue color;
    ApiEntityGetColor(other, &color);
    ObjectId layer = kNullObjectId;
    ObjectId linetype = kNullObjectId;
    ApiEntityGetLayerId(other, &layer);
    ApiEntityGetLinetypeId(other, &linetype);
    const double scale = ApiEntityGetLinetypeScale(other);
    const int visibility = ApiEntityGetVisibility(other);
    if (const int status = SetColor(color); status != kStatusOk) OpsFatal(__LINE__, status);
    // An unset (null) layer or linetype of the other entity leaves this one's as it is: a null id is never
    // stored, and an entity not yet given its properties is no fault of this one.
    if (layer != kNullObjectId) {
        if (const int status = SetLayerId(layer); status != kStatusOk) OpsFatal(__LINE__, status);
    }
    if (linetype != kNullObjectId) {
        if (const int status = SetLinetypeId(linetype); status != kStatusOk) OpsFatal(__LINE__, status);
    }
    if (const int status = SetLinetypeScale(scale); status != kStatusOk) OpsFatal(__LINE__, status);
    if (const int status = SetVisibility(visibility); status != kStatusOk) OpsFatal(__LINE__, status);
    return kStatusOk;
}

// 21-29 Geometry queries --------------------------------------------------------------------------------

Matrix44* EntityImpl::GetCoordMatrix(Matrix44* outMatrix) {
    *outMatrix = Matrix44();
    return outMatrix;
}

int EntityImpl::GetExtents(Point3* outPair) {
    outPair[0].x = outPair[0].y = outPair[0].z = kEntityBoxEmptyLow;
    outPair[1].x = outPair[1].y = outPair[1].z = kEntityBoxEmptyHigh;
    return kStatusNoExtents;
}

int EntityImpl::QueryWord(std::uintptr_t) {
    return kStatusOk;
}

int EntityImpl::ReplaceIdHolder(ObjectId) {
    return kStatusNotAvailable;
}

int EntityImpl::ForwardToPublic(std::uintptr_t, std::uintptr_t) {
    return kStatusNotAvailable;
}

namespace {
EntityPublicDrawFn g_publicDraw = nullptr;
}  // namespace

EntityPublicDrawFn EntityPublicDrawSet(EntityPublicDrawFn fn) {
    const EntityPublicDrawFn old = g_publicDraw;
    g_publicDraw = fn;
    return old;
}

int EntityImpl::DrawInto(void* drawContext) {
    int answer = 1;
    if (g_publicDraw && g_publicDraw(PublicObject(), drawContext, &answer)) return answer;
    return 1;
}

int EntityImpl::DrawIntoViewport(void*) {
    return 0;
}

int EntityImpl::SubentityAtMarker(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                                  std::uintptr_t outCount, std::uintptr_t outPath) {
    if (outCount) *reinterpret_cast<int*>(outCount) = 0;
    if (outPath) *reinterpret_cast<void**>(outPath) = nullptr;
    return 2;
}

int EntityImpl::GetSnapPoints(int, std::uintptr_t, const void*, const void*, const void*, std::uintptr_t,
                              Point3Array*) {
    DbObjectAssertOpen(this);
    return 1;
}

int EntityImpl::GetEditPoints(Point3Array*, IntArray*, IntArray*) {
    DbObjectAssertOpen(this);
    return 1;
}

// 30-32 Edit and stretch points -----------------------------------------------------------------------------

int EntityImpl::MoveEditPoints(const IntArray*, const Vector3& offset) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    Matrix44 translation;
    translation.At(0, 3) = offset.x;
    translation.At(1, 3) = offset.y;
    translation.At(2, 3) = offset.z;
    return TransformBy(translation);
}

int EntityImpl::GetStretchPoints(Point3Array* outPoints) {
    IntArray modes;
    IntArray ids;
    IntArrayInit(&modes);
    IntArrayInit(&ids);
    const int status = GetEditPoints(outPoints, &modes, &ids);
    IntArrayClear(&modes);
    IntArrayClear(&ids);
    return status;
}

int EntityImpl::MoveStretchPoints(const IntArray* indices, const Vector3& offset) {
    return EntityImpl::MoveEditPoints(indices, offset);
}

// 33-38 ----------------------------------------------------------------------------------------------------

int EntityImpl::IntersectWithPlane(const ApiEntity*, int, const void*, Point3Array*, std::uintptr_t,
                                   std::uintptr_t) {
    DbObjectAssertOpen(this);
    return 1;
}

int EntityImpl::IntersectWith(const ApiEntity*, int, Point3Array*, std::uintptr_t, std::uintptr_t) {
    DbObjectAssertOpen(this);
    return 1;
}

int EntityImpl::CheckOpen() {
    DbObjectAssertOpen(this);
    return kStatusOk;
}

int EntityImpl::TransformBy(const Matrix44&) {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    return kStatusNotAvailable;
}

int EntityImpl::TransformedCopy(const Matrix44& matrix, ApiEntity** outCopy) {
    *outCopy = nullptr;
    if (!Matrix44IsSimilarity(&matrix, GeomTolerance)) return kStatusNotAvailable;
    ApiObject* clone = DbObjectClone(this);
    EntityImpl* copy = clone ? EntityImplOf(ObjectImpl(clone)) : nullptr;
    if (!copy) {
        delete clone;
        return kStatusOutOfMemory;
    }
    const int status = copy->TransformBy(matrix);
    if (status != kStatusOk) {
        delete clone;
        return status;
    }
    *outCopy = static_cast<ApiEntity*>(clone);
    return kStatusOk;
}

int EntityImpl::Explode(LinkedList*) {
    DbObjectAssertOpen(this);
    return 2;
}

int EntityImpl::GraphicsModified(int) {
    return kStatusOk;
}

// 40-42 Database defaults ------------------------------------------------------------------------------

int EntityImpl::SetDatabaseDefaults(ApiDatabase* database) {
    if (!database) database = CurrentDatabaseWrapper();
    if (!database) return kStatusNullArgument;
    // The direct stores below record no undo.
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
    if ((EntityFlags() & kEntityColorMask) == kEntityColorUnset) {
        ColorValue color;
        ApiDatabaseCurrentColor(database, &color);
        StoreColor(this, color.Get());
    }
    // A database without a current layer or linetype leaves the entity's unset: a null id is never stored.
    if (LayerField() == kNullObjectId) {
        ObjectId layer = kNullObjectId;
        if (*ApiDatabaseCurrentLayer(database, &layer) != kNullObjectId) SetLayerField(layer);
    }
    if (EntityGetLinetypeId(this) == kNullObjectId) {
        ObjectId linetype = kNullObjectId;
        if (*ApiDatabaseCurrentLinetype(database, &linetype) != kNullObjectId) {
            if (const int status = StoreLinetype(this, linetype); status != kStatusOk) return status;
        }
    }
    if (StoredScale(this) == 1.0) {
        if (const int status = StoreScale(this, ApiDatabaseCurrentLinetypeScale(database));
            status != kStatusOk) {
            return status;
        }
    }
    const int status = SetSubDefaults(database);
    entity_impl_detail::MarkForRewrite(this);
    return status;
}

int EntityImpl::SetDatabaseDefaults() {
    return SetDatabaseDefaults(Database());
}

int EntityImpl::SetSubDefaults(ApiDatabase*) {
    return kStatusOk;
}

// ---- Overrides of the root's operations -------------------------------------------------------------------

int EntityImpl::Open(int mode, int openErased, int notifying) {
    if (mode == kOpenForWrite && (Flags() & kDbFlagUpgrading) == 0 && layerId_ != kNullObjectId) {
        ApiObject* layer = nullptr;
        if (ObjectOpen(&layer, layerId_, kOpenForNotify, 1) == kStatusOk) {
            const bool locked = entity_impl_detail::LayerIsLocked(layer);
            if (const int closed = ObjectClose(layer); closed != kStatusOk) OpsFatal(__LINE__, closed);
            if (locked) return kStatusLayerLocked;
        }
    }
    return DbObjectImpl::Open(mode, openErased, notifying);
}

int EntityImpl::PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) {
    if (descriptor != EntityImplClassDesc()) return DbObjectImpl::PartialUndo(filer, descriptor);
    std::int16_t property = 0;
    if (filer->ReadInt16(&property) != kStatusOk) OpsFatal(__LINE__, filer->Status());
    int status = kStatusOk;
    switch (property) {
        case kEntityUndoColor:
        case kEntityUndoVisibility: {
            std::uint16_t word = 0;
            if (filer->ReadUInt16(&word) != kStatusOk) OpsFatal(__LINE__, filer->Status());
            if (property == kEntityUndoColor) {
                // The old colour goes back as it was, the unset 257 included (the setter would refuse it):
                // recorded again for the redo, then stored.
                entity_impl_detail::RecordColor(this);
                StoreColor(this, word);
            } else {
                status = SetVisibility(word);
            }
            break;
        }
        case kEntityUndoLayer:
        case kEntityUndoLinetype: {
            ObjectId id = kNullObjectId;
            if (filer->ReadHardPointerId(&id) != kStatusOk) OpsFatal(__LINE__, filer->Status());
            status = property == kEntityUndoLayer ? SetLayerId(id) : SetLinetypeId(id);
            break;
        }
        case kEntityUndoLinetypeScale: {
            double scale = 1.0;
            if (filer->ReadDouble(&scale) != kStatusOk) OpsFatal(__LINE__, filer->Status());
            status = SetLinetypeScale(scale);
            break;
        }
        default:
            break;  // a property this class does not record
    }
    if (status != kStatusOk) OpsFatal(__LINE__, status);
    return kStatusOk;
}

}  // namespace drafter
