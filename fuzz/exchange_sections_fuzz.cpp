// Fuzz target: the interchange import of the classes and objects sections, text form, into a new drawing
// prepared for an import. Every section start is read and handed to its reader.
#include <cstring>

#include "commands/exchange_streams.h"
#include "database/api_object.h"
#include "database/database_impl.h"
#include "database/fixed_names.h"
#include "drawingfile/drawing_load.h"
#include "editing/exchange_import.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    auto* database = new ApiDatabase(0);
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db || db->EnsureHandleTable() != 0 || DatabasePrepareLoad(db) != 0) {
        delete database;
        return 0;
    }
    ApiDatabase* previous = CurrentDatabaseWrapperSet(database);
    ExchangeTextReader reader(data, size);
    while (reader.Read()) {
        if (reader.Code() != 0 || std::strcmp(reader.Text(), kExchangeSectionStart) != 0) continue;
        if (!reader.Read() || reader.Code() != 2) continue;
        if (std::strcmp(reader.Text(), kExchangeClassesSection) == 0) {
            ExchangeClassesSectionRead(reader.Interface(), 0);
        } else if (std::strcmp(reader.Text(), kExchangeObjectsSection) == 0) {
            ExchangeReadObjectsSection(reader.Interface(), 0);
        }
    }
    CurrentDatabaseWrapperSet(previous);
    delete database;
    return 0;
}
