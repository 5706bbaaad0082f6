// Loading a drawing: the recovering open, the post-load pass, the import checks (see drawing_load.h).
#include "drawingfile/drawing_load.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/core/class_map.h"
#include "database/core/color_value.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/filing/object_map.h"
#include "database/filing/object_map_format.h"
#include "database/filing/object_reader.h"
#include "database/tables/header_vars.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/file_trailer.h"
#include "drawingfile/new_drawing.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

namespace drawing_load_detail {

DrawingLoadServices g_loadServices;

void LoadMessage(int item, const char* text) {
    ConsolePrint("%s", MsgTextOr(kRecoveryMessageGroup, item, text));
}

long LoadTell(DrawingFileFiler* filer) {
    const std::int64_t p = filer->Tell();
    return p < 0 ? -1 : static_cast<long>(p);
}

// A failing close of an object the load opened for its own work is a fatal report.
void CloseOrDie(ApiObject* object) {
    if (const int status = ObjectClose(object); status != kStatusOk)
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
}

ApiTableRecord* MakeRecordOfKind(void* argument) {
    return ApiTableRecordNewOfKind(*static_cast<int*>(argument));
}

// The id of a record of a table by name (null when absent).
ObjectId RecordIdByName(ApiSymbolTable* table, const char* name) {
    ObjectId id = kNullObjectId;
    if (SymbolTableImplOf(table)->GetRecordId(name, &id, 0, 0) != kStatusOk) return kNullObjectId;
    return id;
}

// Adds a record to the table of the id (opened for write, closed again) → the record's id; *status.
ObjectId AddRecordTo(ObjectId tableId, ApiTableRecord* record, int* status) {
    ApiObject* table = nullptr;
    ObjectId id = kNullObjectId;
    *status = ObjectOpen(&table, tableId, kOpenForWrite, 0);
    if (*status == kStatusOk) {
        *status = SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0);
        CloseOrDie(table);
    }
    if (id == kNullObjectId) {
        delete record;
        return kNullObjectId;
    }
    CloseOrDie(record);
    return id;
}

// Adds a new record of the kind named name to the table of the id → its id; *status.
ObjectId AddNamedRecord(ObjectId tableId, int kind, const char* name, int* status) {
    ApiTableRecord* record = ApiTableRecordNewOfKind(kind);
    *status = TableRecordImplOf(record)->StoreName(name);
    if (*status != kStatusOk) {
        delete record;
        return kNullObjectId;
    }
    return AddRecordTo(tableId, record, status);
}

}  // namespace drawing_load_detail

using namespace drawing_load_detail;

DrawingLoadServices DrawingLoadServicesSet(const DrawingLoadServices& services) {
    const DrawingLoadServices previous = g_loadServices;
    g_loadServices = services;
    return previous;
}

// ---- Phase 1
// -----------------------------------------------------------------------------------------------

int DrawingReadFileHeader(DrawingLoadState* state) {
    DrawingFileFiler* file = state->filer;
    FileHeader scratch;
    file->SetStatus(kStatusOk);
    if (file->Seek(0, kSeekFromStart) != kStatusOk) return 0;
    if (DrawingFileHeaderRead(&scratch, file) != kStatusOk) {
        file->SetStatus(kStatusOk);
        return 0;
    }
    if (file->Seek(0, kSeekFromStart) != kStatusOk) return 0;
    const int passed = DrawingFileHeaderRead(state->fileHeader, file) == kStatusOk;
    file->SetStatus(kStatusOk);
    return passed ? 1 : 0;
}

void DrawingCheckTrailer(DrawingLoadState* state, int takeHeader) {
    state->soundness = kLoadFileDamaged;
    const long opening = state->sentinels[kDrawingSentinelTrailer].position;
    const long closing = state->sentinels[kDrawingSentinelTrailer + kDrawingSentinelCount].position;
    if (opening < 0 || closing < 0 || closing <= opening) return;
    const long count = closing - opening + static_cast<long>(kSectionSentinelSize);
    if (count < static_cast<long>(kTrailerFrameOverhead) || opening + count > state->fileSize) return;
    // The frame from the first byte of the opening sentinel to the last of the closing one.
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(count));
    DrawingFileFiler* file = state->filer;
    file->SetStatus(kStatusOk);
    if (file->Seek(opening, kSeekFromStart) != kStatusOk ||
        file->ReadBytes(frame.data(), frame.size()) != kStatusOk) {
        file->SetStatus(kStatusOk);
        return;
    }
    FileHeader scratch;
    std::uint32_t written = 0;
    TrailerHandles handles{};
    if (FileTrailerRead(frame.data(), frame.size(), &written, takeHeader ? state->fileHeader : &scratch,
                        &handles) != kStatusOk)
        return;
    state->baseOffset = opening - static_cast<long>(written);
    state->trailer = handles;
    state->soundness = kLoadFileSound;
}

int DrawingReadLocator(DrawingLoadState* state) {
    if (state->result != kStatusOk) return state->result;
    FileHeader* header = state->fileHeader;
    // Nothing is located yet.
    for (int i = 0; i < kFileSectionFixedCount; ++i) header->fixed[i].offset = kLoadNoOffset;
    // 1, 2.
    const int headerRead = DrawingReadFileHeader(state);
    DrawingScanSentinels(state, 0);
    if (!state->scanDone) return state->result = kLoadStatusCannotRead;
    // 3.
    DrawingCheckTrailer(state, headerRead ? 0 : 1);
    if (state->soundness == kLoadFileDamaged) {
        // 4. The header variables and the class records where their sentinels lie.
        const long vars = state->sentinels[kDrawingSentinelHeaderVars].position;
        const long classes = state->sentinels[kDrawingSentinelClassRecords].position;
        if (vars >= 0) header->fixed[kFileSectionHeaderVars].offset = static_cast<std::uint32_t>(vars);
        if (classes >= 0)
            header->fixed[kFileSectionClassRecords].offset = static_cast<std::uint32_t>(classes);
        return kStatusOk;
    }
    // 5. The callback part, and the fixed entries moved by the base offset.
    const long b = state->sentinels[kDrawingSentinelCallbackPart].position;
    const long c = state->sentinels[kDrawingSentinelCallbackPart + kDrawingSentinelCount].position;
    long callback = -1;
    if (b >= 0 && c >= 0 && c - b >= 21) {
        DrawingFileFiler* file = state->filer;
        std::int32_t length = 0;
        file->SetStatus(kStatusOk);
        if (file->Seek(b + static_cast<long>(kSectionSentinelSize), kSeekFromStart) == kStatusOk &&
            StreamFilerReadLong(file, &length) == kStatusOk && c - b == static_cast<long>(length) + 20)
            callback = b;
        file->SetStatus(kStatusOk);
    }
    header->callbackOffset = callback < 0 ? kLoadNoOffset : static_cast<std::uint32_t>(callback);
    for (int i = 0; i < kFileSectionFixedCount; ++i) {
        if (header->fixed[i].offset == kLoadNoOffset) continue;
        const long moved = static_cast<long>(header->fixed[i].offset) + state->baseOffset;
        header->fixed[i].offset =
            moved < 0 || moved >= state->fileSize ? kLoadNoOffset : static_cast<std::uint32_t>(moved);
    }
    return kStatusOk;
}

// ---- Phase 2
// -----------------------------------------------------------------------------------------------

int DrawingReadClasses(DrawingLoadState* state) {
    if (state->result != kStatusOk) return state->result;
    const std::uint32_t offset = state->fileHeader->fixed[kFileSectionClassRecords].offset;
    if (offset == kLoadNoOffset) return kStatusOk;
    DrawingFileFiler* file = state->filer;
    // The frame first (sentinels and CRC), then the records into a scratch map, then into the database's.
    ObjectReader frame;
    file->SetStatus(kStatusOk);
    int status = file->Seek(offset, kSeekFromStart);
    if (status == kStatusOk) status = SectionLoad(&frame, file, kClassRecordsSectionSentinel, 1, 1);
    const std::size_t length = static_cast<std::size_t>(frame.LengthBits() / 8);
    ClassMap* scratch = status == kStatusOk ? ClassMapInit() : nullptr;
    if (scratch) {
        ClassMapAddBuiltIns(scratch);
        status = file->Seek(offset + kSectionSentinelSize + 4, kSeekFromStart);
        if (status == kStatusOk) status = ClassRecordsReadBinary(scratch, file, length);
        ClassMapDestroy(scratch);
        if (status == kStatusOk) {
            status = file->Seek(offset + kSectionSentinelSize + 4, kSeekFromStart);
            if (status == kStatusOk) status = ClassRecordsReadBinary(state->classes, file, length);
        }
    }
    file->SetStatus(kStatusOk);
    return kStatusOk;
}

// ---- Phase 4
// -----------------------------------------------------------------------------------------------

int DrawingReadHeaderVars(DrawingLoadState* state, DatabaseImpl* db) {
    const std::uint32_t offset = state->fileHeader->fixed[kFileSectionHeaderVars].offset;
    if (offset == kLoadNoOffset) return 0;
    DrawingFileFiler* file = state->filer;
    file->SetStatus(kStatusOk);
    if (file->Seek(offset, kSeekFromStart) != kStatusOk) return 0;
    int passed = 0;
    {
        HeaderVars scratch(db);
        passed = HeaderVarsRead(&scratch, file) == kStatusOk;
    }
    file->SetStatus(kStatusOk);
    if (!passed || file->Seek(offset, kSeekFromStart) != kStatusOk) return 0;
    passed = HeaderVarsRead(state->headerVars, file) == kStatusOk;
    file->SetStatus(kStatusOk);
    return passed ? 1 : 0;
}

int DrawingAttachRoot(DrawingLoadState* state, DatabaseImpl* db, int index, int checkOnly) {
    if (index < 1 || index >= kLoadRootSlotCount) return kStatusBadArgument;
    // 1. The candidate must be the node of an object of the table's class read from the file.
    HandleNode* candidate = state->soundness == kLoadFileSound
                                ? HandleTableLookup(state->ids, state->trailer.handles[index])
                                : state->rootNodes[index];
    if (!candidate || candidate != state->rootNodes[index]) return kStatusOk;
    // 2. Loaded and open (for write: filling holes changes the table's list).
    HandleNode* node = HandleNodeResolve(candidate);
    ApiObject* loaded = nullptr;
    if (ObjectLoad(node, &loaded) != kStatusOk || !loaded) return kStatusOk;
    const ObjectId id = ObjectIdFromNode(node);
    ApiObject* object = nullptr;
    if (const int status = ObjectOpen(&object, id, kOpenForWrite, 0); status != kStatusOk) return status;
    SymbolTableImpl* table = SymbolTableImplOf(object);
    if (!table) {
        CloseOrDie(object);
        return kStatusOk;
    }
    // 3. The holes, with new records of the table's kind.
    int kind = table->Kind();
    int status = table->SymbolTableFillHoles(&kind, &MakeRecordOfKind);
    // 4.
    if (checkOnly || index > 10 || status != kStatusOk) {
        CloseOrDie(object);
        return status;
    }
    // 5. The table into its header variable, with its required records.
    const int tableKind = TrailerHandleTableKind(index);
    db->SetTableId(tableKind, id);
    auto* symbols = static_cast<ApiSymbolTable*>(object);
    HeaderVars* vars = db->HeaderVariables();
    switch (tableKind) {
        case kRecordKindBlock: {
            const char* names[2] = {kBlockModelSpaceName, kBlockPaperSpaceName};
            const int positions[2] = {kBlockPositionModelSpace, kBlockPositionPaperSpace};
            const int which[2] = {kSpaceBlockRecordFirst, kSpaceBlockRecordSecond};
            for (int i = 0; i < 2 && status == kStatusOk; ++i) {
                ObjectId record = RecordIdByName(symbols, names[i]);
                if (record == kNullObjectId) {
                    CloseOrDie(object);
                    object = nullptr;
                    status = BlockTableAddSpaceRecord(db, positions[i]);
                    if (status == kStatusOk) status = ObjectOpen(&object, id, kOpenForWrite, 0);
                    if (status != kStatusOk) return status;
                    symbols = static_cast<ApiSymbolTable*>(object);
                    record = RecordIdByName(symbols, names[i]);
                }
                db->SetSpaceBlockRecordId(which[i], record);
            }
            break;
        }
        case kRecordKindLayer:
        case kRecordKindTextStyle: {
            const bool layer = tableKind == kRecordKindLayer;
            const char* name = layer ? kLayerBaseName : kDefaultTextStyleName;
            ObjectId record = RecordIdByName(symbols, name);
            if (record == kNullObjectId) {
                CloseOrDie(object);
                object = nullptr;
                record = AddNamedRecord(id, tableKind, name, &status);
            }
            if (status == kStatusOk && record != kNullObjectId)
                status = HeaderVarsSetId(vars, kHeaderPosCurrentIds + (layer ? 0 : 1), record);
            break;
        }
        case kRecordKindLinetype: {
            const ObjectId record = RecordIdByName(symbols, kLinetypeByLayerName);
            if (record != kNullObjectId) status = HeaderVarsSetId(vars, kHeaderPosCurrentIds + 2, record);
            break;
        }
        default:
            break;
    }
    // 6.
    if (object) CloseOrDie(object);
    return status;
}

int DrawingAttachRoots(DrawingLoadState* state, DatabaseImpl* db) {
    if (state->result != kStatusOk) return state->result;
    // 1.
    if (!state->objectsRead) return state->result = kLoadStatusCannotRead;
    // 2, 3. Readable header variables keep their tables; only the holes are filled.
    if (DrawingReadHeaderVars(state, db)) {
        for (int index = 1; index < kLoadRootSlotCount; ++index) {
            if (const int status = DrawingAttachRoot(state, db, index, 1); status != kStatusOk)
                return state->result = status;
        }
        return kStatusOk;
    }
    // 4. Defaults, then the tables found in the file. The seed lies past every handle read (a damaged file
    // gives no trailer seed: the highest handle read is in use, so the next one is the first free).
    Handle64 seed = state->highestHandle;
    if (state->soundness == kLoadFileSound)
        seed = state->trailer.handles[0];
    else
        Handle64Increment(seed);
    if (Handle64Less(seed, state->highestHandle) || Handle64Equal(seed, state->highestHandle)) {
        seed = state->highestHandle;
        Handle64Increment(seed);
    }
    // A damaged file may name handles no record was read for (map entries, references): the defaults
    // must not take one of those either.
    if (HandleTable* table = db->Handles()) {
        IdSetIterator walk{};
        walk.table = table;
        for (IdSetIterRewind(&walk); !IdSetIterDone(&walk); IdSetIterNext(&walk)) {
            Handle64 known = HandleNodeHandle(IdSetIterCurrent(&walk));
            if (!Handle64Less(known, seed)) {
                Handle64Increment(known);
                seed = known;
            }
        }
    }
    db->SetHandleSeed(seed);
    if (const int status = DatabaseInitDefaults(db, 1); status != kStatusOk) return state->result = status;
    const ObjectId spaces[2] = {db->SpaceBlockRecordId(kSpaceBlockRecordFirst),
                                db->SpaceBlockRecordId(kSpaceBlockRecordSecond)};
    db->SetSpaceBlockRecordId(kSpaceBlockRecordFirst, kNullObjectId);
    db->SetSpaceBlockRecordId(kSpaceBlockRecordSecond, kNullObjectId);
    LoadMessage(kLoadMsgDefaults, kLoadDefaultsText);
    int status = kStatusOk;
    for (int index = 1; index < kLoadRootSlotCount && status == kStatusOk; ++index)
        status = DrawingAttachRoot(state, db, index, 0);
    if (db->SpaceBlockRecordId(kSpaceBlockRecordFirst) == kNullObjectId)
        db->SetSpaceBlockRecordId(kSpaceBlockRecordFirst, spaces[0]);
    if (db->SpaceBlockRecordId(kSpaceBlockRecordSecond) == kNullObjectId)
        db->SetSpaceBlockRecordId(kSpaceBlockRecordSecond, spaces[1]);
    if (status != kStatusOk) state->result = status;
    return status;
}

int DrawingLoadPhases(DrawingLoadState* state) {
    DrawingReadLocator(state);
    DrawingReadClasses(state);
    DrawingReadObjects(state);
    return state->result;
}

void DrawingLoadReport(const DrawingLoadState* state) {
    if (state->result == kStatusOk) {
        if (state->soundness == kLoadFileSound && state->referencesReplaced == 0 && state->recordsMade == 0)
            LoadMessage(kLoadMsgSound, kLoadSoundText);
        else
            LoadMessage(kLoadMsgDamaged, kLoadDamagedText);
        if (state->leftOut > 0)
            ConsolePrint(MsgTextOr(kUnreadObjectsGroup, kUnreadObjectsItem, kUnreadObjectsText),
                         state->leftOut);
        if (state->referencesReplaced > 0)
            ConsolePrint(MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgReferencesReplaced,
                                   kRecoveryReferencesReplacedText),
                         state->referencesReplaced);
        LoadMessage(kLoadMsgRead, kLoadReadText);
    } else {
        LoadMessage(kLoadMsgFailed, kLoadFailedText);
    }
}

// ---- The recovering open
// -----------------------------------------------------------------------------------

int DrawingFileRead(DatabaseImpl* db, DrawingFileFiler* filer) {
    if (!db || !filer || !filer->Stream() || !db->Sections() || !db->Classes()) return kStatusNullArgument;
    // 1. The id set and the state; the database keeps the filer while it reads.
    if (const int status = db->EnsureHandleTable(); status != kStatusOk) return status;
    DrawingLoadState state;
    if (const int status = DrawingLoadStateInit(&state, db->HeaderVariables(), db->Sections(), db->Classes(),
                                                db->Handles(), filer);
        status != kStatusOk) {
        DrawingLoadStateRelease(&state);
        return status;
    }
    if (db->DrawingFiler() != filer) db->DropDrawingFiler();
    db->SetDrawingFiler(filer);
    db->ForgetUnreadObjects();
    // 2. The phases; the never-filed table of the fourth kind.
    DrawingLoadPhases(&state);
    DrawingAttachRoots(&state, db);
    if (state.result == kStatusOk) {
        if (const int status = DatabaseFourthTableCreate(db); status != kStatusOk) state.result = status;
    }
    if (state.result == kStatusOk) state.result = DrawingTablesComplete(db, &state.recordsMade);
    if (state.result == kStatusOk) state.referencesReplaced = DrawingReferencesRepair(db);
    // 3.
    DrawingLoadReport(&state);
    const int result = state.result;
    DrawingLoadStateRelease(&state);
    filer->SetStatus(kStatusOk);
    // 4.
    if (result != kStatusOk) {
        db->SetDrawingFiler(nullptr);
        return result;
    }
    if (g_loadServices.currentDatabaseSet) g_loadServices.currentDatabaseSet(db->PublicDatabase(), 1);
    const int status = DrawingPostLoad(db);
    // Records that passed the check but did not read as objects (the post-load pass is the first walk).
    DatabaseUnreadObjectsReport(db);
    if (status != kStatusOk) db->SetDrawingFiler(nullptr);
    return status;
}

int ApiDatabaseRecoverOnStream(ApiDatabase** outDatabase, DrawingFileFiler* filer) {
    return ApiDatabaseCreateRecovering(outDatabase, filer);
}

// ---- Post-load
// -----------------------------------------------------------------------------------------------

namespace drawing_load_detail {

// 1 when the id is an object of the table record kind (open for a look).
int IsRecordOfKind(ObjectId id, int kind) {
    if (id == kNullObjectId) return 0;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) return 0;
    TableRecordImpl* record = TableRecordImplOf(object);
    const int same = record && record->Kind() == kind;
    CloseOrDie(object);
    return same;
}

// The id of the record of a table kind by name (null when the table or the record is absent).
ObjectId StandardRecordId(DatabaseImpl* db, int kind, const char* name) {
    ApiSymbolTable* table = nullptr;
    if (DatabaseOpenTableFromHeader(db, &table, kind, kOpenForRead) != kStatusOk || !table) return kNullObjectId;
    const ObjectId id = SymbolTableImplOf(table) ? RecordIdByName(table, name) : kNullObjectId;
    CloseOrDie(table);
    return id;
}

// The first record of a table kind that opens as one (null when there is none).
ObjectId FirstRecordId(DatabaseImpl* db, int kind) {
    ApiSymbolTable* table = nullptr;
    if (DatabaseOpenTableFromHeader(db, &table, kind, kOpenForRead) != kStatusOk || !table) return kNullObjectId;
    std::vector<ObjectId> ids;
    if (const SymbolTableImpl* impl = SymbolTableImplOf(table)) {
        for (int i = 0; i < impl->SymbolTableCount(); ++i) {
            ObjectId id = kNullObjectId;
            if (impl->SymbolTableIdAtPosition(i, &id) == kStatusOk && id != kNullObjectId) ids.push_back(id);
        }
    }
    CloseOrDie(table);
    for (const ObjectId id : ids) {
        if (IsRecordOfKind(id, kind)) return id;
    }
    return kNullObjectId;
}

// Points *reference at the standard record when it names something that is no record of the kind →
// 1 when it was replaced. The null id resolves (none named); so does a reference that names a record.
int ReferenceRepair(ObjectId* reference, int kind, ObjectId standard) {
    if (*reference == kNullObjectId || IsRecordOfKind(*reference, kind)) return 0;
    *reference = standard;
    return 1;
}

// Each record of a table kind opened for write in turn and handed to fix → the count fix answers.
template <typename Fix>
long EachRecordRepair(DatabaseImpl* db, int kind, Fix fix) {
    ApiSymbolTable* table = nullptr;
    if (DatabaseOpenTableFromHeader(db, &table, kind, kOpenForRead) != kStatusOk || !table) return 0;
    std::vector<ObjectId> ids;
    if (const SymbolTableImpl* impl = SymbolTableImplOf(table)) {
        const int count = impl->SymbolTableCount();
        for (int i = 0; i < count; ++i) {
            ObjectId id = kNullObjectId;
            if (impl->SymbolTableIdAtPosition(i, &id) == kStatusOk && id != kNullObjectId) ids.push_back(id);
        }
    }
    CloseOrDie(table);
    long replaced = 0;
    for (const ObjectId id : ids) {
        if (!IsRecordOfKind(id, kind)) continue;
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForWrite, 1) != kStatusOk) continue;
        if (TableRecordImpl* record = TableRecordImplOf(object)) replaced += fix(record);
        CloseOrDie(object);
    }
    return replaced;
}

}  // namespace drawing_load_detail

// ---- The fixed records of the tables
// ----------------------------------------------------------------------

namespace drawing_load_detail {

// Where a fixed record goes: its special position, or appended (kFixedAppend).
constexpr int kFixedAppend = -100;

// The fixed records of a new drawing's tables, in the order they are made (the linetypes before layer "0",
// which takes the continuous one).
struct FixedRecord {
    int kind;
    const char* name;
    int position;
    const char* table;  // the table's name in message (681, 18)
};
constexpr FixedRecord kFixedRecords[] = {
    {kRecordKindLinetype, kLinetypeByBlockName, kLinetypePositionByBlock, "linetype"},
    {kRecordKindLinetype, kLinetypeByLayerName, kLinetypePositionByLayer, "linetype"},
    {kRecordKindLinetype, kLinetypeContinuousName, kLinetypePositionContinuous, "linetype"},
    {kRecordKindLayer, kLayerBaseName, kFixedAppend, "layer"},
    {kRecordKindTextStyle, kDefaultTextStyleName, kFixedAppend, "text style"},
    {kRecordKindAppId, kProgramAppIdName, kFixedAppend, "application"},
    {kRecordKindViewport, kViewportActiveName, kFixedAppend, "viewport"},
    {kRecordKindBlock, kBlockModelSpaceName, kBlockPositionModelSpace, "block"},
    {kRecordKindBlock, kBlockPaperSpaceName, kBlockPositionPaperSpace, "block"},
};

int IsRecordOfKind(ObjectId id, int kind);
ObjectId StandardRecordId(DatabaseImpl* db, int kind, const char* name);

// The row's fixed position: its special position, or 0 for the continuous linetype; kFixedAppend for
// the others.
int FixedPosition(const FixedRecord& row) {
    if (row.kind == kRecordKindLinetype && row.position == kLinetypePositionContinuous) return 0;
    return row.position;
}

// The id of the record at the row's fixed position (null when none, or for a row without one).
ObjectId FixedPositionId(SymbolTableImpl* table, const FixedRecord& row) {
    const int position = FixedPosition(row);
    ObjectId id = kNullObjectId;
    if (position == kFixedAppend || table->SymbolTableIdAtPosition(position, &id) != kStatusOk)
        return kNullObjectId;
    return IsRecordOfKind(id, row.kind) ? id : kNullObjectId;
}

// The name of a record (empty when it has none or does not open).
std::string RecordName(ObjectId id) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) return std::string();
    TableRecordImpl* record = TableRecordImplOf(object);
    std::string name = record && record->NameField() ? record->NameField() : "";
    CloseOrDie(object);
    return name;
}

// A new record of the row with a new drawing's values → the record (not in a table), or null with *status.
ApiTableRecord* FixedRecordMake(DatabaseImpl* db, const FixedRecord& row, ObjectId continuous, int* status) {
    if (row.kind == kRecordKindLinetype && std::strcmp(row.name, kLinetypeContinuousName) == 0) {
        ApiLinetypeRecord* record = nullptr;
        *status = LinetypeContinuousNew(&record);
        return record;
    }
    ApiTableRecord* record = ApiTableRecordNewOfKind(row.kind);
    *status = record ? TableRecordImplOf(record)->StoreName(row.name) : kStatusOutOfMemory;
    if (*status == kStatusOk && row.kind == kRecordKindLayer) {
        auto* layer = static_cast<ApiLayerRecord*>(record);
        ColorValue white;
        *status = white.Set(kDefaultLayerColorIndex);
        if (*status == kStatusOk) *status = ApiLayerRecordSetColor(layer, white);
        if (*status == kStatusOk && continuous != kNullObjectId)
            *status = ApiLayerRecordSetLinetypeId(layer, continuous);
    } else if (*status == kStatusOk && row.kind == kRecordKindTextStyle) {
        auto* style = static_cast<ApiTextStyleRecord*>(record);
        double height = 0.0;
        if (HeaderVarsGetReal(db->HeaderVariables(), kHeaderPosTextHeight, &height) != kStatusOk)
            height = 0.0;
        *status = ApiTextStyleRecordSetLastHeight(style, height);
        if (*status == kStatusOk) *status = ApiTextStyleRecordSetWidthFactor(style, kDefaultTextWidthFactor);
        if (*status == kStatusOk) *status = ApiTextStyleRecordSetFontFile(style, kStandardFontFileName);
    }
    if (*status != kStatusOk) {
        delete record;
        return nullptr;
    }
    return record;
}

// Gives the nameless record the recovery put in place of a lost one at the row's fixed position (bound to
// the lost record's handle, so the references to it hold) the row's name and values → status.
int FixedRecordFill(ObjectId id, const FixedRecord& row) {
    ApiObject* object = nullptr;
    if (const int status = ObjectOpen(&object, id, kOpenForWrite, 0); status != kStatusOk) return status;
    TableRecordImpl* record = TableRecordImplOf(object);
    int status = record ? record->StoreName(row.name) : kStatusWrongClass;
    if (status == kStatusOk && row.kind == kRecordKindLinetype && FixedPosition(row) == 0) {
        status = ApiLinetypeRecordSetDescription(static_cast<ApiLinetypeRecord*>(object),
                                                 kLinetypeContinuousDescription);
        static_cast<LinetypeRecordImpl*>(record)->alignment = kLinetypeAlignmentDefault;
    }
    CloseOrDie(object);
    return status;
}

// Places a made record: at its special position when that is empty, the continuous linetype at position 0
// when the table has no ordinary record; else appended → status. The record is closed (or deleted on
// failure).
int FixedRecordPlace(DatabaseImpl* db, SymbolTableImpl* table, const FixedRecord& row,
                     ApiTableRecord* record) {
    ObjectId id = kNullObjectId;
    int status = kStatusOk;
    const int ordinary =
        table->SymbolTableCount() - (table->SpecialPosition(0) == kTablePositionDone ? 0 : 2);
    const int position = FixedPosition(row);
    if (table->SpecialSlotOf(position) >= 0 || (position == 0 && ordinary == 0)) {
        // The drawing's copy of a standard linetype may still name the record that was lost.
        if (row.kind == kRecordKindLinetype) {
            const int which = position == kLinetypePositionByLayer   ? kStandardLinetypeByLayer
                              : position == kLinetypePositionByBlock ? kStandardLinetypeByBlock
                                                                     : kStandardLinetypeContinuous;
            status = DatabaseSetStandardLinetype(db, which, kNullObjectId);
        }
        if (status == kStatusOk) status = table->SymbolTableSetAt(position, &id, record, 0);
    } else {
        status = table->TableAddRecord(&id, record, 0, 0);
    }
    if (status == kStatusOk && id != kNullObjectId) {
        CloseOrDie(record);
        return kStatusOk;
    }
    // Not placed: a record the database took already is erased, any other deleted.
    ObjectId added = kNullObjectId;
    DbObjectGetId(record, &added);
    if (added != kNullObjectId) {
        (void)DbObjectErase(record, 1);
        CloseOrDie(record);
    } else {
        delete record;
    }
    return status != kStatusOk ? status : kStatusOutOfMemory;
}

// Makes the row's record where the table lacks it → 1 made, 0 held, or a negative status.
int FixedRecordEnsure(DatabaseImpl* db, SymbolTableImpl* table, const FixedRecord& row) {
    // The record at the fixed position: its own, or the nameless stand-in for it, which takes its name.
    if (const ObjectId at = FixedPositionId(table, row); at != kNullObjectId) {
        const std::string name = RecordName(at);
        if (name == row.name) return 0;
        if (name.empty()) {
            const int status = FixedRecordFill(at, row);
            return status == kStatusOk ? 1 : -status;
        }
    }
    ObjectId id = kNullObjectId;
    if (table->GetRecordId(row.name, &id, 0, 0) == kStatusOk && id != kNullObjectId) return 0;
    const ObjectId continuous = row.kind == kRecordKindLayer
                                    ? StandardRecordId(db, kRecordKindLinetype, kLinetypeContinuousName)
                                    : kNullObjectId;
    int status = kStatusOk;
    if (ApiTableRecord* record = FixedRecordMake(db, row, continuous, &status))
        status = FixedRecordPlace(db, table, row, record);
    return status == kStatusOk ? 1 : -status;
}

}  // namespace drawing_load_detail

int DrawingTablesComplete(DatabaseImpl* db, long* outMade) {
    using namespace drawing_load_detail;
    if (outMade) *outMade = 0;
    if (!db) return kStatusNullArgument;
    for (const FixedRecord& row : kFixedRecords) {
        ApiSymbolTable* opened = nullptr;
        if (DatabaseOpenTableFromHeader(db, &opened, row.kind, kOpenForWrite) != kStatusOk || !opened)
            continue;
        SymbolTableImpl* table = SymbolTableImplOf(opened);
        const int made = table && table->Kind() == row.kind ? FixedRecordEnsure(db, table, row) : 0;
        CloseOrDie(opened);
        if (made < 0) return -made;
        if (made == 0) continue;
        ConsolePrint(MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgRecordMade, kRecoveryRecordMadeText),
                     row.table, row.name);
        if (outMade) ++*outMade;
    }
    return kStatusOk;
}

long DrawingReferencesRepair(DatabaseImpl* db) {
    using namespace drawing_load_detail;
    HeaderVars* vars = db ? db->HeaderVariables() : nullptr;
    if (!vars) return 0;
    const ObjectId layer = StandardRecordId(db, kRecordKindLayer, kLayerBaseName);
    // A recovered linetype table may have lost the continuous linetype: the by-layer one stands in, else
    // its first linetype, else none.
    ObjectId continuous = StandardRecordId(db, kRecordKindLinetype, kLinetypeContinuousName);
    if (continuous == kNullObjectId) continuous = StandardRecordId(db, kRecordKindLinetype, kLinetypeByLayerName);
    if (continuous == kNullObjectId) continuous = FirstRecordId(db, kRecordKindLinetype);
    const ObjectId style = StandardRecordId(db, kRecordKindTextStyle, kDefaultTextStyleName);
    const ObjectId dimStyle = StandardRecordId(db, kRecordKindDimStyle, kDefaultDimStyleName);
    long replaced = 0;
    // The header's current records (positions 97 to 100), the UCS of each view block, the dimension style.
    replaced += ReferenceRepair(&vars->currentIds[0], kRecordKindLayer, layer);
    replaced += ReferenceRepair(&vars->currentIds[1], kRecordKindTextStyle, style);
    replaced += ReferenceRepair(&vars->currentIds[2], kRecordKindLinetype, continuous);
    replaced += ReferenceRepair(&vars->currentIds[3], kRecordKindDimStyle, dimStyle);
    for (HeaderViewBlock& view : vars->views) replaced += ReferenceRepair(&view.ucsId, kRecordKindUcs, kNullObjectId);
    replaced += ReferenceRepair(&vars->dimVars.textStyleId, kRecordKindTextStyle, style);
    // Every layer's linetype; every shaped dash's text style.
    replaced += EachRecordRepair(db, kRecordKindLayer, [&](TableRecordImpl* record) -> long {
        auto* layerRecord = static_cast<LayerRecordImpl*>(record);
        ObjectId linetype = layerRecord->linetypeId;
        if (!ReferenceRepair(&linetype, kRecordKindLinetype, continuous)) return 0;
        return layerRecord->SetLinetypeId(linetype) == kStatusOk ? 1 : 0;
    });
    replaced += EachRecordRepair(db, kRecordKindLinetype, [&](TableRecordImpl* record) -> long {
        auto* linetype = static_cast<LinetypeRecordImpl*>(record);
        long count = 0;
        for (int i = 0; linetype->dashes && i < linetype->dashCount; ++i) {
            LinetypeDash& dash = linetype->dashes[i];
            if (dash.flags == 0) continue;
            ObjectId textStyle = dash.textStyleId;
            if (textStyle == kNullObjectId && style == kNullObjectId) continue;
            // A shaped dash needs a style: none at all counts as not resolving too.
            if (textStyle == kNullObjectId || ReferenceRepair(&textStyle, kRecordKindTextStyle, style)) {
                dash.textStyleId = style;
                ++count;
            }
        }
        return count;
    });
    return replaced;
}

int EntityRepairAfterLoad(HandleNode* node) {
    const ObjectId entityId = ObjectIdFromNode(node);
    ApiObject* object = nullptr;
    if (const int status = ObjectOpen(&object, entityId, kOpenForRead, 1); status != kStatusOk) return status;
    auto* entity = static_cast<EntityImpl*>(ObjectImpl(object));
    DatabaseImpl* db = DatabaseImplOf(DbObjectDatabase(object));
    const ObjectId layer = entity ? entity->LayerField() : kNullObjectId;
    ObjectId linetype = kNullObjectId;
    if (entity) entity->GetLinetypeId(&linetype);
    CloseOrDie(object);
    if (!entity || !db) return kStatusOk;
    ObjectId layerFix = kNullObjectId;
    if (!IsRecordOfKind(layer, kRecordKindLayer)) {
        ApiSymbolTable* layers = nullptr;
        if (DatabaseOpenTableFromHeader(db, &layers, kRecordKindLayer, kOpenForRead) == kStatusOk) {
            layerFix = RecordIdByName(layers, kLayerBaseName);
            CloseOrDie(layers);
        }
    }
    const bool linetypeBad = linetype != kNullObjectId && !IsRecordOfKind(linetype, kRecordKindLinetype);
    if (layerFix == kNullObjectId && !linetypeBad) return kStatusOk;
    ApiObject* open = nullptr;
    if (const int status = ObjectOpen(&open, entityId, kOpenForWrite, 1); status != kStatusOk) return status;
    auto* writable = static_cast<EntityImpl*>(ObjectImpl(open));
    if (layerFix != kNullObjectId) writable->SetLayerField(layerFix);
    int status = kStatusOk;
    if (linetypeBad) status = writable->SetLinetypeId(db->SpecialLinetypeId(0));
    CloseOrDie(open);
    return status;
}

int EntityListCloseEnds(EntityContainer* list) {
    if (!list) return kStatusOk;
    const ObjectId firstId = list->FirstId();
    const ObjectId lastId = list->LastId();
    if (firstId == kNullObjectId || lastId == kNullObjectId) return kStatusOk;
    ApiObject* first = nullptr;
    if (const int status = ObjectOpen(&first, firstId, kOpenForRead, 1); status != kStatusOk) return status;
    // A damaged list may end in an object that is no entity: it has no links to close.
    EntityImpl* firstEntity = EntityImplOf(ObjectImpl(first));
    const ObjectId before = firstEntity ? EntityGetPrevId(firstEntity) : kNullObjectId;
    CloseOrDie(first);
    ApiObject* last = nullptr;
    if (const int status = ObjectOpen(&last, lastId, kOpenForRead, 1); status != kStatusOk) return status;
    EntityImpl* lastEntity = EntityImplOf(ObjectImpl(last));
    const ObjectId after = lastEntity ? EntityGetNextId(lastEntity) : kNullObjectId;
    CloseOrDie(last);
    // Only links that point outside the list are changed.
    const auto SetLink = [](ObjectId id, bool previous, ObjectId value) {
        ApiObject* object = nullptr;
        int status = ObjectOpen(&object, id, kOpenForWrite, 1);
        if (status != kStatusOk) return status;
        EntityImpl* entity = EntityImplOf(ObjectImpl(object));
        if (entity) status = previous ? EntitySetPrevId(entity, value) : EntitySetNextId(entity, value);
        CloseOrDie(object);
        return status;
    };
    int status = kStatusOk;
    if (before != kNullObjectId) status = SetLink(firstId, true, kNullObjectId);
    if (status == kStatusOk && after != kNullObjectId) status = SetLink(lastId, false, kNullObjectId);
    // The neighbours outside are joined only when both were read (a damaged file may name ones it lost).
    const auto Read = [](ObjectId id) {
        HandleNode* node = HandleNodeResolve(ObjectIdToNode(id));
        return node && HandleNodeObject(node);
    };
    if (status == kStatusOk && before != kNullObjectId && after != kNullObjectId && Read(before) &&
        Read(after)) {
        status = SetLink(before, false, after);
        if (status == kStatusOk) status = SetLink(after, true, before);
    }
    return status;
}

namespace drawing_load_detail {

// The live entity that id names when it belongs to the owner's list (open for read; the caller closes it),
// else null.
ApiObject* OpenListMember(ObjectId id, ObjectId owner) {
    HandleNode* node = id != kNullObjectId ? HandleNodeResolve(ObjectIdToNode(id)) : nullptr;
    if (!node || !HandleNodeObject(node) || HandleNodeIsErased(node)) return nullptr;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, ObjectIdFromNode(node), kOpenForRead, 0) != kStatusOk) return nullptr;
    // Sub-entities (vertices, attributes) and sequence ends name the block of their owner too, but are not
    // of its list.
    const bool inList = !ObjectIsSubEntity(object) && !ObjectIsMarker(object);
    EntityImpl* entity = inList ? EntityImplOf(ObjectImpl(object)) : nullptr;
    if (entity && EntityGetOwnerId(entity) == owner) return object;
    CloseOrDie(object);
    return nullptr;
}

// Whether the end id names nothing live that was read: null, an object the file did not hold, or one
// that did not read.
bool ListEndMissing(ObjectId id) {
    if (id == kNullObjectId) return true;
    HandleNode* node = HandleNodeResolve(ObjectIdToNode(id));
    return !node || !HandleNodeObject(node) || HandleNodeIsErased(node);
}

// The heads of the block records' chains: for each record, the live entities that name it as their owner
// and whose previous entity is not of its list.
using ListHeads = std::unordered_map<ObjectId, std::vector<ObjectId>>;

int CollectListHeads(DatabaseImpl* db, ListHeads* heads) {
    IdSetIterator* it = nullptr;
    if (const int status = IdSetIterCreate(db->Handles(), &it); status != kStatusOk) return status;
    try {
        for (; !IdSetIterDone(it); IdSetIterNext(it)) {
            HandleNode* node = HandleNodeResolve(IdSetIterCurrent(it));
            ApiObject* resident = node ? HandleNodeObject(node) : nullptr;
            DbObjectImpl* impl = resident ? ObjectImpl(resident) : nullptr;
            if (!impl || (impl->Flags() & kDbFlagEntity) == 0 || HandleNodeIsErased(node)) continue;
            ApiObject* object = nullptr;
            if (ObjectOpen(&object, ObjectIdFromNode(node), kOpenForRead, 0) != kStatusOk) continue;
            const bool inList = !ObjectIsSubEntity(object) && !ObjectIsMarker(object);
            EntityImpl* entity = inList ? EntityImplOf(ObjectImpl(object)) : nullptr;
            const ObjectId owner = entity ? EntityGetOwnerId(entity) : kNullObjectId;
            const ObjectId prev = entity ? EntityGetPrevId(entity) : kNullObjectId;
            CloseOrDie(object);
            HandleNode* ownerNode =
                owner != kNullObjectId ? HandleNodeResolve(ObjectIdToNode(owner)) : nullptr;
            ApiObject* ownerObject = ownerNode ? HandleNodeObject(ownerNode) : nullptr;
            if (!ownerObject ||
                !KindCast(static_cast<const ObjectBase*>(ownerObject), BlockRecordImplClassDesc()))
                continue;
            if (ApiObject* before = OpenListMember(prev, owner)) {
                CloseOrDie(before);
                continue;
            }
            (*heads)[owner].push_back(ObjectIdFromNode(node));
        }
    } catch (const std::bad_alloc&) {
        IdSetIterDestroy(it);
        return kStatusOutOfMemory;
    }
    IdSetIterDestroy(it);
    return kStatusOk;
}

// A block record whose first or last entity names nothing live that was read (files saved while an end
// of the list was erased named the erased entity, which the file does not hold; a damaged end) gets its
// ends back from the entities that name it as their owner: the first is the one live entity whose
// previous one is not in the list, the last the end of the chain from there. An end that cannot be found
// so stays as it was. A list whose ends are both null is empty unless entities name it as their owner
// (both ends were erased). The heads are collected (one pass over the drawing) the first time a list
// needs them. → 0, or the failure of the record's write open.
int BlockListMendEnds(DatabaseImpl* db, ListHeads* heads, bool* collected, ObjectId owner,
                      EntityContainer* list) {
    const bool firstMissing = ListEndMissing(list->FirstId());
    const bool lastMissing = ListEndMissing(list->LastId());
    if (!firstMissing && !lastMissing) return kStatusOk;
    ObjectId first = list->FirstId();
    if (firstMissing) {
        if (!*collected) {
            *collected = true;
            if (const int status = CollectListHeads(db, heads); status != kStatusOk) return status;
        }
        const auto found = heads->find(owner);
        if (found == heads->end() || found->second.size() != 1) return kStatusOk;
        first = found->second.front();
    }
    ObjectId last = list->LastId();
    if (lastMissing) {
        last = first;
        // The chain's length is bounded by the handles in the drawing: a ring in a damaged file ends too.
        for (std::size_t steps = 0; steps < db->Handles()->nodeCount; ++steps) {
            ApiObject* object = OpenListMember(last, owner);
            if (!object) break;
            const ObjectId next = EntityGetNextId(EntityImplOf(ObjectImpl(object)));
            CloseOrDie(object);
            ApiObject* after = OpenListMember(next, owner);
            if (!after) break;
            CloseOrDie(after);
            last = next;
        }
    }
    ApiObject* record = nullptr;
    if (const int status = ObjectOpen(&record, owner, kOpenForWrite, 1); status != kStatusOk) return status;
    list->SetFirstId(first);
    list->SetLastId(last);
    CloseOrDie(record);
    return kStatusOk;
}

}  // namespace drawing_load_detail

int DrawingPostLoad(DatabaseImpl* db) {
    if (!db || !db->Handles()) return kStatusNullArgument;
    IdSetIterator* it = nullptr;
    if (const int status = IdSetIterCreate(db->Handles(), &it); status != kStatusOk) return status;
    int status = kStatusOk;
    // 1. Every object resident; entities without the load marker are checked.
    for (IdSetIterRewind(it); status == kStatusOk && !IdSetIterDone(it); IdSetIterNext(it)) {
        HandleNode* node = HandleNodeResolve(IdSetIterCurrent(it));
        ApiObject* object = nullptr;
        if (ObjectLoad(node, &object) != kStatusOk || !object) continue;
        DbObjectImpl* impl = ObjectImpl(object);
        if (!impl || (impl->Flags() & kDbFlagEntity) == 0) continue;
        if (EntityLoadMarker(static_cast<EntityImpl*>(impl)) != 0) continue;
        status = EntityRepairAfterLoad(node);
        if (status == kStatusHandleNotFound) status = kStatusOk;
    }
    // 2. The ends of every entity list mended and closed, then the load markers cleared.
    ListHeads heads;
    bool headsCollected = false;
    for (IdSetIterRewind(it); status == kStatusOk && !IdSetIterDone(it); IdSetIterNext(it)) {
        HandleNode* node = HandleNodeResolve(IdSetIterCurrent(it));
        ApiObject* object = HandleNodeObject(node);
        DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
        if (!impl) continue;
        if (EntityContainer* list = impl->EntityList()) {
            const bool blockRecord =
                KindCast(static_cast<const ObjectBase*>(object), BlockRecordImplClassDesc());
            if (blockRecord && list->Attached())
                status = BlockListMendEnds(db, &heads, &headsCollected, ObjectIdFromNode(node), list);
            if (status == kStatusOk && (!blockRecord || list->Attached())) status = EntityListCloseEnds(list);
        }
    }
    for (IdSetIterRewind(it); !IdSetIterDone(it); IdSetIterNext(it)) {
        ApiObject* object = HandleNodeObject(HandleNodeResolve(IdSetIterCurrent(it)));
        DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
        if (impl && (impl->Flags() & kDbFlagEntity) != 0)
            EntityClearLoadMarker(static_cast<EntityImpl*>(impl));
    }
    IdSetIterDestroy(it);
    // 3.
    return status == kStatusHandleNotFound ? kStatusOk : status;
}

// ---- Imports
// -------------------------------------------------------------------------------------------------

namespace drawing_load_detail {

// Names of the tables in messages, by record kind.
const char* TableKindName(int kind) {
    static constexpr const char* kNames[kRecordKindCount + 1] = {"",
                                                                 "block",
                                                                 "layer",
                                                                 "text style",
                                                                 "fourth",
                                                                 "linetype",
                                                                 "view",
                                                                 "coordinate system",
                                                                 "viewport",
                                                                 "application",
                                                                 "dimension style",
                                                                 "viewport number"};
    return kind >= 0 && kind <= kRecordKindCount ? kNames[kind] : "";
}

void ImportMessage(int item, const char* text, const char* name) {
    ConsolePrint(MsgTextOr(kImportMessageGroup, item, text), name);
}

[[noreturn]] void ImportFail(int status, int line) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// A required record of a table → 0, 99 after the message, or 22 when absent and creatable.
int RequireRecord(ApiSymbolTable* table, const char* name) {
    if (RecordIdByName(table, name) != kNullObjectId) return kStatusOk;
    ImportMessage(kImportMsgRecordMissing, kImportRecordMissingText, name);
    return kImportStatusRecordMissing;
}

}  // namespace drawing_load_detail

int DatabasePrepareLoad(DatabaseImpl* db) {
    if (!db) return kStatusNullArgument;
    if (const int status = db->EnsureHandleTable(); status != kStatusOk) return status;
    if (const int status = DatabaseFourthTableCreate(db); status != kStatusOk) ImportFail(status, __LINE__);
    auto* numbers = new ApiViewportNumberTable();
    if (const int status =
            HeaderVarsSetId(db->HeaderVariables(), kHeaderPosTables + 9, kNullObjectId, numbers);
        status != kStatusOk)
        ImportFail(status, __LINE__);
    if (const int status = ObjectClose(numbers); status != kStatusOk) ImportFail(status, __LINE__);
    return kStatusOk;
}

int DatabaseCheckImportedTables(DatabaseImpl* db) {
    if (!db) return kStatusNullArgument;
    // 1. The tables, in this order.
    static constexpr int kOrder[8] = {kRecordKindView,     kRecordKindUcs,      kRecordKindBlock,
                                      kRecordKindLinetype, kRecordKindViewport, kRecordKindDimStyle,
                                      kRecordKindAppId,    kRecordKindLayer};
    ApiSymbolTable* tables[kRecordKindCount + 1] = {};
    int result = kStatusOk;
    const auto CloseAll = [&tables]() {
        for (ApiSymbolTable*& table : tables) {
            if (table) CloseOrDie(table);
            table = nullptr;
        }
    };
    for (int kind : kOrder) {
        if (DatabaseOpenTableFromHeader(db, &tables[kind], kind, kOpenForRead) != kStatusOk) {
            ImportMessage(kImportMsgTableMissing, kImportTableMissingText, TableKindName(kind));
            CloseAll();
            return kImportStatusTableMissing;
        }
    }
    // 2. The application id, the default layer, the by-block and by-layer linetypes; the continuous one
    // is made when absent.
    result = RequireRecord(tables[kRecordKindAppId], kProgramAppIdName);
    if (result == kStatusOk) result = RequireRecord(tables[kRecordKindLayer], kLayerBaseName);
    if (result == kStatusOk) result = RequireRecord(tables[kRecordKindLinetype], kLinetypeByBlockName);
    if (result == kStatusOk) result = RequireRecord(tables[kRecordKindLinetype], kLinetypeByLayerName);
    if (result == kStatusOk &&
        RecordIdByName(tables[kRecordKindLinetype], kLinetypeContinuousName) == kNullObjectId) {
        CloseOrDie(tables[kRecordKindLinetype]);
        tables[kRecordKindLinetype] = nullptr;
        ApiLinetypeRecord* continuous = nullptr;
        result = LinetypeContinuousNew(&continuous);
        if (result == kStatusOk) AddRecordTo(db->TableId(kRecordKindLinetype), continuous, &result);
    }
    // 3. The text style table and its default style.
    if (result == kStatusOk) {
        if (DatabaseOpenTableFromHeader(db, &tables[kRecordKindTextStyle], kRecordKindTextStyle,
                                        kOpenForRead) != kStatusOk) {
            ImportMessage(kImportMsgTableMissing, kImportTableMissingText,
                          TableKindName(kRecordKindTextStyle));
            result = kImportStatusTableMissing;
        } else if (RecordIdByName(tables[kRecordKindTextStyle], kDefaultTextStyleName) == kNullObjectId) {
            CloseOrDie(tables[kRecordKindTextStyle]);
            tables[kRecordKindTextStyle] = nullptr;
            AddNamedRecord(db->TableId(kRecordKindTextStyle), kRecordKindTextStyle, kDefaultTextStyleName,
                           &result);
        }
    }
    // 4. The two space block records.
    if (result == kStatusOk) result = RequireRecord(tables[kRecordKindBlock], kBlockModelSpaceName);
    if (result == kStatusOk) result = RequireRecord(tables[kRecordKindBlock], kBlockPaperSpaceName);
    // 5. The tables of the fourth kind and of kind 11.
    for (int kind : {kRecordKindFourth, kRecordKindViewportNumber}) {
        if (result != kStatusOk) break;
        if (DatabaseOpenTableFromHeader(db, &tables[kind], kind, kOpenForRead) != kStatusOk) {
            ImportMessage(kImportMsgTableMissing, kImportTableMissingText, TableKindName(kind));
            result = kImportStatusTableMissing;
        }
    }
    // 6. Closed; the layer table resolved.
    CloseAll();
    if (result != kStatusOk) return result;
    ApiSymbolTable* layers = nullptr;
    result = DatabaseOpenTableFromHeader(db, &layers, kRecordKindLayer, kOpenForWrite);
    if (result == kStatusOk) {
        result = SymbolTableImplOf(layers)->SymbolTableResolveAll();
        CloseOrDie(layers);
    }
    if (result != kStatusOk) return result;
    // 7. The legacy settings, the current database, the fonts.
    if (g_loadServices.headerSyncFromLegacy) {
        if (const int status = g_loadServices.headerSyncFromLegacy(db->HeaderVariables());
            status != kStatusOk)
            return status;
    }
    if (g_loadServices.currentDatabaseSet) g_loadServices.currentDatabaseSet(db->PublicDatabase(), 0);
    if (g_loadServices.textStyleFontsLoadAll) g_loadServices.textStyleFontsLoadAll(0);
    return kStatusOk;
}

int DatabaseResolveImported(DatabaseImpl* db) {
    if (!db) return kStatusNullArgument;
    for (int kind : {kRecordKindBlock, kRecordKindDimStyle}) {
        ApiSymbolTable* table = nullptr;
        if (const int status = DatabaseOpenTableFromHeader(db, &table, kind, kOpenForWrite);
            status != kStatusOk)
            ImportFail(status, __LINE__);
        if (const int status = SymbolTableImplOf(table)->SymbolTableResolveAll(); status != kStatusOk)
            ImportFail(status, __LINE__);
        CloseOrDie(table);
    }
    ObjectId rootId = kNullObjectId;
    HeaderVarsGetRootDictionaryId(db->HeaderVariables(), &rootId);
    ApiObject* root = nullptr;
    if (rootId == kNullObjectId || ObjectOpen(&root, rootId, kOpenForRead, 0) != kStatusOk) {
        ImportMessage(kImportMsgNoRoot, kImportNoRootText, "");
        return kImportStatusTableMissing;
    }
    auto* dictionary = KindCast<ApiDictionary>(static_cast<ObjectBase*>(root));
    if (!dictionary) {
        CloseOrDie(root);
        ImportMessage(kImportMsgRootNotDictionary, kImportRootNotDictionaryText, "");
        return kImportStatusTableMissing;
    }
    ObjectId styles = kNullObjectId;
    ObjectId second = kNullObjectId;
    const int hasStyles = ApiDictionaryGetIdAt(dictionary, kMlineStyleDictionaryKey, &styles) == kStatusOk;
    const int hasSecond = ApiDictionaryGetIdAt(dictionary, kSecondDictionaryKey, &second) == kStatusOk;
    CloseOrDie(root);
    if (!hasStyles) {
        ImportMessage(kImportMsgNoFirstDictionary, kImportNoFirstDictionaryText, "");
        return kImportStatusTableMissing;
    }
    if (!hasSecond) {
        ImportMessage(kImportMsgNoSecondDictionary, kImportNoSecondDictionaryText, "");
        return kImportStatusTableMissing;
    }
    // The default multiline style becomes the current one.
    ApiObject* styleDictionary = nullptr;
    if (ObjectOpen(&styleDictionary, styles, kOpenForRead, 0) == kStatusOk) {
        ObjectId style = kNullObjectId;
        if (auto* d = KindCast<ApiDictionary>(static_cast<ObjectBase*>(styleDictionary));
            d && ApiDictionaryGetIdAt(d, kDefaultMlineStyleName, &style) == kStatusOk)
            HeaderVarsSetId(db->HeaderVariables(), kHeaderPosCurrentIds + 4, style);
        CloseOrDie(styleDictionary);
    }
    return kStatusOk;
}

// ---- Hooks
// ---------------------------------------------------------------------------------------------------

namespace drawing_load_detail {
LegacyDrawingReadHook g_legacyRead = nullptr;
}  // namespace drawing_load_detail

int LegacyDrawingRead(ApiDatabase* database, PagedFile* stream, int recover) {
    if (!drawing_load_detail::g_legacyRead) return kLoadStatusCannotRead;
    return drawing_load_detail::g_legacyRead(database, stream, recover);
}

LegacyDrawingReadHook LegacyDrawingReadHookSet(LegacyDrawingReadHook hook) {
    const LegacyDrawingReadHook previous = drawing_load_detail::g_legacyRead;
    drawing_load_detail::g_legacyRead = hook;
    return previous;
}

namespace drawing_load_detail {

bool g_hooksInstalled = false;
DatabaseFileServices g_previousServices;

int ReadRecoveringService(DatabaseImplInterface* db, FilerBase* filer) {
    DatabaseImpl* impl = db ? db->AsDatabaseImpl() : nullptr;
    auto* file = KindCast<StreamFiler>(static_cast<ObjectBase*>(filer));
    if (!impl || !file) return kStatusNullArgument;
    return DrawingFileRead(impl, file);
}

}  // namespace drawing_load_detail

std::uint32_t DrawingFileCrcCheckingSet(std::uint32_t startupWord) {
    const std::uint32_t previous = StartupOptionWordSet(startupWord);
    std::uint32_t options = DrawingFileOptions() & ~kDrawingFileOptionCheckCrc;
    if ((startupWord & kStartupOptionCheckCrc) != 0) options |= kDrawingFileOptionCheckCrc;
    DrawingFileOptionsSet(options);
    return previous;
}

void DrawingLoadHooksInstall() {
    if (g_hooksInstalled) return;
    g_hooksInstalled = true;
    DatabaseFileServices services = DatabaseFileServicesSet(DatabaseFileServices{});
    g_previousServices = services;
    services.readRecovering = &ReadRecoveringService;
    DatabaseFileServicesSet(services);
    DrawingFileCrcCheckingSet(StartupOptionWord());
}

void DrawingLoadHooksRemove() {
    if (!g_hooksInstalled) return;
    g_hooksInstalled = false;
    DatabaseFileServices services = DatabaseFileServicesSet(DatabaseFileServices{});
    services.readRecovering = g_previousServices.readRecovering;
    DatabaseFileServicesSet(services);
}

}  // namespace drafter
