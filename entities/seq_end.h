// The sequence-end marker, and the operations that every sub-entity answers alike.
//
// A polyline, a mesh or a block reference owns a sequence of sub-entities (vertices, face records,
// attributes) that follows it in its block and ends with a sequence-end marker (EntitySeqEndImpl). The
// owner side (the list and the marker's id) is EntityComplexImpl (database/entity/entity_complex.h), which makes
// the marker at the first open of its sequence end through the create operation installed here.
//
// The sub-entity side is shared by the vertex classes, the face record and the marker:
//   - the owner object (SubEntityOwnerObject): the owning entity's implementation;
//   - the owning block record (SubEntityBlockId): the owner of the list that holds the owning entity;
//   - a short access-data record, made only when none is held (SubEntityResetAccessData);
//   - the after-write-close notice (SubEntityNotifyOwner): every change of a sub-entity that closes a
//     write open reaches its owner, whose reactors hear SubObjectModified.
// The marker refuses to be erased by itself (105); it goes with its owner.
#pragma once

#include <cstdint>

#include "database/entity/entity_access_data.h"
#include "database/entity/entity_impl.h"
#include "database/core/object_model.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiObject;
class FilerBase;
class FilerStub;

// ---- Constants ------------------------------------------------------------------------------------------

// The class-flags value the vertex classes and the marker answer to the object layer's class-flags query
// (face records keep the object default).
constexpr std::uint32_t kSubEntityClassFlags = 0xE442;
// Erasing a sequence-end marker by itself.
constexpr int kSeqEndEraseRefused = 105;
// The group code of the owner's id that the marker writes on the variant tagged filer (interchange files:
// never change).
constexpr std::int16_t kGroupCodeSeqEndOwner = -2;

// ---- Sub-entity operations ------------------------------------------------------------------------------

// The owning entity's implementation: null without an owner, or when the owner is not an entity. A failure
// to load the owner is a fatal report.
EntityImpl* SubEntityOwnerObject(const EntityImpl* sub);
// The block record that owns the sub-entity's owner (open check first): null without a node or owner;
// else the owner of the entity list that holds the owner (null when that list is not bound to a
// database).
ObjectId SubEntityBlockId(const EntityImpl* sub);
// The access-data renewal of sub-entities: a short record made only when none is held (the held one
// otherwise); null when the allocation fails.
EntityAccessData* SubEntityResetAccessData(EntityImpl* sub);
// The after-write-close notice: the root's notice (the database hears of the change), then, with an
// owner, the owner opened for notify (erased owners too), told of the sub-entity (its public object's
// sub-object notice and its reactors' SubObjectModified) and closed. A failing open or close is a fatal
// report. Nothing after a read open or for an object in no database.
void SubEntityNotifyOwner(EntityImpl* sub);

// ---- EntitySeqEndImpl -----------------------------------------------------------------------------------

class EntitySeqEndImpl : public EntityImpl {
public:
    // The entity base only: the marker does not carry the sub-entity flag.
    explicit EntitySeqEndImpl(ApiObject* publicObject);
    ClassDescriptor* ClassDesc() const override;

    // The open check (fatal report 44 on a closed marker).
    virtual void SeqEndCheckOpen() const;
    // The owning block record: the owner's own owner id (open check; null without a node or owner).
    ObjectId* GetBlockId(ObjectId* outId) override;
    // A short access-data record, only when none is held.
    EntityAccessData* ResetAccessData() override;
    // 105 for an erase while its owner stands (the model's own erases and unerasing pass).
    int Erase(int flag) override;
    // The sub-entity's after-write-close notice.
    void AfterClose() override;
    // The entity header only.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // The entity header; on the variant filer also -2 with the owner's id. No subclass marker.
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;
    // The class-flags query of the object layer.
    std::uint32_t ClassFlags() const { return kSubEntityClassFlags; }
};
template <>
struct ClassTraits<EntitySeqEndImpl> {
    static ClassDescriptor* Desc() { return EntitySeqEndImplClassDesc(); }
};

// The maker of ApiSequenceEnd's implementation (MemAllocTracked storage); null when memory runs out.
DbObjectImpl* EntitySeqEndImplCreate(ApiObject* object);

}  // namespace drafter
