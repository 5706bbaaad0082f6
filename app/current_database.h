// The application's current drawing database: the least forms of making it current and destroying it.
//
// CurrentDatabaseServicesInstall (run by ProgramStart) installs them where the layers below call them:
// the editing layer's CurrentDatabaseSet hook (database_session.h), the drawing load's current-database
// service, the object model's DrawingDatabaseDestroy hook and the event hub's current-database hook.
// The current database is the public database of CurrentDatabaseWrapper (api_object.h).
//
// Making a database current keeps, for the command layer, the ids of its eleven tables (the block table
// first) and of its model-space and paper-space block records (CurrentDatabaseIdsGet). DatabaseMakeCurrent
// is the form with checks the session uses on a drawing it has read: a block table or space record
// missing then is a fatal report. The loaders add missing space records (the recovering read too), so a
// damaged file never reaches it; only a database this program built wrongly does.
#pragma once

#include "database/tables/symbol_table.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;

// The ids kept while a database is current (all null without one).
struct CurrentDatabaseIds {
    ApiDatabase* database = nullptr;           // the database they belong to
    ObjectId tables[kRecordKindCount] = {};    // by record kind 1 .. 11 at [kind - 1]: block table first
    ObjectId modelSpace = kNullObjectId;
    ObjectId paperSpace = kNullObjectId;
};
const CurrentDatabaseIds& CurrentDatabaseIdsGet();

// Stores the wrapper, then binds the command layer's legacy tables to the database (LegacyDatabaseBind).
// The header settings are copied into the command layer's copy when copyHeader is set and that copy is
// installed (HeaderLegacyHooks::copy); without it there is nothing to copy into → 0. The previous current
// database is let go first (its undo log); the ids of the new one are kept (null where it has none: a
// database made empty for an import is made current before its tables exist).
int AppCurrentDatabaseSet(ApiDatabase* database, int copyHeader);
// Makes the database current with checks: nothing more when it is current and bound already; then its
// block table is opened for reading and the two space block records are looked up by their fixed names;
// a failure is a fatal report with the status text. The entity-appended word is cleared.
void DatabaseMakeCurrent(ApiDatabase* database);
// 1 when the database has no reader (the filer of its drawing file), or its reader's status is 0; else 0.
int ObjectHasNoReader(ApiDatabase* database);
// Deletes the current database (its objects go with it), clears the wrapper and the space block ids.
// Nothing without a current database.
void AppDrawingDatabaseDestroy();
// The current database stops being current without being deleted: its settings are written back into its
// header first, and everything the session held of it is forgotten as AppDrawingDatabaseDestroy forgets it
// → the database (null without one), for the caller to make current again or delete.
ApiDatabase* AppDrawingDatabaseDetach();
// The current database for the event hub (null when none).
void* AppCurrentDatabase();

// Installs the three forms and the drawing load's service, and the command layer's copy of the settings:
// the copy is installed (HeaderLegacyHooks::copy) while a drawing is current, and the settings copy
// between it and the header variables (SettingsCopyInstall) runs before saves and after older-format
// loads. Remove takes them away again.
void CurrentDatabaseServicesInstall();
void CurrentDatabaseServicesRemove();

}  // namespace drafter
