/*
 * Checks reading and writing of INI settings against real files, down to the exact bytes a write
 * leaves. Each test works in a fresh temporary directory: it lays down raw text or lets the writer
 * create the file, calls the Ini functions by path, then looks at the raw file or reads a value
 * back. No handle stays open between calls, so the file alone carries state from one step to the
 * next. Injected file faults are the exception: they live outside the fixture and must be cleared
 * before the next test.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file_fault.h"

namespace drafter {
namespace {

class IniTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char templ[] = "/tmp/ini_test_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        path_ = dir_ + "/settings.ini";
    }
    void TearDown() override {
        // Done here as well as in the test, so that a fault armed by a test that stopped early
        // can't reach a later one.
        FileFaultClear();
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void WriteRaw(const std::string& text) {
        // Opening truncates, so each call replaces the whole file; the stream closes on return,
        // before an Ini function reads the path.
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }
    std::string ReadRaw() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Read(const char* section, const char* key, const char* def = "<none>") {
        char buffer[256];
        IniReadString(path_.c_str(), section, key, def, buffer, sizeof buffer);
        return buffer;
    }
    std::string dir_;
    std::string path_;
};

TEST_F(IniTest, ReadsAllLineEndsAndMatchesNamesWithoutCase) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"LF", "[Main]\nColour = red \nSize=12\n"},
        {"CRLF", "[Main]\r\nColour = red \r\nSize=12\r\n"},
        {"CR", "[Main]\rColour = red \rSize=12"},
    };
    // The CR text has no final line end, so its last line must count without one. The blanks
    // around "Colour = red " belong to neither name nor value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRaw(c.text);
        EXPECT_EQ("red", Read("main", "COLOUR"));
        EXPECT_EQ(12, IniReadInt(path_.c_str(), "MAIN", "size", -1));
        EXPECT_EQ("<none>", Read("Main", "Missing"));
        EXPECT_EQ("<none>", Read("Other", "Colour"));
    }
}

TEST_F(IniTest, DefaultsForMissingFileAndBadNumbers) {
    EXPECT_EQ("dflt", Read("Main", "Key", "dflt"));
    EXPECT_EQ("", Read("Main", "Key", nullptr));
    EXPECT_FALSE(IniHasKey(path_.c_str(), "Main", "Key"));
    // "12x" gives the default 5, not 12: a number followed by other text is no number. B exists
    // with an empty value, so it has no number but does count as a key.
    WriteRaw("[Main]\nA=12x\nB=\nC= -7 \n; Z=1\n");
    EXPECT_EQ(5, IniReadInt(path_.c_str(), "Main", "A", 5));
    EXPECT_EQ(5, IniReadInt(path_.c_str(), "Main", "B", 5));
    EXPECT_EQ(-7, IniReadInt(path_.c_str(), "Main", "C", 5));
    EXPECT_EQ(5, IniReadInt(path_.c_str(), "Main", "Z", 5));  // a comment is not a key
    EXPECT_TRUE(IniHasKey(path_.c_str(), "Main", "B"));
    EXPECT_EQ("", Read("Main", "B"));
}

TEST_F(IniTest, ReadCutsToTheBuffer) {
    WriteRaw("[S]\nK=abcdefgh\n");
    // Four bytes hold three characters and the terminator; the result counts the characters
    // stored, 3, not the 8 of the full value.
    char buffer[4];
    EXPECT_EQ(3u, IniReadString(path_.c_str(), "S", "K", "", buffer, sizeof buffer));
    EXPECT_STREQ("abc", buffer);
}

TEST_F(IniTest, WriteCreatesReplacesAndKeepsOtherLines) {
    ASSERT_TRUE(IniWriteString(path_.c_str(), "Main", "Colour", "red"));
    EXPECT_EQ("[Main]\nColour=red\n", ReadRaw());
    ASSERT_TRUE(IniWriteString(path_.c_str(), "Main", "Size", "12"));
    ASSERT_TRUE(IniWriteString(path_.c_str(), "Other", "X", "1"));
    // Names match without case, so this replaces the Colour line where it stands, ahead of Size,
    // and takes the new spelling "colour".
    ASSERT_TRUE(IniWriteString(path_.c_str(), "MAIN", "colour", "blue"));
    EXPECT_EQ("[Main]\ncolour=blue\nSize=12\n\n[Other]\nX=1\n", ReadRaw());
    EXPECT_EQ("blue", Read("Main", "Colour"));
}

TEST_F(IniTest, WriteKeepsCommentsAndTurnsCrLfIntoLf) {
    WriteRaw("; settings\r\n[Main]\r\n; the colour\r\nColour=red\r\n\r\n[Other]\r\nX=1\r\n");
    // The new key goes after the last item of its section, before the blank line that sets off
    // [Other]. Lines the call doesn't touch get LF ends too.
    ASSERT_TRUE(IniWriteString(path_.c_str(), "Main", "Size", "3"));
    EXPECT_EQ("; settings\n[Main]\n; the colour\nColour=red\nSize=3\n\n[Other]\nX=1\n", ReadRaw());
}

TEST_F(IniTest, NullValueRemovesKeyAndNullKeyRemovesSection) {
    WriteRaw("[A]\nK=1\nL=2\n[B]\nM=3\n");
    // A null value removes the line, unlike "", which is stored as an empty value.
    ASSERT_TRUE(IniWriteString(path_.c_str(), "A", "K", nullptr));
    EXPECT_EQ("[A]\nL=2\n[B]\nM=3\n", ReadRaw());
    ASSERT_TRUE(IniWriteString(path_.c_str(), "a", nullptr, nullptr));
    EXPECT_EQ("[B]\nM=3\n", ReadRaw());
    // Removing what is not there succeeds and changes nothing.
    ASSERT_TRUE(IniWriteString(path_.c_str(), "Q", nullptr, nullptr));
    ASSERT_TRUE(IniWriteString(path_.c_str(), "B", "Nope", nullptr));
    EXPECT_EQ("[B]\nM=3\n", ReadRaw());
}

TEST_F(IniTest, ValuesWithOuterBlanksOrQuotesSurviveTheRoundTrip) {
    // Outer blanks are normally dropped on reading, so "  padded  " comes back whole only if the
    // writer protects its ends. Quotes that belong to the value must not be lost with that
    // protection.
    const char* values[] = {"  padded  ", "\"quoted\"", "'single'", "a=b;c", ""};
    for (const char* v : values) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(IniWriteString(path_.c_str(), "S", "K", v));
        EXPECT_EQ(v, Read("S", "K"));
    }
}

TEST_F(IniTest, RefusesTextsThatWouldBreakTheFile) {
    WriteRaw("[S]\nK=1\n");
    // Each text would be read back as something else: a line end starts a new line, "a=b" would
    // split at its first =, "[x" looks like a section header, ";c" like a comment, and "S]" closes
    // the name early.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "K", "two\nlines"}, {"S", "K", "cr\rhere"}, {"S", "a=b", "1"}, {"S", "[x", "1"},
        {"S", ";c", "1"},         {"S]", "K", "1"},       {"S\n", "K", "1"}, {"S", "", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(IniWriteString(path_.c_str(), c.section, c.key, c.value)) << c.section << "/" << c.key;
    }
    EXPECT_EQ("[S]\nK=1\n", ReadRaw());
}

TEST_F(IniTest, FullDiskLeavesTheOldFileWhole) {
    WriteRaw("[S]\nK=old\n");
    // The first write fails, so the old text survives only if the new one goes to another file
    // first.
    FileFaultInject(FileFaultOp::kWrite, kFileFaultDiskFull, 1);
    EXPECT_FALSE(IniWriteString(path_.c_str(), "S", "K", "new"));
    EXPECT_EQ("[S]\nK=old\n", ReadRaw());
    // No temporary file is left behind.
    std::string command = "test $(ls -A '" + dir_ + "' | wc -l) -eq 1";
    // The one entry is settings.ini; -A lists dot files too, so a hidden leftover would make it 2.
    EXPECT_EQ(std::system(command.c_str()), 0);
    FileFaultClear();
    EXPECT_TRUE(IniWriteString(path_.c_str(), "S", "K", "new"));
    EXPECT_EQ("new", Read("S", "K"));
}

TEST_F(IniTest, WriteIntoMissingDirectoryFails) {
    const std::string path = dir_ + "/no/such/settings.ini";
    // The writer creates a missing file but not the directories above it.
    EXPECT_FALSE(IniWriteString(path.c_str(), "S", "K", "1"));
    EXPECT_FALSE(IniWriteInt(path.c_str(), "S", "K", 1));
}

TEST_F(IniTest, WritesThroughALinkAndKeepsTheMode) {
    WriteRaw("[S]\nK=1\n");
    ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
    const std::string link = dir_ + "/link.ini";
    ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
    // Renaming a new file over the link's own path would turn the link into a plain file, so the
    // write must reach the target. lstat below looks at the link itself, stat at what it points
    // to.
    ASSERT_TRUE(IniWriteInt(link.c_str(), "S", "K", 42));
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    EXPECT_EQ(42, IniReadInt(path_.c_str(), "S", "K", 0));
}

TEST_F(IniTest, SectionListsWholeItemsOnly) {
    WriteRaw("[P]\nOne=first\n; note\nTwo = second\n[Q]\nX=1\n");
    char buffer[64];
    std::size_t used = IniReadSection(path_.c_str(), "p", buffer, sizeof buffer);
    // Items lie back to back, each with its terminator: 9 + 1 and 10 + 1 make 21, and one more NUL
    // at index 21 ends the list. The comment line is left out.
    ASSERT_EQ(std::strlen("One=first") + 1 + std::strlen("Two=second") + 1, used);
    EXPECT_STREQ("One=first", buffer);
    EXPECT_STREQ("Two=second", buffer + 10);
    EXPECT_EQ('\0', buffer[used]);
    // Room for the first item only.
    char small[14];
    // The first item takes 10 of the 14 bytes; the second needs 11, so it is dropped whole rather
    // than cut.
    used = IniReadSection(path_.c_str(), "P", small, sizeof small);
    EXPECT_EQ(10u, used);
    EXPECT_EQ('\0', small[10]);
    // Even an empty list is written, as two NULs, so a caller walking the items stops at once.
    EXPECT_EQ(0u, IniReadSection(path_.c_str(), "None", buffer, sizeof buffer));
    EXPECT_EQ('\0', buffer[0]);
    EXPECT_EQ('\0', buffer[1]);
}

}  // namespace
}  // namespace drafter
