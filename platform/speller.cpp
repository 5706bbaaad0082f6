// The speller library's two entries over Hunspell.
#include "platform/speller.h"

#include <hunspell/hunspell.hxx>
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace drafter {

// Everything a session keeps between calls. It is made by Open, freed by the close command, and
// owned through the raw pointer in the session. Both iconv descriptors stay at -1 for a UTF-8
// dictionary, which Convert takes as "pass the text through".
struct SpellerEngine {
    std::unique_ptr<Hunspell> hunspell;
    iconv_t toDictionary = reinterpret_cast<iconv_t>(-1);
    iconv_t fromDictionary = reinterpret_cast<iconv_t>(-1);
    std::string lastVerified;           // the word an empty suggest asks for
    bool suggestPending = false;        // a filled list was answered; the next call ends it
    std::vector<std::string> userWords; // the user dictionary's words, in the order added
    std::size_t enumAt = 0;
    bool userOpen = false;
    ~SpellerEngine() {
        if (toDictionary != reinterpret_cast<iconv_t>(-1)) iconv_close(toDictionary);
        if (fromDictionary != reinterpret_cast<iconv_t>(-1)) iconv_close(fromDictionary);
    }
};

namespace speller_detail {

// Converts through an iconv descriptor; without one (the same encoding) the text passes. A text that does
// not convert gives false.
bool Convert(iconv_t cd, const std::string& in, std::string* out) {
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *out = in;
        return true;
    }
    // A call with null buffers puts the descriptor back in its initial state, so a conversion that
    // stopped halfway cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Four output bytes for each input byte plus 8: a 5-byte word gets 28. Should that be too
    // little, iconv fails and the text counts as not convertible.
    std::string buffer(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = buffer.data();
    std::size_t dstLeft = buffer.size();
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
    // dstLeft is the unused room: with 28 bytes and 22 left, the result is 6 bytes long.
    buffer.resize(buffer.size() - dstLeft);
    *out = buffer;
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Directory and file name are joined as they stand, so the directory needs its trailing separator.
// The new engine is built aside and reaches the session only at the end; each failure before that
// leaves the session's earlier engine working.
int Open(SpellerSession* s) {
    std::string dic = std::string(s->directory) + s->dictionary;
    if (!FileExists(dic)) return kSpellerResultFailed;
    std::string aff = dic;
    const std::size_t dot = aff.rfind('.');
    // The affix file is looked for beside the word list: "en_US.dic" leads to "en_US.aff".
    aff = (dot == std::string::npos ? aff : aff.substr(0, dot)) + ".aff";
    if (!FileExists(aff)) return kSpellerResultFailed;
    auto engine = std::make_unique<SpellerEngine>();
    engine->hunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    const std::string encoding = engine->hunspell->get_dict_encoding();
    if (!encoding.empty() && encoding != "UTF-8") {
        engine->toDictionary = iconv_open(encoding.c_str(), "UTF-8");
        engine->fromDictionary = iconv_open("UTF-8", encoding.c_str());
        if (engine->toDictionary == reinterpret_cast<iconv_t>(-1) ||
            engine->fromDictionary == reinterpret_cast<iconv_t>(-1))
            return kSpellerResultFailed;
    }
    delete s->engine;
    s->engine = engine.release();
    return kSpellerResultOk;
}

// Fills the session's suggestion list with as many suggestions as fit → their number.
int FillSuggestions(SpellerSession* s, const std::vector<std::string>& words) {
    // The zero fill also supplies the empty string that ends the list, as the loop writes only the
    // words and their NULs.
    std::memset(s->suggestions, 0, sizeof s->suggestions);
    std::size_t at = 0;
    int count = 0;
    for (const std::string& dictionaryWord : words) {
        std::string w;
        // A suggestion that cannot be converted is passed over, and the ones after it still get
        // their turn.
        if (!Convert(s->engine->fromDictionary, dictionaryWord, &w) || w.empty()) continue;
        // With the 356-byte list, a 5-byte word is accepted up to offset 349 (349 + 7 = 356): its
        // NUL lands on 354 and byte 355 stays zero.
        if (at + w.size() + 2 > sizeof s->suggestions) break;  // room for its NUL and the closing empty string
        std::memcpy(s->suggestions + at, w.c_str(), w.size() + 1);
        at += w.size() + 1;
        ++count;
    }
    return count;
}

// Filled lists and "no more" take turns: a call that answers kSpellerResultMore makes the next one
// answer kSpellerResultNone, whatever text it brings.
int Suggest(SpellerSession* s, const char* text) {
    SpellerEngine* e = s->engine;
    if (e->suggestPending) {
        // The follow-up call of a filled list: nothing more; the list stays for the collector.
        e->suggestPending = false;
        return kSpellerResultNone;
    }
    std::string word = text && *text ? std::string(text) : e->lastVerified;
    std::string converted;
    if (word.empty() || !Convert(e->toDictionary, word, &converted)) return kSpellerResultNone;
    const int count = FillSuggestions(s, e->hunspell->suggest(converted));
    if (count == 0) return kSpellerResultNone;
    e->suggestPending = true;
    return kSpellerResultMore;
}

}  // namespace speller_detail

int SpellerWordEntry(const char* text, SpellerSession* session) {
    namespace d = speller_detail;
    if (!session) return kSpellerResultFailed;
    switch (session->command) {
        case kSpellerOpen:
            return d::Open(session);
        case kSpellerClose:
            delete session->engine;
            session->engine = nullptr;
            return kSpellerResultOk;
        case kSpellerVerify: {
            if (!session->engine || !text) return kSpellerResultFailed;
            // A new word drops the pending follow-up, so the next suggest builds a fresh list
            // instead of answering that there is nothing more.
            session->engine->suggestPending = false;
            session->engine->lastVerified = text;
            std::string converted;
            // A word that the dictionary's encoding cannot express cannot be in the dictionary, so
            // it is flagged, not reported as a failure.
            if (!d::Convert(session->engine->toDictionary, text, &converted)) return kSpellerResultFlagged;
            return session->engine->hunspell->spell(converted) ? kSpellerResultOk : kSpellerResultFlagged;
        }
        case kSpellerSuggest:
            if (!session->engine) return kSpellerResultFailed;
            return d::Suggest(session, text);
        default:
            return kSpellerResultFailed;
    }
}

int SpellerDictEntry(const char* text, int length, int, SpellerDictionaryBlock* block) {
    namespace d = speller_detail;
    if (!block || !block->session || !block->session->engine) return -1;
    SpellerEngine* e = block->session->engine;
    // The word is bounded by length, not by a NUL. A null text or a length of 0 or less gives an
    // empty word, which the add command refuses.
    const std::string word = text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : "";
    std::string converted;
    switch (block->command) {
        case kSpellerDictOpen:
            e->userWords.clear();
            e->userOpen = true;
            return 0;
        case kSpellerDictAdd:
            if (!e->userOpen || word.empty() || !d::Convert(e->toDictionary, word, &converted)) return -1;
            e->hunspell->add(converted);
            // Hunspell gets the word in its own encoding while the list keeps the UTF-8 form, once
            // per word, so an enumeration does not repeat a word added twice.
            if (std::find(e->userWords.begin(), e->userWords.end(), word) == e->userWords.end())
                e->userWords.push_back(word);
            return 0;
        case kSpellerDictDelete: {
            if (!e->userOpen || !d::Convert(e->toDictionary, word, &converted)) return -1;
            auto it = std::find(e->userWords.begin(), e->userWords.end(), word);
            // Only words added through this entry can be deleted; a word of the main dictionary is
            // not in the list and gives -1.
            if (it == e->userWords.end()) return -1;
            e->hunspell->remove(converted);
            e->userWords.erase(it);
            return 0;
        }
        case kSpellerDictClose:
            // The engine outlives the user dictionary, so its words are taken out of Hunspell one
            // by one; otherwise later verifies would still accept them.
            for (const std::string& w : e->userWords)
                if (d::Convert(e->toDictionary, w, &converted)) e->hunspell->remove(converted);
            e->userWords.clear();
            e->userOpen = false;
            return 0;
        case kSpellerDictEnumStart:
            if (!e->userOpen) return -1;
            e->enumAt = 0;
            return 0;
        case kSpellerDictEnumNext:
            // Emptied before the end test, so the caller finds an empty word, not the previous
            // one, when the enumeration is over.
            block->word[0] = '\0';
            if (!e->userOpen || e->enumAt >= e->userWords.size()) return -1;
            {
                const std::string& w = e->userWords[e->enumAt++];
                // Longer words are cut to 363 bytes, which leaves the last byte of the field for
                // the NUL.
                const std::size_t n = std::min(w.size(), sizeof block->word - 1);
                std::memcpy(block->word, w.data(), n);
                block->word[n] = '\0';
            }
            return 0;
        case kSpellerDictEnumEnd:
            e->enumAt = 0;
            return 0;
        default:
            return -1;
    }
}

}  // namespace drafter
