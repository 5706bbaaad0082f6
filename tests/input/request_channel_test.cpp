// The request channel against a scripted interpreter side: full buffers and continuation, long texts both
// ways, the next buffer of a reader, the silent and the closed channel, the program command queue, the
// command query, the start notice and the editor events.
#include <gtest/gtest.h>

#include <string>

#include "input/line_input.h"
#include "tests/input/peer_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

using ChannelPeerTest = PeerWorld;

// A text whose characters tell their position (so that pieces out of order show).
std::string Numbered(std::size_t length) {
    // The multiplier 7 has no factor in common with 26, so the 26 letters of a row all differ, and
    // i / 26 shifts each further row by one letter: index 0 gives A, index 1 gives H, index 26
    // gives B.
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
    return text;
}

// ---- Buffers the editor writes --------------------------------------------------------------------------

TEST_F(ChannelPeerTest, TwentyFiveValuesGoAsAFullBufferWithOp11ThenTheRest) {
    // Nineteen values (100 to 118) fill the first buffer, so the twentieth put has to send it
    // before it can store 119. That one flush takes both scripted answers: op 24 makes the writer
    // send the same buffer a second time, and op 1 lets it go on with an empty one.
    RequestChannel& ch = Channel();
    AnswerBy([](std::uint8_t* b) {  // busy, the records left as they are: the full buffer goes again
        b[0] = 24;
        b[1] = 0;
    });
    Answer(1);
    // A put answers the type it wrote, 3 for a short. The null value after the loop writes the end
    // record, type 0, and so answers 0.
    for (int i = 0; i < 25; ++i) ASSERT_EQ(3, ChannelPutShort(ch, 100 + i)) << i;
    ASSERT_EQ(0, ChannelPutValue(ch, nullptr));

    ASSERT_EQ(2u, Sent().size());
    for (std::size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(11, SentOp(s));
        const RequestChannel full = SentChannel(s);
        for (int i = 0; i < kChannelRecordCount; ++i) {
            EXPECT_EQ(3, RecType(full, i));
            EXPECT_EQ(100 + i, Short(full, i));
        }
    }
    // The other six values and the end open the next buffer.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(3, RecType(ch, i));
        EXPECT_EQ(119 + i, Short(ch, i));
    }
    EXPECT_EQ(0, RecType(ch, 6));
    // Six values and the end record are seven records; the cursor names the next free one, so it
    // stands at 7.
    EXPECT_EQ(7, ch.cursor);
}

TEST_F(ChannelPeerTest, AValueThatDoesNotFitIsPrecededByAContinuationMarker) {
    RequestChannel& ch = Channel();
    // Two flushes happen in this test, one forced by the text and one in the op 23 part, and each
    // takes one answer.
    Answer(1);
    Answer(1);
    for (int i = 0; i < 18; ++i) ASSERT_EQ(3, ChannelPutShort(ch, i));
    const std::string text(30, 't');  // two records: 18 + 2 pass the nineteenth
    // Record 18 is still free, but a short text is not split over two buffers. The marker fills
    // that record and the whole text moves to record 0 of the next buffer, where its two records
    // leave the cursor at 2.
    ASSERT_EQ(5, ChannelPutText(ch, text.c_str()));
    ASSERT_EQ(1u, Sent().size());
    const RequestChannel first = SentChannel(0);
    EXPECT_EQ(11, SentOp(0));
    EXPECT_EQ(3, RecType(first, 17));
    EXPECT_EQ(kChannelTypeContinuation, RecType(first, 18));
    EXPECT_EQ(5, RecType(ch, 0));
    EXPECT_EQ(text, Text(ch, 0));
    EXPECT_EQ(2, ch.cursor);

    // An op 23 request keeps its op while it is continued.
    ChannelClear(ch);
    ChannelOpSet(ch, 23);
    // Nineteen shorts fit, and the twentieth forces the send. Twenty is therefore the smallest
    // count that shows which op the full buffer carries.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(3, ChannelPutShort(ch, i));
    EXPECT_EQ(23, SentOp(1));
}

TEST_F(ChannelPeerTest, ALongTextGoesOutInPiecesOf495) {
    RequestChannel& ch = Channel();
    // The 600 characters make one piece of 495 and one of 105, each in a buffer of its own that
    // needs an answer. Both buffers declare the full length, 600, and not the length of their
    // piece; the value 5 follows it, and the characters themselves begin at byte 12.
    const std::string text = Numbered(600);
    Answer(1);
    Answer(1);
    ASSERT_EQ(25, ChannelPutText(ch, text.c_str()));
    ASSERT_EQ(2u, Sent().size());
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(11, SentOp(s));
        const RequestChannel piece = SentChannel(s);
        EXPECT_EQ(25, RecType(piece, 0));
        EXPECT_EQ(600, ChannelGet32(piece, ChannelValueOffset(0)));
        EXPECT_EQ(5, ChannelGet32(piece, ChannelValueOffset(0) + 4));
    }
    EXPECT_EQ(0, std::memcmp(Sent()[0].data() + 12, text.data(), 495));
    EXPECT_EQ(0, std::memcmp(Sent()[1].data() + 12, text.data() + 495, 105));
    EXPECT_EQ(1, ch.cursor) << "the values after the text go from record 1";
    EXPECT_EQ(nullptr, ch.longTextOut) << "no pointer to the text is kept";

    // A refused piece fails the write.
    ChannelClear(ch);
    // Op 5 for the first piece already ends the write with -1, so no answer is scripted for the
    // second one.
    Answer(5);
    EXPECT_EQ(-1, ChannelPutText(ch, text.c_str()));
}

// ---- Buffers the editor reads ---------------------------------------------------------------------------

// Op 19 with a 600-character long text: the first piece now, the second on op -11, the rest of the
// records on op -4.
void ScriptLongText(const std::string& text, int declared) {
    // The text and the declared length are captured by value because the answers run later, when
    // this function has returned. The declared length is separate from the real one so that a test
    // can announce a length that is impossible while the text stays short.
    auto header = [text, declared](std::size_t from, std::uint8_t* buffer) {
        std::memset(buffer, 0, kChannelBufferSize);
        RequestChannel c{};
        ChannelOpSet(c, 19);
        ChannelRecordTypeSet(c, 0, 25);
        ChannelPut32(c, ChannelValueOffset(0), declared);
        ChannelPut32(c, ChannelValueOffset(0) + 4, 5);
        // The test of from comes first because the sizes are unsigned: with a text of 5 characters
        // and from at 495, the subtraction would wrap around and the copy would take 495 bytes. A
        // 600-character text gives 495 and then 105.
        const std::size_t piece = from < text.size() ? std::min<std::size_t>(495, text.size() - from) : 0;
        std::memcpy(c.buffer + 12, text.data() + from, piece);
        std::memcpy(buffer, c.buffer, kChannelBufferSize);
    };
    PeerWorld::AnswerBy([header](std::uint8_t* b) { header(0, b); });
    PeerWorld::AnswerBy([header](std::uint8_t* b) { header(495, b); });
    PeerWorld::Answer(4, [](RequestChannel& c) {
        ChannelPutShort(c, 0);  // record 0: rewritten by the editor
        // This value stands behind the long text in record 1, and shows that the records after the
        // text survive the assembly.
        ChannelPutShort(c, 77);
    });
}

TEST_F(ChannelPeerTest, AnIncomingLongTextIsAssembledAsType26) {
    RequestChannel& ch = Channel();
    const std::string text = Numbered(600);
    ScriptLongText(text, 600);
    // The op 7 request is buffer 0 of the sent ones. Its answer opens with a type 25 record, so
    // the editor fetches the second piece with op -11 and the remaining records with op -4 inside
    // this one call, and only then returns with op 19 back in place.
    ChannelOpSet(ch, 7);
    ASSERT_EQ(0, ChannelSendAndWait(ch));
    EXPECT_EQ(19, ChannelOpGet(ch)) << "op 19 is put back";
    ASSERT_EQ(3u, Sent().size());
    EXPECT_EQ(-11, SentOp(1));
    EXPECT_EQ(-4, SentOp(2));
    EXPECT_EQ(26, RecType(ch, 0));

    TypedValueNode* list = nullptr;
    // The list reader turns the assembled type 26 record into an ordinary text value with code
    // 5005, so callers need not know that it came in pieces. The list belongs to the caller, which
    // frees it below.
    ASSERT_EQ(100, ChannelReadValueList(ch, &list));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(5005, list->item.code);
    EXPECT_EQ(text, list->item.value.text);
    ASSERT_NE(nullptr, list->next);
    EXPECT_EQ(77, list->next->item.value.int16);
    TypedValueListFree(list);
}

TEST_F(ChannelPeerTest, ALongTextOfImpossibleLengthIsRefusedWithOpMinus5) {
    // The two lengths lie just outside the range on either side: one below zero and one above the
    // maximum.
    for (int length : {-1, kChannelLongTextMax + 1}) {
        SCOPED_TRACE(length);
        Restart();
        ScriptLongText("short", length);
        ChannelOpSet(Channel(), 7);
        ASSERT_EQ(0, ChannelSendAndWait(Channel()));
        // The refusal is looked up as the last buffer sent, and no assembly buffer may remain on
        // the channel after it.
        EXPECT_EQ(-5, SentOp(Sent().size() - 1));
        EXPECT_EQ(nullptr, Channel().longTextIn);
    }
}

TEST_F(ChannelPeerTest, AReaderAsksForTheNextBufferPastRecord18OrAtAMarker) {
    struct Case {
        const char* what;
        int answer;
        int firstType;  // of the next buffer
        int result;
    };
    const Case cases[] = {
        {"answer 1", 1, 3, 0},
        {"answer 37", 37, 3, 0},
        {"another answer", 2, 3, -1},
        {"a buffer opening with a marker", 1, 13, -1},
    };
    for (const Case& c : cases) {
        for (bool marker : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (marker ? " at a marker" : " past record 18"));
            RequestChannel& ch = Channel();
            // All cases share one channel without a restart, so the reset removes the records, the
            // marker and the cursor of the case before.
            ChannelReset(ch);
            // Record 18 is the last one, so cursor 19 means that the buffer is used up. The marker
            // variant stops at record 4 instead, which shows that a marker ends a buffer early.
            ch.cursor = 19;
            if (marker) {
                ch.cursor = 4;
                ChannelRecordTypeSet(ch, 4, 13);
            }
            const int type = c.firstType;
            AnswerBy([c, type](std::uint8_t* b) {
                // The answer is written byte by byte: the low byte of the op at 0 and the low byte
                // of the first record's type at 2. The zeroed rest supplies the high bytes and the
                // end records.
                std::memset(b, 0, kChannelBufferSize);
                b[0] = static_cast<std::uint8_t>(c.answer);
                b[2] = static_cast<std::uint8_t>(type);
            });
            EXPECT_EQ(c.result, ChannelPopRecord(ch));
            EXPECT_EQ(-3, SentOp(Sent().size() - 1));
            if (c.result == 0) {
                // The pop goes on to take record 0 of the new buffer, so the cursor is at 1 and
                // not at 0.
                EXPECT_EQ(1, ch.cursor);
            }
        }
    }
}

// ---- Failures of the channel ----------------------------------------------------------------------------

TEST_F(ChannelPeerTest, ASilentPeerLeavesOp3AndClosesTheChannel) {
    RequestChannel& ch = Channel();
    ConsoleCapture console;
    ChannelOpSet(ch, 7);
    // No answer is scripted, and this is what makes the peer silent. The caller gets -1 and also
    // finds op 3 in the buffer, as if the other side had ended.
    EXPECT_EQ(-1, ChannelSendAndWait(ch));
    EXPECT_EQ(3, ChannelOpGet(ch));
    EXPECT_EQ(0, ch.connected);
    EXPECT_NE(std::string::npos, console.Text().find("does not answer"));
    // A closed channel fails at once, without the transport.
    Answer(1);
    // The answer added above stays in the script and the count of sent buffers stays at 1, which
    // proves that the second call never reached the transport.
    EXPECT_EQ(-1, ChannelSendAndWait(ch));
    EXPECT_EQ(1u, Sent().size());
    EXPECT_EQ(1u, ScriptLeft());
}

TEST_F(ChannelPeerTest, AnswersComeBackPositiveAndOp0ClosesTheTransport) {
    RequestChannel& ch = Channel();
    Answer(-8);
    ChannelOpSet(ch, 7);
    ASSERT_EQ(0, ChannelSendAndWait(ch));
    EXPECT_EQ(8, ChannelOpGet(ch));
    Answer(1);
    ChannelOpSet(ch, 0);
    // The exchange that carries op 0 still succeeds and then closes the transport. A further
    // exchange answers 0 and does not close it a second time.
    EXPECT_EQ(1, ChannelExchange(ch));
    EXPECT_EQ(1, Closes());
    EXPECT_EQ(1, ch.closed);
    EXPECT_EQ(0, ChannelExchange(ch));
}

// ---- The program command queue, the query and the start notice ------------------------------------------

TEST_F(ChannelPeerTest, TheCommandQueueHandsOutItsTextsInOrder) {
    ProgramCommandQueueAdd("first", 3);
    ProgramCommandQueueAdd("second", 4);
    ProgramCommandQueueNext();
    EXPECT_EQ("first", Line());
    EXPECT_EQ(3, ProgramCommandQueueCode());
    ProgramCommandQueueNext();
    EXPECT_EQ("second", Line());
    EXPECT_EQ(4, ProgramCommandQueueCode());
    // Taking from an empty queue sets the code to 0 but leaves the line alone, so the code, and
    // not the line, tells whether a command was handed out.
    ProgramCommandQueueNext();
    EXPECT_EQ(0, ProgramCommandQueueCode()) << "an empty queue";
    EXPECT_EQ("second", Line());
}

TEST_F(ChannelPeerTest, ACommandTheInterpreterDefinesIsComposedAndQueued) {
    std::string logged;
    ProgramSessionHooks hooks{};
    // The hook lambda captures nothing and reaches the local string through this static pointer.
    // The hooks are cleared at the end of the test because the string dies with it.
    static std::string* log = nullptr;
    log = &logged;
    hooks.commandLogWrite = [](const char* name) { *log = name; };
    ProgramSessionHooksSet(hooks);

    Answer(1);
    EXPECT_EQ(1, ProgramCommandQuery(0, "SHOW", " 2)", 9));
    EXPECT_EQ(6, SentOp(0));
    // An op 6 buffer holds plain text directly behind the op, at byte 2, and no typed records. The
    // name and the tail are joined for it; the line gets an opening parenthesis as well, while the
    // log receives the bare name.
    EXPECT_STREQ("SHOW 2)", reinterpret_cast<const char*>(Sent()[0].data() + 2));
    EXPECT_EQ("SHOW", logged);
    EXPECT_EQ("(SHOW 2)", Line());
    ProgramCommandQueueNext();
    EXPECT_EQ(9, ProgramCommandQueueCode());

    // Not defined: op 2; not connected: nothing sent.
    Answer(2);
    EXPECT_EQ(0, ProgramCommandQuery(0, "OTHER", "", 1));
    Channel().connected = 0;
    const std::size_t sent = Sent().size();
    EXPECT_EQ(0, ProgramCommandQuery(0, "SHOW", "", 1));
    EXPECT_EQ(sent, Sent().size());
    ProgramSessionHooksSet({});
}

TEST_F(ChannelPeerTest, TheStartNoticeSendsTheSessionAndTheStartupPrograms) {
    static int continued = 0;
    continued = 0;
    ProgramSessionHooks hooks{};
    hooks.sessionSetUpContinue = [](int session) { continued = session; };
    ProgramSessionHooksSet(hooks);
    Answer(1);
    // The session number 4 goes two ways, as a short in record 0 of the op 9 buffer and as the
    // argument of the continue hook.
    ProgramSessionStartNotify(4);
    ASSERT_EQ(1u, Sent().size());
    EXPECT_EQ(9, SentOp(0));
    const RequestChannel sent = SentChannel(0);
    EXPECT_EQ(3, RecType(sent, 0));
    EXPECT_EQ(4, Short(sent, 0));
    EXPECT_EQ(4, continued);
    ProgramSessionHooksSet({});
}

TEST_F(ChannelPeerTest, TheProgrammingResetClearsItsWordsAndReleasesEverySelectionSet) {
    static int sets = 0;
    static int resets = 0;
    sets = 3;
    resets = 0;
    ProgramSessionHooks hooks{};
    // The hook releases one set per call and answers 0 when none is left, so a caller has to
    // repeat it until then: the count 3 reaches 0 only after three successful releases.
    hooks.programSelectionSetReleaseOne = [] { return sets > 0 ? (--sets, 1) : 0; };
    hooks.programStateReset = [] { ++resets; };
    ProgramSessionHooksSet(hooks);
    ProgramStateWordsGet() = {0x5, 0x9};
    ProgramStateReset();
    EXPECT_EQ(0u, ProgramStateWordsGet().pendingEvents);
    EXPECT_EQ(0u, ProgramStateWordsGet().flags);
    EXPECT_EQ(1, resets);
    ProgramSelectionSetsRelease();
    EXPECT_EQ(0, sets);
    ProgramSessionHooksSet({});
}

// ---- Editor events --------------------------------------------------------------------------------------

TEST_F(ChannelPeerTest, EventsReachTheReceiversSubscribedByName) {
    // The vector is static so that the delivery function can fill it without a capture, and it is
    // cleared here because a static keeps its contents when the test is repeated.
    static std::vector<std::string> delivered;
    delivered.clear();
    EditorEventTableSetUp([](EditorEventReceiver* r, int event, const void* value) {
        delivered.push_back(std::string(r->name) + ":" + std::to_string(event) + ":" +
                            static_cast<const char*>(value));
    });
    // A positive event number subscribes the name and the same number negated takes the
    // subscription away. Event 0 and event 15 are refused with 0. After these calls only "two"
    // still has the begin event, although "one" keeps its entry and its position in the list.
    EXPECT_EQ(1, EditorEventDispatch("one", kEditorEventCommandBegin));
    EXPECT_EQ(1, EditorEventDispatch("two", kEditorEventCommandBegin));
    EXPECT_EQ(1, EditorEventDispatch("two", kEditorEventCommandEnd));
    EXPECT_EQ(1, EditorEventDispatch("one", -kEditorEventCommandBegin));
    EXPECT_EQ(0, EditorEventDispatch("one", 15));
    EXPECT_EQ(0, EditorEventDispatch("one", 0));
    ASSERT_NE(nullptr, EditorEventReceivers());
    EXPECT_EQ(0, EditorEventReceivers()->position);
    EXPECT_EQ(1, EditorEventReceivers()->next->position);
    EXPECT_EQ(nullptr, EditorEventReceivers()->next->next) << "a name is registered once";

    EditorEventNotify(kEditorEventCommandBegin, "LINE");
    // Nobody subscribed to this event, so it must add nothing to the delivered list.
    EditorEventNotify(kEditorEventEntityChanged, "nobody");
    EXPECT_EQ((std::vector<std::string>{"two:5:LINE"}), delivered);
}

}  // namespace
}  // namespace drafter
