// The entities of a block record: its entity container, the append of an entity and the iterator behind
// the public block-record iterator.
#include <new>

#include "database/core/database_impl.h"
#include "database/entity/entity_container.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/core/open_helpers.h"
#include "database/tables/symbol_table.h"
#include "database/core/undo_replay.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace block_entities_detail {

[[noreturn]] void BlockEntitiesFail(int status, int line) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// The entity list of the record of the id (loaded when needed; null when it is gone or keeps no list).
EntityContainer* RecordListOf(ObjectId recordId) {
    HandleNode* node = ObjectIdToNode(recordId);
    ApiObject* record = nullptr;
    if (!node || ObjectLoad(node, &record) != kStatusOk || !record) return nullptr;
    return ObjectImpl(record)->EntityList();
}

// The iterator over a block's entities: an entity reader on the record's container. It keeps the
// record's id, not its container, so that a record paged out meanwhile is found again.
class BlockEntityIterator : public BlockRecordIteratorImpl {
public:
    explicit BlockEntityIterator(ObjectId recordId) : recordId_(recordId) { EntityReaderInit(&reader_); }

    int Start(int fromStart, int skipErased) override {
        EntityContainer* list = RecordListOf(recordId_);
        if (!list || !list->Attached()) return kStatusNoDatabase;
        EntityReaderStart(&reader_, list);
        ObjectId id = kNullObjectId;
        return EntityReaderStepChecked(&reader_, list, fromStart ? 0 : 1, skipErased, &id);
    }
    int Done() override { return EntityReaderAtEnd(&reader_); }
    int EntityId(ObjectId* outId) override {
        *outId = EntityReaderCurrent(&reader_);
        return *outId == kNullObjectId ? kStatusIteratorNoPosition : kStatusOk;
    }
    int Entity(int mode, ApiEntity** outEntity, int openErased) override {
        *outEntity = nullptr;
        const ObjectId id = EntityReaderCurrent(&reader_);
        if (id == kNullObjectId) return kStatusIteratorNoPosition;
        ApiObject* object = nullptr;
        const int status = ObjectOpenEntity(id, &object, mode, openErased, 0);
        if (status == kStatusOk) *outEntity = static_cast<ApiEntity*>(object);
        return status;
    }
    int Step(int forward, int skipErased) override {
        if (EntityReaderAtEnd(&reader_)) return kStatusIteratorNoPosition;
        EntityContainer* list = RecordListOf(recordId_);
        if (!list || !list->Attached()) return kStatusNoDatabase;
        // An entity that did not read (a damaged file opened normally) breaks the chain: the step answers
        // its status and stays on it.
        ObjectId id = kNullObjectId;
        return EntityReaderStepChecked(&reader_, list, forward ? 0 : 1, skipErased, &id);
    }

private:
    ObjectId recordId_;
    EntityReader reader_;
};

}  // namespace block_entities_detail

using namespace block_entities_detail;

EntityContainer* BlockRecordImpl::EntityList() {
    if (!entities) {
        if (!PublicObject()) return nullptr;
        entities.reset(new (std::nothrow) EntityContainerOwned(PublicObject()));
        if (!entities) return nullptr;
        // The record's fields hold the ends (they are filed with the record).
        entities->BindEnds(&firstEntityId, &lastEntityId, 1);
    }
    if (!entities->Attached() && Node()) {
        // A record read from a file has its ends already and no pending entities: they stay.
        const bool pending = entities->PendingHead() != nullptr;
        const ObjectId first = firstEntityId;
        const ObjectId last = lastEntityId;
        const int status = EntityContainerAttach(entities.get(), Node());
        if (status != kStatusOk) BlockEntitiesFail(status, __LINE__);
        if (!pending) {
            firstEntityId = first;
            lastEntityId = last;
        }
    }
    return entities.get();
}

void BlockRecordImpl::Attach(HandleNode* node) {
    TableRecordImpl::Attach(node);
    if (node) EntityList();
}

int BlockRecordImpl::PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) {
    if (descriptor != ClassDesc()) return TableRecordImpl::PartialUndo(filer, descriptor);
    std::int16_t property = 0;
    if (filer->ReadInt16(&property) != kStatusOk) BlockEntitiesFail(filer->Status(), __LINE__);
    EntityContainer* list = EntityList();
    if (!list || !list->Attached()) BlockEntitiesFail(kStatusNoHandle, __LINE__);
    switch (property) {
        case kContainerUndoRemoved: {
            // The entity goes back after the one that was before it.
            ObjectId id = kNullObjectId;
            ObjectId previous = kNullObjectId;
            filer->ReadSoftPointerId(&id);
            filer->ReadSoftPointerId(&previous);
            if (filer->Status() != kStatusOk) BlockEntitiesFail(filer->Status(), __LINE__);
            const bool ours = !ObjectIsPinned(id);
            ApiObject* entity = ObjectPin(id);
            if (!entity) BlockEntitiesFail(kStatusNoObject, __LINE__);
            const int status = EntityContainerInsertAfter(list, previous, entity);
            if (ours) ObjectUnpin(id);
            if (status != kStatusOk) BlockEntitiesFail(status, __LINE__);
            return kStatusOk;
        }
        case kContainerUndoInserted: {
            ObjectId id = kNullObjectId;
            if (filer->ReadSoftPointerId(&id) != kStatusOk) BlockEntitiesFail(filer->Status(), __LINE__);
            EntityContainerRemove(list, id);
            return kStatusOk;
        }
        default:
            return kStatusPartialNotHandled;
    }
}

int BlockRecordImpl::BlockAppendEntity(ObjectId* outId, ApiEntity* entity) {
    *outId = kNullObjectId;
    if (!entity || !ObjectImpl(entity)) return kStatusNullArgument;
    if (ObjectIsSubEntity(entity) || ObjectIsMarker(entity)) return kStatusEntityRefused;
    EntityContainer* list = EntityList();
    if (!list) return kStatusOutOfMemory;
    if (!list->Attached()) return EntityContainerAppend(list, entity);
    DatabaseImpl* db = Database() ? DatabaseImplOf(Database()) : nullptr;
    if (!db) return kStatusNoDatabase;
    ObjectId id = kNullObjectId;
    int status = db->AddObject(&id, entity);
    if (status != kStatusOk) return status;
    status = EntityContainerAppend(list, entity);
    if (status == kStatusOk) *outId = id;
    return status;
}

int BlockRecordImpl::BlockNewIterator(ApiBlockRecordIterator** outIterator, int fromStart, int skipErased) {
    *outIterator = nullptr;
    EntityContainer* list = EntityList();
    if (!list || !list->Attached()) return kStatusNoDatabase;
    auto* iterator = new ApiBlockRecordIterator();
    if (!iterator) return kStatusOutOfMemory;
    auto* impl = new BlockEntityIterator(ObjectIdFromNode(Node()));
    if (!impl) {
        delete iterator;
        return kStatusOutOfMemory;
    }
    iterator->SetImpl(impl);
    const int status = impl->Start(fromStart, skipErased);
    if (status != kStatusOk) {
        delete iterator;
        return status;
    }
    *outIterator = iterator;
    return kStatusOk;
}

}  // namespace drafter
