// The speller library: a word entry and a dictionary entry over Hunspell, driven by command blocks.
//
// The word entry takes a session block whose command field says what to do (open, close, verify a word,
// suggest); the dictionary entry takes the session's user-dictionary block (open, add, delete, close and
// the enumeration of the words added). The blocks are structs with named fields: the program fills the
// fields the command needs and reads what the speller leaves.
//
//   SpellerSession* s = ...;                 // zero-filled, directory and dictionary file name set
//   s->command = kSpellerOpen;      SpellerWordEntry("", s);       // 8: the dictionary cannot be loaded
//   s->command = kSpellerVerify;    SpellerWordEntry("teh", s);    // 2: flagged, 0: accepted
//   s->command = kSpellerSuggest;   SpellerWordEntry("", s);       // 10: list filled, 11: none
//   s->command = kSpellerClose;     SpellerWordEntry("", s);       // the engine is freed
//
// Words cross the entries in the speller's text (bytes as the program's code-page tables left them, taken
// as UTF-8); the adapter converts to the dictionary's own encoding with iconv. This is the only file that
// includes Hunspell.
#pragma once

#include <cstdint>

namespace drafter {

// ---- Word commands and results ------------------------------------------------------------------------------

constexpr int kSpellerOpen = 1;
constexpr int kSpellerClose = 2;
constexpr int kSpellerVerify = 3;
constexpr int kSpellerSuggest = 100;

constexpr int kSpellerResultOk = 0;
constexpr int kSpellerResultFlagged = 2;   // verify: the word is not in the dictionaries
constexpr int kSpellerResultFailed = 8;    // open: the dictionary cannot be loaded; any command: no engine
constexpr int kSpellerResultMore = 10;     // suggest: the suggestion list was filled
constexpr int kSpellerResultNone = 11;     // suggest: no (more) suggestions

// ---- Dictionary commands ------------------------------------------------------------------------------------

constexpr int kSpellerDictOpen = 0;
constexpr int kSpellerDictAdd = 2;
constexpr int kSpellerDictDelete = 3;
constexpr int kSpellerDictClose = 4;
constexpr int kSpellerDictEnumStart = 5;
constexpr int kSpellerDictEnumEnd = 6;
constexpr int kSpellerDictEnumNext = 7;

struct SpellerEngine;
struct SpellerSession;

// The user-dictionary block (988 bytes at the end of the session block in the 32-bit layout).
struct SpellerDictionaryBlock {
    std::int32_t command = 0;
    std::int32_t capacity = 0;      // 16384, set at open
    std::int32_t cleared = 0;       // 0 at open and before every add
    std::int32_t tilde = 0;         // 1 when the word being added was written with a leading '~'
    char separator = 0;             // '=', set at open
    std::uint32_t speller = 0;      // left by the speller; its low 16 bits are copied at an enumeration start
    std::int32_t addA = 0;          // 0 before every add
    std::int32_t addB = 0;          // 0 before every add
    std::int32_t enumKind = 0;      // 115 at an enumeration start
    std::uint16_t enumCopy = 0;     // the low 16 bits of speller
    std::int32_t enumMode = 0;      // 102 at an enumeration start
    char word[364] = {};            // the word delivered by command 7
    SpellerSession* session = nullptr;  // the session that holds this block
};

// The session block (3208 bytes in the 32-bit layout; pointers there would overlap the fields behind
// them, so the block is a struct here).
struct SpellerSession {
    std::int32_t command = 0;
    std::uint8_t codePage = 0;
    std::int32_t valueA = 0;
    std::int32_t valueB = 0;
    char directory[128] = {};        // where the main dictionary was found, with its trailing separator
    char dictionary[129] = {};       // the main dictionary's file name
    char text285[128] = {};
    char text413[131] = {};
    std::int32_t verifyFlag = 0;     // 0 at open and before every verify
    char* workArea = nullptr;        // the speller's work area (work below)
    std::int32_t one = 0;            // 1
    char before[11] = {};            // put before every suggestion
    char after[152] = {};            // put after every suggestion
    char suggestions[356] = {};      // NUL-terminated words, ended by an empty string
    SpellerDictionaryBlock** userLink = nullptr;  // the address of userDictionary
    std::uint16_t size = 0;          // 2048
    char work[1028] = {};
    SpellerDictionaryBlock* userDictionary = nullptr;  // null while no user dictionary is open
    std::int32_t zero = 0;
    SpellerDictionaryBlock block;
    SpellerEngine* engine = nullptr;  // the adapter's Hunspell and word lists
};

// The word entry: text is a NUL-terminated word (empty for open and close).
int SpellerWordEntry(const char* text, SpellerSession* session);
// The dictionary entry: 0 success, anything else failure.
int SpellerDictEntry(const char* text, int length, int zero, SpellerDictionaryBlock* block);

// The folder searched after the support path: the system's dictionaries.
inline constexpr const char* kSpellerSystemFolder = "/usr/share/hunspell/";

}  // namespace drafter
