// The display-list segment: the recorded graphics of one object as a sequence of graphics records.
//
// The recorders of the display (display/graphics/graphics_record.h) append one record per drawing call while an
// object draws itself; the segment compiles the records into one contiguous block that the object filer
// stores with the object, loads a stored block back (checked: a stored block is outside input) and plays
// its records into a drawing context through the play handlers the display installs.
//
//     DisplayListSegment segment;                 // records appended by the recorders
//     std::uint8_t* block = segment.SegmentCompile();   // owned by the segment
//     DisplayListSegment loaded;
//     if (loaded.SegmentLoad(copy, length) == kStatusOk) loaded.SegmentPlay(context);
//
// Stored form, little-endian, never to change: a block is {total size, record count} (32-bit each) and
// the records back to back; a record is {size, opcode} (32-bit each) and its payload, size a multiple of 4.
// The payload layouts are listed in display/graphics/graphics_record.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/small_array.h"

namespace drafter {

class GraphicsContext;

// Opcodes of the graphics records.
enum GraphicsOpcode : std::int32_t {
    kGrExtentsBox = 1,
    kGrCircle = 2,
    kGrCircleThrough3 = 3,
    kGrArc = 4,
    kGrArcThrough3 = 5,
    kGrPolyline = 6,
    kGrPolygon = 7,
    kGrMesh = 8,
    kGrShell = 9,
    kGrText = 10,
    kGrStyledText = 11,
    kGrConstructionLine = 12,
    kGrRay = 13,
    kGrColour = 14,
    kGrLayerName = 15,
    kGrLayerIndex = 16,
    kGrLinetypeName = 17,
    kGrLinetypeIndex = 18,
    kGrMarker = 19,
    kGrFillType = 20,
};
constexpr int kGraphicsOpcodeCount = 21;       // handler tables are indexed by opcode 0 .. 20
constexpr std::int32_t kGraphicsRecordHeader = 8;  // size and opcode
constexpr std::int32_t kSegmentBlockHeader = 8;    // total size and record count

// The data blocks of mesh and shell records: a descriptor word with one bit per array present, then the
// arrays in bit order, one element per edge or face: 16-bit arrays (padded to 4 bytes as a whole), name
// arrays (each name with its NUL, padded to 4; a missing name is stored empty), visibility 32-bit. Vertex
// data is not recorded (its descriptor is 0).
constexpr std::int32_t kEdgeDataColours = 1 << 0;
constexpr std::int32_t kEdgeDataLayerIndices = 1 << 1;
constexpr std::int32_t kEdgeDataLinetypeIndices = 1 << 2;
constexpr std::int32_t kEdgeDataLayerNames = 1 << 3;
constexpr std::int32_t kEdgeDataLinetypeNames = 1 << 4;
constexpr std::int32_t kEdgeDataVisibility = 1 << 6;
constexpr std::int32_t kEdgeDataKnown = 0x5F;
constexpr std::int32_t kFaceDataColours = 1 << 0;
constexpr std::int32_t kFaceDataLayerIndices = 1 << 1;
constexpr std::int32_t kFaceDataLayerNames = 1 << 2;
constexpr std::int32_t kFaceDataVisibility = 1 << 5;
constexpr std::int32_t kFaceDataKnown = 0x27;

// A play handler: repeats on the context the drawing call of a record of its opcode (payload = record + 8).
using SegmentPlayHandler = void (*)(const std::uint8_t* payload, GraphicsContext* target);

// Installs the program-wide play handlers that new segments take (the display's; null entries draw
// nothing). Answers nothing; a segment made before keeps its table.
void SegmentPlayHandlersInstall(const SegmentPlayHandler (&handlers)[kGraphicsOpcodeCount]);
// Removes them (segments made afterwards play nothing).
void SegmentPlayHandlersClear();

// 32-bit little-endian access to record bytes (records are 4-byte aligned at most). Inline: the check,
// the load and every play handler read each field through them, so a call per field would cost more
// than the read.
inline std::uint32_t GraphicsLoadWord(const std::uint8_t* at) {
    std::uint32_t v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}
inline void GraphicsStoreWord(std::uint8_t* at, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(at, &v, sizeof v);
}
inline std::int32_t GraphicsReadInt(const std::uint8_t* at) {
    return static_cast<std::int32_t>(GraphicsLoadWord(at));
}
inline void GraphicsWriteInt(std::uint8_t* at, std::int32_t value) {
    GraphicsStoreWord(at, static_cast<std::uint32_t>(value));
}
inline double GraphicsReadDouble(const std::uint8_t* at) {
    std::uint64_t bits;
    std::memcpy(&bits, at, sizeof bits);
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline void GraphicsWriteDouble(std::uint8_t* at, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
    std::memcpy(at, &bits, sizeof bits);
}
// A byte count rounded up to a multiple of 4.
constexpr std::int64_t GraphicsPadded(std::int64_t s) { return s + ((4 - (s % 4)) % 4); }

// The face and edge counts of a shell's face list of m entries: one face per loop that is not a hole
// (a negative count -k is a hole of k indices joining the face before it; a leading hole counts as a face),
// edges the sum of the absolute loop counts. A loop running past the list counts what the list holds.
void ShellFaceListCounts(std::int32_t m, const std::int32_t* faceList, std::int32_t* faces, std::int32_t* edges);
// The same for a face list held in record bytes (little-endian words).
void ShellFaceListCountsBytes(std::int32_t m, const std::uint8_t* faceList, std::int32_t* faces,
                              std::int32_t* edges);
// The edge and face counts of a mesh of rows x columns (0 for fewer than one row or column).
void MeshCounts(std::int32_t rows, std::int32_t columns, std::int64_t* edges, std::int64_t* faces);

// Checks one record against its opcode: 0 when its payload is whole and consistent, 67 otherwise.
// record points at the header; available is the number of bytes from it to the end of the block.
int GraphicsRecordCheck(const std::uint8_t* record, std::size_t available);
// Checks a whole compiled block of the given length → 0 or 67 (see SegmentLoad).
int SegmentBlockCheck(const std::uint8_t* block, std::size_t length);

// Objects that carry stored graphics of their own (proxy entities): the seam answers 1 with their bytes
// (still the object's) or 0 for any other object. The compile hook asks it before recording.
using SegmentStoredGraphicsFn = int (*)(const void* object, const std::uint8_t** bytes, std::size_t* count);
SegmentStoredGraphicsFn SegmentStoredGraphicsSet(SegmentStoredGraphicsFn fn);
SegmentStoredGraphicsFn SegmentStoredGraphics();

class DisplayListSegment {
public:
    DisplayListSegment();
    virtual ~DisplayListSegment();
    DisplayListSegment(const DisplayListSegment&) = delete;
    DisplayListSegment& operator=(const DisplayListSegment&) = delete;

    // Appends a record (MemAllocObject'd; the segment owns it from now on) → its size. Records are added
    // only while no block is set: afterwards the record is freed and 0 answered.
    virtual std::int32_t SegmentAddRecord(void* record);
    // The compiled block (owned by the segment): made on the first call, the same block afterwards.
    std::uint8_t* SegmentCompile();
    // Makes the segment hold the records of a stored block of length bytes (MemAlloc'd) after checking it
    // whole: 0 and the segment owns the block; 67 when the block is damaged (the segment is left empty and
    // the caller keeps the block).
    int SegmentLoad(std::uint8_t* loadedBlock, std::size_t length);
    // Calls the play handler of every record in order → 1.
    std::int32_t SegmentPlay(GraphicsContext* target);
    std::int32_t SegmentTotalSize() const { return totalSize; }

    PtrArray records;
    std::uint8_t* block = nullptr;
    std::int32_t count = 0;
    std::int32_t totalSize = kSegmentBlockHeader;
    SegmentPlayHandler playHandlers[kGraphicsOpcodeCount] = {};

private:
    void FreeRecords();
    bool loading_ = false;
};

}  // namespace drafter
