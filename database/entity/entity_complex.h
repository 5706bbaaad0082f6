// Entities that own a sequence of sub-entities, and the mapping from the command layer's legacy
// entity type codes to the classes of the model.
//
// EntityComplexImpl is the base of polylines, meshes and block references: it holds the list of its
// sub-entities (an entity container) and the id of the sequence-end marker that closes the sequence. The
// marker is made at the first write close; erasing the owner erases its sub-entities and the marker;
// the owner replays the undo records of its list; SubEntityIterator walks the list for the public
// holder.
//
// The command layer describes the current entity by a 16-bit type code and a few fields of its record
// (polyline and vertex flags, dimension kind, column and row counts). ClassDescForTypeCode turns them into
// the class the model makes for that entity; codes with no class (5, 6, 10, 18, 21, unknown codes and
// unknown dimension kinds) answer null, which the create operation reports as 21.
#pragma once

#include <cstdint>

#include "database/core/api_object.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "foundation/object_base.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Legacy type codes -------------------------------------------------------------------------------

// The fields of the command layer's entity record that pick the class (the type codes and flag bits are
// those of the legacy record: never change).
struct LegacyTypeFields {
    std::int16_t typeCode;
    std::uint16_t polylineFlags;
    std::uint16_t vertexFlags;
    std::uint16_t dimensionKind;
    std::int16_t columns;
    std::int16_t rows;
};

constexpr std::int16_t kTypeCodeBlockRef = 14;
constexpr std::int16_t kTypeCodePolyline = 19;
constexpr std::int16_t kTypeCodeVertex = 20;
constexpr std::int16_t kTypeCodeDimension = 23;
// Polyline flags that pick the class, tested in this order.
constexpr std::uint16_t kPolylineFlagPolyFace = 0x40;
constexpr std::uint16_t kPolylineFlagMesh = 0x10;
constexpr std::uint16_t kPolylineFlag3d = 0x08;
// Vertex flags.
constexpr std::uint16_t kVertexFlagFaceRecord = 0x80;
constexpr std::uint16_t kVertexFlagMesh = 0x40;
constexpr std::uint16_t kVertexFlag3d = 0x20;
// Bits 4-7 of the dimension kind are option flags.
constexpr std::uint16_t kDimensionKindMask = 0xFF0F;

// The class for the fields (null when the code maps to none or the class is not registered).
ClassDescriptor* ClassDescForTypeCodeOf(const LegacyTypeFields& fields);

// The command layer's current record, as the fields above; null when there is none. The command layer
// installs it; the installer returns the previous one.
using LegacyTypeFieldsHook = const LegacyTypeFields* (*)();
LegacyTypeFieldsHook LegacyTypeFieldsHookSet(LegacyTypeFieldsHook hook);

// The class for the current record's fields; null without a record or when the code maps to none.
ClassDescriptor* ClassDescForTypeCode();

// The command layer's current object (the one its entity record describes): a getter and a setter that
// the command layer installs; without them there is no current object.
struct LegacyCurrentObjectHooks {
    ApiObject* (*get)() = nullptr;
    void (*set)(ApiObject* object) = nullptr;
};
LegacyCurrentObjectHooks LegacyCurrentObjectHooksSet(const LegacyCurrentObjectHooks& hooks);
// The current object through the getter; null without one.
ApiObject* LegacyCurrentObject();

// The command layer's error report (codes 16, 25, 26, 118): prints the status text of the code on the
// console and returns.
void CommandErrorReport(int code);

// The argument-less preparation operation that the type-code operations call on a new or re-classed
// object: nothing to prepare in this layer; 0.
int ObjectPrepare(DbObjectImpl* impl);

// A new object of the class for the current type code → 0 with *out set (an entity, open for write, in
// no database), after the preparation operation; 21 when the code maps to no class or the class makes no
// object (out null).
int EntityCreateForTypeCode(ApiObject** out);

// Makes the current object of the class the type code asks for: when the classes differ a new object of
// that class takes the current object's contents (the move must answer 36; else report 26), becomes the
// current object and the old one is deleted; a class that makes no database object is report 25. Without
// a current object report 16. In every case the current object's preparation operation answers.
int CurrentObjectReclass(const void* accessRecord);

// ---- Sub-entity owners --------------------------------------------------------------------------------

// The complex flag set while the owner opens its own sequence end.
constexpr std::uint16_t kComplexOpeningSeqEnd = 0x0100;
// The sequence-end id value of an owner that has no sequence end (filed and answered as the null id).
constexpr ObjectId kSeqEndNone = 1;

// Undo record types of a complex entity (partial records tagged with the owner's class), named by what
// their replay does:
//   1: insert (position id, sub-entity id): written when a sub-entity is removed (the position is the
//      entity before it);
//   2: set the sequence end (id): written with the old id when the sequence end changes;
//   4: remove (sub-entity id): written when a sub-entity is inserted;
//   5: clear the list: never written here; replayed for records of other writers.
constexpr std::int16_t kComplexUndoInsert = 1;
constexpr std::int16_t kComplexUndoSeqEnd = 2;
constexpr std::int16_t kComplexUndoRemove = 4;
constexpr std::int16_t kComplexUndoClear = 5;

// Whether the class is exactly one of the classes whose objects own sub-entities (2-D and 3-D polyline,
// polyface and polygon mesh, block reference and its array form).
int ClassIsComplexOwner(const ClassDescriptor* desc);

// The base of entities that own a sequence of sub-entities ending with a sequence-end marker. The
// sub-entity list is the container it holds.
class EntityComplexImpl : public EntityImpl {
public:
    // Complex flags 0, sequence-end id 0, the point default; an empty, unattached container.
    explicit EntityComplexImpl(ApiObject* publicObject);
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    ~EntityComplexImpl() override;

    // The sub-entity list; once this entity has a node the list is attached to it first (the database's
    // add gives the node without the attach operation).
    EntityContainer* EntityList() override;

    // Opens (making it at the first call) the sequence end: OpenOrMakeSequenceEnd with the flag
    // kComplexOpeningSeqEnd set around the call.
    virtual int OpenSequenceEnd(ApiObject** out, int mode);
    // The sequence-end id (kSeqEndNone answers null).
    virtual ObjectId SequenceEndId() const;
    // Sets the sequence end (asserts write; undo type 2 with the old id): the marker is made owned by
    // this entity (a failure is a fatal report) and its id stored; null stores 0.
    virtual int SetSequenceEnd(ApiObject* marker);
    // Marks that this owner has no sequence end (stores kSeqEndNone).
    virtual int SetNoSequenceEnd();
    // Append the entity of the id to / remove it from the list; the list operation records the
    // modification with its undo record on this owner.
    virtual int AppendSubEntity(ObjectId id);
    virtual int RemoveSubEntity(ObjectId id);

    // The object's node, then the container attached to it (a failure is a fatal report).
    void Attach(HandleNode* node) override;
    // The entity erase, then the container's erase state with cascading, then the sequence end.
    int Erase(int flag) override;
    // Records of the owner classes (types 1, 2, 4, 5); others go to the base.
    int PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) override;
    // In a write close of a database object: makes a missing sequence end; after an erase change opens
    // and closes every sub-entity and the sequence end; then the entity after-close.
    void AfterClose() override;
    // Renews its own access data, then that of every sub-entity (pending or in the list).
    EntityAccessData* ResetAccessData() override;
    // The entity header, then the sequence-end id (kind 5: a full-state reference; else a hard owner).
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;

    // Object flag bits 9 and 8 (after the open check).
    int FlagBit9() const;
    int FlagBit8() const;
    // Records a modification and marks the object modified (flag 0x0020).
    void RecordModifyMarked();

    // Field access (no open check).
    std::uint16_t ComplexFlags() const { return complexFlags_; }
    void SetComplexFlags(std::uint16_t flags) { complexFlags_ = flags; }
    ObjectId SeqEndField() const { return seqEndId_; }
    void SetSeqEndField(ObjectId id) { seqEndId_ = id; }
    Point3 point;

private:
    std::uint16_t complexFlags_ = 0;
    ObjectId seqEndId_ = kNullObjectId;
    EntityContainerOwned container_;
};

// The complex implementation of an implementation whose class is a complex owner class; else null.
EntityComplexImpl* EntityComplexOf(DbObjectImpl* impl);

// Opens the sequence end whose id the holder keeps (see the status codes): 124 without an owner node;
// the owner must be open (else report 118 and 133); 134 for a write open when the owner is not open for
// write; 133 for a read open when it is not open; 15 when the holder is kSeqEndNone. A holder of 0 gets a
// new marker of the class (made, added to the database, given the owner's properties, owned by the owner
// and closed; failures are fatal reports). Then OpenObjectOfKind of the id in the mode, erased allowed.
int OpenOrMakeSequenceEnd(ApiObject** out, ObjectId* holder, ApiDatabase* database, HandleNode* ownerNode,
                          ClassDescriptor* seqEndClass, int mode);

// The model-wide flag that the entity layer sets around erases it makes on the model's behalf.
int InternalEraseFlag();
void InternalEraseFlagSet(int flag);

// ---- SubEntityIterator --------------------------------------------------------------------------------

// The iterator over the sub-entities of a complex entity that an ApiDbObjectHolder owns: an entity
// reader on the owner's container (nothing skipped unless asked), standing on the first sub-entity when
// made. Before the owner is in a database it walks the pending chain of objects.
class SubEntityIterator : public SubEntityIteratorImpl {
public:
    explicit SubEntityIterator(ApiObject* owner);
    ClassDescriptor* ClassDesc() const override;

    int Done() override;
    // Steps (flagA: skip erased) and answers the new current id.
    ObjectId* NextId(ObjectId* outId, int flagA, int flagB) override;
    // Steps and answers the new current object (resident or pending; null at the end).
    ApiObject* NextObject(int flag) override;
    ApiObject* CurrentObject() override;
    ObjectId* CurrentId(ObjectId* outId) override;
    // Places the iterator on the entity (it must be one of the owner's).
    void Seek(ObjectId id);
    // Opens the current entity as an entity (mode, open-erased) → status.
    int OpenCurrent(ApiObject** out, int mode, int openErased);

private:
    EntityContainer* Container() const;
    ApiObject* owner_;
    EntityReader reader_;
    ApiObject* pending_ = nullptr;
};

// A holder owning a new sub-entity iterator of the owner (null when the owner keeps no list or memory
// runs out); the caller deletes the holder.
ApiDbObjectHolder* SubEntityIteratorCreate(ApiObject* owner);

}  // namespace drafter
