/*
 * Pulls bytes and little-endian integers out of an attached paged stream and moves its position,
 * under a status that sticks. ReadBytes and Seek hand over to the free functions, which reach back
 * through Stream, Status and StatusRecord; single bytes take their own path through ReadOneByte.
 * Failures go through SetStatus, after which reads and seeks answer that status without touching
 * the stream.
 */
#include "database/stream_filer.h"

#include <algorithm>
#include <climits>

#include "foundation/status.h"

namespace drafter {

DRAFTER_DEFINE_CLASS(StreamFiler, "StreamFiler", "FilerBase")

void StreamFiler::SetStatus(int status) {
    status_ = status;
    FilerBase::SetStatus(status);
}

int StreamFiler::ReadOneByte(std::uint8_t* out) {
    if (status_ != kStatusOk) return status_;
    std::uint8_t byte = 0;
    if (!stream_ || StreamRead(&byte, 1, 1, stream_) != 1) {
        SetStatus(kStatusIoError);
        return kStatusIoError;
    }
    FilerStatusRecord* record = StatusRecord();
    // Fed only once the byte has arrived, so a failed read leaves the CRC and *out as they were.
    if (record && record->crcOn) Crc16UpdateState(&record->crc, &byte, 1);
    *out = byte;
    return kStatusOk;
}

int StreamFiler::ReadInt8(std::int8_t* out) {
    std::uint8_t byte = 0;
    const int status = ReadOneByte(&byte);
    if (status == kStatusOk) *out = static_cast<std::int8_t>(byte);
    return status;
}

int StreamFiler::ReadByte(std::uint8_t* out) {
    return ReadOneByte(out);
}

int StreamFiler::ReadBytes(void* buffer, std::size_t count) {
    return StreamFilerReadBytes(this, buffer, count);
}

int StreamFiler::Seek(std::int64_t position, int mode) {
    return StreamFilerSeek(this, position, mode);
}

int StreamFilerReadBytes(StreamFiler* filer, void* buffer, std::size_t count) {
    if (filer->Status() != kStatusOk) return filer->Status();
    PagedFile* stream = filer->Stream();
    if (!stream) {
        filer->SetStatus(kStatusIoError);
        return kStatusIoError;
    }
    FilerStatusRecord* record = filer->StatusRecord();
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        // A request of 40000 bytes runs as steps of 16384, 16384 and 7232.
        const std::size_t step = std::min(count, kStreamFilerReadStep);
        const std::size_t got = StreamRead(bytes, 1, step, stream);
        // Comes before the short-read test, so the bytes that did arrive count in the CRC even
        // when the read then fails.
        if (record && record->crcOn) Crc16UpdateState(&record->crc, bytes, got);
        if (got < step) {
            filer->SetStatus(kStatusIoError);
            return kStatusIoError;
        }
        bytes += step;
        count -= step;
    }
    return filer->Status();
}

int StreamFilerReadLong(StreamFiler* filer, std::int32_t* out) {
    std::uint8_t bytes[4];
    // *out is stored only when all four bytes are in; 01 02 00 00 gives 513.
    if (StreamFilerReadBytes(filer, bytes, 4) != kStatusOk) return filer->Status();
    *out = static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                     std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
    return kStatusOk;
}

int StreamFilerGetShort(StreamFiler* filer, std::int16_t* out) {
    std::uint8_t bytes[2];
    if (StreamFilerReadBytes(filer, bytes, 2) != kStatusOk) return filer->Status();
    *out = static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
    return kStatusOk;
}

int StreamFilerSeek(StreamFiler* filer, std::int64_t position, int mode) {
    if (filer->Status() != kStatusOk) return filer->Status();
    if (mode < 0 || mode > 2) {
        filer->SetStatus(kStatusBadSeekMode);
        return kStatusBadSeekMode;
    }
    PagedFile* stream = filer->Stream();
    // StreamSeek takes a long, so a position outside its range is refused before the cast could
    // change it.
    if (!stream || position < LONG_MIN || position > LONG_MAX ||
        StreamSeek(stream, static_cast<long>(position), mode) != 0) {
        filer->SetStatus(kStatusIoError);
        return kStatusIoError;
    }
    return kStatusOk;
}

}  // namespace drafter
