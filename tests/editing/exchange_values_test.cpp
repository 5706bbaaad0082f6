// The values of the interchange file's text form: reals written in fixed notation with the decimal places
// of their group and read back within half a unit of the last place (angles at 0 places whole, files of
// the earlier writer still read).
#include "commands/exchange_streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
}

}  // namespace
}  // namespace drafter
