/*
 * Adapts the program's main request channel to the table of function pointers through which the
 * typed-value writer fills it. The adapters look the channel up or pass sizes on to its helpers at
 * each call, so no state is kept here between calls. Installing hands over a filled table, and
 * removing hands over a default-constructed one.
 */
#include "input/channel_filer.h"

#include <cstring>

#include "editing/typed_value_filers.h"
#include "input/request_channel.h"
#include "input/typed_values.h"

namespace drafter {

namespace {

int EnsureRoom(std::size_t length) {
    return ChannelEnsureRoom(RequestChannelMain(), length);
}
int Fits(int record, std::size_t length) {
    return ChannelFitsRecords(record, length);
}
int TextRecords(std::size_t length) {
    return ChannelTextRecords(length);
}
int ChunkRecords(std::size_t count) {
    return ChannelChunkRecords(count);
}
void SetType(int record, std::int16_t type) {
    ChannelRecordTypeSet(RequestChannelMain(), record, type);
}
std::uint8_t* Value(int record, std::size_t* room) {
    // A record that starts at or past the buffer's end gets room 0. Without the test the unsigned
    // subtraction would wrap to a huge size, so callers must look at the room before writing
    // through the pointer.
    const std::size_t offset = ChannelValueOffset(record);
    *room = offset < kChannelBufferSize ? kChannelBufferSize - offset : 0;
    return RequestChannelMain().buffer + offset;
}
int Cursor() {
    return RequestChannelMain().cursor;
}
void SetCursor(int record) {
    // The cursor is kept in 16 bits, so the record number has to fit that range.
    RequestChannelMain().cursor = static_cast<std::int16_t>(record);
}
// A long text under its code word: the buffer goes out first when records stand, then the header at
// record 0, sent with its pieces at once while the text lives.
int LongText(const char* text, int codeWord) {
    RequestChannel& channel = RequestChannelMain();
    if (channel.cursor > 0 && ChannelSendFull(channel) < 0) return -1;
    ChannelLongTextHeader(channel, text, codeWord);
    // Non-negative results are folded into 0, so the writer sees only 0 or -1.
    return ChannelEnsureRoom(channel, std::strlen(text)) < 0 ? -1 : 0;
}
void SetOp(std::int16_t op) {
    ChannelOpSet(RequestChannelMain(), op);
}

}  // namespace

void ChannelFilerHooksInstall() {
    TypedValueChannelHooks hooks;
    hooks.ensureRoom = &EnsureRoom;
    hooks.fits = &Fits;
    hooks.textRecords = &TextRecords;
    hooks.chunkRecords = &ChunkRecords;
    hooks.setType = &SetType;
    hooks.value = &Value;
    hooks.cursor = &Cursor;
    hooks.setCursor = &SetCursor;
    hooks.longText = &LongText;
    hooks.setOp = &SetOp;
    TypedValueChannelHooksInstall(hooks);
}

void ChannelFilerHooksRemove() {
    TypedValueChannelHooksInstall(TypedValueChannelHooks{});
}

}  // namespace drafter
