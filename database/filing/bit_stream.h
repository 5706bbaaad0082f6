// The bit-packed stream of drawing-file object records.
//
// A BitStream is a sequence of bits kept in equal-size pages. The first bit of the stream is the most
// significant bit of its first byte; a read of n bits hands them back packed most significant first, the
// last byte left-aligned with its unused low bits zero. Raw multi-byte values are stored least significant
// byte first and may start in the middle of a stream byte.
//
// The stream keeps its pages in a PtrArray (64-bit: the array holds page pointers), or takes them one at a
// time from a page supplier and then keeps none of its own. Pages of its own come from MemAllocObject and
// are zeroed when made, so the unwritten low bits of a partly written byte are always 0.
//
// Status is sticky: after the first failure every operation does nothing and answers that status until
// the stream is reset. Failures: 3 bad seek mode, 6 out of memory, 41 read past the written length,
// 151 seek outside the stream or missing page; a supplier's own status is passed on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/small_array.h"

namespace drafter {

class FilerBase;

// Hands out pages to a stream that keeps none of its own. Each operation stores the page and its size
// and answers a status (0 good). It is told the stream's byte position at the call and a count: 0 on the
// first call (no page yet), the page size when the page it leaves is full, and, from BitStreamFinish,
// minus the bytes used in the current page (the write form only; no page is taken then, and a page it
// stores is ignored). Object paging relies on the count to close a paged image.
class BitStreamPageSupplier {
public:
    virtual ~BitStreamPageSupplier();
    virtual int NextWritePage(std::uint8_t** outPage, std::size_t* outSize, std::uint64_t position,
                              std::int64_t count) = 0;
    virtual int NextReadPage(std::uint8_t** outPage, std::size_t* outSize, std::uint64_t position,
                             std::int64_t count) = 0;
};

struct BitStream {
    int bitOffset = 0;                // bits of the current byte already consumed (0..7)
    int status = 0;                   // 0 good; sticky
    PtrArray pages;                   // equal-size pages (std::uint8_t*), none with a supplier
    std::int32_t pageIndex = 0;       // index of the current page
    std::int32_t firstOwnedPage = 0;  // pages before it are lent and never freed by the stream
    std::uint8_t* page = nullptr;     // the current page
    std::size_t byteOffset = 0;       // byte offset inside the current page (page size = exhausted)
    std::size_t pageSize = 0;
    std::size_t pageBase = 0;  // stream offset of the current page's first byte
    std::size_t length = 0;    // high-water mark of writes: whole bytes ...
    int extraBits = 0;         // ... and the bits written beyond them
    BitStreamPageSupplier* supplier = nullptr;
    std::int32_t allocationCount = 1;  // pages made at a time when a write runs past the last one
    int trimmed = 0;                   // BitStreamTrim shrank the last page: no writes until a reset

    BitStream() = default;
    BitStream(const BitStream&) = delete;
    BitStream& operator=(const BitStream&) = delete;
    // Frees the pages of its own.
    ~BitStream();
};

// Seek modes.
constexpr int kSeekFromStart = 0;
constexpr int kSeekFromCurrent = 1;
constexpr int kSeekFromEnd = 2;

// Longest run BitStreamAppendFromFiler reads from the filer at a time.
constexpr std::size_t kBitStreamAppendBlock = 512;

// Sets the stream up: status, bit offset, positions and length 0. With a supplier there are no pages of
// its own and the page size is 0. Without one, pageCount pages of pageSize bytes (at least one page) are
// made; when a page cannot be had the pages already made are freed, the array is left with one null entry
// and the status is 6. The current page is the first. Answers the status. An initialised stream must be
// freed (BitStreamFree) or destroyed before it is initialised again.
int BitStreamInit(BitStream* stream, BitStreamPageSupplier* supplier, std::size_t pageSize,
                  std::int32_t pageCount);

// Reads n bits into buffer ((n + 7) / 8 bytes, most significant first, the last byte left-aligned). Whole
// bytes on a byte boundary take the byte path. On failure the buffer is zero. → status.
int BitStreamRead(BitStream* stream, void* buffer, std::size_t bits);
// Writes the first n bits of buffer (same packing). A partly written last byte keeps the low bits that
// follow the written ones. Raises the length mark to the new position. → status.
int BitStreamWrite(BitStream* stream, const void* buffer, std::size_t bits);
// Whole-byte forms: first move to the next byte boundary when the bit offset is not 0, then copy page by
// page.
int BitStreamReadBytes(BitStream* stream, void* buffer, std::size_t n);
int BitStreamWriteBytes(BitStream* stream, const void* buffer, std::size_t n);

// Moves to a byte position (mode 0 from the start, 1 from the current byte, 2 from the end) with bit
// offset 0: 3 for another mode, 151 for a target below 0 or beyond the length; the page array is extended
// to hold the target page. A supplier stream can only move within its current page (else 151).
int BitStreamSeek(BitStream* stream, std::int64_t position, int mode);
// Moves to a signed bit position: whole bytes rounded toward minus infinity and a bit offset; mode 1 adds
// the current bit offset (an overflow carries into the bytes). The bit offset is set after a successful
// byte seek.
int BitStreamSeekBits(BitStream* stream, std::int64_t bits, int mode);

// Moves to the start of the next page: from the supplier, else the next page of the array (151 when it is
// missing). The write form makes missing pages, allocationCount at a time (6 when memory runs out).
int BitStreamNextReadPage(BitStream* stream);
int BitStreamNextWritePage(BitStream* stream);

// Makes the stream empty again; nothing when the status is 6. With a supplier the page size becomes 0;
// else every own page beyond the first is freed and the first page becomes current (a trimmed stream gets
// a first page of the full page size again). Status, page index, length, extra bits, byte offset, page
// base and bit offset become 0.
void BitStreamReset(BitStream* stream);
// Frees every own page and empties the array (the stream then needs BitStreamInit again).
void BitStreamFree(BitStream* stream);

// Reads n bytes from the filer's raw-bytes operation, at most 512 at a time, and writes them to the
// stream. The first failure (the filer's or the stream's) becomes the stream's status and is answered.
int BitStreamAppendFromFiler(BitStream* stream, FilerBase* filer, std::size_t n);

// Bytes used of the current page: byte offset + 1 when the bit offset is not 0.
std::size_t BitStreamUsedBytes(const BitStream* stream);
// The stream position rounded up to whole bytes: page base + BitStreamUsedBytes.
std::uint64_t BitStreamUsedPosition(const BitStream* stream);
// Bytes that hold the length mark: length + 1 when extra bits follow it.
std::uint64_t BitStreamLengthBytes(const BitStream* stream);

// Frees every own page beyond the one that holds the last used byte (by the length mark); when that
// page is only partly used, it is replaced by a block of the used size with the bytes copied. A trimmed
// stream can be read and sought within its length; writes answer 151 until BitStreamReset. → status.
int BitStreamTrim(BitStream* stream);
// With a supplier: its next-page-for-writing call with the count set to minus the bytes used in the
// current page. Without one: nothing. → status.
int BitStreamFinish(BitStream* stream);
// Seeks to the start, writes the used bytes (the length mark rounded up) page by page through the
// filer's raw-bytes writer and seeks back. The first failure is kept as the stream's status. → status.
int BitStreamCopyToFiler(BitStream* stream, FilerBase* filer);
// Reads n bits from source at its position and writes them to target at its position: whole bytes in
// pieces of at most 512, then the leftover bits. A source failure becomes the target's status. → the
// target's status.
int BitStreamCopyBitsFrom(BitStream* target, BitStream* source, std::uint64_t bits);
// Writes every bit of source (from its start to its length mark) to target at its position: whole bytes
// in pieces of at most 512, then the leftover bits; the source's position is kept. → the target's
// status.
int BitStreamCopyBitsTo(BitStream* source, BitStream* target);

// Largest piece the copies move at a time.
constexpr std::size_t kBitStreamCopyBlock = 512;

// The current position in bits: bit offset + 8 x (page base + byte offset).
inline std::uint64_t BitStreamPosition(const BitStream* stream) {
    return static_cast<std::uint64_t>(stream->bitOffset) +
           8 * static_cast<std::uint64_t>(stream->pageBase + stream->byteOffset);
}
// The length mark in bits: 8 x length + extra bits.
inline std::uint64_t BitStreamLengthBits(const BitStream* stream) {
    return 8 * static_cast<std::uint64_t>(stream->length) + static_cast<std::uint64_t>(stream->extraBits);
}

// ---- Packed values ---------------------------------------------------------------------------------
//
// Each begins with a 2-bit prefix:
//                 00                          01                  10     11
//   16-bit        two raw bytes, low first    one byte, unsigned  0      256
//   32-bit        four raw bytes, low first   one byte, unsigned  0      0
//   double        eight raw bytes (IEEE)      1.0                 0.0    0.0
// A failed read answers 0 (0.0) and leaves the status in the stream.

// One bit: 1 = true.
int PackedGetBit(BitStream* stream);
std::int16_t PackedGetShort(BitStream* stream);
std::int32_t PackedGetLong(BitStream* stream);
double PackedGetDouble(BitStream* stream);

// The writers choose the shortest form; each answers the stream's status and writes nothing once it
// is not 0:
//   16-bit   0: 10;  1 to 255: 01 and the byte;  256: 11;  any other: 00 and two bytes, low first
//   32-bit   0: 10;  1 to 255: 01 and the byte;  any other (256 too): 00 and four bytes, low first
//   double   exactly 0.0: 10;  exactly 1.0: 01;  any other: 00 and the eight bytes
int PackedPutBit(BitStream* stream, int flag);
int PackedPutShort(BitStream* stream, std::int16_t value);
int PackedPutLong(BitStream* stream, std::uint32_t value);
int PackedPutDouble(BitStream* stream, double value);

// Raw values, least significant byte first, bit-aligned.
int BitStreamPutRawByte(BitStream* stream, std::uint8_t value);
int BitStreamPutRawShort(BitStream* stream, std::uint16_t value);
int BitStreamPutRawLong(BitStream* stream, std::uint32_t value);
int BitStreamPutRawDouble(BitStream* stream, double value);
std::uint8_t BitStreamGetRawByte(BitStream* stream);
std::uint16_t BitStreamGetRawShort(BitStream* stream);
std::uint32_t BitStreamGetRawLong(BitStream* stream);
double BitStreamGetRawDouble(BitStream* stream);

}  // namespace drafter
