// A test filer over a byte vector: only the raw pair is its own (little-endian values through the base
// defaults); reading past the end sets 41.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "database/filer.h"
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

}  // namespace drafter
