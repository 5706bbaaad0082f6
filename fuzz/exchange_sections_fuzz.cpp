// Fuzz target: the interchange import of the classes, tables, blocks, entities and objects sections into a
// new drawing prepared for an import. The first byte chooses the form (odd: binary, else text); every
// section start in the rest is read and handed to its reader (the blocks' markers and the object entities
// one by one, as the import command reads them), and the tables, dictionaries and spaces are checked at the
// end.
#include <cstring>
#include <memory>

#include "commands/exchange/exchange_streams.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/entity/entity_impl.h"
#include "foundation/text_string.h"
#include "drawingfile/drawing_load.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/exchange_import.h"
#include "fuzz/fuzz_world.h"

namespace {

using namespace drafter;

// The blocks or entities section from its first object: block markers (blocks) and object entities, each
// read where the last stopped, until the section ends, a read makes no progress or a status stops it.
int ReadEntityObjects(ExchangeStreamReader& reader, int binary, int blocks) {
    const ExchangeReaderInterface* seam = reader.Interface();
    const char* beginName = EntityBlockBeginImplClassDesc()->FirstExtraName()->Text();
    if (!reader.Read()) return 0;
    int toBlock = 0;
    while (reader.Code() == 0 && std::strcmp(reader.Text(), kExchangeSectionEnd) != 0) {
        const std::int64_t before = seam->markPosition(seam->context);
        if (blocks && std::strcmp(reader.Text(), beginName) == 0) {
            int space = 0;
            const int status = ExchangeReadBlockMarkers(seam, binary, &space);
            if (status != 0) return status;
            toBlock = space;
        } else {
            const int read = ExchangeReadObjectEntity(seam, binary, toBlock, 1);
            if (read > 1) return read;
        }
        IgnoreResult(CurrentObjectRelease());
        if (seam->markPosition(seam->context) == before) return 0;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 1) return 0;
    const int binary = data[0] & 1;
    auto* database = new ApiDatabase(0);
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db || db->EnsureHandleTable() != 0 || DatabasePrepareLoad(db) != 0) {
        delete database;
        return 0;
    }
    ApiDatabase* previous = CurrentDatabaseWrapperSet(database);
    std::unique_ptr<ExchangeStreamReader> form;
    if (binary) {
        form = std::make_unique<ExchangeBinaryReader>(data + 1, size - 1);
    } else {
        form = std::make_unique<ExchangeTextReader>(data + 1, size - 1);
    }
    ExchangeStreamReader& reader = *form;
    int status = 0;
    while (status == 0 && reader.Read()) {
        if (reader.Code() != 0 || std::strcmp(reader.Text(), kExchangeSectionStart) != 0) continue;
        if (!reader.Read() || reader.Code() != 2) continue;
        if (std::strcmp(reader.Text(), kExchangeClassesSection) == 0) {
            status = ExchangeClassesSectionRead(reader.Interface(), binary);
        } else if (std::strcmp(reader.Text(), kExchangeTablesSection) == 0) {
            status = ExchangeReadTablesSection(reader.Interface(), binary);
        } else if (std::strcmp(reader.Text(), kExchangeBlocksSection) == 0) {
            status = ReadEntityObjects(reader, binary, 1);
        } else if (std::strcmp(reader.Text(), kExchangeEntitiesSection) == 0) {
            status = ReadEntityObjects(reader, binary, 0);
        } else if (std::strcmp(reader.Text(), kExchangeObjectsSection) == 0) {
            status = ExchangeReadObjectsSection(reader.Interface(), binary);
        }
    }
    IgnoreResult(CurrentObjectRelease());
    if (status == 0 && ExchangeCheckTables() == 0 && ExchangeCheckDictionaries() == 0) ExchangeCheckSpaces();
    // A block left under definition by a damaged blocks section is not the next input's.
    EntityAppendReset();
    CurrentDatabaseWrapperSet(previous);
    delete database;
    return 0;
}
