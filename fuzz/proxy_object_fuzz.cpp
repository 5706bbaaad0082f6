// Proxies: the bytes are the memory copy of a proxy's data (two class numbers, the data stream's count and
// bytes, the reference stream's count and bytes), read as the proxy of an object class and of an entity
// class. A streams holder that reads is written back to a memory copy, which must give the bytes it read
// again (twice, its streams being rewound); what follows the copy is handed to a proxy entity as its
// recorded graphics, which it checks before it keeps them as playable.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "database/core/class_map.h"
#include "database/filing/memory_filer.h"
#include "drawingfile/proxy.h"
#include "foundation/memory.h"
#include "fuzz/fuzz_world.h"

namespace {

using namespace drafter;

// Reads the holder from the bytes → the holder (null when the read failed); *used the bytes it read.
ProxyData* ReadHolder(const std::uint8_t* data, std::size_t size, int ownNumber, std::size_t* used) {
    MemoryFiler in;
    *used = 0;
    if (in.WriteBytes(data, size) != 0 || in.Rewind() != 0) return nullptr;
    ProxyData* holder = nullptr;
    if (ProxyDataRead(&holder, nullptr, ownNumber, &in) != 0) {
        delete holder;
        return nullptr;
    }
    *used = MemBufferTell(in.Buffer());
    return holder;
}

void WriteBack(const ProxyData* holder, const std::uint8_t* data, std::size_t size, std::size_t used) {
    if (!holder || holder->kind != kProxyDataKindStreams) return;
    for (int pass = 0; pass < 2; ++pass) {
        MemoryFiler out;
        if (ProxyDataWrite(holder, &out) != 0) return;
        // The copy of what was read, byte for byte (what the read took of the input).
        const std::size_t compared = used < size ? used : size;
        if (out.Size() != used || (compared && std::memcmp(out.Data(), data, compared) != 0)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorldStart();
    std::size_t used = 0;
    for (const int own : {kClassNumberProxyObject, kClassNumberProxyEntity}) {
        ProxyData* holder = ReadHolder(data, size, own, &used);
        WriteBack(holder, data, size, used);
        (void)ProxyDataClassNumber(holder, own);
        delete holder;
    }
    if (used < size) {
        auto* entity = new ProxyEntity();
        const std::size_t count = size - used;
        auto* bytes = static_cast<std::uint8_t*>(MemAlloc(count));
        if (bytes) {
            std::memcpy(bytes, data + used, count);
            ProxyGraphicsTake(entity, bytes, count);
        }
        delete entity;
    }
    return 0;
}
