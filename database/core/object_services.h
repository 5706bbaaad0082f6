// Services of implementation objects that lie outside the open-and-close protocol.
//
// Undo snapshots: the first change of an open takes a snapshot of the object into an UndoSnapshotFiler
// from a small program-wide cache of four filers. A snapshot is a sequence of records, each
//   [offset of the previous record's first byte: 32 bits, only when the filer already held bytes]
//   [type: 16 bits, the undo kind, plus 0x0800 for a partial record]
//   [full records: the class token (32 bits) and the object's full state]
// and, once the snapshot is closed, a 32-bit trailer: the offset of the last record. The filer's
// auxiliary reference keeps the offset of the newest record while the snapshot grows.
//
// The class in a record is a class token, not an address: the descriptor's slot number in the
// ClassTable (1-based, stable for the run), so that records crossing the undo-log file carry no
// pointers.
//
// Also here: erase with the public object's veto, detach, the goodbye notice, reactor and persistent
// reactor registration (the latter with undo), the common trailer of every class's filing, and pinning
// of objects by id (a pinned object never enters the paging list).
//
// The public object's notices that these operations ask (erase, cancel, hand-over, its own extra
// filing) are reached through ApiObjectNoticesSet until the public classes carry them; the default
// notices let everything proceed.
#pragma once

#include <cstdint>

#include "database/core/db_object_impl.h"
#include "database/filing/filer.h"
#include "database/filing/memory_filer.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiObject;

// ---- Snapshot records -------------------------------------------------------------------------------

// Added to the kind of a partial record's type word.
constexpr std::uint16_t kUndoPartialRecordBit = 0x0800;
// Property numbers of the root class's partial records: add or remove a persistent reactor by id.
constexpr std::int16_t kUndoPropertyAddPersistentReactor = 1;
constexpr std::int16_t kUndoPropertyRemovePersistentReactor = 2;

// The class token of a descriptor: its slot number in the ClassTable, 0 when it is not registered.
std::uint32_t ClassTokenOf(const ClassDescriptor* descriptor);
// The descriptor of a class token, null for 0 or a slot that holds none.
ClassDescriptor* ClassFromToken(std::uint32_t token);

// The snapshot filer behind a snapshot slot's object, or null when it is some other object.
UndoSnapshotFiler* AsSnapshotFiler(ObjectBase* object);

// ---- The snapshot-filer cache -----------------------------------------------------------------------

constexpr int kSnapshotFilerCacheSize = 4;

// The first cached filer not in use, marked in use and re-armed with the code; when all are in use a new
// filer, which joins the cache while fewer than four have been made. Null when memory runs out.
UndoSnapshotFiler* SnapshotFilerGet(std::uint32_t code);
// A cached filer is marked free; any other object is deleted. Null does nothing.
void SnapshotFilerRelease(ObjectBase* filer);
// Filers made into the cache so far (0..4), and those of them in use.
int SnapshotFilerCacheCount();
int SnapshotFilerCacheInUse();
// Deletes the cached filers that are not in use (program end; tests).
void SnapshotFilerCacheShutdown();

// ---- Snapshots ----------------------------------------------------------------------------------------

// Takes an undo snapshot record of kind (full: 1 full, 0 partial; a partial record's payload is written
// by the caller after the type). Nothing without a node, or for a full record while a full one is held.
// Write failures are fatal reports with the filer's status. Answers 0.
int DbObjectTakeSnapshot(DbObjectImpl* impl, int full, int kind);
// Closes a snapshot and appends it to the undo log: writes the trailer and appends (the node's id, the
// byte 1, the length and the bytes) when it is an UndoSnapshotFiler; answers its status. Any other
// object answers 0.
int DbObjectAppendSnapshot(DbObjectImpl* impl, ObjectBase* snapshot);
// Writes the trailer of a snapshot: the offset of its last record (a failure is a fatal report).
void SnapshotWriteTrailer(UndoSnapshotFiler* filer);

// A partial record for a setter: asserts write and records the modification; when undo is recorded for
// the object a partial record of kind is begun and its filer answered, positioned for the payload (the
// class token, the property number and the old value, written by the caller). Null otherwise (the
// change is then recorded without a snapshot).
UndoSnapshotFiler* DbObjectBeginPartialRecord(DbObjectImpl* impl, int kind);

// ---- Full state ---------------------------------------------------------------------------------------

// The object's full state as snapshots keep it: the class's binary filing (WriteBinary) and the trailer.
int DbObjectWriteFullState(DbObjectImpl* impl, FilerBase* filer);
// Its twin: ReadBinary and the trailer.
int DbObjectReadFullState(DbObjectImpl* impl, FilerBase* filer);

// Asserts open, clears flag bits 0 and 1 of the filer's status record, lets the public object file its
// extra data and, unless the filer kind is 4, files the extended data (through the extended-data
// writer), or the 16-bit count 0 without extended data. Answers the filer's status.
int DbObjectWriteTrailer(DbObjectImpl* impl, FilerBase* filer);
// The reading twin: the public object's extra data, then (unless kind 4) a 16-bit count; a count other
// than 0 goes to the extended-data reader. Answers the filer's status.
int DbObjectReadTrailer(DbObjectImpl* impl, FilerBase* filer);

// Filing of an extended-data store, installed by the layer that owns extended data. Without a writer a
// present store cannot be filed: status 150 (never dropped silently). Without a reader a non-zero count
// is status 150.
using ExtDataWriteHook = int (*)(ObjectBase* store, FilerBase* filer);
using ExtDataReadHook = int (*)(DbObjectImpl* impl, std::uint16_t count, FilerBase* filer);
void ExtDataFilingHooksSet(ExtDataWriteHook write, ExtDataReadHook read);

// ---- Notices of the public object ---------------------------------------------------------------------

// Each null member answers 0 (proceed). erase: before an erase state changes (veto); entityErase: the
// public entity's erase hook, which runs first for an entity (its answer is not used); cancel: before a
// write open is cancelled (veto); handOver: before the identity goes to other (veto); fileOut / fileIn:
// the public object's own extra data in the trailer (status).
struct ApiObjectNotices {
    int (*erase)(ApiObject* object, int flag) = nullptr;
    int (*entityErase)(ApiObject* object, int flag) = nullptr;
    int (*cancel)(ApiObject* object) = nullptr;
    int (*handOver)(ApiObject* object, ApiObject* other) = nullptr;
    int (*fileOut)(ApiObject* object, FilerBase* filer) = nullptr;
    int (*fileIn)(ApiObject* object, FilerBase* filer) = nullptr;
};
// Installs the notices and returns the previous ones.
ApiObjectNotices ApiObjectNoticesSet(const ApiObjectNotices& notices);
const ApiObjectNotices& ApiObjectNoticesGet();

// ---- Operations of implementation objects ------------------------------------------------------------

// The object leaves its database: its reactors hear the goodbye (DbObjectGoodbye) while it still has its
// node, then it leaves the paging list (unless open), the node field is cleared, and on the resolved node
// word 0 becomes null and 0x40 is set. Nothing without a node.
void DbObjectDetach(DbObjectImpl* impl);
// Sets 0x0100 when the object had no owner and gets one, then stores the owner id.
void DbObjectSetOwnerIdMarked(DbObjectImpl* impl, ObjectId id);
// Erase (flag 1) or unerase (0): records the modification without a snapshot; for an entity the public
// entity's erase hook runs first; 124 without a node; 0 when the state is already the flag's; the public
// object's veto is returned unchanged; else 0x0010 flips and the node's erased flag follows the flag.
int DbObjectErase(DbObjectImpl* impl, int flag);
// Asserts open; every reactor hears the goodbye notice, then the reactor list and its persistent entries
// are deleted; flag 0x0400 is cleared.
void DbObjectGoodbye(DbObjectImpl* impl);
// Runs the modification step; adds the reactor (once), making the list when absent, and gives the node
// 0x0100. 0, 6 without memory, 15 for a null reactor, 85 during a walk of the list.
int DbObjectAddReactor(DbObjectImpl* impl, ObjectReactor* reactor);
// Adds a persistent reactor by id with undo (a partial record: the root class token, the property 2 and
// the id). A null id does nothing; an id already present answers 0 and changes nothing; an empty entry is
// reused. 0, or 6 without memory.
int DbObjectAddPersistentReactor(DbObjectImpl* impl, ObjectId id);
// The twin of the above, as the replay of property 2 needs it: removes the entry of the id with undo
// (property 1). 0; 81 when absent.
int PersistentReactorRemoveRecorded(DbObjectImpl* impl, ObjectId id);
// Sets 0x0020; the variant runs the modification step first.
void DbObjectMarkModified(DbObjectImpl* impl);
void DbObjectMarkModifiedStep(DbObjectImpl* impl);
// The argument-less modification step: asserts that the object is open.
void DbObjectModificationStep(DbObjectImpl* impl);
// The open check in a second form (fatal report 44 from another place).
void DbObjectAssertOpenAlt(const DbObjectImpl* impl);
// Deletes every non-null object of the array.
void ObjectArrayDeleteAll(ObjectBase** objects, int n);
// The database's two space block-record ids (first and second) of the object's database; null ids
// without one.
ObjectId DatabaseSpaceRecordFirst(const DbObjectImpl* impl);
ObjectId DatabaseSpaceRecordSecond(const DbObjectImpl* impl);

// ---- Pinning ------------------------------------------------------------------------------------------

// Resolves the id, takes the resident object or loads it; when there is one, sets the pin bit and takes
// a closed pageable implementation off the paging list. The public object, or null.
ApiObject* ObjectPin(ObjectId id);
// Clears the pin bit; a closed pageable implementation goes to the front of the paging list, marked
// stale when the node's state bits are 0.
void ObjectUnpin(ObjectId id);
// Whether the id's resolved node is pinned.
int ObjectIsPinned(ObjectId id);

// ---- Entity access by id ------------------------------------------------------------------------------

// ObjectOpenById; an object whose implementation lacks the entity flag (0x8000) is closed again (a
// failing close is a fatal report), *out is null and 93 is answered.
int ObjectOpenEntity(ObjectId id, ApiObject** out, int mode, int openErased, int notifying);

}  // namespace drafter
