// Fuzz target: the object map and the auxiliary section. The first byte chooses the file options (bit 0:
// check the chunks' CRCs); the rest is read as an object map into an empty handle table, and again as an
// auxiliary section.
#include <cstdint>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_table.h"
#include "database/filing/object_map.h"
#include "database/filing/stream_filer.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 1) return 0;
    const std::uint32_t options = (data[0] & 1) ? kDrawingFileOptionCheckCrc : 0;
    ApiDatabase* database = FuzzDrawingNew(false);
    if (!database) return 0;
    if (PagedFile* stream = FuzzStreamOf(data + 1, size - 1)) {
        DrawingFileFiler filer;
        filer.Attach(stream);
        ObjectMapRead(DatabaseImplOf(database)->Handles(), &filer, options);
        filer.SetStatus(0);
        if (filer.Seek(0, kSeekFromStart) == 0) {
            AuxSectionRecord* record = nullptr;
            if (AuxSectionRead(&filer, &record) == 0) delete record;
        }
        filer.Attach(nullptr);
        StreamClose(stream);
    }
    FuzzDrawingDelete(database);
    return 0;
}
