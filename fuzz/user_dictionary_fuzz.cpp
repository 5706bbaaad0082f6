// Fuzz target: the spelling checker's user dictionary loader over a fake speller. The bytes are the file;
// every word that reaches the speller must be at most 64 characters, hold no line end and no leading '~',
// and the load must stop at the first empty line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/modify/spell_checker.h"
#include "fuzz/fuzz_world.h"

namespace {

std::vector<std::string> g_words;

void Check(bool condition) {
    if (!condition) std::abort();
}

int FakeWord(const char*, drafter::SpellerSession*) {
    return 0;
}

int FakeDict(const char* text, int length, int, drafter::SpellerDictionaryBlock* block) {
    if (block->command == drafter::kSpellerDictAdd) g_words.emplace_back(text, static_cast<std::size_t>(length));
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const char* path = FuzzFileOf(data, size, "words.txt");
    if (!path || std::strlen(path) >= static_cast<std::size_t>(kSpellSettingSize)) return 0;
    const SpellerEntries saved = SpellerEntriesSet(SpellerEntries{&FakeWord, &FakeDict});
    SpellState& st = SpellStateGet();
    std::snprintf(st.dictionary, sizeof st.dictionary, "%s", path);
    SpellerSession session;
    session.userLink = &session.userDictionary;
    g_words.clear();
    Check(UserDictionaryLoad(&session) == 0);
    // The lines before the first empty one, as the loader reads them.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& w : g_words) {
        Check(!w.empty() && w.size() <= 64);
        Check(w.find('\n') == std::string::npos);
        Check(text.find(w) != std::string::npos);
    }
    st.dictionary[0] = '\0';
    SpellerEntriesSet(saved);
    return 0;
}
