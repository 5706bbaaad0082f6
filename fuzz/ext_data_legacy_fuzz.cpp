// Older-format extended data: the first byte picks the stream's code page, the rest is the legacy form,
// read into a store bound to a new drawing (whose application and layer tables it names). What was read is
// listed and written back in the same form.
#include <cstdint>

#include "database/core/api_object.h"
#include "entities/ext_data.h"
#include "entities/ext_data_filing.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 1) return 0;
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) return 0;
    if (PagedFile* stream = FuzzStreamOf(data + 1, size - 1)) {
        stream->codePage = data[0];
        auto* store = new ExtDataStore(database);
        if (ExtDataStoreReadLegacy(store, stream, static_cast<int>(size - 1)) == 0) {
            TypedValueNode head{};
            ExtDataStoreGetAllItems(store, &head);
            ExtDataListFree(head.next);
            if (PagedFile* out = StreamOpen(nullptr, "t")) {
                ExtDataStoreWriteLegacy(store, out);
                StreamClose(out);
            }
        }
        delete store;
        StreamClose(stream);
    }
    FuzzDrawingDelete(database);
    return 0;
}
