// The list-language side serving an application's answers: the input is a sequence of 512-byte buffers (the
// last one cut or padded with zeros), each the application's next answer on its link, in the session of
// app_link_session.h (loading, calls, a relay, a notice, the list, unloading, the end). Once the input is
// used up the application counts as gone. The seeds are the sample application's answers in that session.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz/app_link_session.h"
#include "fuzz/fuzz_world.h"
#include "programming/interp/app_hosting.h"

namespace {

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;
std::size_t g_offset = 0;

int Start(const char*, drafter::ChannelLink* link) {
    link->open = 1;
    link->peerPresent = 1;
    return 0;
}

int Answer(drafter::ChannelLink* link) {
    using namespace drafter;
    if (g_offset >= g_size || !link->buffer) return -1;
    std::memset(link->buffer, 0, kChannelBufferSize);
    const std::size_t n = g_size - g_offset < kChannelBufferSize ? g_size - g_offset : kChannelBufferSize;
    std::memcpy(link->buffer, g_data + g_offset, n);
    g_offset += kChannelBufferSize;
    const std::int16_t op = channel_bytes::Load<std::int16_t, std::uint16_t>(link->buffer);
    if (op < 0)
        channel_bytes::Store<std::int16_t, std::uint16_t>(link->buffer, static_cast<std::int16_t>(-op));
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    // The application's file, which the load finds along the path before it starts the link.
    static const std::string folder = [] {
        const std::string dir = std::string(FuzzWorldDirectory()) + "/";
        std::ofstream(dir + "sample-app") << "#\n";
        std::ofstream(dir + "second-app") << "#\n";
        return dir;
    }();
    g_data = data;
    g_size = size;
    g_offset = 0;
    interp::AppLinkHooks hooks;
    hooks.start = &Start;
    hooks.exchange = &Answer;
    const interp::AppLinkHooks previous = interp::AppLinkHooksSet(hooks);
    app_link_session::Run(folder);
    interp::AppLinkHooksSet(previous);
    g_data = nullptr;
    return 0;
}
