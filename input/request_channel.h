// The request channel: the 512 bytes the editor and the interpreter side exchange, and the editor's end of
// it.
//
// The buffer holds an op word and up to 19 records of 26 bytes (a 16-bit type word and a 24-byte value,
// input/typed_values.h). The editor writes values at the read cursor and pops them from it; a text runs
// on over the records after its own, a long text travels as a header record (type 25) at record 0 whose
// pieces of 495 bytes follow in further exchanges. Every field is read and written byte by byte,
// little-endian: the buffer crosses to another process, and no address ever goes with it.
//
// One exchange hands the buffer to the interpreter side through the transport hook and waits for the
// answer in the same bytes (ChannelExchange, ChannelSendAndWait). Wherever a value needs the next buffer
// (past record 18, a continuation marker, a long text longer than its first piece) the channel exchanges
// on its own. Without a transport every exchange fails: the channel is then closed and the callers see -1.
//
// Also here: the queue of command texts the interpreter side asks the editor to run, the start-up notice,
// the command query, the table of editor events programs subscribe to, and the reset of the programming
// state. The request service loop (InputGet) is input/request_loop.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace drafter {

// ---- Layout (shared with the interpreter side: never change) ----------------------------------------

constexpr std::size_t kChannelBufferSize = 512;
constexpr std::size_t kChannelRecordSize = 26;
constexpr int kChannelRecordCount = 19;
constexpr std::size_t kChannelRecordsOffset = 2;  // record i at 2 + 26 x i
constexpr std::size_t kChannelValueOffset = 2;    // the value follows the type word
// A long text's pieces start at buffer offset 12 (record 0's value plus 8) and hold up to 495 bytes.
constexpr std::size_t kChannelLongTextPieceOffset = 12;
constexpr std::size_t kChannelLongTextPiece = 495;

// Record types of the buffer's own traffic.
constexpr std::int16_t kChannelTypeContinuation = 13;
constexpr std::int16_t kChannelTypeLongTextHeader = 25;
constexpr std::int16_t kChannelTypeLongText = 26;

// Ops of the buffer's own traffic (the interpreter side answers them: never renumber). The editor's
// requests go out negative; an answer op comes back positive (a negative one is made positive).
constexpr std::int16_t kChannelOpClose = 0;             // the last exchange: the transport closes after it
constexpr std::int16_t kChannelOpNextBuffer = -3;       // the records go on: send the next buffer
constexpr std::int16_t kChannelOpLongTextEnd = -4;      // a long text arrived whole
constexpr std::int16_t kChannelOpLongTextRefused = -5;  // a long text cannot be taken
constexpr std::int16_t kChannelOpNextPiece = -11;       // send the next piece of a long text
constexpr std::int16_t kChannelOpMore = 11;             // a full buffer (or a piece) goes out, more follows
constexpr std::int16_t kChannelOpMoreAlt = 23;          // a request that keeps its own op while continued
constexpr std::int16_t kChannelOpRefused = 5;           // the answer: refused
constexpr std::int16_t kChannelOpNoAnswer = 3;          // left in the buffer when the channel did not answer
constexpr std::int16_t kChannelOpLongText = 19;         // a long text arrives (answer op)
constexpr std::int16_t kChannelOpBusy = 24;             // the answer to a full buffer: send it again
// The answers that let the editor go on reading the next buffer.
constexpr std::int16_t kChannelOpGoOn = 1;
constexpr std::int16_t kChannelOpGoOnAlt = 37;

// The longest long text the editor takes from the interpreter side (bytes); a longer or negative length
// is answered with kChannelOpLongTextRefused.
constexpr std::int32_t kChannelLongTextMax = 16 * 1024 * 1024;

// The editor's end of the channel: the buffer and its state. The buffer is the channel's own until the
// programming side opens the link; the program's channel then points into the shared request block, the
// one buffer every link of the program uses. A copy points at its own bytes unless the original pointed
// elsewhere.
struct RequestChannel {
    RequestChannel() = default;
    RequestChannel(const RequestChannel& other) { *this = other; }
    RequestChannel& operator=(const RequestChannel& other) {
        if (this == &other) return *this;
        std::memcpy(own, other.buffer, kChannelBufferSize);
        buffer = other.buffer == other.own ? own : other.buffer;
        cursor = other.cursor;
        longTextIn = other.longTextIn;
        longTextOut = other.longTextOut;
        connected = other.connected;
        closed = other.closed;
        ok = other.ok;
        longTextGuard = other.longTextGuard;
        return *this;
    }

    std::uint8_t own[kChannelBufferSize] = {};
    std::uint8_t* buffer = own;  // kChannelBufferSize bytes
    std::int16_t cursor = 0;  // the next record to pop, also the count of records written
    // The text assembled from a long-text header (a type-26 record stands for it in the buffer, holding
    // only its source kind), owned until a list reader takes it.
    char* longTextIn = nullptr;
    // The text of a long-text header the editor wrote (not owned), sent in pieces when the buffer goes
    // out; null once sent.
    const char* longTextOut = nullptr;
    std::int16_t connected = 0;  // an interpreter answered at start-up; cleared when a send fails
    int closed = 0;              // once set, every exchange fails at once
    int ok = 0;                  // the last exchange succeeded
    int longTextGuard = 0;       // set while a long text is being assembled
};

// The program's channel.
RequestChannel& RequestChannelMain();

// Empties the buffer and the cursor; frees an assembled long text nobody took.
void ChannelClear(RequestChannel& channel);
// ChannelClear, and the flags back to their start: not connected, open, no long text under way.
void ChannelReset(RequestChannel& channel);

// ---- Fields ------------------------------------------------------------------------------------------

// Little-endian fields at a byte offset of the buffer (the caller keeps the offset inside). Inline: the
// record decoder reads every value through them.
namespace channel_bytes {
template <typename T, typename U>
inline T Load(const std::uint8_t* p) {
    U bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, p, sizeof bits);
    } else {
        for (std::size_t i = sizeof bits; i-- > 0;) bits = static_cast<U>((bits << 8) | p[i]);
    }
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
template <typename T, typename U>
inline void Store(std::uint8_t* p, T value) {
    U bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t i = 0; i < sizeof bits; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}
}  // namespace channel_bytes

inline std::int16_t ChannelGet16(const RequestChannel& channel, std::size_t offset) {
    return channel_bytes::Load<std::int16_t, std::uint16_t>(channel.buffer + offset);
}
inline std::int32_t ChannelGet32(const RequestChannel& channel, std::size_t offset) {
    return channel_bytes::Load<std::int32_t, std::uint32_t>(channel.buffer + offset);
}
inline double ChannelGetReal(const RequestChannel& channel, std::size_t offset) {
    return channel_bytes::Load<double, std::uint64_t>(channel.buffer + offset);
}
inline void ChannelPut16(RequestChannel& channel, std::size_t offset, std::int16_t value) {
    channel_bytes::Store<std::int16_t, std::uint16_t>(channel.buffer + offset, value);
}
inline void ChannelPut32(RequestChannel& channel, std::size_t offset, std::int32_t value) {
    channel_bytes::Store<std::int32_t, std::uint32_t>(channel.buffer + offset, value);
}
inline void ChannelPutReal(RequestChannel& channel, std::size_t offset, double value) {
    channel_bytes::Store<double, std::uint64_t>(channel.buffer + offset, value);
}

std::int16_t ChannelOpGet(const RequestChannel& channel);
void ChannelOpSet(RequestChannel& channel, std::int16_t op);
// The byte offset of record index's value area.
constexpr std::size_t ChannelValueOffset(int index) {
    return kChannelRecordsOffset + kChannelRecordSize * static_cast<std::size_t>(index) + kChannelValueOffset;
}
// The type word of record index (0 for an index outside the buffer).
inline std::int16_t ChannelRecordType(const RequestChannel& channel, int index) {
    if (index < 0 || index >= kChannelRecordCount) return 0;
    return ChannelGet16(channel, ChannelValueOffset(index) - kChannelValueOffset);
}
void ChannelRecordTypeSet(RequestChannel& channel, int index, std::int16_t type);

// ---- Records -----------------------------------------------------------------------------------------

// 1 when a text of length characters with its terminating zero fits inline into the buffer from record's
// value on (26 x record + length + 4 is below 511), else 0.
constexpr int ChannelFitsRecords(int record, std::size_t length) {
    return kChannelRecordSize * static_cast<std::size_t>(record) + length + 4 < 511 ? 1 : 0;
}
// Records a text of length characters takes: 1 up to 23, else (length + 2) / 26 + 1.
constexpr int ChannelTextRecords(std::size_t length) {
    return length <= 23 ? 1 : static_cast<int>((length + 2) / kChannelRecordSize + 1);
}
// Records a byte chunk of count bytes takes: 1 up to 22, else (count + 3) / 26 + 1.
constexpr int ChannelChunkRecords(std::size_t count) {
    return count <= 22 ? 1 : static_cast<int>((count + 3) / kChannelRecordSize + 1);
}

// Returns the index of the next record and advances the cursor past it (by the records its value
// occupies). Past record 18 or at a continuation marker the next buffer is asked for (op -3; the answer
// must be op 1 or 37) and reading restarts at record 0. A long-text header (only at record 0) is
// assembled: the further pieces are asked for with op -11, the end acknowledged with op -4, and the record
// rewritten as type 26. Answers -1 for a failed exchange, a refused or damaged long text (op -5 answers a
// length below 0 or above kChannelLongTextMax, or memory that cannot be had), a new buffer that opens with
// a continuation marker, and a damaged record (a text without its NUL, a chunk past the buffer's end).
int ChannelPopRecord(RequestChannel& channel);
// The second entry of the interpreter services: ChannelPopRecord.
inline int ChannelPopRecordForServices(RequestChannel& channel) {
    return ChannelPopRecord(channel);
}

// Makes room for a value of length bytes and returns the record index where it goes (the cursor; the
// cursor is not moved). When records already stand and the value would pass record 18, the buffer goes
// out first (ChannelSendFull): the record at the cursor becomes a continuation marker, the op word 11
// (unless it is 23), and the value goes at record 0 of the next buffer. A long-text header at record 0
// whose text has not gone out yet always goes out first, its text in pieces. -1 when sending failed or
// was refused.
int ChannelEnsureRoom(RequestChannel& channel, std::size_t length);

// Sends the buffer as it stands because the records go on in the next one: a continuation marker at the
// cursor (below 19), op 11 unless the op is 23. A long-text header at record 0 whose text has not gone out
// sends the text in 495-byte pieces from offset 12, each with op 11 (an answer op 5 refuses: -1), and the
// cursor becomes 1; otherwise the buffer is sent again with op 11 while the answer is op 24, and the
// cursor becomes 0. 0, or -1 when an exchange failed or was refused.
int ChannelSendFull(RequestChannel& channel);

// ---- Exchanges ---------------------------------------------------------------------------------------

// The transport: supplied by the programming side, which owns the shared block, the coroutine switch and
// the event pair. Every member may be null (no interpreter: every exchange fails).
struct ChannelTransportHooks {
    // ChannelTransport: hands the buffer (kChannelBufferSize bytes) to the interpreter side and waits,
    // pumping window messages, for its answer in the same bytes. 0 when the channel failed.
    int (*exchange)(std::uint8_t* buffer) = nullptr;
    // Closes the transport after op 0 went out.
    void (*close)() = nullptr;
    // 1 while an in-process application is the requester.
    int (*applicationIsRequester)() = nullptr;
    // ApplicationTaskSwitch: runs the application's task on the buffer until it answers; 0 on failure.
    int (*applicationTaskSwitch)(std::uint8_t* buffer) = nullptr;
};
// Installs the hooks (copied) and returns the previous ones.
ChannelTransportHooks ChannelTransportHooksSet(const ChannelTransportHooks& hooks);
// 1 while an in-process application is the requester (0 without the hook).
int ChannelApplicationIsRequester();
// Hands the buffer to the application's task (0 without the hook: a failure).
int ChannelApplicationTaskSwitch(RequestChannel& channel);

// One exchange through the transport: 1, or 0 (ok flag cleared) when the channel is closed or the
// transport failed, which closes the channel. A negative answer op becomes positive. After op 0 went out
// the transport is closed, the channel's held text freed and the channel closed.
int ChannelExchange(RequestChannel& channel);

// Exchanges the buffer: 0, or -1 when the channel did not answer (the connected flag cleared, op 3 in the
// buffer, message 46/2 on the console). An answer op 19 with a long-text header at record 0 assembles the
// text (record 0 becomes type 26) and leaves op 19 in the buffer.
int ChannelSendAndWait(RequestChannel& channel);

// ---- The program command queue -----------------------------------------------------------------------

// Appends {a copy of text, code} to the end of the queue (nothing when memory is short).
void ProgramCommandQueueAdd(const char* text, int code);
// Sets the queue-code word to 0; when the queue is not empty copies its first text into the command-line
// buffer (cut to fit), sets the queue-code word to its code and drops the entry.
void ProgramCommandQueueNext();
// The queue-code word: the code of the command text taken last.
int ProgramCommandQueueCode();
// Frees every entry.
void ProgramCommandQueueClear();
// The prefix of the command texts composed for commands the interpreter side defines.
inline constexpr char kProgramCommandPrefix[] = "(";

// ---- Notices and queries to the interpreter side -----------------------------------------------------

// The start-up programs looked for along the support path at session start.
inline constexpr char kProgramStartupFile[] = "drafter.dfp";
inline constexpr char kProgramSessionStartupFile[] = "session.dfp";

struct ProgramSessionHooks {
    // Continues the session set-up after the start notice.
    void (*sessionSetUpContinue)(int session) = nullptr;
    // Writes a command name to the command log.
    void (*commandLogWrite)(const char* name) = nullptr;
    // Releases one selection set of the programs' list: 1 when one was released, 0 when the list is empty.
    int (*programSelectionSetReleaseOne)() = nullptr;
    // The programming side's part of the reset: its program streams and its object array.
    void (*programStateReset)() = nullptr;
};
ProgramSessionHooks ProgramSessionHooksSet(const ProgramSessionHooks& hooks);

// When connected: record 0 the session (a short), then for each start-up program its full path or an
// empty record (type 0), sends InputGet (9) and continues the session set-up.
void ProgramSessionStartNotify(int session);
// When connected: writes word and rest as one text after the op word and sends InputGet (6); when the
// answer op is 1 the interpreter side defines the command: its name goes to the command log, the text
// prefix + word + rest is copied into the command-line buffer and queued with code, and the result is 1.
// Otherwise 0. mode is passed on by the callers and not used here.
int ProgramCommandQuery(int mode, const char* word, const char* rest, int code);

// ---- Editor events -----------------------------------------------------------------------------------

// Events (programs subscribe by number: never renumber).
constexpr int kEditorEventFirstPrompt = 1;
constexpr int kEditorEventCommandBegin = 5;
constexpr int kEditorEventCommandEnd = 6;
constexpr int kEditorEventScale = 8;    // a selection scaled: the world transform
constexpr int kEditorEventRotate = 9;   // a selection rotated: the world transform
constexpr int kEditorEventMirror = 10;  // a selection mirrored: the world transform
constexpr int kEditorEventEntityChanged = 13;
constexpr int kEditorEventCount = 14;

// A program that receives events, found by its name; position is its place in the chain.
struct EditorEventReceiver {
    EditorEventReceiver* next;
    char* name;  // owned
    int position;
    std::uint32_t subscriptions;  // bit (event - 1): subscribed
};
// A slot's handler: subscribes (1) or unsubscribes (0) the receiver.
using EditorEventHandler = void (*)(int event, EditorEventReceiver* receiver, int subscribe);
// A slot's notifier: the value delivered to the receivers of event for data.
using EditorEventNotifier = const void* (*)(int event, const void* data);
// Delivery of a notifier's value to one receiver (the programming side's).
using EditorEventDeliver = void (*)(EditorEventReceiver* receiver, int event, const void* value);

struct EditorEventSlot {
    EditorEventHandler handler;
    EditorEventNotifier notifier;
};

// Fills the 14 slots with the default handler (the subscription bits) and notifier (the data itself),
// then sets the delivery (null: nothing is delivered).
void EditorEventTableSetUp(EditorEventDeliver deliver);
// Empties the slots and frees the receiver chain.
void EditorEventTableTearDown();
// Slot event (1..14) for a handler or notifier of the programming side; null for another number.
EditorEventSlot* EditorEventSlotOf(int event);
// The receiver chain.
EditorEventReceiver* EditorEventReceivers();

// Calls the event's notifier with (event, data) and delivers its value to every receiver subscribed to
// event; nothing when none is.
void EditorEventNotify(int event, const void* data);
// For an event 1..14 (subscribe) or -14..-1 (unsubscribe): finds the receiver of that name (appending a
// new one when none exists) and calls the slot's handler; 1, or 0 for another event number (or no memory).
int EditorEventDispatch(const char* name, int event);

// ---- Programming state ---------------------------------------------------------------------------------

// The words the reset clears: pending events and the programming flags.
struct ProgramStateWords {
    std::uint32_t pendingEvents;
    std::uint32_t flags;
};
ProgramStateWords& ProgramStateWordsGet();
// For a new session: clears the pending-event words and the flags and runs the programming side's reset.
void ProgramStateReset();
// Releases the selection sets programs created, one at a time until the list is empty.
void ProgramSelectionSetsRelease();
// At exit: frees the channel's held texts, the queue and the event receivers.
void ProgramChannelShutdown();

}  // namespace drafter
