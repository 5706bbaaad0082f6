// The console text store with the command log on: 1,000,000 characters in 80-column lines through
// ConsoleStorePutChar, against appending the same characters to a std::string (the floor), and with a disk
// sync per logged line (what the log would cost if each line were committed to disk, not only written).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/settings.h"
#include "ui/console/command_log.h"
#include "ui/console/console_store.h"

namespace {

using namespace drafter;

constexpr int kCharacters = 1000000;
constexpr int kColumns = 80;

// 79 printable characters and a line feed, repeated.
const std::string& Text() {
    static const std::string text = [] {
        std::string t;
        t.reserve(kCharacters);
        for (int i = 0; i < kCharacters; ++i) {
            t += (i % kColumns == kColumns - 1) ? '\n' : static_cast<char>('a' + i % 26);
        }
        return t;
    }();
    return text;
}

// A log file in a private folder for the length of a run.
struct TempLog {
    TempLog() {
        char pattern[] = "/tmp/bench_console_store_XXXXXX";
        if (mkdtemp(pattern)) dir = pattern;
        std::snprintf(SessionPreferences().logFile, sizeof SessionPreferences().logFile, "%s/bench.log",
                      dir.c_str());
    }
    ~TempLog() {
        (void)LogFileClose();
        SessionPreferences().logFile[0] = '\0';
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

void Store(benchmark::State& state, int syncEachLine) {
    const std::string& text = Text();
    TempLog log;
    if (LogFileOpen() != 0) {
        state.SkipWithError("the log cannot be opened");
        return;
    }
    LogSyncEachLineSet(syncEachLine);
    for (auto _ : state) {
        ConsoleTextStore store;
        store.logFlag = 1;
        for (const char c : text) ConsoleStorePutChar(store, c);
        benchmark::DoNotOptimize(store.history.size());
    }
    LogSyncEachLineSet(0);
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

void BM_ConsoleStoreWithLog(benchmark::State& state) {
    Store(state, 0);
}
BENCHMARK(BM_ConsoleStoreWithLog)->Unit(benchmark::kMillisecond);

void BM_StringAppend(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        std::string out;
        for (const char c : text) out += c;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_StringAppend)->Unit(benchmark::kMillisecond);

void BM_ConsoleStoreWithLogSyncEachLine(benchmark::State& state) {
    Store(state, 1);
}
BENCHMARK(BM_ConsoleStoreWithLogSyncEachLine)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
