// Typed values on the request channel and typed-value lists in memory.
#include "input/typed_values.h"

#include <array>
#include <bit>
#include <cstring>

#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"

namespace drafter {

namespace {

// The module's out-of-memory text.
constexpr int kTypedValueMessageGroup = 46;
constexpr int kTypedValueMsgOutOfMemory = 3;

// Plain kinds written and read as a short: the markers.
constexpr bool IsMarkerKind(int kind) {
    return kind == 3 || kind == 14 || (kind >= 16 && kind <= 19) || kind == 21;
}

constexpr TypedShape PlainKindShape(int kind) {
    switch (kind) {
        case kTypedReal:
            return kShapeReal;
        case kTypedPoint2:
        case kTypedPoint3:
            return kShapePoint;
        case kTypedText:
            return kShapeText;
        case kTypedName:
        case kTypedSelectionSet:
            return kShapeName;
        case kTypedLong:
            return kShapeLong;
        default:
            return IsMarkerKind(kind) ? kShapeShort : kShapeNoValue;
    }
}

// A name in a node: the two 32-bit words in the first 8 value bytes.
[[maybe_unused]] void NameStore(TypedValueData* value, std::uint32_t first, std::uint32_t second) {
    std::memcpy(value->bytes, &first, 4);
    std::memcpy(value->bytes + 4, &second, 4);
}

void NameLoad(const TypedValueData& value, std::uint32_t* first, std::uint32_t* second) {
    std::memcpy(first, value.bytes, 4);
    std::memcpy(second, value.bytes + 4, 4);
}

}  // namespace

// ---- Codes -------------------------------------------------------------------------------------------

int ChannelGroupCode(int type) {
    int code = type & kChannelGroupCodeMask;
    if (type & kChannelGroupExtendedBit) code += 1000;
    if (type & kChannelGroupNegativeBit) code = -code;
    return code;
}

TypedShape GroupCodeShape(int code) {
    if (code < 0) {
        if (code == -3) return kShapeNoValue;
        if (code == -4) return kShapeText;
        return kShapeName;
    }
    if (code == 1004) return kShapeChunk;
    if (code == 1071) return kShapeLong;
    const int reduced = code >= 1000 ? code - 1000 : code;
    switch (reduced / 10) {
        case 0:
        case 10:
        case 30:
            return kShapeText;
        case 31:
            return kShapeChunk;
        case 1:
        case 21:
            return kShapePoint;
        case 2:
        case 3:
        case 4:
        case 5:
        case 14:
            return kShapeReal;
        case 9:
            return kShapeLong;
        case 6:
        case 7:
        case 8:
        case 17:
        case 27:
        case 28:
            return kShapeShort;
        case 20:
        case 32:
        case 33:
        case 34:
        case 35:
        case 36:
            return kShapeName;
        default:
            return kShapeDropped;
    }
}

TypedShape TypedNodeShape(int code) {
    if (code >= kTypedNodeCodeBase) return PlainKindShape(code - kTypedNodeCodeBase);
    if (code <= -kTypedNodeCodeBase) return kShapeNoValue;
    return GroupCodeShape(code);
}

// ---- Nodes and lists ---------------------------------------------------------------------------------

TypedValueNode* TypedValueNodeAlloc(int code) {
    auto* node = static_cast<TypedValueNode*>(MemAllocElements(1, sizeof(TypedValueNode)));
    if (!node) {
        ConsolePrint("%s\n", MsgTextOr(kTypedValueMessageGroup, kTypedValueMsgOutOfMemory,
                                       "Not enough memory for a value list."));
        return nullptr;
    }
    node->item.code = static_cast<std::int16_t>(code);
    return node;
}

void TypedValueNodeFree(TypedValueNode* node) {
    MemFree(node);
}

int TypedValueListFree(TypedValueNode* list) {
    while (list) {
        TypedValueNode* next = list->next;
        // Owned data follows the node's shape, the same table the readers fill nodes by.
        switch (TypedNodeShape(list->item.code)) {
            case kShapeText:
                MemFree(list->item.value.text);
                break;
            case kShapeChunk:
                MemFree(list->item.value.chunk.bytes);
                break;
            default:
                break;
        }
        MemFree(list);
        list = next;
    }
    return kChannelListDone;
}

// ---- Decoding ----------------------------------------------------------------------------------------

namespace {

// The plain kinds below 32 by type word: node code and shape, looked up without branching on the kind.
struct PlainLayout {
    std::int16_t code;
    std::uint8_t shape;
};

constexpr std::size_t kPlainLayoutCount = 32;

constexpr std::array<PlainLayout, kPlainLayoutCount> MakePlainLayouts() {
    std::array<PlainLayout, kPlainLayoutCount> table{};
    for (std::size_t t = 0; t < kPlainLayoutCount; ++t) {
        TypedShape shape = PlainKindShape(static_cast<int>(t));
        if (shape == kShapeNoValue && t != kTypedEnd) shape = kShapeDropped;
        if (t == kChannelTypeLongText || t == kChannelTypeLongTextHeader) shape = kShapeDropped;
        table[t] = {static_cast<std::int16_t>(TypedNodeCode(static_cast<int>(t))),
                    static_cast<std::uint8_t>(shape)};
    }
    return table;
}

constexpr std::array<PlainLayout, kPlainLayoutCount> kPlainLayouts = MakePlainLayouts();

// Bytes of the fixed-size shapes (a 2-D point keeps 16), as masks over the three 64-bit words of a value.
constexpr std::uint64_t kMaskAll = ~std::uint64_t{0};
constexpr std::uint64_t kFixedMasks[6][3] = {
    {0, 0, 0},                       // none
    {kMaskAll, 0, 0},                // real
    {kMaskAll, kMaskAll, kMaskAll},  // point
    {0xFFFF, 0, 0},                  // short
    {0xFFFFFFFF, 0, 0},              // long
    {kMaskAll, 0, 0},                // name
};

// A value of a fixed-size shape from its bytes at offset: the value area read whole (it lies inside the
// buffer for every record) and cut to the shape's bytes.
void DecodeFixed(const RequestChannel& channel, std::size_t offset, TypedShape shape, int type,
                 TypedValueData* value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t words[3];
        std::memcpy(words, channel.buffer + offset, sizeof words);
        for (int i = 0; i < 3; ++i) words[i] &= kFixedMasks[shape][i];
        std::memcpy(value->bytes, words, sizeof words);
    } else {
        std::memset(value, 0, sizeof *value);
        switch (shape) {
            case kShapeReal:
                value->real = ChannelGetReal(channel, offset);
                break;
            case kShapePoint:
                for (int i = 0; i < 3; ++i)
                    value->point[i] = ChannelGetReal(channel, offset + 8 * static_cast<std::size_t>(i));
                break;
            case kShapeShort:
                value->int16 = ChannelGet16(channel, offset);
                break;
            case kShapeLong:
                value->int32 = ChannelGet32(channel, offset);
                break;
            case kShapeName:
                NameStore(value, static_cast<std::uint32_t>(ChannelGet32(channel, offset)),
                          static_cast<std::uint32_t>(ChannelGet32(channel, offset + 4)));
                break;
            default:
                break;
        }
    }
    if (type == kTypedPoint2) value->point[2] = kChannelFixedZ;
}

// The decoding step, inlined into both of its front functions.
inline int Decode(const RequestChannel& channel, int index, TypedValue* out, int* records) {
    *records = 1;
    if (index < 0 || index >= kChannelRecordCount) {
        std::memset(out, 0, sizeof *out);
        return -1;
    }
    const std::size_t offset = ChannelValueOffset(index);
    const int type = ChannelRecordType(channel, index);

    // The code and shape the record stands for.
    int code;
    TypedShape shape;
    if (ChannelTypeIsGroup(type)) {
        code = ChannelGroupCode(type);
        shape = GroupCodeShape(code);
    } else if (type >= 0 && static_cast<std::size_t>(type) < kPlainLayoutCount) {
        code = kPlainLayouts[static_cast<std::size_t>(type)].code;
        shape = static_cast<TypedShape>(kPlainLayouts[static_cast<std::size_t>(type)].shape);
    } else {
        code = kTypedNodeCodeBase;
        shape = kShapeDropped;
    }
    if (type == kChannelTypeLongText) {
        // An assembled long text: its source kind says what it was, the text is held by the channel.
        // The kind comes from the buffer: one that is neither a group-coded type nor a plain kind of the
        // table makes no code (and TypedNodeCode would overflow on it), so the record is refused.
        const int source = ChannelGet32(channel, offset + 4);
        const bool plain = source >= 0 && static_cast<std::size_t>(source) < kPlainLayoutCount;
        std::memset(out, 0, sizeof *out);
        if (!ChannelTypeIsGroup(source) && !plain) return -1;
        code = ChannelTypeIsGroup(source) ? ChannelGroupCode(source) : TypedNodeCode(source);
        if (!channel.longTextIn || TypedNodeShape(code) != kShapeText) return -1;
        out->code = static_cast<std::int16_t>(code);
        out->value.text = channel.longTextIn;
        return type;
    }
    if (shape == kShapeDropped) {
        std::memset(out, 0, sizeof *out);
        out->code = kTypedNodeCodeBase;
        return 0;
    }
    out->code = static_cast<std::int16_t>(code);
    if (shape < kShapeText) {
        DecodeFixed(channel, offset, shape, type, &out->value);
        return type;
    }
    std::memset(&out->value, 0, sizeof out->value);
    if (shape == kShapeText) {
        const auto* start = channel.buffer + offset;
        const auto* end =
            static_cast<const std::uint8_t*>(std::memchr(start, 0, kChannelBufferSize - offset));
        if (!end) return -1;  // no terminator inside the buffer
        out->value.text = reinterpret_cast<char*>(const_cast<std::uint8_t*>(start));
        *records = ChannelTextRecords(static_cast<std::size_t>(end - start));
        return type;
    }
    const int count = ChannelGet16(channel, offset);
    if (count < 0 || offset + 2 + static_cast<std::size_t>(count) > kChannelBufferSize) return -1;
    out->value.chunk.count = static_cast<std::int16_t>(count);
    out->value.chunk.bytes = const_cast<std::uint8_t*>(channel.buffer + offset + 2);
    *records = ChannelChunkRecords(static_cast<std::size_t>(count));
    return type;
}

}  // namespace

int ChannelRecordDecode(const RequestChannel& channel, int index, TypedValue* out, int* records) {
    return Decode(channel, index, out, records);
}

int ChannelRecordToValue(const RequestChannel& channel, int index, TypedValue* out) {
    int records;
    return Decode(channel, index, out, &records);
}

// ---- Reading lists -----------------------------------------------------------------------------------

namespace {

// The type word a record stands for: an assembled long text stands for its source kind.
int EffectiveType(const RequestChannel& channel, int index) {
    const int type = ChannelRecordType(channel, index);
    if (type != kChannelTypeLongText) return type;
    return ChannelGet32(channel, ChannelValueOffset(index) + 4);
}

// A node holding a decoded value: texts and chunks are copied into owned blocks, an assembled long text
// is taken over from the channel. Null when memory is short.
TypedValueNode* NodeFromValue(RequestChannel& channel, int type, const TypedValue& value) {
    TypedValueNode* node = TypedValueNodeAlloc(value.code);
    if (!node) return nullptr;
    node->item.value = value.value;
    switch (TypedNodeShape(value.code)) {
        case kShapeText: {
            if (type == kChannelTypeLongText) {
                channel.longTextIn = nullptr;
                break;
            }
            const std::size_t length = std::strlen(value.value.text);
            auto* copy = static_cast<char*>(MemAlloc(length + 1));
            if (!copy) {
                MemFree(node);
                return nullptr;
            }
            std::memcpy(copy, value.value.text, length + 1);
            node->item.value.text = copy;
            break;
        }
        case kShapeChunk: {
            const auto count = static_cast<std::size_t>(value.value.chunk.count);
            auto* bytes = static_cast<std::uint8_t*>(MemAlloc(count > 0 ? count : 1));
            if (!bytes) {
                MemFree(node);
                return nullptr;
            }
            if (count > 0) std::memcpy(bytes, value.value.chunk.bytes, count);
            node->item.value.chunk.bytes = bytes;
            break;
        }
        default:
            break;
    }
    return node;
}

// Appends a node or a list at the tail holder and moves the holder to the new end.
void Append(TypedValueNode*** tail, TypedValueNode* nodes) {
    **tail = nodes;
    while (**tail) *tail = &(**tail)->next;
}

}  // namespace

TypedValueNode* ChannelReadGroupList(RequestChannel& channel, const TypedValueNode* nameNode, int continuing,
                                     int first, int* status) {
    if (status) *status = -1;
    if (!continuing) channel.cursor = static_cast<std::int16_t>(first);
    TypedValueNode* list = nullptr;
    TypedValueNode** tail = &list;
    if (nameNode) {
        TypedValueNode* name = TypedValueNodeAlloc(-1);
        if (!name) return nullptr;
        std::memcpy(name->item.value.bytes, nameNode->item.value.bytes, 8);
        Append(&tail, name);
    }
    for (;;) {
        const int index = ChannelPopRecord(channel);
        if (index < 0) break;
        const int type = ChannelRecordType(channel, index);
        if (type == kTypedEnd || !ChannelTypeIsGroup(EffectiveType(channel, index))) {
            // The run ends here: the record is left for the caller.
            channel.cursor = static_cast<std::int16_t>(index);
            if (status) *status = kChannelListDone;
            return list;
        }
        TypedValue value;
        if (ChannelRecordToValue(channel, index, &value) < 0) break;
        if (value.code == kTypedNodeCodeBase) continue;  // not representable: dropped
        TypedValueNode* node = NodeFromValue(channel, type, value);
        if (!node) break;
        Append(&tail, node);
    }
    TypedValueListFree(list);
    return nullptr;
}

int ChannelReadValueList(RequestChannel& channel, TypedValueNode** holder) {
    *holder = nullptr;
    channel.cursor = 0;
    TypedValueNode* list = nullptr;
    TypedValueNode** tail = &list;
    for (;;) {
        const int index = ChannelPopRecord(channel);
        if (index < 0) break;
        const int type = ChannelRecordType(channel, index);
        if (type == kTypedEnd) {
            *holder = list;
            return kChannelListDone;
        }
        if (ChannelTypeIsGroup(EffectiveType(channel, index))) {
            int status = 0;
            TypedValueNode* run = ChannelReadGroupList(channel, nullptr, 0, index, &status);
            if (status < 0) break;
            Append(&tail, run);
            continue;
        }
        const bool known = type == kTypedReal || type == kTypedLong || type == kTypedPoint2 ||
                           IsMarkerKind(type) || type == kTypedText || type == kTypedName ||
                           type == kTypedSelectionSet || type == kTypedPoint3 || type == kChannelTypeLongText;
        if (!known) break;
        TypedValue value;
        if (ChannelRecordToValue(channel, index, &value) < 0) break;
        TypedValueNode* node = NodeFromValue(channel, type, value);
        if (!node) break;
        Append(&tail, node);
    }
    TypedValueListFree(list);
    return -1;
}

// ---- Writing -----------------------------------------------------------------------------------------

void ChannelLongTextHeader(RequestChannel& channel, const char* text, int kind) {
    // A header at record 0 with the length, the kind and the first piece; the rest goes in pieces from the
    // text itself when the buffer goes out (ChannelSendFull).
    const std::size_t length = std::strlen(text);
    const std::size_t offset = ChannelValueOffset(0);
    ChannelRecordTypeSet(channel, 0, kChannelTypeLongTextHeader);
    ChannelPut32(channel, offset, static_cast<std::int32_t>(length));
    ChannelPut32(channel, offset + 4, kind);
    std::memcpy(channel.buffer + offset + 8, text, length < kChannelLongTextPiece ? length : kChannelLongTextPiece);
    channel.longTextOut = text;
    channel.cursor = 1;
}

int ChannelPutValue(RequestChannel& channel, const TypedValueNode* node) {
    const int kind = node ? node->item.code - kTypedNodeCodeBase : kTypedEnd;
    const TypedValueData& value = node ? node->item.value : TypedValueData{};
    const TypedShape shape = node ? PlainKindShape(kind) : kShapeNoValue;

    if (shape == kShapeText) {
        const char* text = value.text ? value.text : "";
        const std::size_t length = std::strlen(text);
        if (channel.cursor < 0) return -1;
        // The buffer goes out first when a long text waits in it or the text does not fit after the
        // records standing: a continuation marker at the cursor, and the text opens the next buffer.
        const bool longTextWaits =
            channel.longTextOut && ChannelRecordType(channel, 0) == kChannelTypeLongTextHeader;
        if (channel.cursor > 0 && (longTextWaits || !ChannelFitsRecords(channel.cursor, length)) &&
            ChannelSendFull(channel) < 0)
            return -1;
        if (channel.cursor > 0 && !ChannelFitsRecords(channel.cursor, length) && ChannelSendFull(channel) < 0)
            return -1;
        if (ChannelFitsRecords(channel.cursor, length)) {
            // Inline, when its records fit after the ones standing (else it opens the next buffer).
            const int index = ChannelEnsureRoom(channel, length);
            if (index < 0) return -1;
            ChannelRecordTypeSet(channel, index, kTypedText);
            std::memcpy(channel.buffer + ChannelValueOffset(index), text, length + 1);
            channel.cursor = static_cast<std::int16_t>(index + ChannelTextRecords(length));
            return kTypedText;
        }
        ChannelLongTextHeader(channel, text, kTypedText);
        return kChannelTypeLongTextHeader;
    }

    const int index = ChannelEnsureRoom(channel, 8);
    if (index < 0 || index >= kChannelRecordCount) return -1;
    const std::size_t offset = ChannelValueOffset(index);
    int type = kind;
    switch (shape) {
        case kShapeReal:
            ChannelPutReal(channel, offset, value.real);
            break;
        case kShapeLong:
            ChannelPut32(channel, offset, value.int32);
            break;
        case kShapePoint:
            ChannelPutReal(channel, offset, value.point[0]);
            ChannelPutReal(channel, offset + 8, value.point[1]);
            if (kind == kTypedPoint3) ChannelPutReal(channel, offset + 16, value.point[2]);
            break;
        case kShapeShort:
            ChannelPut16(channel, offset, kind == kTypedShort ? value.int16 : static_cast<std::int16_t>(-1));
            break;
        case kShapeName: {
            std::uint32_t first, second;
            NameLoad(value, &first, &second);
            ChannelPut32(channel, offset, static_cast<std::int32_t>(first));
            ChannelPut32(channel, offset + 4, static_cast<std::int32_t>(second));
            break;
        }
        default:
            type = kTypedEnd;
            break;
    }
    ChannelRecordTypeSet(channel, index, static_cast<std::int16_t>(type));
    channel.cursor = static_cast<std::int16_t>(index + 1);
    return type;
}

namespace {

TypedValueNode PlainNode(int kind) {
    TypedValueNode node{};
    node.item.code = static_cast<std::int16_t>(TypedNodeCode(kind));
    return node;
}

}  // namespace

int ChannelPutReal(RequestChannel& channel, double value) {
    TypedValueNode node = PlainNode(kTypedReal);
    node.item.value.real = value;
    return ChannelPutValue(channel, &node);
}

int ChannelPutShort(RequestChannel& channel, int value) {
    TypedValueNode node = PlainNode(kTypedShort);
    node.item.value.int16 = static_cast<std::int16_t>(value);
    return ChannelPutValue(channel, &node);
}

int ChannelPutPoint(RequestChannel& channel, int type, double x, double y, double z) {
    TypedValueNode node = PlainNode(type == kTypedPoint2 ? kTypedPoint2 : kTypedPoint3);
    node.item.value.point[0] = x;
    node.item.value.point[1] = y;
    node.item.value.point[2] = z;
    return ChannelPutValue(channel, &node);
}

int ChannelPutText(RequestChannel& channel, const char* text) {
    TypedValueNode node = PlainNode(kTypedText);
    node.item.value.text = const_cast<char*>(text ? text : "");
    const int type = ChannelPutValue(channel, &node);
    // A long text goes out at once, while the text is certain to live.
    if (type == kChannelTypeLongTextHeader && ChannelEnsureRoom(channel, std::strlen(node.item.value.text)) < 0)
        return -1;
    return type;
}

}  // namespace drafter
