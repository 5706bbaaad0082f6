// The undo capture the entity tests share: an append-undo hook that keeps the bytes of each snapshot an
// object's close appends, newest last. A test clears g_snapshots, installs CaptureSnapshot with
// DbObjectSetAppendUndoHook and puts the previous hook back at its end; ReplaySnapshot undoes an object
// from the bytes of one snapshot.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "database/db_object_impl.h"
#include "database/memory_filer.h"
#include "database/object_open.h"
#include "database/object_services.h"
#include "database/undo_replay.h"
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

// Replays the snapshot's bytes into the object: opened for undo, replayed, and closed unless the replay
// closed it.
inline void ReplaySnapshot(ObjectId id, const std::vector<std::uint8_t>& bytes) {
    UndoSnapshotFiler filer;
    filer.WriteBytes(bytes.data(), bytes.size());
    filer.SetSnapshotId(id);
    ASSERT_EQ(kStatusOk, filer.Rewind());
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 1));
    EXPECT_EQ(kStatusOk, DbObjectUndoReplay(ObjectImpl(object), &filer));
    if (ObjectImpl(object)->OpenMode() != kOpenModeClosed) {
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
}

}  // namespace entity_test_undo
}  // namespace drafter
