// Reading and writing drawings of the older format (.dfo; the layout is editing/older_format/older_format_layout.h).
//
// OlderFormatLoad converts a stream of the older format into a new database, in four phases:
//   1. the head and header block, then the tables: each record read (TableFileReadRecord) and written into
//      the record at its index (EntryToRecord, checked), or into a new record of its table; then the
//      header's settings into the header variables (OlderSettingsDecode, after the tables because the
//      current records are stored as table indexes);
//   2. the entity section into model space (paper-space entities into paper space) through a checked
//      entity sink, which repairs broken sequences;
//   3. the block definitions, one per ordinary block record in the order of the block table, each fed to
//      the sink from its begin marker to its end marker;
//   4. the third section into model space, then the handle seed.
// Erased records and records of type 18 are skipped; every record must lie inside its section. Damaged
// input is never fatal: a codec error ends the phase with the codec's (168, n) message; a record past its
// section, an index without a record, or a type without a class gives 61 with a message. While it runs
// the new database is the current one; afterwards the database that was current before is current again,
// with its view settings (kept in a viewport record of their own meanwhile; the session then rebuilds the
// view matrix), whatever happened. On a failure the caller destroys the new database. A progress run
// counts the records read.
//
// OlderFormatWrite writes a database in a format version of the older format (tests, fuzz seeds and
// examples use it): the settings, tables, model and paper space, the block definitions; erased entities
// are written erased.
//
// OlderFormatHooksInstall makes LegacyDrawingRead (drawingfile/drawing_load.h) run OlderFormatLoad.
#pragma once

namespace drafter {

class ApiDatabase;
class DatabaseImpl;
struct PagedFile;
struct SaveProgress;

// Message items of the load (group 643).
constexpr int kOlderMsgRecordPastSection = 34;  // a record runs past its section or does not advance
constexpr int kOlderMsgUnknownIndex = 35;       // a record names a table record the drawing does not have
constexpr int kOlderMsgTableRecord = 36;        // a table record cannot be read or stored
constexpr int kOlderMsgRepair = 37;             // a sequence that cannot be repaired
constexpr int kOlderMsgProgress = 28;           // the progress text, with the file's name
inline constexpr const char* kOlderProgressText = "Converting %s";
// Stands in for a file name that is missing or longer than 200 characters.
inline constexpr const char* kOlderProgressNoName = "the drawing";
// Bytes of file per progress step.
constexpr long kOlderMeterBytesPerStep = 40;

// Converts the stream into the database (a new database of a new drawing) → 0 or the first failure (61,
// 6, or a sink's status). withChecks runs every entity through the sequence state machine; without it
// the table is left empty and only sound sequences load.
int OlderFormatLoad(DatabaseImpl* database, PagedFile* stream, int withChecks);
// Starts the load's progress run: the total is the stream's length / 40 when that is above 0 (else the
// record's total stays), the text (643, 28) with the stream's name (or a fixed text for none or a name
// longer than 200 characters).
void OlderFormatMeterStart(SaveProgress* progress, PagedFile* stream);
// Writes the database into the stream (from offset 0) in the format version (0 to 18) → 0, or -1 when the
// stream refuses bytes or the version is no older format.
int OlderFormatWrite(ApiDatabase* database, PagedFile* stream, int formatVersion);

// The recovery of a damaged header (installed by the command layer's older-header module): while a load
// recovers (LegacyDrawingRead with recover), the header is checked in tolerant mode and, when it fails,
// the hook rebuilds it from the file's sentinels → 0 and the header, or -1 (the load then fails with 61).
struct OlderFormatHeader;
using OlderFormatRecoverHook = int (*)(PagedFile* stream, OlderFormatHeader* header);
OlderFormatRecoverHook OlderFormatRecoverHookSet(OlderFormatRecoverHook hook);

// LegacyDrawingRead's hook: OlderFormatLoad(database, stream, 1), recover turning on the codec's recovery
// mode for the load.
void OlderFormatHooksInstall();
void OlderFormatHooksRemove();

}  // namespace drafter
