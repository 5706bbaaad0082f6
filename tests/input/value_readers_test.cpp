// The value readers: distances and factors, reals, angles, two-point readers, windows, selection polygons
// with undo and the edge test, options, integers in a range, whole numbers, colours and record names.
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/tolerance.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/value_readers.h"
#include "tests/input/point_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

using ValueReaderTest = PointWorld;

// These tests queue typed keys, and in one test picked points, before they call a reader, then
// compare the result code, the value and the text printed on the console. A refused answer is
// followed in the same string by one that the reader accepts or by a cancel, so a single call has
// to print its message, ask again and finish. Most tests run a table of such strings with a fresh
// request for each row. A check that no keys are left shows that the reader stopped at the right
// answer. The last point is shared state of the fixture, so tests that depend on it set it first.
bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A row passes through the same call whether it ends in a value, a keyword number, text, empty
// input or a cancel. Value and how are compared only after kInputOk, so the zeros in the other
// rows stand for nothing.
TEST_F(ValueReaderTest, DistancesFromTextOrTwoPoints) {
    struct Case {
        const char* what;
        const char* keys;
        std::uint32_t flags;
        int result;
        double value;
        int how;
        // A kind of -1 skips the derivation checks for that row.
        int derivationKind;
        const char* message;  // printed on the way, or null
    };
    const std::uint32_t want = kInputWantDerivation;
    // From 0,0,0 to 3,4,12 the distance is sqrt(9 + 16 + 144) = 13; the 2-D flag drops z and
    // leaves sqrt(9 + 16) = 5. The base point row types one point only and measures from the last
    // point 1,1,0 to 4,5,0, which is 5 again.
    const Case cases[] = {
        {"typed", "5\r", want, kInputOk, 5, kDistanceTyped, kDerivationNumber, nullptr},
        {"two points in 3-D", "0,0,0\r3,4,12\r", want, kInputOk, 13, kDistanceTwoPoints,
         kDerivationDistance3D, nullptr},
        {"two points in 2-D", "0,0,0\r3,4,12\r", want | kInputDistance2D, kInputOk, 5, kDistanceTwoPoints,
         kDerivationDistance2D, nullptr},
        {"from the base point", "4,5,0\r", want | kInputBasePoint, kInputOk, 5, kDistanceTwoPoints,
         kDerivationDistance3D, nullptr},
        {"zero refused", "0\r2\r", kInputNoZero, kInputOk, 2, kDistanceTyped, -1, "must not be zero"},
        {"negative refused", "-1\r3\r", kInputNoNegative, kInputOk, 3, kDistanceTyped, -1,
         "must not be negative"},
        {"invalid text", "far\r6\r", 0, kInputOk, 6, kDistanceTyped, -1,
         "Requires a distance or two points."},
        {"keyword", "r\r", kInputKeywords, 1, 0, 0, -1, nullptr},
        {"text allowed", "far\r", kInputAnyText, kInputText, 0, 0, -1, nullptr},
        {"empty", "\r", kInputAllowEmpty, kInputEmpty, 0, 0, -1, nullptr},
        {"cancel at the second point", "1,1\r\x03", 0, kInputCancel, 0, 0, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each row, so that the base point row measures from 1,1,0 whatever the rows
        // before it did to the last point.
        SetLast(Point3(1, 1, 0));
        ConsoleCapture console;
        Type(c.keys);
        InputRequest request{};
        request.flags = c.flags;
        request.extraFlags = kInputExtraKeepDerivation;
        request.keywords = "Reference";
        int how = 0;
        double value = -1;
        EXPECT_EQ(c.result, InputGetDistanceEx(&request, &how, &value, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(0u, KeysLeft());
        // Callers reuse a request for several reads, so a flag that the reader changes while it
        // works must be put back on each way out, the cancel included.
        EXPECT_EQ(c.flags, request.flags) << "the caller's flags come back";
        if (c.result == kInputOk) {
            EXPECT_NEAR(c.value, value, 1e-9);
            EXPECT_EQ(c.how, how);
        }
        if (c.derivationKind >= 0) {
            // ASSERT rather than EXPECT, because the next two lines go through the pointer.
            ASSERT_NE(nullptr, request.derivation);
            EXPECT_EQ(c.derivationKind, request.derivation->kind);
            EXPECT_NEAR(c.value, request.derivation->value[0], 1e-9);
        }
        if (c.message) {
            EXPECT_TRUE(Has(console.Text(), c.message)) << console.Text();
        }
        // Done for every row, also those that check no derivation, so nothing that a read left on
        // the request outlives it.
        InputDerivationFree(request.derivation);
    }
}

// In a drag a distance from the base point follows the pointer (each move answers it, the click ends it);
// a distance by two points takes neither point from a move, so the drag waits for the two clicks.
TEST_F(ValueReaderTest, InADragOnlyADistanceFromTheBasePointFollowsThePointer) {
    // What one call of the callback gave: fromMove is 1 when the point came from a pointer move
    // and 0 when it came from a click or when there was no input.
    struct Answer {
        int result;
        double value;
        int fromMove;
    };
    // The callback captures nothing and so can reach only static variables. They outlive a case,
    // which is why the loop clears the answers and sets the flags each time.
    static std::vector<Answer> answers;
    static std::uint32_t flags = 0;
    auto callback = [](DragPointBlock*) {
        InputRequest request{};
        request.flags = flags;
        // The value stays -1 when the reader gives no distance, and the tables expect that -1 in
        // the kDragNoInput answers.
        double d = -1;
        const int got = InputGetDistance(&request, &d);
        answers.push_back({got, d, InputPointFromMove()});
        // The reader's result goes back to DragInput unchanged, so the drag learns from it whether
        // to go on.
        return got;
    };
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::vector<std::pair<Point3, int>> picks;  // the point and the modifiers of each pick
        std::vector<Answer> answers;
    };
    // In both rows the first answer is kDragNoInput. From the base point 0,0,0 the move to 3,4,0
    // then answers 5 and the click at 6,8,0 answers 10. By two points the moves to 3,4,0 and 9,9,0
    // add no answer, and the clicks at 1,0,0 and 1,2,0 give the distance 2: four picks, but two
    // answers.
    const Case cases[] = {
        {"from the base point",
         kInputBasePoint,
         {{{3, 4, 0}, kPointerMove}, {{6, 8, 0}, 0}},
         {{kDragNoInput, -1, 0}, {kInputOk, 5, 1}, {kInputOk, 10, 0}}},
        {"by two points",
         0,
         {{{3, 4, 0}, kPointerMove}, {{1, 0, 0}, 0}, {{9, 9, 0}, kPointerMove}, {{1, 2, 0}, 0}},
         {{kDragNoInput, -1, 0}, {kInputOk, 2, 0}}},
    };
    // Starts from the services in place and replaces a single entry, so the others go on working
    // during the drag.
    InputPointServices services = InputPointServicesGet();
    services.pointerDrags = [] { return 1; };
    InputPointServicesSet(services);
    InputDisplayServices display{};
    // The fake display does no drawing; it only sets the word that marks a drag as active.
    display.dragDisplayStart = [] { DragInputActiveWord() = 1; };
    InputDisplayServicesSet(display);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        flags = c.flags;
        SetLast(Point3(0, 0, 0));
        for (const auto& [point, modifiers] : c.picks) Pick(point, modifiers);
        // The string has one character for each queued pick, so keys and picks run out together.
        Type(std::string(c.picks.size(), P));
        EXPECT_EQ(0, DragInput(0, callback, nullptr, nullptr, 0));
        EXPECT_EQ(0u, KeysLeft());
        // Stops the test on a different count, since the loop below indexes both vectors with the
        // same i.
        ASSERT_EQ(c.answers.size(), answers.size());
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(c.answers[i].result, answers[i].result) << i;
            EXPECT_DOUBLE_EQ(c.answers[i].value, answers[i].value) << i;
            EXPECT_EQ(c.answers[i].fromMove, answers[i].fromMove) << i;
        }
    }
    // Takes out the fake display, which would otherwise stay installed after this test.
    InputDisplayServicesSet({});
}

// From 1,1,1 to 1,3,4 the differences are 0, 2 and 3. With no difference in x and a positive one
// in y, the angle in the plane is a quarter turn; the z difference has no part in it.
TEST_F(ValueReaderTest, TheDistanceGivesTheLineAngleAndDifferences) {
    Type("1,1,1\r1,3,4\r");
    InputRequest request{};
    int how = 0;
    // The differences start at 9 because the expected dx is 0: had it started at 0, a reader that
    // never wrote it would pass.
    double value = 0, angle = 0, dx = 9, dy = 9, dz = 9;
    ASSERT_EQ(kInputOk, InputGetDistanceEx(&request, &how, &value, &angle, &dx, &dy, &dz));
    EXPECT_NEAR(QuarterTurn, angle, 1e-12);
    EXPECT_EQ(0.0, dx);
    EXPECT_EQ(2.0, dy);
    EXPECT_EQ(3.0, dz);
}

// A suffix picks the form and leaves the number as typed: 2x is kFactorTimes, and both 2xp and
// 2X_P are kFactorTimesPaper. An unknown suffix (2xq) or a suffix without a number (x) is refused,
// and the 4 after it is taken. Two points also serve: 0,0 to 0,7 gives the plain factor 7.
TEST_F(ValueReaderTest, FactorsTakeTheTimesSuffixes) {
    struct Case {
        const char* keys;
        std::uint32_t flags;
        int result;
        int form;
        double value;
    };
    const Case cases[] = {
        {"3\r", 0, kInputOk, kFactorPlain, 3},         {"2x\r", 0, kInputOk, kFactorTimes, 2},
        {"2.5X\r", 0, kInputOk, kFactorTimes, 2.5},    {"2xp\r", 0, kInputOk, kFactorTimesPaper, 2},
        {"2X_P\r", 0, kInputOk, kFactorTimesPaper, 2}, {"2xq\r4\r", 0, kInputOk, kFactorPlain, 4},
        {"x\r4\r", 0, kInputOk, kFactorPlain, 4},      {"ref\r", kInputKeywords, 1, 0, 0},
        {"what\r", kInputAnyText, kInputText, 0, 0},   {"\x03", 0, kInputCancel, 0, 0},
        {"0,0\r0,7\r", 0, kInputOk, kFactorPlain, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ConsoleCapture console;
        Type(c.keys);
        InputRequest request{};
        request.flags = c.flags | kInputAllowEmpty;  // empty is not the factor's to allow
        request.keywords = "Reference";
        int form = -1;
        double value = -1;
        EXPECT_EQ(c.result, InputGetPoint2D(&request, &form, &value));
        EXPECT_EQ(0u, KeysLeft());
        if (c.result == kInputOk) {
            EXPECT_EQ(c.form, form);
            EXPECT_EQ(c.value, value);
        }
        InputDerivationFree(request.derivation);
    }
}

using ValueReaderDeathTest = ValueReaderTest;

// The three results passed first must return normally. The other two end the process with code 1,
// so EXPECT_EXIT runs each of them in a child process and the test itself goes on.
TEST_F(ValueReaderDeathTest, AStrayFactorResultIsFatal) {
    FactorResultCheck(kInputOk);
    FactorResultCheck(kInputText);
    FactorResultCheck(kInputCancel);
    EXPECT_EXIT(FactorResultCheck(kInputEmpty), ::testing::ExitedWithCode(1), "unexpected distance result");
    EXPECT_EXIT(FactorResultCheck(2), ::testing::ExitedWithCode(1), "unexpected distance result");
}

TEST_F(ValueReaderTest, RealsLongsAndOptions) {
    ConsoleCapture console;
    double real = 0;
    // One call reads all three answers: 0 is refused by the flag, "ten" is no number, and 2.5 ends
    // the read. That is why both messages are on the console afterwards.
    Type("0\rten\r2.5\r");
    InputRequest request{};
    request.flags = kInputNoZero;
    ASSERT_EQ(kInputOk, InputGetReal(&request, &real));
    EXPECT_EQ(2.5, real);
    EXPECT_TRUE(Has(console.Text(), "must not be zero"));
    EXPECT_TRUE(Has(console.Text(), "Requires a number."));

    std::int32_t whole = 0;
    // 3000000000 is above 2147483647, the largest 32-bit integer, and 1.5 is not whole, so both
    // are refused. 70000 would not fit in 16 bits but is accepted.
    Type("3000000000\r1.5\r70000\r");
    InputRequest longs{};
    ASSERT_EQ(kInputOk, InputGetLong(&longs, &whole));
    EXPECT_EQ(70000, whole);

    InputRequest option{};
    option.flags = kInputKeywords | kInputAllowEmpty;
    option.keywords = "Yes No";
    // "maybe" matches neither keyword and is asked again; "n" is short for No, the second keyword,
    // so the result is 2.
    Type("maybe\rn\r");
    EXPECT_EQ(2, InputGetOption(&option));
    Type("\r");
    EXPECT_EQ(kInputEmpty, InputGetOption(&option));
    EXPECT_EQ(0u, option.flags & kInputReadText) << "the caller's flags come back";
}

// The flags narrow the range before it is checked and before it is printed: -5 to 5 without
// negatives becomes 0 to 5, and without zero as well 1 to 5.
TEST_F(ValueReaderTest, IntegersInARange) {
    struct Case {
        int low, high;
        std::uint32_t flags;
        const char* keys;
        int result;
        int value;
        const char* message;
    };
    // The message depends on the size of the range: one value, two values or "between". With
    // kInputNoRangeCheck the 9 passes a range of 1 to 2, yet the zero and negative flags still
    // refuse their values. "-0" and a leading blank are refused, although the numbers they stand
    // for lie in the range.
    const Case cases[] = {
        {1, 2, 0, "3\r1\r", kInputOk, 1, "Requires 1 or 2."},
        {1, 1, 0, "2\r1\r", kInputOk, 1, "Requires the integer 1."},
        {-5, 5, kInputNoNegative, "-1\r0\r", kInputOk, 0, "between 0 and 5"},
        {-5, 5, kInputNoNegative | kInputNoZero, "0\r3\r", kInputOk, 3, "between 1 and 5"},
        {-32768, 32767, 0, "-0\r5\r", kInputOk, 5, "between -32768 and 32767"},
        {-32768, 32767, 0, "40000\r7\r", kInputOk, 7, "between -32768 and 32767"},
        {1, 2, kInputNoRangeCheck, "9\r", kInputOk, 9, nullptr},
        {1, 2, kInputNoRangeCheck | kInputNoZero, "0\r4\r", kInputOk, 4, "Requires a nonzero integer."},
        {1, 2, kInputNoRangeCheck | kInputNoNegative, "-4\r4\r", kInputOk, 4,
         "Requires an integer of 0 or more."},
        {1, 9, 0, "abc\r3\r", kInputOk, 3, "Requires an integer."},
        {1, 9, kInputAnyText, "abc\r", kInputText, 0, nullptr},
        {1, 9, kInputKeywords, "x\r", 1, 0, nullptr},
        {1, 9, kInputKeywords, "12\r5\r", kInputOk, 5, "between 1 and 9./"},
        {1, 9, kInputAllowEmpty, "\r", kInputEmpty, 0, nullptr},
        {1, 9, 0, " 3\r3\r", kInputOk, 3, "Requires an integer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ConsoleCapture console;
        Type(c.keys);
        InputRequest request{};
        request.flags = c.flags;
        // The capital marks the abbreviation, so "x" answers keyword 1 in the row that sets
        // kInputKeywords.
        request.keywords = "eXit";
        // No row expects -99, so an accepted answer that was never stored would show.
        int value = -99;
        EXPECT_EQ(c.result, InputGetIntegerInRange(&request, &value, c.low, c.high));
        EXPECT_EQ(0u, KeysLeft());
        if (c.result == kInputOk) {
            EXPECT_EQ(c.value, value);
        }
        if (c.message) {
            EXPECT_TRUE(Has(console.Text(), c.message)) << console.Text();
        }
    }
}

// Names and numbers end in the same value: green is 3, and WHITE and _blue show that case and a
// leading underscore do not matter.
TEST_F(ValueReaderTest, ColoursByNumberAndName) {
    struct Case {
        int options;
        std::uint32_t flags;
        const char* keys;
        int result;
        int colour;
        const char* message;
    };
    // Each of the two special names needs its own bit. A row that sets only the other bit has the
    // name refused with a message that says which one is not allowed, and the number after it is
    // taken.
    const int all = kColourAllowByBlock | kColourAllowByLayer;
    // A minus sign is accepted only with kColourAllowOff, and it works for names too: -3 stays -3
    // and -red becomes -1. Without that option -3 is just a number outside 1 to 255.
    const Case cases[] = {
        {0, 0, "3\r", kInputOk, 3, nullptr},
        {0, 0, "0\r5\r", kInputOk, 5, "from 1 to 255"},
        {0, 0, "256\r5\r", kInputOk, 5, "from 1 to 255"},
        {kColourAllowOff, 0, "-3\r", kInputOk, -3, nullptr},
        {0, 0, "-3\r2\r", kInputOk, 2, "from 1 to 255"},
        {kColourAllowOff, 0, "-red\r", kInputOk, -1, nullptr},
        {0, 0, "green\r", kInputOk, 3, nullptr},
        {0, 0, "WHITE\r", kInputOk, 7, nullptr},
        {0, 0, "_blue\r", kInputOk, 5, nullptr},
        {all, 0, "byblock\r", kInputOk, kColourByBlock, nullptr},
        {kColourAllowByLayer, 0, "byblock\r1\r", kInputOk, 1, "BYBLOCK is not allowed"},
        {all, 0, "bylayer\r", kInputOk, kColourByLayer, nullptr},
        {kColourAllowByBlock, 0, "bylayer\r7\r", kInputOk, 7, "BYLAYER is not allowed"},
        {0, 0, "purple\r4\r", kInputOk, 4, "standard colour name"},
        {0, 0, "\x03", kInputCancel, 0, nullptr},
        {0, kInputAllowEmpty, "\r", kInputEmpty, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ConsoleCapture console;
        Type(c.keys);
        InputRequest request{};
        request.flags = c.flags;
        int colour = -99;
        EXPECT_EQ(c.result, InputGetColour(&request, c.options, &colour));
        EXPECT_EQ(0u, KeysLeft());
        if (c.result == kInputOk) {
            EXPECT_EQ(c.colour, colour);
        }
        if (c.message) {
            EXPECT_TRUE(Has(console.Text(), c.message)) << console.Text();
        }
        EXPECT_EQ(c.flags, request.flags);
    }
}

TEST_F(ValueReaderTest, AnglesTypedOrFromTwoPoints) {
    InputPointServices services{};
    // The base angle is a quarter turn and angles run counterclockwise, so a typed 90 is the
    // direction 90 + 90 = 180 degrees, while the raw reader gives the 90 as typed.
    services.angleSettings = [](double* base, int* clockwise) {
        *base = QuarterTurn;
        *clockwise = 0;
    };
    InputPointServicesSet(services);
    InputRequest request{};
    double angle = 0;
    Type("90\r");
    ASSERT_EQ(kInputOk, InputGetAngle(&request, &angle));
    EXPECT_NEAR(HalfTurn, angle, 1e-12) << "the direction: base angle included";
    Type("90\r");
    ASSERT_EQ(kInputOk, InputGetAngleRaw(&request, &angle));
    EXPECT_NEAR(QuarterTurn, angle, 1e-12);
    // Two points give a direction in the plane, here 180 degrees from 0,0 to -1,0. InputGetAngle
    // returns it as it is; the raw reader takes off the base angle and returns 90.
    Type("0,0\r-1,0\r");
    ASSERT_EQ(kInputOk, InputGetAngle(&request, &angle));
    EXPECT_NEAR(HalfTurn, angle, 1e-12);
    Type("0,0\r-1,0\r");
    ASSERT_EQ(kInputOk, InputGetAngleRaw(&request, &angle));
    EXPECT_NEAR(QuarterTurn, angle, 1e-12);

    ConsoleCapture console;
    InputRequest checked{};
    checked.flags = kInputNoNegative;
    // The checked reader refuses -100 because of the flag and gives 45 degrees for the second
    // answer, without the base angle added.
    Type("-100\r45\r");
    ASSERT_EQ(kInputOk, InputGetAngleChecked(&checked, &angle));
    EXPECT_NEAR(QuarterTurn / 2, angle, 1e-12);
    EXPECT_TRUE(Has(console.Text(), "must not be negative"));
    Type("east\r\x03");
    EXPECT_EQ(kInputCancel, InputGetAngle(&request, &angle));
    EXPECT_TRUE(Has(console.Text(), "Requires an angle or two points.")) << console.Text();
}

TEST_F(ValueReaderTest, TwoPointReaders) {
    SetLast(Point3(1, 1, 0));
    InputRequest request{};
    Point3 v;
    // The empty second answer makes the first point itself the displacement, measured from the
    // origin and not from the last point 1,1,0.
    Type("1,2,3\r\r");
    ASSERT_EQ(kInputOk, InputGetDisplacement(&request, &v));
    EXPECT_EQ(Point3(1, 2, 3).z, v.z) << "one point answered by an empty second input";
    // With two points the displacement is their difference: 4,5,1 less 1,1,1 is 3,4,0.
    Type("1,1,1\r4,5,1\r");
    ASSERT_EQ(kInputOk, InputGetDisplacement(&request, &v));
    EXPECT_EQ(3.0, v.x);
    EXPECT_EQ(4.0, v.y);
    EXPECT_EQ(0.0, v.z);

    double fx = 0, fy = 0;
    SetLast(Point3(1, 1, 0));
    // The factors are the sides of the box from the last point to the corner: 4 - 1 = 3 and 5 - 1
    // = 4.
    Type("4,5\r");
    ASSERT_EQ(kInputOk, InputGetCornerFactors(&request, &fx, &fy));
    EXPECT_EQ(3.0, fx);
    EXPECT_EQ(4.0, fy);
    EXPECT_EQ(1.0, Last().x) << "the corner is no last point";
    Type("2.5\r");
    // A single typed factor has its own result code, which tells the caller to use fx alone.
    ASSERT_EQ(kInputWindowCode, InputGetCornerFactors(&request, &fx, &fy));
    EXPECT_EQ(2.5, fx);
    // "c" asks for a corner explicitly. The result of 2 and 2 holds only because the last point is
    // still 1,1 after the corner read above.
    Type("c\r3,3\r");
    ASSERT_EQ(kInputOk, InputGetCornerFactors(&request, &fx, &fy));
    EXPECT_EQ(2.0, fx);
    EXPECT_EQ(2.0, fy);

    int how = 0;
    double value = 0, dy = 0;
    Type("5\r");
    ASSERT_EQ(kInputOk, InputGetDistanceOrVector(&request, &how, &value, &dy));
    EXPECT_EQ(kDistanceTyped, how);
    EXPECT_EQ(5.0, value);
    // Two points give a vector here and not a length: value is the x difference 3 and dy is 4,
    // where InputGetDistanceEx would give 5.
    Type("1,1\r4,5\r");
    ASSERT_EQ(kInputOk, InputGetDistanceOrVector(&request, &how, &value, &dy));
    EXPECT_EQ(kDistanceTwoPoints, how);
    EXPECT_EQ(3.0, value);
    EXPECT_EQ(4.0, dy);
}

TEST_F(ValueReaderTest, WindowsOrderTheirCornersAndKeepTheLastPoint) {
    struct Case {
        std::uint32_t flags;
        const char* keys;
        Point3 c1, c2;
    };
    // The corners 5,1 and 1,5 come back as the lowest and the highest, 1,1 and 5,5, unless
    // kInputRubberBandPoint keeps them as entered. With kInputBasePoint the last point 9,9 is one
    // corner, so only one is typed.
    const Case cases[] = {
        {0, "5,1\r1,5\r", {1, 1, 0}, {5, 5, 0}},
        {kInputRubberBandPoint, "5,1\r1,5\r", {5, 1, 0}, {1, 5, 0}},
        {kInputBasePoint, "0,0\r", {0, 0, 0}, {9, 9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SetLast(Point3(9, 9, 0));
        Type(c.keys);
        InputRequest request{};
        request.flags = c.flags;
        Point3 a, b;
        ASSERT_EQ(kInputOk, InputGetWindow(&request, &a, &b));
        EXPECT_EQ(c.c1.x, a.x);
        EXPECT_EQ(c.c1.y, a.y);
        EXPECT_EQ(c.c2.x, b.x);
        EXPECT_EQ(c.c2.y, b.y);
        EXPECT_EQ(9.0, Last().x) << "the last point is restored";
        EXPECT_EQ(c.flags, request.flags);
    }
    Type("\x03");
    InputRequest request{};
    Point3 a, b;
    EXPECT_EQ(kInputCancel, InputGetWindow(&request, &a, &b));

    // In a perspective view a corner behind the eye is asked again.
    ConsoleCapture console;
    ViewportGeometry* view = CurrentViewportGeometry();
    // The view geometry is shared state. The copy is put back straight after the read, before the
    // checks, so a failed check cannot leave the perspective view behind.
    const ViewportGeometry saved = *view;
    view->viewFlags |= kViewPerspective;
    view->eyeDistance = 10;
    // The eye distance is 10, so the corners at z 20 and z 15 are refused and the ones typed after
    // them at z 0 are taken: two messages for one window.
    Type("0,0,20\r0,0,0\r4,4,15\r4,4,0\r");
    EXPECT_EQ(kInputOk, InputGetWindow(&request, &a, &b));
    *view = saved;
    EXPECT_EQ(0.0, a.z);
    EXPECT_EQ(4.0, b.x);
    EXPECT_EQ(2, Count(console.Text(), "behind the eye"));
}

TEST_F(ValueReaderTest, EdgeTestFindsCrossingsAndZeroLengths) {
    const std::vector<PolygonEdge> edges = {{0, 0, 10, 0}, {10, 0, 10, 10}};
    struct Case {
        int ax, ay, bx, by;
        int answer;
    } cases[] = {
        {10, 10, 0, 10, kEdgeAccepted},                                    // continues from the last vertex
        {10, 10, 10, 10, kEdgeZeroLength}, {10, 10, 5, -5, kEdgeCrosses},  // through the first edge
        {10, 10, 0, 0, kEdgeAccepted},                                     // closes on the first vertex
        {10, 10, 10, -5, kEdgeCrosses},                                    // back along the last edge
        {10, 10, 5, 0, kEdgeCrosses},                                      // ends on the first edge
        {20, 5, 0, 5, kEdgeCrosses},
    };
    // The line from 10,10 to 5,-5 meets y = 0 at x = 6.67, inside the first edge. Touching is
    // enough to count as crossing (the end at 5,0), except where the new edge joins the last
    // vertex or closes on the first.
    for (const auto& c : cases)
        EXPECT_EQ(c.answer, PolygonEdgeTest(edges.data(), 2, c.ax, c.ay, c.bx, c.by))
            << c.ax << "," << c.ay << " " << c.bx << "," << c.by;
}

TEST_F(ValueReaderTest, SelectionPolygonsWithUndoAndAClosingEdgeThatMustNotCross) {
    ConsoleCapture console;
    SetLast(Point3(50, 50, 0));
    // A, B, C; D makes the closing edge cross B-C: refused; undo drops D; the close from C is clear.
    Type("0,0\r100,0\r100,100\r200,50\r\rU\r\r");
    // The closing edge from D at 200,50 to A runs along y = x / 4 and passes x = 100 at y = 25,
    // between B and C. From C it meets the other edges only at their ends.
    std::vector<PolygonEdge> edges;
    int count = 0;
    EXPECT_EQ(kInputPolygonCode, SelectionPolygonInput(8, &edges, &count));
    // The two stored edges are A-B and B-C; the closing edge is tested but not stored.
    ASSERT_EQ(2, count);
    EXPECT_EQ(100, edges[1].x2);
    EXPECT_EQ(3u, Edges().size()) << "every accepted edge was drawn";
    EXPECT_TRUE(Edges()[0].highlight);
    EXPECT_EQ(1 + 2, Erased()) << "the undone edge, then the rest";
    EXPECT_TRUE(Has(console.Text(), "may not cross"));
    EXPECT_EQ(50.0, Last().x) << "the last point is restored";
    EXPECT_EQ("", Line());

    // The repeat flag hands out the previous polygon.
    SelectionPolygonRepeat() = 1;
    std::vector<PolygonEdge> again;
    // No keys are typed for this call: the two edges come from the polygon entered just before.
    // The flag is shared state and is cleared afterwards, or the calls below would get that
    // polygon too and leave their keys unread.
    EXPECT_EQ(kInputWindowCode, SelectionPolygonInput(6, &again, &count));
    EXPECT_EQ(2u, again.size());
    SelectionPolygonRepeat() = 0;

    // A crossing edge is refused at once; an empty first answer gives no polygon.
    Type("0,0\r100,100\r100,0\r0,100\r\r");
    // The edge from 100,0 to 0,100 would cut the first one at 50,50, so that point is dropped and
    // two edges remain. The empty answer then closes from 100,0 to 0,0.
    EXPECT_EQ(kInputFencePolygonCode, SelectionPolygonInput(7, &edges, &count));
    EXPECT_EQ(2, count);
    Type("\r");
    EXPECT_EQ(0, SelectionPolygonInput(7, &edges, &count));
    Type("0,0\rwhat\r\x03");
    EXPECT_EQ(kInputCancel, SelectionPolygonInput(7, &edges, &count));
    EXPECT_TRUE(Has(console.Text(), "Answer a point or Undo."));
}

TEST_F(ValueReaderTest, TableRecordNamesWithoutADrawing) {
    int index = 5;
    InputRequest request{};
    request.flags = kInputAllowEmpty;
    Type("Walls\r");
    // The argument before &index says whether the record must exist, and the last one, when 1,
    // lets a name through that is not valid.
    ASSERT_EQ(kInputOk, InputGetTableRecordName(&request, "layer", nullptr, nullptr, 0, &index, 0));
    EXPECT_EQ(-1, index) << "absent, and it need not exist";
    EXPECT_EQ(0, strcasecmp("Walls", Line().c_str()));
    Type("\r");
    EXPECT_EQ(kInputEmpty, InputGetTableRecordName(&request, "layer", nullptr, nullptr, 0, &index, 0));

    ConsoleCapture console;
    Type("Walls\r\x03");
    // The same name is now refused because the record has to exist; the reader asks again and the
    // cancel ends it.
    EXPECT_EQ(kInputCancel, InputGetTableRecordName(&request, "layer", nullptr, nullptr, 1, &index, 0));
    EXPECT_TRUE(Has(console.Text(), "The layer \"Walls\" was not found.")) << console.Text();
    Type("a<b\r\x03");
    EXPECT_EQ(kInputCancel, InputGetTableRecordName(&request, "layer", nullptr, nullptr, 0, &index, 0));
    EXPECT_TRUE(Has(console.Text(), "That is not a valid layer name."));
    Type("a<b\r");
    EXPECT_EQ(kInputOk, InputGetTableRecordName(&request, "layer", nullptr, nullptr, 0, &index, 1));
    EXPECT_EQ(-1, index);
    EXPECT_EQ("a<b", Line()) << "the text stays";
    request.flags = kInputKeywords;
    request.keywords = "?";
    Type("?\r");
    // The question mark is matched as a keyword before it is looked at as a name, so the result is
    // its number, 1.
    EXPECT_EQ(1, InputGetTableRecordName(&request, "layer", nullptr, nullptr, 0, &index, 0));
}

}  // namespace
}  // namespace drafter
