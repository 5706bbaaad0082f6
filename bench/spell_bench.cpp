// SPELL's word loop against the speller's own verify entry (Hunspell's spell()) on the same 100,000
// accepted words, in the same run. The loop adds the word split, the replace-all and code-page steps.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/modify/spell_checker.h"
#include "platform/speller.h"

namespace drafter {
namespace {

constexpr int kWords = 100000;
// A text of 40 words holds this list four times: 4 x 36 letters and 39 spaces make 183 characters,
// well inside the 512-byte buffer of BM_WordLoop. Longer words or texts have to keep within that
// size.
const char* const kVocabulary[] = {"the", "cat", "sat", "on", "a", "mat", "with", "drawing", "line", "circle"};

// Texts of 40 words each, 100,000 words in all.
std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    std::string t;
    for (int i = 0; i < kWords; ++i) {
        if (!t.empty()) t += ' ';
        t += kVocabulary[i % 10];
        // A text is stored only when its 40th word is in, so kWords has to be a multiple of 40 or
        // the last words are dropped; 100,000 gives 2,500 texts.
        if ((i + 1) % 40 == 0) {
            texts.push_back(t);
            t.clear();
        }
    }
    return texts;
}

void BM_WordLoop(benchmark::State& state) {
    SpellChecker checker;
    checker.session = SpellerOpen("en_us");
    if (!checker.session) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    checker.languageReady = 1;
    const std::vector<std::string> texts = Texts();
    char buffer[512];
    for (auto _ : state) {
        for (const std::string& t : texts) {
            // The checker gets a writable buffer, so every text is copied in afresh with its
            // terminator, and the copy counts in the measured time.
            std::memcpy(buffer, t.c_str(), t.size() + 1);
            benchmark::DoNotOptimize(SpellCheckWords(&checker, buffer, sizeof buffer));
        }
    }
    state.SetItemsProcessed(state.iterations() * kWords);
    SpellCheckerShutdown(&checker);
}
BENCHMARK(BM_WordLoop)->Unit(benchmark::kMillisecond);

void BM_SpellerVerifyEntry(benchmark::State& state) {
    SpellerSession* session = SpellerOpen("en_us");
    if (!session) {
        state.SkipWithError("no en_US dictionary");
        return;
    }
    std::vector<std::string> words;
    // Same words in the same order as Texts() gives, built before the timing starts.
    for (int i = 0; i < kWords; ++i) words.emplace_back(kVocabulary[i % 10]);
    for (auto _ : state) {
        for (const std::string& w : words) {
            // The command is stored again before every call, inside the timed loop.
            session->command = kSpellerVerify;
            benchmark::DoNotOptimize(SpellerWordEntry(w.c_str(), session));
        }
    }
    state.SetItemsProcessed(state.iterations() * kWords);
    SpellerClose(session);
}
BENCHMARK(BM_SpellerVerifyEntry)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
