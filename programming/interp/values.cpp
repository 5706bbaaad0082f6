/*
 * Turns interpreter cells into typed records in the channel's shared buffer and turns records back
 * into cells. A record is a type word plus a value, and the stream's position tells which record
 * comes next. A null application selects the shared editor stream; otherwise the application's own
 * stream is used. Entity lists go through the same packing step, after which the plain type word
 * is replaced by one that carries the group code. Values that break a limit raise an interpreter
 * error that unwinds, while entity packing for an application answers 0 instead. A stream has to
 * be positioned or reset before a new set of records is written or read.
 */
#include "programming/interp/values.h"

#include <cmath>
#include <cstring>

#include <cstdio>
#include <string>

#include "input/request_channel.h"
#include "input/typed_values.h"
#include "programming/interp/eval.h"
#include "programming/interp/request_loop.h"

namespace drafter::interp {

namespace {

// Stands in wherever a null application is passed. It is shared by the request loop and the
// packing code, so a nested exchange with the editor can move its position.
ChannelServerStream g_editorStream;
// When set, a word cell packs as a long; when clear, it has no record form and PackValue answers
// its negated cell type.
bool g_wordsAsLongs = false;

// The editor stream gets its link on first use, since as a static object it starts without one.
ChannelServerStream& StreamOf(ChannelServerStream* application) {
    if (application) return *application;
    if (!g_editorStream.link) g_editorStream.link = &InterpLink();
    return g_editorStream;
}

// Null when the stream has no link or the link has no buffer; PackValue and the unpacking check
// for this before they touch memory.
std::uint8_t* BufferOf(ChannelServerStream& stream) {
    return stream.link ? stream.link->buffer : nullptr;
}

std::size_t TypeAt(int index) {
    return kChannelRecordsOffset + kChannelRecordSize * static_cast<std::size_t>(index);
}

// Keeps the low 16 bits. Get16 extends the sign, so 0xFFFF in the buffer reads back as -1.
void Put16(std::uint8_t* buffer, std::size_t at, int value) {
    channel_bytes::Store<std::int16_t, std::uint16_t>(buffer + at, static_cast<std::int16_t>(value));
}
void Put32(std::uint8_t* buffer, std::size_t at, std::int32_t value) {
    channel_bytes::Store<std::int32_t, std::uint32_t>(buffer + at, value);
}
void PutReal(std::uint8_t* buffer, std::size_t at, double value) {
    channel_bytes::Store<double, std::uint64_t>(buffer + at, value);
}
int Get16(const std::uint8_t* buffer, std::size_t at) {
    return channel_bytes::Load<std::int16_t, std::uint16_t>(buffer + at);
}
std::int32_t Get32(const std::uint8_t* buffer, std::size_t at) {
    return channel_bytes::Load<std::int32_t, std::uint32_t>(buffer + at);
}
double GetReal(const std::uint8_t* buffer, std::size_t at) {
    return channel_bytes::Load<double, std::uint64_t>(buffer + at);
}

// The message (group, item) with the name of the list it is about after it.
[[noreturn]] void InterpRaiseMessageWith(int group, int item, const char* name) {
    // The fallback text keeps the error from being blank when no message text can be had. With a
    // name the result reads like "Bad entity list: NAME".
    std::string text = InterpMessage(group, item, "");
    if (text.empty()) text = "Bad entity list";
    if (name && *name) {
        text += ": ";
        text += name;
    }
    InterpRaiseError(text.c_str());
}

// A value of size bytes at record index must end inside the buffer: (8,7) otherwise.
void CheckRoom(int index, std::size_t size) {
    // The sign is tested first because TypeAt converts the index to an unsigned size, where a
    // negative one would wrap. A value may end exactly at the buffer's end.
    if (index < 0 || TypeAt(index) >= kChannelBufferSize ||
        ChannelValueOffset(index) + size > kChannelBufferSize)
        InterpRaiseMessage(kValueErrorGroup, kMsgPastBuffer);
}

void TypeSet(ChannelServerStream& stream, int index, int type) {
    Put16(BufferOf(stream), TypeAt(index), type);
}

// Leaves *out untouched when the cell is no number. PointNumbers calls it after PointKind has
// accepted the list, so its coordinates do get set.
int NumberOf(const Cell* c, double* out) {
    if (!IsNumber(c)) return 0;
    *out = CellNumber(c);
    return 1;
}

// The (up to three) numbers of a point list; the kind as PointKind gives it.
int PointNumbers(Cell* list, double xyz[3]) {
    // xyz is filled in for the two point kinds alone; with 0 or -1 it stays unset and must not be
    // read.
    const int kind = PointKind(list);
    if (kind != kRecordPoint2 && kind != kRecordPoint3) return kind;
    int i = 0;
    for (Cell* p = list; p && i < 3; p = Cdr(p)) NumberOf(Car(p), &xyz[i++]);
    if (kind == kRecordPoint2) xyz[2] = 0.0;
    return kind;
}

int WritePoint(ChannelServerStream& stream, int index, int kind, const double xyz[3]) {
    // A 2D point takes 2 * 8 = 16 bytes and a 3D one 24. Room is checked before the type word is
    // written, so a refused point leaves the record as it was.
    const int count = kind == kRecordPoint3 ? 3 : 2;
    CheckRoom(index, 8 * static_cast<std::size_t>(count));
    std::uint8_t* buffer = BufferOf(stream);
    TypeSet(stream, index, kind);
    for (int i = 0; i < count; ++i)
        PutReal(buffer, ChannelValueOffset(index) + 8 * static_cast<std::size_t>(i), xyz[i]);
    stream.position = index + 1;
    return kind;
}

int WriteString(ChannelServerStream& stream, int index, const char* text, std::size_t length, int inlineText,
                int type) {
    // A text goes into the buffer whole when it fits. It also goes there, cut if need be, when the
    // caller insists on inline text or the stream's level is below the protocol level; otherwise
    // it is sent as a long text.
    const bool fits = ChannelFitsRecords(index, length) != 0;
    if (inlineText || stream.level < kChannelProtocolLevel || fits) {
        // One byte is enough for the ending zero, and this check also keeps the unsigned
        // subtraction for the room from wrapping.
        CheckRoom(index, 1);
        std::size_t room = kChannelBufferSize - 1 - ChannelValueOffset(index);
        if (room > kChannelInlineTextEnd - ChannelValueOffset(index))
            room = kChannelInlineTextEnd - ChannelValueOffset(index);
        // The cut is silent: the caller gets kRecordText just as for a whole text.
        if (length > room) length = room;
        std::uint8_t* buffer = BufferOf(stream);
        TypeSet(stream, index, kRecordText);
        std::memcpy(buffer + ChannelValueOffset(index), text, length);
        buffer[ChannelValueOffset(index) + length] = 0;
        // A text may run over the places of several following records, so the position moves by
        // the number it covers, not by one.
        stream.position = index + ChannelTextRecords(length);
        return kRecordText;
    }
    // A long text stands at record 0: a later record index first flushes what stands before it.
    stream.position = index;
    // A nonzero result is a failure. The stream's own error is raised if it recorded one, else the
    // general continuation message.
    if (ChannelServerTextPut(stream, text, length, type) != 0) {
        if (stream.errorGroup) InterpRaiseMessage(stream.errorGroup, stream.errorItem);
        InterpRaiseMessage(kListErrorGroup, kMsgContinuation);
    }
    // A code different from kRecordText tells EntityPairPack that the type already travelled with
    // the long text and must not be written over record index.
    return kRecordLongTextHeader;
}

// Declared ahead because InterpPackValue calls it before its body. textType is the type a long
// text is sent under: kRecordText for plain values, the group word for entity pairs.
int PackValue(Cell* cell, int index, ChannelServerStream* application, int inlineText, int textType);

// A short read where a real is expected and the like: the class check of EntityPairPack.
bool KindMatches(int expected, int packed) {
    // An expected kind of 0 accepts whatever was packed. The other exceptions let a 2D point serve
    // where a 3D one is expected and a long text where a text is.
    if (expected == 0 || expected == packed) return true;
    if (expected == kRecordPoint3 && packed == kRecordPoint2) return true;
    if (expected == kRecordText && packed == kRecordLongTextHeader) return true;
    return false;
}

}  // namespace

// ---- Streams ---------------------------------------------------------------------------------------------

ChannelServerStream& InterpEditorStream() {
    return StreamOf(nullptr);
}

// Frees what the old stream still holds before a fresh one replaces it. The buffer's bytes are not
// touched, so records already there can still be read from the start.
void InterpEditorStreamReset() {
    ChannelServerStreamFree(g_editorStream);
    g_editorStream = ChannelServerStream{};
    g_editorStream.link = &InterpLink();
}

// Hands out a reference, so callers can both read the switch and set it. HasRecordForm in the
// request loop consults it to decide whether a word must be printed.
bool& InterpWordsAsLongs() {
    return g_wordsAsLongs;
}

// ---- Packing and unpacking -------------------------------------------------------------------------------

int InterpPackValue(Cell* cell, int index, ChannelServerStream* application, int inlineText) {
    return PackValue(cell, index, application, inlineText, kRecordText);
}

namespace {

// Answers the kind of record written. Values without a record form give kRecordEnd or the negated
// cell type, which is also stored as the type word. Outside the long text path, the position ends
// up just after the records used.
int PackValue(Cell* cell, int index, ChannelServerStream* application, int inlineText, int textType) {
    ChannelServerStream& stream = StreamOf(application);
    // Tests that the type word starts inside the buffer; the room for the value is checked
    // separately in each case, once its size is known.
    if (index < 0 || TypeAt(index) >= kChannelBufferSize)
        InterpRaiseMessage(kValueErrorGroup, kMsgPastBuffer);
    std::uint8_t* buffer = BufferOf(stream);
    if (!buffer) return kRecordEnd;
    // Finishes a one-record value: sets the type and steps past it. Cases with a value store the
    // bytes first, after their room check, and then call this.
    auto none = [&](int code) {
        TypeSet(stream, index, code);
        stream.position = index + 1;
        return code;
    };
    if (!cell) return none(kRecordEnd);
    const std::size_t at = ChannelValueOffset(index);
    switch (cell->type) {
        case kCellPair: {
            double xyz[3];
            const int kind = PointNumbers(cell, xyz);
            // A list that is no point becomes an empty record, but one with an oversized
            // coordinate is an error rather than a silent loss.
            if (kind == -1) InterpRaiseMessage(kValueErrorGroup, kMsgCoordinateTooLarge);
            if (kind == kRecordPoint2 || kind == kRecordPoint3) return WritePoint(stream, index, kind, xyz);
            return none(kRecordEnd);
        }
        case kCellSymbol:
        case kCellShortSymbol:
            if (cell == InterpTrue()) return none(kRecordTrue);
            // The quiet symbol carries a short of -1 as its value beside its own type.
            if (cell == InterpQuiet()) {
                CheckRoom(index, 2);
                Put16(buffer, at, -1);
                return none(kRecordQuiet);
            }
            return none(-static_cast<int>(cell->type));
        case kCellInteger: {
            const std::int32_t value = CellInteger(cell);
            // The smallest fitting form is chosen: 32767 goes as a short, 32768 as a long.
            // EntityPairPack widens the short again where the group code calls for a long.
            if (value >= -32768 && value <= 32767) {
                CheckRoom(index, 2);
                Put16(buffer, at, value);
                return none(kRecordShort);
            }
            CheckRoom(index, 4);
            Put32(buffer, at, value);
            return none(kRecordLong);
        }
        case kCellString: {
            const char* text = CellText(cell);
            // The length is taken up to the first zero byte, and a cell without text packs as an
            // empty string.
            return WriteString(stream, index, text ? text : "", text ? std::strlen(text) : 0, inlineText,
                               textType);
        }
        case kCellReal:
            CheckRoom(index, 8);
            PutReal(buffer, at, CellReal(cell));
            return none(kRecordReal);
        case kCellEntityName:
        case kCellSelectionSet:
            // Names and selection sets are a pair of 32-bit halves, 4 + 4 = 8 bytes, told apart by
            // the record type.
            CheckRoom(index, 8);
            Put32(buffer, at, static_cast<std::int32_t>(cell->first.integer));
            Put32(buffer, at + 4, static_cast<std::int32_t>(cell->second.integer));
            return none(cell->type == kCellEntityName ? kRecordEntityName : kRecordSelectionSet);
        case kCellByteString: {
            // The stored bytes begin with their own length, low byte first: 5 and 1 mean 5 + 256 =
            // 261 bytes of data after them.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(cell->second.text);
            const std::size_t length = bytes ? static_cast<std::size_t>(bytes[0] | (bytes[1] << 8)) : 0;
            CheckRoom(index, 2 + length);
            Put16(buffer, at, static_cast<int>(length));
            if (length) std::memcpy(buffer + at + 2, bytes + 2, length);
            // The type says text although the value begins with a 16-bit count. In an entity pair
            // the group word later replaces this type.
            TypeSet(stream, index, kRecordText);
            stream.position = index + ChannelBytesReaderRecords(length);
            return kRecordText;
        }
        case kCellWord:
            if (!g_wordsAsLongs) return none(-kCellWord);
            CheckRoom(index, 4);
            Put32(buffer, at, static_cast<std::int32_t>(cell->first.integer));
            return none(kRecordLong);
        default:
            return none(-static_cast<int>(cell->type));
    }
}

}  // namespace

// Null stands for an empty record, an unknown type, a bad index and a missing buffer alike, so a
// caller that must tell them apart has to look at the type word itself, as InterpReadValueList
// does.
Cell* InterpUnpackRecord(ChannelServerStream* application, int index) {
    ChannelServerStream& stream = StreamOf(application);
    const std::uint8_t* buffer = BufferOf(stream);
    if (!buffer || index < 0 || index >= kChannelRecordCount) return nullptr;
    const std::size_t at = ChannelValueOffset(index);
    switch (Get16(buffer, TypeAt(index))) {
        case kRecordReal:
            return CellMakeReal(GetReal(buffer, at));
        case kRecordPoint2:
            return PointListMake(2, nullptr, GetReal(buffer, at), GetReal(buffer, at + 8), 0.0);
        case kRecordPoint3:
            return PointListMake(3, nullptr, GetReal(buffer, at), GetReal(buffer, at + 8),
                                 GetReal(buffer, at + 16));
        case kRecordShort:
            return CellMakeInteger(Get16(buffer, at));
        case kRecordText: {
            const auto* text = reinterpret_cast<const char*>(buffer + at);
            // The search stops at the buffer's end; a text with no zero byte is taken up to there.
            const void* end = std::memchr(text, 0, kChannelBufferSize - at);
            return CellMakeString(text, end ? static_cast<std::size_t>(static_cast<const char*>(end) - text)
                                            : kChannelBufferSize - at);
        }
        case kRecordEntityName:
        case kRecordSelectionSet: {
            const bool set = Get16(buffer, TypeAt(index)) == kRecordSelectionSet;
            Cell* cell = CellAlloc(set ? kCellSelectionSet : kCellEntityName);
            cell->first.integer = Get32(buffer, at);
            cell->second.integer = Get32(buffer, at + 4);
            // Remembers which stream the set came from. InterpReleaseSelection passes over sets
            // with an application here and gives back to the editor those without one.
            if (set) cell->extra.pointer = application;
            return cell;
        }
        case kRecordLong: {
            const std::int32_t value = Get32(buffer, at);
            // A long beyond the integer limit becomes a real, which holds a 32-bit number exactly.
            // LongFromValue takes such reals back.
            if (value < -kLongAsIntegerMax || value > kLongAsIntegerMax) return CellMakeReal(value);
            return CellMakeInteger(value);
        }
        case kRecordQuiet:
            return InterpQuiet();
        case kRecordTrue:
            return InterpTrue();
        case kRecordLongText:
            return stream.longText ? CellMakeString(stream.longText, stream.longTextLength) : nullptr;
        default:
            return nullptr;
    }
}

// Callers must write at the index returned here, not at the position they had before, since making
// room can change where the next record goes.
int InterpReserveRecords(std::size_t bytes, ChannelServerStream* application) {
    ChannelServerStream& stream = StreamOf(application);
    const int index = ChannelServerRoom(stream, ChannelTextRecords(bytes));
    if (index < 0) InterpRaiseMessage(kListErrorGroup, kMsgContinuation);
    return index;
}

int InterpNextRecord(ChannelServerStream* application) {
    ChannelServerStream& stream = StreamOf(application);
    const int index = ChannelServerRecordNext(stream);
    // A negative index alone means the records are used up; with an error group set it means the
    // read failed, and that is raised.
    if (index < 0 && stream.errorGroup) InterpRaiseMessage(stream.errorGroup, stream.errorItem);
    return index;
}

// Collects values from record start up to an end record or the last record. With nothing to read
// the result is null, which CallByNumber treats as missing arguments.
Cell* InterpReadValueList(ChannelServerStream* application, int start) {
    ChannelServerStream& stream = StreamOf(application);
    ChannelReadGuardEnter();
    stream.position = start;
    // Holding the head keeps the growing list alive while new cells are allocated; the tail allows
    // appending without walking the list.
    ProtectFrame<2> keep;  // 0: the head, 1: the tail
    for (;;) {
        const int index = InterpNextRecord(application);
        if (index < 0) break;
        const int type = Get16(BufferOf(stream), TypeAt(index));
        if (type == kRecordEnd) break;
        Cell* item = nullptr;
        // The sign is tested first because negative types, such as those PackValue stores for
        // plain symbols, have their high bits set and would pass for group words.
        if (type > 0 && (type & kGroupWordBit)) {
            // A group-coded record: (code . value), a point as (code x y z).
            int code = type & 0x1FF;
            // Undoes EntityTypeWord: the low nine bits hold the code, and the flags restore the
            // sign or the thousand. Code 1040 travels as 40 plus the extended flag and comes back
            // as 40 + 1000. Code 1071 has a word of its own, so it is settled last.
            if ((type & kGroupWordNegative) == kGroupWordNegative) code = -code;
            if (type & kGroupWordExtended) code += 1000;
            if (type == kGroupWord1071) code = 1071;
            const std::size_t at = ChannelValueOffset(index);
            const std::uint8_t* buffer = BufferOf(stream);
            const int kind = EntityCodeKind(code);
            ProtectFrame<1> value;
            switch (kind) {
                case kRecordPoint3:
                    item = PointListMake(3, &code, GetReal(buffer, at), GetReal(buffer, at + 8),
                                         GetReal(buffer, at + 16));
                    break;
                case kRecordReal:
                    value[0] = CellMakeReal(GetReal(buffer, at));
                    break;
                case kRecordShort:
                    value[0] = CellMakeInteger(Get16(buffer, at));
                    break;
                case kRecordLong:
                    value[0] = CellMakeInteger(Get32(buffer, at));
                    break;
                case kRecordEntityName: {
                    value[0] = CellAlloc(kCellEntityName);
                    value[0]->first.integer = Get32(buffer, at);
                    value[0]->second.integer = Get32(buffer, at + 4);
                    break;
                }
                case kRecordText: {
                    const auto* text = reinterpret_cast<const char*>(buffer + at);
                    const void* end = std::memchr(text, 0, kChannelBufferSize - at);
                    // Unlike in InterpUnpackRecord, a text without an ending zero becomes an empty
                    // string here.
                    value[0] = CellMakeString(
                        text, end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : 0);
                    break;
                }
                // Codes without a fixed kind, such as 200 to 209, leave the value null, so the
                // item comes out as the list (code).
                default:
                    break;
            }
            if (!item) item = CellCons(CellMakeInteger(code), value[0]);
        } else {
            item = InterpUnpackRecord(application, index);
        }
        // The item is not yet part of the list, so it needs its own protection while CellCons
        // allocates.
        ProtectFrame<1> hold;
        hold[0] = item;
        Cell* pair = CellCons(item, nullptr);
        if (!keep[0]) {
            keep[0] = pair;
        } else {
            keep[1]->second.cell = pair;
        }
        keep[1] = pair;
    }
    ChannelReadGuardLeave();
    return keep[0];
}

// ---- Points ----------------------------------------------------------------------------------------------

int PointKind(Cell* list) {
    if (!IsPair(list)) return 0;
    int count = 0;
    for (Cell* p = list; p; p = Cdr(p)) {
        if (!IsPair(p)) return 0;  // a dotted tail
        Cell* element = Car(p);
        if (!IsNumber(element)) {
            // Any count other than 2 or 3 would do; it makes a list like (1.0 2.0 "a") end as no
            // point instead of a 2D one.
            count = 4;
            break;
        }
        // Written as a negated comparison so that a NaN, which compares false, is refused as well.
        // Integers are not tested.
        if (element->type == kCellReal && !(std::fabs(CellReal(element)) <= kPointCoordinateMax)) return -1;
        // Four numbers already rule out a point, so a long list is not walked to its end.
        if (++count >= 4) break;
    }
    if (count == 2) return kRecordPoint2;
    if (count == 3) return kRecordPoint3;
    return 0;
}

// kind is the number of coordinates, 2 or 3, not a record type. The list is built from its last
// element forward, so a code ends up in front: (10 x y z).
Cell* PointListMake(int kind, const int* code, double x, double y, double z) {
    ProtectFrame<1> list;
    if (kind >= 3) list[0] = CellCons(CellMakeReal(z), nullptr);
    list[0] = CellCons(CellMakeReal(y), list[0]);
    list[0] = CellCons(CellMakeReal(x), list[0]);
    if (code) list[0] = CellCons(CellMakeInteger(*code), list[0]);
    return list[0];
}

void PointFromList2(Cell* list, double* x, double* y) {
    const int kind = PointKind(list);
    // A 3D point is accepted too and its z ignored. An oversized coordinate gets this same
    // message.
    if (kind != kRecordPoint2 && kind != kRecordPoint3) InterpRaiseMessage(kValueErrorGroup, kMsgNotPoint2);
    *x = CellNumber(Car(list));
    *y = CellNumber(Car(Cdr(list)));
}

void PointFromList3(Cell* list, double* x, double* y, double* z) {
    if (PointKind(list) != kRecordPoint3) InterpRaiseMessage(kValueErrorGroup, kMsgNotPoint3);
    *x = CellNumber(Car(list));
    *y = CellNumber(Car(Cdr(list)));
    *z = CellNumber(Car(Cdr(Cdr(list))));
}

// Writes a long even for small values, unlike PackValue, and leaves the stream's position alone.
// Reals are cut toward zero, so 2.9 gives 2 and -2.9 gives -2; a NaN fails both range tests and is
// refused.
std::int32_t LongFromValue(Cell* cell, int index) {
    std::int32_t value = 0;
    if (cell && cell->type == kCellInteger) {
        value = CellInteger(cell);
    } else if (cell && cell->type == kCellReal && CellReal(cell) >= kLongRealMin &&
               CellReal(cell) <= kLongRealMax) {
        value = static_cast<std::int32_t>(CellReal(cell));
    } else {
        InterpRaiseMessage(kValueErrorGroup, kMsgOutsideLong);
    }
    ChannelServerStream& stream = InterpEditorStream();
    CheckRoom(index, 4);
    TypeSet(stream, index, kRecordLong);
    Put32(BufferOf(stream), ChannelValueOffset(index), value);
    return value;
}

// ---- Entity data lists -----------------------------------------------------------------------------------

int EntityTypeWord(int code) {
    // The order matters: 1071 also lies in the extended range and must get its own word before
    // that test. As examples, -2 becomes the negative flags with 2, and 1005 the extended flags
    // with 5.
    if (code < 0) return kGroupWordNegative | (-code & 0x1FF);
    if (code == 1071) return kGroupWord1071;
    if (code >= 1000 && code <= 1099) return kGroupWordExtended | kGroupWordBit | (code - 1000);
    return kGroupWordBit | (code & 0x1FF);
}

int EntityCodeKind(int code) {
    // Must come before the reduction: 1071 mod 512 is 47, and the code would otherwise take the
    // kind of 47.
    if (code == 1071) return kRecordLong;
    if (code < 0) return code == -3 || code == -4 ? 0 : kRecordEntityName;
    // The class by (code mod 512) / 10, as the channel's value shapes give it, except that 200 to 209 take
    // whatever the value packs as and 310 to 319 are texts.
    const int reduced = code % 512;
    if (reduced / 10 == 20) return 0;
    switch (GroupCodeShape(reduced)) {
        case kShapeText:
        case kShapeChunk:
            return kRecordText;
        case kShapePoint:
            return kRecordPoint3;
        case kShapeReal:
            return kRecordReal;
        case kShapeShort:
            return kRecordShort;
        case kShapeLong:
            return kRecordLong;
        case kShapeName:
            return kRecordEntityName;
        default:
            return 0;
    }
}

// Packs one pair and then stamps the group word over the plain type. It answers 0 when the value
// does not suit the code, which can happen after the record was written, so the caller should give
// up the list then.
int EntityPairPack(int typeWord, Cell* pair, ChannelServerStream* application, int flag) {
    ChannelServerStream& stream = StreamOf(application);
    int code = typeWord & 0x1FF;
    if ((typeWord & kGroupWordNegative) == kGroupWordNegative) code = -code;
    if (typeWord & kGroupWordExtended) code += 1000;
    if (typeWord == kGroupWord1071) code = 1071;
    const int expected = EntityCodeKind(code);
    // (code . value), or (code x y [z]) for a point.
    Cell* value = Cdr(pair);
    // 24 bytes cover the largest value that is no text or byte string, a 3D point of three reals.
    std::size_t bytes = 24;
    if (value && value->type == kCellString && CellText(value)) bytes = std::strlen(CellText(value));
    if (value && value->type == kCellByteString && value->second.text) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(value->second.text);
        bytes = static_cast<std::size_t>(b[0] | (b[1] << 8)) + 2;
    }
    const int index = InterpReserveRecords(bytes, application);
    ProtectFrame<1> converted;
    converted[0] = value;
    // These codes take a selection set and nothing else, whatever kind their number would suggest.
    if (code >= kEntityCodeSetFirst && code <= kEntityCodeSetLast) {
        if (!value || value->type != kCellSelectionSet) return 0;
    } else if (expected == kRecordReal && value && value->type == kCellInteger) {
        converted[0] = CellMakeReal(CellInteger(value));
    } else if ((expected == kRecordShort || expected == kRecordLong) && value && value->type == kCellReal) {
        // A real where a whole number is expected is cut (a short's or a long's range, else refused).
        const double limit = expected == kRecordShort ? 32768.0 : 2147483648.0;
        const double r = CellReal(value);
        // The bounds allow for the cut: for a short, -32768.9 becomes -32768 and 32767.9 becomes
        // 32767, while 32768.0 is refused. A NaN is refused too. The test must precede the cast,
        // which is undefined for a real out of range.
        if (!(r > -limit - 1.0 && r < limit)) return 0;
        converted[0] = CellMakeInteger(static_cast<std::int32_t>(r));
    }
    int packed = PackValue(converted[0], index, application, flag, typeWord);
    std::uint8_t* buffer = BufferOf(stream);
    // PackValue stores a small number as a short, for example 7 in two bytes; a long code needs
    // all four, so it is read back and stored again with its sign extended.
    if (expected == kRecordLong && packed == kRecordShort) {
        // Widened to the long the code carries.
        Put32(buffer, ChannelValueOffset(index), Get16(buffer, ChannelValueOffset(index)));
        packed = kRecordLong;
    }
    // Also refuses an integer too big for a short code: 40000 packs as a long and does not match.
    if (!KindMatches(expected, packed)) return 0;
    if (packed == kRecordLongTextHeader) return 1;  // the type word went as the long text's own type
    // A full 3D point gets an extra flag in its word, which sets it apart from a 2D point under
    // the same code.
    Put16(buffer, TypeAt(index), packed == kRecordPoint3 ? typeWord | kGroupWordPoint3D : typeWord);
    return 1;
}

// Failures depend on the receiver: an application gets 0 back, while for the editor an error
// naming the list is raised.
int EntityListPack(const char* name, Cell* list, int start, ChannelServerStream* application, int flag) {
    ChannelServerStream& stream = StreamOf(application);
    stream.position = start;
    // Set once the -3 pair was met. From then on the code range is not checked for later pairs,
    // and another -3 is treated as an ordinary pair.
    bool extended = false;
    for (Cell* p = list; p; p = Cdr(p)) {
        Cell* pair = Car(p);
        if (!IsPair(pair) || !Car(pair) || Car(pair)->type != kCellInteger) {
            if (application) return 0;
            InterpRaiseMessageWith(kListErrorGroup, kMsgEntityCode, name);
        }
        const int code = CellInteger(Car(pair));
        if (!extended && (code < kEntityCodeMin || code > kEntityCodeMax)) {
            if (application) return 0;
            InterpRaiseMessageWith(kListErrorGroup, kMsgEntityCode, name);
        }
        if (!extended && code == -3) {
            // The extended data: its marker, then every following item of the pair's value.
            const int index = InterpReserveRecords(0, application);
            Put16(BufferOf(stream), TypeAt(index), kGroupWordExtendedData);
            stream.position = index + 1;
            extended = true;
            // For (-3 ("APP" (1000 . "x"))) the records are the marker, then "APP" under code
            // 1001, then "x" under 1000.
            for (Cell* app = Cdr(pair); app; app = Cdr(app)) {
                Cell* group = Car(app);
                // Each application's group: (name (code . value) ...): the name as code 1001.
                for (Cell* item = group; item; item = Cdr(item)) {
                    Cell* element = Car(item);
                    // Bare strings are recognised anywhere in the group, not just at its head, and
                    // each is sent as a 1001 pair.
                    if (element && element->type == kCellString) {
                        ProtectFrame<1> named;
                        named[0] = CellCons(CellMakeInteger(1001), element);
                        if (!EntityPairPack(EntityTypeWord(1001), named[0], application, flag)) {
                            if (application) return 0;
                            InterpRaiseMessage(kListErrorGroup, kMsgExtendedData);
                        }
                        continue;
                    }
                    if (!IsPair(element) || !Car(element) || Car(element)->type != kCellInteger ||
                        !EntityPairPack(EntityTypeWord(CellInteger(Car(element))), element, application,
                                        flag)) {
                        if (application) return 0;
                        InterpRaiseMessage(kListErrorGroup, kMsgExtendedData);
                    }
                }
            }
            continue;
        }
        if (!EntityPairPack(EntityTypeWord(code), pair, application, flag)) {
            if (application) return 0;
            InterpRaiseMessageWith(kListErrorGroup, kMsgEntityPair, name);
        }
    }
    // The editor's list is closed with an end record; an application's stream is left open after
    // its last pair.
    if (!application) {
        const int index = InterpReserveRecords(0, nullptr);
        Put16(BufferOf(stream), TypeAt(index), kRecordEnd);
        stream.position = index + 1;
    }
    return 1;
}

// ---- Selection sets --------------------------------------------------------------------------------------

void InterpReleaseSelection(Cell* cell) {
    // Nothing is sent for sets that came through an application's stream.
    if (!cell || cell->type != kCellSelectionSet || cell->extra.pointer) return;
    ChannelServerStream& stream = InterpEditorStream();
    std::uint8_t* buffer = BufferOf(stream);
    if (!buffer) return;
    // The release may happen while other records are being prepared, and its request overwrites
    // exactly these bytes before the exchange. They and the position are put back afterwards.
    constexpr std::size_t kSaved = 2 + kChannelRecordSize;  // the op word and record 0
    std::uint8_t saved[kSaved];
    std::memcpy(saved, buffer, kSaved);
    const int position = stream.position;
    Put16(buffer, TypeAt(0), kRecordSelectionSet);
    Put32(buffer, ChannelValueOffset(0), static_cast<std::int32_t>(cell->first.integer));
    Put32(buffer, ChannelValueOffset(0) + 4, static_cast<std::int32_t>(cell->second.integer));
    // Once the link has ended, InterpEval returns at once without an exchange. Its answer is not
    // used here.
    InterpEval(kOpReleaseSelection);
    std::memcpy(buffer, saved, kSaved);
    stream.position = position;
}

}  // namespace drafter::interp
