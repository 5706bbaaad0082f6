// Saving a database into a drawing file.
#include "drawingfile/drawing_save.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "database/core/api_id_mapping.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/def_load.h"
#include "database/entity/entity_container.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/hash_map.h"
#include "database/tables/header_vars.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "database/core/object_record.h"
#include "database/core/object_services.h"
#include "database/core/open_helpers.h"
#include "database/filing/ref_list.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/callback_part_write.h"
#include "drawingfile/class_records.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/file_trailer.h"
#include "drawingfile/header_vars_write.h"
#include "drawingfile/object_map_write.h"
#include "foundation/console.h"
#include "foundation/crc16.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/handle_values.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

// The id mapping's maker (drawingfile/id_mapping.h, whose id-set iterator clashes in name with the
// handle table's).
IdMappingImpl* IdMapMake(int kind);

namespace drawing_save_detail {

SaveServices g_saveServices;

// The program-wide object writer of the running save: the first one its maker makes (installing the maker
// drops the old one), so that the references of each record it wrote can be handed to the save's wrapper.
// Writers made later are the short-lived ones of records written inside another record.
ObjectReader* g_saveWriter = nullptr;
// Whether the running save steps block chains itself (the walk over owned references, not flag mode).
int g_saveStepsChains = 0;

ObjectRecordWriter* SaveWriterMake() {
    auto* writer = static_cast<ObjectReader*>(ObjectReaderMakeWriter());
    if (!g_saveWriter && writer) {
        g_saveWriter = writer;
        writer->SetStepsChains(g_saveStepsChains);
    }
    return writer;
}

// A failing close of an object the save opened for its own work is a fatal report.
void SaveCloseOrDie(ApiObject* object) {
    if (const int status = ObjectClose(object); status != kStatusOk)
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
}

void SaveIdleText() {
    if (g_saveServices.idleText)
        g_saveServices.idleText();
    else
        StatusBarIdleText();
}

// The walk's next candidate: from the id set in flag mode, else the next owning reference of the list. A
// block record names its entity chain by three pseudo pairs where its walk would list the entities: the
// walk steps that chain at this place, one entity after the one it wrote last, which is still in memory, so
// that a paged-out drawing loads each entity once.
struct SaveCandidates {
    int allObjects = 0;
    IdSetIterator* ids = nullptr;
    RefCollectingFiler* wrapper = nullptr;
    int inChain = 0;
    ObjectId chainOwner = kNullObjectId;
    ObjectId chainFirst = kNullObjectId;
    ObjectId chainLast = kNullObjectId;
    EntityReader chain{};
    // A chain that cannot be stepped ends the walk with its status (the save fails, keeping the old file).
    int status = kStatusOk;
    // Whether the last candidate came from a chain: one that does not open is left to the next step from
    // it, which fails the walk as the block record's own walk did.
    int chained = 0;
};

// The owner's entity list, the owner pinned so that paging cannot take it while its list is used; null
// when it does not load. *pinned says whether the pin is the caller's to undo.
EntityContainer* SaveChainList(ObjectId owner, bool* pinned) {
    *pinned = !ObjectIsPinned(owner);
    ApiObject* object = ObjectPin(owner);
    if (!object) {
        *pinned = false;
        return nullptr;
    }
    return ObjectImpl(object)->EntityList();
}

// Starts stepping the chain of the pairs that follow the owner's pair → 0 or the status that ends the walk.
int SaveChainStart(SaveCandidates* candidates, ObjectId owner) {
    RefList* list = candidates->wrapper->Collected();
    int kindFirst = 0;
    int kindLast = 0;
    ObjectId first = kNullObjectId;
    ObjectId last = kNullObjectId;
    if (RefListTake(list, &first, &kindFirst) != kStatusOk || RefListTake(list, &last, &kindLast) != kStatusOk ||
        kindFirst != kRefChainFirst || kindLast != kRefChainLast) {
        return kStatusBadArgument;
    }
    bool pinned = false;
    EntityContainer* entities = SaveChainList(owner, &pinned);
    if (!entities) return kStatusNoObject;
    EntityReaderStart(&candidates->chain, entities);
    if (pinned) ObjectUnpin(owner);
    candidates->chainOwner = owner;
    candidates->chainFirst = first;
    candidates->chainLast = last;
    candidates->inChain = 1;
    return kStatusOk;
}

// The chain's next live entity but its two ends, as the block record's own walk lists them: 1 with *outId;
// 0 at the chain's end or on a failure (in status).
int SaveChainNext(SaveCandidates* candidates, ObjectId* outId) {
    bool pinned = false;
    EntityContainer* entities = SaveChainList(candidates->chainOwner, &pinned);
    int found = 0;
    if (!entities) {
        candidates->status = kStatusNoObject;
    } else {
        for (;;) {
            ObjectId id = kNullObjectId;
            const int step = EntityReaderStepChecked(&candidates->chain, entities, 0, 1, &id);
            if (step != kStatusOk) candidates->status = step;
            if (step != kStatusOk || id == kNullObjectId) break;
            if (id == candidates->chainFirst || id == candidates->chainLast) continue;
            *outId = id;
            found = 1;
            break;
        }
    }
    if (pinned) ObjectUnpin(candidates->chainOwner);
    if (!found) candidates->inChain = 0;
    return found;
}

// 1 with *outId set while candidates remain.
int SaveNextCandidate(SaveCandidates* candidates, ObjectId* outId) {
    if (candidates->allObjects) {
        if (!candidates->ids || IdSetIterDone(candidates->ids)) return 0;
        *outId = ObjectIdFromNode(IdSetIterCurrent(candidates->ids));
        IdSetIterNext(candidates->ids);
        return 1;
    }
    candidates->chained = 0;
    for (;;) {
        if (candidates->inChain) {
            candidates->chained = 1;
            if (SaveChainNext(candidates, outId)) return 1;
            candidates->chained = 0;
            if (candidates->status != kStatusOk) return 0;
            continue;
        }
        ObjectId id = kNullObjectId;
        int kind = 0;
        if (RefListTake(candidates->wrapper->Collected(), &id, &kind) != kStatusOk) return 0;
        if (ReferenceKindIsOwning(kind)) {
            *outId = id;
            return 1;
        }
        if (kind == kRefChainOwner) {
            candidates->status = SaveChainStart(candidates, id);
            if (candidates->status != kStatusOk) return 0;
        }
    }
}

// The owned ids of the record being written: an open-addressed table whose slots carry the generation that
// filled them, so that starting the next record (Begin) costs nothing however large the last one was.
struct SaveOwnedIds {
    std::vector<ObjectId> ids;
    std::vector<std::uint32_t> stamps;
    std::uint32_t generation = 0;
    std::size_t count = 0;

    void Begin() {
        count = 0;
        if (++generation == 0) {
            std::fill(stamps.begin(), stamps.end(), 0u);
            generation = 1;
        }
    }
    // Places the id in a table of at least one free slot: 1 when it was new, 0 when it was there.
    int Place(ObjectId id) {
        const std::size_t mask = ids.size() - 1;
        for (std::size_t at = (id * 0x9E3779B1u) & mask;; at = (at + 1) & mask) {
            if (stamps[at] != generation) {
                ids[at] = id;
                stamps[at] = generation;
                ++count;
                return 1;
            }
            if (ids[at] == id) return 0;
        }
    }
    // Whether the record named the id before.
    int Contains(ObjectId id) const {
        if (count == 0) return 0;
        const std::size_t mask = ids.size() - 1;
        for (std::size_t at = (id * 0x9E3779B1u) & mask; stamps[at] == generation; at = (at + 1) & mask)
            if (ids[at] == id) return 1;
        return 0;
    }
    // Adds the id: 1 when it is new to the record, 0 when the record named it before; throws bad_alloc.
    int Insert(ObjectId id) {
        if ((count + 1) * 2 > ids.size()) {
            std::vector<ObjectId> oldIds(std::max<std::size_t>(64, ids.size() * 2));
            std::vector<std::uint32_t> oldStamps(oldIds.size(), 0u);
            oldIds.swap(ids);
            oldStamps.swap(stamps);
            const std::uint32_t old = generation;
            generation = 1;
            count = 0;
            for (std::size_t i = 0; i < oldIds.size(); ++i)
                if (oldStamps[i] == old) Place(oldIds[i]);
        }
        return Place(id);
    }
};

// Calls visit(id, kind) on each pair of the list in order, until visit answers false.
template <typename Visit>
void SaveScanRefs(const RefList* list, Visit visit) {
    RefListIterator it;
    ObjectIteratorInit(&it, list);
    for (; !ObjectIteratorDone(&it); ObjectIteratorNext(&it)) {
        ObjectId id = kNullObjectId;
        int kind = 0;
        ObjectIteratorGet(&it, &id, &kind);
        if (!visit(id, kind)) break;
    }
    ObjectIteratorDestroy(&it);
}

// Appends the references of one written record to the walk's list. A record may name one owned object in
// more than one field (a block record of one entity files it as both its first and its last entity; an
// entity list files its ends and then every entity): that is still one owner, so only the first owning pair
// of each id joins the walk, and "referenced twice" is left for an object that two owners claim.
// seen holds the owned ids of the record's own fields: the record's list (second 0) adds to it; the second
// list, one walk of an entity list whose ids are distinct, is only checked against it. A list that repeats
// no owned id (the usual case) is appended whole. Only the pairs the walk acts on join it (owning pairs and
// the chain pairs): the walk passes over every other pair, and while it steps a chain the list is not taken
// from, so a million entities' pointers to their layer and owner would pile up until the chain ends.
// → 0, or 6 without memory.
inline bool SaveWalkUses(int kind) {
    return ReferenceKindIsOwning(kind) || kind == kRefChainOwner || kind == kRefChainFirst ||
           kind == kRefChainLast;
}

// used of total pairs of refs are ones the walk acts on: all of them go on in one piece, none of them
// leave the list as it is.
int SaveAppendWalkRefs(RefList* collected, const RefList* refs, std::size_t used, std::size_t total) {
    if (used == total) return RefListAppendList(collected, refs);
    int status = kStatusOk;
    if (used != 0) {
        SaveScanRefs(refs, [&](ObjectId id, int kind) {
            if (SaveWalkUses(kind)) status = RefListAppend(collected, id, kind);
            return status == kStatusOk;
        });
    }
    if (status == kStatusOk && refs->owning) {
        collected->owning = 1;
        collected->owningDecided = 1;
    }
    return status;
}

int SaveAppendRecordRefs(RefList* collected, const RefList* refs, SaveOwnedIds* seen, int second) {
    bool repeated = false;
    std::size_t used = 0, total = 0;
    try {
        SaveScanRefs(refs, [&](ObjectId id, int kind) {
            ++total;
            if (SaveWalkUses(kind)) ++used;
            if (id == kNullObjectId || !ReferenceKindIsOwning(kind)) return true;
            repeated = second ? seen->Contains(id) != 0 : seen->Insert(id) == 0;
            return !repeated;
        });
        if (!repeated) return SaveAppendWalkRefs(collected, refs, used, total);
        // Pair by pair, each owned id once.
        SaveOwnedIds emitted;
        emitted.Begin();
        int status = kStatusOk;
        SaveScanRefs(refs, [&](ObjectId id, int kind) {
            if (id != kNullObjectId && ReferenceKindIsOwning(kind)) {
                if (second) {
                    if (seen->Contains(id)) return true;
                } else {
                    seen->Insert(id);
                    if (!emitted.Insert(id)) return true;
                }
            }
            if (SaveWalkUses(kind)) status = RefListAppend(collected, id, kind);
            return status == kStatusOk;
        });
        if (status != kStatusOk) return status;
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }
    if (refs->owning) {
        collected->owning = 1;
        collected->owningDecided = 1;
    }
    return kStatusOk;
}

// Writes one candidate (step 10 of the save) → 0 (written or passed over) or the status that ends the save.
// seen is the scratch set of SaveAppendRecordRefs; chained says the id came from stepping a chain.
int SaveWriteCandidate(ObjectId id, int allObjects, int chained, DrawingFileFiler* file,
                       RefCollectingFiler* wrapper, ObjectMap* map, SaveProgress* progress,
                       SaveOwnedIds* seen) {
    if (id == kNullObjectId) return kStatusOk;
    HandleNode* node = HandleNodeResolve(ObjectIdToNode(id));
    if (!node || HandleNodeIsErased(node)) return kStatusOk;
    const ObjectId finalId = ObjectIdFromNode(node);
    const std::int64_t position = file->Tell();
    if (position < 0 || position > 0x7FFFFFFF) return kStatusValueOutOfRange;
    if ((node->flags & kObjectMapNodeQueued) != 0) {
        char hex[kHandleHexSize];
        Handle64ToHex(HandleNodeHandle(node), hex);
        ConsolePrint(MsgTextOr(kSaveMessageGroup, kSaveMsgReachedTwice, kSaveReachedTwiceText), hex);
        return kStatusOk;
    }
    ApiObject* object = nullptr;
    if (allObjects) {
        ObjectOpenRetryBusy(&object, finalId, kOpenForRead, 1);
        if (!object) return kStatusOk;
    } else {
        const int status = ObjectOpen(&object, finalId, kOpenForRead, 1);
        if (status == kStatusNoObject || (status != kStatusOk && chained)) return kStatusOk;
        if (status != kStatusOk) return status;
    }
    int status = DbObjectWriteRecord(ObjectImpl(object), wrapper);
    // The references of the record join the walk's list, each owned object once.
    if (status == kStatusOk && g_saveWriter && g_saveWriter->ReferenceList()) {
        seen->Begin();
        status = SaveAppendRecordRefs(wrapper->Collected(), g_saveWriter->ReferenceList(), seen, 0);
        if (status == kStatusOk && g_saveWriter->SecondList())
            status = SaveAppendRecordRefs(wrapper->Collected(), g_saveWriter->SecondList(), seen, 1);
    }
    const int closed = ObjectClose(object);
    if (status == kStatusOk) status = closed;
    if (status != kStatusOk) return status;
    ObjectMapEntry entry;
    ObjectMapEntryInit(&entry, node, static_cast<std::int32_t>(position));
    if (const int added = ObjectMapAdd(map, &entry); added != kStatusOk) return added;
    node->flags = static_cast<std::uint16_t>(node->flags | kObjectMapNodeQueued);
    SaveProgressCount(progress);
    return kStatusOk;
}

std::uint32_t SavePosition(const DrawingFileFiler* file) {
    const std::int64_t p = file->Tell();
    return p < 0 ? 0 : static_cast<std::uint32_t>(p);
}

// Steps 7 to 15 of the save: everything between the reserved file header and the clean-up.
int SaveBody(DatabaseImpl* db, DrawingFileFiler* file, RefCollectingFiler* wrapper, int allObjects,
             ObjectMap* map, SaveProgress* progress) {
    FileHeader* header = db->Sections();
    HeaderVars* vars = db->HeaderVariables();

    // 7. The header variables.
    std::uint32_t offset = SavePosition(file);
    FileHeaderSetFixedOffset(header, kFileSectionHeaderVars, offset);
    if (const int status = HeaderVarsWrite(vars, wrapper); status != kStatusOk) return status;
    FileHeaderSetFixedSize(header, kFileSectionHeaderVars, SavePosition(file) - offset);

    // 8. The class records.
    offset = SavePosition(file);
    FileHeaderSetFixedOffset(header, kFileSectionClassRecords, offset);
    if (const int status = ClassRecordsWriteBinary(db->Classes(), wrapper); status != kStatusOk)
        return status;
    FileHeaderSetFixedSize(header, kFileSectionClassRecords, SavePosition(file) - offset);

    // 9. The callback part (none in flag mode).
    if (allObjects || !db->GetCallbackPart()) {
        FileHeaderSetCallbackOffset(header, 0);
    } else {
        FileHeaderSetCallbackOffset(header, SavePosition(file));
        if (const int status = CallbackPartWrite(db->GetCallbackPart(), file); status != kStatusOk)
            return status;
    }

    // 10. The objects.
    SaveCandidates candidates;
    candidates.allObjects = allObjects;
    candidates.wrapper = wrapper;
    if (allObjects) {
        if (const int status = IdSetIterCreate(db->Handles(), &candidates.ids); status != kStatusOk)
            return status;
    }
    int status = kStatusOk;
    ObjectId id = kNullObjectId;
    SaveOwnedIds seen;
    while (status == kStatusOk && SaveNextCandidate(&candidates, &id))
        status = SaveWriteCandidate(id, allObjects, candidates.chained, file, wrapper, map, progress, &seen);
    if (status == kStatusOk) status = candidates.status;
    if (candidates.ids) IdSetIterDestroy(candidates.ids);
    if (status != kStatusOk) return status;

    // 11. The object map.
    offset = SavePosition(file);
    FileHeaderSetFixedOffset(header, kFileSectionObjectMap, offset);
    ObjectMapSort(map);
    if (const int written = ObjectMapWrite(wrapper, map); written != kStatusOk) return written;
    FileHeaderSetFixedSize(header, kFileSectionObjectMap, SavePosition(file) - offset);

    // 12. The extra sections.
    for (int i = 0; i < FileHeaderExtraCount(header); ++i) {
        FileHeaderSetExtraOffset(header, i, SavePosition(file));
        if (const int written = ExtraSectionWrite(header, i, wrapper); written != kStatusOk) return written;
    }

    // 13. The trailer.
    if (const int written = FileTrailerWrite(file, header, vars); written != kStatusOk) return written;

    // 14. The file header at offset 0 decides the result.
    if (const int sought = file->Seek(0, kSeekFromStart); sought != kStatusOk) return sought;
    status = FileHeaderWrite(header, file);
    if (status != kStatusOk) return status;

    // 15. Flag mode ends the file with the end marker and its complement.
    if (allObjects) {
        if (const int sought = file->Seek(0, kSeekFromEnd); sought != kStatusOk) return sought;
        status = FileEndMarkerWrite(file);
    }
    return status;
}

}  // namespace drawing_save_detail

using namespace drawing_save_detail;

SaveServices SaveServicesSet(const SaveServices& services) {
    return std::exchange(g_saveServices, services);
}

// ---- Progress
// ----------------------------------------------------------------------------------------------

std::int32_t ProgressStepFor(std::int32_t total) {
    std::int32_t step = total / 16;
    if (step < kSaveProgressStepMin) step = kSaveProgressStepMin;
    if (step > kSaveProgressStepMax) step = kSaveProgressStepMax;
    return step;
}

void ProgressBegin(SaveProgress* progress, const char* text) {
    progress->record.sinceShow = 0;
    progress->record.done = 0;
    progress->record.step = ProgressStepFor(progress->record.total);
    if (text && text != progress->text) {
        std::strncpy(progress->text, text, sizeof progress->text - 1);
        progress->text[sizeof progress->text - 1] = '\0';
    }
    ProgressShow(0);
    SaveProgressConsole(progress, 0);
}

char* SaveProgressText(char* buffer, std::size_t size, const char* drawingName) {
    if (!buffer || size == 0) return buffer;
    const bool usable = drawingName && drawingName[0] != '\0' && std::strlen(drawingName) <= kProgressNameMax;
    char format[256];
    MsgTextCopyOr(kSaveMessageGroup, kSaveMsgProgress, kSaveProgressText, format, sizeof format);
    // A message text is a format with one %s: a text of our own stands in for any other.
    const char* percent = std::strchr(format, '%');
    if (!percent || percent[1] != 's' || std::strchr(percent + 2, '%'))
        std::strcpy(format, kSaveProgressText);
    char text[sizeof format + kProgressNameMax + 16];
    FormatToBuffer(text, format, usable ? drawingName : kSaveNoNameText);
    std::strncpy(buffer, text, size - 1);
    buffer[size - 1] = '\0';
    return buffer;
}

void SaveProgressCount(SaveProgress* progress) {
    ProgressRecord* record = &progress->record;
    if (++record->sinceShow > record->step) SaveProgressConsole(progress, ProgressStep(record));
}

void SaveProgressConsole(const SaveProgress* progress, int percent) {
    // The window side shows the progress in its status bar; the console shows it without one.
    if (ProgressShowHookGet()) return;
    ConsoleProgressPrint(percent, "%s %d%%", progress->text, percent);
}

// ---- The save
// ----------------------------------------------------------------------------------------------

int DrawingFileWrite(DatabaseImpl* db, DrawingFileFiler* filer, int allObjects) {
    if (!db || !filer || !db->Handles() || !db->Sections()) return kStatusNullArgument;
    FileHeader* header = db->Sections();
    HeaderVars* vars = db->HeaderVariables();

    // 1. The saving flag (reference lists recycle their chunks) and the progress.
    const int oldCache = RefListCacheSet(1);
    SaveProgress progress;
    const std::int32_t total = static_cast<std::int32_t>(db->Handles()->nodeCount);
    progress.record.total = total > 0 ? total : 100;
    char name[kProgressNameMax + 2] = {};
    const char* shown = nullptr;
    if (filer->Stream() && StreamGetName(filer->Stream(), name, sizeof name)) shown = name;
    SaveProgressText(progress.text, sizeof progress.text, shown);
    ProgressBegin(&progress, progress.text);

    // 2. The wrapper that collects references, and the save's object writer.
    RefCollectingFiler wrapper(filer);
    g_saveWriter = nullptr;
    g_saveStepsChains = allObjects ? 0 : 1;
    const ObjectRecordWriterMaker oldMaker = ObjectRecordWriterMakerSet(&SaveWriterMake);
    ObjectMap map;
    ObjectMapInit(&map);

    // 3. Room for the file header. 4. The current format version.
    int status = filer->Seek(static_cast<std::int64_t>(FileHeaderSize(header)), kSeekFromStart);
    FileHeaderSetFormatVersion(header, kFileFormatVersionCurrent);
    FilerSetFormatVersion(filer, kFileFormatVersionCurrent);
    header->value = kFileVersionCurrent;

    // 5. Borrowed records are bound first when asked.
    if (status == kStatusOk && vars->flags[kHeaderPosBindBeforeSave - kHeaderPosFlags] != 0)
        status = DrawingBindBorrowedRecords(db);

    // 6. The current drawing's legacy settings go into the header variables.
    if (status == kStatusOk && HeaderVarsIsCurrent(vars)) {
        const HeaderLegacyHooks& hooks = HeaderLegacyHooksGet();
        if (hooks.saveViewports)
            hooks.saveViewports(HeaderLegacyHooksGet().copy->values[kHeaderPosLayoutMode] != 0);
        if (hooks.syncFromLegacy) hooks.syncFromLegacy(vars);
    }

    // 7 to 15.
    if (status == kStatusOk) status = SaveBody(db, filer, &wrapper, allObjects, &map, &progress);
    // 16.
    if (status == kStatusOk) SaveIdleText();

    // The count never shows 100 percent itself: a save that is done shows it here.
    if (status == kStatusOk) SaveProgressConsole(&progress, 100);
    ConsoleProgressEnd();
    // A walk that met objects of the drawing file that do not read says how many, once for the drawing.
    DatabaseUnreadObjectsReport(db);

    // 17, 18. The map clears flag 0x20 of every node it holds (sorted or not); the clean-up runs always.
    ObjectMapDestroy(&map);
    ObjectRecordWriterMakerSet(oldMaker);
    g_saveWriter = nullptr;
    ChunkListClear(wrapper.Collected());
    RefListCacheFree();
    RefListCacheSet(oldCache);
    return status;
}

// ---- Binding borrowed records
// ------------------------------------------------------------------------------

namespace drawing_save_detail {

// One table of the bind pass → 0 or the first failure.
int BindTable(DatabaseImpl* db, int kind, IdMappingImpl* mapping) {
    ApiSymbolTable* table = nullptr;
    if (const int status = db->OpenTable(kind, &table, kOpenForWrite); status != kStatusOk) return status;
    SymbolTableImpl* tableImpl = SymbolTableImplOf(table);
    int status = kStatusOk;
    const int count = tableImpl ? tableImpl->SymbolTableCount() : 0;
    const bool special = tableImpl && tableImpl->HasSpecialRecords();
    for (int i = 0; i < count && status == kStatusOk; ++i) {
        // The block and linetype tables count their two special records after the array.
        int position = i;
        if (special && i >= count - 2) position = tableImpl->SpecialPosition(i - (count - 2));
        ObjectId id = kNullObjectId;
        if (tableImpl->SymbolTableIdAtPosition(position, &id) != kStatusOk || id == kNullObjectId) continue;
        ApiObject* record = nullptr;
        if (ObjectOpen(&record, id, kOpenForRead, 0) != kStatusOk) continue;
        TableRecordImpl* recordImpl = TableRecordImplOf(record);
        const bool borrowed =
            recordImpl && recordImpl->dependent != 0 && DbObjectDatabase(record) != db->PublicDatabase();
        if (borrowed) {
            ApiObject* copy = nullptr;
            status = g_saveServices.copyBorrowedRecord
                         ? g_saveServices.copyBorrowedRecord(db, record, mapping, &copy)
                         : kStatusFailed;
            if (status == kStatusOk && copy) {
                ObjectId copyId = kNullObjectId;
                status =
                    tableImpl->SymbolTableSetAt(position, &copyId, static_cast<ApiTableRecord*>(copy), 0);
                if (kind == kRecordKindLayer) {
                    TableRecordImpl* copied = TableRecordImplOf(copy);
                    const ObjectId linetype =
                        copied ? static_cast<LayerRecordImpl*>(copied)->linetypeId : kNullObjectId;
                    HandleNode* lnode = ObjectIdToNode(linetype);
                    if (lnode && (lnode->flags & kHandleNodeForwarded) != 0) {
                        const ObjectId finalId = ObjectIdFromNode(HandleNodeResolve(lnode));
                        const IdPair pair(linetype, finalId, 1, 1);
                        if (mapping->Assign(&pair) != kStatusOk)
                            FatalReport("%s(%d): %s", __FILE__, __LINE__, "bind mapping");
                    }
                }
                SaveCloseOrDie(copy);
            }
        } else if (kind == kRecordKindLinetype) {
            const IdPair pair(id, id, 1, 1);
            if (mapping->Assign(&pair) != kStatusOk)
                FatalReport("%s(%d): %s", __FILE__, __LINE__, "bind mapping");
        }
        SaveCloseOrDie(record);
    }
    SaveCloseOrDie(table);
    return status;
}

}  // namespace drawing_save_detail

int DrawingBindBorrowedRecords(DatabaseImpl* db) {
    if (!db) return kStatusNullArgument;
    IdMappingImpl* mapping = IdMapMake(0);
    if (!mapping) return kStatusOutOfMemory;
    // A linetype table that cannot be had is skipped; the layer table's failure ends the pass.
    int status = BindTable(db, kRecordKindLinetype, mapping);
    if (status == kStatusNullArgument || status == kStatusNoObject) status = kStatusOk;
    if (status == kStatusOk) status = BindTable(db, kRecordKindLayer, mapping);
    if (status == kStatusOk && g_saveServices.applyMapping)
        status = g_saveServices.applyMapping(db, mapping, 1);
    delete mapping;
    return status;
}

// ---- Reading the class-record section
// ------------------------------------------------------------------------

int ClassRecordsSectionRead(DatabaseImpl* db, FilerBase* filer, std::uint32_t size) {
    if (!db || !filer || !filer->StatusRecord()) return kStatusNullArgument;
    const std::uint8_t* sentinel = kDrawingSentinels[kDrawingSentinelClassRecords];
    constexpr std::uint32_t kFrame = 2 * kSectionSentinelSize + 4 + 2;
    if (size < kFrame) return kStatusSizeMismatch;
    std::uint8_t mark[kSectionSentinelSize];
    if (filer->ReadBytes(mark, sizeof mark) != kStatusOk) return filer->Status();
    if (std::memcmp(mark, sentinel, sizeof mark) != 0) return kStatusSentinelMismatch;
    // The length and the body feed the running CRC.
    FilerStatusRecord* record = filer->StatusRecord();
    record->crcOn = 1;
    Crc16Seed(&record->crc);
    std::int32_t length = 0;
    int status = FilerReadLongRaw(filer, &length);
    if (status == kStatusOk && (length < 0 || static_cast<std::uint32_t>(length) > size - kFrame))
        status = kStatusSizeMismatch;
    if (status == kStatusOk)
        status = ClassRecordsReadBinary(db->Classes(), filer, static_cast<std::size_t>(length));
    const std::uint16_t computed = Crc16Value(record->crc);
    record->crcOn = 0;
    if (status != kStatusOk) return status;
    std::uint8_t crcBytes[2];
    if (filer->ReadBytes(crcBytes, sizeof crcBytes) != kStatusOk) return filer->Status();
    if ((StartupOptionWord() & kStartupOptionCheckCrc) != 0 &&
        static_cast<std::uint16_t>(crcBytes[0] | (crcBytes[1] << 8)) != computed)
        return kStatusCrcMismatch;
    if (filer->ReadBytes(mark, sizeof mark) != kStatusOk) return filer->Status();
    for (std::size_t i = 0; i < kSectionSentinelSize; ++i)
        if (mark[i] != static_cast<std::uint8_t>(~sentinel[i])) return kStatusSentinelMismatch;
    return kStatusOk;
}

}  // namespace drafter
