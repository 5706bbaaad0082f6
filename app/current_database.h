// The application's current drawing database: the least forms of making it current and destroying it.
//
// CurrentDatabaseServicesInstall (run by ProgramStart) installs them where the layers below call them:
// the editing layer's CurrentDatabaseSet hook (database_session.h), the drawing load's current-database
// service, the object model's DrawingDatabaseDestroy hook and the event hub's current-database hook.
// The current database is the public database of CurrentDatabaseWrapper (api_object.h).
#pragma once

namespace drafter {

class ApiDatabase;

// Stores the wrapper, then binds the command layer's legacy tables to the database (LegacyDatabaseBind).
// The header settings are copied into the command layer's copy when copyHeader is set and that copy is
// installed (HeaderLegacyHooks::copy); without it there is nothing to copy into → 0.
int AppCurrentDatabaseSet(ApiDatabase* database, int copyHeader);
// Deletes the current database (its objects go with it), clears the wrapper and the space block ids.
// Nothing without a current database.
void AppDrawingDatabaseDestroy();
// The current database for the event hub (null when none).
void* AppCurrentDatabase();

// Installs the three forms and the drawing load's service, and the command layer's copy of the settings:
// the copy is installed (HeaderLegacyHooks::copy) while a drawing is current, and the settings copy
// between it and the header variables (SettingsCopyInstall) runs before saves and after older-format
// loads. Remove takes them away again.
void CurrentDatabaseServicesInstall();
void CurrentDatabaseServicesRemove();

}  // namespace drafter
