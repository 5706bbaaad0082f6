// Public object layer: construction, binding, deletion and the forwarders of the roots.
#include "database/core/api_object.h"

#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/core/undo_replay.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// Not owned here: installing another factory hands the old pointer back and deletes nothing. It is
// null until the first install, and RequireFactory reports that as fatal.
ApiFactoryInterface* g_objectFactory = nullptr;
// A plain pointer without ownership. The ApiDatabase destructor clears it when the database that
// goes is the current one, so it does not outlive its target.
ApiDatabase* g_currentDatabaseWrapper = nullptr;

// Public constructors call the factory unconditionally: constructing a public object before the
// object model has a factory is a start-up fault.
ApiFactoryInterface* RequireFactory() {
    ApiFactoryInterface* factory = g_objectFactory;
    if (!factory) FatalReport("%s(%d): %s", __FILE__, __LINE__, "no object factory");
    return factory;
}

// May answer null, for a null object or for one without an implementation. The callers therefore
// pass the result through Checked, directly or by way of AsEntityImpl, before they use it.
DbObjectImpl* ImplForWrite(const ApiObject* object) {
    return RequireFactory()->ImplOfForWrite(object);
}

DbObjectImpl* ImplForRead(const ApiObject* object) {
    return RequireFactory()->ImplOfForRead(object);
}

// A forwarder reached an object without implementation (taken away or never made): a caller fault.
DbObjectImpl* Checked(DbObjectImpl* impl) {
    // Reported before the caller makes a member call through the pointer. A null public object
    // ends here as well, because the factory's base accessors answer null for it.
    if (!impl) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusNoObject));
    return impl;
}

}  // namespace

// ---- Entity implementation interface: the operations without a body of their own ------------------

namespace api_object_detail {
// An entity operation the class gives no body: the open check, then "operation failed".
int EntityNoBody(const DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    return kStatusFailed;
}
}  // namespace api_object_detail

// A getter of this shape has no room for a status, so the failure from EntityNoBody is dropped and
// a neutral value stands in: the null id here and in the other id getters, a null string for
// names, 0 for the color index and the visibility.
ObjectId* EntityImplInterface::GetBlockId(ObjectId* outId) {
    api_object_detail::EntityNoBody(this);
    *outId = kNullObjectId;
    return outId;
}
char* EntityImplInterface::GetLayerName() {
    api_object_detail::EntityNoBody(this);
    return nullptr;
}
ObjectId* EntityImplInterface::GetLayerId(ObjectId* outId) {
    api_object_detail::EntityNoBody(this);
    *outId = kNullObjectId;
    return outId;
}
int EntityImplInterface::SetLayerName(const char*) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::SetLayerId(ObjectId) {
    return api_object_detail::EntityNoBody(this);
}
// The color is not written: the caller gets its own pointer back with whatever the value held
// before. A caller that wants a defined color must initialise it before the call.
ColorValue* EntityImplInterface::GetColor(ColorValue* outColor) {
    api_object_detail::EntityNoBody(this);
    return outColor;
}
int EntityImplInterface::GetColorIndex() {
    api_object_detail::EntityNoBody(this);
    return 0;
}
int EntityImplInterface::SetColorIndex(int) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::SetColor(const ColorValue&) {
    return api_object_detail::EntityNoBody(this);
}
char* EntityImplInterface::GetLinetypeName() {
    api_object_detail::EntityNoBody(this);
    return nullptr;
}
ObjectId* EntityImplInterface::GetLinetypeId(ObjectId* outId) {
    api_object_detail::EntityNoBody(this);
    *outId = kNullObjectId;
    return outId;
}
int EntityImplInterface::SetLinetypeName(const char*) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::SetLinetypeIndex(int) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::SetLinetypeId(ObjectId) {
    return api_object_detail::EntityNoBody(this);
}
// 1.0 is the neutral factor: a caller that multiplies a pattern length of 5 by it still has 5,
// where a 0 would collapse the pattern.
double EntityImplInterface::GetLinetypeScale() {
    api_object_detail::EntityNoBody(this);
    return 1.0;
}
int EntityImplInterface::SetLinetypeScale(double) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::GetVisibility() {
    api_object_detail::EntityNoBody(this);
    return 0;
}
int EntityImplInterface::SetVisibility(int) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::SetPropertiesFrom(const ApiEntity*) {
    return api_object_detail::EntityNoBody(this);
}
// As with GetColor, the matrix keeps its earlier contents and only the pointer comes back.
Matrix44* EntityImplInterface::GetCoordMatrix(Matrix44* outMatrix) {
    api_object_detail::EntityNoBody(this);
    return outMatrix;
}
// The points are not written on this path. The operations that return an int do report the
// failure, so their callers must look at the status before they use an output.
int EntityImplInterface::GetExtents(Point3*) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::QueryWord(std::uintptr_t) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::SubentityAtMarker(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                                           std::uintptr_t, std::uintptr_t) {
    return api_object_detail::EntityNoBody(this);
}
// Differs from its neighbours in answering ok: the open check is the whole operation, so nothing
// is left that could be missing a body.
int EntityImplInterface::CheckOpen() {
    DbObjectAssertOpen(this);
    return kStatusOk;
}
int EntityImplInterface::GetEditPoints(Point3Array*, IntArray*, IntArray*) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::MoveEditPoints(const IntArray*, const Vector3&) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::GetStretchPoints(Point3Array*) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::MoveStretchPoints(const IntArray*, const Vector3&) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::IntersectWith(const ApiEntity*, int, Point3Array*, std::uintptr_t, std::uintptr_t) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::IntersectWithPlane(const ApiEntity*, int, const void*, Point3Array*, std::uintptr_t,
                                            std::uintptr_t) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::TransformBy(const Matrix44&) {
    return api_object_detail::EntityNoBody(this);
}
// The output is cleared before the open check, so a caller that looks at the pointer in spite of
// the failure status finds null and not a stale entity. outCopy itself must not be null.
int EntityImplInterface::TransformedCopy(const Matrix44&, ApiEntity** outCopy) {
    *outCopy = nullptr;
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::Explode(LinkedList*) {
    return api_object_detail::EntityNoBody(this);
}
// Same rule as TransformedCopy: the result pointer is null whenever this body answers, and
// outResult must point at a variable.
int EntityImplInterface::Convert(int, ObjectBase** outResult) {
    *outResult = nullptr;
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::GraphicsModified(int) {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::NotifyHook() {
    return api_object_detail::EntityNoBody(this);
}
int EntityImplInterface::SetDatabaseDefaults(ApiDatabase*) {
    return api_object_detail::EntityNoBody(this);
}

// ---- Sub-entity and block-record iterators -------------------------------------------------------

BlockRecordIteratorImpl::~BlockRecordIteratorImpl() = default;

// Because the function is noexcept, the language makes a new expression test its result: if the
// allocator answers null, no constructor runs and the expression itself yields null.
void* BlockRecordIteratorImpl::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

// Must stay the counterpart of operator new above: storage taken from MemAllocObject goes back
// through MemFreeObject and not through the global delete.
void BlockRecordIteratorImpl::operator delete(void* address) noexcept {
    MemFreeObject(address);
}

// ---- The factory ---------------------------------------------------------------------------------

ApiFactoryInterface::~ApiFactoryInterface() = default;

// Null is passed on as null and not reported here; the forwarders' Checked turns it into the fatal
// report. In this base version the read and the write accessor give the same stored pointer.
DbObjectImpl* ApiFactoryInterface::ImplOfForWrite(const ApiObject* object) {
    return object ? object->Impl() : nullptr;
}

DbObjectImpl* ApiFactoryInterface::ImplOfForRead(const ApiObject* object) {
    return object ? object->Impl() : nullptr;
}

// From here on the public object is the owner: ApiObjectDestroy deletes whatever is bound at that
// time. With a null object nothing is stored, and the implementation stays with the caller.
void ApiFactoryInterface::Bind(ApiObject* object, DbObjectImpl* impl) {
    if (object) object->SetImpl(impl);
}

void ApiFactoryInterface::DestroyImpl(DbObjectImpl* impl) {
    if (impl) ObjectDelete(impl, kDeleteFreeStorage);
}

ApiFactoryInterface* ObjectFactoryInstance() {
    return g_objectFactory;
}

// The previous factory is returned so that the caller can put it back or dispose of it. Objects
// that already exist keep their implementations, but the forwarders that use the factory's
// accessors look them up through the new factory from now on.
ApiFactoryInterface* ObjectFactoryInstall(ApiFactoryInterface* factory) {
    ApiFactoryInterface* previous = g_objectFactory;
    g_objectFactory = factory;
    return previous;
}

// ---- ApiObject -----------------------------------------------------------------------------------

DRAFTER_DEFINE_CLASS(ApiObject, "ApiObject", "ObjectBase")

ApiObject::ApiObject() {
    // The root stores the create result itself; derived classes bind through the factory.
    impl_ = RequireFactory()->Create(ApiClass::kObject, this);
}

// By the time this body runs the derived destructors have finished, so a reactor that hears
// goodbye and makes a virtual call on the object reaches the ApiObject version, not an override in
// a derived class.
ApiObject::~ApiObject() {
    ApiObjectDestroy(this);
}

// Derived constructors choose the PlainTag constructor of their base and then call this with their
// own class word. A null create result is bound as it is: construction still completes, and the
// fault shows at the first forwarder that checks.
void ApiObject::CreateAndBind(ApiClass cls) {
    ApiFactoryInterface* factory = RequireFactory();
    DbObjectImpl* impl = factory->Create(cls, this);
    factory->Bind(this, impl);
}

int ApiObject::OpenNotify(int) {
    return kStatusOk;
}

int ApiObject::CloseNotify() {
    return kStatusOk;
}

void ApiObject::SubObjectNotice(ApiObject*) {}

// These nine notices do nothing by default. The PersistentReactorEntry relays further down open
// the reactor object and call them on it; the argument is the object the notice is about, not the
// reactor.
void ApiObject::OpenCancelled(ApiObject*) {}
void ApiObject::Erased(ApiObject*, int) {}
void ApiObject::Copied(ApiObject*, ApiObject*) {}
void ApiObject::Goodbye(ApiObject*) {}
void ApiObject::Modified(ApiObject*) {}
void ApiObject::ExtDataChanged(ApiObject*) {}
void ApiObject::Undone(ApiObject*) {}
void ApiObject::ModifiedAtClose(ApiObject*) {}
void ApiObject::SubObjectModified(ApiObject*) {}

// This answer and those of the five operations after it travel back unchanged through the Notice
// functions below, so a status other than ok reaches the object services as given.
int ApiObject::EraseNotice(int) {
    return kStatusOk;
}
int ApiObject::EntityEraseNotice(int) {
    return kStatusOk;
}
int ApiObject::CancelNotice() {
    return kStatusOk;
}
int ApiObject::HandOverNotice(ApiObject*) {
    return kStatusOk;
}
int ApiObject::FileOutExtra(FilerBase*) {
    return kStatusOk;
}
int ApiObject::FileInExtra(FilerBase*) {
    return kStatusOk;
}

namespace api_object_detail {
// The object services' notices, answered by the public object's virtual operations (0 without one).
int NoticeErase(ApiObject* object, int flag) {
    // The object may be null. That is answered with ok, the same as an object whose class keeps
    // the default operation.
    return object ? object->EraseNotice(flag) : kStatusOk;
}
int NoticeEntityErase(ApiObject* object, int flag) {
    return object ? object->EntityEraseNotice(flag) : kStatusOk;
}
int NoticeCancel(ApiObject* object) {
    return object ? object->CancelNotice() : kStatusOk;
}
int NoticeHandOver(ApiObject* object, ApiObject* other) {
    return object ? object->HandOverNotice(other) : kStatusOk;
}
int NoticeFileOut(ApiObject* object, FilerBase* filer) {
    return object ? object->FileOutExtra(filer) : kStatusOk;
}
int NoticeFileIn(ApiObject* object, FilerBase* filer) {
    return object ? object->FileInExtra(filer) : kStatusOk;
}
// Hands the object services plain function pointers to the Notice functions above.
// ApiObjectClassesRegister calls this as its last step.
void InstallPublicNotices() {
    ApiObjectNotices notices;
    notices.erase = NoticeErase;
    notices.entityErase = NoticeEntityErase;
    notices.cancel = NoticeCancel;
    notices.handOver = NoticeHandOver;
    notices.fileOut = NoticeFileOut;
    notices.fileIn = NoticeFileIn;
    ApiObjectNoticesSet(notices);
}
}  // namespace api_object_detail

// As with the block-record iterator, noexcept lets a failed allocation come out of the new
// expression as null without a constructor call.
void* ApiObject::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

// Goes through ApiPublicFree, which hands the address to MemFreeObject. An object of this class
// must therefore have come from operator new above, not from the stack or another allocator.
void ApiObject::operator delete(void* address) noexcept {
    ApiPublicFree(address);
}

void ApiPublicFree(void* address) {
    MemFreeObject(address);
}

namespace {

// The goodbye of a loose object (no node and still new: never put into a database) as it is deleted: every
// transient reactor hears it. An object that leaves a database says it when it is detached (DbObjectDetach),
// which also drops the list. Persistent entries are not relayed: they can only name objects of a database the
// loose object never joined (such as entries a failed read left on it).
void LooseObjectGoodbye(DbObjectImpl* impl) {
    // Both tests are needed. An object that has been detached from a database may have no node
    // either; the new flag is what tells it from one that never joined, and it keeps the detached
    // object's reactors from hearing goodbye twice.
    if (impl->Node() || (impl->Flags() & kDbFlagNew) == 0) return;
    const ObjectReactorList* list = DbObjectGetReactorList(impl);
    // Leaves before the open mode is touched, so an object that nobody listens to is deleted
    // without any change of state.
    if (!list || list->Count() == 0) return;
    // A closed object is held by one reader for the notice, as a detach does.
    const bool closed = impl->OpenMode() == kOpenModeClosed;
    // Only a closed object is changed. One that is deleted while open keeps its own mode, and the
    // same flag decides at the end whether there is anything to put back.
    if (closed) impl->SetOpenMode(1);
    // The walk may fail to start and answer null; then no reactor is told and there is no walk to
    // end. Each walk that did start is closed by DbObjectReactorWalkEnd below.
    if (ObjectReactorIter* it = DbObjectReactorWalkBegin(impl)) {
        for (; it->Valid(); it->Next()) {
            ObjectReactor* reactor = it->Value();
            // A null persistent id marks a transient reactor. The object passed is taken from the
            // implementation, which is still bound at this point because ApiObjectDestroy unbinds
            // it only after this function returns.
            if (reactor->PersistentReactorId() == kNullObjectId) reactor->Goodbye(impl->PublicObject());
        }
        DbObjectReactorWalkEnd(impl, it);
    }
    // Puts back what was changed before the walk, so the implementation goes into its deletion in
    // the mode it had when the destroy began.
    if (closed) impl->SetOpenMode(kOpenModeClosed);
}

}  // namespace

// The order is goodbye, unbind, delete, and it must stay so: unbinding first would leave the
// listening reactors with an object that cannot answer. The object must not be null, and its own
// storage is not released here, since its destructor is a caller.
void ApiObjectDestroy(ApiObject* object) {
    DbObjectImpl* impl = object->Impl();
    // A loose object tells its transient reactors goodbye while the implementation is still bound, so that
    // a reactor may still ask the object while it hears.
    if (impl) LooseObjectGoodbye(impl);
    // Then cleared, so that a second destroy (or a reactor told while the implementation goes) finds nothing.
    object->SetImpl(nullptr);
    if (impl) ObjectDelete(impl, kDeleteFreeStorage);
}

// ---- Root forwarders -----------------------------------------------------------------------------

int ObjectClose(ApiObject* object) {
    // The forwarders in this section fetch the implementation through the installed factory. Those
    // further down, which use Stored, read the object's own pointer, so they also work when no
    // factory is installed.
    return Checked(ImplForWrite(object))->Close();
}

int DbObjectIsErased(const ApiObject* object) {
    return Checked(ImplForRead(object))->IsErased();
}

ApiDatabase* DbObjectDatabase(const ApiObject* object) {
    return Checked(ImplForRead(object))->Database();
}

int DbObjectErase(ApiObject* object, int flag) {
    return Checked(ImplForWrite(object))->Erase(flag);
}

// Checked is left out on purpose of the result: an object without an implementation, or a null
// object handled by ObjectImpl, is asked for its id without a fatal report, and the answer is
// written to *outId.
void DbObjectGetId(const ApiObject* object, ObjectId* outId) {
    // Reads the node field directly: no open check, so that ids can be taken of closed objects.
    const DbObjectImpl* impl = ObjectImpl(object);
    *outId = impl ? ObjectIdFromNode(impl->Node()) : kNullObjectId;
}

// Both words go to the implementation unchanged, while the undo kind is fixed as kUndoKindSetter.
// A change that needs another kind cannot be announced through this function.
void ApiObjectAssertWrite(ApiObject* object, int autoUndo, int record) {
    Checked(ImplForWrite(object))->NotifyWriter(autoUndo, record, kUndoKindSetter);
}

// Ends in the same implementation operation as DbObjectUpgradeOpen below; the two differ in how
// they find the implementation, here through the factory and there through the stored pointer. The
// downgrade and force-close pairs are built the same way.
int ApiObjectUpgradeOpen(ApiObject* object) {
    return Checked(ImplForWrite(object))->UpgradeOpen();
}

int ApiObjectDowngradeOpen(ApiObject* object) {
    return Checked(ImplForWrite(object))->DowngradeOpen();
}

void ApiObjectForceClose(ApiObject* object) {
    Checked(ImplForWrite(object))->ForceClose();
}

int ApiObjectIsWriteOpen(const ApiObject* object) {
    return Checked(ImplForRead(object))->IsWriteOpen();
}

// ---- ApiObject operations: through the stored pointer ---------------------------------------------

namespace api_object_detail {
// Accepts a const object but gives back a changeable implementation: constness covers the public
// object's own fields and does not reach through the pointer. That is how the const getters below
// can call any implementation operation.
DbObjectImpl* Stored(const ApiObject* object) {
    DbObjectImpl* impl = object ? object->Impl() : nullptr;
    if (!impl) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusNoObject));
    return impl;
}
}  // namespace api_object_detail

ObjectId* ApiObjectGetOwnerId(const ApiObject* object, ObjectId* outId) {
    return api_object_detail::Stored(object)->OwnerId(outId);
}

// The answer is ok whatever the implementation does with the owner, so it tells the caller nothing
// about whether the id is usable. An object without an implementation has already been reported by
// Stored.
int ApiObjectSetOwnerId(ApiObject* object, ObjectId ownerId) {
    const ObjectId id = ownerId;
    api_object_detail::Stored(object)->SetOwnerId(id);
    return kStatusOk;
}

Handle64* ApiObjectGetHandle(const ApiObject* object, Handle64* outHandle) {
    return api_object_detail::Stored(object)->ObjectHandle(outHandle);
}

ObjectId* ApiObjectGetExtDictionary(const ApiObject* object, ObjectId* outId) {
    return api_object_detail::Stored(object)->ExtDictId(outId);
}

int DbObjectUpgradeOpen(ApiObject* object) {
    return api_object_detail::Stored(object)->UpgradeOpen();
}

int DbObjectDowngradeOpen(ApiObject* object) {
    return api_object_detail::Stored(object)->DowngradeOpen();
}

// Like the owner setter, this answers ok unconditionally; the status exists for callers that
// expect one and carries no outcome of the close.
int DbObjectForceClose(ApiObject* object) {
    api_object_detail::Stored(object)->ForceClose();
    return kStatusOk;
}

int ApiObjectReadBinary(ApiObject* object, FilerBase* filer) {
    return api_object_detail::Stored(object)->ReadBinary(filer);
}

int ApiObjectWriteBinary(ApiObject* object, FilerBase* filer) {
    return api_object_detail::Stored(object)->WriteBinary(filer);
}

int ApiObjectReadGroupCodes(ApiObject* object, FilerStub* filer) {
    return api_object_detail::Stored(object)->ReadGroupCodes(filer);
}

// The last two parameters are unnamed and ignored: the output depends on the object and the filer
// alone, whatever the caller passes there.
int ApiObjectWriteGroupCodes(ApiObject* object, FilerStub* filer, int, const void*) {
    return api_object_detail::Stored(object)->WriteGroupCodes(filer);
}

// Whatever mode the object is open in counts, not just reading or writing. During the goodbye of a
// loose object, for example, LooseObjectGoodbye has set mode 1, so a reactor that asks gets 1 even
// though the object was closed before.
int DbObjectIsOpen(const ApiObject* object) {
    return api_object_detail::Stored(object)->OpenMode() != kOpenModeClosed ? 1 : 0;
}

int DbObjectIsWriteOpen(const ApiObject* object) {
    return api_object_detail::Stored(object)->IsWriteOpen();
}

void ApiObjectAssertOpen(const ApiObject* object) {
    DbObjectAssertOpen(api_object_detail::Stored(object));
}

ObjectBase* ApiObjectUndoFiler(const ApiObject* object) {
    return api_object_detail::Stored(object)->UndoSnapshot();
}

int ApiObjectRemoveReactor(ApiObject* object, ObjectReactor* reactor) {
    return api_object_detail::Stored(object)->RemoveReactor(reactor);
}

// A persistent reactor is named by its id and opened anew for each notice by
// PersistentReactorNotify, so it need not be in hand now. ApiObjectAddReactor below takes a
// pointer to a reactor that already exists.
int ApiObjectAddPersistentReactor(ApiObject* object, ObjectId reactorId) {
    const ObjectId id = reactorId;
    return api_object_detail::Stored(object)->AddPersistentReactor(id);
}

int ApiObjectAddReactor(ApiObject* object, ObjectReactor* reactor) {
    return api_object_detail::Stored(object)->AddReactor(reactor);
}

// Not a recursion: the argument is a DbObjectImpl pointer, which selects the overload for
// implementations. The iterator must be handed back with DbObjectReactorsDone on the same object.
ObjectReactorIter* DbObjectReactors(ApiObject* object) {
    return DbObjectReactors(api_object_detail::Stored(object));
}

int DbObjectReactorsDone(ApiObject* object, ObjectReactorIter* iterator) {
    DbObjectReactorsDone(api_object_detail::Stored(object), iterator);
    return kStatusOk;
}

// A second name for the walk that DbObjectReactors starts. The two end functions also call the
// same implementation function, so the begin and end names do not have to match.
ObjectReactorIter* ApiObjectReactorListBegin(ApiObject* object) {
    return DbObjectReactors(api_object_detail::Stored(object));
}

int ApiObjectReactorListEnd(ApiObject* object, ObjectReactorIter* iterator) {
    DbObjectReactorsDone(api_object_detail::Stored(object), iterator);
    return kStatusOk;
}

void ApiObjectAfterClose(ApiObject* object) {
    api_object_detail::Stored(object)->AfterClose();
}

// ---- Persistent reactor relays --------------------------------------------------------------------

void PersistentReactorNotify(PersistentReactorEntry* entry,
                             void (*deliver)(ApiObject* reactor, void* context), void* context) {
    // A null id marks an inert entry. It is skipped silently, which lets an entry whose reactor
    // has gone stay in its list.
    if (entry->id == kNullObjectId) return;
    ApiObject* reactor = nullptr;
    // The reactor is opened for notify for the length of one delivery. Each status below decides
    // what becomes of the notice and of the entry.
    const int status = ObjectOpenTyped(&reactor, entry->id, kOpenForNotify, 1, ApiObjectClassDesc());
    switch (status) {
        case kStatusOk:
            // The delivery runs between the open and the close, so the reactor pointer is good for
            // this call only and the callback must not keep it.
            deliver(reactor, context);
            ObjectClose(reactor);
            return;
        case kStatusNoObject:
            // The reactor object is gone: the entry stays inert from now on.
            entry->id = kNullObjectId;
            return;
        // The reactor is in use elsewhere, so this notice is lost: it is neither queued nor
        // reported. The entry keeps its id, and the next notice tries again.
        case kStatusBusy:
            return;
        default:
            FatalReport("%s(%d): %s (%s)", __FILE__, __LINE__, "persistent reactor cannot be notified",
                        StatusText(status));
    }
}

// The entity form of the relay. It differs from PersistentReactorNotify in returning a status and
// in opening the reactor without asking for a class, so it has to find out for itself whether the
// reactor is an entity.
int PersistentReactorNotifyEntity(PersistentReactorEntry* entry, std::uintptr_t word) {
    if (entry->id == kNullObjectId) return kStatusOk;
    ApiObject* reactor = nullptr;
    const int status = ObjectOpen(&reactor, entry->id, kOpenForNotify, 0);
    switch (status) {
        case kStatusOk: {
            // The cast gives null for a reactor that is not an entity. Such a reactor is not told
            // anything, but it was opened and so still has to be closed.
            auto* entity = KindCast<ApiEntity>(reactor);
            if (entity) entity->EntityNotice(word);
            // The result on this path is the status of the close; the entity's own answer is not
            // passed on.
            return ObjectClose(reactor);
        }
        case kStatusOpenForNotify: {
            // Already open for notify elsewhere: told without an open of its own, so nothing to close.
            auto* entity = KindCast<ApiEntity>(reactor);
            return entity ? entity->EntityNotice(word) : kStatusOk;
        }
        // A missing or busy reactor does not count as a failure for the caller. Unlike
        // PersistentReactorNotify, this leaves the id of a missing reactor in place, so the next
        // entity notice tries to open it again.
        case kStatusNoObject:
        case kStatusBusy:
            return kStatusOk;
        default:
            FatalReport("%s(%d): %s (%s)", __FILE__, __LINE__,
                        "persistent reactor cannot hear the entity notice", StatusText(status));
    }
    return status;
}

namespace api_object_detail {
// Carries a notice's arguments through the void pointer of PersistentReactorNotify. The delivery
// callbacks are lambdas without captures, as conversion to a plain function pointer requires, so
// they cannot hold the arguments themselves. The struct can live on the caller's stack because the
// delivery is over before the call returns.
struct RelayArgs {
    ApiObject* object;
    ApiObject* other;
    int value;
};
}  // namespace api_object_detail

// Writes one relay for each notice that takes only the object. Modified(X), for example, fills
// args with X, null and 0; PersistentReactorNotify opens the reactor r named by the entry; the
// lambda then calls r->Modified(X). With an inert entry or a busy reactor the lambda does not run.
#define DRAFTER_RELAY_ONE(Notice)                                                                            \
    void PersistentReactorEntry::Notice(ApiObject* object) {                                                 \
        api_object_detail::RelayArgs args{object, nullptr, 0};                                               \
        PersistentReactorNotify(                                                                             \
            this,                                                                                            \
            [](ApiObject* r, void* c) { r->Notice(static_cast<api_object_detail::RelayArgs*>(c)->object); }, \
            &args);                                                                                          \
    }

// Seven notices have this one-argument shape. Erased and Copied carry a second argument and are
// written out after the macro.
DRAFTER_RELAY_ONE(OpenCancelled)
DRAFTER_RELAY_ONE(Goodbye)
DRAFTER_RELAY_ONE(Modified)
DRAFTER_RELAY_ONE(ExtDataChanged)
DRAFTER_RELAY_ONE(Undone)
DRAFTER_RELAY_ONE(ModifiedAtClose)
DRAFTER_RELAY_ONE(SubObjectModified)

#undef DRAFTER_RELAY_ONE

void PersistentReactorEntry::Erased(ApiObject* object, int erased) {
    // The value field takes the erased flag, so that the reactor hears it unchanged next to the
    // object.
    api_object_detail::RelayArgs args{object, nullptr, erased};
    PersistentReactorNotify(
        this,
        [](ApiObject* r, void* c) {
            auto* a = static_cast<api_object_detail::RelayArgs*>(c);
            r->Erased(a->object, a->value);
        },
        &args);
}

// Source and copy travel in separate fields, and their order matters: the reactor hears the source
// first and the copy second.
void PersistentReactorEntry::Copied(ApiObject* object, ApiObject* copy) {
    api_object_detail::RelayArgs args{object, copy, 0};
    PersistentReactorNotify(
        this,
        [](ApiObject* r, void* c) {
            auto* a = static_cast<api_object_detail::RelayArgs*>(c);
            r->Copied(a->object, a->other);
        },
        &args);
}

int PersistentReactorEntry::RelayEntityNotice(std::uintptr_t word) {
    return PersistentReactorNotifyEntity(this, word);
}

// The descriptors must be the same one, so an object of a derived class does not match, and this
// test is also what makes the cast below valid. Two separate entries for the same reactor id are
// equal, and so are two inert entries, since both hold the null id.
int PersistentReactorEntry::Equals(const ObjectBase* other) const {
    if (!other || other->ClassDesc() != PersistentReactorEntryClassDesc()) return 0;
    return static_cast<const PersistentReactorEntry*>(other)->id == id ? 1 : 0;
}

// ---- ApiEntity and the further public classes ----------------------------------------------------

DRAFTER_DEFINE_CLASS(ApiEntity, "ApiEntity", "ApiObject")

ApiEntity::ApiEntity() : ApiObject(PlainTag{}) {
    // The base is built with PlainTag, so the entity implementation is created and bound here with
    // the entity's own class word and not the root's.
    CreateAndBind(ApiClass::kEntity);
}

ApiEntity::~ApiEntity() = default;

int ApiEntity::HearsEntityNotice() {
    return 1;
}

// Accepts the notice and does nothing with it; PersistentReactorNotifyEntity calls this for a
// reactor that is an entity.
int ApiEntity::EntityNotice(std::uintptr_t) {
    return kStatusOk;
}

// ---- ApiEntity operations: through the factory's accessors ----------------------------------------

namespace api_object_detail {
// The entity flag is what justifies the cast: static_cast verifies nothing at run time, so an
// implementation may carry kDbFlagEntity only if it really derives from EntityImplInterface.
// Checked comes first because the flags cannot be read through a null pointer.
EntityImplInterface* AsEntityImpl(DbObjectImpl* impl) {
    if (!(Checked(impl)->Flags() & kDbFlagEntity)) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusNotAnEntity));
    }
    return static_cast<EntityImplInterface*>(impl);
}
// Used by the operations that leave the entity as it is; those that change it go through
// EntityForWrite. A new forwarder must pick the matching one, because a factory may treat the two
// accessors differently.
EntityImplInterface* EntityForRead(const ApiEntity* entity) {
    return AsEntityImpl(ImplForRead(entity));
}
EntityImplInterface* EntityForWrite(const ApiEntity* entity) {
    return AsEntityImpl(ImplForWrite(entity));
}
}  // namespace api_object_detail

ObjectId* ApiEntityGetBlockId(const ApiEntity* entity, ObjectId* outId) {
    return api_object_detail::EntityForRead(entity)->GetBlockId(outId);
}
char* ApiEntityGetLayerName(const ApiEntity* entity) {
    return api_object_detail::EntityForRead(entity)->GetLayerName();
}
ObjectId* ApiEntityGetLayerId(const ApiEntity* entity, ObjectId* outId) {
    return api_object_detail::EntityForRead(entity)->GetLayerId(outId);
}
int ApiEntitySetLayerName(ApiEntity* entity, const char* name) {
    return api_object_detail::EntityForWrite(entity)->SetLayerName(name);
}
int ApiEntitySetLayerId(ApiEntity* entity, ObjectId layerId) {
    const ObjectId id = layerId;
    return api_object_detail::EntityForWrite(entity)->SetLayerId(id);
}
// The pointer from the implementation is dropped and the caller's own is returned, so the result
// is the same address that was passed in, whatever the implementation answers.
ColorValue* ApiEntityGetColor(const ApiEntity* entity, ColorValue* outColor) {
    api_object_detail::EntityForRead(entity)->GetColor(outColor);
    return outColor;
}
int ApiEntityGetColorIndex(const ApiEntity* entity) {
    return api_object_detail::EntityForRead(entity)->GetColorIndex();
}
int ApiEntitySetColorIndex(ApiEntity* entity, int index) {
    return api_object_detail::EntityForWrite(entity)->SetColorIndex(index);
}
int ApiEntitySetColor(ApiEntity* entity, const ColorValue& color) {
    return api_object_detail::EntityForWrite(entity)->SetColor(color);
}
char* ApiEntityGetLinetypeName(const ApiEntity* entity) {
    return api_object_detail::EntityForRead(entity)->GetLinetypeName();
}
ObjectId* ApiEntityGetLinetypeId(const ApiEntity* entity, ObjectId* outId) {
    return api_object_detail::EntityForRead(entity)->GetLinetypeId(outId);
}
int ApiEntitySetLinetypeName(ApiEntity* entity, const char* name) {
    return api_object_detail::EntityForWrite(entity)->SetLinetypeName(name);
}
int ApiEntitySetLinetypeIndex(ApiEntity* entity, int index) {
    return api_object_detail::EntityForWrite(entity)->SetLinetypeIndex(index);
}
int ApiEntitySetLinetypeId(ApiEntity* entity, ObjectId linetypeId) {
    const ObjectId id = linetypeId;
    return api_object_detail::EntityForWrite(entity)->SetLinetypeId(id);
}
double ApiEntityGetLinetypeScale(const ApiEntity* entity) {
    return api_object_detail::EntityForRead(entity)->GetLinetypeScale();
}
int ApiEntitySetLinetypeScale(ApiEntity* entity, double scale) {
    return api_object_detail::EntityForWrite(entity)->SetLinetypeScale(scale);
}
int ApiEntityGetVisibility(const ApiEntity* entity) {
    return api_object_detail::EntityForRead(entity)->GetVisibility();
}
int ApiEntitySetVisibility(ApiEntity* entity, int visibility) {
    return api_object_detail::EntityForWrite(entity)->SetVisibility(visibility);
}
int ApiEntitySetPropertiesFrom(ApiEntity* entity, const ApiEntity* other) {
    return api_object_detail::EntityForWrite(entity)->SetPropertiesFrom(other);
}
// Returns the caller's pointer, as ApiEntityGetColor does. If the implementation gives the
// operation no body, the matrix behind it is unchanged, and the returned pointer does not show
// that.
Matrix44* ApiEntityGetCoordMatrix(const ApiEntity* entity, Matrix44* outMatrix) {
    api_object_detail::EntityForRead(entity)->GetCoordMatrix(outMatrix);
    return outMatrix;
}
int ApiEntityGetExtents(const ApiEntity* entity, Point3* outPair) {
    return api_object_detail::EntityForRead(entity)->GetExtents(outPair);
}
int ApiEntityQueryWord(const ApiEntity* entity, std::uintptr_t word) {
    return api_object_detail::EntityForRead(entity)->QueryWord(word);
}
// All six words go on as plain integers in the same order. The compiler cannot notice two of them
// being swapped or a wrong pointer being passed, so the caller and the implementation have to
// agree on each position.
int ApiEntitySubentityAtMarker(const ApiEntity* entity, std::uintptr_t spare, std::uintptr_t marker,
                               std::uintptr_t pickPoint, std::uintptr_t viewData, std::uintptr_t outCount,
                               std::uintptr_t outPath) {
    return api_object_detail::EntityForRead(entity)->SubentityAtMarker(spare, marker, pickPoint, viewData,
                                                                       outCount, outPath);
}
int ApiEntityGetEditPoints(const ApiEntity* entity, Point3Array* outPoints, IntArray* outSnapModes,
                           IntArray* outGeometryIds) {
    return api_object_detail::EntityForRead(entity)->GetEditPoints(outPoints, outSnapModes, outGeometryIds);
}
int ApiEntityMoveEditPoints(ApiEntity* entity, const IntArray* indices, const Vector3& offset) {
    return api_object_detail::EntityForWrite(entity)->MoveEditPoints(indices, offset);
}
int ApiEntityGetStretchPoints(const ApiEntity* entity, Point3Array* outPoints) {
    return api_object_detail::EntityForRead(entity)->GetStretchPoints(outPoints);
}
int ApiEntityMoveStretchPoints(ApiEntity* entity, const IntArray* indices, const Vector3& offset) {
    return api_object_detail::EntityForWrite(entity)->MoveStretchPoints(indices, offset);
}
int ApiEntityIntersectWith(const ApiEntity* entity, const ApiEntity* other, int kind, Point3Array* outPoints,
                           std::uintptr_t wordA, std::uintptr_t wordB) {
    return api_object_detail::EntityForRead(entity)->IntersectWith(other, kind, outPoints, wordA, wordB);
}
// The overload with a plane ends in an operation of its own, IntersectWithPlane. The plane is an
// untyped pointer that is passed on without a check, so its real type is a matter between the
// caller and the implementation.
int ApiEntityIntersectWith(const ApiEntity* entity, const ApiEntity* other, int kind, const void* plane,
                           Point3Array* outPoints, std::uintptr_t wordA, std::uintptr_t wordB) {
    return api_object_detail::EntityForRead(entity)->IntersectWithPlane(other, kind, plane, outPoints, wordA,
                                                                        wordB);
}
int ApiEntityCheckOpen(const ApiEntity* entity) {
    return api_object_detail::EntityForRead(entity)->CheckOpen();
}
int ApiEntityTransformBy(ApiEntity* entity, const Matrix44& matrix) {
    return api_object_detail::EntityForWrite(entity)->TransformBy(matrix);
}
// Read access is enough here, unlike for ApiEntityTransformBy: the entity is const and the outcome
// leaves through outCopy. Explode and Convert below follow the same pattern.
int ApiEntityTransformedCopy(const ApiEntity* entity, const Matrix44& matrix, ApiEntity** outCopy) {
    return api_object_detail::EntityForRead(entity)->TransformedCopy(matrix, outCopy);
}
int ApiEntityExplode(const ApiEntity* entity, LinkedList* outPieces) {
    return api_object_detail::EntityForRead(entity)->Explode(outPieces);
}
int ApiEntityConvert(const ApiEntity* entity, int kind, ObjectBase** outResult) {
    return api_object_detail::EntityForRead(entity)->Convert(kind, outResult);
}
int ApiEntityGraphicsModified(ApiEntity* entity, int flag) {
    return api_object_detail::EntityForWrite(entity)->GraphicsModified(flag);
}
int ApiEntityNotifyHook(ApiEntity* entity) {
    return api_object_detail::EntityForWrite(entity)->NotifyHook();
}
int ApiEntitySetDatabaseDefaults(ApiEntity* entity, ApiDatabase* database) {
    return api_object_detail::EntityForWrite(entity)->SetDatabaseDefaults(database);
}

// ---- ApiDbObjectHolder ----------------------------------------------------------------------------

DRAFTER_DEFINE_CLASS(ApiDbObjectHolder, "ApiDbObjectHolder", "ObjectBase")

ApiDbObjectHolder::~ApiDbObjectHolder() {
    // The holder owns its iterator. The field is cleared before the delete, so that anything which
    // asks the holder meanwhile finds none.
    SubEntityIteratorImpl* owned = owned_;
    owned_ = nullptr;
    if (owned) ObjectDelete(owned, kDeleteFreeStorage);
}

namespace api_object_detail {
// A holder without an iterator is reported like an iterator without a position. The iterator comes
// back changeable even from a const holder, since the holder's constness does not extend to what
// it points at.
SubEntityIteratorImpl* HolderIterator(const ApiDbObjectHolder* holder) {
    SubEntityIteratorImpl* owned = holder->Owned();
    if (!owned) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusIteratorNoPosition));
    return owned;
}
}  // namespace api_object_detail

// Cannot serve to find out whether the holder is filled: without an iterator, even this question
// ends in the fatal report. Callers that are unsure must look at Owned() first.
int ApiDbObjectHolderDone(const ApiDbObjectHolder* holder) {
    return api_object_detail::HolderIterator(holder)->Done();
}
ObjectId* ApiDbObjectHolderNextId(ApiDbObjectHolder* holder, ObjectId* outId, int flagA, int flagB) {
    return api_object_detail::HolderIterator(holder)->NextId(outId, flagA, flagB);
}
ApiObject* ApiDbObjectHolderNextObject(ApiDbObjectHolder* holder, int flag) {
    return api_object_detail::HolderIterator(holder)->NextObject(flag);
}
ApiObject* ApiDbObjectHolderCurrentObject(const ApiDbObjectHolder* holder) {
    return api_object_detail::HolderIterator(holder)->CurrentObject();
}
ObjectId* ApiDbObjectHolderCurrentId(const ApiDbObjectHolder* holder, ObjectId* outId) {
    return api_object_detail::HolderIterator(holder)->CurrentId(outId);
}

// One line per concrete class yields descriptor, constructor and destructor. ApiLayerTable with
// base ApiSymbolTable and kLayerTable gets the descriptor name "ApiLayerTable" under
// "ApiSymbolTable", and a constructor that binds the kLayerTable implementation. Names are made
// from the C++ identifiers, so renaming a class also changes its descriptor name.
#define DRAFTER_API_REGISTERED_DEFINE(Cls, Base, kind) \
    DRAFTER_DEFINE_CLASS(Cls, #Cls, #Base)             \
    Cls::Cls() : Base(PlainTag{}) {                    \
        CreateAndBind(ApiClass::kind);                 \
    }                                                  \
    Cls::~Cls() = default;

DRAFTER_API_REGISTERED_DEFINE(ApiDictionary, ApiObject, kDictionary)
DRAFTER_API_REGISTERED_DEFINE(ApiMlineStyle, ApiObject, kMlineStyle)

DRAFTER_DEFINE_ABSTRACT_CLASS(ApiSymbolTable, "ApiSymbolTable", "ApiObject")
ApiSymbolTable::~ApiSymbolTable() = default;

// Abstract classes get a descriptor but no constructor here that creates an implementation; the
// concrete class at the end of the chain picks the class word.
DRAFTER_DEFINE_ABSTRACT_CLASS(ApiViewTableBase, "ApiViewTableBase", "ApiSymbolTable")
ApiViewTableBase::~ApiViewTableBase() = default;

DRAFTER_API_REGISTERED_DEFINE(ApiBlockTable, ApiSymbolTable, kBlockTable)
DRAFTER_API_REGISTERED_DEFINE(ApiLayerTable, ApiSymbolTable, kLayerTable)
DRAFTER_API_REGISTERED_DEFINE(ApiTextStyleTable, ApiSymbolTable, kTextStyleTable)
DRAFTER_API_REGISTERED_DEFINE(ApiLinetypeTable, ApiSymbolTable, kLinetypeTable)
DRAFTER_API_REGISTERED_DEFINE(ApiUcsTable, ApiSymbolTable, kUcsTable)
DRAFTER_API_REGISTERED_DEFINE(ApiAppIdTable, ApiSymbolTable, kAppIdTable)
DRAFTER_API_REGISTERED_DEFINE(ApiDimStyleTable, ApiSymbolTable, kDimStyleTable)
DRAFTER_API_REGISTERED_DEFINE(ApiViewTable, ApiViewTableBase, kViewTable)
DRAFTER_API_REGISTERED_DEFINE(ApiViewportTable, ApiViewTableBase, kViewportTable)

DRAFTER_DEFINE_ABSTRACT_CLASS(ApiTableRecord, "ApiTableRecord", "ApiObject")
ApiTableRecord::~ApiTableRecord() = default;

DRAFTER_DEFINE_ABSTRACT_CLASS(ApiViewRecordBase, "ApiViewRecordBase", "ApiTableRecord")
ApiViewRecordBase::~ApiViewRecordBase() = default;

// The fourth, view, ucs and viewport-number records are not in this list. They take their
// descriptors from the object model through the slot macro below, and for that reason
// ApiObjectClassesRegister does not name them either.
DRAFTER_API_REGISTERED_DEFINE(ApiBlockRecord, ApiTableRecord, kBlockRecord)
DRAFTER_API_REGISTERED_DEFINE(ApiLayerRecord, ApiTableRecord, kLayerRecord)
DRAFTER_API_REGISTERED_DEFINE(ApiTextStyleRecord, ApiTableRecord, kTextStyleRecord)
DRAFTER_API_REGISTERED_DEFINE(ApiLinetypeRecord, ApiTableRecord, kLinetypeRecord)
DRAFTER_API_REGISTERED_DEFINE(ApiAppIdRecord, ApiTableRecord, kAppIdRecord)
DRAFTER_API_REGISTERED_DEFINE(ApiDimStyleRecord, ApiTableRecord, kDimStyleRecord)
DRAFTER_API_REGISTERED_DEFINE(ApiViewportRecord, ApiViewRecordBase, kViewportRecord)

// The descriptors of these classes are the object model's slots, registered with the model's classes.
#define DRAFTER_API_MODEL_SLOT_DEFINE(Cls, Base, kind, slot) \
    ClassDescriptor* Cls##ClassDesc() {                      \
        return slot##ClassDesc();                            \
    }                                                        \
    ClassDescriptor* Cls::ClassDesc() const {                \
        return slot##ClassDesc();                            \
    }                                                        \
    Cls::Cls() : Base(PlainTag{}) {                          \
        CreateAndBind(ApiClass::kind);                       \
    }                                                        \
    Cls::~Cls() = default;

DRAFTER_API_MODEL_SLOT_DEFINE(ApiFourthTable, ApiSymbolTable, kFourthTable, FourthTableImpl)
DRAFTER_API_MODEL_SLOT_DEFINE(ApiViewportNumberTable, ApiSymbolTable, kViewportNumberTable,
                              ViewportNumberTableImpl)
DRAFTER_API_MODEL_SLOT_DEFINE(ApiFourthRecord, ApiTableRecord, kFourthRecord, FourthRecordImpl)
DRAFTER_API_MODEL_SLOT_DEFINE(ApiViewRecord, ApiViewRecordBase, kViewRecord, ViewRecordImpl)
DRAFTER_API_MODEL_SLOT_DEFINE(ApiUcsRecord, ApiTableRecord, kUcsRecord, UcsRecordImpl)
DRAFTER_API_MODEL_SLOT_DEFINE(ApiViewportNumberRecord, ApiTableRecord, kViewportNumberRecord,
                              ViewportNumberRecordImpl)

#undef DRAFTER_API_MODEL_SLOT_DEFINE

#undef DRAFTER_API_REGISTERED_DEFINE

DRAFTER_DEFINE_ABSTRACT_CLASS(ApiDatabase, "ApiDatabase", "ObjectBase")

void ApiObjectClassesRegister() {
    // Each base is registered before the classes derived from it. A class added with
    // DRAFTER_API_REGISTERED_DEFINE needs a line of its own here, ahead of ClassResolveAll;
    // classes defined through the slot macro do not.
    ApiObjectClassRegister();
    ApiEntityClassRegister();
    ApiDictionaryClassRegister();
    ApiMlineStyleClassRegister();
    ApiSymbolTableClassRegister();
    ApiViewTableBaseClassRegister();
    ApiBlockTableClassRegister();
    ApiLayerTableClassRegister();
    ApiTextStyleTableClassRegister();
    ApiLinetypeTableClassRegister();
    ApiUcsTableClassRegister();
    ApiAppIdTableClassRegister();
    ApiDimStyleTableClassRegister();
    ApiViewTableClassRegister();
    ApiViewportTableClassRegister();
    ApiTableRecordClassRegister();
    ApiViewRecordBaseClassRegister();
    ApiBlockRecordClassRegister();
    ApiLayerRecordClassRegister();
    ApiTextStyleRecordClassRegister();
    ApiLinetypeRecordClassRegister();
    ApiAppIdRecordClassRegister();
    ApiDimStyleRecordClassRegister();
    ApiViewportRecordClassRegister();
    ApiDatabaseClassRegister();
    ApiDbObjectHolderClassRegister();
    // Has to follow the last registration, because the descriptors refer to their bases by name
    // and a base must be known before it can be found.
    ClassResolveAll();
    api_object_detail::InstallPublicNotices();
}

// ---- ApiDatabase ---------------------------------------------------------------------------------

ApiDatabase::ApiDatabase(int initialContents) {
    impl_ = RequireFactory()->CreateDatabase(this);
    // A null implementation leaves a database object that exists but can do nothing. The
    // constructor has no status to return, so the creator has to test Impl().
    if (impl_ && initialContents) impl_->InitialContents(1);
}

ApiDatabase::~ApiDatabase() {
    // The field is cleared first, so while the implementation is being deleted this object already
    // answers null from Impl(), although it may still be the current database.
    DatabaseImplInterface* impl = impl_;
    impl_ = nullptr;
    if (impl) ObjectDelete(impl, kDeleteFreeStorage);
    // Only the database that is going is forgotten; if another one is current, it stays so.
    if (g_currentDatabaseWrapper == this) g_currentDatabaseWrapper = nullptr;
}

namespace {
// A null database and a database whose implementation could not be made are reported with the same
// status, so the message alone does not tell the two apart.
DatabaseImplInterface* CheckedDatabase(const ApiDatabase* database) {
    DatabaseImplInterface* impl = database ? database->Impl() : nullptr;
    if (!impl) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusNoDatabase));
    return impl;
}
}  // namespace

int ApiDatabaseCreateOnStream(ApiDatabase** outDatabase, FilerBase* filer, ObjectBase* undoRecorder) {
    *outDatabase = nullptr;
    // Built with 0, that is without initial contents: what the database holds is to come from the
    // read below.
    ApiDatabase* database = new ApiDatabase(0);
    if (!database) return kStatusOutOfMemory;
    if (!database->Impl()) {
        // The implementation could not be made: nothing to read into.
        delete database;
        return kStatusOutOfMemory;
    }
    *outDatabase = database;
    // Set before the read starts, so that the recorder is already in place for whatever the read
    // does.
    database->Impl()->SetUndoRecorder(undoRecorder);
    // The output was filled before this call, so a failed read gives the caller both a failure
    // status and a database that it still has to delete. Only the out-of-memory returns above
    // leave *outDatabase null.
    return database->Impl()->Read(filer);
}

int ApiDatabaseGetBlockTable(ApiDatabase* database, ApiBlockTable** outTable, int mode) {
    return CheckedDatabase(database)->OpenBlockTable(outTable, mode);
}

int ApiDatabaseIdFromHandle(ApiDatabase* database, ObjectId* outId, int create, Handle64 handle, int spare) {
    return CheckedDatabase(database)->IdFromHandle(outId, create, handle, spare);
}

FilerBase* ApiDatabaseFiler(ApiDatabase* database) {
    return CheckedDatabase(database)->DrawingFiler();
}

int ApiDatabaseAddNonEntity(ApiDatabase* database, ObjectId* outId, ApiObject* object) {
    // An object of an unregistered class (null descriptor) does not count as an entity here.
    const ClassDescriptor* have = object ? object->ClassDesc() : nullptr;
    // Classes derived from ApiEntity are refused as well, and this happens before the database is
    // looked at. A null object passes this test and goes on to AddObject, which has to decide
    // about it.
    if (have && IsKindOf(have, ApiEntityClassDesc())) return kStatusEntityNotAllowed;
    return CheckedDatabase(database)->AddObject(outId, object);
}

ApiDatabase* CurrentDatabaseWrapper() {
    return g_currentDatabaseWrapper;
}

// The previous database is returned for a temporary switch: set B, keep the returned A, work, then
// set A again. A must still exist at that point, because its destructor clears the pointer only
// while A is the current one.
ApiDatabase* CurrentDatabaseWrapperSet(ApiDatabase* database) {
    ApiDatabase* previous = g_currentDatabaseWrapper;
    g_currentDatabaseWrapper = database;
    return previous;
}

}  // namespace drafter
