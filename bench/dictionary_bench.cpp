// Dictionary look-ups by key with the ordered key index against the linear slot scan.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "foundation/dictionary.h"
#include "foundation/text_string.h"

namespace {

using drafter::Dictionary;
using drafter::TextString;

// Keys "key00000", "key00001", ...; added in a scrambled order so that the index is not built sorted.
std::vector<TextString*> MakeKeys(int n) {
    std::vector<TextString*> keys;
    char text[16];
    for (int i = 0; i < n; ++i) {
        std::snprintf(text, sizeof text, "key%05d", (i * 7919) % n);
        keys.push_back(new TextString(text));
    }
    return keys;
}

void LookUp(benchmark::State& state, int indexed) {
    const int n = static_cast<int>(state.range(0));
    std::vector<TextString*> keys = MakeKeys(n);
    TextString value("value");
    Dictionary d(0, 0, indexed);
    for (TextString* key : keys) d.Add(key, &value, nullptr);
    if (indexed) d.MakeIndexed(1);
    for (auto _ : state) {
        for (TextString* key : keys) benchmark::DoNotOptimize(d.Find(key));
    }
    state.SetItemsProcessed(state.iterations() * n);
    for (TextString* key : keys) delete key;
}

void BM_DictionaryFindIndexed(benchmark::State& state) {
    LookUp(state, 1);
}
void BM_DictionaryFindLinear(benchmark::State& state) {
    LookUp(state, 0);
}

BENCHMARK(BM_DictionaryFindIndexed)->Arg(8)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_DictionaryFindLinear)->Arg(8)->Arg(64)->Arg(512)->Arg(4096);

// Adding entries one by one, which also keeps the index in order.
void BM_DictionaryAdd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int indexed = static_cast<int>(state.range(1));
    std::vector<TextString*> keys = MakeKeys(n);
    TextString value("value");
    for (auto _ : state) {
        Dictionary d(0, 0, indexed);
        for (TextString* key : keys) d.Add(key, &value, nullptr);
        benchmark::DoNotOptimize(d.Count());
    }
    state.SetItemsProcessed(state.iterations() * n);
    for (TextString* key : keys) delete key;
}
BENCHMARK(BM_DictionaryAdd)->Args({512, 1})->Args({512, 0});

}  // namespace
