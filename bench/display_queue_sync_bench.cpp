// 100,000 scripted characters taken by the engine through DisplayQueueSync (the console host's key fetch
// reading queued command text, the pending key, the break test and the idle counter on the way) against the
// same characters read one by one from a buffer, in the same run. The ratio of the two is what the engine's
// key synchronisation costs a script.
#include <benchmark/benchmark.h>

#include <string>

#include "devices/command_queue.h"
#include "devices/console_input.h"
#include "devices/input_status_block.h"
#include "devices/key_queue.h"
#include "input/input_services.h"

namespace drafter {
namespace display_queue_sync_bench {

constexpr int kCharacters = 100000;

const std::string& Script() {
    static const std::string text = [] {
        const std::string line = "LINE\n0,0\n10,10\n\n";
        std::string all;
        while (all.size() < static_cast<std::size_t>(kCharacters)) all += line;
        all.resize(kCharacters);
        return all;
    }();
    return text;
}

void BM_ScriptThroughDisplayQueueSync(benchmark::State& state) {
    (void)InputStatusBlockCreate();
    (void)DisplayQueueKeyFetchSet(&ConsoleKeyFetch);
    InputDeviceServices devices{};
    devices.statusBlock = &ConsoleStatusBlock;
    devices.displayQueueSync = &DisplayQueueSync;
    InputDeviceServicesSet(devices);
    const std::string& script = Script();
    for (auto _ : state) {
        state.PauseTiming();
        CommandQueueAdd(script.data(), static_cast<int>(script.size()), 0);
        state.ResumeTiming();
        long sum = 0;
        for (int i = 0; i < kCharacters; ++i) sum += InputDisplayQueueSync();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
    InputDeviceServicesSet(InputDeviceServices{});
    DisplayQueueKeyFetchSet(nullptr);
}
BENCHMARK(BM_ScriptThroughDisplayQueueSync)->Unit(benchmark::kMicrosecond);

// The same characters from a buffer, one call per character through a function pointer as the line reader
// takes them.
std::size_t g_at = 0;
int BufferNext() {
    const std::string& script = Script();
    return g_at < script.size() ? static_cast<unsigned char>(script[g_at++]) : -1;
}

void BM_ScriptFromABuffer(benchmark::State& state) {
    (void)Script();
    int (*volatile next)() = &BufferNext;
    for (auto _ : state) {
        g_at = 0;
        long sum = 0;
        for (int i = 0; i < kCharacters; ++i) sum += next();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_ScriptFromABuffer)->Unit(benchmark::kMicrosecond);

}  // namespace display_queue_sync_bench
}  // namespace drafter
