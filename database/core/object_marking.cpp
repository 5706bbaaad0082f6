#include "database/core/object_marking.h"

#include <algorithm>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/db_object_root.h"
#include "database/core/dictionary_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "foundation/status.h"

namespace drafter {

// ---- The implementation base --------------------------------------------------------------------------

int DbObjectImpl::IsReferenced() const {
    return (Flags() & kDbFlagBit25) != 0;
}

void DbObjectImpl::SetMarking(int) {}

void DbObjectImpl::MarkReferences(int mode) {
    DbObjectSetExtFlags(this, mode);
}

// ---- The public forwarders ----------------------------------------------------------------------------

int ApiObject::IsReferenced() const {
    return impl_ ? impl_->IsReferenced() : 0;
}

int ApiObject::IsErased() const {
    return impl_ ? impl_->IsErased() : 1;
}

void ApiObject::SetMarking(int on) {
    if (impl_) impl_->SetMarking(on);
}

void ApiObject::MarkReferences(int mode) {
    if (impl_) impl_->MarkReferences(mode);
}

// ---- Steps ----------------------------------------------------------------------------------------------

int MarkStepOfMode(ApiObject* object, int mode) {
    if (!object || object->IsErased()) return 0;
    object->SetMarking(1);
    object->MarkReferences(mode);
    object->SetMarking(0);
    return 0;
}

int MarkClearStep(ApiObject* object) {
    return MarkStepOfMode(object, kMarkClear);
}

int MarkWalkStep(ApiObject* object) {
    return MarkStepOfMode(object, kMarkWalk);
}

int MarkStep(ApiObject* object) {
    return MarkStepOfMode(object, kMarkSet);
}

namespace object_marking_detail {

void MarkIdWithMode(ObjectId id, int mode) {
    if (id == kNullObjectId) return;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk || !object) return;
    MarkStepOfMode(object, mode);
    ObjectClose(object);
}

}  // namespace object_marking_detail

using namespace object_marking_detail;

void MarkIdUnset(ObjectId id) {
    MarkIdWithMode(id, kMarkClear);
}

void MarkIdWalk(ObjectId id) {
    MarkIdWithMode(id, kMarkWalk);
}

void MarkId(ObjectId id) {
    MarkIdWithMode(id, kMarkSet);
}

void MarkIdForMode(ObjectId id, int mode) {
    if (mode == kMarkClear)
        MarkIdUnset(id);
    else if (mode == kMarkWalk || mode == kMarkSet)
        MarkId(id);
}

void ForEachMemberOf(const EntityContainer* container, void (*step)(ObjectId id, int mode), int mode) {
    if (!container || !container->Attached()) return;
    EntityReader reader;
    EntityReaderInit(&reader);
    EntityReaderStart(&reader, container);
    for (ObjectId id = EntityReaderStep(&reader, container, 0, 1); id != kNullObjectId;
         id = EntityReaderStep(&reader, container, 0, 1))
        step(id, mode);
}

void MarkMembers(const EntityContainer* container, int mode) {
    if (mode != kMarkClear && mode != kMarkWalk && mode != kMarkSet) return;
    ForEachMemberOf(container, &MarkIdWithMode, mode);
}

void EntityMarkReferences(DbObjectImpl* entity, ObjectId layer, ObjectId linetype, int mode) {
    switch (mode) {
        case kMarkClear:
            MarkIdUnset(layer);
            MarkIdUnset(linetype);
            entity->DbObjectImpl::MarkReferences(kMarkClear);
            break;
        case kMarkWalk:
            MarkId(layer);
            MarkId(linetype);
            entity->DbObjectImpl::MarkReferences(kMarkWalk);
            entity->DbObjectImpl::MarkReferences(kMarkSet);
            break;
        default:
            entity->DbObjectImpl::MarkReferences(mode);
            break;
    }
}

// ---- The classes of the object layer ---------------------------------------------------------------------

// An entity: its layer and linetype.
void EntityImpl::MarkReferences(int mode) {
    EntityMarkReferences(this, EntityGetLayerId(this), EntityGetLinetypeId(this), mode);
}

// A complex entity (polylines, meshes, block references with attributes): its members, then the entity.
void EntityComplexImpl::MarkReferences(int mode) {
    MarkMembers(EntityList(), mode);
    EntityImpl::MarkReferences(mode);
}

// A block record: a member container. A record marked already had its members marked then; marking it
// again would walk its members once for every reference, so it stops at its own mark.
void BlockRecordImpl::MarkReferences(int mode) {
    if (mode == kMarkSet && IsReferenced()) return;
    DbObjectImpl::MarkReferences(mode);
    // A block reached again while its own members are being marked (blocks that insert each other) is
    // not walked a second time.
    static std::vector<const BlockRecordImpl*> walking;
    if (std::find(walking.begin(), walking.end(), this) != walking.end()) return;
    walking.push_back(this);
    MarkMembers(EntityList(), mode);
    walking.pop_back();
}

// A layer: its linetype.
void LayerRecordImpl::MarkReferences(int mode) {
    DbObjectImpl::MarkReferences(mode);
    MarkIdForMode(linetypeId, mode);
}

// A dimension style: its text style.
void DimStyleRecordImpl::MarkReferences(int mode) {
    DbObjectImpl::MarkReferences(mode);
    MarkIdForMode(dimVars.textStyleId, mode);
}

// A tolerance frame: its dimension style, then the entity.
void ToleranceFrameImplInterface::MarkReferences(int mode) {
    MarkIdForMode(DimStyleIdField(), mode);
    EntityImpl::MarkReferences(mode);
}

// A dictionary: the object of every entry, then the base.
void DictionaryImpl::MarkReferences(int mode) {
    if (DictionaryIterator* it = NewIterator(kDictionaryIterateByNumber)) {
        for (; !it->Done(); it->Next()) MarkIdForMode(it->Id(nullptr), mode);
        delete it;
    }
    DbObjectImpl::MarkReferences(mode);
}

}  // namespace drafter
