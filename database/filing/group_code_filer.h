// The group-code filer: the reading side of the tagged group-code format inside the object model.
//
// Objects are exchanged as a stream of group items, each a 16-bit group code and one value whose type the
// code decides. A GroupCodeFiler hands the items one at a time to the per-class group-code readers, lets a
// reader put the last item back, consumes the common entity header codes on the way (layer, linetype,
// colour, handle, elevation, ...) so that every class reader sees only its own codes, and turns the codes
// that end an object (0), open a subclass section (100) or start the extended data (-3, 1001) into the
// end-of-group status 41 that the class readers test with the at-tests.
//
// It is a base class: the code that owns the item source derives from it and supplies FetchRawItem, which
// makes the next item of the source the current item (CurrentItem) and answers nonzero, or answers 0 at
// the end of the source. A pending push-back is consumed there: the fetch starts with ConsumePushBack()
// and, when that answers 1, leaves the current item in place and answers 1. The filer owns the current
// item's value: a fetch stores a text or chunk that the filer may free (a MemAlloc block).
//
// An item delivered by ReadNext is a shallow copy of the current item: its text or chunk stays the filer's
// and is valid until the next read.
//
// Also here: GroupCodeValueKind, the value kind of every group code, and GroupValueFree.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "database/filing/filer_stub.h"
#include "database/core/typed_value.h"
#include "foundation/handle_values.h"

namespace drafter {

// ---- Value kinds -------------------------------------------------------------------------------------

enum GroupValueKind : int {
    kGroupKindNone = 0,         // no value (the extended-data marker -3, the reactor-chain marker -5)
    kGroupKindReal = 1,         // one double
    kGroupKindInt32 = 2,        // 32-bit signed integer
    kGroupKindInt16 = 3,        // 16-bit signed integer
    kGroupKindInt16Small = 4,   // 16-bit signed integer holding a byte or a flag; filed as kind 3
    kGroupKindText = 5,         // owned NUL-terminated text
    kGroupKindChunk = 6,        // binary chunk: 16-bit count, owned bytes
    kGroupKindHandle = 7,       // a Handle64 in byte form
    kGroupKindSoftPointer = 8,  // object references: an ObjectId (the four kinds are filed alike)
    kGroupKindHardPointer = 9,
    kGroupKindSoftOwner = 10,
    kGroupKindHardOwner = 11,
    kGroupKindPoint = 12,    // three doubles
    kGroupKindUnknown = 19,  // a code without a kind
};

// One range of the value-kind table.
struct GroupCodeRange {
    std::int16_t first;
    std::int16_t last;
    std::int32_t kind;
};

// The value-kind table: 35 ranges in ascending order from the lowest code of the format (-5) to the highest
// (1071). This is the one place where codes get their kinds; the entity, object and table classes file
// their codes by these ranges:
//
//   -5         none     persistent-reactor chain marker
//   -4         text     conditional operator
//   -3         none     extended-data marker
//   -2 .. -1   int32    entity names
//    0 .. 9    text     record type (0), texts, handle (5, as hexadecimal text), linetype (6), text style
//    (7),
//                       layer (8), variable name (9)
//   10 .. 18   point    primary points
//   20 .. 59   real     coordinates filed apart, elevation (38), thickness (39), reals (40-48; 48 linetype
//                       scale), angles (50-59)
//   60 .. 79   int16    visibility (60), colour (62), entities follow (66), space (67), flags (70-79)
//   90 .. 99   int32    32-bit integers
//   100        text     subclass marker
//   102        text     control string
//   105        text     handle of a table record (hexadecimal text)
//   110 .. 112 point    coordinate-system origin and axes
//   120 .. 149 real     reals
//   170 .. 179 int16    16-bit integers
//   210        point    extrusion direction
//   220 .. 239 real     reals
//   270 .. 279 int16    16-bit integers
//   280 .. 299 int16s   bytes (280-289) and flags (290-299)
//   300 .. 309 text     arbitrary texts
//   310 .. 319 chunk    binary chunks
//   320 .. 329 handle   arbitrary object handles
//   330 .. 339 soft pointer, 340 .. 349 hard pointer, 350 .. 359 soft owner, 360 .. 369 hard owner
//   999        text     comment
//   1000..1003 text     extended-data text, application name (1001), control string (1002), layer (1003)
//   1004       chunk    extended-data binary chunk
//   1005       handle   extended-data handle
//   1006..1009 text     extended-data texts
//   1010..1013 point    extended-data point, world position, displacement and direction
//   1040..1042 real     extended-data real, distance and scale factor
//   1060..1070 int16    extended-data 16-bit integers
//   1071       int32    extended-data 32-bit integer
//
// Codes inside the span that no range covers answer 19.
constexpr std::size_t kGroupCodeRangeCount = 35;
extern const GroupCodeRange kGroupCodeRanges[kGroupCodeRangeCount];
constexpr int kGroupCodeLowest = -5;
constexpr int kGroupCodeHighest = 1071;

// The value kind of a code; a code outside the table's span answers 19.
int GroupCodeValueKind(int code);
// Releases an item's owned value: the text of a kind-5 item or the bytes of a kind-6 chunk are freed and
// their pointer cleared; other kinds own nothing. Null is ignored.
void GroupValueFree(TypedValueNode* item);

// ---- Constants of the filer --------------------------------------------------------------------------

// Defaults of the header fields.
constexpr std::int32_t kGroupHeaderColorDefault = 257;
constexpr std::int32_t kGroupHeaderVisibilityDefault = -9999;
// The message buffer, including the terminating NUL; longer reports are cut.
constexpr std::size_t kGroupCodeMessageSize = 200;

// Message group of the filer's reports.
constexpr int kGroupCodeMessageGroup = 674;
constexpr int kGroupMsgSubclassMissing = 1;  // with the expected subclass name
constexpr int kGroupMsgUnexpectedCode = 2;   // with the code met and the code expected
constexpr int kGroupMsgNoError = 3;
constexpr int kGroupMsgZeroHandle = 4;  // with the handle text
constexpr int kGroupMsgObjectEnd = 5;
constexpr int kGroupMsgSubclassStart = 6;  // with the subclass marker
constexpr int kGroupMsgExtendedData = 7;
constexpr int kGroupMsgNotAHandle = 8;

// The group codes the filer handles itself.
constexpr std::int16_t kGroupCodeExtendedData = -3;
constexpr std::int16_t kGroupCodeEntityName = -1;
constexpr std::int16_t kGroupCodeRecordType = 0;
constexpr std::int16_t kGroupCodeHandle = 5;
constexpr std::int16_t kGroupCodeLinetype = 6;
constexpr std::int16_t kGroupCodeLayer = 8;
constexpr std::int16_t kGroupCodeElevation = 38;
constexpr std::int16_t kGroupCodeThickness = 39;
constexpr std::int16_t kGroupCodeLinetypeScale = 48;
constexpr std::int16_t kGroupCodeVisibility = 60;
constexpr std::int16_t kGroupCodeColor = 62;
constexpr std::int16_t kGroupCodeSpace = 67;
constexpr std::int16_t kGroupCodeSubclass = 100;
constexpr std::int16_t kGroupCodeRecordHandle = 105;
constexpr std::int16_t kGroupCodeComment = 999;
constexpr std::int16_t kGroupCodeApplication = 1001;

// The text of message (674, item) into out (kGroupCodeMessageSize bytes): from the message file when it is
// open, else the built-in text. Returns out.
char* GroupCodeMessageText(int item, char* out);

// Accepts the subclass marker that must come next in a tagged read: the group-code filer's own test, or
// for another filer the next item compared by hand. 1, or 0 after the filer's report
// (kStatusNoSubclassMarker, message (674,1) with the marker) when it is absent.
int GroupCodeSubclassAccept(FilerStub* filer, const char* marker);

// ---- The filer ---------------------------------------------------------------------------------------

class GroupCodeFiler : public FilerStub {
public:
    // Flags and status cleared, header fields at their defaults, no current item, message (674,3).
    GroupCodeFiler();
    // Releases the current item's value and the three text holders.
    ~GroupCodeFiler() override;

    ClassDescriptor* ClassDesc() const override;
    // Its own record (read several times for every group: kept out of the virtual calls).
    FilerStatusRecord* StatusRecord() const final { return OwnStatusRecord(); }

    // The status, with 41 (end of group) answered as 0; 6 when the filer has no status record.
    int Status() const override;
    // Stores the status word.
    void SetStatus(int status) override;

    // Reads the next item (see the class comment): answers the status; out (when given) receives a copy of
    // the delivered item, or code -9999 when nothing was delivered.
    int ReadNext(TypedValueNode* out) override;
    // 0 and the current item is delivered again by the next read; 53 when one is already pushed back; a
    // status other than 0 is answered unchanged.
    int PushBack() override;
    // Stores the code while the status is 0 or 41 (an earlier error stands): the message text is formatted
    // from the format (when given) into the message buffer, and a code other than 41 also releases the
    // current item and clears the push-back. Answers the status word.
    int ReportList(int code, const char* format, va_list args) override;
    double Elevation() override { return elevation_; }
    double Thickness() override { return thickness_; }

    // The at-tests. Each reads ahead (an ordinary item is pushed back again) and then answers 1 when the
    // filer stopped at the structure asked about: the status returns to 0, and the next read delivers the
    // item without stopping at it again (after -3 the first 1001 item, after 0 or 1001 that same item).
    int AtObjectEnd();
    // Also compares the marker's text with name byte for byte; a missing marker is reported with 206 and
    // message (674,1).
    int AtSubclass(const char* name);
    int AtExtendedData() override;
    // Mode 0: a 1001 item is delivered as an ordinary item (the extended-data reader reads on across
    // applications); mode 1 (the default): it stops as a structural code again.
    void SetMode(int mode) override { xdataMode_ = mode ? 1 : 0; }
    int Mode() const { return xdataMode_; }
    // Whether the status is 41; reads nothing.
    int AtGroupEnd() const;

    // Status 0, header fields (but elevation and thickness) at their defaults, read-header and
    // stop-at-structure cleared. The push-back and the current item stay. Answers 1.
    int Reset();
    // Status := 0.
    void ClearStatus();

    // A handle item: the hexadecimal text of a code-5 or code-105 item into the handle field (a zero handle
    // is reported with 12); any other item is reported with 52. Answers the status.
    int ReadHandleItem(const TypedValueNode* item);

    void SetReadHeader(int on) { readHeader_ = on ? 1 : 0; }
    int ReadHeader() const { return readHeader_; }
    void SetStopAtStructure(int on) { stopAtStructure_ = on ? 1 : 0; }
    int StopAtStructure() const { return stopAtStructure_; }
    // The status word as stored (41 included).
    int StatusWord() const { return status_; }
    // The message of the last report; a structural stop's is made here, when it is asked for.
    const char* MessageText() const;

    // The entity header as read.
    std::int32_t EntityName() const { return entityName_; }
    const char* RecordType() const { return recordType_; }
    const Handle64& Handle() const { return handle_; }
    const char* Linetype() const { return linetype_; }
    const char* Layer() const { return layer_; }
    std::int32_t Color() const { return color_; }
    std::int32_t Visibility() const { return visibility_; }
    double LinetypeScale() const { return linetypeScale_; }
    // The code-67 value, with -9999 answered as 0.
    std::int16_t Space() const { return space_ == kNoGroupCode ? 0 : space_; }

protected:
    // The current item, for the fetch of a derived filer.
    TypedValueNode* CurrentItem() { return &current_; }
    // Storage of at least `bytes` for an item's text (MemAlloc'd: GroupValueFree frees it as any other);
    // null when memory runs out. Once a derived filer has asked for it, the text block of each released
    // current item is kept for the next one that fits instead of being freed, so that reading one text
    // item after another allocates nothing.
    char* TextStorage(std::size_t bytes);
    const TypedValueNode* CurrentItem() const { return &current_; }
    // Whether an item is pushed back.
    int PushedBack() const { return pushedBack_; }
    // The fetch's first step: clears a pending push-back and answers 1 when there was one.
    int ConsumePushBack();
    // A group the derived filer has read but not converted, taken as ReadNext would take it when nothing
    // else can come of it: a handle (code 5) under header capture is captured, a subclass marker under
    // structure stops makes the stop (the marker's item current). → 1 when taken, 0 when ReadNext must
    // take it (the caller has it converted by the next fetch). Only while the status is 0 and nothing is
    // pushed back or passed.
    int TakeHeaderGroup(std::int16_t code, const char* text);

private:
    // Releases the current item's value; no current item.
    void ReleaseCurrent();
    int ReportMessage(int code, int item, ...);
    // Reads ahead for an at-test: an ordinary item is pushed back.
    void ReadAhead();

    TypedValueNode current_{};
    // The kept text block (TextStorage) and its usable size; keepText_ once TextStorage was asked.
    char* spareText_ = nullptr;
    std::size_t spareTextSize_ = 0;
    bool keepText_ = false;
    std::int32_t pushedBack_ = 0;
    std::int32_t readHeader_ = 0;
    std::int32_t stopAtStructure_ = 0;
    std::int32_t status_ = 0;
    // Written before it is read (a report, or MessageText's lookup): not cleared, as a filer is made for
    // every object read.
    mutable char message_[kGroupCodeMessageSize];
    // The message is still the "no error" text, looked up only when MessageText asks: a filer is made for
    // every object read, and most are never asked.
    mutable bool messageUnset_ = true;
    // A structural stop (an end of the data at a code 0, 100, 102 or 1001 group) keeps its message item and
    // the marker it names until MessageText asks: a stop is ordinary reading, made several times an object.
    int StopAt(int item, const char* marker);
    mutable int stopItem_ = 0;
    mutable char stopMarker_[kGroupCodeMessageSize];  // written by StopAt before stopItem_ names it
    std::int32_t entityName_ = 0;
    char* recordType_ = nullptr;
    Handle64 handle_{};
    char* linetype_ = nullptr;
    char* layer_ = nullptr;
    std::int32_t color_ = kGroupHeaderColorDefault;
    std::int32_t visibility_ = kGroupHeaderVisibilityDefault;
    double linetypeScale_ = kModelUnsetReal;
    std::int16_t space_ = 0;
    double elevation_ = kModelUnsetReal;
    double thickness_ = kModelUnsetReal;
    // The code of the item that the next read delivers without stopping at the structure (set by an at-test
    // that answered 1); kNoGroupCode when none.
    std::int16_t passCode_ = kNoGroupCode;
    std::int32_t xdataMode_ = 1;
};

template <>
struct ClassTraits<GroupCodeFiler> {
    static ClassDescriptor* Desc();
};

}  // namespace drafter
