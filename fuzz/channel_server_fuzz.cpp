// The list-language end's reading of the request channel: the input is a sequence of 512-byte buffers (the
// last one cut or padded with zeros), each the editor's next message over a task link. The list-language end
// reads every request's records (continuations, long texts, byte strings) and answers with an end record;
// once the input is used up, empty buffers end any request still being read, and op 0 closes the link.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_world.h"
#include "input/request_channel.h"
#include "programming/channel/link.h"
#include "programming/channel/request_block.h"
#include "programming/channel/server.h"

namespace {

int g_reading = 0;  // the end is inside a request's records

int ReadingMain() {
    using namespace drafter;
    ChannelServerSetup();
    ChannelLink link;
    if (!ChannelServerOpen(link, ChannelServerBuffer(), kChannelBufferWords)) return 1;
    for (;;) {
        g_reading = 0;
        ChannelServerExchange(link);
        if (ChannelServerOp(link) == 0) break;
        g_reading = 1;
        ChannelServerStream in{&link};
        for (int records = 0; records < 4096; ++records) {
            const int index = ChannelServerRecordNext(in);
            if (index < 0 || ChannelRecordType(RequestChannelMain(), index) == 0) break;
        }
        ChannelServerStreamFree(in);
        ChannelServerStream out{&link};
        ChannelServerStreamEnd(out, 1);
    }
    ChannelServerClose(link, 0);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    RequestChannel& channel = RequestChannelMain();
    ChannelServerReset();
    ChannelReset(channel);
    ChannelServerMainSet(&ReadingMain);
    if (ChannelEditorLinkOpen("", kChannelKindTask, 1) == 0) {
        for (std::size_t offset = 0; offset < size && !channel.closed; offset += kChannelBufferSize) {
            std::memset(channel.buffer, 0, kChannelBufferSize);
            const std::size_t n = size - offset < kChannelBufferSize ? size - offset : kChannelBufferSize;
            std::memcpy(channel.buffer, data + offset, n);
            // Op 0 ends the link: only the end below sends it, when the reader holds nothing.
            if (ChannelOpGet(channel) == 0) ChannelOpSet(channel, 4);
            ChannelExchange(channel);
        }
        for (int round = 0; round < 64 && g_reading && !channel.closed; ++round) {
            std::memset(channel.buffer, 0, kChannelBufferSize);
            ChannelOpSet(channel, 4);
            ChannelExchange(channel);
        }
        if (!channel.closed) ChannelSendOp(channel, 0);
    }
    ChannelServerMainSet(nullptr);
    ChannelServerReset();
    ChannelBlockRelease(ChannelBlockBuffer());
    channel.buffer = channel.own;
    ChannelReset(channel);
    ChannelTransportHooksSet({});
    ChannelEditorLink() = ChannelLink{};
    g_reading = 0;
    return 0;
}
