#include "editing/exchange_import.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

#include "database/api_object.h"
#include "database/database_impl.h"
#include "database/handle_node.h"
#include "database/class_map.h"
#include "database/db_object_root.h"
#include "database/fixed_names.h"
#include "database/object_open.h"
#include "drawingfile/class_records.h"
#include "drawingfile/new_drawing.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/object_lists.h"
#include "editing/viewport_words.h"
#include "foundation/dictionary.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "geometry/view_geometry.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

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

int ExchangeReaderFiler::ReportItem(int status, int item, ...) {
    char format[kGroupCodeMessageSize];
    ExchangeMessageText(item, format);
    va_list args;
    va_start(args, item);
    ReportList(status, format, args);
    va_end(args);
    return 0;
}

int ExchangeReaderFiler::ExchangeNextItem(TypedValueNode* item) {
    if (ConsumePushBack()) return 1;
    if (readAhead_) {
        // The group read after a point without its z: converted now, without reading.
        readAhead_ = 0;
        return Convert(item, 0);
    }
    if (!interface_->readNext(interface_->context)) return ReportItem(kStatusIoError, kExchangeMsgReadError);
    return Convert(item, 0);
}

int ExchangeReaderFiler::ExchangeFindItem(int code, TypedValueNode* item) {
    const int found = interface_->findGroup(interface_->context, code);
    if (found < 0) return ReportItem(kStatusIoError, kExchangeMsgReadError);
    if (found == 0) return 0;
    return Convert(item, 1);
}

int ExchangeReaderFiler::ExchangePrescan() {
    const std::int64_t mark = interface_->markPosition(interface_->context);
    SetReadHeader(1);
    TypedValueNode item{};
    for (;;) {
        const int status = ReadNext(&item);
        if (status != kStatusOk || StatusWord() != kStatusOk) break;
        if (item.item.code == 0 || item.item.code >= 1000) break;
    }
    SetReadHeader(0);
    interface_->returnToMark(interface_->context, mark);
    ConsumePushBack();
    readAhead_ = 0;
    if (StatusWord() == kStatusEndOfData) ClearStatus();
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
            value.real = code >= 50 && code <= 59 ? *interface_->angle : *interface_->real;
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
            value.text = static_cast<char*>(MemAlloc(length + 1));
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
    if (!interface_->readNext(interface_->context)) return ReportItem(kStatusIoError, kExchangeMsgReadError);
    if (*interface_->code != code + 10)
        return ReportItem(kStatusUnexpectedGroupCode, kExchangeMsgPointCut, static_cast<int>(code), code + 10);
    point[0] = *interface_->x;
    point[1] = *interface_->y;
    if (!interface_->readNext(interface_->context))
        return ReportItem(kStatusIoError, kExchangeMsgPointReadError);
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

}  // namespace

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
    ObjectBase* made = objectClass->CreateInstance();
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
    DbObjectReadCodes(ObjectImpl(object), filer);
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

// Reads the item that opens the next object (code 0) with structure stops off → 1 with its text in
// *typeName (a copy), or 0 at a read failure or another code.
int ReadObjectStart(ExchangeReaderFiler* filer, char** typeName) {
    *typeName = nullptr;
    filer->Reset();
    filer->SetStopAtStructure(0);
    TypedValueNode item{};
    const int status = filer->ReadNext(&item);
    filer->SetStopAtStructure(1);
    if (status != kStatusOk || item.item.code != kGroupCodeRecordType) return 0;
    const char* text = item.item.value.text ? item.item.value.text : "";
    const std::size_t length = std::strlen(text);
    *typeName = static_cast<char*>(MemAlloc(length + 1));
    if (!*typeName) return 0;
    std::memcpy(*typeName, text, length + 1);
    return 1;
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

}  // namespace drafter
