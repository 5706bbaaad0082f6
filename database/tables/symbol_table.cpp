// Symbol tables, their iterators and their records.
#include "database/tables/symbol_table.h"

#include <cstring>

#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/holders.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/ref_list.h"
#include "database/tables/table_record_filing.h"
#include "foundation/char_class.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "foundation/text_string.h"

namespace drafter {

namespace symbol_table_detail {

// The line comes in as an argument because __LINE__ has to be taken where the failure is seen,
// while __FILE__ is the same for every caller in this source. The function does not return, so
// code after a call may count on the tested status being good.
[[noreturn]] void SymbolTableFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// The fixed table names, by record kind 1..11.
constexpr const char* kTableNames[kRecordKindCount] = {
    "BLOCK_TABLE", "LAYER_TABLE", "STYLE_TABLE", "FOURTH_TABLE",   "LINETYPE_TABLE",    "VIEW_TABLE",
    "UCS_TABLE",   "VPORT_TABLE", "APPID_TABLE", "DIMSTYLE_TABLE", "VPORT_NUMBER_TABLE"};

// The legacy layer's record limits per kind 1..11 (the special indexes 32766 and 32767 stay free).
constexpr int kLegacyCounts[kRecordKindCount] = {32766, 32766, 32766, 32766, 32766, 32766,
                                                 32766, 32766, 32766, 32766, 32766};

using SymbolTableDescGetter = ClassDescriptor* (*)();
// Indexed by kind - 1, like kTableNames, so the entries have to stay in record-kind order: kind 5
// takes entry 4, the linetype table. The array holds the getters and not the descriptors, so a
// descriptor is fetched when ClassDesc is called and not while statics are being set up.
constexpr SymbolTableDescGetter kTableDescs[kRecordKindCount] = {
    ApiBlockTableClassDesc,    ApiLayerTableClassDesc,         ApiTextStyleTableClassDesc,
    ApiFourthTableClassDesc,   ApiLinetypeTableClassDesc,      ApiViewTableClassDesc,
    ApiUcsTableClassDesc,      ApiViewportTableClassDesc,      ApiAppIdTableClassDesc,
    ApiDimStyleTableClassDesc, ApiViewportNumberTableClassDesc};
// The record classes in the same kind order as kTableDescs. TableRecordImpl::ClassDesc takes its
// entry from here by the record's own Kind, so a shifted entry would make IsKindOf tests see a
// record as another class.
constexpr SymbolTableDescGetter kRecordDescs[kRecordKindCount] = {
    ApiBlockRecordClassDesc,    ApiLayerRecordClassDesc,         ApiTextStyleRecordClassDesc,
    ApiFourthRecordClassDesc,   ApiLinetypeRecordClassDesc,      ApiViewRecordClassDesc,
    ApiUcsRecordClassDesc,      ApiViewportRecordClassDesc,      ApiAppIdRecordClassDesc,
    ApiDimStyleRecordClassDesc, ApiViewportNumberRecordClassDesc};

// Guards the kind - 1 indexing of the fixed arrays: 0 and negative kinds, and those past
// kRecordKindCount, are refused. SymbolTableImplOf also relies on it before it casts down to the
// implementation class.
bool SymbolTableKindValid(int kind) {
    return kind >= 1 && kind <= kRecordKindCount;
}

// A reference of a full-state filer (kind 5): the id's own 32-bit token; else a hard-owner id.
void SymbolTableReadStateId(FilerBase* filer, ObjectId* out) {
    if (filer->Kind() == kFilerKindFullState) {
        // The token starts from the id already held, so a read that stores nothing leaves the
        // reference as it was. The other branch hands the id itself to the filer.
        std::int32_t token = static_cast<std::int32_t>(*out);
        filer->ReadInt32(&token);
        *out = static_cast<ObjectId>(token);
    } else {
        filer->ReadHardOwnerId(out);
    }
}

// Switches are 32-bit words in memory but a bool in the record. The present value is loaded first,
// so a read that stores nothing keeps the switch, apart from turning another non-zero value into
// 1: a word of 5 becomes true and is stored back as 1.
void SymbolTableReadFlag(FilerBase* filer, std::int32_t* flag) {
    bool value = *flag != 0;
    filer->ReadBool(&value);
    *flag = value ? 1 : 0;
}

// A vector is filed as a point's three coordinates, so it goes through a temporary Point3 that
// starts with the vector's present values.
void SymbolTableReadVector(FilerBase* filer, Vector3* vector) {
    Point3 p{vector->x, vector->y, vector->z};
    filer->ReadPoint3(&p);
    *vector = Vector3{p.x, p.y, p.z};
}

// Whether the record id's node is erased (a null id or a lost node count as not erased).
int SymbolTableIdErased(ObjectId id) {
    const HandleNode* node = ObjectIdToNode(id);
    return node != nullptr && HandleNodeIsErased(node);
}

}  // namespace symbol_table_detail

using namespace symbol_table_detail;

// ---- Fixed values ------------------------------------------------------------------------------------

const char* SymbolTableFixedName(int kind) {
    return SymbolTableKindValid(kind) ? kTableNames[kind - 1] : nullptr;
}

// Answers 0 for a kind outside 1 to kRecordKindCount, so a caller sees a table without room and no
// array entry is touched.
int TableLegacyCountOfKind(int kind) {
    return SymbolTableKindValid(kind) ? kLegacyCounts[kind - 1] : 0;
}

// ---- View block --------------------------------------------------------------------------------------

namespace {
ViewBlockInitHook g_viewBlockInitHook = nullptr;
}  // namespace

// Puts in the new hook and hands back the one it replaces, so that a caller can restore it later.
// Null brings back the built-in defaults. The hook is shared by the whole program and affects
// views made from then on, since ViewTableRecordImpl's constructor runs ViewBlockInit.
ViewBlockInitHook ViewBlockInitHookSet(ViewBlockInitHook hook) {
    const ViewBlockInitHook old = g_viewBlockInitHook;
    g_viewBlockInitHook = hook;
    return old;
}

// With a hook set, the hook alone fills the block and none of the values below are written, so it
// has to set every field. Without one the view is a 1 by 1 window centred on the origin, looking
// along the z axis, with no twist, clipping or perspective.
void ViewBlockInit(ViewBlock* block) {
    if (g_viewBlockInitHook) {
        g_viewBlockInitHook(block);
        return;
    }
    block->height = 1.0;
    block->width = 1.0;
    block->centre = Point2{0.0, 0.0};
    block->target = Point3{0.0, 0.0, 0.0};
    block->direction = Vector3{0.0, 0.0, 1.0};
    block->twist = 0.0;
    block->lensLength = kViewDefaultLensLength;
    block->frontClip = 0.0;
    block->backClip = 0.0;
    block->perspective = 0;
    block->frontClipOn = 0;
    block->backClipOn = 0;
    block->frontClipNotAtEye = 0;
}

// The order of the reads is the record's layout and may not change. No step stops the sequence:
// the filer's status is asked once, at the end, so after a failure the block may hold a mix of
// read and earlier values.
int ViewBlockReadBinary(ViewBlock* block, FilerBase* filer) {
    filer->ReadDouble(&block->height);
    filer->ReadDouble(&block->width);
    filer->ReadPoint2(&block->centre);
    filer->ReadPoint3(&block->target);
    SymbolTableReadVector(filer, &block->direction);
    filer->ReadDouble(&block->twist);
    filer->ReadDouble(&block->lensLength);
    filer->ReadDouble(&block->frontClip);
    filer->ReadDouble(&block->backClip);
    SymbolTableReadFlag(filer, &block->perspective);
    SymbolTableReadFlag(filer, &block->frontClipOn);
    SymbolTableReadFlag(filer, &block->backClipOn);
    SymbolTableReadFlag(filer, &block->frontClipNotAtEye);
    return filer->Status();
}

// ---- SymbolTableImpl ---------------------------------------------------------------------------------

SymbolTableImpl::SymbolTableImpl(ApiObject* publicObject, int kind)
    : SymbolTableImplInterface(publicObject), kind_(kind) {
    // A constructor has no status to answer, so a name that cannot be copied ends in the fatal
    // report. ViewTableBaseImpl drops this name again as soon as the base is built.
    if (const int status = StringHolderSet(SymbolTableFixedName(kind), &name_); status != kStatusOk)
        SymbolTableFatal(__LINE__, status);
}

// Frees the list of ids and the table's name. The record objects are not touched, because the
// table refers to them by id.
SymbolTableImpl::~SymbolTableImpl() {
    IdArrayFree(&records_);
    StringHolderFree(&name_);
}

// Leaves the table without a fixed name. ReadGroupCodes takes a null name as a sign that there is
// nothing to compare.
void SymbolTableImpl::ClearName() {
    StringHolderFree(&name_);
}

ClassDescriptor* SymbolTableImpl::ClassDesc() const {
    return SymbolTableKindValid(kind_) ? kTableDescs[kind_ - 1]() : ApiSymbolTableClassDesc();
}

// Does nothing, not even an undo record, for a kind without special records. Otherwise a non-zero
// second picks slot 1 and 0 picks slot 0; owner, cached index and the database's own reference are
// left alone, unlike in SymbolTableSetAt.
void SymbolTableImpl::SetSpecialId(int second, ObjectId id) {
    if (!HasSpecialRecords()) return;
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    special_[second ? 1 : 0] = id;
}

int SymbolTableImpl::GetRecordId(const char* name, ObjectId* outId, int includeErased, int) {
    return TableFindRecord(name, outId, 0, includeErased);
}

// Works in two steps, name to id and id to open record. The out pointer is cleared first, so it is
// null when the name is not found. openErased serves both steps, the search as well as the open.
int SymbolTableImpl::GetRecord(const char* name, int mode, ApiTableRecord** outRecord, int openErased) {
    *outRecord = nullptr;
    ObjectId id = kNullObjectId;
    if (const int status = TableFindRecord(name, &id, 0, openErased); status != kStatusOk) return status;
    return ObjectOpenAsTableRecord(outRecord, id, mode, openErased);
}

int SymbolTableImpl::SymbolTableGetAtText(const TextString* name, int mode, ApiTableRecord** outRecord,
                                          int openErased) {
    *outRecord = nullptr;
    // A missing text object, or one without characters, is answered as out of memory and not as an
    // invalid name. SymbolTableGetIdAtText follows the same rule.
    if (!name || !name->Text()) return kStatusOutOfMemory;
    return GetRecord(name->Text(), mode, outRecord, openErased);
}

int SymbolTableImpl::SymbolTableGetIdAtText(const TextString* name, ObjectId* outId, int openErased) {
    if (!name || !name->Text()) return kStatusOutOfMemory;
    return GetRecordId(name->Text(), outId, openErased, 0);
}

// Asks for live records only. Every failure of the search counts as no, so an answer of 0 does not
// tell an absent name from one that could not be looked up.
int SymbolTableImpl::Has(const char* name) {
    ObjectId id = kNullObjectId;
    return TableFindRecord(name, &id, 0, 0) == kStatusOk ? 1 : 0;
}

int SymbolTableImpl::Add(ApiTableRecord* record) {
    ObjectId id = kNullObjectId;
    return SymbolTableAdd(record, &id);
}

int SymbolTableImpl::AddWithId(ObjectId* outId, ApiTableRecord* record) {
    return SymbolTableAdd(record, outId);
}

int SymbolTableImpl::RecordKind() {
    return kind_;
}

// The public iterator passed in is not used. The new implementation object belongs to the caller;
// on failure the answer is null and the reason is in *outStatus.
TableIteratorImpl* SymbolTableImpl::NewIterator(int* outStatus, ApiTableIterator*, int fromStart,
                                                int skipErased) {
    return TableNewIteratorImpl(outStatus, fromStart, skipErased);
}

// Slot 0 and slot 1 stand for model space and paper space in the block table, and for by-block and
// by-layer in the linetype table. Other kinds get kTablePositionDone, which names no record.
int SymbolTableImpl::SpecialPosition(int which) const {
    if (kind_ == kRecordKindBlock) return which ? kBlockPositionPaperSpace : kBlockPositionModelSpace;
    if (kind_ == kRecordKindLinetype) return which ? kLinetypePositionByLayer : kLinetypePositionByBlock;
    return kTablePositionDone;
}

int SymbolTableImpl::SpecialSlotOf(int position) const {
    // This test has to come first. For a kind without special records SpecialPosition answers
    // kTablePositionDone, so a finished position would otherwise match slot 0.
    if (!HasSpecialRecords()) return -1;
    if (position == SpecialPosition(0)) return 0;
    if (position == SpecialPosition(1)) return 1;
    return -1;
}

// Special positions are tried before the range check, because they lie outside the list. The
// answer can be kStatusOk with a null id, for an empty special slot or a hole in the list, so
// callers have to look at the id too.
int SymbolTableImpl::SymbolTableIdAtPosition(int position, ObjectId* outId) const {
    DbObjectAssertOpen(this);
    if (const int slot = SpecialSlotOf(position); slot >= 0) {
        *outId = special_[slot];
        return kStatusOk;
    }
    if (position < 0 || position >= records_.count) return kStatusIndexOutOfRange;
    *outId = records_.ids[position];
    return kStatusOk;
}

// Counts positions and not live records: holes, erased records and both special slots are
// included, even when a slot is still empty. A linetype table with 3 listed records answers 5.
int SymbolTableImpl::SymbolTableCount() const {
    DbObjectAssertOpen(this);
    return HasSpecialRecords() ? records_.count + 2 : records_.count;
}

SymbolTableIteratorImpl* SymbolTableImpl::TableNewIteratorImpl(int* outStatus, int fromStart,
                                                               int skipErased) {
    *outStatus = kStatusOk;
    auto* table = static_cast<ApiSymbolTable*>(PublicObject());
    auto* iterator = new SymbolTableIteratorImpl(outStatus, table, fromStart, skipErased);
    if (!iterator) {
        *outStatus = kStatusOutOfMemory;
        return nullptr;
    }
    // The iterator's constructor reports through *outStatus. An iterator that failed to start is
    // deleted here, so the caller gets either a usable object or null, and has nothing to free
    // after a failure.
    if (*outStatus != kStatusOk) {
        delete iterator;
        return nullptr;
    }
    return iterator;
}

int SymbolTableImpl::SymbolTablePositionOf(ObjectId id, int* outPosition) const {
    DbObjectAssertOpen(this);
    *outPosition = -1;
    // Holes and empty special slots hold the null id, so without this test a search for null would
    // find one of them and answer its position.
    if (id == kNullObjectId) return kStatusIdNotInTable;
    for (int which = 0; which < 2 && HasSpecialRecords(); ++which) {
        if (id == special_[which]) {
            *outPosition = SpecialPosition(which);
            return kStatusOk;
        }
    }
    for (int i = 0; i < records_.count; ++i) {
        if (records_.ids[i] == id) {
            *outPosition = i;
            return kStatusOk;
        }
    }
    return kStatusIdNotInTable;
}

int SymbolTableImpl::SymbolTableLookup(const char* name, ObjectId* outId, int byImplementation,
                                       int includeErased) {
    DbObjectAssertOpen(this);
    // A table open for write is read through a reader's open byte for the look-up and written on afterwards:
    // the write open is kept (nothing is filed in between), so only the byte changes.
    const int wasWrite = OpenMode() == kOpenModeWrite;
    // While names are compared, a block record's GetName may go through TableRecordIndex, which
    // opens this same table for read. The lowered byte has to be put back below, so every path
    // after this line runs on to the end of the function and none returns early.
    if (wasWrite) SetOpenMode(1);
    int status = kStatusNameNotFound;
    char* key = nullptr;
    SymbolTableIteratorImpl* iterator = nullptr;
    if (!name) {
        status = kStatusInvalidName;
    } else if (StringHolderSet(name, &key) != kStatusOk) {
        status = kStatusOutOfMemory;
    } else {
        int made = kStatusOk;
        iterator = TableNewIteratorImpl(&made, 1, 1);
        if (!iterator) status = made;
    }
    if (iterator) {
        // The key and each record's name go through StrMapCodePage before strcmp compares them.
        // Both sides need the same mapping: changing one of them alone would make equal names
        // differ.
        StrMapCodePage(key);
        for (; !iterator->Done();) {
            ObjectId id = kNullObjectId;
            iterator->GetId(&id);
            ApiObject* object = nullptr;
            const int opened = ObjectOpen(&object, id, kOpenForRead, includeErased);
            // A record already open for write or undo still gives its name through the pointer
            // handed out. It was not opened by this call, which is why the close further down is
            // made only when opened is kStatusOk.
            if (opened != kStatusOk && opened != kStatusOpenForWrite && opened != kStatusOpenForUndo) {
                // A record that cannot be read (a damaged drawing) bears no name: the ones after it are
                // still looked at.
                if (iterator->Step(1, 1) != kStatusOk) break;
                continue;
            }
            char* recordName = nullptr;
            int named = kStatusFailed;
            if (TableRecordImpl* record = TableRecordImplOf(object)) {
                // byImplementation asks the implementation object directly; otherwise the name
                // comes through the public record's function. Either way recordName is a copy that
                // this loop frees.
                named = byImplementation
                            ? record->GetName(&recordName)
                            : ApiTableRecordGetName(static_cast<ApiTableRecord*>(object), &recordName);
            }
            const bool skip = !includeErased && SymbolTableIdErased(id);
            bool equal = false;
            if (named == kStatusOk && !skip) {
                StrMapCodePage(recordName);
                equal = std::strcmp(recordName ? recordName : "", key) == 0;
            }
            // The copy is freed and the record closed before the result is acted on, so that
            // leaving the loop on a match keeps neither of them.
            StringHolderFree(&recordName);
            if (opened == kStatusOk) {
                if (const int closed = ObjectClose(object); closed != kStatusOk)
                    SymbolTableFatal(__LINE__, closed);
            }
            if (equal) {
                *outId = id;
                status = kStatusOk;
                break;
            }
            if (iterator->Step(1, 1) != kStatusOk) break;
        }
        delete iterator;
    }
    StringHolderFree(&key);
    if (wasWrite) SetOpenMode(kOpenModeWrite);
    return status;
}

int SymbolTableImpl::SymbolTableAppend(ObjectId* outId, ApiTableRecord* record, int checkDuplicate,
                                       int mustHaveId) {
    *outId = kNullObjectId;
    // 1. The table's modification comes first.
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (!record) return kStatusNullArgument;
    // 2. Duplicate names.
    if (checkDuplicate && records_.count > 0) {
        char* name = nullptr;
        const int named = ApiTableRecordGetName(record, &name);
        if (named != kStatusOk) return named;
        int found = kStatusNameNotFound;
        if (name && name[0] != '\0') {
            ObjectId existing = kNullObjectId;
            found = TableFindRecord(name, &existing, 0, 0);
        }
        StringHolderFree(&name);
        if (found == kStatusOk) return kStatusDuplicateRecordName;
    }
    // 3. Room for the id.
    if (const int status = IdArrayGrow(&records_); status != kStatusOk) return status;
    // 4. The table's database.
    ApiDatabase* database = Database();
    if (!database) return kStatusNoHandle;
    // 5. The record's id.
    ObjectId id = kNullObjectId;
    DbObjectGetId(record, &id);
    // A record without an id is added to the database now, unless the caller insists on
    // mustHaveId. A record that has one keeps it and is just entered in this table's list.
    if (id == kNullObjectId) {
        if (mustHaveId) return kStatusNullId;
        if (const int status = ApiDatabaseAddNonEntity(database, &id, record); status != kStatusOk)
            return status;
    }
    // 6. Owner, index, and the id appended.
    DbObjectImpl* recordImpl = ObjectImpl(record);
    const ObjectId tableId = ObjectIdFromNode(Node());
    if (recordImpl) recordImpl->SetOwnerId(tableId);
    if (TableRecordImpl* tableRecord = TableRecordImplOf(record)) {
        // The count before the increment is the new record's position: with 4 records listed, the
        // next one gets index 4 and its id goes to ids[4]. SetIndex records the change for undo,
        // unlike the CacheIndex calls elsewhere.
        tableRecord->SetIndex(static_cast<std::int16_t>(records_.count));
        // A layer added without a linetype draws with the drawing's continuous one (a layer always
        // names a linetype; a new drawing's first layer is added before the linetypes exist).
        if (kind_ == kRecordKindLayer && tableRecord->Kind() == kRecordKindLayer) {
            auto* layer = static_cast<LayerRecordImpl*>(tableRecord);
            if (layer->linetypeId == kNullObjectId)
                layer->linetypeId = DatabaseSpecialLinetypeId(database, kSpecialLinetypeContinuous);
        }
    }
    // Written last, after every step that can fail, so a refused record does not take up a
    // position.
    records_.ids[records_.count++] = id;
    *outId = id;
    return kStatusOk;
}

// Chooses how strictly the name is checked before SymbolTableAppend does the work. Viewport
// records and blocks whose name starts with '*' skip the duplicate search, linetypes may not take
// the two reserved names, and the rest are searched for. The out id is null on refusal.
int SymbolTableImpl::SymbolTableAdd(ApiTableRecord* record, ObjectId* outId) {
    *outId = kNullObjectId;
    if (!record) return kStatusNullArgument;
    if (kind_ == kRecordKindViewport) {
        // Several viewport configurations may carry one name (the active configuration's viewports).
        return SymbolTableAppend(outId, record, 0, 0);
    }
    if (kind_ == kRecordKindBlock || kind_ == kRecordKindLinetype) {
        char* name = nullptr;
        if (const int named = ApiTableRecordGetName(record, &name); named != kStatusOk) return named;
        // Three outcomes share this variable: -1 appends without a duplicate search, 0 goes on to
        // the checked append, and 1 is a reserved linetype name. A block named "*U" gives -1, one
        // named "DOOR" gives 0.
        int refused = 0;
        if (kind_ == kRecordKindBlock) {
            // Anonymous block names are generated from the position: they are never looked up.
            refused = name && name[0] == '*' ? -1 : 0;
        } else {
            StrMapCodePage(name);
            refused = name && (std::strcmp(name, kLinetypeByLayerName) == 0 ||
                               std::strcmp(name, kLinetypeByBlockName) == 0);
        }
        StringHolderFree(&name);
        if (refused > 0) {
            // The table's modification is recorded although nothing is added, matching
            // SymbolTableAppend, which also records it before it refuses a duplicate.
            DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
            return kStatusDuplicateRecordName;
        }
        if (refused < 0) return SymbolTableAppend(outId, record, 0, 0);
    }
    return SymbolTableAppend(outId, record, 1, 0);
}

// Puts a record at a chosen place: a special slot, an existing position, or the end of the list. A
// special record goes outside the list and is also made known to the database; a position equal to
// the count becomes an append, and a lower one has its id replaced. The change is recorded before
// any argument is checked, so a refused call has still marked the table as modified.
int SymbolTableImpl::SymbolTableSetAt(int position, ObjectId* outId, ApiTableRecord* record, int checkName) {
    *outId = kNullObjectId;
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    if (!record) return kStatusNullArgument;
    ApiDatabase* database = Database();
    const ObjectId tableId = ObjectIdFromNode(Node());
    DbObjectImpl* recordImpl = ObjectImpl(record);
    TableRecordImpl* tableRecord = TableRecordImplOf(record);

    if (const int slot = SpecialSlotOf(position); slot >= 0) {
        if (!database) return kStatusNoHandle;
        ObjectId id = kNullObjectId;
        DbObjectGetId(record, &id);
        if (id == kNullObjectId) {
            if (const int status = ApiDatabaseAddNonEntity(database, &id, record); status != kStatusOk)
                return status;
        }
        special_[slot] = id;
        // Legacy indexes of this kind may have been cached for the id that stood here before, so
        // they are dropped once the slot changes.
        LegacyIndexCacheResetKind(kind_);
        DatabaseImpl* db = DatabaseImplOf(database);
        int status = kStatusOk;
        if (kind_ == kRecordKindBlock) {
            if (db) db->SetSpaceBlockRecordId(slot ? kSpaceBlockRecordSecond : kSpaceBlockRecordFirst, id);
        } else if (db) {
            status = DatabaseSetStandardLinetype(
                db,
                position == kLinetypePositionByLayer ? kStandardLinetypeByLayer : kStandardLinetypeByBlock,
                id);
        }
        if (tableRecord) tableRecord->CacheIndex(static_cast<std::int16_t>(position));
        if (status != kStatusOk) return status;
        if (recordImpl) recordImpl->SetOwnerId(tableId);
        *outId = id;
        return kStatusOk;
    }

    // The count itself is allowed and means append. With 3 records, positions 0 to 2 replace and 3
    // appends, while 4 is refused because it would leave a gap.
    if (position < 0 || position > records_.count) return kStatusIndexOutOfRange;
    if (checkName && records_.count > 0) {
        char* name = nullptr;
        if (const int named = ApiTableRecordGetName(record, &name); named != kStatusOk) return named;
        int clash = 0;
        if (name && name[0] != '\0') {
            ObjectId found = kNullObjectId;
            ObjectId own = kNullObjectId;
            DbObjectGetId(record, &own);
            // Finding the record itself is no clash, so a record already in the table can be set
            // again under its own name. A record that is not yet in the database has a null id,
            // and then a match with a listed record counts as a clash.
            clash = SymbolTableLookup(name, &found, 0, 0) == kStatusOk && found != own;
        }
        StringHolderFree(&name);
        if (clash) return kStatusDuplicateRecordName;
    }
    int status = kStatusOk;
    if (position == records_.count) {
        // The duplicate flag is 0 because the name has already been checked above when the caller
        // asked for it. Append also sets the owner and the index, so this branch has nothing more
        // to do.
        status = SymbolTableAppend(outId, record, 0, 0);
    } else {
        if (!database) return kStatusNoHandle;
        ObjectId id = kNullObjectId;
        DbObjectGetId(record, &id);
        if (id == kNullObjectId) {
            if (const int added = ApiDatabaseAddNonEntity(database, &id, record); added != kStatusOk)
                return added;
        }
        if (recordImpl) recordImpl->SetOwnerId(tableId);
        if (tableRecord) tableRecord->CacheIndex(static_cast<std::int16_t>(position));
        records_.ids[position] = id;
        LegacyIndexCacheResetKind(kind_);
        *outId = id;
    }
    // The record at this one list position is also the database's standard continuous linetype, so
    // the two references are set together. DatabaseSetStandardLinetype refuses when another id is
    // already held, and that status becomes the answer.
    if (status == kStatusOk && kind_ == kRecordKindLinetype && position == kLinetypePositionContinuous) {
        if (DatabaseImpl* db = DatabaseImplOf(database))
            status = DatabaseSetStandardLinetype(db, kStandardLinetypeContinuous, *outId);
    }
    return status;
}

namespace symbol_table_detail {

// 1 when the id opens as a table record of another kind than kind.
int RecordOfOtherKind(ObjectId id, int kind) {
    ApiObject* object = nullptr;
    // Erased records are opened too, since their kind still counts. A record that does not open
    // answers 0, so it is not taken for one of another kind. An object that is no table record at
    // all also answers 0.
    if (ObjectOpen(&object, id, kOpenForRead, 1) != kStatusOk) return 0;
    const TableRecordImpl* record = TableRecordImplOf(object);
    const int other = record && record->Kind() != kind;
    ObjectClose(object);
    return other;
}

}  // namespace symbol_table_detail

// Goes through the list and has makeRecord supply a record where one is lacking, without moving a
// position. There are two cases: a hole gets a new record with a new database id, while a node
// that has a handle but no object gets the new record bound to it, so that references to the old
// id lead to it. The argument is passed on to makeRecord unchanged.
int SymbolTableImpl::SymbolTableFillHoles(void* argument, SymbolTableMakeRecord makeRecord) {
    if (!makeRecord) return kStatusNullArgument;
    ApiDatabase* database = Database();
    const ObjectId tableId = ObjectIdFromNode(Node());
    for (int position = 0; position < records_.count; ++position) {
        const ObjectId id = records_.ids[position];
        HandleNode* node = id == kNullObjectId ? nullptr : HandleNodeResolve(ObjectIdToNode(id));
        // Empty means that the node is marked resident yet its object word is 0: the id exists
        // with nothing behind it. A node that is not resident is no hole, since its object may
        // still be on file.
        const bool empty = node && (node->flags & kHandleNodeResident) && node->word0 == 0;
        // A record of another kind (a damaged drawing's list naming another table's record) is left to its
        // own table: its position gets a new record, as a hole does.
        const bool hole = id == kNullObjectId || (!empty && symbol_table_detail::RecordOfOtherKind(id, kind_));
        if (!hole && !empty) continue;
        ApiTableRecord* record = makeRecord(argument);
        // A null answer passes over this position and goes on with the next, so holes can remain
        // after an answer of kStatusOk.
        if (!record) continue;
        DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
        ObjectId newId = id;
        if (hole) {
            if (!database) {
                // Nothing else owns the record until the database has accepted it, so it is
                // deleted on both failure paths here.
                delete record;
                return kStatusNoHandle;
            }
            if (const int status = ApiDatabaseAddNonEntity(database, &newId, record); status != kStatusOk) {
                delete record;
                return status;
            }
            records_.ids[position] = newId;
        } else {
            // The node keeps its handle and id: the new record is bound to it.
            node->flags = static_cast<std::uint16_t>(node->flags | kHandleNodeResident);
            node->word0 = 0;
            if (DbObjectImpl* impl = ObjectImpl(record)) DbObjectAttach(impl, node);
        }
        if (DbObjectImpl* impl = ObjectImpl(record)) impl->SetOwnerId(tableId);
        if (TableRecordImpl* impl = TableRecordImplOf(record))
            impl->CacheIndex(static_cast<std::int16_t>(position));
        if (const int closed = ObjectClose(record); closed != kStatusOk) SymbolTableFatal(__LINE__, closed);
    }
    return kStatusOk;
}

namespace symbol_table_detail {

// Whether the record id's object is resident or can be brought in (from the file or the page file).
bool SymbolTableIdLoadable(ObjectId id) {
    HandleNode* node = ObjectIdToNode(id);
    if (!node) return false;
    // A resident object answers at once. Otherwise the object is really loaded, so asking has a
    // cost and leaves the object in memory when it succeeds.
    if (HandleNodeObject(node)) return true;
    ApiObject* object = nullptr;
    return ObjectLoad(node, &object) == kStatusOk && object != nullptr;
}

// Whether the id's node belongs to the database.
bool SymbolTableIdOfDatabase(ObjectId id, const ApiDatabase* database) {
    const HandleNode* node = ObjectIdToNode(id);
    // The node is resolved before its database is read, so a forwarded node is judged by the one
    // it leads to.
    return node && HandleNodeDatabase(HandleNodeResolve(node)) == database;
}

}  // namespace symbol_table_detail

// Drops entries that are null, belong to the given database or cannot be loaded. From the end of
// the list they are simply cut off; inside it a block table gets fillers. With database D and the
// list A, D1, C, D2, the cut leaves A, D1, C, and a block table then becomes A, filler, C.
int SymbolTableImpl::SymbolTableTrim(ApiDatabase* database) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    // Positions go or get fillers: cached conversions of this kind no longer hold.
    LegacyIndexCacheResetKind(kind_);
    while (records_.count > 0) {
        const ObjectId id = records_.ids[records_.count - 1];
        // The ownership test stands before the loading test, so an entry that is to go anyway is
        // not first brought into memory. The first entry from the end that passes all three tests
        // stops the cut, and the ones before it keep their positions.
        if (id != kNullObjectId && !SymbolTableIdOfDatabase(id, database) && SymbolTableIdLoadable(id)) break;
        --records_.count;
    }
    // Other kinds end here with their inner entries unchanged. Block names can be built from the
    // record's index, so for blocks an inner position has to stay occupied.
    if (kind_ != kRecordKindBlock) return kStatusOk;
    ApiDatabase* own = Database();
    if (!own) return records_.count > 0 ? kStatusNoHandle : kStatusOk;
    const ObjectId tableId = ObjectIdFromNode(Node());
    for (int position = 0; position < records_.count; ++position) {
        const ObjectId id = records_.ids[position];
        if (id != kNullObjectId && !SymbolTableIdOfDatabase(id, database) && SymbolTableIdLoadable(id))
            continue;
        // A filler: an erased anonymous block record keeps the position taken.
        auto* filler = new ApiBlockRecord();
        if (!filler) return kStatusOutOfMemory;
        TableRecordImpl* impl = TableRecordImplOf(filler);
        if (impl) impl->StoreName(kBlockFillerName);
        ObjectId fillerId = kNullObjectId;
        if (const int status = ApiDatabaseAddNonEntity(own, &fillerId, filler); status != kStatusOk) {
            delete filler;
            return status;
        }
        if (impl) {
            impl->SetOwnerId(tableId);
            impl->CacheIndex(static_cast<std::int16_t>(position));
        }
        records_.ids[position] = fillerId;
        // The filler is erased after its id is in the list, and then closed. Its node stays, so
        // the position remains taken while iterators that skip erased records pass over it.
        DbObjectErase(filler, 1);
        if (const int closed = ObjectClose(filler); closed != kStatusOk) SymbolTableFatal(__LINE__, closed);
    }
    return kStatusOk;
}

// Opens each live record for write and lets it finish its references after loading. The first
// failure ends the walk and is the answer; the record it happened on is closed first. Records
// handled before it keep their results.
int SymbolTableImpl::SymbolTableResolveAll() {
    int made = kStatusOk;
    SymbolTableIteratorImpl* iterator = TableNewIteratorImpl(&made, 1, 1);
    if (!iterator) return made;
    int status = kStatusOk;
    while (status == kStatusOk && !iterator->Done()) {
        ObjectId id = kNullObjectId;
        iterator->GetId(&id);
        ApiTableRecord* record = nullptr;
        if (status = ObjectOpenAsTableRecord(&record, id, kOpenForWrite, 0); status != kStatusOk) break;
        TableRecordImpl* impl = TableRecordImplOf(record);
        status = impl ? impl->ResolveAfterLoad() : kStatusOk;
        if (const int closed = ObjectClose(record); closed != kStatusOk) SymbolTableFatal(__LINE__, closed);
        if (status == kStatusOk) status = iterator->Step(1, 1);
    }
    delete iterator;
    return status;
}

int SymbolTableImpl::TableLegacyCount() const {
    return TableLegacyCountOfKind(kind_);
}

int SymbolTableImpl::SymbolTableOpenRecordAt(int index, ApiTableRecord** outRecord, int mode,
                                             int openErased) {
    DbObjectAssertOpen(this);
    *outRecord = nullptr;
    ObjectId id = kNullObjectId;
    if (const int status = SymbolTableIdAtPosition(index, &id); status != kStatusOk) return status;
    return ObjectOpenAsTableRecord(outRecord, id, mode, openErased);
}

// The old id list is freed before the new one is read, so reading into a table that already has
// records replaces them. The two special ids come after the list, in slot order, as WriteBinary
// files them.
int SymbolTableImpl::ReadBinary(FilerBase* filer) {
    IdArrayFree(&records_);
    TableIdListReadBinary(this, &records_, filer);
    if (HasSpecialRecords()) {
        filer->ReadHardOwnerId(&special_[0]);
        filer->ReadHardOwnerId(&special_[1]);
    }
    return filer->Status();
}

namespace symbol_table_detail {

// Hands the references of a memory copy to a collecting filer (other filers of kind 1 keep none).
int SymbolTableGiveRefs(FilerBase* filer, RefList* list) {
    if (auto* collecting = KindCast<RefCollectingFiler>(filer))
        return RefCollectingMergeList(collecting, list);
    return kStatusOk;
}

// The references a memory copy of the viewport-configuration table brings along: the trailing run of
// records named as the active configuration, examined from the last position backwards. A record whose
// open answers 80 is passed over; another failure is recorded in the filer and answered.
int SymbolTableCollectActiveRun(const IdArray& records, RefList* list, FilerBase* filer) {
    bool inRun = false;
    // With the configuration names active, Plan, active, active, Side, the walk passes Side,
    // collects positions 3 and 2 and stops at Plan. Position 0 is not taken, although it bears the
    // active name. Null ids and erased records neither start nor end a run.
    for (int i = records.count - 1; i >= 0; --i) {
        const ObjectId id = records.ids[i];
        if (id == kNullObjectId) continue;
        ApiTableRecord* record = nullptr;
        int status = ObjectOpenAsTableRecord(&record, id, kOpenForRead, 0);
        if (status == kStatusErased) continue;
        char* name = nullptr;
        if (status == kStatusOk) {
            status = ApiTableRecordGetName(record, &name);
            if (const int closed = ObjectClose(record); closed != kStatusOk)
                SymbolTableFatal(__LINE__, closed);
        }
        if (status != kStatusOk) {
            StringHolderFree(&name);
            filer->SetStatus(status);
            return status;
        }
        StrMapCodePage(name);
        const bool active = name && std::strcmp(name, kViewportActiveName) == 0;
        StringHolderFree(&name);
        if (active) {
            inRun = true;
            if (const int appended = RefListAppend(list, id, kRefHardPointer); appended != kStatusOk) {
                filer->SetStatus(appended);
                return appended;
            }
        } else if (inRun) {
            break;
        }
    }
    return kStatusOk;
}

}  // namespace symbol_table_detail

int SymbolTableImpl::WriteBinary(FilerBase* filer) {
    DbObjectAssertOpen(this);
    // A memory copy has to bring its records along, so their ids are handed to the filer as hard
    // pointers before the table itself is written. Other kinds of filer skip this block and get
    // the record alone.
    if (filer->Kind() == kFilerKindMemory && records_.count > 0) {
        RefList list;
        int status = kStatusOk;
        if (kind_ == kRecordKindViewport) {
            status = SymbolTableCollectActiveRun(records_, &list, filer);
        } else {
            for (int i = 0; i < records_.count && status == kStatusOk; ++i) {
                if (records_.ids[i] != kNullObjectId)
                    status = RefListAppend(&list, records_.ids[i], kRefHardPointer);
            }
        }
        if (status == kStatusOk) status = SymbolTableGiveRefs(filer, &list);
        // The collected list is cleared on success and on failure alike, before the status is
        // looked at, so the early return does not leave its chunks behind.
        ChunkListClear(&list);
        if (status != kStatusOk) {
            filer->SetStatus(status);
            return status;
        }
    }
    if (DbObjectWriteHeader(this, filer) != kStatusOk) return filer->Status();
    // The list is written whole, null ids included, so that a position means the same record after
    // reading back. List entries are soft-owned while the two special ids are hard-owned; the
    // reading side has to keep these types and this order.
    filer->WriteInt32(records_.count);
    for (int i = 0; i < records_.count; ++i) filer->WriteSoftOwnerId(records_.ids[i]);
    if (HasSpecialRecords()) {
        filer->WriteHardOwnerId(special_[0]);
        filer->WriteHardOwnerId(special_[1]);
    }
    return filer->Status();
}

int SymbolTableImpl::WriteGroupCodes(FilerStub* filer) {
    DbObjectAssertOpen(this);
    if (const int status = DbObjectWriteHeaderCodes(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kSymbolTableSubclassMarker);
    // The table's group codes carry the number of listed positions, holes included and special
    // records left out. No record ids are filed here.
    filer->WriteGroupInt16(kTableCodeFlags, static_cast<std::int16_t>(records_.count));
    return filer->Status();
}

int SymbolTableImpl::ReadGroupCodes(FilerStub* filer) {
    if (const int status = DbObjectReadHeaderCodes(this, filer); status != kStatusOk) return status;
    if (!TableMoveToSection(filer, kSymbolTableSubclassMarker)) return filer->Status();
    bool compared = false;
    TypedValueNode item{};
    while (TableReadItem(filer, &item)) {
        // Just the first name item is compared, and a table without a fixed name, such as the view
        // and viewport tables, skips the test. The loop still runs on after the comparison, so
        // that the remaining items of the section are consumed.
        if (item.item.code != kTableCodeName || compared || !name_) continue;
        compared = true;
        const char* read = item.item.value.text ? item.item.value.text : "";
        if (std::strcmp(read, name_) != 0) {
            char text[kTableMessageSize];
            TableMessageText(kTableMsgTableNameMismatch, text);
            return filer->Report(kTableReportInvalidName, text, read, name_);
        }
    }
    return filer->Status();
}

// A standard linetype may be set once, or set again to the same id; replacing it by another is
// refused. Putting in a different one takes two calls, the first with the null id to empty the
// place.
int DatabaseSetStandardLinetype(DatabaseImpl* db, int index, ObjectId id) {
    if (index < 0 || index >= kSpecialLinetypeCount) return kStatusIndexOutOfRange;
    const ObjectId held = db->SpecialLinetypeId(index);
    if (held != kNullObjectId && id != kNullObjectId && held != id) return kStatusBadArgument;
    db->SetSpecialLinetypeId(index, id);
    return kStatusOk;
}

// The base constructor has just stored the fixed name for the kind, and it is removed here.
// ReadGroupCodes then accepts whatever name such a table carries.
ViewTableBaseImpl::ViewTableBaseImpl(ApiObject* publicObject, int kind)
    : SymbolTableImpl(publicObject, kind) {
    ClearName();
}

// Turns a public table into its implementation, or null. The class test makes the first cast
// valid; the kind test then keeps out objects that share the interface but report no real table
// kind. Callers in this file test the result before using it.
SymbolTableImpl* SymbolTableImplOf(const ApiObject* table) {
    DbObjectImpl* impl = ObjectImpl(table);
    if (!impl || !IsKindOf(impl->ClassDesc(), ApiSymbolTableClassDesc())) return nullptr;
    auto* candidate = static_cast<SymbolTableImplInterface*>(impl);
    if (!SymbolTableKindValid(candidate->RecordKind())) return nullptr;
    return static_cast<SymbolTableImpl*>(candidate);
}

// The size asked for has to match the class constructed below, so the two kind tests must stay the
// same. Storage is obtained before construction, so a lack of memory answers null and no
// constructor runs.
SymbolTableImpl* SymbolTableImplCreate(ApiObject* publicObject, int kind) {
    if (!SymbolTableKindValid(kind)) return nullptr;
    void* storage =
        MemAllocTracked(kind == kRecordKindView || kind == kRecordKindViewport ? sizeof(ViewTableBaseImpl)
                                                                               : sizeof(SymbolTableImpl));
    if (!storage) return nullptr;
    if (kind == kRecordKindView || kind == kRecordKindViewport)
        return ::new (storage) ViewTableBaseImpl(publicObject, kind);
    return ::new (storage) SymbolTableImpl(publicObject, kind);
}

int BlockTableRecordIdAt(const SymbolTableImpl* table, int index, ObjectId* outId) {
    return table->SymbolTableRecordIdAt(index, outId);
}

int SymbolTableReindex(SymbolTableImpl* table) {
    ApiDatabase* current = CurrentDatabaseWrapper();
    // Indexes are refreshed just for a table of the current database; for others the loop is
    // skipped and the answer is still kStatusOk. Erased records are opened as well, so they too
    // learn their position.
    if (current && table->Database() == current) {
        const IdArray& records = table->Records();
        for (int i = 0; i < records.count; ++i) {
            const HandleNode* node = ObjectIdToNode(records.ids[i]);
            if (!node || (node->flags & kHandleNodeForwarded)) continue;
            ApiTableRecord* record = nullptr;
            if (ObjectOpenAsTableRecord(&record, records.ids[i], kOpenForRead, 1) != kStatusOk) continue;
            // The record is open for read here, so its position is put in with CacheIndex.
            // SetIndex would announce a write first.
            if (TableRecordImpl* impl = TableRecordImplOf(record))
                impl->CacheIndex(static_cast<std::int16_t>(i));
            ObjectClose(record);
        }
    }
    if (table->IsWriteOpen()) LegacyIndexCacheResetKind(table->Kind());
    return kStatusOk;
}

// ---- SymbolTableIteratorImpl -------------------------------------------------------------------------

SymbolTableIteratorImpl::SymbolTableIteratorImpl(int* outStatus, ApiSymbolTable* table, int fromStart,
                                                 int skipErased)
    : table_(table) {
    if (!table) {
        status_ = kStatusNullArgument;
    } else {
        status_ = Start(fromStart, skipErased);
    }
    *outStatus = status_;
}

SymbolTableIteratorImpl::~SymbolTableIteratorImpl() = default;

int SymbolTableIteratorImpl::Start(int fromStart, int skipErased) {
    SymbolTableImpl* table = SymbolTableImplOf(table_);
    if (!table) return kStatusNullArgument;
    const int count = table->Records().count;
    // Forward, a linetype table with 3 records gives by-block, by-layer, 0, 1, 2. Backward it
    // gives 2, 1, 0, by-layer, by-block. When the list is empty, a backward walk starts at the
    // second special record.
    if (fromStart) {
        position_ =
            table->HasSpecialRecords() ? table->SpecialPosition(0) : (count > 0 ? 0 : kTablePositionDone);
    } else {
        position_ = count > 0                    ? count - 1
                    : table->HasSpecialRecords() ? table->SpecialPosition(1)
                                                 : kTablePositionDone;
    }
    // The starting position may hold a null id or an erased record, so it is settled in the same
    // direction before anyone asks for it.
    return Settle(fromStart, skipErased);
}

int SymbolTableIteratorImpl::Done() {
    return position_ == kTablePositionDone ? 1 : 0;
}

int SymbolTableIteratorImpl::GetId(ObjectId* outId) {
    if (position_ == kTablePositionDone) return kStatusIteratorDone;
    SymbolTableImpl* table = SymbolTableImplOf(table_);
    if (!table) return kStatusNullArgument;
    return table->TableRecordAt(position_, outId);
}

int SymbolTableIteratorImpl::GetRecord(int mode, ApiTableRecord** outRecord, int openErased) {
    *outRecord = nullptr;
    ObjectId id = kNullObjectId;
    if (const int status = GetId(&id); status != kStatusOk) return status;
    ApiObject* object = nullptr;
    const int status = ObjectOpen(&object, id, mode, openErased);
    if (status == kStatusOk) {
        // The open call accepts any object, so an id that leads to something other than a table
        // record is closed again and answered as the wrong class.
        if (!TableRecordImplOf(object)) {
            if (const int closed = ObjectClose(object); closed != kStatusOk)
                SymbolTableFatal(__LINE__, closed);
            return kStatusWrongClass;
        }
        *outRecord = static_cast<ApiTableRecord*>(object);
        return kStatusOk;
    }
    if ((status == kStatusOpenForWrite || status == kStatusOpenForUndo) && object) {
        // Open elsewhere: handed out all the same, with the status (the caller must not close it).
        *outRecord = static_cast<ApiTableRecord*>(object);
    }
    return status;
}

// Moves one position and does not look at what stands there; Settle does that. The count is read
// afresh on each move, so records appended during a forward walk are still reached as long as the
// walk has not ended.
void SymbolTableIteratorImpl::Advance(int forward) {
    SymbolTableImpl* table = SymbolTableImplOf(table_);
    const int count = table ? table->Records().count : 0;
    if (position_ == kTablePositionDone || !table) return;
    // Special records come first going forward (slot 0, slot 1, then the list) and last going back.
    const int slot = table->SpecialSlotOf(position_);
    const int specials = table->HasSpecialRecords();
    if (forward) {
        if (slot == 0) {
            position_ = table->SpecialPosition(1);
        } else if (slot == 1) {
            position_ = count > 0 ? 0 : kTablePositionDone;
        } else {
            position_ = position_ + 1 < count ? position_ + 1 : kTablePositionDone;
        }
    } else {
        if (slot == 1) {
            position_ = table->SpecialPosition(0);
        } else if (slot == 0) {
            position_ = kTablePositionDone;
        } else if (position_ > 0) {
            position_ = position_ - 1;
        } else {
            position_ = specials ? table->SpecialPosition(1) : kTablePositionDone;
        }
    }
}

// Moves on from the present position until it stands on something to hand out, or on the end.
// Start and Step both finish here, so between calls the position is usable or done. Running off
// the end answers kStatusOk; callers learn of it from Done.
int SymbolTableIteratorImpl::Settle(int forward, int skipErased) {
    SymbolTableImpl* table = SymbolTableImplOf(table_);
    if (!table) return kStatusNullArgument;
    while (position_ != kTablePositionDone) {
        ObjectId id = kNullObjectId;
        if (const int status = table->TableRecordAt(position_, &id); status != kStatusOk) return status;
        if (id == kNullObjectId) {
            // A table without special records: nothing stands at -3 and -2.
            Advance(forward);
            continue;
        }
        // Special records are handed out without being opened, whatever their erased state. The
        // same goes for each non-null id when the caller did not ask to skip erased ones.
        if (!skipErased || table->SpecialSlotOf(position_) >= 0) return kStatusOk;
        ApiObject* object = nullptr;
        // Opened with erased records allowed, so that the erased state can be asked of the object.
        // Without that an erased record would look the same as a damaged one.
        const int opened = ObjectOpen(&object, id, kOpenForRead, 1);
        if (opened == kStatusOk) {
            const int erased = DbObjectIsErased(object);
            if (const int closed = ObjectClose(object); closed != kStatusOk) return closed;
            if (!erased) return kStatusOk;
        } else if (opened == kStatusOpenForWrite || opened == kStatusOpenForUndo) {
            // Open elsewhere: its node tells whether it is erased.
            if (!SymbolTableIdErased(id)) return kStatusOk;
        }
        // An erased record, or one that cannot be read (a damaged drawing): no live record, stepped over.
        Advance(forward);
    }
    return kStatusOk;
}

// The step that passes the last record answers kStatusOk and leaves Done at 1; kStatusIteratorDone
// comes from a further step. A loop therefore has to test Done and not the status alone.
int SymbolTableIteratorImpl::Step(int forward, int skipErased) {
    if (position_ == kTablePositionDone) return kStatusIteratorDone;
    Advance(forward);
    status_ = Settle(forward, skipErased);
    return status_;
}

// ---- TableRecordImpl ---------------------------------------------------------------------------------

TableRecordImpl::TableRecordImpl(ApiObject* publicObject) : TableRecordImplInterface(publicObject) {}

TableRecordImpl::~TableRecordImpl() {
    StringHolderFree(&name_);
}

ClassDescriptor* TableRecordImpl::ClassDesc() const {
    const int kind = Kind();
    return SymbolTableKindValid(kind) ? kRecordDescs[kind - 1]() : ApiTableRecordClassDesc();
}

// Hands out a copy that the caller has to free, as the table's search does with StringHolderFree.
// A record without a name gives an empty text and not null.
int TableRecordImpl::GetName(char** outName) {
    DbObjectAssertOpen(this);
    *outName = nullptr;
    return StringHolderSet(name_ ? name_ : "", outName);
}

// The copy is made before the old name is freed. A failure thus keeps the old name, and the text
// passed in may be the record's own. No change is recorded here; that is left to the caller.
int TableRecordImpl::StoreName(const char* name) {
    char* copy = nullptr;
    if (const int status = StringHolderSet(name, &copy); status != kStatusOk) return status;
    StringHolderFree(&name_);
    name_ = copy;
    return kStatusOk;
}

// Records the change for undo and so needs the record open for write. CacheIndex is the call used
// in this file where the position is just being remembered.
void TableRecordImpl::SetIndex(std::int16_t index) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    index_ = index;
}

int TableRecordImpl::ReadBinary(FilerBase* filer) {
    return TableRecordReadBinary(this, filer);
}

TableRecordImpl* TableRecordImplOf(const ApiObject* record) {
    DbObjectImpl* impl = ObjectImpl(record);
    if (!impl || !IsKindOf(impl->ClassDesc(), ApiTableRecordClassDesc())) return nullptr;
    return static_cast<TableRecordImpl*>(static_cast<TableRecordImplInterface*>(impl));
}

// The kind picks the class, and each class answers that same kind from Kind(). A new record class
// needs a case here, as well as entries in the fixed arrays at the top.
TableRecordImpl* TableRecordImplCreate(ApiObject* publicObject, int kind) {
    switch (kind) {
        case kRecordKindBlock:
            return ImplNewTracked<BlockRecordImpl>(publicObject);
        case kRecordKindLayer:
            return ImplNewTracked<LayerRecordImpl>(publicObject);
        case kRecordKindTextStyle:
            return ImplNewTracked<TextStyleRecordImpl>(publicObject);
        case kRecordKindFourth:
            return ImplNewTracked<FourthRecordImpl>(publicObject);
        case kRecordKindLinetype:
            return ImplNewTracked<LinetypeRecordImpl>(publicObject);
        case kRecordKindView:
            return ImplNewTracked<ViewRecordImpl>(publicObject);
        case kRecordKindUcs:
            return ImplNewTracked<UcsRecordImpl>(publicObject);
        case kRecordKindViewport:
            return ImplNewTracked<ViewportRecordImpl>(publicObject);
        case kRecordKindAppId:
            return ImplNewTracked<AppIdRecordImpl>(publicObject);
        case kRecordKindDimStyle:
            return ImplNewTracked<DimStyleRecordImpl>(publicObject);
        case kRecordKindViewportNumber:
            return ImplNewTracked<ViewportNumberRecordImpl>(publicObject);
        default:
            return nullptr;
    }
}

int TableRecordKind(const TableRecordImpl* record) {
    DbObjectAssertOpen(record);
    return record->Kind();
}

// Answers the cached index when there is one; -1 means not known yet. Otherwise the owner table is
// opened for read and searched for this record's id, and a hit is cached so that later calls avoid
// the search. Without an owner, or when the table does not open, the answer is -1 and nothing is
// cached.
int TableRecordIndex(TableRecordImpl* record) {
    if (record->IndexField() != -1) return record->IndexField();
    const ObjectId owner = DbObjectGetOwnerId(record);
    if (owner == kNullObjectId) return -1;
    ApiSymbolTable* table = nullptr;
    if (ObjectOpenAsTable(&table, owner, kOpenForRead, 0) != kStatusOk) return -1;
    int index = -1;
    if (SymbolTableImpl* impl = SymbolTableImplOf(table)) {
        const ObjectId id = ObjectIdFromNode(record->Node());
        if (impl->TableIndexOfRecordId(id, &index) == kStatusOk)
            record->CacheIndex(static_cast<std::int16_t>(index));
    }
    if (const int closed = ObjectClose(table); closed != kStatusOk) SymbolTableFatal(__LINE__, closed);
    return index;
}

int TableRecordGetName(TableRecordImpl* record, char** outName) {
    return record->GetName(outName);
}

// Reads the part shared by the record kinds, in file order: header, name, flag, 16-bit value,
// flag, block id. The ReadBinary overrides here run it first and go on with their own fields only
// if it answers kStatusOk.
int TableRecordReadBinary(TableRecordImpl* record, FilerBase* filer) {
    if (DbObjectReadHeader(record, filer) != kStatusOk) return filer->Status();
    // The filer frees the old name when it reads the new one.
    filer->ReadString(&record->name_);
    SymbolTableReadFlag(filer, &record->referenced);
    std::int16_t value = static_cast<std::int16_t>(record->value);
    filer->ReadInt16(&value);
    record->value = value;  // sign-extended
    SymbolTableReadFlag(filer, &record->dependent);
    filer->ReadHardPointerId(&record->dependencyBlockId);
    return filer->Status();
}

// ---- Record classes ------------------------------------------------------------------------------

BlockRecordImpl::BlockRecordImpl(ApiObject* publicObject) : TableRecordImpl(publicObject) {}

BlockRecordImpl::~BlockRecordImpl() {
    StringHolderFree(&text);
}

int BlockRecordImpl::Kind() const {
    return kRecordKindBlock;
}

int BlockRecordImpl::GetName(char** outName) {
    DbObjectAssertOpen(this);
    *outName = nullptr;
    const char* name = NameField() ? NameField() : "";
    // The test for a name of just "*" is needed because strchr also finds the terminating zero, so
    // that name would otherwise count as special. Ordinary names, and '*' followed by a letter
    // outside the set, are copied as stored.
    if (name[0] != '*' || name[1] == '\0' || !std::strchr(kSpecialBlockNameLetters, name[1]))
        return StringHolderSet(name, outName);
    // A special name: the stored prefix followed by the record's index.
    const int index = TableRecordIndex(this);
    const std::size_t length = std::strlen(name);
    // Twelve extra bytes hold the longest index, 2147483647 with its 10 digits, and the
    // terminating zero.
    auto* text = static_cast<char*>(MemAlloc(length + 12));
    if (!text) return kStatusOutOfMemory;
    std::memcpy(text, name, length);
    char digits[12];
    int n = 0;
    // An index that is not known is shown as 0. The digits come out lowest first and are copied
    // back in reverse: index 12 fills digits with '2', '1' and appends "12". The do loop makes
    // sure that index 0 still gives one digit.
    unsigned value = index < 0 ? 0u : static_cast<unsigned>(index);
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::size_t at = length;
    while (n > 0) text[at++] = digits[--n];
    text[at] = '\0';
    *outName = text;
    return kStatusOk;
}

int BlockRecordImpl::ReadBinary(FilerBase* filer) {
    if (TableRecordReadBinary(this, filer) != kStatusOk) return filer->Status();
    for (std::int32_t& flag : flags) SymbolTableReadFlag(filer, &flag);
    SymbolTableReadStateId(filer, &beginId);
    // The flags have to be read before this point, because they decide whether the two entity ids
    // are in the record at all. With flags[2] or flags[3] set the ids are absent, except in an
    // undo snapshot, and are cleared so that no earlier values remain.
    if ((flags[2] == 0 && flags[3] == 0) || filer->Kind() == kFilerKindUndoSnapshot) {
        SymbolTableReadStateId(filer, &firstEntityId);
        SymbolTableReadStateId(filer, &lastEntityId);
    } else {
        firstEntityId = kNullObjectId;
        lastEntityId = kNullObjectId;
    }
    SymbolTableReadStateId(filer, &endId);
    filer->ReadPoint3(&basePoint);
    filer->ReadString(&text);
    // This last word exists in the full-state form alone. Reading it from another kind of filer
    // would take data that belongs to whatever follows.
    if (filer->Kind() == kFilerKindFullState) filer->ReadInt32(&lastWord);
    return filer->Status();
}

LayerRecordImpl::LayerRecordImpl(ApiObject* publicObject) : TableRecordImpl(publicObject) {
    color.Set(7);
}

LayerRecordImpl::~LayerRecordImpl() {
    StringHolderFree(&linetypeName);
}

int LayerRecordImpl::Kind() const {
    return kRecordKindLayer;
}

int LayerRecordImpl::ReadBinary(FilerBase* filer) {
    if (TableRecordReadBinary(this, filer) != kStatusOk) return filer->Status();
    for (std::int32_t& flag : flags) SymbolTableReadFlag(filer, &flag);
    // The colour is read by a function of its own, so a failure among the flags is answered before
    // it starts.
    if (filer->Status() != kStatusOk) return filer->Status();
    if (const int status = ColorValueRead(&color, filer); status != kStatusOk) return status;
    filer->ReadHardPointerId(&linetypeId);
    return filer->Status();
}

TextStyleRecordImpl::TextStyleRecordImpl(ApiObject* publicObject) : TableRecordImpl(publicObject) {}

TextStyleRecordImpl::~TextStyleRecordImpl() {
    StringHolderFree(&fontFile);
    StringHolderFree(&bigFontFile);
}

int TextStyleRecordImpl::Kind() const {
    return kRecordKindTextStyle;
}

int TextStyleRecordImpl::ReadBinary(FilerBase* filer) {
    if (TableRecordReadBinary(this, filer) != kStatusOk) return filer->Status();
    for (std::int32_t& flag : flags) SymbolTableReadFlag(filer, &flag);
    filer->ReadDouble(&fixedHeight);
    filer->ReadDouble(&widthFactor);
    filer->ReadDouble(&obliqueAngle);
    std::uint8_t word = static_cast<std::uint8_t>(flagWord);
    // The value is filed as one byte but held wider. It is stored when the read succeeds; after a
    // failure the field keeps what it had, upper bits included.
    if (filer->ReadByte(&word) == kStatusOk) flagWord = word;
    filer->ReadDouble(&lastHeight);
    filer->ReadString(&fontFile);
    filer->ReadString(&bigFontFile);
    return filer->Status();
}

FourthRecordImpl::FourthRecordImpl(ApiObject* publicObject) : TableRecordImpl(publicObject) {}

FourthRecordImpl::~FourthRecordImpl() {
    StringHolderFree(&text);
}

int FourthRecordImpl::Kind() const {
    return kRecordKindFourth;
}

// Sets every field, since fresh dash storage comes from MemAlloc and no constructor runs on it.
// The dash is returned so that the call can be used in an expression.
LinetypeDash* LinetypeDashInit(LinetypeDash* dash) {
    dash->length = 0.0;
    dash->textStyleId = kNullObjectId;
    dash->shapeNumber = 0;
    dash->offset = Point2{0.0, 0.0};
    dash->scale = 0.0;
    dash->rotation = 0.0;
    dash->flags = 0;
    return dash;
}

LinetypeRecordImpl::LinetypeRecordImpl(ApiObject* publicObject) : TableRecordImpl(publicObject) {}

LinetypeRecordImpl::~LinetypeRecordImpl() {
    StringHolderFree(&description);
    MemFreeAndNull(&dashes);
}

int LinetypeRecordImpl::Kind() const {
    return kRecordKindLinetype;
}

int LinetypeRecordImpl::ReadBinary(FilerBase* filer) {
    return LinetypeRecordReadBinary(this, filer);
}

int LinetypeRecordReadBinary(LinetypeRecordImpl* record, FilerBase* filer) {
    if (TableRecordReadBinary(record, filer) != kStatusOk) return filer->Status();
    filer->ReadString(&record->description);
    filer->ReadDouble(&record->patternLength);
    filer->ReadByte(&record->alignment);
    std::uint8_t count = record->dashCount;
    filer->ReadByte(&count);
    // The count decides how much is allocated and how many dashes are read, so it is not used
    // before the filer has confirmed it.
    if (filer->Status() != kStatusOk) return filer->Status();
    // Storage is replaced only when the number of dashes differs. The new array is made before the
    // old one is freed, so a lack of memory leaves the record with its old dashes and matching
    // count. Going from 3 dashes to 0 frees the array and stores null.
    if (count != record->dashCount) {
        LinetypeDash* fresh = nullptr;
        if (count > 0) {
            fresh = static_cast<LinetypeDash*>(MemAlloc(sizeof(LinetypeDash) * count));
            if (!fresh) {
                filer->SetStatus(kStatusOutOfMemory);
                return kStatusOutOfMemory;
            }
            for (int i = 0; i < count; ++i) LinetypeDashInit(&fresh[i]);
        }
        MemFreeAndNull(&record->dashes);
        record->dashes = fresh;
        record->dashCount = count;
    }
    for (int i = 0; i < record->dashCount; ++i) {
        LinetypeDash& dash = record->dashes[i];
        filer->ReadDouble(&dash.length);
        filer->ReadHardPointerId(&dash.textStyleId);
        filer->ReadInt16(&dash.shapeNumber);
        filer->ReadPoint2(&dash.offset);
        filer->ReadDouble(&dash.scale);
        filer->ReadDouble(&dash.rotation);
        filer->ReadInt16(&dash.flags);
    }
    // The text area has a fixed size and is filed even for a linetype without dashes, so it is
    // read outside the loop.
    filer->ReadBytes(record->textArea, sizeof record->textArea);
    return filer->Status();
}

// The shared base of view and viewport records. Running ViewBlockInit here means that both start
// from the same defaults, or from whatever the hook supplies.
ViewTableRecordImpl::ViewTableRecordImpl(ApiObject* publicObject) : TableRecordImpl(publicObject) {
    ViewBlockInit(&view);
}

ViewRecordImpl::ViewRecordImpl(ApiObject* publicObject) : ViewTableRecordImpl(publicObject) {}

int ViewRecordImpl::Kind() const {
    return kRecordKindView;
}

UcsRecordImpl::UcsRecordImpl(ApiObject* publicObject) : TableRecordImpl(publicObject) {}

int UcsRecordImpl::Kind() const {
    return kRecordKindUcs;
}

ViewportRecordImpl::ViewportRecordImpl(ApiObject* publicObject) : ViewTableRecordImpl(publicObject) {
    points[0] = kViewportDefaultPoint;
    points[1] = kViewportDefaultSnapPoint;
    points[2] = kViewportDefaultPoint;
    points[3] = kViewportDefaultPoint;
    points[4] = kViewportDefaultSnapPoint;
}

int ViewportRecordImpl::Kind() const {
    return kRecordKindViewport;
}

// The order follows the file and not the members, which is why the points are read in three groups
// among the other values. Most words are filed as flags and come back as 0 or 1; wordsB[2] is a
// signed 16-bit number and needs its own temporary.
int ViewportRecordImpl::ReadBinary(FilerBase* filer) {
    if (TableRecordReadBinary(this, filer) != kStatusOk) return filer->Status();
    ViewBlockReadBinary(&view, filer);
    filer->ReadPoint2(&points[0]);
    filer->ReadPoint2(&points[1]);
    SymbolTableReadFlag(filer, &word);
    filer->ReadUInt16(&zoomPercent);
    SymbolTableReadFlag(filer, &flagsA[0]);
    SymbolTableReadFlag(filer, &flagsA[1]);
    SymbolTableReadFlag(filer, &wordsA[0]);
    SymbolTableReadFlag(filer, &wordsA[1]);
    filer->ReadPoint2(&points[2]);
    SymbolTableReadFlag(filer, &wordsB[0]);
    SymbolTableReadFlag(filer, &wordsB[1]);
    std::int16_t isometric = static_cast<std::int16_t>(wordsB[2]);
    filer->ReadInt16(&isometric);
    wordsB[2] = isometric;
    filer->ReadDouble(&real);
    filer->ReadPoint2(&points[3]);
    filer->ReadPoint2(&points[4]);
    return filer->Status();
}

AppIdRecordImpl::AppIdRecordImpl(ApiObject* publicObject) : TableRecordImpl(publicObject) {}

int AppIdRecordImpl::Kind() const {
    return kRecordKindAppId;
}

int AppIdRecordImpl::ReadBinary(FilerBase* filer) {
    if (TableRecordReadBinary(this, filer) != kStatusOk) return filer->Status();
    std::uint8_t byte = static_cast<std::uint8_t>(word);
    // One byte is filed, so values read from a binary record lie between 0 and 255. A failed read
    // leaves word unchanged.
    if (filer->ReadByte(&byte) == kStatusOk) word = byte;
    return filer->Status();
}

// The dimension variables are set up here and given back in the destructor with DimVarsRelease;
// the two calls belong together.
DimStyleRecordImpl::DimStyleRecordImpl(ApiObject* publicObject) : TableRecordImpl(publicObject) {
    DimVarsInit(&dimVars);
}

DimStyleRecordImpl::~DimStyleRecordImpl() {
    DimVarsRelease(&dimVars);
}

int DimStyleRecordImpl::Kind() const {
    return kRecordKindDimStyle;
}

int DimStyleRecordImpl::ReadBinary(FilerBase* filer) {
    if (TableRecordReadBinary(this, filer) != kStatusOk) return filer->Status();
    if (const int status = DimVarsReadBinary(&dimVars, filer); status != kStatusOk) return status;
    SymbolTableReadFlag(filer, &word);
    return filer->Status();
}

ViewportNumberRecordImpl::ViewportNumberRecordImpl(ApiObject* publicObject) : TableRecordImpl(publicObject) {}

int ViewportNumberRecordImpl::Kind() const {
    return kRecordKindViewportNumber;
}

// ---- Operations of the public records ------------------------------------------------------------

int BlockRecordImpl::BlockFlag(int bit) {
    DbObjectAssertOpen(this);
    switch (bit) {
        case 1:
            return flags[0] != 0 ? 1 : 0;
        case 2:
            return flags[1] != 0 ? 1 : 0;
        case 4:
            return flags[2] != 0 ? 1 : 0;
        default:
            return 0;
    }
}

// The point is copied out, and the return value is the caller's own pointer. Changing it does not
// move the block; that takes BlockSetOrigin, which records the change.
Point3* BlockRecordImpl::BlockGetOrigin(Point3* outPoint) {
    DbObjectAssertOpen(this);
    *outPoint = basePoint;
    return outPoint;
}

int BlockRecordImpl::BlockSetOrigin(const Point3& point) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    basePoint = point;
    return kStatusOk;
}

int BlockRecordImpl::BlockGetText(char** outText) {
    DbObjectAssertOpen(this);
    return StringHolderSet(text, outText);
}

int BlockRecordImpl::BlockSetText(const char* value) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    return StringHolderAssign(value, &text);
}

int LayerRecordImpl::SetLinetypeId(ObjectId id) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    // The reference is checked after the change has been recorded, so a refused id leaves the
    // layer's linetype as it was but the record counts as modified.
    if (const int status = TableRecordCheckReference(this, id); status != kStatusOk) return status;
    linetypeId = id;
    return kStatusOk;
}

int AppIdRecordImpl::AppIdQuery() {
    DbObjectAssertOpen(this);
    return word;
}

int AppIdRecordImpl::AppIdSetValue(std::uintptr_t value) {
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    // The argument is pointer-sized and is cut to 32 bits, so on a 64-bit platform its upper half
    // is lost.
    word = static_cast<std::int32_t>(value);
    return kStatusOk;
}

}  // namespace drafter
