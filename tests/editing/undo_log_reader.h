// The undo log's first holder read back for tests: its records from offset 0 to the write position,
// oldest first, found by walking the back links from the write position (the stream's position is kept).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "editing/undo_log.h"
#include "foundation/stream.h"

namespace drafter {
namespace undo_log_reader {

struct Record {
    std::uint16_t code;
    std::vector<std::uint8_t> payload;
};

inline std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::vector<Record> LogRecords() {
    std::vector<Record> records;
    PagedFile* log = UndoControlBlock().holders[0];
    if (!log) return records;
    const long saved = StreamTell(log);
    auto end = static_cast<std::uint32_t>(saved);
    while (end > 0) {
        std::uint8_t link[4];
        StreamSeek(log, static_cast<long>(end - 4), SEEK_SET);
        EXPECT_EQ(4u, StreamRead(link, 1, 4, log));
        const std::uint32_t start = Le32(link);
        EXPECT_LT(start, end - 4);
        if (start >= end - 4) break;
        std::vector<std::uint8_t> bytes(end - start - 4);
        StreamSeek(log, static_cast<long>(start), SEEK_SET);
        StreamRead(bytes.data(), 1, bytes.size(), log);
        records.insert(records.begin(),
                       Record{static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)),
                              std::vector<std::uint8_t>(bytes.begin() + 2, bytes.end())});
        end = start;
    }
    StreamSeek(log, saved, SEEK_SET);
    return records;
}

inline std::vector<int> LogCodes() {
    std::vector<int> codes;
    for (const Record& r : LogRecords()) codes.push_back(r.code);
    return codes;
}

}  // namespace undo_log_reader
}  // namespace drafter
