#include "editing/exchange_import.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

#include "database/api_object.h"
#include "database/database_impl.h"
#include "database/handle_node.h"
#include "foundation/memory.h"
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
};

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

}  // namespace drafter
