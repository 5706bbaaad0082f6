// Typed values on the request channel and typed-value lists in memory.
//
// Programs and the editor exchange values as typed values: a type word and a 24-byte value. In the
// channel buffer (input/request_channel.h) a value is a 26-byte record; in memory it is a TypedValueNode
// (database/core/typed_value.h) chained in a list that owns its texts and byte blocks (pool blocks) and is
// freed with TypedValueListFree.
//
// Record type words:
//   plain kinds   0 end, 1 real, 2 2-D point, 3 short, 5 text, 6 and 7 name, 9 3-D point, 10 long,
//                 13 continuation, 14 16 17 18 19 21 markers (a short), 25 long-text header,
//                 26 long text assembled (in-process only)
//   group-coded   bit 0x1000 set: the group code is the low 9 bits, + 1000 with bit 0x4000, negative with
//                 bit 0x800 (0x1803 is -3, 0x1804 is -4)
// Node codes: group codes as they are; a plain kind t as t + 5000 (t - 5000 when negative).
//
// Value shapes of group codes, by (code, less 1000 from 1000 up) / 10: 0, 10, 30 text; 31 and the code
// 1004 byte chunk; 1, 21 3-D point; 2 to 5, 14 real; 9 long; 6 to 8, 17, 27, 28 short (1071 long); 20,
// 32 to 36 name; any other code is not representable and its record is dropped. Negative codes are names,
// except -3 (no value) and -4 (text). This table is the channel's own: it differs from the group-code
// filer's value kinds (1005 is a text here, handle bytes there), so filer lists are never freed here.
//
// Value layouts: a real is a double, a point three doubles (x, y, z), a short 16 bits, a long 32 bits, a
// name two 32-bit words (the object id or a set token, then its seal); a text is NUL-terminated, inline in
// the buffer and running on over the following records, a pool-block copy in a node; a chunk is a 16-bit
// count then the bytes (a pool block of at least 1 byte in a node).
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/typed_value.h"
#include "input/request_channel.h"

namespace drafter {

// ---- Codes -------------------------------------------------------------------------------------------

// Plain value kinds.
constexpr int kTypedEnd = 0;
constexpr int kTypedReal = 1;
constexpr int kTypedPoint2 = 2;
constexpr int kTypedShort = 3;
constexpr int kTypedText = 5;
constexpr int kTypedName = 6;
constexpr int kTypedSelectionSet = 7;
constexpr int kTypedPoint3 = 9;
constexpr int kTypedLong = 10;

// Node code of a plain kind: kind + 5000 (kind - 5000 when negative).
constexpr int kTypedNodeCodeBase = 5000;
constexpr int TypedNodeCode(int kind) {
    return kind >= 0 ? kind + kTypedNodeCodeBase : kind - kTypedNodeCodeBase;
}

// Bits of a group-coded type word.
constexpr int kChannelGroupBit = 0x1000;
constexpr int kChannelGroupExtendedBit = 0x4000;
constexpr int kChannelGroupNegativeBit = 0x800;
constexpr int kChannelGroupCodeMask = 0x1FF;

// The z a 2-D point read from the channel gets.
constexpr double kChannelFixedZ = 0.0;

// Value shapes.
enum TypedShape : int {
    kShapeNoValue = 0,  // no value (the end, -3)
    kShapeReal,
    kShapePoint,  // three doubles (a 2-D point keeps x and y)
    kShapeShort,
    kShapeLong,
    kShapeName,
    kShapeText,
    kShapeChunk,
    kShapeDropped,  // not representable
};

// True for a type word that carries a group code.
constexpr bool ChannelTypeIsGroup(int type) {
    return type > 0 && (type & kChannelGroupBit) != 0;
}
// The group code of a group-coded type word.
int ChannelGroupCode(int type);
// The shape of a group code.
TypedShape GroupCodeShape(int code);
// The shape of a node code (group codes by the table above; 5000 and up by their plain kind).
TypedShape TypedNodeShape(int code);

// ---- Nodes and lists ---------------------------------------------------------------------------------

// Allocates one node with code, a zero value and no successor; null (after printing the module's
// out-of-memory text) when memory is short.
TypedValueNode* TypedValueNodeAlloc(int code);
// Frees the node block alone (nothing it owns). Null is ignored.
void TypedValueNodeFree(TypedValueNode* node);
// Frees every node of the list with the texts and blocks it owns; returns 100.
int TypedValueListFree(TypedValueNode* list);

// ---- Channel records and lists -----------------------------------------------------------------------

constexpr int kChannelListDone = 100;

// Reads the buffer's record list from record 0 into a new list stored in *holder: 100, or -1 (holder
// null, everything read freed) for a record it cannot take: an unknown type, a damaged record, a record
// past the buffer, a failed allocation.
int ChannelReadValueList(RequestChannel& channel, TypedValueNode** holder);

// Reads a run of group-coded records into a list: when nameNode is given the list begins with a -1 node
// holding its name; unless continuing, the cursor is first set to first. The run ends at a record of type
// 0 or without the group bit, and the cursor is left on that record. A record whose code is not
// representable is dropped. *status (when given) is 100, or -1 after a failure (the partial list freed,
// null returned).
TypedValueNode* ChannelReadGroupList(RequestChannel& channel, const TypedValueNode* nameNode, int continuing,
                                     int first, int* status = nullptr);

// Converts record index into a node-coded value without copying: a text or chunk points into the buffer
// (a long text at the channel's assembled text). Answers the record's type word; a kind it does not know
// (or a dropped group code) gives code 5000 and 0; a damaged record or an index outside the buffer -1.
int ChannelRecordToValue(const RequestChannel& channel, int index, TypedValue* out);

// The decoding step behind the readers: as ChannelRecordToValue, and *records receives the number of
// records the value occupies (1 for every value but texts and chunks).
int ChannelRecordDecode(const RequestChannel& channel, int index, TypedValue* out, int* records);

// Writes node as the record at the cursor (a null node writes the end record) and advances the cursor
// past it; when the value does not fit after the records standing, the buffer goes out first
// (ChannelSendFull). Answers the type written, or -1 when the buffer had to go out and could not.
int ChannelPutValue(RequestChannel& channel, const TypedValueNode* node);

// A long-text header at record 0 (the cursor must be 0): the text's length, kind (a plain kind, or the
// code word of a group-coded text) and first piece; the cursor becomes 1 and the text goes out in pieces
// when the buffer is sent, so text must live until then.
void ChannelLongTextHeader(RequestChannel& channel, const char* text, int kind);

// ChannelPutValue of one plain value: a real, a short, a point (type 2 or 9) and a text. A long text
// (type 25) goes out in pieces at once (ChannelEnsureRoom), so text need not outlive the call; -1 when
// that failed.
int ChannelPutReal(RequestChannel& channel, double value);
int ChannelPutShort(RequestChannel& channel, int value);
int ChannelPutPoint(RequestChannel& channel, int type, double x, double y, double z);
int ChannelPutText(RequestChannel& channel, const char* text);

}  // namespace drafter
