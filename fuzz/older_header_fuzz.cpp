// Fuzz target: the header check of an older-format drawing, outside and in tolerant mode, then the recovery
// of its sections from their sentinels. Whatever the bytes hold, each answers its status; a recovered
// header's sections lie inside the file.
#include <cstdint>
#include <cstdlib>

#include "commands/session/older_header.h"
#include "editing/older_format/older_format_layout.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    OlderHeaderCheckState& state = OlderHeaderCheckStateGet();
    for (const int tolerant : {0, 1}) {
        PagedFile* stream = FuzzStreamOf(data, size);
        if (!stream) return 0;
        state = OlderHeaderCheckState{};
        state.tolerant = tolerant;
        const int answer = OlderHeaderValuesCheck(stream);
        if (answer != 0 && answer != 1 && answer != -1 && answer != kOlderHeaderInvalid) std::abort();
        StreamClose(stream);
    }
    state = OlderHeaderCheckState{};
    PagedFile* stream = FuzzStreamOf(data, size);
    if (!stream) return 0;
    OlderFormatHeader header;
    if (TableSectionsRecover(stream, &header) == 0) {
        for (const OlderEntitySection& section : header.entities)
            if (section.start > section.end || section.end > size) std::abort();
        for (const OlderTableSection& table : header.tables)
            if (table.start + static_cast<std::uint64_t>(table.recordCount) * table.stride > size)
                std::abort();
    }
    StreamClose(stream);
    return 0;
}
