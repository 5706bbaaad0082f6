// The command lookup: every one of the 269 command names looked up exactly (the first pass of the session
// loop's lookup, through its index, and the keyword matcher alone as it ran before the index) and by
// prefix (the abbreviation pass, each name less its last letter), against an std::unordered_map of the
// same words in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/command_dispatch.h"
#include "foundation/message_file.h"
#include "foundation/small_services.h"

namespace {

using namespace drafter;

struct Words {
    std::vector<std::string> names;
    std::vector<std::string> prefixes;
    std::unordered_map<std::string, int> map;
    bool ready = false;
};

const Words& TheWords() {
    static Words words = [] {
        Words w;
        if (!MsgTableLoaded() && MsgTableOpen(MsgTableDefaultPath(), nullptr) < 0) return w;
        if (CommandTableLoad() != 0) return w;
        for (int n = 1; n <= kCommandCount; ++n) {
            const std::string name = CommandTableEntry(n, 1);
            w.names.push_back(name);
            w.prefixes.push_back(name.size() > 1 ? name.substr(0, name.size() - 1) : name);
            w.map.emplace(name, n);
        }
        w.ready = true;
        return w;
    }();
    return words;
}

void BM_CommandLookupExact(benchmark::State& state) {
    const Words& w = TheWords();
    if (!w.ready) {
        state.SkipWithError("no message file with the command table");
        return;
    }
    for (auto _ : state) {
        // The dot prefix finds switched-off commands too: every name answers its number.
        for (const std::string& name : w.names) benchmark::DoNotOptimize(CommandLookup(name.c_str(), 0, 1));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.names.size()));
}
BENCHMARK(BM_CommandLookupExact);

// The keyword matcher alone, as the exact pass ran before it had its index.
void BM_MatchKeywordExact(benchmark::State& state) {
    const Words& w = TheWords();
    if (!w.ready) {
        state.SkipWithError("no message file with the command table");
        return;
    }
    std::vector<const char*> half;
    for (int n = 1; n <= kCommandCount; ++n) half.push_back(CommandTableEntry(n, 1));
    for (auto _ : state) {
        for (const std::string& name : w.names)
            benchmark::DoNotOptimize(MatchKeyword(name.c_str(), half.data(), kCommandCount, sizeof half[0], 0));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.names.size()));
}
BENCHMARK(BM_MatchKeywordExact);

void BM_CommandLookupPrefix(benchmark::State& state) {
    const Words& w = TheWords();
    if (!w.ready) {
        state.SkipWithError("no message file with the command table");
        return;
    }
    for (auto _ : state) {
        for (const std::string& word : w.prefixes)
            benchmark::DoNotOptimize(CommandNameTranslate(word.c_str(), 1, 1));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.prefixes.size()));
}
BENCHMARK(BM_CommandLookupPrefix);

void BM_UnorderedMapExact(benchmark::State& state) {
    const Words& w = TheWords();
    if (!w.ready) {
        state.SkipWithError("no message file with the command table");
        return;
    }
    for (auto _ : state) {
        for (const std::string& name : w.names) {
            // The lookup gets a C string, as the command line's buffer is one.
            const auto found = w.map.find(std::string(name.c_str()));
            benchmark::DoNotOptimize(found == w.map.end() ? 0 : found->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.names.size()));
}
BENCHMARK(BM_UnorderedMapExact);

}  // namespace
