// Public object layer: construction, binding, deletion and the forwarders of the roots.
#include "database/api_object.h"

#include "database/handle_node.h"
#include "database/object_model.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// Borrowed: ObjectFactoryInstall swaps this pointer and deletes nothing, so whoever installs a
// factory must keep it alive while public objects are in use.
ApiFactoryInterface* g_objectFactory = nullptr;
// Also borrowed. The ApiDatabase destructor clears it when the current database goes away.
ApiDatabase* g_currentDatabaseWrapper = nullptr;

// Public constructors call the factory unconditionally: constructing a public object before the
// object model has a factory is a start-up fault.
ApiFactoryInterface* RequireFactory() {
    ApiFactoryInterface* factory = g_objectFactory;
    if (!factory) FatalReport("%s(%d): %s", __FILE__, __LINE__, "no object factory");
    return factory;
}

// Asks the installed factory instead of reading Impl() directly, which leaves the factory in
// charge of access. DbObjectGetId avoids this path on purpose.
DbObjectImpl* ImplForWrite(const ApiObject* object) {
    return RequireFactory()->ImplOfForWrite(object);
}

DbObjectImpl* ImplForRead(const ApiObject* object) {
    return RequireFactory()->ImplOfForRead(object);
}

// A forwarder reached an object without implementation (taken away or never made): a caller fault.
DbObjectImpl* Checked(DbObjectImpl* impl) {
    if (!impl) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusNoObject));
    return impl;
}

}  // namespace

// ---- Implementation interfaces --------------------------------------------------------------------

TableIteratorImpl::~TableIteratorImpl() = default;

// Being noexcept, a null result makes the new expression yield null without running the
// constructor. Storage from here must go back through the matching operator delete.
void* TableIteratorImpl::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

void TableIteratorImpl::operator delete(void* address) noexcept {
    MemFreeObject(address);
}

// The defaults in this group refuse the operation, and clear the output where there is one, so
// that a caller who ignores the status does not pick up a stale pointer or id.
int SymbolTableImplInterface::GetRecord(const char*, int, ApiTableRecord** outRecord, int) {
    if (outRecord) *outRecord = nullptr;
    return kStatusFailed;
}

// Built on GetRecordId with erased records left out, so an erased name counts as absent. So does a
// look-up that fails for some other reason: whatever is not kStatusOk gives 0.
int SymbolTableImplInterface::Has(const char* name) {
    ObjectId id = kNullObjectId;
    return GetRecordId(name, &id, 0, 0) == kStatusOk ? 1 : 0;
}

int SymbolTableImplInterface::Add(ApiTableRecord*) {
    return kStatusFailed;
}

int SymbolTableImplInterface::AddWithId(ObjectId* outId, ApiTableRecord*) {
    if (outId) *outId = kNullObjectId;
    return kStatusFailed;
}

int SymbolTableImplInterface::RecordKind() {
    return 0;
}

int TableRecordImplInterface::SetName(const char*) {
    return kStatusFailed;
}

// ---- The factory ---------------------------------------------------------------------------------

ApiFactoryInterface::~ApiFactoryInterface() = default;

// This version makes no difference between reading and writing and passes a null object on as a
// null implementation, which Checked then reports.
DbObjectImpl* ApiFactoryInterface::ImplOfForWrite(const ApiObject* object) {
    return object ? object->Impl() : nullptr;
}

DbObjectImpl* ApiFactoryInterface::ImplOfForRead(const ApiObject* object) {
    return object ? object->Impl() : nullptr;
}

// Only stores the pointer; it does not delete an implementation the object already had.
void ApiFactoryInterface::Bind(ApiObject* object, DbObjectImpl* impl) {
    if (object) object->SetImpl(impl);
}

// Deletes the implementation alone. A public object still bound to it keeps its pointer, unlike in
// ApiObjectDestroy, which clears that first.
void ApiFactoryInterface::DestroyImpl(DbObjectImpl* impl) {
    if (impl) ObjectDelete(impl, kDeleteFreeStorage);
}

ApiFactoryInterface* ObjectFactoryInstance() {
    return g_objectFactory;
}

// Hands back the former factory so that it can be restored. Null is accepted, but constructing a
// public object after that ends in RequireFactory's fatal report.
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

ApiObject::~ApiObject() {
    // Derived destructors have finished by now, so the implementation outlives them and is deleted
    // in this one place for the whole class tree.
    ApiObjectDestroy(this);
}

// Called from the body of a concrete class's constructor, when its bases are already built. The
// factory receives the object under construction, along with the class wanted. A null result is
// bound as it is, so the object then exists without an implementation; ModelClassInstanceMake
// tests for this.
void ApiObject::CreateAndBind(ApiClass cls) {
    ApiFactoryInterface* factory = RequireFactory();
    DbObjectImpl* impl = factory->Create(cls, this);
    factory->Bind(this, impl);
}

// The notification defaults accept: a class that has nothing to do on open or close need not
// override them.
int ApiObject::OpenNotify(int) {
    return kStatusOk;
}

int ApiObject::CloseNotify() {
    return kStatusOk;
}

void ApiObject::SubObjectNotice(ApiObject*) {}

void* ApiObject::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

void ApiObject::operator delete(void* address) noexcept {
    ApiPublicFree(address);
}

// Releases storage without running a destructor. It pairs with MemAllocObject, which both
// ApiObject and ApiTableIterator use for their operator new.
void ApiPublicFree(void* address) {
    MemFreeObject(address);
}

// Deletes the implementation but not the public object, whose storage remains the caller's matter.
// The object must not be null.
void ApiObjectDestroy(ApiObject* object) {
    DbObjectImpl* impl = object->Impl();
    // Cleared first, so that a second destroy (or a reactor told during the deletion) finds nothing.
    object->SetImpl(nullptr);
    if (impl) ObjectDelete(impl, kDeleteFreeStorage);
}

// Tolerates a null object and does not involve the factory, so it also works when none is
// installed.
DbObjectImpl* ObjectImpl(const ApiObject* object) {
    return object ? object->Impl() : nullptr;
}

// ---- Root forwarders -----------------------------------------------------------------------------

int ObjectClose(ApiObject* object) {
    // The forwarders from here on share one path: the factory gives the implementation for reading
    // or writing, Checked reports a fatal error if there is none, and the call is passed on with
    // its result returned unchanged.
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

void DbObjectGetId(const ApiObject* object, ObjectId* outId) {
    // Reads the node field directly: no open check, so that ids can be taken of closed objects.
    const DbObjectImpl* impl = ObjectImpl(object);
    *outId = impl ? ObjectIdFromNode(impl->Node()) : kNullObjectId;
}

void ApiObjectAssertWrite(ApiObject* object, int autoUndo, int record) {
    // Passes kUndoKindSetter with the notice, so the implementation can tell a setter's change
    // from other kinds.
    Checked(ImplForWrite(object))->NotifyWriter(autoUndo, record, kUndoKindSetter);
}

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
    // Takes the read path, as it asks about the write state without needing it.
    return Checked(ImplForRead(object))->IsWriteOpen();
}

// ---- ApiEntity and the further public classes ----------------------------------------------------

DRAFTER_DEFINE_CLASS(ApiEntity, "ApiEntity", "ApiObject")

ApiEntity::ApiEntity() : ApiObject(PlainTag{}) {
    // The tagged base constructor is used because plain ApiObject() would already create a kObject
    // implementation, which this call would then replace without deleting.
    CreateAndBind(ApiClass::kEntity);
}

ApiEntity::~ApiEntity() = default;

// Defines the descriptor, constructor and destructor of a concrete class. Base serves twice, as
// the C++ base and, turned into a string, as the parent's registered name, so the two cannot drift
// apart. For example, ApiDictionary with ApiObject registers "ApiDictionary" under "ApiObject" and
// creates kDictionary.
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

// An abstract level makes no implementation; that is left to the concrete constructors below it,
// here those of ApiViewTable and ApiViewportTable.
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

// Parent of both ApiViewportRecord, which has its own registered descriptor, and ApiViewRecord,
// which uses a model slot.
DRAFTER_DEFINE_ABSTRACT_CLASS(ApiViewRecordBase, "ApiViewRecordBase", "ApiTableRecord")
ApiViewRecordBase::~ApiViewRecordBase() = default;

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
    // Parents come before their children in this list: ApiSymbolTable before ApiViewTableBase, and
    // that before ApiViewTable. Classes with a model slot are left out, because their descriptors
    // are registered with the model.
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
    // Has to come last. The classes name their parents by string, so this pass runs when the
    // classes above are all registered.
    ClassResolveAll();
}

// ---- Tables and records --------------------------------------------------------------------------

int ApiSymbolTableGetRecordId(const ApiSymbolTable* table, const char* name, ObjectId* outId,
                              int includeErased) {
    // The cast is not checked at run time. It relies on the factory giving each table class an
    // implementation derived from SymbolTableImplInterface.
    auto* impl = static_cast<SymbolTableImplInterface*>(Checked(ImplForRead(table)));
    return impl->GetRecordId(name, outId, includeErased, 0);
}

int ApiTableNewIterator(const ApiSymbolTable* table, ApiTableIterator** outIterator, int fromStart,
                        int skipErased) {
    *outIterator = nullptr;
    // The output is already null at this point, so each failure below leaves the caller with no
    // iterator.
    auto* impl = static_cast<SymbolTableImplInterface*>(Checked(ImplForRead(table)));
    ApiTableIterator* iterator = new ApiTableIterator();
    // This test can work because ApiTableIterator's operator new is noexcept and reports failure
    // as null.
    if (!iterator) return kStatusOutOfMemory;
    int status = kStatusOk;
    TableIteratorImpl* implIterator = impl->NewIterator(&status, iterator, fromStart, skipErased);
    // Pointer and status must agree: an iterator with kStatusOk, or null with an error. Null with
    // kStatusOk is reported as kStatusFailed; an iterator with an error is reported under that
    // error.
    if ((implIterator != nullptr) != (status == kStatusOk)) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__,
                    StatusText(status == kStatusOk ? kStatusFailed : status));
    }
    if (status != kStatusOk) {
        delete iterator;
        return status;
    }
    // From here the public iterator owns the implementation and deletes it in its destructor; the
    // caller owns the public iterator.
    iterator->SetImpl(implIterator);
    *outIterator = iterator;
    return kStatusOk;
}

int ApiTableRecordGetName(const ApiTableRecord* record, char** outName) {
    // The same unchecked cast as for tables, this time resting on record classes having a
    // TableRecordImplInterface.
    auto* impl = static_cast<TableRecordImplInterface*>(Checked(ImplForRead(record)));
    return impl->GetName(outName);
}

// ---- ApiTableIterator ----------------------------------------------------------------------------

ApiTableIterator::~ApiTableIterator() {
    TableIteratorImpl* impl = impl_;
    // Cleared before the delete, so code that reaches this iterator during the deletion finds no
    // implementation. Deleting a null pointer does nothing.
    impl_ = nullptr;
    delete impl;
}

void* ApiTableIterator::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

void ApiTableIterator::operator delete(void* address) noexcept {
    ApiPublicFree(address);
}

namespace {
// The iterator itself must not be null, as it is read without a test; just a missing
// implementation is reported. The four iterator calls below all pass through here.
TableIteratorImpl* CheckedIterator(const ApiTableIterator* iterator) {
    TableIteratorImpl* impl = iterator->Impl();
    if (!impl) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusIteratorNoPosition));
    return impl;
}
}  // namespace

int ApiTableIteratorDone(const ApiTableIterator* iterator) {
    return CheckedIterator(iterator)->Done();
}

int ApiTableIteratorGetId(const ApiTableIterator* iterator, ObjectId* outId) {
    return CheckedIterator(iterator)->GetId(outId);
}

int ApiTableIteratorGetRecord(const ApiTableIterator* iterator, int mode, ApiTableRecord** outRecord,
                              int openErased) {
    return CheckedIterator(iterator)->GetRecord(mode, outRecord, openErased);
}

int ApiTableIteratorStep(ApiTableIterator* iterator, int forward, int skipErased) {
    return CheckedIterator(iterator)->Step(forward, skipErased);
}

// ---- ApiDatabase ---------------------------------------------------------------------------------

ApiDatabase::ApiDatabase(int initialContents) {
    impl_ = RequireFactory()->CreateDatabase(this);
    // With initialContents 0 the database stays unfilled, which is what ApiDatabaseCreateOnStream
    // needs before it reads the contents from a filer. A failed creation leaves impl_ null and is
    // not reported here, so callers test Impl().
    if (impl_ && initialContents) impl_->InitialContents(1);
}

ApiDatabase::~ApiDatabase() {
    DatabaseImplInterface* impl = impl_;
    // The same order as in ApiObjectDestroy: detach first, then delete, so that nothing called
    // during the deletion gets back to a half-destroyed implementation.
    impl_ = nullptr;
    if (impl) ObjectDelete(impl, kDeleteFreeStorage);
    // Without this the current-database pointer would go on pointing to freed storage. Another
    // database's wrapper is left alone.
    if (g_currentDatabaseWrapper == this) g_currentDatabaseWrapper = nullptr;
}

namespace {
// A null database and one without an implementation are treated alike: both are reported as
// kStatusNoDatabase.
DatabaseImplInterface* CheckedDatabase(const ApiDatabase* database) {
    DatabaseImplInterface* impl = database ? database->Impl() : nullptr;
    if (!impl) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusNoDatabase));
    return impl;
}
}  // namespace

// Creates an empty database and fills it from the filer. *outDatabase is set before reading
// starts, so when Read returns an error the caller still receives the database and has to delete
// it. It stays null when creation fails.
int ApiDatabaseCreateOnStream(ApiDatabase** outDatabase, FilerBase* filer, ObjectBase* undoRecorder) {
    *outDatabase = nullptr;
    ApiDatabase* database = new ApiDatabase(0);
    if (!database) return kStatusOutOfMemory;
    if (!database->Impl()) {
        // The implementation could not be made: nothing to read into.
        delete database;
        return kStatusOutOfMemory;
    }
    *outDatabase = database;
    // Set before Read, so that the recorder is in place while the contents come in.
    database->Impl()->SetUndoRecorder(undoRecorder);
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
    // IsKindOf also catches classes derived from ApiEntity. The test comes before the database is
    // looked at, so an entity is refused even when the database is null. A null object skips the
    // test and goes on to AddObject.
    if (have && IsKindOf(have, ApiEntityClassDesc())) return kStatusEntityNotAllowed;
    return CheckedDatabase(database)->AddObject(outId, object);
}

ApiDatabase* CurrentDatabaseWrapper() {
    return g_currentDatabaseWrapper;
}

// Takes no ownership and returns the former database, so a caller can switch for a while and then
// restore it. Null means that there is no current database.
ApiDatabase* CurrentDatabaseWrapperSet(ApiDatabase* database) {
    ApiDatabase* previous = g_currentDatabaseWrapper;
    g_currentDatabaseWrapper = database;
    return previous;
}

}  // namespace drafter
