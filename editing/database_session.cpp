/*
 * Creates databases, makes them current or releases them, writes the current drawing to a stream
 * and copies header values into the legacy record. A new database is configured first and becomes
 * current last, so a failed creation never leaves a half-prepared one current. Making it current
 * goes through an installable hook, except for the bare import and the release, which set the
 * wrapper directly. Ordinary failures return 0, while broken preconditions end in the fatal
 * report.
 */
#include "editing/database_session.h"

#include <cstdio>
#include <cstring>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_model.h"
#include "database/filing/stream_filer.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "editing/editing_hooks.h"
#include "editing/legacy_ids.h"
#include "editing/settings_copy.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/service_hub.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

namespace database_session_detail {

CurrentDatabaseSetHook g_currentDatabaseSet = nullptr;

// The name published while a drawing is written; empty while none is.
char g_publishedName[kPathMax] = {};
// Kept apart from the name because a save can be under way with an empty name, when neither the
// drawing nor the stream supplies one.
bool g_published = false;

// The tables of the header record, in the order of the database's getters.
constexpr int kHeaderTableKinds[kLegacyHeaderTableCount] = {
    kRecordKindBlock, kRecordKindLayer, kRecordKindTextStyle, kRecordKindLinetype,
    kRecordKindView,  kRecordKindUcs,   kRecordKindViewport};

// Header positions of the record's values.
constexpr int kRecordShortPositions[2] = {kHeaderPosShorts, kHeaderPosShorts + 1};
constexpr int kRecordThirdShortPosition = kHeaderPosShorts + 2;
constexpr int kRecordRealPosition = kHeaderPosReals;
constexpr int kRecordNamePosition = kHeaderPosFirstTexts;

[[noreturn]] void SessionFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// A new database, or null (memory, or no implementation).
ApiDatabase* NewDatabase(int initialContents) {
    // The constructor can yield an object without an implementation; it is deleted here so that
    // callers may use DatabaseImplOf on the result without a further check.
    auto* database = new ApiDatabase(initialContents);
    if (database && !DatabaseImplOf(database)) {
        delete database;
        return nullptr;
    }
    return database;
}

// A database without contents whose next handle is the seed; null when it cannot be made.
ApiDatabase* NewSeededDatabase(const std::uint8_t* handleSeed) {
    ApiDatabase* database = NewDatabase(0);
    if (!database) return nullptr;
    // A null seed is accepted and becomes a default Handle64.
    DatabaseImplOf(database)->SetHandleSeed(handleSeed ? Handle64FromBytes(handleSeed) : Handle64{});
    return database;
}

// Prefers the drawing's base name plus the save extension, then the stream's own name, then an
// empty one. The total must stay below the limit: a base of 8 characters with an extension of 4
// makes 12 and needs a limit of at least 13.
void Publish(PagedFile* stream) {
    const char* base = DrawingBaseName();
    const std::size_t baseLength = base ? std::strlen(base) : 0;
    const std::size_t total = baseLength + std::strlen(kSaveStreamExtension);
    if (baseLength > 0 && total < static_cast<std::size_t>(kSaveStreamNameLimit)) {
        std::snprintf(g_publishedName, sizeof g_publishedName, "%s%s", base, kSaveStreamExtension);
    } else if (!StreamGetName(stream, g_publishedName, sizeof g_publishedName)) {
        g_publishedName[0] = '\0';
    }
    g_published = true;
}

void Unpublish() {
    g_publishedName[0] = '\0';
    g_published = false;
}

// The flags are read from the node that HandleNodeResolve returns, not from the one passed in. The
// result is 0 or 1, not the masked bit.
int FlagBitOf(const HandleNode* node, std::uint16_t bit) {
    if (!node) return 0;
    return (HandleNodeResolve(node)->flags & bit) != 0 ? 1 : 0;
}

}  // namespace database_session_detail

using namespace database_session_detail;

// ---- Making a database current ---------------------------------------------------------------------------

CurrentDatabaseSetHook CurrentDatabaseSetHookSet(CurrentDatabaseSetHook hook) {
    // The previous hook is returned so that a caller can put it back later.
    CurrentDatabaseSetHook previous = g_currentDatabaseSet;
    g_currentDatabaseSet = hook;
    return previous;
}

// An installed hook takes over completely, including the setting of the wrapper. Without one,
// copyHeader has no effect and the call succeeds.
int CurrentDatabaseSet(ApiDatabase* database, int copyHeader) {
    if (g_currentDatabaseSet) return g_currentDatabaseSet(database, copyHeader);
    CurrentDatabaseWrapperSet(database);
    return kStatusOk;
}

// ---- Sessions
// ----------------------------------------------------------------------------------------------

int SessionDatabaseNew() {
    // The service call runs while the old database still exists, and the destruction follows it.
    // If the creation then fails, the old drawing is already gone.
    if (CurrentDatabaseWrapper()) {
        ServiceCallWithDatabase();
        DrawingDatabaseDestroy();
    }
    ApiDatabase* database = NewDatabase(1);
    if (!database) return 0;
    CurrentDatabaseSet(database, 1);
    return 1;
}

int ImportDatabaseNew(const std::uint8_t* handleSeed) {
    ApiDatabase* database = NewSeededDatabase(handleSeed);
    if (!database) return 0;
    // Set before the database becomes current, so a hook that runs on the switch already sees it
    // marked as an import.
    DatabaseImplOf(database)->SetImportFlag(1);
    CurrentDatabaseSet(database, 1);
    return 1;
}

int ImportDatabaseNewBare(const std::uint8_t* handleSeed) {
    ApiDatabase* database = NewSeededDatabase(handleSeed);
    if (!database) return 0;
    // Preparation happens before the switch, so on failure the database can be deleted without
    // ever having been current.
    if (DatabasePrepareLoad(DatabaseImplOf(database)) != kStatusOk) {
        delete database;
        return 0;
    }
    // Bypasses CurrentDatabaseSet, so no hook runs and no header copy is requested, unlike in
    // ImportDatabaseNew.
    CurrentDatabaseWrapperSet(database);
    return 1;
}

// Accepts only the current database. It ends its being current but does not delete it; the object
// stays with its owner.
void DatabaseRelease(DatabaseImpl* db) {
    if (!db || db->PublicDatabase() != CurrentDatabaseWrapper()) SessionFatal(__LINE__, kStatusNoDatabase);
    // The settings go back only where the command layer keeps a copy of them.
    if (HeaderLegacyHooksGet().copy) {
        // The settings must return to the header before the wrapper is cleared, while this
        // database is still the current one.
        if (const int status = HeaderSyncFromLegacy(db->HeaderVariables()); status != kStatusOk)
            SessionFatal(__LINE__, status);
    }
    CurrentDatabaseWrapperSet(nullptr);
}

// ---- Values of the current database
// -------------------------------------------------------------------------

void DatabaseHandleSeedBytes(std::uint8_t* out) {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    Handle64ToBytes(db ? db->HandleSeed() : Handle64{}, out);
}

std::int32_t CurrentDatabaseValue() {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    // A result of 0 can mean either a stored zero or no current database.
    return db ? db->HeaderVariables()->word : 0;
}

int HandleNodeFlag8(const HandleNode* node) {
    return FlagBitOf(node, kHandleNodeHasReactors);
}

int HandleNodeFlag9(const HandleNode* node) {
    return FlagBitOf(node, kHandleNodeHasXData);
}

// ---- Saving to a stream -----------------------------------------------------------------------------------

int DrawingSaveToStream(PagedFile* stream, int mode) {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    if (!db || !stream) return 0;
    DrawingFileFiler filer;
    filer.Attach(stream);
    // The name is published just around the write, so code running during the save can ask for it
    // through DrawingSavePublishedName. It is withdrawn whether or not the write succeeds.
    Publish(stream);
    const int status = DrawingFileWrite(db, &filer, mode != 0 ? 1 : 0);
    Unpublish();
    filer.Attach(nullptr);
    return status == kStatusOk ? 1 : 0;
}

// Null means no save is under way; an empty string means one is, but without a name. The pointer
// refers to a static buffer that is emptied when the save ends, so copy the text to keep it.
const char* DrawingSavePublishedName() {
    return g_published ? g_publishedName : nullptr;
}

// ---- The legacy header record ---------------------------------------------------------------------------

void DatabaseHeaderRecordFill(DatabaseImpl* db, LegacyHeaderRecord* out) {
    if (!db || !out) SessionFatal(__LINE__, kStatusNullArgument);
    HeaderVars* header = db->HeaderVariables();
    ApiDatabase* database = db->PublicDatabase();
    for (int i = 0; i < kLegacyHeaderTableCount; ++i) out->tableIds[i] = db->TableId(kHeaderTableKinds[i]);
    database->GetHeaderSpacePoint0(&out->basePoint);
    for (int i = 0; i < 2; ++i) {
        std::int32_t value = 0;
        HeaderVarsGetInt(header, kRecordShortPositions[i], &value);
        // The header delivers 32-bit values but the record holds 16 bits, so only values from
        // -32768 to 32767 arrive unchanged.
        out->shorts[i] = static_cast<std::int16_t>(value);
    }
    HeaderVarsGetReal(header, kRecordRealPosition, &out->real);
    char* name = nullptr;
    if (const int status = HeaderVarsGetText(header, kRecordNamePosition, &name); status != kStatusOk)
        SessionFatal(__LINE__, status);
    // A missing name becomes an empty string, and a long one is cut to fit the field with its
    // terminator. The text belongs to this function and is freed right after the copy.
    std::snprintf(out->name, sizeof out->name, "%s", name ? name : "");
    MemFree(name);
    Handle64ToBytes(db->HandleSeed(), out->handleSeed);
    out->handleFlag = 1;
    database->GetHeaderUcsOrigin(&out->ucsOrigin);
    std::int32_t third = 0;
    HeaderVarsGetInt(header, kRecordThirdShortPosition, &third);
    out->thirdShort = static_cast<std::int16_t>(third);
    // The database's current-record id; one that is no table record (a damaged drawing) gives index 0,
    // as none does.
    ObjectId current = kNullObjectId;
    database->GetHeaderCurrentRecordId(&current);
    int index = 0;
    if (IndexOfObjectId(&index, current, kLegacyKindViewport) != kStatusOk) index = 0;
    out->viewportIndex = static_cast<std::int16_t>(index);
}

void DatabaseHeaderRecordFillFor(ApiDatabase* database, LegacyHeaderRecord* out) {
    DatabaseHeaderRecordFill(DatabaseImplOf(database), out);
}

}  // namespace drafter
