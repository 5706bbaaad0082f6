/*
 * Runs the answering end of a request channel and moves typed values through its single buffer. An
 * attach call fills the shared g_server record with a transport, setup marks the end open, and
 * ChannelServerOpen hands out copies of that transport. Exchanges then alternate: the answer owed
 * from last time is posted, the next request awaited. Stream functions sit on top, reading or
 * writing records at a moving position and exchanging mid-value when the buffer runs out, so a
 * caller sees one continuous sequence. Closing posts an answer still owed before the transport is
 * given up.
 */
#include "programming/channel/server.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "foundation/memory.h"
#include "input/typed_values.h"
#include "platform/ini.h"
#include "programming/channel/request_block.h"

namespace drafter {

namespace {

// The byte-string record type: group code 1004.
constexpr std::int16_t kBytesType = kChannelGroupBit | kChannelGroupExtendedBit | 4;

// The link here is a template: ChannelServerOpen copies it, so a later change to it does not reach
// links already opened. The client pointer is not owned, and the link it names has to outlive the
// attachment.
struct ServerEnd {
    ChannelServerMain main = nullptr;
    ChannelLink link;               // the end's transport (kind, task, slot, event, lifeline)
    ChannelLink* client = nullptr;  // kind 2: the editor's link, which takes the exit value
    int appKind = kChannelKindEvents;
};
ServerEnd g_server;

std::int16_t Get16(const std::uint8_t* buffer, std::size_t offset) {
    return channel_bytes::Load<std::int16_t, std::uint16_t>(buffer + offset);
}
std::int32_t Get32(const std::uint8_t* buffer, std::size_t offset) {
    return channel_bytes::Load<std::int32_t, std::uint32_t>(buffer + offset);
}
void Put16(std::uint8_t* buffer, std::size_t offset, int value) {
    channel_bytes::Store<std::int16_t, std::uint16_t>(buffer + offset, static_cast<std::int16_t>(value));
}
void Put32(std::uint8_t* buffer, std::size_t offset, std::int32_t value) {
    channel_bytes::Store<std::int32_t, std::uint32_t>(buffer + offset, value);
}
std::size_t TypeOffset(int index) {
    return kChannelRecordsOffset + kChannelRecordSize * static_cast<std::size_t>(index);
}
// An index outside the records reads as type 0 and touches no memory, so callers may pass a
// position that has run past the end.
int RecordType(const std::uint8_t* buffer, int index) {
    return index >= 0 && index < kChannelRecordCount ? Get16(buffer, TypeOffset(index)) : 0;
}
void RecordTypeSet(std::uint8_t* buffer, int index, int type) {
    if (index >= 0 && index < kChannelRecordCount) Put16(buffer, TypeOffset(index), type);
}

// The path of peer.ini beside the running program ("" when the program's path is unknown).
void PeerProfilePath(char* out, std::size_t size) {
    out[0] = '\0';
    char self[4096];
    // readlink writes no terminating zero; asking for one byte less than the array leaves room for
    // the one stored below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = '\0';
    char* slash = std::strrchr(self, '/');
    if (!slash) return;
    // Cutting after the slash keeps the directory: "/opt/d/prog" becomes "/opt/d/", and the result
    // "/opt/d/peer.ini".
    slash[1] = '\0';
    std::snprintf(out, size, "%speer.ini", self);
}

// Sends op and waits for the answer → the answer op.
int Send(ChannelServerStream& stream, int op) {
    // The answer comes back in the same buffer, so after this call the records are the other
    // side's and whatever was written before is gone. A failed application exchange is turned into
    // an op, which lets callers treat it like any unexpected answer.
    ChannelServerOpSet(*stream.link, op);
    if (stream.application) {
        if (ChannelAppExchange(*stream.link) != 0) return kChannelOpApplicationDead;
        return ChannelServerOp(*stream.link);
    }
    ChannelServerExchange(*stream.link);
    return ChannelServerOp(*stream.link);
}

// Records the error pair in the stream and returns -1, so a caller can return its result directly.
int Fail(ChannelServerStream& stream) {
    stream.errorGroup = kChannelErrorGroup;
    stream.errorItem = kChannelErrorItem;
    return -1;
}

// Assembles the long text announced at record 0 (the first chunk stands at offset 12).
int LongTextRead(ChannelServerStream& stream) {
    std::uint8_t* buffer = stream.link->buffer;
    const std::int32_t length = Get32(buffer, ChannelValueOffset(0));
    const std::int32_t type = Get32(buffer, ChannelValueOffset(0) + 4);
    char* text = nullptr;
    // The sign is tested before the cast, since a negative length would become a huge size. A
    // length out of range and a failed allocation both leave text null and share the refusal
    // below. The extra byte is for the final zero.
    if (length >= 0 && static_cast<std::size_t>(length) <= kChannelServerLongTextMax)
        text = static_cast<char*>(MemAlloc(static_cast<std::size_t>(length) + 1));
    if (!text) {
        Send(stream, kChannelOpLongTextRefused);
        return -1;
    }
    const auto total = static_cast<std::size_t>(length);
    std::size_t copied = 0;
    for (;;) {
        // With 1000 bytes announced the pieces are 495, 495 and 10. A zero byte inside a piece
        // ends the text early, so the stored length can be less than the announced one.
        std::size_t piece = total - copied < kChannelLongTextPiece ? total - copied : kChannelLongTextPiece;
        const void* zero = std::memchr(buffer + kChannelLongTextPieceOffset, 0, piece);
        if (zero) piece = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - (buffer + kChannelLongTextPieceOffset));
        std::memcpy(text + copied, buffer + kChannelLongTextPieceOffset, piece);
        copied += piece;
        if (zero || copied >= total) break;
        // The other side puts the next piece at the same offset, so the current one must already
        // be copied out.
        Send(stream, kChannelOpNextPiece);
    }
    text[copied] = '\0';
    Send(stream, kChannelOpLongTextEnd);
    // A stream holds one long text at a time: the pointer from an earlier one becomes invalid
    // here, and a caller that still needs that text must have copied it.
    ChannelServerStreamFree(stream);
    stream.longText = text;
    stream.longTextLength = copied;
    // No address crosses the buffer: the record holds 0 and the text's own type.
    RecordTypeSet(buffer, 0, kChannelTypeLongText);
    Put32(buffer, ChannelValueOffset(0), 0);
    Put32(buffer, ChannelValueOffset(0) + 4, type);
    return 0;
}

// Sends the long text at record 0 in 495-byte chunks with the pending op → 0, or -1 when refused.
int LongTextWrite(ChannelServerStream& stream, const char* text, std::size_t length, int type) {
    std::uint8_t* buffer = stream.link->buffer;
    // Rounds up: 1000 bytes give (1000 + 494) / 495 = 3 chunks.
    const std::size_t chunks = (length + kChannelLongTextPiece - 1) / kChannelLongTextPiece;
    for (std::size_t k = 0; k < chunks; ++k) {
        // The whole header is written again for each chunk because the buffer has been through an
        // exchange in between.
        RecordTypeSet(buffer, 0, kChannelTypeLongTextHeader);
        Put32(buffer, ChannelValueOffset(0), static_cast<std::int32_t>(length));
        Put32(buffer, ChannelValueOffset(0) + 4, type);
        const std::size_t sent = k * kChannelLongTextPiece;
        const std::size_t piece = length - sent < kChannelLongTextPiece ? length - sent : kChannelLongTextPiece;
        std::memcpy(buffer + kChannelLongTextPieceOffset, text + sent, piece);
        // A short last chunk gets a zero, so bytes left from the chunk before it are not taken for
        // text.
        if (piece < kChannelLongTextPiece) buffer[kChannelLongTextPieceOffset + piece] = 0;
        const int answer = Send(stream, stream.op);
        // With 3 chunks, the first two must be answered by the request for the next piece and the
        // third by the end code, both compared negated. Another answer stops the transfer at once,
        // without setting the stream's error pair.
        const int expected = k + 1 < chunks ? -kChannelOpNextPiece : -kChannelOpLongTextEnd;
        if (answer != expected) return -1;
    }
    RecordTypeSet(buffer, 0, kChannelTypeLongText);
    Put32(buffer, ChannelValueOffset(0), 0);
    Put32(buffer, ChannelValueOffset(0) + 4, type);
    // Record 0 stays occupied by the placeholder; the values that follow start at record 1.
    stream.position = 1;
    return 0;
}

}  // namespace

// ---- Installing and attaching ----------------------------------------------------------------------------

ChannelServerMain ChannelServerMainSet(ChannelServerMain main) {
    // Returns the routine installed before, so a caller can put it back; null uninstalls.
    const ChannelServerMain previous = g_server.main;
    g_server.main = main;
    return previous;
}

int ChannelServerMainInstalled() {
    return g_server.main ? 1 : 0;
}

// Without an installed routine the result is 1, the same as a routine that returned 1.
int ChannelServerMainRun() {
    return g_server.main ? g_server.main() : 1;
}

// Starts from an empty link, so the task must be entered after this call or its pointer is lost.
// The end stays closed until ChannelServerSetup.
void ChannelServerAttachTask(ChannelLink& clientLink) {
    g_server.link = ChannelLink{};
    g_server.link.kind = kChannelKindTask;
    g_server.link.buffer = clientLink.buffer;
    g_server.client = &clientLink;
    g_channelServerMarks.open = 0;
}

// Exchanges and the release resume through this pointer. Links opened earlier hold a copy without
// it, so it has to be set before ChannelServerOpen.
void ChannelServerTaskEnter(Task* task) {
    g_server.link.peerTask = task;
}

// When the block can't be opened, g_server is left as it was. There is no client pointer in this
// case, as the client lives in another process and its link can't be reached from here.
int ChannelServerAttachPeer(const ChannelPeerEnds& ends) {
    std::uint8_t* buffer = ChannelBlockOpen(ends.blockFd, kChannelBlockBuffer);
    if (!buffer) return 0;
    g_server.link = ChannelLink{};
    g_server.link.kind = ends.kind;
    g_server.link.buffer = buffer;
    g_server.link.slot = ends.slot;
    g_server.link.eventFd = ends.eventFd;
    g_server.link.failureFd = ends.lifelineFd;
    g_server.client = nullptr;
    g_channelServerMarks.open = 0;
    return 1;
}

ChannelLink& ChannelServerLink() {
    return g_server.link;
}

std::uint8_t* ChannelServerBuffer() {
    return g_server.link.buffer;
}

int ChannelServerIsOpen() {
    return g_channelServerMarks.open;
}

// Forgets the attachment but keeps the installed main routine. Nothing is released here: a mapped
// block or a task must be dealt with separately.
void ChannelServerReset() {
    const ChannelServerMain main = g_server.main;
    g_server = ServerEnd{};
    g_server.main = main;
    g_channelServerMarks = ChannelServerMarks{};
}

// ---- The server end ------------------------------------------------------------------------------------

void ChannelServerSetup() {
    g_channelServerMarks.open = 1;
    // Makes the first exchange post before it waits. That post is the first answer the client's
    // start is waiting for.
    g_channelServerMarks.answerPending = 1;
    // The client may have been given another buffer since the attach, so its pointer is fetched
    // again.
    if (g_server.client) g_server.link.buffer = g_server.client->buffer;
    char path[4200];
    PeerProfilePath(path, sizeof path);
    char value[kChannelKindNameMax + 1] = "";
    if (path[0]) IniReadString(path, "Channel", "AppTransport", "", value, sizeof value);
    // A setting in the profile wins; with none, events are used where the system has them and
    // polling otherwise.
    if (value[0]) {
        g_server.appKind = ChannelKindFromName(value);
        // Applications are programs of their own: a task or direct setting is taken as events.
        if (g_server.appKind == kChannelKindDirect || g_server.appKind == kChannelKindTask)
            g_server.appKind = kChannelKindEvents;
    } else {
        g_server.appKind = ChannelEventsAvailable() ? kChannelKindEvents : kChannelKindPolled;
    }
}

int ChannelServerAppKind() {
    return g_server.appKind;
}

const char* ChannelServerAppSuffix() {
    return ChannelAppSuffix(g_server.appKind);
}

// Returns 0 and leaves link untouched while the end is closed. The size is kept in 16 bits: 256
// words give 512, and words must not pass 16383.
int ChannelServerOpen(ChannelLink& link, std::uint8_t* buffer, int words) {
    if (!g_channelServerMarks.open) return 0;
    link = g_server.link;
    link.bufferSize = static_cast<std::int16_t>(2 * words);
    link.buffer = buffer;
    link.open = 1;
    return 1;
}

void ChannelServerExchangeGeneral(ChannelLink& link) {
    if (!g_channelServerMarks.open) {
        // A closed end reports op 0, so a caller's loop sees an end request instead of an old op.
        if (link.buffer) Put16(link.buffer, 0, 0);
        return;
    }
    if (g_channelServerMarks.answerPending) {
        // Cleared before the post, so that a close following a failed post doesn't send the same
        // answer again.
        g_channelServerMarks.answerPending = 0;
        if (!ChannelServerPost(link)) ChannelServerLost(1);
    }
    // The task transport's wait is the switch back to the client, written here so that it returns straight into
    // this frame.
    int error = kTaskOk;
    const bool arrived = link.kind == kChannelKindTask ? (TaskResume(link.peerTask, 0, &error), error == kTaskOk)
                                                       : ChannelServerWait(link) != 0;
    if (!arrived) ChannelServerLost(1);
    const int op = Get16(link.buffer, 0);
    // The sign is dropped before callers see the op: -11 is read as 11.
    if (op < 0) Put16(link.buffer, 0, -op);
    // From here the client is waiting, and the next exchange or the close owes it an answer.
    g_channelServerMarks.answerPending = 1;
}

int ChannelServerPost(ChannelLink& link) {
    return ChannelTransportServerPost(link);
}

int ChannelServerWait(ChannelLink& link) {
    return ChannelTransportServerWait(link);
}

int ChannelServerLost(int code) {
    if (g_server.link.kind == kChannelKindTask) {
        // The task shares the client's process, so ending the process would take the editor down
        // too; the code is left in the client's link and the function returns.
        if (g_server.client) g_server.client->exitValue = code;
        return code;
    }
    // _exit doesn't write out stdio buffers, so they are flushed first.
    std::fflush(nullptr);
    _exit(code);
}

void ChannelServerClose(ChannelLink& link, int value) {
    if (g_channelServerMarks.open) {
        if (g_channelServerMarks.answerPending) {
            // A client still waiting for its last answer gets it before the transport goes.
            g_channelServerMarks.answerPending = 0;
            ChannelServerPost(link);
        }
        // Must come before the release, which for a task switches to the client and isn't expected
        // to return. A second close then finds the mark at 0 and merely clears the pointers.
        g_channelServerMarks.open = 0;
        ChannelServerRelease(link, value);
    }
    link.buffer = nullptr;
    g_server.link.buffer = nullptr;
}

void ChannelServerRelease(ChannelLink& link, int value) {
    if (g_server.link.kind == kChannelKindTask) {
        if (g_server.client) g_server.client->exitValue = value;
        // Control goes back to the client for good: the client destroys the task.
        TaskResume(g_server.link.peerTask, 0, nullptr);
        return;
    }
    // Between processes the value isn't passed on here; the block is just unmapped and its
    // descriptor closed.
    ChannelBlockRelease(link.buffer ? link.buffer : g_server.link.buffer);
}

void* ChannelTaskStackBase() {
    if (g_server.link.kind != kChannelKindTask || !g_server.link.peerTask) return nullptr;
    return g_server.link.peerTask->stackStart;
}

int ChannelServerOp(const ChannelLink& link) {
    return link.buffer ? Get16(link.buffer, 0) : 0;
}

void ChannelServerOpSet(ChannelLink& link, int op) {
    if (link.buffer) Put16(link.buffer, 0, op);
}

// ---- Streams ---------------------------------------------------------------------------------------------

void ChannelServerStreamFree(ChannelServerStream& stream) {
    MemFree(stream.longText);
    stream.longText = nullptr;
    stream.longTextLength = 0;
}

// Returns the index of the next value and moves the position behind it, or -1. A long text comes
// back as index 0 with its characters in stream.longText.
int ChannelServerRecordNext(ChannelServerStream& stream) {
    if (!stream.link || !stream.link->buffer || stream.position < 0) return -1;
    std::uint8_t* buffer = stream.link->buffer;
    // The buffer is used up either when the last record has been passed or when the writer left a
    // continuation mark earlier. The three branches below ask for the next buffer according to
    // which end of which link this stream serves.
    if (stream.position >= kChannelRecordCount ||
        RecordType(buffer, stream.position) == kChannelTypeContinuation) {
        bool good = false;
        if (stream.applicationEnd) {
            // The list-language side continues its request with op 3 and waits for 1.
            good = Send(stream, kChannelAnswerContinuedByApplication) == kChannelOpContinueApplication;
        } else if (stream.attachedApplication) {
            const int answer = Send(stream, kChannelOpContinueApplication);
            good = answer == kChannelAnswerContinuedByApplication || answer == kChannelOpContinueEditor;
        } else {
            const int answer =
                Send(stream, stream.application ? kChannelOpContinueApplication : kChannelOpContinueEditor);
            good = stream.application ? (answer == 1 || answer == 11 || answer == 105) : (answer == 11 || answer == 4);
        }
        if (!good) {
            // The application is told of the refusal before the stream fails; the editor gets no
            // such message.
            if (stream.application) Send(stream, kChannelOpRefused);
            return Fail(stream);
        }
        stream.position = 0;
        if (RecordType(buffer, 0) == kChannelTypeContinuation) return -1;  // an empty buffer
    }
    const int index = stream.position;
    const int type = RecordType(buffer, index);
    if (type == kChannelTypeLongTextHeader) {
        // The first piece lies at a fixed offset behind record 0, so a header at another index
        // can't be valid.
        if (index != 0 || LongTextRead(stream) != 0) return -1;
        stream.position = 1;
        return 0;
    }
    int records = 1;
    if (type != kChannelTypeLongText) {
        // The value's records by the reader's count (texts, byte strings); a damaged record fails.
        RequestChannel view;
        view.buffer = buffer;
        TypedValue value;
        if (ChannelRecordDecode(view, index, &value, &records) < 0) return -1;
    }
    // A value at index 3 that takes two records moves the position to 5, while 3 is returned.
    stream.position = index + records;
    return index;
}

// Returns a position with room for the needed records, passing the full buffer on first if
// necessary. Position 0 is accepted whatever the need, so asking for kChannelRecordCount means
// "start a fresh buffer unless this one is empty".
int ChannelServerRoom(ChannelServerStream& stream, int needed) {
    if (!stream.link || !stream.link->buffer || stream.position < 0) return -1;
    if (stream.position > 0 && stream.position + needed > kChannelRecordCount) {
        std::uint8_t* buffer = stream.link->buffer;
        // An exactly full buffer has no record left for the mark; the reader treats the end of the
        // records the same way.
        if (stream.position < kChannelRecordCount) RecordTypeSet(buffer, stream.position, kChannelTypeContinuation);
        int op = kChannelOpContinueEditor;
        if (stream.application) {
            op = kChannelOpContinueApplication;
        } else if (stream.inApplicationCall || stream.applicationEnd) {
            op = kChannelOpContinueInCall;
        }
        const int answer = Send(stream, op);
        int expected = stream.application || stream.attachedApplication ? kChannelAnswerContinuedByApplication
                                                                         : kChannelAnswerContinuedByEditor;
        // Applies last because it overrides both choices above: the application end awaits the
        // continue request itself.
        if (stream.applicationEnd) expected = kChannelOpContinueApplication;
        if (answer != expected) {
            if (stream.application) Send(stream, kChannelOpRefused);
            return Fail(stream);
        }
        stream.position = 0;
    }
    return stream.position;
}

int ChannelServerShortPut(ChannelServerStream& stream, int value) {
    const int index = ChannelServerRoom(stream, 1);
    if (index < 0) return -1;
    RecordTypeSet(stream.link->buffer, index, kTypedShort);
    Put16(stream.link->buffer, ChannelValueOffset(index), value);
    stream.position = index + 1;
    return 0;
}

int ChannelServerTextPut(ChannelServerStream& stream, const char* text, std::size_t length, int type) {
    if (!stream.link || !stream.link->buffer) return -1;
    // Counts the text without its final zero, which may therefore stand at kChannelInlineTextEnd
    // itself.
    auto fits = [](int position, std::size_t n) { return ChannelValueOffset(position) + n <= kChannelInlineTextEnd; };
    // A text whose records pass the buffer opens the next one (where a long text always stands at record 0).
    if (stream.position > 0 && stream.position + ChannelTextRecords(length) > kChannelRecordCount &&
        ChannelServerRoom(stream, kChannelRecordCount) < 0)
        return -1;
    std::uint8_t* buffer = stream.link->buffer;
    const int index = stream.position;
    if (index >= kChannelRecordCount) return -1;
    if (!fits(index, length)) {
        if (stream.level < kChannelProtocolLevel) {
            // An older peer takes every text inline, cut where the buffer ends.
            length = kChannelInlineTextEnd - ChannelValueOffset(index);
        } else {
            // Checked before any chunk goes out; LongTextRead refuses a longer announcement, and
            // the length must fit a 32-bit field.
            if (length > kChannelServerLongTextMax) return -1;
            return LongTextWrite(stream, text, length, type);
        }
    }
    RecordTypeSet(buffer, index, type);
    std::memcpy(buffer + ChannelValueOffset(index), text, length);
    buffer[ChannelValueOffset(index) + length] = 0;
    stream.position = index + ChannelTextRecords(length);
    return 0;
}

int ChannelServerBytesPut(ChannelServerStream& stream, const std::uint8_t* bytes, std::size_t length) {
    // The 2 bytes are the length word. A longer string would not fit even at record 0, so no fresh
    // buffer could help.
    if (length > kChannelBufferSize - ChannelValueOffset(0) - 2) return -1;
    int index = ChannelServerRoom(stream, ChannelBytesWriterRecords(length));
    if (index < 0) return -1;
    // The record count can fit while the bytes still pass the buffer's end. A fresh buffer solves
    // that, since the check above guarantees a fit at index 0.
    if (ChannelValueOffset(index) + 2 + length > kChannelBufferSize) {
        index = ChannelServerRoom(stream, kChannelRecordCount);
        if (index < 0) return -1;
    }
    std::uint8_t* buffer = stream.link->buffer;
    RecordTypeSet(buffer, index, kBytesType);
    Put16(buffer, ChannelValueOffset(index), static_cast<int>(length));
    if (length) std::memcpy(buffer + ChannelValueOffset(index) + 2, bytes, length);
    // Room was reserved by the writer's count, but the position advances by the reader's, so the
    // next value stands where a reader looks for it.
    stream.position = index + ChannelBytesReaderRecords(length);
    return 0;
}

int ChannelServerStreamEnd(ChannelServerStream& stream, int op) {
    // The end is a record too: a full buffer goes on into the next one first.
    const int index = ChannelServerRoom(stream, 1);
    if (index < 0) return -1;
    RecordTypeSet(stream.link->buffer, index, kTypedEnd);
    // Set after the room check, whose exchange may overwrite the op word. Nothing is sent here:
    // the op and records leave with the next exchange or the close.
    stream.op = op;
    ChannelServerOpSet(*stream.link, op);
    return 0;
}

}  // namespace drafter
