/*
 * Checks how code-page records are loaded, how character escapes are parsed, how marks are
 * composed and how text is converted between pages. Most tests build a group of items in memory,
 * point g_group at it and let the loader pull numbered items through ReadFake, so that damage and
 * read counts are under the test's control. The last fixture reads the real message file instead.
 * A conversion takes page indices, which a hook turns into names, and the names are then looked up
 * as records. Records and hooks outlive a single call, so the fixtures unload the records and
 * reset the hooks around each test.
 */
#include "foundation/code_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/char_class.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"

namespace drafter {
namespace {

// ---- A code-page group built in memory
// ---------------------------------------------------------------------

// One item of the group: 8-bit text or 16-bit units.
struct FakeItem {
    // Selects which payload counts: units when true, text when false. The builders leave the other
    // one empty.
    bool wide;
    std::string text;
    std::vector<std::uint16_t> units;
};

// Builder for a group: each call appends items and returns the object, so the order of the chained
// calls is the item order the loader sees. Nothing is validated here, which lets the tests write
// damaged groups with the same calls.
class FakeGroup {
public:
    FakeGroup& Text(const std::string& text) {
        items_.push_back({false, text, {}});
        return *this;
    }
    FakeGroup& Units(std::vector<std::uint16_t> units) {
        items_.push_back({true, {}, std::move(units)});
        return *this;
    }
    // The number is written as given and not compared with the records that follow, so a test can
    // promise more records than it adds.
    FakeGroup& Count(int records) { return Units({static_cast<std::uint16_t>(records)}); }
    // A lead-byte bitmap of the bytes from..to of each range.
    FakeGroup& Bitmap(std::vector<std::pair<int, int>> ranges) {
        // The bitmap is 16 words of 16 bits, one bit for each of the 256 byte values.
        std::vector<std::uint16_t> words(16, 0);
        for (auto [from, to] : ranges)
            for (int b = from; b <= to; ++b)
                words[b >> 4] |= static_cast<std::uint16_t>(1u << (15 - (b & 15)));
        return Units(words);
    }
    // A mapping item of page h: ASCII identity on page 0, then the extra byte -> code entries in order.
    FakeGroup& Page(int h, std::vector<std::pair<int, int>> extra, bool ascii = true) {
        // One unit for the page number and 256 for the codes, so the code of byte i sits at
        // units[1 + i]. Bytes that get no entry stay kCodeUnmapped, which lets a later item for
        // the same page fill them.
        std::vector<std::uint16_t> units(257, kCodeUnmapped);
        units[0] = static_cast<std::uint16_t>(h);
        if (ascii && h == 0)
            for (int i = 0; i < 128; ++i) units[1 + i] = static_cast<std::uint16_t>(i);
        // These entries are written after the ASCII ones and replace them where they overlap. The
        // rule that the first mapping wins is the loader's and shows only between separate items.
        for (auto [i, code] : extra) units[1 + i] = static_cast<std::uint16_t>(code);
        return Units(units);
    }
    // A record ends with an item of exactly one unit, 0xFF. The damaged groups vary the value and
    // the length of this item.
    FakeGroup& End() { return Units({0xFF}); }

    // A whole kind-4 record.
    FakeGroup& Numbered(const std::string& name, int slot, std::vector<std::pair<int, int>> leads) {
        // A numbered record has a slot item between kind and bitmap, so it takes six items where a
        // kind-3 record takes five. The single 0 stands where a table record has its mapping
        // items, so the record brings lead bytes but no mappings.
        return Text(name).Units({4}).Units({static_cast<std::uint16_t>(slot)}).Bitmap(leads).Units({0}).End();
    }

    // Item numbers start at 1, and a number outside the group gives -1 with out untouched. The
    // pointers handed out lead into items_, so they hold only while the group lives and is not
    // changed. Exactly one of text and wide is non-null, and length counts bytes or units to
    // match, without the NUL of a text.
    int Read(int item, CodePageItem* out) const {
        if (item < 1 || item > static_cast<int>(items_.size())) return -1;
        const FakeItem& it = items_[item - 1];
        out->text = it.wide ? nullptr : it.text.c_str();
        out->wide = it.wide ? it.units.data() : nullptr;
        out->length = static_cast<int>(it.wide ? it.units.size() : it.text.size());
        return 0;
    }

private:
    std::vector<FakeItem> items_;
};

// Borrowed, not owned: the group must outlive the loads that read from it. Null makes ReadFake
// fail for every item, as if there were no group at all.
const FakeGroup* g_group = nullptr;
int g_reads = 0;
// The reader hook is a plain function, so it reaches the current group through g_group. Failed
// reads are counted too, which makes an unchanged g_reads proof that the loader did not ask at
// all.
int ReadFake(int item, CodePageItem* out) {
    ++g_reads;
    return g_group ? g_group->Read(item, out) : -1;
}

// The standard group of the tests:
//   LATIN TEST  kind 1, page 0: ASCII, 0x80 and 0xA4 both -> U+20AC, 0xE9 -> U+00E9; a second page-0 item
//               maps 'A' to U+1234 (the first mapping must win) and 0xF0 to U+00F0.
//   ISO8859-1   kind 3 (bytes are the codes).
//   DBTEST      kind 1, lead byte 0x81; page 0: ASCII; page 0x81: 0x8140 -> U+3000.
//   CP932       kind 4, slot 1, leads 0x81-0x9F and 0xE0-0xFC.
//   CP950       kind 4, slot 2, leads 0x81-0xFE.
FakeGroup StandardGroup() {
    FakeGroup g;
    // The title is item 1 and the count item 2, so the first record starts at item 3.
    g.Text("Code pages").Count(5);
    // Written in mixed case with a blank, while the tests also ask for LATIN TEST and LATINTEST.
    // The lookup has to bring both sides to one canonical form.
    g.Text("Latin Test").Units({1}).Bitmap({});
    // Two page-0 items in one record. The second is built without ASCII, so its only entries are
    // 0x41, which clashes with the first item, and 0xF0, which the first item left unmapped.
    g.Page(0, {{0x80, 0x20AC}, {0xA4, 0x20AC}, {0xE9, 0x00E9}})
        .Page(0, {{0x41, 0x1234}, {0xF0, 0x00F0}}, false)
        .End();
    g.Text("ISO8859-1").Units({3}).Bitmap({}).Units({0}).End();
    // Kind 2, with lead byte 0x81. The trail bytes of a pair have a page of their own, numbered by
    // the lead byte, so 0x8140 is entry 0x40 of page 0x81.
    g.Text("DBTEST").Units({2}).Bitmap({{0x81, 0x81}}).Page(0, {}).Page(0x81, {{0x40, 0x3000}}, false).End();
    g.Numbered("CP932", 1, {{0x81, 0x9F}, {0xE0, 0xFC}});
    g.Numbered("CP950", 2, {{0x81, 0xFE}});
    return g;
}

// Code-page indices used by the conversion tests.
const char* NameOf(int index) {
    // The spellings differ on purpose from those in the group, such as iso-8859-1 for ISO8859-1,
    // so conversions also go through the canonical name. Index 5 names a page the group lacks, and
    // index 0 has no name here.
    switch (index) {
        case 1:
            return "LATIN TEST";
        case 2:
            return "iso-8859-1";
        case 3:
            return "cp932";
        case 4:
            return "DBTEST";
        case 5:
            return "NO SUCH PAGE";
        default:
            return nullptr;
    }
}

// Gives each test the standard group, freshly built, with nothing loaded and a read count of zero.
class CodePageTest : public testing::Test {
protected:
    void SetUp() override {
        group_ = StandardGroup();
        Use(&group_);
        CodePageSetItemReader(ReadFake);
        CodePageSetNameOf(NameOf);
    }
    void TearDown() override {
        // The records go first, while the reader and the group they came from are still in place.
        // The mark tables filled by the composition tests are cleared as well, so no test sees
        // another's entries.
        CodePageUnloadAll();
        ComposeTablesClear();
        CodePageSetItemReader(nullptr);
        CodePageSetNameOf(nullptr);
        CharClassResetDefault();
        g_group = nullptr;
    }
    // Switches the source of the items. Records loaded from the previous group must be dropped, or
    // a load by the same name would be answered without touching the new group.
    void Use(const FakeGroup* group) {
        g_group = group;
        CodePageUnloadAll();
        g_reads = 0;
    }
    FakeGroup group_;
};

// ---- Loading and the tables
// ------------------------------------------------------------------------------------

TEST_F(CodePageTest, LoadsTablesWithTheFirstMappingWinningBothWays) {
    // The stored name is the canonical one: upper case, with the blank removed.
    CodePageRecord* r = CodePageLoad("Latin Test");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "LATINTEST");
    EXPECT_EQ(r->kind, 1);
    // A record that is not a numbered page has no slot, marked by -1.
    EXPECT_EQ(r->slot, -1);
    EXPECT_EQ(CharToUnicode(0xE9, r), 0x00E9u);
    EXPECT_EQ(CharToUnicode(0x80, r), 0x20ACu);
    EXPECT_EQ(CharToUnicode(0xA4, r), 0x20ACu);
    EXPECT_EQ(CharToUnicode('A', r), unsigned{'A'}) << "a later mapping item must not replace the first";
    EXPECT_EQ(CharToUnicode(0xF0, r), 0x00F0u) << "a later item still fills what is unmapped";
    EXPECT_EQ(CharToUnicode(0x81, r), kCodeUnmapped);
    EXPECT_EQ(UnicodeToChar(0x20AC, r->reverse), 0x80u) << "the reverse table keeps the first pair";
    // Forward and reverse are filled independently. The pair 'A' and 0x1234 loses in the forward
    // table, where 'A' is taken, but 0x1234 was still free in the reverse table, so it leads back
    // to 'A'.
    EXPECT_EQ(UnicodeToChar(0x1234, r->reverse), unsigned{'A'});
    EXPECT_EQ(UnicodeToChar(0x4E00, r->reverse), kCodeUnmapped) << "no page for 0x4E";
    EXPECT_EQ(UnicodeToChar(0x00FF, r->reverse), kCodeUnmapped) << "page exists, element unmapped";
}

TEST_F(CodePageTest, LoadFindsRecordsByCanonicalNameOnceAndSkipsOthers) {
    // DBTEST is the third record, so the loader must step over the records before it by finding
    // their end items.
    CodePageRecord* db = CodePageLoad("dbtest");  // behind a table record with two mapping items
    ASSERT_NE(db, nullptr);
    const int reads = g_reads;
    EXPECT_EQ(CodePageLoad("DB-TEST"), db);
    EXPECT_EQ(CodePageLoad(" db_test "), db);
    EXPECT_EQ(g_reads, reads) << "a loaded record is answered without reading the group";
    EXPECT_EQ(CodePageLoad(""), nullptr);
    EXPECT_EQ(CodePageLoad(nullptr), nullptr);

    // Room for five characters and the NUL: the canonical form ISO88591 is cut to ISO88 and still
    // terminated.
    char out[6];
    EXPECT_STREQ(CodePageCanonicalName("iso 8859-1", out, sizeof out), "ISO88");
}

TEST_F(CodePageTest, ReadCopiesTheTitleAndFillsTheRecord) {
    // A record made by the caller and filled by CodePageRead is released with CodePageRecordFree,
    // unlike those from CodePageLoad, which the fixture unloads.
    CodePageRecord* r = CodePageRecordCreate();
    ASSERT_NE(r, nullptr);
    // Too small for the title Code pages, so the copy must stop after four characters and the NUL.
    char title[5];
    ASSERT_EQ(CodePageRead(r, "cp950", title, sizeof title), 0);
    EXPECT_STREQ(title, "Code");
    EXPECT_STREQ(r->name, "CP950");
    EXPECT_EQ(r->kind, kCodePageKindNumbered);
    EXPECT_EQ(r->slot, 2);
    // The four checks sit on both edges of the range 0x81 to 0xFE, where an error in the bit order
    // or in a limit would show first.
    EXPECT_TRUE(CodePageIsLeadByte(r, 0x81));
    EXPECT_TRUE(CodePageIsLeadByte(r, 0xFE));
    EXPECT_FALSE(CodePageIsLeadByte(r, 0x80));
    EXPECT_FALSE(CodePageIsLeadByte(r, 0xFF));
    CodePageRecordFree(r);
}

TEST_F(CodePageTest, IdentityKindGivesTheByteValues) {
    CodePageRecord* iso = CodePageLoad("ISO8859-1");
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(CharToUnicode(0xE9, iso), 0x00E9u);
    EXPECT_EQ(TextCharToUnicode("\xE9", iso), 0x00E9u);
    EXPECT_EQ(CharToUnicode(0x1E9, iso), 0x00E9u) << "only the low 8 bits are the byte";
}

// Reads one character from the start of a text. A lead byte takes the next byte with it unless
// that byte is the NUL, and whatever follows the first character is ignored.
TEST_F(CodePageTest, TextCharToUnicodeTakesLeadAndTrailTogether) {
    CodePageRecord* db = CodePageLoad("DBTEST");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(TextCharToUnicode("\x81\x40", db), 0x3000u);
    EXPECT_EQ(TextCharToUnicode("\x81\x41", db), kCodeUnmapped);
    EXPECT_EQ(TextCharToUnicode("A\x81", db), unsigned{'A'});
    EXPECT_EQ(TextCharToUnicode("\x81", db), kCodeUnmapped) << "a lead byte at the end stands alone";
    CodePageRecord* cp932 = CodePageLoad("CP932");
    ASSERT_NE(cp932, nullptr);
    EXPECT_EQ(TextCharToUnicode("\x82\xA0", cp932), kCodeUnmapped) << "kind 4 has no pages";
}

TEST_F(CodePageTest, NumberedPagesFillTheirSlotsOnDemand) {
    // Slots run from 1 to 5. Looking at a slot does not load its page, so record is still null
    // until CodePageSlotRecord asks for it.
    ASSERT_NE(CodePageSlotAt(1), nullptr);
    EXPECT_EQ(CodePageSlotAt(0), nullptr);
    EXPECT_EQ(CodePageSlotAt(6), nullptr);
    EXPECT_EQ(CodePageSlotAt(1)->record, nullptr);
    CodePageRecord* r = CodePageSlotRecord(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(CodePageSlotAt(1)->record, r);
    // The slot and the lookup by name share one record, so there is a single copy to unload.
    EXPECT_EQ(CodePageLoad("cp932"), r);
    EXPECT_EQ(CodePageSlotRecord(3), nullptr) << "slot 3's page is not in the group";
}

TEST_F(CodePageTest, MapPairStartsPagesUnmappedAndKeepsTheFirstMapping) {
    CodePageRecord* r = CodePageRecordCreate();
    ASSERT_NE(r, nullptr);
    // The high byte of the pair selects the forward page and the low byte the entry. The first
    // pair on a page creates it with the other entries unmapped.
    ASSERT_EQ(CodePageMapPair(r, 0x8140, 0x3000), 0);
    ASSERT_EQ(CodePageMapPair(r, 0x8141, 0x3000), 0);  // second pair to the same code
    ASSERT_EQ(CodePageMapPair(r, 0x8140, 0x3001), 0);  // second code for the same pair
    EXPECT_EQ(r->forward[0x81][0x40], 0x3000);
    EXPECT_EQ(r->forward[0x81][0x41], 0x3000);
    EXPECT_EQ(r->forward[0x81][0x42], kCodeUnmapped);
    EXPECT_EQ(UnicodeToChar(0x3000, r->reverse), 0x8140u);
    // The forward entry of 0x8140 keeps 0x3000, yet the new code 0x3001 had no reverse entry and
    // gets this pair. A mapping refused in one direction can still be stored in the other, and the
    // call returns 0.
    EXPECT_EQ(UnicodeToChar(0x3001, r->reverse), 0x8140u);
    // No pair with a high byte of 0 was mapped, so page 0 was not created. Code that reads forward
    // directly must expect null pages.
    EXPECT_EQ(r->forward[0], nullptr);
    EXPECT_EQ(CodePageMapPair(nullptr, 1, 1), -1);
    CodePageRecordFree(r);
}

// Damaged groups: each gives null, the report, and leaves nothing loaded.
TEST_F(CodePageTest, DamagedGroupsAreRefusedWithTheirReport) {
    struct Case {
        const char* what;
        FakeGroup group;
        const char* wanted;
        const char* report;
    };
    // Each case holds its own copy of a group. The vector is complete before the loop starts, so
    // the pointers given to Use stay valid during it.
    std::vector<Case> cases;
    cases.push_back({"name not present", StandardGroup(), "CP1252", "Code page CP1252 not found"});
    {
        FakeGroup g;
        // Items count from 1: title 1, count 2, name 3, kind 4, bitmap 5, mapping 6, end 7. The
        // item numbers in the reports of the cases below follow from the same layout.
        g.Text("t").Count(1).Text("A").Units({1}).Bitmap({}).Page(0, {}).Units({0xFE});
        cases.push_back({"end item not 0xFF", g, "A", "length 1 in .*, item 7"});
    }
    {
        FakeGroup g;
        // The first unit is the right 0xFF, so only the length gives the damage away.
        g.Text("t").Count(1).Text("A").Units({1}).Bitmap({}).Page(0, {}).Units({0xFF, 0xFF});
        cases.push_back({"end item too long", g, "A", "length 2 in .*, item 7"});
    }
    {
        FakeGroup g;
        // The wanted record is A, but B before it lacks its end item. The loader meets the name A
        // as item 7 where it needs 0xFF, so damage in a skipped record also stops the search.
        g.Text("t").Count(2).Text("B").Units({3}).Bitmap({}).Units({0}).Text("A");
        cases.push_back({"skipped record without end", g, "A", "not ended.*item 7"});
    }
    {
        FakeGroup g;
        // A bitmap must have 16 words, and three are refused before the mapping item is looked at,
        // hence item 5 in the report.
        g.Text("t").Count(1).Text("A").Units({1}).Units({0, 0, 0}).Page(0, {}).End();
        cases.push_back({"bitmap of 3 words", g, "A", "Damaged code-page record .* item 5"});
    }
    {
        FakeGroup g;
        // The page number is a byte value, so 0x100 is the first one out of range.
        g.Text("t").Count(1).Text("A").Units({1}).Bitmap({}).Page(0x100, {}).End();
        cases.push_back({"page number above 255", g, "A", "Damaged code-page record .* item 6"});
    }
    {
        FakeGroup g;
        // The count promises two records but the group stops after item 6. The search for B goes
        // on to item 7, and the failed read is reported as damage, not as a missing name.
        g.Text("t").Count(2).Text("A").Units({1}).Bitmap({}).End();
        cases.push_back({"group ends before the count", g, "B", "Damaged code-page record .* item 7"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases ask for A, and each must be judged on its own group, so the state of the
        // case before is dropped first.
        Use(&c.group);
        testing::internal::CaptureStderr();
        EXPECT_EQ(CodePageLoad(c.wanted), nullptr);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, testing::ContainsRegex(c.report));
    }
}

TEST_F(CodePageTest, AFailedNameIsNotReadAgain) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(CodePageLoad("CP1252"), nullptr);
    const int reads = g_reads;
    // Another spelling of the same canonical name, so the remembered failure answers it and the
    // read count stays as it was.
    EXPECT_EQ(CodePageLoad("cp-1252"), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_reads, reads);
    // An unreadable group (no message file yet) is not remembered.
    Use(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CodePageLoad("LATIN TEST"), nullptr);
    testing::internal::GetCapturedStderr();
    Use(&group_);
    // The same name failed a moment ago because nothing could be read. Remembering that would
    // block the page for good once the group becomes available.
    EXPECT_NE(CodePageLoad("LATIN TEST"), nullptr);
}

// ---- Escapes
// -----------------------------------------------------------------------------------------------

class EscapeTest : public CodePageTest {};

// The form is a backslash, U or u, a plus sign and exactly four hex digits in either case; text
// after the fourth digit is ignored. Fewer digits, or another character among them, refuse the
// whole escape.
TEST_F(EscapeTest, UnicodeEscapesParse) {
    struct Case {
        const char* text;
        int ok;
        unsigned code;
    } cases[] = {
        {"\\U+00E9", 1, 0xE9}, {"\\u+abcd tail", 1, 0xABCD},
        {"\\U+00e9", 1, 0xE9}, {"\\U+0E9", 0, 0},
        {"\\U+00G9", 0, 0},    {"\\U00E9", 0, 0},
        {"\\X+0041", 0, 0},    {"U+0041", 0, 0},
        {"\\U+", 0, 0},        {"\\U+ 0E9", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned code = 7;
        EXPECT_EQ(EscapeParseUnicode(c.text, &code), c.ok);
        if (c.ok) {
            EXPECT_EQ(code, c.code);
        }
    }
    EXPECT_EQ(EscapeParseUnicode(nullptr, nullptr), 0);
}

// After \M+ comes one slot digit and then four hex digits. A high byte of 0 means a single byte,
// which must not be a lead byte; otherwise the high byte must be a lead byte of that slot's page.
// The slot's record is loaded for this check, so a slot without a page refuses its escapes.
TEST_F(EscapeTest, CodePageEscapesMustBeValidInTheirSlot) {
    struct Case {
        const char* text;
        int ok;
        int slot;
        unsigned code;
    } cases[] = {
        {"\\M+18140", 1, 1, 0x8140},                             // 0x81 is a lead byte of slot 1
        {"\\m+1e0fc", 1, 1, 0xE0FC}, {"\\M+10041", 1, 1, 0x41},  // a single byte that is not a lead byte
        {"\\M+10081", 0, 0, 0},                                  // a single byte that is a lead byte
        {"\\M+14141", 0, 0, 0},                                  // high byte not a lead byte
        {"\\M+2FE40", 1, 2, 0xFE40}, {"\\M+1FE40", 0, 0, 0},     // 0xFE is a lead byte in slot 2 only
        {"\\M+60041", 0, 0, 0},                                  // no slot 6
        {"\\M+00041", 0, 0, 0},      {"\\M+30041", 0, 0, 0},     // slot 3's page cannot be loaded
        {"\\M+1814", 0, 0, 0},       {"\\M+x8140", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int slot = -1;
        unsigned code = 7;
        // Parsing may try to load a missing page and report it, so stderr is caught to keep the
        // test output quiet.
        testing::internal::CaptureStderr();
        EXPECT_EQ(EscapeParseCodePage(c.text, &slot, &code), c.ok);
        testing::internal::GetCapturedStderr();
        if (c.ok) {
            EXPECT_EQ(slot, c.slot);
            EXPECT_EQ(code, c.code);
        }
        // The same over 16-bit text.
        std::vector<std::uint16_t> wide;
        for (const char* p = c.text; *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
        wide.push_back(0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(EscapeParseCodePageWide(wide.data(), &slot, &code), c.ok);
        testing::internal::GetCapturedStderr();
    }
    // A wide unit above 255 is no digit, even when its low byte is one.
    const std::uint16_t wide[] = {'\\', 'M', '+', '1', 0x138, '1', '4', '0', 0};
    EXPECT_EQ(EscapeParseCodePageWide(wide, nullptr, nullptr), 0);
}

// The length counts bytes, and -1 means up to the NUL. The text ab\U+0041 has 2 + 7 = 9 bytes, so
// a length of 8 cuts off the last digit and no escape is found. Code-page escapes must also be
// valid in their slot.
TEST_F(EscapeTest, HasEscapesNeedsTheWholeEscapeWithinTheLength) {
    struct Case {
        const char* text;
        std::ptrdiff_t n;
        bool has;
    } cases[] = {
        {"ab\\U+0041", -1, true}, {"ab\\U+0041", 9, true}, {"ab\\U+0041", 8, false},
        {"\\M+10041x", 8, true},  {"\\M+10041", 7, false}, {"\\M+60041", -1, false},
        {"a\\\\U", -1, false},    {"", -1, false},         {"\\U+00", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextHasEscapes(c.text, c.n), c.has) << "n = " << c.n;
    }
    EXPECT_FALSE(TextHasEscapes(nullptr, -1));
}

// Skips characters until the wanted width or the end of the text and returns where it stopped. In
// a\U+0041b the letter is one byte and the escape seven, each of width 1, so width 2 ends at
// offset 8 and width 3 takes the b as well. No result lies inside an escape or a pair.
TEST_F(EscapeTest, SkipCountsWidthsOfEveryCharacterForm) {
    CodePageRecord* db = CodePageLoad("DBTEST");
    ASSERT_NE(db, nullptr);
    struct Case {
        const char* text;
        std::ptrdiff_t n;
        int width;
        int offset;
    } cases[] = {
        {"a\\U+0041b", -1, 2, 8},  // letter, escape: stops right after the escape
        {"a\\U+0041b", -1, 3, 9},
        {"a\\U+0041b", -1, 9, 9},  // the text ends first
        {"abcdef", 3, 9, 3},       // n bytes used
        {"\x81\x40z", -1, 1, 2},   // a pair is passed whole
        {"\x81\x40z", 1, 5, 1},    // its trail lies beyond n
        {"\\M+18140z", -1, 2, 8},  // a code-page escape of a pair counts 2
        {"\\M+10041z", -1, 2, 9},  // below 128 it counts 1
        {"\\U+E800bc", -1, 1, 7},  // width reached: the next character is not taken
        {"\\U+E800bc", -1, 2, 8},  // the joined character comes along
        {"\\U+E800\x81\x40z", -1, 2, 9},
        {"\\U+E800", -1, 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStderr();
        const char* end = TextEscapeSkip(c.text, db, c.n, c.width);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(end - c.text, c.offset) << "width " << c.width;
    }
}

TEST_F(EscapeTest, UnicodeCharToTextWritesBytesOrAnEscape) {
    CodePageRecord* latin = CodePageLoad("LATIN TEST");
    CodePageRecord* db = CodePageLoad("DBTEST");
    ASSERT_TRUE(latin && db);
    // A \U+ escape takes seven characters and the NUL, which fits in the nine bytes.
    char buffer[9];
    // Both 0x80 and 0xA4 decode to U+20AC. The reverse table kept the first, so 0x80 is written.
    EXPECT_STREQ(UnicodeCharToText(buffer, 0x20AC, latin), "\x80");
    EXPECT_STREQ(UnicodeCharToText(buffer, 0x4E00, latin), "\\U+4E00");
    EXPECT_STREQ(UnicodeCharToText(buffer, 0x3000, db), "\x81\x40");
    // Without a record, a code that fits in a byte is written as that byte.
    EXPECT_STREQ(UnicodeCharToText(buffer, 0xE9, nullptr), "\xE9");
    EXPECT_EQ(UnicodeCharToText(nullptr, 0x41, latin), nullptr);
}

// Typed texts converted to the current code page (LATIN TEST).
TEST_F(EscapeTest, ConvertTypedTextsInPlaceByMode) {
    // The typed-text conversions take no page argument, so the target page has to be set
    // beforehand.
    ASSERT_EQ(CodePageSetIdentity("LATINTEST", "LT"), 0);
    struct Case {
        int mode;  // 3: the trimming form
        const char* in;
        const char* out;
        // The result is the length of the text after conversion. In the second case U+20AC shrinks
        // to one byte and the seven characters of the other escape stay, which gives 8.
        int result;
    } cases[] = {
        {1, "x\\U+00e9y", "x\xE9y", 3},
        {1, "\\U+20AC\\U+4E00", "\x80\\U+4E00", 8},  // the second cannot be expressed and stays
        {1, "\\U+0000", "\\U+0000", 7},              // never a NUL inside the text
        {0, "a\\M+10041", "a\\M+10041", 9},          // mode 0 leaves code-page escapes alone
        {1, "a\\M+10041", "aA", 2},                  // byte 'A' of slot 1 is ASCII
        {1, "\\M+18140", "\\M+18140", 8},            // slot 1 has no tables here
        {1, "a\\\\b", "a\\\\b", 4},
        {2, "a\\\\b", "a\\b", 3},
        {3, "\\ abc", " abc", 4},
        {3, "\\U+00E9", "\xE9", 1},
        {3, "abc", "abc", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        char* text = nullptr;
        // The conversions take the address of the pointer and change the text behind it, so each
        // case needs its own heap copy, released through the same pointer afterwards.
        StrDupInto(c.in, &text);
        testing::internal::CaptureStderr();
        int result = c.mode == 3   ? TextEscapeConvertTrim(&text)
                     : c.mode == 0 ? TextEscapeConvertPlain(&text)
                                   : TextEscapeConvertMode(&text, c.mode);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(text, c.out);
        MemFree(text);
    }
    char* none = nullptr;
    EXPECT_EQ(TextEscapeConvert(&none), -1);
}

// ---- Composition and 16-bit helpers ---------------------------------------------------------------------

TEST_F(CodePageTest, ComposeNextCombinesBaseAndMarks) {
    // Marks are numbered per base letter in the order they are added, and a set is a bit mask of
    // those numbers. For 'a', 0x0302 is bit 0 and 0x0301 is bit 1, so 0x3 means both. Reordering
    // these calls would change what the mask selects.
    ASSERT_EQ(ComposeAddMark('e', 0x0301, 0x00E9), 0);
    ASSERT_EQ(ComposeAddMark('a', 0x0302, 0x00E2), 0);  // mark 0
    ASSERT_EQ(ComposeAddMark('a', 0x0301, 0x00E1), 0);  // mark 1
    ASSERT_EQ(ComposeAddMark('a', 0x0303, 0x00E3), 0);  // mark 2
    ASSERT_EQ(ComposeAddMarkSet('a', 0x3, 0x1EA5), 0);  // circumflex and acute
    // A set with no mark in it is refused.
    EXPECT_EQ(ComposeAddMarkSet('a', 0, 0x1), -1);

    struct Case {
        std::vector<std::uint16_t> text;
        std::vector<unsigned> codes;  // the codes ComposeNext gives one after the other
    } cases[] = {
        {{'e', 0x0301, 'x', 0}, {0x00E9, 'x'}},
        {{'a', 0x0302, 0x0301, 0}, {0x1EA5}},
        {{'a', 0x0301, 0x0302, 0}, {0x1EA5}},               // the set does not depend on order
        {{'a', 0x0302, 0x0303, 0}, {'a', 0x0302, 0x0303}},  // no code for this set: marks come one by one
        {{'e', 0x0302, 0}, {'e', 0x0302}},                  // mark not in the entry
        {{'e', 0x0301, 0x0302, 0}, {0x00E9, 0x0302}},       // reading stops at a mark not found
        {{'x', 0x0301, 0}, {'x', 0x0301}},                  // no entry for the base
        {{'e', 'e', 0}, {'e', 'e'}},
    };
    for (const Case& c : cases) {
        // ComposeNext moves p past the units it used, one for a lone letter and more when marks
        // were joined, so the loop ends exactly at the closing 0.
        const std::uint16_t* p = c.text.data();
        std::vector<unsigned> got;
        while (*p) got.push_back(ComposeNext(&p));
        EXPECT_EQ(got, c.codes);
    }
    EXPECT_TRUE(CharIsCombiningClassTest(0x0300));
    EXPECT_TRUE(CharIsCombiningClassTest(0x20D0));
    EXPECT_TRUE(CharIsCombiningClassTest(0xFE2F));
    EXPECT_FALSE(CharIsCombiningClassTest(0x0370));
    EXPECT_FALSE(CharIsCombiningClassTest('a'));
}

TEST_F(CodePageTest, DecomposeTablesAreSeparateAndDefaultToTheCode) {
    const std::uint16_t e_acute[] = {'e', 0x0301, 0};
    // Eight units and the closing 0 are more than a decomposition may hold, so the call below is
    // refused.
    const std::uint16_t too_long[] = {1, 2, 3, 4, 5, 6, 7, 8, 0};
    ASSERT_EQ(DecomposeSet(0, 0xE9, e_acute), 0);
    // Only tables 0 and 1 exist.
    EXPECT_EQ(DecomposeSet(2, 0xE9, e_acute), -1);
    EXPECT_EQ(DecomposeSet(1, 0xE9, too_long), -1);
    std::uint16_t out[kDecomposeMax];
    EXPECT_EQ(DecomposeA(out, 0xE9), 2);
    EXPECT_EQ(out[0], 'e');
    EXPECT_EQ(out[1], 0x0301);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(DecomposeB(out, 0xE9), 1);
    // A code without an entry decomposes to itself, with length 1 and a closing 0. The entry made
    // in table 0 does not show here.
    EXPECT_EQ(out[0], 0xE9);
    EXPECT_EQ(out[1], 0);
}

TEST_F(CodePageTest, WideTextHelpers) {
    const std::uint16_t text[] = {'1', '2', 0x4E00, 0};
    // Filled with 9 so that the comparison also proves the closing 0 was copied.
    std::uint16_t copy[4] = {9, 9, 9, 9};
    WideStrCopy(copy, text);
    EXPECT_EQ(std::memcmp(copy, text, sizeof text), 0);
    EXPECT_EQ(WideStrChr(text, 0x4E00), text + 2);
    // Searching for 0 finds the terminator itself, as strchr does.
    EXPECT_EQ(WideStrChr(text, 0), text + 3);
    EXPECT_EQ(WideStrChr(text, 'x'), nullptr);

    // Leading blanks and a sign are accepted, and reading stops at the first unit that is no
    // digit. The low byte of 0x0132 is '2', so comparing bytes would give 125 instead of 1.
    // Numbers too large for an int stop at its limits.
    struct Case {
        std::vector<std::uint16_t> text;
        int value;
    } cases[] = {
        {{' ', '4', '2', 0}, 42},
        {{'-', '7', 'x', 0}, -7},
        {{'1', 0x0132, '5', 0}, 1},  // 0x132 is not the digit '2'
        {{'x', 0}, 0},
        {{'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', 0}, 2147483647},
        {{'-', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', 0}, -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(WideTextToNumber(c.text.data()), c.value);
}

TEST_F(CodePageTest, FilesCloseOnlyWhenTheModuleOpenedThem) {
    char path[] = "/tmp/code_page_test_XXXXXX";
    // mkstemp creates the file and hands back an open descriptor, from which the foreign stream is
    // made below. The module did not open that one and must refuse to close it.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::FILE* mine = CodePageFileOpen(path, "rb");
    ASSERT_NE(mine, nullptr);
    std::FILE* foreign = fdopen(fd, "rb");
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(CodePageFileClose(foreign), -1);
    EXPECT_EQ(CodePageFileClose(mine), 0);
    EXPECT_EQ(CodePageFileClose(mine), -1) << "no longer in the list";
    EXPECT_EQ(CodePageFileOpen("/nonexistent/dir/file", "rb"), nullptr);
    // The refused close left the stream open, so the test closes it, and the descriptor with it.
    std::fclose(foreign);
    std::remove(path);
}

TEST_F(CodePageTest, ErrorReportsKnowTwelveCodes) {
    testing::internal::CaptureStderr();
    // The arguments after the code fill the message of that code in order: here the length, the
    // file name and the item number.
    CodePageError(kCodePageErrNoEnd, 3, "file.msg", 12);
    CodePageError(kCodePageErrNotFound, "CPX");
    // Codes 0 and 13 lie just outside the known range and print nothing, which the comparison of
    // the whole output confirms.
    CodePageError(0);
    CodePageError(13, "ignored");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "Code-page record not ended: an item of length 3 in file.msg, item 12.\n"
              "Code page CPX not found.\n");
}

// ---- Conversion between code pages
// ---------------------------------------------------------------------------

class TextConvertTest : public CodePageTest {
protected:
    // Runs one conversion and checks who owns the result. Either the source text itself comes back
    // and the holder stays null, or the result is the holder's block, with a NUL after out_length
    // bytes. The result is copied before the block is freed, and the length is passed on so that
    // NUL bytes inside survive.
    std::string Convert(int target, int source, const std::string& text, int* length = nullptr) {
        char* holder = nullptr;
        int out_length = -1;
        testing::internal::CaptureStderr();
        const char* out = TextConvertCodePage(target, &out_length, &holder, source,
                                              static_cast<int>(text.size()), text.c_str());
        testing::internal::GetCapturedStderr();
        std::string result(out, static_cast<std::size_t>(out_length));
        if (length) *length = out_length;
        if (out != text.c_str()) {
            EXPECT_EQ(out, holder) << "the converted text is the holder's block";
            EXPECT_EQ(out[out_length], '\0');
        } else {
            EXPECT_EQ(holder, nullptr);
        }
        MemFree(holder);
        return result;
    }
};

TEST_F(TextConvertTest, EqualPagesHandBackTheTextAndClearTheHolder) {
    const char text[] = "caf\xE9";
    // The holder starts with an old block, which the call must dispose of even though it has
    // nothing new to store.
    char* holder = static_cast<char*>(MemAlloc(10));
    int length = -1;
    // The source pointer comes back unshortened, so only length tells the caller that three of the
    // four bytes count.
    EXPECT_EQ(TextConvertCodePage(1, &length, &holder, 1, 3, text), text);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(TextConvertCodePage(0, &length, &holder, 1, 4, text), text) << "0 counts as 1";
    testing::internal::CaptureStderr();
    EXPECT_EQ(TextConvertCodePage(1, &length, &holder, 5, 4, text), text) << "unknown page: as it stands";
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("NOSUCHPAGE not found"));
    EXPECT_EQ(length, 4);
    EXPECT_EQ(holder, nullptr);
}

// Each character is decoded to a 16-bit code and encoded in the target page. Byte 0x80 of LATIN
// TEST becomes U+20AC, which the identity page cannot hold, so it is written as \U+20AC. A pair
// from a numbered page without tables has no code and becomes an \M+ escape, which turns back into
// bytes when the target is that page. The split literals keep a following A or b from being read
// as part of the hex escape.
TEST_F(TextConvertTest, ConvertsThroughSixteenBitCodesWithEscapesForTheRest) {
    struct Case {
        const char* what;
        int target, source;
        std::string in, out;
    } cases[] = {
        {"table to identity", 2, 1, "caf\xE9 \x80", "caf\xE9 \\U+20AC"},
        {"identity to table", 1, 2, "\xE9\xFF", "\xE9\\U+00FF"},
        {"escape decoded", 1, 2, "1\\U+20ACx", "1\x80x"},
        {"escape kept", 1, 2, "\\U+4E00", "\\U+4E00"},
        {"pair to identity", 2, 4,
         "\x81\x40"
         "A",
         "\\U+3000A"},
        {"code to pair", 4, 2, "\\u+3000.", "\x81\x40."},
        {"numbered page to escapes", 2, 3,
         "A\x82\xA0"
         "b",
         "A\\M+182A0b"},
        {"escape back to its page", 3, 2, "A\\M+182A0b",
         "A\x82\xA0"
         "b"},
        {"slot escape kept elsewhere", 4, 2, "\\M+2FE40", "\\M+2FE40"},
        {"source unmapped byte", 2, 4, "\xC0", "\\U+FFFD"},
        {"embedded NUL", 2, 1, std::string("a\0b", 3), std::string("a\0b", 3)},
        {"escape cut by the length", 1, 2, "\\U+20A", "\\U+20A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Convert(c.target, c.source, c.in), c.out);
    }
}

TEST_F(TextConvertTest, ConvertsOnlyTheGivenLength) {
    const char text[] = "\xE9\xE9\xE9";
    char* holder = nullptr;
    int length = -1;
    // Two of the three bytes are given, and the third must not show in the result.
    const char* out = TextConvertCodePage(2, &length, &holder, 1, 2, text);
    ASSERT_EQ(out, holder);
    EXPECT_EQ(length, 2);
    EXPECT_STREQ(out, "\xE9\xE9");
    // A second conversion into the same holder replaces its block.
    out = TextConvertCodePage(2, &length, &holder, 1, 1, "\x80");
    EXPECT_EQ(length, 7);
    EXPECT_STREQ(out, "\\U+20AC");
    MemFree(holder);
}


// ---- The double-byte code pages of the message file
// --------------------------------------------------------

// Code-page indices of the double-byte conversions below.
const char* DoubleByteNameOf(int index) {
    // Entry 0 is a filler so that the index can be used directly. The pages from index 2 on stand
    // in slot order, so the index is the slot number plus one.
    static const char* const kNames[] = {nullptr, "ISO8859-1", "CP932", "CP950", "CP949", "CP1361", "CP936"};
    return index >= 1 && index <= 6 ? kNames[index] : nullptr;
}

// Uses the records of the real message file. No item reader is installed here, and the tests need
// the file at its default path.
class DoubleByteCodePageTest : public testing::Test {
protected:
    void SetUp() override {
        // The file is opened before any page is asked for, since a page is read from it at its
        // first use. If this fails, the test body does not run.
        ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
        CodePageUnloadAll();
        CodePageSetNameOf(DoubleByteNameOf);
    }
    void TearDown() override {
        // Records are unloaded before the file they came from is closed.
        CodePageUnloadAll();
        CodePageSetNameOf(nullptr);
        MsgTableClose(0);
    }
    static std::string Convert(int target, int source, const std::string& text) {
        char* holder = nullptr;
        int length = -1;
        const char* out = TextConvertCodePage(target, &length, &holder, source, static_cast<int>(text.size()),
                                              text.c_str());
        // Copied before MemFree, because out may point into the holder's block.
        std::string result(out, static_cast<std::size_t>(length));
        MemFree(holder);
        return result;
    }
};

TEST_F(DoubleByteCodePageTest, SlotRecordsMapCharactersLikeTheStandardDefinitions) {
    // Byte or pair and its character, as the standard definitions of each code page give them.
    struct Case {
        int slot;
        unsigned bytes, code;
    } cases[] = {
        {1, 0x82A0, 0x3042}, {1, 0x8341, 0x30A2}, {1, 0x93FA, 0x65E5}, {1, 0x00B1, 0xFF71}, {1, 0x0041, 0x0041},
        {2, 0xA4A4, 0x4E2D}, {2, 0xA4E5, 0x6587}, {2, 0xA142, 0x3001}, {3, 0xC7D1, 0xD55C}, {3, 0xB1DB, 0xAE00},
        {3, 0xB0A1, 0xAC00}, {4, 0xD065, 0xD55C}, {4, 0x8861, 0xAC00}, {4, 0x8841, 0x3131}, {5, 0xD6D0, 0x4E2D},
        {5, 0xCEC4, 0x6587}, {5, 0xA4A2, 0x3042}, {5, 0xA8A6, 0x00E9},
    };
    // Each sample is checked in both directions and once more as an escape, so the lead-byte
    // bitmap, the forward table and the reverse table of a page have to agree.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " bytes " << std::hex << c.bytes);
        CodePageRecord* record = CodePageSlotRecord(c.slot);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->kind, kCodePageKindNumbered);
        EXPECT_EQ(record->slot, c.slot);
        EXPECT_EQ(record, CodePageSlotAt(c.slot)->record);
        // Zeroed, so a single byte is followed by a NUL and a pair is terminated as well.
        char text[3] = {};
        if (c.bytes > 0xFF) {
            text[0] = static_cast<char>(c.bytes >> 8);
            text[1] = static_cast<char>(c.bytes & 0xFF);
        } else {
            text[0] = static_cast<char>(c.bytes);
        }
        EXPECT_EQ(CodePageIsLeadByte(record, static_cast<unsigned char>(text[0])), c.bytes > 0xFF);
        EXPECT_EQ(TextCharToUnicode(text, record), c.code);
        EXPECT_EQ(UnicodeToChar(c.code, record->reverse), c.bytes);

        char escape[16];
        // Four digits even for a single byte: slot 1 with 0xB1 gives \M+100B1, whose high byte 0
        // marks it as single.
        std::snprintf(escape, sizeof escape, "\\M+%d%04X", c.slot, c.bytes);
        int slot = 0;
        unsigned code = 0;
        EXPECT_EQ(EscapeParseCodePage(escape, &slot, &code), 1);
        EXPECT_EQ(slot, c.slot);
        EXPECT_EQ(code, c.bytes);
    }
    // Pairs that decode to a character encoded elsewhere: the code converts back to the pair the standard
    // definitions encode it as.
    EXPECT_EQ(TextCharToUnicode("\x87\x90", CodePageSlotRecord(1)), 0x2252u);
    EXPECT_EQ(UnicodeToChar(0x2252, CodePageSlotRecord(1)->reverse), 0x81E0u);
    // The table above expects 0x3131 to convert back to 0x8841, so two pairs of this page share
    // one character and only one of them survives a round trip.
    EXPECT_EQ(TextCharToUnicode("\x84\x42", CodePageSlotRecord(4)), 0x3131u);
    // A pair whose lead byte is not a lead byte of the page, and a trail without its lead, do not parse.
    EXPECT_EQ(EscapeParseCodePage("\\M+20041", nullptr, nullptr), 1);
    EXPECT_EQ(EscapeParseCodePage("\\M+24141", nullptr, nullptr), 0);
    EXPECT_EQ(EscapeParseCodePage("\\M+300C7", nullptr, nullptr), 0);
}

// Runs whole texts through the 16-bit codes of two real pages. In the first case 0x82A0 decodes to
// U+3042, which the target page writes as 0xA4A2, while A and z pass unchanged. In the last, 0xB1
// decodes to U+FF71, which the target lacks, so an escape is written.
TEST_F(DoubleByteCodePageTest, TextsAndEscapesConvertBetweenThePages) {
    struct Case {
        const char* what;
        int target, source;
        std::string in, out;
    } cases[] = {
        {"Japanese to Simplified Chinese", 6, 2, "A\x82\xA0z", "A\xA4\xA2z"},
        {"and back", 2, 6, "A\xA4\xA2z", "A\x82\xA0z"},
        {"Wansung to Johab", 5, 4, "\xC7\xD1\xB0\xA1", "\xD0\x65\x88\x61"},
        {"Johab to Wansung", 4, 5, "\xD0\x65\x88\x61", "\xC7\xD1\xB0\xA1"},
        {"code-page escape decoded into another page", 6, 1, "\\M+182A0!", "\xA4\xA2!"},
        {"Unicode escape encoded as a pair", 3, 1, "\\U+4E2D", "\xA4\xA4"},
        {"pair without a Latin form written as a Unicode escape", 1, 3, "x\xA4\xA4", "x\\U+4E2D"},
        {"pair with a Latin form decoded", 1, 6, "caf\xA8\xA6", "caf\xE9"},
        {"half-width single byte", 6, 2, "\xB1", "\\U+FF71"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Convert(c.target, c.source, c.in), c.out);
    }
}

}  // namespace
}  // namespace drafter
