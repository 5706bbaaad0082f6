// Fuzz target: the binary exchange import as the import command and the block insertion run it. The first
// byte chooses the mode (bit 0: block mode, entities into the block under definition, which is missing here,
// so every append is refused); the rest is the whole file, read from a file of the private directory.
#include <cstdint>

#include "commands/exchange/exchange_binary.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "fuzz/fuzz_world.h"
#include "input/line_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 1) return 0;
    const std::int16_t blockMode = data[0] & 1;
    if (!SessionDatabaseNew()) return 0;
    const char* path = FuzzFileOf(data + 1, size - 1, "input.dfe");
    if (path) {
        CommandErrorFlag() = 0;
        IgnoreResult(ExchangeBinaryImportFile(path, blockMode, 0));
        CommandErrorFlag() = 0;
    }
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    DrawingDatabaseDestroy();
    return 0;
}
