// Open helpers, the retry open, entity names and the exact class tests.
#include "database/core/open_helpers.h"

#include <random>

#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace open_helpers_detail {

// Closes an object this module opened only to test it; a failing close is an internal error.
void CloseOrFail(ApiObject* object) {
    const int status = ObjectClose(object);
    if (status != kStatusOk) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(status));
}

// The two words of the entity-name check, drawn once per run.
struct SealWords {
    std::uint32_t first;
    std::uint32_t second;
};
// The function-local static is drawn on the first call and then kept, so sealing and checking
// within one run use the same pair. A name kept from an earlier run will not normally match, so
// names must not outlive the process.
const SealWords& Words() {
    static const SealWords words = [] {
        std::random_device device;
        return SealWords{device(), device()};
    }();
    return words;
}

InputStatusSetHook g_inputStatusSet = nullptr;

// Whether the object's class is exactly the descriptor (an unregistered class matches nothing).
bool ClassIs(const ApiObject* object, const ClassDescriptor* wanted) {
    // Without the null test, an object that has no descriptor would equal a wanted class that is
    // not registered either.
    return wanted != nullptr && object->ClassDesc() == wanted;
}

}  // namespace open_helpers_detail

using namespace open_helpers_detail;

// ---- Typed opens -----------------------------------------------------------------------------------

int OpenObjectOfKind(ApiObject** out, ObjectId id, int mode, int openErased) {
    *out = nullptr;
    if (id == kNullObjectId) return kStatusNullId;
    return ObjectOpenEntity(id, out, mode, openErased, 0);
}

int OpenObjectOfClass(ApiObject** out, ObjectId id, int mode, int openErased) {
    // Opening into a local keeps the caller's pointer out of play until the class has been judged.
    ApiObject* object = nullptr;
    const int status = ObjectOpen(&object, id, mode, openErased);
    if (status != kStatusOk) {
        *out = nullptr;
        return status;
    }
    const ClassDescriptor* have = object->ClassDesc();
    // An object without a descriptor counts as the wrong class. Kinship is enough here, so classes
    // derived from the entity class pass too.
    if (have != nullptr && IsKindOf(have, EntityClassDesc())) {
        *out = object;
        return kStatusOk;
    }
    // The open made above must be undone, since the caller gets no pointer with which to close it.
    CloseOrFail(object);
    *out = nullptr;
    return kStatusWrongClass;
}

int ObjectOpenForWrite(ApiObject** out, ObjectId id, int mode, int openErased) {
    if (mode != kOpenForWrite) {
        const int status = ObjectOpen(out, id, mode, openErased);
        if (status != kStatusOk) *out = nullptr;
        return status;
    }
    const int status = ObjectOpen(out, id, kOpenForRead, openErased);
    if (status != kStatusOk) {
        *out = nullptr;
        return status;
    }
    DbObjectImpl* impl = ObjectImpl(*out);
    // The bit is held only around the upgrade and comes off on success and failure alike. The
    // flags are read afresh afterwards, so changes the upgrade made to other bits survive.
    impl->SetFlags(impl->Flags() | kDbFlagUpgrading);
    const int upgrade = DbObjectUpgradeOpen(*out);
    impl->SetFlags(impl->Flags() & ~kDbFlagUpgrading);
    // Unlike a failed read open, a failed upgrade leaves *out set, so the caller still has an
    // object to close despite the non-zero status.
    return upgrade;
}

int ObjectOpenRetryBusy(ApiObject** out, ObjectId id, int mode, int openErased) {
    int status = ObjectOpen(out, id, mode, openErased);
    // With the first try above, ObjectOpen runs at most 22 times. A status other than the two busy
    // ones ends the loop at once, and a busy status left after the last retry is returned as it
    // is.
    for (int retries = 0;
         (status == kStatusOpenForRead || status == kStatusOpenForWrite) && retries < kOpenRetryBusyLimit;
         ++retries) {
        // The node is resolved again on each pass, so no node or object pointer is carried across
        // a forced close.
        HandleNode* node = HandleNodeResolve(ObjectIdToNode(id));
        ApiObject* object = node ? HandleNodeObject(node) : nullptr;
        if (object == nullptr) {
            const int load = ObjectLoad(node, &object);
            if (load != kStatusOk) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(load));
        }
        if (object != nullptr) DbObjectForceClose(object);
        status = ObjectOpen(out, id, mode, openErased);
    }
    if (status != kStatusOk) *out = nullptr;
    return status;
}

// ---- Entity names ----------------------------------------------------------------------------------

InputStatusSetHook InputStatusSetHookSet(InputStatusSetHook hook) {
    InputStatusSetHook previous = g_inputStatusSet;
    g_inputStatusSet = hook;
    return previous;
}

void EntityRefSeal(EntityName* name) {
    // With words 0x0F and 0xF0, id 0x10 gives check 0xEF. If the id alone became 0x11, 0xEE would
    // be expected and the name refused.
    name->check = name->id ^ Words().first ^ Words().second;
}

int EntityRefCheck(const EntityName* name) {
    if (name->check == (name->id ^ Words().first ^ Words().second)) return 1;
    // The hook only records the code; the answer is 0 with or without one.
    if (g_inputStatusSet) g_inputStatusSet(kInputStatusBadEntityName);
    return 0;
}

int EntityNameFromId(EntityName* out, ObjectId id) {
    if (id == kNullObjectId) return kStatusNullId;
    out->id = id;
    EntityRefSeal(out);
    return kStatusOk;
}

int EntityNameToId(ObjectId* out, const EntityName* name) {
    // By this point the check has already reported the bad name through the hook.
    if (!EntityRefCheck(name)) return kStatusEntityNameInvalid;
    *out = name->id;
    return kStatusOk;
}

// ---- Exact class tests -----------------------------------------------------------------------------

int ObjectIsMarker(const ApiObject* object) {
    return ClassIs(object, EntityBlockBeginImplClassDesc()) ||
           ClassIs(object, EntityBlockEndImplClassDesc()) || ClassIs(object, EntitySeqEndImplClassDesc());
}

int ObjectIsPolyline(const ApiObject* object) {
    return ClassIs(object, EntityPolyline2dImplClassDesc()) ||
           ClassIs(object, EntityPolyline3dImplClassDesc()) ||
           ClassIs(object, EntityPolyFaceMeshImplClassDesc()) ||
           ClassIs(object, EntityPolyMeshImplClassDesc());
}

int ObjectIsSubEntity(const ApiObject* object) {
    const ClassDescriptor* have = object->ClassDesc();
    const ClassDescriptor* vertexBase = EntityVertexBaseImplClassDesc();
    // Vertices are matched by kinship, so derived vertex classes count, while the two classes
    // below must match exactly. Both descriptors are tested first because either may be null.
    if (have != nullptr && vertexBase != nullptr && IsKindOf(have, vertexBase)) return 1;
    return ClassIs(object, EntityPolyFaceRecordImplClassDesc()) ||
           ClassIs(object, EntityAttributeImplClassDesc());
}

}  // namespace drafter
