/*
 * Writes small mapping files into a temporary folder, loads them and checks the name-to-name list
 * that results. LineFileLoad fills a process-wide linked list; the tests then walk it from its
 * head or query it through NameMapLookup, and NameMapApply goes one step further by handing the
 * mapped name to an installed hook. Because the list, the hook and the setting lookup outlive a
 * test, the fixture clears the list on both sides of each test and unsets the other two
 * afterwards.
 */
#include "foundation/name_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/path.h"

namespace drafter {
namespace name_map_test {
namespace {

std::string g_supportPath;
const char* TestSetting(const char* name) {
    return std::string(name) == "SupportPath" ? g_supportPath.c_str() : nullptr;
}

class NameMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/name_map_test_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        NameMapClear();
    }
    void TearDown() override {
        NameMapClear();
        NameMapApplyHookSet(nullptr);
        SettingLookupSet(nullptr);
        // The tests do not keep track of the files they write, so the folder is removed with its
        // contents. The quotes keep the path one shell word.
        const std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Binary mode keeps \r and \r\n exactly as given. The temporary stream closes at the end of
    // its statement, so the file is complete before the path is returned.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    int Count() const {
        int n = 0;
        for (const NameMapEntry* e = NameMapFirst(); e; e = e->next) ++n;
        return n;
    }
    std::string dir_;
};

TEST_F(NameMapTest, LoadsMappingLinesAndSkipsTheRest) {
    // The 120-letter word is longer than a name field and gets cut, whereas the 3000-letter line
    // is too long as a whole and is dropped without harming the line after it.
    const std::string longWord(120, 'w');
    const std::string longLine(3000, 'x');
    const std::string path = Write("fonts.dfa",
                                   "# a comment line\n"
                                   "  notes.dff ; serif.dff  extra words\n"
                                   "noseparator here\n"
                                   "empty.dff;   \n"
                                   "cut.dff; # the mapping is in the comment\n"
                                   "hash.dff;plain.dff#comment\r\n"
                                   "dir\\italic.dff;fonts\\slant.dff\r" +
                                       longWord + ";" + longWord + "\n" + longLine + ";skipped.dff\n" +
                                       "after.dff;long-line-did-not-eat-me.dff");
    ASSERT_EQ(1, LineFileLoad(path.c_str()));
    // Kept are notes, hash, italic, the cut word and after. Dropped are the comment, the line
    // without a semicolon, the two with nothing mapped before the line end or the #, and the
    // overlong one. The last line counts although no newline ends it.
    ASSERT_EQ(5, Count());
    const NameMapEntry* e = NameMapFirst();
    EXPECT_STREQ("notes.dff", e->name);
    EXPECT_STREQ("serif.dff", e->mapped);
    e = e->next;
    EXPECT_STREQ("hash.dff", e->name);
    EXPECT_STREQ("plain.dff", e->mapped);
    e = e->next;
    EXPECT_STREQ("dir/italic.dff", e->name);  // the font-name form
    EXPECT_STREQ("fonts/slant.dff", e->mapped);
    e = e->next;
    EXPECT_EQ(std::string(kNameMapNameMax, 'w'), e->name);  // cut to fit the field
    EXPECT_EQ(std::string(kNameMapNameMax, 'w'), e->mapped);
    e = e->next;
    EXPECT_STREQ("after.dff", e->name);
    EXPECT_STREQ("long-line-did-not-eat-me.dff", e->mapped);
}

TEST_F(NameMapTest, TheSameFileIsNotReadTwice) {
    const std::string path = Write("a.dfa", "one.dff;two.dff\n");
    ASSERT_EQ(1, LineFileLoad(path.c_str()));
    // Same path, new content: the load still answers 1 but the old pairs stay, so a file changed
    // on disk is not noticed while its list is current.
    Write("a.dfa", "three.dff;four.dff\n");
    EXPECT_EQ(1, LineFileLoad(path.c_str()));
    EXPECT_STREQ("two.dff", NameMapLookup("one.dff"));
    EXPECT_EQ(nullptr, NameMapLookup("three.dff"));

    // Another file replaces the list; a missing one leaves it empty.
    const std::string other = Write("b.dfa", "five.dff;six.dff\n");
    ASSERT_EQ(1, LineFileLoad(other.c_str()));
    EXPECT_EQ(nullptr, NameMapLookup("one.dff"));
    EXPECT_STREQ("six.dff", NameMapLookup("five.dff"));
    // A failed load does not bring back the earlier list; the pair from b.dfa is gone as well.
    EXPECT_EQ(0, LineFileLoad((dir_ + "/absent.dfa").c_str()));
    EXPECT_EQ(0, Count());
    EXPECT_EQ(0, LineFileLoad(nullptr));
}

// The bare file name is not a path to the file, so loading it works only through the SupportPath
// setting.
TEST_F(NameMapTest, FoundAlongTheSupportPath) {
    Write("support.dfa", "one.dff;two.dff\n");
    g_supportPath = dir_;
    SettingLookupSet(TestSetting);
    ASSERT_EQ(1, LineFileLoad("support.dfa"));
    EXPECT_STREQ("two.dff", NameMapLookup("one.dff"));
}

// Folders and letter case are ignored, and extensions count only if both sides have one. So
// "notes" takes the first entry, Notes.dff, and "gothic.dfs" matches the bare "gothic", but
// "notes.ttf" differs from both .dff and .pfb and finds nothing.
TEST_F(NameMapTest, LookupMatchesBaseNamesAndExtensionsWhenBothHaveOne) {
    const std::string path = Write("m.dfa",
                                   "Notes.dff;serif.dff\n"
                                   "gothic;blackletter.dff\n"
                                   "notes.pfb;outline.pfb\n");
    ASSERT_EQ(1, LineFileLoad(path.c_str()));
    struct Case {
        const char* name;
        const char* expected;  // null: no mapping
    } cases[] = {
        {"notes.dff", "serif.dff"},
        {"NOTES.DFF", "serif.dff"},
        {"/usr/fonts/notes.dff", "serif.dff"},
        {"notes", "serif.dff"},
        {"notes.pfb", "outline.pfb"},
        {"gothic.dfs", "blackletter.dff"},
        {"gothic", "blackletter.dff"},
        {"notesy.dff", nullptr},
        {"notes.ttf", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* mapped = NameMapLookup(c.name);
        if (c.expected) {
            ASSERT_NE(nullptr, mapped);
            EXPECT_STREQ(c.expected, mapped);
        } else {
            EXPECT_EQ(nullptr, mapped);
        }
    }
    EXPECT_EQ(nullptr, NameMapLookup(nullptr));
}

std::string g_applied;
// Returns the number behind target, so a test picks the hook's answer by setting its own variable.
int ApplyOk(const char* mapped, void* target) {
    g_applied = mapped;
    return *static_cast<int*>(target);
}

// One result, -1, covers three cases: no hook installed, a hook that answers 0, and a name without
// a mapping. A nonzero hook answer such as 3 is passed through unchanged.
TEST_F(NameMapTest, ApplyGoesThroughTheFontHook) {
    const std::string path = Write("m.dfa", "notes.dff;serif.dff\n");
    ASSERT_EQ(1, LineFileLoad(path.c_str()));
    int answer = 3;
    EXPECT_EQ(-1, NameMapApply("notes.dff", &answer));  // no hook yet
    NameMapApplyHookSet(ApplyOk);
    EXPECT_EQ(3, NameMapApply("notes.dff", &answer));
    EXPECT_EQ("serif.dff", g_applied);
    answer = 0;  // the font machinery cannot apply it
    EXPECT_EQ(-1, NameMapApply("notes.dff", &answer));
    EXPECT_EQ(-1, NameMapApply("other.dff", &answer));
}

}  // namespace
}  // namespace name_map_test
}  // namespace drafter
