/*
 * Moves group-code items between objects and programs in both directions. The reader walks a
 * caller's list with a cursor and copies nodes into the filer's current item; the writer sends its
 * typed writes through a header step and then appends a node or fills a channel record. The header
 * step holds back the handle and the 67 value and releases them by re-entering the same typed
 * writes. Channel mode depends on one hook table shared by all writers. A writer is begun, written
 * to and finished before its list is taken, and its first failure turns later output into no-ops.
 */
#include "editing/typed_value_filers.h"

#include <cstring>
#include <string>

#include "database/core/handle_node.h"
#include "database/core/open_helpers.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// Starts with null hooks, so channel mode is not ready until a full table has been installed.
TypedValueChannelHooks g_channel;

// Little-endian stores into a channel record's value.
void Store16(std::uint8_t* p, std::int16_t value) {
    // Going through the unsigned type makes the shift well defined for negatives: -2 becomes
    // 0xFFFE and is stored as FE FF.
    const auto bits = static_cast<std::uint16_t>(value);
    p[0] = static_cast<std::uint8_t>(bits);
    p[1] = static_cast<std::uint8_t>(bits >> 8);
}
void Store32(std::uint8_t* p, std::uint32_t bits) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}
void StoreReal(std::uint8_t* p, double value) {
    // The bit pattern is copied out rather than cast, which keeps the value exact and avoids
    // aliasing trouble. 1.0 is 0x3FF0000000000000 and is stored as six zero bytes, then F0 3F.
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// A pool copy of count bytes; a failed allocation is a fatal report (the reader's copies).
void* CopyOrFatal(const void* bytes, std::size_t count, std::size_t room) {
    // At least one byte is requested, so a null result means failure and not an empty request.
    // room must not be smaller than count.
    void* copy = MemAlloc(room > 0 ? room : 1);
    if (!copy) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusOutOfMemory));
    if (count > 0) std::memcpy(copy, bytes, count);
    return copy;
}

bool IsReferenceKind(int kind) {
    // A range test, which depends on the four reference kinds keeping consecutive values.
    return kind >= kGroupKindSoftPointer && kind <= kGroupKindHardOwner;
}

// The two words of a name or reference node.
void NameStore(TypedValueData* value, ObjectId id) {
    // The id is narrowed to 32 bits before sealing, so the seal belongs to the stored word. Bytes
    // 0 to 3 hold the id and bytes 4 to 7 the seal; NameLoad must mirror this layout.
    EntityName name{static_cast<std::uint32_t>(id), 0};
    EntityRefSeal(&name);
    std::memcpy(value->bytes, &name.id, 4);
    std::memcpy(value->bytes + 4, &name.check, 4);
}
// Unpacks the words without testing the seal; ListItemCopy does that before it uses the id.
EntityName NameLoad(const TypedValueData& value) {
    EntityName name{};
    std::memcpy(&name.id, value.bytes, 4);
    std::memcpy(&name.check, value.bytes + 4, 4);
    return name;
}

}  // namespace

// ---- Code words and hooks --------------------------------------------------------------------------------

int TypedValueChannelWord(int code, int point) {
    // The point flag has no effect on negative codes. For the others, 10 gives 0x100A, or 0x300A
    // as a 3-D point; 1040 gives 40 | 0x5000 = 0x5028, and 1010 as a point gives 0x700A.
    if (code < 0) return kChannelWordNegative | (-code & 0x7FF);
    if (code < 1000) return code | (point ? kChannelWordPoint : kChannelWordGroup);
    return (code - 1000) | (point ? kChannelWordExtendedPoint : kChannelWordExtended);
}

// Replaces the whole table, with no merging of single hooks. The returned copy lets a caller put
// the earlier hooks back.
TypedValueChannelHooks TypedValueChannelHooksInstall(const TypedValueChannelHooks& hooks) {
    const TypedValueChannelHooks previous = g_channel;
    g_channel = hooks;
    return previous;
}

const TypedValueChannelHooks& TypedValueChannelHooksGet() {
    return g_channel;
}

// One missing hook makes the channel unready. cursor and setOp are required too, although the
// writer's own methods do not call them.
int TypedValueChannelReady() {
    return g_channel.ensureRoom && g_channel.fits && g_channel.textRecords && g_channel.chunkRecords &&
                   g_channel.setType && g_channel.value && g_channel.cursor && g_channel.setCursor &&
                   g_channel.longText && g_channel.setOp
               ? 1
               : 0;
}

// ---- Lists -----------------------------------------------------------------------------------------------

TypedValueNode* TypedValueFilerNodeAlloc(int code) {
    auto* node = static_cast<TypedValueNode*>(MemAllocElements(1, sizeof(TypedValueNode)));
    if (node) node->item.code = static_cast<std::int16_t>(code);
    return node;
}

void TypedValueFilerListFree(TypedValueNode* list) {
    while (list) {
        // The link is read before the node is freed. A null list is accepted and does nothing.
        TypedValueNode* next = list->next;
        // Handles stand as their text in a list; every other value is owned as the filers own it.
        if (GroupCodeValueKind(list->item.code) == kGroupKindHandle) {
            MemFree(list->item.value.text);
        } else {
            GroupValueFree(list);
        }
        MemFree(list);
        list = next;
    }
}

// ---- TypedValueListReader --------------------------------------------------------------------------------

TypedValueListReader::TypedValueListReader(const TypedValueNode* list) : cursor_(list) {
    SetStopAtStructure(1);
}

// Overwrites item's value without freeing it, so item must not still own a text or chunk. node and
// item must be different nodes, because the chunk branch zeroes item before it reads node's count
// and bytes.
int TypedValueListReader::ListItemCopy(const TypedValueNode* node, TypedValueNode* item) {
    item->item.code = node->item.code;
    const TypedValueData& from = node->item.value;
    TypedValueData& to = item->item.value;
    const int kind = GroupCodeValueKind(node->item.code);
    if (kind == kGroupKindText) {
        // A null text is copied as an empty string, so the reader's item always has a terminated
        // text of its own.
        const char* text = from.text ? from.text : "";
        const std::size_t n = std::strlen(text) + 1;
        std::memset(&to, 0, sizeof to);
        to.text = static_cast<char*>(CopyOrFatal(text, n, n));
    } else if (kind == kGroupKindChunk) {
        std::memset(&to, 0, sizeof to);
        if (from.chunk.count > 0 && from.chunk.bytes) {
            const auto count = static_cast<std::size_t>(from.chunk.count);
            to.chunk.count = from.chunk.count;
            to.chunk.bytes = static_cast<std::uint8_t*>(CopyOrFatal(from.chunk.bytes, count, count));
        }
    } else if (IsReferenceKind(kind)) {
        const drafter::EntityName name = NameLoad(from);
        std::memset(&to, 0, sizeof to);
        // A seal that does not check out yields the null id instead of an id the list may have
        // garbled.
        to.id = EntityRefCheck(&name) ? static_cast<ObjectId>(name.id) : kNullObjectId;
    } else if (kind == kGroupKindHandle) {
        // Lists carry handles as their hexadecimal text (the writer's form): the filer takes bytes.
        std::uint8_t bytes[kHandleBytesSize] = {};
        // Null or unreadable hexadecimal text gives a cleared handle; the item is still delivered
        // and no status is raised.
        if (!from.text || !HandleBytesFromHex(from.text, bytes)) HandleBytesClear(bytes);
        std::memset(&to, 0, sizeof to);
        std::memcpy(to.handle, bytes, sizeof bytes);
    } else {
        to = from;
    }
    return 1;
}

int TypedValueListReader::ReadNextItem() {
    // A held-back item comes first and leaves the cursor alone, so pushing an item back does not
    // skip a list node.
    if (ConsumePushBack()) return 1;
    TypedValueNode* current = CurrentItem();
    if (cursor_) {
        ListItemCopy(cursor_, current);
        cursor_ = cursor_->next;
        return 1;
    }
    // The end: an object-end item held back, so that every later read meets it again.
    GroupValueFree(current);
    current->item.code = kGroupCodeRecordType;
    std::memset(&current->item.value, 0, sizeof current->item.value);
    PushBack();
    char text[kGroupCodeMessageSize];
    MsgTextCopyOr(kGroupCodeMessageGroup, kTypedValueMsgEndOfList, "End of the value list.", text, sizeof text);
    // The message goes in as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    Report(kStatusEndOfData, "%s", text);
    return 0;
}

// Searches ahead from the cursor, so nodes already read are not found. Without a match, item holds
// the last code visited while its value is untouched.
int TypedValueListReader::FindItem(int code, TypedValueNode* item) {
    for (const TypedValueNode* node = cursor_; node; node = node->next) {
        const int at = node->item.code;
        item->item.code = static_cast<std::int16_t>(at);
        // The match is tested before the stop codes, so a search for 0, 1001 or -3 can itself
        // succeed.
        if (at == code) {
            ListItemCopy(node, item);
            return 1;
        }
        if (at == kGroupCodeRecordType || at == kGroupCodeApplication || at == kGroupCodeExtendedData) return 0;
    }
    return 0;
}

int TypedValueListReader::TypedValueListPrescan() {
    const TypedValueNode* start = cursor_;
    // The stop setting is saved and restored, whereas the header-capture flag ends at 0 whatever
    // it was before.
    const int stop = StopAtStructure();
    SetReadHeader(1);
    // Capture reads the whole list: the markers are passed over here.
    SetStopAtStructure(0);
    while (ReadNext(nullptr) == kStatusOk && StatusWord() == kStatusOk) {
    }
    SetReadHeader(0);
    SetStopAtStructure(stop);
    cursor_ = start;
    // The pass ended by holding back a code 0 item. Unless it is dropped here, the next read would
    // return that item instead of the node at the restored cursor.
    ConsumePushBack();
    // The end of the list is no failure: the object's read starts afresh at the cursor.
    const int status = Status();
    if (StatusWord() == kStatusEndOfData) ClearStatus();
    return status;
}

// ---- The header step -------------------------------------------------------------------------------------

const std::int16_t kHeaderOrderTable[kHeaderOrderCount] = {102, 330, 102, 5, 100, 67, 8, 6};

void HeaderReorderInit(HeaderReorderState* state, const std::int16_t* table, int count) {
    *state = HeaderReorderState{};
    state->table = table;
    state->count = count;
    state->position = -1;
}

int HeaderReorderHoldHandle(HeaderReorderState* state, const Handle64& handle) {
    // Position -1 means that no handle has been held since the last init. A second code 5, or the
    // nested write of the held one, finds another position and is written normally.
    if (state->position != -1) return 0;
    state->handle = handle;
    state->heldHandle = 1;
    state->position = 0;
    return 1;
}

int HeaderReorderHold67(HeaderReorderState* state, std::int16_t value) {
    // Off and negated positions both refuse, so a 67 before the handle, or the release of a held
    // one, is written on the spot.
    if (state->position < 0) return 0;
    // Only while the table's 67 entry lies ahead: a value held later would never go out.
    for (int i = state->position; i < state->count; ++i) {
        if (state->table[i] == 67) {
            state->value67 = value;
            state->held67 = 1;
            return 1;
        }
    }
    return 0;
}

namespace {

// Writes the held handle / 67 with the position negated, so that the nested writes neither hold nor step.
void WriteHeldHandle(HeaderReorderState* state, const HeaderReorderWrites& writes) {
    if (!state->heldHandle) return;
    // The flag is cleared before the write, so the nested call finds nothing left to release. With
    // kHeaderOrderTable the negated position is -4 or -8 here, so it cannot be mistaken for -1,
    // the off state.
    state->heldHandle = 0;
    state->position = -state->position;
    writes.writeHandle(writes.context, state->handle);
    state->position = -state->position;
}
void WriteHeld67(HeaderReorderState* state, const HeaderReorderWrites& writes) {
    if (!state->held67) return;
    state->held67 = 0;
    state->position = -state->position;
    writes.write67(writes.context, state->value67);
    state->position = -state->position;
}

}  // namespace

// Does nothing while the position is negative, which covers both writes before a handle and the
// nested writes of held items.
void HeaderReorderStep(HeaderReorderState* state, int code, const HeaderReorderWrites& writes) {
    while (state->position >= 0 && state->position < state->count) {
        const int index = state->position;
        int entry = state->table[index];
        // Stepping on before the comparison consumes a matching entry, so the next code is
        // compared from the one after it.
        ++state->position;
        if (entry == code) break;
        if (index == 0) {
            // The code after the handle is not the first entry: the handle goes out now, reordering ends.
            state->position = state->count;
            entry = 5;
        }
        if (entry == 5) {
            WriteHeldHandle(state, writes);
        } else if (entry == 67) {
            WriteHeld67(state, writes);
        }
    }
    if (state->position >= state->count) {
        // Reordering is over: nothing may stay held (handle first).
        WriteHeldHandle(state, writes);
        WriteHeld67(state, writes);
    }
}

// ---- TypedValueWriter ------------------------------------------------------------------------------------

TypedValueWriter::TypedValueWriter(int listMode) : listMode_(listMode) {
    HeaderReorderInit(&reorder_, kHeaderOrderTable, kHeaderOrderCount);
}

TypedValueWriter::~TypedValueWriter() {
    TypedValueFilerListFree(head_);
}

// The message and its arguments are dropped; a code of kStatusOk leaves the status unchanged.
int TypedValueWriter::ReportList(int code, const char*, va_list) {
    if (code != kStatusOk) Fail(code);
    return status_;
}

int TypedValueWriter::Fail(int status) {
    if (status_ == 0) status_ = status;
    return status_;
}

TypedValueNode* TypedValueWriter::Append(int code) {
    // After a failure no node is added, and the nodes built so far stay in the list, where the
    // destructor or the next Begin frees them.
    if (status_ != 0) return nullptr;
    TypedValueNode* node = TypedValueFilerNodeAlloc(code);
    if (!node) {
        Fail(kStatusOutOfMemory);
        return nullptr;
    }
    if (tail_) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    return node;
}

// Asking for room may send the buffer out and so change the record index. Callers must use the
// returned index and fetch the value pointer after this call.
int TypedValueWriter::Room(std::size_t length) {
    if (status_ != 0) return -1;
    if (!TypedValueChannelReady()) {
        Fail(kStatusOutOfMemory);
        return -1;
    }
    const int record = g_channel.ensureRoom(length);
    if (record < 0) Fail(kStatusIoError);
    return record;
}

void TypedValueWriter::Begin(ObjectId name, int entry) {
    // A list not yet taken is freed here. The status is not reset, so a writer that has failed
    // stays failed until its status is cleared.
    TypedValueFilerListFree(head_);
    head_ = tail_ = nullptr;
    if (listMode_) {
        if (TypedValueNode* node = Append(kGroupCodeEntityName)) NameStore(&node->item.value, name);
    } else if (TypedValueChannelReady()) {
        if (entry) {
            // Record 0 is filled directly, without asking for room, and the cursor then goes to 1
            // so that items follow the name.
            std::size_t room = 0;
            std::uint8_t* value = g_channel.value(0, &room);
            drafter::EntityName sealed{static_cast<std::uint32_t>(name), 0};
            EntityRefSeal(&sealed);
            g_channel.setType(0, kChannelRecordName);
            Store32(value, sealed.id);
            Store32(value + 4, sealed.check);
        }
        g_channel.setCursor(1);
    } else {
        Fail(kStatusOutOfMemory);
    }
    HeaderReorderInit(&reorder_, kHeaderOrderTable, kHeaderOrderCount);
}

void TypedValueWriter::TypedValueWriterBegin(ObjectId name) {
    Begin(name, 0);
}

void TypedValueWriter::TypedValueWriterBeginEntry(ObjectId name) {
    Begin(name, 1);
}

int TypedValueWriter::TypedValueWriterHeaderStep(int code) {
    // The flag is set even when nothing is held, as part of the step that precedes nearly all item
    // writes.
    if (FilerStatusRecord* record = StatusRecord()) record->flags |= kFilerFlagPerObject;
    // The lambdas capture nothing and so convert to plain function pointers; the writer travels as
    // context. Held items go back through the typed writes and get the same list or channel form
    // as any other.
    HeaderReorderWrites writes{this,
                               [](void* self, const Handle64& handle) {
                                   return static_cast<TypedValueWriter*>(self)->WriteGroupHandle(kGroupCodeHandle,
                                                                                                &handle);
                               },
                               [](void* self, std::int16_t value) {
                                   return static_cast<TypedValueWriter*>(self)->WriteGroupInt16(kGroupCodeSpace,
                                                                                               value);
                               }};
    HeaderReorderStep(&reorder_, code, writes);
    return status_ == 0 ? 1 : 0;
}

int TypedValueWriter::TypedValueWriterFinish() {
    // Must run before the list is taken: a handle or 67 still held would otherwise be missing from
    // it. -1 matches no table entry, so the walk runs to the end.
    TypedValueWriterHeaderStep(-1);
    // In list mode the null link ends the list, so no end node is added.
    if (!listMode_) {
        const int record = Room(0);
        if (record >= 0) {
            g_channel.setType(record, kChannelRecordEnd);
            g_channel.setCursor(record + 1);
        }
    }
    return status_;
}

TypedValueNode* TypedValueWriter::TypedValueWriterTakeList() {
    // Clearing both pointers keeps the destructor from freeing the caller's nodes and makes a
    // later append start a new list. After a failure the list handed out may be incomplete.
    TypedValueNode* list = head_;
    head_ = tail_ = nullptr;
    return list;
}

// Fills a single record and moves the cursor past it, so size must fit one record's value; the
// callers here pass 2 to 24 bytes.
int TypedValueWriter::PutFixed(int code, int point, const void* bytes, std::size_t size) {
    const int record = Room(0);
    if (record < 0) return status_;
    std::size_t room = 0;
    std::uint8_t* value = g_channel.value(record, &room);
    g_channel.setType(record, static_cast<std::int16_t>(TypedValueChannelWord(code, point)));
    std::memcpy(value, bytes, size);
    g_channel.setCursor(record + 1);
    return status_;
}

int TypedValueWriter::WriteGroupText(std::int16_t code, const char* text) {
    TypedValueWriterHeaderStep(code);
    return PutText(code, text ? text : "");
}

int TypedValueWriter::PutText(int code, const char* text) {
    const std::size_t length = std::strlen(text);
    if (listMode_) {
        TypedValueNode* node = Append(code);
        if (!node) return status_;
        // The node is already linked, so if this allocation fails it stays in the list with a null
        // text.
        node->item.value.text = static_cast<char*>(MemAlloc(length + 1));
        if (!node->item.value.text) return Fail(kStatusOutOfMemory);
        std::memcpy(node->item.value.text, text, length + 1);
        return status_;
    }
    const int record = Room(length);
    if (record < 0) return status_;
    const int word = TypedValueChannelWord(code, 0);
    // A record from Room does not prove that the text fits, so the fit is tested separately and
    // decides between inline and long form.
    if (g_channel.fits(record, length)) {
        std::size_t room = 0;
        std::uint8_t* value = g_channel.value(record, &room);
        g_channel.setType(record, static_cast<std::int16_t>(word));
        std::memcpy(value, text, length + 1);
        // A text may run over several records; the cursor moves by the count the hook gives, not
        // by one.
        g_channel.setCursor(record + g_channel.textRecords(length));
        return status_;
    }
    // Too long for the buffer: a long-text header, sent at once.
    if (g_channel.longText(text, word) < 0) Fail(kStatusIoError);
    return status_;
}

int TypedValueWriter::WriteGroupChunk(std::int16_t code, const GroupChunk* chunk) {
    TypedValueWriterHeaderStep(code);
    // A null chunk or a negative count is written as an empty chunk.
    const std::size_t count = chunk && chunk->count > 0 ? static_cast<std::size_t>(chunk->count) : 0;
    const std::uint8_t* bytes = chunk ? chunk->bytes : nullptr;
    if (listMode_) {
        TypedValueNode* node = Append(code);
        if (!node) return status_;
        node->item.value.chunk.count = static_cast<std::int16_t>(count);
        node->item.value.chunk.bytes = static_cast<std::uint8_t*>(MemAlloc(count > 0 ? count : 1));
        if (!node->item.value.chunk.bytes) return Fail(kStatusOutOfMemory);
        if (count > 0 && bytes) std::memcpy(node->item.value.chunk.bytes, bytes, count);
        return status_;
    }
    // The extra byte covers the terminator in the text case below.
    const int record = Room(count + 1);
    if (record < 0) return status_;
    const int word = TypedValueChannelWord(code, 0);
    if (code == 1000 || code == kGroupCodeApplication) {
        // A text carried as a chunk stands as a terminated text.
        const auto* begin = reinterpret_cast<const char*>(bytes);
        const void* nul = bytes ? std::memchr(begin, 0, count) : nullptr;
        // The text ends at the first NUL or, without one, at count. Bytes 'A', 'B', 0, 'C' with
        // count 4 give "AB", stored in three bytes.
        const std::string text(bytes ? begin : "",
                               !bytes ? 0 : (nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : count));
        if (!g_channel.fits(record, text.size())) {
            if (g_channel.longText(text.c_str(), word) < 0) Fail(kStatusIoError);
            return status_;
        }
        std::size_t room = 0;
        std::uint8_t* value = g_channel.value(record, &room);
        g_channel.setType(record, static_cast<std::int16_t>(word));
        std::memcpy(value, text.c_str(), text.size() + 1);
        g_channel.setCursor(record + g_channel.textRecords(text.size()));
        return status_;
    }
    std::size_t room = 0;
    std::uint8_t* value = g_channel.value(record, &room);
    // A chunk never outgrows one buffer (the reader takes chunks within a buffer only).
    if (count + 2 > room) return Fail(kStatusChunkTooLong);
    g_channel.setType(record, static_cast<std::int16_t>(word));
    Store16(value, static_cast<std::int16_t>(count));
    if (count > 0 && bytes) std::memcpy(value + 2, bytes, count);
    g_channel.setCursor(record + g_channel.chunkRecords(count));
    return status_;
}

int TypedValueWriter::WriteGroupHandle(std::int16_t code, const Handle64* handle) {
    const Handle64 value = handle ? *handle : Handle64{};
    // A held handle is not written yet, so the returned status says nothing about its output;
    // failures show at the later step or at the finish. The per-object flag is set here because
    // this path skips the header step.
    if (code == kGroupCodeHandle && HeaderReorderHoldHandle(&reorder_, value)) {
        if (FilerStatusRecord* record = StatusRecord()) record->flags |= kFilerFlagPerObject;
        return status_;
    }
    TypedValueWriterHeaderStep(code);
    char hex[kHandleHexSize];
    return PutText(code, Handle64ToHex(value, hex));
}

int TypedValueWriter::WriteGroupId(std::int16_t code, const ObjectId* id) {
    const ObjectId value = id ? *id : kNullObjectId;
    // The table walk tolerates this: after 102 the position is 1, and the closing 102 passes over
    // the 330 entry and matches index 2.
    if (listMode_) {
        // References in list mode take no header step.
        if (TypedValueNode* node = Append(code)) NameStore(&node->item.value, value);
        return status_;
    }
    TypedValueWriterHeaderStep(code);
    drafter::EntityName sealed{static_cast<std::uint32_t>(value), 0};
    EntityRefSeal(&sealed);
    const int record = Room(0);
    if (record < 0) return status_;
    std::size_t room = 0;
    std::uint8_t* out = g_channel.value(record, &room);
    // References keep the plain group word, also from 1000 on.
    const int word = code < 0 ? TypedValueChannelWord(code, 0) : (code | kChannelWordGroup);
    g_channel.setType(record, static_cast<std::int16_t>(word));
    Store32(out, sealed.id);
    Store32(out + 4, sealed.check);
    g_channel.setCursor(record + 1);
    return status_;
}

int TypedValueWriter::WriteGroupInt32(std::int16_t code, std::int32_t value) {
    TypedValueWriterHeaderStep(code);
    if (listMode_) {
        if (TypedValueNode* node = Append(code)) node->item.value.int32 = value;
        return status_;
    }
    std::uint8_t bytes[4];
    Store32(bytes, static_cast<std::uint32_t>(value));
    return PutFixed(code, 0, bytes, sizeof bytes);
}

int TypedValueWriter::WriteGroupInt16(std::int16_t code, std::int16_t value) {
    // Tested before the header step, since stepping with 67 would match the table's entry and use
    // up the place the value is to be held for.
    if (code == kGroupCodeSpace && HeaderReorderHold67(&reorder_, value)) return status_;
    TypedValueWriterHeaderStep(code);
    if (listMode_) {
        if (TypedValueNode* node = Append(code)) node->item.value.int16 = value;
        return status_;
    }
    std::uint8_t bytes[2];
    Store16(bytes, value);
    return PutFixed(code, 0, bytes, sizeof bytes);
}

int TypedValueWriter::WriteGroupReal(std::int16_t code, double value, int) {
    TypedValueWriterHeaderStep(code);
    if (listMode_) {
        if (TypedValueNode* node = Append(code)) node->item.value.real = value;
        return status_;
    }
    std::uint8_t bytes[8];
    StoreReal(bytes, value);
    return PutFixed(code, 0, bytes, sizeof bytes);
}

// In list mode the third coordinate stays zero from the node's allocation. In channel mode the
// word has no point bits, so code 10 goes out as 0x100A with 16 bytes.
int TypedValueWriter::WriteGroupPoint2(std::int16_t code, const double* xy) {
    TypedValueWriterHeaderStep(code);
    if (listMode_) {
        if (TypedValueNode* node = Append(code)) {
            node->item.value.point[0] = xy[0];
            node->item.value.point[1] = xy[1];
        }
        return status_;
    }
    std::uint8_t bytes[16];
    StoreReal(bytes, xy[0]);
    StoreReal(bytes + 8, xy[1]);
    return PutFixed(code, 0, bytes, sizeof bytes);
}

int TypedValueWriter::WriteGroupPoint(std::int16_t code, const double* xyz, int) {
    TypedValueWriterHeaderStep(code);
    if (listMode_) {
        if (TypedValueNode* node = Append(code)) std::memcpy(node->item.value.point, xyz, 3 * sizeof(double));
        return status_;
    }
    std::uint8_t bytes[24];
    for (int i = 0; i < 3; ++i) StoreReal(bytes + 8 * i, xyz[i]);
    // The 1 selects the 3-D point word, 0x300A for code 10, and the three coordinates take 24
    // bytes.
    return PutFixed(code, 1, bytes, sizeof bytes);
}

int TypedValueWriter::WriteXdataStart() {
    TypedValueWriterHeaderStep(kGroupCodeExtendedData);
    if (listMode_) {
        Append(kGroupCodeExtendedData);
        return status_;
    }
    const int record = Room(0);
    if (record < 0) return status_;
    // The marker goes out as 0x1803 with no value; the record's value bytes are left as they
    // stood.
    g_channel.setType(record, static_cast<std::int16_t>(TypedValueChannelWord(kGroupCodeExtendedData, 0)));
    g_channel.setCursor(record + 1);
    return status_;
}

}  // namespace drafter
