// The drawing of the viewport settings target and its seeds: the viewport application and layers L1, L2
// registered, in this order, so that the seeds' table indexes are the target's.
#pragma once

#include <cstdio>

#include "database/core/fixed_names.h"
#include "editing/legacy_tables.h"

namespace drafter {

inline void ViewportXdataWorldPrepare() {
    LegacyTableHandle* apps = LegacyTableHandleOf(kLegacyTableAppId);
    LegacyTableEntry entry{};
    std::snprintf(entry.name, sizeof entry.name, "%s", kExtDataViewportAppName);
    LegacyTableStore(apps, LegacyTableCount(apps), &entry);
    (void)LayerFindOrCreateInTables("L1");
    (void)LayerFindOrCreateInTables("L2");
}

}  // namespace drafter
