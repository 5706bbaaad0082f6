// The packed entity codec against plain copies of the record: packing the current record into a
// PackedEntity and unpacking it again, 100,000 and 1,000,000 times, beside a save and restore of the whole
// record by memcpy; and 100,000 stream records written and read back in format 16 (with their CRC).
#include <benchmark/benchmark.h>

#include <cstring>

#include "editing/current_entity.h"
#include "editing/packed_codec.h"
#include "foundation/memory.h"
#include "foundation/stream.h"
#include "tests/editing/record_clean.h"

namespace drafter {
namespace {

// The record as a line (kind 0) or a text (kind 1), its other fields at their defaults.
void Fill(int kind) {
    LegacyEntityRecord& r = EntityRecord();
    ObjectPairRelease(&r.ExtData);
    RecordClean(r);
    r.LayerIndex = 3;
    r.Handle[6] = 0x12, r.Handle[7] = 0x34;
    if (kind == 0) {
        r.TypeCode = kTypeCodeLine, r.P1 = Point3(1, 2, 3), r.P2 = Point3(4, 5, 6), r.Color = 1;
    } else {
        r.TypeCode = kTypeCodeText, r.TextPoint = Point3(1, 2, 0), r.TextHeight = 2.5, r.Rotation = 0.5;
        StrDupInto("a line of text", &r.TextString);
    }
}

void BM_PackUnpack(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Fill(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) EntityRecordUnpack(EntityRecordPack());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PackUnpack)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond);

// The baseline: the whole record saved and restored by memcpy.
void BM_RecordMemcpy(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Fill(static_cast<int>(state.range(1)));
    static LegacyEntityRecord saved;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            std::memcpy(static_cast<void*>(&saved), &EntityRecord(), sizeof saved);
            benchmark::ClobberMemory();
            std::memcpy(static_cast<void*>(&EntityRecord()), &saved, sizeof saved);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RecordMemcpy)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond);

void BM_StreamWriteRead(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    PagedFile* stream = StreamOpen(nullptr, "t");
    stream->formatVersion = 16;
    for (auto _ : state) {
        StreamSeek(stream, 0, 0);
        for (int i = 0; i < count; ++i) {
            Fill(i & 1);
            EntityRecordWrite(stream);
        }
        StreamSeek(stream, 0, 0);
        int read = 0;
        while (EntityHeaderRead(stream) == 0 && EntityFieldsDecode() == 0) ++read;
        benchmark::DoNotOptimize(read);
    }
    StreamClose(stream);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StreamWriteRead)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
