// The command server's messages: the bytes of one connection, framed as the socket frames them and served
// as its conversation. The first byte gives the size of the pieces the bytes arrive in (1 to 256), so that
// partial headers and bodies are taken apart at every place. Each complete message goes to the server as
// the socket hands it over (connects, executes whose bracketed commands go into the command queue,
// requests); a message that ends the conversation, or a header that breaks a bound, starts a new
// connection with the bytes that follow. The queue never holds more than its bound.
#include <cstdint>
#include <cstdlib>

#include "app/services/dde_server.h"
#include "devices/command_queue.h"
#include "fuzz/fuzz_world.h"
#include "platform/local_socket.h"

using namespace drafter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorldStart();
    if (size < 1) return 0;
    const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
    ++data;
    --size;
    CommandQueueClear();
    DdeServerInit();
    std::uint32_t conversation = 1;
    LocalFramer framer;
    framer.firstType = kDdeTypeConnect;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t end = std::min(size, at + piece);
        while (at < end) {
            std::size_t used = 0;
            LocalMessage message;
            const int got = LocalFramerFeed(&framer, data + at, end - at, &used, &message);
            at += used;
            if (got == 0) break;
            int keep = 0;
            if (got > 0) {
                LocalMessage reply;
                keep = DdeServeMessage(conversation, message, &reply);
                std::vector<std::uint8_t> bytes;
                if ((reply.type != 0 || !reply.data.empty()) && !LocalMessageEncode(reply, &bytes)) std::abort();
            }
            if (!keep) {
                DdeConversationEnd(conversation++);
                framer = LocalFramer{};
                framer.firstType = kDdeTypeConnect;
            }
        }
    }
    DdeConversationEnd(conversation);
    if (CommandQueueSize() > kCommandQueueMax) std::abort();
    // What was queued reads back as typed characters.
    while (CommandQueueNextChar() >= 0) {
    }
    if (DdeServerStateGet().conversationCount != 0) std::abort();
    DdeServerStop();
    return 0;
}
