// Fuzz target: the linetype file. The bytes are the file's text; the parse either refuses it with a line
// number or gives definitions whose names are valid, whose patterns hold 1 to 12 finite lengths and whose
// descriptions fit the table's room.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/session/linetype_commands.h"
#include "database/tables/legacy_table.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    std::vector<LinetypeDefinition> definitions;
    std::string error;
    const int ok = LinetypeFileParse(reinterpret_cast<const char*>(data), size, &definitions, &error);
    if (!ok) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    for (const LinetypeDefinition& d : definitions) {
        if (d.name.empty() || d.name.size() > static_cast<std::size_t>(kLegacyNameMax)) std::abort();
        if (d.description.size() > static_cast<std::size_t>(kLegacyDescriptionMax)) std::abort();
        if (d.pattern.empty() || d.pattern.size() > kLinetypeDashMax) std::abort();
        for (double v : d.pattern)
            if (!std::isfinite(v)) std::abort();
    }
    return 0;
}
