// The program's message file opened for the length of a test, unless it is open already (window-side texts
// and profile key names are its strings).
#pragma once

#include "foundation/message_file.h"

namespace drafter::testing_support {

struct MessageTableScope {
    MessageTableScope() {
        if (!MsgTableLoaded()) opened = MsgTableOpen(MsgTableDefaultPath(), nullptr) >= 0;
    }
    ~MessageTableScope() {
        if (opened) MsgTableClose(0);
    }
    MessageTableScope(const MessageTableScope&) = delete;
    MessageTableScope& operator=(const MessageTableScope&) = delete;
    bool opened = false;
};

}  // namespace drafter::testing_support
