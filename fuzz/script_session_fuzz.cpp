// Script files run through the real command loop on a new drawing, as `drafter "" job.dfc < /dev/null`
// runs them: the bytes are the script, standard input is empty (the keyboard ends when the script has
// stopped), and the session ends at the prompt without saving. Commands that would write a drawing work in
// this world's private directory. A cap on the script's lines bounds the commands one input runs; every
// line is consumed, so a run that would not advance shows as a hang.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_world.h"

namespace {

// The most script lines one input runs.
constexpr int kLineCap = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    drafter::FuzzScriptSessionRun(data, size, "fuzz_session.dfc", kLineCap);
    return 0;
}
