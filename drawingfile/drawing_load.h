// Loading a drawing: the recovering open, the post-load pass, the import checks and the hooks of the open.
//
// The normal open (DatabaseReadFromFiler, database_impl.h) trusts the file header. The recovering open,
// DrawingFileRead, trusts nothing: on a fresh database it
//   1. locates the parts of the file: the file header at offset 0, the ten sentinels (recovery.h), the
//      trailer, whose frame check decides between a sound file (fixed entries taken from the header and
//      moved by the base offset, the distance between where the trailer lies and where it says it was
//      written) and a damaged one (header variables and class records where their sentinels lie);
//   2. reads the class records (a section that cannot be read does not stop the load);
//   3. reads every object record it can verify, through the object map or by scanning (recovery.h);
//   4. re-attaches the root tables: with readable header variables only their holes are filled; without
//      them the database gets default header variables and a skeleton (new_drawing.h) with a handle seed
//      from the trailer (sound file) or past the highest handle read, and the tables found in the file
//      replace the skeleton's;
// then makes the never-filed table of the fourth kind, reports (681, n) on the console (with the count of
// records that could not be read and were left out, when there are any) and runs the post-load pass:
// every object made resident, each entity checked and repaired (EntityRepairAfterLoad), every entity
// list's ends closed, the load markers cleared; records that passed the check but do not read as objects
// are counted then and said once (DatabaseUnreadObjectsReport). Damaged input never ends the program: a
// record that cannot be verified is left out (its id stays known, without object).
//
// Usage: DrawingLoadHooksInstall() once at start-up (with FileLayoutHooksInstall and NewDrawingHooksInstall);
// then ApiDatabaseRecoverOnStream(&database, filer) makes a database and reads the file into it. On success
// the database keeps the filer (objects not yet opened are read through it); on failure the caller keeps it.
#pragma once

#include <cstdint>

#include "database/filing/stream_filer.h"
#include "drawingfile/recovery.h"

namespace drafter {

class ApiDatabase;
class DatabaseImpl;
class EntityContainer;
class EntityImpl;
class HeaderVars;
struct HandleNode;

// ---- Messages --------------------------------------------------------------------------------------------

constexpr int kLoadMsgSound = 1;      // the file was sound
constexpr int kLoadMsgDamaged = 2;    // the file was damaged
constexpr int kLoadMsgRead = 5;       // the drawing was read
constexpr int kLoadMsgFailed = 6;     // the drawing could not be read
constexpr int kLoadMsgDefaults = 14;  // the header variables could not be read: defaults are used
inline constexpr const char* kLoadSoundText = "The drawing file is sound.\n";
inline constexpr const char* kLoadDamagedText =
    "The drawing file is damaged; what could be checked was read.\n";
inline constexpr const char* kLoadReadText = "Drawing recovered.\n";
inline constexpr const char* kLoadFailedText = "The drawing could not be recovered.\n";
inline constexpr const char* kLoadDefaultsText =
    "The header variables could not be read: default values are used.\n";

constexpr int kImportMessageGroup = 679;
constexpr int kImportMsgTableMissing = 2;   // a table absent after an import (its name)
constexpr int kImportMsgRecordMissing = 3;  // a required record absent (its name)
constexpr int kImportMsgNoRoot = 4;         // no root dictionary
constexpr int kImportMsgRootNotDictionary = 5;
constexpr int kImportMsgNoFirstDictionary = 6;
constexpr int kImportMsgNoSecondDictionary = 7;
inline constexpr const char* kImportTableMissingText = "The %s table is missing.\n";
inline constexpr const char* kImportRecordMissingText = "The required record %s is missing.\n";
inline constexpr const char* kImportNoRootText = "The named-object dictionary is missing.\n";
inline constexpr const char* kImportRootNotDictionaryText =
    "The named-object dictionary is not a dictionary.\n";
inline constexpr const char* kImportNoFirstDictionaryText = "The multiline style dictionary is missing.\n";
inline constexpr const char* kImportNoSecondDictionaryText = "The group dictionary is missing.\n";

// Results of the import checks (the object layer's codes).
constexpr int kImportStatusTableMissing = 98;
constexpr int kImportStatusRecordMissing = 99;

// ---- The recovering open -------------------------------------------------------------------------------

// Reads the file into the database (see the head of this file) → 0 or the first failure: 61 (a required
// part cannot be located, a break, the object phase did not complete), 6, 10, or a reader's status.
int DrawingFileRead(DatabaseImpl* db, DrawingFileFiler* filer);
// Runs the four phases in order (DrawingReadLocator, DrawingReadClasses, DrawingReadObjects,
// DrawingAttachRoots), each returning at once once the result is set → the result.
int DrawingLoadPhases(DrawingLoadState* state);
// Phase 1: the file header, the sentinel scan, the trailer check and the fixed entries → the result.
int DrawingReadLocator(DrawingLoadState* state);
// Phase 2: the class records at fixed entry 1, read into a scratch map first; a failure does not stop the
// load → the result.
int DrawingReadClasses(DrawingLoadState* state);
// Phase 4 (needs the database for the defaults) → the result.
int DrawingAttachRoots(DrawingLoadState* state, DatabaseImpl* db);
// The messages at the end of the phases: (681, 1) or (681, 2) (damaged also when references were
// replaced), the count of records left out (681, 16) and of references replaced (681, 17) when there are
// any, then (681, 5); on failure (681, 6).
void DrawingLoadReport(const DrawingLoadState* state);

// The file header at offset 0: read into a scratch header first, then into the database's → 1 or 0.
int DrawingReadFileHeader(DrawingLoadState* state);
// Checks the trailer found by the scan; sets soundness, base offset and trailer handles. With
// takeHeader, the trailer's copy of the header fields goes into the database's file header.
void DrawingCheckTrailer(DrawingLoadState* state, int takeHeader);
// The header-variable section at fixed entry 0: a scratch read first, then the database's → 1 or 0.
int DrawingReadHeaderVars(DrawingLoadState* state, DatabaseImpl* db);
// Re-attaches root table index (1 to 13): fills its holes and, unless checkOnly (or index above 10),
// stores it with its required records → status.
int DrawingAttachRoot(DrawingLoadState* state, DatabaseImpl* db, int index, int checkOnly);

// Points every table reference of the recovered drawing that does not resolve (names no object, or no
// record of its table) at the standard record: the header's current layer ("0"), text style (the standard
// style), linetype (the continuous linetype; where it is missing the by-layer one, else the first
// linetype, else none) and dimension style, each view block's UCS (none), the dimension text style, every
// layer's linetype and every shaped dash's text style → the count of references replaced. A reference that resolves is left as it is. Runs before
// the drawing is made current (the legacy bind converts every layer).
long DrawingReferencesRepair(DatabaseImpl* db);

// Makes the fixed records a new drawing has (new_drawing.h) where a recovered drawing's tables lack them:
// the by-block, by-layer and continuous linetypes, layer "0" (colour 7, continuous), the standard text
// style, the program's application id, the working viewport and the model- and paper-space block records.
// Each record made is said with message (681, 18) (the table and the name) and counted in *made. A table
// that cannot be opened is left as it is. Runs before DrawingReferencesRepair, so that the references it
// repairs find their standard records → 0, or the first failure.
int DrawingTablesComplete(DatabaseImpl* db, long* made);

// The post-load pass (see the head of this file) → status (13 from a repair counts as 0).
int DrawingPostLoad(DatabaseImpl* db);
// Checks an entity after a load: a layer id that is null or not a layer record becomes the database's
// default layer, a linetype id that is not a linetype record the by-layer linetype → 0, or a status.
int EntityRepairAfterLoad(HandleNode* node);
// The ends of an entity list closed: the first entity's previous and the last entity's next link
// cleared; when both had such neighbours, those two are linked to each other → status.
int EntityListCloseEnds(EntityContainer* list);

// A new database without contents read by the recovering open → status; *outDatabase is the database
// (null when it could not be made: 6).
int ApiDatabaseRecoverOnStream(ApiDatabase** outDatabase, DrawingFileFiler* filer);

// ---- Imports -------------------------------------------------------------------------------------------

// Prepares a database for a tagged import: the id set (6), the tables of the fourth kind and of kind 11
// (failures are fatal reports) → status.
int DatabasePrepareLoad(DatabaseImpl* db);
// After a tagged import: every table present (98), the required records present (99; an absent
// continuous linetype or default text style is made) → 0, 98, 99 or another failure.
int DatabaseCheckImportedTables(DatabaseImpl* db);
// Resolves the block and dimension style tables, checks the root dictionary and its two
// sub-dictionaries (98 after a message), makes the default multiline style current → 0 or 98.
int DatabaseResolveImported(DatabaseImpl* db);

// ---- Services of higher layers and the hooks of the open -----------------------------------------------

struct DrawingLoadServices {
    // Makes the database the current one (flag 1 after a recovering open, 0 after an import) → status.
    // Without it nothing is done.
    int (*currentDatabaseSet)(ApiDatabase* database, int flag) = nullptr;
    // Copies the legacy settings into the header variables → status. Without it: 0.
    int (*headerSyncFromLegacy)(HeaderVars* header) = nullptr;
    // Loads the fonts of every text style from an index on. Without it: nothing.
    void (*textStyleFontsLoadAll)(int firstIndex) = nullptr;
};
// Installs the services and answers the previous ones.
DrawingLoadServices DrawingLoadServicesSet(const DrawingLoadServices& services);

// The reader of older drawing formats: the installed reader's answer (editing/ installs the older-format
// conversion), or 61 without one. recover asks for the reader's recovery mode.
int LegacyDrawingRead(ApiDatabase* database, PagedFile* stream, int recover);
using LegacyDrawingReadHook = int (*)(ApiDatabase* database, PagedFile* stream, int recover);
// Installs the reader → the previous one (null: none).
LegacyDrawingReadHook LegacyDrawingReadHookSet(LegacyDrawingReadHook hook);

// Installs the recovering read as the database's (DatabaseFileServices::readRecovering) and sets the
// drawing-file option bits from the start-up option word (CRC checking on reading, bit value 8);
// Remove puts back what was found.
void DrawingLoadHooksInstall();
void DrawingLoadHooksRemove();
// Sets the start-up option word and the drawing-file options that follow from it → the previous word.
std::uint32_t DrawingFileCrcCheckingSet(std::uint32_t startupWord);

}  // namespace drafter
