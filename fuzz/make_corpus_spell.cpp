// Seeds of the user_dictionary target, written by SPELL's own user-dictionary writer: words added through
// the checker over the speller library (a small dictionary written here), saved when the checker shuts down.
// Beside the file as written, the same file with CR LF line ends, with an empty line inside (the load stops
// there), with one line over the 63 characters a word may have, and the empty file that remains when every
// added word was deleted again.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "commands/modify/spell_checker.h"

namespace make_corpus {

using Bytes = std::vector<unsigned char>;
void Write(const std::string& target, const std::string& name, const Bytes& bytes);

namespace {

// The user dictionary the writer leaves after adding words (and deleting those in removed) → its bytes,
// or nothing when the speller cannot be opened.
bool Written(const std::string& folder, const std::vector<std::string>& words,
             const std::vector<std::string>& removed, std::string* out) {
    using namespace drafter;
    const std::string path = folder + "/words.txt";
    std::remove(path.c_str());
    SpellState& st = SpellStateGet();
    // The settings as they are asked for below: nothing changes, so nothing is kept in the settings file.
    std::snprintf(st.language, sizeof st.language, "%s", "en_us");
    std::snprintf(st.dictionary, sizeof st.dictionary, "%s", path.c_str());
    SpellChecker checker;
    if (SpellCheckerConfigure(&checker, "en_us", path.c_str()) != 0 || !checker.userDictionaryOpen) {
        SpellCheckerShutdown(&checker);
        return false;
    }
    for (const std::string& w : words) (void)SpellCheckerAddWord(&checker, w.c_str());
    for (const std::string& w : removed) (void)SpellCheckerDeleteWord(&checker, w.c_str());
    SpellCheckerShutdown(&checker);  // writes the file
    std::ifstream in(path, std::ios::binary);
    *out = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return true;
}

Bytes AsBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

}  // namespace

void UserDictionarySeeds() {
    char pattern[] = "/tmp/make_corpus_spell_XXXXXX";
    if (!mkdtemp(pattern)) return;
    const std::string folder = pattern;
    // The smallest main dictionary the speller opens.
    std::ofstream(folder + "/en_US.aff") << "SET UTF-8\n";
    std::ofstream(folder + "/en_US.dic") << "2\ncat\nthe\n";
    drafter::SpellDictionaryFolderSet(folder.c_str());

    const std::string longest(63, 'w');
    std::string words;
    if (!Written(folder, {"alpha", "beta", "~tilde", "na\xC3\xAFve", "O'Brien", longest}, {}, &words) ||
        words.empty()) {
        std::fprintf(stderr, "user_dictionary: the speller did not open; no seeds written\n");
    } else {
        Write("user_dictionary", "seed-written", AsBytes(words));
        Write("user_dictionary", "seed-crlf", AsBytes(Replaced(words, "\n", "\r\n")));
        const std::size_t firstEnd = words.find('\n') + 1;
        Write("user_dictionary", "seed-empty-line",
              AsBytes(words.substr(0, firstEnd) + "\n" + words.substr(firstEnd)));
        Write("user_dictionary", "seed-long-line", AsBytes(Replaced(words, longest, longest + "xxxxxxx")));
        std::string none;
        if (Written(folder, {"gone"}, {"gone"}, &none))
            Write("user_dictionary", "seed-emptied", AsBytes(none));
    }
    drafter::SpellDictionaryFolderSet(nullptr);
    drafter::SpellStateGet().language[0] = '\0';
    drafter::SpellStateGet().dictionary[0] = '\0';
    std::remove((folder + "/en_US.aff").c_str());
    std::remove((folder + "/en_US.dic").c_str());
    rmdir(folder.c_str());
}

}  // namespace make_corpus
