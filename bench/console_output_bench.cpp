// Console output: 1,000,000 lines through ConsolePutChar (the session's writer installed, paging off, an
// echo that drops every character) against fwrite of the same bytes to /dev/null, one line at a time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "app/console_output.h"
#include "foundation/console.h"

namespace {

constexpr int kLines = 1000000;
// One console line as the engine prints it: a carriage return before the line feed.
constexpr char kLine[] = "Command: LINE 0,0 10,10 -- 0123456789\r\n";
constexpr std::size_t kLineLength = sizeof kLine - 1;

long g_dropped = 0;
void NullWriter(void*, int character) {
    g_dropped += character != 0;
}

void BM_ConsolePutCharLines(benchmark::State& state) {
    drafter::ConsoleWriterSet(&NullWriter, nullptr);
    drafter::ConsoleOutputInstall();
    drafter::ConsolePagingStop();
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i)
            for (std::size_t k = 0; k < kLineLength; ++k) drafter::ConsolePutChar(static_cast<unsigned char>(kLine[k]));
        benchmark::DoNotOptimize(g_dropped);
    }
    drafter::ConsoleOutputRemove();
    drafter::ConsoleWriterSet(nullptr, nullptr);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLines * kLineLength));
}
BENCHMARK(BM_ConsolePutCharLines)->Unit(benchmark::kMillisecond);

void BM_FwriteLines(benchmark::State& state) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    if (!sink) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) std::fwrite(kLine, 1, kLineLength, sink);
        std::fflush(sink);
    }
    std::fclose(sink);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLines * kLineLength));
}
BENCHMARK(BM_FwriteLines)->Unit(benchmark::kMillisecond);

}  // namespace
