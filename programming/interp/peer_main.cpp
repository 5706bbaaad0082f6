// dflink-peer: the list-language side as a program of its own, for the polled and events transports.
//
// The editor starts it with the link's ends in its argument vector (ChannelPeerEndsRead): it maps the
// request block, takes its slot, and runs InterpMain on a task of its own, so that the evaluator's stack
// guards stand where the task transport's would. The exit code is InterpMain's: 0 after the editor's op 0,
// 1 when the link could not be served, 2 after a hello of another protocol level.
#include <cstdio>

#include "programming/channel/link.h"
#include "programming/channel/server.h"
#include "programming/channel/tasks.h"
#include "programming/interp/request_loop.h"

namespace {

void PeerTask(drafter::Task* task) {
    drafter::interp::InterpPeerStackBaseSet(task->stackStart);
    const int code = drafter::interp::InterpMain();
    for (;;) drafter::TaskResume(task, code, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace drafter;
    ChannelPeerEnds ends;
    if (!ChannelPeerEndsRead(argc, argv, &ends)) {
        std::fprintf(stderr, "dflink-peer: started without a link (the editor starts this program)\n");
        return 1;
    }
    if (!ChannelServerAttachPeer(ends)) return 1;
    Task* task = nullptr;
    void* stack = nullptr;
    int error = 0;
    const std::intptr_t code = TaskCreate(&PeerTask, kChannelServerStack, &stack, 0, &task, &error);
    if (error != kTaskOk) return 1;
    std::fflush(nullptr);
    return static_cast<int>(code);
}
