/*
 * Writes the trailer, a framed second copy of the file header's fields together with a row of
 * handles, and checks and reads it back from memory. The writer packs everything into an in-memory
 * ObjectReader first, because the length at the front is known only at the end and is itself
 * covered by the CRC. The reader works on a frame that is already in memory and unpacks nothing
 * until FileTrailerFrameCheck has accepted its sentinels, length and CRC. Fields and handles are
 * found by order alone, so both directions must run through them in the same sequence.
 */
#include "drawingfile/file_trailer.h"

#include <cstring>

#include "database/filing/bit_stream.h"
#include "database/core/handle_node.h"
#include "database/tables/header_vars.h"
#include "database/filing/object_reader.h"
#include "foundation/crc16.h"
#include "foundation/status.h"

namespace drafter {

namespace file_trailer_detail {

// The table kinds of trailer handles 1 to 10.
constexpr int kTrailerTableKinds[10] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11};

// A null id and an id without a node both give handle 0, so the trailer still gets an entry in
// that place.
Handle64 HandleOfId(ObjectId id) {
    if (id == kNullObjectId) return Handle64{0, 0};
    const HandleNode* node = ObjectIdToNode(id);
    return node != nullptr ? HandleNodeHandle(node) : Handle64{0, 0};
}

// Each byte is widened to 32 bits unsigned before shifting, so the top byte cannot run into a sign
// bit. The bytes 67 00 00 00 (hexadecimal) give 103.
std::uint32_t Little32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

}  // namespace file_trailer_detail

// Kind 4 is left out of the table, so index and kind part ways there: index 3 gives kind 3, index
// 4 gives kind 5. An index outside 1 to 10 gives 0.
int TrailerHandleTableKind(int index) {
    return index >= 1 && index <= 10 ? file_trailer_detail::kTrailerTableKinds[index - 1] : 0;
}

int TrailerHandlesWrite(ObjectReader* packed, const HeaderVars* vars) {
    Handle64 seed{0, 0};
    HeaderVarsGetHandleSeed(vars, &seed);
    packed->WriteHandle(seed);
    for (int i = 1; i <= 10; ++i) {
        // Reset for each table, so an id the lookup does not set is written as handle 0 and not as
        // the previous table's handle.
        ObjectId id = kNullObjectId;
        HeaderVarsGetTableId(vars, TrailerHandleTableKind(i), &id);
        packed->WriteHandle(file_trailer_detail::HandleOfId(id));
    }
    for (int i = 11; i < kTrailerHandleCount; ++i) packed->WriteHandle(Handle64{0, 0});
    return packed->Status();
}

// The index is only checked against the range; it does not position the reader. The handle
// returned is the next one in the stream, so calls must go in ascending order from 0.
int TrailerHandleRead(Handle64* handle, ObjectReader* reader, int index) {
    if (index < 0 || index >= kTrailerHandleCount) return kStatusValueOutOfRange;
    return FilerReadHandleBytes(reader, handle);
}

int FileTrailerEntriesRead(TrailerHandles* handles, ObjectReader* reader) {
    std::int32_t count = 0;
    if (reader->ReadInt32(&count) != kStatusOk) return reader->Status();
    for (int i = 0; i < kTrailerHandleCount; ++i) {
        const int status = TrailerHandleRead(&handles->handles[i], reader, i);
        if (status != kStatusOk) return status;
    }
    return kStatusOk;
}

int FileTrailerWrite(DrawingFileFiler* filer, const FileHeader* header, const HeaderVars* vars) {
    // Taken before the opening sentinel is written, so the position stored in the trailer is that
    // of its first byte.
    const std::int64_t at = filer->Tell();
    filer->WriteBytes(kDrawingSentinels[kDrawingSentinelTrailer], kSectionSentinelSize);

    ObjectReader packed;
    packed.Rewind();
    packed.WriteRawLong(0);  // becomes the length field
    packed.WriteInt32(static_cast<std::int32_t>(at));
    // The flag 1 leaves out the callback-part offset, so FileTrailerRead must pass it as well or
    // the later fields would shift.
    int status = FileHeaderFieldsWrite(header, &packed, 1);
    if (status == kStatusOk) {
        packed.WriteInt32(kTrailerHandleCount);
        TrailerHandlesWrite(&packed, vars);
        status = packed.Status();
    }
    if (status != kStatusOk) return status;

    // S: the packed bytes, a partly used last byte included; the length field counts the CRC too.
    const std::uint64_t size = (packed.LengthBits() + 7) / 8;
    // The length counts its own 4 bytes, the packed data and the CRC. For 803 bits, (803 + 7) / 8
    // = 101 bytes, and 103 is stored.
    packed.PatchRawLong(0, static_cast<std::uint32_t>(size + 2));
    packed.Rewind();
    if (packed.Status() != kStatusOk) return packed.Status();

    FilerStatusRecord* record = filer->StatusRecord();
    if (record == nullptr) return kStatusOutOfMemory;
    // The CRC starts behind the opening sentinel and takes in the patched length field, so the
    // patch has to come before this copy.
    Crc16Seed(&record->crc);
    record->crcOn = 1;
    status = packed.CopyTo(filer);
    record->crcOn = 0;
    if (status != kStatusOk) return status;
    if (filer->Status() != kStatusOk) return filer->Status();
    filer->WriteUInt16(Crc16Value(record->crc));

    std::uint8_t closing[kSectionSentinelSize];
    for (std::size_t i = 0; i < kSectionSentinelSize; ++i) {
        closing[i] = static_cast<std::uint8_t>(~kDrawingSentinels[kDrawingSentinelTrailer][i]);
    }
    return filer->WriteBytes(closing, kSectionSentinelSize);
}

int FileTrailerFrameCheck(const std::uint8_t* frame, std::size_t count) {
    if (count < kTrailerFrameOverhead) return kStatusSentinelMismatch;
    const std::uint8_t* sentinel = kDrawingSentinels[kDrawingSentinelTrailer];
    if (std::memcmp(frame, sentinel, kSectionSentinelSize) != 0) return kStatusSentinelMismatch;
    // The closing sentinel is located from count, so the frame passed in must end exactly with it.
    const std::uint8_t* closing = frame + count - kSectionSentinelSize;
    for (std::size_t i = 0; i < kSectionSentinelSize; ++i) {
        if (closing[i] != static_cast<std::uint8_t>(~sentinel[i])) return kStatusSentinelMismatch;
    }
    const std::uint32_t length = file_trailer_detail::Little32(frame + kSectionSentinelSize);
    const std::size_t distance = count - kSectionSentinelSize;  // opening to closing sentinel
    // Six is the length field plus the CRC; the lower bound also keeps the unsigned subtractions
    // here and in FileTrailerRead from wrapping. The upper bound keeps the CRC word in front of
    // the closing sentinel: a frame of 135 bytes has distance 119 and allows a length of at most
    // 103.
    if (length < 6 || length > distance - kSectionSentinelSize) return kStatusSizeMismatch;
    Crc16Register crc;
    Crc16Seed(&crc);
    // With a length of 103 the CRC runs over 101 bytes from the length field on, and the stored
    // word is the two bytes after them, low byte first.
    Crc16UpdateState(&crc, frame + kSectionSentinelSize, length - 2);
    const std::uint8_t* stored = frame + kSectionSentinelSize + length - 2;
    const std::uint16_t value = static_cast<std::uint16_t>(stored[0] | (stored[1] << 8));
    return value == Crc16Value(crc) ? kStatusOk : kStatusCrcMismatch;
}

int FileTrailerRead(const std::uint8_t* frame, std::size_t count, std::uint32_t* position, FileHeader* header,
                    TrailerHandles* handles) {
    int status = FileTrailerFrameCheck(frame, count);
    if (status != kStatusOk) return status;
    const std::uint32_t length = file_trailer_detail::Little32(frame + kSectionSentinelSize);
    ObjectReader reader;
    reader.Rewind();
    // The length field fills four whole bytes, so leaving it out keeps the packed bits behind it
    // aligned. The two CRC bytes are copied along but lie behind the last handle.
    BitStreamWriteBytes(&reader.Stream(), frame + kSectionSentinelSize + 4, length - 4);
    reader.Rewind();
    std::int32_t at = 0;
    if (reader.ReadInt32(&at) != kStatusOk) return reader.Status();
    status = FileHeaderFieldsRead(header, &reader, 1);
    if (status != kStatusOk) return status;
    status = FileTrailerEntriesRead(handles, &reader);
    if (status != kStatusOk) return status;
    *position = static_cast<std::uint32_t>(at);
    return kStatusOk;
}

}  // namespace drafter
