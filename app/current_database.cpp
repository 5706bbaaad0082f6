#include "app/current_database.h"

#include "app/font_files.h"
#include "commands/draw/attribute_definition.h"
#include "commands/view/status_report.h"
#include "commands/view/ucs_commands.h"
#include "commands/view/viewport_settings.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/filer.h"
#include "database/tables/header_vars.h"
#include "display/display_services.h"
#include "drawingfile/drawing_load.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/legacy_tables.h"
#include "editing/settings_copy.h"
#include "editing/undo_log.h"
#include "editing/viewport_words.h"
#include "foundation/fatal.h"
#include "foundation/service_hub.h"
#include "foundation/status.h"

namespace drafter {

namespace current_database_detail {

// The command layer's copy of the current drawing's settings; installed while a drawing is current.
HeaderLegacyCopy g_legacyCopy;
bool g_legacyCopyOwned = false;

// Installs the copy with a current drawing and takes it away again without one, when the services own it;
// a copy someone else installed stays.
void LegacyCopyFollow(ApiDatabase* database) {
    if (!g_legacyCopyOwned) return;
    HeaderLegacyHooks hooks = HeaderLegacyHooksGet();
    if (database && !hooks.copy) {
        hooks.copy = &g_legacyCopy;
    } else if (!database && hooks.copy == &g_legacyCopy) {
        hooks.copy = nullptr;
    }
    HeaderLegacyHooksSet(hooks);
}

CurrentDatabaseIds g_ids;

// The ids of the database's eleven tables, the block table first (null ids where it has none yet).
void TableIdsKeep(ApiDatabase* database) {
    g_ids = CurrentDatabaseIds{};
    g_ids.database = database;
    DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr;
    if (!db) return;
    for (int kind = kRecordKindBlock; kind <= kRecordKindCount; ++kind)
        g_ids.tables[kind - 1] = db->TableId(kind);
}

[[noreturn]] void CurrentFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

}  // namespace current_database_detail

using namespace current_database_detail;

int AppCurrentDatabaseSet(ApiDatabase* database, int copyHeader) {
    // The undo log holds the changes of one drawing: another drawing made current starts it over, and the
    // drawing made current records its changes into it.
    if (database != CurrentDatabaseWrapper()) UndoLogReset();
    UndoLogBindDrawing(database);
    CurrentDatabaseWrapperSet(database);
    TableIdsKeep(database);
    LegacyCopyFollow(database);
    LegacyDatabaseBind(database, copyHeader && HeaderLegacyHooksGet().copy ? 1 : 0);
    // The display values the drawing brought (its active viewport record) reach the current viewport, and
    // typed points follow the coordinate system its header brought, not the transforms the last drawing left.
    if (copyHeader) {
        DisplaySettingsToViewport();
        UcsDisplayForget();
        DisplayUcsMatricesUpdate();
    }
    // The space lists carry the mark that tells entities of a space from those of a block definition.
    SpacesApplyFlag(0);
    return kStatusOk;
}

namespace current_database_detail {

// What the session holds of the current drawing, forgotten as it stops being current: the text placement's
// last text and held line name entities, the undo log (unbound first, so that nothing more is recorded; its
// records name the drawing's objects).
void CurrentDrawingForgetFirst(ApiDatabase* database) {
    TextPlacementForget();
    if (database) {
        if (database->Impl()) database->Impl()->SetUndoRecorder(nullptr);
        UndoLogReset();
    }
}

// ... and, once it is no longer current, the wrapper, the space ids, the legacy tables, its fonts and layer
// display tables, the display's coordinate systems and the viewport entities found for it.
void CurrentDrawingForgetRest() {
    CurrentDatabaseWrapperSet(nullptr);
    g_ids = CurrentDatabaseIds{};
    LegacyCopyFollow(nullptr);
    LegacyDatabaseForget();
    DrawingFontTablesFree();
    UcsDisplayForget();
    ViewportEntitiesForget();
}

}  // namespace current_database_detail

ApiDatabase* AppDrawingDatabaseDetach() {
    ApiDatabase* database = CurrentDatabaseWrapper();
    CurrentDrawingForgetFirst(database);
    // The settings the command layer keeps go back into the header, where making the drawing current again
    // finds them.
    if (database && database->Impl()) DatabaseRelease(DatabaseImplOf(database));
    CurrentDrawingForgetRest();
    return database;
}

void AppDrawingDatabaseDestroy() {
    // Deleting the current database runs the object layer's forget step (entity access, legacy tables);
    // the wrapper and the space ids are cleared here as well, for a database made without that hook.
    ApiDatabase* database = CurrentDatabaseWrapper();
    CurrentDrawingForgetFirst(database);
    delete database;
    CurrentDrawingForgetRest();
}

const CurrentDatabaseIds& CurrentDatabaseIdsGet() {
    return g_ids;
}

void DatabaseMakeCurrent(ApiDatabase* database) {
    if (!database) return;
    if (CurrentDatabaseWrapper() != database || g_ids.database != database) {
        // Through the installed hook, so that the layers that chain it (the current dimension variables)
        // hear of the drawing as well.
        const CurrentDatabaseSetHook hook = CurrentDatabaseSetHookSet(nullptr);
        CurrentDatabaseSetHookSet(hook);
        const int status = hook ? hook(database, 1) : AppCurrentDatabaseSet(database, 1);
        if (status != kStatusOk) CurrentFatal(__LINE__, status);
        // Typed points follow this drawing's coordinate system, not the one the last drawing left.
        UcsDisplayForget();
        DisplayUcsMatricesUpdate();
    }
    ApiBlockTable* table = nullptr;
    int status = ApiDatabaseGetBlockTable(database, &table, kOpenForRead);
    if (status != kStatusOk) CurrentFatal(__LINE__, status);
    ObjectId model = kNullObjectId, paper = kNullObjectId;
    status = ApiSymbolTableLookup(table, kBlockModelSpaceName, &model, 0);
    if (status == kStatusOk) status = ApiSymbolTableLookup(table, kBlockPaperSpaceName, &paper, 0);
    const int closed = ObjectClose(table);
    if (status != kStatusOk) CurrentFatal(__LINE__, status);
    if (closed != kStatusOk) CurrentFatal(__LINE__, closed);
    g_ids.modelSpace = model;
    g_ids.paperSpace = paper;
    EntityAppendReset();
}

int ObjectHasNoReader(ApiDatabase* database) {
    DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr;
    FilerBase* reader = db ? db->DrawingFiler() : nullptr;
    if (!reader) return 1;
    return reader->Status() == kStatusOk ? 1 : 0;
}

void* AppCurrentDatabase() {
    return CurrentDatabaseWrapper();
}

void CurrentDatabaseServicesInstall() {
    g_legacyCopy = HeaderLegacyCopy{};
    g_legacyCopyOwned = true;
    LegacyCopyFollow(CurrentDatabaseWrapper());
    SettingsCopyInstall();
    CurrentDatabaseSetHookSet(&AppCurrentDatabaseSet);
    DrawingDatabaseDestroyHookSet(&AppDrawingDatabaseDestroy);
    CurrentDatabaseHookSet(&AppCurrentDatabase);
    DrawingLoadServices services = DrawingLoadServicesSet(DrawingLoadServices{});
    services.currentDatabaseSet = &CurrentDatabaseSet;
    DrawingLoadServicesSet(services);
}

void CurrentDatabaseServicesRemove() {
    LegacyCopyFollow(nullptr);
    g_legacyCopyOwned = false;
    SettingsCopyRemove();
    CurrentDatabaseSetHookSet(nullptr);
    DrawingDatabaseDestroyHookSet(nullptr);
    CurrentDatabaseHookSet(nullptr);
    DrawingLoadServices services = DrawingLoadServicesSet(DrawingLoadServices{});
    services.currentDatabaseSet = nullptr;
    DrawingLoadServicesSet(services);
}

}  // namespace drafter
