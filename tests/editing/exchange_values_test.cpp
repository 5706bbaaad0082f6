// The values of the interchange file's text form: reals written in fixed notation with the decimal places
// of their group and read back within half a unit of the last place (angles at 0 places whole, files of
// the earlier writer still read), and value lines checked by the kind of their group code, a bad one
// stopping the reader with the group current.
#include "commands/exchange/exchange_streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "editing/exchange_writer.h"

namespace drafter {
namespace {

const double kPi = std::acos(-1.0);

// Reads the bytes group by group.
struct Reader {
    std::string bytes;
    ExchangeTextReader reader;
    explicit Reader(std::string all)
        : bytes(std::move(all)), reader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}
    const ExchangeReaderInterface* seam() const { return reader.Interface(); }
    int Read() { return reader.Read(); }
    double Real() const { return *seam()->real; }
    double Angle() const { return *seam()->angle; }
    int BadValue() const { return seam()->badValue(seam()->context); }
};

// The value line of the first group of bytes.
std::string ValueLine(const std::string& bytes) {
    const std::size_t first = bytes.find('\n');
    return bytes.substr(first + 1, bytes.find('\n', first + 1) - first - 1);
}

TEST(ExchangeRealPlacesTest, RealsOfEveryMagnitudeComeBackWithinHalfAUnitOfTheirLastPlace) {
    const double mantissas[] = {1.0, 1.2345678901234567, -7.0710678118654752, 9.9999999999999999, 5.5};
    for (int places = 0; places <= kExchangeTextPlacesMax; ++places) {
        const double half = 0.5 * std::pow(10.0, -places);
        for (int exponent = -9; exponent <= 12; ++exponent) {
            for (const double mantissa : mantissas) {
                const double value = mantissa * std::pow(10.0, exponent);
                SCOPED_TRACE(testing::Message() << "places " << places << ", value " << value);
                ExchangeStreamWriter out(0, static_cast<std::int16_t>(places));
                ExchangeWriterFiler filer(out.Interface());
                ASSERT_EQ(0, filer.WriteGroupReal(40, value, -1));
                ASSERT_EQ(0, filer.ExchangeWriterFinish());
                // Fixed notation: exactly the places after the point, no exponent.
                const std::string line = ValueLine(out.Bytes());
                EXPECT_EQ(std::string::npos, line.find_first_of("eE")) << line;
                const std::size_t point = line.find('.');
                EXPECT_EQ(places == 0 ? std::string::npos : line.size() - places - 1, point) << line;
                Reader in(out.Bytes());
                ASSERT_EQ(1, in.Read());
                // Half a unit of the last place, and what the double of the value cannot hold.
                const double slack = 4 * std::numeric_limits<double>::epsilon() * std::fabs(value);
                EXPECT_LE(std::fabs(in.Real() - value), half + slack) << line;
            }
        }
    }
}

TEST(ExchangeRealPlacesTest, AnglesAtNoPlacesComeBackWhole) {
    for (int degrees = -360; degrees <= 360; degrees += 5) {
        SCOPED_TRACE(degrees);
        ExchangeStreamWriter out(0, 0);
        ExchangeWriterFiler filer(out.Interface());
        ASSERT_EQ(0, filer.WriteGroupReal(50, degrees * kPi / 180.0, -1));
        EXPECT_EQ(std::to_string(degrees), ValueLine(out.Bytes()));
        Reader in(out.Bytes());
        ASSERT_EQ(1, in.Read());
        EXPECT_NEAR(degrees, in.Angle() * 180.0 / kPi, 1e-9);
    }
}

// What the writer filer writes, in text, at the places of each group: the exporter's places, 16 for
// directions, angles in degrees.
TEST(ExchangeRealPlacesTest, TextOfEachGroupAtItsPlaces) {
    ExchangeStreamWriter out(0, 6);
    ExchangeWriterFiler filer(out.Interface());
    const double point[3] = {1.5, 2.25, -3};
    const double direction[3] = {0, 0.6, 0.8};
    filer.WriteGroupReal(40, 1234.5678901, -1);
    filer.WriteGroupReal(50, kPi / 4, -1);
    filer.WriteGroupReal(41, 0.126, 2);
    filer.WriteGroupPoint(10, point, -1);
    filer.WriteGroupPoint(210, direction, -1);
    ASSERT_EQ(0, filer.ExchangeWriterFinish());
    EXPECT_EQ("40\n1234.567890\n50\n45.000000\n41\n0.13\n10\n1.500000\n20\n2.250000\n30\n-3.000000\n"
              "210\n0.0000000000000000\n220\n0.6000000000000000\n230\n0.8000000000000000\n",
              out.Bytes());
    // Places outside 0 to 16 in the text form: the most places.
    EXPECT_EQ(16, ExchangeTextPlaces(-1));
    EXPECT_EQ(16, ExchangeTextPlaces(17));
    EXPECT_EQ(0, ExchangeTextPlaces(0));
}

// The fixed form is the C library's "%.*f" to the byte: ties, negative zero, the largest and the smallest values.
TEST(ExchangeRealPlacesTest, TheFixedFormIsTheLibrarysFixedNotation) {
    const struct {
        double value;
        int places;
    } cases[] = {{0.125, 2}, {0.375, 2}, {2.5, 0}, {3.5, 0}, {-0.0, 6}, {-2.5e-7, 6},
                 {1e300, 3}, {std::numeric_limits<double>::max(), 16}, {4.9e-324, 16}, {123456789.987654321, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.places);
        ExchangeStreamWriter out(0, static_cast<std::int16_t>(c.places));
        ExchangeWriterFiler filer(out.Interface());
        ASSERT_EQ(0, filer.WriteGroupReal(40, c.value, -1));
        ASSERT_EQ(0, filer.ExchangeWriterFinish());
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.*f", c.places, c.value);
        EXPECT_EQ(expected, ValueLine(out.Bytes()));
    }
}

// The earlier writer wrote significant digits, in exponent notation where shorter: its files still read.
TEST(ExchangeRealPlacesTest, AFileOfTheEarlierWriterStillReads) {
    Reader in("40\n1.234568e+06\n50\n4e+01\n41\n-2.5E-3\n42\n7.\n43\n.5\n70\n 12 \n");
    const double expected[] = {1234568, 40, -0.0025, 7, 0.5};
    for (const double value : expected) {
        ASSERT_EQ(1, in.Read());
        if (*in.seam()->code == 50) {
            EXPECT_DOUBLE_EQ(value, in.Angle() * 180.0 / kPi);
        } else {
            EXPECT_DOUBLE_EQ(value, in.Real());
        }
    }
    ASSERT_EQ(1, in.Read());
    EXPECT_EQ(12, *in.seam()->shortValue);
    EXPECT_STREQ("12", *in.seam()->text);
}

// ---- Value lines -----------------------------------------------------------------------------------------

struct ValueCase {
    int code;
    const char* value;
};

// Lines each kind takes, blanks around numbers and handles included.
const ValueCase kGoodValues[] = {
    {70, "-32768"},   {70, " 32767\t"}, {1071, "-2147483648"}, {90, "+2147483647"}, {40, " -1.5e-3 "},
    {10, "12"},       {50, "90."},      {5, " 1F "},           {330, "abc"},        {290, "1"},
    {160, "-9223372036854775808"},     {160, "9223372036854775807"}, {1, "  a text, blanks kept  "},
    {1, ""},          {2, "99999"},     {310, "0AFF"},
};

// Per class: out of range, not a number, empty, trailing junk.
const ValueCase kBadValues[] = {
    // 16-bit integers
    {70, "99999"}, {70, "-32769"}, {62, "five"}, {70, ""}, {70, "  "}, {70, "12x"}, {70, "1 2"}, {70, "1.0"},
    {1070, "40000"},
    // 32-bit integers
    {90, "2147483648"}, {90, "-2147483649"}, {90, "abc"}, {90, ""}, {1071, "7 junk"}, {90, "0x10"},
    // 64-bit integers
    {160, "9223372036854775808"}, {160, "-9223372036854775809"}, {160, "many"}, {160, ""}, {160, "5;"},
    // reals, coordinates and angles
    {40, "1e999"}, {1040, "-1e400"}, {40, "abc"}, {40, "inf"}, {40, "nan"}, {40, ""}, {40, "1.5.2"},
    {10, "1,5"}, {20, "2e"}, {50, "45deg"}, {40, "."}, {40, "0x1p3"},
    // handles
    {105, "12345678901234567"}, {320, "XYZ"}, {360, ""}, {330, "1F junk"}, {1005, "-1"}, {105, "1G"},
    // flags
    {290, "2"}, {290, "-1"}, {290, "yes"}, {290, ""}, {290, "1 1"},
};

TEST(ExchangeValueLinesTest, EachKindHasItsRule) {
    EXPECT_EQ(kExchangeRuleInt16, ExchangeTextValueRule(70));
    EXPECT_EQ(kExchangeRuleInt16, ExchangeTextValueRule(1070));
    EXPECT_EQ(kExchangeRuleInt32, ExchangeTextValueRule(1071));
    EXPECT_EQ(kExchangeRuleInt32, ExchangeTextValueRule(90));
    EXPECT_EQ(kExchangeRuleInt64, ExchangeTextValueRule(160));
    EXPECT_EQ(kExchangeRuleReal, ExchangeTextValueRule(10));
    EXPECT_EQ(kExchangeRuleReal, ExchangeTextValueRule(50));
    EXPECT_EQ(kExchangeRuleReal, ExchangeTextValueRule(110));
    EXPECT_EQ(kExchangeRuleText, ExchangeTextValueRule(5));
    EXPECT_EQ(kExchangeRuleHandle, ExchangeTextValueRule(105));
    EXPECT_EQ(kExchangeRuleHandle, ExchangeTextValueRule(320));
    EXPECT_EQ(kExchangeRuleHandle, ExchangeTextValueRule(360));
    EXPECT_EQ(kExchangeRuleHandle, ExchangeTextValueRule(1005));
    EXPECT_EQ(kExchangeRuleBoolean, ExchangeTextValueRule(299));
    EXPECT_EQ(kExchangeRuleText, ExchangeTextValueRule(0));
    EXPECT_EQ(kExchangeRuleText, ExchangeTextValueRule(1000));
    EXPECT_EQ(kExchangeRuleText, ExchangeTextValueRule(-1));
    EXPECT_EQ(kExchangeRuleText, ExchangeTextValueRule(310));
    EXPECT_EQ(kExchangeRuleNone, ExchangeTextValueRule(80));
}

TEST(ExchangeValueLinesTest, GoodLinesReadAndBadOnesStopTheReaderWithTheGroupCurrent) {
    for (const ValueCase& c : kGoodValues) {
        SCOPED_TRACE(testing::Message() << c.code << " \"" << c.value << "\"");
        Reader in(std::to_string(c.code) + "\n" + c.value + "\n0\nEND\n");
        EXPECT_EQ(1, in.Read());
        EXPECT_EQ(0, in.BadValue());
        EXPECT_EQ(c.code, *in.seam()->code);
    }
    for (const ValueCase& c : kBadValues) {
        SCOPED_TRACE(testing::Message() << c.code << " \"" << c.value << "\"");
        Reader in(std::string("0\nSTART\n") + std::to_string(c.code) + "\n" + c.value + "\n0\nEND\n");
        ASSERT_EQ(1, in.Read());
        EXPECT_EQ(0, in.Read());
        EXPECT_EQ(1, in.BadValue());
        EXPECT_EQ(c.code, *in.seam()->code);
        // Finding a group past it fails as an error, not as "not found".
        Reader find(std::string("0\nSTART\n") + std::to_string(c.code) + "\n" + c.value + "\n0\nEND\n");
        ASSERT_EQ(1, find.seam()->findGroup(find.seam()->context, 0));
        EXPECT_EQ(-1, find.seam()->findGroup(find.seam()->context, 0));
    }
    // A zero byte in a text would cut it where nothing shows it.
    Reader zero(std::string("1\nab\0cd\n", 8));
    EXPECT_EQ(0, zero.Read());
    EXPECT_EQ(1, zero.BadValue());
    // The numbers read are the values: blanks dropped, signs kept.
    Reader values("70\n -32768 \n90\n+2147483647\n290\n1\n");
    ASSERT_EQ(1, values.Read());
    EXPECT_EQ(-32768, *values.seam()->shortValue);
    ASSERT_EQ(1, values.Read());
    EXPECT_EQ(2147483647, *values.seam()->longValue);
    ASSERT_EQ(1, values.Read());
    EXPECT_EQ(1, *values.seam()->shortValue);
}

}  // namespace
}  // namespace drafter
