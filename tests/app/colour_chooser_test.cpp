// The colour chooser model: the button grid's identifiers and cells, the component fields (300 while unset,
// three characters, above 255 kept at 255, letters refused with the old value back, empty is 0), the
// scroll steps at their ends, the reset, and what the run writes back (cancel nothing, OK only with the
// check passing).
#include "app/colour_chooser.h"

#include <gtest/gtest.h>

#include "foundation/message_file.h"

namespace drafter {
namespace colour_chooser_test {

class ColourChooserTest : public ::testing::Test {
protected:
    // The message table is opened once for the suite, and only if an earlier suite has not loaded
    // it already.
    static void SetUpTestSuite() {
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
        }
    }
    // The state is filled and copied to saved before the initialising message is sent, since that
    // message takes the shown colour from it. Some tests call this again to start each row from a
    // fresh dialog.
    void SetUp() override {
        d_ = ColourChooserDialog{};
        d_.state.words[kColourWordChosen] = ColourRgb(10, 20, 30);
        d_.state.words[ColourRoleWord(83)] = ColourRgb(1, 2, 3);
        d_.state.words[ColourRoleWord(84)] = ColourRgb(4, 5, 6);
        d_.saved = d_.state;
        ColourChooserProc(&d_, kChooserMsgInit, 0, 0);
    }
    // A command packs the control's identifier into the low 16 bits and the notification into the
    // high 16. The text travels as a pointer in the last argument, so it has to stay alive until
    // the call returns.
    void Type(int field, const char* text) {
        ColourChooserProc(
            &d_, kChooserMsgCommand,
            static_cast<std::uintptr_t>(field) | (static_cast<std::uintptr_t>(kChooserNotifyChange) << 16),
            reinterpret_cast<std::intptr_t>(text));
    }
    void Press(int id) { ColourChooserProc(&d_, kChooserMsgCommand, static_cast<std::uintptr_t>(id), 0); }
    // The scroll code sits in the low 16 bits and the thumb position in the high 16. The last
    // argument names the bar, which decides the component that moves.
    void ScrollBy(int bar, int code, int thumb = 0) {
        ColourChooserProc(&d_, kChooserMsgHScroll,
                          static_cast<std::uintptr_t>(code) | (static_cast<std::uintptr_t>(thumb) << 16),
                          bar);
    }
    ColourChooserDialog d_;
};

TEST_F(ColourChooserTest, InitialisationLaysOutButtonsAndUnsetsComponents) {
    // The components start unset although a colour is already shown: the preview and the fields
    // come from the chosen colour, so field 0 reads 10 while its component still holds
    // kColourComponentUnset.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kColourComponentUnset, d_.component[i]);
    EXPECT_EQ(ColourRgb(10, 20, 30), d_.preview);
    EXPECT_EQ("10", d_.field[0]);
    EXPECT_EQ(3, d_.fieldLimit);
    EXPECT_EQ(255, d_.scrollMax);
    EXPECT_EQ(kChooserRoleFirst, d_.currentRole);
    ASSERT_EQ(16u, d_.buttons.size());
    // Default layout: client width 400, reference 111 left 200 top 20, reference 121 bottom 120.
    const int column = (400 - 200) / 8, row = (120 - 20 + 2) / 4;
    // The identifiers run down each column first: 200 and 201 are the two rows of column 0, and
    // 202 starts column 1. Both cells are 25 wide and high after integer division, and a button
    // takes nine tenths, 225 / 10 = 22.
    for (const ChooserButton& b : d_.buttons) {
        const int c = (b.id - 200) / 2, r = (b.id - 200) % 2;
        EXPECT_EQ(200 + c * column, b.rect.left) << b.id;
        EXPECT_EQ(20 + r * row + 10, b.rect.top) << b.id;
        EXPECT_EQ(column * 9 / 10, b.rect.right - b.rect.left) << b.id;
        EXPECT_EQ(row * 9 / 10, b.rect.bottom - b.rect.top) << b.id;
    }
    ASSERT_EQ(4u, d_.labels.size());
    EXPECT_EQ(82, d_.labels[0].id);
    EXPECT_EQ(88, d_.labels[1].id);
}

TEST_F(ColourChooserTest, FieldInputs) {
    struct Case {
        const char* typed;
        const char* shown;
        int red;
        int refusals;
    };
    const Case cases[] = {
        {"300", "255", 255, 0},   // above 255 is 255
        {"1000", "100", 100, 0},  // only three characters are taken
        {"", "0", 0, 0},          // empty is 0
        {"12a", "10", -1, 1},     // letters: the old value back, the component untouched
        {"77", "77", 77, 0},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh dialog, because a component, refusal count or modified mark left
        // by the row before would change the result.
        SetUp();
        SCOPED_TRACE(c.typed);
        Type(kChooserFieldRed, c.typed);
        EXPECT_EQ(c.shown, d_.field[0]);
        EXPECT_EQ(c.refusals, d_.refusals);
        // A red of -1 marks a refused row. The text 12a has just three characters, so the letter
        // and not the length causes the refusal, and the modified word must stay 0.
        if (c.red < 0) {
            EXPECT_EQ(kColourComponentUnset, d_.component[0]);
            EXPECT_EQ(kChooserFieldRed, d_.selectedField);
            EXPECT_EQ(0u, d_.state.words[kColourWordModified]);
        } else {
            EXPECT_EQ(c.red, d_.component[0]);
            EXPECT_EQ(c.red, d_.scroll[0]);
            // The unset components keep the channels shown.
            EXPECT_EQ(ColourRgb(c.red, 20, 30), d_.state.words[kColourWordChosen]);
            EXPECT_EQ(ColourRgb(c.red, 20, 30), d_.preview);
            EXPECT_EQ(1u, d_.state.words[kColourWordModified]);
        }
    }
}

// A page is 16 and a line is 1, and results are held within 0 and 255: 17 pages left to 1, 16 to
// 0, and 250 pages right to 255 instead of 266. The thumb codes take the given position directly.
TEST_F(ColourChooserTest, ScrollSteps) {
    struct Case {
        int start;
        int code;
        int thumb;
        int expected;
    };
    const Case cases[] = {
        {16, kScrollPageLeft, 0, 0},       {17, kScrollPageLeft, 0, 1}, {250, kScrollPageRight, 0, 255},
        {100, kScrollPageRight, 0, 116},   {0, kScrollLineLeft, 0, 0},  {255, kScrollLineRight, 0, 255},
        {5, kScrollLineLeft, 0, 4},        {5, kScrollLineRight, 0, 6}, {5, kScrollThumbTrack, 200, 200},
        {5, kScrollThumbPosition, 40, 40}, {5, kScrollLeftEnd, 0, 0},   {5, kScrollRightEnd, 0, 255},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(testing::Message() << c.start << " code " << c.code);
        // The start value is typed into the field because typing also moves the scroll position,
        // and the step that follows counts from there. The temporary string lives until the end of
        // this statement, so the pointer holds for the call.
        Type(kChooserFieldGreen, std::to_string(c.start).c_str());
        ScrollBy(kChooserScrollGreen, c.code, c.thumb);
        // The bar, the field and the green channel of the chosen colour show one value, so a step
        // has to change all three together.
        EXPECT_EQ(c.expected, d_.scroll[1]);
        EXPECT_EQ(std::to_string(c.expected), d_.field[1]);
        EXPECT_EQ(c.expected, ColourGreen(d_.state.words[kColourWordChosen]));
    }
}

TEST_F(ColourChooserTest, ButtonsRolesAndReset) {
    Press(kChooserButtonFirst + 3);  // column 1, row 1
    EXPECT_EQ(kColourBasicColours[3], d_.state.words[kColourWordChosen]);
    EXPECT_EQ(ColourRed(kColourBasicColours[3]), d_.component[0]);
    // A role with the toggle set shows its alternate colour, then the toggle is cleared.
    Press(kChooserToggle);
    EXPECT_EQ(1u, d_.state.words[kColourWordToggle]);
    // With the toggle set, role 83 shows the colour stored for 84. The toggle serves one press
    // only, so the second press of 83 below shows its own colour.
    Press(83);
    EXPECT_EQ(ColourRgb(4, 5, 6), d_.preview);
    EXPECT_EQ(0u, d_.state.words[kColourWordToggle]);
    Press(83);
    EXPECT_EQ(ColourRgb(1, 2, 3), d_.preview);
    // A choice in the list sends its index as the last argument, and index 0 is role 82.
    ColourChooserProc(&d_, kChooserMsgCommand, kChooserRoleList | (kChooserNotifySelect << 16), 0);
    EXPECT_EQ(82, d_.currentRole);
    // The reset brings back the colours saved before the changes, so the basic colour picked above
    // is dropped and the components are unset again.
    Press(kChooserReset);
    EXPECT_EQ(0u, d_.state.words[kColourWordModified]);
    EXPECT_EQ(ColourRgb(10, 20, 30), d_.state.words[kColourWordChosen]);
    EXPECT_EQ(kChooserRoleFirst, d_.currentRole);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kColourComponentUnset, d_.component[i]);
}

// The run with a test host that presses a button, then ends as told.
int g_endWith = 0;
// The host is a plain function that receives only the dialog, so the test passes it the wanted
// ending and the bad value through globals.
std::uint32_t g_badWord = 0;
int PressingHost(ColourChooserDialog* d) {
    // The press changes the dialog's chosen colour before the end is known, so a cancelled run has
    // a real change that must not reach the caller.
    ColourChooserProc(d, kChooserMsgCommand, kChooserButtonFirst + 5, 0);
    d->state.words[9] = g_badWord;
    if (g_badWord) d->state.words[1] = 0xFF000000u;  // a value the check refuses
    return g_endWith;
}

TEST(ColourChooserRunTest, WrittenBackOnlyOnOkWithTheCheck) {
    struct Case {
        int end;
        std::uint32_t bad;
        int result;
        bool written;
    };
    // Only an ending of 1 with a valid state writes the colour back. The last row still returns 1,
    // because the result reports how the dialog ended, so a caller cannot take 1 as proof that its
    // state was changed.
    const Case cases[] = {{1, 0, 1, true}, {0, 0, 0, false}, {-1, 0, 0, false}, {1, 1, 1, false}};
    const ColourChooserHost old = ColourChooserHostSet(&PressingHost);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "end " << c.end << " bad " << c.bad);
        g_endWith = c.end;
        g_badWord = c.bad;
        // A new state for each row, with a colour no earlier row has written to, makes an unwanted
        // write visible.
        ColourChooserState state;
        state.words[kColourWordChosen] = ColourRgb(9, 9, 9);
        EXPECT_EQ(c.result, ColourChooserRun(nullptr, &state));
        EXPECT_EQ(c.written ? kColourBasicColours[5] : ColourRgb(9, 9, 9), state.words[kColourWordChosen]);
    }
    // The host is shared by the program, so the one found at the start is put back. The checks in
    // the loop are EXPECTs, which do not leave the test before this line.
    ColourChooserHostSet(old);
}

// An unchanged state passes. Each refusal alters one word of a fresh copy: a modified mark of 2,
// or a colour word with a bit set above its three 8 bit channels.
TEST(ColourChooserRunTest, StateCheck) {
    ColourChooserState s;
    EXPECT_NE(0, ColourStateCheck(s, s));
    ColourChooserState bad = s;
    bad.words[kColourWordModified] = 2;
    EXPECT_EQ(0, ColourStateCheck(s, bad));
    bad = s;
    bad.words[3] = 0x01000000u;
    EXPECT_EQ(0, ColourStateCheck(s, bad));
}

}  // namespace colour_chooser_test
}  // namespace drafter
