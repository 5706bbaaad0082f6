// The association data of hatches and boundary objects read from a drawing: the bytes are extended-data
// items in the legacy form (as the drawing stream holds an entity's), in a new drawing with the hatch
// applications registered. The data is classified and read (groups and members found through their
// handles), a link is added, relinked and removed, and the hatch's data is written over it: after the write
// the list must read as an associative hatch.
#include <cstdint>
#include <cstdlib>

#include "commands/hatch/hatch_assoc.h"
#include "commands/hatch/hatch_from_chains.h"
#include "database/core/api_object.h"
#include "editing/current_entity.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/hatch_assoc_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size > 0xFFFF) return 0;
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) return 0;
    CurrentDatabaseWrapperSet(database);
    LegacyIdCachesReset();
    LegacyDatabaseBind(database, 0);
    HatchAssocWorldPrepare();
    if (PagedFile* stream = FuzzStreamOf(data, size)) {
        ExtDataList list{};
        if (ExtDataRead(&list, stream, static_cast<int>(size), 1) == kStatusOk) {
            IgnoreResult(HatchAssocKindOfList(&list));
            SelectionSet* set = SelSetNew();
            HatchAssocRecord record{};
            IgnoreResult(HatchAssocReadList(&list, set, &record));
            BoundaryGroupsFree();
            SelSetDelete(set);
            IgnoreResult(HatchLinkAddToList(&list, nullptr, kHatchAssocWorldFirst, kHatchLinkBoundary));
            IgnoreResult(
                HatchLinkAddToList(&list, kHatchAssocWorldFirst, kHatchAssocWorldSecond, kHatchLinkBoundary));
            IgnoreResult(HatchAssocKindOfList(&list));
            IgnoreResult(HatchLinkRemoveFromList(&list, kHatchAssocWorldSecond));
            // The hatch's own data over whatever was there: one group of one member.
            BoundaryGroup* group = BoundaryGroupNew(kBoundaryGroupTraced);
            IgnoreResult(GroupMemberAdd(group, kHatchAssocWorldFirst, kNullObjectId));
            const bool written = HatchAssocWriteToList(&list, 1, Point3(1, 2, 0)) == 0;
            BoundaryGroupsFree();
            if (written && ExtDataRemaining(&list) < kExtDataListItemMax &&
                HatchAssocKindOfList(&list) != kHatchAssocHatch)
                std::abort();
        }
        ObjectPairRelease(&list);
        StreamClose(stream);
    }
    LegacyDatabaseForget();
    LegacyIdCachesReset();
    FuzzDrawingDelete(database);
    return 0;
}
