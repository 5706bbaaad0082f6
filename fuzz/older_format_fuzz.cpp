// Fuzz target: the conversion of an older-format drawing. The bytes are the file; it is converted into a
// new drawing twice, once through the sequence checks (as the open does) and once without them, while
// another drawing is current. Whatever the bytes hold, the conversion answers a status, the drawing that
// was current stays current, and what failed leaves nothing behind when its drawing is deleted. A drawing
// the conversion took is written back in the format it came in.
#include <cstdint>
#include <cstdlib>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_ids.h"
#include "editing/older_format/older_format_open.h"
#include "editing/older_format/older_format_sinks.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

namespace {

using namespace drafter;

void ConvertOnce(ApiDatabase* current, const std::uint8_t* data, std::size_t size, int withChecks) {
    PagedFile* stream = FuzzStreamOf(data, size);
    if (!stream) return;
    ApiDatabase* database = FuzzDrawingNew(true);
    CurrentDatabaseWrapperSet(current);
    if (!database) {
        StreamClose(stream);
        return;
    }
    KeepHandles = 1;
    const int status = OlderFormatLoad(DatabaseImplOf(database), stream, withChecks);
    // The drawing that was current stays current, whatever the conversion met.
    if (CurrentDatabaseWrapper() != current) std::abort();
    if (status == 0) {
        if (PagedFile* out = StreamOpen(nullptr, "t")) {
            IgnoreResult(OlderFormatWrite(database, out, stream->formatVersion));
            StreamClose(out);
        }
    }
    StreamClose(stream);
    // The record the codec decoded into keeps nothing of the deleted drawing.
    IgnoreResult(CurrentObjectRelease());
    ObjectPairRelease(&EntityRecord().ExtData);
    EntityAppendReset();
    LegacyIdCachesReset();
    FuzzDrawingDelete(database);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    ApiDatabase* current = FuzzDrawingNew(true);
    if (!current) return 0;
    for (const int withChecks : {1, 0}) ConvertOnce(current, data, size, withChecks);
    FuzzDrawingDelete(current);
    return 0;
}
