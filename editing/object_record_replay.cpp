/*
 * Turns the undo snapshots of a log stream back into live database objects. ObjectRecordReplay
 * looks at the id, moves the stream back to it and passes the stream to ObjectRecordRecreate or
 * ObjectRecordApply. Both read id, flag and snapshot in that order, the snapshot into an
 * UndoSnapshotFiler from which the object is then filled. Short reads and unexpected statuses end
 * in ReplayFatal, so a normal return is kStatusOk.
 */
#include "editing/object_record_replay.h"

#include <cstdio>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/core/undo_replay.h"
#include "entities/multiline.h"
#include "foundation/fatal.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

namespace object_record_replay_detail {

// The flag byte of every object record.
constexpr std::uint8_t kObjectRecordFlag = 1;

// The line is the caller's __LINE__, passed down through the read helpers so that the report names
// the failing step and not the helper.
[[noreturn]] void ReplayFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// Least significant byte first, whatever the host's byte order: the bytes 34 12 00 00 (hex) give
// id 0x1234.
ObjectId ReadId(PagedFile* stream, int line) {
    std::uint8_t b[4];
    if (StreamRead(b, 1, 4, stream) != 4) ReplayFatal(line, kStatusIoError);
    return static_cast<ObjectId>(b[0]) | (static_cast<ObjectId>(b[1]) << 8) |
           (static_cast<ObjectId>(b[2]) << 16) | (static_cast<ObjectId>(b[3]) << 24);
}

std::uint8_t ReadFlag(PagedFile* stream, int line) {
    std::uint8_t flag = 0;
    if (StreamRead(&flag, 1, 1, stream) != 1) ReplayFatal(line, kStatusIoError);
    return flag;
}

void LoadFiler(UndoSnapshotFiler* filer, PagedFile* stream, int line) {
    if (filer->Load(stream) != kStatusOk) ReplayFatal(line, filer->Status());
}

}  // namespace object_record_replay_detail

using namespace object_record_replay_detail;

int ObjectRecordRecreate(PagedFile* stream, std::uint16_t code) {
    const ObjectId id = ReadId(stream, __LINE__);
    if (ReadFlag(stream, __LINE__) != kObjectRecordFlag) ReplayFatal(__LINE__, kStatusFailed);
    UndoSnapshotFiler filer(code);
    filer.SetSnapshotId(id);
    LoadFiler(&filer, stream, __LINE__);
    // The oldest snapshot record, at the start, holds the object's full state: its kind, then the class.
    std::uint16_t kind = 0;
    // The filer is read in sequence: the kind must be taken off first, as UndoReplayMakeObject
    // goes on from there, and DbObjectReadFullState after it.
    if (filer.ReadUInt16(&kind) != kStatusOk) ReplayFatal(__LINE__, filer.Status());
    if (kind != kUndoRecordState) ReplayFatal(__LINE__, kStatusFailed);
    ApiObject* made = nullptr;
    if (const int status = UndoReplayMakeObject(nullptr, &filer, &made); status != kStatusOk)
        ReplayFatal(__LINE__, status);
    DbObjectImpl* impl = ObjectImpl(made);
    if (const int status = ObjectBindToId(made, id); status != kStatusOk) ReplayFatal(__LINE__, status);
    // Only the absent bit is cleared; the node's other flags stay as they are.
    if (HandleNode* node = ObjectIdToNode(id))
        node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodeAbsent);
    if (const int status = DbObjectReadFullState(impl, &filer); status != kStatusOk) ReplayFatal(__LINE__, status);
    // The object existed before, so it must not reach Close still marked as new.
    impl->SetFlags(impl->Flags() & ~kDbFlagNew);
    if (const int status = impl->Close(); status != kStatusOk) ReplayFatal(__LINE__, status);
    return kStatusOk;
}

int ObjectRecordApply(PagedFile* stream, std::uint16_t code) {
    const ObjectId id = ReadId(stream, __LINE__);
    MlineHeldPieceRelease();
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForWrite, 1) != kStatusOk || !object) {
        // Consumed so that the walk stays in step.
        ReadFlag(stream, __LINE__);
        UndoSnapshotFiler dropped(code);
        LoadFiler(&dropped, stream, __LINE__);
        return kStatusOk;
    }
    ReadFlag(stream, __LINE__);
    UndoSnapshotFiler filer(code);
    filer.SetSnapshotId(id);
    LoadFiler(&filer, stream, __LINE__);
    DbObjectImpl* impl = ObjectImpl(object);
    const int answer = DbObjectUndoReplay(impl, &filer);
    // The object is deleted here without a Close, and impl must not be used afterwards.
    if (answer == kStatusIdentityHandedOver) {
        delete object;
    } else if (answer == kStatusOk || answer == kStatusUndoReplayEnd) {
        // The replay may have closed the object already; the mode test avoids a second Close.
        if (impl->OpenMode() != kOpenModeClosed && impl->Close() != kStatusOk) ReplayFatal(__LINE__, kStatusFailed);
    } else {
        ReplayFatal(__LINE__, answer);
    }
    return kStatusOk;
}

int ObjectRecordReplay(PagedFile* stream, std::uint16_t code) {
    const long at = StreamTell(stream);
    const ObjectId id = ReadId(stream, __LINE__);
    if (StreamSeek(stream, at, SEEK_SET) != 0) ReplayFatal(__LINE__, kStatusIoError);
    const HandleNode* node = ObjectIdToNode(id);
    bool opens = false;
    if (node) {
        ApiObject* object = nullptr;
        // A trial open only, closed at once because ObjectRecordApply opens the object itself for
        // writing.
        if (ObjectOpen(&object, id, kOpenForRead, 1) == kStatusOk && object) {
            opens = true;
            ObjectClose(object);
        }
    }
    // A node that is forwarded, or that holds an object which will not open, goes to
    // ObjectRecordApply, as does an id without a node.
    if (!opens && node && (node->flags & kHandleNodeForwarded) == 0 && !HandleNodeObject(node))
        return ObjectRecordRecreate(stream, code);
    return ObjectRecordApply(stream, code);
}

}  // namespace drafter
