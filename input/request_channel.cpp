// The request channel's buffer: the 512 bytes the editor and the interpreter side exchange.
#include "input/request_channel.h"

#include <cstring>

#include "foundation/memory.h"
#include "input/typed_values.h"

namespace drafter {

namespace {

RequestChannel g_channel{};

}  // namespace

RequestChannel& RequestChannelMain() {
    return g_channel;
}

void ChannelClear(RequestChannel& channel) {
    std::memset(channel.buffer, 0, sizeof channel.buffer);
    channel.cursor = 0;
    MemFree(channel.longTextIn);
    channel.longTextIn = nullptr;
    channel.longTextOut = nullptr;
}

// ---- Fields ------------------------------------------------------------------------------------------

std::int16_t ChannelOpGet(const RequestChannel& channel) {
    return ChannelGet16(channel, 0);
}

void ChannelOpSet(RequestChannel& channel, std::int16_t op) {
    ChannelPut16(channel, 0, op);
}

void ChannelRecordTypeSet(RequestChannel& channel, int index, std::int16_t type) {
    if (index < 0 || index >= kChannelRecordCount) return;
    ChannelPut16(channel, ChannelValueOffset(index) - kChannelValueOffset, type);
}

// ---- Records -----------------------------------------------------------------------------------------

namespace {

// Assembles the text of a long-text header at record index when its first piece holds it whole, and
// rewrites the record as type 26 {slot word 0, source kind}; the text is kept in the channel state.
int AssembleLongText(RequestChannel& channel, int index) {
    const std::size_t offset = ChannelValueOffset(index);
    const std::int32_t length = ChannelGet32(channel, offset);
    const std::int32_t kind = ChannelGet32(channel, offset + 4);
    const std::size_t pieceStart = offset + 8;
    // Only the first piece stands in this buffer; a longer text needs the channel's further pieces.
    if (length < 0 || static_cast<std::size_t>(length) > kChannelBufferSize - pieceStart ||
        static_cast<std::size_t>(length) > kChannelLongTextPiece)
        return -1;
    auto* text = static_cast<char*>(MemAlloc(static_cast<std::size_t>(length) + 1));
    if (!text) return -1;
    std::memcpy(text, channel.buffer + pieceStart, static_cast<std::size_t>(length));
    text[length] = '\0';
    MemFree(channel.longTextIn);
    channel.longTextIn = text;
    ChannelRecordTypeSet(channel, index, kChannelTypeLongText);
    ChannelPut32(channel, offset, 0);
    ChannelPut32(channel, offset + 4, kind);
    return 0;
}

}  // namespace

int ChannelPopRecord(RequestChannel& channel) {
    const int index = channel.cursor;
    // Past the last record or at a continuation marker the next buffer would be asked for.
    if (index < 0 || index >= kChannelRecordCount) return -1;
    const int type = ChannelRecordType(channel, index);
    if (type == kChannelTypeContinuation) return -1;
    if (type == kChannelTypeLongTextHeader && AssembleLongText(channel, index) != 0) return -1;
    int records = 0;
    TypedValue value;
    if (ChannelRecordDecode(channel, index, &value, &records) < 0) return -1;
    channel.cursor = static_cast<std::int16_t>(index + records);
    return index;
}

int ChannelEnsureRoom(RequestChannel& channel, std::size_t length) {
    const int index = channel.cursor;
    if (index < 0) return -1;
    const int records = ChannelTextRecords(length);
    if (index > 0 && index + records > kChannelRecordCount) {
        // The buffer would go out first, continued in the next one; no transport is attached.
        if (index < kChannelRecordCount) ChannelRecordTypeSet(channel, index, kChannelTypeContinuation);
        if (ChannelOpGet(channel) != 23) ChannelOpSet(channel, 11);
        return -1;
    }
    return index;
}

// ---- The request service loop ------------------------------------------------------------------------

int InputGet(int) {
    return -1;
}

}  // namespace drafter
