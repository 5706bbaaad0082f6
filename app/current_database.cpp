#include "app/current_database.h"

#include "database/api_object.h"
#include "database/header_vars.h"
#include "database/object_model.h"
#include "drawingfile/drawing_load.h"
#include "editing/database_session.h"
#include "editing/legacy_tables.h"
#include "foundation/service_hub.h"
#include "foundation/status.h"

namespace drafter {

int AppCurrentDatabaseSet(ApiDatabase* database, int copyHeader) {
    CurrentDatabaseWrapperSet(database);
    LegacyDatabaseBind(database, copyHeader && HeaderLegacyHooksGet().copy ? 1 : 0);
    return kStatusOk;
}

void AppDrawingDatabaseDestroy() {
    // Deleting the current database runs the object layer's forget step (entity access, legacy tables);
    // the wrapper and the space ids are cleared here as well, for a database made without that hook.
    if (ApiDatabase* database = CurrentDatabaseWrapper()) delete database;
    CurrentDatabaseWrapperSet(nullptr);
    LegacyDatabaseForget();
}

void* AppCurrentDatabase() {
    return CurrentDatabaseWrapper();
}

void CurrentDatabaseServicesInstall() {
    CurrentDatabaseSetHookSet(&AppCurrentDatabaseSet);
    DrawingDatabaseDestroyHookSet(&AppDrawingDatabaseDestroy);
    CurrentDatabaseHookSet(&AppCurrentDatabase);
    DrawingLoadServices services = DrawingLoadServicesSet(DrawingLoadServices{});
    services.currentDatabaseSet = &CurrentDatabaseSet;
    DrawingLoadServicesSet(services);
}

void CurrentDatabaseServicesRemove() {
    CurrentDatabaseSetHookSet(nullptr);
    DrawingDatabaseDestroyHookSet(nullptr);
    CurrentDatabaseHookSet(nullptr);
    DrawingLoadServices services = DrawingLoadServicesSet(DrawingLoadServices{});
    services.currentDatabaseSet = nullptr;
    DrawingLoadServicesSet(services);
}

}  // namespace drafter
