// Open and close of persistent objects.
//
// No persistent object is read or changed except between an open and a close. Opening by id makes the
// object resident (from its drawing file or its page file), admits or refuses the open through the
// implementation's open-mode byte and lets the public object veto. Closing undoes one open; the close of a
// write or undo open records the undo of creation and erasure, flushes the undo snapshot, tells the
// object's reactors (extended data, erased, modified, in that order), compacts the slot array and hands
// the object to the pager.
//
// Callers follow one pattern: open by id into a public-object holder, test the status, use the object,
// close it and test that status too.
//
// Services of later layers are reached through hooks with safe defaults: the paging list and page-out
// (paging is off while PagingPeriod is 0), the database's suppression of reactor notices, and the
// content query of an object's extended data.
#pragma once

#include <cstdint>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

// Open modes passed to the open operations.
constexpr int kOpenForRead = 0;
constexpr int kOpenForWrite = 1;
constexpr int kOpenForNotify = 2;

// ---- Opening by id ---------------------------------------------------------------------------------

// Opens the object of id (16 for the null id) without the notifying flag. On a refusal by the
// implementation *out still holds the public object; callers must not use it then.
int ObjectOpen(ApiObject** out, ObjectId id, int mode, int openErased);

// Resolves the id's node, makes the object resident (ObjectLoad; its failure status is returned) and
// calls the implementation's open operation. 81 when the id names no node or the node holds no object.
int ObjectOpenById(ObjectId id, ApiObject** out, int mode, int openErased, int notifying);

// The base open operation of every implementation (DbObjectImpl::Open):
//   80 erased and openErased 0;
//   read:   fewer than 15 readers and no other bit: one reader more; else 86 (notify) / 85 (walk),
//           84 (undo replay), 83 (write), 90 (15 readers);
//   write:  86 / 85; closed becomes 0x80; 84, 83, 82 (readers);
//   notify: 86 / 85; else 0x20 is added.
// Then the public object's open notification (flag 0x1000 set around it when notifying); a veto puts
// the old byte back and is returned. A mode other than 0..2 is 151 and changes nothing. An open-mode
// byte no open can leave behind is a fatal report.
int DbObjectImplOpen(DbObjectImpl* impl, int mode, int openErased, int notifying);

// The base close operation of every implementation (DbObjectImpl::Close; ObjectClose forwards to it).
// 0 for a closed object; 124 without a node; a veto of the close notification keeps a non-erased object
// open and is returned; an erased object closes anyway and answers the veto at the end; 101 while the
// reactor list is walked. An impossible open-mode byte is a fatal report.
int DbObjectImplClose(DbObjectImpl* impl);

// ---- Typed opens -----------------------------------------------------------------------------------

// ObjectOpen, then the class check: the object passes when its class descriptor is null or is wanted or
// derived from it. An object of another class is closed again (a failing close of it is a fatal report)
// and 46 is returned. *out is null whenever the status is not 0.
int ObjectOpenTyped(ApiObject** out, ObjectId id, int mode, int openErased, const ClassDescriptor* wanted);
// Typed opens of symbol tables and of symbol-table records.
int ObjectOpenAsTable(ApiSymbolTable** out, ObjectId id, int mode, int openErased);
int ObjectOpenAsTableRecord(ApiTableRecord** out, ObjectId id, int mode, int openErased);
// A multiline style: 0, or 46 when the object is of another class (it is closed again).
int ObjectOpenAsMultilineStyle(ApiMlineStyle** out, ObjectId id, int mode, int openErased);

// ---- Paging seam -----------------------------------------------------------------------------------

// Every PagingPeriod-th close of a pageable object pages it out at once (0: never; paging is off).
extern int PagingPeriod;
// Paging acts only while this is 0 or below.
extern int PagingSuspendCount;
// Closes of pageable objects counted since the last page-out by period.
extern int PagingCloseCount;

// Links the object at the front of the paging list; markStale when its stored image is out of date.
using PagingListPushHook = void (*)(DbObjectImpl* impl, int markStale);
// Takes the object off the paging list (nothing when it is not on it).
using PagingListUnlinkHook = void (*)(DbObjectImpl* impl);
// Pages the object out (release: discard the resident object); 1 when it was paged out, 0 otherwise.
using ObjectPageOutHook = int (*)(DbObjectImpl* impl, int release);

// The installers return the previous hook; null puts the default back (list: nothing; page-out: 0).
PagingListPushHook PagingSetListPushFrontHook(PagingListPushHook hook);
PagingListUnlinkHook PagingSetListUnlinkHook(PagingListUnlinkHook hook);
ObjectPageOutHook PagingSetPageOutHook(ObjectPageOutHook hook);

void PagingListPushFront(DbObjectImpl* impl, int markStale);
void PagingListUnlink(DbObjectImpl* impl);
int ObjectPageOut(DbObjectImpl* impl, int release);

// ---- Further hooks of the close --------------------------------------------------------------------

// Whether the database that owns the object has its reactor notifications suppressed. The default
// answers 0.
using DbReactorsSuppressedHook = int (*)(const DbObjectImpl* impl);
DbReactorsSuppressedHook DbObjectSetReactorsSuppressedHook(DbReactorsSuppressedHook hook);

// Whether an extended-data store holds any content. The default answers 1 (a store that cannot be
// inspected is kept).
using ExtDataHasContentHook = int (*)(const ObjectBase* data);
ExtDataHasContentHook DbObjectSetExtDataContentHook(ExtDataHasContentHook hook);

}  // namespace drafter
