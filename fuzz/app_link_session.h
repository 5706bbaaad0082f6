// The session the app_link target runs and its seeds were recorded in: the list-language side as the task
// of the editor's link, served by the editor's own request loop, loads the applications "sample" and "second"
// from a folder and calls their functions, one through the other; the editor's save notice reaches them; they
// are listed, "sample" is unloaded, and the end of the link unloads what is left. The application's side of
// its link is whatever AppLinkHooksSet installed.
#pragma once

#include <cstdio>
#include <string>

#include "input/request_channel.h"
#include "input/request_loop.h"
#include "programming/channel/link.h"
#include "programming/channel/server.h"
#include "programming/interp/request_loop.h"

namespace drafter::app_link_session {

inline void Evaluate(const std::string& text) {
    RequestChannel& channel = RequestChannelMain();
    ChannelClear(channel);
    std::snprintf(reinterpret_cast<char*>(channel.buffer + 3), kChannelBufferSize - 3, "%s", text.c_str());
    InputGet(kInputGetEvaluateText);
}

// folder: where sample-app and second-app stand (with a final separator).
inline void Run(const std::string& folder) {
    RequestChannel& channel = RequestChannelMain();
    ChannelServerReset();
    ChannelReset(channel);
    RequestLoopReset();
    ChannelServerMainSet(&interp::InterpMain);
    if (ChannelEditorLinkOpen("", kChannelKindTask, 1) != 0) return;
    channel.connected = 1;
    ChannelClear(channel);
    ChannelPut16(channel, 2, interp::kProtocolLevel);
    InputGet(kInputGetHandshake);
    Evaluate("(application-load \"" + folder + "sample\")");
    Evaluate("(application-load \"" + folder + "second\")");
    Evaluate("(sample-add 2 3)");
    Evaluate("(sample-echo \"text\")");
    ChannelClear(channel);
    InputGet(kInputGetFileSave);
    Evaluate("(sample-relay \"second-add\" 4 5)");
    Evaluate("(sample-echo '(1.5 2.5))");
    Evaluate("(applications)");
    Evaluate("(application-unload \"sample\")");
    ChannelEditorLinkEnd(channel);
    RequestLoopReset();
}

}  // namespace drafter::app_link_session
