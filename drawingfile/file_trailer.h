// The drawing file's trailer: the last framed part of the file.
//
// Frame (written by FileTrailerWrite):
//   16     trailer sentinel (kDrawingSentinelTrailer)
//   4      length L, least significant byte first: 4 + the body's bytes + 2
//   L - 6  body, packed (object filer forms), the last byte padded with zero bits:
//            the trailer position T (packed 32-bit): the file offset of the opening sentinel,
//            the file-header fields without the callback-part offset (FileHeaderFieldsWrite, trailer copy),
//            the count 14 (packed 32-bit),
//            fourteen handles, each a count byte and its big-endian bytes (TrailerHandlesWrite)
//   2      CRC-16 (kCrc16Seed) of the length field and the body, low byte first
//   16     the sentinel complemented
// So L is the distance between the two sentinels minus 16. A loader that finds the opening sentinel at F
// reads T and learns that the file was shifted by F - T.
//
// The fourteen handles: 0 the handle seed; 1 to 10 the tables of kinds 1, 2, 3, 5, 6, 7, 8, 9, 10, 11
// (block, layer, text style, linetype, named view, user coordinate system, viewport configuration,
// registered application, dimension style, the legacy kind 11); 11 to 13 are written as 0 and carried.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/filing/stream_filer.h"
#include "drawingfile/file_layout.h"
#include "foundation/handle_values.h"

namespace drafter {

class HeaderVars;
class ObjectReader;

constexpr int kTrailerHandleCount = 14;
// Bytes of the frame around the body: two sentinels, the length field and the CRC.
constexpr std::size_t kTrailerFrameOverhead = 2 * kSectionSentinelSize + 4 + 2;

// The fourteen handles of a trailer, as the loader keeps them.
struct TrailerHandles {
    Handle64 handles[kTrailerHandleCount];
};

// The table kind behind trailer handle 1 to 10 (0 for the other indexes).
int TrailerHandleTableKind(int index);

// Writes the trailer at the filer's position (see the head of this file). Answers the first failure
// (the packed stream's or the file filer's) or the last write's status; the filer's CRC is off afterwards.
int FileTrailerWrite(DrawingFileFiler* filer, const FileHeader* header, const HeaderVars* vars);

// The fourteen handles in their packed form: the handle seed, the ten table handles, three zero handles.
// → the packed stream's status.
int TrailerHandlesWrite(ObjectReader* packed, const HeaderVars* vars);
// Reads handle `index` (0 to 13) in the form TrailerHandlesWrite writes. → the stream's status (11 for a
// count byte above 8).
int TrailerHandleRead(Handle64* handle, ObjectReader* reader, int index);
// Reads the count (packed 32-bit, not compared) and the fourteen handles. → the stream's status.
int FileTrailerEntriesRead(TrailerHandles* handles, ObjectReader* reader);

// The loader's frame check over the bytes from the first byte of the opening sentinel to the last byte
// of the closing one: both sentinels (66), a length field from 6 up to the sentinel distance minus 16
// (67) and the stored CRC (65). 0 when the frame is sound.
int FileTrailerFrameCheck(const std::uint8_t* frame, std::size_t count);
// Checks the frame and reads the trailer: the position it was written at, the header-field copy and the
// handles. → 0, a frame failure or the packed read's failure.
int FileTrailerRead(const std::uint8_t* frame, std::size_t count, std::uint32_t* position, FileHeader* header,
                    TrailerHandles* handles);

}  // namespace drafter
