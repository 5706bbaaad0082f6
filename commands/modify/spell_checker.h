// SPELL: the spelling checker. It checks the words of texts and multi-line texts against the speller
// library (platform/speller.h), shows the correction dialog for every word the speller flags, writes the
// corrections back and keeps a user dictionary in a plain text file (a word per line).
//
//   SpellCheckCommand();                               // selects, checks each text, shows (685, 1)
//
// The command makes a SpellChecker, which opens one speller session for the language setting and loads
// the user dictionary; while it runs, the text entities reach the word loop SpellCheckWords through
// SpellerSet (entities/text.h). The word loop, the speller calls and the user dictionary are here; the
// correction and settings dialogs are in spell_dialogs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/speller.h"

namespace drafter {

struct Dialog;
class ApiObject;

// ---- Messages ------------------------------------------------------------------------------------------------

constexpr int kSpellGroup = 660;
constexpr int kSpellSelect = 1;          // the selection prompt
constexpr int kSpellNoLanguage = 3;      // the language cannot be loaded
constexpr int kSpellBrowsePrompt = 4;
constexpr int kSpellEmptyReplacement = 5;
constexpr int kSpellEmptyWord = 6;
constexpr int kSpellAddRefused = 7;
constexpr int kSpellNoUserDictionary = 8;
constexpr int kSpellDeleteRefused = 9;
constexpr int kSpellCannotWrite = 10;
constexpr int kSpellSaved = 11;          // "%s": the dictionary file
constexpr int kSpellNoRoom = 12;         // ours: a correction that does not fit the text
constexpr int kSpellSettingNotKept = 13; // ours: a changed language or dictionary cannot be written back
constexpr int kSpellEndGroup = 685;
constexpr int kSpellEnd = 1;
constexpr int kSpellLanguageGroup = 689;

// ---- Constants -------------------------------------------------------------------------------------------------

constexpr int kSpellWordMax = 63;             // a word is cut after this many characters
constexpr int kSpellWordBuffer = 64;
constexpr int kSpellContextBehind = 40;       // the word ends at most this far behind the context start
constexpr int kSpellContextShown = 60;
constexpr int kSpellSuggestionBuffer = 1024;
constexpr int kSpellSuggestionMax = 99;
constexpr int kSpellVerifyMax = 64;           // longer words are accepted without asking
constexpr int kSpellSettingSize = 90;
constexpr int kSpellLanguageCount = 24;
constexpr int kSpellRowMap = 30;
constexpr int kSpellCodePages = 17;
// The option word of the selection in the 32-bit program was 0x1928; as this program's filter mask that word
// keeps block references alone (bit 0x8), so the selection takes the default mask: the texts are filtered
// by the command itself.
constexpr std::uint32_t kSpellOptionWord = 0x1928;
constexpr int kCodePageRemapNoTable = 8;
inline constexpr const char* kSpellDefaultLanguage = "en_us";
inline constexpr const char* kSpellDefaultDictionary = "words.txt";
// The two named settings; a change made in the settings dialog is written under these names to the
// settings file, which the next session reads when the named setting itself is not set.
inline constexpr const char* kSpellLanguageSetting = "SpellLanguage";
inline constexpr const char* kSpellDictionarySetting = "DictionaryFile";

// ---- The checker -----------------------------------------------------------------------------------------------

struct SpellChecker {
    std::int32_t dirty = 0;
    std::int32_t languageReady = 0;
    std::int32_t userDictionaryOpen = 0;
    SpellerSession* session = nullptr;
};

void SpellCheckerCreate(SpellChecker* checker);
int SpellCheckerConfigure(SpellChecker* checker, const char* code, const char* name);
void SpellCheckerShutdown(SpellChecker* checker);
int SpellCheckerAddWord(SpellChecker* checker, const char* word);
int SpellCheckerDeleteWord(SpellChecker* checker, const char* word);
// The word loop over text, a buffer of capacity bytes → -1 stop, 0 unchanged, 1 corrected.
int SpellCheckWords(SpellChecker* checker, char* text, std::size_t capacity);
// The form SpellerSet installs.
int SpellCheckWordsHookEntry(void* checker, char* text, std::size_t capacity);
int SpellCheckCommand();

// ---- Speller calls ---------------------------------------------------------------------------------------------

SpellerSession* SpellerOpen(const char* code);
void SpellerClose(SpellerSession* session);
int SpellerVerify(SpellerSession* session, const char* word);
int SpellerSuggest(SpellerSession* session, const char* word, char* buffer, int size);
int UserDictOpen(SpellerSession* session);
int UserDictAddWord(SpellerSession* session, const char* word);
int UserDictDeleteWord(SpellerSession* session, const char* word);
int UserDictNextWord(SpellerSession* session, char* buffer);
int UserDictClose(SpellerSession* session);
int UserDictionaryLoad(SpellerSession* session);
void UserDictionarySave(Dialog* dialog);

// The two entries the calls go through: the speller library's, or a test's.
struct SpellerEntries {
    int (*word)(const char* text, SpellerSession* session) = &SpellerWordEntry;
    int (*dict)(const char* text, int length, int zero, SpellerDictionaryBlock* block) = &SpellerDictEntry;
};
SpellerEntries SpellerEntriesSet(const SpellerEntries& entries);

// ---- Languages and code pages ----------------------------------------------------------------------------------

struct SpellLanguage {
    const char* code;
    int nameItem;
    const char* dictionary;
    std::uint8_t codePage;
    std::int32_t valueA;
    std::int32_t valueB;
};
extern const SpellLanguage SpellLanguageTable[kSpellLanguageCount];

int DictionaryFileFind(const char* name, char* out, std::size_t size);
int CodePageRemap(const char* source, int length, char* destination, int direction, int codePage);
int IsWordSeparator(char c);
// The language lookups, shared with the device configuration's language item. Name: the display name of
// language i when its main dictionary is found along the support path or in the dictionary folder, else
// null. Entry: the code of language i (null past the table). NameByCode: the display name of a code, a
// default text for none. ByName: the code of a display name, the default code for none.
const char* SpellLanguageName(int i);
const char* SpellLanguageEntry(int i);
const char* SpellLanguageNameByCode(const char* code);
const char* SpellLanguageByName(const char* name);
// The folder searched after the support path for main dictionaries (null restores kSpellerSystemFolder).
void SpellDictionaryFolderSet(const char* folder);
// The language setting: SPELL's value, read as SpellSettingsLoad reads it. Set changes it for this session
// and, when it changed, keeps it in the settings file for later ones (the alert (660, 13) when it cannot).
const char* SpellLanguageSetting();
void SpellLanguageSettingSet(const char* code);

// ---- Module state -------------------------------------------------------------------------------------------------

struct SpellState {
    SpellChecker* active = nullptr;
    SpellChecker* inUse = nullptr;
    SpellerSession* session = nullptr;
    ApiObject* entity = nullptr;
    char suggestions[kSpellSuggestionBuffer] = {};
    int wordChanged = 0;
    char* currentWord = nullptr;
    const char* contextStart = nullptr;
    int rowMap[kSpellRowMap] = {};
    int enumerationDone = 1;
    char language[kSpellSettingSize] = {};
    char dictionary[kSpellSettingSize] = {};
};
SpellState& SpellStateGet();
// Fills the two settings from the session's settings (SpellLanguage, DictionaryFile), else from what the
// settings file kept of an earlier change, else their defaults.
void SpellSettingsLoad();

// The lists the dialogs fill.
void SpellIgnoreAllAdd(const char* word);
void SpellReplaceAllAdd(const char* word, const char* replacement);

// ---- The dialogs (spell_dialogs.cpp) --------------------------------------------------------------------------

// The correction dialog for the word just verified → the dialog's status, -1 when it cannot start.
int SpellCorrectionDialogRun(const char* word, const char* context);

}  // namespace drafter
