// Database operations of the drawing-file side: table access, look-ups, name checks and object copies.
#include "drawingfile/database_ops.h"

#include "database/core/api_id_mapping.h"
#include "database/core/api_object.h"
#include "database/filing/bit_stream.h"
#include "database/core/class_map.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/core/dictionary_name.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/tables/header_vars.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "database/core/object_services.h"
#include "database/filing/ref_list.h"
#include "drawingfile/class_records.h"
#include "drawingfile/id_mapping.h"
#include "foundation/fatal.h"
#include "foundation/status.h"
#include "foundation/text_string.h"

namespace drafter {

namespace database_ops_detail {

// A failing close of an object these operations opened for their own work is an internal error.
void OpsCloseOrFatal(ApiObject* object, int line) {
    if (const int status = ObjectClose(object); status != kStatusOk)
        FatalReport("%s(%d): %s", "database_ops.cpp", line, StatusText(status));
}

// The header position of a table kind's id (105 .. 114; the current-record slot is not filed), or 0.
int TablePosition(int kind) {
    const int slot = HeaderTableSlot(kind);
    if (slot < 0) return 0;
    return kHeaderPosTables + (slot > kHeaderCurrentRecordSlot ? slot - 1 : slot);
}

// The byte offset of a memory filer's position behind a collecting filer (0 for another filer).
std::int64_t FilerPosition(FilerBase* filer) {
    FilerBase* inner = filer;
    if (auto* collecting = KindCast<RefCollectingFiler>(filer)) inner = collecting->Inner();
    if (auto* memory = KindCast<MemoryFiler>(inner)) return MemBufferTell(memory->Buffer());
    return 0;
}

// The reference-collecting filers' descriptors, registered with their bases when no family did it yet:
// a filer whose class has no descriptor would pass every kind test (KindCast lets a null descriptor
// through), and the filing code tells the collecting filer from the object writer by kind.
void EnsureCollectingFilerClasses() {
    if (RefCollectingMemoryFilerClassDesc() || !ClassTableGet()) return;
    FilerBaseClassRegister();
    RefCollectingFilerClassRegister();
    RefCollectingMemoryFilerClassRegister();
    ClassResolveAll();
}

// The copy of a source id in the mapping, or null.
ObjectId OpsCopyOf(const ApiIdMapping* mapping, ObjectId source) {
    IdPair pair;
    pair.key = source;
    return ApiIdMappingCompute(mapping, &pair) ? pair.value : kNullObjectId;
}

// Appends the ids of the entities an owner's entity list holds (live ones) to the list.
int CollectListedEntities(ApiObject* owner, RefList* out);

// Copies one owned object (by id) unless it is null, of another database than the owner's, or already
// copied; the entities of its entity list join the listed ones → status.
int CopyOwned(DatabaseImpl* db, ApiIdMapping* mapping, FilerBase* filer, ObjectId id,
              const ApiDatabase* sourceDatabase, RefList* listed) {
    if (id == kNullObjectId || OpsCopyOf(mapping, id) != kNullObjectId) return kStatusOk;
    const HandleNode* node = ObjectIdToNode(id);
    if (!node || HandleNodeDatabase(node) != sourceDatabase) return kStatusOk;
    ApiObject* owned = nullptr;
    int status = ObjectOpen(&owned, id, kOpenForRead, 0);
    if (status == kStatusErased) return kStatusOk;  // an erased object is not brought along
    if (status != kStatusOk) return status;
    ApiObject* copy = nullptr;
    status = DatabaseCopyObject(db, &copy, mapping, filer, owned, 0);
    if (status == kStatusOk) status = CollectListedEntities(owned, listed);
    if (copy) OpsCloseOrFatal(copy, __LINE__);
    OpsCloseOrFatal(owned, __LINE__);
    return status;
}

// Appends the ids of the entities an owner's entity list holds (live ones) to the list.
int CollectListedEntities(ApiObject* owner, RefList* out) {
    DbObjectImpl* impl = ObjectImpl(owner);
    EntityContainer* list = impl ? impl->EntityList() : nullptr;
    if (!list || !list->Attached()) return kStatusOk;
    EntityReader reader;
    EntityReaderStart(&reader, list);
    for (ObjectId id = EntityReaderStep(&reader, list, 0, 1); id != kNullObjectId;
         id = EntityReaderStep(&reader, list, 0, 1)) {
        if (const int status = RefListAppend(out, id, kRefHardOwner); status != kStatusOk) return status;
    }
    return kStatusOk;
}

}  // namespace database_ops_detail

using database_ops_detail::OpsCloseOrFatal;
using database_ops_detail::OpsCopyOf;

// ---- Tables and dictionaries ---------------------------------------------------------------------------

namespace database_ops_detail {

int OpenTableAs(ApiSymbolTable** out, ObjectId id, int mode, int openErased, const ClassDescriptor* wanted) {
    ApiObject* object = nullptr;
    const int status = ObjectOpenTyped(&object, id, mode, openErased, wanted);
    *out = status == kStatusOk ? static_cast<ApiSymbolTable*>(object) : nullptr;
    return status;
}

}  // namespace database_ops_detail

using database_ops_detail::OpenTableAs;

int LayerTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    return OpenTableAs(out, id, mode, openErased, ApiLayerTableClassDesc());
}
int TextStyleTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    return OpenTableAs(out, id, mode, openErased, ApiTextStyleTableClassDesc());
}
int Kind4TableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    return OpenTableAs(out, id, mode, openErased, ApiFourthTableClassDesc());
}
int LinetypeTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    return OpenTableAs(out, id, mode, openErased, ApiLinetypeTableClassDesc());
}
int ViewTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    return OpenTableAs(out, id, mode, openErased, ApiViewTableClassDesc());
}
int UcsTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    return OpenTableAs(out, id, mode, openErased, ApiUcsTableClassDesc());
}
int ViewportTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    return OpenTableAs(out, id, mode, openErased, ApiViewportTableClassDesc());
}
int AppIdTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    return OpenTableAs(out, id, mode, openErased, ApiAppIdTableClassDesc());
}
int DimStyleTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    return OpenTableAs(out, id, mode, openErased, ApiDimStyleTableClassDesc());
}
int Kind11TableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    return OpenTableAs(out, id, mode, openErased, ApiViewportNumberTableClassDesc());
}
int BlockTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    return OpenTableAs(out, id, mode, openErased, ApiBlockTableClassDesc());
}

int TableOpenOfKind(int kind, ApiSymbolTable** out, ObjectId id, int mode, int openErased) {
    using Open = int (*)(ApiSymbolTable**, ObjectId, int, int);
    static constexpr Open kOpens[12] = {
        nullptr,           BlockTableOpen,    LayerTableOpen,    TextStyleTableOpen,
        Kind4TableOpen,    LinetypeTableOpen, ViewTableOpen,     UcsTableOpen,
        ViewportTableOpen, AppIdTableOpen,    DimStyleTableOpen, Kind11TableOpen};
    *out = nullptr;
    if (kind < kTableKindBlock || kind > kTableKindEleventh) return kStatusBadArgument;
    return kOpens[kind](out, id, mode, openErased);
}

ObjectId DatabaseTableId(DatabaseImpl* db, int kind) {
    return db->TableId(kind);
}

int DatabaseSetTableId(DatabaseImpl* db, int kind, ObjectId id) {
    const int position = database_ops_detail::TablePosition(kind);
    if (position == 0) return kStatusBadArgument;
    return HeaderVarsSetId(db->HeaderVariables(), position, id);
}

int DatabaseOpenTable(DatabaseImpl* db, int kind, ApiSymbolTable** out, int mode, int openErased) {
    *out = nullptr;
    const ObjectId id = DatabaseTableId(db, kind);
    if (id == kNullObjectId) return kStatusNullArgument;
    return TableOpenOfKind(kind, out, id, mode, openErased);
}

ObjectId DatabaseDictionaryId(DatabaseImpl* db, int which) {
    if (which < kDictionaryFirst || which > kDictionaryRoot) return kNullObjectId;
    return db->HeaderVariables()->dictionaryIds[which];
}

int DatabaseSetDictionaryId(DatabaseImpl* db, int which, ObjectId id) {
    if (which < kDictionaryFirst || which > kDictionaryRoot) return kStatusBadArgument;
    return HeaderVarsSetId(db->HeaderVariables(), kHeaderPosDictionaries + which, id);
}

int DatabaseOpenDictionary(DatabaseImpl* db, int which, ApiDictionary** out, int mode, int openErased) {
    *out = nullptr;
    if (which < kDictionaryFirst || which > kDictionaryRoot) return kStatusBadArgument;
    const ObjectId id = DatabaseDictionaryId(db, which);
    if (id == kNullObjectId) return kStatusNullArgument;
    ApiObject* object = nullptr;
    const int status = ObjectOpenTyped(&object, id, mode, openErased, ApiDictionaryClassDesc());
    if (status == kStatusOk) *out = static_cast<ApiDictionary*>(object);
    return status;
}

// ---- Look-ups --------------------------------------------------------------------------------------------

int DatabaseObjectByHandle(DatabaseImpl* db, Handle64 handle) {
    HandleNode* node = nullptr;
    if (DatabaseIdFromHandle(db, &node, 0, handle) != kStatusOk || !node) return kStatusHandleNotFound;
    ApiObject* object = nullptr;
    if (ObjectLoad(HandleNodeResolve(node), &object) != kStatusOk || !object) return kStatusNoObjectGiven;
    // Settling: an open and close for read lets the object finish what its load left pending.
    ApiObject* opened = nullptr;
    if (ObjectOpen(&opened, ObjectIdFromNode(node), kOpenForRead, 1) == kStatusOk)
        OpsCloseOrFatal(opened, __LINE__);
    return kStatusOk;
}

int DatabaseHasHandle(DatabaseImpl* db, Handle64 handle) {
    HandleNode* node = nullptr;
    return DatabaseIdFromHandle(db, &node, 0, handle) == kStatusOk && node ? 1 : 0;
}

int DatabaseAddObjectQuiet(DatabaseImpl* db, ApiObject* object) {
    ObjectId dropped = kNullObjectId;
    return db->AddObject(&dropped, object);
}

char* DatabaseClassRecordName(DatabaseImpl* db, ClassDescriptor* descriptor) {
    return db->Classes() ? ClassRecordName(db->Classes(), descriptor) : nullptr;
}

ClassDescriptor* DatabaseClassDescriptorByName(DatabaseImpl* db, const char* recordName) {
    return db->Classes() && recordName ? ClassRecordDescriptor(db->Classes(), recordName) : nullptr;
}

int DatabaseClassNumber(DatabaseImpl* db, ClassDescriptor* descriptor) {
    return db->Classes() ? ClassMapNumberOf(db->Classes(), descriptor) : 0;
}

ObjectId DatabaseCurrentLayerId(DatabaseImpl* db) {
    ObjectId id = kNullObjectId;
    HeaderVarsGetId(db->HeaderVariables(), kHeaderPosCurrentIds, &id);
    return id;
}
ObjectId DatabaseCurrentTextStyleId(DatabaseImpl* db) {
    ObjectId id = kNullObjectId;
    HeaderVarsGetId(db->HeaderVariables(), kHeaderPosCurrentIds + 1, &id);
    return id;
}
ObjectId DatabaseCurrentLinetypeId(DatabaseImpl* db) {
    ObjectId id = kNullObjectId;
    HeaderVarsGetId(db->HeaderVariables(), kHeaderPosCurrentIds + 2, &id);
    return id;
}

Handle64 DatabaseHandleSeed(DatabaseImpl* db) {
    return db->HandleSeed();
}
void DatabaseSetHandleSeed(DatabaseImpl* db, Handle64 seed) {
    db->SetHandleSeed(seed);
}

Handle64 DatabaseNextHandle(DatabaseImpl* db, std::uint32_t count) {
    const Handle64 sum = Handle64Add(db->HandleSeed(), Handle64{count, 0});
    db->SetHandleSeed(sum);
    return sum;
}

HandleTable* DatabaseIdSet(DatabaseImpl* db) {
    return db->Handles();
}
CallbackPart* DatabaseCallbackPart(DatabaseImpl* db) {
    return db->GetCallbackPart();
}

// ---- Chain, notifications, forwarded nodes
// -----------------------------------------------------------------

void DatabaseChainAppend(DatabaseImpl* db, DatabaseImpl* other) {
    if (!db || !other) return;
    DatabaseImpl* last = db;
    for (DatabaseImpl* at = db; at; at = DatabaseChainNext(at)) {
        if (at == other) return;
        last = at;
    }
    last->SetSpareWord(reinterpret_cast<std::uintptr_t>(other));
}

DatabaseImpl* DatabaseChainNext(const DatabaseImpl* db) {
    return reinterpret_cast<DatabaseImpl*>(db->SpareWord());
}

void DatabaseChainForget(DatabaseImpl* db) {
    db->ClearSpareWord();
}

void DatabaseSuspendNotifications(DatabaseImpl* db) {
    db->SetNotificationsSuppressed(1);
}
void DatabaseResumeNotifications(DatabaseImpl* db) {
    db->SetNotificationsSuppressed(0);
}

int DatabaseResolveForwarded(DatabaseImpl* db) {
    HandleTable* table = db->Handles();
    if (!table) return 0;
    IdSetIterator* it = nullptr;
    if (IdSetIterCreate(table, &it) != kStatusOk) return 0;
    int count = 0;
    for (; !IdSetIterDone(it); IdSetIterNext(it)) {
        HandleNode* node = IdSetIterCurrent(it);
        if (node && (node->flags & kHandleNodeForwarded) != 0) {
            // The forward resolver: the node then leads straight to its final node.
            HandleNode* target = HandleNodeResolve(node);
            if (target && target != node) node->word0 = reinterpret_cast<std::uintptr_t>(target);
            ++count;
        }
    }
    IdSetIterDestroy(it);
    return count;
}

// ---- Name checks
// -------------------------------------------------------------------------------------------

int DatabaseCheckName(DatabaseImpl*, const char* name) {
    return DictionaryNameValid(name) ? kStatusOk : kStatusNameRefused;
}

int DatabaseCheckNameText(DatabaseImpl* db, const TextString* name) {
    return DatabaseCheckName(db, name ? name->Text() : nullptr);
}

// ---- Copies
// ------------------------------------------------------------------------------------------------

int IdMappingStarted(const ApiIdMapping* mapping) {
    // Every mapping implementation is the drawing-file side's IdMapImpl (IdMapMakersInstall).
    const auto* impl = mapping ? static_cast<const IdMapImpl*>(mapping->Impl()) : nullptr;
    return impl ? impl->Started() : 0;
}

void IdMappingSetStarted(ApiIdMapping* mapping, int started) {
    auto* impl = mapping ? static_cast<IdMapImpl*>(mapping->Impl()) : nullptr;
    if (impl) impl->SetStarted(started);
}

int DatabaseCopyObject(DatabaseImpl* db, ApiObject** outCopy, ApiIdMapping* mapping, FilerBase* filer,
                       ApiObject* source, int flag) {
    *outCopy = nullptr;
    if (!db || !mapping || !filer || !source) return kStatusNullArgument;
    DbObjectImpl* sourceImpl = ObjectImpl(source);
    if (!sourceImpl) return kStatusNullArgument;
    const std::int64_t position = database_ops_detail::FilerPosition(filer);

    ObjectBase* made = source->ClassDesc()->CreateInstance();
    if (!made) return kStatusOutOfMemory;
    if (!IsKindOf(made->ClassDesc(), ApiObjectClassDesc()) || !ObjectImpl(static_cast<ApiObject*>(made))) {
        ObjectDelete(made, kDeleteFreeStorage);
        return kStatusOutOfMemory;
    }
    auto* copy = static_cast<ApiObject*>(made);

    ObjectId copyId = kNullObjectId;
    int status = db->AddObject(&copyId, copy);
    if (status != kStatusOk) {
        delete copy;
        return status;
    }
    status = DbObjectWriteFullState(sourceImpl, filer);
    if (status == kStatusOk) status = filer->Seek(position, kSeekFromStart);
    if (status == kStatusOk) status = DbObjectReadBinary(ObjectImpl(copy), filer);
    ObjectId sourceId = kNullObjectId;
    DbObjectGetId(source, &sourceId);
    if (status == kStatusOk) {
        const IdPair pair(sourceId, copyId, 1, flag ? 1 : 0);
        status = ApiIdMappingAssign(mapping, &pair);
    }
    filer->Seek(position, kSeekFromStart);
    if (status != kStatusOk) {
        // The object layer has no take-back of an added object: the copy is erased, so that no walk over
        // live objects (the save, the copies) meets it, and closed; the database deletes it.
        DbObjectErase(copy, 1);
        ObjectClose(copy);
        return status;
    }
    *outCopy = copy;
    return kStatusOk;
}

int DatabaseCopyObjects(DatabaseImpl* db, ApiObject** outCopy, ApiIdMapping* mapping, ApiObject* source,
                        int flag) {
    *outCopy = nullptr;
    if (!db || !mapping || !source) return kStatusNullArgument;
    database_ops_detail::EnsureCollectingFilerClasses();
    auto* filer = new RefCollectingMemoryFiler();
    if (!filer) return kStatusOutOfMemory;
    if (!IdMappingStarted(mapping)) {
        DatabaseSuspendNotifications(db);
        IdMappingSetStarted(mapping, 1);
    }
    int status = DatabaseCopyObject(db, outCopy, mapping, filer, source, flag);
    const ApiDatabase* sourceDatabase = DbObjectDatabase(source);
    // The entities of an owner's list are owned through the list's links, which the copy does not collect.
    RefList listed;
    if (status == kStatusOk) status = database_ops_detail::CollectListedEntities(source, &listed);
    while (status == kStatusOk) {
        // An owning reference may be null (an absent extension dictionary): it names nothing to copy.
        ObjectId id = kNullObjectId;
        if (RefCollectingHasOwned(filer) == 1) {
            id = RefCollectingNextOwned(filer);
        } else {
            int kind = 0;
            if (RefListTake(&listed, &id, &kind) != kStatusOk) break;
        }
        status = database_ops_detail::CopyOwned(db, mapping, filer, id, sourceDatabase, &listed);
    }
    ChunkListClear(&listed);
    delete filer;
    if (status != kStatusOk && *outCopy) {
        ObjectClose(*outCopy);
        *outCopy = nullptr;
    }
    return status;
}

namespace database_ops_detail {

// The destination's layer "0" (null when it has none).
ObjectId LayerZeroOf(DatabaseImpl* db) {
    ApiSymbolTable* layers = nullptr;
    if (DatabaseOpenTable(db, kTableKindLayer, &layers, kOpenForRead, 0) != kStatusOk) return kNullObjectId;
    ObjectId id = kNullObjectId;
    if (ApiSymbolTableGetRecordId(layers, "0", &id, 0) != kStatusOk) id = kNullObjectId;
    OpsCloseOrFatal(layers, __LINE__);
    return id;
}

// Whether the id names an object of the database.
bool IdOfDatabase(ObjectId id, const DatabaseImpl* db) {
    const HandleNode* node = id != kNullObjectId ? ObjectIdToNode(id) : nullptr;
    return node && HandleNodeDatabase(node) == db->PublicDatabase();
}

// The defaults of an entity whose layer or linetype is not one of the destination's: the layer given, the
// by-layer linetype.
void GiveEntityDefaults(DatabaseImpl* db, EntityImpl* entity, ObjectId layer) {
    if (!IdOfDatabase(entity->LayerField(), db) && layer != kNullObjectId) entity->SetLayerField(layer);
    if (!IdOfDatabase(EntityGetLinetypeId(entity), db)) {
        const ObjectId byLayer = DatabaseSpecialLinetypeId(db->PublicDatabase(), 0);
        // A store that fails leaves the linetype as it was: an append of the entity then says so.
        if (byLayer != kNullObjectId) static_cast<void>(EntityStoreLinetype(entity, byLayer));
    }
}

// A copied entity must name a layer and a linetype of the destination: one written without them (a
// drawing made through the public API leaves them unset) or whose records did not come across goes on
// layer "0" with the by-layer linetype, what an entity stands on when none was given. The vertices and
// attributes of a complex entity go on its layer; some copies reach them only through it.
void GiveCopyItsDefaults(DatabaseImpl* db, ApiObject* copy, ObjectId* layerZero) {
    EntityImpl* entity = EntityImplOf(ObjectImpl(copy));
    if (!entity) return;
    if (*layerZero == kNullObjectId) *layerZero = LayerZeroOf(db);
    if (ObjectIsSubEntity(copy)) {
        ObjectId layer = *layerZero;
        ApiObject* owner = nullptr;
        if (ObjectOpen(&owner, DbObjectGetOwnerId(entity), kOpenForRead, 0) == kStatusOk) {
            const EntityImpl* complex = EntityImplOf(ObjectImpl(owner));
            if (complex && IdOfDatabase(complex->LayerField(), db)) layer = complex->LayerField();
            OpsCloseOrFatal(owner, __LINE__);
        }
        GiveEntityDefaults(db, entity, layer);
        return;
    }
    GiveEntityDefaults(db, entity, *layerZero);
    const EntityContainer* list = entity->EntityList();
    if (!list || !list->Attached()) return;
    EntityReader reader;
    EntityReaderStart(&reader, list);
    for (ObjectId id = EntityReaderStep(&reader, list, 0, 1); id != kNullObjectId;
         id = EntityReaderStep(&reader, list, 0, 1)) {
        ApiObject* sub = nullptr;
        if (!IdOfDatabase(id, db) || ObjectOpen(&sub, id, kOpenForWrite, 0) != kStatusOk) continue;
        if (EntityImpl* part = EntityImplOf(ObjectImpl(sub))) GiveEntityDefaults(db, part, entity->LayerField());
        OpsCloseOrFatal(sub, __LINE__);
    }
}

// Once every copy names the destination's objects (a complex entity's vertices are linked through each
// other, so only then): each copied entity given the layer and linetype it lacks.
void GiveCopiesTheirDefaults(DatabaseImpl* db, ApiIdMapping* mapping) {
    ObjectId layerZero = kNullObjectId;
    ApiIdIterator walk(mapping);
    for (ApiIdIteratorStart(&walk); !ApiIdIteratorDone(&walk); ApiIdIteratorStep(&walk)) {
        IdPair pair;
        if (!ApiIdIteratorGetId(&walk, &pair)) return;
        if ((pair.flags & kIdPairFirstFlag) == 0 || pair.value == kNullObjectId || pair.key == pair.value)
            continue;
        // Only entities are opened for write: the other copies are left as the copy made them.
        ApiObject* copy = nullptr;
        if (ObjectOpen(&copy, pair.value, kOpenForRead, 1) != kStatusOk) continue;
        const bool entity = EntityImplOf(ObjectImpl(copy)) != nullptr;
        OpsCloseOrFatal(copy, __LINE__);
        if (!entity || ObjectOpen(&copy, pair.value, kOpenForWrite, 1) != kStatusOk) continue;
        GiveCopyItsDefaults(db, copy, &layerZero);
        OpsCloseOrFatal(copy, __LINE__);
    }
}

}  // namespace database_ops_detail

int DatabaseFinishCopies(DatabaseImpl* db, ApiIdMapping* mapping, int) {
    if (!db || !mapping) return kStatusNullArgument;
    ApiIdIterator walk(mapping);
    for (ApiIdIteratorStart(&walk); !ApiIdIteratorDone(&walk); ApiIdIteratorStep(&walk)) {
        IdPair pair;
        if (!ApiIdIteratorGetId(&walk, &pair)) return kStatusValueOutOfRange;
        if ((pair.flags & kIdPairFirstFlag) == 0 || pair.value == kNullObjectId) continue;
        // A pair of an object with itself names a destination object (a copy that its source's pair
        // translates, or an object of the destination that stays what it is): its references already name
        // destination objects, which the mapping does not map, so a second walk would null them.
        if (pair.key == pair.value) continue;
        ApiObject* copy = nullptr;
        int status = ObjectOpen(&copy, pair.value, kOpenForWrite, 1);
        if (status != kStatusOk) return status;
        const int secondFlag = (pair.flags & kIdPairSecondFlag) != 0 ? 1 : 0;
        status = DbObjectTranslateIds(ObjectImpl(copy), mapping, secondFlag, 1);
        if (status != kStatusOk) {
            ObjectClose(copy);
            return status;
        }
        ApiObject* source = nullptr;
        if (ObjectOpen(&source, pair.key, kOpenForRead, 1) == kStatusOk) {
            DbObjectImpl* sourceImpl = ObjectImpl(source);
            if (const ObjectReactorList* list = sourceImpl ? DbObjectGetReactorList(sourceImpl) : nullptr) {
                for (int i = 0; i < list->Count(); ++i) {
                    list->At(i)->Copied(source, copy);
                    if (DbObjectIsErased(source)) list->At(i)->Erased(copy, 1);
                }
            }
            if (DbObjectIsErased(source)) DatabaseNotifyReactors(db, kDbNoticeErased, copy, 1);
            OpsCloseOrFatal(source, __LINE__);
        }
        DatabaseNotifyReactors(db, kDbNoticeAppended, copy, 0);
        OpsCloseOrFatal(copy, __LINE__);
    }
    database_ops_detail::GiveCopiesTheirDefaults(db, mapping);
    return kStatusOk;
}

void DatabaseCopyEnd(DatabaseImpl* db, ApiIdMapping* mapping, int) {
    if (db) DatabaseResumeNotifications(db);
    if (IdMappingStarted(mapping)) IdMappingSetStarted(mapping, 0);
}

}  // namespace drafter
