// Configuration items over fake configuration blocks: the user name, file locking, the speller language, the
// scale calibration, the settings record's load, save and defaults, the start-up default of file locking
// and the two command-entry services.
#include "commands/plot/config_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/drawing_operations.h"
#include "app/drawing_save_command.h"
#include "app/settings.h"
#include "app/support/config_blocks.h"
#include "commands/modify/spell_checker.h"
#include "commands/plot/device_config.h"
#include "database/core/fixed_names.h"
#include "foundation/lock_file.h"
#include "foundation/path.h"
#include "foundation/profile.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace config_items_test {
namespace {

// Serves as the general record that the items read and change through the installed services. It
// is plain memory, so tests can set and check fields directly.
std::uint8_t g_general[1412];
std::map<int, std::vector<std::uint8_t>> g_blocks;
// Counts calls of the save service, so a test can tell an unchanged record from one that was
// written again with the same bytes.
int g_saves = 0;

// Zeroes the whole buffer, then copies as much of the block as fits. A block of 3 bytes loaded
// with length 8 gives those 3 and five zeros; an unknown id gives all zeros and still returns 0.
int FakeLoad(int id, void* buffer, int length) {
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    auto it = g_blocks.find(id);
    if (it != g_blocks.end())
        std::memcpy(buffer, it->second.data(), std::min<std::size_t>(it->second.size(), length));
    return 0;
}
int FakeSave(int id, const void* buffer, int length) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // The block is replaced whole, so a shorter save also shortens what later loads find.
    g_blocks[id].assign(bytes, bytes + length);
    ++g_saves;
    return 0;
}

// Fields are addressed by byte offset, so the value is copied out; reading through a cast pointer
// could break alignment and aliasing rules.
std::uint16_t Word(const std::uint8_t* record, std::size_t offset) {
    std::uint16_t v;
    std::memcpy(&v, record + offset, 2);
    return v;
}
void WordSet(std::uint8_t* record, std::size_t offset, std::uint16_t v) {
    std::memcpy(record + offset, &v, 2);
}
double Scale() {
    double v;
    std::memcpy(&v, SettingsRecordCopy() + kSettingsScale, sizeof v);
    return v;
}
void ScaleSet(double v) {
    std::memcpy(SettingsRecordCopy() + kSettingsScale, &v, sizeof v);
}
// Reads up to the first zero byte, so the field must be terminated within the record.
std::string Text(const std::uint8_t* record, std::size_t offset) {
    return reinterpret_cast<const char*>(record + offset);
}

// Runs the items with block services kept in memory and a speller that sees only the test's own
// folders. Everything it replaces is process-wide, so TearDown puts it back or clears it.
class ConfigItemsTest : public HeadlessSession {
protected:
    void SetUp() override {
        // The base set-up comes first, since the folders below are made with Path, and the base
        // tear-down comes last for the same reason.
        HeadlessSession::SetUp();
        std::memset(g_general, 0, sizeof g_general);
        std::memset(SettingsRecordCopy(), 0, kSettingsRecordSize);
        g_blocks.clear();
        g_saves = 0;
        ConfigItemsChanged() = 0;
        // Services not named here stay null, so a test that needs another one has to install it.
        DeviceConfigServices services{};
        services.blockLoad = &FakeLoad;
        services.blockSave = &FakeSave;
        services.generalRecord = [] { return g_general; };
        saved_ = DeviceConfigServicesInstall(services);
        // The speller's dictionaries: only the test's folder (no support path); its settings file in the
        // test's folder; SPELL's language read again from there.
        std::filesystem::create_directory(Path("dict"));
        SpellDictionaryFolderSet(Path("dict").c_str());
        // Answers null for every setting name, so nothing set elsewhere can influence the items.
        // Tests of file locking install the session's lookup instead.
        SettingLookupSet([](const char*) -> const char* { return nullptr; });
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid after setenv changes the same variable.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldXdg_ = old;
        std::filesystem::create_directory(Path("config"));
        setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
        // An empty language makes the speller read its setting again, here from the new and still
        // empty folder.
        SpellStateGet().language[0] = '\0';
    }
    void TearDown() override {
        SpellStateGet().language[0] = '\0';
        // A variable that was set but empty is treated like one that was unset, and is removed.
        if (oldXdg_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
        SettingLookupSet(nullptr);
        SpellDictionaryFolderSet(nullptr);
        DeviceConfigServicesInstall(saved_);
        HeadlessSession::TearDown();
    }
    // Writes the smallest dictionary pair: a word list that begins with its word count, and an
    // affix file that names the encoding. Both streams close at the end of their statements, so
    // the files are complete on return.
    void Dictionary(const std::string& name) const {
        std::ofstream(Path("dict/" + name + ".dic")) << "1\nword\n";
        std::ofstream(Path("dict/" + name + ".aff")) << "SET UTF-8\n";
    }
    // SPELL's language as the next session reads it from the settings file.
    static std::string KeptLanguage() {
        // Reads the settings file and not the speller's state, so it shows only what was really
        // kept. A setting that is missing gives an empty string.
        char kept[32];
        return ProfileSettingRead(kSpellLanguageSetting, kept, sizeof kept) ? kept : "";
    }
    // Queues the keys before running the call, so prompts find their replies waiting, and returns
    // what was printed meanwhile. The capture ends with the function.
    template <typename Fn>
    std::string Answered(const std::string& keys, Fn fn) {
        Keys(keys);
        ConsoleCapture capture;
        fn();
        return capture.Text();
    }
    DeviceConfigServices saved_{};
    std::string oldXdg_;
};

TEST_F(ConfigItemsTest, UserNameReplies) {
    // The longest name allowed: 30 characters pass, and one more must be refused.
    const std::string thirty(30, 'n');
    struct Case {
        const char* what;
        std::string keys;
        int result;
        std::string name;
        int changed;
        const char* message;
    };
    // A refused reply is followed by a second one in the same keys: 31 characters draw the message
    // and a new question, then "ann" is taken. The change mark follows the stored name, so typing
    // "old" again leaves it 0.
    const Case cases[] = {
        {"a new name", "bob\n", 0, "bob", 1, nullptr},
        {"exactly 30 characters", thirty + "\n", 0, thirty, 1, nullptr},
        {"31 characters asks again", thirty + "x\nann\n", 0, "ann", 1, "at most 30 characters"},
        {"a leading blank asks again", " lead\nann\n", 0, "ann", 1, "cannot begin with a blank"},
        {"empty keeps the name", "\n", 0, "old", 0, nullptr},
        {"the clearing reply empties it", ".\n", 0, "", 1, nullptr},
        {"the same name is no change", "old\n", 0, "old", 0, nullptr},
        {"cancel", "\x03", -1, "old", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears 31 bytes, the 30 characters and the terminator, so no rest of a longer name from
        // the case before can follow "old".
        std::memset(g_general + kGeneralUserName, 0, 31);
        std::strcpy(reinterpret_cast<char*>(g_general + kGeneralUserName), "old");
        ConfigItemsChanged() = 0;
        // 99 is a result the item is not expected to give, so a call that never set it would fail
        // the comparison.
        int result = 99;
        const std::string out = Answered(c.keys, [&] { result = UserNameItem(0); });
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.name, Text(g_general, kGeneralUserName));
        EXPECT_EQ(c.changed, ConfigItemsChanged());
        if (c.message) {
            EXPECT_TRUE(Has(out, c.message)) << out;
        }
    }
    // From the system: the login name is offered as the default.
    std::strcpy(reinterpret_cast<char*>(g_general + kGeneralUserName), "");
    const std::string out = Answered("\n", [] { EXPECT_EQ(0, UserNameItem(1)); });
    EXPECT_NE("", Text(g_general, kGeneralUserName)) << out;
    EXPECT_EQ(1, ConfigItemsChanged());
}

TEST_F(ConfigItemsTest, FileLockingAnswers) {
    struct Case {
        int before;
        int defaultOn;
        const char* keys;
        int result;
        int after;
        int answerChanged;
    };
    // Columns are the word before, the default-on argument, the keys, the result, the word after
    // and the change mark. In the last case the word goes from 0 to 1 and the mark still stays 0,
    // because Enter only accepted the default the item had already set.
    const Case cases[] = {
        {1, 0, "N\n", 1, 0, 1}, {0, 0, "Y\n", 1, 1, 1}, {1, 0, "\n", 1, 1, 0},
        {0, 0, "\n", 1, 0, 0},  {0, 1, "\n", 1, 1, 0},  // turned on first: the default is yes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << c.defaultOn << c.keys);
        WordSet(g_general, kGeneralFileLocking, static_cast<std::uint16_t>(c.before));
        ConfigItemsChanged() = 0;
        int result = 99;
        Answered(c.keys, [&] { result = FileLockingItem(c.defaultOn); });
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.after, Word(g_general, kGeneralFileLocking));
        EXPECT_EQ(c.answerChanged, FileLockingAnswerChanged());
        // The general change mark must follow the answer's own mark, so an answer that changes
        // nothing does not ask for a save.
        EXPECT_EQ(c.answerChanged, ConfigItemsChanged());
    }
}

TEST_F(ConfigItemsTest, SpellLanguageChoicesAreSpellsSetting) {
    // No dictionary: the record's code is cleared without a question; SPELL's setting stays its default.
    std::strcpy(reinterpret_cast<char*>(SettingsRecordCopy() + kSettingsLanguage), "xx_XX");
    std::string out = Answered("", [] { EXPECT_EQ(1, SpellLanguageItem()); });
    EXPECT_EQ("", Text(SettingsRecordCopy(), kSettingsLanguage));
    EXPECT_EQ("", out);
    EXPECT_STREQ(kSpellDefaultLanguage, SpellLanguageSetting());
    EXPECT_EQ("", KeptLanguage());
    // One: taken with its note, as SPELL's language, and kept for the next session.
    Dictionary("de_DE");
    out = Answered("", [] { EXPECT_EQ(1, SpellLanguageItem()); });
    // The file is named "de_DE" but the code is kept in lower case, and the same spelling must
    // reach the record, the setting, the speller's state and the settings file.
    EXPECT_EQ("de_de", Text(SettingsRecordCopy(), kSettingsLanguage));
    EXPECT_STREQ("de_de", SpellLanguageSetting());
    EXPECT_STREQ("de_de", SpellStateGet().language);
    EXPECT_EQ("de_de", KeptLanguage());
    EXPECT_TRUE(Has(out, "The speller uses German")) << out;

    // Listed in the language table's order: British English, German, French. A file that names no language
    // of the table is not listed.
    Dictionary("en_GB");
    Dictionary("fr_FR");
    Dictionary("xx_YY");
    struct Case {
        const char* what;
        const char* current;  // SPELL's setting before
        const char* keys;
        int result;
        const char* code;  // SPELL's setting after
        int lists;
    };
    // The list numbers are 1 for en_gb, 2 for de_de and 3 for fr_fr. In the fifth case 9, x and 0
    // are refused without printing the list again, and 2 then picks de_de; only "?" repeats the
    // list.
    const Case cases[] = {
        {"a number", "de_de", "3\n", 1, "fr_fr", 1},
        {"empty: the current one", "en_gb", "\n", 1, "en_gb", 1},
        {"empty with a current one not installed: the first", "en_us", "\n", 1, "en_gb", 1},
        {"? lists again", "de_de", "?\n1\n", 1, "en_gb", 2},
        {"out of range and text ask again", "fr_fr", "9\nx\n0\n2\n", 1, "de_de", 1},
        {"cancel", "fr_fr", "\x03", 0, "fr_fr", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the current language in memory only. The settings file keeps what the last accepted
        // choice wrote.
        std::snprintf(SpellStateGet().language, sizeof SpellStateGet().language, "%s", c.current);
        std::memset(SettingsRecordCopy() + kSettingsLanguage, 0, kSettingsLanguageSize);
        int result = 99;
        out = Answered(c.keys, [&] { result = SpellLanguageItem(); });
        EXPECT_EQ(c.result, result);
        EXPECT_STREQ(c.code, SpellLanguageSetting());
        // After a cancel the record's field stays empty as cleared above, while the speller's
        // setting keeps its old value.
        EXPECT_EQ(c.result ? c.code : "", Text(SettingsRecordCopy(), kSettingsLanguage));
        EXPECT_EQ(c.lists, Count(out, "Speller languages:")) << out;
        EXPECT_TRUE(Has(out, "British English")) << out;
        EXPECT_LT(out.find("British English"), out.find("German")) << out;
        EXPECT_FALSE(Has(out, "xx_YY")) << out;
    }
    // The last accepted choice was de_de, in the case before the cancel. The fr_fr set for the
    // cancelled case was never written, so the file still says de_de.
    EXPECT_EQ("de_de", KeptLanguage());
}

TEST_F(ConfigItemsTest, ScaleCalibration) {
    struct Case {
        const char* what;
        int reset;
        const char* keys;
        double scale;
        int calibrated;  // the word at offset 2 afterwards
    };
    // The new scale is the old one times the first value over the second: 3.0 * 2 / 4 = 1.5. A
    // second value of 0 cannot divide, so the scale stays 3.0, but the step still counts as done.
    const Case cases[] = {
        {"no", 0, "N\n", 3.0, 1},
        {"first over second", 0, "Y\n2\n4\n", 1.5, 1},
        {"a second value of 0 leaves the scale", 0, "Y\n2\n0\n", 3.0, 1},
        {"cancel at the first value", 0, "Y\n\x03", 3.0, 0},
        {"cancel at the second value", 0, "Y\n2\n\x03", 3.0, 0},
        {"reset first", 1, "N\n", 1.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScaleSet(3.0);
        WordSet(SettingsRecordCopy(), kSettingsCalibrated, 0);
        // The bytes start at 7 to show whether the item touched them. A completed step sets them
        // to 0 and the calibrated word to 1; a cancel leaves both alone, so a half-finished
        // calibration is not marked as done.
        SettingsRecordCopy()[kSettingsCalibrationBytes] = 7;
        SettingsRecordCopy()[kSettingsCalibrationBytes + 1] = 7;
        Answered(c.keys, [&] { ScaleCalibrationItem(kConfigStepAsk, c.reset); });
        EXPECT_DOUBLE_EQ(c.scale, Scale());
        EXPECT_EQ(c.calibrated, Word(SettingsRecordCopy(), kSettingsCalibrated));
        EXPECT_EQ(c.calibrated ? 0 : 7, SettingsRecordCopy()[kSettingsCalibrationBytes]);
    }
    // Only step 3 acts.
    ScaleSet(3.0);
    // The reset argument is 1 here, and yet the scale must stay 3.0: outside the asking step even
    // a reset is ignored.
    ScaleCalibrationItem(kConfigStepShow, 1);
    EXPECT_DOUBLE_EQ(3.0, Scale());
}

TEST_F(ConfigItemsTest, SettingsRecordStepsAndDefaults) {
    std::vector<std::uint8_t> stored(kSettingsRecordSize, 0);
    // The stored language differs from the speller's setting, so the load shows which of the two
    // wins. The preference word, 5, has no other source and must come from the block.
    std::strcpy(reinterpret_cast<char*>(stored.data() + kSettingsLanguage), "zz_ZZ");
    WordSet(stored.data(), kSettingsPreference, 5);
    g_blocks[kSettingsBlock] = stored;
    // The language field carries SPELL's setting, not what the stored block held.
    std::strcpy(SpellStateGet().language, "en_gb");
    EXPECT_EQ(0, SettingsRecordItem(kConfigStepLoad));
    EXPECT_EQ("en_gb", Text(SettingsRecordCopy(), kSettingsLanguage));
    EXPECT_EQ(5, Word(SettingsRecordCopy(), kSettingsPreference));
    const std::string out = Answered("", [] { SettingsRecordItem(kConfigStepShow); });
    EXPECT_TRUE(Has(out, "Speller language: British English")) << out;

    // The defaults change the record in memory. They reach the stored block only with the save
    // step, which is checked after it.
    EXPECT_EQ(1, DefaultTextFirst());
    EXPECT_EQ(1, DefaultTextSecond());
    EXPECT_EQ(Message(kConfigItemsGroup, 118), Text(SettingsRecordCopy(), kSettingsTextFirst));
    EXPECT_EQ(Message(kConfigItemsGroup, 119), Text(SettingsRecordCopy(), kSettingsTextSecond));
    EXPECT_EQ(0, SettingsRecordItem(kConfigStepSave));
    EXPECT_EQ(Message(kConfigItemsGroup, 118), Text(g_blocks[kSettingsBlock].data(), kSettingsTextFirst));

    EXPECT_EQ(5, PreferenceWordGet());
    // Setting the preference answers the previous value, 5, and writes the block at once: the
    // stored word is 9 without a save step.
    EXPECT_EQ(5, PreferenceWordSet(9));
    EXPECT_EQ(9, PreferenceWordGet());
    EXPECT_EQ(9, Word(g_blocks[kSettingsBlock].data(), kSettingsPreference));

    struct Reset {
        int step, force, deviceWord, value;
    };
    // Columns are step, force, device word and the expected value, which starts at 44. In step 3
    // the value is cleared when the device word is 0 or when forced; a device word of 1 without
    // force keeps 44, and step 2 keeps it even when forced.
    for (const Reset r : {Reset{3, 0, 0, 0}, Reset{3, 0, 1, 44}, Reset{3, 1, 1, 0}, Reset{2, 1, 0, 44}}) {
        WordSet(SettingsRecordCopy(), kSettingsDeviceWord, static_cast<std::uint16_t>(r.deviceWord));
        WordSet(SettingsRecordCopy(), kSettingsDeviceValue, 44);
        DeviceSettingReset(r.step, r.force);
        EXPECT_EQ(r.value, Word(SettingsRecordCopy(), kSettingsDeviceValue))
            << r.step << r.force << r.deviceWord;
    }
}

TEST_F(ConfigItemsTest, FileLockingIsTurnedOnOnceAtStartUp) {
    struct Case {
        int locking, count, after, saves;
    };
    // Columns are locking, start-up count, locking after and saves. Locking that is off is turned
    // on at count 2 but not at count 1. Locking that is already on is left alone, with no save
    // even at count 5.
    for (const Case c : {Case{0, 2, 1, 1}, Case{0, 1, 0, 0}, Case{1, 5, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.locking << "/" << c.count);
        WordSet(g_general, kGeneralFileLocking, static_cast<std::uint16_t>(c.locking));
        WordSet(g_general, kGeneralStartupCount, static_cast<std::uint16_t>(c.count));
        g_saves = 0;
        const std::string out = Answered("", [] { FileLockingStartupCheck(); });
        EXPECT_EQ(c.after, Word(g_general, kGeneralFileLocking));
        EXPECT_EQ(c.saves, g_saves);
        // The notice and the save go together: the user is told exactly when the record was
        // changed and written.
        EXPECT_EQ(c.saves == 1, Has(out, "File locking is turned on")) << out;
    }
}

// The device configuration's locking word decides file locking once the start-up has read the record.
TEST_F(ConfigItemsTest, TheLockingWordControlsFileLocking) {
    struct Case {
        int ready, word;
        const char* text;  // the lookup's answer, null: none
        int on;
    };
    // The word counts only once the record is marked ready. In the last case the word is 1 but not
    // ready, so the lookup has no answer and locking is on by default, not because of the word.
    const Case cases[] = {
        {0, 0, nullptr, 1},  // no configuration read: locking stays on
        {1, 1, "1", 1},
        {1, 0, "0", 0},
        {0, 1, nullptr, 1},
    };
    const int savedReady = ConfigDeviceRecordReady();
    std::uint8_t* record = ConfigDeviceRecord();
    const std::uint16_t savedWord = Word(record, kDeviceConfigFileLocking);
    // The fixture's lookup answers null to everything, so the session's own lookup is needed for
    // the word to have any effect.
    SettingLookupSet(&SessionSettingLookup);
    std::ofstream(Path("plan.dfd"), std::ios::binary) << "x";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ready << c.word);
        ConfigDeviceRecordReady() = c.ready;
        WordSet(record, kDeviceConfigFileLocking, static_cast<std::uint16_t>(c.word));
        const char* text = SessionSettingLookup(kFileLockingSetting);
        // Null is turned into "(none)" because a string cannot be built from a null pointer, and
        // so that no answer stays distinct from an empty one.
        EXPECT_EQ(std::string(c.text ? c.text : "(none)"), std::string(text ? text : "(none)"));
        EXPECT_EQ(c.on, DrawingFileLockingOn());
        EXPECT_EQ(c.on, DrawingLockTake(Path("plan.dfd").c_str()));
        // Released in every round, so a lock taken in one case cannot affect the next.
        DrawingLockRelease();
    }
    WordSet(record, kDeviceConfigFileLocking, savedWord);
    ConfigDeviceRecordReady() = savedReady;
}

// Turning locking off in CONFIG lets every lock file go; turning it on takes none.
TEST_F(ConfigItemsTest, LockingOffReleasesTheDrawingsLock) {
    LockExtensionsInstall(kLockExtensionTable, kLockExtensionTableCount);
    const int savedReady = ConfigDeviceRecordReady();
    std::uint8_t* record = ConfigDeviceRecord();
    const std::uint16_t savedWord = Word(record, kDeviceConfigFileLocking);
    SettingLookupSet(&SessionSettingLookup);
    DeviceConfigServices services{};
    services.blockLoad = &FakeLoad;
    services.blockSave = &FakeSave;
    // The general record is now the device record itself, so an answer given to the item changes
    // the same word that the session's lookup reads. With the fixture's separate buffer the answer
    // would not reach the locking code.
    services.generalRecord = [] { return ConfigDeviceRecord(); };
    DeviceConfigServicesInstall(services);
    ConfigDeviceRecordReady() = 1;
    WordSet(record, kDeviceConfigFileLocking, 1);
    std::ofstream(Path("plan.dfd"), std::ios::binary) << "x";
    const std::string path = Path("plan.dfd");
    // Asks the lock file itself who holds the drawing and does not rely on the program's own
    // state. A query that fails counts as no holders.
    auto holders = [&] {
        LockRecord lock{};
        return LockFileQuery(path.c_str(), &lock, nullptr, nullptr) == 0 ? lock.holderCount : 0;
    };
    ASSERT_EQ(1, DrawingLockTake(path.c_str()));
    EXPECT_NE(0, holders()) << "the drawing's lock is held";
    Answered("N\n", [] { EXPECT_EQ(1, FileLockingItem(0)); });
    EXPECT_EQ(0, Word(record, kDeviceConfigFileLocking));
    EXPECT_EQ(0, holders()) << "locking off releases the drawing's lock";
    // With locking off the take answers 0 and leaves no lock, so the zero holders checked after
    // turning it on again are not left over from an earlier lock.
    EXPECT_EQ(0, DrawingLockTake(path.c_str()));
    Answered("Y\n", [] { EXPECT_EQ(1, FileLockingItem(0)); });
    EXPECT_EQ(1, Word(record, kDeviceConfigFileLocking));
    EXPECT_EQ(0, holders()) << "locking on takes no lock by itself";
    DrawingLockRelease();
    SettingLookupSet(&SessionSettingLookup);
    WordSet(record, kDeviceConfigFileLocking, savedWord);
    ConfigDeviceRecordReady() = savedReady;
}

TEST_F(ConfigItemsTest, CommandEntryServices) {
    struct Case {
        std::uint16_t flags;
        int allow;
    };
    // The flags allow it for 0x400 alone. Adding 0x1 refuses it, and 0xFBFE, which has all bits
    // except 0x400 and 0x1, shows that no other bit can take the place of 0x400.
    for (const Case c : {Case{0, 0}, Case{0x400, 1}, Case{0x401, 0}, Case{0x1, 0}, Case{0xFBFE, 0}}) {
        CommandEntryFlagWord() = c.flags;
        EXPECT_EQ(c.allow, TransparentFlagsAllow()) << c.flags;
    }
    CommandEntryFlagWord() = 0;
    // The texts are writable arrays because clearing stores a terminator into the caller's
    // buffers; it does not only drop the pointers.
    char first[8] = "LINE";
    char second[8] = "ARC";
    PendingTexts() = {first, second, 2};
    PendingTextsClear();
    EXPECT_EQ('\0', first[0]);
    EXPECT_EQ('\0', second[0]);
    EXPECT_EQ(0, PendingTexts().count);
    // Without the first text nothing is touched.
    std::strcpy(second, "ARC");
    // With a null first text the call leaves the second text and the count as they were, so the
    // first pointer decides whether there is anything to clear.
    PendingTexts() = {nullptr, second, 1};
    PendingTextsClear();
    EXPECT_STREQ("ARC", second);
    EXPECT_EQ(1, PendingTexts().count);
    // The shared structure still points at the local array, so it is emptied before that array
    // goes out of scope.
    PendingTexts() = {};
}

}  // namespace
}  // namespace config_items_test
}  // namespace drafter
