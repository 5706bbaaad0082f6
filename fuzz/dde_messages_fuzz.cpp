// The command server's messages: the bytes of one connection, framed as the socket frames them and served
// as its conversation. The first byte gives the size of the pieces the bytes arrive in (1 to 256), so that
// partial headers and bodies are taken apart at every place. Each complete message goes to the server as
// the socket hands it over (connects, executes whose bracketed commands go into the command queue,
// requests, and on the documents topic the object server's callbacks, native data in chunks among them);
// a message that ends the conversation, or a header that breaks a bound, starts a new connection with the
// bytes that follow. The queue never holds more than its bound, the requests held while the object server
// is blocked never more than theirs, and unblocking at the end delivers them.
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

#include "app/services/dde_server.h"
#include "app/services/file_name_prompt.h"
#include "app/window_helpers.h"
#include "devices/command_queue.h"
#include "fuzz/fuzz_world.h"
#include "platform/local_socket.h"
#include "ui/server/object_server.h"

using namespace drafter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorldStart();
    if (size < 1) return 0;
    const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
    ++data;
    --size;
    CommandQueueClear();
    DdeServerInit();
    // The object server answers the documents topic, as the program's start-up registers it.
    ObjectServerReset();
    (void)OleServerRegister();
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
                if (DdeDocumentsHeldCount() > kDdeHeldMax) std::abort();
                std::vector<std::uint8_t> bytes;
                if ((reply.type != 0 || !reply.data.empty()) && !LocalMessageEncode(reply, &bytes))
                    std::abort();
            }
            if (!keep) {
                DdeConversationEnd(conversation++);
                framer = LocalFramer{};
                framer.firstType = kDdeTypeConnect;
            }
        }
    }
    // The editor has run what was queued: the held requests are delivered (each may block again).
    for (int round = 0; round < 4 && ServerIsBlocked(); ++round) (void)AppStateRefresh(1);
    DdeConversationEnd(conversation);
    if (CommandQueueSize() > kCommandQueueMax) std::abort();
    // What was queued reads back as typed characters.
    while (CommandQueueNextChar() >= 0) {
    }
    if (DdeServerStateGet().conversationCount != 0) std::abort();
    DdeServerStop();
    // A native drawing that arrived whole was written to a file of its own.
    if (!ServerDocumentGet().tempPath.empty()) unlink(ServerDocumentGet().tempPath.c_str());
    ObjectServerReset();
    FileNamePromptReset();
    return 0;
}
