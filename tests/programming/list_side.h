// The list-language side as the program runs it, for tests: the task of the editor's link, served by the
// editor's own request loop (InputGet), after the hello.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "input/request_channel.h"
#include "input/request_loop.h"
#include "programming/channel/link.h"
#include "programming/channel/server.h"
#include "programming/interp/request_loop.h"
#include "tests/support/console_capture.h"

namespace drafter::list_side {

// Opens the link with the list-language side as its task and answers its hello → true.
inline bool Open() {
    RequestChannel& channel = RequestChannelMain();
    ChannelServerReset();
    ChannelReset(channel);
    RequestLoopReset();
    ChannelServerMainSet(&interp::InterpMain);
    if (ChannelEditorLinkOpen("", kChannelKindTask, 1) != 0) return false;
    channel.connected = 1;
    ChannelClear(channel);
    ChannelPut16(channel, 2, interp::kProtocolLevel);
    return InputGet(kInputGetHandshake) == 0;
}

// What evaluating the text printed (its value and any message).
inline std::string Printed(const char* text) {
    ConsoleCapture capture;
    RequestChannel& channel = RequestChannelMain();
    ChannelClear(channel);
    std::snprintf(reinterpret_cast<char*>(channel.buffer + 3), kChannelBufferSize - 3, "%s", text);
    EXPECT_EQ(0, InputGet(kInputGetEvaluateText));
    return capture.Text();
}

}  // namespace drafter::list_side
