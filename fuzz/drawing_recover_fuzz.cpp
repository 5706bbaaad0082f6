// Fuzz target: the recovering open of a drawing file. The bytes are the file; the recovering open
// locates what it can (sentinels, trailer, object map or a scan), reads every record it can verify and
// repairs the rest; the recovered drawing is then audited as the session does after a recovering open (fix
// mode, recovery word set), and audited again without fix: when the first audit fixed everything it found,
// the second finds nothing. Then every object is brought into memory and the drawing is deleted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/stream_filer.h"
#include "commands/session/audit.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "drawingfile/drawing_load.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    static const bool installed = [] {
        DrawingLoadHooksInstall();
        return true;
    }();
    (void)installed;
    PagedFile* stream = FuzzStreamOf(data, size);
    if (!stream) return 0;
    auto* filer = new DrawingFileFiler();
    if (!filer) {
        StreamClose(stream);
        return 0;
    }
    filer->Attach(stream);
    ApiDatabase* database = nullptr;
    if (ApiDatabaseRecoverOnStream(&database, filer) == 0 && database) {
        // The database keeps the filer and closes its stream when it lets it go.
        DatabaseDetachFromFile(DatabaseImplOf(database));
    } else {
        delete filer;
        StreamClose(stream);
    }
    if (database) {
        CurrentDatabaseWrapperSet(database);
        LegacyIdCachesReset();
        LegacyDatabaseBind(database, 0);
        EntityReaderReset();
        AuditRecoveryWord() = 1;
        const int fixed = AuditRun(1);
        AuditRecoveryWord() = 0;
        const int again = AuditRun(0);
        if (fixed <= 1 && again != 0) {
            std::fprintf(stderr, "the audit answered %d after fixing, then %d\n", fixed, again);
            std::abort();
        }
        IgnoreResult(CurrentObjectRelease());
        EntityReaderReset();
        LegacyDatabaseForget();
        LegacyIdCachesReset();
        FuzzDrawingDelete(database);
    }
    return 0;
}
