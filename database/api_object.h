// Public object layer.
//
// Callers hold public objects: a table of virtual operations and a pointer to the object's implementation,
// nothing else. Every public operation forwards to one operation of the implementation, so the public
// classes stay fixed while implementations change. Each registered constructor asks the object factory to
// make the implementation for its class and then to bind it to the public object; deleting the public
// object deletes its implementation, once.
//
// The factory is reached through ApiFactoryInterface (ObjectFactoryInstance / ObjectFactoryInstall); the
// object-model start-up installs the real factory, tests install a small one.
//
// The public layer never depends on implementation layouts: the operations it needs of the implementations
// of tables, records, table iterators and databases are the abstract interfaces declared here, which the
// implementation classes derive from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/db_object_impl.h"
#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiObject;
class ApiDatabase;
class ApiSymbolTable;
class ApiTableRecord;
class ApiTableIterator;
class ApiBlockTable;
class FilerBase;
class ApiIdMapping;
class IdMappingImpl;
class IdIteratorImpl;
class DatabaseImpl;

// ---- Implementation interfaces the public layer forwards to --------------------------------------

// The implementation iterator of a symbol table: made by the table's implementation, owned by its public
// ApiTableIterator.
class TableIteratorImpl {
public:
    virtual ~TableIteratorImpl();
    // Non-zero when the walk is over.
    virtual int Done() = 0;
    // The id of the current record → status.
    virtual int GetId(ObjectId* outId) = 0;
    // Opens the current record (open mode, out record, open-erased flag) → status.
    virtual int GetRecord(int mode, ApiTableRecord** outRecord, int openErased) = 0;
    // Moves one record on (forward flag, skip-erased flag) → status.
    virtual int Step(int forward, int skipErased) = 0;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* address) noexcept;
};

// The operations of a symbol table's implementation that its public object uses.
class SymbolTableImplInterface : public DbObjectImpl {
public:
    explicit SymbolTableImplInterface(ApiObject* publicObject) : DbObjectImpl(publicObject) {}
    // The id of the record of that name (name, out id, include-erased flag, reserved: always 0) → status.
    virtual int GetRecordId(const char* name, ObjectId* outId, int includeErased, int reserved) = 0;
    // A new implementation iterator for the public iterator (out status, public iterator, from-start flag,
    // skip-erased flag): non-null exactly when *outStatus is 0.
    virtual TableIteratorImpl* NewIterator(int* outStatus, ApiTableIterator* publicIterator, int fromStart,
                                           int skipErased) = 0;
    // Opens the record of that name (name, mode, out record, open-erased flag) → status. Default: 150.
    virtual int GetRecord(const char* name, int mode, ApiTableRecord** outRecord, int openErased);
    // Non-zero when a record of that name exists. Default: GetRecordId answers 0.
    virtual int Has(const char* name);
    // Adds a new record → status. Default: 150.
    virtual int Add(ApiTableRecord* record);
    // Adds a new record and gives its id (out id, record) → status. Default: 150.
    virtual int AddWithId(ObjectId* outId, ApiTableRecord* record);
    // The record kind 1..11 of the table's records. Default: 0 (none).
    virtual int RecordKind();
};

// The operations of a table record's implementation that its public object uses.
class TableRecordImplInterface : public DbObjectImpl {
public:
    explicit TableRecordImplInterface(ApiObject* publicObject) : DbObjectImpl(publicObject) {}
    // The record's name into *outName (a copy from MemAlloc that the caller frees) → status.
    virtual int GetName(char** outName) = 0;
    // Stores a copy of the name (asserting a write open) → status. Default: 150.
    virtual int SetName(const char* name);
};

// The operations of a database implementation that ApiDatabase uses. The database implementation is
// made by the factory's create-database operation and owned by its ApiDatabase.
class DatabaseImplInterface : public ObjectBase {
public:
    // Gives a new drawing its default contents when the flag is 1.
    virtual void InitialContents(int flag) = 0;
    // Stores the undo recorder; while it is present undo is recorded for the database's objects.
    virtual void SetUndoRecorder(ObjectBase* recorder) = 0;
    // Reads the database through the filer → status.
    virtual int Read(FilerBase* filer) = 0;
    // Opens the block table (out table, open mode) → status.
    virtual int OpenBlockTable(ApiBlockTable** outTable, int mode) = 0;
    // The id of a handle, creating a node when asked (out id, create flag, handle, spare) → status.
    virtual int IdFromHandle(ObjectId* outId, int create, Handle64 handle, int spare) = 0;
    // The filer of its drawing file, null when it has none.
    virtual FilerBase* DrawingFiler() = 0;
    // Adds a non-entity object (out id, object) → status.
    virtual int AddObject(ObjectId* outId, ApiObject* object) = 0;
    // The object as the database layer's own implementation; null for any other implementation.
    virtual DatabaseImpl* AsDatabaseImpl() { return nullptr; }
};

// ---- The factory ---------------------------------------------------------------------------------

// The public classes whose registered constructors ask the factory for an implementation.
enum class ApiClass : int {
    kObject = 0,
    kEntity,
    kDictionary,
    kMlineStyle,
    kBlockTable,
    kLayerTable,
    kTextStyleTable,
    kLinetypeTable,
    kViewTable,
    kUcsTable,
    kViewportTable,
    kAppIdTable,
    kDimStyleTable,
    kBlockRecord,
    kLayerRecord,
    kTextStyleRecord,
    kLinetypeRecord,
    kViewportRecord,
    kAppIdRecord,
    kDimStyleRecord,
    kFourthTable,
    kViewportNumberTable,
    kFourthRecord,
    kViewRecord,
    kUcsRecord,
    kViewportNumberRecord,
    kCount
};

// What public constructors and forwarders need of the object factory.
class ApiFactoryInterface {
public:
    virtual ~ApiFactoryInterface();
    // The implementation of a public object, for setters and for getters (both answer its second word).
    virtual DbObjectImpl* ImplOfForWrite(const ApiObject* object);
    virtual DbObjectImpl* ImplOfForRead(const ApiObject* object);
    // Makes impl the implementation of the public object.
    virtual void Bind(ApiObject* object, DbObjectImpl* impl);
    // Makes and constructs the implementation of a public class for the public object being constructed;
    // null when memory runs out.
    virtual DbObjectImpl* Create(ApiClass cls, ApiObject* object) = 0;
    // Makes the implementation of a database; null when memory runs out.
    virtual DatabaseImplInterface* CreateDatabase(ApiDatabase* database) = 0;
    // Deletes an implementation through its deleting destructor; null does nothing.
    virtual void DestroyImpl(DbObjectImpl* impl);
    // Makes the implementation of an id mapping for the kind word, and of an iterator over a mapping
    // (api_id_mapping.h: through the makers the drawing-file layer installs); null when memory runs out
    // or no maker is installed.
    virtual IdMappingImpl* CreateIdMapping(int kind);
    virtual IdIteratorImpl* CreateIdIterator(ApiIdMapping* mapping);
};

// The installed factory (null before installation).
ApiFactoryInterface* ObjectFactoryInstance();
// Installs the factory and returns the previous one.
ApiFactoryInterface* ObjectFactoryInstall(ApiFactoryInterface* factory);

// ---- ApiObject -----------------------------------------------------------------------------------

class ApiObject : public ObjectBase {
public:
    // Registered constructor: the implementation is the factory's create result for ApiObject.
    ApiObject();
    // Restores the ApiObject table; deletes the implementation when there is one (ApiObjectDestroy).
    ~ApiObject() override;

    ApiObject(const ApiObject&) = delete;
    ApiObject& operator=(const ApiObject&) = delete;

    ClassDescriptor* ClassDesc() const override;

    // Open notification (mode) → veto status: 0 lets the open proceed.
    virtual int OpenNotify(int mode);
    // Close notification → veto status.
    virtual int CloseNotify();
    // Notice to an owner that a marker entity it owns has been closed.
    virtual void SubObjectNotice(ApiObject* subObject);

    // The implementation (null only during construction or after it was taken away).
    DbObjectImpl* Impl() const { return impl_; }
    // Stores the implementation (the factory's bind operation; also used to take it away).
    void SetImpl(DbObjectImpl* impl) { impl_ = impl; }

    // Storage from MemAllocObject (null when that fails), given back through ApiPublicFree.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* address) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

protected:
    // Tag of the plain constructor: base construction only, no implementation.
    struct PlainTag {};
    explicit ApiObject(PlainTag) {}
    // The registered-constructor step of derived classes: create through the factory, then bind.
    void CreateAndBind(ApiClass cls);

private:
    DbObjectImpl* impl_ = nullptr;
};
DRAFTER_DECLARE_CLASS(ApiObject)

// Frees the storage of a public object.
void ApiPublicFree(void* address);
// The chain end of every public destructor: deletes the implementation when there is one.
void ApiObjectDestroy(ApiObject* object);
// A public object's implementation (its second word; null for a null object). The implementation's
// public object is ImplPublicObject (db_object_impl.h).
DbObjectImpl* ObjectImpl(const ApiObject* object);

// ---- Root forwarders -----------------------------------------------------------------------------

// Close → status.
int ObjectClose(ApiObject* object);
// Is-erased query.
int DbObjectIsErased(const ApiObject* object);
// The public database that owns the object (null when not in one).
ApiDatabase* DbObjectDatabase(const ApiObject* object);
// Erase (flag 1) or unerase (flag 0) → status.
int DbObjectErase(ApiObject* object, int flag);
// The object's id into *outId; null when the object is not attached to a node.
void DbObjectGetId(const ApiObject* object, ObjectId* outId);
// Asserts write and records undo with kind 64 (autoUndo, record flag).
void ApiObjectAssertWrite(ApiObject* object, int autoUndo, int record);
// The four further root forwarders: their arguments pass through unchanged.
int ApiObjectUpgradeOpen(ApiObject* object);
int ApiObjectDowngradeOpen(ApiObject* object);
void ApiObjectForceClose(ApiObject* object);
int ApiObjectIsWriteOpen(const ApiObject* object);

// ---- ApiEntity -----------------------------------------------------------------------------------

class ApiEntity : public ApiObject {
public:
    // Registered constructor: an entity implementation through the factory.
    ApiEntity();
    ~ApiEntity() override;
    ClassDescriptor* ClassDesc() const override;

protected:
    // Plain constructor of derived entity classes: no implementation.
    explicit ApiEntity(PlainTag tag) : ApiObject(tag) {}
};
DRAFTER_DECLARE_CLASS(ApiEntity)

// ---- Further public classes constructed here -----------------------------------------------------

class ApiDictionary : public ApiObject {
public:
    ApiDictionary();
    ~ApiDictionary() override;
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(ApiDictionary)

class ApiMlineStyle : public ApiObject {
public:
    ApiMlineStyle();
    ~ApiMlineStyle() override;
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(ApiMlineStyle)

// Base of the public symbol tables (plain constructor only).
class ApiSymbolTable : public ApiObject {
public:
    ~ApiSymbolTable() override;
    ClassDescriptor* ClassDesc() const override;

protected:
    explicit ApiSymbolTable(PlainTag tag) : ApiObject(tag) {}
};
DRAFTER_DECLARE_CLASS(ApiSymbolTable)

// The id of the record of that name (name, out id, include-erased flag) → status.
int ApiSymbolTableGetRecordId(const ApiSymbolTable* table, const char* name, ObjectId* outId,
                              int includeErased);
// A new public iterator over the table's records (out iterator, from-start flag, skip-erased flag) →
// status; on failure the out holder is null and nothing is left allocated.
int ApiTableNewIterator(const ApiSymbolTable* table, ApiTableIterator** outIterator, int fromStart,
                        int skipErased);

class ApiViewTableBase : public ApiSymbolTable {
public:
    ~ApiViewTableBase() override;
    ClassDescriptor* ClassDesc() const override;

protected:
    explicit ApiViewTableBase(PlainTag tag) : ApiSymbolTable(tag) {}
};
DRAFTER_DECLARE_CLASS(ApiViewTableBase)

#define DRAFTER_API_REGISTERED_CLASS(Cls, Base)      \
    class Cls : public Base {                        \
    public:                                          \
        Cls();                                       \
        ~Cls() override;                             \
        ClassDescriptor* ClassDesc() const override; \
    };                                               \
    DRAFTER_DECLARE_CLASS(Cls)

DRAFTER_API_REGISTERED_CLASS(ApiBlockTable, ApiSymbolTable)
DRAFTER_API_REGISTERED_CLASS(ApiLayerTable, ApiSymbolTable)
DRAFTER_API_REGISTERED_CLASS(ApiTextStyleTable, ApiSymbolTable)
DRAFTER_API_REGISTERED_CLASS(ApiLinetypeTable, ApiSymbolTable)
DRAFTER_API_REGISTERED_CLASS(ApiUcsTable, ApiSymbolTable)
DRAFTER_API_REGISTERED_CLASS(ApiAppIdTable, ApiSymbolTable)
DRAFTER_API_REGISTERED_CLASS(ApiDimStyleTable, ApiSymbolTable)
DRAFTER_API_REGISTERED_CLASS(ApiViewTable, ApiViewTableBase)
DRAFTER_API_REGISTERED_CLASS(ApiViewportTable, ApiViewTableBase)

// Public classes whose descriptors are the object model's slots (object_model.h): their registration is the
// model's, and their descriptor getters answer those slots.
#define DRAFTER_API_MODEL_SLOT_CLASS(Cls, Base)                     \
    class Cls : public Base {                                       \
    public:                                                         \
        Cls();                                                      \
        ~Cls() override;                                            \
        ClassDescriptor* ClassDesc() const override;                \
    };                                                              \
    ClassDescriptor* Cls##ClassDesc();                              \
    template <>                                                     \
    struct ClassTraits<Cls> {                                       \
        static ClassDescriptor* Desc() { return Cls##ClassDesc(); } \
    };

DRAFTER_API_MODEL_SLOT_CLASS(ApiFourthTable, ApiSymbolTable)
DRAFTER_API_MODEL_SLOT_CLASS(ApiViewportNumberTable, ApiSymbolTable)

// Base of the public table records (plain constructor only).
class ApiTableRecord : public ApiObject {
public:
    ~ApiTableRecord() override;
    ClassDescriptor* ClassDesc() const override;

protected:
    // ApiTableRecordPlainInit.
    explicit ApiTableRecord(PlainTag tag) : ApiObject(tag) {}
};
DRAFTER_DECLARE_CLASS(ApiTableRecord)

// The record's name into *outName (a copy the caller frees with MemFree) → status.
int ApiTableRecordGetName(const ApiTableRecord* record, char** outName);

class ApiViewRecordBase : public ApiTableRecord {
public:
    ~ApiViewRecordBase() override;
    ClassDescriptor* ClassDesc() const override;

protected:
    explicit ApiViewRecordBase(PlainTag tag) : ApiTableRecord(tag) {}
};
DRAFTER_DECLARE_CLASS(ApiViewRecordBase)

DRAFTER_API_REGISTERED_CLASS(ApiBlockRecord, ApiTableRecord)
DRAFTER_API_REGISTERED_CLASS(ApiLayerRecord, ApiTableRecord)
DRAFTER_API_REGISTERED_CLASS(ApiTextStyleRecord, ApiTableRecord)
DRAFTER_API_REGISTERED_CLASS(ApiLinetypeRecord, ApiTableRecord)
DRAFTER_API_REGISTERED_CLASS(ApiAppIdRecord, ApiTableRecord)
DRAFTER_API_REGISTERED_CLASS(ApiDimStyleRecord, ApiTableRecord)
DRAFTER_API_REGISTERED_CLASS(ApiViewportRecord, ApiViewRecordBase)

DRAFTER_API_MODEL_SLOT_CLASS(ApiFourthRecord, ApiTableRecord)
DRAFTER_API_MODEL_SLOT_CLASS(ApiViewRecord, ApiViewRecordBase)
DRAFTER_API_MODEL_SLOT_CLASS(ApiUcsRecord, ApiTableRecord)
DRAFTER_API_MODEL_SLOT_CLASS(ApiViewportNumberRecord, ApiTableRecord)

#undef DRAFTER_API_REGISTERED_CLASS
#undef DRAFTER_API_MODEL_SLOT_CLASS

// Registers the descriptors of the public classes of this layer (idempotent) and resolves their bases.
void ApiObjectClassesRegister();

// ---- ApiTableIterator ----------------------------------------------------------------------------

class ApiTableIterator {
public:
    // ApiTableIteratorInit: no implementation iterator yet.
    ApiTableIterator() = default;
    // Deletes the implementation iterator.
    virtual ~ApiTableIterator();

    ApiTableIterator(const ApiTableIterator&) = delete;
    ApiTableIterator& operator=(const ApiTableIterator&) = delete;

    TableIteratorImpl* Impl() const { return impl_; }
    void SetImpl(TableIteratorImpl* impl) { impl_ = impl; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* address) noexcept;

private:
    TableIteratorImpl* impl_ = nullptr;
};

int ApiTableIteratorDone(const ApiTableIterator* iterator);
int ApiTableIteratorGetId(const ApiTableIterator* iterator, ObjectId* outId);
int ApiTableIteratorGetRecord(const ApiTableIterator* iterator, int mode, ApiTableRecord** outRecord,
                              int openErased);
int ApiTableIteratorStep(ApiTableIterator* iterator, int forward, int skipErased);

// ---- ApiDatabase ---------------------------------------------------------------------------------

class ApiDatabase : public ObjectBase {
public:
    // The implementation is the factory's create-database result; with the flag set it is given the
    // default contents of a new drawing.
    explicit ApiDatabase(int initialContents);
    // ApiDatabaseDestroy: deletes the implementation when there is one.
    ~ApiDatabase() override;

    ApiDatabase(const ApiDatabase&) = delete;
    ApiDatabase& operator=(const ApiDatabase&) = delete;

    ClassDescriptor* ClassDesc() const override;

    DatabaseImplInterface* Impl() const { return impl_; }
    void SetImpl(DatabaseImplInterface* impl) { impl_ = impl; }

private:
    DatabaseImplInterface* impl_ = nullptr;
};
DRAFTER_DECLARE_CLASS(ApiDatabase)

// A new database without default contents, read through the filer with the undo recorder stored in it →
// the read status; 6 (out null) when memory runs out.
int ApiDatabaseCreateOnStream(ApiDatabase** outDatabase, FilerBase* filer, ObjectBase* undoRecorder);
// Opens the block table (out table, mode) → status.
int ApiDatabaseGetBlockTable(ApiDatabase* database, ApiBlockTable** outTable, int mode);
// The id of a handle, creating a node when asked → status.
int ApiDatabaseIdFromHandle(ApiDatabase* database, ObjectId* outId, int create, Handle64 handle, int spare);
// The filer of the database's drawing file, null when it has none.
FilerBase* ApiDatabaseFiler(ApiDatabase* database);
// Adds a non-entity object → status; 34 for an entity (nothing is added).
int ApiDatabaseAddNonEntity(ApiDatabase* database, ObjectId* outId, ApiObject* object);

// The public object of the current drawing's database (null when there is none), and its setter.
ApiDatabase* CurrentDatabaseWrapper();
ApiDatabase* CurrentDatabaseWrapperSet(ApiDatabase* database);

}  // namespace drafter
