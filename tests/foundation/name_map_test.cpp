#include "foundation/name_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/path.h"

namespace drafter {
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
        const std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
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
    const std::string longWord(120, 'w');
    const std::string longLine(3000, 'x');
    const std::string path = Write("fonts.map",
                                   "# a comment line\n"
                                   "  roman.fnt ; serif.fnt  extra words\n"
                                   "noseparator here\n"
                                   "empty.fnt;   \n"
                                   "cut.fnt; # the mapping is in the comment\n"
                                   "hash.fnt;plain.fnt#comment\r\n"
                                   "dir\\italic.fnt;fonts\\slant.fnt\r" +
                                       longWord + ";" + longWord + "\n" + longLine + ";skipped.fnt\n" +
                                       "after.fnt;long-line-did-not-eat-me.fnt");
    ASSERT_EQ(1, LineFileLoad(path.c_str()));
    ASSERT_EQ(5, Count());
    const NameMapEntry* e = NameMapFirst();
    EXPECT_STREQ("roman.fnt", e->name);
    EXPECT_STREQ("serif.fnt", e->mapped);
    e = e->next;
    EXPECT_STREQ("hash.fnt", e->name);
    EXPECT_STREQ("plain.fnt", e->mapped);
    e = e->next;
    EXPECT_STREQ("dir/italic.fnt", e->name);  // the font-name form
    EXPECT_STREQ("fonts/slant.fnt", e->mapped);
    e = e->next;
    EXPECT_EQ(std::string(kNameMapNameMax, 'w'), e->name);  // cut to fit the field
    EXPECT_EQ(std::string(kNameMapNameMax, 'w'), e->mapped);
    e = e->next;
    EXPECT_STREQ("after.fnt", e->name);
    EXPECT_STREQ("long-line-did-not-eat-me.fnt", e->mapped);
}

TEST_F(NameMapTest, TheSameFileIsNotReadTwice) {
    const std::string path = Write("a.map", "one.fnt;two.fnt\n");
    ASSERT_EQ(1, LineFileLoad(path.c_str()));
    Write("a.map", "three.fnt;four.fnt\n");
    EXPECT_EQ(1, LineFileLoad(path.c_str()));
    EXPECT_STREQ("two.fnt", NameMapLookup("one.fnt"));
    EXPECT_EQ(nullptr, NameMapLookup("three.fnt"));

    // Another file replaces the list; a missing one leaves it empty.
    const std::string other = Write("b.map", "five.fnt;six.fnt\n");
    ASSERT_EQ(1, LineFileLoad(other.c_str()));
    EXPECT_EQ(nullptr, NameMapLookup("one.fnt"));
    EXPECT_STREQ("six.fnt", NameMapLookup("five.fnt"));
    EXPECT_EQ(0, LineFileLoad((dir_ + "/absent.map").c_str()));
    EXPECT_EQ(0, Count());
    EXPECT_EQ(0, LineFileLoad(nullptr));
}

TEST_F(NameMapTest, FoundAlongTheSupportPath) {
    Write("support.map", "one.fnt;two.fnt\n");
    g_supportPath = dir_;
    SettingLookupSet(TestSetting);
    ASSERT_EQ(1, LineFileLoad("support.map"));
    EXPECT_STREQ("two.fnt", NameMapLookup("one.fnt"));
}

TEST_F(NameMapTest, LookupMatchesBaseNamesAndExtensionsWhenBothHaveOne) {
    const std::string path = Write("m.map",
                                   "Roman.fnt;serif.fnt\n"
                                   "gothic;blackletter.fnt\n"
                                   "roman.pfb;outline.pfb\n");
    ASSERT_EQ(1, LineFileLoad(path.c_str()));
    struct Case {
        const char* name;
        const char* expected;  // null: no mapping
    } cases[] = {
        {"roman.fnt", "serif.fnt"},
        {"ROMAN.FNT", "serif.fnt"},
        {"/usr/fonts/roman.fnt", "serif.fnt"},
        {"roman", "serif.fnt"},
        {"roman.pfb", "outline.pfb"},
        {"gothic.any", "blackletter.fnt"},
        {"gothic", "blackletter.fnt"},
        {"romans.fnt", nullptr},
        {"roman.ttf", nullptr},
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
int ApplyOk(const char* mapped, void* target) {
    g_applied = mapped;
    return *static_cast<int*>(target);
}

TEST_F(NameMapTest, ApplyGoesThroughTheFontHook) {
    const std::string path = Write("m.map", "roman.fnt;serif.fnt\n");
    ASSERT_EQ(1, LineFileLoad(path.c_str()));
    int answer = 3;
    EXPECT_EQ(-1, NameMapApply("roman.fnt", &answer));  // no hook yet
    NameMapApplyHookSet(ApplyOk);
    EXPECT_EQ(3, NameMapApply("roman.fnt", &answer));
    EXPECT_EQ("serif.fnt", g_applied);
    answer = 0;  // the font machinery cannot apply it
    EXPECT_EQ(-1, NameMapApply("roman.fnt", &answer));
    EXPECT_EQ(-1, NameMapApply("other.fnt", &answer));
}

}  // namespace
}  // namespace drafter
