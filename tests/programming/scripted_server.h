// A list-language end that reads one request's records and keeps what it read, run as the task of the
// editor's link, so that a test can play the editor's side exchange by exchange.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/request_channel.h"
#include "programming/channel/link.h"
#include "programming/channel/request_block.h"
#include "programming/channel/server.h"

namespace drafter {

struct ScriptedRead {
    std::vector<int> types;  // the types of the records read, in order
    std::string longText;    // the last long text
    int failedAt = 0;        // -1 when a read failed
    int errorGroup = 0;
    int errorItem = 0;
};

class ScriptedServer : public ::testing::Test {
public:
    static ScriptedRead& Read() {
        static ScriptedRead read;
        return read;
    }

    static int Main() {
        ChannelServerSetup();
        ChannelLink link;
        if (!ChannelServerOpen(link, ChannelServerBuffer(), kChannelBufferWords)) return 1;
        for (;;) {
            ChannelServerExchange(link);
            if (ChannelServerOp(link) == 0) break;
            ScriptedRead& read = Read();
            read = ScriptedRead{};
            ChannelServerStream in{&link};
            for (;;) {
                const int index = ChannelServerRecordNext(in);
                if (index < 0) {
                    read.failedAt = -1;
                    break;
                }
                const int type = ChannelRecordType(RequestChannelMain(), index);
                if (type == 0) break;
                read.types.push_back(type);
            }
            if (in.longText) read.longText.assign(in.longText, in.longTextLength);
            read.errorGroup = in.errorGroup;
            read.errorItem = in.errorItem;
            ChannelServerStreamFree(in);
            ChannelServerStreamEnd(in, 1);
        }
        ChannelServerClose(link, 0);
        return 0;
    }

protected:
    static RequestChannel& Ch() { return RequestChannelMain(); }

    void Start() {
        ChannelServerReset();
        ChannelReset(Ch());
        ChannelServerMainSet(&Main);
        ASSERT_EQ(0, ChannelEditorLinkOpen("", kChannelKindTask, 1));
        ChannelClear(Ch());
    }

    void Finish() {
        ChannelEditorLinkEnd(Ch());
    }

    void TearDown() override { Finish(); }

    static std::string Numbered(std::size_t length) {
        std::string text(length, ' ');
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 5 + i / 26) % 26);
        return text;
    }
};

}  // namespace drafter
