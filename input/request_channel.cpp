// The request channel: the buffer discipline, the exchanges, the program command queue, the notices to the
// interpreter side and the editor events.
#include "input/request_channel.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "input/line_input.h"
#include "input/request_loop.h"
#include "input/typed_values.h"

namespace drafter {

namespace {

// Swaps one fixed buffer with the other side: a caller sets an op word and records, the transport
// hook exchanges the buffer, and the answer is read from the same bytes. The channel's cursor
// marks the next record for reading and writing alike, and a text too long for the buffer travels
// in pieces, one exchange each. Around this stand a first-in, first-out queue of command texts,
// and a list of named receivers whose subscription bits decide who hears an editor event.
// Transport and session hooks connect it to the host, and ProgramChannelShutdown frees what is
// allocated here.
RequestChannel g_channel{};
// Every hook starts null, so each use tests it first. Without an exchange hook the first
// ChannelExchange fails and closes the channel.
ChannelTransportHooks g_transport{};
ProgramSessionHooks g_session{};

// Texts of the channel.
constexpr int kChannelMessageGroup = 46;
constexpr int kMsgNoAnswer = 2;

}  // namespace

RequestChannel& RequestChannelMain() {
    return g_channel;
}

// longTextIn belongs to the channel and is freed; longTextOut is borrowed from the sender, so only
// the pointer is dropped. The connected, closed, ok and guard fields keep their values.
void ChannelClear(RequestChannel& channel) {
    std::memset(channel.buffer, 0, kChannelBufferSize);
    channel.cursor = 0;
    MemFree(channel.longTextIn);
    channel.longTextIn = nullptr;
    channel.longTextOut = nullptr;
}

// Lowers closed, which ChannelClear does not: after a failed exchange the channel refuses all
// further ones until this runs.
void ChannelReset(RequestChannel& channel) {
    ChannelClear(channel);
    channel.connected = 0;
    channel.closed = 0;
    channel.ok = 0;
    channel.longTextGuard = 0;
}

// ---- Fields ------------------------------------------------------------------------------------------

std::int16_t ChannelOpGet(const RequestChannel& channel) {
    return ChannelGet16(channel, 0);
}

void ChannelOpSet(RequestChannel& channel, std::int16_t op) {
    ChannelPut16(channel, 0, op);
}

void ChannelRecordTypeSet(RequestChannel& channel, int index, std::int16_t type) {
    // An index outside the buffer is ignored, so the type word cannot land beyond the records.
    if (index < 0 || index >= kChannelRecordCount) return;
    // kChannelValueOffset is the distance from a record's start to its value; taking it off the
    // value's offset gives the place of the type.
    ChannelPut16(channel, ChannelValueOffset(index) - kChannelValueOffset, type);
}

// ---- Exchanges ---------------------------------------------------------------------------------------

ChannelTransportHooks ChannelTransportHooksSet(const ChannelTransportHooks& hooks) {
    // The old hooks are returned by value, so a caller can install its own for a while and put
    // these back.
    const ChannelTransportHooks previous = g_transport;
    g_transport = hooks;
    return previous;
}

int ChannelApplicationIsRequester() {
    return g_transport.applicationIsRequester ? g_transport.applicationIsRequester() : 0;
}

int ChannelApplicationTaskSwitch(RequestChannel& channel) {
    if (!g_transport.applicationTaskSwitch) return 0;
    return g_transport.applicationTaskSwitch(channel.buffer) ? 1 : 0;
}

// One round trip: the answer replaces the request in the buffer. Any failure sets closed, and from
// then on calls return 0 without reaching the transport.
int ChannelExchange(RequestChannel& channel) {
    if (channel.closed) {
        channel.ok = 0;
        return 0;
    }
    // Must be read before the hook runs, because the answer overwrites the op word.
    const bool closing = ChannelOpGet(channel) == kChannelOpClose;
    if (!g_transport.exchange || !g_transport.exchange(channel.buffer)) {
        channel.ok = 0;
        channel.closed = 1;
        return 0;
    }
    channel.ok = 1;
    const std::int16_t op = ChannelOpGet(channel);
    // A negative op in the answer is stored as its positive value, -5 as 5, so the code after this
    // compares with one sign only.
    if (op < 0) ChannelOpSet(channel, static_cast<std::int16_t>(-op));
    // The close request itself still succeeds, with ok at 1 and a result of 1; only the next
    // exchange is refused.
    if (closing) {
        if (g_transport.close) g_transport.close();
        MemFree(channel.longTextIn);
        channel.longTextIn = nullptr;
        channel.longTextOut = nullptr;
        channel.closed = 1;
    }
    return 1;
}

// Returns 0 with the answer in the buffer, or -1 with the no-answer op written there, so that code
// looking only at the op word sees the failure too.
int ChannelSendAndWait(RequestChannel& channel) {
    if (!ChannelExchange(channel)) {
        // With connected at 0, ProgramSessionStartNotify and ProgramCommandQuery leave the channel
        // alone.
        channel.connected = 0;
        ChannelOpSet(channel, kChannelOpNoAnswer);
        MessagePrint(
            MsgTextOr(kChannelMessageGroup, kMsgNoAnswer, "The program interface does not answer.\n"));
        return -1;
    }
    // A long text at the front of an answer is assembled before the caller sees it. The assembly
    // sends through this same function, and the guard keeps those inner answers from entering this
    // branch again.
    if (ChannelOpGet(channel) == kChannelOpLongText &&
        ChannelRecordType(channel, 0) == kChannelTypeLongTextHeader && !channel.longTextGuard) {
        channel.longTextGuard = 1;
        channel.cursor = 0;
        ChannelPopRecord(channel);
        channel.longTextGuard = 0;
        // The piece exchanges left their own op in the buffer; the caller must find the op of the
        // answer it waited for.
        ChannelOpSet(channel, kChannelOpLongText);
    }
    return 0;
}

// ---- Records -----------------------------------------------------------------------------------------

namespace {

// Sends op and waits: 0, or -1 when the channel did not answer.
int SendOp(RequestChannel& channel, std::int16_t op) {
    ChannelOpSet(channel, op);
    return ChannelSendAndWait(channel);
}

// Assembles the long text whose header stands at record 0: the first piece from offset 12, the further
// pieces asked for one by one, the end acknowledged; record 0 then becomes type 26 {0, source kind} and the
// text is kept in the channel state. The guard is held throughout, so that an answer cannot start a second
// assembly inside this one.
int LongTextReceive(RequestChannel& channel, int index) {
    if (index != 0) return -1;  // the pieces start in record 0's value
    const std::size_t offset = ChannelValueOffset(0);
    const std::int32_t length = ChannelGet32(channel, offset);
    const std::int32_t kind = ChannelGet32(channel, offset + 4);
    // The old value is kept and put back instead of 0, since ChannelSendAndWait may already hold
    // the guard around this call.
    const int guard = channel.longTextGuard;
    channel.longTextGuard = 1;
    auto fail = [&](char* text) {
        MemFree(text);
        channel.longTextGuard = guard;
        return -1;
    };
    char* text = nullptr;
    // A negative or too large length leaves text null and so takes the same refusal path as a
    // failed allocation.
    if (length >= 0 && length <= kChannelLongTextMax)
        text = static_cast<char*>(MemAlloc(static_cast<std::size_t>(length) + 1));
    if (!text) {
        SendOp(channel, kChannelOpLongTextRefused);
        return fail(nullptr);
    }
    const auto total = static_cast<std::size_t>(length);
    std::size_t copied = 0;
    // The first piece is already in the buffer, so another is asked for only while bytes remain.
    // With a piece size of P, a length of 2P + 10 copies P, P and 10 bytes with two requests
    // between them; length 0 copies nothing and sends none.
    for (;;) {
        const std::size_t left = total - copied;
        const std::size_t piece = left < kChannelLongTextPiece ? left : kChannelLongTextPiece;
        std::memcpy(text + copied, channel.buffer + kChannelLongTextPieceOffset, piece);
        copied += piece;
        if (copied >= total) break;
        if (SendOp(channel, kChannelOpNextPiece) < 0) return fail(text);
    }
    text[total] = '\0';
    if (SendOp(channel, kChannelOpLongTextEnd) < 0) return fail(text);
    // The earlier text is freed only now, so a transfer that breaks off leaves it in place.
    MemFree(channel.longTextIn);
    channel.longTextIn = text;
    // The exchanges have overwritten record 0, so it is rebuilt from the kind saved at the start;
    // ChannelPopRecord decodes it right after this returns.
    ChannelRecordTypeSet(channel, 0, kChannelTypeLongText);
    ChannelPut32(channel, offset, 0);
    ChannelPut32(channel, offset + 4, kind);
    channel.longTextGuard = guard;
    return 0;
}

}  // namespace

// Answers the index of the record, not its value: the caller decodes it from the buffer, and must
// do so before the next exchange replaces the bytes.
int ChannelPopRecord(RequestChannel& channel) {
    if (channel.cursor < 0) return -1;
    if (channel.cursor >= kChannelRecordCount ||
        ChannelRecordType(channel, channel.cursor) == kChannelTypeContinuation) {
        // The records go on in the next buffer.
        if (SendOp(channel, kChannelOpNextBuffer) < 0) return -1;
        const std::int16_t answer = ChannelOpGet(channel);
        if (answer != kChannelOpGoOn && answer != kChannelOpGoOnAlt) return -1;
        channel.cursor = 0;
        if (ChannelRecordType(channel, 0) == kChannelTypeContinuation) return -1;  // an empty buffer
    }
    const int index = channel.cursor;
    if (ChannelRecordType(channel, index) == kChannelTypeLongTextHeader &&
        LongTextReceive(channel, index) != 0)
        return -1;
    // The decoded value is thrown away; the decoding checks the record and tells how many records
    // it fills. A value of 3 records at index 4 moves the cursor to 7, while one that fails to
    // decode leaves the cursor where it was.
    int records = 0;
    TypedValue value;
    if (ChannelRecordDecode(channel, index, &value, &records) < 0) return -1;
    channel.cursor = static_cast<std::int16_t>(index + records);
    return index;
}

// Sends what the buffer holds and makes it ready for more records: a waiting long text goes out
// piece by piece, otherwise the buffer goes as it stands.
int ChannelSendFull(RequestChannel& channel) {
    if (ChannelRecordType(channel, 0) == kChannelTypeLongTextHeader && channel.longTextOut) {
        // The text in pieces from offset 12, each with op 11; the first stands in the buffer already.
        const char* text = channel.longTextOut;
        // Dropped before the first send, so ChannelEnsureRoom cannot start the same text again,
        // not even after a failure. The text is not freed, as the channel does not own it.
        channel.longTextOut = nullptr;
        const std::int32_t length = ChannelGet32(channel, ChannelValueOffset(0));
        const std::int32_t kind = ChannelGet32(channel, ChannelValueOffset(0) + 4);
        const auto total = static_cast<std::size_t>(length);
        std::size_t sent = 0;
        // The test stands at the end so that an empty text still sends its header once.
        do {
            // Every piece goes under its header: the answer to the last one may have changed the buffer.
            ChannelRecordTypeSet(channel, 0, kChannelTypeLongTextHeader);
            ChannelPut32(channel, ChannelValueOffset(0), length);
            ChannelPut32(channel, ChannelValueOffset(0) + 4, kind);
            const std::size_t left = total - sent;
            const std::size_t piece = left < kChannelLongTextPiece ? left : kChannelLongTextPiece;
            std::memcpy(channel.buffer + kChannelLongTextPieceOffset, text + sent, piece);
            sent += piece;
            if (SendOp(channel, kChannelOpMore) < 0 || ChannelOpGet(channel) == kChannelOpRefused) return -1;
        } while (sent < total);
        // Writing goes on at record 1 here, not at 0 as after an ordinary buffer.
        channel.cursor = 1;
        return 0;
    }
    // The mark makes ChannelPopRecord on the reading side fetch the next buffer. A completely full
    // buffer needs none, because the reader also stops at the record count.
    if (channel.cursor >= 0 && channel.cursor < kChannelRecordCount)
        ChannelRecordTypeSet(channel, channel.cursor, kChannelTypeContinuation);
    // Read before SendOp overwrites it. A caller's alternative op is used for the first send only;
    // after a busy answer the plain one is repeated.
    std::int16_t op = ChannelOpGet(channel) == kChannelOpMoreAlt ? kChannelOpMoreAlt : kChannelOpMore;
    for (;;) {
        if (SendOp(channel, op) < 0) return -1;
        if (ChannelOpGet(channel) != kChannelOpBusy) break;
        op = kChannelOpMore;
    }
    channel.cursor = 0;
    return 0;
}

// Returns the index to write at, or -1. The cursor must be taken from here, since a send in
// between moves it.
int ChannelEnsureRoom(RequestChannel& channel, std::size_t length) {
    if (channel.cursor < 0) return -1;
    const int records = ChannelTextRecords(length);
    const bool longTextWaits =
        channel.longTextOut && ChannelRecordType(channel, 0) == kChannelTypeLongTextHeader;
    // Two reasons to send first: the records would run past the end, or a long text waits, whose
    // piece lies behind its header where record 1 would overwrite it. With one record left, a
    // value of 1 still fits and a value of 2 sends. At cursor 0 there is nothing to send.
    if (channel.cursor > 0 && (longTextWaits || channel.cursor + records > kChannelRecordCount)) {
        if (ChannelSendFull(channel) < 0) return -1;
    }
    return channel.cursor;
}

// ---- The program command queue -----------------------------------------------------------------------

namespace {

// Node and text are separate pool blocks, freed together. The pool runs no constructor, so
// ProgramCommandQueueAdd must set every field.
struct QueuedCommand {
    QueuedCommand* next;
    char* text;
    int code;
};
QueuedCommand* g_queue = nullptr;
int g_queueCode = 0;

// A pool copy of text; null when memory is short.
char* TextCopy(const char* text) {
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemAlloc(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

void CommandLineSet(const char* text) {
    InputState& s = InputStateGet();
    std::snprintf(s.line, sizeof s.line, "%s", text);
}

}  // namespace

// Appends a copy, so the caller keeps its text. A null text queues an empty line; when memory is
// short nothing is queued.
void ProgramCommandQueueAdd(const char* text, int code) {
    auto* entry = static_cast<QueuedCommand*>(MemAlloc(sizeof(QueuedCommand)));
    if (!entry) return;
    entry->text = TextCopy(text ? text : "");
    if (!entry->text) {
        MemFree(entry);
        return;
    }
    entry->next = nullptr;
    entry->code = code;
    // Walking the links instead of the nodes lets an empty queue take the same path as a filled
    // one.
    QueuedCommand** tail = &g_queue;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
}

void ProgramCommandQueueNext() {
    // Cleared first, so an empty queue answers code 0 instead of the previous entry's; the command
    // line is then left as it was.
    g_queueCode = 0;
    QueuedCommand* entry = g_queue;
    if (!entry) return;
    CommandLineSet(entry->text);
    g_queueCode = entry->code;
    g_queue = entry->next;
    MemFree(entry->text);
    MemFree(entry);
}

int ProgramCommandQueueCode() {
    return g_queueCode;
}

void ProgramCommandQueueClear() {
    while (g_queue) {
        QueuedCommand* next = g_queue->next;
        MemFree(g_queue->text);
        MemFree(g_queue);
        g_queue = next;
    }
    g_queueCode = 0;
}

// ---- Notices and queries to the interpreter side -----------------------------------------------------

ProgramSessionHooks ProgramSessionHooksSet(const ProgramSessionHooks& hooks) {
    const ProgramSessionHooks previous = g_session;
    g_session = hooks;
    return previous;
}

// Sends the session number, then one value for each startup file and a closing empty value. The
// continue hook runs whether or not a channel is connected.
void ProgramSessionStartNotify(int session) {
    RequestChannel& channel = g_channel;
    if (channel.connected) {
        channel.cursor = 0;
        ChannelPutShort(channel, session);
        // A file that is not found still sends an empty value, because the position tells the
        // receiver which of the two is meant.
        for (const char* name : {kProgramStartupFile, kProgramSessionStartupFile}) {
            char path[kPathMax];
            if (SupportPathFileExists(name, 0, path))
                ChannelPutText(channel, path);
            else
                ChannelPutValue(channel, nullptr);
        }
        ChannelPutValue(channel, nullptr);
        InputGet(kInputGetSessionStart);
    }
    if (g_session.sessionSetUpContinue) g_session.sessionSetUpContinue(session);
}

// Asks the other side whether it knows the word. Only a go-on answer returns 1 and replaces the
// command line with the prefixed text; otherwise line and queue stay untouched. word and rest must
// not point into the channel buffer, which is written from them.
int ProgramCommandQuery(int, const char* word, const char* rest, int code) {
    RequestChannel& channel = g_channel;
    if (!channel.connected || !word) return 0;
    if (!rest) rest = "";
    // The word and the rest as one text after the op word, cut to the buffer.
    std::snprintf(reinterpret_cast<char*>(channel.buffer + 2), kChannelBufferSize - 2, "%s%s", word, rest);
    if (InputGet(kInputGetCommandLookup) < 0 || ChannelOpGet(channel) != kChannelOpGoOn) return 0;
    if (g_session.commandLogWrite) g_session.commandLogWrite(word);
    char text[kCommandLineSize];
    std::snprintf(text, sizeof text, "%s%s%s", kProgramCommandPrefix, word, rest);
    CommandLineSet(text);
    // The queue entry carries the code, which the command line has no place for.
    ProgramCommandQueueAdd(text, code);
    return 1;
}

// ---- Editor events -----------------------------------------------------------------------------------

namespace {

EditorEventSlot g_slots[kEditorEventCount]{};
EditorEventReceiver* g_receivers = nullptr;
EditorEventDeliver g_deliver = nullptr;

// Event 1 uses bit 0x1 and event 5 bit 0x10, so kEditorEventCount must stay within the 32 bits of
// the shift.
void DefaultHandler(int event, EditorEventReceiver* receiver, int subscribe) {
    const std::uint32_t bit = 1u << (event - 1);
    if (subscribe)
        receiver->subscriptions |= bit;
    else
        receiver->subscriptions &= ~bit;
}

// Hands the data through unchanged; a notifier put in its place can give the receivers another
// value.
const void* DefaultNotifier(int, const void* data) {
    return data;
}

}  // namespace

// Puts every slot back to the defaults, also those a caller has replaced; receivers already listed
// keep their subscriptions.
void EditorEventTableSetUp(EditorEventDeliver deliver) {
    for (EditorEventSlot& slot : g_slots) slot = {&DefaultHandler, &DefaultNotifier};
    g_deliver = deliver;
}

// The emptied slots have no notifier, so EditorEventNotify does nothing until the table is set up
// again.
void EditorEventTableTearDown() {
    for (EditorEventSlot& slot : g_slots) slot = {};
    g_deliver = nullptr;
    while (g_receivers) {
        EditorEventReceiver* next = g_receivers->next;
        MemFree(g_receivers->name);
        MemFree(g_receivers);
        g_receivers = next;
    }
}

// The pointer leads to the live slot, so changes through it take effect at once. Events count from
// 1; 0 and negative numbers give null.
EditorEventSlot* EditorEventSlotOf(int event) {
    if (event < 1 || event > kEditorEventCount) return nullptr;
    return &g_slots[event - 1];
}

EditorEventReceiver* EditorEventReceivers() {
    return g_receivers;
}

// The notifier runs once, and only when some receiver has subscribed; all subscribers get the same
// resulting value.
void EditorEventNotify(int event, const void* data) {
    EditorEventSlot* slot = EditorEventSlotOf(event);
    if (!slot || !slot->notifier) return;
    const std::uint32_t bit = 1u << (event - 1);
    bool any = false;
    for (EditorEventReceiver* r = g_receivers; r && !any; r = r->next) any = (r->subscriptions & bit) != 0;
    if (!any) return;
    const void* value = slot->notifier(event, data);
    if (!g_deliver) return;
    // The next link is read after the delivery, so the deliver hook must not free the receiver it
    // is given.
    for (EditorEventReceiver* r = g_receivers; r; r = r->next)
        if (r->subscriptions & bit) g_deliver(r, event, value);
}

// The sign chooses the action: 5 subscribes the named receiver to event 5, -5 ends that, and 0 is
// refused. An unknown name is added to the list in both cases.
int EditorEventDispatch(const char* name, int event) {
    const int which = event < 0 ? -event : event;
    EditorEventSlot* slot = EditorEventSlotOf(which);
    if (!slot || !name) return 0;
    EditorEventReceiver** tail = &g_receivers;
    int position = 0;
    EditorEventReceiver* receiver = nullptr;
    // Without a match, tail ends on the last link and position equals the list's length: a third
    // receiver is appended with position 2.
    for (; *tail; tail = &(*tail)->next, ++position) {
        if (std::strcmp((*tail)->name, name) == 0) {
            receiver = *tail;
            break;
        }
    }
    if (!receiver) {
        receiver = static_cast<EditorEventReceiver*>(MemAlloc(sizeof(EditorEventReceiver)));
        if (!receiver) return 0;
        receiver->name = TextCopy(name);
        if (!receiver->name) {
            MemFree(receiver);
            return 0;
        }
        receiver->next = nullptr;
        receiver->position = position;
        receiver->subscriptions = 0;
        *tail = receiver;
    }
    if (slot->handler) slot->handler(which, receiver, event > 0 ? 1 : 0);
    return 1;
}

// ---- Programming state ---------------------------------------------------------------------------------

namespace {
ProgramStateWords g_programWords{};
}  // namespace

ProgramStateWords& ProgramStateWordsGet() {
    return g_programWords;
}

void ProgramStateReset() {
    g_programWords = ProgramStateWords{};
    if (g_session.programStateReset) g_session.programStateReset();
}

// The hook must answer 0 once no set is left, since that alone ends the loop.
void ProgramSelectionSetsRelease() {
    if (!g_session.programSelectionSetReleaseOne) return;
    while (g_session.programSelectionSetReleaseOne()) {
    }
}

// Frees memory only: no close request is sent, and the connected and closed fields stay as they
// are.
void ProgramChannelShutdown() {
    MemFree(g_channel.longTextIn);
    g_channel.longTextIn = nullptr;
    g_channel.longTextOut = nullptr;
    ProgramCommandQueueClear();
    EditorEventTableTearDown();
}

}  // namespace drafter
