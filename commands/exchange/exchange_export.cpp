/*
 * Writes the current drawing, or a selection of its entities, as tagged groups. The command asks
 * for name, places and selection, opens a temporary file and hands its stream to the drawing or
 * the selection writer; each builds a WriterScope, whose writer turns codes and values into text
 * or binary output. Entities go through WriteId one at a time, and a written one is followed by
 * its parts and sequence end. Helpers report failure upwards as a status, and the top-level
 * writers close through Finish. The temporary file replaces the target only after writing and
 * closing have both succeeded.
 */
#include "commands/exchange/exchange_export.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/exchange/exchange_header.h"
#include "commands/exchange/exchange_import_command.h"
#include "commands/exchange/exchange_streams.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "entities/block_reference.h"
#include "entities/shape.h"
#include "database/tables/symbol_table.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/exchange_writer.h"
#include "editing/selection_set.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Its members stay null until ExchangeCommandHooksInstall is called, so a user of the hooks must
// test a member before calling it, as the export command does with drawingName.
ExchangeCommandHooks g_hooks;

// The writer of the export in progress (the drawing or the selection writer's).
ExchangeStreamWriter* g_out = nullptr;

const char* Text(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

// Owns the stream writer of one export and publishes it in g_out for ExchangeTaggedWriteEntity. A
// negative places value selects the binary form: 6 gives the writer (0, 6), while -1 gives (1,
// -1). Because g_out points into this object, the scope must outlive every use of the pointer.
struct WriterScope {
    ExchangeStreamWriter writer;
    ExchangeStreamWriter* saved;
    WriterScope(PagedFile* stream, int places)
        : writer(places < 0 ? 1 : 0, static_cast<std::int16_t>(places < 0 ? -1 : places), stream), saved(g_out) {
        writer.SetTagged(1);
        g_out = &writer;
    }
    // Putting back the saved pointer instead of null lets scopes nest: an entity written to its
    // own stream during a running export leaves that export's writer current again afterwards.
    ~WriterScope() { g_out = saved; }
    const ExchangeWriterInterface* Seam() const { return writer.Interface(); }
};

// Writes one code and text pair and returns nothing, so a failed write shows up only when the
// caller asks out->failed, as the section writers do at their end.
void Marker(const ExchangeWriterInterface* out, int code, const char* text) {
    out->writeGroupCode(out->context, code);
    out->writeText(out->context, text);
}

// Whether the object is a shape whose number has no name (its style's fonts do not load, or hold no
// shape of that number): it is reported with (159,3) and left out of the file.
bool ShapeWithoutName(ApiObject* object) {
    // A true result has already printed the report, so asking twice about one shape would report
    // it twice. An object without an implementation or a class descriptor counts as no shape and
    // goes on to be written.
    DbObjectImpl* impl = ObjectImpl(object);
    const ClassDescriptor* desc = impl ? impl->ClassDesc() : nullptr;
    // The kind test has to come before the static cast below, which checks nothing itself.
    if (!desc || !IsKindOf(desc, EntityShapeImplClassDesc())) return false;
    auto* shape = static_cast<EntityShapeImpl*>(impl);
    // The name comes back as memory this function must release; only its presence matters here, so
    // it is freed at once.
    if (char* name = shape->ShapeGetName()) {
        MemFree(name);
        return false;
    }
    ConsolePrint(Text(kExportEntityMessageGroup, kExportMsgShapeSkipped, "Shape %d has no name: it is not written.\n"),
                 static_cast<int>(shape->ShapeNumberField()));
    return true;
}

// Writes the object of an id through its tagged writer → 0, 1 when it is erased or a shape without a
// name (nothing written), or the failure's status.
int WriteId(ObjectId id, const ExchangeWriterInterface* out) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) {
        // An erased entity is not written; any other open failure is one of the export.
        ApiObject* erased = nullptr;
        // Opening again with erased objects admitted tells the two cases apart: if this succeeds
        // where the first open failed, the entity is merely erased and the export goes on.
        if (ObjectOpen(&erased, id, kOpenForRead, 1) == kStatusOk) {
            (void)ObjectClose(erased);
            // With 1 instead of 0 the callers also pass over the parts, so an erased polyline does
            // not leave its vertices in the file without their owner.
            return 1;
        }
        return -1;
    }
    if (ShapeWithoutName(object)) {
        (void)ObjectClose(object);
        return 1;
    }
    // The status is kept so that the object can be closed whether or not its export succeeded.
    const int status = ObjectEntityExport(object, out);
    (void)ObjectClose(object);
    return status == kStatusOk ? 0 : status;
}

// The ids of an owner's entity list in order (erased ones too).
std::vector<ObjectId> ListOf(ObjectId ownerId) {
    // The ids are gathered first and the owner is closed before any of them is written, so no
    // owner stays open while its parts are opened. An owner that does not open, or has no entity
    // list, yields an empty vector, which WriteList treats as done.
    std::vector<ObjectId> ids;
    ApiObject* owner = nullptr;
    if (ObjectOpen(&owner, ownerId, kOpenForRead, 0) != kStatusOk) return ids;
    if (EntityContainer* list = ObjectImpl(owner)->EntityList()) {
        EntityReader reader{};
        EntityReaderStart(&reader, list);
        // A null id marks the end of the list, so the first step is also the test for an empty
        // one.
        for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id; id = EntityReaderStep(&reader, list, 0, 0))
            ids.push_back(id);
    }
    (void)ObjectClose(owner);
    return ids;
}

// The sequence end that closes the parts of a complex entity that has them in the file (a polyline, a
// reference whose attributes follow); null for any other entity.
ObjectId SequenceEndOf(ObjectId id) {
    // For a reference without attributes the result stays null even though it is a complex entity;
    // the callers then write no sequence end for it.
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) return kNullObjectId;
    ObjectId end = kNullObjectId;
    DbObjectImpl* impl = ObjectImpl(object);
    if (EntityComplexImpl* complex = EntityComplexOf(impl)) {
        const ClassDescriptor* desc = impl->ClassDesc();
        const bool reference = desc && IsKindOf(desc, EntityBlockRefImplClassDesc());
        if (ObjectIsPolyline(object) || (reference && static_cast<EntityBlockRefImpl*>(impl)->HasAttributesField()))
            end = complex->SequenceEndId();
    }
    (void)ObjectClose(object);
    return end;
}

// Writes the entities of a list, each complex entity followed by its parts (a polyline's vertices, a
// reference's attributes) and its sequence end, with the break asked before every 16th → 0 or -1.
int WriteList(const std::vector<ObjectId>& ids, const ExchangeWriterInterface* out, int* counter) {
    for (const ObjectId id : ids) {
        // The counter belongs to the caller and runs on through the recursion, so vertices and
        // attributes count too. Testing before the increment takes effect asks at counts 0, 16, 32
        // and so on, the first time ahead of the very first entity.
        if ((*counter)++ % kExportBreakEvery == 0 && CheckUserBreak()) return -1;
        const int written = WriteId(id, out);
        if (written < 0) return -1;
        if (written == 0) {
            // Recursing handles parts at any depth, and it stops by itself at a plain entity,
            // whose list is empty. The sequence end has to come after this call, since it closes
            // the parts written by it.
            if (WriteList(ListOf(id), out, counter) != 0) return -1;
            if (const ObjectId end = SequenceEndOf(id); end != kNullObjectId && WriteId(end, out) < 0) return -1;
        }
        // The writer's own failure is asked after each entity, so that a long list stops soon
        // after the output breaks.
        if (out->failed(out->context)) return -1;
    }
    return 0;
}

// What WriteBlocks needs of a block record, copied out so that the record can be closed before its
// entities are written. Null begin or end ids mean that the block has no markers.
struct BlockInfo {
    ObjectId id = kNullObjectId, begin = kNullObjectId, end = kNullObjectId;
    std::string name;
    int external = 0, erased = 0, dependent = 0;
};

int BlockInfoOf(ObjectId id, BlockInfo* info) {
    info->id = id;
    ApiObject* object = nullptr;
    // Erased records are admitted here so that the caller can skip them by their flag; otherwise
    // one erased block would look like a failed open and end the export.
    if (ObjectOpenAsBlockRecord(&object, id, kOpenForRead, 1) != kStatusOk) return -1;
    auto* record = static_cast<ApiTableRecord*>(object);
    info->erased = DbObjectIsErased(object) ? 1 : 0;
    char* name = nullptr;
    // The name is copied into the string before the memory returned by the getter is released.
    if (ApiTableRecordGetName(record, &name) == kStatusOk && name) info->name = name;
    MemFree(name);
    const auto* impl = static_cast<BlockRecordImpl*>(TableRecordImplOf(record));
    info->begin = impl->beginId;
    info->end = impl->endId;
    info->external = impl->flags[2] ? 1 : 0;
    // A dependent block is recognised by its name alone: it holds the separator between the
    // external reference and the block's own name.
    info->dependent = info->name.find(kExchangeDependencySeparator) != std::string::npos ? 1 : 0;
    (void)ObjectClose(object);
    return 0;
}

// The blocks section: every block record in table order (the two spaces first) → 0 or -1.
int WriteBlocks(const ExchangeWriterInterface* out) {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    if (!db) return -1;
    ApiSymbolTable* table = nullptr;
    if (ObjectOpenAsTable(&table, db->TableId(kRecordKindBlock), kOpenForRead, 0) != kStatusOk) return -1;
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    std::vector<ObjectId> ids;
    // The two spaces are fetched through their own position constants, and the count less two
    // bounds the loop over the ordinary positions: a count of 7 walks positions 0 to 4.
    const int count = impl->SymbolTableCount() - 2;
    for (int position : {kBlockPositionModelSpace, kBlockPositionPaperSpace}) {
        ObjectId id = kNullObjectId;
        if (impl->SymbolTableIdAtPosition(position, &id) == kStatusOk && id) ids.push_back(id);
    }
    for (int position = 0; position < count; ++position) {
        ObjectId id = kNullObjectId;
        if (impl->SymbolTableIdAtPosition(position, &id) == kStatusOk && id) ids.push_back(id);
    }
    (void)ObjectClose(table);
    Marker(out, 0, kExchangeSectionStart);
    Marker(out, 2, kExchangeBlocksSection);
    // One counter serves all blocks, so many small blocks together still reach the break test.
    int counter = 0;
    const ObjectId spaces[2] = {ModelSpaceId(), PaperSpaceId()};
    for (const ObjectId id : ids) {
        BlockInfo info;
        if (BlockInfoOf(id, &info) != 0) return -1;
        // Being external outweighs being dependent: an external reference whose name holds the
        // separator is still written, as its begin and end.
        if (info.erased || (info.dependent && !info.external)) continue;
        // A block without its markers (the spaces of a drawing made here) has nothing to stand for it in the
        // section: the import finds the spaces by their table positions.
        if (info.begin == kNullObjectId || info.end == kNullObjectId) continue;
        // For the markers any result but 0 is a failure, even the 1 that means skipped for an
        // ordinary entity: a begin without its end, or the reverse, would leave the section
        // unbalanced.
        if (WriteId(info.begin, out) != 0) return -1;
        // The spaces' entities go to the entities section; an external reference's stay in its file.
        const bool space = id == spaces[0] || id == spaces[1];
        // The space test compares ids, not names; without it the entities of both spaces would
        // appear here and again in the entities section.
        if (!space && !info.external && WriteList(ListOf(id), out, &counter) != 0) return -1;
        if (WriteId(info.end, out) != 0) return -1;
    }
    Marker(out, 0, kExchangeSectionEnd);
    return out->failed(out->context) ? -1 : 0;
}

int WriteEntities(const ExchangeWriterInterface* out) {
    Marker(out, 0, kExchangeSectionStart);
    Marker(out, 2, kExchangeEntitiesSection);
    int counter = 0;
    // Model space goes first, then paper space, into one section with a shared break counter. A
    // null space id is passed over without failing.
    for (const ObjectId space : {ModelSpaceId(), PaperSpaceId()}) {
        if (space != kNullObjectId && WriteList(ListOf(space), out, &counter) != 0) return -1;
    }
    Marker(out, 0, kExchangeSectionEnd);
    return out->failed(out->context) ? -1 : 0;
}

// Ends the writer even when the export has already failed, and gives 0 only if both the given
// status and the writer's own finish are good. Output lost at the very end is thus still reported.
int Finish(WriterScope& scope, int status) {
    const int finished = scope.writer.Finish();
    return status == 0 && finished == kStatusOk ? 0 : -1;
}

}  // namespace

ExchangeCommandHooks ExchangeCommandHooksInstall(const ExchangeCommandHooks& hooks) {
    // The whole structure is exchanged and the former one returned, so a caller can install its
    // own hooks for a while and then put the old ones back.
    const ExchangeCommandHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

const ExchangeCommandHooks& ExchangeCommandHooksGet() {
    // The reference is to the live structure, so a later install shows through it; a caller that
    // needs the present values afterwards must copy them.
    return g_hooks;
}

int ObjectOpenAsBlockRecord(ApiObject** out, ObjectId id, int mode, int openErased) {
    *out = nullptr;
    // The result goes through a local pointer first, so *out stays null on each failing path. On
    // success the object is left open and the caller has to close it.
    ApiObject* object = nullptr;
    const int status = ObjectOpen(&object, id, mode, openErased);
    if (status != kStatusOk) return status;
    if (!KindCast(object, BlockRecordImplClassDesc())) {
        if (ObjectClose(object) != kStatusOk) FatalReport("ObjectOpenAsBlockRecord: the close failed");
        return kStatusNotBlockRecord;
    }
    *out = object;
    return kStatusOk;
}

int ExchangeTaggedWriteEntity(int ownStream, PagedFile* stream) {
    ApiObject* object = EntityRecord().CurrentObject;
    // No current object, or a shape without a name, is a skip and not a failure.
    if (!object || ShapeWithoutName(object)) return 0;
    if (ownStream) {
        WriterScope scope(stream, kExportPlacesDefault);
        const int status = ObjectEntityExport(object, scope.Seam());
        return Finish(scope, status == kStatusOk ? 0 : -1);
    }
    // Without a stream of its own the entity joins the export in progress; outside any WriterScope
    // there is none, and the call fails.
    if (!g_out) return -1;
    return ObjectEntityExport(object, g_out->Interface()) == kStatusOk ? 0 : -1;
}

int ExchangeTaggedWriteDrawing(PagedFile* stream, int places) {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    if (!db) return -1;
    ReferencedObjectsReset();
    WriterScope scope(stream, places);
    const ExchangeWriterInterface* out = scope.Seam();
    HeaderPairsPack();
    Marker(out, 0, kExchangeSectionStart);
    Marker(out, 2, kExchangeHeaderSection);
    if (ExchangeHeaderWrite(out, db->HeaderVariables(), &CheckUserBreak) != 0) return Finish(scope, -1);
    Marker(out, 0, kExchangeSectionEnd);
    // From here on each section runs only if those before it succeeded, and the end-of-file text
    // is written last, so its presence marks a drawing that went out whole.
    int status = ExchangeWriteClassesSection(out) == kStatusOk ? 0 : -1;
    if (status == 0) status = ExchangeWriteTablesSection(out) == kStatusOk ? 0 : -1;
    if (status == 0) status = WriteBlocks(out);
    if (status == 0) status = WriteEntities(out);
    if (status == 0) status = ExchangeWriteObjectsSection(out) == kStatusOk ? 0 : -1;
    if (status == 0) Marker(out, 0, kExchangeEndOfFile);
    ReferencedObjectsFree();
    return Finish(scope, status);
}

int ExchangeTaggedWriteSelection(PagedFile* stream, int places, SelectionSet* set) {
    WriterScope scope(stream, places);
    const ExchangeWriterInterface* out = scope.Seam();
    Marker(out, 0, kExchangeSectionStart);
    Marker(out, 2, kExchangeEntitiesSection);
    int counter = 0;
    SelectionMember member;
    // Slot -1 starts the walk before the first member. A null set skips the loop, which leaves an
    // empty entities section followed by the end-of-file text.
    for (std::int32_t slot = -1; set && SelSetNext(set, &slot, &member) == 0;) {
        if (member.entity == kNullObjectId) continue;
        const int written = WriteId(member.entity, out);
        if (written < 0) return Finish(scope, -1);
        counter += written == 1 ? 1 : 2;
        // A reference's attributes (a polyline's vertices) follow it, up to and including their sequence end.
        if (written == 0) {
            std::vector<ObjectId> parts = ListOf(member.entity);
            // The sequence end is appended last so that it follows the vertices or attributes it
            // closes.
            if (const ObjectId end = SequenceEndOf(member.entity); end != kNullObjectId) parts.push_back(end);
            for (const ObjectId sub : parts) {
                if (WriteId(sub, out) < 0) return Finish(scope, -1);
                counter += 2;
            }
        }
        // A polyline with four vertices adds 2 for itself and 2 for each of its five parts, 12 in
        // all; twenty plain entities reach 40. The test stands after the parts, so a member is
        // never broken off between them by the user.
        if (counter >= kExportSelectionBreakCount) {
            counter = 0;
            if (CheckUserBreak()) return Finish(scope, -1);
        }
        if (out->failed(out->context)) return Finish(scope, -1);
    }
    Marker(out, 0, kExchangeSectionEnd);
    Marker(out, 0, kExchangeEndOfFile);
    return Finish(scope, 0);
}

int ExchangeTaggedExportCommand() {
    const char* drawing = g_hooks.drawingName ? g_hooks.drawingName() : nullptr;
    char name[kPathMax] = "";
    int flags = kExportFileFlags;
    const int asked = InputFileName(Text(kExportMessageGroup, kExportMsgFileTitle, "Create interchange file"),
                                    drawing ? drawing : "", name, sizeof name, &flags,
                                    Text(kExportMessageGroup, kExportMsgFilePrompt, "Interchange file name"),
                                    kInterchangeExtension);
    if (asked == kInputCancel) return -1;
    // An empty reply takes the drawing's name offered as the default; if there is none either, the
    // command ends without a file.
    if (asked == kInputEmpty) std::snprintf(name, sizeof name, "%s", drawing ? drawing : "");
    if (name[0] == '\0') return -1;

    InputRequest request{};
    request.flags = kExportPlacesInputFlags | kInputCallerPrompt;
    request.keywords = Text(kExportMessageGroup, kExportMsgPlacesKeywords, "Binary Objects Entities");
    request.prompt = Text(kExportMessageGroup, kExportMsgPlacesPrompt,
                          "Enter decimal places of accuracy (0 to 16)/Binary/Objects/Entities <6>");
    int places = kExportPlacesDefault;
    int answer = InputGetIntegerInRange(&request, &places, 0, kExportPlacesMax);
    // Null until a selection is made; this pointer alone decides further down which of the two
    // writers runs.
    SelectionSet* selection = nullptr;
    if (answer == kExportKeywordObjects || answer == kExportKeywordEntities) {
        if (SelectObjectsEx(0, nullptr, kExportSelectOptions) <= 0) return -1;
        selection = InputPreviousSet();
        request = InputRequest{};
        request.flags = kExportPlacesInputFlags | kInputCallerPrompt;
        request.keywords = Text(kExportMessageGroup, kExportMsgSelectionKeywords, "Binary");
        request.prompt = Text(kExportMessageGroup, kExportMsgSelectionPlacesPrompt,
                              "Enter decimal places of accuracy (0 to 16)/Binary <6>");
        places = kExportPlacesDefault;
        // This second reply replaces the first, so the tests below for cancel, empty and binary
        // concern whichever prompt was answered last.
        answer = InputGetIntegerInRange(&request, &places, 0, kExportPlacesMax);
    }
    if (answer == kInputCancel) return -1;
    if (answer == kInputEmpty) places = kExportPlacesDefault;
    const int binary = answer == kExportKeywordBinary;
    if (binary) places = kExportPlacesBinary;

    // The target's full name; the file is written beside it and renamed over it when whole.
    char target[kPathMax] = "";
    if (PathResolve(9, nullptr, name, kInterchangeExtension, nullptr, nullptr, target) != kPathDone) return -1;
    // The same directory keeps the final rename within one file system. A target plan.dfi is
    // written as plan.dfi~ first.
    std::string temporary = std::string(target) + "~";
    // Binary output needs the "wb" mode, because text mode may translate line-end bytes on some
    // platforms.
    PagedFile* stream = StreamOpen(temporary.c_str(), binary ? "wb" : "w");
    if (!stream) {
        ConsolePrint(Text(kExportMessageGroup, kExportMsgCloseFailed, "The interchange file could not be written.\n"));
        return -1;
    }
    int status = 0;
    // The sentinel must precede everything the stream writer emits, so it goes straight to the
    // stream here; a short write skips the export below but still runs the notifications and the
    // clean-up.
    if (binary && StreamWrite(kExchangeBinarySentinel, 1, kExchangeSentinelSize, stream) !=
                      static_cast<std::size_t>(kExchangeSentinelSize))
        status = -1;
    NotifyInterchangeOutBegin();
    if (status == 0) {
        status = selection ? ExchangeTaggedWriteSelection(stream, places, selection)
                           : ExchangeTaggedWriteDrawing(stream, places);
    }
    if (status != 0) {
        NotifyInterchangeOutAbort();
    } else {
        NotifyInterchangeOutEnd();
    }
    // Closing can still fail while buffered bytes are flushed, so its result is checked before the
    // rename may replace an existing file.
    const int closed = StreamClose(stream);
    if (closed != 0) {
        ConsolePrint(Text(kExportMessageGroup, kExportMsgCloseFailed, "The interchange file could not be written.\n"));
        CommandErrorFlag() = 1;
        std::remove(temporary.c_str());
        return -1;
    }
    // Whichever of the two went wrong, the temporary file is removed and -1 returned.
    if (status != 0 || std::rename(temporary.c_str(), target) != 0) {
        std::remove(temporary.c_str());
        return -1;
    }
    return 0;
}

}  // namespace drafter
