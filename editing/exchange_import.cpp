#include "editing/exchange_import.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/tables/header_vars.h"
#include "database/tables/symbol_table.h"
#include "database/tables/table_record_filing.h"
#include "database/core/undo_replay.h"
#include "database/core/class_map.h"
#include "database/core/db_object_root.h"
#include "database/core/fixed_names.h"
#include "database/core/object_open.h"
#include "drawingfile/class_records.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/new_drawing.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/exchange_writer.h"
#include "editing/object_lists.h"
#include "editing/viewport_words.h"
#include "database/core/open_helpers.h"
#include "database/entity/entity_complex.h"
#include "entities/attribute.h"
#include "entities/block_reference.h"
#include "entities/polyface_record.h"
#include "entities/seq_end.h"
#include "entities/vertex.h"
#include "entities/ext_data_filing.h"
#include "entities/tagged_read.h"
#include "foundation/dictionary.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "geometry/view_geometry.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/text_string.h"

namespace drafter {

namespace {

struct BuiltInText {
    int item;
    const char* text;
};
// The texts used when the message file is not open (the same as data/messages/0668_exchange_import.txt).
constexpr BuiltInText kBuiltInTexts[] = {
    {kExchangeMsgReadError, "Read error in the interchange file."},
    {kExchangeMsgBadHex, "Invalid hexadecimal data in group %d."},
    {kExchangeMsgNullHandle, "Null handle \"%s\" in the interchange file."},
    {kExchangeMsgPointCut, "Group %d is not followed by group %d."},
    {kExchangeMsgNoValueKind, "Group code %d has no value kind."},
    {kExchangeMsgBadHandle, "Invalid handle \"%s\" in the interchange file."},
    {kExchangeMsgPointReadError, "Read error in the interchange file after a point."},
    {kExchangeMsgUnknownClass, "Class %s is not registered: its objects are skipped."},
    {kExchangeMsgNotCreated, "Objects of class %s cannot be created."},
    {kExchangeMsgNoHandle, "Object without a handle in the interchange file."},
    {kExchangeMsgFindBadHex, "Invalid hexadecimal data in group %d."},
    {kExchangeMsgFirstNotDictionary, "The objects section does not begin with a dictionary."},
    {kExchangeMsgRootNotInstalled, "The named-object dictionary cannot be installed."},
    {kExchangeMsgClassesUnread, "The class records cannot be read."},
    {kExchangeMsgClassesEnd, "The classes section does not end where expected."},
    {kExchangeMsgNoModelSpace, "The interchange file has no model-space block."},
    {kExchangeMsgNoPaperSpace, "The interchange file has no paper-space block."},
    {kExchangeMsgGroupsNotInstalled, "The group dictionary cannot be installed."},
    {kExchangeMsgStylesNotInstalled, "The multiline-style dictionary cannot be installed."},
    {kExchangeMsgNotEntered, "The object of class %s cannot be entered into the drawing."},
    {kExchangeMsgTranslationRefused, "The handle %s cannot be translated."},
    {kExchangeMsgEntitySkipped, "The object entity %s is left out."},
    {kExchangeMsgEntityNotAppended, "The object entity %s cannot be appended."},
    {kExchangeMsgNotBlockBegin, "A block begins with \"%s\", not with its begin marker."},
    {kExchangeMsgNoBlockEnd, "A space block ends with \"%s\", not with its end marker."},
    {kExchangeMsgWrongRecordType, "A record \"%s\" where a %s should be."},
    {kExchangeMsgRecordCode, "Group %d where a table record should begin."},
    {kExchangeMsgNotTableStart, "\"%s\" where a table should begin."},
    {kExchangeMsgTablesCode, "Group %d where a table should begin."},
    {kExchangeMsgNoTableName, "Group %d expected after the table start, group %d found."},
    {kExchangeMsgUnknownTable, "The table %s is not known: it is skipped."},
    {kExchangeMsgTableUnread, "The table %s cannot be read: %s"},
    {kExchangeMsgDuplicateRecord, "A second record named %s is left out."},
    {kExchangeMsgTableNotInstalled, "The table %s cannot be installed."},
    {kExchangeMsgBadValue, "Group %d has a value that does not fit its kind: \"%s\"."},
};

ExchangeImportHooks g_hooks;

void FatalOn(int status, int line) {
    if (status != kStatusOk) FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

DatabaseImpl* CurrentDb() {
    return DatabaseImplOf(CurrentDatabaseWrapper());
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

char* ExchangeMessageText(int item, char* out) {
    out[0] = '\0';
    for (const BuiltInText& text : kBuiltInTexts) {
        if (text.item == item)
            return MsgTextCopyOr(kExchangeMessageGroup, item, text.text, out, kGroupCodeMessageSize);
    }
    return out;
}

void ExchangePrintMessage(int item, ...) {
    char format[kGroupCodeMessageSize];
    ExchangeMessageText(item, format);
    char text[2 * kGroupCodeMessageSize];
    va_list args;
    va_start(args, item);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ConsolePrint("%s\n", text);
}

ExchangeImportHooks ExchangeImportHooksInstall(const ExchangeImportHooks& hooks) {
    const ExchangeImportHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

// ---- The filer -------------------------------------------------------------------------------------------

ExchangeReaderFiler::ExchangeReaderFiler(const ExchangeReaderInterface* interface, int binary)
    : interface_(interface), binary_(binary ? 1 : 0) {
    SetStopAtStructure(1);
}

namespace {

// The angle in radians of a value the file gives in degrees, moved by the least steps needed for the
// writer to give those degrees back (the two conversions round apart), so that a drawing read and
// written again carries the same bytes.
double RoundTripAngle(double radians, double degrees) {
    const auto written = [](double r) { return r / kExchangeAngleDivisor * kExchangeAngleMultiplier; };
    if (!std::isfinite(radians) || written(radians) == degrees) return radians;
    const double toward = written(radians) < degrees ? HUGE_VAL : -HUGE_VAL;
    double r = radians;
    for (int step = 0; step < 4; ++step) {
        r = std::nextafter(r, toward);
        if (written(r) == degrees) return r;
    }
    return radians;
}

}  // namespace

int ExchangeReaderFiler::ReportItem(int status, int item, ...) {
    char format[kGroupCodeMessageSize];
    ExchangeMessageText(item, format);
    va_list args;
    va_start(args, item);
    ReportList(status, format, args);
    va_end(args);
    return 0;
}

int ExchangeReaderFiler::ReportReadFailure(int item) {
    if (interface_->badValue && interface_->badValue(interface_->context)) {
        const char* text = *interface_->text ? *interface_->text : "";
        return ReportItem(kStatusIoError, kExchangeMsgBadValue, static_cast<int>(*interface_->code), text);
    }
    return ReportItem(kStatusIoError, item);
}

int ExchangeReaderFiler::ExchangeNextItem(TypedValueNode* item) {
    if (ConsumePushBack()) return 1;
    if (readAhead_) {
        // The group read after a point without its z: converted now, without reading.
        readAhead_ = 0;
        return Convert(item, 0);
    }
    if (!interface_->readNext(interface_->context)) return ReportReadFailure(kExchangeMsgReadError);
    return Convert(item, 0);
}

int ExchangeReaderFiler::ExchangeFindItem(int code, TypedValueNode* item) {
    const int found = interface_->findGroup(interface_->context, code);
    if (found < 0) return ReportReadFailure(kExchangeMsgReadError);
    if (found == 0) return 0;
    return Convert(item, 1);
}

int ExchangeReaderFiler::ExchangePrescan() {
    const std::int64_t mark = interface_->markPosition(interface_->context);
    SetReadHeader(1);
    // The handle and the subclass marker that open most objects are taken as they are read, without a
    // conversion; the first group that is neither is converted by the next fetch, as if read there.
    while (!PushedBack() && !readAhead_ && StatusWord() == kStatusOk) {
        if (!interface_->readNext(interface_->context)) {
            ReportReadFailure(kExchangeMsgReadError);
            break;
        }
        if (!TakeHeaderGroup(*interface_->code, *interface_->text ? *interface_->text : "")) {
            readAhead_ = 1;
            break;
        }
    }
    TypedValueNode item{};
    for (;;) {
        const int status = ReadNext(&item);
        if (status != kStatusOk || StatusWord() != kStatusOk) break;
        if (item.item.code == 0 || item.item.code >= 1000) break;
        // The dimension style files its handle under 105; its class number, which says so, is the
        // drawing's, and the object has none yet while it reads.
        if (item.item.code == kGroupCodeRecordHandle) ReadHandleItem(&item);
    }
    SetReadHeader(0);
    interface_->returnToMark(interface_->context, mark);
    ConsumePushBack();
    readAhead_ = 0;
    if (StatusWord() == kStatusEndOfData) ClearStatus();
    return Status();
}

int ExchangeReaderFiler::ExchangeRecordText(int code, char** text) {
    *text = nullptr;
    const std::int64_t mark = interface_->markPosition(interface_->context);
    const int stop = StopAtStructure();
    SetStopAtStructure(0);
    TypedValueNode item{};
    while (ReadNext(&item) == kStatusOk && item.item.code != kGroupCodeRecordType) {
        if (item.item.code != code || *text || GroupCodeValueKind(item.item.code) != kGroupKindText) continue;
        const char* value = item.item.value.text ? item.item.value.text : "";
        const std::size_t length = std::strlen(value);
        *text = static_cast<char*>(MemAlloc(length + 1));
        if (*text) std::memcpy(*text, value, length + 1);
    }
    SetStopAtStructure(stop);
    interface_->returnToMark(interface_->context, mark);
    ConsumePushBack();
    readAhead_ = 0;
    // The end of the data after the record is the next read's business.
    if (StatusWord() == kStatusIoError && *text) ClearStatus();
    return Status();
}

int ExchangeReaderFiler::Convert(TypedValueNode* item, int find) {
    GroupValueFree(item);
    std::memset(&item->item.value, 0, sizeof item->item.value);
    const std::int16_t code = *interface_->code;
    item->item.code = code;
    TypedValueData& value = item->item.value;
    switch (GroupCodeValueKind(code)) {
        case kGroupKindNone:
            return 1;
        case kGroupKindReal:
            value.real = code >= 50 && code <= 59 ? RoundTripAngle(*interface_->angle, *interface_->real)
                                                  : *interface_->real;
            return 1;
        case kGroupKindInt32:
            value.int32 = *interface_->longValue;
            return 1;
        case kGroupKindInt16:
        case kGroupKindInt16Small:
            value.int16 = *interface_->shortValue;
            return 1;
        case kGroupKindText: {
            const char* text = *interface_->text ? *interface_->text : "";
            const std::size_t length = std::strlen(text);
            value.text = TextStorage(length + 1);
            if (!value.text) return ReportItem(kStatusOutOfMemory, kExchangeMsgReadError);
            std::memcpy(value.text, text, length + 1);
            return 1;
        }
        case kGroupKindChunk:
            return ConvertChunk(item, find);
        case kGroupKindHandle: {
            // An arbitrary handle: its byte form.
            const char* text = *interface_->text ? *interface_->text : "";
            if (!HandleBytesFromHex(text, value.handle))
                return ReportItem(kStatusZeroHandle, find ? kExchangeMsgBadHandle : kExchangeMsgNullHandle, text);
            return 1;
        }
        case kGroupKindSoftPointer:
        case kGroupKindHardPointer:
        case kGroupKindSoftOwner:
        case kGroupKindHardOwner:
            return ConvertReference(item, find);
        case kGroupKindPoint:
            return ConvertPoint(item);
        default:
            return ReportItem(kStatusUnexpectedGroupCode, kExchangeMsgNoValueKind, static_cast<int>(code));
    }
}

int ExchangeReaderFiler::ConvertChunk(TypedValueNode* item, int find) {
    const std::int16_t code = item->item.code;
    const char* text = *interface_->text ? *interface_->text : "";
    GroupChunk& chunk = item->item.value.chunk;
    if (binary_) {
        const int count = static_cast<unsigned char>(text[0]);
        if (count > kExchangeBinaryChunkMax) return ReportItem(kStatusUnexpectedGroupCode, kExchangeMsgBadHex, code);
        chunk.bytes = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(count) + 1));
        if (!chunk.bytes) return ReportItem(kStatusOutOfMemory, kExchangeMsgReadError);
        std::memcpy(chunk.bytes, text + 1, static_cast<std::size_t>(count));
        chunk.count = static_cast<std::int16_t>(count);
        return 1;
    }
    const std::size_t length = std::strlen(text);
    const std::size_t count = (length + 1) / 2;
    if (count > 32767) return ReportItem(kStatusUnexpectedGroupCode, find ? kExchangeMsgFindBadHex : kExchangeMsgBadHex, code);
    auto* bytes = static_cast<std::uint8_t*>(MemAlloc(count + 1));
    if (!bytes) return ReportItem(kStatusOutOfMemory, kExchangeMsgReadError);
    std::memset(bytes, 0, count + 1);
    for (std::size_t i = 0; i < length; ++i) {
        const int digit = HexDigit(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
        if (digit < 0) {
            MemFree(bytes);
            return ReportItem(kStatusUnexpectedGroupCode, find ? kExchangeMsgFindBadHex : kExchangeMsgBadHex,
                              static_cast<int>(code));
        }
        // Two digits a byte, high half first: an odd last digit fills the high half of the last byte.
        bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] | (i % 2 == 0 ? digit << 4 : digit));
    }
    chunk.bytes = bytes;
    chunk.count = static_cast<std::int16_t>(count);
    return 1;
}

int ExchangeReaderFiler::ConvertReference(TypedValueNode* item, int find) {
    const char* text = *interface_->text ? *interface_->text : "";
    const Handle64 handle = Handle64FromHex(text);
    if (handle.low == 0 && handle.high == 0)
        return ReportItem(kStatusZeroHandle, find ? kExchangeMsgBadHandle : kExchangeMsgNullHandle, text);
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    if (!db) return ReportItem(kStatusNoDatabase, kExchangeMsgBadHandle, text);
    HandleNode* node = nullptr;
    const int status = DatabaseIdFromHandle(db, &node, 1, handle);
    if (status != kStatusOk || !node)
        return ReportItem(find ? kStatusZeroHandle : (status != kStatusOk ? status : kStatusZeroHandle),
                          kExchangeMsgBadHandle, text);
    item->item.value.id = ObjectIdFromNode(node);
    return 1;
}

int ExchangeReaderFiler::ConvertPoint(TypedValueNode* item) {
    const std::int16_t code = item->item.code;
    double* point = item->item.value.point;
    if (!interface_->readNext(interface_->context)) return ReportReadFailure(kExchangeMsgReadError);
    if (*interface_->code != code + 10)
        return ReportItem(kStatusUnexpectedGroupCode, kExchangeMsgPointCut, static_cast<int>(code), code + 10);
    point[0] = *interface_->x;
    point[1] = *interface_->y;
    if (!interface_->readNext(interface_->context)) return ReportReadFailure(kExchangeMsgPointReadError);
    if (*interface_->code == code + 20) {
        point[2] = *interface_->real;
        return 1;
    }
    // No z: the default, and the group just read is delivered next.
    point[2] = kExchangeDefaultZ;
    readAhead_ = 1;
    return 1;
}

// ---- Object creation -------------------------------------------------------------------------------------

namespace {

// Skips items up to the next code 0, which stays held back.
void SkipToNextObject(ExchangeReaderFiler* filer) {
    const int stop = filer->StopAtStructure();
    filer->SetStopAtStructure(0);
    TypedValueNode item{};
    while (filer->ReadNext(&item) == kStatusOk) {
        if (item.item.code == kGroupCodeRecordType) {
            filer->PushBack();
            break;
        }
    }
    filer->SetStopAtStructure(stop);
}

void PrintFilerMessage(const ExchangeReaderFiler* filer) {
    if (filer->MessageText()[0]) ConsolePrint("%s\n", filer->MessageText());
}

// An entity reads its layer and linetype names before it is in a drawing, where no name can be looked up:
// once it is entered, a layer or linetype still unresolved is looked up by the file's name (the import
// defaults without one), a missing layer made as the entity-header read makes it.
// A table record found by name for the import's previous entity.
struct KnownRecord {
    DatabaseImpl* db = nullptr;
    std::string name;
    ObjectId id = kNullObjectId;
    bool Matches(DatabaseImpl* in, const char* wanted) const {
        return id != kNullObjectId && db == in && name == wanted;
    }
    void Remember(DatabaseImpl* in, const char* found, ObjectId record) {
        db = in;
        name = found;
        id = record;
    }
};
KnownRecord g_knownLayer;
KnownRecord g_knownLinetype;

void ResolveImportNames(ApiObject* object, const ExchangeReaderFiler* filer) {
    auto* entity = KindCast<ApiEntity>(object);
    EntityImpl* impl = entity ? EntityImplOf(ObjectImpl(object)) : nullptr;
    if (!impl) return;
    // The record of the previous entity's name is taken again without a lookup by name (an import's
    // entities mostly share a few layers and linetypes); one that no longer takes falls back to the name.
    DatabaseImpl* db = CurrentDb();
    if (EntityGetLayerId(impl) == kNullObjectId) {
        const char* layer = filer->Layer() ? filer->Layer() : kLayerBaseName;
        if (!g_knownLayer.Matches(db, layer) || EntitySetLayerId(impl, g_knownLayer.id) != kStatusOk) {
            LayerFindOrCreate(layer);
            ApiEntitySetLayerName(entity, layer);
            g_knownLayer.Remember(db, layer, EntityGetLayerId(impl));
        }
    }
    if (EntityGetLinetypeId(impl) == kNullObjectId) {
        const char* linetype = filer->Linetype() ? filer->Linetype() : kLinetypeByLayerName;
        if (!g_knownLinetype.Matches(db, linetype) || EntitySetLinetypeId(impl, g_knownLinetype.id) != kStatusOk) {
            ApiEntitySetLinetypeName(entity, linetype);
            g_knownLinetype.Remember(db, linetype, EntityGetLinetypeId(impl));
        }
    }
}

}  // namespace

void ExchangeImportNamesForget() {
    g_knownLayer = KnownRecord{};
    g_knownLinetype = KnownRecord{};
}

int ObjectAddWithHandle(ApiObject* object, Handle64 handle) {
    DatabaseImpl* db = CurrentDb();
    if (!db) return kStatusNoDatabase;
    HandleNode* node = nullptr;
    return DatabaseAddObjectWithHandle(db, &node, object, handle);
}

int ObjectCreateFromFiler(ClassDescriptor* objectClass, const char* typeName, ExchangeReaderFiler* filer,
                          int keepHandle, ApiObject** out) {
    *out = nullptr;
    const char* name = typeName ? typeName : "";
    if (!objectClass || objectClass == ProxyEntityClass() || objectClass == ProxyObjectClass()) {
        ExchangePrintMessage(kExchangeMsgUnknownClass, name);
        SkipToNextObject(filer);
        return filer->Status();
    }
    ObjectBase* made = nullptr;
    {
        // The object's slots are compacted when it is closed after its append: until then it fills the
        // lent expanded array instead of a new one of its own.
        DbObjectSlotLoan loan;
        made = objectClass->CreateInstance();
    }
    auto* object = made ? KindCast<ApiObject>(made) : nullptr;
    if (!object) {
        delete made;
        filer->ReportItem(kStatusNotAHandle, kExchangeMsgNotCreated, name);
        return filer->Status();
    }
    if (auto* entity = KindCast<ApiEntity>(object)) {
        ApiEntitySetLayerName(entity, kLayerBaseName);
        ApiEntitySetColorIndex(entity, kExchangeDefaultColor);
        ApiEntitySetLinetypeName(entity, kLinetypeByLayerName);
        ApiEntitySetLinetypeScale(entity, kExchangeDefaultLinetypeScale);
        ApiEntitySetVisibility(entity, 0);
    }
    {
        // The object enters the current drawing only once its handle is read: its extended data binds to
        // that drawing meanwhile.
        DatabaseImpl* target = CurrentDb();
        ExtDataReadDatabaseScope scope(target ? target->PublicDatabase() : nullptr);
        DbObjectReadCodes(ObjectImpl(object), filer);
    }
    if (filer->Status() != kStatusOk) {
        delete object;
        return filer->Status();
    }
    const Handle64 handle = filer->Handle();
    if (handle.low == 0 && handle.high == 0) {
        delete object;
        filer->ReportItem(kStatusZeroHandle, kExchangeMsgNoHandle);
        return filer->Status();
    }
    if (keepHandle) {
        if (ObjectAddWithHandle(object, handle) != kStatusOk) {
            // A handle taken twice in a damaged file: the half-made object goes, the import stops.
            delete object;
            ExchangePrintMessage(kExchangeMsgNotEntered, name);
            return kExchangeStructureError;
        }
        ResolveImportNames(object, filer);
    }
    *out = object;
    return filer->Status();
}

// ---- Sections --------------------------------------------------------------------------------------------

namespace {

// The class of a type name: the drawing's class records, else a registered class of that name (the record
// name of a class without one of its own).
ClassDescriptor* ClassOfTypeName(DatabaseImpl* db, const char* typeName) {
    if (ClassDescriptor* desc = ClassRecordDescriptor(db->Classes(), typeName)) return desc;
    Dictionary* table = ClassTableGet();
    ObjectBase* found = table ? DictionaryFindText(table, typeName) : nullptr;
    return found && found->ClassDesc() == ClassDescriptorClassDesc() ? static_cast<ClassDescriptor*>(found)
                                                                     : nullptr;
}

// Reads the next item with structure stops off (the filer reset first) → 1 with its code in *code and,
// for a text item, a copy of its text in *text (the caller frees it); 0 at a read failure.
int ReadStructureItem(ExchangeReaderFiler* filer, std::int16_t* code, char** text) {
    *text = nullptr;
    *code = kNoGroupCode;
    filer->Reset();
    filer->SetStopAtStructure(0);
    TypedValueNode item{};
    const int status = filer->ReadNext(&item);
    filer->SetStopAtStructure(1);
    if (status != kStatusOk) return 0;
    *code = item.item.code;
    if (GroupCodeValueKind(*code) != kGroupKindText) return 1;
    const char* value = item.item.value.text ? item.item.value.text : "";
    const std::size_t length = std::strlen(value);
    *text = static_cast<char*>(MemAlloc(length + 1));
    if (!*text) return 0;
    std::memcpy(*text, value, length + 1);
    return 1;
}

// Reads the item that opens the next object (code 0) → 1 with its text in *typeName (a copy), or 0 at a
// read failure or another code.
int ReadObjectStart(ExchangeReaderFiler* filer, char** typeName) {
    std::int16_t code = kNoGroupCode;
    if (ReadStructureItem(filer, &code, typeName) && code == kGroupCodeRecordType && *typeName) return 1;
    MemFree(*typeName);
    *typeName = nullptr;
    return 0;
}

ObjectId IdOf(const ApiObject* object) {
    ObjectId id = kNullObjectId;
    DbObjectGetId(object, &id);
    return id;
}

// The object's entry name in the named-object dictionary compared with key.
int InstallByName(ApiDictionary* root, ObjectId id, ApiDatabase* database) {
    char* name = nullptr;
    if (ApiDictionaryNameOf(root, id, &name) != kStatusOk || !name) return kStatusOk;
    int status = kStatusOk;
    if (std::strcmp(name, kSecondDictionaryKey) == 0) {
        if (database->SetHeaderSecondDictionaryId(id) != kStatusOk) {
            ExchangePrintMessage(kExchangeMsgGroupsNotInstalled);
            status = kExchangeInstallFailed;
        }
    } else if (std::strcmp(name, kMlineStyleDictionaryKey) == 0) {
        if (database->SetHeaderAuxDictionaryId(id) != kStatusOk) {
            ExchangePrintMessage(kExchangeMsgStylesNotInstalled);
            status = kExchangeInstallFailed;
        }
    }
    MemFree(name);
    return status;
}

}  // namespace

int ExchangeReadObjectsSection(const ExchangeReaderInterface* interface, int binary) {
    ExchangeReaderFiler filer(interface, binary);
    ApiDatabase* database = CurrentDatabaseWrapper();
    DatabaseImpl* db = CurrentDb();
    if (!db) return kStatusNoDatabase;
    ObjectId rootId = kNullObjectId;
    for (int first = 1;; first = 0) {
        char* typeName = nullptr;
        if (!ReadObjectStart(&filer, &typeName) || std::strcmp(typeName, kExchangeSectionEnd) == 0) {
            MemFree(typeName);
            break;
        }
        // The handle is captured ahead; the object then reads its own codes (its colours and linetypes
        // too, which header capture would take).
        filer.ExchangePrescan();
        ApiObject* object = nullptr;
        const int status =
            ObjectCreateFromFiler(ClassOfTypeName(db, typeName), typeName, &filer, 1, &object);
        MemFree(typeName);
        if (status != kStatusOk) {
            PrintFilerMessage(&filer);
            return status;
        }
        if (first) {
            if (!object || !KindCast<ApiDictionary>(object)) {
                if (object) {
                    FatalOn(DbObjectErase(object, 1), __LINE__);
                    FatalOn(ObjectClose(object), __LINE__);
                }
                ExchangePrintMessage(kExchangeMsgFirstNotDictionary);
                return kExchangeStructureError;
            }
            rootId = IdOf(object);
            FatalOn(ObjectClose(object), __LINE__);
            if (database->SetHeaderRootDictionaryId(rootId) != kStatusOk) {
                ExchangePrintMessage(kExchangeMsgRootNotInstalled);
                return kExchangeInstallFailed;
            }
            continue;
        }
        if (!object) continue;  // an unregistered class, skipped
        const ObjectId id = IdOf(object);
        FatalOn(ObjectClose(object), __LINE__);
        ApiDictionary* root = nullptr;
        if (ObjectOpenAsDictionary(&root, rootId, kOpenForRead, 0) != kStatusOk) continue;
        const int installed = InstallByName(root, id, database);
        FatalOn(ObjectClose(root), __LINE__);
        if (installed != kStatusOk) return installed;
    }
    if (filer.Status() != kStatusOk) PrintFilerMessage(&filer);
    return filer.Status();
}

int ExchangeClassesSectionRead(const ExchangeReaderInterface* interface, int binary) {
    ExchangeReaderFiler filer(interface, binary);
    DatabaseImpl* db = CurrentDb();
    if (!db) return kStatusNoDatabase;
    filer.SetStopAtStructure(0);
    if (ClassRecordsReadTagged(db->Classes(), &filer) != kStatusOk) {
        filer.ReportItem(filer.Status() ? filer.Status() : kStatusUnexpectedGroupCode, kExchangeMsgClassesUnread);
        PrintFilerMessage(&filer);
        return filer.Status();
    }
    TypedValueNode item{};
    if (filer.ReadNext(&item) != kStatusOk) return filer.Status();
    if (item.item.code == kGroupCodeRecordType && item.item.value.text &&
        std::strcmp(item.item.value.text, kExchangeSectionEnd) == 0) {
        return filer.Status();
    }
    ExchangePrintMessage(kExchangeMsgClassesEnd);
    return kExchangeStructureError;
}

int ExchangeCheckSpaces() {
    const int noModel = ModelSpaceId() == kNullObjectId;
    const int noPaper = PaperSpaceId() == kNullObjectId;
    if (noModel) ExchangePrintMessage(kExchangeMsgNoModelSpace);
    if (noPaper) ExchangePrintMessage(kExchangeMsgNoPaperSpace);
    if (noModel || noPaper) return kExchangeSpacesMissing;
    SpacesApplyFlag(1);
    if (g_hooks.loadTextStyleFonts) g_hooks.loadTextStyleFonts();
    if (g_hooks.requireViewportDisplay) g_hooks.requireViewportDisplay();
    DrawingStateReset();
    EntityReaderSeek(ReaderPosition{kNullObjectId, kReaderPosNone});
    SetupAxisScales(0);
    SetupAxisScales(1);
    return kStatusOk;
}

// ---- Tables ----------------------------------------------------------------------------------------------

namespace {

// The nine tables of the tables section: kind, table class and record class. The first one (viewport
// configurations) holds records fetched by name.
struct ExchangeTable {
    int kind;
    ClassDescriptor* (*tableClass)();
    ClassDescriptor* (*recordClass)();
};
const ExchangeTable kExchangeTables[] = {
    {kRecordKindViewport, ApiViewportTableClassDesc, ApiViewportRecordClassDesc},
    {kRecordKindLinetype, ApiLinetypeTableClassDesc, ApiLinetypeRecordClassDesc},
    {kRecordKindLayer, ApiLayerTableClassDesc, ApiLayerRecordClassDesc},
    {kRecordKindTextStyle, ApiTextStyleTableClassDesc, ApiTextStyleRecordClassDesc},
    {kRecordKindView, ApiViewTableClassDesc, ApiViewRecordClassDesc},
    {kRecordKindUcs, ApiUcsTableClassDesc, ApiUcsRecordClassDesc},
    {kRecordKindAppId, ApiAppIdTableClassDesc, ApiAppIdRecordClassDesc},
    {kRecordKindDimStyle, ApiDimStyleTableClassDesc, ApiDimStyleRecordClassDesc},
    {kRecordKindBlock, ApiBlockTableClassDesc, ApiBlockRecordClassDesc},
};

// The type name objects of a class write as their code 0: the class's record name, else its name.
const char* TypeNameOfClass(const ClassDescriptor* desc) {
    if (const TextString* record = desc->FirstExtraName(); record && record->Text()) return record->Text();
    const char* name = desc->NameText();
    return name ? name : "";
}

// The header position of a table kind's id (the filed tables skip the current-record slot).
int TableHeaderPosition(int kind) {
    const int slot = HeaderTableSlot(kind);
    return kHeaderPosTables + slot - (slot > kHeaderCurrentRecordSlot ? 1 : 0);
}

int TextIs(const char* text, const char* wanted) {
    return text && std::strcmp(text, wanted) == 0;
}

// A record made from the file that cannot stay: its open is cancelled (it leaves its node) and it is
// deleted.
void DropRecord(ApiTableRecord* record) {
    DbObjectCancelWrite(ObjectImpl(record));
    delete record;
}

// The record's name (empty when it has none).
const char* RecordName(ApiTableRecord* record) {
    const char* name = TableRecordImplOf(record)->NameField();
    return name ? name : "";
}

// An anonymous block's name as the file gives it carries the number of its position in the drawing
// written; the record keeps the name without it and is named by its position here, as every anonymous
// block is. The file's blocks section and its dimensions then find it by the file's name (the positions
// agree when the file's block records come in their order with none left out between them).
// The highest position an anonymous name may give (the legacy limit of a table's records).
constexpr long kAnonymousPositionMax = 32766;

void AnonymousNameCut(ApiTableRecord* record) {
    TableRecordImpl* impl = TableRecordImplOf(record);
    const char* name = RecordName(record);
    if (name[0] != '*' || name[1] == '\0' || !std::strchr(kAnonymousBlockLetters, name[1])) return;
    // A double-byte name mark after the letter takes four more characters before the number.
    const std::size_t cut = name[2] == '\\' ? 6 : 2;
    if (std::strlen(name) <= cut) return;
    const std::string prefix(name, cut);
    if (impl->StoreName(prefix.c_str()) == kStatusOk) impl->CacheIndex(-1);
}

// The position an anonymous block's name as the file gives it carries (the number after its letter), -1
// when it carries none.
long AnonymousNamePosition(const char* name) {
    if (name[0] != '*' || name[1] == '\0' || !std::strchr(kAnonymousBlockLetters, name[1])) return -1;
    const std::size_t cut = name[2] == '\\' ? 6 : 2;
    if (std::strlen(name) <= cut) return -1;
    long number = 0;
    for (const char* p = name + cut; *p; ++p) {
        if (*p < '0' || *p > '9' || number > kAnonymousPositionMax) return -1;
        number = number * 10 + (*p - '0');
    }
    return number;
}

// A drawing leaves out the anonymous block records that were erased but keep their position (a hatch
// broken off, a purge); the names of the records after them, and the references to them, still carry their
// positions. Erased fillers take the positions left out, so that every anonymous record lands at the
// position its name gives → 0, or the status of a filler that cannot be added.
int AnonymousPositionsFill(SymbolTableImpl* table, long position) {
    while (table->Records().count < position) {
        auto* filler = new ApiBlockRecord();
        if (const int status = TableRecordImplOf(filler)->StoreName(kBlockFillerName); status != kStatusOk) {
            delete filler;
            return status;
        }
        ObjectId id = kNullObjectId;
        if (const int status = table->SymbolTableAdd(filler, &id); status != kStatusOk) {
            DropRecord(filler);
            return status;
        }
        FatalOn(DbObjectErase(filler, 1), __LINE__);
        FatalOn(ObjectClose(filler), __LINE__);
    }
    return kStatusOk;
}

// Adds a record made from the file to a table: the linetype and space-block specials at their positions,
// the continuous linetype made first when only the linetype specials exist → the add's status.
int AddImportedRecord(DatabaseImpl* db, SymbolTableImpl* table, ApiTableRecord* record) {
    ObjectId id = kNullObjectId;
    const char* name = RecordName(record);
    // A special position already held is a name already taken (the table's own placing would replace it).
    const auto SetSpecial = [&](int position) {
        if (table->SpecialId(table->SpecialSlotOf(position)) != kNullObjectId) return int{kStatusDuplicateRecordName};
        return table->SymbolTableSetAt(position, &id, record);
    };
    switch (table->Kind()) {
        case kRecordKindLinetype: {
            if (std::strcmp(name, kLinetypeByBlockName) == 0) return SetSpecial(kLinetypePositionByBlock);
            if (std::strcmp(name, kLinetypeByLayerName) == 0) return SetSpecial(kLinetypePositionByLayer);
            const auto* linetype = static_cast<LinetypeRecordImpl*>(TableRecordImplOf(record));
            const int onlySpecials = table->Records().count == 0 && table->SpecialId(0) != kNullObjectId &&
                                     table->SpecialId(1) != kNullObjectId;
            const int isContinuous = linetype->dashCount == 0 && std::strcmp(name, kLinetypeContinuousName) == 0;
            if (onlySpecials && !isContinuous) {
                ApiLinetypeRecord* continuous = nullptr;
                if (const int status = LinetypeContinuousNew(&continuous); status != kStatusOk) return status;
                ObjectId continuousId = kNullObjectId;
                if (const int status = table->SymbolTableAdd(continuous, &continuousId); status != kStatusOk) {
                    delete continuous;
                    return status;
                }
                if (const int status = DatabaseSetStandardLinetype(db, kStandardLinetypeContinuous, continuousId);
                    status != kStatusOk) {
                    FatalOn(ObjectClose(continuous), __LINE__);
                    return status;
                }
                FatalOn(ObjectClose(continuous), __LINE__);
            }
            if (const int status = table->SymbolTableAdd(record, &id); status != kStatusOk) return status;
            if (table->Records().count == 1) return DatabaseSetStandardLinetype(db, kStandardLinetypeContinuous, id);
            return kStatusOk;
        }
        case kRecordKindBlock:
            if (std::strcmp(name, kBlockModelSpaceName) == 0) return SetSpecial(kBlockPositionModelSpace);
            if (std::strcmp(name, kBlockPaperSpaceName) == 0) return SetSpecial(kBlockPositionPaperSpace);
            if (const long position = AnonymousNamePosition(name); position > table->Records().count) {
                if (const int status = AnonymousPositionsFill(table, position); status != kStatusOk) return status;
            }
            AnonymousNameCut(record);
            return table->SymbolTableAdd(record, &id);
        default:
            return table->SymbolTableAdd(record, &id);
    }
}

// Reads the code 0 that opens the next record → 1 with the type name (a copy) in *typeName, 0 at the end
// of the table (*typeName null) or after a report (the filer's status set).
int ReadRecordStart(ExchangeReaderFiler* filer, const char* recordType, char** typeName) {
    std::int16_t code = kNoGroupCode;
    if (!ReadStructureItem(filer, &code, typeName)) {
        if (filer->Status() == kStatusOk) filer->ReportItem(kStatusIoError, kExchangeMsgReadError);
        return 0;
    }
    if (code != kGroupCodeRecordType) {
        filer->ReportItem(kExchangeStructureError, kExchangeMsgRecordCode, static_cast<int>(code));
    } else if (TextIs(*typeName, kExchangeTableEnd)) {
        // The table's end.
    } else if (!TextIs(*typeName, recordType)) {
        filer->ReportItem(kExchangeStructureError, kExchangeMsgWrongRecordType, *typeName, recordType);
    } else {
        return 1;
    }
    MemFree(*typeName);
    *typeName = nullptr;
    return 0;
}

}  // namespace

int ExchangeReadTableRecords(ExchangeReaderFiler* filer, ApiSymbolTable* table, const char* tableType) {
    DatabaseImpl* db = CurrentDb();
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    if (!db || !impl) return kStatusNoDatabase;
    ClassDescriptor* recordClass = ClassOfTypeName(db, tableType);
    for (;;) {
        char* typeName = nullptr;
        if (!ReadRecordStart(filer, tableType, &typeName)) break;
        filer->ExchangePrescan();
        ApiObject* object = nullptr;
        int status = ObjectCreateFromFiler(recordClass, typeName, filer, 1, &object);
        MemFree(typeName);
        if (status != kStatusOk) return status;
        auto* record = object ? KindCast<ApiTableRecord>(object) : nullptr;
        if (!record) {
            // A class of another kind under the table's type name.
            if (object) FatalOn(DbObjectErase(object, 1), __LINE__), FatalOn(ObjectClose(object), __LINE__);
            filer->ReportItem(kExchangeStructureError, kExchangeMsgWrongRecordType, tableType, tableType);
            break;
        }
        status = AddImportedRecord(db, impl, record);
        if (status == kStatusDuplicateRecordName) {
            ExchangePrintMessage(kExchangeMsgDuplicateRecord, RecordName(record));
            DropRecord(record);
            continue;
        }
        if (status != kStatusOk) {
            ExchangePrintMessage(kExchangeMsgNotEntered, tableType);
            DropRecord(record);
            return kExchangeStructureError;
        }
        FatalOn(ObjectClose(record), __LINE__);
    }
    return filer->Status();
}

int ExchangeReadNamedRecords(ExchangeReaderFiler* filer, ApiSymbolTable* container) {
    SymbolTableImpl* table = SymbolTableImplOf(container);
    DatabaseImpl* db = CurrentDb();
    if (!db || !table) return kStatusNoDatabase;
    const char* recordType = TypeNameOfClass(ApiViewportRecordClassDesc());
    for (;;) {
        char* typeName = nullptr;
        if (!ReadRecordStart(filer, recordType, &typeName)) break;
        MemFree(typeName);
        // The record's name (code 2), looked for inside the record; the reader goes back to the record's
        // first group.
        char* name = nullptr;
        filer->ExchangeRecordText(kTableCodeName, &name);
        if (!name || filer->Status() != kStatusOk) {
            MemFree(name);
            break;
        }
        ApiTableRecord* record = nullptr;
        ObjectId id = kNullObjectId;
        if (table->TableFindRecord(name, &id, 0, 0) == kStatusOk &&
            ObjectOpenAsTableRecord(&record, id, kOpenForWrite, 0) == kStatusOk) {
            // A record of that name: it reads the file's codes.
            filer->ExchangePrescan();
            DbObjectReadCodes(ObjectImpl(record), filer);
            FatalOn(ObjectClose(record), __LINE__);
        } else {
            filer->ExchangePrescan();
            ApiObject* object = nullptr;
            const int status = ObjectCreateFromFiler(ApiViewportRecordClassDesc(), recordType, filer, 1, &object);
            record = object ? KindCast<ApiTableRecord>(object) : nullptr;
            if (status == kStatusOk && record) {
                if (table->SymbolTableAdd(record, &id) != kStatusOk) {
                    ExchangePrintMessage(kExchangeMsgNotEntered, recordType);
                    DropRecord(record);
                    MemFree(name);
                    return kExchangeStructureError;
                }
                FatalOn(ObjectClose(record), __LINE__);
            }
        }
        MemFree(name);
        if (filer->Status() != kStatusOk) break;
    }
    return filer->Status();
}

int TablesPrescan(const ExchangeReaderInterface* interface, int) {
    int open = 0;
    void* context = interface->context;
    while (interface->readNext(context)) {
        if (*interface->code != kGroupCodeRecordType) continue;
        const char* text = *interface->text ? *interface->text : "";
        if (std::strcmp(text, kExchangeSectionEnd) == 0) return open ? 1 : 0;
        if (std::strcmp(text, kExchangeTableEnd) == 0) {
            if (!open) return 1;
            open = 0;
        } else if (std::strcmp(text, kExchangeTableStart) == 0) {
            if (open || !interface->readNext(context) || *interface->code != kTableCodeName) return 1;
            open = 1;
        }
    }
    return 1;
}

int ExchangeReadTablesSection(const ExchangeReaderInterface* interface, int binary) {
    DatabaseImpl* db = CurrentDb();
    if (!db) return kStatusNoDatabase;
    const std::int64_t mark = interface->markPosition(interface->context);
    if (TablesPrescan(interface, binary) != 0) {
        char reason[kGroupCodeMessageSize];
        if (interface->badValue && interface->badValue(interface->context)) {
            // A value that does not fit its kind: nothing of the section is made, the read stops with 53.
            char format[kGroupCodeMessageSize];
            std::snprintf(reason, sizeof reason, ExchangeMessageText(kExchangeMsgBadValue, format),
                          static_cast<int>(*interface->code), *interface->text ? *interface->text : "");
            ExchangePrintMessage(kExchangeMsgTableUnread, kExchangeTablesSection, reason);
            return kStatusIoError;
        }
        ExchangePrintMessage(kExchangeMsgTableUnread, kExchangeTablesSection,
                             ExchangeMessageText(kExchangeMsgReadError, reason));
        return kExchangeStructureError;
    }
    interface->returnToMark(interface->context, mark);
    ExchangeReaderFiler filer(interface, binary);
    for (;;) {
        std::int16_t code = kNoGroupCode;
        char* text = nullptr;
        if (!ReadStructureItem(&filer, &code, &text)) {
            if (filer.Status() != kStatusOk) PrintFilerMessage(&filer);
            break;
        }
        if (code != kGroupCodeRecordType) {
            MemFree(text);
            ExchangePrintMessage(kExchangeMsgTablesCode, static_cast<int>(code));
            return kExchangeStructureError;
        }
        if (TextIs(text, kExchangeSectionEnd)) {
            MemFree(text);
            break;
        }
        if (!TextIs(text, kExchangeTableStart)) {
            ExchangePrintMessage(kExchangeMsgNotTableStart, text ? text : "");
            MemFree(text);
            return kExchangeStructureError;
        }
        MemFree(text);
        char* name = nullptr;
        if (!ReadStructureItem(&filer, &code, &name) || code != kTableCodeName || !name) {
            MemFree(name);
            if (filer.Status() != kStatusOk) PrintFilerMessage(&filer);
            ExchangePrintMessage(kExchangeMsgNoTableName, static_cast<int>(kTableCodeName), static_cast<int>(code));
            return kExchangeStructureError;
        }
        const ExchangeTable* entry = nullptr;
        for (const ExchangeTable& table : kExchangeTables)
            if (std::strcmp(name, SymbolTableFixedName(table.kind)) == 0) entry = &table;
        if (!entry) {
            // A table of another program: its items are passed over up to its end.
            ExchangePrintMessage(kExchangeMsgUnknownTable, name);
            MemFree(name);
            char* skipped = nullptr;
            while (ReadStructureItem(&filer, &code, &skipped) &&
                   !(code == kGroupCodeRecordType && TextIs(skipped, kExchangeTableEnd))) {
                MemFree(skipped);
            }
            MemFree(skipped);
            if (filer.Status() != kStatusOk) break;
            continue;
        }
        // The table: the drawing's own viewport-configuration table when it has one, else made from the file
        // and installed.
        filer.Reset();
        filer.SetStopAtStructure(1);
        filer.ExchangePrescan();
        ApiSymbolTable* table = nullptr;
        const ObjectId held = db->TableId(entry->kind);
        if (entry == &kExchangeTables[0] && held != kNullObjectId &&
            ObjectOpenAsTable(&table, held, kOpenForWrite, 0) == kStatusOk) {
            DbObjectReadCodes(ObjectImpl(table), &filer);
        } else {
            ApiObject* object = nullptr;
            const int status = ObjectCreateFromFiler(entry->tableClass(), name, &filer, 1, &object);
            table = object ? KindCast<ApiSymbolTable>(object) : nullptr;
            if (status != kStatusOk || !table) {
                PrintFilerMessage(&filer);
                MemFree(name);
                return status != kStatusOk ? status : kExchangeStructureError;
            }
            if (HeaderVarsSetId(db->HeaderVariables(), TableHeaderPosition(entry->kind), kNullObjectId, table) !=
                kStatusOk) {
                FatalOn(DbObjectErase(table, 1), __LINE__);
                FatalOn(ObjectClose(table), __LINE__);
                ExchangePrintMessage(kExchangeMsgTableNotInstalled, name);
                MemFree(name);
                return kExchangeStructureError;
            }
        }
        const int status = filer.Status() != kStatusOk ? filer.Status()
                           : entry == &kExchangeTables[0]
                               ? ExchangeReadNamedRecords(&filer, table)
                               : ExchangeReadTableRecords(&filer, table, TypeNameOfClass(entry->recordClass()));
        FatalOn(ObjectClose(table), __LINE__);
        if (entry->kind == kRecordKindBlock) {
            // Placing the space block records set the drawing's spaces; the spaces are the blocks section's
            // to set, once each space block's markers are read (a space set here would refuse its end marker,
            // and a file without the block would pass the spaces check).
            db->SetSpaceBlockRecordId(kSpaceBlockRecordFirst, kNullObjectId);
            db->SetSpaceBlockRecordId(kSpaceBlockRecordSecond, kNullObjectId);
        }
        if (status != kStatusOk) {
            ExchangePrintMessage(kExchangeMsgTableUnread, name, filer.MessageText());
            MemFree(name);
            return status;
        }
        MemFree(name);
    }
    return filer.Status();
}

int ExchangeCheckTables() {
    return DatabaseCheckImportedTables(CurrentDb());
}

int ExchangeCheckDictionaries() {
    return DatabaseResolveImported(CurrentDb());
}

// ---- Object entities and block markers -------------------------------------------------------------------

namespace {

// Erases and closes an object that was entered but cannot stay.
void EraseEntered(ApiObject* object) {
    if (DbObjectErase(object, 1) != kStatusOk) {
        DbObjectCancelWrite(ObjectImpl(object));
        delete object;
        return;
    }
    FatalOn(ObjectClose(object), __LINE__);
}

// Whether the entity opens a sequence of sub-entities in the file: a polyline always, a block reference
// when it says attributes follow.
int TakesSubEntities(ApiObject* object) {
    DbObjectImpl* impl = ObjectImpl(object);
    if (!EntityComplexOf(impl)) return 0;
    if (ObjectIsPolyline(object)) return 1;
    const ClassDescriptor* desc = impl->ClassDesc();
    return desc && IsKindOf(desc, EntityBlockRefImplClassDesc()) &&
                   static_cast<EntityBlockRefImpl*>(impl)->HasAttributesField()
               ? 1
               : 0;
}

// The entity ExchangeEntityHoldForLink kept open for the next one's link, or null.
ApiObject* g_heldForLink = nullptr;

// The classes an entity may be held open for, and read while one is held: their reading, entry and
// append open no other entity.
bool LinkHoldable(const ClassDescriptor* desc) {
    return desc && (desc == LineClassDesc() || desc == PointClassDesc() || desc == CircleClassDesc() ||
                    desc == ArcClassDesc());
}

// A copy of the interface's current text (empty without one) → null when memory is short.
char* CurrentTextCopy(const ExchangeReaderInterface* interface) {
    const char* text = interface->text && *interface->text ? *interface->text : "";
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemAlloc(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

int ExchangeReadObjectEntity(const ExchangeReaderInterface* interface, int binary, int toBlock, int keepHandles) {
    DatabaseImpl* db = CurrentDb();
    if (!db) return kStatusNoDatabase;
    char* typeName = CurrentTextCopy(interface);
    if (!typeName) return kStatusOutOfMemory;
    ExchangeReaderFiler filer(interface, binary);
    ClassDescriptor* objectClass = ClassOfTypeName(db, typeName);
    // An entity held open for this one's link stays open only while this one reads as nothing else could.
    if (!LinkHoldable(objectClass)) ExchangeEntityHeldClose();
    filer.ExchangePrescan();
    filer.SetReadHeader(1);
    ApiObject* object = nullptr;
    // A vertex or attribute joins the complex entity still taking them (it reads its owner's defaults).
    AppendTarget& target = toBlock ? BlockTarget() : CurrentSpaceTarget();
    TaggedReadOwnerPlace(target.PendingComplexId);
    const int created = ObjectCreateFromFiler(objectClass, typeName, &filer, 0, &object);
    TaggedReadOwnerPlace(kNullObjectId);
    if (created != kStatusOk) {
        PrintFilerMessage(&filer);
        MemFree(typeName);
        return 0;
    }
    int result = 1;
    if (!object || !KindCast<ApiEntity>(object)) {
        // Skipped (an unregistered class), or an object that is no entity.
        ExchangePrintMessage(kExchangeMsgEntitySkipped, typeName);
        if (object) {
            delete object;
            result = 0;
        }
        MemFree(typeName);
        return result;
    }
    // The sequence end of a polyline or of a reference with attributes is the file's own, which follows
    // its parts: none is made for it meanwhile (that would take a handle of the drawing's).
    const int opensSequence = TakesSubEntities(object);
    if (opensSequence) EntityComplexOf(ObjectImpl(object))->SetNoSequenceEnd();
    const Handle64 fileHandle = filer.Handle();
    Handle64 handle = fileHandle;
    if (!keepHandles) DatabaseNextHandle(db, &handle);
    if (const int status = ObjectAddWithHandle(object, handle); status != kStatusOk) {
        delete object;
        MemFree(typeName);
        return status;
    }
    ResolveImportNames(object, &filer);
    if (!keepHandles && g_hooks.handleTranslationAdd) {
        std::uint8_t oldBytes[kHandleBytesSize];
        std::uint8_t newBytes[kHandleBytesSize];
        Handle64ToBytes(fileHandle, oldBytes);
        Handle64ToBytes(handle, newBytes);
        if (g_hooks.handleTranslationAdd(oldBytes, newBytes, IdOf(object)) != 0) {
            char hex[kHandleHexSize];
            ExchangePrintMessage(kExchangeMsgTranslationRefused, Handle64ToHex(fileHandle, hex));
        }
    }
    // The append makes the object the current one in place of the previous, which is closed first.
    IgnoreResult(CurrentObjectRelease());
    // A polyline, and a block reference with attributes, take the vertices or attributes that follow up
    // to their sequence end: the append keeps such an entity pending while the record says so.
    EntityRecord().EntitiesFollow = static_cast<std::int16_t>(opensSequence);
    // Into its space without the write-back of the entity record: the record was just taken from the
    // object, which the file made whole.
    if (!toBlock) CurrentSpaceTarget().OwnerId = filer.Space() ? PaperSpaceId() : ModelSpaceId();
    const int appended = ObjectAppendToTarget(toBlock ? &BlockTarget() : &CurrentSpaceTarget(), object);
    // The entity before it took the link to it while still open: it closes now.
    ExchangeEntityHeldClose();
    if (appended != kStatusOk) {
        ExchangePrintMessage(kExchangeMsgEntityNotAppended, typeName);
        EraseEntered(object);
        result = 0;
    }
    MemFree(typeName);
    return result;
}

void ExchangeEntityHoldForLink() {
    ExchangeEntityHeldClose();
    LegacyEntityRecord& record = EntityRecord();
    CurrentEntityState& state = EntityState();
    ApiObject* object = record.CurrentObject;
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    if (!impl || state.OwnedObject || !impl->IsWriteOpen() || !LinkHoldable(impl->ClassDesc()) ||
        DbObjectUndoEnabled(impl)) {
        IgnoreResult(CurrentObjectRelease());
        return;
    }
    // The record lets it go as a release would, without the close.
    record.CurrentObject = nullptr;
    state.CurrentEntityId = kNullObjectId;
    g_heldForLink = object;
}

void ExchangeEntityHeldClose() {
    ApiObject* object = g_heldForLink;
    if (!object) return;
    g_heldForLink = nullptr;
    FatalOn(ObjectClose(object), __LINE__);
}

int ExchangeTypeIsPart(const char* typeName) {
    DatabaseImpl* db = CurrentDb();
    const ClassDescriptor* desc = db && typeName ? ClassOfTypeName(db, typeName) : nullptr;
    if (!desc) return 0;
    if (IsKindOf(desc, EntitySeqEndImplClassDesc())) return 2;
    if (IsKindOf(desc, EntityAttributeDefImplClassDesc())) return 0;
    return IsKindOf(desc, EntityVertexBaseImplClassDesc()) || IsKindOf(desc, EntityPolyFaceRecordImplClassDesc()) ||
                   IsKindOf(desc, EntityAttributeImplClassDesc())
               ? 1
               : 0;
}

int ExchangeReadBlockMarkers(const ExchangeReaderInterface* interface, int binary, int* spaceBlock) {
    *spaceBlock = 1;
    DatabaseImpl* db = CurrentDb();
    if (!db) return kStatusNoDatabase;
    ClassDescriptor* beginClass = EntityBlockBeginImplClassDesc();
    ClassDescriptor* endClass = EntityBlockEndImplClassDesc();
    const char* text = interface->text && *interface->text ? *interface->text : "";
    if (std::strcmp(text, TypeNameOfClass(beginClass)) != 0) {
        ExchangePrintMessage(kExchangeMsgNotBlockBegin, text);
        return kExchangeStructureError;
    }
    ExchangeReaderFiler filer(interface, binary);
    filer.ExchangePrescan();
    // The markers' entity header (a picture block's are by block) is taken as an entity's is.
    filer.SetReadHeader(1);
    ApiObject* begin = nullptr;
    int status = ObjectCreateFromFiler(beginClass, TypeNameOfClass(beginClass), &filer, 1, &begin);
    if (status != kStatusOk || !begin) {
        PrintFilerMessage(&filer);
        return status != kStatusOk ? status : kExchangeStructureError;
    }
    if (ObjectAppendToBlock(begin) != kStatusOk) {
        ExchangePrintMessage(kExchangeMsgEntityNotAppended, TypeNameOfClass(beginClass));
        EraseEntered(begin);
        return kExchangeStructureError;
    }
    // A failure from here on leaves no block under definition behind (the next block or import would be
    // refused).
    auto Abandon = [](int result) {
        BlockTarget().OwnerId = kNullObjectId;
        BlockTarget().PendingComplexId = kNullObjectId;
        return result;
    };
    // The block record the marker stands for, by its owner.
    ObjectId blockId = kNullObjectId;
    ObjectImpl(begin)->OwnerId(&blockId);
    // The appended marker is the current object; the next append would take its place without closing it.
    IgnoreResult(CurrentObjectRelease());
    ApiTableRecord* block = nullptr;
    if (blockId == kNullObjectId || ObjectOpenAsTableRecord(&block, blockId, kOpenForRead, 0) != kStatusOk) {
        ExchangePrintMessage(kExchangeMsgNotEntered, TypeNameOfClass(beginClass));
        return Abandon(kExchangeStructureError);
    }
    const int model = std::strcmp(RecordName(block), kBlockModelSpaceName) == 0;
    const int paper = std::strcmp(RecordName(block), kBlockPaperSpaceName) == 0;
    FatalOn(ObjectClose(block), __LINE__);
    if (!model && !paper) return kStatusOk;
    // A space block holds its entities elsewhere: its end marker follows at once.
    char* endName = nullptr;
    if (!ReadObjectStart(&filer, &endName)) {
        MemFree(endName);
        if (filer.Status() != kStatusOk) {
            PrintFilerMessage(&filer);
            return Abandon(filer.Status());
        }
        ExchangePrintMessage(kExchangeMsgNoBlockEnd, "");
        return Abandon(kExchangeStructureError);
    }
    if (std::strcmp(endName, TypeNameOfClass(endClass)) != 0) {
        ExchangePrintMessage(kExchangeMsgNoBlockEnd, endName);
        MemFree(endName);
        return Abandon(kExchangeStructureError);
    }
    MemFree(endName);
    filer.ExchangePrescan();
    filer.SetReadHeader(1);
    ApiObject* end = nullptr;
    status = ObjectCreateFromFiler(endClass, TypeNameOfClass(endClass), &filer, 1, &end);
    if (status != kStatusOk || !end) {
        PrintFilerMessage(&filer);
        return Abandon(status != kStatusOk ? status : kExchangeStructureError);
    }
    if (ObjectAppendToBlock(end) != kStatusOk) {
        ExchangePrintMessage(kExchangeMsgEntityNotAppended, TypeNameOfClass(endClass));
        EraseEntered(end);
        return Abandon(kExchangeStructureError);
    }
    db->SetSpaceBlockRecordId(model ? kSpaceBlockRecordFirst : kSpaceBlockRecordSecond, blockId);
    *spaceBlock = 0;
    return kStatusOk;
}

}  // namespace drafter
