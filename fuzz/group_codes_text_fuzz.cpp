// Fuzz target: the group-code reader, tagged text form (see group_codes.h).
#include "fuzz/group_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return drafter::group_codes_fuzz::Run(data, size, false);
}
