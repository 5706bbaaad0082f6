/*
 * Checks splitting, joining, resolving, searching and canonicalising of file names, mostly through
 * tables that pair an input with its expected result code and output text. Tests that only handle
 * text run without a fixture. Those that touch the disk, the console or the settings use PathTest,
 * which builds a scratch tree and installs hooks that answer settings from g_settings, collect
 * console text in console_ and collect message boxes in g_boxes. A test therefore fills the
 * settings and the tree first, calls the path function, and then compares the result code, the
 * output buffer and the captured messages.
 */
#include "foundation/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "platform/message_box.h"

namespace drafter {
namespace path_test {
namespace {

namespace fs = std::filesystem;

// Settings answered to the code under test.
std::map<std::string, std::string> g_settings;
// The returned pointer refers to the string held in g_settings, so it lasts only until that entry
// is changed or erased. The name must not be null, because find builds a std::string key from it.
const char* TestSettings(const char* name) {
    auto found = g_settings.find(name);
    return found == g_settings.end() ? nullptr : found->second.c_str();
}

// user_data is the std::string handed to ConsoleWriterSet. Carriage returns are dropped so that
// expected texts can be written with '\n' alone.
void CaptureChar(void* user_data, int character) {
    if (character != '\r') static_cast<std::string*>(user_data)->push_back(static_cast<char>(character));
}

// Filled by RecordBox and emptied in SetUp, so a test sees only the boxes raised since it began.
std::vector<std::string> g_boxes;
// Answers OK at once, so nothing waits for a user. The caption and the flags are not recorded.
int RecordBox(const char* text, const char*, unsigned) {
    g_boxes.emplace_back(text);
    return kBoxAnswerOk;
}

// A scratch folder tree per test; the working directory, the console, the settings and the message file are
// restored afterwards.
class PathTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/drafter-path-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The canonical form keeps later comparisons exact: if /tmp were a symbolic link, names
        // resolved by the code under test would otherwise differ from those built on root_.
        root_ = fs::canonical(pattern);
        savedCwd_ = fs::current_path();
        g_settings.clear();
        SettingLookupSet(TestSettings);
        ConsoleWriterSet(CaptureChar, &console_);
        g_boxes.clear();
        // The hook that was installed before is kept so that TearDown can put it back.
        savedBox_ = MessageBoxSetHook(RecordBox);
    }
    void TearDown() override {
        // The working directory has to leave the scratch tree before the tree is deleted, since
        // many tests move into it.
        fs::current_path(savedCwd_);
        // The writer holds the address of console_, a member of this fixture, so it is detached
        // before the fixture object goes away.
        ConsoleWriterSet(nullptr, nullptr);
        MessageBoxSetHook(savedBox_);
        SettingLookupSet(nullptr);
        MsgTableClose(0);
        // With an error code argument remove_all reports failure through it, so a leftover file
        // does not turn into an exception during clean-up.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Creates the parent folders, writes the file and returns its absolute name. The temporary
    // stream closes at the end of its statement, so the contents are on disk before the caller
    // uses the name. An existing file is overwritten.
    std::string Make(const std::string& relative, const std::string& contents = "x") {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << contents;
        return path.string();
    }
    // Returns the name without a trailing separator, which is why callers add "/" themselves when
    // they build expected texts.
    std::string Dir(const std::string& relative) {
        fs::create_directories(root_ / relative);
        return (root_ / relative).string();
    }

    fs::path root_;
    fs::path savedCwd_;
    std::string console_;
    MessageBoxHook savedBox_ = nullptr;
};

// ---- Splitting
// ----------------------------------------------------------------------------------------------

struct SplitCase {
    std::string path;
    bool withName;
    // As the table uses it: -1 for a refused path, 0 for no directory, 1 for a relative directory
    // and 2 for one that starts at the root.
    int result;
    std::string directory;
    std::string name;
};

TEST(PathSplit, LinuxProfileTable) {
    // 255 characters is the longest name accepted; the table also tries the same name with one
    // more character and expects -1.
    const std::string name255(255, 'n');
    const std::string component(200, 'd');
    // A directory of exactly kPathMax - 1 characters with its separator, and one character more.
    std::string longest;
    // Each pass adds 201 characters and stops before kPathMax - 1 is reached. At most 200
    // characters are then left for the 'e' component, so it stays within the 255 allowed for a
    // single name and only the total length is being tested.
    while (longest.size() + component.size() + 1 < static_cast<std::size_t>(kPathMax - 1))
        longest += component + "/";
    longest += std::string(kPathMax - 2 - longest.size(), 'e') + "/";
    ASSERT_EQ(longest.size(), static_cast<std::size_t>(kPathMax - 1));
    // Directories come back with their trailing separator and with '\' turned into '/'. For the
    // last two rows, kPathMax - 2 characters plus the added separator just fit beside the
    // terminator, while one character more does not.
    const SplitCase cases[] = {
        {"/tools/a.txt", true, 2, "/tools/", "a.txt"},
        {"tools/a.txt", true, 1, "tools/", "a.txt"},
        {"a.txt", true, 0, "", "a.txt"},
        {"Tools/Sub/A.Txt", true, 1, "Tools/Sub/", "A.Txt"},    // case kept
        {"tools\\sub\\a.txt", true, 1, "tools/sub/", "a.txt"},  // '\' separates, given back as '/'
        {"\\a.txt", true, 2, "/", "a.txt"},
        {"C:A:B", true, 0, "", "C:A:B"},  // no drives: ':' is an ordinary character
        {"C:/work/a", true, 1, "C:/work/", "a"},
        {"a//b.txt", true, -1, "", ""},  // directory ending in two separators
        {"//b.txt", true, -1, "", ""},
        {"a/", true, 1, "a/", ""},
        {"tools", false, 1, "tools/", ""},  // without name the whole text is a directory
        {"/usr/", false, 2, "/usr/", ""},
        {"/usr//", false, -1, "", ""},
        {"", false, 0, "", ""},
        {"", true, 0, "", ""},
        {"d/" + name255, true, 1, "d/", name255},
        {"d/" + name255 + "x", true, -1, "", ""},
        {std::string(256, 'c') + "/a", true, -1, "", ""},  // a directory component longer than a name may be
        {std::string(kPathMax, 'x'), true, -1, "", ""},
        {longest.substr(0, longest.size() - 1), false, 1, longest, ""},  // the added separator counts
        {longest.substr(0, longest.size() - 1) + "e", false, -1, "", ""},
    };
    for (const SplitCase& c : cases) {
        // The buffers start with text so that a refused path proves they are emptied and not
        // merely left untouched.
        char directory[kPathMax] = "junk";
        char name[kPathNameMax] = "junk";
        EXPECT_EQ(PathSplit(c.path.c_str(), c.withName, directory, name, false), c.result) << c.path;
        EXPECT_EQ(directory, c.directory) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
    EXPECT_EQ(PathSplit(nullptr, true, nullptr, nullptr, false), -1);
    // Both output buffers are optional; the result code is still worked out without them.
    EXPECT_EQ(PathSplit("/tools/a.txt", true, nullptr, nullptr, true), 2);
}

// The result is 1 when an extension was split off, 0 when there is none and -1 when the name is
// refused. The extension keeps its point here, unlike in the PathParts record further down.
TEST(PathSplitExt, Table) {
    struct Case {
        std::string name;
        int result;
        std::string base;
        std::string extension;
    };
    // The refused rows are names over 255 characters, the empty name, the two special folder
    // names, names holding either separator, and names holding a control character such as a tab
    // or 0x7f.
    const Case cases[] = {
        {"plan.dfd", 1, "plan", ".dfd"},
        {"plan", 0, "plan", ""},
        {"Plan.V2.DFD", 1, "Plan.V2", ".DFD"},  // the last point starts the extension
        {"ABCDEFGHI.X", 1, "ABCDEFGHI", ".X"},  // no 8-character limit here
        {".profile", 0, ".profile", ""},        // a leading point starts no extension
        {".profile.dfb", 1, ".profile", ".dfb"},
        {"plan.", 1, "plan", "."},
        {"~plan$ 1.dfd", 1, "~plan$ 1", ".dfd"},
        {std::string(255, 'b'), 0, std::string(255, 'b'), ""},
        {std::string(256, 'b'), -1, "", ""},
        {"", -1, "", ""},
        {".", -1, "", ""},
        {"..", -1, "", ""},
        {"a/b.dfd", -1, "", ""},
        {"a\\b.dfd", -1, "", ""},
        {"tab\there", -1, "", ""},
        {"del\x7f", -1, "", ""},
    };
    for (const Case& c : cases) {
        char base[kPathNameMax] = "junk";
        char extension[kPathNameMax] = "junk";
        EXPECT_EQ(PathSplitExt(c.name.c_str(), base, extension, false), c.result) << c.name;
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(extension, c.extension) << c.name;
    }
    EXPECT_EQ(PathSplitExt(nullptr, nullptr, nullptr, false), -1);
}

// ---- Helpers
// ------------------------------------------------------------------------------------------------

TEST(PathHelpers, RootSeparatorsAndTexts) {
    // The empty text counts as a root along with a single separator of either kind. "C:" does not,
    // in line with drives having no meaning here.
    const std::pair<const char*, bool> roots[] = {{"", true},      {"/", true},   {"\\", true}, {"C:", false},
                                                  {"C:\\", false}, {"/a", false}, {"a", false}};
    for (const auto& [text, root] : roots) EXPECT_EQ(PathIsRoot(text), root) << text;

    // The empty text stays empty, because adding a separator would turn "no directory" into the
    // root. A trailing '\' already counts as a separator and is not rewritten.
    const std::pair<const char*, const char*> added[] = {{"", ""},     {"/", "/"},     {"a", "a/"},
                                                         {"a/", "a/"}, {"a\\", "a\\"}, {"/work", "/work/"}};
    for (const auto& [in, out] : added) {
        char buffer[16];
        std::strcpy(buffer, in);
        EXPECT_STREQ(PathAddSeparator(buffer, sizeof buffer), out) << in;
    }
    // Three characters and the terminator fill all four bytes, so a separator would have to
    // overwrite the terminator.
    char full[4] = "abc";
    EXPECT_STREQ(PathAddSeparator(full, sizeof full), "abc");  // no room: left as it is

    // A lone separator is kept, since dropping it would change the root into an empty directory.
    // Otherwise one trailing separator of either kind is removed.
    const std::pair<const char*, const char*> dropped[] = {
        {"", ""}, {"/", "/"}, {"\\", "\\"}, {"a/", "a"}, {"/work/", "/work"}, {"a\\", "a"}, {"a", "a"}};
    for (const auto& [in, out] : dropped) {
        char buffer[16];
        std::strcpy(buffer, in);
        EXPECT_STREQ(PathDropSeparator(buffer), out) << in;
    }

    EXPECT_EQ(StrLastChar(""), '\0');
    EXPECT_EQ(StrLastChar("ab"), 'b');
    char out[8];
    EXPECT_STREQ(StrConcatInto(out, sizeof out, "/a/", "b"), "/a/b");
    // The buffer holds 8 bytes: the 5 characters of "/abc/", then "de", then the terminator.
    EXPECT_STREQ(StrConcatInto(out, sizeof out, "/abc/", "defgh"), "/abc/de");  // cut to the buffer
    // A null first part is treated as empty text.
    EXPECT_STREQ(StrConcatInto(out, sizeof out, nullptr, "x"), "x");
}

// Runs without the fixture, so it has to remove the lookup and empty g_settings itself; otherwise
// both would carry over into later tests.
TEST(PathSetting, NullUntilInstalled) {
    SettingLookupSet(nullptr);
    EXPECT_EQ(SettingLookup("SupportPath"), nullptr);
    g_settings = {{"SupportPath", "/a;/b"}};
    SettingLookupSet(TestSettings);
    EXPECT_STREQ(SettingLookup("SupportPath"), "/a;/b");
    EXPECT_EQ(SettingLookup("Other"), nullptr);
    EXPECT_EQ(SettingLookup(nullptr), nullptr);
    SettingLookupSet(nullptr);
    EXPECT_EQ(SettingLookup("SupportPath"), nullptr);
    g_settings.clear();
}

// ---- Path records
// -------------------------------------------------------------------------------------------

TEST(PathRecords, PartsSplitAndJoin) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    };
    // In these records the directory has no trailing separator, except for the root itself, and
    // the extension has no point. Both are put back when the parts are joined.
    const Case cases[] = {
        {"/work/plan.dfd", "/work", "plan", "dfd"},
        {"/plan.dfd", "/", "plan", "dfd"},
        {"plan", "", "plan", ""},
        {"a.b/plan", "a.b", "plan", ""},  // a point before the last separator is no extension
        {"x/plan.v2.dfd", "x", "plan.v2", "dfd"},
        {"x\\.profile", "x", ".profile", ""},
        {"C:plan.dfd", "", "C:plan", "dfd"},
    };
    for (const Case& c : cases) {
        PathParts record;
        PathPartsClear(&record);
        ASSERT_TRUE(PathRecordSet(&record, c.path));
        PathPartsSplit(&record);
        EXPECT_STREQ(record.directory, c.directory) << c.path;
        EXPECT_STREQ(record.name, c.name) << c.path;
        EXPECT_STREQ(record.extension, c.extension) << c.path;
        // The drive field stays 0 even for "C:plan.dfd", where "C:" becomes part of the name.
        EXPECT_EQ(record.drive, 0);
    }

    // The other direction: the parts are filled in by hand and PathPartsJoin builds the path from
    // them, supplying the separator and the point.
    PathParts record;
    PathPartsClear(&record);
    std::strcpy(record.directory, "/work");
    std::strcpy(record.name, "plan");
    std::strcpy(record.extension, "dfd");
    ASSERT_TRUE(PathPartsJoin(&record));
    EXPECT_STREQ(record.path, "/work/plan.dfd");
    // The root already ends in a separator, so the join must not add a second one and produce
    // "//plan.dfd".
    std::strcpy(record.directory, "/");
    ASSERT_TRUE(PathPartsJoin(&record));
    EXPECT_STREQ(record.path, "/plan.dfd");
    record.name[0] = '\0';  // an extension without a name is not joined
    ASSERT_TRUE(PathPartsJoin(&record));
    EXPECT_STREQ(record.path, "/");

    // kPathMax characters leave no room for the terminator, so the path is refused instead of
    // being cut.
    EXPECT_FALSE(PathRecordSet(&record, std::string(kPathMax, 'a').c_str()));
}

TEST(PathRecords, DirFile) {
    PathDirFile record;
    PathDirFileClear(&record);
    const std::tuple<const char*, const char*, const char*> cases[] = {{"/a/b/c.txt", "/a/b", "c.txt"},
                                                                       {"/c.txt", "/", "c.txt"},
                                                                       {"c.txt", "", "c.txt"},
                                                                       {"a\\c.txt", "a", "c.txt"},
                                                                       {"C:c.txt", "", "C:c.txt"}};
    // One record serves all the cases, so each call has to replace everything the previous one
    // stored, including a directory that becomes empty.
    for (const auto& [path, directory, file] : cases) {
        ASSERT_TRUE(PathDirFileSet(&record, path));
        EXPECT_STREQ(record.path, path);
        EXPECT_STREQ(record.directory, directory) << path;
        EXPECT_STREQ(record.file, file) << path;
    }
    ASSERT_TRUE(PathDirFileSet(&record, "/a/b/c.txt"));
    // Changing one half rebuilds the path from the new half and the stored other half. The
    // trailing separator of "/x/y/" is dropped on storing, so the rebuilt path has just one.
    ASSERT_TRUE(PathDirFileSetDir(&record, "/x/y/"));
    EXPECT_STREQ(record.directory, "/x/y");
    EXPECT_STREQ(record.path, "/x/y/c.txt");
    ASSERT_TRUE(PathDirFileSetFile(&record, "d.dfd"));
    EXPECT_STREQ(record.path, "/x/y/d.dfd");
    ASSERT_TRUE(PathDirFileSetDir(&record, "/"));
    EXPECT_STREQ(record.path, "/d.dfd");
    // With an empty directory the path is the bare file name; a separator here would move it to
    // the root.
    ASSERT_TRUE(PathDirFileSetDir(&record, ""));
    EXPECT_STREQ(record.path, "d.dfd");
    // The file name has its own limit: kPathNameMax characters plus a terminator do not fit.
    EXPECT_FALSE(PathDirFileSetFile(&record, std::string(kPathNameMax, 'f').c_str()));
    PathDirFileClear(&record);
    EXPECT_STREQ(record.path, "");
}

TEST_F(PathTest, MakeUniqueKeepsTheCutPrefix) {
    PathParts source;
    PathPartsClear(&source);
    std::strcpy(source.directory, root_.c_str());
    std::strcpy(source.name, "planning");
    std::strcpy(source.extension, "dfd");
    PathParts out;
    // No file of this name exists yet, so the wanted name comes back unchanged.
    ASSERT_EQ(PathPartsMakeUnique(&source, false, &out), 1);  // free: taken as it is
    EXPECT_STREQ(out.name, "planning");

    Make("planning.dfd");
    // Every name handed out is then created on disk, so thirty rounds show that each call looks at
    // the folder again and avoids what is there.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(PathPartsMakeUnique(&source, false, &out), 1);
        const std::string name = out.name;
        // The generated name is the first four letters, "plan", followed by one to four digits,
        // which gives 5 to 8 characters in all. An rfind that starts at 0 can only match at the
        // beginning, so it serves as a prefix test.
        EXPECT_EQ(name.rfind("plan", 0), 0u) << name;
        EXPECT_GT(name.size(), 4u) << name;
        EXPECT_LE(name.size(), 8u) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789", 4), std::string::npos) << name;
        EXPECT_FALSE(fs::exists(out.path)) << out.path;
        EXPECT_EQ(std::string(out.path), (root_ / (name + ".dfd")).string());
        std::ofstream(out.path) << "taken";  // the next call must avoid it as well
    }
    // "planning.dfd" is still taken, so a new name is made here too, but with true at least the
    // first five letters survive.
    ASSERT_EQ(PathPartsMakeUnique(&source, true, &out), 1);
    EXPECT_EQ(std::string(out.name).rfind("plann", 0), 0u);

    // A record without a name falls back to "tmp".
    PathParts unnamed;
    PathPartsClear(&unnamed);
    std::strcpy(unnamed.directory, root_.c_str());
    ASSERT_EQ(PathPartsMakeUnique(&unnamed, false, &out), 1);
    EXPECT_STREQ(out.name, "tmp");
}

// ---- Resolving
// ----------------------------------------------------------------------------------------------

TEST_F(PathTest, ResolveTable) {
    struct Case {
        int flags;
        const char* defaultDir;
        std::string name;
        const char* defaultExt;
        // 0 means the name was resolved and 1 that the name itself was refused. Nothing is opened
        // in this table, because the mode is null.
        int result;
        std::string full;
    };
    std::string longDir;
    while (longDir.size() < static_cast<std::size_t>(kPathMax)) longDir += "/" + std::string(199, 'd');
    // The directory is cut to kPathMax - 2 characters. A separator and "p" bring it to exactly
    // kPathMax, which leaves no room for the terminator.
    longDir.resize(kPathMax - 2);
    // The default directory is used only for a name without a folder, unless kPathAppendRelative
    // extends it to relative folders; an absolute name ignores it either way. The default
    // extension is added only when the name has none. kPathDefaultExtOnly compares extensions
    // without regard to case and has nothing to compare when no default is given. With
    // kPathCheckChars, '~' is accepted as the first character but refused inside the name.
    const Case cases[] = {
        {0, "/work/dfd", "plan", ".dfd", 0, "/work/dfd/plan.dfd"},
        {0, "/work/dfd/", "plan", "dfd", 0, "/work/dfd/plan.dfd"},  // the point of the default is optional
        {0, "/work/dfd", "plan.txt", ".dfd", 0, "/work/dfd/plan.txt"},
        {0, "/work/dfd", "Plan.V2", ".dfd", 0, "/work/dfd/Plan.V2"},
        {0, "/work/dfd", "sub/plan", ".dfd", 0, "sub/plan.dfd"},
        {kPathAppendRelative, "/work/dfd", "sub\\plan", ".dfd", 0, "/work/dfd/sub/plan.dfd"},
        {kPathAppendRelative, "/work/dfd", "/abs/plan", ".dfd", 0, "/abs/plan.dfd"},
        {0, nullptr, "plan", ".dfd", 0, "plan.dfd"},
        {0, "/work/dfd", "plan", nullptr, 0, "/work/dfd/plan"},
        {0, "/work/dfd", "C:plan", ".dfd", 0, "/work/dfd/C:plan.dfd"},  // no drives
        {kPathNoDirectory, "/work", "sub/plan", ".dfd", 1, ""},
        {kPathNoDirectory, "/work", "plan", ".dfd", 0, "/work/plan.dfd"},
        {kPathDefaultExtOnly, "/work", "plan.txt", ".dfd", 1, ""},
        {kPathDefaultExtOnly, "/work", "plan.DFD", ".dfd", 0, "/work/plan.DFD"},
        {kPathDefaultExtOnly, "/work", "plan", ".dfd", 0, "/work/plan.dfd"},
        {kPathDefaultExtOnly, "/work", "plan.txt", nullptr, 0, "/work/plan.txt"},
        {kPathCheckChars, "/work", "pl*an", ".dfd", 1, ""},
        {kPathCheckChars, "/work", "plan.d?d", ".dfd", 1, ""},
        {kPathCheckChars, "/work", "pl~an", ".dfd", 1, ""},
        {kPathCheckChars, "/work", "~plan", ".dfd", 0, "/work/~plan.dfd"},
        {kPathCheckChars, "/work", "my plan-2", ".dfd", 0, "/work/my plan-2.dfd"},
        {0, "/work", "pl*an", ".dfd", 0, "/work/pl*an.dfd"},
        {0, "/work", "a//plan", ".dfd", 1, ""},
        {0, "/work", "sub/", ".dfd", 1, ""},
        {0, "bad//", "plan", ".dfd", 1, ""},
        {0, "/work", std::string(255, 'p'), ".dfd", 1, ""},  // the extension makes the name too long
        {0, longDir.c_str(), "p", nullptr, 1, ""},           // too long once the name is added
    };
    for (const Case& c : cases) {
        char result[kPathMax] = "junk";
        // Quiet is added to every case, so the empty console checked after the loop covers the
        // refused names as well.
        EXPECT_EQ(PathResolve(c.flags | kPathQuiet, c.defaultDir, c.name.c_str(), c.defaultExt, nullptr,
                              nullptr, result),
                  c.result)
            << c.name << " flags " << c.flags;
        // The output is compared only after success; what the buffer holds after a refusal is left
        // open here.
        if (c.result == 0) {
            EXPECT_EQ(result, c.full) << c.name;
        }
    }
    EXPECT_EQ(console_, "");
}

TEST_F(PathTest, LowerCaseOnlyWithTheSetting) {
    char result[kPathMax];
    ASSERT_EQ(
        PathResolve(kPathLowerCase | kPathQuiet, nullptr, "Sub/PLAN.DFD", nullptr, nullptr, nullptr, result),
        0);
    EXPECT_STREQ(result, "Sub/PLAN.DFD");
    // The flag had no effect on its own above. The setting is looked up on each call, so adding it
    // to the map is enough.
    g_settings["LowerCaseNames"] = "1";
    ASSERT_EQ(
        PathResolve(kPathLowerCase | kPathQuiet, nullptr, "Sub/PLAN.DFD", nullptr, nullptr, nullptr, result),
        0);
    EXPECT_STREQ(result, "Sub/plan.dfd");  // the directory keeps its case
    // With the setting on, a default extension also lowers the name although kPathLowerCase is not
    // passed. The call after this one has neither the flag nor a default extension, and the name
    // keeps its case.
    ASSERT_EQ(PathResolve(kPathQuiet, nullptr, "Sub/PLAN", ".dfd", nullptr, nullptr, result), 0);
    EXPECT_STREQ(result, "Sub/plan.dfd");
    ASSERT_EQ(PathResolve(kPathQuiet, nullptr, "Sub/PLAN", nullptr, nullptr, nullptr, result), 0);
    EXPECT_STREQ(result, "Sub/PLAN");
}

TEST_F(PathTest, OpensFilesAndRefusesDevices) {
    const std::string plan = Make("dfd/plan.dfd", "contents");
    const std::string dir = (root_ / "dfd").string();
    char result[kPathMax];
    PagedFile* stream = nullptr;
    // With a mode and a place for the stream the file is left open, and the caller has to close
    // it.
    ASSERT_EQ(PathResolve(0, dir.c_str(), "plan", ".dfd", "r", &stream, result), 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(result, plan.c_str());
    EXPECT_EQ(StreamGetChar(stream), 'c');
    StreamClose(stream);
    // Opened only to check, without a place for the stream.
    EXPECT_EQ(PathResolve(0, dir.c_str(), "plan", ".dfd", "r", nullptr, result), 0);

    // Result 2 stands for a valid name that could not be opened. The variable still holds the
    // stream closed above, so finding null in it shows that a failure resets it.
    EXPECT_EQ(PathResolve(0, dir.c_str(), "missing", ".dfd", "r", &stream, result), 2);
    EXPECT_EQ(stream, nullptr);
    EXPECT_NE(console_.find("\"" + dir + "/missing.dfd\""), std::string::npos) << console_;

    // Devices are refused unless allowed; a FIFO is refused before it is opened (opening it would block).
    ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0600), 0);
    const std::string fifo = (root_ / "pipe").string();
    console_.clear();
    EXPECT_EQ(PathResolve(0, nullptr, fifo.c_str(), nullptr, "r", &stream, result), 2);
    EXPECT_EQ(PathResolve(0, nullptr, "/dev/null", nullptr, "r", &stream, result), 2);
    EXPECT_EQ(stream, nullptr);
    EXPECT_NE(console_.find("\"/dev/null\""), std::string::npos) << console_;
    ASSERT_EQ(PathResolve(kPathAllowDevices, nullptr, "/dev/null", nullptr, "w", &stream, result), 0);
    ASSERT_NE(stream, nullptr);
    StreamClose(stream);

    // A port: the name before ':' names the device, under /dev when it has no folder.
    EXPECT_TRUE(PathIsDeviceName("ttyS9:"));
    EXPECT_TRUE(PathIsDeviceName("/dev/null"));
    EXPECT_FALSE(PathIsDeviceName(plan.c_str()));
    EXPECT_FALSE(PathIsDeviceName(dir.c_str()));
    EXPECT_FALSE(PathIsDeviceName(""));
    // "null:" becomes "/dev/null" and the default directory "/work" is not used for it.
    ASSERT_EQ(PathResolve(kPathAllowDevices, "/work", "null:", nullptr, "w", &stream, result), 0);
    EXPECT_STREQ(result, "/dev/null");
    StreamClose(stream);
    // Without a mode nothing is opened, yet the port name is still turned into its device path.
    EXPECT_EQ(
        PathResolve(kPathAllowDevices | kPathQuiet, "/work", "null:", nullptr, nullptr, nullptr, result), 0);
    EXPECT_STREQ(result, "/dev/null");
    console_.clear();
    EXPECT_EQ(PathResolve(0, dir.c_str(), "null:", nullptr, "w", &stream, result), 2);  // ports not allowed
    // Mode "w" would create a regular file called "null:" if the name were treated as an ordinary
    // one, so its absence shows the refusal came before any open.
    EXPECT_FALSE(fs::exists(dir + "/null:"));
    EXPECT_NE(console_.find("\"null:\" is a device"), std::string::npos) << console_;
}

TEST_F(PathTest, OneMessagePerFailure) {
    struct Case {
        int flags;
        const char* name;
        const char* defaultExt;
        // On the console a message is framed by a newline on each side, and the name is shown in
        // quotes as the caller gave it.
        const char* expected;  // with the fixed texts (no message file open)
    };
    const Case cases[] = {
        {0, "a//b", nullptr, "\n\"a//b\" is not a valid file name.\n"},
        {kPathNoDirectory, "sub/plan", nullptr, "\nA folder is not allowed in this name: \"sub/plan\"\n"},
        {kPathDefaultExtOnly, "plan.txt", ".dfd", "\nThe name \"plan.txt\" has the wrong extension.\n"},
        {kPathCheckChars, "pl|an", ".dfd", "\n\"pl|an\" is not a valid file name.\n"},
        {kPathQuiet, "a//b", nullptr, ""},
    };
    char result[kPathMax];
    for (const Case& c : cases) {
        console_.clear();
        EXPECT_EQ(PathResolve(c.flags, "/work", c.name, c.defaultExt, nullptr, nullptr, result), 1);
        EXPECT_EQ(console_, c.expected) << c.name;
    }

    // A name is never read as a format.
    console_.clear();
    // The "//" is what gets this name refused; the "%s%n" in front has to reach the output
    // character for character.
    EXPECT_EQ(PathResolve(0, "/work", "%s%n//x", nullptr, nullptr, nullptr, result), 1);
    EXPECT_EQ(console_, "\n\"%s%n//x\" is not a valid file name.\n");

    // In alert mode the message is shown in a box instead.
    g_settings["AlertMode"] = "on";
    console_.clear();
    EXPECT_EQ(PathResolve(0, "/work", "a//b", nullptr, nullptr, nullptr, result), 1);
    EXPECT_EQ(console_, "");
    // Exactly one box is expected, and its text lacks the newlines that frame the console form.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "\"a//b\" is not a valid file name.");
    // Erasing the setting sends the next message back to the console, where the last check looks
    // for it.
    g_settings.erase("AlertMode");

    // A lock message noted before the call belongs to an earlier open: this failure still gets its message.
    console_.clear();
    PathNoteLockMessage();
    EXPECT_EQ(PathResolve(0, "/work", "a//b", nullptr, nullptr, nullptr, result), 1);
    EXPECT_EQ(console_, "\n\"a//b\" is not a valid file name.\n");
}

TEST_F(PathTest, MessagesComeFromTheMessageFile) {
    // Without the table the fixed texts would be used, so the test stops here if the file cannot
    // be opened.
    ASSERT_NE(MsgTableOpen(MsgTableDefaultPath(), nullptr), -1) << MsgTableDefaultPath();
    char result[kPathMax];
    // Each entry is a flag value followed by the two numbers that select the message; names[i]
    // below is the name that provokes it.
    const std::pair<int, std::pair<int, int>> cases[] = {
        {0, {0, 67}}, {kPathNoDirectory, {221, 5}}, {kPathDefaultExtOnly, {221, 6}}};
    const char* names[] = {"a//b", "sub/plan", "plan.txt"};
    for (int i = 0; i < 3; ++i) {
        console_.clear();
        EXPECT_EQ(PathResolve(cases[i].first, "/work", names[i], ".dfd", nullptr, nullptr, result), 1);
        std::string text = MsgTableLookup(cases[i].second.first, cases[i].second.second, nullptr);
        // This has to stop the test, because replacing at npos would throw. The wording is taken
        // from the file, so only the placeholder is required of it.
        ASSERT_NE(text.find("%s"), std::string::npos) << text;
        text.replace(text.find("%s"), 2, std::string("\"") + names[i] + "\"");
        EXPECT_EQ(console_, "\n" + text + "\n");
    }
}

// ---- Searching
// ----------------------------------------------------------------------------------------------

TEST_F(PathTest, SearchOrder) {
    const std::string work = Dir("work");
    const std::string lib1 = Dir("lib1");
    const std::string lib2 = Dir("lib2");
    Make("lib1/a.dfd");
    Make("lib2/a.dfd");
    Make("lib2/b.dfd");
    Make("lib2/sub/c.dfd");
    Make("work/d.dfd");
    Make("lib1/d.dfd");
    // The working directory is searched before the lists, which is why "d" is found in work
    // although lib1 has one too.
    fs::current_path(work);
    const std::string lists = lib1 + ";" + lib2;
    // The array of lists ends with a null pointer. The empty list in front shows that a list
    // without entries does not end the search.
    const char* dirLists[] = {"", lists.c_str(), nullptr};

    struct Case {
        const char* name;
        std::string full;
    };
    const Case cases[] = {
        {"a", lib1 + "/a.dfd"},  // the first directory that has it
        {"b", lib2 + "/b.dfd"},
        {"d", work + "/d.dfd"},  // the working directory comes first
        {"sub\\c", lib2 + "/sub/c.dfd"},
    };
    for (const Case& c : cases) {
        char result[kPathMax];
        PagedFile* stream = nullptr;
        ASSERT_EQ(PathSearch(0, c.name, ".dfd", "r", &stream, result, dirLists), 0) << c.name;
        EXPECT_EQ(result, c.full);
        ASSERT_NE(stream, nullptr);
        StreamClose(stream);
        // Without a mode the file has to exist all the same.
        ASSERT_EQ(PathSearch(0, c.name, ".dfd", nullptr, nullptr, result, dirLists), 0) << c.name;
        EXPECT_EQ(result, c.full);
    }
    EXPECT_EQ(console_, "");

    // An absolute name never consults the lists.
    char result[kPathMax];
    // lib2 does hold a "b.dfd", so finding it would show that the lists had been used for an
    // absolute name.
    const std::string absolute = (root_ / "none/b.dfd").string();
    EXPECT_EQ(PathSearch(kPathQuiet, absolute.c_str(), ".dfd", "r", nullptr, result, dirLists), 2);
    EXPECT_EQ(result, absolute);
    // Without a mode an absolute name is only resolved and gives 0 although the file is missing. A
    // name looked up through the lists must exist even then.
    EXPECT_EQ(PathSearch(kPathQuiet, absolute.c_str(), ".dfd", nullptr, nullptr, result, dirLists), 0);

    // An invalid name shows its message once.
    EXPECT_EQ(PathSearch(0, "x//a", ".dfd", "r", nullptr, result, dirLists), 1);
    EXPECT_EQ(console_, "\n\"x//a\" is not a valid file name.\n");
}

TEST_F(PathTest, SearchNotFoundNamesEachDirectoryOnce) {
    const std::string work = Dir("work");
    const std::string lib1 = Dir("lib1");
    const std::string lib2 = Dir("lib2");
    fs::current_path(work);
    // Repeats, the working directory, missing directories and blanks are skipped.
    const std::string first = lib1 + "; " + root_.string() + "/missing;" + work + ";;";
    // lib1 with a trailing separator has to be recognised as a repeat, and lib2 written with '\'
    // has to be reported in its plain form.
    const std::string second = lib1 + "/;" + root_.string() + "\\lib2\\";
    const char* dirLists[] = {first.c_str(), second.c_str(), nullptr};
    char result[kPathMax];
    EXPECT_EQ(PathSearch(kPathRecordTried, "z", ".dfd", "r", nullptr, result, dirLists), 2);
    // When nothing is found, the result names the file in the working directory, the first place
    // tried.
    EXPECT_EQ(result, work + "/z.dfd");
    EXPECT_EQ(console_, "\nCannot find \"" + work + "/z.dfd\". Looked in the working folder \"" + work +
                            "\". Looked in \"" + lib1 + "\". Looked in \"" + lib2 + "\".\n");
    console_.clear();
    // The folders are listed only with kPathRecordTried; without it the message stops after the
    // file name.
    EXPECT_EQ(PathSearch(0, "z", ".dfd", "r", nullptr, result, dirLists), 2);
    EXPECT_EQ(console_, "\nCannot find \"" + work + "/z.dfd\".\n");
    console_.clear();
    EXPECT_EQ(PathSearch(kPathQuiet, "z", ".dfd", "r", nullptr, result, dirLists), 2);
    // The array of lists may itself be null, which leaves just the working directory to search.
    EXPECT_EQ(PathSearch(kPathQuiet, "z", ".dfd", "r", nullptr, result, nullptr), 2);
    EXPECT_EQ(console_, "");
}

TEST_F(PathTest, SearchTriesTwentyDirectoriesInAll) {
    fs::current_path(Dir("work"));
    std::string list;
    // 25 folders are listed, more than the search will visit. Counting the working directory, d19
    // is the twentieth place and d20 the twenty-first.
    for (int i = 1; i <= 25; ++i) list += Dir("d" + std::to_string(i)) + ";";
    const char* dirLists[] = {list.c_str(), nullptr};
    char result[kPathMax];
    // The working directory is the first of the twenty, so the 19th listed directory is the last one tried.
    Make("d19/last.dfd");
    Make("d20/beyond.dfd");
    EXPECT_EQ(PathSearch(kPathQuiet, "last", ".dfd", nullptr, nullptr, result, dirLists), 0);
    EXPECT_EQ(PathSearch(kPathQuiet, "beyond", ".dfd", nullptr, nullptr, result, dirLists), 2);
}

// ---- Full names
// ---------------------------------------------------------------------------------------------

TEST_F(PathTest, QualifyAndCanonical) {
    const std::string sub = Dir("a/b");
    fs::create_directory_symlink(root_ / "a", root_ / "link");
    Make("a/file.txt");
    fs::current_path(root_ / "a");

    // The result is absolute, has symbolic links and ".." resolved, and ends in one separator. An
    // empty name stands for the working directory, and the root does not gain a second separator.
    const std::pair<std::string, std::string> cases[] = {
        {sub, sub + "/"},
        {sub + "/", sub + "/"},
        {(root_ / "link/b").string(), sub + "/"},
        {"b", sub + "/"},
        {"b\\", sub + "/"},
        {"b/..", (root_ / "a").string() + "/"},
        {"", (root_ / "a").string() + "/"},
        {"/", "/"},
    };
    char* owned = nullptr;
    for (const auto& [in, out] : cases) {
        ASSERT_NE(PathQualifyDrive(in.c_str(), &owned), nullptr) << in;
        EXPECT_EQ(owned, out) << in;
    }
    EXPECT_EQ(fs::current_path(), root_ / "a");  // never changed
    // The cast gives all the elements the same type; a bare nullptr in the list would keep the
    // compiler from deducing one. The bad inputs are a missing name, a regular file, a doubled
    // separator and null.
    for (const char* bad : {"missing", "file.txt", "x//", static_cast<const char*>(nullptr)}) {
        // The pointer is filled before each call, so null afterwards shows that a failure clears
        // the caller's pointer too.
        ASSERT_NE(StrDupInto("held", &owned), nullptr);
        EXPECT_EQ(PathQualifyDrive(bad, &owned), nullptr);
        EXPECT_EQ(owned, nullptr);
    }

    const char* canonical = PathCanonicalName("../link/file.txt");
    ASSERT_NE(canonical, nullptr);
    EXPECT_EQ(std::string(canonical), (root_ / "a/file.txt").string());
    // This compares addresses, not texts: the second call returns the same buffer. A caller that
    // needs a name beyond the next call must copy it.
    EXPECT_EQ(PathCanonicalName("b\\..\\file.txt"), canonical);  // the shared buffer
    EXPECT_EQ(std::string(canonical), (root_ / "a/file.txt").string());
    EXPECT_EQ(PathCanonicalName("missing.txt"), nullptr);
    // Here an empty name fails, whereas PathQualifyDrive takes it as the working directory.
    EXPECT_EQ(PathCanonicalName(""), nullptr);
}

TEST_F(PathTest, FileExistsAndSupportPath) {
    const std::string lib = Dir("support");
    const std::string font = Make("support/std.dff");
    // The working folder holds no font, so a hit below can come only from the support path.
    fs::current_path(Dir("work"));
    EXPECT_TRUE(FileExistsCheck(font.c_str()));
    EXPECT_FALSE(FileExistsCheck(lib.c_str()));
    EXPECT_FALSE(FileExistsCheck((lib + "/none").c_str()));
    EXPECT_FALSE(FileExistsCheck(nullptr));

    char buffer[kPathMax];
    EXPECT_EQ(SupportPathFileExists("std.dff", 0, buffer), 0);  // no support path set
    // The first entry does not exist and has to be passed over for the font to be found in the
    // second.
    g_settings["SupportPath"] = "/nonexistent;" + lib;
    EXPECT_EQ(SupportPathFileExists("std.dff", 0, buffer), 1);
    EXPECT_EQ(buffer, font);
    EXPECT_EQ(SupportPathFileExists("none.dff", 0, buffer), 0);
    // Both patterns would match std.dff, so a result of 0 shows that '*' and '?' are not expanded.
    EXPECT_EQ(SupportPathFileExists("*.dff", 0, buffer), 0);
    EXPECT_EQ(SupportPathFileExists("st?.dff", 0, buffer), 0);
    // Lookups that find nothing are an ordinary answer here and print no message.
    EXPECT_EQ(console_, "");
}

}  // namespace
}  // namespace path_test
}  // namespace drafter
