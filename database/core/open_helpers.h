// Small helpers around open and close that callers all over the program use.
//
// Typed opens keep an object only when it is an entity (flag 0x8000) or of the entity class; the
// write open opens for read and upgrades; the retry open forces a busy object closed and tries again.
// Entity names carry an object id with a check word to programs, so that a name that was altered is
// recognised. The class tests answer whether an object is exactly one of a few marker, polyline or
// sub-entity classes (callers refuse operations on markers with 39).
//
// The result codes here are tested by callers everywhere: 16 null id, 31 bad entity name, 46 wrong
// class, 93 not an entity, 82/83 still open elsewhere after the retries.
#pragma once

#include <cstdint>

#include "database/core/api_object.h"
#include "foundation/object_id.h"

namespace drafter {

// ---- Typed opens -----------------------------------------------------------------------------------

// 16 for the null id; otherwise ObjectOpenEntity: a non-entity is closed again and 93 answered. *out is
// null whenever the status is not 0.
int OpenObjectOfKind(ApiObject** out, ObjectId id, int mode, int openErased);
// ObjectOpen (its failure answered unchanged); an object of the entity class is kept, any other is closed
// again, out = null and 46 answered.
int OpenObjectOfClass(ApiObject** out, ObjectId id, int mode, int openErased);
// Mode 1: open for read, then upgrade (flag 0x1000 set around the upgrade); the upgrade's status is
// answered and the object stays open (for read when the upgrade failed). Other modes open directly.
int ObjectOpenForWrite(ApiObject** out, ObjectId id, int mode, int openErased);

// Opens at most this many times more while the object is open elsewhere (82 or 83).
constexpr int kOpenRetryBusyLimit = 21;
// ObjectOpen; while the answer is 82 or 83 (at most kOpenRetryBusyLimit times) the object is forced
// closed and opened again. A failing load while retrying is a fatal report. *out is null when the final
// status is not 0.
int ObjectOpenRetryBusy(ApiObject** out, ObjectId id, int mode, int openErased);

// ---- Entity names ----------------------------------------------------------------------------------

// An id handed to programs with its check word (the id combined with two words of the running
// program). 64-bit: two 32-bit words, as programs keep them; never filed.
struct EntityName {
    std::uint32_t id;
    std::uint32_t check;
};

// Sets the check word from the first word.
void EntityRefSeal(EntityName* name);
// 1 when the check word matches; otherwise the input status code 2 is set (through the hook below) and 0
// is answered.
int EntityRefCheck(const EntityName* name);

// The input status code of the programming interface (the interpreter installs its setter; without one
// nothing is recorded). The installer returns the previous setter.
constexpr int kInputStatusBadEntityName = 2;
using InputStatusSetHook = void (*)(int code);
InputStatusSetHook InputStatusSetHookSet(InputStatusSetHook hook);

// 16 for the null id; otherwise the sealed name of id; 0.
int EntityNameFromId(EntityName* out, ObjectId id);
// 31 when the check word does not match (out id unchanged); otherwise out = the first word; 0.
int EntityNameToId(ObjectId* out, const EntityName* name);

// ---- Exact class tests -----------------------------------------------------------------------------

// Block begin, block end or sequence end (no kind test).
int ObjectIsMarker(const ApiObject* object);
// Exactly the 2-D polyline, 3-D polyline, polyface mesh or polygon mesh class.
int ObjectIsPolyline(const ApiObject* object);
// Of the kind of the vertex base class, or exactly the polyface face record or the attribute class.
int ObjectIsSubEntity(const ApiObject* object);

}  // namespace drafter
