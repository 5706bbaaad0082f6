// Typed values of the request channel: decoding records in place against copying their bytes, and the
// round trip of a value list through the buffer (write every value, read the list back, free it).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "foundation/memory.h"
#include "input/request_channel.h"
#include "input/typed_values.h"

namespace {

using namespace drafter;

constexpr int kRecords = 100000;
constexpr int kValues = 18;  // one-record values; the end record follows

// A list of 18 values of the plain kinds, each one record long.
std::vector<TypedValueNode*> MakeValues() {
    static const int codes[] = {5001, 5010, 5003, 5002, 5009, 5006, 5005, 5014};
    std::vector<TypedValueNode*> values;
    for (int i = 0; i < kValues; ++i) {
        TypedValueNode* node = TypedValueNodeAlloc(codes[i % 8]);
        if (node->item.code == 5005) {
            node->item.value.text = static_cast<char*>(MemAlloc(12));
            std::memcpy(node->item.value.text, "short text", 11);
        } else {
            node->item.value.real = 1.0 + i;
        }
        values.push_back(node);
    }
    return values;
}

void FillChannel(RequestChannel& channel, const std::vector<TypedValueNode*>& values) {
    ChannelClear(channel);
    for (TypedValueNode* node : values) ChannelPutValue(channel, node);
    ChannelPutValue(channel, nullptr);
}

void FreeValues(std::vector<TypedValueNode*>& values) {
    for (TypedValueNode* node : values) TypedValueListFree(node);
    values.clear();
}

void BM_RecordToValue(benchmark::State& state) {
    RequestChannel channel{};
    std::vector<TypedValueNode*> values = MakeValues();
    FillChannel(channel, values);
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            TypedValue value;
            benchmark::DoNotOptimize(ChannelRecordToValue(channel, i % kValues, &value));
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    FreeValues(values);
    ChannelClear(channel);
}
BENCHMARK(BM_RecordToValue);

// The floor: the same record bytes copied as they stand.
void BM_RecordMemcpy(benchmark::State& state) {
    RequestChannel channel{};
    std::vector<TypedValueNode*> values = MakeValues();
    FillChannel(channel, values);
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            std::uint8_t record[kChannelRecordSize];
            std::memcpy(record, channel.buffer + kChannelRecordsOffset + kChannelRecordSize * (i % kValues),
                        sizeof record);
            benchmark::DoNotOptimize(record);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    FreeValues(values);
    ChannelClear(channel);
}
BENCHMARK(BM_RecordMemcpy);

void BM_ListRoundTrip(benchmark::State& state) {
    RequestChannel channel{};
    std::vector<TypedValueNode*> values = MakeValues();
    for (auto _ : state) {
        FillChannel(channel, values);
        TypedValueNode* list = nullptr;
        benchmark::DoNotOptimize(ChannelReadValueList(channel, &list));
        TypedValueListFree(list);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    FreeValues(values);
    ChannelClear(channel);
}
BENCHMARK(BM_ListRoundTrip);

}  // namespace
