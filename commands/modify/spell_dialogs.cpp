// SPELL's correction dialog and spelling settings dialog, with their actions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/dialogs/dialog_model.h"
#include "commands/draw/mtext_properties.h"
#include "commands/modify/spell_checker.h"
#include "database/core/api_object.h"
#include "editing/current_entity.h"
#include "foundation/message_file.h"
#include "input/line_input.h"

namespace drafter {

namespace spell_dialogs_detail {

inline constexpr const char* kCorrectionDialog = "spell_correction";
inline constexpr const char* kSettingsDialog = "spell_settings";
inline constexpr const char* kCorrectionTopic = "spell_correction";
inline constexpr const char* kSettingsTopic = "spell_settings";
inline constexpr const char* kDictionaryPattern = "*.txt";

Dialog* g_correction = nullptr;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kSpellGroup, item, fallback);
}

// Registers each dialog definition the first time it is needed; the lookups make later calls do
// nothing, so both functions that start a dialog can call it first. The tile keys given here are
// the same strings the actions below read and write, so a key must be changed in both places.
void Define() {
    if (!DialogDefinitionFind(kCorrectionDialog)) {
        DialogDefinition d;
        d.name = kCorrectionDialog;
        DialogTileAdd(&d, "word", kDialogTileText, Text(20, "Not in the dictionary"));
        DialogTileAdd(&d, "context", kDialogTileText, Text(21, "Context"));
        DialogTileAdd(&d, "language", kDialogTileText, Text(22, "Language"));
        DialogTileAdd(&d, "replacement", kDialogTileEdit, Text(23, "Replace with"));
        DialogTileAdd(&d, "suggestions", kDialogTileList, Text(24, "Suggestions"));
        DialogTileAdd(&d, "ignore", kDialogTileButton, Text(25, "Ignore"));
        DialogTileAdd(&d, "ignore_all", kDialogTileButton, Text(26, "Ignore all"));
        DialogTileAdd(&d, "change", kDialogTileButton, Text(27, "Change"));
        DialogTileAdd(&d, "change_all", kDialogTileButton, Text(28, "Change all"));
        DialogTileAdd(&d, "add", kDialogTileButton, Text(29, "Add to the user dictionary"));
        DialogTileAdd(&d, "suggest", kDialogTileButton, Text(30, "Suggest"));
        DialogTileAdd(&d, "settings", kDialogTileButton, Text(31, "Settings"));
        DialogTileAdd(&d, "help", kDialogTileButton, Text(32, "Help"));
        DialogTileAdd(&d, kDialogCancelKey, kDialogTileButton, Text(33, "Cancel"));
        DialogDefinitionAdd(d);
    }
    if (!DialogDefinitionFind(kSettingsDialog)) {
        DialogDefinition d;
        d.name = kSettingsDialog;
        DialogTileAdd(&d, "languages", kDialogTileList, Text(34, "Main dictionary"));
        DialogTileAdd(&d, "dictionary_file", kDialogTileEdit, Text(35, "User dictionary file"));
        DialogTileAdd(&d, "browse", kDialogTileButton, Text(36, "Browse"));
        DialogTileAdd(&d, "words", kDialogTileList, Text(37, "User dictionary words"));
        DialogTileAdd(&d, "dictionary_word", kDialogTileEdit, Text(38, "Word"));
        DialogTileAdd(&d, "add_word", kDialogTileButton, Text(39, "Add"));
        DialogTileAdd(&d, "delete_word", kDialogTileButton, Text(40, "Delete"));
        DialogTileAdd(&d, kDialogAcceptKey, kDialogTileButton, Text(41, "OK"));
        DialogTileAdd(&d, kDialogCancelKey, kDialogTileButton, Text(33, "Cancel"));
        DialogTileAdd(&d, "help", kDialogTileButton, Text(32, "Help"));
        DialogDefinitionAdd(d);
    }
}

// The suggestions of the buffer.
std::vector<std::string> Suggestions() {
    // The speller's buffer holds zero-terminated strings back to back, closed by an empty one.
    // With "cat", "car" and then an empty string, b moves on by 4 bytes twice and the loop stops
    // at the zero byte. The check against end covers a buffer filled without that closing byte.
    std::vector<std::string> list;
    const char* b = SpellStateGet().suggestions;
    const char* end = b + kSpellSuggestionBuffer;
    while (b < end && *b) {
        list.emplace_back(b);
        b += list.back().size() + 1;
    }
    return list;
}

// Puts the first suggestion into the replacement field, so that Change can accept it without
// typing; an empty list clears the field.
void ShowSuggestions(Dialog* d) {
    const std::vector<std::string> list = Suggestions();
    TileSetValue(d, "replacement", list.empty() ? "" : list.front().c_str());
    TileSetList(d, "suggestions", list);
}

// Add is enabled only while a user dictionary is open. Settings can change that, so this runs
// again after the settings dialog as well as when the correction dialog starts.
void AddButtonMode(Dialog* d) {
    const SpellChecker* c = SpellStateGet().inUse;
    TileSetMode(d, "add", c && c->userDictionaryOpen ? kDialogTileEnabled : kDialogTileDisabled);
}

// The Help of both dialogs: the entity's open is downgraded while the help shows.
void Help(const char* topic) {
    ApiObject* e = SpellStateGet().entity;
    const bool write = e && DbObjectIsWriteOpen(e);
    // The upgrade below runs only if this downgrade did, so an entity that was not open for write,
    // or no entity at all, is left as it was.
    if (write) DbObjectDowngradeOpen(e);
    DialogHelpShow(topic);
    if (write) DbObjectUpgradeOpen(e);
}

// Ends with status 1, the same status as a change. What tells them apart is wordChanged, which
// stays at the 0 set before the dialog ran.
void Ignore(Dialog* d, const char*) {
    DialogEnd(d, 1);
}

void IgnoreAll(Dialog* d, const char*) {
    char word[kSpellWordBuffer];
    TileGetValue(d, "word", word, sizeof word);
    SpellIgnoreAllAdd(word);
    DialogEnd(d, 1);
}

void Change(Dialog* d, const char*) {
    char replacement[kSpellWordBuffer];
    TileGetValue(d, "replacement", replacement, sizeof replacement);
    // An empty replacement is refused and the dialog stays open, so a word cannot be deleted
    // through Change.
    if (!replacement[0]) {
        DialogShowError(d, Text(kSpellEmptyReplacement, "Type the replacement."));
        return;
    }
    SpellState& st = SpellStateGet();
    // The replacement is written straight into the buffer currentWord points to, which must
    // therefore have room for kSpellWordBuffer bytes: 63 characters and the terminator.
    if (st.currentWord) std::snprintf(st.currentWord, kSpellWordBuffer, "%s", replacement);
    st.wordChanged = 1;
    DialogEnd(d, 1);
}

void ChangeAll(Dialog* d, const char* key) {
    char word[kSpellWordBuffer], replacement[kSpellWordBuffer];
    TileGetValue(d, "word", word, sizeof word);
    TileGetValue(d, "replacement", replacement, sizeof replacement);
    // The pair is recorded only for a non-empty replacement. An empty one still goes on to Change,
    // which shows the error and keeps the dialog open.
    if (replacement[0]) SpellReplaceAllAdd(word, replacement);
    Change(d, key);
}

void AddWord(Dialog* d, const char*) {
    char word[kSpellWordBuffer];
    TileGetValue(d, "word", word, sizeof word);
    if (!word[0]) {
        DialogShowError(d, Text(kSpellEmptyWord, "Type the word."));
        return;
    }
    // A non-zero result means the word was refused; the dialog then stays open so that another
    // choice can be made.
    if (SpellCheckerAddWord(SpellStateGet().inUse, word) != 0) {
        DialogShowError(d, Text(kSpellAddRefused, "The word cannot be added."));
        return;
    }
    DialogEnd(d, 1);
}

// Asks for suggestions for the text typed in the replacement field, not for the flagged word. When
// there are some, the first of them replaces what was typed.
void Suggest(Dialog* d, const char*) {
    char replacement[kSpellWordBuffer];
    TileGetValue(d, "replacement", replacement, sizeof replacement);
    SpellState& st = SpellStateGet();
    if (replacement[0] && SpellerSuggest(st.session, replacement, st.suggestions, kSpellSuggestionBuffer) > 0)
        ShowSuggestions(d);
}

void SuggestionPicked(Dialog* d, const char*) {
    char row[16];
    TileGetValue(d, "suggestions", row, sizeof row);
    // The list is rebuilt from the same buffer that filled the tile, so the row number is also the
    // index: row 2 is the third suggestion. A row outside the list is ignored.
    const std::vector<std::string> list = Suggestions();
    const int i = std::atoi(row);
    if (i < 0 || i >= static_cast<int>(list.size())) return;
    TileSetValue(d, "replacement", list[static_cast<std::size_t>(i)].c_str());
    TileSetMode(d, "replacement", 3);
}

// Empties the word field and lists the user dictionary again by stepping through it until no word
// is left. With no open dictionary the list becomes empty.
void RefillWords(Dialog* d) {
    TileSetValue(d, "dictionary_word", "");
    std::vector<std::string> words;
    SpellChecker* c = SpellStateGet().inUse;
    char word[kSpellWordBuffer + 4];
    while (c && c->userDictionaryOpen && UserDictNextWord(c->session, word)) words.emplace_back(word);
    TileSetList(d, "words", words);
}

void SettingsOk(Dialog* d, const char*) {
    // The user dictionary is saved before the configuration call, which may switch to another
    // file.
    UserDictionarySave(d);
    SpellState& st = SpellStateGet();
    char row[8], file[256];
    TileGetValue(d, "languages", row, 6);
    TileGetValue(d, "dictionary_file", file, sizeof file);
    // The row is turned into a language index through rowMap, because languages without a
    // dictionary have no row. If only languages 0, 3 and 7 are listed, row 1 gives language 3.
    const int r = std::atoi(row);
    const char* code = r >= 0 && r < kSpellRowMap ? SpellLanguageEntry(st.rowMap[r]) : nullptr;
    // When the configuration fails, the settings dialog stays open with its entries.
    if (SpellCheckerConfigure(st.inUse, code, file) != 0) return;
    DialogEnd(d, 1);
}

void Browse(Dialog* d, const char*) {
    SpellState& st = SpellStateGet();
    char name[256] = {};
    int flags = 2064;
    if (InputFileName(Text(kSpellBrowsePrompt, "User dictionary file"), st.dictionary, name, sizeof name, &flags,
                      nullptr, kDictionaryPattern) == -4)
        return;
    // The order matters: the old dictionary is saved while it is still open, then closed, then the
    // new name is configured. The null code passes no language, since only the file was chosen.
    // The word list is refilled last, so it shows the dictionary open by then.
    UserDictionarySave(d);
    IgnoreResult(UserDictClose(st.session));
    TileSetValue(d, "dictionary_file", name);
    IgnoreResult(SpellCheckerConfigure(st.inUse, nullptr, name));
    RefillWords(d);
}

// Handles a typed file name with the same save, close, configure and refill steps as Browse.
void FileEntered(Dialog* d, const char*) {
    SpellState& st = SpellStateGet();
    char name[256];
    TileGetValue(d, "dictionary_file", name, sizeof name);
    UserDictionarySave(d);
    IgnoreResult(UserDictClose(st.session));
    IgnoreResult(SpellCheckerConfigure(st.inUse, nullptr, name));
    RefillWords(d);
}

// Shared body of Add and Delete in the settings dialog. The operation returns 0 on success; any
// other result shows the given refusal and leaves the typed word in place for correction.
void WordEdit(Dialog* d, int (*operation)(SpellChecker*, const char*), int refusal, const char* fallback) {
    char word[kSpellWordBuffer];
    TileGetValue(d, "dictionary_word", word, sizeof word);
    if (!word[0]) {
        DialogShowError(d, Text(kSpellEmptyWord, "Type the word."));
        return;
    }
    // Clears the message of an earlier attempt, so that it does not remain after a success.
    DialogShowError(d, nullptr);
    if (operation(SpellStateGet().inUse, word) != 0) {
        DialogShowError(d, Text(refusal, fallback));
        return;
    }
    RefillWords(d);
}

void AddDictionaryWord(Dialog* d, const char*) {
    WordEdit(d, &SpellCheckerAddWord, kSpellAddRefused, "The word cannot be added.");
}

void DeleteDictionaryWord(Dialog* d, const char*) {
    WordEdit(d, &SpellCheckerDeleteWord, kSpellDeleteRefused, "The word cannot be deleted.");
}

void WordPicked(Dialog* d, const char*) {
    char row[16];
    TileGetValue(d, "words", row, sizeof row);
    // The row number counts words in enumeration order, the order in which RefillWords filled the
    // list. For row 2, the words at i = 0 and 1 are passed over and the third goes into the field.
    const int wanted = std::atoi(row);
    SpellChecker* c = SpellStateGet().inUse;
    char word[kSpellWordBuffer + 4];
    int i = 0;
    // The enumeration runs to its end so that the next one starts afresh.
    while (c && UserDictNextWord(c->session, word)) {
        if (i++ == wanted) TileSetValue(d, "dictionary_word", word);
    }
    TileSetMode(d, "dictionary_word", 2);
    TileSetMode(d, "dictionary_word", 3);
}

// Runs the settings dialog on top of the correction dialog, then brings the correction dialog up
// to date, or ends it if the word is no longer flagged.
void Settings(Dialog* correction, const char*) {
    Define();
    Dialog* d = DialogStart(kSettingsDialog, nullptr, nullptr, 0);
    if (!d) return;
    SpellState& st = SpellStateGet();
    // The map is shared state that outlives the dialog, so rows left from an earlier run are
    // cleared first.
    for (int& row : st.rowMap) row = -1;
    std::vector<std::string> names;
    int selected = 0;
    for (int i = 0; i < kSpellRowMap; ++i) {
        const char* name = SpellLanguageName(i);
        if (!name) continue;
        const int row = static_cast<int>(names.size());
        st.rowMap[row] = i;
        // Preselects the language in use. If it has no row because its dictionary was not found,
        // row 0 stays selected.
        if (std::strcmp(SpellLanguageEntry(i), st.language) == 0) selected = row;
        names.emplace_back(name);
    }
    TileSetList(d, "languages", names);
    TileSetValue(d, "languages", std::to_string(selected).c_str());
    TileSetValue(d, "dictionary_file", st.dictionary);
    TileSetAction(d, kDialogAcceptKey, &SettingsOk);
    TileSetAction(d, "browse", &Browse);
    TileSetAction(d, "dictionary_file", &FileEntered);
    TileSetAction(d, "add_word", &AddDictionaryWord);
    TileSetAction(d, "delete_word", &DeleteDictionaryWord);
    TileSetAction(d, "words", &WordPicked);
    TileSetAction(d, "help", [](Dialog*, const char*) { Help(kSettingsTopic); });
    RefillWords(d);
    const int status = DialogRun(d);
    DialogRelease(d);
    // SettingsOk ends the dialog with 1. On status 0 the user dictionary is loaded into the
    // session again, provided there still is one.
    if (status == 0 && st.inUse && st.inUse->session) IgnoreResult(UserDictionaryLoad(st.inUse->session));
    if (status == 1) TileSetValue(correction, "language", SpellLanguageNameByCode(st.language));
    AddButtonMode(correction);
    char word[kSpellWordBuffer];
    TileGetValue(correction, "word", word, sizeof word);
    // The language or the user dictionary may have changed, so the word is verified again. If it
    // is no longer flagged, for example because it was just added, the correction dialog ends with
    // wordChanged still 0, as with Ignore.
    if (SpellerVerify(st.session, word) != 1) {
        DialogEnd(correction, 1);
        return;
    }
    // The word is still flagged, so the suggestions are fetched again from the session as it is
    // now configured.
    if (SpellerSuggest(st.session, "", st.suggestions, kSpellSuggestionBuffer) > 0) ShowSuggestions(correction);
    TileSetMode(correction, "replacement", 2);
    TileSetMode(correction, "replacement", 3);
}

}  // namespace spell_dialogs_detail

// Needs the session, and the buffer currentWord points to, set in the shared state beforehand: the
// actions get only the dialog and a key, and reach everything else through that state.
int SpellCorrectionDialogRun(const char* word, const char* context) {
    namespace sd = spell_dialogs_detail;
    sd::Define();
    Dialog* d = DialogStart(sd::kCorrectionDialog, nullptr, nullptr, 0);
    if (!d) return -1;
    SpellState& st = SpellStateGet();
    DialogShowError(d, nullptr);
    TileSetValue(d, "word", word);
    TileSetValue(d, "context", context);
    TileSetValue(d, "language", SpellLanguageNameByCode(st.language));
    if (SpellerSuggest(st.session, "", st.suggestions, kSpellSuggestionBuffer) > 0)
        sd::ShowSuggestions(d);
    else
        TileSetValue(d, "replacement", "");
    sd::AddButtonMode(d);
    TileSetAction(d, "ignore", &sd::Ignore);
    TileSetAction(d, "ignore_all", &sd::IgnoreAll);
    TileSetAction(d, "change", &sd::Change);
    TileSetAction(d, "change_all", &sd::ChangeAll);
    TileSetAction(d, "add", &sd::AddWord);
    TileSetAction(d, "suggest", &sd::Suggest);
    TileSetAction(d, "suggestions", &sd::SuggestionPicked);
    TileSetAction(d, "settings", &sd::Settings);
    TileSetAction(d, "help", [](Dialog*, const char*) { sd::Help(sd::kCorrectionTopic); });
    // Reset for each word, so that a change made to the previous word is not taken for one made to
    // this word.
    st.wordChanged = 0;
    sd::g_correction = d;
    const int status = DialogRun(d);
    sd::g_correction = nullptr;
    DialogRelease(d);
    return status;
}

}  // namespace drafter
