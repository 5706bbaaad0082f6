// Fuzz target: the interchange import of the classes, tables and objects sections into a new drawing
// prepared for an import. The first byte chooses the form (odd: binary, else text); every section start in
// the rest is read and handed to its reader, and the tables and dictionaries are checked at the end.
#include <cstring>
#include <memory>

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
        } else if (std::strcmp(reader.Text(), kExchangeObjectsSection) == 0) {
            status = ExchangeReadObjectsSection(reader.Interface(), binary);
        }
    }
    if (status == 0 && ExchangeCheckTables() == 0) ExchangeCheckDictionaries();
    CurrentDatabaseWrapperSet(previous);
    delete database;
    return 0;
}
