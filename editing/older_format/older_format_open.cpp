// Reading and writing drawings of the older format.
#include "editing/older_format/older_format_open.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/table_file.h"
#include "drawingfile/drawing_save.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/older_format/older_format_command.h"
#include "editing/older_format/older_format_layout.h"
#include "editing/older_format/older_format_sequence.h"
#include "editing/older_format/older_format_sinks.h"
#include "editing/packed_codec.h"
#include "editing/settings_copy.h"
#include "editing/table_entries.h"
#include "foundation/console.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

namespace older_format_open_detail {

const char* const kBuiltInTexts[] = {
    "An entity record of the drawing file runs past its section.\n",
    "An entity of the drawing file names a table record the drawing does not have.\n",
    "A table record of the drawing file cannot be read or stored.\n",
    "An entity sequence of the drawing file cannot be repaired.\n",
};

int Fail(int item) {
    ConsolePrint("%s",
                 MsgTextOr(kOlderFormatMessageGroup, item, kBuiltInTexts[item - kOlderMsgRecordPastSection]));
    return kSequenceInvalid;
}

// The ids of a container's entities in order, erased ones too.
std::vector<ObjectId> ListOf(ObjectId ownerId) {
    std::vector<ObjectId> ids;
    ApiObject* owner = nullptr;
    if (ObjectLoad(ObjectIdToNode(ownerId), &owner) != kStatusOk || !owner) return ids;
    EntityContainer* list = ObjectImpl(owner)->EntityList();
    if (!list) return ids;
    EntityReader reader{};
    EntityReaderStart(&reader, list);
    for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id; id = EntityReaderStep(&reader, list, 0, 0))
        ids.push_back(id);
    return ids;
}

// The ordinary records of a table kind, in position order.
std::vector<ObjectId> RecordsOf(DatabaseImpl* db, int kind) {
    std::vector<ObjectId> ids;
    ApiSymbolTable* table = nullptr;
    if (DatabaseOpenTableFromHeader(db, &table, kind, kOpenForRead) != kStatusOk) return ids;
    const SymbolTableImpl* impl = SymbolTableImplOf(table);
    const int count = impl->SymbolTableCount() - (impl->HasSpecialRecords() ? 2 : 0);
    for (int position = 0; position < count; ++position) {
        ObjectId id = kNullObjectId;
        if (impl->SymbolTableIdAtPosition(position, &id) == kStatusOk && id) ids.push_back(id);
    }
    static_cast<void>(ObjectClose(table));
    return ids;
}

// ---- Writing ------------------------------------------------------------------------------------------

// The record of one stored object written as one stream record → 0 or -1. A complex entity is followed
// by its sub-entities and its sequence end.
int WriteEntity(PagedFile* stream, ObjectId id) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 1) != kStatusOk) return -1;
    EntityToRecord(ObjectImpl(object));
    LegacyEntityRecord& r = EntityRecord();
    const bool erased = HandleNodeIsErased(ObjectIdToNode(id)) != 0;
    if (erased && r.TypeCode > 0) r.TypeCode = static_cast<EntityTypeCode>(-r.TypeCode);
    EntityComplexImpl* complex = EntityComplexOf(ObjectImpl(object));
    const std::vector<ObjectId> subs = complex ? ListOf(id) : std::vector<ObjectId>{};
    const ObjectId seqEnd = complex ? complex->SeqEndField() : kNullObjectId;
    const bool sequence = complex && (ObjectIsPolyline(object) || !subs.empty());
    r.EntitiesFollow = static_cast<std::int16_t>(sequence ? 1 : 0);
    int status = EntityRecordWrite(stream);
    static_cast<void>(ObjectClose(object));
    if (status != 0 || !sequence || erased) return status;
    for (const ObjectId sub : subs)
        if (WriteEntity(stream, sub) != 0) return -1;
    if (seqEnd != kNullObjectId && seqEnd != kSeqEndNone) return WriteEntity(stream, seqEnd);
    return 0;
}

int WriteSpace(PagedFile* stream, ObjectId blockId) {
    for (const ObjectId id : ListOf(blockId))
        if (WriteEntity(stream, id) != 0) return -1;
    return 0;
}

// One table section: the records of the table, at a stride that holds the longest.
// A sentinel of a checked format written at *position, which moves past it → 0 or -1.
int WriteSentinel(PagedFile* stream, const std::uint8_t* sentinel, std::uint32_t* position) {
    if (StreamSeek(stream, static_cast<long>(*position), 0) != 0 ||
        StreamWrite(sentinel, 1, kOlderSentinelSize, stream) != static_cast<std::size_t>(kOlderSentinelSize))
        return -1;
    *position += kOlderSentinelSize;
    return 0;
}

int WriteTable(DatabaseImpl* db, PagedFile* stream, OlderTableSection* section, std::uint32_t* position,
               int tableIndex) {
    const bool checked = OlderFormatIsChecked(stream->formatVersion);
    const std::vector<ObjectId> ids = RecordsOf(db, section->type);
    std::vector<LegacyTableEntry> entries(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ApiObject* record = nullptr;
        if (ObjectOpen(&record, ids[i], kOpenForRead, 0) != kStatusOk) return -1;
        RecordToEntry(TableRecordImplOf(record), &entries[i]);
        static_cast<void>(ObjectClose(record));
    }
    long stride = kOlderTableStrideExtra;
    PagedFile* scratch = StreamOpen(nullptr, "t");
    if (!scratch) return -1;
    scratch->formatVersion = stream->formatVersion;
    for (const LegacyTableEntry& entry : entries) {
        TableFileAccess measure{};
        measure.stream = scratch;
        measure.type = section->type;
        if (StreamSeek(scratch, 0, 0) != 0 || TableFileWriteRecord(&measure, 0, &entry) != 1) {
            StreamClose(scratch);
            return -1;
        }
        if (StreamTell(scratch) > stride) stride = StreamTell(scratch);
    }
    StreamClose(scratch);
    // A checked format's records take at least a default record's room: the tables can then be found again
    // from their sentinels alone.
    if (checked)
        stride = std::max<long>(stride, OlderTableRecordSize(section->type) + kOlderTableStrideExtra);
    if (stride > INT16_MAX) return -1;
    std::uint8_t sentinel[kOlderSentinelSize];
    OlderSectionSentinel(tableIndex, sentinel);
    if (checked && WriteSentinel(stream, sentinel, position) != 0) return -1;
    section->stride = static_cast<std::int16_t>(stride);
    section->entrySize = static_cast<std::int16_t>(stride - kOlderTableStrideExtra);
    section->start = *position;
    TableFileAccess access{};
    access.stream = stream;
    access.type = section->type;
    access.startOffset = static_cast<std::int32_t>(*position);
    access.stride = section->stride;
    access.entrySize = section->entrySize;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (TableFileWriteRecord(&access, static_cast<int>(i), &entries[i]) != 1) return -1;
    section->recordCount = static_cast<std::int16_t>(entries.size());
    *position += static_cast<std::uint32_t>(entries.size()) * static_cast<std::uint32_t>(stride);
    OlderTableEndSentinel(tableIndex, sentinel);
    if (checked && WriteSentinel(stream, sentinel, position) != 0) return -1;
    return 0;
}

// ---- Reading ------------------------------------------------------------------------------------------

// The sink of a load. The object of the record being converted takes the record's fields only once it is
// placed: its owner exists then (a block begin's block record takes the base point and the text; an
// attribute is in its block reference, a vertex in its polyline). Objects a repair makes are placed as
// they come.
class RecordSink : public CheckedEntitySink {
public:
    // The object of the current record, converted when it is placed; recordPlaced says it was.
    ApiObject* recordObject = nullptr;
    int recordPlaced = 0;

    int PlaceInBlock(ApiObject* object, int closeAfter) override {
        if (!object || object != recordObject) return CheckedEntitySink::PlaceInBlock(object, closeAfter);
        const int status = CheckedEntitySink::PlaceInBlock(object, 0);
        // A complex entity that takes sub-entities stays open, as the plain placement leaves it.
        return Converted(object, status, closeAfter && !PendingComplex);
    }
    int PlaceInComplex(ApiObject* object, int closeAfter) override {
        if (!object || object != recordObject) return CheckedEntitySink::PlaceInComplex(object, closeAfter);
        return Converted(object, CheckedEntitySink::PlaceInComplex(object, 0), closeAfter);
    }

private:
    int Converted(ApiObject* object, int status, int close) {
        recordObject = nullptr;
        recordPlaced = 1;
        if (status != kStatusOk) return status;
        // The record stands for the placed object now: its handle is the one the object got (a file's
        // handle may have been replaced).
        Handle64ToBytes(HandleNodeHandle(ObjectImpl(object)->Node()), EntityRecord().Handle);
        EntityFromRecord(ObjectImpl(object));
        return close ? ObjectClose(object) : kStatusOk;
    }
};

// One load: the stream, its header, the sink and the mode.
struct Load {
    PagedFile* stream;
    DatabaseImpl* db;
    OlderFormatHeader header;
    RecordSink sink;
    SequenceStateTable table;
    int withChecks;
    SaveProgress* progress;  // counts the records read
};

// Reads the next record of a section into the current record → 1, 0 at the section's end, or a failure
// status (negated).
int ReadRecord(Load* load, std::uint32_t end) {
    const long before = StreamTell(load->stream);
    if (before < 0) return -kSequenceInvalid;
    if (static_cast<std::uint32_t>(before) >= end) return 0;
    if (EntityHeaderRead(load->stream) != 0) {
        // A clean end of the stream inside the section is a cut file; the codec reported its own errors.
        if (PackedCodecLastError() == 0) Fail(kOlderMsgRecordPastSection);
        return -kSequenceInvalid;
    }
    const long after = StreamTell(load->stream);
    if (after <= before || static_cast<std::uint32_t>(after) > end) {
        Fail(kOlderMsgRecordPastSection);
        return -kSequenceInvalid;
    }
    if (EntityFieldsDecode() != 0) return -kSequenceInvalid;
    if (load->progress) SaveProgressCount(load->progress);
    return 1;
}

// The current record as a new object handed to the sink → 0 or a status.
int Convert(Load* load) {
    LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode < 0 || r.TypeCode == kTypeCodeSpecial) return kStatusOk;  // erased or special: skipped
    if (!EntityRecordIndexesKnown()) return Fail(kOlderMsgUnknownIndex);
    ApiObject* object = nullptr;
    if (r.TypeCode == kTypeCodeBlockBegin || r.TypeCode == kTypeCodeBlockEnd) {
        object = BlockMarkerObjectCreate(r.TypeCode == kTypeCodeBlockBegin);
        if (!object) return kStatusOutOfMemory;
    } else if (EntityCreateForTypeCode(&object) != kStatusOk || !object) {
        delete object;
        return Fail(kOlderMsgUnknownIndex);
    }
    Handle64 handle = EntityRecordHandle();
    const Handle64* source = handle.low || handle.high ? &handle : nullptr;
    // The sink converts the object from the record once it is placed (RecordSink).
    load->sink.recordObject = object;
    load->sink.recordPlaced = 0;
    const int status = load->withChecks ? CheckedSinkAdd(&load->sink, object, source, 1)
                                        : EntitySinkAdd(&load->sink, object, source, 1);
    // An object that a repair consumed is deleted already (the add answers 0 without placing it).
    const bool dropped = status == kStatusOk && !load->sink.recordPlaced;
    load->sink.recordObject = nullptr;
    if (dropped) return kStatusOk;
    if (status != kStatusOk && !ObjectImpl(object)->Node()) delete object;
    if (status == kSequenceInvalid) Fail(kOlderMsgRepair);
    return status;
}

// Starts the sink on an owner.
void SinkStart(Load* load, ObjectId owner, int blockStart) {
    EntitySinkInit(&load->sink, load->db);
    load->sink.Checker = &load->table;
    if (load->withChecks) {
        CheckedSinkSetOwner(&load->sink, owner, blockStart);
    } else {
        EntitySinkSetOwner(&load->sink, owner, 0);
    }
}

// Ends the sink's run: the final repair with checks; a complex entity still pending is closed.
int SinkEnd(Load* load, int status) {
    if (status == kStatusOk && load->withChecks) {
        status = CheckedSinkFinish(&load->sink);
    if (status == kSequenceInvalid) Fail(kOlderMsgRepair);
    }
    static_cast<void>(EntitySinkClosePending(&load->sink));
    return status;
}

// A whole section into one owner.
int SectionInto(Load* load, const OlderEntitySection& section, ObjectId owner) {
    if (StreamSeek(load->stream, static_cast<long>(section.start), 0) != 0) return kSequenceInvalid;
    SinkStart(load, owner, 0);
    int status = kStatusOk;
    for (;;) {
        const int got = ReadRecord(load, section.end);
        if (got <= 0) {
            status = -got;
            break;
        }
        if ((status = Convert(load)) != kStatusOk) break;
    }
    return SinkEnd(load, status);
}

// Phase 1: the table records, each at its index or appended.
int LoadTables(Load* load) {
    for (const OlderTableSection& section : load->header.tables) {
        if (section.recordCount == 0) continue;
        TableFileAccess access{};
        access.entrySize = section.entrySize;
        access.recordCount = section.recordCount;
        access.stream = load->stream;
        access.startOffset = static_cast<std::int32_t>(section.start);
        access.type = section.type;
        access.stride = section.stride;
        for (int n = 0; n < section.recordCount; ++n) {
            LegacyTableEntry entry{};
            if (TableFileReadRecord(&access, n, &entry) != 1) return Fail(kOlderMsgTableRecord);
            if (entry.name[0] == '\0') continue;  // a filler record
            const std::vector<ObjectId> ids = RecordsOf(load->db, section.type);
            ApiObject* record = nullptr;
            int status = kStatusOk;
            if (static_cast<std::size_t>(n) < ids.size()) {
                if (ObjectOpen(&record, ids[static_cast<std::size_t>(n)], kOpenForWrite, 0) != kStatusOk)
                    return Fail(kOlderMsgTableRecord);
                status = EntryToRecord(TableRecordImplOf(record), &entry);
                static_cast<void>(ObjectClose(record));
            } else {
                ApiTableRecord* made = ApiTableRecordNewOfKind(section.type);
                if (!made) return kStatusOutOfMemory;
                status = EntryToRecord(TableRecordImplOf(made), &entry);
                ApiSymbolTable* table = nullptr;
                if (status == kStatusOk &&
                    (status = DatabaseOpenTableFromHeader(load->db, &table, section.type, kOpenForWrite)) ==
                        kStatusOk) {
                    ObjectId id = kNullObjectId;
                    status = SymbolTableImplOf(table)->TableAddRecord(&id, made, 1, 0);
                    static_cast<void>(ObjectClose(table));
                }
                if (status == kStatusOk) {
                    static_cast<void>(ObjectClose(made));
                } else if (!ObjectImpl(made)->Node()) {
                    delete made;
                }
            }
            if (status != kStatusOk) return Fail(kOlderMsgTableRecord);
        }
    }
    return kStatusOk;
}

// Phase 3: one block definition per ordinary block record, in table order.
int LoadBlocks(Load* load) {
    const OlderEntitySection& section = load->header.entities[1];
    if (StreamSeek(load->stream, static_cast<long>(section.start), 0) != 0) return kSequenceInvalid;
    for (const ObjectId block : RecordsOf(load->db, kRecordKindBlock)) {
        const long here = StreamTell(load->stream);
        if (here < 0 || static_cast<std::uint32_t>(here) >= section.end) break;
        SinkStart(load, block, 1);
        int status = kStatusOk;
        while (load->sink.OwnerId != kNullObjectId) {
            const int got = ReadRecord(load, section.end);
            if (got <= 0) {
                status = -got;
                break;
            }
            if ((status = Convert(load)) != kStatusOk) break;
        }
        if ((status = SinkEnd(load, status)) != kStatusOk) return status;
    }
    return kStatusOk;
}

int Phases(Load* load) {
    if (int status = LoadTables(load); status != kStatusOk) return status;
    // The header's settings once the tables are in: their current records are table indexes.
    if (int status = OlderSettingsDecode(load->header.settings, load->db->HeaderVariables()); status != kStatusOk)
        return status;
    if (int status = SectionInto(load, load->header.entities[0], DatabaseSpaceBlockRecordId(
                                                                      load->db->PublicDatabase(),
                                                                      kSpaceBlockRecordFirst));
        status != kStatusOk)
        return status;
    if (int status = LoadBlocks(load); status != kStatusOk) return status;
    return SectionInto(load, load->header.entities[2],
                       DatabaseSpaceBlockRecordId(load->db->PublicDatabase(), kSpaceBlockRecordSecond));
}

OlderFormatRecoverHook g_recoverHook = nullptr;
int g_recovering = 0;

// The header: checked, and in a recovering load rebuilt by the recovery hook when the check fails.
int HeaderRead(PagedFile* stream, OlderFormatHeader* header) {
    if (!g_recovering || !g_recoverHook) return OlderFormatHeaderRead(stream, header);
    OlderHeaderCheckState& check = OlderHeaderCheckStateGet();
    const OlderHeaderCheckState kept = check;
    check.tolerant = 1;
    check.pending = 0;
    int status = OlderFormatHeaderRead(stream, header);
    if (status != kStatusOk) {
        if (check.pending) ConsolePrint("%s", check.text);
        status = g_recoverHook(stream, header) == 0 ? kStatusOk : kOlderHeaderInvalid;
        if (status == kStatusOk) stream->formatVersion = static_cast<std::uint8_t>(header->formatVersion);
    }
    check = kept;
    return status;
}

int LegacyReadHook(ApiDatabase* database, PagedFile* stream, int recover) {
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db) return kStatusNullArgument;
    const int previous = PackedCodecRecoverySet(recover ? 1 : 0);
    const int recovering = g_recovering;
    g_recovering = recover ? 1 : 0;
    const int status = OlderFormatLoad(db, stream, 1);
    g_recovering = recovering;
    PackedCodecRecoverySet(previous);
    PackedCodecRecoveryErrorClear();
    return status;
}

LegacyDrawingReadHook g_previousHook = nullptr;
bool g_installed = false;

}  // namespace older_format_open_detail

using namespace older_format_open_detail;

int OlderFormatWrite(ApiDatabase* database, PagedFile* stream, int formatVersion) {
    DatabaseImpl* db = DatabaseImplOf(database);
    char text[kOlderVersionTextSize + 1];
    if (!db || !stream || !OlderVersionText(formatVersion, text)) return -1;
    stream->formatVersion = static_cast<std::uint8_t>(formatVersion);
    OlderFormatHeader header;
    OlderFormatHeaderInit(&header, formatVersion);
    Handle64ToBytes(db->HandleSeed(), header.handleSeed);
    if (OlderSettingsEncode(db->HeaderVariables(), header.settings) != kStatusOk) return -1;
    if (OlderFormatHeaderWrite(stream, &header) != 0) return -1;
    std::uint32_t position = static_cast<std::uint32_t>(OlderHeaderEnd(formatVersion));
    for (int i = 0; i < kOlderTableSectionCount; ++i)
        if (WriteTable(db, stream, &header.tables[i], &position, i) != 0) return -1;
    const bool checked = OlderFormatIsChecked(formatVersion);
    // Each entity section after its sentinel (checked formats), at the position the stream is at.
    const auto sectionStart = [&](int n) {
        std::uint8_t sentinel[kOlderSentinelSize];
        OlderSectionSentinel(kOlderSentinelEntities + n, sentinel);
        if (checked && WriteSentinel(stream, sentinel, &position) != 0) return -1;
        if (StreamSeek(stream, static_cast<long>(position), 0) != 0) return -1;
        header.entities[n].start = position;
        return 0;
    };
    const auto sectionEnd = [&](int n) {
        position = static_cast<std::uint32_t>(StreamTell(stream));
        header.entities[n].end = position;
    };
    const ObjectId spaces[2] = {DatabaseSpaceBlockRecordId(database, kSpaceBlockRecordFirst),
                                DatabaseSpaceBlockRecordId(database, kSpaceBlockRecordSecond)};
    // The entity section (model space), the block definitions in table order, the third (paper space).
    if (sectionStart(0) != 0 || WriteSpace(stream, spaces[0]) != 0) return -1;
    sectionEnd(0);
    if (sectionStart(1) != 0) return -1;
    for (const ObjectId block : RecordsOf(db, kRecordKindBlock)) {
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, block, kOpenForRead, 0) != kStatusOk) return -1;
        auto* record = static_cast<BlockRecordImpl*>(ObjectImpl(object));
        const ObjectId begin = record->beginId;
        const ObjectId end = record->endId;
        static_cast<void>(ObjectClose(object));
        if ((begin && WriteEntity(stream, begin) != 0) || WriteSpace(stream, block) != 0 ||
            (end && WriteEntity(stream, end) != 0))
            return -1;
    }
    sectionEnd(1);
    if (sectionStart(2) != 0 || WriteSpace(stream, spaces[1]) != 0) return -1;
    sectionEnd(2);
    return OlderFormatHeaderWrite(stream, &header);
}

void OlderFormatMeterStart(SaveProgress* progress, PagedFile* stream) {
    // The total: about one step per 40 bytes of file, kept when the file is too short to give one.
    if (StreamSeek(stream, 0, 2) == 0) {
        const long length = StreamTell(stream);
        if (length / kOlderMeterBytesPerStep > 0)
            progress->record.total = static_cast<std::int32_t>(
                std::min<long>(length / kOlderMeterBytesPerStep, std::numeric_limits<std::int32_t>::max()));
    }
    char name[kProgressNameMax + 2] = {};
    const bool named = StreamGetName(stream, name, sizeof name) && name[0] && std::strlen(name) <= kProgressNameMax;
    char format[256];
    MsgTextCopyOr(kOlderFormatMessageGroup, kOlderMsgProgress, kOlderProgressText, format, sizeof format);
    // A text of the message file with other conversions than one %s is not used.
    const char* percent = std::strchr(format, '%');
    if (!percent || percent[1] != 's' || std::strchr(percent + 2, '%')) std::strcpy(format, kOlderProgressText);
    char text[sizeof format + kProgressNameMax + 16];
    FormatToBufferN(text, sizeof text, format, named ? name : kOlderProgressNoName);
    ProgressBegin(progress, text);
}

int OlderFormatLoad(DatabaseImpl* database, PagedFile* stream, int withChecks) {
    if (!database || !stream) return kStatusNullArgument;
    Load load{stream, database, OlderFormatHeader{}, RecordSink{}, SequenceStateTable{}, withChecks, nullptr};
    load.table.IntMatrixSetSize(kSequenceStateCount, kSequenceColumnCount);
    if (withChecks) SequenceTableBuild(&load.table);
    // The drawing that is current gives way; its view settings wait in a record of their own.
    ApiDatabase* previous = CurrentDatabaseWrapper();
    LegacyViewportRecord views;
    if (previous) {
        if (ViewportRecordFromLegacy(&views) == kStatusOutOfMemory) return kStatusOutOfMemory;
        DatabaseRelease(DatabaseImplOf(previous));
    }
    SaveProgress progress;
    OlderFormatMeterStart(&progress, stream);
    load.progress = &progress;
    int status = HeaderRead(stream, &load.header);
    if (status == kStatusOk) status = CurrentDatabaseSet(database->PublicDatabase(), 0);
    if (status == kStatusOk && KeepHandles) {
        // The file's seed: kept handles lie below it. It only ever raises the new drawing's seed, whose own
        // records hold handles below that one.
        HandleHighMark = Handle64FromBytes(load.header.handleSeed);
        if (HandleHighMark.low == 0 && HandleHighMark.high == 0) HandleHighMark.low = 1;
        if (!Handle64LessOrEqual(HandleHighMark, database->HandleSeed())) database->SetHandleSeed(HandleHighMark);
    }
    if (status == kStatusOk) status = Phases(&load);
    KeepHandles = 1;
    // The drawing that was current comes back with its view settings, whatever happened.
    if (previous) {
        CurrentDatabaseSet(previous, 1);
        if (views.object)
            static_cast<void>(ViewSettingsToLegacy(static_cast<ViewportRecordImpl*>(TableRecordImplOf(views.object))));
        LegacyViewportRecordRelease(&views);
        if (OlderFormatSessionHooksGet().viewMatrixRebuild) OlderFormatSessionHooksGet().viewMatrixRebuild();
    } else if (status != kStatusOk) {
        CurrentDatabaseSet(nullptr, 0);
    }
    // The count never shows 100 percent itself: a read that is done shows it here.
    if (status == kStatusOk) SaveProgressConsole(&progress, 100);
    ConsoleProgressEnd();
    return status;
}

OlderFormatRecoverHook OlderFormatRecoverHookSet(OlderFormatRecoverHook hook) {
    const OlderFormatRecoverHook previous = g_recoverHook;
    g_recoverHook = hook;
    return previous;
}

void OlderFormatHooksInstall() {
    if (g_installed) return;
    g_installed = true;
    g_previousHook = LegacyDrawingReadHookSet(&LegacyReadHook);
}

void OlderFormatHooksRemove() {
    if (!g_installed) return;
    g_installed = false;
    LegacyDrawingReadHookSet(g_previousHook);
}

}  // namespace drafter
