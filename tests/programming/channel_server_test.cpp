// The list-language end's reading against a scripted editor, and the transport settings.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "input/request_channel.h"
#include "input/typed_values.h"
#include "programming/channel/link.h"
#include "programming/channel/request_block.h"
#include "programming/channel/server.h"
#include "tests/programming/scripted_server.h"

namespace drafter {
namespace {

// A name must match as a whole, with case ignored: "pOlLeD" gives 3, while "task " with its
// trailing space and "event" without its s count as unknown and give 0. An empty name is not
// unknown but gives 2.
TEST(ChannelKinds, NamesAndSuffixes) {
    struct Case {
        const char* name;
        int kind;
        const char* suffix;
    };
    const Case cases[] = {
        {"", 2, "-task"},        {"off", 0, "-none"},     {"DIRECT", 1, "-task"},  {"Task", 2, "-task"},
        {"pOlLeD", 3, "-peer"},  {"message", 4, "-peer"}, {"EVENTS", 5, "-peer"},  {"socket", 0, "-none"},
        {"task ", 0, "-none"},   {"event", 0, "-none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.kind, ChannelKindFromName(c.name));
        // Suffixes go by group of kinds: 0 has "-none", 1 and 2 share "-task", 3 to 5 share
        // "-peer".
        EXPECT_STREQ(c.suffix, ChannelPeerSuffix(ChannelKindFromName(c.name)));
    }
    // A null name reads like an empty one.
    EXPECT_EQ(2, ChannelKindFromName(nullptr));
}

TEST(ChannelKinds, TheProfileSettingAndKindsThatOpenNothing) {
    const std::string path = ::testing::TempDir() + "channel_kind_settings.ini";
    for (const auto& [text, kind] : std::vector<std::pair<std::string, int>>{{"Polled", 3}, {"", 2}, {"events", 5}}) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the setting is read. Opening it again on the next pass truncates the
        // previous text.
        std::ofstream(path) << "[Drafter]\nTransport=" << text << "\n";
        EXPECT_EQ(kind, ChannelKindSetting(path.c_str()));
    }
    // A missing file gives the same kind as an empty setting.
    EXPECT_EQ(2, ChannelKindSetting((path + ".missing").c_str()));
    std::remove(path.c_str());
    // Kinds 0, 1 and 4 open no link.
    for (int kind : {0, 1, 4}) {
        SCOPED_TRACE(kind);
        ChannelLink link;
        std::uint8_t buffer[kChannelBufferSize] = {};
        // Connecting with these kinds leaves both flags at 0, and the calls that follow must cope
        // with such a link: closing answers -1 and posting answers 0.
        ChannelConnect("peer", link, buffer, kChannelBufferWords, kind);
        EXPECT_EQ(0, link.peerPresent);
        EXPECT_EQ(0, link.open);
        EXPECT_EQ(-1, ChannelClose(link));
        EXPECT_EQ(0, ChannelClientPost(link));
        MemFree(link.peerName);
    }
}

TEST(ChannelServerSide, EmptyAppSettingChoosesEvents) {
    // Resetting before and after keeps server settings from passing between this test and others
    // in the same process.
    ChannelServerReset();
    ChannelServerSetup();
    EXPECT_EQ(kChannelKindEvents, ChannelServerAppKind());
    EXPECT_STREQ("-app", ChannelServerAppSuffix());
    ChannelServerReset();
}

using ChannelReader = ScriptedServer;

// The lengths sit on both sides of a chunk boundary: 495 fits one chunk, 496 and 990 take two, 991
// takes three.
TEST_F(ChannelReader, ALongTextTakesOneChunkPer495Characters) {
    for (std::size_t length : {std::size_t{495}, std::size_t{496}, std::size_t{990}, std::size_t{991}}) {
        SCOPED_TRACE(length);
        const std::string text = Numbered(length);
        Start();
        // The editor's end announces the text at record 0, the chunks from offset 12, a short after it.
        std::vector<int> answers;
        std::size_t sent = 0;
        for (;;) {
            // Replies come back in the same buffer, so the header is written anew for each chunk.
            // It carries the length of the whole text, not of the piece.
            ChannelRecordTypeSet(Ch(), 0, kChannelTypeLongTextHeader);
            ChannelPut32(Ch(), ChannelValueOffset(0), static_cast<std::int32_t>(length));
            ChannelPut32(Ch(), ChannelValueOffset(0) + 4, kTypedText);
            const std::size_t piece = std::min<std::size_t>(495, length - sent);
            std::memcpy(Ch().buffer + 12, text.data() + sent, piece);
            sent += piece;
            ChannelOpSet(Ch(), 11);
            ASSERT_EQ(1, ChannelExchange(Ch()));
            answers.push_back(ChannelOpGet(Ch()));
            if (answers.back() != 11) break;
        }
        // One -11 between chunks, -4 after the last.
        std::vector<int> expected((length + 494) / 495 - 1, 11);
        // For 991 characters (991 + 494) / 495 is 3, so two 11s come before this 4.
        expected.push_back(4);
        EXPECT_EQ(expected, answers);
        // Record 0 held the text's header, so the values after the text go on at record 1.
        ChannelRecordTypeSet(Ch(), 1, kTypedShort);
        ChannelPut16(Ch(), ChannelValueOffset(1), 33);
        ChannelRecordTypeSet(Ch(), 2, kTypedEnd);
        ChannelOpSet(Ch(), 4);
        ASSERT_EQ(1, ChannelExchange(Ch()));
        EXPECT_EQ(text, Read().longText);
        EXPECT_EQ((std::vector<int>{kChannelTypeLongText, kTypedShort}), Read().types);
        Finish();
    }
}

TEST_F(ChannelReader, ContinuationAnswersOtherThan11Or4AreRefused) {
    for (int answer : {11, 4, 1, 3}) {
        SCOPED_TRACE(answer);
        Start();
        // Shorts fill every record but the last, which is kept for the mark that says the list
        // runs on in another buffer.
        for (int i = 0; i < kChannelRecordCount - 1; ++i) {
            ChannelRecordTypeSet(Ch(), i, kTypedShort);
            ChannelPut16(Ch(), ChannelValueOffset(i), static_cast<std::int16_t>(i));
        }
        ChannelRecordTypeSet(Ch(), kChannelRecordCount - 1, kChannelTypeContinuation);
        ChannelOpSet(Ch(), 11);
        ASSERT_EQ(1, ChannelExchange(Ch()));
        EXPECT_EQ(kChannelOpContinueEditor, ChannelOpGet(Ch()));
        ChannelRecordTypeSet(Ch(), 0, kTypedShort);
        ChannelPut16(Ch(), ChannelValueOffset(0), 99);
        ChannelRecordTypeSet(Ch(), 1, kTypedEnd);
        ChannelOpSet(Ch(), static_cast<std::int16_t>(answer));
        ASSERT_EQ(1, ChannelExchange(Ch()));
        // Either op is accepted for the second buffer, whose short 99 joins the 18 before it,
        // making 19.
        if (answer == 11 || answer == 4) {
            EXPECT_EQ(19u, Read().types.size());
            EXPECT_EQ(0, Read().errorGroup);
        } else {
            // On a refusal the 18 values of the first buffer stay, the second buffer adds none,
            // and the error is recorded by group and item.
            EXPECT_EQ(18u, Read().types.size());
            EXPECT_EQ(kChannelErrorGroup, Read().errorGroup);
            EXPECT_EQ(kChannelErrorItem, Read().errorItem);
        }
        Finish();
    }
}

TEST_F(ChannelReader, ALongTextPast16MiBIsRefusedWithOp5) {
    Start();
    ChannelRecordTypeSet(Ch(), 0, kChannelTypeLongTextHeader);
    // This is 16777217, one past the limit. The announced length alone brings the refusal, in the
    // first exchange and before any text is put in the buffer.
    ChannelPut32(Ch(), ChannelValueOffset(0), 16 * 1024 * 1024 + 1);
    ChannelPut32(Ch(), ChannelValueOffset(0) + 4, kTypedText);
    ChannelOpSet(Ch(), 11);
    ASSERT_EQ(1, ChannelExchange(Ch()));
    EXPECT_EQ(5, ChannelOpGet(Ch()));
    ChannelOpSet(Ch(), 1);
    ASSERT_EQ(1, ChannelExchange(Ch()));
    EXPECT_EQ(-1, Read().failedAt);
    Finish();
}

}  // namespace
}  // namespace drafter
