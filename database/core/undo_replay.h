// Undo replay: the consumer of undo snapshots.
//
// A snapshot (object_services.h) is read backwards from its trailer, record by record. Each record runs
// with the object open by the undo replay (open-mode byte exactly 0x40) and is closed before the next, so
// that each close is the undo close: the reactors hear that the object was undone and the redo records
// written during the replay go to the undo log. The object is pinned meanwhile.
//
// Record kinds: 4 erase, 8 unerase, 16 creation undone (the node is marked absent), 32 creation redone,
// 64 full state or (partial) one property, 128 a new object takes the identity back, 256 the node is
// forwarded to another id, 512 a new object takes the record's id again.
#pragma once

#include <cstdint>

#include "database/core/db_object_impl.h"
#include "database/filing/memory_filer.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiObject;

enum ObjectUndoRecordKind : int {
    kUndoRecordErase = 4,
    kUndoRecordUnerase = 8,
    kUndoRecordCreated = 16,
    kUndoRecordRecreated = 32,
    kUndoRecordState = 64,
    kUndoRecordHandedOver = 128,
    kUndoRecordForward = 256,
    kUndoRecordTakenOver = 512,
};

// The answer of a partial replay that did not handle its record.
constexpr int kStatusPartialNotHandled = 2;

// Replays the snapshot into the object, which must be open for write (fatal report 45 otherwise). 0 when
// every record was replayed; 36 after a record of kind 128 or 256; 105 when an erase answered 105; the
// status of a partial replay that did not handle its record. Inconsistencies are fatal reports.
int DbObjectUndoReplay(DbObjectImpl* impl, UndoSnapshotFiler* filer);
// 1 while a replay runs (DbObjectUndoReplay, nested ones included), else 0.
int UndoReplayRunning();
// The root class's partial replay: property 1 adds, 2 removes a persistent reactor (by the id that
// follows); 0. Another property, or a descriptor that is not the root object class's: 2.
int DbObjectPartialUndo(DbObjectImpl* impl, UndoSnapshotFiler* filer, const ClassDescriptor* descriptor);
// Cancels the open: a notify open only loses 0x20; a reader open drops a reader; a write open takes its
// changes back at once (its snapshot replayed) and a new object is detached from its node. 0; 124 without
// a node; 101 during a walk of the reactor list; the public object's veto. An undo open is a fatal report.
int DbObjectCancelWrite(DbObjectImpl* impl);
// Hands the object's identity (node, reactors) to the other public object → 36; 39 without a node or
// when the other already has an id; the public object's veto.
int DbObjectHandOverTo(DbObjectImpl* impl, ApiObject* other);
// The public form.
int ApiObjectHandOverTo(ApiObject* object, ApiObject* other);

// ---- The routines the replay needs -------------------------------------------------------------------

// Reads a class token from the filer and makes a public object of that class (through its descriptor's
// factory). 0 with *out set; the filer's status, or 150 for an unknown class or one that makes no
// public object.
int UndoReplayMakeObject(DbObjectImpl* impl, UndoSnapshotFiler* filer, ApiObject** out);
// Binds the node of id to the public object: a forwarding node stops forwarding, and the object's
// implementation is attached. 0; 16 for an id without node; 26 when the object already has a node.
int ObjectBindToId(ApiObject* object, ObjectId id);
// Forwards the node to the node of id. With detachObject 1 the object resident on the node is detached
// from it first. 0; 16 for an id without node.
int HandleNodeForwardToId(HandleNode* node, ObjectId id, int detachObject);
// The node whose creation record the replay skipped (null when none); for tests and diagnostics.
HandleNode* UndoReplaySkippedCreation();

}  // namespace drafter
