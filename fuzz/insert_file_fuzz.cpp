// Files inserted as blocks and exploded through the real command loop: the first byte chooses the kind (even:
// a drawing, odd: a binary exchange file), the rest is the file. The script inserts it scaled and turned,
// places it again by name and explodes everything, so that a damaged file reaches the reader, the deep
// clone or the exchange import, the reference's placement and the explode's copies and transforms.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_world.h"

namespace {

constexpr char kScript[] =
    "INSERT\nin\n1,2\n2\n\n30\n"
    "INSERT\nIN\n5,5\n\n\n\n"
    "EXPLODE\nALL\n\n"
    "QUIT\n";
// The script's lines (every one runs).
constexpr int kLineCap = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    drafter::FuzzWorldStart();
    if (size < 1) return 0;
    const char* name = (data[0] & 1) != 0 ? "in.dfe" : "in.dfd";
    const char* written = drafter::FuzzFileOf(data + 1, size - 1, name);
    if (!written) return 0;
    const std::string path(written);
    drafter::FuzzScriptSessionRun(reinterpret_cast<const std::uint8_t*>(kScript), sizeof kScript - 1,
                                  "insert.dfc", kLineCap);
    unlink(path.c_str());
    return 0;
}
