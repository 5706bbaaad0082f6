// The legacy table bridge: symbol-table records as the command layer's legacy entries and indexes.
//
// Much of the command layer names records by legacy index (layer 5, linetype 2) and reads fixed entry
// records instead of opening objects. This module turns records into those entries (LegacyTableEntry),
// finds the legacy index of a record id (TableIndexOfId, with a cache of the last two answers for the
// layer, linetype, text-style and block kinds), and opens the table behind a legacy table handle to fetch
// the entry at an index (LegacyTableOpen, LegacyTableFetch).
//
// Open failures are returned by the index helpers. A reference of a damaged drawing that does not
// resolve (its handle names no object, or no table record) is never a fatal report: the conversions answer
// the standard record's index for it (TableIndexOrStandard) and count it (LegacyUnresolvedCount), so that
// a recovery can report what was replaced. A failing close stays fatal (only a programming error makes it).
#pragma once

#include <cstdint>

#include "database/core/api_object.h"
#include "database/tables/symbol_table.h"
#include "foundation/object_id.h"

namespace drafter {

// ---- The legacy entry ------------------------------------------------------------------------------------

// Sizes of the entry's texts (the legacy layer's fixed records: never change).
constexpr int kLegacyNameMax = 249;
constexpr int kLegacyFlaggedNameMax = 64;
constexpr int kLegacyDescriptionMax = 377;
constexpr int kLegacyDashMax = 12;
// Text sizes of the table-file fields (older-format table files: never change).
constexpr int kLegacyFontFileSize = 505;
constexpr int kLegacyDimShortTextSize = 121;
constexpr int kLegacyDimLongTextSize = 257;
// Room for the raw record of the fourth kind; a table file with longer records is refused.
constexpr int kLegacyRawEntryMax = 512;

// The dash values a plain dash (flags 0) gets in an entry.
constexpr double kLegacyDashDefaultOffsetX = 0.0;
constexpr double kLegacyDashDefaultOffsetY = 0.0;
constexpr double kLegacyDashDefaultScale = 1.0;
constexpr double kLegacyDashDefaultRotation = 0.0;

// The legacy entry record of one table: the common part, then the per-table fields.
struct LegacyTableEntry {
    std::uint8_t flags;
    char name[kLegacyNameMax + 1];
    std::int16_t dependencyIndex;
    // Layer.
    std::int16_t colorIndex;
    std::int16_t linetypeIndex;
    // Linetype.
    char description[kLegacyDescriptionMax + 1];
    std::uint8_t alignment;
    std::uint8_t dashCount;
    double patternLength;
    double dashLength[kLegacyDashMax];
    std::int16_t dashStyleIndex[kLegacyDashMax];
    std::int16_t dashShape[kLegacyDashMax];
    double dashOffsetX[kLegacyDashMax];
    double dashOffsetY[kLegacyDashMax];
    double dashScale[kLegacyDashMax];
    double dashRotation[kLegacyDashMax];
    std::int16_t dashFlags[kLegacyDashMax];
    std::uint8_t textArea[kLinetypeTextAreaSize];
    // Records with eight flags (FlaggedRecordToLegacy).
    std::uint8_t flagByte;
    std::uint8_t flagNibble;
    double reals[2];
    std::int16_t shorts[3];
    std::int32_t word;

    // ---- Fields of the older-format table files (drawingfile/table_file.h) ----
    // Block: the two entity-list words.
    std::int32_t entityListA;
    std::int32_t entityListB;
    // Text style.
    double fixedHeight;
    double widthFactor;
    double obliqueAngle;
    std::uint8_t generationFlags;
    double lastHeight;
    char fontFile[kLegacyFontFileSize];
    char bigFontFile[kLegacyFontFileSize];
    // The fourth kind: the record's bytes as the file holds them.
    std::uint8_t rawBytes[kLegacyRawEntryMax];
    // View: the view block (height, centre, width, direction), its mode word, then the point, the four
    // further reals and a second word.
    double viewFirst[7];
    std::int16_t viewMode;
    double viewSecond[7];
    std::int16_t viewSecondWord;
    // Coordinate system: origin, x axis, y axis.
    double ucsAxes[9];
    // Viewport.
    double viewportFirst[18];
    std::int16_t viewportWords[8];
    double viewportLast[7];
    // Dimension style: the variables in file order (the tail as the reader takes it).
    double dimReals[15];
    std::uint8_t dimBytes[12];
    char dimShortTexts[2][kLegacyDimShortTextSize];
    char dimLongTexts[3][kLegacyDimLongTextSize];
    std::int16_t dimColors[4];
    double dimTailReals[2];
    std::uint8_t dimTailBytes[9];
    std::int16_t dimTailWords[6];
    std::int16_t dimTextStyleIndex;
    // The last two of the fourteen flag bytes (dimBytes keeps the first twelve, as the table files read).
    std::uint8_t dimExtraBytes[2];
    // Viewport entity: its value and the index of its viewport record.
    std::int32_t viewportEntityValue;
    std::int16_t viewportEntityIndex;
    // The 16-bit value written after every record.
    std::int16_t trailer;
};

// ---- Index caches ------------------------------------------------------------------------------------

// The legacy table kinds by which the command layer names a table (fixed by the command layer's stored
// references: never change): 22 layer, 23 linetype, 24 text style, 25 coordinate system, 26 dimension
// style, 27 viewport by viewport number (0 is none), 28 block, 30 application id. 22, 23, 24 and 28 cache
// their answers; 27 answers 0 for the null id.
constexpr int kLegacyKindLayer = 22;
constexpr int kLegacyKindLinetype = 23;
constexpr int kLegacyKindTextStyle = 24;
constexpr int kLegacyKindUcs = 25;
constexpr int kLegacyKindDimStyle = 26;
constexpr int kLegacyKindViewport = 27;
constexpr int kLegacyKindNullZero = kLegacyKindViewport;
constexpr int kLegacyKindBlock = 28;
constexpr int kLegacyKindAppId = 30;

// The last two (id, index) pairs of one kind, the newer first. Reset: all four -1.
struct LegacyIndexCache {
    std::int16_t index;
    std::int16_t previousIndex;
    ObjectId id;
    ObjectId previousId;
};

// The cache of a cached kind (22, 23, 24, 28); null for another kind.
LegacyIndexCache* LegacyIndexCacheOf(int kind);
void LegacyIndexCacheReset(LegacyIndexCache* cache);
// Resets the cache that serves a record kind (layer, linetype, text style, block); others: nothing.
void LegacyIndexCacheResetKind(int recordKind);
// A count that every reset of an index cache raises (a cached table changed, or the current drawing
// went): caches kept elsewhere remember it and drop their entries when it has moved on.
std::uint32_t LegacyTableChangeCount();

// The legacy index of a record id (out index, id, kind) → status: -1 for the null id (0 for kind 27);
// else the record is opened for read (its failure returned) and its TableRecordIndex taken; the cached
// kinds push the pair into their cache.
int TableIndexOfId(int* outIndex, ObjectId id, int kind);

// The index a reference that does not resolve stands for: the standard record of the kind (layer "0",
// the continuous linetype, the standard text or dimension style: index 0), -1 (none) for a UCS and the
// kinds without a standard record.
int LegacyStandardIndex(int kind);
// TableIndexOfId's index; when the reference does not resolve, LegacyStandardIndex(kind), counted.
int TableIndexOrStandard(ObjectId id, int kind);
// How many references did not resolve and were answered with the standard record, since the start.
std::uint32_t LegacyUnresolvedCount();
// Counts one such reference (a reader elsewhere that falls back the same way).
void LegacyUnresolvedNote();

// ---- Record conversions --------------------------------------------------------------------------------

// 0x20 resolved, 0x10 dependent, 0x40 referenced (asserts open).
std::uint8_t TableRecordLegacyFlags(const TableRecordImpl* record);
// Flags, dependency index and name (at most 249 characters).
void TableRecordToLegacy(TableRecordImpl* record, LegacyTableEntry* entry);
// The common part, three layer flags in bits 0-2, the colour (negated when off), the linetype's index.
void LayerRecordToLegacy(LayerRecordImpl* record, LegacyTableEntry* entry);
// The common part, the description, alignment, dash count, pattern length, text area and each dash.
void LinetypeRecordToLegacy(LinetypeRecordImpl* record, LegacyTableEntry* entry);
// Name (at most 64 characters), the flag byte of eight flags and its short form of four, two reals,
// three 16-bit values and a 32-bit value.
void FlaggedRecordToLegacy(FourthRecordImpl* record, LegacyTableEntry* entry);
// The layer, linetype and fourth kinds by their conversions above, the others by the common part.
void LegacyRecordToEntryLanded(TableRecordImpl* record, LegacyTableEntry* entry);
// 1 perspective, 2 front clip on, 4 back clip on, 16 when the front clip is at the eye.
int ViewRecordModeFlags(const ViewTableRecordImpl* record);

// The full conversion of a record into its entry (the editing layer installs it); without it the
// conversions above serve the layer, linetype and fourth kinds and the common part the others. The
// installer answers the previous hook.
using LegacyRecordToEntryHook = void (*)(TableRecordImpl* record, LegacyTableEntry* entry);
LegacyRecordToEntryHook LegacyRecordToEntryHookSet(LegacyRecordToEntryHook hook);

// ---- Legacy table handles ----------------------------------------------------------------------------

// A legacy table handle: the id of the table it stands for.
struct LegacyTableHandle {
    ObjectId tableId;
};

// Opens the table of the handle → the table, or null when the handle is null or its id does not open as
// a table (a damaged drawing's header may name one that is missing; the bind leaves such a handle null).
ApiSymbolTable* LegacyTableOpen(const LegacyTableHandle* handle, int mode);
// 1 when the id opens as a symbol table of the record kind (any kind when recordKind is 0), else 0.
int LegacyTableIdUsable(ObjectId id, int recordKind);
// The legacy fetch routine: fills the entry from the record at the legacy index of the open table (an
// erased record too, with flag 0x80 set) → 0, or the status of the record's open.
int LegacyTableFetchRecord(SymbolTableImpl* table, int index, LegacyTableEntry* entry);
// Opens the handle's table for read, fetches the entry at the index, closes the table → the fetch's
// result (kStatusNotOpen when the table does not open). A null handle and a failing close are fatal
// reports.
int LegacyTableFetch(const LegacyTableHandle* handle, int index, LegacyTableEntry* entry);
// The second global table handle and its global entry record; the fetch on them.
LegacyTableHandle* LegacyTableSecondHandle();
LegacyTableEntry* LegacyTableSecondEntry();
int LegacyTableFetchSecond(int index);

// ---- Block-record markers ------------------------------------------------------------------------------

// Makes a block record's begin (which 0) or end (which 1) marker; the entity layer installs it. → status;
// *outMarker is the new marker, open, which the caller closes.
using BlockMarkerMakeHook = int (*)(BlockRecordImpl* record, int which, ApiObject** outMarker);
BlockMarkerMakeHook BlockMarkerMakeHookSet(BlockMarkerMakeHook hook);

// Gives a block record open for write its missing begin and end markers → 0. Nothing while the record is
// busy (bit 0 of its first word), not open for write, or an external reference or overlay. Failures are
// fatal reports; without a maker installed nothing is made.
int BlockRecordEnsureMarkers(BlockRecordImpl* record);

}  // namespace drafter
