// Bit-packed records: decoding packed values (as an object's binary read does), raw runs that are
// byte-aligned against runs that start mid-byte, and the address-keyed hash map of the class map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "database/filing/bit_stream.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/hash_map.h"
#include "database/filing/object_reader.h"

namespace {

using drafter::BitStream;

// Writes n packed 16-bit values with a realistic mix of prefixes: mostly small numbers (01 + one
// byte), some zeros (10), some full values (00 + two bytes).
void WritePackedShorts(BitStream* stream, int n) {
    std::mt19937 random(3);
    for (int i = 0; i < n; ++i) {
        const unsigned pick = random() % 10;
        std::uint8_t prefix = 0;
        if (pick < 6) {
            prefix = 0x40;  // 01
            drafter::BitStreamWrite(stream, &prefix, 2);
            const std::uint8_t value = static_cast<std::uint8_t>(random());
            drafter::BitStreamWrite(stream, &value, 8);
        } else if (pick < 8) {
            prefix = 0x80;  // 10: zero
            drafter::BitStreamWrite(stream, &prefix, 2);
        } else {
            prefix = 0x00;  // 00: two raw bytes
            drafter::BitStreamWrite(stream, &prefix, 2);
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
            drafter::BitStreamWrite(stream, bytes, 16);
        }
    }
}

void BM_PackedShortRead(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BitStream stream;
    drafter::BitStreamInit(&stream, nullptr, 4088, 1);
    WritePackedShorts(&stream, n);
    for (auto _ : state) {
        drafter::BitStreamSeek(&stream, 0, drafter::kSeekFromStart);
        std::int32_t sum = 0;
        for (int i = 0; i < n; ++i) sum += drafter::PackedGetShort(&stream);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
    drafter::BitStreamFree(&stream);
}
BENCHMARK(BM_PackedShortRead)->Arg(1024)->Arg(65536);

// The writers: n packed 16-bit values of the same mix (PackedPutShort chooses the form), and n packed
// doubles, a third of them 0.0 or 1.0.
void BM_PackedShortWrite(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::int16_t> values(n);
    std::mt19937 random(3);
    for (int i = 0; i < n; ++i) {
        const unsigned pick = random() % 10;
        values[i] = static_cast<std::int16_t>(pick < 6 ? 1 + random() % 255 : pick < 8 ? 0 : random());
    }
    BitStream stream;
    drafter::BitStreamInit(&stream, nullptr, 4088, 1);
    for (auto _ : state) {
        drafter::BitStreamReset(&stream);
        for (int i = 0; i < n; ++i) drafter::PackedPutShort(&stream, values[i]);
        benchmark::DoNotOptimize(stream.length);
    }
    state.SetItemsProcessed(state.iterations() * n);
    drafter::BitStreamFree(&stream);
}
BENCHMARK(BM_PackedShortWrite)->Arg(1024)->Arg(65536);

void BM_PackedDoubleWrite(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> values(n);
    for (int i = 0; i < n; ++i) values[i] = i % 3 == 0 ? 0.0 : i % 3 == 1 ? 1.0 : i * 0.37;
    BitStream stream;
    drafter::BitStreamInit(&stream, nullptr, 4088, 1);
    for (auto _ : state) {
        drafter::BitStreamReset(&stream);
        for (int i = 0; i < n; ++i) drafter::PackedPutDouble(&stream, values[i]);
        benchmark::DoNotOptimize(stream.length);
    }
    state.SetItemsProcessed(state.iterations() * n);
    drafter::BitStreamFree(&stream);
}
BENCHMARK(BM_PackedDoubleWrite)->Arg(65536);

// References as an object's binary write makes them: n ids written relative to an own handle in the
// middle of the table (near ones as one code byte, far ones with their difference), or absolutely.
void BM_ReferenceWrite(benchmark::State& state) {
    const bool relative = state.range(0) != 0;
    constexpr int kTargets = 4096;
    drafter::HandleTable table;
    drafter::HandleTableInit(&table, nullptr);
    std::vector<drafter::ObjectId> ids;
    drafter::HandleNode* own = nullptr;
    for (std::uint64_t h = 1; h <= kTargets; ++h) {
        drafter::HandleNode* node = nullptr;
        drafter::HandleTableFindOrCreate(&table, drafter::Handle64FromU64(h * 3), &node);
        ids.push_back(drafter::ObjectIdFromNode(node));
        if (h == kTargets / 2) own = node;
    }
    drafter::ObjectReader writer(nullptr, nullptr);
    const int kind = relative ? drafter::kWriterRefHardRelative : drafter::kWriterRefHardPointer;
    for (auto _ : state) {
        writer.Reset();
        for (drafter::ObjectId id : ids) writer.WriteReference(nullptr, id, kind, 0, own);
        benchmark::DoNotOptimize(writer.LengthBits());
    }
    state.SetItemsProcessed(state.iterations() * kTargets);
    drafter::HandleTableDestroy(&table);
}
BENCHMARK(BM_ReferenceWrite)->Arg(1)->Arg(0);

// Raw byte runs over several pages, starting on a byte boundary (copied page by page) or one bit into
// the stream (assembled byte by byte).
void BM_RawRunRead(benchmark::State& state) {
    const bool aligned = state.range(0) != 0;
    constexpr std::size_t kBytes = 64 * 1024;
    BitStream stream;
    drafter::BitStreamInit(&stream, nullptr, 4088, 1);
    std::vector<std::uint8_t> data(kBytes + 1, 0x5A);
    drafter::BitStreamWrite(&stream, data.data(), (kBytes + 1) * 8);
    std::vector<std::uint8_t> out(kBytes);
    for (auto _ : state) {
        drafter::BitStreamSeekBits(&stream, aligned ? 0 : 1, drafter::kSeekFromStart);
        drafter::BitStreamRead(&stream, out.data(), kBytes * 8);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBytes));
    drafter::BitStreamFree(&stream);
}
BENCHMARK(BM_RawRunRead)->Arg(1)->Arg(0);

// Address keys (descriptor addresses of a class map): insert n, then look each up.
void BM_HashMapAddressLookup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    drafter::HashMap map(64);
    std::vector<std::uintptr_t> keys;
    for (int i = 0; i < n; ++i) {
        keys.push_back(0x10000 + static_cast<std::uintptr_t>(i) * 48);
        *drafter::HashMapAt(&map, keys.back()) = static_cast<std::uintptr_t>(i);
    }
    for (auto _ : state) {
        std::uintptr_t sum = 0;
        for (std::uintptr_t key : keys) {
            std::uint32_t bucket = 0;
            if (drafter::HashEntry* entry = drafter::HashFind(&map, key, &bucket)) sum += entry->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HashMapAddressLookup)->Arg(100)->Arg(5000);

}  // namespace
