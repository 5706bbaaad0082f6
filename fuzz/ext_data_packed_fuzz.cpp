// Fuzz target: extended entity data in its packed form, as an object record carries it. The bytes are
// loaded into the bit-packed object reader of a new drawing (whose application table the sections name);
// the first packed length and the sections after it are read as the object reader's extended-data read does,
// every item is listed, and the store is written back in the same form.
#include <cstdint>

#include "database/core/api_object.h"
#include "database/filing/object_reader.h"
#include "database/filing/stream_filer.h"
#include "entities/ext_data.h"
#include "entities/ext_data_filing.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) return 0;
    if (PagedFile* stream = FuzzStreamOf(data, size)) {
        DrawingFileFiler filer;
        filer.Attach(stream);
        {
            ObjectReader reader(database, nullptr);
            std::uint16_t first = 0;
            if (ObjectReaderLoad(&reader, &filer, size) == 0 && reader.Rewind() == 0 &&
                reader.ReadUInt16(&first) == 0 && first != 0) {
                auto* store = new ExtDataStore();
                ExtDataStoreReadBinary(store, &reader, nullptr, 1, first);
                TypedValueNode head{};
                ExtDataStoreGetAllItems(store, &head);
                ExtDataListFree(head.next);
                ObjectReader writer;
                ExtDataStoreWriteBinary(store, &writer);
                delete store;
            }
        }
        filer.Attach(nullptr);
        StreamClose(stream);
    }
    FuzzDrawingDelete(database);
    return 0;
}
