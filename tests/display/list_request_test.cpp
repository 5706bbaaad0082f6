// Tests of the list-language request helpers with a fake interpreter: angles, numeric arguments, functions,
// the frames of the shared request block, request records and the unpacking of one record.
#include "display/list_request.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/char_class.h"

namespace drafter {
namespace list_request_test {

using testing::ExitedWithCode;

// ---- The fake interpreter
// ----------------------------------------------------------------------------------

struct Fake {
    std::deque<InterpCell> cells;  // stable addresses
    std::vector<InterpCell*> arguments;
    // The index moves forward and is not rewound within a test, so a test that appends to
    // `arguments` after a read has the new cell handed out next.
    std::size_t nextArgument = 0;
    std::vector<std::pair<int, std::string>> lookups;
    std::vector<InterpCell*> symbols;  // what symbolFind answers, by name order
    int answer = kRequestStatusAnswered;
    // A snapshot of the shared block and state at the moment `eval` ran. It has to be copied
    // there, because the block's fields are overwritten again when a frame is restored.
    struct Op {
        int op;
        std::int32_t value;
        std::int16_t length;
        int depth;
        bool open;
    };
    std::vector<Op> ops;
    std::vector<std::string> calls;
    std::int32_t unpackFirst = 0;
    std::vector<std::string> unpackItems;
    InterpCell* callResult = nullptr;  // what the program side answers an external call
};
// The hooks capture nothing, so they reach the running test's Fake through this pointer. It is set
// in SetUp and null again after TearDown, so NewCell and the hooks may run only between the two.
Fake* g_fake = nullptr;

// The cell belongs to the Fake's deque and lives as long as the fixture. Growing a deque at its
// back leaves references to earlier elements valid, so a test can hold several cells while it
// makes more.
InterpCell* NewCell(int type) {
    g_fake->cells.emplace_back();
    g_fake->cells.back().type = static_cast<std::uint8_t>(type);
    return &g_fake->cells.back();
}

ListRequestHooks FakeHooks() {
    ListRequestHooks hooks;
    hooks.intern = [](const char*) { return NewCell(0); };
    hooks.cellAlloc = &NewCell;
    // Records what the program side would see for each operation, then answers with `answer`. A
    // test sets that to 0 to play a program side that does not respond.
    hooks.eval = [](int op) {
        const ListRequestBlock& block = ListRequestBlockMain();
        const ListRequestState& state = ListRequestStateMain();
        g_fake->ops.push_back({op, block.value, block.length, state.depth, state.open});
        return g_fake->answer;
    };
    hooks.argumentNext = [](void*) -> InterpCell* {
        return g_fake->nextArgument < g_fake->arguments.size() ? g_fake->arguments[g_fake->nextArgument++]
                                                               : nullptr;
    };
    // The answer is the front of `symbols` whatever table or name is asked for. The choice of
    // table and the folding of the name are therefore checked through `lookups`, not through the
    // result.
    hooks.symbolFind = [](int table, const char* name) -> InterpCell* {
        g_fake->lookups.emplace_back(table, name);
        return g_fake->symbols.empty() ? nullptr : g_fake->symbols.front();
    };
    // Writes the depth and the open flag into the log as text, so a call made with the block saved
    // reads "call depth 1" and one made inside an open request would end in " open".
    hooks.externalCall = [](InterpCell* function) {
        const ListRequestState& state = ListRequestStateMain();
        g_fake->calls.push_back("call depth " + std::to_string(state.depth) + (state.open ? " open" : ""));
        (void)function;
        return g_fake->callResult;
    };
    hooks.externalRelease = [](InterpCell*) { g_fake->calls.push_back("release"); };
    // Upper-cases in place and stops at the limit or the terminator, whichever comes first. The
    // unpacking test recognises the item that went through this hook by its capitals.
    hooks.textPrepare = [](char* text, int limit) {
        for (int i = 0; i < limit && text[i]; ++i) text[i] = static_cast<char>(std::toupper(text[i]));
    };
    // Copies the item strings so that they can be compared after the unpacking has returned. The 5
    // differs from the 0 given when no handler is installed, which shows that the handler's own
    // result is passed back.
    hooks.unpackHandler = [](std::int32_t first, const char* const* items) {
        g_fake->unpackFirst = first;
        g_fake->unpackItems.assign(items, items + kUnpackItemCount);
        return 5;
    };
    return hooks;
}

// Request block, request state and hooks are shared by the whole process, so the fixture resets
// the first two before and after each test and puts the earlier hooks back. Tests that need no
// interpreter use plain TEST instead.
class ListRequest : public testing::Test {
protected:
    void SetUp() override {
        // In this style a death test starts the program again and runs the test from its beginning
        // up to the dying statement. The setup before each EXPECT_EXIT is therefore repeated in
        // the child, and what the child changes does not reach the parent.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        g_fake = &fake_;
        previous_ = ListRequestHooksInstall(FakeHooks());
        ListRequestBlockMain() = ListRequestBlock{};
        ListRequestStateMain() = ListRequestState{};
    }
    void TearDown() override {
        // The fake hooks are taken out before g_fake is cleared, since they dereference it.
        ListRequestHooksInstall(previous_);
        ListRequestBlockMain() = ListRequestBlock{};
        ListRequestStateMain() = ListRequestState{};
        g_fake = nullptr;
    }
    // A request open at depth 0 with the block's own values.
    static void OpenRequest() {
        // Sets no depth, but relies on the 0 left by SetUp. The values are arbitrary but distinct
        // and nonzero, so a field that was not saved or restored shows up against a default block.
        ListRequestBlock& block = ListRequestBlockMain();
        block.status = 3;
        block.value = 1234;
        block.length = 20;
        ListRequestStateMain().open = true;
    }

    Fake fake_;
    ListRequestHooks previous_;
};

// ---- Numbers and functions
// ----------------------------------------------------------------------------------

TEST(ListRequestAngles, EachQuadrantAndTheAxes) {
    constexpr double kPi = std::numbers::pi;
    struct Case {
        double a;
        double b;
        double angle;
    };
    // The first component acts as the sine and the second as the cosine: (1, 2) gives atan(1/2),
    // and (1, -1) gives 3π/4. The results run from -π to π, (0, -1) gives +π, and (0, 0) is
    // defined as 0.
    const Case cases[] = {
        {1, 1, kPi / 4},        {1, -1, 3 * kPi / 4}, {-1, -1, -3 * kPi / 4}, {-1, 1, -kPi / 4},
        {0, -1, kPi},           {2, 0, kPi / 2},      {-2, 0, -kPi / 2},      {0, 0, 0},
        {1, 2, std::atan(0.5)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.angle, AngleOfComponents(c.a, c.b), 1e-12) << c.a << ", " << c.b;
}

TEST_F(ListRequest, NumberArgumentsAreWidenedOrRefused) {
    InterpCell* integer = NewCell(kCellTypeInteger);
    integer->first.integer = -7;
    InterpCell* real = NewCell(kCellTypeReal);
    real->first.real = 2.5;
    fake_.arguments = {integer, real};
    EXPECT_EQ(-7.0, InterpNumberArg(nullptr));
    // The result call repeats the number last read without taking another argument; otherwise the
    // read after it would not find 2.5.
    EXPECT_EQ(-7.0, InterpNumericResult());
    EXPECT_EQ(2.5, InterpNumberArg(nullptr));
    EXPECT_EQ(2.5, InterpNumericResult());
    // Another type, or no argument left: the bad-argument error, which ends the program in the least form.
    EXPECT_EXIT(InterpNumberArg(nullptr), ExitedWithCode(1), "bad argument type");
    // Both earlier cells were consumed in this process, so the new cell is the next one read. The
    // exit check before it found the list at its end and did not move the index.
    fake_.arguments.push_back(NewCell(kCellTypeBuiltin));
    EXPECT_EXIT(InterpNumberArg(nullptr), ExitedWithCode(1), "bad argument type");
}

TEST_F(ListRequest, FunctionsAreFoundByTheUpperCasedNameInTheTableOfItsForm) {
    InterpCell* symbol = NewCell(0);
    fake_.symbols = {symbol};
    struct Case {
        int valueType;
        bool found;
    };
    const Case cases[] = {{kCellTypeBuiltin, true}, {kCellTypeExternal, true}, {kCellTypeInteger, false}};
    for (const Case& c : cases) {
        // The type of the cell bound to the symbol decides: builtin and external values count as
        // functions, while an integer makes the lookup answer null although the symbol itself was
        // found.
        symbol->first.cell = NewCell(c.valueType);
        // The name is folded in place, so it must be a writable array, and it is made afresh in
        // each round to start in lower case again.
        char name[] = "c:draw";
        EXPECT_EQ(c.found ? symbol : nullptr, InterpFindFunction(name)) << c.valueType;
        EXPECT_STREQ("C:DRAW", name);
    }
    // The "c:" in front sends the name to the command table, prefix included. A name without it,
    // such as "Sum" below, is looked up in the table of plain names.
    EXPECT_EQ(kSymbolTableCommands, fake_.lookups.back().first);
    char plain[] = "Sum";
    InterpFindFunction(plain);
    EXPECT_EQ((std::pair<int, std::string>{kSymbolTableNames, "SUM"}), fake_.lookups.back());
    symbol->first.cell = nullptr;
    EXPECT_EQ(nullptr, InterpFindFunction(plain)) << "an unbound symbol";
}

TEST_F(ListRequest, TheTrailByteOfADoubleBytePairKeepsItsCase) {
    // The code page kind and the character table outlast the test, so the kind is kept here and
    // both are set back at the end.
    const int kind = CodePageKind();
    CharClassResetDefault();
    // The literal is split after \x81 because a hex escape takes in as many hex digits as follow,
    // and the "a" would become part of it. With the default table 0x81 is an ordinary character,
    // so the "a" after it is folded.
    char single[] =
        "x\x81"
        "ay";
    InterpFindFunction(single);
    EXPECT_STREQ(
        "X\x81"
        "AY",
        single);
    const CharClassEntry lead = CharClassTable()[0x81];
    // Adds the lead-byte flag and keeps the entry's other properties. The double-byte kind is set
    // as well before the pair is tried.
    ASSERT_EQ(0, CharClassSet(0x81, lead.flags | kCharLeadByte, lead.other_case, lead.weight));
    ASSERT_EQ(kCodePageKindDoubleByte, CodePageSetKind(kCodePageKindDoubleByte));
    char pair[] =
        "x\x81"
        "ay";
    // Now 0x81 and "a" form one character, so the "a" is a trail byte and stays as it is, while
    // the "x" before and the "y" after are folded.
    InterpFindFunction(pair);
    EXPECT_STREQ(
        "X\x81"
        "aY",
        pair);
    // A lead byte right before the terminator has no trail byte; the folding must stop there and
    // not step over the end of the string.
    char endsInLead[] = "b\x81";
    InterpFindFunction(endsInLead);
    EXPECT_STREQ("B\x81", endsInLead);
    CharClassResetDefault();
    CodePageSetKind(kind);
}

TEST_F(ListRequest, AnExternalFunctionIsBoundCalledAndReleasedAroundASavedBlock) {
    // The three integers lend nothing but their distinct addresses, which show that entry, owner
    // and data each land in their own slot of the cell.
    int entry = 0;
    int data = 0;
    int owner = 0;
    InterpCell* cell = InterpDefineExternal("ext", &entry, &data, &owner);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(kCellTypeExternal, cell->type);
    EXPECT_EQ(&entry, cell->first.pointer);
    EXPECT_EQ(&owner, cell->second.pointer);
    EXPECT_EQ(&data, cell->extra.pointer);

    InterpCell* result = NewCell(kCellTypeInteger);
    fake_.callResult = result;
    OpenRequest();
    EXPECT_EQ(result, ExternalFunctionCall(cell));
    ExternalFunctionRelease(cell);
    EXPECT_EQ(kCellReleased, cell->flags & kCellReleased);
    // The program side ran with the block saved (depth 1, no request open); it was restored after each.
    EXPECT_EQ((std::vector<std::string>{"call depth 1", "release"}), fake_.calls);
    ASSERT_EQ(4u, fake_.ops.size());
    // The call and the release each have their own save and restore, in that order. A single pair
    // around both would leave two operations here.
    EXPECT_EQ((std::vector<int>{kOpFrameSave, kOpFrameRestore, kOpFrameSave, kOpFrameRestore}),
              (std::vector<int>{fake_.ops[0].op, fake_.ops[1].op, fake_.ops[2].op, fake_.ops[3].op}));
    // The release counts as a call too, which makes two.
    EXPECT_EQ(2, ListRequestStateMain().calls);
    EXPECT_TRUE(ListRequestStateMain().open);
    EXPECT_EQ(1234, ListRequestBlockMain().value);

    // Without an interpreter nothing is bound or called.
    ListRequestHooksInstall(ListRequestHooks{});
    EXPECT_EQ(nullptr, InterpDefineExternal("ext", &entry, &data, &owner));
    // The request is closed first because saving an open one without an interpreter is an error
    // that ends the program. With nothing to save, the call gets as far as answering null.
    ListRequestStateMain().open = false;
    EXPECT_EQ(nullptr, ExternalFunctionCall(cell));
}

// ---- Frames
// ---------------------------------------------------------------------------------------------------

TEST_F(ListRequest, WithoutAnOpenRequestAFrameHoldsNothing) {
    RequestFrame frame;
    RequestFramePush(&frame);
    // Push marks the frame so that the matching pop knows there is nothing to fetch. Callers can
    // therefore pair push and pop without asking whether a request is open.
    EXPECT_EQ(kFrameNothingSaved, frame.status);
    EXPECT_EQ(0, RequestFramePop(&frame));
    EXPECT_EQ(kFrameRestored, frame.status);
    EXPECT_TRUE(fake_.ops.empty());
    EXPECT_EQ(0, ListRequestStateMain().depth);
}

TEST_F(ListRequest, AFrameAtDepthZeroIsSavedAtOffsetZeroAndRestored) {
    OpenRequest();
    RequestFrame frame;
    RequestFramePush(&frame);
    EXPECT_EQ(3, frame.status);
    EXPECT_EQ(1234, frame.value);
    EXPECT_EQ(20, frame.length);
    EXPECT_EQ(1, ListRequestStateMain().depth);
    EXPECT_FALSE(ListRequestStateMain().open);
    // The nested request overwrites the block.
    ListRequestBlockMain().status = 9;
    ListRequestBlockMain().value = 77;
    // Pop takes status, value and length back from the caller's frame, so the 9 and 77 written
    // above must vanish, and it reopens the request.
    EXPECT_EQ(0, RequestFramePop(&frame));
    EXPECT_EQ(kFrameRestored, frame.status);
    const ListRequestBlock& block = ListRequestBlockMain();
    EXPECT_EQ(3, block.status);
    EXPECT_EQ(1234, block.value);
    EXPECT_EQ(20, block.length);
    EXPECT_TRUE(ListRequestStateMain().open);
    EXPECT_EQ(0, ListRequestStateMain().depth);
    ASSERT_EQ(2u, fake_.ops.size());
    EXPECT_EQ(kOpFrameSave, fake_.ops[0].op);
    // During the save the block's value field carries the offset and its length field the size, in
    // place of the request's 1234 and 20. That is why the frame has to copy those fields before
    // the operation runs.
    EXPECT_EQ(0, fake_.ops[0].value);
    EXPECT_EQ(504, fake_.ops[0].length);
    EXPECT_EQ(kOpFrameRestore, fake_.ops[1].op);
    EXPECT_EQ(0, fake_.ops[1].value);
    // Popping it again gives nothing back.
    EXPECT_EQ(0, RequestFramePop(&frame));
    // The first pop marked the frame as restored, so the second one sends no operation and cannot
    // lower the depth again.
    EXPECT_EQ(2u, fake_.ops.size());
}

TEST_F(ListRequest, AFrameRestoredToDepthOneIsAtOffset504) {
    // Push refuses any depth but 0, so this state is set by hand. Pop lowers the depth first and
    // derives the offset from the new one: 2 becomes 1, and 1 * 504 = 504.
    ListRequestStateMain().depth = 2;
    RequestFrame frame;
    frame.status = 3;
    frame.value = 55;
    frame.length = 8;
    EXPECT_EQ(0, RequestFramePop(&frame));
    ASSERT_EQ(1u, fake_.ops.size());
    EXPECT_EQ(kOpFrameRestore, fake_.ops[0].op);
    EXPECT_EQ(504, fake_.ops[0].value);
    EXPECT_EQ(504, fake_.ops[0].length);
    EXPECT_EQ(1, ListRequestStateMain().depth);
    EXPECT_EQ(55, ListRequestBlockMain().value);
}

TEST_F(ListRequest, FrameErrorsAreRaised) {
    // Only depth 0 may be saved.
    OpenRequest();
    // The request stays open here; without an open request push would save nothing and never reach
    // the depth check.
    ListRequestStateMain().depth = 1;
    RequestFrame frame;
    EXPECT_EXIT(RequestFramePush(&frame), ExitedWithCode(1), "nested too deeply");
    // The program side does not answer the save, or the restore.
    ListRequestStateMain().depth = 0;
    fake_.answer = 0;
    EXPECT_EXIT(RequestFramePush(&frame), ExitedWithCode(1), "could not be saved");
    ListRequestStateMain().depth = 1;
    // A status from a real request makes pop attempt the restore; a frame marked as holding
    // nothing would return 0 without asking the program side.
    frame.status = 3;
    EXPECT_EXIT(RequestFramePop(&frame), ExitedWithCode(1), "could not be restored");
    // The least form's evaluation answers 0: a save without an interpreter is an error.
    ListRequestHooksInstall(ListRequestHooks{});
    ListRequestStateMain().depth = 0;
    EXPECT_EXIT(RequestFramePush(&frame), ExitedWithCode(1), "could not be saved");
}

// ---- Records
// ---------------------------------------------------------------------------------------------------

std::int32_t WordAt(const RequestRecord& record, std::size_t offset) {
    // The record's size goes along so that the reader knows where the bytes end.
    return RequestRecordWord(record.bytes, sizeof record.bytes, offset);
}
std::string TextAt(const RequestRecord& record, std::size_t offset) {
    // Reads up to the first zero byte, so the record must hold a terminator at or after the
    // offset.
    return reinterpret_cast<const char*>(record.bytes + offset);
}

TEST(RequestRecords, EachFormWidensItsNumbersAndCutsItsTexts) {
    RequestRecordFields fields;
    // Neither number fits in 16 bits, so a form that narrowed them would fail. The shorts below
    // are negative, so widening them without their sign would give 65535 instead of -1.
    fields.values[0] = -100000;
    fields.values[1] = 70000;
    for (int i = 0; i < 6; ++i) fields.shorts[i] = static_cast<std::int16_t>(-1 - i);
    const std::string text = "hello";
    fields.text = text.c_str();
    fields.secondText = "second";
    struct Case {
        RequestRecordForm form;
        std::vector<std::int32_t> words;  // after the type
        std::size_t textOffset;           // 0: none
    };
    // Each word takes four bytes after the four of the type, and a text follows the last word.
    // Three words, for example, put it at 4 + 3 * 4 = 16.
    const Case cases[] = {
        {RequestRecordForm::kTypeOnly, {}, 0},
        {RequestRecordForm::kText, {}, 4},
        {RequestRecordForm::kInteger, {-100000}, 0},
        {RequestRecordForm::kTwoIntegers, {-100000, 70000}, 0},
        {RequestRecordForm::kIntegerText, {-100000}, 8},
        {RequestRecordForm::kIntegerTwoTexts, {-100000}, 8},
        {RequestRecordForm::kTwoIntegersText, {-100000, 70000}, 12},
        {RequestRecordForm::kIntegerTwoShortsText, {-100000, -1, -2}, 16},
        {RequestRecordForm::kSixShorts, {-1, -2, -3, -4, -5, -6}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.form));
        RequestRecord record;
        // A nonzero fill shows that the init clears the whole record itself and does not depend on
        // fresh memory.
        std::memset(record.bytes, 0xEE, sizeof record.bytes);
        RequestRecordInit(&record, c.form, -2, fields);
        EXPECT_EQ(-2, WordAt(record, 0)) << "the type widened with its sign";
        std::size_t at = 4;
        for (std::int32_t word : c.words) {
            EXPECT_EQ(word, WordAt(record, at));
            at += 4;
        }
        if (c.textOffset) {
            EXPECT_EQ(c.textOffset, at);
            EXPECT_EQ(text, TextAt(record, c.textOffset));
            // Steps over the text and its terminator, six bytes for "hello", so that the check for
            // zeros starts right behind them.
            at += text.size() + 1;
        }
        // Nothing else written: the rest is cleared (the second text has its own place).
        for (std::size_t i = at; i < sizeof record.bytes; ++i) {
            if (c.form == RequestRecordForm::kIntegerTwoTexts && i == kRequestSecondTextOffset) {
                EXPECT_EQ("second", TextAt(record, i));
                // Skips the six letters of "second"; the loop's own increment then passes the
                // terminator.
                i += 6;
                continue;
            }
            ASSERT_EQ(0, record.bytes[i]) << i;
        }
    }
}

TEST(RequestRecords, TextsAreCutAtTheirLimits) {
    struct Case {
        RequestRecordForm form;
        std::size_t length;
        std::size_t kept;
    };
    // Each limit is tried at the longest text that fits and at one character more. The terminator
    // takes the last place, so 480 characters keep 479 and 224 keep 223.
    const Case cases[] = {
        {RequestRecordForm::kText, 479, 479},
        {RequestRecordForm::kText, 480, 479},
        {RequestRecordForm::kIntegerTwoShortsText, 480, 479},
        {RequestRecordForm::kIntegerTwoTexts, 223, 223},
        {RequestRecordForm::kIntegerTwoTexts, 224, 223},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 't');
        RequestRecordFields fields;
        fields.text = text.c_str();
        RequestRecord record;
        RequestRecordInit(&record, c.form, 1, fields);
        const std::size_t offset = c.form == RequestRecordForm::kText              ? 4
                                   : c.form == RequestRecordForm::kIntegerTwoTexts ? 8
                                                                                   : 16;
        EXPECT_EQ(std::string(c.kept, 't'), TextAt(record, offset));
    }
    // The second text has its own limit: 253 characters are kept whole, and the 254th gives way to
    // the terminator.
    for (std::size_t length : {253u, 254u}) {
        const std::string second(length, 's');
        RequestRecordFields fields;
        fields.text = "x";
        fields.secondText = second.c_str();
        RequestRecord record;
        RequestRecordInit(&record, RequestRecordForm::kIntegerTwoTexts, 1, fields);
        EXPECT_EQ(std::string(253, 's'), TextAt(record, kRequestSecondTextOffset)) << length;
    }
    // An absent text is empty.
    RequestRecord record;
    RequestRecordInit(&record, RequestRecordForm::kText, 1, RequestRecordFields{});
    EXPECT_EQ("", TextAt(record, 4));
}

TEST_F(ListRequest, UnpackingHandsSevenBoundedItemsToTheHandler) {
    // Words, then texts that fill their places without a terminator.
    std::vector<std::uint8_t> bytes(kRequestRecordSize, 0);
    const std::int32_t words[4] = {31, -5, 0, 2000000000};
    // The words are stored with their lowest byte first whatever the host's byte order, so 31
    // becomes 1F 00 00 00 and -5 becomes FB FF FF FF.
    for (int w = 0; w < 4; ++w) {
        for (int i = 0; i < 4; ++i)
            bytes[4 * w + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(words[w]) >> (8 * i));
    }
    const char fill[3] = {'a', 'b', 'c'};
    // Each text is filled right up to where the next begins, and the last up to the end of the
    // record. A copy without a limit of its own would run on into the neighbour's letters.
    const std::size_t ends[3] = {kUnpackTextOffsets[1], kUnpackTextOffsets[2], kRequestRecordSize};
    for (int t = 0; t < 3; ++t) {
        for (std::size_t i = kUnpackTextOffsets[t]; i < ends[t]; ++i)
            bytes[i] = static_cast<std::uint8_t>(fill[t]);
    }
    EXPECT_EQ(5, RequestUnpackSeven(bytes.data(), bytes.size()));
    EXPECT_EQ(31, fake_.unpackFirst);
    // The first word reaches the handler as a number and the other three as decimal text. The
    // seventh item is the second text once more, after `textPrepare` has upper-cased it.
    const std::vector<std::string> expected = {"-5",
                                               "0",
                                               "2000000000",
                                               std::string(111, 'a'),
                                               std::string(111, 'b'),
                                               std::string(253, 'c'),
                                               std::string(111, 'B')};
    EXPECT_EQ(expected, fake_.unpackItems);

    // A record that ends inside its first text: each copy stops at the record's end.
    EXPECT_EQ(5, RequestUnpackSeven(bytes.data(), 40));
    // The words take 16 bytes, so a size of 40 leaves 24 for the first text. The later ones start
    // beyond the end and come out empty, although the buffer still holds their letters.
    EXPECT_EQ((std::vector<std::string>{"-5", "0", "2000000000", std::string(24, 'a'), "", "", ""}),
              fake_.unpackItems);
    EXPECT_EQ(5, RequestUnpackSeven(bytes.data(), 4));
    // A size of 4 covers the first word alone. Words beyond the end read as 0 and texts as empty,
    // and the handler is still called.
    EXPECT_EQ((std::vector<std::string>{"0", "0", "0", "", "", "", ""}), fake_.unpackItems);
    EXPECT_EQ(31, fake_.unpackFirst);
    // Without a handler nothing is handed on.
    ListRequestHooksInstall(ListRequestHooks{});
    EXPECT_EQ(0, RequestUnpackSeven(bytes.data(), bytes.size()));
}

TEST(RequestRecords, LimitedCopies) {
    struct Case {
        const char* source;
        int limit;
        const char* copy;
        int copied;
    };
    // The limit counts characters without the terminator, so a destination needs limit + 1 bytes:
    // "abcdef" with limit 3 writes four. A null source or a limit of 0 still leaves an empty,
    // terminated string.
    const Case cases[] = {
        {"abc", 5, "abc", 3}, {"abcdef", 3, "abc", 3}, {nullptr, 4, "", 0}, {"", 0, "", 0}, {"x", 0, "", 0},
    };
    for (const Case& c : cases) {
        char buffer[8];
        // The filler keeps a terminator that was never written from passing as memory that
        // happened to be zero.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(c.copied, StrCopyLimited(buffer, c.source, c.limit));
        EXPECT_STREQ(c.copy, buffer);
    }
}

}  // namespace list_request_test
}  // namespace drafter
