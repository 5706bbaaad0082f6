// Fuzz target: the name-mapping file. The bytes are the file; it is loaded, looked up and cleared.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "foundation/name_map.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const char* path = FuzzFileOf(data, size, "fonts.map");
    if (!path) return 0;
    NameMapClear();
    LineFileLoad(path);
    for (const char* name : {"txt", "romans.shx", "ROMANS", "a/b/c.shx", "", "simplex.pfb"}) NameMapLookup(name);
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
