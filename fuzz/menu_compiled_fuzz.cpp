// Compiled menu files: the bytes are a compiled file (magic, version, source stamp, document body), read by
// the archive into a document; what reads is written again and must read back.
#include <cstdint>
#include <cstdlib>

#include "app/menus/menu_archive.h"
#include "app/menus/menu_document.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    MenuArchive in(data, size);
    MenuDocument doc;
    if (!in.Header(kMenuCompiledMagic)) return 0;
    std::uint32_t stamp = 0;
    in.Value32(stamp);
    doc.Serialize(in);
    if (!in.Ok()) return 0;
    std::vector<unsigned char> bytes = MenuDocumentBodyBytes(&doc, true);
    MenuDocument back;
    MenuArchive again(bytes.data(), bytes.size());
    back.Serialize(again);
    if (!again.Ok()) std::abort();
    return 0;
}
