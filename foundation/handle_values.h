// Small value types and plain-C containers of the object database and the drawing-file code:
//  - Handle64, a 64-bit object handle held as two 32-bit words, and the same handle in byte form
//    (8 bytes, most significant first), each with its text conversions;
//  - IdPair, a pair of object ids with two flag bits;
//  - singly linked lists of plain nodes, and name-keyed lists kept in sorted order;
//  - ByteBuffer, a growable byte block with read and write cursors in a 16-byte header.
//
// 64-bit: a name-keyed node holds the next pointer and the name pointer, 16 bytes, so that is the least
// node size (the "0 means the least size" rule gives 16 where 4-byte pointers gave 8). A plain node holds
// at least its next pointer. ByteBuffer keeps its four 32-bit header fields; offsets are 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

// ---- Handle64 --------------------------------------------------------------------------------------

// The value is high x 2^32 + low.
struct Handle64 {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};

// Room for the longest hexadecimal text of a handle (16 digits) and its NUL.
constexpr std::size_t kHandleHexSize = 17;

// Hexadecimal digits of the value without leading zeros (upper-case, "0" for zero), NUL-terminated, into
// buffer (at least kHandleHexSize bytes). Returns buffer.
char* Handle64ToHex(const Handle64& handle, char* buffer);
// a + b, wrapping modulo 2^64.
Handle64 Handle64Add(const Handle64& a, const Handle64& b);
// 1 when a <= b (unsigned), else 0.
int Handle64LessOrEqual(const Handle64& a, const Handle64& b);
// The byte form, most significant byte first.
void Handle64ToBytes(const Handle64& handle, std::uint8_t* out);
// The byte form without its leading zero bytes: sets *count to 8 less the number of leading zero bytes
// (0 for the value 0, when nothing is copied), copies that many bytes to out and returns the count.
int Handle64ToMinimalBytes(const Handle64& handle, int* count, std::uint8_t* out);

// ---- Handles in byte form (8 bytes, byte 0 holds bits 63..56) --------------------------------------

constexpr std::size_t kHandleBytesSize = 8;

void HandleBytesCopy(std::uint8_t* dst, const std::uint8_t* src);
void HandleBytesClear(std::uint8_t* bytes);
int HandleBytesIsZero(const std::uint8_t* bytes);
// Adds 1, carrying from byte 7 towards byte 0; the largest value wraps to 0.
void HandleBytesIncrement(std::uint8_t* bytes);
// 1 when a > b, -1 when a < b, 0 when equal (unsigned, byte 0 first).
int HandleBytesCompare(const std::uint8_t* a, const std::uint8_t* b);
// Upper-case hexadecimal text without leading zero bytes (byte 7 is always printed; the first printed byte
// gives one digit when below 16), NUL-terminated, into out (at least kHandleHexSize bytes). Returns the
// address of the NUL.
char* HandleBytesToHex(const std::uint8_t* bytes, char* out);
// Reads up to 16 hexadecimal digits (either case) after leading blanks, right-aligned into out. Returns 1,
// or 0: for a null text or more than 16 characters (out untouched), or for a character that is not a
// digit (out then holds the digits read so far).
int HandleBytesFromHex(const char* text, std::uint8_t* out);

// ---- IdPair ----------------------------------------------------------------------------------------

constexpr std::uint32_t kIdPairFirstFlag = 0x1;
constexpr std::uint32_t kIdPairSecondFlag = 0x2;

struct IdPair {
    ObjectId key = kNullObjectId;
    ObjectId value = kNullObjectId;
    std::uint32_t flags = 0;  // bit 0 first flag, bit 1 second flag, other bits kept as they are

    IdPair() = default;
    // Sets both ids and bits 0 and 1 from the low bits of the flags.
    IdPair(ObjectId key, ObjectId value, int firstFlag, int secondFlag);
    // Both ids null, bits 0 and 1 cleared.
    void Clear();
};

// ---- Plain lists -----------------------------------------------------------------------------------

// A node starts with its next pointer; the node's own data follows. A list is a pointer to its first node.
struct PlainListNode {
    PlainListNode* next;
};

// A new zeroed node of size bytes (at least a PlainListNode) linked after `after`, or at the head when after is
// null. Memory failure ends in OutOfMemory.
PlainListNode* ListNodeInsert(PlainListNode** listHead, PlainListNode* after, std::size_t size);
PlainListNode* ListInsertNew(PlainListNode** listHead, std::size_t size);
// Unlinks node when it is in the list (nothing is freed). Returns 1 when found, else 0; *neighbour (when
// given) receives the node before it, null when it was first or not found.
int ListUnlink(PlainListNode** listHead, PlainListNode* node, PlainListNode** neighbour);
// Unlinks node (the head when null) and frees it with MemFree. Returns the node that followed it; null for
// a null or empty list, or when the node is not in the list (it is then left alone).
PlainListNode* ListRemoveNode(PlainListNode** listHead, PlainListNode* node);
PlainListNode* ListRemoveHead(PlainListNode** listHead);

// ---- Name-keyed lists ------------------------------------------------------------------------------

// Node of a name-keyed list; name is a heap copy owned by the node (null when it could not be made).
struct NamedListNode {
    NamedListNode* next;
    char* name;
};
// The least node size, used when a size of 0 (or anything smaller) is asked for.
constexpr std::size_t kNamedListMinNodeSize = sizeof(NamedListNode);

// The node with this name, or a new one (of size bytes) inserted in order: the walk stops at the first node
// that name sorts before (after, when descending is nonzero), comparing bytes unsigned. Null for a null name.
NamedListNode* NamedListFindOrInsert(NamedListNode** listHead, const char* name, int descending,
                                     std::size_t size);
// A new node of size bytes after `after` (at the head when null) holding a heap copy of name.
NamedListNode* NamedListInsertAfter(NamedListNode** listHead, NamedListNode* after, const char* name,
                                    std::size_t size);
// The first node with an equal name, or null.
NamedListNode* NamedListFind(NamedListNode* first, const char* name);
// With a name, removes the first node of that name (name and node freed); with null, frees every node and
// name and empties the list. Returns the number of nodes removed.
int NamedListRemove(NamedListNode** list, const char* name);
// Frees the node's name and then the node (the head when node is null). Returns the node that followed it,
// or null; a node that is not in the list is left alone.
NamedListNode* NamedListRemoveNode(NamedListNode** listHead, NamedListNode* node);

// ---- ByteBuffer ------------------------------------------------------------------------------------

// One heap block: this header, then the data. Offsets count from the start of the block. The owner holds
// the pointer to the block; appending may replace the block.
struct ByteBuffer {
    std::uint32_t readOffset;
    std::uint32_t writeOffset;
    std::uint32_t totalSize;
    std::uint32_t growthStep;
};
constexpr std::uint32_t kByteBufferHeaderSize = 16;
static_assert(sizeof(ByteBuffer) == kByteBufferHeaderSize);

// Frees a previous block and allocates n + 16 zeroed bytes: empty, total size n + 16, growth step step.
// Returns step. Memory failure ends in OutOfMemory.
std::uint32_t ByteBufferAlloc(ByteBuffer** handle, std::uint32_t n, std::uint32_t step);
void ByteBufferRewind(ByteBuffer* buffer);
std::uint32_t ByteBufferReadOffset(const ByteBuffer* buffer);
void ByteBufferSetReadOffset(ByteBuffer* buffer, std::uint32_t offset);
// Copies len bytes at the read offset and advances it: 0; or 1 when fewer than len bytes lie between the
// read and write offsets (nothing read).
int ByteBufferRead(ByteBuffer* buffer, void* dst, std::uint32_t len);
// Copies len bytes at the write offset, growing the block by whole growth steps as needed (a new block
// when *handle is null). Returns 0, or 1 when the size would not fit a 32-bit offset (nothing appended).
// Memory failure ends in OutOfMemory.
int ByteBufferAppend(ByteBuffer** handle, const void* src, std::uint32_t len);
// Moves the write offset back by len and copies those bytes to dst: 0; or 1 when that would go below the
// header (nothing taken).
int ByteBufferTakeLast(ByteBuffer* buffer, void* dst, std::uint32_t len);

}  // namespace drafter
