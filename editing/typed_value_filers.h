// Typed-value filers: the two group-code filers that connect objects with programs.
//
// Objects file themselves in group codes through the filer interface of the object layer
// (database/filing/filer_stub.h). TypedValueListReader feeds an object that reads itself the items of a
// TypedValueNode list; TypedValueWriter takes the items an object writes and builds a TypedValueNode list
// (list mode) or fills the records of the request channel directly (channel mode).
//
//   TypedValueListReader reader(list);          // the list stays the caller's
//   DbObjectReadCodes(impl, &reader);
//
//   TypedValueWriter writer(1);                  // list mode
//   writer.TypedValueWriterBegin(name);         // first node: -1 with the sealed name
//   DbObjectWriteCodes(impl, &writer, nullptr, 0);
//   writer.TypedValueWriterFinish();
//   TypedValueNode* list = writer.TypedValueWriterTakeList();
//
// The writer moves the handle (code 5) and the paper-space flag (code 67) to where programs expect them:
// the header step (TypedValueHeaderStep) walks a table of header codes and writes the held items when the
// codes written pass their places. The step is one routine over a code table, so that the interchange
// writer can reorder with its own table.
//
// List values: texts and chunk bytes are pool blocks (MemAlloc); a handle is its upper-case hexadecimal
// text; an object reference (kinds 8 to 11) and the entity name (-1, -2) are two 32-bit words, the id and
// its seal (EntityName, database/core/open_helpers.h). Free such lists with TypedValueFilerListFree.
//
// The request channel lives in interactive input, a higher layer: channel mode reaches it through the
// hooks of TypedValueChannelHooks, which input installs at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/typed_value.h"
#include "foundation/handle_values.h"
#include "foundation/object_id.h"

namespace drafter {

// ---- Messages ------------------------------------------------------------------------------------------

// The reader's end-of-list text: item 9 of the group-code filer's message group (674).
constexpr int kTypedValueMsgEndOfList = 9;

// ---- Fixed answers of the filers -----------------------------------------------------------------------

// The output mode both filers answer: the mode for programs, in which every optional code is written and
// dependent records are passed.
constexpr int kTypedValueFilerOutputMode = 3;

// ---- Channel code words (read by the interpreter side: never change) -----------------------------------

constexpr int kChannelWordGroup = 0x1000;
constexpr int kChannelWordExtended = 0x5000;
constexpr int kChannelWordPoint = 0x3000;
constexpr int kChannelWordExtendedPoint = 0x7000;
constexpr int kChannelWordNegative = 0x1800;  // -2 is 0x1802, -3 is 0x1803
// Record types of channel mode: a sealed name (record 0 of an entry) and the end of the list.
constexpr std::int16_t kChannelRecordName = 6;
constexpr std::int16_t kChannelRecordEnd = 0;
// The op word a failed service leaves for the interpreter side: refused.
constexpr std::int16_t kChannelOpServiceRefused = 5;

// The code word of a group code: c | 0x1000 below 1000, (c - 1000) | 0x5000 from 1000 on, 0x1800 | -c for
// a negative code. point: the 3-D point forms c | 0x3000 and (c - 1000) | 0x7000.
int TypedValueChannelWord(int code, int point);

// ---- The channel seam ----------------------------------------------------------------------------------

// The request channel as channel mode uses it: records of a 16-bit type word and a 24-byte value, a text
// running on over the following records. Installed by interactive input; without hooks channel mode fails
// every write with status 6 and the services answer failure.
struct TypedValueChannelHooks {
    // Makes room for a value of length bytes → the record index where it goes, or -1 when the buffer had
    // to go out and could not.
    int (*ensureRoom)(std::size_t length) = nullptr;
    // 1 when a text of length characters with its NUL fits inline from record on.
    int (*fits)(int record, std::size_t length) = nullptr;
    // The records a text / a chunk of that many bytes takes.
    int (*textRecords)(std::size_t length) = nullptr;
    int (*chunkRecords)(std::size_t count) = nullptr;
    // The type word of a record, and the value bytes of a record (room up to the buffer's end, given in
    // *room).
    void (*setType)(int record, std::int16_t type) = nullptr;
    std::uint8_t* (*value)(int record, std::size_t* room) = nullptr;
    // The record cursor.
    int (*cursor)() = nullptr;
    void (*setCursor)(int record) = nullptr;
    // A text too long for the buffer: a long-text header at record 0 under the code word, sent at once in
    // pieces (the text need not outlive the call) → 0, or -1.
    int (*longText)(const char* text, int codeWord) = nullptr;
    // The op word of the buffer.
    void (*setOp)(std::int16_t op) = nullptr;
};
TypedValueChannelHooks TypedValueChannelHooksInstall(const TypedValueChannelHooks& hooks);
const TypedValueChannelHooks& TypedValueChannelHooksGet();
// 1 when channel mode has its hooks.
int TypedValueChannelReady();

// ---- Lists ---------------------------------------------------------------------------------------------

// A node of the code with a zero value (a zero-filled pool block); null when memory is short.
TypedValueNode* TypedValueFilerNodeAlloc(int code);
// Frees a list built by the writer or given to the reader: texts (value kinds 5 and 7) and chunks (kind 6)
// with their nodes.
void TypedValueFilerListFree(TypedValueNode* list);

// ---- TypedValueListReader ------------------------------------------------------------------------------

class TypedValueListReader : public GroupCodeFiler {
public:
    // A reader over list (the list stays the caller's): the cursor on its head; stops at structural codes.
    explicit TypedValueListReader(const TypedValueNode* list);
    ~TypedValueListReader() override = default;

    FilerKind Kind() const override { return kFilerKindGroupCode; }
    // ReadNextItem.
    int FetchRawItem() override { return ReadNextItem(); }

    // The held-back item once more (1); else the cursor's node copied into the current item and the
    // cursor advanced (1). At the end: the current item is code 0 with a zero value and held back, status
    // 41 is reported with the end-of-list text, 0.
    int ReadNextItem();
    // Copies node's code and value into item by the code's value kind: a fresh copy of a text, a fresh
    // block of a chunk (a count of 0 or below: count 0, no block), the id of a reference whose seal checks
    // out (else 0), the handle bytes of a handle's hexadecimal text, any other value as it stands.
    // Allocation failures are fatal reports. → 1.
    static int ListItemCopy(const TypedValueNode* node, TypedValueNode* item);
    // From the cursor on: each node's code is written into item; a node of the code is copied into item
    // (1). Stops with 0 at the end or at a node of code 0, 1001 or -3. The cursor stays.
    int FindItem(int code, TypedValueNode* item);
    // Header capture over the whole list: reads until a read reports a status, then the cursor back where
    // it stood and the held-back item cleared → the filer's status. The captured header values stay.
    int TypedValueListPrescan();
    double CapturedElevation() { return Elevation(); }
    double CapturedThickness() { return Thickness(); }
    // Whether reading stops at codes 0, 100, 1001 and -3.
    void SetStopAtMarkers(int flag) { SetStopAtStructure(flag); }

    // The fixed answers: the output mode for programs, the record type kept by header capture, no rewind
    // of a list by bytes (-1), no extended-data announcement to make (nothing; the status).
    int OutputMode() override { return kTypedValueFilerOutputMode; }
    int KeepRecordType() override { return 1; }
    int Rewind() override { return -1; }
    int WriteXdataStart() override { return Status(); }

    // The list cursor (null at the end).
    const TypedValueNode* Cursor() const { return cursor_; }

private:
    const TypedValueNode* cursor_;
};

// ---- The header step -----------------------------------------------------------------------------------

// How many codes a header order table holds.
constexpr int kHeaderOrderCount = 8;
// The program list's header order: the codes in the order the object layer's tagged writers write them
// (extension-dictionary group, subclass, space, layer, linetype, colour), with the handle after the
// extension-dictionary group and the paper-space flag before the layer. When the code written after the
// handle is not the first entry (no extension dictionary), the handle goes out at once.
extern const std::int16_t kHeaderOrderTable[kHeaderOrderCount];

// The reordering state of one writer: the position in its table (-1 off, 0..count the next index,
// negated while a held item is being written), the held handle and the held 67 value.
struct HeaderReorderState {
    const std::int16_t* table;
    int count;
    int position;
    int heldHandle;
    Handle64 handle;
    int held67;
    std::int16_t value67;
};
// The writes the step makes for held items.
struct HeaderReorderWrites {
    void* context;
    int (*writeHandle)(void* context, const Handle64& handle);
    int (*write67)(void* context, std::int16_t value);
};
// State at rest: reordering off, nothing held.
void HeaderReorderInit(HeaderReorderState* state, const std::int16_t* table, int count);
// 1 when a code-5 write is to be held (reordering has not started): the handle is kept, position 0.
int HeaderReorderHoldHandle(HeaderReorderState* state, const Handle64& handle);
// 1 when a code-67 write is to be held: the table's 67 entry still lies ahead.
int HeaderReorderHold67(HeaderReorderState* state, std::int16_t value);
// The step before an item of code is written (code -1 at the finish matches no entry): walks the table
// from the position, stops at an entry equal to code, writes the held handle where the table has 5 (at
// once when the first entry does not match) and the held 67 where it has 67; whenever reordering ends
// (the table passed or left at its first entry), every item still held goes out, handle first.
void HeaderReorderStep(HeaderReorderState* state, int code, const HeaderReorderWrites& writes);

// ---- TypedValueWriter ----------------------------------------------------------------------------------

class TypedValueWriter : public FilerStub {
public:
    // Status 0, the mode asked for (non-zero: list), no list, reordering off, nothing held.
    explicit TypedValueWriter(int listMode);
    // Frees a list nobody took.
    ~TypedValueWriter() override;

    // List mode: the first node is -1 with the sealed name. Channel mode: the record cursor at 1 (record 0
    // is the caller's). Reordering off, nothing held.
    void TypedValueWriterBegin(ObjectId name);
    // As Begin; in channel mode record 0 becomes the sealed name (type 6) first.
    void TypedValueWriterBeginEntry(ObjectId name);
    // The header step with this writer's state; 1 when the status is 0.
    int TypedValueWriterHeaderStep(int code);
    // The header step with code -1 (every held item goes out); in channel mode then the end record at the
    // cursor → the status.
    int TypedValueWriterFinish();
    // The list head, cleared: the caller owns the list.
    TypedValueNode* TypedValueWriterTakeList();

    // Status operations: the status, and its reset.
    int Status() const override { return status_; }
    void SetStatus(int status) override { status_ = status; }
    void ClearStatus() { status_ = 0; }
    // A report of the object being written: its code becomes the status when none stands (the text is
    // not kept). → the status.
    int ReportList(int code, const char* format, va_list args) override;
    int OutputMode() override { return kTypedValueFilerOutputMode; }

    // Typed writes → the status.
    int WriteGroupText(std::int16_t code, const char* text) override;
    int WriteGroupChunk(std::int16_t code, const GroupChunk* chunk) override;
    int WriteGroupHandle(std::int16_t code, const Handle64* handle) override;
    int WriteGroupId(std::int16_t code, const ObjectId* id) override;
    int WriteGroupInt32(std::int16_t code, std::int32_t value) override;
    int WriteGroupInt16(std::int16_t code, std::int16_t value) override;
    int WriteGroupReal(std::int16_t code, double value, int precision) override;
    int WriteGroupPoint(std::int16_t code, const double* xyz, int precision) override;
    int WriteGroupPoint2(std::int16_t code, const double* xy);
    // The extended-data marker -3.
    int WriteXdataStart() override;

    int ListMode() const { return listMode_; }
    const TypedValueNode* ListHead() const { return head_; }
    const HeaderReorderState& Reorder() const { return reorder_; }

private:
    // The first failure stands.
    int Fail(int status);
    // List mode: a new node of code at the tail (null after a failure).
    TypedValueNode* Append(int code);
    // Channel mode: the record for a value of length bytes (-1 after a failure).
    int Room(std::size_t length);
    int PutFixed(int code, int point, const void* bytes, std::size_t size);
    // A text value (after the header step): a node, an inline record or a long text.
    int PutText(int code, const char* text);
    void Begin(ObjectId name, int entry);

    int status_ = 0;
    int listMode_;
    TypedValueNode* head_ = nullptr;
    TypedValueNode* tail_ = nullptr;
    HeaderReorderState reorder_{};
};

}  // namespace drafter
