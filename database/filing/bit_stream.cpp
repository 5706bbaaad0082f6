// The bit-packed stream: pages, bit-granular reads and writes, seeks and the packed encodings.
#include "database/filing/bit_stream.h"

#include <bit>
#include <cstring>

#include "database/filing/filer.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

BitStreamPageSupplier::~BitStreamPageSupplier() = default;

BitStream::~BitStream() {
    BitStreamFree(this);
}

namespace {

std::uint8_t* PageAt(const BitStream* stream, std::int32_t index) {
    return static_cast<std::uint8_t*>(stream->pages.items[index]);
}

// A zeroed page of the stream's page size, or null.
std::uint8_t* NewPage(std::size_t size) {
    auto* page = static_cast<std::uint8_t*>(MemAllocObject(size));
    if (page != nullptr) std::memset(page, 0, size);
    return page;
}

int Fail(BitStream* stream, int status) {
    if (stream->status == kStatusOk) stream->status = status;
    return stream->status;
}

// Appends pages until the array holds an entry at index. 0, or 6 when memory runs out (the pages made
// so far stay in the array).
int ExtendPages(BitStream* stream, std::int32_t index) {
    while (stream->pages.count <= index) {
        std::uint8_t* page = NewPage(stream->pageSize);
        if (page == nullptr) return kStatusOutOfMemory;
        PtrArrayGrow(&stream->pages, stream->pages.count + 1);
        stream->pages.items[stream->pages.count++] = page;
    }
    return kStatusOk;
}

// The bit limit of reads: the length mark. A supplier stream reads what its supplier hands out.
bool BeyondLength(const BitStream* stream, std::uint64_t bits) {
    if (stream->supplier != nullptr) return false;
    return BitStreamPosition(stream) + bits > BitStreamLengthBits(stream);
}

void RaiseLength(BitStream* stream) {
    const std::uint64_t position = BitStreamPosition(stream);
    if (position > BitStreamLengthBits(stream)) {
        stream->length = static_cast<std::size_t>(position / 8);
        stream->extraBits = static_cast<int>(position % 8);
    }
}

// Eight bytes as a word, the first byte most significant, and back: one load or store and a byte swap.
inline std::uint64_t BigEndianWord(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

inline void PutBigEndianWord(std::uint8_t* bytes, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    std::memcpy(bytes, &word, sizeof word);
}

// Makes a byte available at the current position for reading or writing.
int EnsureByte(BitStream* stream, bool forWrite) {
    if (stream->page != nullptr && stream->byteOffset < stream->pageSize) return kStatusOk;
    // A stream of its own without a current page (its pages were freed) has nothing to give.
    if (stream->page == nullptr && stream->supplier == nullptr) return Fail(stream, kStatusValueOutOfRange);
    const int status = forWrite ? BitStreamNextWritePage(stream) : BitStreamNextReadPage(stream);
    if (status != kStatusOk) return status;
    // A stream made with page size 0 has no byte to give.
    if (stream->byteOffset >= stream->pageSize) return Fail(stream, kStatusValueOutOfRange);
    return kStatusOk;
}

// Takes k (1..8) bits, right-aligned in the result.
int TakeBits(BitStream* stream, int k, unsigned* out) {
    unsigned result = 0;
    while (k > 0) {
        if (int status = EnsureByte(stream, false)) return status;
        const int available = 8 - stream->bitOffset;
        const int take = k < available ? k : available;
        const unsigned current = stream->page[stream->byteOffset];
        const unsigned bits = (current >> (available - take)) & ((1u << take) - 1u);
        result = (result << take) | bits;
        stream->bitOffset += take;
        k -= take;
        if (stream->bitOffset == 8) {
            stream->bitOffset = 0;
            ++stream->byteOffset;
        }
    }
    *out = result;
    return kStatusOk;
}

// Puts the k (1..8) high bits of value, keeping the bits of the stream byte that follow them.
int PutBits(BitStream* stream, unsigned value, int k) {
    value &= 0xFFu;
    while (k > 0) {
        if (int status = EnsureByte(stream, true)) return status;
        const int available = 8 - stream->bitOffset;
        const int put = k < available ? k : available;
        const unsigned bits = (value >> (8 - put)) & ((1u << put) - 1u);
        value = (value << put) & 0xFFu;
        const int shift = available - put;
        const unsigned mask = ((1u << put) - 1u) << shift;
        std::uint8_t& target = stream->page[stream->byteOffset];
        target = static_cast<std::uint8_t>((target & ~mask) | (bits << shift));
        stream->bitOffset += put;
        k -= put;
        if (stream->bitOffset == 8) {
            stream->bitOffset = 0;
            ++stream->byteOffset;
        }
    }
    return kStatusOk;
}

// The next byte boundary, for the whole-byte forms.
void AlignToByte(BitStream* stream) {
    if (stream->bitOffset != 0) {
        stream->bitOffset = 0;
        ++stream->byteOffset;
    }
}

// Takes the next page from the stream's supplier, for writing or for reading.
int SupplierNextPage(BitStream* stream, bool forWriting) {
    std::uint8_t* page = nullptr;
    std::size_t size = 0;
    // The page left behind was full (its size; 0 before the first page); the new one starts here.
    const auto count = static_cast<std::int64_t>(stream->pageSize);
    const std::uint64_t position = stream->pageBase;
    const int status = forWriting ? stream->supplier->NextWritePage(&page, &size, position, count)
                                  : stream->supplier->NextReadPage(&page, &size, position, count);
    if (status != kStatusOk) return Fail(stream, status);
    if (page == nullptr || size == 0) return Fail(stream, kStatusValueOutOfRange);
    stream->page = page;
    stream->pageSize = size;
    ++stream->pageIndex;
    return kStatusOk;
}

}  // namespace

// ---- Set-up and tear-down ------------------------------------------------------------------------

int BitStreamInit(BitStream* stream, BitStreamPageSupplier* supplier, std::size_t pageSize,
                  std::int32_t pageCount) {
    stream->bitOffset = 0;
    stream->status = kStatusOk;
    stream->pageIndex = 0;
    stream->firstOwnedPage = 0;
    stream->byteOffset = 0;
    stream->pageBase = 0;
    stream->length = 0;
    stream->extraBits = 0;
    stream->supplier = supplier;
    stream->page = nullptr;
    stream->pages.count = 0;
    if (supplier != nullptr) {
        stream->pageSize = 0;
        stream->allocationCount = 1;
        return kStatusOk;
    }
    // A stream of its own always has a first page.
    if (pageCount < 1) pageCount = 1;
    stream->pageSize = pageSize;
    stream->allocationCount = pageCount;
    PtrArrayGrow(&stream->pages, pageCount);
    for (std::int32_t i = 0; i < pageCount; ++i) {
        std::uint8_t* page = NewPage(pageSize);
        if (page == nullptr) {
            for (std::int32_t j = 0; j < stream->pages.count; ++j) MemFreeObject(stream->pages.items[j]);
            stream->pages.items[0] = nullptr;
            stream->pages.count = 1;
            stream->status = kStatusOutOfMemory;
            return stream->status;
        }
        stream->pages.items[stream->pages.count++] = page;
    }
    stream->page = PageAt(stream, 0);
    return kStatusOk;
}

void BitStreamReset(BitStream* stream) {
    if (stream->status == kStatusOutOfMemory) return;
    if (stream->trimmed) {
        // The kept last page may be shorter than the page size: start again from a full first page.
        for (std::int32_t i = stream->firstOwnedPage; i < stream->pages.count; ++i) {
            MemFreeObject(stream->pages.items[i]);
            stream->pages.items[i] = nullptr;
        }
        if (stream->pages.count > stream->firstOwnedPage) stream->pages.count = stream->firstOwnedPage;
        stream->trimmed = 0;
    }
    if (stream->supplier != nullptr) {
        stream->pageSize = 0;
        stream->page = nullptr;
    } else {
        const std::int32_t keep = stream->firstOwnedPage > 1 ? stream->firstOwnedPage : 1;
        for (std::int32_t i = keep; i < stream->pages.count; ++i) {
            MemFreeObject(stream->pages.items[i]);
            stream->pages.items[i] = nullptr;
        }
        if (stream->pages.count > keep) stream->pages.count = keep;
        if (stream->pages.count < 1) {
            PtrArrayGrow(&stream->pages, 1);
            stream->pages.items[0] = nullptr;
            stream->pages.count = 1;
        }
        // A stream whose pages were freed gets its first page again.
        if (stream->pages.items[0] == nullptr) stream->pages.items[0] = NewPage(stream->pageSize);
        stream->page = PageAt(stream, 0);
    }
    stream->status = stream->supplier != nullptr || stream->page != nullptr ? kStatusOk : kStatusOutOfMemory;
    stream->pageIndex = 0;
    stream->length = 0;
    stream->extraBits = 0;
    stream->byteOffset = 0;
    stream->pageBase = 0;
    stream->bitOffset = 0;
}

void BitStreamFree(BitStream* stream) {
    for (std::int32_t i = stream->firstOwnedPage; i < stream->pages.count; ++i) {
        MemFreeObject(stream->pages.items[i]);
        stream->pages.items[i] = nullptr;
    }
    PtrArrayResize(&stream->pages, 0);
    stream->firstOwnedPage = 0;
    stream->trimmed = 0;
    stream->page = nullptr;
    stream->pageIndex = 0;
    stream->byteOffset = 0;
    stream->pageBase = 0;
    stream->length = 0;
    stream->extraBits = 0;
    stream->bitOffset = 0;
}

// ---- Pages ---------------------------------------------------------------------------------------

int BitStreamNextReadPage(BitStream* stream) {
    if (stream->status != kStatusOk) return stream->status;
    stream->pageBase += stream->pageSize;
    stream->byteOffset = 0;
    if (stream->supplier != nullptr) return SupplierNextPage(stream, false);
    const std::int32_t next = stream->pageIndex + 1;
    if (next >= stream->pages.count || PageAt(stream, next) == nullptr) {
        return Fail(stream, kStatusValueOutOfRange);
    }
    stream->pageIndex = next;
    stream->page = PageAt(stream, next);
    return kStatusOk;
}

int BitStreamNextWritePage(BitStream* stream) {
    if (stream->status != kStatusOk) return stream->status;
    stream->pageBase += stream->pageSize;
    stream->byteOffset = 0;
    if (stream->supplier != nullptr) return SupplierNextPage(stream, true);
    const std::int32_t next = stream->pageIndex + 1;
    if (next >= stream->pages.count) {
        // Pages are made a group at a time; only the first of the group is needed now.
        const std::int32_t group = stream->allocationCount > 0 ? stream->allocationCount : 1;
        if (ExtendPages(stream, next) != kStatusOk) return Fail(stream, kStatusOutOfMemory);
        ExtendPages(stream, next + group - 1);
    }
    if (PageAt(stream, next) == nullptr) return Fail(stream, kStatusValueOutOfRange);
    stream->pageIndex = next;
    stream->page = PageAt(stream, next);
    return kStatusOk;
}

// ---- Reads and writes ----------------------------------------------------------------------------

int BitStreamReadBytes(BitStream* stream, void* buffer, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::size_t total = n;
    // A failed read leaves the buffer zero; a read that succeeds fills all of it.
    if (stream->status != kStatusOk) {
        if (total != 0) std::memset(buffer, 0, total);
        return stream->status;
    }
    AlignToByte(stream);
    if (BeyondLength(stream, std::uint64_t{n} * 8)) {
        if (total != 0) std::memset(buffer, 0, total);
        return Fail(stream, kStatusEndOfData);
    }
    while (n > 0) {
        if (int status = EnsureByte(stream, false)) {
            std::memset(buffer, 0, total);
            return status;
        }
        std::size_t run = stream->pageSize - stream->byteOffset;
        if (run > n) run = n;
        std::memcpy(out, stream->page + stream->byteOffset, run);
        stream->byteOffset += run;
        out += run;
        n -= run;
    }
    return kStatusOk;
}

int BitStreamWriteBytes(BitStream* stream, const void* buffer, std::size_t n) {
    if (stream->status != kStatusOk) return stream->status;
    if (stream->trimmed) return Fail(stream, kStatusValueOutOfRange);
    AlignToByte(stream);
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (n > 0) {
        if (int status = EnsureByte(stream, true)) return status;
        std::size_t run = stream->pageSize - stream->byteOffset;
        if (run > n) run = n;
        std::memcpy(stream->page + stream->byteOffset, in, run);
        stream->byteOffset += run;
        in += run;
        n -= run;
        RaiseLength(stream);
    }
    RaiseLength(stream);
    return kStatusOk;
}

namespace {

// The general bit read, kept out of line so that the read inside one page needs no registers saved: failures
// and reads that reach past the current page.
[[gnu::noinline]] int ReadBitsAnywhere(BitStream* stream, std::uint8_t* out, std::size_t bits) {
    const std::size_t bytes = (bits + 7) / 8;
    // A failed read leaves the buffer zero; a read that succeeds sets every byte of it.
    if (stream->status != kStatusOk || BeyondLength(stream, bits)) {
        if (bytes != 0) std::memset(out, 0, bytes);
        return stream->status != kStatusOk ? stream->status : Fail(stream, kStatusEndOfData);
    }
    for (std::size_t i = 0; i < bytes; ++i) {
        const int k = bits - i * 8 >= 8 ? 8 : static_cast<int>(bits - i * 8);
        // A whole byte inside the current page: two shifted page bytes, without the bit-by-bit path.
        if (k == 8 && stream->page != nullptr && stream->byteOffset + 1 < stream->pageSize) {
            const std::uint8_t* at = stream->page + stream->byteOffset;
            const int shift = stream->bitOffset;
            out[i] = shift == 0 ? at[0] : static_cast<std::uint8_t>((at[0] << shift) | (at[1] >> (8 - shift)));
            ++stream->byteOffset;
            continue;
        }
        unsigned value = 0;
        if (int status = TakeBits(stream, k, &value)) {
            std::memset(out, 0, bytes);
            return Fail(stream, status);
        }
        out[i] = static_cast<std::uint8_t>(value << (8 - k));
    }
    return kStatusOk;
}

}  // namespace

int BitStreamRead(BitStream* stream, void* buffer, std::size_t bits) {
    if (stream->bitOffset == 0 && bits % 8 == 0) return BitStreamReadBytes(stream, buffer, bits / 8);
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::size_t bytes = (bits + 7) / 8;
    if (stream->status == kStatusOk && stream->page != nullptr && stream->byteOffset + bytes < stream->pageSize &&
        !BeyondLength(stream, bits)) {
        // Every bit inside the current page (with the byte after the last one there to read as well): the
        // bytes are put together from shifted pairs of page bytes, with no check a byte.
        const std::uint8_t* at = stream->page + stream->byteOffset;
        const int shift = stream->bitOffset;
        const std::size_t whole = bits / 8;
        std::size_t i = 0;
        for (; i + 8 <= whole; i += 8) {
            // Eight bytes at a time (a raw double): the page bytes as one most-significant-first word.
            const std::uint64_t bytes8 = BigEndianWord(at + i);
            const std::uint64_t word = shift == 0 ? bytes8 : (bytes8 << shift) | (at[i + 8] >> (8 - shift));
            PutBigEndianWord(out + i, word);
        }
        for (; i < whole; ++i)
            out[i] = static_cast<std::uint8_t>((at[i] << shift) | (at[i + 1] >> (8 - shift)));
        if (const int rest = static_cast<int>(bits % 8)) {
            const unsigned window = (unsigned{at[whole]} << 8) | at[whole + 1];
            const unsigned value = (window >> (16 - shift - rest)) & ((1u << rest) - 1u);
            out[whole] = static_cast<std::uint8_t>(value << (8 - rest));
        }
        const std::size_t end = static_cast<std::size_t>(shift) + bits;
        stream->byteOffset += end / 8;
        stream->bitOffset = static_cast<int>(end % 8);
        return kStatusOk;
    }
    return ReadBitsAnywhere(stream, out, bits);
}

namespace {

// The general bit write, out of line like the read: failures and writes that reach past the current page.
[[gnu::noinline]] int WriteBitsAnywhere(BitStream* stream, const std::uint8_t* in, std::size_t bits) {
    if (stream->status != kStatusOk) return stream->status;
    if (stream->trimmed) return Fail(stream, kStatusValueOutOfRange);
    const std::size_t bytes = (bits + 7) / 8;
    for (std::size_t i = 0; i < bytes; ++i) {
        const int k = bits - i * 8 >= 8 ? 8 : static_cast<int>(bits - i * 8);
        // A whole byte inside the current page: two shifted page bytes, keeping the bits around it, without
        // the bit-by-bit path.
        if (k == 8 && stream->page != nullptr && stream->byteOffset + 1 < stream->pageSize) {
            std::uint8_t* at = stream->page + stream->byteOffset;
            const int shift = stream->bitOffset;
            if (shift == 0) {
                at[0] = in[i];
            } else {
                const unsigned high = 0xFFu >> shift;
                at[0] = static_cast<std::uint8_t>((at[0] & ~high) | (in[i] >> shift));
                const unsigned low = (0xFFu << (8 - shift)) & 0xFFu;
                at[1] = static_cast<std::uint8_t>((at[1] & ~low) | ((in[i] << (8 - shift)) & 0xFFu));
            }
            ++stream->byteOffset;
            RaiseLength(stream);
            continue;
        }
        if (int status = PutBits(stream, in[i], k)) return Fail(stream, status);
        RaiseLength(stream);
    }
    return kStatusOk;
}

}  // namespace

int BitStreamWrite(BitStream* stream, const void* buffer, std::size_t bits) {
    if (stream->bitOffset == 0 && bits % 8 == 0) return BitStreamWriteBytes(stream, buffer, bits / 8);
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const std::size_t bytes = (bits + 7) / 8;
    if (stream->status == kStatusOk && !stream->trimmed && stream->page != nullptr &&
        stream->byteOffset + bytes < stream->pageSize) {
        // Every bit inside the current page (the byte after the last one there as well): each source byte
        // goes in as two shifted page bytes, keeping the page's bits around the write, and the length is
        // raised once at the end.
        std::uint8_t* at = stream->page + stream->byteOffset;
        const int shift = stream->bitOffset;
        const std::size_t whole = bits / 8;
        const unsigned high = 0xFFu >> shift;
        std::size_t i = 0;
        for (; i + 8 <= whole; i += 8) {
            // Eight bytes at a time (a raw double): the first page byte keeps its bits before the write, the
            // ninth its bits after it.
            const std::uint64_t source = BigEndianWord(in + i);
            PutBigEndianWord(at + i, (std::uint64_t{at[i] & ~high & 0xFFu} << 56) | (source >> shift));
            at[i + 8] = static_cast<std::uint8_t>((at[i + 8] & high) | ((source << (8 - shift)) & 0xFFu));
        }
        for (; i < whole; ++i) {
            at[i] = static_cast<std::uint8_t>((at[i] & ~high) | (in[i] >> shift));
            at[i + 1] = static_cast<std::uint8_t>((at[i + 1] & high) | ((in[i] << (8 - shift)) & 0xFFu));
        }
        if (const int rest = static_cast<int>(bits % 8)) {
            const int low = 16 - shift - rest;
            const unsigned mask = ((1u << rest) - 1u) << low;
            const unsigned value = ((unsigned{in[whole]} >> (8 - rest)) & ((1u << rest) - 1u)) << low;
            const unsigned window = (((unsigned{at[whole]} << 8) | at[whole + 1]) & ~mask) | value;
            at[whole] = static_cast<std::uint8_t>(window >> 8);
            at[whole + 1] = static_cast<std::uint8_t>(window);
        }
        const std::size_t end = static_cast<std::size_t>(shift) + bits;
        stream->byteOffset += end / 8;
        stream->bitOffset = static_cast<int>(end % 8);
        RaiseLength(stream);
        return kStatusOk;
    }
    return WriteBitsAnywhere(stream, in, bits);
}

// ---- Seeks ---------------------------------------------------------------------------------------

int BitStreamSeek(BitStream* stream, std::int64_t position, int mode) {
    if (stream->status != kStatusOk) return stream->status;
    std::int64_t target;
    switch (mode) {
        case kSeekFromStart:
            target = position;
            break;
        case kSeekFromCurrent:
            target = static_cast<std::int64_t>(stream->pageBase + stream->byteOffset) + position;
            break;
        case kSeekFromEnd:
            target = static_cast<std::int64_t>(stream->length) + position;
            break;
        default:
            return Fail(stream, kStatusBadSeekMode);
    }
    if (target < 0 || target > static_cast<std::int64_t>(stream->length)) {
        return Fail(stream, kStatusValueOutOfRange);
    }
    const auto at = static_cast<std::size_t>(target);
    if (stream->supplier != nullptr) {
        // Pages handed out by a supplier cannot be gone back to: only the current one is reachable.
        if (at < stream->pageBase || at > stream->pageBase + stream->pageSize) {
            return Fail(stream, kStatusValueOutOfRange);
        }
        stream->byteOffset = at - stream->pageBase;
        stream->bitOffset = 0;
        return kStatusOk;
    }
    if (stream->pageSize == 0) return Fail(stream, kStatusValueOutOfRange);
    if (stream->page != nullptr && at >= stream->pageBase && at - stream->pageBase < stream->pageSize) {
        // On the current page: no page to find or make.
        stream->byteOffset = at - stream->pageBase;
        stream->bitOffset = 0;
        return kStatusOk;
    }
    const auto index = static_cast<std::int32_t>(at / stream->pageSize);
    if (ExtendPages(stream, index) != kStatusOk) return Fail(stream, kStatusOutOfMemory);
    if (PageAt(stream, index) == nullptr) return Fail(stream, kStatusValueOutOfRange);
    stream->pageIndex = index;
    stream->page = PageAt(stream, index);
    stream->pageBase = static_cast<std::size_t>(index) * stream->pageSize;
    stream->byteOffset = at - stream->pageBase;
    stream->bitOffset = 0;
    return kStatusOk;
}

int BitStreamSeekBits(BitStream* stream, std::int64_t bits, int mode) {
    if (stream->status != kStatusOk) return stream->status;
    // Whole bytes rounded toward minus infinity, and the bit offset 0..7 that remains.
    std::int64_t bytes = bits >= 0 ? bits / 8 : -((-bits + 7) / 8);
    int bit = static_cast<int>(bits - bytes * 8);
    if (mode == kSeekFromCurrent) {
        bit += stream->bitOffset;
        if (bit >= 8) {
            bit -= 8;
            ++bytes;
        }
    }
    const int status = BitStreamSeek(stream, bytes, mode);
    if (status != kStatusOk) return status;
    if (bit != 0 &&
        BitStreamPosition(stream) + static_cast<std::uint64_t>(bit) > BitStreamLengthBits(stream) &&
        stream->supplier == nullptr) {
        return Fail(stream, kStatusValueOutOfRange);
    }
    stream->bitOffset = bit;
    return kStatusOk;
}

// ---- Filling from a filer ------------------------------------------------------------------------

int BitStreamAppendFromFiler(BitStream* stream, FilerBase* filer, std::size_t n) {
    if (stream->status != kStatusOk) return stream->status;
    std::uint8_t block[kBitStreamAppendBlock];
    while (n > 0) {
        const std::size_t run = n < kBitStreamAppendBlock ? n : kBitStreamAppendBlock;
        const int read = filer->ReadBytes(block, run);
        if (read != kStatusOk) return Fail(stream, read);
        const int written = BitStreamWriteBytes(stream, block, run);
        if (written != kStatusOk) return written;
        n -= run;
    }
    return kStatusOk;
}

// ---- Packed and raw values -----------------------------------------------------------------------

namespace {

// The small reads of the packed values (1 to 32 bits) straight from the current page: a stream of its own
// in good standing whose eight bytes from the current one lie inside both the page and the length mark
// gives its next k bits, the first one most significant, from one word load, and moves on past them.
// Anything else (a supplier's stream, a page or length end near, a failed stream) answers false with
// nothing moved, and the caller takes the general read, which does the same for the bits it can give.
inline bool TakeSmall(BitStream* stream, int k, std::uint32_t* out) {
    if (stream->status != kStatusOk || stream->supplier != nullptr || stream->page == nullptr ||
        stream->byteOffset + 8 > stream->pageSize || stream->pageBase + stream->byteOffset + 8 > stream->length) {
        return false;
    }
    const int shift = stream->bitOffset;
    const std::uint64_t word = BigEndianWord(stream->page + stream->byteOffset);
    *out = static_cast<std::uint32_t>((word << shift) >> (64 - k));
    const int end = shift + k;
    stream->byteOffset += static_cast<std::size_t>(end / 8);
    stream->bitOffset = end % 8;
    return true;
}

unsigned GetBits(BitStream* stream, int k) {
    if (std::uint32_t value; TakeSmall(stream, k, &value)) return value;
    std::uint8_t byte = 0;
    BitStreamRead(stream, &byte, static_cast<std::size_t>(k));
    return static_cast<unsigned>(byte) >> (8 - k);
}

}  // namespace

int PackedGetBit(BitStream* stream) {
    return static_cast<int>(GetBits(stream, 1));
}

std::uint8_t BitStreamGetRawByte(BitStream* stream) {
    if (std::uint32_t value; TakeSmall(stream, 8, &value)) return static_cast<std::uint8_t>(value);
    std::uint8_t byte = 0;
    BitStreamRead(stream, &byte, 8);
    return byte;
}

std::uint16_t BitStreamGetRawShort(BitStream* stream) {
    // The stream holds the low byte first.
    if (std::uint32_t value; TakeSmall(stream, 16, &value))
        return static_cast<std::uint16_t>((value >> 8) | ((value & 0xFFu) << 8));
    std::uint8_t b[2] = {};
    BitStreamRead(stream, b, 16);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t BitStreamGetRawLong(BitStream* stream) {
    if (std::uint32_t value; TakeSmall(stream, 32, &value)) return __builtin_bswap32(value);
    std::uint8_t b[4] = {};
    BitStreamRead(stream, b, 32);
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
           (std::uint32_t{b[3]} << 24);
}

double BitStreamGetRawDouble(BitStream* stream) {
    std::uint8_t b[8] = {};
    std::uint32_t low = 0, high = 0;
    if (TakeSmall(stream, 32, &low)) {
        // The second half needs its own eight bytes; without them the first half goes back to be read
        // with the rest by the general read.
        if (TakeSmall(stream, 32, &high)) {
            const std::uint64_t bits = std::uint64_t{__builtin_bswap32(low)} |
                                       (std::uint64_t{__builtin_bswap32(high)} << 32);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        stream->byteOffset -= 4;
    }
    BitStreamRead(stream, b, 64);
    std::uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, b, sizeof bits);  // the low byte first, as the host holds it
    } else {
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::int16_t PackedGetShort(BitStream* stream) {
    switch (GetBits(stream, 2)) {
        case 0:
            return static_cast<std::int16_t>(BitStreamGetRawShort(stream));
        case 1:
            return static_cast<std::int16_t>(BitStreamGetRawByte(stream));
        case 2:
            return 0;
        default:
            return stream->status == kStatusOk ? 256 : 0;
    }
}

std::int32_t PackedGetLong(BitStream* stream) {
    switch (GetBits(stream, 2)) {
        case 0:
            return static_cast<std::int32_t>(BitStreamGetRawLong(stream));
        case 1:
            return static_cast<std::int32_t>(BitStreamGetRawByte(stream));
        default:
            return 0;
    }
}

double PackedGetDouble(BitStream* stream) {
    switch (GetBits(stream, 2)) {
        case 0:
            return BitStreamGetRawDouble(stream);
        case 1:
            return stream->status == kStatusOk ? 1.0 : 0.0;
        default:
            return 0.0;
    }
}

// ---- Packed and raw writers ----------------------------------------------------------------------

namespace {

// The small writes of the packed values (1 to 32 bits) straight into the current page: a stream of its own
// in good standing, not trimmed, whose eight bytes from the current one lie inside the page takes the k low
// bits of value, the first one most significant, with one word read and written back (the page's bits
// around them kept), and moves on past them, raising the length. Anything else answers false with nothing
// written, and the caller takes the general write.
inline bool PutSmall(BitStream* stream, std::uint32_t value, int k) {
    if (stream->status != kStatusOk || stream->trimmed || stream->supplier != nullptr || stream->page == nullptr ||
        stream->byteOffset + 8 > stream->pageSize) {
        return false;
    }
    std::uint8_t* at = stream->page + stream->byteOffset;
    const int shift = stream->bitOffset;
    const int low = 64 - shift - k;
    const std::uint64_t mask = ((std::uint64_t{1} << k) - 1) << low;
    PutBigEndianWord(at, (BigEndianWord(at) & ~mask) | ((std::uint64_t{value} << low) & mask));
    const int end = shift + k;
    stream->byteOffset += static_cast<std::size_t>(end / 8);
    stream->bitOffset = end % 8;
    RaiseLength(stream);
    return true;
}

}  // namespace

namespace bit_stream_detail {

// Puts the k (1..8) low bits of value.
int PutLowBits(BitStream* stream, unsigned value, int k) {
    if (PutSmall(stream, value & ((1u << k) - 1u), k)) return kStatusOk;
    const auto byte = static_cast<std::uint8_t>(value << (8 - k));
    return BitStreamWrite(stream, &byte, static_cast<std::size_t>(k));
}

}  // namespace bit_stream_detail

int PackedPutBit(BitStream* stream, int flag) {
    return bit_stream_detail::PutLowBits(stream, flag ? 1u : 0u, 1);
}

int BitStreamPutRawByte(BitStream* stream, std::uint8_t value) {
    if (PutSmall(stream, value, 8)) return kStatusOk;
    return BitStreamWrite(stream, &value, 8);
}

int BitStreamPutRawShort(BitStream* stream, std::uint16_t value) {
    // The low byte first.
    if (PutSmall(stream, static_cast<std::uint32_t>(((value & 0xFFu) << 8) | (value >> 8)), 16)) return kStatusOk;
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    return BitStreamWrite(stream, b, 16);
}

int BitStreamPutRawLong(BitStream* stream, std::uint32_t value) {
    if (PutSmall(stream, __builtin_bswap32(value), 32)) return kStatusOk;
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                               static_cast<std::uint8_t>(value >> 16),
                               static_cast<std::uint8_t>(value >> 24)};
    return BitStreamWrite(stream, b, 32);
}

int BitStreamPutRawDouble(BitStream* stream, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The low four bytes, then the high four, each low byte first; a second half that finds no room in the
    // page takes the general write after the first.
    if (PutSmall(stream, __builtin_bswap32(static_cast<std::uint32_t>(bits)), 32)) {
        if (PutSmall(stream, __builtin_bswap32(static_cast<std::uint32_t>(bits >> 32)), 32)) return kStatusOk;
        return BitStreamPutRawLong(stream, static_cast<std::uint32_t>(bits >> 32));
    }
    std::uint8_t b[8];
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(b, &bits, sizeof b);  // the low byte first, as the host holds it
    } else {
        for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return BitStreamWrite(stream, b, 64);
}

int PackedPutShort(BitStream* stream, std::int16_t value) {
    using bit_stream_detail::PutLowBits;
    if (stream->status != kStatusOk) return stream->status;
    if (value == 0) return PutLowBits(stream, 2, 2);
    if (value == 256) return PutLowBits(stream, 3, 2);
    if (value > 0 && value < 256) {
        // The prefix and the byte in one 10-bit write.
        if (PutSmall(stream, 0x100u | static_cast<std::uint32_t>(value), 10)) return kStatusOk;
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(0x40 | (value >> 2)),
                                   static_cast<std::uint8_t>(value << 6)};
        return BitStreamWrite(stream, b, 10);
    }
    PutLowBits(stream, 0, 2);
    return BitStreamPutRawShort(stream, static_cast<std::uint16_t>(value));
}

int PackedPutLong(BitStream* stream, std::uint32_t value) {
    using bit_stream_detail::PutLowBits;
    if (stream->status != kStatusOk) return stream->status;
    if (value == 0) return PutLowBits(stream, 2, 2);
    if (value < 256) {
        if (PutSmall(stream, 0x100u | value, 10)) return kStatusOk;
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(0x40 | (value >> 2)),
                                   static_cast<std::uint8_t>(value << 6)};
        return BitStreamWrite(stream, b, 10);
    }
    PutLowBits(stream, 0, 2);
    return BitStreamPutRawLong(stream, value);
}

int PackedPutDouble(BitStream* stream, double value) {
    using bit_stream_detail::PutLowBits;
    if (stream->status != kStatusOk) return stream->status;
    // Exact comparisons on purpose: only these two values have short forms (-0.0 compares equal to 0.0
    // and reads back as 0.0).
    if (value == 0.0) return PutLowBits(stream, 2, 2);
    if (value == 1.0) return PutLowBits(stream, 1, 2);
    PutLowBits(stream, 0, 2);
    return BitStreamPutRawDouble(stream, value);
}

// ---- Used bytes, trimming, finishing and copies --------------------------------------------------

std::size_t BitStreamUsedBytes(const BitStream* stream) {
    return stream->byteOffset + (stream->bitOffset != 0 ? 1 : 0);
}

std::uint64_t BitStreamUsedPosition(const BitStream* stream) {
    return stream->pageBase + BitStreamUsedBytes(stream);
}

std::uint64_t BitStreamLengthBytes(const BitStream* stream) {
    return stream->length + (stream->extraBits != 0 ? 1 : 0);
}

int BitStreamTrim(BitStream* stream) {
    if (stream->status != kStatusOk) return stream->status;
    if (stream->supplier != nullptr || stream->pageSize == 0) return kStatusOk;
    const std::uint64_t used = BitStreamLengthBytes(stream);
    // The page that holds the last used byte (the first page of an empty stream).
    const auto last = static_cast<std::int32_t>(used == 0 ? 0 : (used - 1) / stream->pageSize);
    const std::int32_t keepCount = last + 1 > stream->firstOwnedPage ? last + 1 : stream->firstOwnedPage;
    for (std::int32_t i = keepCount; i < stream->pages.count; ++i) {
        MemFreeObject(stream->pages.items[i]);
        stream->pages.items[i] = nullptr;
    }
    if (stream->pages.count > keepCount) stream->pages.count = keepCount;
    const std::uint64_t usedInLast =
        used - std::uint64_t{static_cast<std::uint32_t>(last)} * stream->pageSize;
    if (used != 0 && usedInLast < stream->pageSize && last >= stream->firstOwnedPage &&
        last < stream->pages.count && PageAt(stream, last) != nullptr) {
        auto* smaller = static_cast<std::uint8_t*>(MemAllocObject(static_cast<std::size_t>(usedInLast)));
        if (smaller == nullptr) return Fail(stream, kStatusOutOfMemory);
        std::memcpy(smaller, PageAt(stream, last), static_cast<std::size_t>(usedInLast));
        MemFreeObject(stream->pages.items[last]);
        stream->pages.items[last] = smaller;
        if (stream->pageIndex == last) stream->page = smaller;
        stream->trimmed = 1;
    }
    // A position on a freed page moves to the end of the stream, on the last page kept.
    if (stream->pageIndex >= stream->pages.count) {
        stream->pageIndex = stream->pages.count - 1;
        stream->page = PageAt(stream, stream->pageIndex);
        stream->pageBase = static_cast<std::size_t>(stream->pageIndex) * stream->pageSize;
        stream->byteOffset = stream->length - stream->pageBase;
        stream->bitOffset = stream->extraBits;
    }
    return kStatusOk;
}

int BitStreamFinish(BitStream* stream) {
    if (stream->status != kStatusOk) return stream->status;
    if (stream->supplier == nullptr) return kStatusOk;
    std::uint8_t* page = nullptr;
    std::size_t size = 0;
    const int status = stream->supplier->NextWritePage(
        &page, &size, BitStreamUsedPosition(stream), -static_cast<std::int64_t>(BitStreamUsedBytes(stream)));
    return status != kStatusOk ? Fail(stream, status) : kStatusOk;
}

int BitStreamCopyToFiler(BitStream* stream, FilerBase* filer) {
    if (stream->status != kStatusOk) return stream->status;
    const std::uint64_t back = BitStreamPosition(stream);
    std::uint64_t left = BitStreamLengthBytes(stream);
    if (BitStreamSeek(stream, 0, kSeekFromStart) != kStatusOk) return stream->status;
    // Straight from the pages: the partly written last byte lies beyond the length mark's whole bytes.
    while (left > 0) {
        if (stream->byteOffset >= stream->pageSize && BitStreamNextReadPage(stream) != kStatusOk) break;
        std::uint64_t run = stream->pageSize - stream->byteOffset;
        if (run > left) run = left;
        if (filer->WriteBytes(stream->page + stream->byteOffset, static_cast<std::size_t>(run)) !=
            kStatusOk) {
            Fail(stream, filer->Status());
            break;
        }
        stream->byteOffset += static_cast<std::size_t>(run);
        left -= run;
    }
    if (stream->status != kStatusOk) return stream->status;
    return BitStreamSeekBits(stream, static_cast<std::int64_t>(back), kSeekFromStart);
}

int BitStreamCopyBitsFrom(BitStream* target, BitStream* source, std::uint64_t bits) {
    if (target->status != kStatusOk) return target->status;
    std::uint8_t block[kBitStreamCopyBlock];
    while (bits > 0) {
        std::uint64_t piece = bits / 8 >= kBitStreamCopyBlock ? kBitStreamCopyBlock * 8 : bits / 8 * 8;
        if (piece == 0) piece = bits;  // the leftover bits
        if (BitStreamRead(source, block, static_cast<std::size_t>(piece)) != kStatusOk) {
            return Fail(target, source->status);
        }
        if (BitStreamWrite(target, block, static_cast<std::size_t>(piece)) != kStatusOk)
            return target->status;
        bits -= piece;
    }
    return kStatusOk;
}

int BitStreamCopyBitsTo(BitStream* source, BitStream* target) {
    if (source->status != kStatusOk) return Fail(target, source->status);
    const std::uint64_t back = BitStreamPosition(source);
    if (BitStreamSeek(source, 0, kSeekFromStart) != kStatusOk) return Fail(target, source->status);
    BitStreamCopyBitsFrom(target, source, BitStreamLengthBits(source));
    BitStreamSeekBits(source, static_cast<std::int64_t>(back), kSeekFromStart);
    if (source->status != kStatusOk) return Fail(target, source->status);
    return target->status;
}

}  // namespace drafter
