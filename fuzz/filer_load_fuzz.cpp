// The buffer loads of the memory filer and the packed object filer: the first byte chooses the filer and
// the order of the reads; the rest is the stream the buffer is loaded from (a 4-byte length, then the
// bytes). After a load that succeeds, typed reads run over the buffer until one fails: texts, counted
// blocks, handles, ids, numbers, points and byte runs, and the legacy table references of the memory filer.
#include <cstdint>

#include "database/filing/memory_filer.h"
#include "entities/packed_object_filer.h"
#include "foundation/memory.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

namespace {

constexpr int kMaxReads = 256;
constexpr int kReadKinds = 10;

// One typed read of kind k; answers its status.
int ReadOne(drafter::MemoryFiler* filer, bool packed, int kind) {
    using namespace drafter;
    switch (kind) {
        case 0: {
            char* text = nullptr;
            const int status = filer->ReadString(&text);
            if (text) MemFree(text);
            return status;
        }
        case 1: {
            CountedBlock block;
            const int status = filer->ReadCountedBytes(&block);
            // The packed form gives the caller the bytes; the memory form only their place in the buffer.
            if (packed && status == 0 && block.bytes) MemFree(block.bytes);
            return status;
        }
        case 2: {
            Handle64 handle{};
            return filer->ReadOwnHandle(&handle);
        }
        case 3: {
            ObjectId id = 0;
            return filer->ReadHardPointerId(&id);
        }
        case 4: {
            double value = 0;
            return filer->ReadDouble(&value);
        }
        case 5: {
            Point3 point;
            return filer->ReadPoint3(&point);
        }
        case 6: {
            std::uint32_t count = 0;
            return filer->ReadCount(&count);
        }
        case 7: {
            std::uint8_t bytes[64];
            std::uint8_t n = 0;
            if (const int status = filer->ReadByte(&n); status != 0) return status;
            return filer->ReadBytes(bytes, n % sizeof bytes);
        }
        case 8: {
            LegacyTableRef ref{};
            return filer->ReadLegacyTableRef(&ref);
        }
        default: {
            std::int16_t value = 0;
            return filer->ReadInt16(&value);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 1) return 0;
    PagedFile* stream = FuzzStreamOf(data + 1, size - 1);
    if (!stream) return 0;
    const bool packed = data[0] & 1;
    MemoryFiler* filer = packed ? new PackedObjectFiler() : new MemoryFiler();
    const int loaded = packed ? PackedObjectFilerLoad(static_cast<PackedObjectFiler*>(filer), stream)
                              : filer->Load(stream);
    if (loaded == 0) {
        for (int i = 0; i < kMaxReads; ++i) {
            if (ReadOne(filer, packed, (data[0] / 2 + i * (1 + data[0] % 3)) % kReadKinds) != 0) break;
        }
    }
    delete filer;
    StreamClose(stream);
    return 0;
}
