// Reading and writing drawings of the older format (.dfo; the layout is editing/older_format_layout.h).
//
// OlderFormatLoad converts a stream of the older format into a new database, in four phases:
//   1. the head and header block, then the tables: each record read (TableFileReadRecord) and written into
//      the record at its index (EntryToRecord, checked), or into a new record of its table;
//   2. the entity section into model space (paper-space entities into paper space) through a checked
//      entity sink, which repairs broken sequences;
//   3. the block definitions, one per ordinary block record in the order of the block table, each fed to
//      the sink from its begin marker to its end marker;
//   4. the third section into model space, then the handle seed.
// Erased records and records of type 18 are skipped; every record must lie inside its section. Damaged
// input is never fatal: a codec error ends the phase with the codec's (168, n) message; a record past its
// section, an index without a record, or a type without a class gives 61 with a message. While it runs
// the new database is the current one; afterwards the database that was current before is current again,
// whatever happened. On a failure the caller destroys the new database.
//
// OlderFormatWrite writes a database in a format version of the older format (tests, fuzz seeds and
// examples use it): tables, model and paper space, the block definitions; erased entities are written
// erased.
//
// OlderFormatHooksInstall makes LegacyDrawingRead (drawingfile/drawing_load.h) run OlderFormatLoad.
#pragma once

namespace drafter {

class ApiDatabase;
class DatabaseImpl;
struct PagedFile;

// Message items of the load (group 643).
constexpr int kOlderMsgRecordPastSection = 34;  // a record runs past its section or does not advance
constexpr int kOlderMsgUnknownIndex = 35;       // a record names a table record the drawing does not have
constexpr int kOlderMsgTableRecord = 36;        // a table record cannot be read or stored
constexpr int kOlderMsgRepair = 37;             // a sequence that cannot be repaired

// Converts the stream into the database (a new database of a new drawing) → 0 or the first failure (61,
// 6, or a sink's status). withChecks runs every entity through the sequence state machine; without it
// the table is left empty and only sound sequences load.
int OlderFormatLoad(DatabaseImpl* database, PagedFile* stream, int withChecks);
// Writes the database into the stream (from offset 0) in the format version (0 to 18) → 0, or -1 when the
// stream refuses bytes or the version is no older format.
int OlderFormatWrite(ApiDatabase* database, PagedFile* stream, int formatVersion);

// LegacyDrawingRead's hook: OlderFormatLoad(database, stream, 1), recover turning on the codec's recovery
// mode for the load.
void OlderFormatHooksInstall();
void OlderFormatHooksRemove();

}  // namespace drafter
