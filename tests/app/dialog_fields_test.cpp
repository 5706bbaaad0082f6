// Field binding between variables and dialog tiles: every kind read back against texts and flags (the value
// stored, or the failing binding's number and its error text), every kind filled, the field actions' status
// and the fatal reports for an unknown action and an unknown kind. The dialogs are the model's own records,
// with the console host installed for the test.
#include "commands/dialogs/dialog_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/dialogs/dialog_model.h"
#include "foundation/message_file.h"

namespace drafter {
namespace dialog_fields_test {

// Checks how binding tables carry values between C++ variables and the tiles of a dialog, in both
// directions. The fixture registers one small dialog, starts it before each test and releases it
// afterwards. A test typically puts text into a tile, passes a table of key, kind, variable
// pointer and flags to the read, fill or action function, then compares the variable, the tile
// text or the dialog's status. An entry with a null key ends each table, and the pointer's type
// must fit the kind. Expected error texts come from the message table, which therefore has to be
// open before any comparison.
constexpr double kPi = 3.14159265358979323846;

class DialogFieldsTest : public ::testing::Test {
protected:
    // Runs once for the suite. A table that is already loaded is kept, so another suite in the
    // same process can share it, and nothing here closes it again.
    static void SetUpTestSuite() {
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
        }
    }
    // The services go in before DialogStart, so the dialog is started under the console host; the
    // call hands back the previous set, which TearDown needs.
    void SetUp() override {
        saved_ = DialogServicesSet(DialogConsoleServices());
        DialogDefinition d;
        d.name = "field_test";
        // Two edit tiles let one table hold a binding that reads before the one under test, which
        // shows that failing bindings are numbered by position.
        for (const char* key : {"first", "value"}) {
            DialogTile t;
            t.key = key;
            t.kind = kDialogTileEdit;
            d.tiles.push_back(t);
        }
        DialogTile apply;
        apply.key = "apply";
        apply.kind = kDialogTileButton;
        apply.action = "apply";
        d.tiles.push_back(apply);
        // This action has no entry in kActions and is not the accept key, so choosing the tile
        // leads to the fatal report for an unknown action.
        DialogTile odd;
        odd.key = "odd";
        odd.kind = kDialogTileButton;
        odd.action = "frobnicate";
        d.tiles.push_back(odd);
        // The accept action has no entry in kActions either, yet it must end the dialog with the
        // accept status.
        DialogTile accept;
        accept.key = kDialogAcceptKey;
        accept.kind = kDialogTileButton;
        accept.action = kDialogAcceptKey;
        d.tiles.push_back(accept);
        DialogDefinitionAdd(d);
        dialog_ = DialogStart("field_test", nullptr, nullptr, 0);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use dialog_
        // without checking it.
        ASSERT_NE(nullptr, dialog_);
    }
    // The dialog is released while the services it was started under are still installed;
    // restoring first would release it through another host.
    void TearDown() override {
        DialogRelease(dialog_);
        DialogServicesSet(saved_);
    }
    // Returns a std::string so that comparisons go by content and the local buffer need not
    // outlive the call.
    std::string Value(const char* key) {
        char text[kDialogValueSize];
        TileGetValue(dialog_, key, text, sizeof text);
        return text;
    }
    // Builds the error text from the message table with the tile key put in, so rewording a
    // message does not break the tests. The fallback "?" would show as a mismatch.
    static std::string Expected(int item, const char* key) {
        char text[256];
        std::snprintf(text, sizeof text, MsgTextOr(kDialogFieldGroup, item, "?"), key);
        return text;
    }

    Dialog* dialog_ = nullptr;
    DialogServices saved_;
};

// ---- Reading back ------------------------------------------------------------------------------------------

struct ReadCase {
    // Becomes the last part of the generated test name, so it must be unique among the cases and
    // hold only letters, digits or underscores.
    const char* name;
    int kind;
    const char* text;
    int flags;
    int failure;   // 0 read, else the message item of (487, item)
    double value;  // kinds 0, 2 to 5 (5: the real), 6 and 7: the index
    int unit;      // kind 5
};

class FieldReadTest : public DialogFieldsTest, public ::testing::WithParamInterface<ReadCase> {};

// The case's binding is the second of the table (after one that reads), so a failure answers 2.
TEST_P(FieldReadTest, StoresTheValueOrAnswersTheFailingBinding) {
    const ReadCase& k = GetParam();
    int first = 0;
    // None of the cases expects -99 or index -1, so a variable that was not written can be told
    // from one that was.
    int integer = -99;
    double real = -99.0;
    DialogUnitReal unitReal{-99.0, -1};
    // The text mixes three separators on purpose: comma, semicolon and bar each end an item, which
    // makes gamma index 2 and delta index 3.
    DialogListValue list{"alpha,beta;gamma|delta", -1, 0, 0};
    DialogListValue message{nullptr, -1, kDialogFieldGroup, kDialogFieldUnreadable};  // kind 7: one item
    // The binding takes an untyped pointer, so the variable has to be picked by kind. Real,
    // distance and angle all store a double and share the default.
    void* value = &real;
    if (k.kind == kFieldInteger) value = &integer;
    if (k.kind == kFieldUnitReal) value = &unitReal;
    if (k.kind == kFieldListItem) value = &list;
    if (k.kind == kFieldMessageList) value = &message;
    const DialogFieldBinding table[] = {{"first", kFieldInteger, &first, 0},
                                        {"value", k.kind, value, k.flags},
                                        {nullptr, 0, nullptr, 0}};
    TileSetValue(dialog_, "first", "7");
    TileSetValue(dialog_, "value", k.text);
    const int answer = DialogFieldsRead(dialog_, table);
    // Holds for failing cases too: bindings are stored in table order, and a later failure does
    // not undo the earlier ones.
    EXPECT_EQ(7, first) << "the binding before the case read";
    if (k.failure) {
        EXPECT_EQ(2, answer);
        EXPECT_EQ(Expected(k.failure, "value"), DialogFieldError());
        EXPECT_EQ(-99, integer);
        EXPECT_EQ(-99.0, real) << "a refused value is not stored";
        return;
    }
    ASSERT_EQ(0, answer) << DialogFieldError();
    // A successful read has to leave the error text empty, not just answer 0.
    EXPECT_STREQ("", DialogFieldError());
    switch (k.kind) {
        case kFieldInteger: EXPECT_EQ(static_cast<int>(k.value), integer); break;
        case kFieldUnitReal:
            EXPECT_DOUBLE_EQ(k.value, unitReal.value);
            EXPECT_EQ(k.unit, unitReal.unit);
            break;
        case kFieldListItem: EXPECT_EQ(static_cast<int>(k.value), list.index); break;
        case kFieldMessageList: EXPECT_EQ(static_cast<int>(k.value), message.index); break;
        // Angles go through a degree conversion, so they are compared with a tolerance: 45d30' is
        // 45.5 degrees, about 0.794 radian.
        default: EXPECT_NEAR(k.value, real, 1e-12); break;
    }
}

// Flags change the outcome for the same text: "3/4" reads as 0.75 without flags but is unreadable
// with kFieldNumberFirst. For list items, "gamma" is matched by text and gives 2, "3" is taken as
// an index, and "4" is refused because the four items end at index 3.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FieldReadTest,
    ::testing::Values(
        ReadCase{"Integer", kFieldInteger, "12", 0, 0, 12, 0},
        ReadCase{"IntegerWithTrailingText", kFieldInteger, "12x", 0, kDialogFieldUnreadable, 0, 0},
        ReadCase{"IntegerZeroRefused", kFieldInteger, "0", kFieldNoZero, kDialogFieldZero, 0, 0},
        ReadCase{"IntegerNegativeRefused", kFieldInteger, "-3", kFieldNoNegative, kDialogFieldNegative, 0, 0},
        ReadCase{"IntegerNegativeAllowed", kFieldInteger, "-3", kFieldNoZero, 0, -3, 0},
        ReadCase{"Real", kFieldReal, " 2.5 ", 0, 0, 2.5, 0},
        ReadCase{"RealNotANumber", kFieldReal, "abc", 0, kDialogFieldUnreadable, 0, 0},
        ReadCase{"RealEmpty", kFieldReal, "", 0, kDialogFieldUnreadable, 0, 0},
        ReadCase{"DistanceFraction", kFieldDistance, "3/4", 0, 0, 0.75, 0},
        ReadCase{"DistanceFractionNotAPlainNumber", kFieldDistance, "3/4", kFieldNumberFirst, kDialogFieldUnreadable, 0, 0},
        ReadCase{"DistancePlainNumberFirst", kFieldDistance, "2.25", kFieldNumberFirst, 0, 2.25, 0},
        ReadCase{"DistanceNegativeRefused", kFieldDistance, "-2", kFieldNoNegative, kDialogFieldNegative, 0, 0},
        ReadCase{"DistanceZeroRefused", kFieldDistance, "0", kFieldNoZero | kFieldNoNegative, kDialogFieldZero, 0, 0},
        ReadCase{"DistanceUnreadable", kFieldDistance, "two", 0, kDialogFieldUnreadable, 0, 0},
        ReadCase{"AngleDegrees", kFieldAngle, "90", 0, 0, kPi / 2, 0},
        ReadCase{"AngleDegreesMinutes", kFieldAngle, "45d30'", 0, 0, 45.5 * kPi / 180, 0},
        ReadCase{"AngleRadians", kFieldAngle, "1r", 0, 0, 1.0, 0},
        ReadCase{"AngleZeroRefused", kFieldAngle, "0", kFieldNoZero, kDialogFieldZero, 0, 0},
        ReadCase{"UnitRealPlain", kFieldUnitReal, "2.5", 0, 0, 2.5, 0},
        ReadCase{"UnitRealLetter", kFieldUnitReal, "2.5p", 0, 0, 2.5, 1},
        ReadCase{"UnitRealUnknownLetter", kFieldUnitReal, "2.5q", 0, kDialogFieldUnreadable, 0, 0},
        ReadCase{"UnitRealNegativeRefused", kFieldUnitReal, "-1P", kFieldNoNegative, kDialogFieldNegative, 0, 0},
        ReadCase{"ListItemByText", kFieldListItem, "gamma", 0, 0, 2, 0},
        ReadCase{"ListItemByIndex", kFieldListItem, "3", 0, 0, 3, 0},
        ReadCase{"ListItemUnknown", kFieldListItem, "epsilon", 0, kDialogFieldUnreadable, 0, 0},
        ReadCase{"ListIndexBeyond", kFieldListItem, "4", 0, kDialogFieldUnreadable, 0, 0},
        ReadCase{"MessageListIndex", kFieldMessageList, "0", 0, 0, 0, 0},
        ReadCase{"MessageListBeyond", kFieldMessageList, "9", 0, kDialogFieldUnreadable, 0, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Text is copied with its blanks, and kFieldNoZero has no effect on this kind. Overlong input is
// cut rather than refused: 300 characters still answer 0 and leave kDialogValueSize - 1 of them
// plus the terminator.
TEST_F(DialogFieldsTest, TextIsReadAsItStandsUpToTheBufferSize) {
    char text[kDialogValueSize] = "old";
    const DialogFieldBinding table[] = {{"value", kFieldText, text, kFieldNoZero}, {nullptr, 0, nullptr, 0}};
    TileSetValue(dialog_, "value", "  two words ");
    EXPECT_EQ(0, DialogFieldsRead(dialog_, table));
    EXPECT_STREQ("  two words ", text);
    const std::string longText(300, 'x');
    TileSetValue(dialog_, "value", longText.c_str());
    EXPECT_EQ(0, DialogFieldsRead(dialog_, table));
    EXPECT_EQ(static_cast<std::size_t>(kDialogValueSize - 1), std::strlen(text));
}

// ---- Filling ---------------------------------------------------------------------------------------------------

TEST_F(DialogFieldsTest, FillsEveryKindFromItsVariable) {
    struct FillCase {
        const char* name;
        int kind;
        void* value;
        const char* text;
    };
    int integer = -12;
    char text[kDialogValueSize] = "plain text";
    double real = 2.5;
    double distance = 2.5;
    DialogUnitReal withUnit{0.75, 1}, withoutUnit{0.75, 0};
    // Indexes 7 and -1 both lie outside their lists. Filling does not fail on them but shows the
    // first item, alpha.
    DialogListValue item{"alpha,beta,gamma", 1, 0, 0}, beyond{"alpha,beta,gamma", 7, 0, 0};
    DialogListValue negative{"alpha,beta", -1, 0, 0};
    // The same 2.5 appears as "2.5" for a real and "2.5000" for a distance, which follows the
    // drawing's length format. Unit 1 adds the letter P, and unit 0 adds nothing.
    const FillCase cases[] = {
        {"integer", kFieldInteger, &integer, "-12"},
        {"text", kFieldText, text, "plain text"},
        {"real", kFieldReal, &real, "2.5"},
        {"distance", kFieldDistance, &distance, "2.5000"},
        {"unit letter", kFieldUnitReal, &withUnit, "0.75P"},
        {"no unit letter", kFieldUnitReal, &withoutUnit, "0.75"},
        {"list item", kFieldListItem, &item, "beta"},
        {"index beyond the list takes the first", kFieldListItem, &beyond, "alpha"},
        {"negative index takes the first", kFieldListItem, &negative, "alpha"},
    };
    // All cases go through the one tile, so each fill must replace the text left by the case
    // before it.
    for (const FillCase& k : cases) {
        const DialogFieldBinding table[] = {{"value", k.kind, k.value, 0}, {nullptr, 0, nullptr, 0}};
        DialogFieldsFill(dialog_, table);
        EXPECT_EQ(k.text, Value("value")) << k.name;
    }
}

TEST_F(DialogFieldsTest, MessageListFillsTheItemsAndTheIndex) {
    // The list text is null because the items of this kind come from the message named by group
    // and item; only the index 1 is the variable's own.
    DialogListValue v{nullptr, 1, kDialogFieldGroup, kDialogFieldUnreadable};
    const DialogFieldBinding table[] = {{"value", kFieldMessageList, &v, 0}, {nullptr, 0, nullptr, 0}};
    DialogFieldsFill(dialog_, table);
    // The tile receives the index as text, unlike kFieldListItem, which shows the item itself.
    EXPECT_EQ("1", Value("value"));
    const DialogTile* t = DialogTileFind(dialog_, "value");
    ASSERT_NE(nullptr, t);
    EXPECT_FALSE(t->list.empty());
}

TEST_F(DialogFieldsTest, FilledValuesReadBackUnchanged) {
    int integer = 42;
    double distance = 3.125, angle = 0.5;
    DialogUnitReal unit{1.5, 1};
    const DialogFieldBinding table[] = {{"first", kFieldInteger, &integer, 0},
                                        {"value", kFieldUnitReal, &unit, 0},
                                        {nullptr, 0, nullptr, 0}};
    DialogFieldsFill(dialog_, table);
    // The variables are cleared between filling and reading, so a read that stored nothing could
    // not pass.
    integer = 0;
    unit = DialogUnitReal{0.0, 0};
    EXPECT_EQ(0, DialogFieldsRead(dialog_, table));
    EXPECT_EQ(42, integer);
    EXPECT_EQ(1.5, unit.value);
    EXPECT_EQ(1, unit.unit);
    // Binds the same two tiles again under other kinds; the kind belongs to the binding, not to
    // the tile.
    const DialogFieldBinding lengths[] = {{"first", kFieldDistance, &distance, 0},
                                          {"value", kFieldAngle, &angle, 0},
                                          {nullptr, 0, nullptr, 0}};
    DialogFieldsFill(dialog_, lengths);
    distance = angle = 0.0;
    EXPECT_EQ(0, DialogFieldsRead(dialog_, lengths));
    EXPECT_NEAR(3.125, distance, 1e-9);
    // Angles are shown in the drawing's angle units and precision (whole degrees by default).
    EXPECT_EQ("29", Value("value"));
    // 0.5 radian is about 28.65 degrees and is shown as 29, so reading back gives about 0.506.
    // Precision lost in the display is lost in the variable too.
    EXPECT_NEAR(29.0 * kPi / 180.0, angle, 1e-12);
}

// ---- Actions ------------------------------------------------------------------------------------------------------

const DialogFieldActionEntry kActions[] = {{"apply", 3}, {"other", 5}, {nullptr, 0}};

TEST_F(DialogFieldsTest, ActionsEndTheDialogWithTheirStatus) {
    struct ActionCase {
        const char* tile;
        const char* first;
        int status;
    };
    const ActionCase cases[] = {
        {"apply", "5", 3},
        {kDialogAcceptKey, "5", kDialogStatusAccept},
        {"apply", "0", kDialogStatusAgain},  // the field refuses zero: shown again with its error
    };
    for (const ActionCase& k : cases) {
        int first = 0;
        const DialogFieldBinding table[] = {{"first", kFieldInteger, &first, kFieldNoZero}, {nullptr, 0, nullptr, 0}};
        // One dialog serves all the cases, so the end mark and the error of the previous case are
        // wiped first; otherwise the checks below could pass on old state.
        dialog_->ended = 0;
        dialog_->error.clear();
        TileSetValue(dialog_, "first", k.first);
        // The bindings are read before the status is settled: "5" lets apply end with its table
        // status 3, while "0" is refused by kFieldNoZero and turns the same action into
        // kDialogStatusAgain.
        DialogFieldAction(kActions, dialog_, table, k.tile);
        // The dialog also ends when a field is refused; the status tells the caller to show it
        // again.
        EXPECT_EQ(1, dialog_->ended) << k.tile;
        EXPECT_EQ(k.status, dialog_->status) << k.tile << " " << k.first;
        if (k.status == kDialogStatusAgain) {
            EXPECT_EQ(Expected(kDialogFieldZero, "first"), dialog_->error);
        } else {
            EXPECT_TRUE(dialog_->error.empty());
        }
    }
}

TEST_F(DialogFieldsTest, ActionsSetTheirRoutines) {
    // The counter is static because the lambdas become plain function pointers and cannot capture.
    // It is reset below so that repeated runs in one process start from zero.
    static int calls = 0;
    calls = 0;
    // No tile has the key of the second pair, so that pair must be passed over without harm to the
    // first. Its routine adds 100, which would stand out in the count.
    const DialogActionPair pairs[] = {{"apply", [](Dialog*, const char*) { ++calls; }},
                                      {"missing", [](Dialog*, const char*) { calls += 100; }},
                                      {nullptr, nullptr}};
    DialogActionsSet(dialog_, pairs);
    const DialogTile* apply = DialogTileFind(dialog_, "apply");
    ASSERT_NE(nullptr, apply);
    ASSERT_NE(nullptr, apply->routine);
    apply->routine(dialog_, "apply");
    EXPECT_EQ(1, calls);
}

using DialogFieldsDeathTest = DialogFieldsTest;

// EXPECT_EXIT runs the call in a child process and matches the child's error output, so the exit
// with code 1 leaves this process and its dialog as they were.
TEST_F(DialogFieldsDeathTest, AnActionNotInTheTableIsFatal) {
    const std::string text = MsgTextOr(kDialogFieldGroup, kDialogFieldUnknownAction, "?");
    EXPECT_EXIT(DialogFieldAction(kActions, dialog_, nullptr, "odd"), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr(text));
}

TEST_F(DialogFieldsDeathTest, AnUnknownKindIsFatalWhenFilledAndWhenRead) {
    const std::string text = MsgTextOr(kDialogFieldGroup, kDialogFieldUnknownKind, "?");
    double v = 0.0;
    // Kind 8 is one past the message list, kind 7. Reading and filling each have to catch it, so
    // both are tried with the same table.
    const DialogFieldBinding table[] = {{"value", 8, &v, 0}, {nullptr, 0, nullptr, 0}};
    EXPECT_EXIT(DialogFieldsFill(dialog_, table), ::testing::ExitedWithCode(1), ::testing::HasSubstr(text));
    EXPECT_EXIT(DialogFieldsRead(dialog_, table), ::testing::ExitedWithCode(1), ::testing::HasSubstr(text));
}

}  // namespace dialog_fields_test
}  // namespace drafter
