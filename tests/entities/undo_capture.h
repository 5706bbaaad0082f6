// The undo capture the entity tests share: an append-undo hook that keeps the bytes of each snapshot an
// object's close appends, newest last. A test clears g_snapshots, installs CaptureSnapshot with
// DbObjectSetAppendUndoHook and puts the previous hook back at its end; ReplaySnapshot undoes an object
// from the bytes of one snapshot, UndoSince every snapshot since a mark.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/core/undo_replay.h"
#include "foundation/object_base.h"
#include "foundation/status.h"

namespace drafter {
namespace entity_test_undo {

// Undo snapshots appended at close, newest last.
inline std::vector<std::vector<std::uint8_t>> g_snapshots;
// The same snapshots with the id of their object, as the undo log keeps them (UndoSince replays them).
inline std::vector<std::pair<ObjectId, std::vector<std::uint8_t>>> g_undoLog;
inline int CaptureSnapshot(DbObjectImpl* impl, ObjectBase* snapshot) {
    UndoSnapshotFiler* filer = AsSnapshotFiler(snapshot);
    if (!filer) return kStatusOk;
    SnapshotWriteTrailer(filer);
    g_snapshots.emplace_back(filer->Data(), filer->Data() + filer->Size());
    g_undoLog.emplace_back(impl->Node() ? ObjectIdFromNode(impl->Node()) : kNullObjectId, g_snapshots.back());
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

// Undoes every snapshot of g_undoLog from the mark (its size before the change) on, newest first, as the
// undo command replays its log; the redo snapshots the replay appends are dropped.
inline void UndoSince(std::size_t mark) {
    ASSERT_LE(mark, g_undoLog.size());
    const std::vector<std::pair<ObjectId, std::vector<std::uint8_t>>> records(
        g_undoLog.begin() + static_cast<std::ptrdiff_t>(mark), g_undoLog.end());
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        ASSERT_NE(kNullObjectId, it->first);
        ReplaySnapshot(it->first, it->second);
    }
    g_undoLog.resize(mark);
}

}  // namespace entity_test_undo
}  // namespace drafter
