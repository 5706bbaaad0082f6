// Deep clone: inserting one drawing into another, and copying one object with everything it owns.
#include "drawingfile/deep_clone.h"

#include <algorithm>
#include <vector>

#include "database/core/api_id_mapping.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_container.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_services.h"
#include "database/core/object_open.h"
#include "drawingfile/database_ops.h"
#include "drawingfile/id_mapping.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/service_hub.h"
#include "foundation/status.h"

namespace drafter {

namespace deep_clone_detail {

// How many dictionaries above a referenced entry are brought along when the destination has none.
constexpr int kCloneDictionaryDepth = 8;

// The built-in text of message (678, 5).
constexpr const char* kBlockExistsText = "Block %s is already in the drawing.\n";

// Hub notices carry plain machine words, so pointers and names travel as integers and a listener
// has to cast each one back by its position in the notice.
HubWord CloneHubWord(const void* pointer) {
    return reinterpret_cast<HubWord>(pointer);
}

// The line is the caller's own __LINE__, so the fatal report points at the close that failed and
// not at this helper. Use it where a failing close cannot be answered with a status.
void CloneCloseOrFatal(ApiObject* object, int line) {
    if (const int status = ObjectClose(object); status != kStatusOk)
        FatalReport("%s(%d): %s", "deep_clone.cpp", line, StatusText(status));
}

// Enters a pair that is not marked as copied (the translation leaves its target alone).
int CloneMapOnto(ApiIdMapping* mapping, ObjectId source, ObjectId target) {
    // Both flags are 0. The first flag is what marks a copy, so DatabaseFinishCopies does not
    // translate the target and CloneReferencedDictionaryEntries does not scan the source for
    // references.
    const IdPair pair(source, target, 0, 0);
    return ApiIdMappingAssign(mapping, &pair);
}

// The object an id names opened for read and copied through the mapping with what it owns (flag as
// DatabaseCopyObjects takes it) → status, the copy open for write in *outCopy.
int CloneCopyById(DatabaseImpl* db, ApiIdMapping* mapping, ObjectId id, int flag, ApiObject** outCopy) {
    ApiObject* object = nullptr;
    // A failing open returns without writing *outCopy, so callers set their pointer to null first
    // and may test it afterwards.
    int status = ObjectOpen(&object, id, kOpenForRead, 0);
    if (status != kStatusOk) return status;
    status = DatabaseCopyObjects(db, outCopy, mapping, object, flag);
    // The source is closed whether or not the copy succeeded. The copy stays open for write, and
    // closing it is the caller's duty.
    CloneCloseOrFatal(object, __LINE__);
    return status;
}

// The live records of a table in its iteration order (for the block table the two space records first).
int TableRecordIds(ApiSymbolTable* table, std::vector<ObjectId>* out) {
    ApiTableIterator* it = nullptr;
    int status = ApiTableNewIterator(table, &it, 1, 1);
    if (status != kStatusOk) return status;
    for (; !ApiTableIteratorDone(it); ApiTableIteratorStep(it, 1, 1)) {
        ObjectId id = kNullObjectId;
        // An entry whose id cannot be read, or is null, is passed over without ending the walk or
        // failing the call.
        if (ApiTableIteratorGetId(it, &id) == kStatusOk && id != kNullObjectId) out->push_back(id);
    }
    delete it;
    return kStatusOk;
}

// The live entities of a block record, in list order.
int RecordEntityIds(ObjectId recordId, std::vector<ObjectId>* out) {
    ApiObject* record = nullptr;
    if (const int status = ObjectOpen(&record, recordId, kOpenForRead, 0); status != kStatusOk) return status;
    DbObjectImpl* impl = ObjectImpl(record);
    // A record without an entity list, or with one that is not attached, gives no ids and still
    // returns success: an empty block is not an error.
    EntityContainer* list = impl ? impl->EntityList() : nullptr;
    if (list && list->Attached()) {
        EntityReader reader;
        EntityReaderStart(&reader, list);
        // A null id from the reader is the end of the list. The ids are gathered before any
        // copying starts, so the record is already closed when the caller opens the entities one
        // by one.
        for (ObjectId id = EntityReaderStep(&reader, list, 0, 1); id != kNullObjectId;
             id = EntityReaderStep(&reader, list, 0, 1))
            out->push_back(id);
    }
    CloneCloseOrFatal(record, __LINE__);
    return kStatusOk;
}

// The record's name (MemAlloc'd) or null.
char* RecordName(ObjectId id) {
    ApiTableRecord* record = nullptr;
    // Any failure here gives null. CloneTableCopy treats a nameless record as having no match in
    // the destination, so it is copied unless the mapping already knows it.
    if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 0) != kStatusOk) return nullptr;
    char* name = nullptr;
    if (ApiTableRecordGetName(record, &name) != kStatusOk) name = nullptr;
    CloneCloseOrFatal(record, __LINE__);
    return name;
}

// Records the ids of the objects an object refers to (not those it owns) as it files itself.
class ReferenceRecorder : public MemoryFiler {
public:
    // Only the two pointer writes are overridden, so owned ids reach the memory filer unrecorded.
    // The base write still runs and its status is passed on. The list may hold null ids and
    // repeats; the reader of the list has to sort them out.
    int WriteHardPointerId(ObjectId id) override {
        ids.push_back(id);
        return MemoryFiler::WriteHardPointerId(id);
    }
    int WriteSoftPointerId(ObjectId id) override {
        ids.push_back(id);
        return MemoryFiler::WriteSoftPointerId(id);
    }
    std::vector<ObjectId> ids;
};

// The copy of an id in the mapping, or null.
ObjectId CloneCopyOf(const ApiIdMapping* mapping, ObjectId id) {
    IdPair pair;
    pair.key = id;
    // Null stands both for an id the mapping does not hold and for a pair whose value is null, so
    // callers cannot tell the two apart.
    return ApiIdMappingCompute(mapping, &pair) ? pair.value : kNullObjectId;
}

// The dictionary that owns an object and the object's name in it (MemAlloc'd); null when the object
// does not open or its owner is no dictionary.
ObjectId DictionaryOwnerAndName(ObjectId id, char** outName) {
    *outName = nullptr;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) return kNullObjectId;
    // The owner's id is taken while the object is open, and the object is closed before its owner
    // is opened.
    const ObjectId owner = DbObjectGetOwnerId(ObjectImpl(object));
    CloneCloseOrFatal(object, __LINE__);
    ApiObject* dictionary = nullptr;
    // The typed open refuses an owner of another class, for example the block record that owns an
    // entity. This is how objects not held by a dictionary are filtered out.
    if (owner == kNullObjectId ||
        ObjectOpenTyped(&dictionary, owner, kOpenForRead, 0, ApiDictionaryClassDesc()) != kStatusOk)
        return kNullObjectId;
    if (ApiDictionaryNameOf(static_cast<ApiDictionary*>(dictionary), id, outName) != kStatusOk) *outName = nullptr;
    CloneCloseOrFatal(dictionary, __LINE__);
    // The owner is returned only together with a name. A null result therefore leaves no name to
    // free, which the early return in CloneDictionaryEntry relies on.
    return *outName ? owner : kNullObjectId;
}

// Brings a dictionary-held object of the source into the destination: the entry of the same name in the
// destination's copy of its dictionary when there is one, else a copy entered there under its name. A
// dictionary without a counterpart is brought along first (up to a few levels). An object that is not
// held by a dictionary is left alone → status.
int CloneDictionaryEntry(DatabaseImpl* to, ApiIdMapping* mapping, ObjectId id, int depth) {
    char* name = nullptr;
    const ObjectId owner = DictionaryOwnerAndName(id, &name);
    if (owner == kNullObjectId) return kStatusOk;
    int status = kStatusOk;
    // The owner has to have a counterpart before anything can be entered in it, so the same steps
    // run first for the owner as an entry of its own dictionary. The climb normally stops at a
    // dictionary CloneHeaderCopy has paired. From depth 0 it makes at most eight nested calls, the
    // last with depth 8, which also bounds a loop of owners.
    if (CloneCopyOf(mapping, owner) == kNullObjectId && depth < kCloneDictionaryDepth)
        status = CloneDictionaryEntry(to, mapping, owner, depth + 1);
    // Looked up again because the nested call may just have paired the owner. If there is still no
    // counterpart, or it does not open as a dictionary, nothing is copied and the status so far is
    // returned, so success does not prove that the entry was mapped.
    const ObjectId target = CloneCopyOf(mapping, owner);
    ApiObject* dictionary = nullptr;
    if (status == kStatusOk && target != kNullObjectId &&
        ObjectOpenTyped(&dictionary, target, kOpenForWrite, 0, ApiDictionaryClassDesc()) == kStatusOk) {
        auto* entries = static_cast<ApiDictionary*>(dictionary);
        ObjectId present = kNullObjectId;
        // The destination's entry wins. If both drawings hold an entry "A" in this dictionary, the
        // source's "A" is paired with the present one and its content is not copied, so references
        // to it end up at the destination's definition.
        if (ApiDictionaryGetIdAt(entries, name, &present) == kStatusOk && present != kNullObjectId) {
            status = CloneMapOnto(mapping, id, present);
        } else {
            ApiObject* copy = nullptr;
            status = CloneCopyById(to, mapping, id, 0, &copy);
            ObjectId added = kNullObjectId;
            // The copy is entered under the name it had in the source. The id handed back is not
            // needed, since DatabaseCopyObjects has already put the pair into the mapping.
            if (status == kStatusOk) status = ApiDictionarySetAt(entries, name, copy, &added);
            // The copy is null when copying failed, and open when only entering it failed, hence
            // the test on the pointer and not on the status.
            if (copy) CloneCloseOrFatal(copy, __LINE__);
        }
        // The destination's dictionary is named by the entries' reactors: it stays what it is.
        if (status == kStatusOk) status = CloneMapOnto(mapping, target, target);
        CloneCloseOrFatal(dictionary, __LINE__);
    }
    MemFree(name);
    return status;
}

// Brings along the dictionary-held objects (styles) that the copied objects refer to and the mapping
// does not map yet, until no copy refers to one → status.
int CloneReferencedDictionaryEntries(DatabaseImpl* to, ApiIdMapping* mapping, const ApiDatabase* source) {
    // Sources already examined. Without this list the loop would meet the same copied pairs again
    // in each round and never end.
    std::vector<ObjectId> scanned;
    for (;;) {
        // The sources of a round are gathered before any entry is copied, because copying adds
        // pairs to the mapping that is being walked. New copies are picked up in the next round.
        // Say entity E refers to style S1, and S1 to S2: round one scans E and copies S1, round
        // two scans S1 and copies S2, round three scans S2, and round four finds nothing new and
        // returns.
        std::vector<ObjectId> sources;
        ApiIdIterator walk(mapping);
        for (ApiIdIteratorStart(&walk); !ApiIdIteratorDone(&walk); ApiIdIteratorStep(&walk)) {
            IdPair pair;
            if (!ApiIdIteratorGetId(&walk, &pair)) return kStatusValueOutOfRange;
            // Pairs without the first flag were mapped onto something that already exists in the
            // destination, so their sources' references are not needed there. Pairs of an id with
            // itself have no separate source to scan.
            if ((pair.flags & kIdPairFirstFlag) == 0 || pair.key == pair.value) continue;
            if (std::find(scanned.begin(), scanned.end(), pair.key) == scanned.end()) sources.push_back(pair.key);
        }
        if (sources.empty()) return kStatusOk;
        for (ObjectId id : sources) {
            // Marked before the open, so an object that does not open is skipped for good and does
            // not come back in the next round.
            scanned.push_back(id);
            ApiObject* object = nullptr;
            if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) continue;
            ReferenceRecorder recorder;
            // The object files itself into the recorder just to reveal the ids it refers to; the
            // filed data is thrown away with the recorder.
            DbObjectWriteFullState(ObjectImpl(object), &recorder);
            CloneCloseOrFatal(object, __LINE__);
            for (ObjectId named : recorder.ids) {
                const HandleNode* node = named == kNullObjectId ? nullptr : ObjectIdToNode(named);
                // Left out are null ids, ids of another database and ids the mapping already
                // answers. The last test also drops a repeated id once its first occurrence has
                // been mapped.
                if (!node || HandleNodeDatabase(node) != source || CloneCopyOf(mapping, named) != kNullObjectId)
                    continue;
                if (const int status = CloneDictionaryEntry(to, mapping, named, 0); status != kStatusOk)
                    return status;
            }
        }
    }
}

}  // namespace deep_clone_detail

using deep_clone_detail::CloneCloseOrFatal;
using deep_clone_detail::CloneHubWord;
using deep_clone_detail::CloneMapOnto;

// ---- Clone listeners
// ---------------------------------------------------------------------------------------

void CloneAnnounceInsertBeginsName(const char* name, ApiDatabase* destination) {
    // Here and in the announcers below, a missing hub means the notice is silently dropped;
    // copying does not depend on a listener. The order of the words is part of the contract with
    // the listeners and must stay as it is.
    if (ServiceBase* hub = ServiceHubGet()) hub->HubNotify15(CloneHubWord(name), CloneHubWord(destination));
}
void CloneAnnounceInsertBeginsTransform(const Matrix44* transform, ApiDatabase* destination) {
    if (ServiceBase* hub = ServiceHubGet())
        hub->HubNotify16(CloneHubWord(transform), CloneHubWord(destination));
}
// InsertContents sends this after the last object is copied and before DatabaseFinishCopies, so a
// listener gets the filled mapping while the copies still name source objects.
void CloneAnnounceAboutToCopy(ApiIdMapping* mapping, ApiDatabase* destination) {
    if (ServiceBase* hub = ServiceHubGet())
        hub->HubNotify34(CloneHubWord(mapping), CloneHubWord(destination));
}
void CloneAnnounceInsertEnded(ApiDatabase* destination) {
    if (ServiceBase* hub = ServiceHubGet()) hub->HubNotify20(CloneHubWord(destination));
}
void CloneAnnounceInsertAborted(ApiDatabase* destination) {
    if (ServiceBase* hub = ServiceHubGet()) hub->HubNotify21(CloneHubWord(destination));
}
void CloneAnnounceWriteAllBegins(ApiDatabase* newDatabase, ApiDatabase* source) {
    if (ServiceBase* hub = ServiceHubGet()) hub->HubNotify22(CloneHubWord(newDatabase), CloneHubWord(source));
}
void CloneAnnounceWriteBlockBegins(ApiDatabase* newDatabase, ApiDatabase* source, ObjectId blockId) {
    if (ServiceBase* hub = ServiceHubGet())
        hub->HubNotify23(CloneHubWord(newDatabase), CloneHubWord(source), blockId);
}
void CloneAnnounceWriteObjectsBegins(ApiDatabase* newDatabase, ApiDatabase* source, const void* idSet,
                                     const Point3* basePoint) {
    // The id set is passed on as an untyped pointer; the listener has to know its type.
    if (ServiceBase* hub = ServiceHubGet())
        hub->HubNotify24(CloneHubWord(newDatabase), CloneHubWord(source), CloneHubWord(idSet),
                         CloneHubWord(basePoint));
}
void CloneAnnounceObjectsCopied(ApiDatabase* newDatabase, ApiIdMapping* mapping, ApiDatabase* source) {
    if (ServiceBase* hub = ServiceHubGet())
        hub->HubNotify25(CloneHubWord(newDatabase), CloneHubWord(mapping), CloneHubWord(source));
}
void CloneAnnounceWriteEnded(ApiDatabase* newDatabase) {
    if (ServiceBase* hub = ServiceHubGet()) hub->HubNotify26(CloneHubWord(newDatabase));
}

// ---- Steps
// ----------------------------------------------------------------------------------------------------

// The tolerance of the transform check.
constexpr double kCloneTransformTolerance = 1e-10;

// A null matrix is refused. Callers with an optional transform have to put an identity matrix in
// its place first, as InsertContents does.
int CloneTransformAccepted(const Matrix44* matrix) {
    return matrix && Matrix44IsSimilarity(matrix, kCloneTransformTolerance) ? 1 : 0;
}

// Merges the source table's records into the destination table by name, and the destination's
// definition wins. With records "0" and "Walls" in the source and only "0" in the destination, "0"
// is paired with the present record and "Walls" is copied and added. The destination table must be
// open for write. The copies keep naming source objects until DatabaseFinishCopies runs.
int CloneTableCopy(ApiSymbolTable* sourceTable, ApiIdMapping* mapping, ApiSymbolTable* destinationTable) {
    ApiDatabase* destination = DbObjectDatabase(destinationTable);
    DatabaseImpl* db = DatabaseImplOf(destination);
    if (!db) return kStatusNoDatabase;
    ObjectId sourceTableId = kNullObjectId;
    ObjectId destinationTableId = kNullObjectId;
    DbObjectGetId(sourceTable, &sourceTableId);
    DbObjectGetId(destinationTable, &destinationTableId);
    // The tables themselves are paired first, so a copied object's reference to the source table
    // is translated into one to the destination table.
    int status = CloneMapOnto(mapping, sourceTableId, destinationTableId);
    std::vector<ObjectId> records;
    if (status == kStatusOk) status = deep_clone_detail::TableRecordIds(sourceTable, &records);
    for (ObjectId id : records) {
        // The status is tested at the top so that a failing pairing, which leaves the body through
        // continue, also ends the loop.
        if (status != kStatusOk) break;
        char* name = deep_clone_detail::RecordName(id);
        ObjectId present = kNullObjectId;
        const bool found = name &&
                           ApiSymbolTableGetRecordId(destinationTable, name, &present, 0) == kStatusOk &&
                           present != kNullObjectId;
        MemFree(name);
        if (found) {
            status = CloneMapOnto(mapping, id, present);
            continue;
        }
        IdPair known;
        known.key = id;
        // A record without a match may already be in the mapping, for example brought along as
        // part of an earlier copy. Copying it again would give one source two copies.
        if (ApiIdMappingCompute(mapping, &known)) continue;
        ApiObject* copy = nullptr;
        status = deep_clone_detail::CloneCopyById(db, mapping, id, 0, &copy);
        if (status != kStatusOk) break;
        ObjectId added = kNullObjectId;
        status = ApiSymbolTableAddWithId(destinationTable, &added, static_cast<ApiTableRecord*>(copy));
        // Closed whether or not the table took it; the status of the adding is what the loop goes
        // on with.
        CloneCloseOrFatal(copy, __LINE__);
    }
    return status;
}

// No header values are copied here. The tables and dictionaries of the two headers are paired, so
// that references to the source's tables or root dictionary move over to the destination's. It
// covers all eleven table kinds, while records are copied for six of them. It must run before
// InsertContents, because CloneDictionaryEntry needs these dictionary pairs as its starting
// points.
int CloneHeaderCopy(DatabaseImpl* source, DatabaseImpl* destination, ApiIdMapping* mapping) {
    int status = kStatusOk;
    for (int kind = kTableKindBlock; kind <= kTableKindEleventh && status == kStatusOk; ++kind) {
        const ObjectId from = DatabaseTableId(source, kind);
        const ObjectId to = DatabaseTableId(destination, kind);
        // A table that either side lacks stays unpaired; this is no failure.
        if (from != kNullObjectId && to != kNullObjectId) status = CloneMapOnto(mapping, from, to);
    }
    for (int which = kDictionaryFirst; which <= kDictionaryRoot && status == kStatusOk; ++which) {
        const ObjectId from = DatabaseDictionaryId(source, which);
        const ObjectId to = DatabaseDictionaryId(destination, which);
        if (from != kNullObjectId && to != kNullObjectId) status = CloneMapOnto(mapping, from, to);
    }
    return status;
}

// The destination record must be open for write and have an entity list. Copies are appended in
// the source's order. After a failure the entities appended so far stay in the list.
int CloneEntitiesInto(DatabaseImpl* destination, ObjectId sourceRecordId, ApiObject* destinationRecord,
                      ApiIdMapping* mapping, IdSetImpl* ids) {
    DbObjectImpl* recordImpl = ObjectImpl(destinationRecord);
    EntityContainer* list = recordImpl ? recordImpl->EntityList() : nullptr;
    if (!list) return kStatusNullArgument;
    std::vector<ObjectId> entities;
    int status = deep_clone_detail::RecordEntityIds(sourceRecordId, &entities);
    for (ObjectId id : entities) {
        if (status != kStatusOk) break;
        ApiObject* copy = nullptr;
        status = deep_clone_detail::CloneCopyById(destination, mapping, id, 1, &copy);
        if (status != kStatusOk) break;
        status = EntityContainerAppend(list, copy);
        ObjectId copyId = kNullObjectId;
        DbObjectGetId(copy, &copyId);
        // The copy's list links name other copies: they must survive the translation.
        if (status == kStatusOk) status = CloneMapOnto(mapping, copyId, copyId);
        // The set collects the copies, not the sources, and is later the list of what
        // CloneMoveEntities transforms. A caller that moves nothing may pass null.
        if (status == kStatusOk && ids) status = IdSetInsert(ids, copyId);
        CloneCloseOrFatal(copy, __LINE__);
    }
    return status;
}

// The ids must name entities, since the object is cast without a check. The first failure ends the
// walk, and entities transformed before it keep their new place.
int CloneMoveEntities(const IdSetImpl* ids, const Matrix44* matrix) {
    for (IdSetImplIterator it(ids); !it.Done(); it.Step()) {
        ApiObject* object = nullptr;
        int status = ObjectOpen(&object, it.Current(), kOpenForWrite, 0);
        if (status != kStatusOk) return status;
        status = ApiEntityTransformBy(static_cast<ApiEntity*>(object), *matrix);
        CloneCloseOrFatal(object, __LINE__);
        if (status != kStatusOk) return status;
    }
    return kStatusOk;
}

// ---- Deep clone
// ---------------------------------------------------------------------------------------------

namespace deep_clone_detail {

// The tables in copy order.
constexpr int kCloneTableOrder[6] = {kTableKindBlock,     kTableKindLinetype, kTableKindLayer,
                                     kTableKindTextStyle, kTableKindDimStyle, kTableKindAppId};

// Opens both tables of a kind and copies → status; *copyFailed tells a failing copy from a failing open.
int CopyTableOfKind(DatabaseImpl* source, DatabaseImpl* destination, int kind, ApiIdMapping* mapping,
                    int* copyFailed) {
    ApiSymbolTable* to = nullptr;
    // A failing open returns with *copyFailed untouched, so the caller has to set it to 0
    // beforehand. DatabaseDeepClone uses it to choose whether the abort is announced.
    int status = DatabaseOpenTable(destination, kind, &to, kOpenForWrite, 0);
    if (status != kStatusOk) return status;
    ApiSymbolTable* from = nullptr;
    status = DatabaseOpenTable(source, kind, &from, kOpenForRead, 0);
    if (status != kStatusOk) {
        CloneCloseOrFatal(to, __LINE__);
        return status;
    }
    status = CloneTableCopy(from, mapping, to);
    *copyFailed = status != kStatusOk;
    CloneCloseOrFatal(from, __LINE__);
    CloneCloseOrFatal(to, __LINE__);
    return status;
}

// Adds a new, empty block record of the name to the destination's block table → status and its id.
int AddBlockRecord(DatabaseImpl* destination, const char* name, ObjectId* outId) {
    ApiSymbolTable* blocks = nullptr;
    int status = DatabaseOpenTable(destination, kTableKindBlock, &blocks, kOpenForWrite, 0);
    if (status != kStatusOk) return status;
    auto* record = new ApiBlockRecord();
    status = ApiTableRecordSetName(record, name);
    // Ownership changes hands here. Once added, the record belongs to the table and is closed; if
    // naming or adding fails it is still ours and is deleted.
    if (status == kStatusOk) status = ApiSymbolTableAddWithId(blocks, outId, record);
    if (status == kStatusOk) {
        ApiBlockRecordSetOrigin(record, Point3{0.0, 0.0, 0.0});
        CloneCloseOrFatal(record, __LINE__);
    } else {
        delete record;
    }
    CloneCloseOrFatal(blocks, __LINE__);
    return status;
}

// The insertion base point of a database (the first point of its first space-settings record).
Point3 InsertionBasePoint(ApiDatabase* database) {
    Point3 point{0.0, 0.0, 0.0};
    // The point starts at zero and the call's result is not looked at, so a database that supplies
    // no base point counts as based at the origin.
    database->GetHeaderSpacePoint0(&point);
    return point;
}

// Steps 4 to 9 of the insert, after the tables and the header were copied.
int InsertContents(ApiDatabase* source, const char* blockName, const Matrix44* transform,
                   ApiDatabase* destination, ApiIdMapping* mapping, IdSetImpl* ids) {
    DatabaseImpl* from = DatabaseImplOf(source);
    DatabaseImpl* to = DatabaseImplOf(destination);
    const ObjectId sourceModel = from->SpaceBlockRecordId(kSpaceBlockRecordFirst);
    ApiSymbolTable* blocks = nullptr;
    // Opened for read just for the name check and closed again before AddBlockRecord opens the
    // same table for write.
    int status = DatabaseOpenTable(to, kTableKindBlock, &blocks, kOpenForRead, 0);
    if (status != kStatusOk) return status;
    ObjectId present = kNullObjectId;
    // The block table was merged before this point, so a block that came over from the source
    // under this name counts as present too.
    const bool exists = blockName && ApiSymbolTableGetRecordId(blocks, blockName, &present, 0) == kStatusOk;
    CloneCloseOrFatal(blocks, __LINE__);
    if (exists) {
        ConsolePrint(MsgTextOr(kInsertMessageGroup, kInsertMsgBlockExists, kBlockExistsText), blockName);
        return kStatusBlockNameExists;
    }
    // Without a block name the entities go straight into the destination's first space record;
    // with one, this id is replaced by that of the new block.
    ObjectId targetId = to->SpaceBlockRecordId(kSpaceBlockRecordFirst);
    if (blockName) {
        status = AddBlockRecord(to, blockName, &targetId);
        // The source's model-space entities belong to the new block.
        if (status == kStatusOk) status = CloneMapOnto(mapping, sourceModel, targetId);
        if (status != kStatusOk) return status;
    }
    ApiObject* target = nullptr;
    status = ObjectOpen(&target, targetId, kOpenForWrite, 0);
    if (status != kStatusOk) return status;
    status = CloneEntitiesInto(to, sourceModel, target, mapping, ids);
    CloneCloseOrFatal(target, __LINE__);
    if (status != kStatusOk) return status;

    // This must follow the entity copy, whose pairs it scans, and precede DatabaseFinishCopies,
    // which can only redirect references that have a pair in the mapping.
    status = CloneReferencedDictionaryEntries(to, mapping, source);
    if (status != kStatusOk) return status;
    CloneAnnounceAboutToCopy(mapping, destination);
    status = DatabaseFinishCopies(to, mapping, 1);
    // Called before the status is examined, so that the destination's notifications flow again
    // even when the translation failed.
    DatabaseCopyEnd(to, mapping, 1);
    if (status != kStatusOk) return status;

    if (blockName) {
        const Point3 base = InsertionBasePoint(source);
        // The entities are shifted so that the source's base point falls on the new block's
        // origin, which AddBlockRecord set to zero. With a base of (10, 5, 0) the move is (-10,
        // -5, 0), and a point at (12, 5, 0) lands at (2, 0, 0).
        const Vector3 back{-base.x, -base.y, -base.z};
        Matrix44 move;
        Matrix44Translation(&back, &move);
        // With a zero base there is nothing to move, and the entities are not opened for write
        // needlessly. The transform argument plays no part when a block name is given.
        if (base.x == 0.0 && base.y == 0.0 && base.z == 0.0) return kStatusOk;
        if (!CloneTransformAccepted(&move)) return kStatusBadArgument;
        return CloneMoveEntities(ids, &move);
    }
    const Matrix44 identity;
    const Matrix44* matrix = transform ? transform : &identity;
    if (!CloneTransformAccepted(matrix)) return kStatusBadArgument;
    // The identity matrix serves only to pass the check above; without a transform the entities
    // stay where they were copied.
    return transform ? CloneMoveEntities(ids, matrix) : kStatusOk;
}

}  // namespace deep_clone_detail

// Runs the insert in a fixed order through one mapping: table records, header pairs, then
// entities, referenced styles and translation in InsertContents. A later step relies on the pairs
// of the earlier ones, so the order must be kept. A failure does not undo what was already copied
// into the destination.
int DatabaseDeepClone(ApiDatabase* source, int /*blockFlag*/, const char* blockName,
                      const Matrix44* transform, ApiDatabase* destination) {
    DatabaseImpl* from = DatabaseImplOf(source);
    DatabaseImpl* to = DatabaseImplOf(destination);
    // Source and destination must be two different databases; inserting a drawing into itself is
    // refused before any listener is told.
    if (!from || !to || from == to) return kStatusNullArgument;
    ApiIdMapping mapping(kIdMappingKindCopy);
    if (!mapping.Impl()) return kStatusOutOfMemory;
    IdMapSetDatabase(static_cast<IdMapImpl*>(mapping.Impl()), destination);
    const Matrix44 identity;
    if (blockName) {
        CloneAnnounceInsertBeginsName(blockName, destination);
    } else {
        // Listeners get an identity matrix when the caller gave no transform, so the pointer in
        // this notice is not null.
        CloneAnnounceInsertBeginsTransform(transform ? transform : &identity, destination);
    }
    int status = kStatusOk;
    // Blocks come first although their entities may name layers and styles that are copied later.
    // That works because references are translated only in DatabaseFinishCopies, when the mapping
    // is complete.
    for (const int kind : deep_clone_detail::kCloneTableOrder) {
        int copyFailed = 0;
        status = deep_clone_detail::CopyTableOfKind(from, to, kind, &mapping, &copyFailed);
        if (status != kStatusOk) {
            // The first copy through the mapping suspends the destination's notifications, so
            // leaving early has to resume them.
            DatabaseCopyEnd(to, &mapping, 0);
            if (copyFailed) CloneAnnounceInsertAborted(destination);
            return status;
        }
    }
    status = CloneHeaderCopy(from, to, &mapping);
    if (status != kStatusOk) {
        DatabaseCopyEnd(to, &mapping, 0);
        CloneAnnounceInsertAborted(destination);
        return status;
    }
    // Starts empty and receives the copied entities; it has to outlive InsertContents' copy step
    // because the move at its end reads it.
    IdSetImpl ids;
    status = deep_clone_detail::InsertContents(source, blockName, transform, destination, &mapping, &ids);
    if (status != kStatusOk) {
        // The copied records still name source objects until translated: translate what was copied.
        if (IdMappingStarted(&mapping)) {
            DatabaseFinishCopies(to, &mapping, 1);
            DatabaseCopyEnd(to, &mapping, 1);
        }
        CloneAnnounceInsertAborted(destination);
        return status;
    }
    CloneAnnounceInsertEnded(destination);
    return kStatusOk;
}

int DatabaseCloneObject(DatabaseImpl* db, ApiObject** outCopy, ApiIdMapping* mapping, ApiObject* object,
                        int flag) {
    *outCopy = nullptr;
    if (!db || !mapping || !object) return kStatusNullArgument;
    ObjectId id = kNullObjectId;
    DbObjectGetId(object, &id);
    IdPair pair;
    pair.key = id;
    // An object already copied through this mapping is not copied twice. Its copy is then opened
    // for read, while a fresh copy comes back open for write, so a caller that wants to change the
    // result has to allow for both. An object without an id cannot be looked up and goes straight
    // to the copy.
    if (id != kNullObjectId && ApiIdMappingCompute(mapping, &pair) && pair.value != kNullObjectId)
        return ObjectOpen(outCopy, pair.value, kOpenForRead, 0);
    return DatabaseCopyObjects(db, outCopy, mapping, object, flag);
}

}  // namespace drafter
