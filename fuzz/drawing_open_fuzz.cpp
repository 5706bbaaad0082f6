// Fuzz target: the normal open of a drawing file, then a save of what was opened. The bytes are the file;
// the open reads the header, the object map, the header variables and the class records, then every object
// is read (the detach from the file reads them all, and the auxiliary and extra sections). A drawing whose
// every object read back is saved to a memory stream: what the open took whole must save without a fatal
// report. (An object record that does not read back leaves its entity list broken, which the normal open
// does not repair: such a drawing is not saved here.)
#include <cstdint>

#include "database/api_object.h"
#include "database/database_impl.h"
#include "database/handle_node.h"
#include "database/handle_table.h"
#include "database/stream_filer.h"
#include "drawingfile/drawing_save.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

namespace drawing_open_fuzz {

// Whether every object of the database is in memory (or erased): the detach read them all.
bool ReadWhole(drafter::DatabaseImpl* db) {
    using namespace drafter;
    IdSetIterator* it = nullptr;
    if (IdSetIterCreate(db->Handles(), &it) != 0) return false;
    bool whole = true;
    for (; whole && !IdSetIterDone(it); IdSetIterNext(it)) {
        const HandleNode* node = IdSetIterCurrent(it);
        whole = HandleNodeObject(node) != nullptr || HandleNodeIsErased(node);
    }
    IdSetIterDestroy(it);
    return whole;
}

}  // namespace drawing_open_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    ApiDatabase* database = FuzzDrawingNew(false);
    if (!database) return 0;
    DatabaseImpl* db = DatabaseImplOf(database);
    PagedFile* stream = FuzzStreamOf(data, size);
    if (!stream) {
        FuzzDrawingDelete(database);
        return 0;
    }
    auto* filer = new DrawingFileFiler();
    if (!filer) {
        StreamClose(stream);
        FuzzDrawingDelete(database);
        return 0;
    }
    filer->Attach(stream);
    if (DatabaseReadFromFiler(db, filer) == 0) {
        // The database keeps the filer and closes its stream when it drops it.
        if (DatabaseDetachFromFile(db) == 0 && drawing_open_fuzz::ReadWhole(db)) {
            if (PagedFile* out = StreamOpen(nullptr, "t")) {
                DrawingFileFiler saveFiler;
                saveFiler.Attach(out);
                DrawingFileWrite(db, &saveFiler, 0);
                saveFiler.Attach(nullptr);
                StreamClose(out);
            }
        }
    } else {
        delete filer;
        StreamClose(stream);
    }
    FuzzDrawingDelete(database);
    return 0;
}
