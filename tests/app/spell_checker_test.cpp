// SPELL's word loop over a fake speller (a table of texts, flagged words, list decisions and dialog answers),
// the result sequences of the suggestion call, the speller library's entries on a Hunspell dictionary the
// test writes, and the user dictionary's load and save; MTEXTPROP's check of the edited values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/dialogs/dialog_model.h"
#include "commands/draw/mtext_properties.h"
#include "commands/modify/spell_checker.h"
#include "editing/current_entity.h"
#include "platform/speller.h"

namespace drafter {
namespace spell_checker_test {

// ---- The fake speller ------------------------------------------------------------------------------------------

std::set<std::string> g_flagged;
// Texts given to the verify command, in call order, flagged or not. A word the loop settles
// without asking the speller leaves no entry, and the tests rely on that.
std::vector<std::string> g_verified;
std::vector<int> g_suggestAnswers;  // one per suggest call; past the end: 11
int g_suggestCalls = 0;
std::vector<std::string> g_dictAdded;
// Parallel to g_dictAdded: entry i of both lists comes from the same add.
std::vector<int> g_dictTilde;

// Takes the command from the session, as the text alone does not say what is asked. Suggest never
// touches s->suggestions, so a list the test puts there stays in place for repeated calls.
// Commands other than verify and suggest succeed without doing anything.
int FakeWord(const char* text, SpellerSession* s) {
    switch (s->command) {
        case kSpellerVerify:
            g_verified.emplace_back(text);
            return g_flagged.count(text) ? kSpellerResultFlagged : kSpellerResultOk;
        case kSpellerSuggest: {
            // The counter also moves past the end of the answers, so a test can compare the full
            // number of calls.
            const std::size_t i = static_cast<std::size_t>(g_suggestCalls++);
            return i < g_suggestAnswers.size() ? g_suggestAnswers[i] : kSpellerResultNone;
        }
        default:
            return kSpellerResultOk;
    }
}

// Builds the added word from the given length and does not count on a terminator. Enumeration
// answers -1 on its first step, so this dictionary never yields a word.
int FakeDict(const char* text, int length, int, SpellerDictionaryBlock* block) {
    if (block->command == kSpellerDictAdd) {
        g_dictAdded.emplace_back(text, static_cast<std::size_t>(length));
        g_dictTilde.push_back(block->tilde);
    }
    return block->command == kSpellerDictEnumNext ? -1 : 0;
}

// ---- The scripted correction dialog ---------------------------------------------------------------------------

struct DialogAnswer {
    const char* key;          // the tile whose action runs; null: the dialog is cancelled
    const char* replacement;  // put into the replacement tile first (null: left)
};
std::vector<DialogAnswer> g_answers;
std::vector<std::string> g_shownWords;
std::vector<std::string> g_shownContexts;

// Takes the place of the dialog's run service: it records what the tiles show, then plays the next
// answer by calling the tile's own routine, so the real action code decides the status.
int ScriptedRun(Dialog* d) {
    char word[kDialogValueSize], context[kDialogValueSize];
    TileGetValue(d, "word", word, sizeof word);
    TileGetValue(d, "context", context, sizeof context);
    g_shownWords.emplace_back(word);
    g_shownContexts.emplace_back(context);
    // The word just recorded makes the count one higher than the index: the first dialog gives
    // size 1 and answer 0. Clearing g_shownWords therefore also rewinds the script.
    const std::size_t i = g_shownWords.size() - 1;
    // Dialogs beyond the script are answered with "ignore", which lets a test without answers run
    // to the end of its text.
    const DialogAnswer a = i < g_answers.size() ? g_answers[i] : DialogAnswer{"ignore", nullptr};
    if (!a.key) return kDialogStatusCancel;
    // Must come before the routine runs, because the action works with the replacement as it
    // stands at that moment.
    if (a.replacement) TileSetValue(d, "replacement", a.replacement);
    DialogTile* tile = DialogTileFind(d, a.key);
    if (tile && tile->routine) tile->routine(d, a.key);
    // There is one answer per dialog, so a routine that does not end it counts as a cancel. The
    // empty replacement row expects the same -1 as the cancel row.
    return d->ended ? d->status : kDialogStatusCancel;
}

class SpellTest : public ::testing::Test {
protected:
    // The recorders and scripts are globals that outlive a fixture, so they are cleared for each
    // test. The session is set up by hand: the checker and the spell state must point to the same
    // one, and languageReady is set because no language is opened here.
    void SetUp() override {
        saved_ = SpellerEntriesSet(SpellerEntries{&FakeWord, &FakeDict});
        DialogServices s = DialogConsoleServices();
        // Only the run service is exchanged; the other console services stay as they are.
        s.run = &ScriptedRun;
        savedDialogs_ = DialogServicesSet(s);
        g_flagged.clear();
        g_verified.clear();
        g_suggestAnswers.clear();
        g_suggestCalls = 0;
        g_answers.clear();
        g_shownWords.clear();
        g_shownContexts.clear();
        g_dictAdded.clear();
        g_dictTilde.clear();
        session_ = new SpellerSession();
        session_->userLink = &session_->userDictionary;
        checker_.languageReady = 1;
        checker_.session = session_;
        SpellStateGet().session = session_;
    }
    void TearDown() override {
        SpellerEntriesSet(saved_);
        DialogServicesSet(savedDialogs_);
        // Empties the ignore-all and replace-all lists; the fake close leaves nothing behind.
        SpellCheckerShutdown(&checker_);
    }
    SpellerEntries saved_;
    DialogServices savedDialogs_;
    SpellerSession* session_ = nullptr;
    SpellChecker checker_;
};

// The rows fix the order of decisions for a word: the replace-all list first, without asking the
// speller; then verify; then the ignore-all list for a flagged word; the dialog last. The call
// answers 1 when the text changed, 0 when it did not and -1 when the dialog stopped the loop.
TEST_F(SpellTest, WordLoopTable) {
    const std::string seventy(70, 'a');
    struct Case {
        const char* name;
        std::string text;
        // Counts the terminator. In the "no room" row, "xx yy" fills all 6 bytes, while "longer
        // yy" would need 10, so the change is dropped and the loop goes on to "yy".
        std::size_t capacity;  // 0: room to spare
        std::set<std::string> flagged;
        const char* ignoreAll;
        const char* replaceFrom;
        const char* replaceTo;
        std::vector<DialogAnswer> answers;
        std::string expectText;
        int expectResult;
        std::vector<std::string> expectDialogs;
        // Shows what the loop skipped. In the "longer change" row "longer" is flagged too, yet it
        // is missing here, since the loop goes on behind the replacement. In the "change all" row
        // the second "teh" is missing because the list replaced it.
        std::vector<std::string> expectVerified;
    };
    const Case cases[] = {
        {"separators only", " ,\t  ", 0, {}, nullptr, nullptr, nullptr, {}, " ,\t  ", 0, {}, {}},
        {"empty", "", 0, {}, nullptr, nullptr, nullptr, {}, "", 0, {}, {}},
        {"70 letters as 63 and 7", seventy, 0, {}, nullptr, nullptr, nullptr, {}, seventy, 0, {},
         {std::string(63, 'a'), std::string(7, 'a')}},
        {"replace-all before the speller", "teh cat", 0, {"teh"}, nullptr, "teh", "the", {}, "the cat", 1, {}, {"cat"}},
        {"ignore-all after a flag", "teh cat", 0, {"teh"}, "teh", nullptr, nullptr, {}, "teh cat", 0, {},
         {"teh", "cat"}},
        {"ignore keeps the word", "teh cat", 0, {"teh"}, nullptr, nullptr, nullptr, {{"ignore", nullptr}}, "teh cat",
         0, {"teh"}, {"teh", "cat"}},
        {"longer change, not checked again", "xx yy", 0, {"xx", "longer"}, nullptr, nullptr, nullptr,
         {{"change", "longer"}}, "longer yy", 1, {"xx"}, {"xx", "yy"}},
        {"no room: the word stays", "xx yy", 6, {"xx"}, nullptr, nullptr, nullptr, {{"change", "longer"}}, "xx yy",
         0, {"xx"}, {"xx", "yy"}},
        {"change all, then replaced without asking", "teh a teh", 0, {"teh"}, nullptr, nullptr, nullptr,
         {{"change_all", "the"}}, "the a the", 1, {"teh"}, {"teh", "a"}},
        {"an empty replacement is refused", "teh", 0, {"teh"}, nullptr, nullptr, nullptr, {{"change", ""}}, "teh",
         -1, {"teh"}, {"teh"}},
        {"cancel stops", "teh cat", 0, {"teh"}, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, "teh cat", -1,
         {"teh"}, {"teh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ignore-all and replace-all lists would otherwise carry over: the pair "teh" to "the"
        // from one row would change the "teh cat" that the next row expects to keep. A fresh
        // session must follow for the next call.
        SpellCheckerShutdown(&checker_);
        session_ = new SpellerSession();
        session_->userLink = &session_->userDictionary;
        checker_.languageReady = 1;
        checker_.session = session_;
        SpellStateGet().session = session_;
        g_flagged = c.flagged;
        g_verified.clear();
        // Also puts ScriptedRun back to the first answer of this row.
        g_shownWords.clear();
        g_answers = c.answers;
        if (c.ignoreAll) SpellIgnoreAllAdd(c.ignoreAll);
        if (c.replaceFrom) SpellReplaceAllAdd(c.replaceFrom, c.replaceTo);
        std::vector<char> buffer(c.capacity ? c.capacity : 200, '\0');
        // The extra byte is the terminator, so a row's capacity must be at least the text's length
        // plus one.
        std::memcpy(buffer.data(), c.text.c_str(), c.text.size() + 1);
        EXPECT_EQ(c.expectResult, SpellCheckWords(&checker_, buffer.data(), buffer.size()));
        EXPECT_EQ(c.expectText, std::string(buffer.data()));
        EXPECT_EQ(c.expectDialogs, g_shownWords);
        EXPECT_EQ(c.expectVerified, g_verified);
    }
}

TEST_F(SpellTest, ContextStartsAtMostFortyBehindTheWordEnd) {
    g_flagged = {"bad"};
    const std::string near = "bad word";
    // "bad" starts at 50 + 1 + 20 + 1 = 72 and ends at 75, so the context should start at 35,
    // inside the run of x.
    const std::string far = std::string(50, 'x') + " " + std::string(20, 'y') + " bad " + std::string(80, 'z');
    for (const std::string& text : {near, far}) {
        // Cleared for each text, so that a size of 1 below means one dialog for this text.
        g_shownContexts.clear();
        std::vector<char> buffer(300, '\0');
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
        IgnoreResult(SpellCheckWords(&checker_, buffer.data(), buffer.size()));
        ASSERT_EQ(1u, g_shownContexts.size());
        const std::string& context = g_shownContexts[0];
        EXPECT_LE(context.size(), static_cast<std::size_t>(kSpellContextShown));
        const std::size_t wordEnd = text.find("bad") + 3;
        // The position is unambiguous for the far text: the context begins with 15 x and a space,
        // which fits only at 35. The unscripted "ignore" leaves the word alone, so the offsets
        // stay valid.
        const std::size_t start = text.find(context);
        ASSERT_NE(std::string::npos, start);
        EXPECT_EQ(wordEnd <= 40 ? 0u : wordEnd - 40, start);
    }
}

TEST_F(SpellTest, SuggestResultSequences) {
    // The speller's list: three words.
    const char list[] = "ab\0cd\0ef\0";
    struct Case {
        // In these rows a first 10 or 13 collects the list and asks again. After 14 there is one
        // more call, and its list is collected only if it answers 10. A first 8 or 11 ends with 0,
        // and 5 is handed back as it is.
        std::vector<int> answers;
        // A 1 does not promise a word: 14 followed by 11 gives 1 with an empty list.
        int expect;
        int calls;
        // Repeated words are kept. The fake leaves the session's list alone, so collecting twice
        // gives the same three words twice.
        std::vector<std::string> collected;
    };
    const Case cases[] = {
        {{8}, 0, 1, {}},
        {{11}, 0, 1, {}},
        {{10, 11}, 1, 2, {"ab", "cd", "ef"}},
        {{13, 8}, 1, 2, {"ab", "cd", "ef"}},
        // Nine tens: the loop stops after 8 more calls and collects twice.
        {{10, 10, 10, 10, 10, 10, 10, 10, 10}, 1, 9, {"ab", "cd", "ef", "ab", "cd", "ef"}},
        {{10, 14, 10}, 1, 3, {"ab", "cd", "ef", "ab", "cd", "ef"}},
        {{10, 14, 11}, 1, 3, {"ab", "cd", "ef"}},
        {{14, 10}, 1, 2, {"ab", "cd", "ef"}},
        {{14, 11}, 1, 2, {}},
        {{5}, 5, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.size());
        std::memcpy(session_->suggestions, list, sizeof list);
        g_suggestAnswers = c.answers;
        // The counter is also the index into the answers, so both have to be reset together.
        g_suggestCalls = 0;
        char buffer[kSpellSuggestionBuffer];
        EXPECT_EQ(c.expect, SpellerSuggest(session_, "", buffer, sizeof buffer));
        EXPECT_EQ(c.calls, g_suggestCalls);
        std::vector<std::string> got;
        // The words lie one after another, each with its terminator, and an empty string ends the
        // list: "ab" at 0, "cd" at 3, "ef" at 6. The buffer must start with a zero byte even when
        // nothing was collected, as in the row that answers 5.
        for (const char* at = buffer; *at; at += std::strlen(at) + 1) got.emplace_back(at);
        EXPECT_EQ(c.collected, got);
    }
    char buffer[4];
    EXPECT_EQ(-1, SpellerSuggest(nullptr, "", buffer, 4));
    EXPECT_EQ(-1, SpellerSuggest(session_, "", buffer, 0));
}

TEST_F(SpellTest, SuggestionThatDoesNotFitIsSkipped) {
    const char list[] = "abcd\0ef\0x\0";
    std::memcpy(session_->suggestions, list, sizeof list);
    g_suggestAnswers = {10, 11};
    // "abcd" takes bytes 0 to 4. "ef" would take 5 to 7 and leave no byte for the end of the list,
    // so it is skipped; "x" takes 5 and 6, and byte 7 can end the list.
    char buffer[8];
    EXPECT_EQ(1, SpellerSuggest(session_, "", buffer, sizeof buffer));
    EXPECT_STREQ("abcd", buffer);
    EXPECT_STREQ("x", buffer + 5);
}

TEST_F(SpellTest, VerifyAndCodePages) {
    // Over 64 characters: accepted without asking.
    g_flagged = {std::string(65, 'q')};
    // The fake would flag this word, so a 0 can only mean that it was not asked.
    EXPECT_EQ(0, SpellerVerify(session_, std::string(65, 'q').c_str()));
    EXPECT_TRUE(g_verified.empty());
    EXPECT_EQ(-1, SpellerVerify(nullptr, "x"));
    char out[8];
    // A hex escape runs on through any hex digits behind it; z is not one, so this is three bytes.
    const char in[] = "a\xe9z";
    for (int slot = 0; slot < kSpellCodePages; ++slot) {
        const int expect = slot == 4 || slot == 15 ? kCodePageRemapNoTable : 0;
        EXPECT_EQ(expect, CodePageRemap(in, 3, out, 0, slot)) << slot;
        EXPECT_EQ(expect, CodePageRemap(in, 3, out, 1, slot)) << slot;
        if (!expect) {
            // Only the plain letter is compared, as the meaning of the byte above 127 depends on
            // the code page.
            EXPECT_EQ('a', out[0]);
        }
    }
    EXPECT_EQ(kCodePageRemapNoTable, CodePageRemap(in, 3, out, 0, 17));
}

// ---- Hunspell and the user dictionary ---------------------------------------------------------------------------

class HunspellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X's.
        char pattern[] = "/tmp/spelltestXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        // Both streams are temporaries that close at the end of their statement, so the files are
        // complete before a session opens them. TRY names the letters Hunspell tries when it
        // builds suggestions.
        std::ofstream(dir_ + "/test.aff") << "SET UTF-8\nTRY esianrtolcdugmphbyfvkwz\n";
        std::ofstream(dir_ + "/test.dic") << "4\ncat\nthe\ndog\nword\n";
    }
    void TearDown() override { IgnoreResult(std::system(("rm -rf '" + dir_ + "'").c_str())); }
    // Fills the fields the open command needs and sends it through the real word entry. The caller
    // has to close the session, directly or by shutting down a checker that holds it.
    SpellerSession* Open() {
        auto* s = new SpellerSession();
        std::snprintf(s->directory, sizeof s->directory, "%s/", dir_.c_str());
        std::snprintf(s->dictionary, sizeof s->dictionary, "test.dic");
        s->userLink = &s->userDictionary;
        s->block.session = s;
        s->command = kSpellerOpen;
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_EQ(0, SpellerWordEntry("", s));
        return s;
    }
    std::string dir_;
};

TEST_F(HunspellTest, VerifySuggestAndUserWords) {
    SpellerSession* s = Open();
    EXPECT_EQ(0, SpellerVerify(s, "cat"));
    EXPECT_EQ(1, SpellerVerify(s, "teh"));
    char buffer[kSpellSuggestionBuffer];
    EXPECT_EQ(1, SpellerSuggest(s, "", buffer, sizeof buffer));
    // Compares just the first suggestion, since the comparison stops at the first terminator in
    // the list.
    EXPECT_STREQ("the", buffer);
    ASSERT_EQ(0, UserDictOpen(s));
    EXPECT_EQ(0, UserDictAddWord(s, "~zork"));
    // A word added to the user dictionary counts as correct at once, and without its tilde.
    EXPECT_EQ(0, SpellerVerify(s, "zork"));
    char word[80];
    // Answers 1 with a word and 0 at the end of the list; the word comes back without the tilde.
    ASSERT_EQ(1, UserDictNextWord(s, word));
    EXPECT_STREQ("zork", word);
    EXPECT_EQ(0, UserDictNextWord(s, word));
    EXPECT_EQ(0, UserDictDeleteWord(s, "zork"));
    EXPECT_EQ(1, SpellerVerify(s, "zork"));
    // Length is treated differently here: adding 65 characters is refused, while verifying a word
    // that long accepts it.
    EXPECT_EQ(-1, UserDictAddWord(s, std::string(65, 'k').c_str()));
    SpellerClose(s);

    // A missing dictionary answers 8 at open.
    auto* missing = new SpellerSession();
    std::snprintf(missing->directory, sizeof missing->directory, "%s/", dir_.c_str());
    std::snprintf(missing->dictionary, sizeof missing->dictionary, "none.dic");
    missing->command = kSpellerOpen;
    EXPECT_EQ(kSpellerResultFailed, SpellerWordEntry("", missing));
    delete missing;
}

TEST_F(HunspellTest, UserDictionaryRoundTrip) {
    const std::string file = dir_ + "/words.txt";
    // One line for each rule of the load: a plain word, a tilde word, a word over the length
    // limit, the empty line that ends the list, and a word behind it.
    std::ofstream(file) << "alpha\n~beta\n" << std::string(70, 'c') << "\n\ngamma\n";
    SpellChecker c;
    c.session = Open();
    c.languageReady = 1;
    SpellState& st = SpellStateGet();
    // The load is given only the session, so the file's path has to be in the spell state
    // beforehand.
    std::snprintf(st.dictionary, sizeof st.dictionary, "%s", file.c_str());
    st.session = c.session;
    ASSERT_EQ(0, UserDictionaryLoad(c.session));
    c.userDictionaryOpen = 1;
    // The empty line ends the load: gamma is not a word; the long line keeps its first 63 characters.
    EXPECT_EQ(1, SpellerVerify(c.session, "gamma"));
    EXPECT_EQ(0, SpellerVerify(c.session, "beta"));
    // The saves below pass null, so the checker to save is the one registered here.
    st.inUse = &c;
    // Not dirty: nothing is written.
    UserDictionarySave(nullptr);
    std::ifstream before(file);
    std::stringstream kept;
    kept << before.rdbuf();
    // gamma was never loaded, so a rewrite would have dropped it. Finding it proves that the file
    // was left alone.
    EXPECT_NE(std::string::npos, kept.str().find("gamma"));
    ASSERT_EQ(0, SpellCheckerAddWord(&c, "delta"));
    EXPECT_EQ(1, c.dirty);
    UserDictionarySave(nullptr);
    EXPECT_EQ(0, c.dirty);
    std::ifstream after(file);
    std::stringstream written;
    written << after.rdbuf();
    // The save writes the loaded words in file order and the new one last. The tilde, the seven
    // cut letters and everything from the empty line on are gone.
    EXPECT_EQ("alpha\nbeta\n" + std::string(63, 'c') + "\ndelta\n", written.str());
    SpellCheckerShutdown(&c);
    // The spell state is shared with later tests, and this path lies in a directory that TearDown
    // removes.
    st.dictionary[0] = '\0';
}

// The tilde is taken off the text and travels as a flag in the dictionary block instead.
TEST_F(SpellTest, TildeWordsReachTheSpellerWithoutTheTilde) {
    ASSERT_EQ(0, UserDictOpen(session_));
    EXPECT_EQ(0, UserDictAddWord(session_, "~word"));
    EXPECT_EQ(0, UserDictAddWord(session_, "plain"));
    EXPECT_EQ((std::vector<std::string>{"word", "plain"}), g_dictAdded);
    EXPECT_EQ((std::vector<int>{1, 0}), g_dictTilde);
}

// ---- MTEXTPROP's check --------------------------------------------------------------------------------------------

TEST(MTextPropertiesCheckTest, Table) {
    DialogDefinition def;
    def.name = "mtext_properties_check_test";
    // Plain edit tiles serve for all six keys, so a case can put any text into any of them.
    for (const char* key : {kMTextPropKeyStyle, kMTextPropKeyFlow, kMTextPropKeyAttachment, kMTextPropKeyHeight,
                            kMTextPropKeyWidth, kMTextPropKeyRotation}) {
        DialogTile t;
        t.key = key;
        t.kind = kDialogTileEdit;
        def.tiles.push_back(t);
    }
    DialogDefinitionAdd(def);
    struct Case {
        const char* key;
        const char* value;
        int expect;
        // Needed beside the result, which is 0 both for unchanged values and for a refused one:
        // the dialog ends in the first case and stays open in the second.
        int ended;
        const char* errorHas;  // null: no error
    };
    const Case cases[] = {
        {nullptr, nullptr, 0, 1, nullptr},
        {kMTextPropKeyHeight, "2", 1, 1, nullptr},
        {kMTextPropKeyHeight, "0", 0, 0, "height"},
        {kMTextPropKeyHeight, "-3", 0, 0, "height"},
        {kMTextPropKeyWidth, "-1", 0, 0, "width"},
        {kMTextPropKeyWidth, "0", 1, 1, nullptr},
        {kMTextPropKeyRotation, "abc", 0, 0, "angle"},
        {kMTextPropKeyFlow, "1", 1, 1, nullptr},
        {kMTextPropKeyAttachment, "0", 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unchanged");
        MTextPropertiesState& st = MTextPropertiesStateGet();
        // These opening values match the tile texts set below. Flow and attachment count from 1
        // here and from 0 in the tiles, so tile "0" means unchanged and flow "1" is a change.
        st.opening = MTextPropertyValues{kNullObjectId, 1, 1, 1.0, 10.0, 0.0};
        st.styleCount = 0;
        // A new dialog for each case, so that no error text or ended mark is left from the one
        // before.
        Dialog* d = DialogModelStart(def.name.c_str(), nullptr, nullptr, 0);
        ASSERT_NE(nullptr, d);
        DialogModelTileSetValue(d, kMTextPropKeyFlow, "0");
        DialogModelTileSetValue(d, kMTextPropKeyAttachment, "0");
        DialogModelTileSetValue(d, kMTextPropKeyHeight, "1");
        DialogModelTileSetValue(d, kMTextPropKeyWidth, "10");
        DialogModelTileSetValue(d, kMTextPropKeyRotation, "0");
        // Comes after the unchanged values, so exactly one tile differs from them; the first row
        // changes none.
        if (c.key) DialogModelTileSetValue(d, c.key, c.value);
        EXPECT_EQ(c.expect, MTextPropertiesCheck(d));
        EXPECT_EQ(c.ended, d->ended);
        if (c.errorHas)
            EXPECT_NE(std::string::npos, d->error.find(c.errorHas)) << d->error;
        else
            EXPECT_TRUE(d->error.empty()) << d->error;
        DialogModelRelease(d);
    }
}

}  // namespace spell_checker_test
}  // namespace drafter
