// A dimension's override group read from a drawing: the bytes are extended data in the legacy form (as the
// drawing stream holds an entity's), of a new drawing with its default dimension style. The group is
// loaded over the style (damaged pairs are skipped, nothing is written outside a variable), the overrides
// are collected again and the group rewritten into the list.
#include <cstdint>

#include "commands/dimensions/dim_vars.h"
#include "database/core/api_object.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size > 0xFFFF) return 0;
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) return 0;
    CurrentDatabaseWrapperSet(database);
    LegacyIdCachesReset();
    LegacyDatabaseBind(database, 0);
    if (DimStyleEnsureDefault() == kStatusOk) {
        if (PagedFile* stream = FuzzStreamOf(data, size)) {
            ExtDataList list{};
            if (ExtDataRead(&list, stream, static_cast<int>(size), 1) == kStatusOk) {
                if (DimOverridesLoad(0, &list) >= 0) {
                    DimOverrideNode* nodes = DimOverridesCollect(0);
                    DimOverridesStore(&list, nodes, 0);
                    DimOverridesFree(nodes);
                }
            }
            ObjectPairRelease(&list);
            StreamClose(stream);
        }
    }
    LegacyDatabaseForget();
    LegacyIdCachesReset();
    FuzzDrawingDelete(database);
    return 0;
}
