// Round trips of one record over the request channel: the task transport (the list-language end as a
// coroutine task of the editor's thread) against a transport hook that calls the same answer directly, in
// the same run; and the two transports to another process, polled shared memory and events.
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "input/request_channel.h"
#include "programming/channel/link.h"
#include "programming/channel/request_block.h"
#include "programming/channel/server.h"

namespace drafter {
namespace {

constexpr int kRoundTrips = 100000;

// The answer to one request: record 0's short plus one, op 1.
void Answer(std::uint8_t* buffer) {
    const int value = channel_bytes::Load<std::int16_t, std::uint16_t>(buffer + ChannelValueOffset(0));
    channel_bytes::Store<std::int16_t, std::uint16_t>(buffer + ChannelValueOffset(0), static_cast<std::int16_t>(value + 1));
    channel_bytes::Store<std::int16_t, std::uint16_t>(buffer, 1);
}

int AnsweringMain() {
    ChannelServerSetup();
    ChannelLink link;
    if (!ChannelServerOpen(link, ChannelServerBuffer(), kChannelBufferWords)) return 1;
    for (;;) {
        ChannelServerExchange(link);
        if (ChannelServerOp(link) == 0) break;
        Answer(link.buffer);
    }
    ChannelServerClose(link, 0);
    return 0;
}

int CallThrough(std::uint8_t* buffer) {
    Answer(buffer);
    return 1;
}

// One request and its answer.
void RoundTrip(benchmark::State& state, RequestChannel& channel) {
    std::int16_t value = 0;
    for (auto _ : state) {
        ChannelOpSet(channel, 2);
        ChannelRecordTypeSet(channel, 0, 3);
        ChannelPut16(channel, ChannelValueOffset(0), value);
        ChannelRecordTypeSet(channel, 1, 0);
        if (!ChannelExchange(channel)) {
            state.SkipWithError("the exchange failed");
            break;
        }
        value = ChannelGet16(channel, ChannelValueOffset(0));
    }
    benchmark::DoNotOptimize(value);
    state.SetItemsProcessed(state.iterations());
}

void Finish(RequestChannel& channel) {
    ChannelEditorLinkEnd(channel);
}

void BM_ChannelCallThroughHook(benchmark::State& state) {
    RequestChannel& channel = RequestChannelMain();
    ChannelReset(channel);
    ChannelTransportHooks hooks{};
    hooks.exchange = &CallThrough;
    ChannelTransportHooksSet(hooks);
    RoundTrip(state, channel);
    ChannelTransportHooksSet({});
    ChannelReset(channel);
}
BENCHMARK(BM_ChannelCallThroughHook)->Iterations(kRoundTrips);

void BM_ChannelTask(benchmark::State& state) {
    RequestChannel& channel = RequestChannelMain();
    ChannelServerReset();
    ChannelReset(channel);
    ChannelServerMainSet(&AnsweringMain);
    if (ChannelEditorLinkOpen("", kChannelKindTask, 1) != 0) {
        state.SkipWithError("the task link did not open");
        Finish(channel);
        return;
    }
    RoundTrip(state, channel);
    Finish(channel);
}
BENCHMARK(BM_ChannelTask)->Iterations(kRoundTrips);

// Kinds 3 and 5: the peer is a forked copy of this process serving the link.
void BM_ChannelPeer(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    RequestChannel& channel = RequestChannelMain();
    ChannelServerReset();
    ChannelReset(channel);
    std::uint8_t* buffer = ChannelBlockCreate(1, kChannelBlockBuffer);
    channel.buffer = buffer;
    ChannelLink& link = ChannelEditorLink();
    link = ChannelLink{};
    link.kind = kind;
    link.buffer = buffer;
    link.open = 1;
    ChannelPeerEnds ends;
    if (!buffer || ChannelTransportPrepare(link, &ends) != 0) {
        state.SkipWithError("no block or slot");
        Finish(channel);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (!ChannelServerAttachPeer(ends)) _exit(3);
        _exit(AnsweringMain());
    }
    link.failureFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pid < 0 || ChannelStartWait(link, &ends) != 0) {
        state.SkipWithError("the peer did not start");
        Finish(channel);
        return;
    }
    link.peerPresent = 1;
    ChannelEditorHooksInstall();
    RoundTrip(state, channel);
    Finish(channel);
    waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_ChannelPeer)->Arg(kChannelKindPolled)->Arg(kChannelKindEvents)->Iterations(kRoundTrips);

}  // namespace
}  // namespace drafter
