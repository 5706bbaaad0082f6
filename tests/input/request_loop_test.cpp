// The request service loop against a scripted interpreter side: the input ops with their options, keywords,
// cancels and base points, the other ops of the table, both filters, the reading state and the failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "display/draw_state.h"
#include "foundation/message_file.h"
#include "input/line_input.h"
#include "tests/input/peer_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

class RequestLoopTest : public PeerWorld {
protected:
    // Runs InputGet (7) over a script of requests each followed by op 1, and answers the buffer of the
    // editor's answer to the first request.
    static RequestChannel ServeOne(int op, const Records& records = nullptr) {
        // Buffer 0 of the sent ones is the editor's own wait request, and the scripted op comes
        // back as its answer. The loop serves that op and sends the result as buffer 1, which op 1
        // then answers to end the wait. That is why the result is read from index 1, and why an
        // empty script proves that both answers were taken.
        Answer(op, records);
        Answer(1);
        EXPECT_EQ(0, InputGet(kInputGetCommandItem));
        EXPECT_EQ(0u, ScriptLeft());
        return SentChannel(1);
    }
    static Records Point2(double x, double y) {
        // The coordinates are captured by value because the function runs only when the scripted
        // answer is delivered. The point goes as type 2 with z 0, while the points the editor
        // answers are of type 9.
        return [x, y](RequestChannel& c) { ChannelPutPoint(c, 2, x, y, 0); };
    }
};

// ---- Input ops -------------------------------------------------------------------------------------------

TEST_F(RequestLoopTest, InputOpsAnswerTheValueRead) {
    struct Case {
        const char* what;
        int op;
        const char* keys;
        Records records;
        int answerOp;
        int type;
        double x;  // the value (the short of type 3)
        double y;
    };
    // The base point (1,1) matters in three ways. The relative entry @2,0 gives (3,1); the corner
    // 5,6 is absolute and stays (5,6); and the distance to 4,5 is the length of the step (3,4),
    // which is 5. A type of -1 marks the cancels, where only op 13 is checked, and empty input is
    // a normal op 4 answer without a value.
    const Case cases[] = {
        {"a point as type 9 by default", 8, "3,4\r", nullptr, 4, 9, 3, 4},
        {"a point from a base point", 8, "@2,0\r", Point2(1, 1), 4, 9, 3, 1},
        {"a corner from the base point", 53, "5,6\r", Point2(1, 1), 4, 9, 5, 6},
        {"a distance", 9, "5\r", nullptr, 4, 1, 5, 0},
        {"a distance from a base point", 9, "4,5\r", Point2(1, 1), 4, 1, 5, 0},
        {"a real", 10, "2.5\r", nullptr, 4, 1, 2.5, 0},
        {"an integer", 13, "7\r", nullptr, 4, 3, 7, 0},
        {"empty input", 10, "\r", nullptr, 4, 0, 0, 0},
        {"a cancel", 10, "\x03", nullptr, 13, -1, 0, 0},
        {"a cancelled point", 8, "\x03", nullptr, 13, -1, 0, 0},
        {"a text", 12, "hello\r", nullptr, 4, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The restart gives every case its own script and sent list, so the fixed index 1 is right
        // in each of them.
        Restart();
        Type(c.keys);
        const RequestChannel answer = ServeOne(c.op, c.records);
        EXPECT_EQ(c.answerOp, SentOp(1));
        if (c.type < 0) continue;
        EXPECT_EQ(c.type, RecType(answer, 0));
        if (c.type == 9) {
            EXPECT_DOUBLE_EQ(c.x, Real(answer, 0, 0));
            EXPECT_DOUBLE_EQ(c.y, Real(answer, 0, 1));
        } else if (c.type == 1) {
            EXPECT_DOUBLE_EQ(c.x, Real(answer, 0));
        } else if (c.type == 3) {
            EXPECT_EQ(c.x, Short(answer, 0));
        } else if (c.type == 5) {
            EXPECT_EQ("hello", Text(answer, 0));
        }
    }
}

TEST_F(RequestLoopTest, OptionsAndKeywordsApplyToTheNextInputOnly) {
    // Op 51: no empty input, keywords; op 52 reads a keyword; op 8 then matches a keyword of its own.
    Answer(51, [](RequestChannel& c) {
        ChannelPutShort(c, kOptionNoEmpty);
        ChannelPutText(c, "Yes No_Yes No");
    });
    Answer(52);
    Answer(51, [](RequestChannel& c) {
        ChannelPutShort(c, 0);
        ChannelPutText(c, "Close");
    });
    Answer(8);
    Answer(52);  // no keyword pending: nothing is read
    Answer(1);
    // The letter n is matched against the list of the first op 51 and c against that of the
    // second. Buffers 1 and 3 only confirm the two op 51 requests, so the keywords read are in
    // buffers 2 and 4.
    Type("n\rc\r");
    ASSERT_EQ(0, InputGet(kInputGetCommandItem));
    ASSERT_EQ(6u, Sent().size());
    EXPECT_EQ(4, SentOp(1));
    EXPECT_EQ(0, RecType(SentChannel(1), 0));
    EXPECT_EQ(4, SentOp(2));
    EXPECT_EQ(5, RecType(SentChannel(2), 0));
    EXPECT_EQ("No", Text(SentChannel(2), 0));
    EXPECT_EQ("Close", Text(SentChannel(4), 0));
    // Op 8 has already used up the keyword Close. The last op 52 therefore answers an empty record
    // and must not wait for typing.
    EXPECT_EQ(0, RecType(SentChannel(5), 0));
    EXPECT_EQ(0u, KeysLeft());
}

TEST_F(RequestLoopTest, ArbitraryTextAndTheDefaultPrompt) {
    ConsoleCapture console;
    Answer(51, [](RequestChannel& c) { ChannelPutShort(c, kOptionAnyText); });
    Answer(10);
    // The prompt of this op is its fourth record, so three empty values hold the places before it.
    // The first op 10 has no records and falls back to the default prompt.
    Answer(10, [](RequestChannel& c) {
        ChannelPutValue(c, nullptr);
        ChannelPutValue(c, nullptr);
        ChannelPutValue(c, nullptr);
        ChannelPutText(c, "Height: ");
    });
    Answer(1);
    Type("tall\r3\r");
    ASSERT_EQ(0, InputGet(kInputGetCommandItem));
    // A word is no number, and op 10 returns it as text only because op 51 allowed any text for
    // this one input. Buffer 1 is the answer to op 51, so the word is in buffer 2.
    EXPECT_EQ("tall", Text(SentChannel(2), 0));
    EXPECT_NE(std::string::npos, console.Text().find("Enter a value: "));
    const std::size_t height = console.Text().find("Height: ");
    ASSERT_NE(std::string::npos, height);
    EXPECT_EQ(std::string::npos, console.Text().find("Height: ", height + 1)) << "shown once";
}

TEST_F(RequestLoopTest, TheInputStateOfTheCommandIsRestoredAroundARequest) {
    // These three settings stand for a command that is in the middle of its own input. The request
    // reads a line and uses (1,1) as its base point, so it overwrites all of them while it runs,
    // and each must have its old value afterwards.
    SetLine("outer");
    InputStateGet().inputPending = 1;
    SetLast(Point3(9, 9, 9));
    Type("3,4\r");
    ServeOne(8, Point2(1, 1));
    EXPECT_EQ("outer", Line());
    EXPECT_EQ(1, InputStateGet().inputPending);
    EXPECT_EQ(9.0, Last().x) << "the base point was the request's only";
    EXPECT_EQ(9.0, Last().y);
    EXPECT_EQ(9.0, Last().z);
    // The depth is back at 0 once the request is served; a count left over would make later
    // requests look nested.
    EXPECT_EQ(0, RequestLoopStateGet().servingDepth);
}

TEST_F(RequestLoopTest, ARequestInsideAPointReadKeepsItsLevelDerivationAndCancel) {
    // The outer read is at the deepest level and was cancelled: the request still reads its own point, and the
    // outer read gets its level, its derivation (the request's own is freed: the pool count says so) and its
    // cancel back.
    PointInputState& point = PointInputStateGet();
    point.level = 2;
    // The node is allocated here, and the comparison below is by address: an equal copy would not
    // do, because the outer read still holds this very node.
    point.lastPointDerivation = InputDerivationNewNumber(1.0);
    InputDerivation* const outer = point.lastPointDerivation;
    // The cancel of the outer read is visible only in the terminator. The request has to set it
    // aside, or its own read would end as cancelled and answer op 13 in place of op 4.
    InputStateGet().terminator = kCancelChar;
    Type("3,4\r");
    ServeOne(8);
    EXPECT_EQ(4, SentOp(1));
    EXPECT_EQ(2, point.level);
    EXPECT_EQ(outer, point.lastPointDerivation);
    EXPECT_EQ(1, InputWasCancelled());
    EXPECT_EQ(0, DrawStateDepth);
    // The level and the node were set by the test and not by a read, so the test itself puts the
    // level back and frees the node.
    point.level = 0;
    point.lastPointDerivation = InputDerivationFree(point.lastPointDerivation);
}

TEST_F(RequestLoopTest, ALongTextLineGoesAsALongText) {
    // The 520 characters make a full piece of 495 and a rest of 25. The last character of the
    // second piece is therefore at byte 12 + 24 of its buffer.
    const std::string text(520, 'w');
    Type(text + "\r");
    Answer(12, [](RequestChannel& c) { ChannelPutShort(c, kLineKindText); });
    Answer(1);  // the first piece
    Answer(1);  // the second
    Answer(1);
    ASSERT_EQ(0, InputGet(kInputGetCommandItem));
    // The four buffers are the wait request, the two pieces with op 11, and the op 4 answer that
    // closes the request. Each piece needs an answer of its own before the next buffer can go,
    // which is why three times op 1 follows op 12.
    ASSERT_EQ(4u, Sent().size());
    for (std::size_t s = 1; s <= 2; ++s) {
        EXPECT_EQ(11, SentOp(s));
        EXPECT_EQ(25, RecType(SentChannel(s), 0));
        EXPECT_EQ(520, ChannelGet32(SentChannel(s), ChannelValueOffset(0)));
    }
    EXPECT_EQ('w', Sent()[2][12 + 24]);
    EXPECT_EQ(4, SentOp(3));
    EXPECT_EQ(0, RecType(SentChannel(3), 1)) << "the end follows the text";
}

// ---- Other ops -------------------------------------------------------------------------------------------

TEST_F(RequestLoopTest, ServedOpsAnswerAsTheTableSays) {
    // The segments (0,0)-(2,2) and (0,2)-(2,0) meet at (1,1). The short 1 behind the four points
    // limits the search to the segments themselves.
    const Records crossingSegments = [](RequestChannel& c) {
        ChannelPutPoint(c, 9, 0, 0, 0);
        ChannelPutPoint(c, 9, 2, 2, 0);
        ChannelPutPoint(c, 9, 0, 2, 0);
        ChannelPutPoint(c, 9, 2, 0, 0);
        ChannelPutShort(c, 1);
    };
    struct Case {
        const char* what;
        int op;
        Records records;
        int answerOp;
        int type;
        int value;  // the short answered
    };
    // The op 120 values follow 8 times the count plus 1: "ab" and one \U+ character are 3 units
    // and give 25, a two-byte \M+ character and x are also 3 and give 25, and a single one-byte
    // \M+ character gives 9.
    const Case cases[] = {
        {"op 120 counts \\U+ as one", 120, [](RequestChannel& c) { ChannelPutText(c, "ab\\U+0041"); }, 4, 3,
         25},
        {"op 120 counts \\M+ of two bytes as two", 120,
         [](RequestChannel& c) { ChannelPutText(c, "\\M+18141x"); }, 4, 3, 25},
        {"op 120 counts \\M+ of one byte as one", 120,
         [](RequestChannel& c) { ChannelPutText(c, "\\M+10041"); }, 4, 3, 9},
        {"op 63 matches a pattern of the list", 63,
         [](RequestChannel& c) {
             ChannelPutText(c, "LAYER7");
             // The second pattern of the list matches: each question mark stands for one
             // character, here E and 7, so LAYER7 fits LAY?R?. The next case keeps only the
             // pattern that fails.
             ChannelPutText(c, "WALL*,LAY?R?");
         },
         4, 3, 1},
        {"op 63 without a match", 63,
         [](RequestChannel& c) {
             ChannelPutText(c, "LAYER7");
             ChannelPutText(c, "WALL*");
         },
         4, 3, 0},
        {"op 18 without a break", 18, nullptr, -4, -1, 0},
        {"op 73 gives no address", 73, nullptr, 5, 0, 0},
        {"op 5 without the engine service", 5, nullptr, 5, 0, 0},
        {"an unlisted op reaches the general handler", 30, nullptr, 5, 0, 0},
        {"op 16 answers nothing", 16, nullptr, 4, 0, 0},
        {"op 221 without a text", 221, nullptr, 0, 0, 0},
        {"op 114 a valid name", 114,
         [](RequestChannel& c) {
             ChannelPutShort(c, 0);
             ChannelPutText(c, "WALLS");
         },
         4, 3, 1},
        {"op 47 crossing segments", 47, crossingSegments, 4, 2, 0},
        {"op 47 segments that do not reach", 47,
         [](RequestChannel& c) {
             // The endless lines would meet at (3,0), but the first segment ends at (1,0). With
             // the short 1 at the end this is no crossing, and the answer has no record.
             ChannelPutPoint(c, 9, 0, 0, 0);
             ChannelPutPoint(c, 9, 1, 0, 0);
             ChannelPutPoint(c, 9, 3, -1, 0);
             ChannelPutPoint(c, 9, 3, 1, 0);
             ChannelPutShort(c, 1);
         },
         4, 0, 0},
        {"op 47 parallel lines", 47,
         [](RequestChannel& c) {
             ChannelPutPoint(c, 9, 0, 0, 0);
             ChannelPutPoint(c, 9, 1, 0, 0);
             ChannelPutPoint(c, 9, 0, 1, 0);
             ChannelPutPoint(c, 9, 1, 1, 0);
         },
         4, 0, 0},
        {"op 55 without a name", 55, nullptr, 5, 0, 0},
        {"op 614 without a text", 614, nullptr, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        const RequestChannel answer = ServeOne(c.op, c.records);
        EXPECT_EQ(c.answerOp, SentOp(1));
        // Op 18 answers with op -4 and its records carry no meaning for this test, so the case
        // stops at the op.
        if (c.type < 0) continue;
        EXPECT_EQ(c.type, RecType(answer, 0));
        if (c.type == 3) {
            EXPECT_EQ(c.value, Short(answer, 0));
        }
    }
    // This checks the error left by the last case of the table, op 614, and holds only as long as
    // that case stays last.
    EXPECT_EQ(kProgramErrorNotText614, ProgramErrorNumber);
    // The crossing point of the first crossing segments.
    Restart();
    const RequestChannel crossing = ServeOne(47, crossingSegments);
    EXPECT_DOUBLE_EQ(1.0, Real(crossing, 0, 0));
    EXPECT_DOUBLE_EQ(1.0, Real(crossing, 0, 1));
    // An invalid name answers op 5 with error 1.
    for (int op : {55, 114}) {
        Restart();
        // The error number is cleared before each op, so that the invalid-name error of op 55
        // cannot pass for that of op 114.
        ProgramErrorNumber = 0;
        ServeOne(op, [op](RequestChannel& c) {
            // Op 114 expects a short before the name while op 55 takes the name first, so the same
            // bad name sits in record 1 or in record 0.
            if (op == 114) ChannelPutShort(c, 0);
            ChannelPutText(c, "a*b");
        });
        EXPECT_EQ(kProgramErrorInvalidName, ProgramErrorNumber) << op;
    }
}

TEST_F(RequestLoopTest, AFileNameIsAskedWithItsTitleCut) {
    ConsoleCapture console;
    Type("plan.dfd\r");
    const RequestChannel answer = ServeOne(200, [](RequestChannel& c) {
        ChannelPutShort(c, 0);
        // The title is longer than the limit of 254 characters. The console must show exactly 254
        // of them followed by a colon and a space; the second search, for 255, shows that no
        // longer run was printed.
        ChannelPutText(c, std::string(300, 'T').c_str());
        ChannelPutText(c, "");
        ChannelPutText(c, "dfd");
    });
    EXPECT_EQ(4, SentOp(1));
    // Record 0 of the answer is a short, 0 here, and the name typed by the user follows in record
    // 1.
    EXPECT_EQ(3, RecType(answer, 0));
    EXPECT_EQ(0, Short(answer, 0));
    EXPECT_EQ("plan.dfd", Text(answer, 1));
    EXPECT_NE(std::string::npos, console.Text().find(std::string(254, 'T') + ": "));
    EXPECT_EQ(std::string::npos, console.Text().find(std::string(255, 'T')));
}

// Op 91 answers the message text of (group, item) in record 0; an item the file lacks answers no record.
TEST_F(RequestLoopTest, Op91AnswersTheMessageText) {
    // As the program opens it: a message the file lacks is no fatal error.
    const bool opened = !MsgTableLoaded();
    if (opened) {
        ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), [](const MsgTableError&) {}), 0);
    }
    const struct {
        int group, item, type;
        const char* text;
    } cases[] = {{900, 8411, kTypedText, "Save changes to %s?"}, {900, 0, kTypedEnd, ""}, {900, 32000, kTypedEnd, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        Restart();
        // An op 91 request holds two bare 16-bit numbers behind the op, low byte first, and no
        // record types, so the buffer is filled by hand. Group 900 is 0x0384 and goes as 84 03;
        // item 8411 is 0x20DB and goes as DB 20.
        AnswerBy([&c](std::uint8_t* buffer) {
            std::memset(buffer, 0, kChannelBufferSize);
            buffer[0] = 91;
            buffer[2] = static_cast<std::uint8_t>(c.group & 0xFF);
            buffer[3] = static_cast<std::uint8_t>(c.group >> 8);
            buffer[4] = static_cast<std::uint8_t>(c.item & 0xFF);
            buffer[5] = static_cast<std::uint8_t>(c.item >> 8);
        });
        Answer(1);
        ASSERT_EQ(0, InputGet(kInputGetCommandItem));
        const RequestChannel answer = SentChannel(1);
        EXPECT_EQ(4, SentOp(1));
        EXPECT_EQ(c.type, RecType(answer, 0));
        if (c.type == kTypedText) {
            EXPECT_EQ(c.text, Text(answer, 0));
        }
    }
    if (opened) MsgTableClose(0);
}

// Op 57 finds a file by its name, or by its name with the default suffix when the name has no extension.
TEST_F(RequestLoopTest, Op57FindsAFileWithTheDefaultSuffix) {
    // This must be a writable array and not a pointer to a literal, because mkdtemp replaces the
    // six X characters in place.
    char folder[] = "/tmp/drafter_find_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/squares.dfp";
    // The file stays empty; op 57 only has to find it, so its contents do not matter.
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fclose(file);
    const struct {
        std::string name;
        const char* suffix;
        bool found;
    } cases[] = {{path, nullptr, true},
                 {std::string(folder) + "/squares", ".dfp", true},
                 {std::string(folder) + "/squares", nullptr, false},
                 {std::string(folder) + "/squares.x", ".dfp", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const RequestChannel answer = ServeOne(57, [&c](RequestChannel& ch) {
            if (c.suffix) {
                ChannelPutText(ch, c.suffix);
            } else {
                // The suffix is always record 0 and the name record 1. A missing suffix still
                // needs an empty value in its place, or the name would be taken for it.
                ChannelPutValue(ch, nullptr);
            }
            ChannelPutText(ch, c.name.c_str());
        });
        EXPECT_EQ(c.found ? kTypedText : kTypedEnd, RecType(answer, 0));
        if (c.found) {
            EXPECT_EQ(path, Text(answer, 0));
        }
    }
    // The file goes first, because rmdir removes only an empty folder.
    std::remove(path.c_str());
    rmdir(folder);
}

TEST_F(RequestLoopTest, Op73LeavesTheBufferAsItCame) {
    Answer(73, [](RequestChannel& c) { ChannelPutShort(c, 0x55); });
    Answer(1);
    ASSERT_EQ(0, InputGet(kInputGetCommandItem));
    // The comparison starts at byte 2, behind the op, which the answer does change. The bytes are
    // the record as it came, type 3 and the short 0x55, both low byte first. The length is given
    // because the data contains null bytes.
    EXPECT_EQ(0, std::memcmp(Sent()[1].data() + 2, "\x03\x00\x55\x00\x00\x00\x00\x00\x00\x00", 10));
}

TEST_F(RequestLoopTest, TheCharacterTableGoesIn16Buffers) {
    // Op 94 starts the table and each op 2 asks for one more batch. The 256 codes go in 16 batches
    // of 16, so 15 requests follow the first batch, and op 1 answers the last, which goes as op 4
    // and not as op 11.
    Answer(94);
    for (int i = 0; i < 15; ++i) Answer(2);
    Answer(1);
    ASSERT_EQ(0, InputGet(kInputGetCommandItem));
    ASSERT_EQ(17u, Sent().size());
    for (std::size_t s = 1; s <= 16; ++s) {
        EXPECT_EQ(s < 16 ? 11 : 4, SentOp(s));
        const RequestChannel batch = SentChannel(s);
        // An entry takes 8 bytes and starts with its code. The first and the last entry of a batch
        // give its range: 0 to 15 for batch 1, 240 to 255 for batch 16.
        EXPECT_EQ(static_cast<int>(16 * (s - 1)), ChannelGet16(batch, 2));
        EXPECT_EQ(static_cast<int>(16 * (s - 1) + 15), ChannelGet16(batch, 2 + 15 * 8));
    }
    // Any other answer to a batch ends the service with op 5.
    Restart();
    Answer(94);
    Answer(2);
    Answer(4);
    Answer(1);
    ASSERT_EQ(0, InputGet(kInputGetCommandItem));
    // Batch 1 was answered with op 2 and batch 2 with op 4, so the next buffer, index 3, carries
    // the failure and no third batch.
    EXPECT_EQ(5, SentOp(3));
}

TEST_F(RequestLoopTest, ServicesOfTheLayersAboveAnswerThroughTheirHooks) {
    RequestLoopServices services = RequestLoopServicesSet({});
    services.settingDup = [](const char*) {
        const std::string value(600, 's');
        // The local string is gone when the lambda returns, so the value is handed over as a copy
        // on the heap, with one byte more than its 600 characters for the terminating null.
        auto* copy = static_cast<char*>(MemAlloc(value.size() + 1));
        std::memcpy(copy, value.c_str(), value.size() + 1);
        return copy;
    };
    services.runApplication = [](int, RequestChannel&) { return 19; };
    services.interpreterRequestHandler = [](int op, RequestChannel& c) {
        ChannelOpSet(c, static_cast<std::int16_t>(op + 100));
        return 0;
    };
    RequestLoopServicesSet(services);

    RequestChannel answer = ServeOne(56, [](RequestChannel& c) { ChannelPutText(c, "NAME"); });
    EXPECT_EQ(5, RecType(answer, 0));
    EXPECT_EQ(std::string(507, 's'), Text(answer, 0)) << "cut to 507 characters";
    Restart();
    ServeOne(606);
    EXPECT_EQ(19, SentOp(1)) << "the application's 19 goes back at once";
    Restart();
    ServeOne(30);
    // The general handler stores its own op, 30 + 100, and returns 0. The loop must send the op
    // the handler left and not replace it with the usual 4.
    EXPECT_EQ(130, SentOp(1));
}

TEST_F(RequestLoopTest, AServedRequestMayWaitForTheInterpreterAgain) {
    RequestLoopServices services = RequestLoopServicesSet({});
    services.interpreterRequestHandler = [](int, RequestChannel& c) {
        // The handler starts a second wait while the first one is still serving op 30. The inner
        // wait sends op 13 and takes the first scripted op 1; the outer one then sends op 44 and
        // takes the second. A failed inner wait is passed on as 1.
        if (InputGet(kInputGetMessageShown) < 0) return 1;
        ChannelOpSet(c, 44);
        return 0;
    };
    RequestLoopServicesSet(services);
    Answer(30);
    Answer(1);  // ends the nested wait
    Answer(1);
    ASSERT_EQ(0, InputGet(kInputGetCommandItem));
    ASSERT_EQ(3u, Sent().size());
    EXPECT_EQ(13, SentOp(1));
    EXPECT_EQ(44, SentOp(2));
}

// ---- Filters ---------------------------------------------------------------------------------------------

TEST_F(RequestLoopTest, TheRestrictedStateRefusesItsOps) {
    struct Case {
        int op;
        int allow;
        bool refused;
    };
    // The point inputs 8 and 53 and op 87 are refused in the restricted state, while ops 10 and 16
    // pass it. Op 14 depends on the allow word: it is refused with 0 and served with 1.
    const Case cases[] = {{8, 0, true},  {53, 0, true},  {87, 0, true},  {10, 0, false},
                          {14, 0, true}, {14, 1, false}, {61, 1, false}, {16, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        Restart();
        // The assignment replaces the whole word, so the refused bit starts out clear and the
        // check below sees only what this request did.
        RequestLoopStateGet().filterWord = kFilterRestricted;
        RequestLoopStateGet().filterAllow = static_cast<std::uint16_t>(c.allow);
        Type("2\r");
        ServeOne(c.op);
        EXPECT_EQ(c.refused ? 5 : 4, SentOp(1));
        EXPECT_EQ(c.refused, (RequestLoopStateGet().filterWord & kFilterRefused) != 0);
    }
}

TEST_F(RequestLoopTest, TheApplicationFilterRefusesWithError85) {
    RequestLoopServices services = RequestLoopServicesSet({});
    // The filter answers 0 to refuse and 1 to let an op through. No keys are typed, because a
    // refused op 10 must not get as far as reading input.
    services.applicationFilter = [](int op) { return op == 10 ? 0 : 1; };
    RequestLoopServicesSet(services);
    ServeOne(10);
    EXPECT_EQ(5, SentOp(1));
    EXPECT_EQ(kProgramErrorRefused, ProgramErrorNumber);
    EXPECT_NE(0, RequestLoopStateGet().filterWord & kFilterRefused);
}

// ---- The wait and its ends -------------------------------------------------------------------------------

TEST_F(RequestLoopTest, EndingOpsReturnAndSetTheirState) {
    InputStateGet().interpreterCommandMode = 1;
    Answer(3);
    EXPECT_EQ(0, InputGet(kInputGetEvaluate));
    EXPECT_EQ(0, InputStateGet().interpreterCommandMode);
    // The evaluate kind goes out as op 17. The answer, op 3, ends the wait without being served
    // and also leaves the interpreter's command mode.
    EXPECT_EQ(17, SentOp(0));

    for (int op : {608, 609, 610}) {
        Answer(op);
        EXPECT_EQ(0, InputGet(kInputGetCommandItem));
        // These three ops end the wait too, but the caller finds a different op in the channel:
        // 608 becomes 103, 609 becomes 4 and 610 becomes 5.
        EXPECT_EQ(op == 608 ? 103 : op == 609 ? 4 : 5, ChannelOpGet(Channel()));
    }
}

TEST_F(RequestLoopTest, WhileReadingKinds7And24AreOnlyRecorded) {
    // Op 19 ends this wait and puts the loop into the reading state. No further answer is
    // scripted, so a call that did send something would meet a silent peer and fail.
    Answer(19);
    ASSERT_EQ(0, InputGet(kInputGetCommandItem));
    EXPECT_EQ(1, RequestLoopStateGet().reading);
    EXPECT_EQ(1, InputStateGet().interpreterCommandMode);
    const std::size_t sent = Sent().size();
    EXPECT_EQ(0, InputGet(kInputGetSourceQuery));
    EXPECT_EQ(19, ChannelOpGet(Channel())) << "the op word is left as it was";
    EXPECT_EQ(kInputGetSourceQuery, RequestLoopStateGet().lastKind);
    EXPECT_EQ(0, InputGet(kInputGetReadingEnd));
    // The reading-end kind leaves the state without any traffic; the next query therefore goes to
    // the interpreter again.
    EXPECT_EQ(0, RequestLoopStateGet().reading);
    EXPECT_EQ(sent, Sent().size()) << "nothing was sent";
    // Kind 24 outside the reading state goes out as 7.
    Answer(1);
    EXPECT_EQ(0, InputGet(kInputGetSourceQuery));
    EXPECT_EQ(7, SentOp(sent));
}

TEST_F(RequestLoopTest, ASilentPeerFailsTheWait) {
    ConsoleCapture console;
    // The point request is served normally. The failure comes when its answer is sent, because
    // nothing more is scripted, and the wait passes it on as -1.
    Answer(8);
    Type("3,4\r");
    EXPECT_EQ(-1, InputGet(kInputGetCommandItem));
    EXPECT_EQ(3, ChannelOpGet(Channel()));
    EXPECT_EQ(0, Channel().connected);
    EXPECT_NE(std::string::npos, console.Text().find("does not answer"));
}

// ---- Helpers ---------------------------------------------------------------------------------------------

TEST(RequestLoopHelpers, KeywordListFirstGivesTheLocalWord) {
    struct Case {
        const char* list;
        int n;
        const char* word;
    };
    // Words are counted from 1, and 0 gives an empty word. Only the part before the underscore
    // counts, so the third word of "Yes No_Oui Non" is empty and not Oui. Repeated spaces count as
    // one separator, and a comma ends the word, so "Wide,W" gives Wide.
    const Case cases[] = {{"Yes No", 2, "No"},          {"Yes No_Oui Non", 2, "No"},
                          {"Yes No_Oui Non", 3, ""},    {"  LTscale  Up", 1, "LTscale"},
                          {"Wide,W Narrow", 1, "Wide"}, {"One", 0, ""}};
    for (const Case& c : cases) {
        char out[32];
        KeywordListFirst(c.list, c.n, out, sizeof out);
        EXPECT_STREQ(c.word, out) << c.list << " " << c.n;
    }
}

}  // namespace
}  // namespace drafter
