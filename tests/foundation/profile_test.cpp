/*
 * Checks that profile values, named settings and whole sections reach an INI file and come back,
 * and what the calls answer when that fails. Each test runs in a fresh temporary directory: the
 * fixture points XDG_CONFIG_HOME and the setting lookup into it, so the code under test picks its
 * file there. Results are mostly confirmed by reading the file directly through the INI layer. The
 * lookup and mode hooks are plain functions fed by globals, which the fixture resets before each
 * test, and the hooks and environment are put back afterwards.
 */
#include "foundation/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "foundation/message_file.h"
#include "foundation/path.h"
#include "platform/file_fault.h"
#include "platform/ini.h"

namespace drafter {
namespace profile_test {
namespace {

std::map<std::string, std::string> g_settings;

// The pointer refers to a string inside the map, so it holds only until that entry is changed or
// the map is reassigned. Unknown names give null.
const char* TestSetting(const char* name) {
    auto it = g_settings.find(name);
    return it == g_settings.end() ? nullptr : it->second.c_str();
}

int g_mode = 0;
int TestMode() {
    return g_mode;
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/profile_test_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        support_ = dir_ + "/support";
        config_ = dir_ + "/config";
        ASSERT_EQ(mkdir(support_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(config_.c_str(), 0700), 0);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadXdg_ = old != nullptr;
        // The value is copied before setenv runs, because the pointer from getenv may not survive
        // a change of the environment. The separate flag tells a variable that was unset from one
        // that was empty.
        if (old) oldXdg_ = old;
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        g_settings = {{"SupportPath", support_}};
        SettingLookupSet(TestSetting);
        g_mode = 0;
    }
    void TearDown() override {
        FileFaultClear();
        ProfileModeQuerySet(nullptr);
        SettingLookupSet(nullptr);
        if (hadXdg_)
            setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // Write permission is restored first, since rm cannot empty a directory that is not
        // writable.
        const std::string command = "chmod -R u+w '" + dir_ + "' && rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string Ini(const std::string& path, const char* section, const char* key) {
        char buffer[256];
        // The fallback text lets a test tell a missing key from one stored with an empty value.
        IniReadString(path.c_str(), section, key, "<none>", buffer, sizeof buffer);
        return buffer;
    }
    std::string ConfigFile() const { return config_ + "/drafter/drafter.ini"; }

    std::string dir_, support_, config_, oldXdg_;
    bool hadXdg_ = false;
};

TEST_F(ProfileTest, ReadWithoutAFileStoresTheDefault) {
    char buffer[16] = "garbage";
    EXPECT_EQ(0, ProfileReadValue(buffer, sizeof buffer));
    EXPECT_STREQ("*", buffer);
    // One byte has room for the terminator alone, so the default marker is dropped and the result
    // is an empty string.
    char tiny[1] = {'x'};
    EXPECT_EQ(0, ProfileReadValue(tiny, sizeof tiny));
    EXPECT_EQ('\0', tiny[0]);
}

TEST_F(ProfileTest, WriteThenReadThroughTheConfigurationDirectory) {
    EXPECT_EQ(0, ProfileWriteValue(nullptr));
    ASSERT_EQ(1, ProfileWriteValue("plan-a"));
    EXPECT_EQ("plan-a", Ini(ConfigFile(), kProfileGeneralSection, kProfileValueKey));
    char buffer[32];
    EXPECT_EQ(1, ProfileReadValue(buffer, sizeof buffer));
    EXPECT_STREQ("plan-a", buffer);

    // Empty values and values starting with the marker count as empty.
    for (const char* empty : {"", "*kept"}) {
        ASSERT_EQ(1, ProfileWriteValue(empty));
        EXPECT_EQ(0, ProfileReadValue(buffer, sizeof buffer));
        EXPECT_STREQ("*", buffer);
    }
}

TEST_F(ProfileTest, NamedSettingsWrittenBackAndReadBeside) {
    char buffer[16] = "garbage";
    EXPECT_EQ(0, ProfileSettingRead("SpellLanguage", buffer, sizeof buffer));  // no file yet
    // A missing named setting gives an empty string, unlike ProfileReadValue, which stores the
    // marker.
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(0, ProfileSettingWrite("SpellLanguage", nullptr));
    EXPECT_EQ(0, ProfileSettingWrite("", "en_gb"));
    ASSERT_EQ(1, ProfileWriteValue("plan-a"));
    ASSERT_EQ(1, ProfileSettingWrite("SpellLanguage", "en_gb"));
    ASSERT_EQ(1, ProfileSettingWrite("DictionaryFile", "/tmp/my words.txt"));
    EXPECT_EQ("en_gb", Ini(ConfigFile(), kProfileSettingsSection, "SpellLanguage"));
    EXPECT_EQ(1, ProfileSettingRead("SpellLanguage", buffer, sizeof buffer));
    EXPECT_STREQ("en_gb", buffer);
    char path[32];
    EXPECT_EQ(1, ProfileSettingRead("DictionaryFile", path, sizeof path));
    EXPECT_STREQ("/tmp/my words.txt", path);
    // The other values of the file stay.
    EXPECT_EQ("plan-a", Ini(ConfigFile(), kProfileGeneralSection, kProfileValueKey));
    EXPECT_EQ(0, ProfileSettingRead("Absent", buffer, sizeof buffer));
    EXPECT_STREQ("", buffer);
}

TEST_F(ProfileTest, FileOnTheSupportPathIsUsedFirst) {
    const std::string onPath = support_ + "/drafter.ini";
    ASSERT_TRUE(IniWriteString(onPath.c_str(), "General", "Value", "from-support"));
    char buffer[32];
    EXPECT_EQ(1, ProfileReadValue(buffer, sizeof buffer));
    EXPECT_STREQ("from-support", buffer);
    // The existing file on the support path takes the write as well as the read, so a value is
    // changed where it was found.
    ASSERT_EQ(1, ProfileWriteValue("changed"));
    EXPECT_EQ("changed", Ini(onPath, "General", "Value"));
    struct stat info {};
    EXPECT_NE(0, stat(ConfigFile().c_str(), &info));  // nothing written elsewhere
}

TEST_F(ProfileTest, FailedWritesAnswerZeroAndKeepTheOldFile) {
    ASSERT_EQ(1, ProfileWriteValue("old"));
    FileFaultInject(FileFaultOp::kWrite, kFileFaultDiskFull, 1);
    EXPECT_EQ(0, ProfileWriteValue("new"));
    // Read back directly from the file: a write that fails with a full disk must leave the earlier
    // contents intact.
    EXPECT_EQ("old", Ini(ConfigFile(), "General", "Value"));
    FileFaultClear();

    // No configuration directory can be made.
    const std::string missing = dir_ + "/absent/deeper";
    setenv("XDG_CONFIG_HOME", missing.c_str(), 1);
    EXPECT_EQ(0, ProfileWriteValue("x"));
    char buffer[8];
    EXPECT_EQ(0, ProfileReadValue(buffer, sizeof buffer));
}

TEST_F(ProfileTest, WriteSectionWritesFlagKeyAndOnlyAskedPairs) {
    char k1[] = "Alpha", v1[] = "First one", k2[] = "Beta", v2[] = "Second";
    ProfilePair pairs[] = {{k1, v1}, {k2, v2}};
    ProfileChoice record{};
    record.flag = 1;
    std::strcpy(record.currentKey, "Beta");
    record.pairs = pairs;
    record.pairCount = 2;
    record.currentIndex = 1;
    const std::string file = dir_ + "/choice.ini";
    std::strcpy(record.fileName, file.c_str());

    // With 0 as the second argument only the flag and the current key are written; the pairs
    // follow in the call with 1.
    ASSERT_EQ(1, ProfileWriteSection(record, 0));
    EXPECT_EQ("1", Ini(file, kProfileGeneralSection, kProfileModeKey));
    EXPECT_EQ("Beta", Ini(file, kProfileGeneralSection, kProfileCurrentKey));
    EXPECT_EQ("<none>", Ini(file, kProfileListSection, "Alpha"));

    ASSERT_EQ(1, ProfileWriteSection(record, 1));
    EXPECT_EQ("First one", Ini(file, kProfileListSection, "Alpha"));
    // Looked up in lower case although it was written as Beta, so key names have to match
    // regardless of case.
    EXPECT_EQ("Second", Ini(file, kProfileListSection, "beta"));

    // A key the file cannot hold stops the writing with 0.
    char bad[] = "a=b";
    pairs[1].key = bad;
    EXPECT_EQ(0, ProfileWriteSection(record, 1));
}

TEST_F(ProfileTest, SaveEntriesWritesTheTwoStandardProfiles) {
    ASSERT_NE(MsgTableOpen(MsgTableDefaultPath(), nullptr), -1);
    struct Case {
        int mode;
        const char* current;
    } cases[] = {{0, kProfileStandardKey}, {1, kProfileCustomKey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        g_mode = c.mode;
        ProfileModeQuerySet(TestMode);
        ASSERT_EQ(1, ProfileSaveEntries(nullptr));
        EXPECT_EQ(std::to_string(c.mode), Ini(ConfigFile(), kProfileGeneralSection, kProfileModeKey));
        EXPECT_EQ(c.current, Ini(ConfigFile(), kProfileGeneralSection, kProfileCurrentKey));
        EXPECT_EQ("Standard settings", Ini(ConfigFile(), kProfileListSection, kProfileStandardKey));
        EXPECT_EQ("Custom settings", Ini(ConfigFile(), kProfileListSection, kProfileCustomKey));
    }
    // A named file.
    const std::string named = dir_ + "/named.ini";
    // g_mode is still 1 from the last case, so the 0 expected below shows that without a query
    // function the mode falls back to 0.
    ProfileModeQuerySet(nullptr);
    ASSERT_EQ(1, ProfileSaveEntries(named.c_str()));
    EXPECT_EQ("0", Ini(named, kProfileGeneralSection, kProfileModeKey));
    MsgTableClose(0);
}

}  // namespace
}  // namespace profile_test
}  // namespace drafter
