/*
 * Checks that a code page loads from numbered table items and then maps and converts text, and
 * covers escape counting and the sparse tables, which need no loaded page. FillDoubleByte writes a
 * complete page into a FakeSource, FakeOwner hands that source to the module, and the tests read
 * the outcome through the CodePage calls. One test takes its page from the message file instead.
 * The loaded tables sit behind free functions without a handle, so they outlast a test unless shut
 * down. The source is a member of its owner, so the module must let go of it before the owner is
 * destroyed.
 */
#include "foundation/code_page_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/message_file.h"

namespace drafter {
namespace code_page_tables_test {

// An in-memory table source: items of group 480 as texts, 16-bit arrays or end items.
class FakeSource final : public CodePageTableSource {
public:
    // Texts are looked up before arrays, so a text under the same number hides the words. The
    // returned pointers lead into the maps and hold only until that entry is changed or erased.
    // The length counts characters for a text and 16-bit entries for an array.
    int ItemRead(int group, int item, CodePageItem* out) override {
        if (group != kCodePageTablesGroup) return -1;
        if (auto t = texts.find(item); t != texts.end()) {
            *out = CodePageItem{t->second.c_str(), nullptr, static_cast<int>(t->second.size())};
            return 0;
        }
        if (auto w = words.find(item); w != words.end()) {
            *out = CodePageItem{nullptr, w->second.data(), static_cast<int>(w->second.size())};
            return 0;
        }
        return -1;
    }
    // The end marker is a one-character text. It closes a run of pages, which carries no count of
    // its own.
    void End(int item) { texts[item] = std::string(1, static_cast<char>(kCodePageEndItem)); }

    std::map<int, std::string> texts;
    std::map<int, std::vector<std::uint16_t>> words;
};

class FakeOwner final : public CodePageTableOwner {
public:
    // The name is assigned to a string and so must not be null; a test that opens with a null name
    // relies on the module putting in its default first.
    CodePageTableSource* SourceOpen(const char* name) override {
        opened = name;
        return fail ? nullptr : &source;
    }
    int SourceClose(CodePageTableSource*) override {
        ++closed;
        return closeResult;
    }
    FakeSource source;
    std::string opened;
    bool fail = false;
    int closed = 0;
    int closeResult = 0;
};

// Entry 0 is the member count and the next sixteen words are a bit map of the 256 byte values. For
// 0x81, 0x81 >> 4 is 8, so the word is 1 + 8 = 9, and 0x81 & 15 is 1, which sets 0x0002. A member
// listed twice would be counted twice.
std::vector<std::uint16_t> ByteSet(std::initializer_list<unsigned> members) {
    std::vector<std::uint16_t> set(kCodePageByteSetEntries, 0);
    for (unsigned b : members) set[1 + (b >> 4)] |= static_cast<std::uint16_t>(1u << (b & 15));
    set[0] = static_cast<std::uint16_t>(members.size());
    return set;
}

// Entry 0 is the page number, the high byte of the code, and the low byte selects entry 1 + slot.
// U+2019 therefore lives on page 0x20 at entry 1 + 0x19 = 26. Slots not listed stay 0.
std::vector<std::uint16_t> Page(unsigned number, std::initializer_list<std::pair<unsigned, unsigned>> slots) {
    std::vector<std::uint16_t> page(kCodePagePageItemEntries, 0);
    page[0] = static_cast<std::uint16_t>(number);
    for (auto [slot, value] : slots) page[1 + slot] = static_cast<std::uint16_t>(value);
    return page;
}

// A small double-byte code page: lead byte 0x81 with the pair 0x81 0x40 -> U+3000; 'A' -> U+0041; the
// code U+2019 is written as the byte 0x27 and reads back as U+0027; U+00E9 has a page entry whose
// read-back is "no mapping".
void FillDoubleByte(FakeSource& s) {
    s.texts[1] = "TESTDB";
    s.texts[2] = "D";
    // The running counter makes the order of these statements the item layout.
    // DamagedTablesFailAndFree names some items by literal number, so a table inserted or moved
    // here shifts its targets.
    int item = kCodePageTablesFirstItem;
    s.words[item++] = ByteSet({0x81});
    for (int i = 1; i < kCodePageByteSetCount; ++i) s.words[item++] = ByteSet({});
    // Bytes without a mapping need the explicit marker here, since the fill value covers every
    // entry that is not set below.
    std::vector<std::uint16_t> toWide(kCodePageByteTableEntries, kCodeUnmapped);
    toWide[1 + 'A'] = 'A';
    toWide[1 + '\''] = '\'';
    s.words[item++] = toWide;
    s.words[item++] = std::vector<std::uint16_t>(kCodePageByteTableEntries, 0);
    s.words[item++] = Page(0x00, {{'A', 'A'}, {'\'', '\''}, {0xE9, 0x41}});
    s.words[item++] = Page(0x20, {{0x19, '\''}});
    s.words[item++] = Page(0x30, {{0x00, 0x8140}});
    s.End(item++);
    // These pages follow the same codes as the run before and say what each one reads back as.
    // 0xE9 has a byte in the first run but no mapping here, which is why CodePageMapChar must
    // leave it alone.
    s.words[item++] = Page(0x00, {{'A', 'A'}, {'\'', '\''}, {0xE9, kCodeUnmapped}});
    s.words[item++] = Page(0x20, {{0x19, '\''}});
    s.words[item++] = Page(0x30, {{0x00, 0x3000}});
    s.End(item++);
    // Here the page number is the lead byte and the slot is the trail byte, the reverse of the
    // entry that turns U+3000 into 0x8140.
    s.words[item++] = Page(0x81, {{0x40, 0x3000}});
    s.End(item++);
    s.words[item++] = std::vector<std::uint16_t>(kCodePageByteTableEntries, 0);
    s.words[item++] = std::vector<std::uint16_t>(kCodePageByteTableEntries, 0);
}

// The list is passed without a length, so the null entry ends it. The tests ask for names in other
// letter case and still expect a match.
const char* const kNames[] = {"ANSI_1252", "TESTDB", "ISO8859-1", nullptr};

class CodePageTablesTest : public testing::Test {
protected:
    void TearDown() override { CodePageShutdown(); }
};

TEST_F(CodePageTablesTest, MessageFilePageLoadsAndMaps) {
    ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
    // With a null owner the tables come from the message file opened just before, so the two calls
    // cannot change places.
    ASSERT_EQ(CodePageInit(nullptr, "iso8859-1", nullptr, kNames), 0);
    EXPECT_EQ(CodePageTablesLastResult(), 2);
    EXPECT_TRUE(CodePageTablesLoaded());
    EXPECT_STREQ(CodePageTablesName(), "ISO88591");
    EXPECT_EQ(CodePageTablesKind(), kCodePageKindSingle);
    EXPECT_TRUE(CodePageByteInSet(kByteSetUpper, 'A'));
    EXPECT_FALSE(CodePageByteInSet(kByteSetUpper, 'a'));
    EXPECT_FALSE(CodePageByteInSet(kByteSetLead, 0x81));
    EXPECT_EQ(CodePageByteTableValue(kByteTableUpper, 0xE9), 0xC9u);
    const std::uint32_t* header = CodePageConversionHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header[3], 0u);

    EXPECT_EQ(CodePageMapChar('A'), 'A');
    EXPECT_EQ(CodePageMapChar(0x2019), '\'');     // best fit
    EXPECT_EQ(CodePageMapChar(0x4E00), 0x4E00u);  // no entry: kept

    char bytes[32];
    const std::uint16_t wide[] = {'A', 0xE9, 0x2019, 0x4E00};
    // Three characters take one byte each and U+4E00, which the page lacks, becomes the
    // seven-character escape: 3 + 7 = 10. The terminator is not counted.
    ASSERT_EQ(CodePageConvertFromWide(wide, 4, CodePageObjectAt(kCodePageFromWide), bytes, sizeof bytes), 10);
    EXPECT_STREQ(bytes, "A\xE9'\\U+4E00");
    std::uint16_t back[16];
    // The escape folds back into one character, giving 4. U+2019 does not survive the round trip,
    // because its best-fit byte reads back as a plain apostrophe.
    ASSERT_EQ(CodePageConvertToWide(bytes, 10, CodePageObjectAt(kCodePageToWide), back, 16), 4);
    EXPECT_EQ(back[1], 0xE9);
    EXPECT_EQ(back[2], '\'');
    EXPECT_EQ(back[3], 0x4E00);
    EXPECT_EQ(back[4], 0);
    MsgTableClose(0);
}

TEST_F(CodePageTablesTest, ParseRefusals) {
    FakeSource source;
    FillDoubleByte(source);
    EXPECT_EQ(CodePageTablesParse(nullptr, kNames, &source), -2);
    EXPECT_EQ(CodePageTablesParse("x", kNames, nullptr), -2);
    const char* const others[] = {"ANSI_1252", nullptr};
    EXPECT_EQ(CodePageTablesParse("testdb", others, &source), -1);  // reported as code 7
    EXPECT_EQ(CodePageTablesParse("testdb", kNames, &source), 1);
}

TEST_F(CodePageTablesTest, DamagedTablesFailAndFree) {
    struct Case {
        const char* what;
        void (*damage)(FakeSource&);
    };
    // Each entry breaks one rule of a page that is otherwise complete. Copying item 14 over item
    // 15 repeats a page number within a run, and the kind "S" leaves the pair pages in place
    // although a single-byte page may not have them.
    const Case cases[] = {
        {"unknown kind", [](FakeSource& s) { s.texts[2] = "Q"; }},
        {"short byte set", [](FakeSource& s) { s.words[4].pop_back(); }},
        {"missing end item", [](FakeSource& s) { s.texts.erase(17); }},
        {"page given twice", [](FakeSource& s) { s.words[15] = s.words[14]; }},
        {"pair pages in a single-byte page", [](FakeSource& s) { s.texts[2] = "S"; }},
        {"last table missing", [](FakeSource& s) { s.words.erase(s.words.rbegin()->first); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeOwner owner;
        FillDoubleByte(owner.source);
        c.damage(owner.source);
        // Opening succeeds even with damaged tables; the fault shows up only when they are loaded.
        ASSERT_EQ(CodePageTablesOpen(&owner, "tables"), 0);
        EXPECT_EQ(CodePageTablesLoad("testdb", kNames), -1);
        EXPECT_FALSE(CodePageTablesLoaded());
        EXPECT_EQ(CodePageConversionHeader(), nullptr);  // -1 frees the tables
        EXPECT_EQ(CodePageMapChar(0x2019), 0x2019u);
        // The owner is local to this iteration, so waiting for TearDown would leave the module
        // with a source that is already gone.
        CodePageShutdown();
    }
}

TEST_F(CodePageTablesTest, DoubleBytePageConvertsPairsAndMaps) {
    FakeOwner owner;
    FillDoubleByte(owner.source);
    ASSERT_EQ(CodePageInit(&owner, "TestDB", "tables", kNames), 0);
    EXPECT_EQ(owner.opened, "tables");
    EXPECT_EQ(CodePageTablesKind(), kCodePageKindDouble);
    // Without a page-table entry, or with "no mapping" in the second table, the character stays.
    EXPECT_EQ(CodePageMapChar(0x2019), '\'');
    EXPECT_EQ(CodePageMapChar(0xE9), 0xE9u);
    EXPECT_EQ(CodePageMapChar(0x5000), 0x5000u);
    std::uint16_t text[] = {0x2019, 'A', 0xE9, 0};
    // Source and destination are the same buffer, so this also covers mapping in place; the final
    // 0 ends the text.
    CodePageMapText(text, text);
    EXPECT_EQ(text[0], '\'');
    EXPECT_EQ(text[2], 0xE9);

    std::uint16_t wide[8];
    ASSERT_EQ(CodePageConvertToWide("A\x81\x40", 3, CodePageObjectAt(kCodePageToWide), wide, 8), 2);
    EXPECT_EQ(wide[1], 0x3000);
    char bytes[8];
    const std::uint16_t ideo[] = {0x3000, 'A'};
    // U+3000 gives two bytes and 'A' one. The terminator needs a fourth, so the same call with
    // room for 3 is refused below.
    ASSERT_EQ(CodePageConvertFromWide(ideo, 2, CodePageObjectAt(kCodePageFromWide), bytes, 8), 3);
    EXPECT_EQ(std::string(bytes),
              "\x81\x40"
              "A");
    // Too small an output is refused; an object of another class is refused.
    EXPECT_EQ(CodePageConvertFromWide(ideo, 2, CodePageObjectAt(kCodePageFromWide), bytes, 3), -1);
    EXPECT_EQ(CodePageConvertFromWide(ideo, 2, CodePageObjectAt(kCodePageToWide), bytes, 8), -1);
    ASSERT_EQ(CodePageConvertBytes("'A", 2, CodePageObjectAt(kCodePageBytes), bytes, 8), 2);
    EXPECT_STREQ(bytes, "'A");
    EXPECT_EQ(CodePageObjectAt(kCodePageBytes)->source, &owner.source);
    CodePageShutdown();  // before the owner goes
    EXPECT_EQ(owner.closed, 1);
}

TEST_F(CodePageTablesTest, OpenFailureAndCloseCounts) {
    FakeOwner owner;
    owner.fail = true;
    EXPECT_EQ(CodePageTablesOpen(&owner, nullptr), -1);
    EXPECT_EQ(owner.opened, kCodePageDefaultTableSource);
    owner.fail = false;
    ASSERT_EQ(CodePageTablesOpen(&owner, nullptr), 0);
    // The result is the number of sources closed. It is 1 and not 2 because the failed open above
    // left nothing to close.
    EXPECT_EQ(CodePageCloseAll(), 1);
    EXPECT_EQ(CodePageCloseAll(), 0);
    ASSERT_EQ(CodePageTablesOpen(&owner, nullptr), 0);
    // A failing close turns the result into -1 instead of a count.
    owner.closeResult = -1;
    EXPECT_EQ(CodePageCloseAll(), -1);
}

TEST(CodePageEscapedLength, CountsEscapesAndPairs) {
    const std::uint16_t lead[17] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0x0002};  // byte 0x81
    struct Case {
        const char* text;
        std::size_t expected;
    };
    const Case cases[] = {
        {"abc", 3},       {"\\U+0041", 1},
        {"\\u+0041x", 2}, {"\\U+E800x", 1},  // the join code adds nothing when text follows
        {"\\U+E800", 1},                     // ... but counts at the end
        {"\\M+10041", 1}, {"\\M+18140", 2},  // a code of 128 or more
        {"\\M+9", 4},                        // no escape: slot 9, too short
        {"\\U+00G1", 7},                     // not hexadecimal
        {"\x81\x40z", 3},                    // a lead byte with its trail counts 2
        {"z\x81", 2},                        // a lead byte at the end counts 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CodePageEscapedLength(c.text, lead, std::strlen(c.text)), c.expected);
    }
    EXPECT_EQ(CodePageEscapedLength("\x81\x40", nullptr, 2), 2u);  // no table: plain bytes
    // Only five of the seven escape characters are within the length, so they count as five plain
    // bytes.
    EXPECT_EQ(CodePageEscapedLength("\\U+0041", nullptr, 5), 5u);  // the length cuts the escape
}

TEST(CodePageSparseTables, TextAndMaskSlots) {
    SparseTextTable text = {};
    const std::uint16_t four[] = {'a', 'b', 'c', 'd', 0};
    ASSERT_EQ(SparseTextTableSet(&text, 0x1234, four), 0);
    // The high byte selects the page and the low byte the slot: 0x1234 is slot 0x34 of page 0x12.
    // Of the two misses below, 0x1235 is an empty slot on that page and 0x4434 falls on a page
    // that was never created.
    const std::uint16_t* slot = SparseTextTableGet(&text, 0x1234);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot[2], 'c');
    EXPECT_EQ(slot[3], 0);  // three characters kept
    EXPECT_EQ(SparseTextTableGet(&text, 0x1235), nullptr);
    EXPECT_EQ(SparseTextTableGet(&text, 0x4434), nullptr);
    SparseTextTableFree(&text);
    EXPECT_EQ(text.pages[0x12], nullptr);

    SparseMaskTable mask = {};
    const std::uint16_t plain[] = {'e', 0x301, 0};
    const std::uint16_t both[] = {'e', 0x302, 0x301, 0};
    ASSERT_EQ(SparseMaskTableSet(&mask, plain, 0, 0xE9), 0);
    // The first code selects the slot and each different following code gets a position in it.
    // 0x301 is already known from the call above, so only 0x302 is added, and the two positions
    // together form mask 0x3.
    ASSERT_EQ(SparseMaskTableSet(&mask, both, 1, 0x1EC7), 0);
    const SparseMaskSlot* s = SparseMaskTableGet(&mask, 'e');
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->count, 2);
    EXPECT_EQ(s->entries[0].value, 0xE9);  // the first value stays
    EXPECT_EQ(s->entries[1].value, 0);     // exclusive: no value of its own
    ASSERT_EQ(s->maskCount, 1);
    EXPECT_EQ(s->maskEntries[0].mask, 0x3);
    EXPECT_EQ(s->maskEntries[0].value, 0x1EC7);
    // A slot takes at most 16 following codes: the mask must hold their positions.
    std::uint16_t many[19] = {'z'};
    // Seventeen following codes, one more than the mask can hold; the last array element stays 0
    // and ends the text.
    for (int i = 1; i <= 17; ++i) many[i] = static_cast<std::uint16_t>(0x300 + i);
    EXPECT_EQ(SparseMaskTableSet(&mask, many, 1, 1), -1);
    const std::uint16_t none[] = {'q', 0};
    // A first code with nothing after it has no combination to store and is refused.
    EXPECT_EQ(SparseMaskTableSet(&mask, none, 0, 1), -1);
    SparseMaskTableFree(&mask);
}

TEST(CodePageWideSizeTest, LengthAndBytes) {
    const std::uint16_t text[] = {'a', 0x3000, 'b', 0};
    std::size_t size = 0;
    // The return value counts characters without the terminator, and the size is the same count in
    // bytes: 3 * 2 = 6.
    EXPECT_EQ(CodePageWideSize(text, &size), 3u);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(CodePageWideSize(nullptr, &size), 0u);
}

}  // namespace code_page_tables_test
}  // namespace drafter
