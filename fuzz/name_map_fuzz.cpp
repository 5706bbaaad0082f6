// Fuzz target: the name-mapping file. The bytes are the file; it is loaded, looked up and cleared.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "database/core/fixed_names.h"
#include "foundation/name_map.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const char* path = FuzzFileOf(data, size, kFontMapFileName);
    if (!path) return 0;
    NameMapClear();
    LineFileLoad(path);
    for (const char* name : {"notes", "plain.dff", "PLAIN", "a/b/c.dff", "", "outline.pfb"}) NameMapLookup(name);
    // Each mapped name looked up again by its own name and brought into font form.
    for (const NameMapEntry* entry = NameMapFirst(); entry; entry = entry->next) {
        NameMapLookup(entry->name);
        char form[kNameMapNameMax + 1];
        std::memcpy(form, entry->mapped, sizeof form);
        form[kNameMapNameMax] = '\0';
        NameMapFontForm(form);
    }
    NameMapClear();
    return 0;
}
