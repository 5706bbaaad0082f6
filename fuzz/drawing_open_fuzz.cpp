// Fuzz target: the normal open of a drawing file, then a save of what was opened. The bytes are the file;
// the open reads the header, the object map, the header variables and the class records, then every object
// is read (the detach from the file reads them all, and the auxiliary and extra sections). Every drawing the
// open took is then saved to a memory stream: the save ends without a fatal report, with a status when an
// object record that did not read back broke an entity list (the normal open does not repair it).
#include <cstdint>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/stream_filer.h"
#include "drawingfile/drawing_save.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    ApiDatabase* database = FuzzDrawingOpen(data, size);
    if (!database) return 0;
    if (PagedFile* out = StreamOpen(nullptr, "t")) {
        DrawingFileFiler saveFiler;
        saveFiler.Attach(out);
        DrawingFileWrite(DatabaseImplOf(database), &saveFiler, 0);
        saveFiler.Attach(nullptr);
        StreamClose(out);
    }
    FuzzDrawingDelete(database);
    return 0;
}
