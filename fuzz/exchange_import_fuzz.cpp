// Fuzz target: the tagged interchange import as the import command runs it. The first byte chooses the
// form (bit 0: binary, the rest standing after the sentinel) and the way (bit 1: a merge into a drawing
// with content, else a full import into a new drawing); the rest is the whole file.
#include <cstdint>

#include "commands/exchange/exchange_import_command.h"
#include "commands/exchange/import_handle_map.h"
#include "database/core/api_object.h"
#include "database/core/object_model.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 1) return 0;
    const int binary = data[0] & 1;
    const int merge = (data[0] >> 1) & 1;
    if (!SessionDatabaseNew()) return 0;
    PagedFile* stream = FuzzStreamOf(data + 1, size - 1);
    if (stream) {
        IgnoreResult(ExchangeTaggedReadFile(stream, merge, binary, nullptr));
        IgnoreResult(StreamClose(stream));
    }
    HandleMapEnd();
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    DrawingDatabaseDestroy();
    return 0;
}
