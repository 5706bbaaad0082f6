// The display-list segment: records, the compiled block, the checked load and playing.
#include "database/filing/display_list_segment.h"

#include <climits>
#include <cstring>
#include <typeinfo>

#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace {

SegmentPlayHandler g_playHandlers[kGraphicsOpcodeCount] = {};

// The fixed record sizes by opcode; 0 where the size depends on the payload.
constexpr std::int32_t kFixedSize[kGraphicsOpcodeCount] = {0, 56, 64, 80, 100, 84, 0, 0, 0, 0, 0,
                                                           0, 56, 56, 12, 0,  12, 0,  12, 12, 12};

// The offset just past the NUL of a text starting at pos within [pos, end), or -1 when none ends there.
std::int64_t TextEnd(const std::uint8_t* record, std::int64_t pos, std::int64_t end) {
    if (pos >= end) return -1;
    const void* nul = std::memchr(record + pos, 0, static_cast<std::size_t>(end - pos));
    if (!nul) return -1;
    return static_cast<const std::uint8_t*>(nul) - record + 1;
}

// A text at pos with its padding → the position after it, or -1.
std::int64_t SkipText(const std::uint8_t* record, std::int64_t pos, std::int64_t end) {
    const std::int64_t after = TextEnd(record, pos, end);
    if (after < 0) return -1;
    const std::int64_t next = pos + GraphicsPadded(after - pos);
    return next <= end ? next : -1;
}

// A data block at pos for count elements → the position after it, or -1.
std::int64_t SkipDataBlock(const std::uint8_t* record, std::int64_t pos, std::int64_t end, std::int64_t count,
                           std::int32_t known, std::int32_t nameBits, std::int32_t wideBits) {
    if (pos + 4 > end) return -1;
    const std::int32_t descriptor = GraphicsReadInt(record + pos);
    pos += 4;
    if (descriptor & ~known) return -1;
    for (int bit = 0; bit < 31; ++bit) {
        const std::int32_t mask = 1 << bit;
        if (!(descriptor & mask)) continue;
        if (nameBits & mask) {
            for (std::int64_t i = 0; i < count; ++i) {
                pos = SkipText(record, pos, end);
                if (pos < 0) return -1;
            }
        } else {
            pos += (wideBits & mask) ? 4 * count : GraphicsPadded(2 * count);
            if (pos > end) return -1;
        }
    }
    return pos;
}

std::int64_t SkipEdgeBlock(const std::uint8_t* r, std::int64_t pos, std::int64_t end, std::int64_t count) {
    return SkipDataBlock(r, pos, end, count, kEdgeDataKnown, kEdgeDataLayerNames | kEdgeDataLinetypeNames,
                         kEdgeDataVisibility);
}
std::int64_t SkipFaceBlock(const std::uint8_t* r, std::int64_t pos, std::int64_t end, std::int64_t count) {
    return SkipDataBlock(r, pos, end, count, kFaceDataKnown, kFaceDataLayerNames, kFaceDataVisibility);
}
std::int64_t SkipVertexBlock(const std::uint8_t* r, std::int64_t pos, std::int64_t end) {
    return SkipDataBlock(r, pos, end, 0, 0, 0, 0);
}

int CheckMesh(const std::uint8_t* r, std::int64_t size) {
    if (size < 28) return kStatusSizeMismatch;
    const std::int64_t rows = GraphicsReadInt(r + 8);
    const std::int64_t columns = GraphicsReadInt(r + 12);
    if (rows < 0 || columns < 0) return kStatusSizeMismatch;
    if (rows != 0 && columns > (size / 24) / rows) return kStatusSizeMismatch;
    std::int64_t pos = 16 + 24 * rows * columns;
    std::int64_t edges = 0;
    std::int64_t faces = 0;
    MeshCounts(static_cast<std::int32_t>(rows), static_cast<std::int32_t>(columns), &edges, &faces);
    if ((pos = SkipEdgeBlock(r, pos, size, edges)) < 0) return kStatusSizeMismatch;
    if ((pos = SkipFaceBlock(r, pos, size, faces)) < 0) return kStatusSizeMismatch;
    if ((pos = SkipVertexBlock(r, pos, size)) < 0) return kStatusSizeMismatch;
    return pos == size ? kStatusOk : kStatusSizeMismatch;
}

int CheckShell(const std::uint8_t* r, std::int64_t size) {
    if (size < 28) return kStatusSizeMismatch;
    const std::int64_t n = GraphicsReadInt(r + 8);
    if (n < 0 || n > size / 24) return kStatusSizeMismatch;
    std::int64_t pos = 12 + 24 * n;
    if (pos + 4 > size) return kStatusSizeMismatch;
    const std::int64_t m = GraphicsReadInt(r + pos);
    pos += 4;
    if (m < 0 || m > (size - pos) / 4) return kStatusSizeMismatch;
    const std::uint8_t* list = r + pos;
    for (std::int64_t i = 0; i < m;) {
        const std::int64_t k = GraphicsReadInt(list + 4 * i);
        const std::int64_t a = k < 0 ? -k : k;
        ++i;
        if (a > m - i) return kStatusSizeMismatch;
        for (std::int64_t j = 0; j < a; ++j, ++i) {
            const std::int64_t index = GraphicsReadInt(list + 4 * i);
            if (index < 0 || index >= n) return kStatusSizeMismatch;
        }
    }
    pos += 4 * m;
    std::int32_t faces = 0;
    std::int32_t edges = 0;
    ShellFaceListCountsBytes(static_cast<std::int32_t>(m), list, &faces, &edges);
    if ((pos = SkipEdgeBlock(r, pos, size, edges)) < 0) return kStatusSizeMismatch;
    if ((pos = SkipFaceBlock(r, pos, size, faces)) < 0) return kStatusSizeMismatch;
    if ((pos = SkipVertexBlock(r, pos, size)) < 0) return kStatusSizeMismatch;
    return pos == size ? kStatusOk : kStatusSizeMismatch;
}

int CheckStyledText(const std::uint8_t* r, std::int64_t size) {
    std::int64_t pos = SkipText(r, 80, size);
    if (pos < 0 || pos + 60 > size) return kStatusSizeMismatch;
    pos = SkipText(r, pos + 60, size);
    if (pos < 0 || pos + 4 > size) return kStatusSizeMismatch;
    pos = r[pos] == 0 ? pos + 4 : SkipText(r, pos, size);
    if (pos < 0) return kStatusSizeMismatch;
    return pos + 8 == size ? kStatusOk : kStatusSizeMismatch;
}

SegmentStoredGraphicsFn g_storedGraphics = nullptr;

}  // namespace

SegmentStoredGraphicsFn SegmentStoredGraphicsSet(SegmentStoredGraphicsFn fn) {
    SegmentStoredGraphicsFn old = g_storedGraphics;
    g_storedGraphics = fn;
    return old;
}

SegmentStoredGraphicsFn SegmentStoredGraphics() {
    return g_storedGraphics;
}

void SegmentPlayHandlersInstall(const SegmentPlayHandler (&handlers)[kGraphicsOpcodeCount]) {
    std::memcpy(g_playHandlers, handlers, sizeof g_playHandlers);
}

void SegmentPlayHandlersClear() {
    std::memset(g_playHandlers, 0, sizeof g_playHandlers);
}

void ShellFaceListCounts(std::int32_t m, const std::int32_t* faceList, std::int32_t* faces, std::int32_t* edges) {
    std::int64_t f = 0;
    std::int64_t e = 0;
    for (std::int64_t i = 0; i < m;) {
        const std::int64_t k = faceList[i++];
        std::int64_t a = k < 0 ? -k : k;
        if (a > m - i) a = m - i;
        if (k >= 0 || f == 0) ++f;
        e += a;
        i += a;
    }
    *faces = static_cast<std::int32_t>(f);
    *edges = static_cast<std::int32_t>(e);
}

void ShellFaceListCountsBytes(std::int32_t m, const std::uint8_t* faceList, std::int32_t* faces,
                              std::int32_t* edges) {
    std::int64_t f = 0;
    std::int64_t e = 0;
    for (std::int64_t i = 0; i < m;) {
        const std::int64_t k = GraphicsReadInt(faceList + 4 * i++);
        std::int64_t a = k < 0 ? -k : k;
        if (a > m - i) a = m - i;
        if (k >= 0 || f == 0) ++f;
        e += a;
        i += a;
    }
    *faces = static_cast<std::int32_t>(f);
    *edges = static_cast<std::int32_t>(e);
}

void MeshCounts(std::int32_t rows, std::int32_t columns, std::int64_t* edges, std::int64_t* faces) {
    if (rows < 1 || columns < 1) {
        *edges = 0;
        *faces = 0;
        return;
    }
    const std::int64_t r = rows;
    const std::int64_t c = columns;
    *edges = 2 * r * c - r - c;
    *faces = (r - 1) * (c - 1);
}

namespace {

// The payload check of a record whose header is sound (size at least 8, a multiple of 4 and within the
// block; opcode 1 .. 20).
int CheckPayload(const std::uint8_t* record, std::int64_t size, std::int32_t opcode) {
    if (kFixedSize[opcode] != 0) return size == kFixedSize[opcode] ? kStatusOk : kStatusSizeMismatch;
    switch (opcode) {
        case kGrPolyline:
        case kGrPolygon: {
            if (size < 12) return kStatusSizeMismatch;
            const std::int64_t n = GraphicsReadInt(record + 8);
            return n >= 0 && 12 + 24 * n == size ? kStatusOk : kStatusSizeMismatch;
        }
        case kGrMesh: return CheckMesh(record, size);
        case kGrShell: return CheckShell(record, size);
        case kGrText: return size >= 108 && TextEnd(record, 104, size) > 0 ? kStatusOk : kStatusSizeMismatch;
        case kGrStyledText: return CheckStyledText(record, size);
        default:  // the name records
            return TextEnd(record, 8, size) > 0 ? kStatusOk : kStatusSizeMismatch;
    }
}

// The header check: the size is at least 8, a multiple of 4 and within available; the opcode 1 .. 20.
inline bool HeaderSound(std::int64_t size, std::int32_t opcode, std::size_t available) {
    return size >= 8 && size % 4 == 0 && static_cast<std::uint64_t>(size) <= available && opcode >= 1 &&
           opcode <= 20;
}

}  // namespace

int GraphicsRecordCheck(const std::uint8_t* record, std::size_t available) {
    if (available < 8) return kStatusSizeMismatch;
    const std::int64_t size = GraphicsReadInt(record);
    const std::int32_t opcode = GraphicsReadInt(record + 4);
    if (!HeaderSound(size, opcode, available)) return kStatusSizeMismatch;
    return CheckPayload(record, size, opcode);
}

namespace {

// The block's own header: the total size equal to the length, a record count that 8-byte records could
// fill at most → 0 and *n, or 67.
int BlockHeaderCheck(const std::uint8_t* block, std::size_t length, std::int64_t* n) {
    if (!block || length < kSegmentBlockHeader || length > INT32_MAX) return kStatusSizeMismatch;
    if (static_cast<std::size_t>(static_cast<std::uint32_t>(GraphicsReadInt(block))) != length) {
        return kStatusSizeMismatch;
    }
    *n = GraphicsReadInt(block + 4);
    if (*n < 0 || *n > static_cast<std::int64_t>((length - 8) / 8)) return kStatusSizeMismatch;
    return kStatusOk;
}

// Checks the n records of a block whose header is sound, handing each sound record to each(record) as it
// goes → 0 when all n are sound and end exactly at the length, 67 at the first that is not. The same
// checks as GraphicsRecordCheck record by record, with the header and the point records (the bulk of
// most blocks) tested here in the loop rather than through a call each.
constexpr std::size_t kCheckAhead = 512;

template <typename Each>
int CheckRecords(const std::uint8_t* block, std::size_t length, std::int64_t n, Each&& each) {
    std::size_t pos = kSegmentBlockHeader;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::size_t available = length - pos;
        if (available < 8) return kStatusSizeMismatch;
        const std::uint8_t* record = block + pos;
        // The walk waits on each record's size before it can read the next: the bytes a few records on
        // are asked for ahead.
        if (kCheckAhead < available) __builtin_prefetch(record + kCheckAhead);
        const std::int64_t size = GraphicsReadInt(record);
        const std::int32_t opcode = GraphicsReadInt(record + 4);
        if (!HeaderSound(size, opcode, available)) return kStatusSizeMismatch;
        if (opcode == kGrPolyline || opcode == kGrPolygon) {
            // size >= 8 and within the block: the count word lies inside when size >= 12.
            if (size < 12 || 12 + 24 * static_cast<std::int64_t>(GraphicsReadInt(record + 8)) != size) {
                return kStatusSizeMismatch;
            }
        } else if (const int status = CheckPayload(record, size, opcode); status != kStatusOk) {
            return status;
        }
        each(record);
        pos += static_cast<std::size_t>(size);
    }
    return pos == length ? kStatusOk : kStatusSizeMismatch;
}

}  // namespace

int SegmentBlockCheck(const std::uint8_t* block, std::size_t length) {
    std::int64_t n = 0;
    if (const int status = BlockHeaderCheck(block, length, &n); status != kStatusOk) return status;
    return CheckRecords(block, length, n, [](const std::uint8_t*) {});
}

// ---- DisplayListSegment ----------------------------------------------------------------------------------

DisplayListSegment::DisplayListSegment() {
    std::memcpy(playHandlers, g_playHandlers, sizeof playHandlers);
}

DisplayListSegment::~DisplayListSegment() {
    FreeRecords();
    MemFree(block);
    block = nullptr;
}

void DisplayListSegment::FreeRecords() {
    // Records are separate allocations only while no block holds them.
    if (!block) {
        for (std::int32_t i = 0; i < records.count; ++i) MemFree(records.items[i]);
    }
    // The entries go with their storage: keeping (and zeroing) room for entries nobody adds costs a
    // block as large as the entries themselves at every destruction and reload.
    PtrArrayResize(&records, 0);
}

std::int32_t DisplayListSegment::SegmentAddRecord(void* record) {
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    const std::int32_t size = GraphicsReadInt(bytes);
    // A compiled block would not hold the record: it is not taken (the segment owns it, so it goes).
    if (block && !loading_) {
        MemFree(record);
        return 0;
    }
    if (size < kGraphicsRecordHeader || size > INT32_MAX - totalSize) {
        if (!loading_) MemFree(record);
        return 0;
    }
    // Room left and no trailing empty entry to trim: stored here, as PtrArrayPush would (a load adds a
    // record per call, into entries sized for all of them).
    if (records.count < records.capacity && (records.count == 0 || records.items[records.count - 1])) {
        records.items[records.count++] = record;
    } else {
        PtrArrayPush(&records, record);
    }
    totalSize += size;
    ++count;
    return size;
}

std::uint8_t* DisplayListSegment::SegmentCompile() {
    if (block) return block;
    auto* out = static_cast<std::uint8_t*>(MemAllocObject(static_cast<std::size_t>(totalSize)));
    if (!out) return nullptr;
    GraphicsWriteInt(out, totalSize);
    GraphicsWriteInt(out + 4, count);
    std::size_t pos = kSegmentBlockHeader;
    for (std::int32_t i = 0; i < count; ++i) {
        auto* record = static_cast<std::uint8_t*>(records.items[i]);
        const auto size = static_cast<std::size_t>(GraphicsReadInt(record));
        std::memcpy(out + pos, record, size);
        records.items[i] = out + pos;
        MemFree(record);
        pos += size;
    }
    block = out;
    return block;
}

int DisplayListSegment::SegmentLoad(std::uint8_t* loadedBlock, std::size_t length) {
    FreeRecords();
    MemFree(block);
    block = nullptr;
    count = 0;
    totalSize = kSegmentBlockHeader;
    std::int64_t n = 0;
    if (const int status = BlockHeaderCheck(loadedBlock, length, &n); status != kStatusOk) return status;
    PtrArrayResize(&records, static_cast<std::int32_t>(n));  // room for exactly the n entries
    if (typeid(*this) == typeid(DisplayListSegment)) {
        // Adding is this class's own SegmentAddRecord, which nothing watches until the load returns: each
        // record is entered as the check passes it, in one walk of the block, and a refused block leaves
        // the segment empty all the same.
        void** entries = records.items;
        std::int32_t added = 0;
        const int status = CheckRecords(loadedBlock, length, n, [&](const std::uint8_t* record) {
            entries[added++] = const_cast<std::uint8_t*>(record);
        });
        if (status != kStatusOk) {
            PtrArrayResize(&records, 0);
            return status;
        }
        block = loadedBlock;
        records.count = added;
        count = added;
        totalSize = static_cast<std::int32_t>(length);  // 8 and the sizes of the records, which end there
        return kStatusOk;
    }
    // A derived segment sees its SegmentAddRecord called for the records of a checked block only.
    if (const int status = CheckRecords(loadedBlock, length, n, [](const std::uint8_t*) {}); status != kStatusOk) {
        PtrArrayResize(&records, 0);
        return status;
    }
    block = loadedBlock;
    std::size_t pos = kSegmentBlockHeader;
    loading_ = true;
    while (count < n) pos += static_cast<std::size_t>(SegmentAddRecord(block + pos));
    loading_ = false;
    return kStatusOk;
}

// How many entries ahead of the record playing SegmentPlay asks for a record's bytes.
constexpr std::int32_t kPlayAhead = 8;

std::int32_t DisplayListSegment::SegmentPlay(GraphicsContext* target) {
    PtrArrayTrim(&records);
    for (std::int32_t i = 0; i < records.count; ++i) {
        // The record a few entries on is asked for now: each handler first waits on its record's header.
        if (i + kPlayAhead < records.count) __builtin_prefetch(records.items[i + kPlayAhead]);
        const auto* record = static_cast<const std::uint8_t*>(records.items[i]);
        const auto opcode = static_cast<std::uint32_t>(GraphicsReadInt(record + 4));
        if (opcode >= static_cast<std::uint32_t>(kGraphicsOpcodeCount)) continue;
        if (SegmentPlayHandler handler = playHandlers[opcode]) handler(record + kGraphicsRecordHeader, target);
    }
    return 1;
}

}  // namespace drafter
