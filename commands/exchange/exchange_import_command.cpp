#include "commands/exchange/exchange_import_command.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/exchange/exchange_export.h"
#include "commands/exchange/exchange_header.h"
#include "commands/exchange/exchange_streams.h"
#include "commands/exchange/import_handle_map.h"
#include "commands/view/view_changes.h"
#include "commands/view/view_regen.h"
#include "display/later_parts.h"
#include "display/regen.h"
#include "editing/editing_hooks.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/entity/entity_container.h"
#include "database/tables/header_vars.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/drawing_load.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/drawing_extents.h"
#include "editing/entity_reader.h"
#include "editing/exchange_import.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "entities/tagged_read.h"
#include "foundation/format.h"
#include "foundation/handle_values.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/service_hub.h"
#include "commands/session/audit.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "foundation/stream_helpers.h"
#include "geometry/view_services.h"
#include "input/line_input.h"
#include "input/point_input.h"

namespace drafter {

namespace {

// The z of both extents corners when a file's z range is inverted (and its x and y ranges are not).
constexpr double kImportDefaultExtentsZ = 0.0;

const char* Text(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

// Whether the last read ended as a merge (a file without a header turns a full import into one).
int g_lastMerge = 0;
// The entities a merge added, drawn once it succeeded.
std::vector<ObjectId> g_merged;

int Echo() {
    const ExchangeCommandHooks& hooks = ExchangeCommandHooksGet();
    return hooks.echoPrompts ? hooks.echoPrompts() : 1;
}

// The reader of the import in progress.
ExchangeStreamReader* Reader() {
    return ExchangeTaggedReaderInUse();
}

std::string CurrentText() {
    return Reader() ? Reader()->Text() : "";
}

int CurrentCode() {
    return Reader() ? Reader()->Code() : -1;
}

// ---- Counting what a drawing holds ------------------------------------------------------------------------

// The ordinary records of a table of the current drawing (specials not counted) → the count, or -1 when
// the table cannot be fetched.
int RecordCount(DatabaseImpl* db, int kind) {
    ApiSymbolTable* table = nullptr;
    if (ObjectOpenAsTable(&table, db->TableId(kind), kOpenForRead, 0) != kStatusOk) return -1;
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    const int count = impl->SymbolTableCount() - (impl->HasSpecialRecords() ? 2 : 0);
    (void)ObjectClose(table);
    return count;
}

// The live entities of an owner's list.
int LiveEntities(ObjectId owner) {
    if (owner == kNullObjectId) return 0;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, owner, kOpenForRead, 0) != kStatusOk) return -1;
    int count = 0;
    if (EntityContainer* list = ObjectImpl(object)->EntityList()) {
        EntityReader reader{};
        EntityReaderStart(&reader, list);
        for (ObjectId id = EntityReaderStep(&reader, list, 0, 1); id; id = EntityReaderStep(&reader, list, 0, 1))
            ++count;
    }
    (void)ObjectClose(object);
    return count;
}

// Every record of the viewport-configuration table is erased or carries the active name → 1, 0, or -1.
int OnlyActiveConfigurations(DatabaseImpl* db) {
    ApiSymbolTable* table = nullptr;
    if (ObjectOpenAsTable(&table, db->TableId(kRecordKindViewport), kOpenForRead, 0) != kStatusOk) return -1;
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    int result = 1;
    for (int position = 0; position < impl->SymbolTableCount() && result == 1; ++position) {
        ObjectId id = kNullObjectId;
        if (impl->SymbolTableIdAtPosition(position, &id) != kStatusOk || id == kNullObjectId) continue;
        ApiTableRecord* record = nullptr;
        if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 1) != kStatusOk) {
            result = -1;
            break;
        }
        char* name = nullptr;
        const int erased = DbObjectIsErased(record) ? 1 : 0;
        if (ApiTableRecordGetName(record, &name) != kStatusOk) result = -1;
        if (result == 1 && !erased && (!name || std::strcmp(name, kViewportActiveName) != 0)) result = 0;
        MemFree(name);
        (void)ObjectClose(record);
    }
    (void)ObjectClose(table);
    return result;
}

// ---- The reader's state ----------------------------------------------------------------------------------

struct ImportState {
    int merge = 0;
    int binary = 0;
    int headerSeen = 0;
    int warning = 0;
    int inBlocks = 0;
    ExchangeHeaderValues header;
    ObjectId* newEntities = nullptr;
    ApiDatabase* replaced = nullptr;  // the drawing a full import replaces, put aside until the import ends
};

int Fail(int item, const char* argument = nullptr) {
    if (item > 0) {
        const char* fallback = "Invalid group in the interchange file.\n";
        if (argument) {
            ConsolePrint(Text(kImportReadGroup, item, fallback), argument);
        } else {
            ConsolePrint(Text(kImportReadGroup, item, fallback));
        }
    }
    ExchangeTaggedPositionReport();
    return -1;
}

// Reads on to the next group of code 0 (the current one when it is) → 0, or -1 at the end of the data.
int SkipToObject() {
    while (CurrentCode() != 0)
        if (!ExchangeTaggedReadGroup()) return -1;
    return 0;
}

// Reads the section's entities (after its name) up to its end; toBlock: into the block under definition,
// up to and including its end marker → 0, or -1 after a report.
int ReadEntities(ImportState* state, int toBlock) {
    const ExchangeReaderInterface* seam = Reader()->Interface();
    const char* endName = toBlock ? nullptr : kExchangeSectionEnd;
    // After an entity that was left out, the vertices, attributes and sequence end that follow it in the
    // file are its own: they go with it (read on their own they would each fail, or join nothing).
    int leftOutParts = 0;
    // The last entity read may be held open for the next one's link (ExchangeEntityHoldForLink): it is
    // closed whichever way the section ends.
    struct HeldClose {
        ~HeldClose() { ExchangeEntityHeldClose(); }
    } heldClose;
    for (;;) {
        if (CurrentCode() != 0) return Fail(kImportMsgBadGroup);
        const std::string type = CurrentText();
        if (endName && type == endName) return 0;
        if (leftOutParts) {
            const int part = ExchangeTypeIsPart(type.c_str());
            leftOutParts = part == 1;
            if (part) {
                if (!ExchangeTaggedReadGroup() || SkipToObject() != 0) return Fail(kImportMsgBadGroup);
                continue;
            }
        }
        const std::int64_t before = seam->markPosition(seam->context);
        // A merge binds no dimension to a picture block by name: the drawing's block of that name is not
        // its picture (the merged dimension gets one of its own).
        TaggedReadPictureBlocksKeep(state->merge ? 0 : 1);
        const int read = ExchangeReadObjectEntity(seam, state->binary, toBlock, state->merge ? 0 : 1);
        TaggedReadPictureBlocksKeep(1);
        if (read == 1) {
            ExchangeEntityHoldForLink();
        } else {
            ExchangeEntityHeldClose();
            IgnoreResult(CurrentObjectRelease());
        }
        if (read > 1) return Fail(0);
        if (read == 0) {
            // A failure that was printed: the read goes on where it stopped, with the warning raised.
            state->warning = 1;
            leftOutParts = ExchangeTypeIsPart(type.c_str()) == 0;
            if (seam->markPosition(seam->context) == before) return Fail(0);
        }
        if (read == 1 && state->merge) {
            const ObjectId id = EntityReaderCurrent(&GlobalEntityReader());
            g_merged.push_back(id);
            if (state->newEntities && *state->newEntities == kNullObjectId) *state->newEntities = id;
        }
        // An object may leave the reader inside what it read (it looks groups up by code): the next
        // object starts at the next code 0.
        if (SkipToObject() != 0) return Fail(kImportMsgBadGroup);
        if (toBlock && type == "BlockEnd") return 0;
    }
}

// The blocks section of a full import (after its name): each block's markers, and the entities of an
// ordinary block between them → 0 or -1.
int ReadBlocks(ImportState* state) {
    const ExchangeReaderInterface* seam = Reader()->Interface();
    if (!ExchangeTaggedReadGroup()) return Fail(kImportMsgBadGroup);
    while (!(CurrentCode() == 0 && CurrentText() == kExchangeSectionEnd)) {
        if (CurrentCode() != 0) return Fail(kImportMsgBadGroup);
        int space = 0;
        const int status = ExchangeReadBlockMarkers(seam, state->binary, &space);
        IgnoreResult(CurrentObjectRelease());
        if (status != kStatusOk) return Fail(0);
        if (SkipToObject() != 0) return Fail(kImportMsgBadGroup);
        if (space && ReadEntities(state, 1) != 0) return -1;
        if (CheckUserBreak()) {
            CommandErrorFlag() = 1;
            return -1;
        }
    }
    return 0;
}

// The full import's fixes of the header after it is applied: inverted z extents with ordered x and y.
void HeaderFixes(HeaderVars* header) {
    for (HeaderViewBlock& view : header->views) {
        Point3& low = view.points[1];
        Point3& high = view.points[2];
        if (high.x >= low.x && high.y >= low.y && high.z < low.z) low.z = high.z = kImportDefaultExtentsZ;
    }
}

// Spaces whose markers the file did not carry are the block table's records at their positions.
void SpacesFromTable(DatabaseImpl* db) {
    ApiSymbolTable* blocks = nullptr;
    if (ObjectOpenAsTable(&blocks, db->TableId(kRecordKindBlock), kOpenForRead, 0) != kStatusOk) return;
    const int positions[2] = {kBlockPositionModelSpace, kBlockPositionPaperSpace};
    const int which[2] = {kSpaceBlockRecordFirst, kSpaceBlockRecordSecond};
    for (int i = 0; i < 2; ++i) {
        ObjectId id = kNullObjectId;
        if (db->SpaceBlockRecordId(which[i]) == kNullObjectId &&
            SymbolTableImplOf(blocks)->SymbolTableIdAtPosition(positions[i], &id) == kStatusOk)
            db->SetSpaceBlockRecordId(which[i], id);
    }
    IgnoreResult(ObjectClose(blocks));
}

// The new drawing of a full import, prepared for reading and stored as the current one: the tables that
// the tables section does not carry are made under the handles the header gave them (below the seed, as
// in the drawing exported), then the seed is the file's → 0, or -1.
int NewImportDatabase(const ExchangeHeaderValues& header) {
    auto* database = new ApiDatabase(0);
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db) {
        delete database;
        return -1;
    }
    const Handle64 seed = Handle64FromBytes(header.seed);
    auto seedOr = [&seed](const std::uint8_t* bytes) {
        const Handle64 handle = Handle64FromBytes(bytes);
        // Only a handle below the seed is taken as given; any other is made from the seed.
        return !HandleBytesIsZero(bytes) && Handle64Less(handle, seed) ? handle : seed;
    };
    int status = db->EnsureHandleTable();
    db->SetHandleSeed(seedOr(header.fourthTable));
    if (status == kStatusOk) status = DatabaseFourthTableCreate(db);
    db->SetHandleSeed(seedOr(header.numberTable));
    if (status == kStatusOk) {
        auto* numbers = new ApiViewportNumberTable();
        status = HeaderVarsSetId(db->HeaderVariables(), kHeaderPosTables + 9, kNullObjectId, numbers);
        if (status == kStatusOk) {
            status = ObjectClose(numbers);
        } else {
            delete numbers;
        }
    }
    db->SetHandleSeed(seed);
    if (status != kStatusOk) {
        delete database;
        return -1;
    }
    CurrentDatabaseWrapperSet(database);
    return 0;
}

// A section by name → 0, or -1 after its report.
int ReadSection(ImportState* state, const std::string& name) {
    const ExchangeReaderInterface* seam = Reader()->Interface();
    if (name == kExchangeHeaderSection) {
        state->headerSeen = 1;
        if (const char* error = ExchangeHeaderRead(Reader(), &state->header))
            return Fail(kImportMsgBadHeader, error);
        if (!state->header.hasSeed) return Fail(kImportMsgBadSeed, state->header.seedText.c_str());
        if (state->merge) return 0;
        // The old drawing is put aside (deleted only once the file is read whole); a new, empty one takes
        // the file's handle seed.
        IgnoreResult(CurrentObjectRelease());
        const ExchangeCommandHooks& hooks = ExchangeCommandHooksGet();
        if (hooks.detachCurrent) {
            state->replaced = hooks.detachCurrent();
        } else {
            DrawingDatabaseDestroy();
        }
        if (NewImportDatabase(state->header) != 0) return Fail(0);
        NotifyInterchangeInBegin();
        return 0;
    }
    if (name == kExchangeEntitiesSection) {
        state->inBlocks = 0;
        if (!state->headerSeen && !state->merge) {
            // No header: the entities merge into the drawing as it is, as one undoable step.
            state->merge = 1;
            IgnoreResult(UndoHoldOn(1));
            UndoRecordMark(kImportUndoMark);
            // Without its handle map the merge cannot translate references: it fails (the message said why).
            if (HandleMapBegin() != 0) return Fail(0);
            NotifyInterchangeInBegin();
        }
        if (!ExchangeTaggedReadGroup()) return Fail(kImportMsgBadGroup);
        return ReadEntities(state, 0);
    }
    if (name != kExchangeClassesSection && name != kExchangeTablesSection && name != kExchangeBlocksSection &&
        name != kExchangeObjectsSection)
        return Fail(kImportMsgUnknownSection, name.c_str());
    // A merge takes only the entities: the other sections are passed over by the main loop.
    if (state->merge) return 0;
    if (!state->headerSeen) return Fail(kImportMsgBadHeader, Text(kImportReadGroup, 9, "no handle seed"));
    if (name == kExchangeClassesSection) return ExchangeClassesSectionRead(seam, state->binary) == 0 ? 0 : Fail(0);
    if (name == kExchangeTablesSection) {
        if (ExchangeReadTablesSection(seam, state->binary) != kStatusOk) return Fail(0);
        // The table check of a file's import copies the command layer's settings into the new header and
        // makes the drawing current; here the header comes from the file's own section, applied once the
        // whole drawing is in (FinishFull), so those two steps are held back for the check.
        DrawingLoadServices services = DrawingLoadServicesSet(DrawingLoadServices{});
        DrawingLoadServices held = services;
        held.headerSyncFromLegacy = nullptr;
        held.currentDatabaseSet = nullptr;
        DrawingLoadServicesSet(held);
        const int checked = ExchangeCheckTables();
        DrawingLoadServicesSet(services);
        if (checked != kStatusOk) return Fail(0);
        SpacesFromTable(DatabaseImplOf(CurrentDatabaseWrapper()));
        // The tables by legacy index for what the blocks and entities look up through them (a shape's
        // font is loaded by its style's index); the header stays the file's, copied when made current.
        LegacyDatabaseBind(CurrentDatabaseWrapper(), 0);
        return 0;
    }
    if (name == kExchangeBlocksSection) {
        state->inBlocks = 1;
        return ReadBlocks(state);
    }
    return ExchangeReadObjectsSection(seam, state->binary) == kStatusOk ? 0 : Fail(0);
}

// The full import's end: checks, the header applied, the drawing made current → 0 or -1.
int FinishFull(ImportState* state) {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    if (!db || !state->headerSeen) return Fail(0);
    if (ExchangeCheckDictionaries() != kStatusOk) return Fail(0);
    SpacesFromTable(db);
    if (ExchangeCheckSpaces() != kStatusOk) return Fail(0);
    // The values go into the header as a file's would: the drawing is not current while they are set, so
    // that no setter runs its side effects on a drawing half made; making it current copies them over.
    ApiDatabase* database = CurrentDatabaseWrapper();
    CurrentDatabaseWrapperSet(nullptr);
    const char* error = ExchangeHeaderComplete(state->header, db->HeaderVariables());
    HeaderFixes(db->HeaderVariables());
    CurrentDatabaseWrapperSet(database);
    if (error) return Fail(kImportMsgBadHeader, error);
    const ExchangeCommandHooks& hooks = ExchangeCommandHooksGet();
    if (hooks.makeCurrent) {
        hooks.makeCurrent(database);
    } else {
        CurrentDatabaseSet(database, 1);
    }
    return 0;
}

// A failed full import puts back the drawing it was replacing: the half-read one goes, the one put aside is
// current again. Failed before the header, it replaced nothing and the drawing is as it was. Without the
// hook that puts a drawing aside, the old one is gone and an empty drawing with a new drawing's defaults
// stands in.
void ReplacedDrawingBack(ImportState* state) {
    if (!state->headerSeen) return;
    IgnoreResult(CurrentObjectRelease());
    if (CurrentDatabaseWrapper() != state->replaced) DrawingDatabaseDestroy();
    ApiDatabase* back = state->replaced;
    state->replaced = nullptr;
    if (!back) {
        if (!SessionDatabaseNew()) return;
        back = CurrentDatabaseWrapper();
    }
    const ExchangeCommandHooks& hooks = ExchangeCommandHooksGet();
    if (hooks.makeCurrent) {
        hooks.makeCurrent(back);
    } else {
        CurrentDatabaseSet(back, 1);
    }
}

std::vector<std::uint8_t> ReadRest(PagedFile* stream) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    for (;;) {
        const std::size_t n = StreamRead(block, 1, sizeof block, stream);
        bytes.insert(bytes.end(), block, block + n);
        if (n < sizeof block) break;
    }
    return bytes;
}

}  // namespace

void NotifyInterchangeInBegin() {
    IgnoreResult(ServiceHubCallH());
}
void NotifyInterchangeInAbort() {
    IgnoreResult(ServiceHubCallI());
}
void NotifyInterchangeInEnd() {
    IgnoreResult(ServiceHubCallJ());
}
void NotifyInterchangeOutBegin() {
    IgnoreResult(ServiceHubCallK());
}
void NotifyInterchangeOutAbort() {
    IgnoreResult(ServiceHubCallL());
}
void NotifyInterchangeOutEnd() {
    IgnoreResult(ServiceHubCallM());
}

void ExchangeTaggedPositionReport() {
    const int groups = Reader() ? Reader()->Groups() : 0;
    ConsolePrint(Text(kImportReadGroup, kImportMsgPosition, "Error at line %d of the interchange file.\n"), groups);
}

int DrawingHasOnlyDefaults() {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    if (!db) return 0;
    for (const int kind : {kRecordKindBlock, kRecordKindView, kRecordKindUcs})
        if (RecordCount(db, kind) != 0) return 0;
    for (const int kind : {kRecordKindLayer, kRecordKindTextStyle, kRecordKindLinetype, kRecordKindAppId,
                           kRecordKindDimStyle}) {
        const int count = RecordCount(db, kind);
        if (count < 0 || count > 1) return 0;
    }
    if (OnlyActiveConfigurations(db) != 1) return 0;
    const int viewports = RecordCount(db, kRecordKindViewportNumber);
    if (viewports < 0 || viewports > 2) return 0;
    const int model = LiveEntities(ModelSpaceId());
    const int paper = LiveEntities(PaperSpaceId());
    if (model < 0 || paper < 0) return 0;
    return model + paper <= (viewports > 0 ? 1 : 0) ? 1 : 0;
}

int ExchangeTaggedReadFile(PagedFile* stream, int merge, int binary, ObjectId* newEntities) {
    ImportState state;
    state.merge = merge ? 1 : 0;
    state.binary = binary ? 1 : 0;
    state.newEntities = newEntities;
    if (newEntities) *newEntities = kNullObjectId;
    g_merged.clear();
    ExchangeImportNamesForget();
    CommandErrorFlag() = 0;
    const std::vector<std::uint8_t> bytes = stream ? ReadRest(stream) : std::vector<std::uint8_t>{};
    std::unique_ptr<ExchangeStreamReader> reader;
    if (state.binary) {
        reader = std::make_unique<ExchangeBinaryReader>(bytes.data(), bytes.size());
    } else {
        reader = std::make_unique<ExchangeTextReader>(bytes.data(), bytes.size());
    }
    ExchangeStreamReader* savedReader = ExchangeTaggedReaderInUse();
    ExchangeTaggedReaderUse(reader.get());
    ExchangeTaggedEchoUse(&Echo);
    int failed = 0;
    if (state.merge) {
        if (HandleMapBegin() != 0) failed = Fail(0);
        NotifyInterchangeInBegin();
    }
    while (!failed) {
        if (!ExchangeTaggedReadGroup()) {
            failed = Fail(kImportMsgBadGroup);
            break;
        }
        if (CurrentCode() == 0 && CurrentText() == kExchangeSectionStart) {
            if (!ExchangeTaggedReadGroup()) {
                failed = Fail(kImportMsgNoSectionName);
                break;
            }
            if (CurrentCode() != 2) {
                failed = Fail(kImportMsgSectionNameCode);
                break;
            }
            if (ReadSection(&state, CurrentText()) != 0) {
                failed = -1;
                break;
            }
        } else if (CurrentCode() == 0 && CurrentText() == kExchangeEndOfFile) {
            break;
        }
        if (CheckUserBreak()) {
            failed = -1;
            break;
        }
    }
    if (!failed && !state.merge) failed = FinishFull(&state);
    ExchangeTaggedReaderUse(savedReader);
    g_lastMerge = state.merge;
    if (failed) {
        CommandErrorFlag() = 1;
        if (!state.merge) ReplacedDrawingBack(&state);
        NotifyInterchangeInAbort();
        return 0;
    }
    // The file is in whole: the drawing it replaced goes.
    delete state.replaced;
    state.replaced = nullptr;
    NotifyInterchangeInEnd();
    return state.warning;
}

int ExchangeTaggedImportCommand(PagedFile* given) {
    int merge = DrawingHasOnlyDefaults() ? 0 : 1;
    int binary = 0;
    PagedFile* stream = given;
    if (stream) {
        merge = 1;
        binary = 1;
    } else {
        const ExchangeCommandHooks& hooks = ExchangeCommandHooksGet();
        const char* drawing = hooks.drawingName ? hooks.drawingName() : nullptr;
        char name[kPathMax] = "";
        int flags = kImportFileFlags;
        const int asked = InputFileName(Text(kImportCommandGroup, kImportMsgFileTitle, "Select interchange file"),
                                        drawing ? drawing : "", name, sizeof name, &flags,
                                        Text(kImportCommandGroup, kImportMsgFilePrompt, "Interchange file name"),
                                        kInterchangeExtension);
        if (asked == kInputCancel) return 0;
        if (asked == kInputEmpty) std::snprintf(name, sizeof name, "%s", drawing ? drawing : "");
        char found[kPathMax] = "";
        if (PathSearch(kImportSearchFlags, name, kInterchangeExtension, "r", &stream, found, nullptr) != 0 || !stream) {
            CommandErrorFlag() = 1;
            return 0;
        }
        // The binary form is known by the first 18 bytes of its sentinel.
        char head[kExchangeSentinelIdentifies];
        const std::size_t got = StreamRead(head, 1, sizeof head, stream);
        if (got == sizeof head && std::memcmp(head, kExchangeBinarySentinel, sizeof head) == 0) {
            StreamClose(stream);
            stream = nullptr;
            if (PathSearch(kImportSearchFlags, found, kInterchangeExtension, "rb", &stream, nullptr, nullptr) != 0 ||
                !stream || StreamSeek(stream, kExchangeSentinelSize, 0) != 0) {
                if (stream) StreamClose(stream);
                CommandErrorFlag() = 1;
                return 0;
            }
            binary = 1;
        } else {
            StreamClearAndRewind(stream);
        }
    }
    if (merge && Echo())
        ConsolePrint(Text(kImportCommandGroup, kImportMsgMergeNotice,
                          "Not a new drawing: only the entities of the interchange file are added.\n"));
    if (merge) {
        IgnoreResult(UndoHoldOn(1));
        UndoRecordMark(kImportUndoMark);
    }
    ObjectId newEntities = kNullObjectId;
    const int read = ExchangeTaggedReadFile(stream, merge, binary, &newEntities);
    StreamClose(stream);
    merge = g_lastMerge;
    if (!CommandErrorFlag() && read == 1 && ConfirmAfterWarning()) CommandErrorFlag() = 1;
    int result = 0;
    if (merge) {
        if (CommandErrorFlag()) {
            IgnoreResult(UndoCheckEnabled(1));
            IgnoreResult(UndoHoldOn(0));
            HandleMapEnd();
            result = -1;
        } else {
            // A map that cannot be read back fails the merge, which is taken back as a whole.
            const int replayed = HandleMapApply();
            HandleMapEnd();
            if (replayed < 0) {
                CommandErrorFlag() = 1;
                IgnoreResult(UndoCheckEnabled(1));
                IgnoreResult(UndoHoldOn(0));
                result = -1;
            } else {
                IgnoreResult(UndoHoldOn(0));
            }
            if (result == 0 && newEntities != kNullObjectId) {
                std::vector<NewEntityNode> nodes(g_merged.size());
                for (std::size_t i = 0; i < nodes.size(); ++i)
                    nodes[i] = NewEntityNode{i + 1 < nodes.size() ? &nodes[i + 1] : nullptr, g_merged[i]};
                if (!nodes.empty()) EntityListDrawNew(nodes.data());
            }
        }
    } else {
        if (CommandErrorFlag()) {
            ConsolePrint(Text(kImportCommandGroup, kImportMsgFullFailed,
                              "The interchange file could not be read: the drawing is as it was.\n"));
            PromptMarkShown();
        }
        // The drawing is new: every viewport is drawn again from it, the current one fitted to its limits and
        // extents (recomputed from its entities: the file's header may not have kept them).
        DrawingExtentsStaleSet(0);
        DrawingExtentsStaleSet(1);
        RedrawAllViewports();
        ViewportsRegenAll();
        if (!CommandErrorFlag() && CurrentViewport) ZoomFitDrawing(0);
        StatusLayerItemUpdate();
        result = CommandErrorFlag() ? 1 : 0;
    }
    if (AuditRun(0) != 0) CommandErrorFlag() = 1;
    return result;
}

}  // namespace drafter
