// List-language values on the request channel: cells packed into the buffer's records and records made
// back into cells, entity data lists, and the points the builtins take apart.
//
// Records are written and read through a ChannelServerStream (programming/channel/server.h), which keeps
// the record position and runs values that need more than one buffer on into the next (continuation
// markers, continuation ops 37 / 11 / 3, texts too long for the buffer as long texts in 495-byte chunks).
// The editor link's stream is InterpEditorStream(); its position goes back to 0 at the start of every
// request and after every flush.
//
//     InterpEditorStreamReset();
//     const int code = InterpPackValue(value, 0, nullptr, 0);   // record 0: 3, 10, 1, 5, 25, 2, 9 ... or <=
//     0
//     ...
//     Cell* got = InterpUnpackRecord(nullptr, InterpNextRecord(nullptr));
//
// Integers: -32768 to 32767 go as shorts (3), others as longs (10); a long from the editor outside
// -32767 to 32767 becomes a real. Strings go inline (5) while record index x 26 + length + 4 < 511, else as
// a long text announced at record 0 (25). A list of two or three numbers is a point (2 or 9).
//
// Errors raise interpreter errors (eval.h): (8,5) / (8,6) not a 2-D / 3-D point, (8,7) a value past the
// buffer's end, (8,8) a point coordinate too large, (8,9) a real outside the long range, (380,3) a
// continuation answered wrongly, (380,4), (380,12), (380,13) a malformed entity data list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/typed_values.h"
#include "programming/channel/server.h"
#include "programming/interp/cells.h"

namespace drafter::interp {

// ---- Record codes (the editor and applications read them: never renumber) -------------------------------

// The channel's own record types (input/typed_values.h, input/request_channel.h) under the list side's
// names, and the two symbols' codes.
constexpr int kRecordEnd = kTypedEnd;
constexpr int kRecordReal = kTypedReal;
constexpr int kRecordPoint2 = kTypedPoint2;
constexpr int kRecordShort = kTypedShort;
constexpr int kRecordText = kTypedText;
constexpr int kRecordEntityName = kTypedName;
constexpr int kRecordSelectionSet = kTypedSelectionSet;
constexpr int kRecordPoint3 = kTypedPoint3;
constexpr int kRecordLong = kTypedLong;
constexpr int kRecordContinuation = kChannelTypeContinuation;
constexpr int kRecordQuiet = 14;
constexpr int kRecordTrue = 21;
constexpr int kRecordLongTextHeader = kChannelTypeLongTextHeader;
constexpr int kRecordLongText = kChannelTypeLongText;

// Group-coded type words of entity data.
constexpr int kGroupWordBit = kChannelGroupBit;
constexpr int kGroupWordNegative = 0x1800;  // -n goes as 0x1800 | n
constexpr int kGroupWordPoint3D = 0x2000;   // a 3-D point
constexpr int kGroupWordExtended =
    kChannelGroupExtendedBit;                   // codes 1000 to 1099 (code - 1000 in the low bits)
constexpr int kGroupWordExtendedData = 0x1803;  // code -3: the extended data begins
constexpr int kGroupWord1071 = 0x5047;
// Codes an entity data list may hold (below 1000: the extended data's items go after -3).
constexpr int kEntityCodeMin = -4;
constexpr int kEntityCodeMax = 369;
// Codes 200 to 209 carry selection sets.
constexpr int kEntityCodeSetFirst = 200;
constexpr int kEntityCodeSetLast = 209;

// The largest magnitude a point coordinate may have (PointKind's bound; the editor's reals stay finite
// far below it).
constexpr double kPointCoordinateMax = 1.0e99;
// LongFromValue's bounds on a real.
constexpr double kLongRealMin = -2147483648.0;
constexpr double kLongRealMax = 2147483647.0;
// A long read from the editor outside this magnitude becomes a real.
constexpr std::int32_t kLongAsIntegerMax = 32767;

// Messages of this module: (group, item).
constexpr int kValueErrorGroup = 8;
constexpr int kMsgNotPoint2 = 5;
constexpr int kMsgNotPoint3 = 6;
constexpr int kMsgPastBuffer = 7;
constexpr int kMsgCoordinateTooLarge = 8;
constexpr int kMsgOutsideLong = 9;
constexpr int kListErrorGroup = 380;
constexpr int kMsgContinuation = 3;
constexpr int kMsgExtendedData = 4;
constexpr int kMsgEntityCode = 12;
constexpr int kMsgEntityPair = 13;

// ---- Streams ---------------------------------------------------------------------------------------------

// The editor link's record stream (link: the list-language side's end of the editor link).
ChannelServerStream& InterpEditorStream();
// Position 0, long text freed, continuation into the editor (op 37).
void InterpEditorStreamReset();
// Whether cells of type 16 (32-bit words) pack as longs; off by default.
bool& InterpWordsAsLongs();

// ---- Packing and unpacking -------------------------------------------------------------------------------

// Writes cell into record index of the stream (application: an application link's stream, null: the
// editor's) and answers the code written; the stream's position moves past the value. Null writes 0; a cell
// without a record form writes the negative of its type (a file -7, a symbol -3 or -12) and no value.
// inlineText keeps a string inline (cut where the buffer ends) whatever its length.
int InterpPackValue(Cell* cell, int index, ChannelServerStream* application, int inlineText);
// A cell made from record index: 1 real, 2 / 9 a point list, 3 integer, 5 string, 6 entity name, 7 selection
// set (owned by the application), 10 integer or real, 14 the quiet symbol, 21 the true symbol, 26 the
// received long text; any other code null.
Cell* InterpUnpackRecord(ChannelServerStream* application, int index);
// The record position for a value of bytes bytes (its records by the channel's space rule), flushing into
// the next buffer first when it does not fit the rest of this one. Raises (380,3) when the continuation is
// answered wrongly.
int InterpReserveRecords(std::size_t bytes, ChannelServerStream* application);
// The index of the next record to read (the position advances past it): at the end of the buffer or at a
// continuation marker the next buffer comes first; a long text is received. -1 when reading failed.
int InterpNextRecord(ChannelServerStream* application);
// The records from start on, up to the end record, as a list of cells: plain records as their cells,
// group-coded records as (code . value) pairs, points as (code x y z). Inside the channel-read guard.
Cell* InterpReadValueList(ChannelServerStream* application, int start);

// ---- Points ----------------------------------------------------------------------------------------------

// 2 for a list of two numbers, 9 for three, -1 when a coordinate is too large, 0 otherwise (a non-number,
// more than three elements, not a list).
int PointKind(Cell* list);
// (code x y) or (code x y z) with code an integer (a 2 or 3 point kind without a code: the plain list).
Cell* PointListMake(int kind, const int* code, double x, double y, double z);
// The reals of the first two or three elements (integers widened); anything else raises (8,5) / (8,6).
void PointFromList2(Cell* list, double* x, double* y);
void PointFromList3(Cell* list, double* x, double* y, double* z);
// Integer → long; a real within the long range → truncated long; else (8,9). Writes code 10 at index.
std::int32_t LongFromValue(Cell* cell, int index);

// ---- Entity data lists -----------------------------------------------------------------------------------

// The group-coded type word of a code: -n → 0x1800 | n, 1000 to 1099 → 0x4000 | (code - 1000) (1071 →
// 0x5047), others 0x1000 | code; 3-D points add 0x2000 when written.
int EntityTypeWord(int code);
// Packs an entity data list from start on: every element a (code . value) pair with an integer code from
// -4 to 369 ((380,12) with name; for an application 0 is answered instead); -3 starts the extended data
// (0x1803, every following item packed; failure (380,4)); other pairs through EntityPairPack (failure
// (380,13) with name). For the editor link an end record follows. → 1, or 0 (application: refused).
int EntityListPack(const char* name, Cell* list, int start, ChannelServerStream* application, int flag);
// Packs one pair under its type word: the value's record kind checked against the code's class (a short
// where a real is expected becomes a real, a real where a short is expected is truncated, other mismatches
// refuse) → 1, or 0 refused. Codes 200 to 209 send their value as a selection set.
int EntityPairPack(int typeWord, Cell* pair, ChannelServerStream* application, int flag);
// The record kind the code's class expects (0: whatever the value packs as).
int EntityCodeKind(int code);

// ---- Selection sets --------------------------------------------------------------------------------------

// A selection set no application owns: op 24 to the editor with the set in record 0; the op word and record 0
// are saved before and restored after.
void InterpReleaseSelection(Cell* cell);

}  // namespace drafter::interp
