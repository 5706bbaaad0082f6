// Fuzz target: the lists programs hand back as objects (see object_list.h). Bad lists answer an error
// number; nothing may crash or be left behind.
#include "fuzz/object_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return drafter::object_list_fuzz::Run(data, size);
}
