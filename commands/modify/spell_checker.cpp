// SPELL: the checker, its word loop, the speller calls and the user dictionary.
#include "commands/modify/spell_checker.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "commands/dialogs/alerts.h"
#include "commands/dialogs/dialog_model.h"
#include "database/api/api_annotation.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "entities/text.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/profile.h"
#include "geometry/view_services.h"
#include "input/object_select.h"

namespace drafter {

// The rows are ours: code, display name (689, item), main dictionary, code-page slot, two speller values.
const SpellLanguage SpellLanguageTable[kSpellLanguageCount] = {
    {"en_us", 1, "en_US.dic", 0, 1, 0},  {"en_gb", 2, "en_GB.dic", 0, 1, 1},  {"en_au", 3, "en_AU.dic", 0, 1, 2},
    {"en_ca", 4, "en_CA.dic", 0, 1, 3},  {"en_za", 5, "en_ZA.dic", 0, 1, 4},  {"de_de", 6, "de_DE.dic", 3, 2, 0},
    {"de_at", 7, "de_AT.dic", 3, 2, 1},  {"de_ch", 8, "de_CH.dic", 3, 2, 2},  {"fr_fr", 9, "fr_FR.dic", 5, 3, 0},
    {"fr_ca", 10, "fr_CA.dic", 5, 3, 1}, {"es_es", 11, "es_ES.dic", 6, 4, 0}, {"es_mx", 12, "es_MX.dic", 6, 4, 1},
    {"it_it", 13, "it_IT.dic", 7, 5, 0}, {"pt_pt", 14, "pt_PT.dic", 8, 6, 0}, {"pt_br", 15, "pt_BR.dic", 8, 6, 1},
    {"nl_nl", 16, "nl_NL.dic", 9, 7, 0}, {"sv_se", 17, "sv_SE.dic", 10, 8, 0}, {"da_dk", 18, "da_DK.dic", 11, 9, 0},
    {"nb_no", 19, "nb_NO.dic", 12, 10, 0}, {"fi_fi", 20, "fi_FI.dic", 13, 11, 0},
    {"pl_pl", 21, "pl_PL.dic", 1, 12, 0}, {"cs_cz", 22, "cs_CZ.dic", 1, 13, 0},
    {"hu_hu", 23, "hu_HU.dic", 1, 14, 0}, {"ru_ru", 24, "ru_RU.dic", 2, 15, 0},
};

namespace spell_checker_detail {

// One state serves the whole program: the settings, the checker in use, the context position and
// the progress of the user dictionary's enumeration. The functions below reach it directly, so two
// checks cannot run side by side.
SpellState g_state;
// The word entry opens and closes sessions, verifies and suggests; the dict entry serves the user
// dictionary. Both read their command from a field that must be set just before the call.
SpellerEntries g_entries;
// The folder of installed dictionaries, searched after the support path.
std::string g_systemFolder = kSpellerSystemFolder;
// Ignore-all words and replace-all pairs (newest first): they last until the checker shuts down.
std::vector<std::string> g_ignoreAll;
std::vector<std::pair<std::string, std::string>> g_replaceAll;

// Nothing else separates words, so full stops, brackets and line ends stay part of the word sent
// to the speller.
constexpr const char kSeparators[] = " \t,";
constexpr const char* kDefaultDisplay = "(unknown language)";
constexpr const char* kDefaultCode = "en_us";

// The code-page tables map bytes 128..255. Words cross to the speller as UTF-8 (the adapter converts to the
// dictionary's encoding), so every pair keeps the bytes as they are.
struct RemapTable {
    // Index 0 belongs to byte 128 and index 127 to byte 255. Lower bytes are not looked up.
    unsigned char map[128];
};
constexpr RemapTable IdentityTable() {
    RemapTable t{};
    for (int i = 0; i < 128; ++i) t.map[i] = static_cast<unsigned char>(128 + i);
    return t;
}
// The direction picks the element of a pair: 0 for text coming from the speller, 1 for text going
// to it.
constexpr RemapTable kPairA[2] = {IdentityTable(), IdentityTable()};
constexpr RemapTable kPairB[2] = {IdentityTable(), IdentityTable()};
constexpr RemapTable kPairC[2] = {IdentityTable(), IdentityTable()};
// Slot → pair: 0, 3, 5-14 and 16 pair A; 1 pair B; 2 pair C; 4 and 15 none.
const RemapTable* const kSlots[kSpellCodePages] = {kPairA, kPairB, kPairC, kPairA, nullptr, kPairA,
                                                   kPairA, kPairA, kPairA, kPairA, kPairA, kPairA,
                                                   kPairA, kPairA, kPairA, nullptr, kPairA};

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kSpellGroup, item, fallback);
}

// Null counts as empty, and text that is too long is cut with its closing zero inside size. Source
// and target must not overlap, which snprintf leaves undefined.
void CopyBounded(char* out, std::size_t size, const char* text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

// Writes a changed setting to the settings file, so that the next session starts with it.
void SettingKeep(const char* name, const char* text) {
    // A failed write only warns; the changed setting stays in effect for this session.
    if (!ProfileSettingWrite(name, text))
        ShowAlert(Text(kSpellSettingNotKept, "The spelling setting cannot be kept for later sessions."));
}

std::string LowerCode(const char* code) {
    std::string s = code ? code : "";
    // The cast matters because tolower is undefined for negative values, and a char above 127 can
    // be negative.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Case does not matter: "EN_US" is lowered to "en_us" and finds the first row. Null becomes an
// empty code, which no row has.
const SpellLanguage* LanguageOf(const char* code) {
    const std::string lower = LowerCode(code);
    for (const SpellLanguage& l : SpellLanguageTable)
        if (lower == l.code) return &l;
    return nullptr;
}

// The session link is set on each call because UserDictOpen replaces the whole block with a fresh
// one.
int CallDict(SpellerSession* s, int command, const char* text, int length) {
    s->block.command = command;
    s->block.session = s;
    return g_entries.dict(text ? text : "", length, 0, &s->block);
}

// Converts a word into buffer (size bytes) in direction 1 → false when it does not fit or has no table.
bool ToSpeller(SpellerSession* s, const char* word, char* buffer, std::size_t size) {
    const std::size_t n = std::strlen(word);
    // The closing zero counts too: a 68-byte buffer takes a word of 67 bytes but not one of 68.
    if (n + 1 > size) return false;
    return CodePageRemap(word, static_cast<int>(n), buffer, 1, s->codePage) == 0;
}

// SuggestionsCollect: the session's list into buffer behind what is there.
void SuggestionsCollect(SpellerSession* s, char* buffer, int size, int* used) {
    const char* at = s->suggestions;
    const char* end = s->suggestions + sizeof s->suggestions;
    while (at < end && *at) {
        // The length is bounded by the end of the array, in case the last string fills it without
        // a closing zero.
        const std::size_t wordLength = strnlen(at, static_cast<std::size_t>(end - at));
        // before + word + after, at most 99 characters.
        std::string whole = std::string(s->before, strnlen(s->before, sizeof s->before)) +
                            std::string(at, wordLength) + std::string(s->after, strnlen(s->after, sizeof s->after));
        if (whole.size() > static_cast<std::size_t>(kSpellSuggestionMax)) whole.resize(kSpellSuggestionMax);
        const char* built = whole.c_str();
        char converted[kSpellSuggestionMax + 1];
        const int length = static_cast<int>(std::strlen(built));
        // With size 10 and used 0, a suggestion of 8 bytes takes 9 and fits, while one of 9 would
        // take all 10 and is left out. The loop goes on, as a shorter one may still fit.
        if (CodePageRemap(built, length, converted, 0, s->codePage) == 0 && *used + length + 1 < size) {
            // Room is kept for the closing empty string.
            std::memcpy(buffer + *used, converted, static_cast<std::size_t>(length) + 1);
            *used += length + 1;
        }
        at += wordLength + 1;
    }
}

}  // namespace spell_checker_detail

namespace scd = spell_checker_detail;

SpellState& SpellStateGet() {
    return scd::g_state;
}

SpellerEntries SpellerEntriesSet(const SpellerEntries& entries) {
    const SpellerEntries old = scd::g_entries;
    scd::g_entries = entries;
    return old;
}

// Words are kept as given and compared exactly in SpellCheckWords, so ignoring "Foo" does not
// cover "foo".
void SpellIgnoreAllAdd(const char* word) {
    if (word && *word) scd::g_ignoreAll.emplace_back(word);
}

// Inserting at the front lets a later pair for the same word override an earlier one. An empty
// replacement is accepted and takes the word out of the text.
void SpellReplaceAllAdd(const char* word, const char* replacement) {
    if (word && replacement) scd::g_replaceAll.insert(scd::g_replaceAll.begin(), {word, replacement});
}

// Only settings that are still empty are filled, so repeated calls do not undo a change made in
// this session. Each setting comes from the lookup by name first, then from the stored profile,
// then from the default.
void SpellSettingsLoad() {
    SpellState& st = scd::g_state;
    if (!st.language[0]) {
        const char* language = SettingLookup(kSpellLanguageSetting);
        if (language && *language)
            scd::CopyBounded(st.language, sizeof st.language, language);
        else if (!ProfileSettingRead(kSpellLanguageSetting, st.language, sizeof st.language))
            scd::CopyBounded(st.language, sizeof st.language, kSpellDefaultLanguage);
    }
    if (!st.dictionary[0]) {
        const char* file = SettingLookup(kSpellDictionarySetting);
        if (file && *file) {
            scd::CopyBounded(st.dictionary, sizeof st.dictionary, file);
        } else if (!ProfileSettingRead(kSpellDictionarySetting, st.dictionary, sizeof st.dictionary)) {
            char folder[kPathMax];
            if (ProfileDirectory(true, folder)) {
                const std::string path = std::string(folder) + "/" + kSpellDefaultDictionary;
                // A path that does not fit is not stored at all, since a cut one would name
                // another file. The setting then stays empty and no user dictionary is loaded.
                if (path.size() < sizeof st.dictionary) scd::CopyBounded(st.dictionary, sizeof st.dictionary, path.c_str());
            }
        }
    }
}

// ---- Code pages and languages ----------------------------------------------------------------------------------

int CodePageRemap(const char* source, int length, char* destination, int direction, int codePage) {
    // Slots 4 and 15 have no table and end here, as do values out of range. Nothing is written to
    // the destination in that case.
    if (codePage < 0 || codePage >= kSpellCodePages || direction < 0 || direction > 1 || !scd::kSlots[codePage])
        return kCodePageRemapNoTable;
    const scd::RemapTable& table = scd::kSlots[codePage][direction];
    // Bytes map one to one, so the length is unchanged and the destination needs length + 1 bytes.
    // Byte 233 is looked up at index 105, where the identity table holds 233 again.
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(source[i]);
        destination[i] = c < 128 ? static_cast<char>(c) : static_cast<char>(table.map[c - 128]);
    }
    destination[length] = '\0';
    return 0;
}

int IsWordSeparator(char c) {
    // strchr also finds the closing zero of the list, so without the first test the end of a text
    // would count as a separator.
    return c != '\0' && std::strchr(scd::kSeparators, c) ? 1 : 0;
}

// The answer is the folder with a slash at its end, not the path of the file. Support folders are
// tried in their listed order and the installed folder last; the first hit wins, and out is
// written only then.
int DictionaryFileFind(const char* name, char* out, std::size_t size) {
    if (!name || !*name) return 0;
    std::vector<std::string> folders;
    const char* path = SettingLookup("SupportPath");
    std::string list = path ? path : "";
    std::size_t from = 0;
    // Empty parts are dropped, so "a;;b" gives the folders a and b. The last part has no semicolon
    // behind it and ends the loop.
    while (from <= list.size()) {
        const std::size_t semi = list.find(';', from);
        const std::string dir = list.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
        if (!dir.empty()) folders.push_back(dir);
        if (semi == std::string::npos) break;
        from = semi + 1;
    }
    folders.push_back(scd::g_systemFolder);
    for (std::string dir : folders) {
        if (dir.back() != '/' && dir.back() != '\\') dir += '/';
        struct stat st {};
        // A directory with the wanted name does not count, and a folder too long for out is passed
        // over rather than cut.
        if (::stat((dir + name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && dir.size() < size) {
            scd::CopyBounded(out, size, dir.c_str());
            return 1;
        }
    }
    return 0;
}

// A language whose main dictionary is not found gives null, so a caller can leave it out of a
// list. The folders are searched again on each call.
const char* SpellLanguageName(int i) {
    if (i < 0 || i >= kSpellLanguageCount) return nullptr;
    char dir[kPathMax];
    if (!DictionaryFileFind(SpellLanguageTable[i].dictionary, dir, sizeof dir)) return nullptr;
    return MsgTextOr(kSpellLanguageGroup, SpellLanguageTable[i].nameItem, SpellLanguageTable[i].code);
}

const char* SpellLanguageEntry(int i) {
    return i >= 0 && i < kSpellLanguageCount ? SpellLanguageTable[i].code : nullptr;
}

const char* SpellLanguageNameByCode(const char* code) {
    const SpellLanguage* l = scd::LanguageOf(code);
    return l ? MsgTextOr(kSpellLanguageGroup, l->nameItem, l->code) : scd::kDefaultDisplay;
}

// The comparison uses the display names of the message file, so the name must come from the same
// one. Null or an unknown name gives "en_us".
const char* SpellLanguageByName(const char* name) {
    for (const SpellLanguage& l : SpellLanguageTable)
        if (name && std::strcmp(MsgTextOr(kSpellLanguageGroup, l.nameItem, l.code), name) == 0) return l.code;
    return scd::kDefaultCode;
}

void SpellDictionaryFolderSet(const char* folder) {
    // An empty folder falls back to the built-in one, because DictionaryFileFind reads the last
    // character of each folder it tries.
    scd::g_systemFolder = folder && *folder ? folder : kSpellerSystemFolder;
}

const char* SpellLanguageSetting() {
    SpellSettingsLoad();
    return scd::g_state.language;
}

// Only the setting changes; a session already open keeps its language until SpellCheckerConfigure
// opens another. An equal code returns early and writes nothing to the profile.
void SpellLanguageSettingSet(const char* code) {
    SpellSettingsLoad();
    SpellState& st = scd::g_state;
    if (!code || std::strcmp(st.language, code) == 0) return;
    scd::CopyBounded(st.language, sizeof st.language, code);
    scd::SettingKeep(kSpellLanguageSetting, st.language);
}

// ---- Speller calls --------------------------------------------------------------------------------------------------

SpellerSession* SpellerOpen(const char* code) {
    auto* s = new SpellerSession();
    const SpellLanguage* l = scd::LanguageOf(code);
    if (!l || !DictionaryFileFind(l->dictionary, s->directory, sizeof s->directory)) {
        delete s;
        return nullptr;
    }
    s->command = kSpellerOpen;
    s->codePage = l->codePage;
    s->valueA = l->valueA;
    s->valueB = l->valueB;
    scd::CopyBounded(s->dictionary, sizeof s->dictionary, l->dictionary);
    s->verifyFlag = 0;
    s->workArea = s->work;
    s->one = 1;
    s->size = 2048;
    // The link points into the session itself, so a session must not be copied or moved after
    // this.
    s->userLink = &s->userDictionary;
    s->block.session = s;
    // A session that failed to open is just deleted; no close command is sent for it.
    if (scd::g_entries.word("", s) == kSpellerResultFailed) {
        delete s;
        return nullptr;
    }
    return s;
}

void SpellerClose(SpellerSession* s) {
    if (!s) return;
    // The user dictionary is closed first, since its calls run on the session that the next
    // command closes.
    if (s->userDictionary) scd::CallDict(s, kSpellerDictClose, "", 0);
    s->command = kSpellerClose;
    scd::g_entries.word("", s);
    delete s;
}

// An answer of 1 marks a word to question, and SpellCheckWords acts on 1 alone. A word that is too
// long or cannot be converted gives 0 and so passes without a question; a null argument gives -1.
int SpellerVerify(SpellerSession* s, const char* word) {
    if (!s || !word) return -1;
    if (std::strlen(word) > static_cast<std::size_t>(kSpellVerifyMax)) return 0;
    char converted[68];
    if (!scd::ToSpeller(s, word, converted, sizeof converted)) return 0;
    s->verifyFlag = 0;
    s->command = kSpellerVerify;
    const int r = scd::g_entries.word(converted, s);
    return r == 2 || r == 3 || r == 8 || r == 11 ? 1 : 0;
}

// The suggestions are laid end to end in buffer, each closed by a zero. An answer of 1 says that
// the collecting ran, not that it found something, so the caller has to look at the first byte.
int SpellerSuggest(SpellerSession* s, const char* word, char* buffer, int size) {
    if (!s || !word || !buffer || size <= 0) return -1;
    // Clearing the whole buffer supplies the empty string that closes the list, even when no
    // suggestion is added.
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    char converted[kSpellWordBuffer + 4] = {};
    if (*word && !scd::ToSpeller(s, word, converted, sizeof converted)) return -1;
    s->command = kSpellerSuggest;
    int r = scd::g_entries.word(converted, s);
    int used = 0;
    if (r == 8 || r == 11) return 0;
    if (r == 10 || r == 13) {
        // The same word is sent again until 14, 11 or 8 comes back. The limit of eight keeps a
        // speller that gives other results from holding the command in this loop.
        for (int i = 0; i < 8; ++i) {
            r = scd::g_entries.word(converted, s);
            if (r == 14 || r == 11 || r == 8) break;
        }
        scd::SuggestionsCollect(s, buffer, size, &used);
        if (r == 14) {
            // After 14 one more call is made, and a 10 from it means another list, which goes
            // behind the first.
            if (scd::g_entries.word(converted, s) == 10) scd::SuggestionsCollect(s, buffer, size, &used);
        } else if (r == 10) {
            scd::SuggestionsCollect(s, buffer, size, &used);
        }
        return 1;
    }
    if (r == 14) {
        if (scd::g_entries.word(converted, s) == 10) scd::SuggestionsCollect(s, buffer, size, &used);
        return 1;
    }
    return r;
}

int UserDictOpen(SpellerSession* s) {
    if (!s || !s->userLink) return -1;
    // The fresh block drops whatever an earlier dictionary left. userDictionary stays null until
    // the open has worked, and the other dictionary calls take a non-null value as the sign that
    // one is open.
    s->block = SpellerDictionaryBlock();
    s->block.cleared = 0;
    s->block.separator = '=';
    s->block.capacity = 16384;
    *s->userLink = nullptr;
    if (scd::CallDict(s, kSpellerDictOpen, "", 0) != 0) return -1;
    *s->userLink = &s->block;
    return 0;
}

// A leading ~ is cut off and sent as a flag: "~foo" passes "foo" with tilde set to 1. The length
// limit is tested before the cut, so the mark counts towards it.
int UserDictAddWord(SpellerSession* s, const char* word) {
    if (!s || !s->userDictionary || !word) return -1;
    if (std::strlen(word) > static_cast<std::size_t>(kSpellVerifyMax)) return -1;
    // The block is reused from call to call, so the flag of an earlier word has to be cleared
    // first.
    s->block.tilde = 0;
    if (*word == '~') {
        ++word;
        s->block.tilde = 1;
    }
    s->block.cleared = 0;
    s->block.addA = 0;
    s->block.addB = 0;
    char converted[68];
    if (!scd::ToSpeller(s, word, converted, sizeof converted)) return -1;
    return scd::CallDict(s, kSpellerDictAdd, converted, static_cast<int>(std::strlen(converted))) == 0 ? 0 : -1;
}

int UserDictDeleteWord(SpellerSession* s, const char* word) {
    if (!s || !s->userDictionary || !word) return -1;
    char converted[68];
    // The word is converted just as it was when it was added, so that both forms match in the
    // speller.
    if (!scd::ToSpeller(s, word, converted, sizeof converted)) return -1;
    return scd::CallDict(s, kSpellerDictDelete, converted, static_cast<int>(std::strlen(converted))) == 0 ? 0 : -1;
}

// Each call gives one word, and 0 ends the list. The progress is kept between calls, so a caller
// that stops before 0 leaves the enumeration open and the next call goes on from there. buffer
// needs room for kSpellWordMax characters and a closing zero.
int UserDictNextWord(SpellerSession* s, char* buffer) {
    if (!s || !s->userDictionary || !buffer) return 0;
    SpellState& st = scd::g_state;
    // A start that fails leaves the mark set, so the next call tries to start again.
    if (st.enumerationDone) {
        s->block.enumKind = 115;
        s->block.enumCopy = static_cast<std::uint16_t>(s->block.speller & 0xFFFF);
        s->block.enumMode = 102;
        if (scd::CallDict(s, kSpellerDictEnumStart, "", 0) != 0) return 0;
        st.enumerationDone = 0;
    }
    if (scd::CallDict(s, kSpellerDictEnumNext, "", 0) == 0 && s->block.word[0]) {
        const int n = static_cast<int>(strnlen(s->block.word, kSpellWordMax));
        CodePageRemap(s->block.word, n, buffer, 0, s->codePage);
        return 1;
    }
    // An error and an empty word both end the list. With the mark set, the next call begins again
    // at the first word.
    scd::CallDict(s, kSpellerDictEnumEnd, "", 0);
    st.enumerationDone = 1;
    return 0;
}

int UserDictClose(SpellerSession* s) {
    if (!s || !s->userDictionary) return -1;
    scd::CallDict(s, kSpellerDictClose, "", 0);
    // Without this reset SpellerClose would send the close command a second time.
    s->userDictionary = nullptr;
    return 0;
}

int UserDictionaryLoad(SpellerSession* s) {
    SpellState& st = scd::g_state;
    // Having no dictionary file set is not an error, so this counts as loaded.
    if (!st.dictionary[0]) return 0;
    IgnoreResult(UserDictOpen(s));
    std::FILE* f = std::fopen(st.dictionary, "r");
    // A file not made yet is an empty dictionary (the default one does not exist until a word is added):
    // words can be added and the file is written at the end.
    if (!f) return errno == ENOENT ? 0 : -1;
    char line[kSpellWordBuffer + 2];
    while (std::fgets(line, sizeof line, f)) {
        std::size_t n = std::strlen(line);
        // A line that fgets had to cut has no line end. The last line of a file may lack one as
        // well, and the feof test below keeps it from being taken for a cut one.
        const bool whole = n > 0 && line[n - 1] == '\n';
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
        if (!whole && !std::feof(f)) {
            // A line over 63 characters: the first 63 are the word, the rest is passed over.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
        }
        if (n > static_cast<std::size_t>(kSpellWordMax)) line[kSpellWordMax] = '\0';
        // The first empty line ends the word list.
        if (line[0] == '\0') break;
        IgnoreResult(UserDictAddWord(s, line));
    }
    std::fclose(f);
    return 0;
}

// The checker comes from st.inUse, so that has to be set before the call. Without changed words or
// an open user dictionary no file is written.
void UserDictionarySave(Dialog* dialog) {
    SpellState& st = scd::g_state;
    SpellChecker* c = st.inUse;
    if (!c) return;
    if (dialog) DialogShowError(dialog, nullptr);
    if (!c->dirty || !c->userDictionaryOpen) return;
    // Written to a temporary file and renamed, so that a failed write leaves the old file in place.
    const std::string temp = std::string(st.dictionary) + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) {
        ShowAlert(scd::Text(kSpellCannotWrite, "The user dictionary cannot be written."));
        return;
    }
    if (dialog) {
        char text[kPathMax];
        std::snprintf(text, sizeof text, scd::Text(kSpellSaved, "Saved %s"), st.dictionary);
        DialogShowError(dialog, text);
    }
    char word[kSpellWordBuffer + 4];
    // In the loop below the write stands before ok in the test, so it still runs after a failure
    // and the enumeration reaches its end. Breaking off would make the next enumeration start in
    // the middle.
    bool ok = true;
    while (UserDictNextWord(c->session, word)) ok = std::fprintf(f, "%s\n", word) >= 0 && ok;
    // The file is closed even after a failed write, and the result of the close counts too, since
    // buffered text may reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), st.dictionary) != 0) {
        std::remove(temp.c_str());
        ShowAlert(scd::Text(kSpellCannotWrite, "The user dictionary cannot be written."));
        return;
    }
    // Only a completed rename gets here, so after a failed save the words still count as unsaved.
    c->dirty = 0;
}

// ---- The checker ------------------------------------------------------------------------------------------------------

void SpellCheckerCreate(SpellChecker* c) {
    *c = SpellChecker();
    SpellSettingsLoad();
    SpellState& st = scd::g_state;
    // Local copies are needed because SpellCheckerConfigure writes its arguments into the same
    // state. Passing st.language itself would make snprintf copy a buffer onto itself.
    char language[kSpellSettingSize], dictionary[kSpellSettingSize];
    scd::CopyBounded(language, sizeof language, st.language);
    scd::CopyBounded(dictionary, sizeof dictionary, st.dictionary);
    IgnoreResult(SpellCheckerConfigure(c, language, dictionary));
}

// A null code keeps the session and its language, and a null name keeps the dictionary file. The
// user dictionary belongs to a session, so it is closed and loaded again on both routes.
int SpellCheckerConfigure(SpellChecker* c, const char* code, const char* name) {
    SpellState& st = scd::g_state;
    if (code) {
        if (c->session) SpellerClose(c->session);
        c->session = nullptr;
        st.session = nullptr;
        // The comparison has to come before the copy on the next line, which overwrites the old
        // code.
        const bool changed = std::strcmp(st.language, code) != 0;
        scd::CopyBounded(st.language, sizeof st.language, code);
        c->session = SpellerOpen(code);
        if (!c->session) {
            ShowAlert(scd::Text(kSpellNoLanguage, "The dictionary of that language cannot be loaded."));
            c->languageReady = 0;
            return -1;
        }
        st.session = c->session;
        c->languageReady = 1;
        // A language the user changed to is kept for later runs; one that cannot be loaded is not.
        if (changed) scd::SettingKeep(kSpellLanguageSetting, st.language);
    }
    // After a change of language the new session has no dictionary open yet; UserDictClose then
    // answers -1, which does not matter here.
    IgnoreResult(UserDictClose(c->session));
    c->userDictionaryOpen = 0;
    if (!c->languageReady) return 0;
    const bool changed = name && std::strcmp(st.dictionary, name) != 0;
    if (name) scd::CopyBounded(st.dictionary, sizeof st.dictionary, name);
    if (!st.dictionary[0]) return 0;
    if (UserDictionaryLoad(c->session) != 0) {
        ShowAlert(scd::Text(kSpellNoUserDictionary, "The user dictionary cannot be loaded."));
        return -1;
    }
    // Set only after a load that worked, as adding, deleting and saving words all depend on it.
    c->userDictionaryOpen = 1;
    if (changed) scd::SettingKeep(kSpellDictionarySetting, st.dictionary);
    return 0;
}

void SpellCheckerShutdown(SpellChecker* c) {
    SpellState& st = scd::g_state;
    scd::g_ignoreAll.clear();
    scd::g_replaceAll.clear();
    SpellChecker* saved = st.inUse;
    st.inUse = c;
    // The words are read back from the speller, so saving has to come before the session is
    // closed.
    UserDictionarySave(nullptr);
    st.inUse = saved;
    if (c->session) SpellerClose(c->session);
    if (st.session == c->session) st.session = nullptr;
    c->session = nullptr;
    c->languageReady = 0;
    c->userDictionaryOpen = 0;
    st.inUse = nullptr;
}

int SpellCheckerAddWord(SpellChecker* c, const char* word) {
    if (!c || !c->languageReady || !c->userDictionaryOpen) return -1;
    if (UserDictAddWord(c->session, word) != 0) return -1;
    // This mark is what makes UserDictionarySave write the file, and it is set only once the
    // speller has taken the word.
    c->dirty = 1;
    return 0;
}

int SpellCheckerDeleteWord(SpellChecker* c, const char* word) {
    if (!c || !c->languageReady || !c->userDictionaryOpen) return -1;
    if (UserDictDeleteWord(c->session, word) != 0) return -1;
    c->dirty = 1;
    return 0;
}

// The text is edited in place, and capacity is the size of its whole buffer with the closing zero.
// The answer is 1 after a change, 0 without one and -1 when the check cannot start or the dialog
// ends it; corrections made before a -1 stay in the text.
int SpellCheckWords(SpellChecker* c, char* text, std::size_t capacity) {
    SpellState& st = scd::g_state;
    st.inUse = c;
    int result = 0;
    if (!c || !c->languageReady || !text) return -1;
    st.contextStart = text;
    char word[kSpellWordBuffer];
    std::size_t at = 0;
    for (;;) {
        while (text[at] && IsWordSeparator(text[at])) ++at;
        if (!text[at]) return result;
        const std::size_t start = at;
        std::size_t n = 0;
        // A run longer than kSpellWordMax is taken in pieces: the next round goes on where this
        // one stopped, without a separator between them.
        while (text[at] && !IsWordSeparator(text[at]) && n < static_cast<std::size_t>(kSpellWordMax)) {
            word[n++] = text[at++];
        }
        word[n] = '\0';
        const char* correction = nullptr;
        // The pairs are tried before the speller, so a replacement applies even to a word that the
        // dictionary knows.
        for (const auto& pair : scd::g_replaceAll)
            if (pair.first == word) {
                correction = pair.second.c_str();
                break;
            }
        char changed[kSpellWordBuffer];
        if (!correction) {
            if (SpellerVerify(c->session, word) != 1) continue;
            bool ignored = false;
            for (const std::string& w : scd::g_ignoreAll) ignored = ignored || w == word;
            if (ignored) continue;
            // The start moves forward until the end of the word lies at most kSpellContextBehind
            // bytes behind it. In a long text the dialog then shows the part around the word
            // instead of the beginning.
            while (static_cast<std::size_t>(text + at - st.contextStart) > static_cast<std::size_t>(kSpellContextBehind))
                ++st.contextStart;
            char context[kSpellContextShown + 1];
            scd::CopyBounded(context, sizeof context, st.contextStart);
            std::memcpy(changed, word, sizeof changed);
            // The dialog works on this copy through the shared state, while word keeps the
            // original. The pointer is cleared right after the dialog, because the copy lives on
            // this stack frame.
            st.currentWord = changed;
            const int status = SpellCorrectionDialogRun(word, context);
            st.currentWord = nullptr;
            if (status <= 0) return -1;
            if (!st.wordChanged) continue;
            correction = changed;
        }
        // The correction replaces the word; the rest moves behind it. One that would not fit is refused and
        // the word stays.
        const std::size_t length = std::strlen(text);
        const std::size_t newLength = std::strlen(correction);
        // Putting "wrong" for "wrng" in "a wrng word" takes 11 - 4 + 5 + 1 = 13 bytes with the
        // closing zero, so a capacity of 12 refuses it.
        if (length - n + newLength + 1 > capacity) {
            ShowAlert(scd::Text(kSpellNoRoom, "The correction does not fit in the text; the word stays."));
            continue;
        }
        // The two ranges overlap, hence memmove. In the same example 6 bytes, " word" and its
        // closing zero, go from offset 6 to offset 7.
        std::memmove(text + start + newLength, text + start + n, length - start - n + 1);
        std::memcpy(text + start, correction, newLength);
        // The scan goes on behind the correction, so the new text is not checked, and a pair such
        // as "a" to "a a" does not replace its own result endlessly.
        at = start + newLength;
        result = 1;
    }
}

// This gives SpellCheckWords the form that SpellerSet takes. The pointer must be the SpellChecker
// registered together with it.
int SpellCheckWordsHookEntry(void* checker, char* text, std::size_t capacity) {
    return SpellCheckWords(static_cast<SpellChecker*>(checker), text, capacity);
}

int SpellCheckCommand() {
    SpellState& st = scd::g_state;
    auto* c = new SpellChecker();
    SpellCheckerCreate(c);
    st.active = c;
    // The ways out of the command after this point go through here. The shutdown saves the words,
    // and the hook is removed before the delete, so the registered pointer does not outlive the
    // checker.
    auto end = [&](bool alert) {
        SpellCheckerShutdown(c);
        SpellerSet(nullptr, nullptr);
        delete c;
        st.active = nullptr;
        if (alert) ShowAlert(MsgTextOr(kSpellEndGroup, kSpellEnd, "The spelling check is complete."));
        return 0;
    };
    if (!c->languageReady) return end(false);
    SpellerSet(c, &SpellCheckWordsHookEntry);
    if (SelectObjectsEx(0, scd::Text(kSpellSelect, "Select texts to check: "), kSelectDefaultMask) <= 0)
        return end(false);
    SelectionSet* set = SelectionPreviousSet();
    SelectionMember member;
    int answer = 0;
    if (set && SelSetRewind(set) == 0) {
        while (SelSetReadNext(set, &member) == 0) {
            // A non-zero answer from one text ends the walk over the rest, and so does a break by
            // the user.
            if (CheckUserBreak() || answer != 0) break;
            if (EntityLoadById(member.entity) != 0) continue;
            ApiObject* object = EntityRecord().CurrentObject;
            st.entity = object;
            auto* base = static_cast<ObjectBase*>(object);
            ApiText* text = base ? KindCast<ApiText>(base) : nullptr;
            // The second cast is tried only when the first failed. An entity of another kind
            // leaves both null and is released without a check.
            ApiMText* mtext = base && !text ? KindCast<ApiMText>(base) : nullptr;
            if (text || mtext) {
                bool upgraded = false;
                if (!DbObjectIsWriteOpen(object)) {
                    if (DbObjectUpgradeOpen(object) != 0) {
                        st.entity = nullptr;
                        IgnoreResult(CurrentObjectRelease());
                        continue;
                    }
                    // Only an upgrade made here is undone after the check; an object that was
                    // already open for write stays that way.
                    upgraded = true;
                }
                answer = text ? ApiTextCheckSpelling(text) : ApiMTextAction2(mtext);
                // Success becomes 0, which is the loop's sign to go on to the next member.
                if (text && answer == kStatusOk) answer = 0;
                if (upgraded) DbObjectDowngradeOpen(object);
            }
            // Cleared before the release, so that the shared state keeps no pointer to an object
            // that is no longer held.
            st.entity = nullptr;
            IgnoreResult(CurrentObjectRelease());
        }
    }
    return end(true);
}

}  // namespace drafter
