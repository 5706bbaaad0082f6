/*
 * Moves bytes between memory and an attached paged stream while keeping a running CRC and a sticky
 * status. Stream bytes pass through ReadOneByte, StreamFilerReadBytes or WriteBytes, and these
 * turn a missing stream or a short transfer into the status that later transfers return at once.
 * Strings, counted blocks and handles file their count first and the payload after it, both by
 * these routes, so the CRC covers the counts too. Seeking stands apart: it moves the stream but
 * leaves the CRC register as it is.
 */
#include "database/filing/stream_filer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "database/core/handle_node.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

DRAFTER_DEFINE_CLASS(StreamFiler, "StreamFiler", "FilerBase")

void StreamFiler::SetStatus(int status) {
    status_ = status;
    FilerBase::SetStatus(status);
}

// The byte lands in a local first, so a failed read leaves the caller's value untouched and feeds
// nothing to the CRC.
int StreamFiler::ReadOneByte(std::uint8_t* out) {
    if (status_ != kStatusOk) return status_;
    std::uint8_t byte = 0;
    if (!stream_ || StreamRead(&byte, 1, 1, stream_) != 1) {
        SetStatus(kStatusIoError);
        return kStatusIoError;
    }
    FilerStatusRecord* record = StatusRecord();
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

std::int64_t StreamFiler::Tell() const {
    return stream_ ? static_cast<std::int64_t>(StreamTell(stream_)) : -1;
}

int StreamFiler::WriteBytes(const void* buffer, std::size_t count) {
    if (status_ != kStatusOk) return status_;
    // An empty write ends before the stream and the buffer are looked at, so a null buffer is
    // allowed with count 0; WriteCountedBytes relies on this for an empty block.
    if (count == 0) return kStatusOk;
    if (!stream_) {
        SetStatus(kStatusIoError);
        return kStatusIoError;
    }
    FilerStatusRecord* record = StatusRecord();
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // 40000 bytes go out as steps of 16384, 16384 and 7232.
    while (count > 0) {
        const std::size_t step = std::min(count, kStreamFilerReadStep);
        if (record && record->crcOn) Crc16UpdateState(&record->crc, bytes, step);
        if (StreamWrite(bytes, 1, step, stream_) < step) {
            SetStatus(kStatusIoError);
            return kStatusIoError;
        }
        bytes += step;
        count -= step;
    }
    return kStatusOk;
}

int StreamFiler::ReadString(char** holder) {
    if (status_ != kStatusOk) return status_;
    std::int16_t count = 0;
    if (ReadInt16(&count) != kStatusOk) return status_;
    // Going through the unsigned type keeps counts above 32767 positive: FF FF is 65535, where a
    // direct widening of -1 would give a huge size.
    const std::size_t size = static_cast<std::uint16_t>(count);
    auto* text = static_cast<char*>(MemAlloc(size + 1));
    if (!text) return kStatusOutOfMemory;
    // The text is read into a fresh block, so on failure only that block is freed and the holder
    // keeps its old text.
    if (size && ReadBytes(text, size) != kStatusOk) {
        MemFree(text);
        return status_;
    }
    text[size] = '\0';  // a damaged count without its zero still gives a terminated text
    MemFreeAndNull(holder);
    *holder = text;
    return kStatusOk;
}

int StreamFiler::WriteString(const char* text) {
    if (status_ != kStatusOk) return status_;
    const std::size_t length = text ? std::strlen(text) : 0;
    // The count includes the terminating zero, so 65534 characters is the longest text that fits;
    // 65535 would make the count wrap to 0.
    if (length >= 0xFFFF) return Fail(kStatusValueOutOfRange);
    if (WriteInt16(static_cast<std::int16_t>(length + 1)) != kStatusOk) return status_;
    if (length && WriteBytes(text, length) != kStatusOk) return status_;
    // The zero is written on its own because a null text has no terminator to copy; null and empty
    // texts both file as 01 00 00.
    const char zero = '\0';
    return WriteBytes(&zero, 1);
}

int StreamFiler::ReadCountedBytes(CountedBlock* out) {
    if (status_ != kStatusOk) return status_;
    std::int16_t count = 0;
    if (ReadInt16(&count) != kStatusOk) return status_;
    const std::size_t size = static_cast<std::uint16_t>(count);
    void* bytes = nullptr;
    if (size) {
        bytes = MemAlloc(size);
        if (!bytes) return kStatusOutOfMemory;
        if (ReadBytes(bytes, size) != kStatusOk) {
            MemFree(bytes);
            return status_;
        }
    }
    out->length = count;
    out->bytes = bytes;
    return kStatusOk;
}

int StreamFiler::WriteCountedBytes(const CountedBlock& block) {
    if (status_ != kStatusOk) return status_;
    // This must come before the count is written: a negative length would turn into a huge size in
    // the WriteBytes call below.
    if (block.length < 0) return Fail(kStatusValueOutOfRange);
    if (WriteInt16(block.length) != kStatusOk) return status_;
    return WriteBytes(block.bytes, static_cast<std::size_t>(block.length));
}

int StreamFiler::ReadOwnHandle(Handle64* out) {
    if (status_ != kStatusOk) return status_;
    std::uint8_t count = 0;
    if (ReadOneByte(&count) != kStatusOk) return status_;
    // The local array holds eight bytes, so the count has to be checked before it is used as a
    // read size.
    if (count > 8) {
        SetStatus(kStatusIoError);
        return kStatusIoError;
    }
    std::uint8_t bytes[8];
    // A count of 0 reads nothing more and gives handle 0; 02 01 2C gives 0x12C.
    if (count && ReadBytes(bytes, count) != kStatusOk) return status_;
    *out = Handle64FromMinimalBytes(bytes, count);
    return kStatusOk;
}

int StreamFiler::ReadBool(bool* out) {
    std::int32_t value = 0;
    const int status = ReadInt32(&value);
    // Any nonzero integer reads as true, so a filed 2 would be written back by WriteBool as 1.
    if (status == kStatusOk) *out = value != 0;
    return status;
}

int StreamFiler::WriteBool(bool value) {
    return WriteInt32(value ? 1 : 0);
}

int StreamFilerWriteHandle(StreamFiler* filer, const Handle64& handle) {
    return FilerWriteHandleBytes(filer, handle);
}

// Passes the integer through unchanged, where ReadBool reduces it to true or false.
int StreamFilerReadBool32(StreamFiler* filer, std::int32_t* out) {
    return filer->ReadInt32(out);
}

int StreamFilerWriteBool32(StreamFiler* filer, std::int32_t value) {
    return filer->WriteInt32(value);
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
        const std::size_t step = std::min(count, kStreamFilerReadStep);
        // On a short step the buffer may be partly filled, and the CRC still contains the whole
        // steps before it.
        if (StreamRead(bytes, 1, step, stream) < step) {
            filer->SetStatus(kStatusIoError);
            return kStatusIoError;
        }
        if (record && record->crcOn) Crc16UpdateState(&record->crc, bytes, step);
        bytes += step;
        count -= step;
    }
    return filer->Status();
}

int StreamFilerReadLong(StreamFiler* filer, std::int32_t* out) {
    std::uint8_t bytes[4];
    // The value is built from single bytes, so the host's byte order does not matter: 78 56 34 12
    // gives 0x12345678. The shifts are done unsigned to keep the top byte out of the sign bit
    // until the final cast.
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
    // The mode is tested first, so a bad mode is reported even when no stream is attached.
    if (mode < 0 || mode > 2) return kStatusBadSeekMode;
    PagedFile* stream = filer->Stream();
    // The stream takes a long, so where long has 32 bits a position such as 5000000000 is refused
    // instead of being cut to a wrong offset.
    if (!stream || position < LONG_MIN || position > LONG_MAX ||
        StreamSeek(stream, static_cast<long>(position), mode) != 0) {
        return kStatusIoError;
    }
    return kStatusOk;
}

}  // namespace drafter
