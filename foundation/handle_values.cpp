// Handle values, IdPair, plain and name-keyed lists, and byte buffers.
#include "foundation/handle_values.h"

#include <cstring>

#include "foundation/char_class.h"
#include "foundation/memory.h"

namespace drafter {

namespace {

// The digit table of both hexadecimal forms.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Byte-wise comparison of two names as unsigned bytes; a missing name counts as empty.
int NameCompare(const char* a, const char* b) {
    // Replacing null with "" lets the loop below run without a null test, so a null name and an
    // empty one compare equal.
    const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    // Only x is tested for the end: if y ends first, its NUL differs from the nonzero *x and stops
    // the loop as well.
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    // The sign gives the order, and a prefix sorts first: "AB" against "ABC" gives 0 - 67 = -67.
    // Unsigned bytes put values above 127 after ASCII.
    return static_cast<int>(*x) - static_cast<int>(*y);
}

// A heap copy of name, or null when there is no name or no memory for it.
char* NameCopy(const char* name) {
    if (!name) return nullptr;
    std::size_t length = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(MemAlloc(length));
    if (copy) std::memcpy(copy, name, length);
    return copy;
}

// Header and data share one block and offsets count from its start, so a stored offset is added to
// this pointer as it is, without skipping the header.
std::uint8_t* ByteBufferBytes(ByteBuffer* buffer) {
    return reinterpret_cast<std::uint8_t*>(buffer);
}

}  // namespace

// ---- Handle64 --------------------------------------------------------------------------------------

char* Handle64ToHex(const Handle64& handle, char* buffer) {
    // Both words are joined so that one loop can peel off four bits at a time. 64 bits give at
    // most 16 digits, which is the size of the array below.
    std::uint64_t value = (static_cast<std::uint64_t>(handle.high) << 32) | handle.low;
    char digits[16];
    int count = 0;
    // Digits come out lowest first and are reversed afterwards: 0x1A3 yields '3', 'A', '1' and is
    // written as "1A3". Testing at the end of the loop makes zero produce one digit.
    do {
        digits[count++] = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = 0; i < count; ++i) buffer[i] = digits[count - 1 - i];
    buffer[count] = '\0';
    return buffer;
}

Handle64 Handle64Add(const Handle64& a, const Handle64& b) {
    // Four 16-bit limbs from the least significant up, each carry going into the next; the last is dropped.
    std::uint32_t limbsA[4] = {a.low & 0xFFFF, a.low >> 16, a.high & 0xFFFF, a.high >> 16};
    std::uint32_t limbsB[4] = {b.low & 0xFFFF, b.low >> 16, b.high & 0xFFFF, b.high >> 16};
    std::uint32_t sum[4];
    std::uint32_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        // The largest sum is 0xFFFF + 0xFFFF + 1 = 0x1FFFF, so it fits 32 bits and the carry is 0
        // or 1. Adding 1 to low = 0xFFFFFFFF carries through limbs 0 and 1 and leaves low = 0,
        // high = 1.
        std::uint32_t limb = limbsA[i] + limbsB[i] + carry;
        sum[i] = limb & 0xFFFF;
        carry = limb >> 16;
    }
    Handle64 result;
    result.low = sum[0] | (sum[1] << 16);
    result.high = sum[2] | (sum[3] << 16);
    return result;
}

int Handle64LessOrEqual(const Handle64& a, const Handle64& b) {
    // The low words count only when the high words are equal: high 1, low 0 is greater than high
    // 0, low 0xFFFFFFFF.
    if (a.high != b.high) return a.high < b.high ? 1 : 0;
    return a.low <= b.low ? 1 : 0;
}

void Handle64ToBytes(const Handle64& handle, std::uint8_t* out) {
    for (int i = 0; i < 4; ++i) {
        // The shifts run 24, 16, 8, 0, so high = 0x01020304 fills out[0..3] with 01 02 03 04. The
        // result does not depend on the machine's byte order.
        out[i] = static_cast<std::uint8_t>(handle.high >> (24 - 8 * i));
        out[4 + i] = static_cast<std::uint8_t>(handle.low >> (24 - 8 * i));
    }
}

int Handle64ToMinimalBytes(const Handle64& handle, int* count, std::uint8_t* out) {
    // The full form goes to a local array first, so out needs room only for the bytes that remain.
    // The value 0x1234 has six leading zero bytes, so n is 2 and out receives 12 34.
    std::uint8_t bytes[kHandleBytesSize];
    Handle64ToBytes(handle, bytes);
    int leading = 0;
    while (leading < 8 && bytes[leading] == 0) ++leading;
    int n = 8 - leading;
    if (n > 0) std::memcpy(out, bytes + leading, static_cast<std::size_t>(n));
    if (count) *count = n;
    return n;
}

// ---- Handles in byte form --------------------------------------------------------------------------

void HandleBytesCopy(std::uint8_t* dst, const std::uint8_t* src) {
    // memmove allows the two handles to overlap.
    std::memmove(dst, src, kHandleBytesSize);
}

void HandleBytesClear(std::uint8_t* bytes) {
    std::memset(bytes, 0, kHandleBytesSize);
}

int HandleBytesIsZero(const std::uint8_t* bytes) {
    for (std::size_t i = 0; i < kHandleBytesSize; ++i) {
        if (bytes[i] != 0) return 0;
    }
    return 1;
}

void HandleBytesIncrement(std::uint8_t* bytes) {
    for (int i = 7; i >= 0; --i) {
        // A byte that is nonzero after the increment did not wrap, so the carry ends there. For a
        // handle ending in 01 FF, byte 7 becomes 00, byte 6 becomes 02 and the loop returns.
        if (++bytes[i] != 0) return;
    }
}

int HandleBytesCompare(const std::uint8_t* a, const std::uint8_t* b) {
    for (std::size_t i = 0; i < kHandleBytesSize; ++i) {
        // With the most significant byte first, the first difference decides, which gives the
        // numeric order of the handles.
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

char* HandleBytesToHex(const std::uint8_t* bytes, char* out) {
    // The search stops at byte 7 even if that is zero too, so a zero handle still prints "0".
    std::size_t first = 0;
    while (first < 7 && bytes[first] == 0) ++first;
    char* p = out;
    for (std::size_t i = first; i < kHandleBytesSize; ++i) {
        // Only the first printed byte may drop its high digit; later ones need both to keep their
        // place value. Bytes ending in 0A 05 print as "A05", not "A5".
        if (i != first || bytes[i] >= 16) *p++ = kHexDigits[bytes[i] >> 4];
        *p++ = kHexDigits[bytes[i] & 0xF];
    }
    *p = '\0';
    // This is the end of the text, not its start as in Handle64ToHex, so a caller can go on
    // writing from here.
    return p;
}

int HandleBytesFromHex(const char* text, std::uint8_t* out) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    // Everything after the leading blanks counts as digits, so a trailing blank makes the
    // conversion fail. An empty text passes and gives the zero handle.
    std::size_t length = std::strlen(text);
    // The limit also keeps the index below in range: 16 digits give a highest position of 15,
    // which lands in out[0].
    if (length > 2 * kHandleBytesSize) return 0;
    HandleBytesClear(out);
    for (std::size_t k = 0; k < length; ++k) {
        // The cast keeps characters above 127 from reaching CharToUpper as negative values.
        int c = CharToUpper(static_cast<unsigned char>(text[k]));
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return 0;
        }
        // The last digit lands in the low half of byte 7.
        std::size_t position = length - 1 - k;
        // Two digits share a byte, counted from the right. For "1A3", '1' has position 2 and goes
        // to the low half of byte 6, while 'A' and '3' form byte 7, giving 01 A3.
        std::uint8_t& byte = out[7 - position / 2];
        byte = static_cast<std::uint8_t>(byte | (position % 2 ? digit << 4 : digit));
    }
    return 1;
}

// ---- IdPair ----------------------------------------------------------------------------------------

IdPair::IdPair(ObjectId key, ObjectId value, int firstFlag, int secondFlag)
    : key(key),
      value(value),
      flags((static_cast<std::uint32_t>(firstFlag) & 1) |
            ((static_cast<std::uint32_t>(secondFlag) & 1) << 1)) {}

void IdPair::Clear() {
    key = kNullObjectId;
    value = kNullObjectId;
    // The mask removes just these two bits; any others in flags survive a Clear.
    flags &= ~(kIdPairFirstFlag | kIdPairSecondFlag);
}

// ---- Plain lists -----------------------------------------------------------------------------------

namespace {

// Links a new zeroed node of size bytes after `after`, or at the head.
template <typename Node>
Node* NodeInsert(Node** listHead, Node* after, std::size_t size) {
    if (!listHead) return nullptr;
    // A smaller size, 0 included, is raised to the node type's own size, so the link fields fit.
    if (size < sizeof(Node)) size = sizeof(Node);
    auto* node = static_cast<Node*>(MemAllocZeroed(size));
    // Nothing checks that after belongs to this list. In this branch the head pointer stays as it
    // is.
    if (after) {
        node->next = after->next;
        after->next = node;
    } else {
        node->next = *listHead;
        *listHead = node;
    }
    return node;
}

// Unlinks node when it is in the list; *previous receives the node before it.
template <typename Node>
bool NodeUnlink(Node** listHead, Node* node, Node** previous) {
    *previous = nullptr;
    if (!listHead || !node) return false;
    Node* before = nullptr;
    // The walk compares addresses and reads node's fields only after a match, so a pointer from
    // outside the list is not followed.
    for (Node* walk = *listHead; walk; before = walk, walk = walk->next) {
        if (walk != node) continue;
        if (before) {
            before->next = node->next;
        } else {
            *listHead = node->next;
        }
        *previous = before;
        // node->next is left as it was, which lets the remove functions read the following node
        // after unlinking.
        return true;
    }
    return false;
}

}  // namespace

PlainListNode* ListNodeInsert(PlainListNode** listHead, PlainListNode* after, std::size_t size) {
    return NodeInsert(listHead, after, size);
}

PlainListNode* ListInsertNew(PlainListNode** listHead, std::size_t size) {
    return NodeInsert<PlainListNode>(listHead, nullptr, size);
}

int ListUnlink(PlainListNode** listHead, PlainListNode* node, PlainListNode** neighbour) {
    // A local receives the previous node because NodeUnlink always writes through that pointer,
    // while neighbour may be null.
    PlainListNode* previous;
    bool found = NodeUnlink(listHead, node, &previous);
    if (neighbour) *neighbour = previous;
    return found ? 1 : 0;
}

PlainListNode* ListRemoveNode(PlainListNode** listHead, PlainListNode* node) {
    if (!listHead || !*listHead) return nullptr;
    if (!node) node = *listHead;
    PlainListNode* previous;
    if (!NodeUnlink(listHead, node, &previous)) return nullptr;
    // The successor must be read before the node is freed.
    PlainListNode* next = node->next;
    MemFree(node);
    return next;
}

PlainListNode* ListRemoveHead(PlainListNode** listHead) {
    return ListRemoveNode(listHead, nullptr);
}

// ---- Name-keyed lists ------------------------------------------------------------------------------

NamedListNode* NamedListFindOrInsert(NamedListNode** listHead, const char* name, int descending,
                                     std::size_t size) {
    if (!listHead || !name) return nullptr;
    NamedListNode* previous = nullptr;
    for (NamedListNode* walk = *listHead; walk; previous = walk, walk = walk->next) {
        // In an ascending list of "A" and "C", "B" sorts after "A", then before "C", so the walk
        // stops with previous at "A" and the new node goes between them. If it stops at the first
        // node, previous is null and the new node becomes the head. Use the same direction for
        // every call on a list, or an existing name may be missed and entered twice.
        int order = NameCompare(name, walk->name);
        // An existing node is returned unchanged, and size is not applied to it.
        if (order == 0) return walk;
        if (descending ? order > 0 : order < 0) break;
    }
    return NamedListInsertAfter(listHead, previous, name, size);
}

NamedListNode* NamedListInsertAfter(NamedListNode** listHead, NamedListNode* after, const char* name,
                                    std::size_t size) {
    // The position is taken as given. A caller that passes its own after must keep the list's sort
    // order itself.
    NamedListNode* node = NodeInsert(listHead, after, size);
    // If the name cannot be copied, the node stays in the list with a null name.
    if (node) node->name = NameCopy(name);
    return node;
}

NamedListNode* NamedListFind(NamedListNode* first, const char* name) {
    if (!name) return nullptr;
    for (NamedListNode* walk = first; walk; walk = walk->next) {
        // Nodes without a name are skipped, so "" does not match them here, although
        // NamedListFindOrInsert treats them as empty. The walk does not stop early, so it works
        // for either sort direction.
        if (walk->name && NameCompare(name, walk->name) == 0) return walk;
    }
    return nullptr;
}

int NamedListRemove(NamedListNode** list, const char* name) {
    if (!list) return 0;
    if (name) {
        NamedListNode* node = NamedListFind(*list, name);
        if (!node) return 0;
        NamedListRemoveNode(list, node);
        return 1;
    }
    int removed = 0;
    // Each pass removes the head, and unlinking moves *list on until it is null.
    while (*list) {
        NamedListRemoveNode(list, nullptr);
        ++removed;
    }
    return removed;
}

NamedListNode* NamedListRemoveNode(NamedListNode** listHead, NamedListNode* node) {
    if (!listHead || !*listHead) return nullptr;
    if (!node) node = *listHead;
    // Only a node of this list gives up its name.
    NamedListNode* previous;
    if (!NodeUnlink(listHead, node, &previous)) return nullptr;
    NamedListNode* next = node->next;
    // The name is freed first, because the node holds the pointer to it.
    MemFreeAndNull(&node->name);
    MemFree(node);
    return next;
}

// ---- ByteBuffer ------------------------------------------------------------------------------------

std::uint32_t ByteBufferAlloc(ByteBuffer** handle, std::uint32_t n, std::uint32_t step) {
    if (!handle) return step;
    // The old block goes first, so its contents are lost and *handle is null until the new block
    // is ready.
    MemFreeAndNull(handle);
    // Without this test, n + 16 could wrap in 32 bits and yield a block smaller than its header.
    if (n > UINT32_MAX - kByteBufferHeaderSize)
        OutOfMemory(static_cast<std::size_t>(n) + kByteBufferHeaderSize);
    std::uint32_t total = n + kByteBufferHeaderSize;
    auto* buffer = static_cast<ByteBuffer*>(MemAllocZeroed(total));
    // Both cursors start just past the header; equal offsets mean there is nothing to read.
    buffer->readOffset = kByteBufferHeaderSize;
    buffer->writeOffset = kByteBufferHeaderSize;
    buffer->totalSize = total;
    buffer->growthStep = step;
    *handle = buffer;
    return step;
}

void ByteBufferRewind(ByteBuffer* buffer) {
    // The data and the write offset stay, so the same bytes can be read again.
    if (buffer) buffer->readOffset = kByteBufferHeaderSize;
}

std::uint32_t ByteBufferReadOffset(const ByteBuffer* buffer) {
    return buffer ? buffer->readOffset : 0;
}

void ByteBufferSetReadOffset(ByteBuffer* buffer, std::uint32_t offset) {
    // The offset is stored unchecked; ByteBufferRead tests it before use.
    if (buffer) buffer->readOffset = offset;
}

int ByteBufferRead(ByteBuffer* buffer, void* dst, std::uint32_t len) {
    if (!buffer) return 1;
    std::uint32_t read = buffer->readOffset;
    std::uint32_t write = buffer->writeOffset;
    // A read offset set outside the data reads nothing rather than the header or past the end.
    if (read < kByteBufferHeaderSize || read > write || write - read < len) return 1;
    // With len 0 dst is not touched. After 10 appended bytes the write offset is 26: reading 8
    // moves the read offset to 24, and a further read of 4 returns 1 and leaves it there.
    if (len) std::memcpy(dst, ByteBufferBytes(buffer) + read, len);
    buffer->readOffset = read + len;
    return 0;
}

int ByteBufferAppend(ByteBuffer** handle, const void* src, std::uint32_t len) {
    if (!handle) return 1;
    // A block made here has no data room and step 0, so each append that needs room grows it to
    // the exact size.
    if (!*handle) ByteBufferAlloc(handle, 0, 0);
    ByteBuffer* buffer = *handle;
    // The sum is formed in 64 bits so that it cannot wrap before the limit test, which comes
    // before any change to the buffer.
    std::uint64_t needed = static_cast<std::uint64_t>(buffer->writeOffset) + len;
    if (needed > UINT32_MAX) return 1;
    if (needed > buffer->totalSize) {
        // Grow by whole growth steps; without a step, to exactly what is needed.
        std::uint64_t total = buffer->totalSize;
        std::uint64_t step = buffer->growthStep;
        if (step == 0) {
            total = needed;
        } else {
            // The shortfall is rounded up to whole steps: total 32, step 16 and needed 50 give (18
            // + 15) / 16 = 2 steps, so 64.
            total += (needed - total + step - 1) / step * step;
            // Rounding up may pass the 32-bit limit even though needed itself fits; then the exact
            // size is used.
            if (total > UINT32_MAX) total = needed;
        }
        std::uint32_t oldTotal = buffer->totalSize;
        auto* grown = static_cast<ByteBuffer*>(MemResize(buffer, static_cast<std::size_t>(total)));
        if (!grown) OutOfMemory(static_cast<std::size_t>(total));
        // The added part is cleared so that unused room is zero, as in a block from
        // ByteBufferAlloc.
        std::memset(ByteBufferBytes(grown) + oldTotal, 0, static_cast<std::size_t>(total - oldTotal));
        grown->totalSize = static_cast<std::uint32_t>(total);
        *handle = buffer = grown;
    }
    if (len) std::memcpy(ByteBufferBytes(buffer) + buffer->writeOffset, src, len);
    buffer->writeOffset += len;
    return 0;
}

int ByteBufferTakeLast(ByteBuffer* buffer, void* dst, std::uint32_t len) {
    if (!buffer) return 1;
    std::uint32_t write = buffer->writeOffset;
    // Testing the header bound first keeps the subtraction from wrapping.
    if (write < kByteBufferHeaderSize || write - kByteBufferHeaderSize < len) return 1;
    // The offset is lowered first, so it marks where the taken bytes begin. The read offset is not
    // moved; if it now lies past the write offset, ByteBufferRead returns 1.
    buffer->writeOffset = write - len;
    if (len) std::memcpy(dst, ByteBufferBytes(buffer) + buffer->writeOffset, len);
    return 0;
}

}  // namespace drafter
