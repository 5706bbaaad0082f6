// The tagged import's group reader over both forms of the interchange file: the value of each code class,
// comments, long texts, binary chunks, text escapes and refused codes, with the group counter and the
// reports they print.
#include "commands/exchange/exchange_streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/message_file.h"

namespace drafter {
namespace {

// ---- Bytes of both forms ------------------------------------------------------------------------------------

std::string Little(std::uint64_t value, int n) {
    // Lowest byte first whatever the machine's own order, so Little(0x0102, 2) gives the bytes 02
    // 01. Bits above the n bytes are dropped, and n may be at most 8 to keep the shift inside 64
    // bits.
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}
std::string Code(int code) {
    // The cast to 16 bits gives a negative code its two's complement form: -5 becomes 0xFFFB,
    // written FB FF.
    return Little(static_cast<std::uint16_t>(code), 2);
}
std::string BinText(int code, const std::string& text) {
    // The ending zero needs the counted string constructor; adding the literal "\0" would add
    // nothing, because it reads as an empty C string.
    return Code(code) + text + std::string(1, '\0');
}
std::string BinReal(int code, double value) {
    std::uint64_t bits = 0;
    // Copying the bits keeps the double's exact pattern, which Little then writes lowest byte
    // first.
    std::memcpy(&bits, &value, 8);
    return Code(code) + Little(bits, 8);
}
std::string BinShort(int code, int value) {
    return Code(code) + Little(static_cast<std::uint16_t>(value), 2);
}
std::string BinLong(int code, std::int32_t value) {
    // For example, 70000 is 0x00011170 and goes out as 70 11 01 00.
    return Code(code) + Little(static_cast<std::uint32_t>(value), 4);
}
std::string BinChunk(int code, int count) {
    // The length byte holds 0 to 255, so count must stay in that range or the length would
    // disagree with the body. A count of 128 is written as 0x80.
    return Code(code) + std::string(1, static_cast<char>(count)) + std::string(static_cast<std::size_t>(count), 'x');
}

// Reads the bytes with the tagged reader of the form; keeps what the reads printed.
struct Read {
    // Holds the input the reader points into. It is declared before the reader, so it is ready
    // when the reader is made and is destroyed after it. A Read can be neither copied nor moved,
    // which keeps that pointer valid even for a short string stored inside the object.
    std::string bytes;
    std::unique_ptr<ExchangeStreamReader> reader;
    std::string printed;
    Read(std::string all, int binary) : bytes(std::move(all)) {
        // The pointer must come from the member, since the parameter has already been moved from.
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (binary) {
            reader = std::make_unique<ExchangeBinaryReader>(data, bytes.size());
        } else {
            reader = std::make_unique<ExchangeTextReader>(data, bytes.size());
        }
        // Echo and reader are set through free functions, outside this object, and the group read
        // takes no reader argument. The Read built last is therefore the one that Next reads from.
        ExchangeTaggedEchoUse(nullptr);
        ExchangeTaggedReaderUse(reader.get());
    }
    // The body of a destructor runs before the members go, so the shared reader is cleared while
    // the object it names still exists.
    ~Read() { ExchangeTaggedReaderUse(nullptr); }
    int Next() {
        // The capture covers just this one call, so failure messages of the test are not
        // swallowed. What was printed is added to earlier text; a caller that wants one read's
        // report clears printed first.
        testing::internal::CaptureStdout();
        const int got = ExchangeTaggedReadGroup();
        printed += testing::internal::GetCapturedStdout();
        return got;
    }
};

// The report as the message file gives it (the reader's own text where the file is not open).
std::string Report(int item, int number) {
    // Both fallback texts take exactly one int. An item other than the chunk report gets the
    // text-cut wording.
    const char* fallback = item == kExchangeMsgChunkTooLong
                               ? "Binary data longer than %d bytes in the interchange file.\n"
                               : "Text longer than %d characters cut in the interchange file.\n";
    char out[256];
    // The expected report goes through the message file lookup, so the comparison holds with the
    // file open or closed. The buffer bounds the result to 255 characters and its ending zero.
    std::snprintf(out, sizeof out, MsgTextOr(kExchangeReadMessageGroup, item, fallback), number);
    return out;
}

// Picks the accessor a row is checked against. kSlotNone serves refused groups and also the
// accepted binary chunk, whose bytes are not compared.
enum Slot { kSlotText, kSlotX, kSlotY, kSlotReal, kSlotAngle, kSlotShort, kSlotLong, kSlotNone };

// In a row with ok 0 the code, slot, text and number are not looked at; the answer and the printed
// report still are. A message of 0 demands that nothing was printed.
struct GroupCase {
    const char* name;
    int binary;
    std::string bytes;
    int ok;            // the first read's answer
    int code;          // the code read (ok only)
    Slot slot;         // the slot that holds the value
    std::string text;  // kSlotText
    double number;     // the other slots
    int message;       // the report printed (0: none)
};

// These lengths sit on either side of the text limit. The strings must stay above the table in
// this file: they are built at start-up in order of definition, and the table copies them.
const std::string k2049(2049, 'a');
const std::string k2050(2050, 'a');
// The arc cosine of 0 is a quarter turn, pi / 2, the radian value of the 90 degrees in the angle
// rows.
const double kRightAngle = std::acos(0.0);

// Neighbouring rows pin the limits from both sides. The value 70000 is accepted under 1071 but
// refused under 1070, because a signed 16-bit number ends at 32767. A text of 2049 characters
// passes silently, while one of 2050 loses its last character and prints a report, yet still
// counts as read. A 999 comment is passed over in the text form and refused in the binary one.
const GroupCase kGroupCases[] = {
    // Every class of the text form.
    {"text: class 0", 0, "0\nLINE\n", 1, 0, kSlotText, "LINE", 0, 0},
    {"text: codes -9 to -1 are texts", 0, "-5\nabc\n", 1, -5, kSlotText, "abc", 0, 0},
    {"text: class 10", 0, "100\nDrEntity\n", 1, 100, kSlotText, "DrEntity", 0, 0},
    {"text: class 100", 0, "1000\nnorth\n", 1, 1000, kSlotText, "north", 0, 0},
    {"text: x of class 1", 0, "10\n1.5\n", 1, 10, kSlotX, "", 1.5, 0},
    {"text: y of class 2", 0, "20\n2.5\n", 1, 20, kSlotY, "", 2.5, 0},
    {"text: real of class 4", 0, "40\n3.25\n", 1, 40, kSlotReal, "", 3.25, 0},
    {"text: an angle of 90 is held in radians", 0, "50\n90\n", 1, 50, kSlotAngle, "", kRightAngle, 0},
    {"text: 16-bit of class 7", 0, "70\n-5\n", 1, 70, kSlotShort, "", -5, 0},
    {"text: 32-bit of class 9", 0, "90\n70000\n", 1, 90, kSlotLong, "", 70000, 0},
    {"text: 1071 alone is 32-bit", 0, "1071\n70000\n", 1, 1071, kSlotLong, "", 70000, 0},
    {"text: 1070 is 16-bit", 0, "1070\n70000\n", 0, 0, kSlotNone, "", 0, 0},
    // Comments, refused codes, long texts and escapes.
    {"text: a comment is passed over", 0, "999\nwhat follows\n0\nLINE\n", 1, 0, kSlotText, "LINE", 0, 0},
    {"text: class 11 is no class of the file", 0, "110\n1.0\n", 0, 0, kSlotNone, "", 0, 0},
    {"text: class 29 is no class of the file", 0, "290\n1\n", 0, 0, kSlotNone, "", 0, 0},
    {"text: a code line that is no number", 0, "ten\n1\n", 0, 0, kSlotNone, "", 0, 0},
    {"text: a code with blanks before it and a sign", 0, "  +10\n1.5\n", 1, 10, kSlotX, "", 1.5, 0},
    {"text: a code with two signs is no number", 0, "+-5\nabc\n", 0, 0, kSlotNone, "", 0, 0},
    {"text: a code beyond 16 bits", 0, "32768\n1\n", 0, 0, kSlotNone, "", 0, 0},
    {"text: a real with its sign and exponent", 0, "40\n+2.5e2\n", 1, 40, kSlotReal, "", 250, 0},
    {"text: a real beyond a double fails", 0, "40\n1e999\n", 0, 0, kSlotNone, "", 0, 0},
    {"text: a value line missing", 0, "0\n", 0, 0, kSlotNone, "", 0, 0},
    {"text: 2049 characters are kept whole", 0, "1\n" + k2049 + "\n", 1, 1, kSlotText, k2049, 0, 0},
    {"text: 2050 characters are cut to 2049", 0, "1\n" + k2050 + "\n", 1, 1, kSlotText, k2049, 0,
     kExchangeMsgTextCut},
    {"text: caret blank is a caret", 0, "1\na^ b\n", 1, 1, kSlotText, "a^b", 0, 0},
    {"text: caret J is a line feed", 0, "1\na^Jb\n", 1, 1, kSlotText, "a\nb", 0, 0},
    {"text: a caret at the end fails", 0, "1\nab^\n", 0, 0, kSlotNone, "", 0, 0},
    // Every class of the binary form.
    {"binary: class 0", 1, BinText(0, "LINE"), 1, 0, kSlotText, "LINE", 0, 0},
    {"binary: codes -9 to -1 are texts", 1, BinText(-1, "abc"), 1, -1, kSlotText, "abc", 0, 0},
    {"binary: x", 1, BinReal(10, 1.5), 1, 10, kSlotX, "", 1.5, 0},
    {"binary: y", 1, BinReal(20, 2.5), 1, 20, kSlotY, "", 2.5, 0},
    {"binary: real of class 104", 1, BinReal(1041, 4.5), 1, 1041, kSlotReal, "", 4.5, 0},
    {"binary: an angle of 90 is held in radians", 1, BinReal(50, 90), 1, 50, kSlotAngle, "", kRightAngle, 0},
    {"binary: 16-bit", 1, BinShort(70, -5), 1, 70, kSlotShort, "", -5, 0},
    {"binary: 32-bit", 1, BinLong(90, 70000), 1, 90, kSlotLong, "", 70000, 0},
    {"binary: 1071 takes 4 bytes", 1, BinLong(1071, -70000), 1, 1071, kSlotLong, "", -70000, 0},
    {"binary: a comment fails", 1, BinText(999, "what follows") + BinText(0, "LINE"), 0, 0, kSlotNone, "", 0, 0},
    {"binary: class 11 fails", 1, BinReal(110, 1), 0, 0, kSlotNone, "", 0, 0},
    {"binary: a chunk of 127 bytes", 1, BinChunk(310, 127), 1, 310, kSlotNone, "", 0, 0},
    {"binary: a chunk of 128 bytes fails", 1, BinChunk(1004, 128), 0, 0, kSlotNone, "", 0,
     kExchangeMsgChunkTooLong},
    {"binary: 2049 characters are kept whole", 1, BinText(1, k2049), 1, 1, kSlotText, k2049, 0, 0},
    {"binary: 2050 characters are cut to 2049", 1, BinText(1, k2050), 1, 1, kSlotText, k2049, 0,
     kExchangeMsgTextCut},
    {"binary: a cut real", 1, Code(40) + "1234", 0, 0, kSlotNone, "", 0, 0},
    {"binary: a text without its zero byte", 1, Code(1) + "abc", 0, 0, kSlotNone, "", 0, 0},
};

TEST(ExchangeGroupReaderTest, EachClassCommentLongTextChunkAndEscapeInBothForms) {
    for (const GroupCase& c : kGroupCases) {
        SCOPED_TRACE(c.name);
        // A new reader for each row keeps slots, counter and printed text from leaking into the
        // next row.
        Read read(c.bytes, c.binary);
        // A wrong answer ends the whole test here, because the slots checked below would then have
        // no meaning.
        ASSERT_EQ(c.ok, read.Next());
        ExchangeStreamReader* r = read.reader.get();
        if (c.ok) {
            EXPECT_EQ(c.code, r->Code());
            switch (c.slot) {
                case kSlotText:
                    EXPECT_EQ(c.text, r->Text());
                    break;
                case kSlotX:
                    EXPECT_DOUBLE_EQ(c.number, r->X());
                    break;
                case kSlotY:
                    EXPECT_DOUBLE_EQ(c.number, r->Y());
                    break;
                case kSlotReal:
                    EXPECT_DOUBLE_EQ(c.number, r->Real());
                    break;
                case kSlotAngle:
                    // The value is turned from degrees into radians, which may round, so a small
                    // tolerance replaces the near-exact comparison of the other reals.
                    EXPECT_NEAR(c.number, r->Angle(), 1e-12);
                    break;
                case kSlotShort:
                    // The table stores integers as doubles, which hold -5 and 70000 exactly; the
                    // cast brings them back to the slot's type.
                    EXPECT_EQ(static_cast<std::int16_t>(c.number), r->Short());
                    break;
                case kSlotLong:
                    EXPECT_EQ(static_cast<std::int32_t>(c.number), r->Long());
                    break;
                case kSlotNone:
                    // Reached by the 127-byte chunk, where acceptance, code and silence are the
                    // whole check.
                    break;
            }
        }
        if (c.message == kExchangeMsgTextCut) {
            EXPECT_EQ(Report(c.message, kExchangeTextKeep), read.printed);
            // The expected report is built from the same constant the test passes in, so the
            // digits are looked for separately to pin the limit itself.
            EXPECT_NE(std::string::npos, read.printed.find("2049"));
        } else if (c.message == kExchangeMsgChunkTooLong) {
            EXPECT_EQ(Report(c.message, kExchangeBinaryChunkMax), read.printed);
            EXPECT_NE(std::string::npos, read.printed.find("127"));
        } else {
            // Refused codes and malformed values must also be silent; the only reports expected
            // are for a cut text and an oversized chunk.
            EXPECT_EQ("", read.printed);
        }
    }
}

TEST(ExchangeGroupReaderTest, TheCounterTakesTwoPerGroupAndReadingGoesOnAfterACut) {
    struct Case {
        const char* name;
        int binary;
        std::string bytes;
        int groups;  // the counter after the two reads
    };
    // A cut text counts like any other group, so two groups give 4. The comment between them is
    // never returned by Next but still adds 2, giving 6.
    const Case cases[] = {
        {"text", 0, "1\n" + k2050 + "\n0\nEND\n", 4},
        {"text with a comment between", 0, "1\n" + k2050 + "\n999\nnote\n0\nEND\n", 6},
        {"binary", 1, BinText(1, k2050) + BinText(0, "END"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read read(c.bytes, c.binary);
        ASSERT_EQ(1, read.Next());
        // This succeeds only if the first read consumed the whole long line, including the
        // character it cut off; otherwise the leftover would be taken for a code.
        ASSERT_EQ(1, read.Next());
        EXPECT_EQ(0, read.reader->Code());
        EXPECT_STREQ("END", read.reader->Text());
        EXPECT_EQ(c.groups, read.reader->Groups());
        // With the input used up, the next read answers 0.
        EXPECT_EQ(0, read.Next());
    }
}

// What one read gave: its answer, the current group, the counter, the bad-value flag and what it printed.
struct GroupSeen {
    int ok;
    int code;
    // Taken as a string of its own, so later reads cannot alter what was recorded.
    std::string text;
    int groups;
    int badValue;
    std::string printed;
    // The defaulted comparison covers all the members, so a field added here joins the check by
    // itself.
    bool operator==(const GroupSeen&) const = default;
};

// Reads up to n groups (stopping at a failed read) after a mark, goes back to the mark and reads them again:
// a reader that keeps the groups it read after the mark gives each of them again as the first read did.
TEST(ExchangeGroupReaderTest, AReadBackFromAMarkGivesEveryGroupAsTheFirstReadDid) {
    struct Case {
        const char* name;
        int binary;
        std::string bytes;
        int skip;  // groups read before the mark
        int n;     // groups read after it
    };
    // In the rows that stop early, n counts the failing read too: 5 and 100 succeed, then 40 with
    // the value "ten" fails as the third. The longest row reads eleven groups after its mark, ten
    // handles and the END.
    const Case cases[] = {
        {"an object's header", 0, "0\nLine\n5\n1A\n100\nDrEntity\n8\n0\n100\nDrLine\n10\n1.5\n20\n2.5\n", 1, 6},
        {"a handle with blanks around it", 0, "5\n  1A \n330\n1F\n0\nEND\n", 0, 3},
        {"a comment between", 0, "5\n1A\n999\nnote\n100\nDrEntity\n0\nEND\n", 0, 3},
        {"escapes", 0, "1\na^Jb\n3\nc^ d\n0\nEND\n", 0, 3},
        {"a cut text is reported on each read", 0, "5\n1A\n1\n" + k2050 + "\n0\nEND\n", 0, 3},
        {"a bad value stops both reads", 0, "5\n1A\n100\nDrEntity\n40\nten\n", 0, 3},
        {"a code of no class stops both reads", 0, "5\n1A\n110\n1.0\n", 0, 2},
        {"more groups than are kept", 0,
         "5\n1\n5\n2\n5\n3\n5\n4\n5\n5\n5\n6\n5\n7\n5\n8\n5\n9\n5\nA\n0\nEND\n", 0, 11},
        {"binary", 1, BinText(5, "1A") + BinText(100, "DrEntity") + BinReal(10, 1.5) + BinText(0, "END"), 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read read(c.bytes, c.binary);
        for (int i = 0; i < c.skip; ++i) ASSERT_EQ(1, read.Next());
        const ExchangeReaderInterface* seam = read.reader->Interface();
        // The mark is taken after the skipped groups, so going back must restore a position in
        // mid-file and the counter that belongs to it.
        const std::int64_t mark = seam->markPosition(seam->context);
        auto readAll = [&] {
            std::vector<GroupSeen> seen;
            for (int i = 0; i < c.n; ++i) {
                // Without this, each record would also hold the reports of earlier reads, and the
                // second pass could not equal the first for the cut text.
                read.printed.clear();
                const int ok = read.Next();
                seen.push_back({ok, read.reader->Code(), read.reader->Text(), read.reader->Groups(),
                                seam->badValue(seam->context), read.printed});
                // The failed read is recorded before the loop stops, so its answer, its bad-value
                // flag and the state it leaves are compared as well.
                if (!ok) break;
            }
            return seen;
        };
        const std::vector<GroupSeen> first = readAll();
        // GroupSeen has no coordinate, so the X slot is compared separately after both passes.
        const double x = read.reader->X();
        seam->returnToMark(seam->context, mark);
        const std::vector<GroupSeen> again = readAll();
        EXPECT_EQ(first, again);
        EXPECT_DOUBLE_EQ(x, read.reader->X());
        // The plain Read made inside installs itself as the shared reader and clears it on
        // leaving. The position of the first reader is therefore asked through its own interface,
        // and read.Next() cannot be used after this check.
        EXPECT_EQ(seam->markPosition(seam->context), [&] {
            // Where the first read stopped: a reader without a mark behind it, read as far.
            Read plain(c.bytes, c.binary);
            for (int i = 0; i < c.skip; ++i) plain.Next();
            // The bound is tested before the read, so no more than n groups are taken, and a
            // failed read ends the loop just as in readAll.
            for (int i = 0; i < c.n && plain.Next(); ++i) {
            }
            return plain.reader->Interface()->markPosition(plain.reader->Interface()->context);
        }());
    }
}

// A point read after groups taken again from a mark gets its own coordinates, not what the kept groups
// left in the slots.
TEST(ExchangeGroupReaderTest, APointAfterGroupsReadBackKeepsItsCoordinates) {
    Read read("10\n7.0\n20\n8.0\n5\n1A\n100\nDrLine\n11\n1.5\n21\n2.5\n", 0);
    ASSERT_EQ(1, read.Next());
    ASSERT_EQ(1, read.Next());
    const ExchangeReaderInterface* seam = read.reader->Interface();
    // At this point X is 7 and Y is 8; the two groups after the mark carry only texts.
    const std::int64_t mark = seam->markPosition(seam->context);
    ASSERT_EQ(1, read.Next());
    ASSERT_EQ(1, read.Next());
    seam->returnToMark(seam->context, mark);
    ASSERT_EQ(1, read.Next());
    EXPECT_STREQ("1A", read.reader->Text());
    // The coordinates from before the mark must survive both the return and the repeated text
    // group.
    EXPECT_DOUBLE_EQ(7.0, read.reader->X());
    EXPECT_DOUBLE_EQ(8.0, read.reader->Y());
    ASSERT_EQ(1, read.Next());
    EXPECT_STREQ("DrLine", read.reader->Text());
    ASSERT_EQ(1, read.Next());
    EXPECT_EQ(11, read.reader->Code());
    EXPECT_DOUBLE_EQ(1.5, read.reader->X());
    ASSERT_EQ(1, read.Next());
    EXPECT_DOUBLE_EQ(2.5, read.reader->Y());
    // Eight reads were made but the input has six groups, so the counter is 12: going back also
    // takes back the counts of the two groups read twice.
    EXPECT_EQ(12, read.reader->Groups());
}

TEST(ExchangeGroupReaderTest, TheTaggedWriterEscapesWhatTheReaderDecodes) {
    const std::string value = std::string("caret ^ tab \t line \n end");
    ExchangeStreamWriter writer(0, 6);
    writer.SetTagged(1);
    writer.Interface()->writeGroupCode(writer.Interface()->context, 1);
    writer.Interface()->writeText(writer.Interface()->context, value.c_str());
    EXPECT_EQ("1\ncaret ^  tab ^I line ^J end\n", writer.Bytes());
    Read read(writer.Bytes(), 0);
    ASSERT_EQ(1, read.Next());
    EXPECT_EQ(value, read.reader->Text());
}

TEST(ExchangeGroupReaderTest, WithoutAReaderNothingIsRead) {
    // Cleared here as well, so the test does not depend on what ran before it.
    ExchangeTaggedReaderUse(nullptr);
    EXPECT_EQ(0, ExchangeTaggedReadGroup());
}

}  // namespace
}  // namespace drafter
