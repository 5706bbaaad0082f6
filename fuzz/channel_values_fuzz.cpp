// Typed values of the request channel and the requests served over it: the input is a sequence of 512-byte
// channel buffers (the last one cut or padded with zeros). The first is the buffer the readers work on; the
// interpreter side answers every exchange with the next one, and falls silent when none is left.
//
// The whole record list is read into a node list and freed, a group-coded run is read from record 0, and
// every record is decoded in place, each time with the following buffers as the answers to the next-buffer,
// next-piece and end-of-text requests. The list-language side then makes cells of the first buffer: its
// record list (a continuation or a long text finds no editor and fails as an interpreter error, caught at
// its top level) and every record by itself. Then the request service loop runs with every buffer, the
// first one included, as the interpreter side's requests; its keyboard has ended, so every input request
// reads a cancel.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_world.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/request_channel.h"
#include "input/request_loop.h"
#include "input/typed_values.h"
#include "programming/interp/eval.h"
#include "programming/interp/request_loop.h"
#include "programming/interp/values.h"

namespace {

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;
std::size_t g_next = 0;  // offset of the next answer

// Copies the buffer at offset into the channel's bytes (zeros past the input's end).
void LoadAt(std::uint8_t* buffer, std::size_t offset) {
    using drafter::kChannelBufferSize;
    std::memset(buffer, 0, kChannelBufferSize);
    if (offset >= g_size) return;
    const std::size_t n = g_size - offset < kChannelBufferSize ? g_size - offset : kChannelBufferSize;
    std::memcpy(buffer, g_data + offset, n);
}

int Answer(std::uint8_t* buffer) {
    if (g_next >= g_size) return 0;
    LoadAt(buffer, g_next);
    g_next += drafter::kChannelBufferSize;
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    g_data = data;
    g_size = size;
    ChannelTransportHooks hooks{};
    hooks.exchange = &Answer;
    ChannelTransportHooksSet(hooks);
    // No keyboard: every line read ends as a cancel.
    InputDeviceServicesSet({});

    static RequestChannel channel{};
    auto load = [&] {
        ChannelReset(channel);
        LoadAt(channel.buffer, 0);
        g_next = kChannelBufferSize;
    };

    load();
    TypedValueNode* list = nullptr;
    ChannelReadValueList(channel, &list);
    TypedValueListFree(list);

    load();
    int status = 0;
    TypedValueListFree(ChannelReadGroupList(channel, nullptr, 0, 0, &status));

    load();
    for (int i = 0; i < kChannelRecordCount; ++i) {
        TypedValue value;
        ChannelRecordToValue(channel, i, &value);
    }
    ChannelReset(channel);

    // The list-language side's cells of the first buffer.
    {
        using namespace drafter::interp;
        static std::uint8_t listBuffer[kChannelBufferSize];
        LoadAt(listBuffer, 0);
        InterpStackGuardsSet(nullptr);
        InterpReset();
        InterpHooks quiet{};
        quiet.output = [](const char*) {};
        InterpHooksInstall(quiet);
        InterpLink() = ChannelLink{};
        InterpLink().buffer = listBuffer;
        InterpEditorStreamReset();
        InterpTopLevelRun([](void*) { InterpReadValueList(nullptr, 0); }, nullptr);
        LoadAt(listBuffer, 0);
        InterpTopLevelRun([](void*) {
            for (int i = 0; i < kChannelRecordCount; ++i) {
                ProtectFrame<1> keep;
                keep[0] = InterpUnpackRecord(nullptr, i);
            }
        }, nullptr);
        InterpEditorStreamReset();
        InterpLink() = ChannelLink{};
        InterpHooksInstall(InterpHooks{});
        SymbolTableReset();
        InterpClearRoots();
    }

    // The loop on the program's channel: the first buffer answers the request kind.
    InputStateReset();
    PointInputReset();
    RequestLoopReset();
    RequestChannel& main = RequestChannelMain();
    ChannelReset(main);
    main.connected = 1;
    g_next = 0;
    InputGet(kInputGetCommandItem);
    ChannelReset(main);
    ProgramCommandQueueClear();
    RequestLoopReset();
    PointInputReset();
    InputStateReset();

    ChannelTransportHooksSet({});
    return 0;
}
