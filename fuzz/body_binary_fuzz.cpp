// Fuzz target: a body's kernel data in binary form, as a body file a user names or a stream carries it
// (the input is the kernel data; the target frames it as a body set of one body). What reads whole is
// written again in binary form and must read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_world.h"
#include "modelling/kernel/body_transfer.h"

namespace {

void DeleteAll(drafter::PtrArray* bodies) {
    for (int i = 0; i < drafter::PtrArrayCount(bodies); ++i)
        if (auto* body = static_cast<drafter::KernelBody*>(bodies->items[i]))
            drafter::KernelDeleteEntity(drafter::KernelBodyEntity(body));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    KernelStartup();
    std::string set = "DRAFTER-BODIES 1 B 1\n" + std::to_string(size) + "\n";
    set.append(reinterpret_cast<const char*>(data), size);
    set += "\n0\n";
    PtrArray bodies;
    if (KernelBodiesFromBytes(set.data(), set.size(), &bodies) == kModelOk) {
        std::string again;
        if (KernelBodiesToBytes(&bodies, 0, &again) == kModelOk) {
            PtrArray back;
            if (KernelBodiesFromBytes(again.data(), again.size(), &back) != kModelOk ||
                PtrArrayCount(&back) != PtrArrayCount(&bodies))
                std::abort();
            DeleteAll(&back);
        }
        DeleteAll(&bodies);
    }
    return 0;
}
