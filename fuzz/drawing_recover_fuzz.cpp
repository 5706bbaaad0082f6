// Fuzz target: the recovering open of a drawing file. The bytes are the file; the recovering open
// locates what it can (sentinels, trailer, object map or a scan), reads every record it can verify and
// repairs the rest, then every object is brought into memory and the drawing is deleted.
#include <cstdint>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/stream_filer.h"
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
    if (database) FuzzDrawingDelete(database);
    return 0;
}
