/*
 * Links applications to the list-language side by exchanging typed records through one shared
 * channel buffer. A request first attaches the current connection, packs its values, sends an op
 * and reads the answer from that same buffer, so anything needed from it must be taken out before
 * the next exchange. Packing and reading share a record position and a pending op, which carry
 * long lists over several buffers. Calls arrive the other way: the application is found by name
 * and its handler or message entry runs, directly or in a task that can yield.
 * AppConnectionInstall hooks this into the request loop and transport.
 */
#include "programming/api/app_connection.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/message_file.h"
#include "input/request_loop.h"
#include "input/typed_values.h"
#include "programming/channel/tasks.h"

namespace drafter {

// Holds the reason of the last failure that had a code here. Success does not clear it and some
// errors, such as a failed attach, do not set it, so look at it only after an error result.
std::int16_t ApiErrorNumber = 0;

namespace {

// The connection is borrowed: removing or clearing entries does not delete it. A null entry is
// allowed; ApiDispatch then treats its events as answered with 0.
struct RegistryEntry {
    std::string name;
    AppConnection* connection = nullptr;
    ApiMessageEntry entry = nullptr;
};

// The application task: at most one at a time.
struct ApiTask {
    Task* task = nullptr;
    AppConnection* connection = nullptr;
    std::string name;
    int op = 0;
    // Set by TaskMain once result is stored. Whoever gets control back from the task tests it to
    // tell a finished task from one that only yielded.
    bool done = false;
    int result = 0;
    // 1 from the task's first yield until its record is cleared; the transport reads it through
    // IsRequester.
    int holdsTurn = 0;
};

struct ApiState {
    AppConnection* current = nullptr;
    // The next record to pack or to read. It can reach kChannelRecordCount when a buffer is used
    // up, so it is checked before it serves as an index.
    int position = 0;
    // The op that sends off a full buffer while packing, or asks for the next one while reading.
    // ApiReserveRecords changes it after the first buffer.
    int pendingOp = 1;
    std::vector<RegistryEntry> registry;
    ApiTask task;
    ApiModuleService moduleService = nullptr;
    char* longTextIn = nullptr;  // the last long text received (owned)
};
ApiState g_api;

RequestChannel& Ch() {
    return RequestChannelMain();
}
int Get16(std::size_t at) {
    return ChannelGet16(Ch(), at);
}
void Put16(std::size_t at, int value) {
    ChannelPut16(Ch(), at, static_cast<std::int16_t>(value));
}
int RecordType(int index) {
    return ChannelRecordType(Ch(), index);
}
void RecordTypeSet(int index, int type) {
    ChannelRecordTypeSet(Ch(), index, static_cast<std::int16_t>(type));
}

// The message text serves as the printf format, so a message of this group may hold at most two
// conversions, both %s. The result is cut at 599 bytes.
void Message(int item, const char* first = nullptr, const char* second = nullptr) {
    char text[600];
    std::snprintf(text, sizeof text, MsgTextOr(kApiMessageGroup, item, "%s %s"), first ? first : "",
                  second ? second : "");
    ConsolePrint("%s\n", text);
}

// Names are equal when they differ only in case. The casts matter: tolower is undefined for the
// negative values a plain char may have.
bool SameName(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Whether a group code's value is a text that a node owns (after removing 1000).
bool OwnsText(int code) {
    // 1004 passes the range test as well (1004 - 1000 = 4) although it holds bytes, so byte chunks
    // must be ruled out before this answer is used.
    if (code == -4) return true;
    if (code == kApiResultOffset + kTypedText) return true;
    if (code >= 5000 || code < 0) return false;
    const int c = code >= 1000 ? code - 1000 : code;
    return (c >= 0 && c <= 9) || (c >= 100 && c <= 109) || (c >= 300 && c <= 309);
}
bool OwnsBytes(int code) {
    return code == 1004 || (code >= 310 && code <= 319);
}

// One exchange through the editor link → the raw answer op, 13 for a failed exchange.
int Exchange(int op) {
    ChannelOpSet(Ch(), static_cast<std::int16_t>(op));
    // The answer replaces the op in the same channel field, so it can be read only after the wait.
    if (ChannelSendAndWait(Ch()) < 0) return kApiAnswerFailed;
    return ChannelOpGet(Ch());
}

// Turns the relay's closing ops into the numbers callers compare with: 100 for success, -1 for
// failure, 103 for the end of a call. Other answers pass unchanged.
int Mapped(int answer) {
    if (answer == kAppOpRelayDone) return 100;
    if (answer == kAppOpRelayFailed) return -1;
    if (answer == kAppOpRelayOver) return 103;
    return answer;
}

// Attaches the current connection for a request of the interface → true when attached.
bool Attached() {
    // Must come before a request writes its records: a first attach uses records 0 and 1 itself
    // and receives its answer in the same buffer.
    AppConnection* c = g_api.current;
    return c && ApiAttach(c) == 100;
}

// An inline text record (cut where the buffer ends).
void TextRecord(int index, const char* text) {
    const std::size_t at = ChannelValueOffset(index);
    std::size_t length = std::strlen(text);
    // Keeps the closing NUL below byte 511. For a value at offset 500, a 20-byte text is cut to
    // 511 - 500 - 1 = 10 bytes and its NUL lands on 510.
    if (at + length + 1 > 511) length = 511 - at - 1;
    RecordTypeSet(index, kTypedText);
    std::memcpy(Ch().buffer + at, text, length);
    Ch().buffer[at + length] = 0;
}

void LongRecord(int index, std::int32_t value) {
    RecordTypeSet(index, kTypedLong);
    ChannelPut32(Ch(), ChannelValueOffset(index), value);
}

// The name rule of requests 604 and 605: not empty, fits the buffer, none of the refused characters.
bool NameGood(const char* name) {
    if (!name) {
        ApiErrorNumber = kApiErrNullArgument;
        return false;
    }
    // Both requests put the name at record 3. By the sum in ApiFitsText, 400 bytes there need 78 +
    // 400 + 4 = 482, under 511, so TextRecord does not cut an accepted name.
    if (!*name || std::strlen(name) > 400 || std::strpbrk(name, kApiNameRefused)) {
        ApiErrorNumber = kApiErrBadName;
        return false;
    }
    return true;
}

// Returns a value to the list-language side: the records written by fill from record 0, op 105.
template <typename Fill>
int Return(Fill fill) {
    if (!Attached()) return kApiError;
    // Comes after the attach and before fill, so that packing starts at record 0 and the first
    // full buffer goes out with the value op.
    ApiRecordsReset(kAppOpValue);
    if (fill() < 0) return kApiError;
    // The last buffer goes with the pending op: 105, or 1 once the records ran on into a further buffer.
    return ApiRequest(g_api.pendingOp, 1, 0) + kApiResultOffset;
}

// Runs the dispatch once inside the task. Instead of returning, it then keeps handing control
// back; the outer side sees done and destroys the task.
void TaskMain(Task* task) {
    ApiTask& t = g_api.task;
    t.result = ApiDispatch(t.name.c_str(), t.op);
    t.done = true;
    for (;;) TaskResume(task, 0, nullptr);
}

int IsRequester() {
    return g_api.task.holdsTurn;
}

}  // namespace

AppConnection* ApiCurrentConnection() {
    return g_api.current;
}

// ---- Registry
// --------------------------------------------------------------------------------------------------

int ApiRegistryAdd(const char* name, AppConnection* connection, ApiMessageEntry entry) {
    if (!name || !*name || !connection) return 0;
    // A known name gets the new connection and entry in its old place, so the order and the
    // indexes used by ApiRegistryName do not change.
    for (RegistryEntry& e : g_api.registry) {
        if (!SameName(e.name, name)) continue;
        e.connection = connection;
        e.entry = entry;
        return 1;
    }
    connection->name = name;
    g_api.registry.push_back({name, connection, entry});
    return 1;
}

int ApiRegistryRemove(const char* name) {
    for (auto it = g_api.registry.begin(); it != g_api.registry.end(); ++it) {
        if (!name || !SameName(it->name, name)) continue;
        // Forgotten here so that later requests do not go on using a connection whose owner has
        // withdrawn it.
        if (g_api.current == it->connection) g_api.current = nullptr;
        // Erasing invalidates the iterator, so the loop is left at once; ApiRegistryAdd keeps
        // names unique, so there is no second match to look for.
        g_api.registry.erase(it);
        return 1;
    }
    return 0;
}

// Either output may be null when the caller needs only the other or a plain yes or no. When
// nothing matches, both are left untouched.
int ApiRegistryFind(const char* name, AppConnection** connection, ApiMessageEntry* entry) {
    for (const RegistryEntry& e : g_api.registry) {
        if (!name || !SameName(e.name, name)) continue;
        if (connection) *connection = e.connection;
        if (entry) *entry = e.entry;
        return 1;
    }
    return 0;
}

int ApiRegistryCount() {
    return static_cast<int>(g_api.registry.size());
}

// The text belongs to the registry and is good only until an entry is added or removed, because
// the vector may move its strings.
const char* ApiRegistryName(int index) {
    if (index < 0 || index >= ApiRegistryCount()) return nullptr;
    return g_api.registry[static_cast<std::size_t>(index)].name.c_str();
}

void ApiRegistryClear() {
    g_api.registry.clear();
}

// ---- Connection and exchange ------------------------------------------------------------------------------

int ApiAttach(AppConnection* connection) {
    if (!connection) return -1;
    // The connection becomes the current one even when the attach below fails.
    g_api.current = connection;
    // Only the first request of a connection costs an exchange; later ones end here.
    if (connection->attached) return 100;
    ApiValueListFree(connection->arguments);
    connection->arguments = nullptr;
    ApiHandlerTableClear(connection);
    TextRecord(0, connection->name.c_str());
    RecordTypeSet(1, kTypedEnd);
    const int answer = Exchange(kAppOpAttach);
    // ApiDispatch makes another connection current when a call comes in. Should that happen during
    // the wait, this puts ours back.
    g_api.current = connection;
    // An attach counts only when the answer also brings a long in record 0. That number is the id
    // which later requests send along to say who is asking.
    if (answer == 100 && RecordType(0) == kTypedLong) {
        connection->id = ChannelGet32(Ch(), ChannelValueOffset(0));
        connection->attached = 1;
        return 100;
    }
    connection->attached = 0;
    return -1;
}

// Mode 1 exchanges directly over the channel, mode 2 goes through the input server with InputGet;
// another mode, or a connection that is not attached, gives -3. The records must be in place
// before the call, and on return the buffer holds the answer's records.
int ApiRequest(int op, int mode, int reset) {
    // An old long-text header in record 0 would go out again with this op, so it is replaced by an
    // empty text.
    if (reset && RecordType(0) == kChannelTypeLongTextHeader) TextRecord(0, "");
    AppConnection* current = g_api.current;
    if (!current || !current->attached) return -3;
    int answer = 0;
    if (mode == 1) {
        answer = Exchange(op);
        // The other side may ask for this several times in a row, so the op is repeated until a
        // different answer comes.
        while (answer == kApiOpSelectionRelease) {
            // The set in record 0 is no longer held by the program; the exchange repeats.
            if (RecordType(0) == kTypedSelectionSet) RecordTypeSet(0, kTypedEnd);
            answer = Exchange(op);
        }
    } else if (mode == 2) {
        answer = InputGet(op) < 0 ? kApiAnswerFailed : ChannelOpGet(Ch());
    } else {
        return -3;
    }
    // Restored for the same reason as in ApiAttach: the exchange may have run another application.
    g_api.current = current;
    return Mapped(answer);
}

// Resets the bookkeeping only; the records already in the buffer keep their contents until they
// are written over.
void ApiRecordsReset(int pendingOp) {
    g_api.position = 0;
    g_api.pendingOp = pendingOp;
}

int ApiRecordPosition() {
    return g_api.position;
}

int ApiPendingOp() {
    return g_api.pendingOp;
}

// Records lie 26 bytes apart, and 4 more bytes are counted beside the text. Record 0 takes up to
// 506 bytes (0 + 506 + 4 = 510), record 10 up to 246 (260 + 246 + 4 = 510).
int ApiFitsText(int record, std::size_t length) {
    return record * 26 + static_cast<int>(length) + 4 < 511 ? 1 : 0;
}

// Finds the place for a value of the given size: the current position when it fits, otherwise a
// new buffer after the full one has been sent. It does not move the position for the value; the
// packer does that once it has written.
int ApiReserveRecords(std::size_t bytes) {
    const int needed = ChannelTextRecords(bytes);
    const int before = g_api.position;
    // With position 0 the buffer is still empty and sending it would gain no room, so a value too
    // large for one buffer is left to the packer.
    if (g_api.position > 0 && g_api.position + needed > kChannelRecordCount) {
        // The marker tells the reader to ask for another buffer. When the last record is in use
        // there is no place for it, and reaching the record count says the same to ApiNextRecord.
        if (g_api.position < kChannelRecordCount) RecordTypeSet(g_api.position, kChannelTypeContinuation);
        const int answer = ApiRequest(g_api.pendingOp, 1, 1);
        // 3 and 100 are the answers that let the sender go on; anything else breaks off the whole
        // list.
        if (answer != 3 && answer != 100) {
            Message(kApiMsgContinuation);
            return -1;
        }
        // The op of the first buffer names the request, those of later buffers only continue it:
        // 105 is followed by 1 and stays at 1, while another op is followed by 37 and stays at 37.
        g_api.pendingOp = g_api.pendingOp == kAppOpValue || g_api.pendingOp == 1 ? 1 : 37;
        g_api.position = 0;
        return before > kChannelRecordCount ? kChannelRecordCount : 0;
    }
    return g_api.position;
}

// ---- Packing ---------------------------------------------------------------------------------------------

namespace {

// Sends the text at record 0 as a long text in 495-byte pieces → 0, or -1 when refused.
int LongTextSend(const char* text, int code) {
    const std::size_t length = std::strlen(text);
    std::size_t sent = 0;
    // The test stands at the end so that an empty text still sends one piece, and with it the
    // header.
    do {
        RecordTypeSet(0, kChannelTypeLongTextHeader);
        // The header is written anew for each piece because the answer to the previous one used
        // the same buffer. It states the full length, not the piece's, so the receiver knows when
        // to stop.
        ChannelPut32(Ch(), ChannelValueOffset(0), static_cast<std::int32_t>(length));
        ChannelPut32(Ch(), ChannelValueOffset(0) + 4, code);
        // A text of 1200 bytes goes as 495, 495 and 210.
        const std::size_t piece = length - sent < kApiLongTextPiece ? length - sent : kApiLongTextPiece;
        std::memcpy(Ch().buffer + kApiLongTextOffset, text + sent, piece);
        // Only a short piece has room for a NUL; the receiver goes by the length and does not rely
        // on it.
        if (piece < kApiLongTextPiece) Ch().buffer[kApiLongTextOffset + piece] = 0;
        sent += piece;
        const int answer = ApiRequest(g_api.pendingOp, 1, 0);
        if (answer == 5) return -1;
    } while (sent < length);
    // Once the text is across, record 0 only stands for it, with the code that says what the text
    // is. Further values follow from record 1.
    RecordTypeSet(0, kApiRecordPassedText);
    ChannelPut32(Ch(), ChannelValueOffset(0), 0);
    ChannelPut32(Ch(), ChannelValueOffset(0) + 4, code);
    g_api.position = 1;
    return 0;
}

// Writes a text inline when it fits at the record, or else as a long text. A negative record asks
// for the next free place, and a null text counts as empty. On success the position is already
// behind the text, so callers must not advance it again.
int PackTextAs(const char* text, int record, int type) {
    const std::size_t length = std::strlen(text ? text : "");
    if (record < 0) {
        record = ApiReserveRecords(length);
        if (record < 0) return -1;
    }
    if (ApiFitsText(record, length)) {
        RecordTypeSet(record, type);
        std::memcpy(Ch().buffer + ChannelValueOffset(record), text ? text : "", length + 1);
        g_api.position = record + ChannelTextRecords(length);
        return 0;
    }
    // Announced as a long text at record 0: what stands before it goes first, ended by a continuation marker.
    if (record > 0) {
        g_api.position = record;
        // Asking for a whole buffer's worth makes ApiReserveRecords send off what is there, so the
        // long text can start at record 0, the one place where ApiNextRecord accepts it.
        if (ApiReserveRecords(kChannelBufferSize) < 0) return -1;
    }
    return LongTextSend(text ? text : "", type);
}

void Real(int record, std::size_t offset, double value) {
    ChannelPutReal(Ch(), ChannelValueOffset(record) + offset, value);
}

}  // namespace

int ApiPackText(const char* text, int record) {
    return PackTextAs(text, record, kTypedText);
}

// A null pair is written as two zeros. The code is both the record's type and the return value, so
// the caller can pass it on.
int ApiPackNamePair(const std::int32_t* pair, int record, int code) {
    RecordTypeSet(record, code);
    ChannelPut32(Ch(), ChannelValueOffset(record), pair ? pair[0] : 0);
    ChannelPut32(Ch(), ChannelValueOffset(record) + 4, pair ? pair[1] : 0);
    g_api.position = record + 1;
    return code;
}

int ApiPackPoint3(const double* point, int record) {
    RecordTypeSet(record, kTypedPoint3);
    for (int i = 0; i < 3; ++i) Real(record, 8 * static_cast<std::size_t>(i), point[i]);
    g_api.position = record + 1;
    return kTypedPoint3;
}

// Writes a node with a group code at the given record and returns the record type, or -1 when the
// code has no type or the value does not fit. It does not look for room itself, except that a long
// text is moved by PackTextAs.
int ApiPackNode(const TypedValueNode* node, int record) {
    const int code = node->item.code;
    int type;
    if (code >= 0 && code <= 999) {
        // The group code sits in the low nine bits, below the flag bits: 10 becomes 0x100A, 1001
        // becomes 0x5001 and -4 becomes 0x1804.
        type = 0x1000 | (code % 512);
    } else if (code >= 1000 && code <= 1099) {
        type = code == 1071 ? 0x5047 : 0x5000 | (code - 1000);
    } else if (code < 0) {
        type = 0x1800 | ((-code) % 512);
    } else {
        return -1;
    }
    const std::size_t at = ChannelValueOffset(record);
    RecordTypeSet(record, type);
    // Right for values of one record; the text and chunk cases below set it again from their
    // length.
    g_api.position = record + 1;
    // Code -3 has no value of its own to send, so a zero short fills its record.
    if (code == -3) {
        Put16(at, 0);
        return type;
    }
    if (code == 1071) {
        ChannelPut32(Ch(), at, node->item.value.int32);
        return type;
    }
    switch (GroupCodeShape(code)) {
        case kShapeText: {
            const char* text = node->item.value.text ? node->item.value.text : "";
            if (!ApiFitsText(record, std::strlen(text))) {
                // The group type goes along as the long text's code, so it is not lost when the
                // text leaves its record.
                if (PackTextAs(text, record, type) < 0) return -1;
                return type;
            }
            std::memcpy(Ch().buffer + at, text, std::strlen(text) + 1);
            g_api.position = record + ChannelTextRecords(std::strlen(text));
            return type;
        }
        case kShapeChunk: {
            const int count = node->item.value.chunk.count;
            // Chunks are not split over buffers: one that does not fit behind its 2-byte count
            // fails the pack.
            if (count < 0 || at + 2 + static_cast<std::size_t>(count) > kChannelBufferSize) return -1;
            Put16(at, count);
            if (count)
                std::memcpy(Ch().buffer + at + 2, node->item.value.chunk.bytes,
                            static_cast<std::size_t>(count));
            g_api.position = record + ChannelChunkRecords(static_cast<std::size_t>(count));
            return type;
        }
        case kShapePoint:
            for (int i = 0; i < 3; ++i)
                Real(record, 8 * static_cast<std::size_t>(i), node->item.value.point[i]);
            // 0x2000 marks a point that carries its z, so code 10 goes out as 0x300A.
            // ApiReadGroupList puts the fixed z into points without this bit.
            RecordTypeSet(record, type | 0x2000);
            return type;
        case kShapeReal:
            Real(record, 0, node->item.value.real);
            return type;
        case kShapeShort:
            Put16(at, node->item.value.int16);
            return type;
        case kShapeLong:
            ChannelPut32(Ch(), at, node->item.value.int32);
            return type;
        case kShapeName:
            ChannelPut32(Ch(), at, static_cast<std::int32_t>(node->item.value.id));
            // Names travel as two longs, as in ApiPackNamePair; the node holds only the first.
            ChannelPut32(Ch(), at + 4, 0);
            return type;
        default:
            return -1;
    }
}

// Writes a node whose code is a record kind plus kApiResultOffset, and returns the kind or -1. A
// negative record lets it reserve a place, sending a full buffer off first if need be.
int ApiPackResult(const TypedValueNode* node, int record) {
    const int kind = node->item.code - kApiResultOffset;
    if (record < 0) {
        // Texts ask for their own length; for the rest, 24 bytes cover the largest fixed value,
        // three reals of 8 bytes.
        const std::size_t bytes =
            kind == kTypedText && node->item.value.text ? std::strlen(node->item.value.text) : 24;
        record = ApiReserveRecords(bytes);
        if (record < 0) return -1;
    }
    const std::size_t at = ChannelValueOffset(record);
    switch (kind) {
        case kTypedReal:
            RecordTypeSet(record, kind);
            Real(record, 0, node->item.value.real);
            break;
        case kTypedPoint2:
            RecordTypeSet(record, kind);
            Real(record, 0, node->item.value.point[0]);
            Real(record, 8, node->item.value.point[1]);
            // The third coordinate is sent too, but ApiReadValueList does not read it for this
            // kind and uses kChannelFixedZ.
            Real(record, 16, node->item.value.point[2]);
            break;
        case kTypedShort:
            RecordTypeSet(record, kind);
            Put16(at, node->item.value.int16);
            break;
        case kTypedText:
            // Returns at once because PackTextAs has set the position, and a text can cover more
            // than the single record counted at the end.
            return PackTextAs(node->item.value.text, record, kTypedText) < 0 ? -1 : kind;
        case kTypedName:
        case kTypedSelectionSet: {
            const std::int32_t pair[2] = {static_cast<std::int32_t>(node->item.value.id), 0};
            return ApiPackNamePair(pair, record, kind);
        }
        case kTypedPoint3:
            return ApiPackPoint3(node->item.value.point, record);
        case kTypedLong:
            RecordTypeSet(record, kind);
            ChannelPut32(Ch(), at, node->item.value.int32);
            break;
        // For these kinds the type says it all; the short only fills the value's place, and
        // ApiReadValueList takes nothing from it.
        case 14:
        case 16:
        case 17:
        case 18:
        case 19:
        case 21:
            RecordTypeSet(record, kind);
            Put16(at, -1);
            break;
        default:
            return -1;
    }
    g_api.position = record + 1;
    return kind;
}

// Packs the nodes from record start on and returns 100. Buffers that fill up on the way are sent,
// but the last one, closed by the end record, stays in the channel for the caller to send.
int ApiPackList(const char* callerName, const TypedValueNode* list, int start) {
    g_api.position = start;
    for (const TypedValueNode* n = list; n; n = n->next) {
        int packed;
        // Codes above kApiResultOffset are record kinds, the others group codes; the two are laid
        // out by different packers.
        if (n->item.code > kApiResultOffset) {
            packed = ApiPackResult(n, -1);
        } else {
            const std::size_t bytes = GroupCodeShape(n->item.code) == kShapeText && n->item.value.text
                                          ? std::strlen(n->item.value.text)
                                          : 24;
            const int record = ApiReserveRecords(bytes);
            packed = record < 0 ? -1 : ApiPackNode(n, record);
        }
        if (packed < 0) {
            Message(kApiMsgCannotPack, callerName ? callerName : "");
            return -1;
        }
    }
    // The end record needs a place as well; when the buffer is full it travels alone in a further
    // one.
    const int record = ApiReserveRecords(0);
    if (record < 0) return -1;
    RecordTypeSet(record, kTypedEnd);
    return 100;
}

// ---- Reading ---------------------------------------------------------------------------------------------

int ApiNextRecord() {
    // The buffer is used up when all its records are read or the sender's marker stands next. The
    // pending op then fetches the next buffer, and reading starts again at record 0.
    if (g_api.position >= kChannelRecordCount || RecordType(g_api.position) == kChannelTypeContinuation) {
        // This only prints a message; the request for the next buffer is made all the same.
        if (g_api.pendingOp != 1 && g_api.pendingOp != 28) Message(kApiMsgNotReading);
        const int answer = ApiRequest(g_api.pendingOp, 1, 1);
        if (answer != 100 && answer != 3 && answer != 4 && answer != 37) {
            Message(kApiMsgContinuation);
            return -1;
        }
        g_api.position = 0;
    }
    const int index = g_api.position;
    const int type = RecordType(index);
    if (type == kChannelTypeLongTextHeader) {
        // A long text takes the whole buffer, so its header makes sense only in record 0.
        if (index != 0) return -1;
        const std::int32_t length = ChannelGet32(Ch(), ChannelValueOffset(0));
        const std::int32_t code = ChannelGet32(Ch(), ChannelValueOffset(0) + 4);
        // A length out of range and a failed allocation both leave text null, so the one branch
        // below handles the two, telling the sender with -5.
        char* text = length >= 0 && length <= kChannelLongTextMax
                         ? static_cast<char*>(MemAlloc(static_cast<std::size_t>(length) + 1))
                         : nullptr;
        if (!text) {
            Message(kApiMsgNoTextMemory);
            Exchange(-5);
            return -1;
        }
        // The first piece is already in the buffer, each -11 brings another, and -4 reports the
        // text complete. A text of 1200 bytes takes two -11 exchanges before the -4.
        std::size_t got = 0;
        for (;;) {
            std::size_t piece = static_cast<std::size_t>(length) - got;
            if (piece > kApiLongTextPiece) piece = kApiLongTextPiece;
            std::memcpy(text + got, Ch().buffer + kApiLongTextOffset, piece);
            got += piece;
            if (got >= static_cast<std::size_t>(length)) break;
            Exchange(-11);
        }
        text[got] = 0;
        Exchange(-4);
        // The text waits here until ApiReadValueList takes it over; one that was not taken is
        // freed first.
        MemFree(g_api.longTextIn);
        g_api.longTextIn = text;
        // The exchanges have overwritten record 0, so it is rebuilt to stand for the received
        // text. Reading goes on at record 1 of the buffer that came with the answer to -4.
        RecordTypeSet(0, kApiRecordPassedText);
        ChannelPut32(Ch(), ChannelValueOffset(0), 0);
        ChannelPut32(Ch(), ChannelValueOffset(0) + 4, code);
        g_api.position = 1;
        return 0;
    }
    int records = 1;
    // Decoded here only to learn how many records the value covers, so the position lands on the
    // start of the next value. The caller gets the index and reads the value itself.
    if (type != kApiRecordPassedText) {
        TypedValue value;
        if (ChannelRecordDecode(Ch(), index, &value, &records) < 0) return -1;
    }
    g_api.position = index + records;
    return index;
}

int ApiReadGroupList(TypedValueNode** head, int record) {
    // New nodes go behind whatever list the caller already has, so one list can be built up by
    // several calls.
    TypedValueNode** tail = head;
    while (*tail) tail = &(*tail)->next;
    int read = 0;
    g_api.position = record;
    for (;;) {
        const int type = RecordType(g_api.position);
        // Stops in front of the first record that is not a group value and leaves it unread, for
        // the caller to deal with.
        if (!(type & kChannelGroupBit) || type <= 0) break;
        const int index = ApiNextRecord();
        if (index < 0) break;
        // Counts each record taken, also those that are dropped or fail to decode below, so the
        // result can exceed the number of nodes added.
        ++read;
        TypedValue value;
        int records = 1;
        if (ChannelRecordDecode(Ch(), index, &value, &records) < 0) continue;
        const TypedShape shape = GroupCodeShape(value.code);
        if (shape == kShapeDropped) continue;
        TypedValueNode* node = ApiValueNodeAlloc(value.code);
        if (!node) break;
        node->item.value = value.value;
        if (shape == kShapeText) {
            // The node must own its text, since ApiValueNodeFree releases it; the same holds for
            // the bytes below.
            node->item.value.text = ApiTextDup(value.value.text ? value.value.text : "");
        } else if (shape == kShapeChunk) {
            const int count = value.value.chunk.count;
            auto* bytes =
                static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(count > 0 ? count : 1)));
            if (!bytes) Message(kApiMsgNoTextMemory);
            if (bytes && count > 0)
                std::memcpy(bytes, value.value.chunk.bytes, static_cast<std::size_t>(count));
            node->item.value.chunk.bytes = bytes;
        } else if (shape == kShapePoint && !(type & 0x2000)) {
            // The sender did not mark this point as having a z.
            node->item.value.point[2] = kChannelFixedZ;
        }
        *tail = node;
        tail = &node->next;
    }
    return read;
}

// Turns the answer's records, from record 0 to the end record, into a new list that the caller
// must free. What the list pointer held before is overwritten, not freed. Set the pending op
// first: it is what fetches further buffers.
int ApiReadValueList(TypedValueNode** list) {
    *list = nullptr;
    TypedValueNode** tail = list;
    g_api.position = 0;
    for (;;) {
        // Past the last record the type is taken as 0, so the group branch is skipped and
        // ApiNextRecord gets to fetch the next buffer.
        const int type = RecordType(g_api.position >= kChannelRecordCount ? 0 : g_api.position);
        if (g_api.position < kChannelRecordCount && type > 0 && (type & kChannelGroupBit)) {
            ApiReadGroupList(list, g_api.position);
            while (*tail) tail = &(*tail)->next;
            continue;
        }
        const int index = ApiNextRecord();
        if (index < 0) break;
        const int code = RecordType(index);
        if (code == kTypedEnd) break;
        int nodeCode;
        if (code == kApiRecordPassedText) {
            // From here on a long text is an ordinary text node; only the way its characters are
            // fetched differs.
            nodeCode = kApiResultOffset + kTypedText;
        } else if ((code >= 1 && code <= 3) || code == 5 || code == 6 || code == 7 || code == 9 ||
                   code == 10 || code == 14 || (code >= 16 && code <= 19) || code == 21) {
            nodeCode = code + kApiResultOffset;
        } else {
            // A kind without a node form spoils the whole list: the nodes read so far are freed
            // and the caller gets null.
            ApiValueListFree(*list);
            *list = nullptr;
            Message(kApiMsgNoConversion);
            return -1;
        }
        TypedValueNode* node = ApiValueNodeAlloc(nodeCode);
        if (!node) {
            ApiValueListFree(*list);
            *list = nullptr;
            return -1;
        }
        const std::size_t at = ChannelValueOffset(index);
        switch (code) {
            case kTypedReal:
                node->item.value.real = ChannelGetReal(Ch(), at);
                break;
            case kTypedPoint2:
            case kTypedPoint3:
                node->item.value.point[0] = ChannelGetReal(Ch(), at);
                node->item.value.point[1] = ChannelGetReal(Ch(), at + 8);
                node->item.value.point[2] =
                    code == kTypedPoint3 ? ChannelGetReal(Ch(), at + 16) : kChannelFixedZ;
                break;
            case kTypedShort:
                node->item.value.int16 = static_cast<std::int16_t>(Get16(at));
                break;
            case kTypedLong:
                node->item.value.int32 = ChannelGet32(Ch(), at);
                break;
            case kTypedText:
                node->item.value.text = ApiTextDup(reinterpret_cast<const char*>(Ch().buffer + at));
                break;
            case kApiRecordPassedText:
                // Ownership moves to the node. Clearing the pointer keeps the next long text from
                // freeing characters the node still uses.
                node->item.value.text = g_api.longTextIn;
                g_api.longTextIn = nullptr;
                break;
            case kTypedName:
            case kTypedSelectionSet:
                node->item.value.id = static_cast<std::uint32_t>(ChannelGet32(Ch(), at));
                break;
            default:
                break;
        }
        *tail = node;
        tail = &node->next;
    }
    return 100;
}

int ApiReadAnswerList(TypedValueNode** list) {
    *list = nullptr;
    const int answer = ApiRequest(-1, 1, 0);
    // 37: the list-language side's values run on past this buffer (its continuation op).
    if (answer != 1 && answer != 3 && answer != 11 && answer != 37 && answer != 100) return -1;
    // Further buffers of these values are asked for with op 1.
    g_api.pendingOp = 1;
    return ApiReadValueList(list);
}

// ---- Requests of an application ------------------------------------------------------------------------

namespace {

// Record 0 holds the function's number, record 1 the connection's id and record 2 the name. Number
// and name together describe the function; ApiDispatch later receives only the number.
int DefineRequest(int op, int number, const char* name) {
    if (!Attached()) return kApiError;
    if (!name || !*name) {
        ApiErrorNumber = kApiErrNullArgument;
        return kApiError;
    }
    RecordTypeSet(0, kTypedShort);
    Put16(ChannelValueOffset(0), number);
    LongRecord(1, g_api.current->id);
    TextRecord(2, name);
    // A name covers as many records as its length needs; an end marker fixed at record 3 would
    // overwrite the rest of a longer one.
    RecordTypeSet(2 + ChannelTextRecords(std::strlen(name)), kTypedEnd);
    return ApiRequest(op, 1, 0) == 100 ? kApiNormal : kApiError;
}

}  // namespace

int ApiDefineFunction(int number, const char* name) {
    return DefineRequest(kAppOpAttachedDefine, number, name);
}

int ApiUndefineFunction(int number, const char* name) {
    return DefineRequest(kAppOpAttachedUndefine, number, name);
}

int ApiReturnList(const TypedValueNode* list) {
    return Return([&] {
        // Record 0 announces a list, so the values start at record 1.
        RecordTypeSet(0, kApiRecordList);
        return ApiPackList("ApiReturnList", list, 1) == 100 ? 0 : -1;
    });
}

// Returns one value; nodes linked behind it are not looked at. A null node returns nil.
int ApiReturnValue(const TypedValueNode* node) {
    if (!node) return ApiReturnNothing();
    return Return([&] {
        const int packed = node->item.code > kApiResultOffset ? ApiPackResult(node, 0) : ApiPackNode(node, 0);
        if (packed < 0) return -1;
        RecordTypeSet(g_api.position < kChannelRecordCount ? g_api.position : 0, kTypedEnd);
        return 0;
    });
}

namespace {

int ReturnOne(int code, const TypedValueNode& node) {
    (void)code;
    return ApiReturnValue(&node);
}

// A zeroed node for the caller's stack: it owns no memory, and its null link makes it a list of
// one.
TypedValueNode Node(int kind) {
    TypedValueNode node{};
    node.item.code = static_cast<std::int16_t>(kind + kApiResultOffset);
    return node;
}

}  // namespace

int ApiReturnPoint(const double* point) {
    TypedValueNode node = Node(kTypedPoint3);
    // A null point is returned as 0, 0, 0.
    for (int i = 0; i < 3; ++i) node.item.value.point[i] = point ? point[i] : 0.0;
    return ReturnOne(kTypedPoint3, node);
}

int ApiReturnReal(double value) {
    TypedValueNode node = Node(kTypedReal);
    node.item.value.real = value;
    return ReturnOne(kTypedReal, node);
}

int ApiReturnShort(int value) {
    TypedValueNode node = Node(kTypedShort);
    // Only 16 bits are kept: 70000 goes out as 70000 - 65536 = 4464. Larger values need a node of
    // kind kTypedLong.
    node.item.value.int16 = static_cast<std::int16_t>(value);
    return ReturnOne(kTypedShort, node);
}

int ApiReturnName(const std::int32_t* pair, int setCode) {
    return Return([&] {
        ApiPackNamePair(pair, 0, setCode ? kTypedSelectionSet : kTypedName);
        RecordTypeSet(1, kTypedEnd);
        return 0;
    });
}

int ApiReturnTrue() {
    return ReturnOne(kApiRecordTrue, Node(kApiRecordTrue));
}

int ApiReturnNothing() {
    return Return([] {
        RecordTypeSet(0, kApiRecordNil);
        RecordTypeSet(1, kTypedEnd);
        return 0;
    });
}

int ApiReturnQuiet() {
    return ReturnOne(kApiRecordQuiet, Node(kApiRecordQuiet));
}

int ApiInvoke(const TypedValueNode* list, TypedValueNode** result) {
    // Cleared first, so each error exit below leaves the caller with null.
    if (result) *result = nullptr;
    if (!Attached()) return kApiError;
    if (!list) {
        ApiErrorNumber = kApiErrNullArgument;
        return kApiError;
    }
    // 607 asks; the list-language side asks for the list with 4 (the relay of op 4 reaches the input server
    // as 609, which leaves 4). The list goes with 1; the call ends with 103 (608), answered 1; 4 follows,
    // answered 1; then 4 carries the result in the records.
    constexpr int kGoOn = 4;
    LongRecord(0, g_api.current->id);
    RecordTypeSet(1, kTypedEnd);
    // Sent through the input server, as are the steps that follow, because the list-language side
    // runs its function before the call is over. Each step accepts exactly one answer; another one
    // abandons the call.
    if (ApiRequest(kAppOpInvoke, 2, 0) != kGoOn) return kApiError;
    ApiRecordsReset(1);
    RecordTypeSet(0, kApiRecordList);
    if (ApiPackList("ApiInvoke", list, 1) != 100) return kApiError;
    if (ApiRequest(1, 2, 0) != 103) return kApiError;
    if (ApiRequest(1, 2, 0) != kGoOn) return kApiError;
    if (ApiRequest(1, 2, 0) != kGoOn) return kApiError;
    TypedValueNode* values = nullptr;
    g_api.pendingOp = 1;
    if (ApiReadValueList(&values) != 100) {
        ApiValueListFree(values);
        return kApiError;
    }
    // The caller owns the values it asked for; without a result pointer they are freed here.
    if (result) {
        *result = values;
    } else {
        ApiValueListFree(values);
    }
    return kApiNormal;
}

int ApiGetVariable(const char* name, TypedValueNode** value) {
    if (value) *value = nullptr;
    if (!Attached()) return kApiError;
    if (!NameGood(name)) return kApiError;
    // The id, two placeholders, then the name at record 3, the same place as in ApiSetVariable.
    LongRecord(0, g_api.current->id);
    RecordTypeSet(1, kTypedEnd);
    RecordTypeSet(2, kTypedEnd);
    TextRecord(3, name);
    const int answer = ApiRequest(kAppOpVariableGet, 1, 0);
    // The answer is returned shifted by kApiResultOffset on success and refusal alike, so callers
    // must compare with the shifted numbers.
    if (answer != 100) return answer + kApiResultOffset;
    g_api.pendingOp = 1;
    TypedValueNode* list = nullptr;
    if (ApiReadValueList(&list) != 100) return kApiError;
    if (value) {
        *value = list;
    } else {
        ApiValueListFree(list);
    }
    return answer + kApiResultOffset;
}

int ApiSetVariable(const char* name, const TypedValueNode* value) {
    if (!Attached()) return kApiError;
    if (!NameGood(name)) return kApiError;
    const bool isList = value && value->item.code == kApiCodeListBegin;
    // Several nodes are accepted only when the first is a list opener; otherwise it would be
    // unclear whether a list was meant.
    if (value && value->next && !isList) {
        ApiErrorNumber = kApiErrListNotAllowed;
        return kApiError;
    }
    LongRecord(0, g_api.current->id);
    RecordTypeSet(2, kTypedEnd);
    TextRecord(3, name);
    // Record 1 says what follows from record 4 on: 15 a list, 19 null, 3 one value.
    RecordTypeSet(1, isList ? kApiRecordList : value ? kTypedShort : kApiRecordNil);
    ApiRecordsReset(kAppOpVariableSet);
    int status = 100;
    const int start = 3 + ChannelTextRecords(std::strlen(name));
    if (isList) {
        // The opening node is not packed, as record 1 already says that a list follows.
        status = ApiPackList("ApiSetVariable", value->next, start);
    } else if (value) {
        TypedValueNode one = *value;
        one.next = nullptr;
        status = ApiPackList("ApiSetVariable", &one, start);
    } else {
        RecordTypeSet(start, kTypedEnd);
    }
    if (status != 100) return kApiError;
    return ApiRequest(kAppOpVariableSet, 1, 0) == 100 ? kApiNormal : kApiError;
}

int ApiLoadedApplications(TypedValueNode** list) {
    *list = nullptr;
    if (!Attached()) return kApiError;
    LongRecord(0, g_api.current->id);
    RecordTypeSet(1, kTypedEnd);
    if (ApiRequest(kAppOpLoadedList, 1, 0) != 100) return kApiError;
    g_api.pendingOp = 1;
    return ApiReadValueList(list) == 100 ? kApiNormal : kApiError;
}

namespace {

// Loading and unloading may run other code before they finish, so the request goes through the
// input server, where 4 rather than 100 means success.
int LoadRequest(int op, const char* name) {
    if (!Attached()) return kApiError;
    if (!name || !*name) {
        ApiErrorNumber = kApiErrNullArgument;
        return kApiError;
    }
    LongRecord(0, g_api.current->id);
    TextRecord(1, name);
    RecordTypeSet(1 + ChannelTextRecords(std::strlen(name)), kTypedEnd);
    return ApiRequest(op, 2, 0) == 4 ? kApiNormal : kApiError;
}

}  // namespace

int ApiLoadApplication(const char* name) {
    return LoadRequest(kAppOpAttachedLoad, name);
}

int ApiUnloadApplication(const char* name, int allOrigins) {
    return LoadRequest(allOrigins ? kAppOpUnloadAnyOrigin : kAppOpAttachedUnload, name);
}

namespace {

// The name is looked up on the support path and the service gets the file found, not the name as
// given. Without an installed service the call fails with the same code as a refused load or
// unload.
int ModuleByFile(int load, const char* name) {
    if (!name || !*name) {
        ApiErrorNumber = kApiErrNullArgument;
        return kApiError;
    }
    char path[kPathMax];
    const char* asGiven = nullptr;
    if (!SupportPathFileExists(name, asGiven, path)) {
        ApiErrorNumber = kApiErrModuleNotFound;
        return kApiError;
    }
    if (g_api.moduleService && g_api.moduleService(load, path)) return kApiNormal;
    ApiErrorNumber = static_cast<std::int16_t>(load ? kApiErrModuleLoad : kApiErrModuleUnload);
    return kApiError;
}

}  // namespace

int ApiModuleLoad(const char* name) {
    return ModuleByFile(1, name);
}

int ApiModuleUnload(const char* name) {
    return ModuleByFile(0, name);
}

// ---- Handlers and running ---------------------------------------------------------------------------------

int ApiSetHandler(ApiHandler handler, int number) {
    // Handlers belong to the current connection, whether or not it is attached; with none there is
    // nowhere to keep them.
    AppConnection* c = g_api.current;
    if (!c) return kApiError;
    // Walking by the address of each link lets the first entry be unlinked like the others, and
    // leaves link at the closing null where a new entry is hung.
    ApiHandlerEntry** link = &c->handlers;
    for (; *link; link = &(*link)->next) {
        if ((*link)->number != number) continue;
        if (!handler) {
            ApiHandlerEntry* gone = *link;
            *link = gone->next;
            delete gone;
        } else {
            (*link)->handler = handler;
        }
        return kApiNormal;
    }
    // Reached only when no entry has the number, so there is nothing to remove.
    if (!handler) return kApiError;
    auto* entry = new (std::nothrow) ApiHandlerEntry;
    if (!entry) {
        Message(kApiMsgNoHandlerMemory);
        return kApiError;
    }
    entry->number = number;
    entry->handler = handler;
    *link = entry;
    return kApiNormal;
}

// Gives 0 when no handler has the current function's number, 1 when the handler returned 0 or 1,
// and 3 for any other result.
int ApiCallHandler(AppConnection* connection) {
    for (ApiHandlerEntry* e = connection->handlers; e; e = e->next) {
        if (e->number != connection->currentFunction) continue;
        ++connection->handlerDepth;
        // The entry is not used once the handler has been entered, so a handler may remove itself
        // with ApiSetHandler.
        const int result = e->handler(e->number);
        --connection->handlerDepth;
        return result == 0 || result == 1 ? 1 : 3;
    }
    return 0;
}

// Carries out one op for the named application, makes it the current one, and returns the op to
// answer with, or -3 when the name is not registered. The current connection stays changed
// afterwards.
int ApiDispatch(const char* name, int op) {
    AppConnection* c = nullptr;
    ApiMessageEntry entry = nullptr;
    if (!ApiRegistryFind(name, &c, &entry) || !c) return -3;
    g_api.current = c;
    auto event = [&](int code) { return entry ? entry(code, c) : 0; };
    auto freeCall = [&] {
        ApiValueListFree(c->arguments);
        c->arguments = nullptr;
    };
    switch (op) {
        case 100:
            event(kApiEventLoad);
            return 1;
        case 101:
            freeCall();
            ApiHandlerTableClear(c);
            event(kApiEventUnload);
            return 1;
        case kAppOpRelayToAttached: {
            if (RecordType(0) != kTypedShort) return -3;
            // Taken out before ApiReadAnswerList, whose exchange overwrites record 0.
            c->currentFunction = static_cast<std::int16_t>(Get16(ChannelValueOffset(0)));
            freeCall();
            TypedValueNode* arguments = nullptr;
            ApiReadAnswerList(&arguments);
            c->arguments = arguments;
            const int handled = ApiCallHandler(c);
            // A handler set for the number comes first; the message entry hears of the call only
            // when there is none.
            if (handled) return handled;
            // A depth above 0 means an outer handler or call event is still running. A nested call
            // without a handler is then answered 3 instead of entering the message entry again.
            if (c->handlerDepth > 0) return 3;
            ++c->handlerDepth;
            const int error = event(kApiEventCall);
            --c->handlerDepth;
            // What the message entry returns goes out as the answer, and its 0 stands for success.
            return error ? error : 1;
        }
        case 616:
            event(kApiEventResume);
            return 1;
        case 617:
        case 618:
            freeCall();
            event(op == 617 ? kApiEventDrawingEnd : kApiEventSessionEnd);
            event(kApiEventUnload);
            return 1;
        case 619:
            event(kApiEventSave);
            return 1;
        case 621:
        case 622:
            freeCall();
            event(kApiEventDrawingEnd);
            return 1;
        default:
            return 1;
    }
}

int ApiRunApplication(int op, RequestChannel& channel) {
    (void)channel;
    // The name: record 1 of a call, record 0 of the others.
    const int record = op == kAppOpRelayToAttached ? 1 : 0;
    char name[kChannelBufferSize];
    // Without a text record the name stays empty; ApiRegistryAdd refuses empty names, so the
    // lookup then ends in -3.
    name[0] = 0;
    if (RecordType(record) == kTypedText)
        StrCopyCount(name, reinterpret_cast<const char*>(Ch().buffer + ChannelValueOffset(record)), 255);
    AppConnection* c = nullptr;
    // Only a call to a registered application that is not attached gets a task, and only while no
    // other task exists. The rest runs directly on the caller's stack.
    if (op == kAppOpRelayToAttached && ApiRegistryFind(name, &c, nullptr) && c && !c->attached &&
        !g_api.task.task) {
        ApiTask& t = g_api.task;
        t = ApiTask{};
        t.connection = c;
        t.name = name;
        t.op = op;
        int error = 0;
        TaskCreate(&TaskMain, kApiTaskStack, 0, &t.task, &error);
        if (error != kTaskOk) {
            t = ApiTask{};
            return -3;
        }
        // By now the task has run to its end or to its first yield, and done tells which.
        if (t.done) {
            const int result = t.result;
            TaskDestroy(t.task);
            t = ApiTask{};
            return result;
        }
        // The task yielded: it holds the turn until it is done.
        t.holdsTurn = 1;
        // The yielding task left its request op in the channel, and that goes out in place of a
        // result.
        return ChannelOpGet(Ch());
    }
    return ApiDispatch(name, op);
}

int ApiTaskHoldsTurn() {
    return g_api.task.holdsTurn;
}

// Gives control back to the yielded task. Returns 1 when the task yielded again or its final
// answer was sent, and 0 when there is no task, the switch failed or that last exchange failed.
int ApiTaskContinue(std::uint8_t* buffer) {
    (void)buffer;
    ApiTask& t = g_api.task;
    if (!t.task) return 0;
    int error = 0;
    TaskSwitch(t.task, 0, &error);
    if (error != kTaskOk) return 0;
    if (!t.done) return 1;
    TaskDestroy(t.task);
    const int result = t.result;
    // Cleared before the final exchange, so the application no longer counts as the requester
    // while its result goes out.
    t = ApiTask{};
    ChannelOpSet(Ch(), static_cast<std::int16_t>(result));
    return ChannelSendAndWait(Ch()) < 0 ? 0 : 1;
}

// Called inside the task to send a request: it leaves the op in the channel, hands control out,
// and returns the answering op once ApiTaskContinue switches back. The sign is dropped, so -11
// goes out as 11. Outside a task it gives -1.
int ApiTaskYield(int op) {
    ApiTask& t = g_api.task;
    if (!t.task) return -1;
    ChannelOpSet(Ch(), static_cast<std::int16_t>(op < 0 ? -op : op));
    AppConnection* c = t.connection;
    const std::int16_t attached = c ? c->attached : 0;
    // Code running outside sees the connection as not attached until control returns; then the
    // saved value is put back.
    if (c) c->attached = 0;
    TaskResume(t.task, 0, nullptr);
    if (c) c->attached = attached;
    return ChannelOpGet(Ch());
}

// ---- Value nodes and texts
// ---------------------------------------------------------------------------------

TypedValueNode* ApiValueNodeAlloc(int code) {
    // Zeroed memory gives a null link and null pointers, so a node can be freed before its value
    // is filled in.
    auto* node = static_cast<TypedValueNode*>(MemAllocZeroed(sizeof(TypedValueNode)));
    if (!node) {
        Message(kApiMsgNoNodeMemory);
        return nullptr;
    }
    node->item.code = static_cast<std::int16_t>(code);
    return node;
}

void ApiValueNodeFree(TypedValueNode* node) {
    if (!node) return;
    const int code = node->item.code;
    // Bytes are tested first because OwnsText would claim code 1004 too, and text and chunk are
    // different members of the value.
    if (OwnsBytes(code)) {
        MemFree(node->item.value.chunk.bytes);
    } else if (OwnsText(code)) {
        MemFree(node->item.value.text);
    }
    MemFree(node);
}

int ApiValueListFree(TypedValueNode* list) {
    // ApiCurrentArguments lends out this very pointer, so a handler that passes it here gets
    // kApiError and the list stays whole.
    if (list && g_api.current && list == g_api.current->arguments) return kApiError;
    while (list) {
        // The link is read before its node is freed.
        TypedValueNode* next = list->next;
        ApiValueNodeFree(list);
        list = next;
    }
    return kApiNormal;
}

int ApiValueListCopy(const TypedValueNode* list, TypedValueNode** copy) {
    *copy = nullptr;
    TypedValueNode** tail = copy;
    for (const TypedValueNode* n = list; n; n = n->next) {
        // Code 5020 becomes 0 in the copy, and the shape and ownership tests below go by the new
        // code.
        const int code = n->item.code == 5020 ? 0 : n->item.code;
        // Result codes have no group shape. A text is told apart because it must be duplicated;
        // the other kinds pass as reals, which here only means that the value is copied as it is.
        const TypedShape shape = code >= kApiResultOffset
                                     ? (code == kApiResultOffset + kTypedText ? kShapeText : kShapeReal)
                                     : GroupCodeShape(code);
        if (shape == kShapeDropped) {
            // A value without a copyable shape makes the whole copy fail: the nodes made so far
            // are freed and the caller gets null.
            TypedValueNode* done = *copy;
            *copy = nullptr;
            ApiValueListFree(done);
            Message(kApiMsgNoConversion);
            return -1;
        }
        TypedValueNode* node = ApiValueNodeAlloc(code);
        if (!node) {
            ApiValueListFree(*copy);
            *copy = nullptr;
            return -1;
        }
        node->item.value = n->item.value;
        // The assignment above copied only the pointer. With the text shared, freeing both lists
        // would release it twice.
        if (shape == kShapeText && OwnsText(code)) node->item.value.text = ApiTextDup(n->item.value.text);
        if (OwnsBytes(code) && n->item.value.chunk.count > 0) {
            auto* bytes =
                static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(n->item.value.chunk.count)));
            if (bytes)
                std::memcpy(bytes, n->item.value.chunk.bytes,
                            static_cast<std::size_t>(n->item.value.chunk.count));
            node->item.value.chunk.bytes = bytes;
        }
        *tail = node;
        tail = &node->next;
    }
    return 100;
}

// The caller owns the copy and frees it with ApiTextFree. Null gives null, as does a failed
// allocation.
char* ApiTextDup(const char* text) {
    if (!text) return nullptr;
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemAlloc(length + 1));
    if (!copy) {
        Message(kApiMsgNoCopyMemory);
        return nullptr;
    }
    std::memcpy(copy, text, length + 1);
    return copy;
}

void ApiTextFree(char* text) {
    MemFree(text);
}

const char* ApiCurrentName() {
    AppConnection* c = g_api.current;
    return c && c->attached ? c->name.c_str() : nullptr;
}

int ApiCurrentFunction() {
    AppConnection* c = g_api.current;
    return c && c->attached ? c->currentFunction : kApiError;
}

// The list is lent, not given: it belongs to the connection, so an application that wants to keep
// the values takes them with ApiValueListCopy.
TypedValueNode* ApiCurrentArguments() {
    AppConnection* c = g_api.current;
    return c && c->attached ? c->arguments : nullptr;
}

void ApiHandlerTableClear(AppConnection* connection) {
    if (!connection) return;
    while (ApiHandlerEntry* e = connection->handlers) {
        connection->handlers = e->next;
        delete e;
    }
}

void ApiReportError(const char* text) {
    Message(kApiMsgReport, g_api.current ? g_api.current->name.c_str() : "", text ? text : "");
}

// Copies at most n characters and then adds a NUL, so the destination needs n + 1 bytes: "abcdef"
// with n 3 leaves "abc" and returns 3. A null source gives an empty text.
int StrCopyCount(char* destination, const char* source, int n) {
    if (!destination) return 0;
    int copied = 0;
    if (source)
        while (copied < n && source[copied]) {
            destination[copied] = source[copied];
            ++copied;
        }
    destination[copied] = 0;
    return copied;
}

// ---- Set-up
// ----------------------------------------------------------------------------------------------------

ApiModuleService ApiModuleServiceSet(ApiModuleService service) {
    // The earlier service is handed back so that a caller can restore it.
    const ApiModuleService previous = g_api.moduleService;
    g_api.moduleService = service;
    return previous;
}

int ApiApplicationService(int op, const char* text) {
    if (op == kAppOpAttachedList) {
        // 105 with the registered names as a list (code 15), then the end.
        RecordTypeSet(0, kApiRecordList);
        int position = 1;
        // The last record is kept free for the end marker; names that find no more room are left
        // out.
        for (int i = 0; i < ApiRegistryCount() && position < kChannelRecordCount - 1; ++i) {
            const char* name = ApiRegistryName(i);
            if (!ApiFitsText(position, std::strlen(name))) break;
            TextRecord(position, name);
            position += ChannelTextRecords(std::strlen(name));
        }
        RecordTypeSet(position, kTypedEnd);
        return kAppOpValue;
    }
    // Any op other than the list request and 614 is taken as an unload.
    const int load = op == 614 ? 1 : 0;
    if (g_api.moduleService && g_api.moduleService(load, text ? text : "")) return 1;
    ApiErrorNumber = static_cast<std::int16_t>(load ? kApiErrModuleLoad : kApiErrModuleUnload);
    return 0;
}

void AppConnectionInstall() {
    // Setting an empty table is the way to get the present one; our entries are added and the
    // table is put back, so services installed by others remain. No request may be served between
    // the two calls, while the table is empty. The transport hooks below are handled the same way.
    RequestLoopServices services = RequestLoopServicesSet({});
    services.runApplication = &ApiRunApplication;
    services.applicationService = &ApiApplicationService;
    RequestLoopServicesSet(services);
    ChannelTransportHooks hooks = ChannelTransportHooksSet({});
    hooks.applicationIsRequester = &IsRequester;
    hooks.applicationTaskSwitch = &ApiTaskContinue;
    ChannelTransportHooksSet(hooks);
}

void AppConnectionReset() {
    if (g_api.task.task) TaskDestroy(g_api.task.task);
    // Must precede the assignment, which would lose the only pointer to the text. The assignment
    // also drops the registry and the module service, while the installed hooks stay in place.
    MemFree(g_api.longTextIn);
    g_api = ApiState{};
}

}  // namespace drafter
