// The external editor's read-back: what the editor left (any bytes) becomes formatted-text contents, with
// and without wrapping.
#include <cstdint>
#include <initializer_list>

#include "entities/formatted_text/formatted_text_editor.h"
#include "foundation/memory.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    for (bool wrapping : {false, true}) {
        char* contents = FormattedTextImport(reinterpret_cast<const char*>(data), size, wrapping);
        if (contents) MemFree(contents);
    }
    return 0;
}
