/*
 * Runs the msgc compiler on small source texts, opens the message files it writes and checks the
 * texts, error codes and character tables that come back. Compile writes the source into a
 * temporary folder and starts msgc as a child process, Open hands the result to MsgTableOpen with
 * Record as its callback, and Text looks entries up. The open table, the character tables and the
 * recorded errors are shared by the whole process, so tests close the table before replacing its
 * file and clear g_errors before counting. Some tests patch the bytes of a good file or use the
 * build's own message file instead.
 */
#include "foundation/message_file.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/char_class.h"

// POSIX leaves it to the program to declare this. It is passed on so that msgc runs with the same
// environment as the test.
extern char** environ;

namespace drafter {
namespace {

namespace fs = std::filesystem;

// The recording callback: the path lives only during the call, so it is copied.
std::vector<MsgTableError> g_errors;
// The path from the latest report, or empty if that report had none.
std::string g_last_path;
// Whole records are kept, but the path pointer inside them is stale once the call returns; tests
// read g_last_path instead.
void Record(const MsgTableError& error) {
    g_errors.push_back(error);
    g_last_path = error.path ? error.path : "";
}

// A file that cannot be opened gives an empty vector, not an error, so the failure shows up in the
// checks that follow.
std::vector<unsigned char> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Replaces the whole file. The stream is closed on return, so the bytes are written out before the
// caller opens the table.
void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Reads four bytes, highest first: 00 00 01 2C gives 300. There is no range check, so at + 3 must
// lie inside the vector. The bytes are widened before the shift to keep the top one out of the
// sign bit.
std::uint32_t Be32At(const std::vector<unsigned char>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
// Stores the high byte first and drops anything above 16 bits; 32000, or 0x7D00, becomes 7D 00.
void SetBe16(std::vector<unsigned char>* b, std::size_t at, unsigned v) {
    (*b)[at] = static_cast<unsigned char>(v >> 8);
    (*b)[at + 1] = static_cast<unsigned char>(v);
}
// Writes the upper half and then the lower half, which gives the byte order that Be32At reads.
void SetBe32(std::vector<unsigned char>* b, std::size_t at, std::uint32_t v) {
    SetBe16(b, at, v >> 16);
    SetBe16(b, at + 2, v & 0xFFFF);
}

// A temporary folder with helpers to compile a source with msgc (run as a child process) and open the result.
class MsgFileTest : public testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // made.
        char pattern[] = "/tmp/msgtestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        g_errors.clear();
    }
    // The table is closed before its folder is removed. The character tables are reset as well,
    // since opening a file or selecting a code page changes them for the tests that follow.
    void TearDown() override {
        MsgTableClose(0);
        CharClassResetDefault();
        fs::remove_all(dir_);
    }

    // Runs msgc on the given source text; returns its exit code, with standard output and error kept.
    int Compile(const std::string& source, bool append = false) {
        const fs::path src = dir_ / "src.txt";
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // msgc starts.
        std::ofstream(src) << source;
        std::vector<std::string> args = {DRAFTER_MSGC};
        if (append) args.push_back("-a");
        args.insert(args.end(), {"-o", Output().string(), src.string()});
        std::vector<char*> argv;
        // The pointers refer to the strings inside args, so args must not change after this. The
        // list ends in a null pointer, as posix_spawn requires.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
        // Sends the child's standard output and error to files in the test folder. They are cut to
        // zero length each time, so a second Compile never sees the text of the first.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        // posix_spawn does not search PATH, so the first argument has to be a usable path. It
        // returns its error number directly, with 0 for success.
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // No exit code can be -1, so a failed start is never mistaken for an answer from msgc.
        if (rc != 0) return -1;
        int status = 0;
        // Waiting comes before reading: the output files are complete only once the child has
        // ended.
        waitpid(pid, &status, 0);
        const auto o = ReadBytes(out), e = ReadBytes(err);
        stdout_.assign(o.begin(), o.end());
        stderr_.assign(e.begin(), e.end());
        // A child that was ended by a signal has no exit code and also counts as -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A failed ASSERT leaves this helper alone, not the calling test, which runs on; the message
    // text from msgc is shown to explain later failures.
    void CompileOk(const std::string& source, bool append = false) {
        ASSERT_EQ(Compile(source, append), 0) << stderr_;
    }
    // Answers the checksum of the file, or -1 if it could not be opened.
    std::int64_t Open() { return MsgTableOpen(Output().c_str(), Record); }
    fs::path Output() const { return dir_ / "test.msg"; }
    // Builds the string from the reported length, so zero bytes inside an entry are kept. It suits
    // byte entries only: for wide ones the length counts 16-bit units, not bytes.
    std::string Text(int group, int item) {
        int length = -1;
        const char* text = MsgTableLookup(group, item, &length);
        return text ? std::string(text, static_cast<std::size_t>(length)) : std::string("<null>");
    }
    // The checksum msgc printed ("checksum 0x...").
    std::int64_t PrintedChecksum() const {
        // Gives -2 when nothing was printed, a value that cannot match the -1 of a failed Open.
        // The conversion accepts the "0x" prefix and stops at the first character that is not a
        // hex digit.
        const auto at = stdout_.find("0x");
        return at == std::string::npos ? -2 : static_cast<std::int64_t>(std::stoul(stdout_.substr(at), nullptr, 16));
    }

    fs::path dir_;
    std::string stdout_, stderr_;
};

// The same helpers for the code-page records read from the message file.
class CodePageSelectTest : public MsgFileTest {};

// Entries of every kind with lengths that alternate between odd and even, so that the pad rule is walked.
const char* const kAllTypes = R"(
[header]
codepage = TESTPAGE
subname = T7
per_block = 10
[group 0]
1 = Hello
2 !plain = abc
3 !scrambled = plain bytes\x01\x02
4 !wide = W\xE9
5 = u16[ 0x1234 0xABCD 7 ]
6 = u8[ 0 255 0x7F ]
7 = caf\xE9 caf)" "\xC3\xA9" R"(\n
8 !plain = even
11 = second block
[group 2]
3 = in group two
)";

TEST_F(MsgFileTest, MsgRoundTripEveryEntryType) {
    CompileOk(kAllTypes);
    const std::int64_t checksum = Open();
    ASSERT_NE(checksum, -1) << (g_errors.empty() ? 0 : g_errors[0].code);
    // msgc and the reader each give a checksum for the file; equal values show that both saw the
    // same contents.
    EXPECT_EQ(checksum, PrintedChecksum());
    EXPECT_TRUE(MsgTableLoaded());
    EXPECT_STREQ(MsgTableCodePageName(), "TESTPAGE");
    // The two letters of the subname are packed 128 apart: 'T' is 84 and '7' is 55, so T7 gives 84
    // * 128 + 55 = 10807.
    EXPECT_EQ(MsgTableCodePageNumber(), 'T' * 128 + '7');

    EXPECT_EQ(Text(0, 1), "Hello");
    EXPECT_EQ(Text(0, 2), "abc");
    EXPECT_EQ(Text(0, 3), std::string("plain bytes\x01\x02"));
    EXPECT_EQ(Text(0, 7), "caf\xE9 caf\xE9\n");  // escapes and UTF-8 both land in the 8-bit code page
    EXPECT_EQ(Text(0, 8), "even");
    EXPECT_EQ(Text(0, 11), "second block");
    EXPECT_EQ(Text(2, 3), "in group two");
    // The length is given explicitly because the first byte is 0 and would otherwise end the
    // string at once.
    EXPECT_EQ(Text(0, 6), std::string("\0\xFF\x7F", 3));

    int length = 0;
    // Wide entries come back through the same char pointer. The units are already in the machine's
    // byte order, and the length counts units: 2 for the two characters of item 4.
    auto wide = reinterpret_cast<const std::uint16_t*>(MsgTableLookup(0, 4, &length));
    ASSERT_EQ(length, 2);
    EXPECT_EQ(wide[0], u'W');
    EXPECT_EQ(wide[1], 0xE9);
    wide = reinterpret_cast<const std::uint16_t*>(MsgTableLookup(0, 5, &length));
    ASSERT_EQ(length, 3);
    EXPECT_EQ(wide[0], 0x1234);
    EXPECT_EQ(wide[1], 0xABCD);
    EXPECT_EQ(wide[2], 7);

    // A second fetch of a scrambled or wide entry must not undo the first conversion.
    EXPECT_EQ(Text(0, 1), "Hello");
    EXPECT_EQ(Text(0, 3), std::string("plain bytes\x01\x02"));
    // 0x1234 has two different bytes, so swapping it a second time would give 0x3412 and be
    // noticed.
    wide = reinterpret_cast<const std::uint16_t*>(MsgTableLookup(0, 5, &length));
    EXPECT_EQ(wide[0], 0x1234);
    EXPECT_EQ(MsgTableFirstChar(0, 1), 'H');
    // The default entry carries its terminator.
    EXPECT_STREQ(MsgTableLookup(0, 1, nullptr), "Hello");
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(MsgFileTest, MsgLookupFixedTextsAndErrors) {
    CompileOk(kAllTypes);
    ASSERT_NE(Open(), -1);
    MsgTableClose(0);
    // Drops whatever was recorded so far, so that the next count covers the closed-table lookup
    // alone.
    g_errors.clear();
    // Closed again: the recording callback stays installed.
    EXPECT_EQ(MsgTableLookup(0, 1, nullptr), kMsgTextBadGroup);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, kMsgErrNotOpen);
    ASSERT_NE(Open(), -1);
    g_errors.clear();

    // The rows use the layout of kAllTypes: groups 0 and 2 have entries, group 1 is a gap between
    // them and group 3 is past the end. Group 0 runs up to item 11, so item 12 is out of range,
    // while item 9 is in range but was never written.
    struct Case {
        int group, item;
        const char* expected;  // null: a null answer
        int error;             // 0: none
    } cases[] = {
        {0, 0, nullptr, 0},
        {0, -1, kMsgTextItemMinus1, 0},
        {3, 1, kMsgTextBadGroup, kMsgErrBadGroup},
        {-1, 1, kMsgTextBadGroup, kMsgErrBadGroup},
        {0, 12, kMsgTextBadItem, kMsgErrItemMissing},
        {0, -2, kMsgTextBadItem, kMsgErrItemMissing},
        {0, 9, kMsgTextMissing, kMsgErrItemMissing},  // inside the range, not in the block
        {1, 1, kMsgTextBadItem, kMsgErrItemMissing},  // empty group
    };
    for (const Case& c : cases) {
        g_errors.clear();
        // Compares addresses, not characters: the lookup must return the fixed text object itself,
        // which a caller can then recognise by its pointer.
        EXPECT_EQ(MsgTableLookup(c.group, c.item, nullptr), c.expected) << c.group << "," << c.item;
        if (c.error) {
            ASSERT_EQ(g_errors.size(), 1u) << c.group << "," << c.item;
            EXPECT_EQ(g_errors[0].code, c.error);
        } else {
            EXPECT_TRUE(g_errors.empty());
        }
    }
}

TEST_F(MsgFileTest, MsgBlockPlacementFollowsEntriesPerBlock) {
    for (int n : {1, 10}) {
        std::string source = "[header]\nper_block = " + std::to_string(n) + "\n[group 0]\n";
        // Item i carries i letters x, so the entries differ in length and a wrong step from one to
        // the next would give the wrong text.
        for (int i = 1; i <= 21; ++i) source += std::to_string(i) + " = text " + std::string(i, 'x') + "\n";
        CompileOk(source);
        ASSERT_NE(Open(), -1);
        EXPECT_EQ(Text(0, 1), "text x");
        // Item 1's block is now cached; with N = 10 items 2 to 10 share it, item 11 starts the next block.
        for (int item : {2, 10, 11, 21}) {
            const bool shares = n == 10 && item <= 10;
            // The flags are read before any other lookup, since fetching an item would load its
            // block. With N = 1 no other item shares the block of item 1, so all four must be
            // uncached.
            EXPECT_EQ((MsgTableBlockFlags(0, item) & kMsgBlockCached) != 0, shares) << "N=" << n << " item " << item;
        }
        for (int i = 1; i <= 21; ++i) EXPECT_EQ(Text(0, i), "text " + std::string(i, 'x')) << "N=" << n;
        EXPECT_TRUE(g_errors.empty());
        // The next pass compiles over the same output file, so the table has to let go of it
        // first.
        MsgTableClose(0);
    }
}

TEST_F(MsgFileTest, MsgFileAppendedAfterOtherBytes) {
    CompileOk(kAllTypes);
    // Taken from the first compile, because the second one replaces the kept output.
    const std::int64_t alone = PrintedChecksum();
    // An odd number of leading bytes, so no part of the message data can rely on its position in
    // the file being even.
    WriteBytes(Output(), std::vector<unsigned char>(1001, 0xEE));
    CompileOk(kAllTypes, true);
    EXPECT_EQ(ReadBytes(Output())[0], 0xEE);
    // The checksum must not depend on where the message data begins, nor take in the bytes before
    // it.
    EXPECT_EQ(Open(), alone);
    EXPECT_EQ(Text(0, 11), "second block");
    EXPECT_EQ(Text(2, 3), "in group two");
}

TEST_F(MsgFileTest, MsgBudgetPurgeKeepsResidentBlocks) {
    // N = 1: every item is a block of 8 + 200 bytes (with the NUL: odd, so none of them pads inside).
    std::string source = "[header]\nper_block = 1\nbudget = 1000\nresident = 1\n";
    const std::string body(199, 'b');
    // One entry goes into group 1, which the source marks as resident, and eight of the same size
    // into group 2, which it does not.
    source += "[group 1]\n1 = " + body + "\n[group 2]\n";
    for (int i = 1; i <= 8; ++i) source += std::to_string(i) + " = " + body + "\n";
    CompileOk(source);
    ASSERT_NE(Open(), -1);
    EXPECT_EQ(Text(1, 1), body);
    EXPECT_NE(MsgTableBlockFlags(1, 1) & kMsgBlockResident, 0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(Text(2, i), body);
    // 4 * 208 = 832, still under the budget of 1000; the resident block is counted as well.
    EXPECT_EQ(MsgTableLoadedBytes(), 4 * 208);
    // The fifth block brings the count to 1040: everything not resident goes before it is read.
    EXPECT_EQ(Text(2, 4), body);
    // The purge sets the count back to 0, and the block that triggered it is not added afterwards.
    // The count is therefore 0 although two blocks are in memory.
    EXPECT_EQ(MsgTableLoadedBytes(), 0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(MsgTableBlockFlags(2, i) & kMsgBlockCached, 0) << i;
    // Read after the purge, so it is cached even though the count does not show it.
    EXPECT_NE(MsgTableBlockFlags(2, 4) & kMsgBlockCached, 0);
    EXPECT_NE(MsgTableBlockFlags(1, 1) & kMsgBlockCached, 0);
    // A resident text survives the purge and a purged one reads back (and unscrambles) again.
    EXPECT_EQ(Text(1, 1), body);
    // Refers to the latest lookup, so this check has to follow it directly, with no other fetch in
    // between.
    EXPECT_TRUE(MsgTableLastWasCached());
    EXPECT_EQ(Text(2, 1), body);
    EXPECT_FALSE(MsgTableLastWasCached());
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(MsgFileTest, MsgTokensSplitOnceAndReportShortLists) {
    CompileOk("[group 0]\n1 =   alpha beta,gamma  delta\n2 = \\s\\s\n3 = one two\n");
    ASSERT_NE(Open(), -1);
    struct Slot {
        const char* token;
        int padding;
    };
    // The tokens go into an array of structs, so the call must step by the given stride of
    // sizeof(Slot); stepping by a pointer's size would write into the padding.
    Slot slots[4] = {};
    // Runs of spaces and the comma all separate tokens, and leading spaces give no empty one. The
    // answer 0 means that the text was split by this call.
    EXPECT_EQ(MsgTableTokens(0, 1, slots, sizeof(Slot), 4), 0);
    EXPECT_STREQ(slots[0].token, "alpha");
    EXPECT_STREQ(slots[1].token, "beta");
    EXPECT_STREQ(slots[2].token, "gamma");
    EXPECT_STREQ(slots[3].token, "delta");
    // The block is cached now: nothing is split and the array stays as it was.
    Slot again[4] = {};
    // The answer 1 tells the caller that the block was loaded before, so the pointers it stored
    // the first time are the ones to use.
    EXPECT_EQ(MsgTableTokens(0, 1, again, sizeof(Slot), 4), 1);
    EXPECT_EQ(again[0].token, nullptr);
    EXPECT_TRUE(g_errors.empty());

    // Closing drops the cached blocks. Without it the next call could find its block loaded and
    // skip the split that is being tested.
    MsgTableClose(0);
    ASSERT_NE(Open(), -1);
    const char* tokens[3] = {};
    // Item 2 holds nothing but separators, so not even the one token asked for is found. That has
    // its own error, apart from a list that is merely too short.
    EXPECT_EQ(MsgTableTokens(0, 2, tokens, sizeof(char*), 1), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, kMsgErrNoToken);
    MsgTableClose(0);
    ASSERT_NE(Open(), -1);
    g_errors.clear();
    // Two tokens are there and three are wanted. The answer is still 0, so a short list can be
    // told only from the report.
    EXPECT_EQ(MsgTableTokens(0, 3, tokens, sizeof(char*), 3), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, kMsgErrTooFewTokens);
    ASSERT_EQ(g_errors[0].value_count, 4);
    EXPECT_EQ(g_errors[0].values[0], 2);  // found
    EXPECT_EQ(g_errors[0].values[1], 3);  // wanted
    EXPECT_EQ(g_errors[0].values[3], 3);  // item
}

// Damaged files: each is patched from a good one and must give its error code through the callback.
TEST_F(MsgFileTest, MsgDamagedFilesReportTheirErrors) {
    // With two entries per block, items 1 and 2 share the first block and item 3 has the second to
    // itself, so damage can be aimed at either.
    CompileOk("[header]\nper_block = 2\n[group 0]\n1 = first\n2 = second text\n3 = last\n");
    const std::vector<unsigned char> good = ReadBytes(Output());
    // The file ends with a 4-byte offset followed by the signature; this is the position of that
    // offset.
    const std::size_t trailer = good.size() - kMsgSignatureLength - 4;
    // The index position is read from the header. A 6-byte record for the single group comes
    // first, then 8 bytes for each block, with the block's data offset in the last four.
    const std::size_t index = Be32At(good, kMsgHeaderIndex);
    const std::size_t block0 = index + 6;  // one group
    const std::size_t block1 = block0 + 8;
    const std::size_t block0_data = Be32At(good, block0 + 4);

    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; all positions
        // are passed in, and a patch uses the ones it needs.
        void (*patch)(std::vector<unsigned char>*, std::size_t trailer, std::size_t block0, std::size_t block1,
                      std::size_t data0);
        int item;         // 0: the open fails; else the lookup of (0, item) reports
        // The code expected as the one and only report of the row.
        int error;
    } cases[] = {
        {"trailer offset 0", [](auto* b, std::size_t t, auto, auto, auto) { SetBe32(b, t, 0); }, 0, kMsgErrBadTrailer},
        {"trailer offset past its own position",
         [](auto* b, std::size_t t, auto, auto, auto) { SetBe32(b, t, static_cast<std::uint32_t>(t + 1)); }, 0,
         kMsgErrBadTrailer},
        {"signature", [](auto* b, std::size_t t, auto, auto, auto) { (*b)[t + 5] ^= 1; }, 0, kMsgErrBadTrailer},
        {"character table past the end",
         [](auto* b, auto, auto, auto, auto) { SetBe32(b, kMsgHeaderCharTable, static_cast<std::uint32_t>(b->size() - 20)); },
         0, kMsgErrCharTableShort},
        {"code-page kind 0", [](auto* b, auto, auto, auto, auto) { SetBe16(b, kMsgHeaderSize + 256 * 6, 0); }, 0,
         kMsgErrKindMissing},
        {"block offset past the end",
         [](auto* b, auto, std::size_t b0, auto, auto) { SetBe32(b, b0 + 4, static_cast<std::uint32_t>(b->size() + 10)); },
         1, kMsgErrBlockHeader},
        {"block longer than the file", [](auto* b, auto, auto, std::size_t b1, auto) { SetBe16(b, b1 + 2, 32000); }, 3,
         kMsgErrBlockShort},
        {"entry length below the header", [](auto* b, auto, auto, auto, std::size_t d0) { SetBe16(b, d0 + 3, 3); }, 2,
         kMsgErrItemMissing},
        {"entry length past the block", [](auto* b, auto, auto, auto, std::size_t d0) { SetBe16(b, d0 + 3, 4000); }, 2,
         kMsgErrItemMissing},
        {"entry length 0", [](auto* b, auto, auto, auto, std::size_t d0) { SetBe16(b, d0 + 3, 0); }, 1,
         kMsgErrItemMissing},
    };
    // Each row patches a fresh copy, so damage never adds up. The last three change a length
    // inside the first entry: 3 and 4000 spoil the way to item 2, which lies behind it, while 0
    // already spoils item 1.
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = good;
        c.patch(&bytes, trailer, block0, block1, block0_data);
        WriteBytes(Output(), bytes);
        g_errors.clear();
        const std::int64_t opened = Open();
        if (c.item == 0) {
            EXPECT_EQ(opened, -1) << c.what;
            // A refused file must leave no half-open table behind.
            EXPECT_FALSE(MsgTableLoaded()) << c.what;
        } else {
            ASSERT_NE(opened, -1) << c.what;
            // Damage inside a block is not noticed by the open. It shows at the lookup, which
            // answers a fixed text instead of reading past the data.
            EXPECT_EQ(MsgTableLookup(0, c.item, nullptr), kMsgTextMissing) << c.what;
        }
        ASSERT_EQ(g_errors.size(), 1u) << c.what;
        EXPECT_EQ(g_errors[0].code, c.error) << c.what;
        MsgTableClose(0);
    }
    g_errors.clear();
    // A file that does not exist uses the same channel: -1 from the open and one report through
    // the callback.
    EXPECT_EQ(MsgTableOpen((dir_ / "absent.msg").c_str(), Record), -1);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, kMsgErrOpen);
    // Searches for the name because the folder part is different on each run.
    EXPECT_NE(g_last_path.find("absent.msg"), std::string::npos);
}

TEST_F(MsgFileTest, MsgcRefusesMalformedSources) {
    struct Case {
        const char* source;
        const char* where;  // "src.txt:<line>"
    } cases[] = {
        {"[group 0]\n1 = ok\nno equals sign\n", "src.txt:3:"},
        {"1 = outside\n", "src.txt:1:"},
        {"[group 0]\n1 = a\n1 = b\n", "src.txt:3:"},
        {"[group 0]\n0 = zero\n", "src.txt:2:"},
        {"[group 0]\n1 = bad \\q escape\n", "src.txt:2:"},
        {"[group 0]\n1 = \xE2\x82\xAC not Latin-1\n", "src.txt:2:"},
        {"[group 0]\n1 = \xC3 broken UTF-8\n", "src.txt:2:"},
        {"[group 0]\n1 = u8[ 1 256 ]\n", "src.txt:2:"},
        {"[group 0]\n\n1 = u16[ 1 2\n", "src.txt:3:"},
        {"[group 0]\n1 !loud = x\n", "src.txt:2:"},
        {"[header]\nper_block = 0\n", "src.txt:2:"},
        {"[header]\ncodepage = ABCDEFGHIJKLMNOPQRSTU\n", "src.txt:2:"},
        {"[chartable]\nflags = u16[ 1 2 3 ]\n", "src.txt:2:"},
        {"[group x]\n", "src.txt:1:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Compile(c.source), 1) << c.source;
        EXPECT_NE(stderr_.find(c.where), std::string::npos) << c.source << " gave: " << stderr_;
        // A refused source must leave no output file. Nothing else in this test creates one, so
        // its mere existence would be a failure.
        EXPECT_FALSE(fs::exists(Output())) << c.source;
    }
}

// The build's own message file: texts, the character table of the default code page and the name list.
TEST_F(MsgFileTest, MsgProgramFileServesItsTexts) {
    ASSERT_NE(MsgTableOpen(MsgTableDefaultPath(), Record), -1) << MsgTableDefaultPath();
    EXPECT_EQ(Text(221, 1), "Out of memory");
    EXPECT_EQ(Text(22, 4), "Cannot create the swap-file map.");
    // 'L' is 76 and '1' is 49, so L1 gives 76 * 128 + 49 = 9777. The number comes from the opened
    // file.
    EXPECT_EQ(CodePageNumber(), 'L' * 128 + '1');
    EXPECT_EQ(CharToUpper(0xE9), 0xC9);
    EXPECT_EQ(CharToLower(0xC9), 0xE9);
    EXPECT_EQ(CharToUpper(0xDF), 0xDF);  // sharp s has no capital in this code page
    // 0 means equal here, as with strcmp. All three letters differ in case between the two texts,
    // two of them outside ASCII.
    EXPECT_EQ(StrEqualNoCase("\xC9t\xE9", "\xE9T\xC9"), 0);
    EXPECT_NE(CharIsWildcard('*'), 0u);

    // The position in the name list, counted from 0, with upper and lower case treated alike.
    // Names not in the list give -1.
    EXPECT_EQ(MsgNameIndex("cp1252"), 29);
    EXPECT_EQ(MsgNameIndex("ASCII"), 0);
    EXPECT_EQ(MsgNameIndex("iso8859-1"), 1);
    EXPECT_EQ(MsgNameIndex("standard"), -1);
    EXPECT_EQ(MsgNameIndex("CP9999"), -1);
    // 34 is the last index; one past it and -1 both give the fixed text, and the check at the end
    // shows that neither is reported as an error.
    EXPECT_STREQ(MsgNameAt(34), "CP1257");
    EXPECT_EQ(MsgNameAt(35), kMsgTextBadItem);
    EXPECT_EQ(MsgNameAt(-1), kMsgTextBadItem);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(CodePageSelectTest, RebuildsFromRecords) {
    ASSERT_NE(MsgTableOpen(MsgTableDefaultPath(), Record), -1);
    // Opening the file has already set up its character table. The reset clears that, so the
    // capital found after CodePageSelect can only come from the selected record.
    CharClassResetDefault();
    EXPECT_EQ(CharToUpper(0xE9), 0xE9);
    EXPECT_EQ(CodePageSelect("ISO8859-1", "W1", kCodePageRecordGroup), 0);
    EXPECT_EQ(CharToUpper(0xE9), 0xC9);
    EXPECT_STREQ(CodePageSubName(), "W1");
    // 'W' * 128 + '1' is 87 * 128 + 49 = 11185, taken from the requested subname.
    EXPECT_EQ(CodePageNumber(), 'W' * 128 + '1');

    // The right name with a subname it does not have, a name that is not in the records, and
    // subnames that are too short and too long.
    struct Case {
        const char* name;
        const char* sub;
    } refused[] = {{"ISO8859-1", "X1"}, {"NO-SUCH-PAGE", "L1"}, {"ISO8859-1", "L"}, {"ISO8859-1", "TOOLONGSUB"}};
    for (const Case& c : refused) {
        EXPECT_EQ(CodePageSelect(c.name, c.sub, kCodePageRecordGroup), -1) << c.name << "/" << c.sub;
        // W1 is still selected from above, so a refused call must leave the earlier choice in
        // force.
        EXPECT_STREQ(CodePageSubName(), "W1");
    }
}

TEST_F(CodePageSelectTest, RefusesMalformedRecords) {
    // Three lists of 256 values. Only 'q' is special: it gets flag 2 and the other case 81, which
    // is 'Q'. The remaining characters have flag 0 and map to themselves.
    std::string flags = "u16[", other = "u8[", weight = "u8[";
    for (int c = 0; c < 256; ++c) {
        flags += c == 'q' ? " 2" : " 0";
        other += c == 'q' ? " 81" : " " + std::to_string(c);
        weight += " " + std::to_string(c);
    }
    flags += " ]";
    other += " ]";
    weight += " ]";
    // A complete record takes six items in a row: name, subname, kind, flags, other case and
    // weights.
    const std::string good = "[group 5]\n1 = GOOD\n2 = AAB1\n3 = u8[ 2 ]\n4 = " + flags + "\n5 = " + other +
                             "\n6 = " + weight + "\n";
    // SHORT has just 2 of the 256 flags, BADKIND has kind 9, and NOEND stops after its subname
    // because the group ends there.
    const std::string bad = "7 = SHORT\n8 = S1\n9 = u8[ 1 ]\n10 = u16[ 1 2 ]\n11 = " + other + "\n12 = " + weight +
                            "\n13 = BADKIND\n14 = K1\n15 = u8[ 9 ]\n16 = " + flags + "\n17 = " + other + "\n18 = " +
                            weight + "\n19 = NOEND\n20 = N1\n";
    // Three entries per block split a six-item record over two blocks, so reading one has to cross
    // a block boundary.
    CompileOk("[header]\nper_block = 3\n" + good + bad);
    ASSERT_NE(Open(), -1);
    // This file has no character table of its own: nothing has an other case until a record is selected.
    ASSERT_EQ(CharToUpper('q'), 'q');
    for (const char* name : {"SHORT", "BADKIND", "NOEND"}) {
        // Picks the subname that belongs to each record, so the refusal comes from the damage and
        // not from a name that was not found.
        EXPECT_EQ(CodePageSelect(name, name[0] == 'S' ? "S1" : name[0] == 'B' ? "K1" : "N1", 5), -1) << name;
        EXPECT_EQ(CharToUpper('q'), 'q') << name;  // a refused record changes nothing
        EXPECT_EQ(CodePageKind(), 1) << name;
    }
    // Selected last, so the earlier checks ran with the default tables still in place. It also
    // shows that a good record works after three refusals.
    EXPECT_EQ(CodePageSelect("GOOD", "B1", 5), 0);
    EXPECT_EQ(CodePageKind(), 2);
    EXPECT_EQ(CharToUpper('q'), 81);
    // 'a' has flag 0 in this record, so it has no capital even though 'q' does.
    EXPECT_EQ(CharToUpper('a'), 'a');
}

}  // namespace
}  // namespace drafter
