// The packed entity codec: the compact byte form of the current-entity record.
//
// A packed record is a short header (type, flags, length, layer index, presence word), the common fields
// that its flag byte announces, then the type's own fields in the order of the type's field list; a field
// the presence word leaves out takes its default. The form is the entity record of older-format drawing
// streams (each stream carries a format version, 11 to 19, whose rules the reader follows) and, in format
// 19, the in-memory form in which the editing state keeps a saved record (PackedEntity).
//
// Saving and restoring the record around a nested operation:
//
//   PackedEntity* saved = EntityRecordPack();   // the record's extended data move into the node
//   ... the record is used for something else ...
//   EntityRecordUnpack(saved);                   // record, extended data, flags, context reals back; node freed
//
// Reading a stream record (the stream's formatVersion and codePage say how):
//
//   if (EntityHeaderRead(stream) == 0 && EntityFieldsDecode() == 0) ... EntityRecord() holds the entity ...
//
// Damaged input never ends the program: a failed read or decode answers -1, the record's error (168, code)
// is formatted into the codec's message buffer (PackedCodecMessage) and PackedCodecLastError gives the
// code. Outside recovery mode the message is also printed on the console; in recovery mode the recovery
// error flag is raised instead and the caller decides; while the flag stays raised, every header read
// answers -1 with that error. Reads never go past the record's length or the stream's end. A clean end of the stream (no byte of a header left) answers -1 with error 0.
//
// The context reals are three reals of the reader's context that the fields of kinds 12 and 13 fall back
// to: the elevation, thickness and linetype scale of the last entity that opened a sequence (a polyline,
// or any record with EntitiesFollow set). Vertices and sequence ends store theirs only when they differ.
//
// Main thread only: the work buffer, the context reals and the recovery state are process-wide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editing/ext_data_list.h"

namespace drafter {

struct PagedFile;

// ---- Formats and layout ------------------------------------------------------------------------------------

// Stream format versions with rules of their own. Written in older-format drawing streams: never change.
constexpr int kPackedFormatFlatPoints = 12;  // from here: lists by type, elevation bit = flat points
constexpr int kPackedFormatCrc = 14;         // from here: every record ends with its CRC-16
constexpr int kPackedFormatWideLinetype = 16;  // from here: the linetype index is 16-bit
constexpr int kPackedFormatMemory = 19;      // the in-memory form of a saved record

// Header sizes; the long form adds the length extension word at byte 8.
constexpr std::size_t kPackedHeaderSize = 8;
constexpr std::size_t kPackedLongHeaderSize = 10;
constexpr std::size_t kPackedCrcSize = 2;
// Length word: bit 15 marks the long form, whose length is (value & 0x7FFF) + 0x8000 x extension.
constexpr std::uint16_t kPackedLongFormBit = 0x8000;
constexpr std::uint32_t kPackedShortLengthMax = 0x8000;
// Type byte: bits 0-6 the type code's magnitude, bit 7 erased.
constexpr std::uint8_t kPackedTypeMask = 0x7F;
constexpr std::uint8_t kPackedTypeErased = 0x80;

// Flag byte: the common fields that follow, in the order 0x10, 0x01, 0x02, 0x04, 0x08, 0x20.
constexpr std::uint8_t kPackedFlagColor = 0x01;
constexpr std::uint8_t kPackedFlagLinetype = 0x02;
constexpr std::uint8_t kPackedFlagElevation = 0x04;  // for 1, 2, 21, 22 from format 12: flat points
constexpr std::uint8_t kPackedFlagThickness = 0x08;
constexpr std::uint8_t kPackedFlagAux = 0x10;
constexpr std::uint8_t kPackedFlagHandle = 0x20;
constexpr std::uint8_t kPackedFlagExtFlags = 0x40;  // streams only: an extended flag byte follows
constexpr std::uint8_t kPackedFlagFollow = 0x80;    // EntitiesFollow
// Extended flag byte.
constexpr std::uint8_t kPackedExtFlagExtData = 0x02;  // streams: a 16-bit size and the extended data
constexpr std::uint8_t kPackedExtFlagPaperSpace = 0x04;
constexpr std::uint8_t kPackedExtFlagInvisible = 0x08;
// Presence word of a vertex: the first entry of the list is skipped.
constexpr std::uint16_t kPackedVertexSkipFirst = 0x4000;
// A linetype byte of formats before 16 that stands for index 32766.
constexpr std::uint8_t kPackedLinetypeByteByBlock = 255;
// The most handle bytes a record may carry.
constexpr int kPackedHandleMax = 8;

// Slack the work buffer keeps beyond the size asked for.
constexpr std::size_t kPackBufferSlack = 24;

// ---- Errors ------------------------------------------------------------------------------------------------

// Message group of the codec's reports; the items are the error codes.
constexpr int kPackedMessageGroup = 168;
constexpr int kPackedErrorLength = 1;       // the record is damaged: longer than its length, a length
                                            // below its header or past the stream's end (with the type)
constexpr int kPackedErrorCrcAt = 2;        // recovery: the CRC does not match (with the stream position)
constexpr int kPackedErrorShort = 3;        // recovery: a field runs past the record's length
constexpr int kPackedErrorType = 4;         // a type the codec does not accept (with the type)
constexpr int kPackedErrorExtData = 5;      // the record's extended data cannot be read
constexpr int kPackedErrorCrc = 6;          // the CRC does not match
constexpr int kPackedErrorHandle = 8;       // a handle longer than 8 bytes
constexpr int kPackedErrorTextLength = 9;   // a negative text length
constexpr std::size_t kPackedMessageSize = 200;

// The last read's error code (0: none, or a clean end of the stream).
int PackedCodecLastError();
// The message of the last error.
const char* PackedCodecMessage();
// Recovery mode on (1) or off (0) → the previous mode.
int PackedCodecRecoverySet(int on);
// The recovery error flag: raised by an error in recovery mode. Clear answers the flag and lowers it.
int PackedCodecRecoveryError();
int PackedCodecRecoveryErrorClear();

// ---- The packed entity -------------------------------------------------------------------------------------

// One zero-filled node: the saved record in format 19 with what travels beside it. The packed bytes follow
// the node in the same block (PackedEntityBytes). In memory only: it holds the list's objects.
struct PackedEntity {
    std::uint16_t StreamLength;  // the record length read from the stream (low 16 bits)
    std::uint8_t ExtFlags;       // the record's extended flags
    double ContextReals[3];
    ExtDataList ExtData;         // the record's list, taken over from the record
    std::uint32_t PackedLength;  // bytes of the packed record
};
std::uint8_t* PackedEntityBytes(PackedEntity* node);

// Packs the current record into a new node; the record's extended-data list moves into the node and the
// record gets a new empty list.
PackedEntity* EntityRecordPack();
// Restores the record from the node (its list released and replaced by the node's), then frees the node.
void EntityRecordUnpack(PackedEntity* node);
// Releases the node's list objects and frees the node (null is ignored).
void PackedEntityFree(PackedEntity* node);

// The three context reals out to 24 bytes and back.
void ContextRealsSave(double out[3]);
void ContextRealsRestore(const double in[3]);
inline void ReaderPositionsSave(double out[3]) {
    ContextRealsSave(out);
}
inline void ReaderPositionsRestore(const double in[3]) {
    ContextRealsRestore(in);
}

// ---- Streams -----------------------------------------------------------------------------------------------

// Reads one record header (and its extended data) into the record and the rest of the record into the work
// buffer, checking the CRC from format 14 when recovery mode or the drawing-file CRC option asks → 0, or -1.
// A special record (18) is skipped in the stream.
int EntityHeaderRead(PagedFile* stream);
// Decodes the record in the work buffer into the record → 0, or -1 (the record is partly filled).
int EntityFieldsDecode();
// Writes the current record as one stream record in the stream's format version (from 14 with its CRC),
// its extended data too when the list has items → 0, or -1 when the stream takes fewer bytes. Texts are
// written as the record holds them. The context reals follow as the reader will have them.
int EntityRecordWrite(PagedFile* stream);

// ---- Work buffer -------------------------------------------------------------------------------------------

// Capacity n + 24; an existing buffer keeps its contents and its cursor's offset; the end is start + n.
void PackBufferReserve(std::size_t n);
// The work buffer's start and end (null before the first reserve).
const std::uint8_t* PackBufferStart();
const std::uint8_t* PackBufferEnd();

}  // namespace drafter
