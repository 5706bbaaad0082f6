// The undo capture the entity tests share: an append-undo hook that keeps the bytes of each snapshot an
// object's close appends, newest last. A test clears g_snapshots, installs CaptureSnapshot with
// DbObjectSetAppendUndoHook and puts the previous hook back at its end.
#pragma once

#include <cstdint>
#include <vector>

#include "database/db_object_impl.h"
#include "database/memory_filer.h"
#include "database/object_services.h"
#include "foundation/object_base.h"
#include "foundation/status.h"

namespace drafter {
namespace entity_test_undo {

// Undo snapshots appended at close, newest last.
inline std::vector<std::vector<std::uint8_t>> g_snapshots;
inline int CaptureSnapshot(DbObjectImpl*, ObjectBase* snapshot) {
    UndoSnapshotFiler* filer = AsSnapshotFiler(snapshot);
    if (!filer) return kStatusOk;
    SnapshotWriteTrailer(filer);
    g_snapshots.emplace_back(filer->Data(), filer->Data() + filer->Size());
    return kStatusOk;
}

}  // namespace entity_test_undo
}  // namespace drafter
