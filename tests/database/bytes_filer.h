// Test filers over a byte vector. BytesFiler: only the raw pair is its own (little-endian values through
// the base defaults); reading past the end sets 41.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "database/filing/filer.h"
#include "foundation/crc16.h"
#include "foundation/status.h"

namespace drafter {

class BytesFiler : public FilerBase {
public:
    FilerKind Kind() const override { return kFilerKindMemory; }
    int ReadBytes(void* buffer, std::size_t count) override {
        if (Status() != kStatusOk) return Status();
        if (position + count > bytes.size()) {
            SetStatus(kStatusEndOfData);
            return Status();
        }
        std::memcpy(buffer, bytes.data() + position, count);
        position += count;
        return kStatusOk;
    }
    int WriteBytes(const void* buffer, std::size_t count) override {
        if (Status() != kStatusOk) return Status();
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return kStatusOk;
    }
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

// A file filer over a byte vector that keeps the running CRC of what it writes and reads while the CRC is on;
// a write that would pass failAfter bytes fails with 53, and a short read is 41.
class CrcBytesFiler : public FilerBase {
public:
    FilerKind Kind() const override { return kFilerKindFile; }
    int WriteBytes(const void* buffer, std::size_t count) override {
        if (Status() != kStatusOk) return Status();
        if (failAfter >= 0 && bytes.size() + count > static_cast<std::size_t>(failAfter))
            return Fail(kStatusIoError);
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        if (StatusRecord()->crcOn) Crc16UpdateState(&StatusRecord()->crc, p, count);
        return Status();
    }
    int ReadBytes(void* buffer, std::size_t count) override {
        if (Status() != kStatusOk || count == 0) return Status();
        if (count > bytes.size() - position) return Fail(kStatusEndOfData);
        std::memcpy(buffer, bytes.data() + position, count);
        if (StatusRecord()->crcOn) Crc16UpdateState(&StatusRecord()->crc, bytes.data() + position, count);
        position += count;
        return Status();
    }
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    long failAfter = -1;
};

}  // namespace drafter
