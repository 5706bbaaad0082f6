// The entity implementation base and the two block markers.
#include "database/entity_impl.h"

#include <bit>
#include <cstring>

#include "database/api_object.h"
#include "database/database_impl.h"
#include "database/filer.h"
#include "database/handle_node.h"
#include "database/handle_table.h"
#include "database/object_factory.h"
#include "database/object_open.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

// Graphics reactors are told from other reactors by this class: AsGraphicsReactor checks a
// reactor's descriptor against it, so a reactor whose class does not derive from it is passed
// over.
DRAFTER_DEFINE_ABSTRACT_CLASS(EntityGraphicsReactor, "EntityGraphicsReactor", "ObjectReactor")

namespace {

// For a status that the caller has no way to return: Attach, Detach and the marker's notice to its
// owner are void, so a failure there ends here.
[[noreturn]] void StatusFatal(int status) {
    FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
}

void NoChangedReceiver(ApiObject*) {}

// Never null, because the setter swaps a null receiver for the empty function. EntityChangedHook
// can therefore call through it without a test.
EntityChangedReceiver g_changedReceiver = &NoChangedReceiver;

// Copies the bits of the scale unchanged into a slot word, so WordDouble gives back the exact
// value. A cast would convert the number instead and turn 0.5 into 0.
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
    // Storing, reading and filing a linetype all choose the database here, so an index stands for
    // the same linetype in each of them as long as that choice does not change.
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
    // For the first node of a block the position is 0, so a delta of -1 gives -1 and the answer is
    // null. Only the position counts; what the node there holds is not looked at.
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
    // Only the sign of delta matters: for own handle 0x40 the handle looked up is 0x3F or 0x41.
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
    // The comparison uses the node the entity has now, so the node must be in place first. If the
    // entity sits at position 7 of its block and prev is the node at position 6, the slot is
    // dropped and NeighbourOf works the same id out again.
    if (entity->Node() && id == ImplicitNeighbour(entity, delta)) {
        entity->EntityRemoveSlot(slot);
        return kStatusOk;
    }
    // A new slot may fail to find room, which is why the neighbour setters return a status.
    return entity->EntityStoreSlot(slot, id);
}

ObjectId NeighbourOf(const EntityImpl* entity, int slot) {
    // Presence is tested before the word is read: a stored null means there is no neighbour, while
    // a missing slot means the adjacent node.
    if (entity->EntitySlotPresent(slot)) return static_cast<ObjectId>(entity->EntitySlotWord(slot));
    return ImplicitNeighbour(entity, slot == kEntitySlotPrev ? -1 : 1);
}

// Stores the linetype without the write assertion.
int StoreLinetype(EntityImpl* entity, ObjectId id) {
    ObjectId specials[kSpecialLinetypeCount] = {kNullObjectId, kNullObjectId, kNullObjectId};
    // A null id is never taken for a special linetype: a database without its linetypes has null ones.
    if (id != kNullObjectId) EntitySpecialLinetypes(LinetypeDatabase(entity), specials);
    // Taken before any change, to know below whether a slot word exists that has to go.
    const std::uint32_t bits = entity->LinetypeBits();
    for (int i = 0; id != kNullObjectId && i < kSpecialLinetypeCount; ++i) {
        if (id != specials[i]) continue;
        // The slot must go before the index is written. Once the bits no longer say explicit,
        // EntityRemoveSlot would find no slot and leave its word behind in the array.
        if (bits == kEntityLinetypeExplicit) entity->EntityRemoveSlot(kEntitySlotLinetype);
        entity->SetEntityFlags((entity->EntityFlags() & ~kEntityLinetypeMask) |
                               (static_cast<std::uint32_t>(i) << kEntityLinetypeShift));
        return kStatusOk;
    }
    // Any other id, null included, needs a word of its own. This overwrites an existing explicit
    // word, or inserts one and switches the bits to the explicit value.
    return entity->EntityStoreSlot(kEntitySlotLinetype, id);
}

// A scale of 1.0 takes no slot, since a missing slot reads as 1.0. A scale of 2.5 is stored; going
// back to 1.0 removes the word again.
int StoreScale(EntityImpl* entity, double scale) {
    if (scale == 1.0) {
        entity->EntityRemoveSlot(kEntitySlotScale);
        return kStatusOk;
    }
    return entity->EntityStoreSlot(kEntitySlotScale, DoubleWord(scale));
}

// The new value is masked as well as the old one cleared, so an oversized colour cannot spill into
// the linetype, visibility or slot bits that share the word.
void StoreColor(EntityImpl* entity, int color) {
    entity->SetEntityFlags((entity->EntityFlags() & ~kEntityColorMask) |
                           (static_cast<std::uint32_t>(color) & kEntityColorMask));
}

void StoreVisibility(EntityImpl* entity, int visibility) {
    // The value is shifted first and masked afterwards, so bits too high for the field are cut off
    // instead of reaching other flags.
    entity->SetEntityFlags(
        (entity->EntityFlags() & ~kEntityVisibilityMask) |
        ((static_cast<std::uint32_t>(visibility) << kEntityVisibilityShift) & kEntityVisibilityMask));
}

// The setters call this before they change anything. The Store functions leave it out, so that the
// constructor, reattaching and reading can use them without a further assertion.
void AssertWrite(EntityImpl* entity) {
    DbObjectNotifyWriter(entity, 1, 1, kUndoKindSetter);
}

// A reactor of the graphics reactor class: its descriptor is the class's or derives from it.
EntityGraphicsReactor* AsGraphicsReactor(ObjectReactor* reactor) {
    // The wanted descriptor is null while the class is not registered. Each reactor is then passed
    // over, as no kind test can be made before the cast.
    const ClassDescriptor* wanted = EntityGraphicsReactorClassDesc();
    const ClassDescriptor* have = reactor ? reactor->ClassDesc() : nullptr;
    if (!wanted || !have || !IsKindOf(have, wanted)) return nullptr;
    return static_cast<EntityGraphicsReactor*>(reactor);
}

}  // namespace

// ---- Hooks ------------------------------------------------------------------------------------------------

EntityChangedReceiver EntityChangedHookSet(EntityChangedReceiver receiver) {
    // The result is a real function even if nothing had been installed, so handing it back later
    // restores the earlier state with no special case.
    EntityChangedReceiver previous = g_changedReceiver;
    g_changedReceiver = receiver ? receiver : &NoChangedReceiver;
    return previous;
}

void EntityChangedHook(ApiObject* entity) {
    g_changedReceiver(entity);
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
    companion_ = nullptr;
    layerId_ = kNullObjectId;
    // Must be set before the Store calls below, which read the slot bits from it. The unset colour
    // tells SetDatabaseDefaults that none was chosen. The linetype starts at a special index, not
    // the explicit value, so that EntityStoreSlot inserts a word instead of overwriting one that
    // is not there.
    entityFlags_ = kEntityColorUnset | (kEntityLinetypeContinuous << kEntityLinetypeShift);
    // The entity flag is what EntityImplOf tests before its cast. The graphics flag makes a new
    // entity count as changed when EntityNotifyGraphics looks at it.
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
    // The entity owns its companion record, which must come from MemAlloc, as EntityCompanionRead
    // makes it.
    MemFree(companion_);
    companion_ = nullptr;
    // The base frees the slot array in any form, entity slots included.
}

ClassDescriptor* EntityImpl::ClassDesc() const {
    return EntityImplClassDesc();
}

DbObjectImpl* EntityImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityImpl>(object);
}

// The flag is what makes the cast valid. The EntityImpl constructor sets it, so an implementation
// of another kind must not carry it. A null or non-entity argument gives null.
EntityImpl* EntityImplOf(DbObjectImpl* impl) {
    if (!impl || (impl->Flags() & kDbFlagEntity) == 0) return nullptr;
    return static_cast<EntityImpl*>(impl);
}

// ---- Entity slots -----------------------------------------------------------------------------------------

std::uint32_t EntityImpl::PresentSlotMask() const {
    // Gathers flag bits from different places into one mask, with bit n for slot n. The words in
    // the slot array follow the same order, which is what lets a count of bits find a word.
    std::uint32_t mask = 0;
    if (entityFlags_ & kEntityPrevSlotBit) mask |= 1u << kEntitySlotPrev;
    if (entityFlags_ & kEntityScaleSlotBit) mask |= 1u << kEntitySlotScale;
    // The linetype has no presence bit of its own: its field holds an index or the explicit value,
    // and only the latter means that a word is stored.
    if (LinetypeBits() == kEntityLinetypeExplicit) mask |= 1u << kEntitySlotLinetype;
    if (entityFlags_ & kEntityNextSlotBit) mask |= 1u << kEntitySlotNext;
    // Shifts the derived bits down to 0 and up again to the first derived slot, so flag bit 20
    // ends at bit kEntitySlotDerived of the mask.
    mask |= ((entityFlags_ & kEntityDerivedSlotMask) >> kEntityDerivedSlotShift) << kEntitySlotDerived;
    return mask;
}

// Changes only the record of which slots exist. The word itself is inserted or removed separately,
// and the two must agree again before the next index is worked out.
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
            // Derived slots use consecutive bits: the first has bit 20, the second bit 21.
            bit = 1u << (kEntityDerivedSlotShift + (slot - kEntitySlotDerived));
            break;
    }
    entityFlags_ = present ? (entityFlags_ | bit) : (entityFlags_ & ~bit);
}

// One word for each set bit, so the linetype counts only while it is explicit.
int EntityImpl::DerivedSlotCount() const {
    return std::popcount(PresentSlotMask());
}

int EntityImpl::EntitySlotPresent(int slot) const {
    // Shifting by a negative or too large count is undefined in C++, so a slot number out of range
    // is answered as absent before the shift.
    if (slot < 0 || slot >= kEntitySlotCount) return 0;
    return (PresentSlotMask() >> slot) & 1u;
}

// Zero means absent, so the code relies on DerivedSlotIndex giving a nonzero index for a slot that
// is present.
int EntityImpl::EntitySlotIndex(int slot) const {
    if (!EntitySlotPresent(slot)) return 0;
    // Counts the present slots below this one. With a mask of binary 1011, slot 3 keeps the lower
    // bits 011, counts two and so has the third word.
    return DerivedSlotIndex(std::popcount(PresentSlotMask() & ((1u << slot) - 1)));
}

// A missing slot and a stored null both give 0. Callers that must tell them apart ask
// EntitySlotPresent.
std::uintptr_t EntityImpl::EntitySlotWord(int slot) const {
    const int index = EntitySlotIndex(slot);
    return index == 0 ? 0 : SlotWord(index);
}

// Overwrites the word of a present slot in place. Otherwise it inserts a word at the rank the slot
// number gives, so the array stays ordered by slot.
int EntityImpl::EntityStoreSlot(int slot, std::uintptr_t word) {
    if (slot < 0 || slot >= kEntitySlotCount) return kStatusIndexOutOfRange;
    if (const int index = EntitySlotIndex(slot); index != 0) {
        SetSlotWord(index, word);
        return kStatusOk;
    }
    const int index = DerivedSlotIndex(std::popcount(PresentSlotMask() & ((1u << slot) - 1)));
    if (const int status = InsertSlot(index, word); status != kStatusOk) return status;
    // Set only after the insert has succeeded. Set earlier, the mask would count a word that is
    // not yet in the array, and a failed insert would leave a slot marked present without one.
    SetSlotBit(slot, true);
    return kStatusOk;
}

void EntityImpl::EntityRemoveSlot(int slot) {
    const int index = EntitySlotIndex(slot);
    // Removing an absent slot does nothing, which lets StoreScale and EntityReattach call this
    // without asking first.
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
    // Both neighbours are read while the old node is still in place. An implicit one is derived
    // from that node, so after the change a missing slot would stand for a different entity.
    const ObjectId prev = NeighbourOf(entity, kEntitySlotPrev);
    const ObjectId next = NeighbourOf(entity, kEntitySlotNext);
    // The slots are built anew against the new node. If prev is at position 4 and the entity moves
    // from position 5 to 9 of the same block, prev was implicit before and needs a slot now.
    entity->EntityRemoveSlot(kEntitySlotPrev);
    entity->EntityRemoveSlot(kEntitySlotNext);
    if (node) {
        DbObjectAttach(entity, node);
    } else {
        // Names the base version on purpose: a plain call would land in EntityImpl::Detach, which
        // calls this function again.
        entity->DbObjectImpl::Detach();
    }
    // Both neighbours are stored even if the first fails, and the first failure is the one
    // returned.
    const int status = StoreNeighbour(entity, kEntitySlotPrev, prev);
    const int nextStatus = StoreNeighbour(entity, kEntitySlotNext, next);
    return status != kStatusOk ? status : nextStatus;
}

void EntityImpl::Attach(HandleNode* node) {
    // A neighbour that cannot be kept would break the owner's chain.
    if (const int status = EntityReattach(this, node); status != kStatusOk) StatusFatal(status);
}

void EntityImpl::Detach() {
    // Without a node there is nothing to leave and no implicit neighbour to turn into a slot.
    if (!Node()) return;
    if (const int status = EntityReattach(this, nullptr); status != kStatusOk) StatusFatal(status);
}

// ---- Properties -------------------------------------------------------------------------------------------

int EntityGetColorIndex(const EntityImpl* entity) {
    DbObjectAssertOpen(entity);
    return static_cast<int>(entity->EntityFlags() & kEntityColorMask);
}

ObjectId EntityGetLayerId(const EntityImpl* entity) {
    DbObjectAssertOpen(entity);
    return entity->LayerField();
}

ObjectId EntityGetLinetypeId(const EntityImpl* entity) {
    DbObjectAssertOpen(entity);
    const std::uint32_t bits = entity->LinetypeBits();
    // The explicit value 3 has to be handled before the lookup, because the special ids fill only
    // entries 0 to 2.
    if (bits == kEntityLinetypeExplicit)
        return static_cast<ObjectId>(entity->EntitySlotWord(kEntitySlotLinetype));
    ObjectId specials[kSpecialLinetypeCount];
    EntitySpecialLinetypes(LinetypeDatabase(entity), specials);
    return specials[bits];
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

void EntitySetColorIndex(EntityImpl* entity, int color) {
    AssertWrite(entity);
    StoreColor(entity, color);
}

void EntitySetVisibility(EntityImpl* entity, int visibility) {
    AssertWrite(entity);
    StoreVisibility(entity, visibility);
}

// The id is stored as given, so the caller must pass that of a layer. SetLayerName gets one by
// looking the name up in the layer table.
void EntitySetLayerId(EntityImpl* entity, ObjectId id) {
    AssertWrite(entity);
    entity->SetLayerField(id);
}

// Returns a status because an explicit linetype may need a new slot. Colour and visibility live in
// the flags, so their setters have nothing to report.
int EntitySetLinetype(EntityImpl* entity, ObjectId id) {
    AssertWrite(entity);
    return StoreLinetype(entity, id);
}

int EntitySetLinetypeScale(EntityImpl* entity, double scale) {
    AssertWrite(entity);
    return StoreScale(entity, scale);
}

int EntitySetPrevId(EntityImpl* entity, ObjectId id) {
    AssertWrite(entity);
    return StoreNeighbour(entity, kEntitySlotPrev, id);
}

// Leaves the state bits of the entity's node alone, whereas EntityNextIdSet clears them after
// storing.
int EntitySetNextId(EntityImpl* entity, ObjectId id) {
    AssertWrite(entity);
    return StoreNeighbour(entity, kEntitySlotNext, id);
}

// ---- Neighbours for the container -------------------------------------------------------------------------

namespace {

// The neighbour on one side, passing over erased entities when asked. Rings of erased entities (a damaged
// chain) are caught by Brent's cycle test.
int NeighbourWalk(EntityImpl* entity, int slot, ObjectId* out, int skipErased) {
    DbObjectAssertOpen(entity);
    ObjectId id = NeighbourOf(entity, slot);
    *out = id;
    // Without skipping, the direct neighbour is the answer, erased or not. It is also what out
    // still holds if a later step fails, so callers must look at the status first.
    if (!skipErased) return kStatusOk;
    ObjectId checkpoint = kNullObjectId;
    std::uint64_t power = 1;
    std::uint64_t length = 0;
    // The end of the chain is no error: the loop ends with a null id, which is returned with
    // kStatusOk.
    while (id != kNullObjectId) {
        HandleNode* node = ObjectIdToNode(id);
        if (!node) return kStatusNoObject;
        // The node alone tells whether an entity is erased, so the first one that is not erased
        // ends the walk without being loaded. An erased one is loaded because its own neighbour is
        // needed to go on.
        if (!HandleNodeIsErased(node)) break;
        ApiObject* object = nullptr;
        if (const int status = ObjectLoad(node, &object); status != kStatusOk) return status;
        if (!object || !ObjectImpl(object)) return kStatusNoObject;
        EntityImpl* erased = EntityImplOf(ObjectImpl(object));
        if (!erased) return kStatusNotAnEntity;
        // The checkpoint moves after 1, 2, 4 and so on steps, so a ring of any length is found
        // with a single saved id. In a ring A, B, C entered at A the checkpoint is first B, then
        // A; three steps later the walk is back at A and stops.
        if (length == power) {
            checkpoint = id;
            power *= 2;
            length = 0;
        }
        id = NeighbourOf(erased, slot);
        ++length;
        // The null test is needed because the checkpoint starts as null: a chain that ends after
        // its first erased entity would otherwise be reported as a ring.
        if (id != kNullObjectId && id == checkpoint) return kStatusFailed;
    }
    *out = id;
    return kStatusOk;
}

int NeighbourSet(EntityImpl* entity, int slot, ObjectId id) {
    AssertWrite(entity);
    if (const int status = StoreNeighbour(entity, slot, id); status != kStatusOk) return status;
    // The state bits are cleared only once the id is stored, so a failed store leaves the node as
    // it was.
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

// ---- Companion record -------------------------------------------------------------------------------------

void* EntityCompanionGet(const EntityImpl* entity) {
    return entity->Companion();
}

// Takes over the record, which must come from MemAlloc because it is later given to MemFree. The
// previous one is freed, unless it is the same record, which would leave the entity with a
// dangling pointer.
void EntityCompanionSet(EntityImpl* entity, void* record) {
    void* old = entity->Companion();
    entity->SetCompanion(record);
    if (old != record) MemFree(old);
}

// Copies one record whose length follows from its own first word, so bytes must hold the whole
// size which that word selects. On success the caller owns the copy and can hand it to
// EntityCompanionSet.
int EntityCompanionRead(const void* bytes, void** out) {
    *out = nullptr;
    std::uint32_t first = 0;
    // Copied rather than read through a cast pointer, as bytes need not be aligned for a 32-bit
    // value.
    std::memcpy(&first, bytes, sizeof first);
    const std::size_t size =
        (first & kEntityCompanionLongBit) != 0 ? kEntityCompanionLongSize : kEntityCompanionShortSize;
    void* record = MemAlloc(size);
    if (!record) return kStatusOutOfMemory;
    std::memcpy(record, bytes, size);
    *out = record;
    return kStatusOk;
}

// ---- Filing -----------------------------------------------------------------------------------------------

int EntityImplReadBinary(EntityImpl* entity, FilerBase* filer) {
    // The kind decides the layout: file and full-state filers use flags to shorten the linetype
    // and the neighbours, the no-owner kind stops after the linetype, and other kinds carry plain
    // ids. EntityImplWriteBinary must branch in the same way, or everything after the difference
    // would be read from the wrong place.
    const FilerKind kind = filer->Kind();
    if (DbObjectReadHeader(entity, filer) != kStatusOk) return filer->Status();
    // The header asserted the write open; what follows is stored without recording undo.
    const bool compact = kind == kFilerKindFile || kind == kFilerKindFullState;

    ObjectId layer = kNullObjectId;
    if (filer->ReadHardPointerId(&layer) != kStatusOk) return filer->Status();
    entity->SetLayerField(layer);

    ObjectId linetype = kNullObjectId;
    bool special = false;
    // Other kinds have no flag to read: special then stays false and the id itself is read below.
    if (compact && filer->ReadBool(&special) != kStatusOk) return filer->Status();
    if (special) {
        ObjectId specials[kSpecialLinetypeCount];
        EntitySpecialLinetypes(LinetypeDatabase(entity), specials);
        // StoreLinetype finds this id among the special ones again and turns it back into the
        // index.
        linetype = specials[kEntityLinetypeByLayer];
    } else if (filer->ReadHardPointerId(&linetype) != kStatusOk) {
        return filer->Status();
    }
    // A failed store is handed to the filer, because its status is what this function returns.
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
        // Checked before the flag is used: after a failed read it would still be false, and two
        // relative ids would be read that the writer may not have put there.
        if (filer->Status() != kStatusOk) return filer->Status();
        // Each kind rebuilds the ids by the rule its writer tested. Full state goes by the
        // position in the node block, as a missing slot does, while a file goes by the handle
        // numbers just below and above.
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
    // One check covers the id reads above, whose own results are ignored, so ids from a failed
    // read are not stored.
    if (filer->Status() != kStatusOk) return filer->Status();
    // An id that was filed in full still takes no slot if it turns out to be that of the adjacent
    // node.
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
    std::uint16_t visibility = 0;
    if (filer->ReadUInt16(&visibility) != kStatusOk) return filer->Status();
    // Only the low two bits of the filed word are used.
    StoreVisibility(entity, visibility & 0x3);
    return filer->Status();
}

int EntityImplWriteBinary(EntityImpl* entity, FilerBase* filer) {
    const FilerKind kind = filer->Kind();
    if (DbObjectWriteHeader(entity, filer) != kStatusOk) return filer->Status();
    const bool compact = kind == kFilerKindFile || kind == kFilerKindFullState;

    filer->WriteHardPointerId(entity->LayerField());

    const std::uint32_t bits = entity->LinetypeBits();
    ObjectId specials[kSpecialLinetypeCount];
    EntitySpecialLinetypes(LinetypeDatabase(entity), specials);
    // The index has a meaning only together with the database's special linetypes, so it is turned
    // into the id it stands for before filing.
    const ObjectId linetype = bits == kEntityLinetypeExplicit
                                  ? static_cast<ObjectId>(entity->EntitySlotWord(kEntitySlotLinetype))
                                  : specials[bits];
    if (compact) {
        // What the reader turns back into the by-layer index: the index itself, or the special id.
        const bool byLayer = bits == kEntityLinetypeByLayer ||
                             (linetype != kNullObjectId && linetype == specials[kEntityLinetypeByLayer]);
        filer->WriteBool(byLayer);
        // The id is left out when the flag is set, because the reader then takes the by-layer id
        // from its own database and reads none.
        if (!byLayer) filer->WriteHardPointerId(linetype);
    } else {
        filer->WriteHardPointerId(linetype);
    }
    // This kind carries no neighbours, colour, scale or visibility; the reader stops at the same
    // point.
    if (kind == kFilerKindNoOwner) return filer->Status();

    const ObjectId prev = NeighbourOf(entity, kEntitySlotPrev);
    const ObjectId next = NeighbourOf(entity, kEntitySlotNext);
    HandleNode* node = entity->Node();
    if (!node) {
        filer->WriteInt32(static_cast<std::int32_t>(prev));
        filer->WriteInt32(static_cast<std::int32_t>(next));
    } else if (!compact) {
        filer->WriteSoftPointerId(prev);
        filer->WriteSoftPointerId(next);
    } else {
        // Full state needs only the slots, since StoreNeighbour removes them for adjacent nodes. A
        // file compares handles: entity 0x40 between 0x3F and 0x41 files the flag alone. A null
        // neighbour matches too if the handle on that side has no node. If one side differs, both
        // ids are filed, relative to the entity's own.
        const bool adjacent =
            kind == kFilerKindFullState
                ? !entity->EntitySlotPresent(kEntitySlotPrev) && !entity->EntitySlotPresent(kEntitySlotNext)
                : prev == AdjacentHandleId(node, -1) && next == AdjacentHandleId(node, 1);
        filer->WriteBool(adjacent);
        if (!adjacent) {
            const ObjectId own = ObjectIdFromNode(node);
            filer->WriteRelativeId(prev, own);
            filer->WriteRelativeId(next, own);
        }
    }

    filer->WriteUInt16(static_cast<std::uint16_t>(entity->EntityFlags() & kEntityColorMask));
    // A missing slot is filed as 1.0, which the reader turns back into a missing slot.
    const double scale = entity->EntitySlotPresent(kEntitySlotScale)
                             ? WordDouble(entity->EntitySlotWord(kEntitySlotScale))
                             : 1.0;
    filer->WriteDouble(scale);
    filer->WriteUInt16(static_cast<std::uint16_t>((entity->EntityFlags() & kEntityVisibilityMask) >>
                                                  kEntityVisibilityShift));
    return filer->Status();
}

int EntityImpl::ReadBinary(FilerBase* filer) {
    return EntityImplReadBinary(this, filer);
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
    // Only an entity open for writing or for undo, with its graphics flag set, is announced. In
    // other cases nobody is told and the answer is still kStatusOk. The flag is not cleared here.
    if (mode != kOpenModeWrite && mode != kOpenModeUndo) return kStatusOk;
    if ((entity->Flags() & kDbFlagGraphicsChanged) == 0) return kStatusOk;
    ApiObject* object = entity->PublicObject();
    ApiDatabase* database = entity->Database();
    // The receiver hears only of entities in the current drawing, while the reactors below hear of
    // the change whatever the database.
    if (database && database == CurrentDatabaseWrapper()) EntityChangedHook(object);
    // The walk keeps the list stable while the reactors hear of the change.
    if (ObjectReactorIter* it = DbObjectReactorWalkBegin(entity)) {
        for (; it->Valid(); it->Next()) {
            if (EntityGraphicsReactor* reactor = AsGraphicsReactor(it->Value())) {
                ObjectReactorGraphicsChanged(reactor, object);
            }
        }
        // Each walk that was begun must be ended; a null iterator means that there is none to end.
        DbObjectReactorWalkEnd(entity, it);
    }
    return kStatusOk;
}

int EntityImpl::NotifyGraphics() {
    return EntityNotifyGraphics(this);
}

void EntityImpl::AfterClose() {
    NotifyGraphics();
}

// ---- Block markers ----------------------------------------------------------------------------------------

namespace {
// The word in this slot is an ObjectBase pointer that the marker owns, not an id like those in the
// neighbour and linetype slots.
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

// Runs before the base destructors, so the slot array that holds the pointer still exists when the
// list is looked up.
EntityMarkerImpl::~EntityMarkerImpl() {
    ObjectDelete(EntityMarkerPendingList(this), kDeleteFreeStorage);
}

// While a pending list is held, the owner from the base class is replaced by null, so
// MarkerNotifyOwner has nobody to tell.
ObjectId* EntityMarkerImpl::OwnerId(ObjectId* out) const {
    DbObjectImpl::OwnerId(out);
    if (EntitySlotPresent(kMarkerListSlot)) *out = kNullObjectId;
    return out;
}

// The marker owns the list once this returns kStatusOk. On failure the old list stays in the slot
// and the new one still belongs to the caller. Setting the list already held changes nothing,
// since deleting the old one would destroy it.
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
    // Deleted last, when the slot no longer points to it.
    ObjectDelete(old, kDeleteFreeStorage);
    return kStatusOk;
}

ObjectBase* EntityMarkerPendingList(const EntityMarkerImpl* marker) {
    return reinterpret_cast<ObjectBase*>(marker->EntitySlotWord(kMarkerListSlot));
}

// Ownership passes to the caller, as the slot is removed without deleting the list. From then on
// OwnerId gives the owner from the base class again.
ObjectBase* EntityMarkerTakePendingList(EntityMarkerImpl* marker) {
    ObjectBase* list = EntityMarkerPendingList(marker);
    marker->EntityRemoveSlot(kMarkerListSlot);
    return list;
}

int EntityMarkerReadBinary(EntityMarkerImpl* marker, FilerBase* filer) {
    if (EntityImplReadBinary(marker, filer) != kStatusOk) return filer->Status();
    // Only a block begin in a file has a string here. It is read and dropped to bring the filer
    // past it, and the writer puts it there under the same condition.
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
    // This is also the way out while a pending list is held, because OwnerId hides the owner then.
    if (owner == kNullObjectId) return;
    DbObjectNotifyDatabase(marker);
    ApiObject* object = nullptr;
    const int status = ObjectOpen(&object, owner, kOpenForNotify, 1);
    // An owner id without an object (a damaged drawing) leaves nobody to tell.
    if (status == kStatusNoObject) return;
    if (status != kStatusOk) StatusFatal(status);
    object->SubObjectNotice(marker->PublicObject());
    // The owner was opened only for this notice and must not stay open, so a close that fails is
    // fatal.
    if (const int closed = ObjectClose(object); closed != kStatusOk) StatusFatal(closed);
}

// After closing, a marker tells its owner, where a plain entity sends the graphics notification.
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

// ---- Operations of the public entity ------------------------------------------------------------------

namespace entity_impl_public {
// The name of a table record by id (a MemAlloc copy; null when the record cannot be opened or named).
char* RecordNameOf(ObjectId id) {
    if (id == kNullObjectId) return nullptr;
    ApiTableRecord* record = nullptr;
    if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 1) != kStatusOk) return nullptr;
    char* name = nullptr;
    if (ApiTableRecordGetName(record, &name) != kStatusOk) name = nullptr;
    // Closed whether or not the name could be read, so that each successful open has its close.
    ObjectClose(record);
    return name;
}

// The entity's database, else the current drawing's.
ApiDatabase* DatabaseFor(const EntityImpl* entity) {
    ApiDatabase* database = entity->Database();
    return database ? database : CurrentDatabaseWrapper();
}
}  // namespace entity_impl_public

ObjectId* EntityImpl::GetBlockId(ObjectId* outId) {
    *outId = DbObjectGetOwnerId(this);
    return outId;
}

char* EntityImpl::GetLayerName() {
    return entity_impl_public::RecordNameOf(EntityGetLayerId(this));
}

ObjectId* EntityImpl::GetLayerId(ObjectId* outId) {
    *outId = EntityGetLayerId(this);
    return outId;
}

// Looks the name up in the layer table of the entity's database, or of the current drawing if it
// has none. The old layer stays if the name is not found.
int EntityImpl::SetLayerName(const char* name) {
    DbObjectNotifyWriter(this, 1, 0, kUndoKindSetter);
    ApiDatabase* database = entity_impl_public::DatabaseFor(this);
    if (!database) return kStatusNoDatabase;
    ApiLayerTable* table = nullptr;
    int status = ApiDatabaseGetLayerTable(database, &table, kOpenForRead);
    if (status != kStatusOk) return status;
    ObjectId id = kNullObjectId;
    status = ApiSymbolTableGetRecordId(table, name, &id, 0);
    // Closed before the status is tested, so a failed lookup does not leave the table open.
    ObjectClose(table);
    if (status != kStatusOk) return status;
    EntitySetLayerId(this, id);
    return kStatusOk;
}

int EntityImpl::SetLayerId(ObjectId id) {
    EntitySetLayerId(this, id);
    return kStatusOk;
}

ColorValue* EntityImpl::GetColor(ColorValue* outColor) {
    outColor->Set(EntityGetColorIndex(this));
    return outColor;
}

int EntityImpl::GetColorIndex() {
    return EntityGetColorIndex(this);
}

// Both ends of 0 to 256 are accepted. Without the check, 513 would be cut to nine bits and stored
// as 1, and -1 as 511.
int EntityImpl::SetColorIndex(int index) {
    // The flags keep nine bits: an index beyond the colour range would be stored as another colour.
    if (index < 0 || index > 256) return kStatusValueOutOfRange;
    EntitySetColorIndex(this, index);
    return kStatusOk;
}

// Goes through the index so that the same range check applies.
int EntityImpl::SetColor(const ColorValue& color) {
    return SetColorIndex(color.Get());
}

char* EntityImpl::GetLinetypeName() {
    return entity_impl_public::RecordNameOf(EntityGetLinetypeId(this));
}

ObjectId* EntityImpl::GetLinetypeId(ObjectId* outId) {
    *outId = EntityGetLinetypeId(this);
    return outId;
}

int EntityImpl::SetLinetypeId(ObjectId id) {
    return EntitySetLinetype(this, id);
}

double EntityImpl::GetLinetypeScale() {
    return EntityGetLinetypeScale(this);
}

int EntityImpl::SetLinetypeScale(double scale) {
    return EntitySetLinetypeScale(this, scale);
}

int EntityImpl::GetVisibility() {
    return EntityGetVisibility(this);
}

int EntityImpl::SetVisibility(int visibility) {
    EntitySetVisibility(this, visibility);
    return kStatusOk;
}

// Reads all the properties of the other entity before it changes this one. The writes stop at the
// first failure and are not undone: a refused colour changes nothing, but a failed linetype leaves
// the new colour and layer in place.
int EntityImpl::SetPropertiesFrom(const ApiEntity* other) {
    ColorValue color;
    ApiEntityGetColor(other, &color);
    ObjectId layer = kNullObjectId;
    ObjectId linetype = kNullObjectId;
    ApiEntityGetLayerId(other, &layer);
    ApiEntityGetLinetypeId(other, &linetype);
    const double scale = ApiEntityGetLinetypeScale(other);
    const int visibility = ApiEntityGetVisibility(other);
    int status = SetColor(color);
    if (status != kStatusOk) return status;
    EntitySetLayerId(this, layer);
    if ((status = EntitySetLinetype(this, linetype)) != kStatusOk) return status;
    if ((status = EntitySetLinetypeScale(this, scale)) != kStatusOk) return status;
    EntitySetVisibility(this, visibility);
    return kStatusOk;
}

int EntityImpl::SetDatabaseDefaults(ApiDatabase* database) {
    if (!database) return kStatusNullArgument;
    // Only a colour that was already chosen is kept; the layer, linetype and scale are replaced by
    // the database's current ones each time.
    if ((EntityFlags() & kEntityColorMask) == kEntityColorUnset) {
        ColorValue color;
        ApiDatabaseCurrentColor(database, &color);
        const int status = SetColor(color);
        if (status != kStatusOk) return status;
    }
    ObjectId layer = kNullObjectId;
    ObjectId linetype = kNullObjectId;
    EntitySetLayerId(this, *ApiDatabaseCurrentLayer(database, &layer));
    int status = EntitySetLinetype(this, *ApiDatabaseCurrentLinetype(database, &linetype));
    if (status != kStatusOk) return status;
    return EntitySetLinetypeScale(this, ApiDatabaseCurrentLinetypeScale(database));
}

}  // namespace drafter
