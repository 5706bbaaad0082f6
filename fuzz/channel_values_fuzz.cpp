// Typed values of the request channel: the input becomes the 512-byte channel buffer (cut or padded with
// zeros). The whole record list is read into a node list and freed, a group-coded run is read from record
// 0, and every record is decoded in place.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_world.h"
#include "input/request_channel.h"
#include "input/typed_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    static RequestChannel channel{};
    auto load = [&] {
        ChannelClear(channel);
        std::memcpy(channel.buffer, data, size < kChannelBufferSize ? size : kChannelBufferSize);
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
    ChannelClear(channel);
    return 0;
}
