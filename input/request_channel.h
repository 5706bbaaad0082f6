// The request channel's buffer: the 512 bytes the editor and the interpreter side exchange.
//
// The buffer holds an op word and up to 19 records of 26 bytes (a 16-bit type word and a 24-byte value,
// input/typed_values.h). The editor writes values at the read cursor and pops them from it; a text runs
// on over the records after its own, a long text travels as a header record (type 25) whose pieces follow
// in later exchanges. Every field is read and written byte by byte, little-endian: the buffer crosses to
// another process.
//
// This is the one-buffer form: no transport is attached yet, so wherever a value needs the next buffer
// (past record 18, a continuation marker, a long text longer than its first piece) the operations answer
// -1. InputGet answers -1 until the request service loop exists.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace drafter {

// ---- Layout (shared with the interpreter side: never change) ----------------------------------------

constexpr std::size_t kChannelBufferSize = 512;
constexpr std::size_t kChannelRecordSize = 26;
constexpr int kChannelRecordCount = 19;
constexpr std::size_t kChannelRecordsOffset = 2;  // record i at 2 + 26 x i
constexpr std::size_t kChannelValueOffset = 2;    // the value follows the type word
// A long text's pieces start at buffer offset 12 (record 0's value plus 8) and hold up to 495 bytes.
constexpr std::size_t kChannelLongTextPieceOffset = 12;
constexpr std::size_t kChannelLongTextPiece = 495;

// Record types of the buffer's own traffic.
constexpr std::int16_t kChannelTypeContinuation = 13;
constexpr std::int16_t kChannelTypeLongTextHeader = 25;
constexpr std::int16_t kChannelTypeLongText = 26;

// The editor's end of the channel: the buffer and its state.
struct RequestChannel {
    std::uint8_t buffer[kChannelBufferSize];
    std::int16_t cursor;  // the next record to pop, also the count of records written
    // The text assembled from a long-text header (a type-26 record stands for it in the buffer, holding
    // only its source kind), owned until a list reader takes it.
    char* longTextIn;
    // The text of a long-text header the editor wrote (not owned), sent in pieces by the transport.
    const char* longTextOut;
};

// The program's channel.
RequestChannel& RequestChannelMain();

// Empties the buffer and the cursor; frees an assembled long text nobody took.
void ChannelClear(RequestChannel& channel);

// ---- Fields ------------------------------------------------------------------------------------------

// Little-endian fields at a byte offset of the buffer (the caller keeps the offset inside). Inline: the
// record decoder reads every value through them.
namespace channel_bytes {
template <typename T, typename U>
inline T Load(const std::uint8_t* p) {
    U bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, p, sizeof bits);
    } else {
        for (std::size_t i = sizeof bits; i-- > 0;) bits = static_cast<U>((bits << 8) | p[i]);
    }
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
template <typename T, typename U>
inline void Store(std::uint8_t* p, T value) {
    U bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t i = 0; i < sizeof bits; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}
}  // namespace channel_bytes

inline std::int16_t ChannelGet16(const RequestChannel& channel, std::size_t offset) {
    return channel_bytes::Load<std::int16_t, std::uint16_t>(channel.buffer + offset);
}
inline std::int32_t ChannelGet32(const RequestChannel& channel, std::size_t offset) {
    return channel_bytes::Load<std::int32_t, std::uint32_t>(channel.buffer + offset);
}
inline double ChannelGetReal(const RequestChannel& channel, std::size_t offset) {
    return channel_bytes::Load<double, std::uint64_t>(channel.buffer + offset);
}
inline void ChannelPut16(RequestChannel& channel, std::size_t offset, std::int16_t value) {
    channel_bytes::Store<std::int16_t, std::uint16_t>(channel.buffer + offset, value);
}
inline void ChannelPut32(RequestChannel& channel, std::size_t offset, std::int32_t value) {
    channel_bytes::Store<std::int32_t, std::uint32_t>(channel.buffer + offset, value);
}
inline void ChannelPutReal(RequestChannel& channel, std::size_t offset, double value) {
    channel_bytes::Store<double, std::uint64_t>(channel.buffer + offset, value);
}

std::int16_t ChannelOpGet(const RequestChannel& channel);
void ChannelOpSet(RequestChannel& channel, std::int16_t op);
// The byte offset of record index's value area.
constexpr std::size_t ChannelValueOffset(int index) {
    return kChannelRecordsOffset + kChannelRecordSize * static_cast<std::size_t>(index) + kChannelValueOffset;
}
// The type word of record index (0 for an index outside the buffer).
inline std::int16_t ChannelRecordType(const RequestChannel& channel, int index) {
    if (index < 0 || index >= kChannelRecordCount) return 0;
    return ChannelGet16(channel, ChannelValueOffset(index) - kChannelValueOffset);
}
void ChannelRecordTypeSet(RequestChannel& channel, int index, std::int16_t type);

// ---- Records -----------------------------------------------------------------------------------------

// 1 when a text of length characters with its terminating zero fits inline into the buffer from record's
// value on (26 x record + length + 4 is below 511), else 0.
constexpr int ChannelFitsRecords(int record, std::size_t length) {
    return kChannelRecordSize * static_cast<std::size_t>(record) + length + 4 < 511 ? 1 : 0;
}
// Records a text of length characters takes: 1 up to 23, else (length + 2) / 26 + 1.
constexpr int ChannelTextRecords(std::size_t length) {
    return length <= 23 ? 1 : static_cast<int>((length + 2) / kChannelRecordSize + 1);
}
// Records a byte chunk of count bytes takes: 1 up to 22, else (count + 3) / 26 + 1.
constexpr int ChannelChunkRecords(std::size_t count) {
    return count <= 22 ? 1 : static_cast<int>((count + 3) / kChannelRecordSize + 1);
}

// Returns the index of the next record and advances the cursor past it (by the records its value
// occupies). A long-text header whose text came whole is assembled and rewritten as type 26. Answers -1
// past record 18, at a continuation marker, for a damaged record (a text without its NUL or a chunk past
// the buffer's end) and for a long text that needs further pieces.
int ChannelPopRecord(RequestChannel& channel);

// Makes room for a value of length bytes and returns the record index where it goes (the cursor); the
// cursor is not moved. Answers -1 when the value would pass record 18 (the buffer would have to go out
// first: the record at the cursor then holds a continuation marker).
int ChannelEnsureRoom(RequestChannel& channel, std::size_t length);

// ---- The request service loop ------------------------------------------------------------------------

// Sends a request kind and serves the interpreter side's requests; -1 while no interpreter is attached.
int InputGet(int kind);

}  // namespace drafter
