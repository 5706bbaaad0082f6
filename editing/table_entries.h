// Table entries and their records: each symbol-table record kind to its legacy entry and back.
//
// RecordToEntry fills a LegacyTableEntry (legacy_table.h) from a record open for read or write;
// EntryToRecord writes an entry into a record open for write. Both start with the common part (flags,
// name, dependency index) and then copy the kind's own fields:
//   block        four block properties in flags 0x01-0x08, the entity-list marker in both list words
//                (the marker 1 reads -1; -1 stored makes the record the block under definition)
//   layer        flags 0x01 frozen, 0x02 frozen in new viewports, 0x04 locked; Color negative when off;
//                the linetype's index
//   text style   flags 0x01 shape file, 0x04 vertical; the reals, generation flags and font files; an
//                erased entry (0x80) stores the defaults
//   linetype     description, alignment, pattern, dashes (replaced only when the count changed)
//   view, coordinate system, viewport, viewport entity, dimension style: their values in the entry's
//                arrays (below)
// The landed conversions of legacy_table.h serve the layer, linetype and fourth kinds.
//
// Entries also come from older-format files: EntryToRecord checks the entry first and answers 3 for a dash
// count above 12, 24 for an index without a record and the out-of-range status for a layer's or dimension
// style's colour outside the colour numbers, leaving the record unchanged; texts are cut to fit.
// Failures of the object layer inside the conversions are fatal reports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/tables/legacy_table.h"

namespace drafter {

class TableRecordImpl;

// ---- Conversions ------------------------------------------------------------------------------------------

// Fills the entry from the record (the record's erased state sets flag 0x80).
void RecordToEntry(TableRecordImpl* record, LegacyTableEntry* entry);
// Writes the entry into the record (open for write) → 0, 3 or 24 (see above; nothing is changed then).
int EntryToRecord(TableRecordImpl* record, const LegacyTableEntry* entry);
// The common part: flags (TableRecordApplyFlags), the dependency of a dependent record (-2 unresolved, -1
// none, else the block of that index) and the name.
void EntryToRecordCommon(TableRecordImpl* record, const LegacyTableEntry* entry);

// The legacy fetch of every kind goes through RecordToEntry (legacy_table.h's conversion hook).
void TableEntriesInstall();

// ---- View and viewport entry positions ----------------------------------------------------------------------

// View entry: viewFirst = height, centre x, y, width, direction x, y, z; viewSecond = point x, y, z, reals
// A (lens length), B (twist), C (front clip), D (back clip); viewMode bits 0x01 perspective, 0x02 front
// clip on, 0x04 back clip on, 0x10 front clip not at the eye off.
// Viewport entry: viewportFirst = corners (4), point (3), direction (3), B, height, centre (2), aspect
// ratio, A, C, D; viewportWords = view mode (0x08 follow), zoom percent, fast zoom, flags word (0x01 the
// coordinate-system icon, 0x02 the icon at the origin), snap, grid, snap style, isometric pair;
// viewportLast = snap angle, snap base (2), snap spacing (2), grid spacing (2): the order in which a
// display viewport writes its settings into the entry.
constexpr int kViewModeFollow = 0x08;

// ---- Byte form ----------------------------------------------------------------------------------------------
//
// The aligned byte form of a table's entry, as the older-format table sections hold it: the common part
// (flag byte, 249-byte name, dependency index), then the table's fields in the order above; reals on 8
// bytes, 32-bit values on 4, shorts on 2, the skipped bytes zero; the whole rounded up to its widest
// alignment. Little-endian. The text-font table (4) has no byte form here.

// The size of a table's entry (1..11; fixed by the older-format table sections: never change); 0 for
// another table.
std::size_t LegacyEntrySize(int table);
constexpr std::size_t kLegacyViewportEntrySize = 472;
// Writes the entry of a table into out (LegacyEntrySize bytes) → the size, or 0 for another table.
std::size_t LegacyEntryPack(int table, const LegacyTableEntry* entry, std::uint8_t* out);
// Reads an entry of a table from LegacyEntrySize bytes → the size, or 0. Texts are cut to their buffers.
std::size_t LegacyEntryUnpack(int table, const std::uint8_t* bytes, LegacyTableEntry* entry);

}  // namespace drafter
