// List-language values in the request buffer: cells packed into records (integers as shorts or longs,
// points, strings inline, symbols, cells without a record form, the buffer's end), records made back into
// cells (a long from the editor outside +-32767 becomes a real), entity data lists and the point helpers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "input/request_channel.h"
#include "programming/interp/cells.h"
#include "programming/interp/eval.h"
#include "programming/interp/print.h"
#include "programming/interp/request_loop.h"
#include "programming/interp/values.h"
#include "tests/support/message_table.h"

namespace drafter::interp {
namespace {

// Checks the conversion between interpreter cells and 26-byte records in both directions, on a
// buffer the fixture owns. SetUp points the global link at buffer_ and fills it with 0xEE, so a
// matching type or value must have been written during the test. Tests get cells by evaluating
// text with Eval, pack them and read the bytes back through Type, Short, Long and Real, or write
// raw bytes with SetRecord and unpack those. The link, the hooks and the editor stream outlive a
// test, so TearDown resets them before buffer_ is destroyed. After a raised InterpError the tests
// call InterpTopLevelReset before they evaluate again.
class InterpValues : public ::testing::Test {
public:
    void SetUp() override {
        InterpStackGuardsSet(nullptr);
        InterpReset();
        // An untouched type word reads as 0xEEEE, which is -4370, so a record that was never
        // written can't pass for the end record, whose type is 0.
        buffer_.fill(0xEE);
        InterpLink() = ChannelLink{};
        InterpLink().buffer = buffer_.data();
        InterpEditorStreamReset();
        InterpHooks hooks{};
        hooks.output = [](const char* text) { Output() += text; };
        InterpHooksInstall(hooks);
        // The text is a function static shared by the tests of this fixture, so what an earlier
        // test printed has to go first.
        Output().clear();
    }
    void TearDown() override {
        InterpEditorStreamReset();
        // The link holds a raw pointer into buffer_, which dies with the fixture; leaving it set
        // would let later code write to freed memory.
        InterpLink() = ChannelLink{};
        InterpHooksInstall(InterpHooks{});
        SymbolTableReset();
        InterpClearRoots();
    }
    // Static, so that the output hook, a lambda without captures, can reach the text without a
    // fixture instance.
    static std::string& Output() {
        static std::string text;
        return text;
    }

    int Type(int index) const {
        // The type word sits 2 bytes into the buffer plus 26 per record: record 3 has its type at
        // byte 80.
        return channel_bytes::Load<std::int16_t, std::uint16_t>(buffer_.data() + 2 + 26 * index);
    }
    int Short(int index) const {
        return channel_bytes::Load<std::int16_t, std::uint16_t>(buffer_.data() + ChannelValueOffset(index));
    }
    std::int32_t Long(int index) const {
        return channel_bytes::Load<std::int32_t, std::uint32_t>(buffer_.data() + ChannelValueOffset(index));
    }
    // k picks one of the 8-byte coordinates of a point: Real(1, 2) is the z of record 1.
    double Real(int index, int k = 0) const {
        return channel_bytes::Load<double, std::uint64_t>(buffer_.data() + ChannelValueOffset(index) + 8 * k);
    }
    void SetRecord(int index, int type, const std::function<void(std::uint8_t*)>& value) {
        channel_bytes::Store<std::int16_t, std::uint16_t>(buffer_.data() + 2 + 26 * index,
                                                          static_cast<std::int16_t>(type));
        value(buffer_.data() + ChannelValueOffset(index));
    }
    // The value of the text, evaluated.
    static Cell* Eval(const char* text) {
        Cell* value = nullptr;
        // A failed evaluation is reported with its text but doesn't stop the test, so the caller
        // may get a null cell.
        EXPECT_EQ(0, InterpTopLevelEval(text, &value)) << text;
        return value;
    }
    // Packing that raises: the error's text.
    std::string PackError(Cell* cell, int index) {
        try {
            InterpPackValue(cell, index, nullptr, 0);
        } catch (const InterpError& error) {
            InterpTopLevelReset();
            return error.text;
        }
        // No error text is expected to read like this, so a pack that wrongly succeeds shows up as
        // a plain mismatch.
        return "(no error)";
    }

    std::array<std::uint8_t, kChannelBufferSize> buffer_{};
    testing_support::MessageTableScope messages_;
};

TEST_F(InterpValues, CellsPackIntoTheirRecordKinds) {
    struct Case {
        const char* text;  // evaluated to the cell packed
        int code;
        std::function<void(const InterpValues&)> check;
    };
    // The integer cases sit on both edges of the signed 16-bit range, where the record kind
    // changes. A list packs as a point only if it is a proper list of two or three numbers, and
    // integers in it are widened to doubles; four numbers, a text among them or a dotted pair give
    // the end kind. Symbols give the negated cell type, which differs between the three-letter and
    // the eight-letter name.
    const Case cases[] = {
        {"32767", kRecordShort, [](const InterpValues& t) { EXPECT_EQ(32767, t.Short(0)); }},
        {"-32768", kRecordShort, [](const InterpValues& t) { EXPECT_EQ(-32768, t.Short(0)); }},
        {"32768", kRecordLong, [](const InterpValues& t) { EXPECT_EQ(32768, t.Long(0)); }},
        {"-32769", kRecordLong, [](const InterpValues& t) { EXPECT_EQ(-32769, t.Long(0)); }},
        {"2.5", kRecordReal, [](const InterpValues& t) { EXPECT_DOUBLE_EQ(2.5, t.Real(0)); }},
        {"'(1 2)", kRecordPoint2,
         [](const InterpValues& t) {
             EXPECT_DOUBLE_EQ(1.0, t.Real(0, 0));
             EXPECT_DOUBLE_EQ(2.0, t.Real(0, 1));
         }},
        {"'(1 2.5 -3)", kRecordPoint3, [](const InterpValues& t) { EXPECT_DOUBLE_EQ(-3.0, t.Real(0, 2)); }},
        {"'(1 2 3 4)", kRecordEnd, nullptr},
        {"'(1 \"a\")", kRecordEnd, nullptr},
        {"'(1 . 2)", kRecordEnd, nullptr},
        {"nil", kRecordEnd, nullptr},
        {"t", kRecordTrue, nullptr},
        {"'abc", -kCellShortSymbol, nullptr},
        {"'abcdefgh", -kCellSymbol, nullptr},
        {"\"text\"", kRecordText,
         [](const InterpValues& t) {
             EXPECT_STREQ("text", reinterpret_cast<const char*>(t.buffer_.data() + ChannelValueOffset(0)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Refilled for each case, since they all pack into record 0 and a value left by the one
        // before could satisfy the check.
        buffer_.fill(0xEE);
        InterpEditorStreamReset();
        Cell* value = Eval(c.text);
        EXPECT_EQ(c.code, InterpPackValue(value, 0, nullptr, 0));
        // The kind is checked twice because the packer both returns it and stores it as the
        // record's type word.
        EXPECT_EQ(c.code, Type(0));
        if (c.check) c.check(*this);
    }
    // The quiet symbol (value word -1) and a file, which has no record form.
    EXPECT_EQ(kRecordQuiet, InterpPackValue(InterpQuiet(), 0, nullptr, 0));
    EXPECT_EQ(-1, Short(0));
    Cell* file = CellAlloc(kCellFile);
    EXPECT_EQ(-kCellFile, InterpPackValue(file, 3, nullptr, 0));
    EXPECT_EQ(-7, Type(3));
}

TEST_F(InterpValues, StringsGoInlineWhileTheyFitAndPointsAndIndexesMustFit) {
    // 484 characters at record 0: 0 x 26 + 484 + 4 < 511, inline with its zero after it.
    const std::string text(484, 'q');
    Cell* cell = CellMakeString(text.c_str());
    EXPECT_EQ(kRecordText, InterpPackValue(cell, 0, nullptr, 0));
    EXPECT_EQ(0, std::memcmp(buffer_.data() + ChannelValueOffset(0), text.data(), text.size()));
    EXPECT_EQ(0, buffer_[ChannelValueOffset(0) + text.size()]);
    // Packing also moves the editor stream's position, here to the number of records the text
    // covers.
    EXPECT_EQ(ChannelTextRecords(text.size()), InterpEditorStream().position);
    // The inline flag keeps a longer text inline, cut where the buffer ends.
    const std::string longer(600, 'r');
    EXPECT_EQ(kRecordText, InterpPackValue(CellMakeString(longer.c_str()), 0, nullptr, 1));
    // This zero in the last byte also ends the strlen below, which would otherwise run past the
    // buffer.
    EXPECT_EQ(0, buffer_[kChannelBufferSize - 1]);
    EXPECT_EQ(kChannelInlineTextEnd - ChannelValueOffset(0),
              std::strlen(reinterpret_cast<const char*>(buffer_.data() + ChannelValueOffset(0))));

    // Past the buffer: (8,7); a coordinate too large: (8,8); an index of 19 takes a short but no 3-D point.
    const std::string past = InterpMessage(kValueErrorGroup, kMsgPastBuffer, "?");
    EXPECT_EQ(past, PackError(CellMakeInteger(1), 20));
    EXPECT_EQ(past, PackError(Eval("'(1 2 3)"), 19));
    // A short takes 2 bytes of value and a 3-D point 24, so the same index can accept one and
    // refuse the other.
    EXPECT_EQ(kRecordShort, InterpPackValue(CellMakeInteger(1), 19, nullptr, 0));
    EXPECT_EQ(InterpMessage(kValueErrorGroup, kMsgCoordinateTooLarge, "?"), PackError(Eval("'(1 1e300)"), 0));
    // PointKind reports the oversized coordinate by returning -1, while packing the same list
    // raises an error.
    EXPECT_EQ(-1, PointKind(Eval("'(1 1e300)")));
}

TEST_F(InterpValues, RecordsBecomeCells) {
    auto put16 = [](int v) {
        // Captures by value, because the returned function is stored in the case table and runs
        // after the parameters are gone.
        return [v](std::uint8_t* p) {
            channel_bytes::Store<std::int16_t, std::uint16_t>(p, static_cast<std::int16_t>(v));
        };
    };
    auto put32 = [](std::int32_t v) {
        return [v](std::uint8_t* p) { channel_bytes::Store<std::int32_t, std::uint32_t>(p, v); };
    };
    // Writes three reals whatever the kind; the 2-D case puts 99 in the third place to show that
    // unpacking ignores it.
    auto putReals = [](double x, double y, double z) {
        return [x, y, z](std::uint8_t* p) {
            channel_bytes::Store<double, std::uint64_t>(p, x);
            channel_bytes::Store<double, std::uint64_t>(p + 8, y);
            channel_bytes::Store<double, std::uint64_t>(p + 16, z);
        };
    };
    struct Case {
        const char* what;
        int type;
        std::function<void(std::uint8_t*)> value;
        const char* printed;  // the cell made, as printed
    };
    // The integer range for longs is symmetric here: -32768 becomes a real although packing puts
    // the same number in a short. The text case copies 4 bytes so that its closing zero is
    // included.
    const Case cases[] = {
        {"a long of 40000 from the editor becomes a real", kRecordLong, put32(40000), "40000.0"},
        {"a long of -32768 too", kRecordLong, put32(-32768), "-32768.0"},
        {"a long of -32767 stays an integer", kRecordLong, put32(-32767), "-32767"},
        {"a short", kRecordShort, put16(-5), "-5"},
        {"a real", kRecordReal, putReals(0.5, 0, 0), "0.5"},
        {"a 2-D point", kRecordPoint2, putReals(1, 2, 99), "(1.0 2.0)"},
        {"a 3-D point", kRecordPoint3, putReals(1, 2, 3), "(1.0 2.0 3.0)"},
        {"a text", kRecordText, [](std::uint8_t* p) { std::memcpy(p, "abc", 4); }, "\"abc\""},
        {"the true symbol", kRecordTrue, put16(0), "T"},
        {"an unknown kind", 77, put16(0), "nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRecord(2, c.type, c.value);
        Cell* cell = InterpUnpackRecord(nullptr, 2);
        // Comparing printed text tells a real from an integer of the same value, 40000.0 from
        // 40000.
        EXPECT_EQ(c.printed, InterpPrintText(cell, 1));
    }
    SetRecord(1, kRecordQuiet, put16(-1));
    // Compares cell pointers: unpacking must give the one quiet symbol, not a lookalike.
    EXPECT_EQ(InterpQuiet(), InterpUnpackRecord(nullptr, 1));
    SetRecord(1, kRecordEntityName, [](std::uint8_t* p) {
        channel_bytes::Store<std::int32_t, std::uint32_t>(p, 7);
        channel_bytes::Store<std::int32_t, std::uint32_t>(p + 4, 99);
    });
    Cell* name = InterpUnpackRecord(nullptr, 1);
    // Fatal on purpose, since the lines below dereference the cell.
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(kCellEntityName, name->type);
    EXPECT_EQ(7, name->first.integer);
    EXPECT_EQ(99, name->second.integer);
    // Packed and read back, an entity name keeps both words.
    EXPECT_EQ(kRecordEntityName, InterpPackValue(name, 4, nullptr, 0));
    Cell* back = InterpUnpackRecord(nullptr, 4);
    EXPECT_EQ(99, back->second.integer);
}

TEST_F(InterpValues, EntityListsPackUnderTheirGroupCodes) {
    // (0 . "LINE") text, (10 1 2 3) point, (40 . 2) a short where a real is expected, (62 . 1.9) a real cut
    // to a short, (-3 ("APP" (1000 . "x"))) extended data.
    Cell* list = Eval("'((0 . \"LINE\") (10 1 2 3) (40 . 2) (62 . 1.9) (-3 (\"APP\" (1000 . \"x\"))))");
    EXPECT_EQ(1, EntityListPack("test", list, 0, nullptr, 0));
    // Group code 0 still gives a nonzero type word because 0x1000 is added, which keeps it apart
    // from the end record's 0.
    EXPECT_EQ(0x1000, Type(0));
    EXPECT_STREQ("LINE", reinterpret_cast<const char*>(buffer_.data() + ChannelValueOffset(0)));
    // 0x2000 is added for a point, so code 10 gives 0x300A.
    EXPECT_EQ(0x1000 | 0x2000 | 10, Type(1));
    EXPECT_DOUBLE_EQ(3.0, Real(1, 2));
    EXPECT_EQ(0x1000 | 40, Type(2));
    EXPECT_DOUBLE_EQ(2.0, Real(2));
    EXPECT_EQ(0x1000 | 62, Type(3));
    EXPECT_EQ(1, Short(3));
    // A negative code is stored as its magnitude with 0x0800 added: -3 gives 0x1000 + 0x0800 + 3 =
    // 0x1803.
    EXPECT_EQ(0x1803, Type(4));
    EXPECT_EQ(0x4000 | 0x1000 | 1, Type(5));  // the application's name as 1001
    // Extended codes are stored less 1000, with 0x4000 marking them, so 1000 itself leaves 0 in
    // the low bits.
    EXPECT_EQ(0x4000 | 0x1000 | 0, Type(6));
    EXPECT_EQ(0, Type(7));  // the end record

    // Refusals: a code out of range (380,12), a text where a real is expected (380,13), an element that is
    // no pair, a code of the selection-set range whose value is no set.
    for (const char* bad : {"'((400 . 1))", "'((40 . \"x\"))", "'(5)", "'((200 . 5))"}) {
        SCOPED_TRACE(bad);
        Cell* value = Eval(bad);
        // A flag and a catch instead of EXPECT_THROW, because the message must also contain the
        // caller's name passed as the first argument.
        bool raised = false;
        try {
            EntityListPack("LIST", value, 0, nullptr, 0);
        } catch (const InterpError& error) {
            raised = true;
            EXPECT_NE(std::string::npos, error.text.find("LIST")) << error.text;
            InterpTopLevelReset();
        }
        EXPECT_TRUE(raised);
    }
    EXPECT_EQ(0x1800 | 1, EntityTypeWord(-1));
    // 1071 - 1000 = 71 = 0x47, plus 0x4000 and 0x1000.
    EXPECT_EQ(0x5047, EntityTypeWord(1071));
}

TEST_F(InterpValues, PointsOfListsAndLongsOfNumbers) {
    double x = 0, y = 0, z = 0;
    PointFromList3(Eval("'(1 2.5 3)"), &x, &y, &z);
    EXPECT_DOUBLE_EQ(2.5, y);
    EXPECT_DOUBLE_EQ(3.0, z);
    PointFromList2(Eval("'(4 5)"), &x, &y);
    EXPECT_DOUBLE_EQ(4.0, x);
    // The 3-D helper doesn't fill in a missing z: a list of two numbers raises an error.
    EXPECT_THROW(PointFromList3(Eval("'(4 5)"), &x, &y, &z), InterpError);
    InterpTopLevelReset();
    EXPECT_THROW(PointFromList2(Eval("'(a b)"), &x, &y), InterpError);
    InterpTopLevelReset();
    // The fraction is cut, not rounded, and the result is both returned and left as a long in the
    // record given by the second argument.
    EXPECT_EQ(70000, LongFromValue(Eval("70000.9"), 0));
    EXPECT_EQ(kRecordLong, Type(0));
    EXPECT_EQ(70000, Long(0));
    // 1e12 is beyond the largest 32-bit long, 2147483647, and is refused instead of wrapping.
    EXPECT_THROW(LongFromValue(Eval("1e12"), 0), InterpError);
    InterpTopLevelReset();
}

}  // namespace
}  // namespace drafter::interp
