// The current drawing database of the editing session: making and releasing it, its handle seed, saving
// it to a stream, and the legacy header record.
//
// The current database is the public database of CurrentDatabaseWrapper (api_object.h). The editing
// session makes a new one with SessionDatabaseNew (the old one told to the event hub and destroyed first);
// the interchange-file import makes an empty one with the seed of the file's next handle
// (ImportDatabaseNew, or ImportDatabaseNewBare for a database prepared for reading that is only stored as
// current) and hands it back with DatabaseRelease, which copies the command layer's settings into its
// header first.
//
// Making a database current is the application's: CurrentDatabaseSet runs the hook the application
// installs (CurrentDatabaseSetHookSet; its least form stores the wrapper and binds the legacy tables).
// Without a hook only the wrapper is stored.
//
//   if (!SessionDatabaseNew()) ...                  // no memory for a database
//   DrawingSaveToStream(stream, 0);                 // the current drawing into an open stream
#pragma once

#include <cstdint>

#include "database/core/fixed_names.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiDatabase;
class DatabaseImpl;
struct HandleNode;
struct PagedFile;

// ---- Making a database current ---------------------------------------------------------------------------

// Makes the database current (null: none); with copyHeader its header settings go into the command
// layer's copy → 0. Installed by the application; answers the previous hook.
using CurrentDatabaseSetHook = int (*)(ApiDatabase* database, int copyHeader);
CurrentDatabaseSetHook CurrentDatabaseSetHookSet(CurrentDatabaseSetHook hook);
// Runs the hook; without one stores the wrapper only → 0.
int CurrentDatabaseSet(ApiDatabase* database, int copyHeader);

// ---- Sessions
// ----------------------------------------------------------------------------------------------

// With a current database: the event hub's database operation (ServiceCallWithDatabase), then the
// current drawing destroyed (DrawingDatabaseDestroy). Then a new database with the contents of a new
// drawing made current with the header copied → 1, or 0 when it cannot be made (nothing is current then).
int SessionDatabaseNew();
// An empty database (no contents) whose next handle is the 8-byte seed (most significant first), its
// import flag set, made current with the header copied → 1, or 0 when it cannot be made.
int ImportDatabaseNew(const std::uint8_t* handleSeed);
// The same, prepared for reading (DatabasePrepareLoad) instead of the flag, and only stored as the
// current database (no settings copied, no tables bound) → 1, or 0 when it cannot be made or prepared.
int ImportDatabaseNewBare(const std::uint8_t* handleSeed);
// The implementation's database must be the current one (else a fatal report): the command layer's
// settings are copied into its header (HeaderSyncFromLegacy, when the command layer's copy is installed; a
// failure is a fatal report) and nothing is current any more. The database is not deleted.
void DatabaseRelease(DatabaseImpl* db);

// ---- Values of the current database
// -------------------------------------------------------------------------

// The current database's next handle as 8 bytes, most significant first (zeros without one).
void DatabaseHandleSeedBytes(std::uint8_t* out);
// 0 without a current database; else its header's 32-bit word (HeaderVars::word).
std::int32_t CurrentDatabaseValue();

// Bit 8 (0x100, persistent reactors) and bit 9 (0x200, extended data) of the flag word of the node a
// forwarded node leads to → 1 or 0 (0 for a null node).
int HandleNodeFlag8(const HandleNode* node);
int HandleNodeFlag9(const HandleNode* node);

// ---- Saving to a stream -----------------------------------------------------------------------------------

// The extension of the name published while a drawing is written (four characters): the drawing's.
inline constexpr const char* kSaveStreamExtension = kDrawingExtension;
// A base name and the extension are published together only when they are shorter than this.
constexpr int kSaveStreamNameLimit = 80;

// Writes the current database into the stream through a drawing-file filer (DrawingFileWrite; mode 0 the
// normal layout, any other the flag mode) → 1, or 0 on failure or without a current database. While it
// writes, the name of the file being written is published (DrawingSavePublishedName): the drawing's base
// name (DrawingBaseName) followed by kSaveStreamExtension when a base name is set and the two are shorter
// than 80 characters, otherwise the stream's own name. It is cleared afterwards on every path.
int DrawingSaveToStream(PagedFile* stream, int mode);
// The name a caller knows the operation by.
inline int DrawingWriteToStream(PagedFile* stream, int mode) {
    return DrawingSaveToStream(stream, mode);
}
// The published name; null while no drawing is being written.
const char* DrawingSavePublishedName();

// ---- The legacy header record ---------------------------------------------------------------------------

// The longest name of the record (characters without the terminator).
constexpr int kLegacyHeaderNameMax = 249;
// The seven tables of the record, in the order of the database's table getters.
constexpr int kLegacyHeaderTableCount = 7;

// The command layer's header record of a database. Never leaves the process.
struct LegacyHeaderRecord {
    ObjectId tableIds[kLegacyHeaderTableCount];  // block, layer, text style, linetype, view, UCS, viewport
    Point3 basePoint;                            // the first space-settings record's first point
    std::int16_t shorts[2];                      // header positions 38 and 39
    double real;                                 // header position 69
    char name[kLegacyHeaderNameMax + 1];         // header text position 5, cut to 249 characters
    std::uint8_t handleSeed[8];                  // the next handle, most significant first
    std::int16_t handleFlag;                     // 1
    Point3 ucsOrigin;                            // the first space-settings record's origin
    std::int16_t thirdShort;                     // header position 40
    std::int16_t viewportIndex;                  // legacy index (kind 27) of the current-record id
};

// Fills the record from the implementation's database (a name that cannot be read is a fatal report).
void DatabaseHeaderRecordFill(DatabaseImpl* db, LegacyHeaderRecord* out);
// The same for a public database.
void DatabaseHeaderRecordFillFor(ApiDatabase* database, LegacyHeaderRecord* out);

}  // namespace drafter
