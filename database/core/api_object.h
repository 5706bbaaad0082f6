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
// of entities, tables, records, table iterators and databases are the abstract interfaces declared here,
// which the implementation classes derive from. The exceptions are the record accessors that a record's
// public class reads or writes directly (api_table.cpp), which know the record implementations.
//
// Forwarding: ApiObject, ApiDatabase and ApiDbObjectHolder reach their implementation through the stored
// pointer; ApiEntity, the tables and the records through the factory's read accessor (getters) or write
// accessor (setters and actions). Arguments pass unchanged; an out-record getter fills and returns the
// caller's record; an id setter copies the id to a local holder first; statuses pass unchanged.
//
// Notices: every public object and every ObjectReactor offers the same nine notices (OpenCancelled,
// Erased, Copied, Goodbye, Modified, ExtDataChanged, Undone, ModifiedAtClose, SubObjectModified), empty
// by default. A persistent reactor entry of an object's reactor list relays each notice to the public
// object it names (PersistentReactorNotify).
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/color_value.h"
#include "database/core/db_object_impl.h"
#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"
#include "foundation/small_array.h"
#include "geometry/matrix.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"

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
struct HandleTable;
class ApiEntity;
class ApiDictionary;
class ApiAuditInfo;
class ApiBlockRecord;
class ApiBlockRecordIterator;
class ApiLayerTable;
class ApiTextStyleTable;
class ApiLinetypeTable;
class ApiUcsTable;
class ApiViewportTable;
class ApiAppIdTable;
class ApiDimStyleTable;
class ApiViewportNumberTable;
class FilerStub;
class HeaderVars;
class LinkedList;
struct IdArray;

// ---- Implementation interfaces the public layer forwards to --------------------------------------

// The implementation iterator of a symbol table: made by the table's implementation, owned by its public
// ApiTableIterator.
class TableIteratorImpl {
public:
    virtual ~TableIteratorImpl();
    // Restarts the walk (from-start flag, skip-erased flag) → status. Default: 150.
    virtual int Start(int fromStart, int skipErased);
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

// The implementation iterator of a block record's entities: made for the record's public iterator (by the
// entity container), owned by its ApiBlockRecordIterator.
class BlockRecordIteratorImpl {
public:
    virtual ~BlockRecordIteratorImpl();
    // Moves to the first (or last) entity (from-start flag, skip-erased flag) → status.
    virtual int Start(int fromStart, int skipErased) = 0;
    // Non-zero when the walk is over.
    virtual int Done() = 0;
    // The current entity's id → status.
    virtual int EntityId(ObjectId* outId) = 0;
    // Opens the current entity (mode, out entity, open-erased flag) → status.
    virtual int Entity(int mode, ApiEntity** outEntity, int openErased) = 0;
    // One entity on (forward flag, skip-erased flag) → status.
    virtual int Step(int forward, int skipErased) = 0;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* address) noexcept;
};

// The sub-entity iterator of a complex entity (its vertices, its attributes) that an ApiDbObjectHolder
// owns.
class SubEntityIteratorImpl : public ObjectBase {
public:
    // Non-zero at the end.
    virtual int Done() = 0;
    // Steps and gives the next id (out id, two flags) → the out id.
    virtual ObjectId* NextId(ObjectId* outId, int flagA, int flagB) = 0;
    // Steps and gives the next object (flag).
    virtual ApiObject* NextObject(int flag) = 0;
    // The current object (entities not yet in a database).
    virtual ApiObject* CurrentObject() = 0;
    // The current id (database-resident entities) → the out id.
    virtual ObjectId* CurrentId(ObjectId* outId) = 0;
};

// The operations of an entity's implementation that ApiEntity forwards to. An operation that the entity
// class does not give a body checks the open (fatal report 44) and answers 150.
class EntityImplInterface : public DbObjectImpl {
public:
    // Marks the object as an entity's (kDbFlagEntity).
    explicit EntityImplInterface(ApiObject* publicObject) : DbObjectImpl(publicObject) {
        SetFlags(Flags() | kDbFlagEntity);
    }
    // The block record that owns the entity → the out id.
    virtual ObjectId* GetBlockId(ObjectId* outId);
    // The layer's name: a copy from MemAlloc that the caller frees; null when it cannot be had.
    virtual char* GetLayerName();
    virtual ObjectId* GetLayerId(ObjectId* outId);
    virtual int SetLayerName(const char* name);
    virtual int SetLayerId(ObjectId id);
    virtual ColorValue* GetColor(ColorValue* outColor);
    virtual int GetColorIndex();
    virtual int SetColorIndex(int index);
    virtual int SetColor(const ColorValue& color);
    // The linetype's name: a copy from MemAlloc that the caller frees; null when it cannot be had.
    virtual char* GetLinetypeName();
    virtual ObjectId* GetLinetypeId(ObjectId* outId);
    // The two linetype setters of one word each (by name and by legacy index).
    virtual int SetLinetypeName(const char* name);
    virtual int SetLinetypeIndex(int index);
    virtual int SetLinetypeId(ObjectId id);
    virtual double GetLinetypeScale();
    virtual int SetLinetypeScale(double scale);
    virtual int GetVisibility();
    virtual int SetVisibility(int visibility);
    // Copies colour, layer, linetype, linetype scale and visibility from another entity.
    virtual int SetPropertiesFrom(const ApiEntity* other);
    virtual Matrix44* GetCoordMatrix(Matrix44* outMatrix);
    // The extents as two points (minimum, maximum) → status.
    virtual int GetExtents(Point3* outPair);
    // The one-word query after the extents → its result.
    virtual int QueryWord(std::uintptr_t word);
    // The sub-entity path at a graphics marker (spare, marker, pick point, view data, out count, out path),
    // known by its six argument words → status.
    virtual int SubentityAtMarker(std::uintptr_t spare, std::uintptr_t marker, std::uintptr_t pickPoint,
                                  std::uintptr_t viewData, std::uintptr_t outCount, std::uintptr_t outPath);
    virtual int GetEditPoints(Point3Array* outPoints, IntArray* outSnapModes, IntArray* outGeometryIds);
    virtual int MoveEditPoints(const IntArray* indices, const Vector3& offset);
    virtual int GetStretchPoints(Point3Array* outPoints);
    virtual int MoveStretchPoints(const IntArray* indices, const Vector3& offset);
    // Intersections with another entity (kind, out points, two further words) and the form with a
    // projection plane.
    virtual int IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints, std::uintptr_t wordA,
                              std::uintptr_t wordB);
    virtual int IntersectWithPlane(const ApiEntity* other, int kind, const void* plane,
                                   Point3Array* outPoints, std::uintptr_t wordA, std::uintptr_t wordB);
    // The open check on its own (fatal report 44 when the object is not open) → 0.
    virtual int CheckOpen();
    virtual int TransformBy(const Matrix44& matrix);
    // A transformed copy that belongs to the caller → status.
    virtual int TransformedCopy(const Matrix44& matrix, ApiEntity** outCopy);
    // Appends the simpler entities that make up the entity to the list (new public entities that belong
    // to the caller) → status.
    virtual int Explode(LinkedList* outPieces);
    // The entity's converted form of a kind (a new object that belongs to the caller) → status: 135 when
    // the entity must be exploded first and its pieces converted.
    virtual int Convert(int kind, ObjectBase** outResult);
    // The notice after a change (flag 1 from an entity's close, 0 from the command layer's bridge).
    virtual int GraphicsModified(int flag);
    // The notice of a relinking filer or visiting id list.
    virtual int NotifyHook();
    // Gives the entity the database's current colour (when its own is unset), layer, linetype and
    // linetype scale.
    virtual int SetDatabaseDefaults(ApiDatabase* database);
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
    // The record's argument-less query. Default: 0.
    virtual int Query();
    // The id-valued setter of the record class after the application-id record. Default: 150.
    virtual int SetIdValue(ObjectId id);
    // Layer records: sets the linetype id. Default: 150.
    virtual int SetLinetypeId(ObjectId id);
    // Application-id records: the argument-less query (default 0) and the one-word setter (default 150).
    virtual int AppIdQuery();
    virtual int AppIdSetValue(std::uintptr_t word);
    // Block records (each default: 150; the flags and origin: 0 and the origin). Flag 1, 2 or 4: the
    // yes/no query of that flag bit.
    virtual int BlockFlag(int bit);
    virtual int BlockAppend(std::uintptr_t word);
    // Appends the entity (the database owns it from then on) → status; its id in *outId.
    virtual int BlockAppendEntity(ObjectId* outId, ApiEntity* entity);
    // A new public iterator over the block's entities → status; null in *outIterator on failure.
    virtual int BlockNewIterator(ApiBlockRecordIterator** outIterator, int fromStart, int skipErased);
    virtual Point3* BlockGetOrigin(Point3* outPoint);
    virtual int BlockSetOrigin(const Point3& point);
    // The block's text (a copy from MemAlloc the caller frees; null without one) → status.
    virtual int BlockGetText(char** outText);
    virtual int BlockSetText(const char* text);
    virtual int BlockPairOp(std::uintptr_t wordA, std::uintptr_t wordB);
    // An opened object that the caller closes (out object, flag) → status.
    virtual int BlockOpenRelated(ApiObject** outObject, int flag);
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

    // Opens the symbol table of a record kind 1..11 (out table, mode) → status. Default: 150.
    virtual int OpenTable(int kind, ApiSymbolTable** outTable, int mode);
    // Opens the named-object dictionary, and the dictionary after it (in which object commands find an
    // object's entry name) → status. Default: 150.
    virtual int OpenRootDictionary(ApiDictionary** outDictionary, int mode);
    virtual int OpenAuxDictionary(ApiDictionary** outDictionary, int mode);
    // A new class record for the class (owned by the caller); null when none can be made. Default: the
    // drawing-file services' answer (DatabaseFileServices), else null.
    virtual ObjectBase* ClassRecordFor(const ClassDescriptor* descriptor);
    // Copies into a new database (the whole drawing; one block; a set of objects with a base point), the
    // recovering read, and the related open → status. Default: the drawing-file services, else 150.
    virtual int CopyAllTo(ApiDatabase** outDatabase);
    virtual int CopyBlockTo(ApiDatabase** outDatabase, ObjectId blockId);
    virtual int CopyObjectsTo(ApiDatabase** outDatabase, const IdArray* objects, const Point3& basePoint);
    virtual int ReadRecovering(FilerBase* filer);
    virtual int OpenRelated(ApiObject** outObject, ApiObject* object, ObjectBase* context, int flag);
    // The four-argument operation behind ApiDatabaseMatrixOperation → status. Default: 150.
    virtual int MatrixOperation(std::uintptr_t wordA, std::uintptr_t wordB, const Matrix44* matrix,
                                std::uintptr_t wordC);
    // Adds an object (flag) → status. Default: AddObject, the id dropped.
    virtual int AddObjectFlagged(ApiObject* object, int flag);
    // A spare two-word operation. Default: 0.
    virtual int SpareOperation(std::uintptr_t wordA, std::uintptr_t wordB);
    // The audit of the database's objects → non-zero on failure. Default: 0.
    virtual int Audit(ApiAuditInfo* info);
    // The current values new entities take: colour (default 256, by layer), layer, text style, linetype
    // (default null) and linetype scale (default 1.0).
    virtual ColorValue* CurrentColor(ColorValue* outColor);
    virtual ObjectId* CurrentLayer(ObjectId* outId);
    virtual ObjectId* CurrentTextStyle(ObjectId* outId);
    virtual ObjectId* CurrentLinetype(ObjectId* outId);
    virtual double CurrentLinetypeScale();
    // The header variables (DatabaseHeaderVars); null without them. Default: null.
    virtual HeaderVars* HeaderVariablesOf();
};

// Services of the drawing-file layer that the database's copies, recovering read, related open and class
// records call; each null member answers 150 (null for the class record). The drawing-file layer installs
// them at start-up.
struct DatabaseFileServices {
    int (*copyAll)(DatabaseImplInterface* db, ApiDatabase** outDatabase) = nullptr;
    int (*copyBlock)(DatabaseImplInterface* db, ApiDatabase** outDatabase, ObjectId blockId) = nullptr;
    int (*copyObjects)(DatabaseImplInterface* db, ApiDatabase** outDatabase, const IdArray* objects,
                       const Point3& basePoint) = nullptr;
    int (*readRecovering)(DatabaseImplInterface* db, FilerBase* filer) = nullptr;
    int (*openRelated)(DatabaseImplInterface* db, ApiObject** outObject, ApiObject* object,
                       ObjectBase* context, int flag) = nullptr;
    ObjectBase* (*classRecordFor)(DatabaseImplInterface* db, const ClassDescriptor* descriptor) = nullptr;
};
// Installs the services and returns the previous ones.
DatabaseFileServices DatabaseFileServicesSet(const DatabaseFileServices& services);

// The audit-information implementation behind ApiAuditInfo, in its slot order.
class AuditInfoImpl {
public:
    virtual ~AuditInfoImpl();
    // Attaches the audit command's state record (its first word: non-zero to fix errors) → 0.
    virtual int Attach(const void* commandState);
    // Non-zero when errors are to be fixed (the attached record's fix flag; 0 without one).
    virtual int FixErrors();
    // Adds to the errors found / fixed → the new count.
    virtual int ErrorsFound(int count);
    virtual int ErrorsFixed(int count);
    // Start of the object pass → 0; one object done → the objects done so far.
    virtual int StartPass();
    virtual int ObjectDone();
    // The pass's progress message after each object → 0 (kept as the last message).
    virtual int Print(const char* text);
    // The pass value the audited objects ask for: 2 here (the entities' audit information answers 1 or 2
    // by its flag word).
    virtual int Pass();
    // One report line of a fault (name, value text, validation text, default text) → 0; nothing here.
    virtual int Report(const char* name, const char* value, const char* validation, const char* defaultText);
    // The attached state record.
    virtual const void* State();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* address) noexcept;

    // Counters (read by the audit command and by tests).
    const void* commandState = nullptr;
    int errorsFound = 0;
    int errorsFixed = 0;
    int passes = 0;
    int objectsDone = 0;
    const char* lastMessage = nullptr;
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
    // Entity and object classes whose implementations live in higher folders (entities/, modelling/):
    // the factory reaches them through the maker installed per class (ObjectFactoryMakerInstall).
    kLine,
    kArc,
    kCircle,
    kPolyline2d,
    kPolyline3d,
    kEllipse,
    kText,
    kAttribute,
    kAttributeDef,
    kBlockReference,
    kBlockRefArray,
    kVertex,
    kVertex2d,
    kVertex3d,
    kPolygonMeshVertex,
    kPolyFaceMeshVertex,
    kPolyFaceRecord,
    kPolyFaceMesh,
    kPolygonMesh,
    kFace,
    kQuadrangle,
    kDimension,
    kDimRotated,
    kDimAligned,
    kDimAngularLines,
    kDimDiameter,
    kDimRadius,
    kDimAngularPoints,
    kDimOrdinate,
    kPoint,
    kShape,
    kViewport,
    kQuadrangleVariant,
    kSequenceEnd,
    kBody,
    kRay,
    kConstructionLine,
    kSpline,
    kLeader,
    kRegion,
    kSolid,
    kOleFrame,
    kMText,
    kToleranceFrame,
    kMultiline,
    kGroup,
    // The block markers (the begin and end entities of a block definition's list).
    kBlockBegin,
    kBlockEnd,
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
    // Makes the audit-information implementation of the public object; null when memory runs out.
    virtual AuditInfoImpl* CreateAuditInfo(ApiAuditInfo* info);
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

    // The nine notices a public object hears as a persistent reactor (relayed by the reactor entries of
    // the objects it watches), in slot order; empty here, for derived classes to override.
    virtual void OpenCancelled(ApiObject* object);
    virtual void Erased(ApiObject* object, int erased);
    virtual void Copied(ApiObject* object, ApiObject* copy);
    virtual void Goodbye(ApiObject* object);
    virtual void Modified(ApiObject* object);
    virtual void ExtDataChanged(ApiObject* object);
    virtual void Undone(ApiObject* object);
    virtual void ModifiedAtClose(ApiObject* object);
    virtual void SubObjectModified(ApiObject* object);

    // Vetoes and the trailer filing the object services ask of the public object (ApiObjectNotices,
    // object_services.h; installed by ApiObjectClassesRegister). Each answers 0 here: proceed.
    // Before an erase state changes (flag 1 erase, 0 unerase).
    virtual int EraseNotice(int flag);
    // The public entity's erase hook, asked first for an entity (its answer is not used).
    virtual int EntityEraseNotice(int flag);
    // Before a write open is cancelled.
    virtual int CancelNotice();
    // Before the identity goes to other.
    virtual int HandOverNotice(ApiObject* other);
    // The public object's own extra data in the trailer of its filing.
    virtual int FileOutExtra(FilerBase* filer);
    virtual int FileInExtra(FilerBase* filer);

    // Purge marking, forwarded to the implementation (object_marking.h); an object without one is never
    // referenced, counts as erased and marks nothing.
    int IsReferenced() const;
    int IsErased() const;
    void SetMarking(int on);
    void MarkReferences(int mode);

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
inline DbObjectImpl* ObjectImpl(const ApiObject* object) {
    return object ? object->Impl() : nullptr;
}
// A newly made public object when its implementation was made with it; otherwise (its class's maker not
// installed, memory short) the object is deleted and null answered, so that a create never hands out an
// object whose every call would end the program.
template <typename T>
T* ApiCreatedOrNull(T* object) {
    if (object && !ObjectImpl(object)) {
        delete object;
        return nullptr;
    }
    return object;
}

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

// ---- ApiObject operations ------------------------------------------------------------------------
//
// Each reaches the implementation through the stored pointer (a missing one is a fatal report).

// The owner's id → the out id.
ObjectId* ApiObjectGetOwnerId(const ApiObject* object, ObjectId* outId);
inline ObjectId* DbObjectIdOut(const ApiObject* object, ObjectId* outId) {
    return ApiObjectGetOwnerId(object, outId);
}
int ApiObjectSetOwnerId(ApiObject* object, ObjectId ownerId);
// The implementation's result; the out record receives the object's handle.
Handle64* ApiObjectGetHandle(const ApiObject* object, Handle64* outHandle);
// The extension dictionary's id (null when there is none) → the out id.
ObjectId* ApiObjectGetExtDictionary(const ApiObject* object, ObjectId* outId);
// Read open → write open; write open → read open; close whatever the open count → status.
int DbObjectUpgradeOpen(ApiObject* object);
int DbObjectDowngradeOpen(ApiObject* object);
int DbObjectForceClose(ApiObject* object);
// Filing through the implementation → status. The group-code writer's flag and extra data list are for
// the classes that file extra data; the root class files its own codes.
int ApiObjectReadBinary(ApiObject* object, FilerBase* filer);
int ApiObjectWriteBinary(ApiObject* object, FilerBase* filer);
int ApiObjectReadGroupCodes(ApiObject* object, FilerStub* filer);
int ApiObjectWriteGroupCodes(ApiObject* object, FilerStub* filer, int flag, const void* extraData);
// 1 when the open-mode byte is not 0 (read directly: no implementation call), else 0.
int DbObjectIsOpen(const ApiObject* object);
int DbObjectIsWriteOpen(const ApiObject* object);
// Fatal report 44 when the object is not open.
void ApiObjectAssertOpen(const ApiObject* object);
// The undo filer of the object's current open (null when none is held).
ObjectBase* ApiObjectUndoFiler(const ApiObject* object);
int ApiObjectRemoveReactor(ApiObject* object, ObjectReactor* reactor);
int ApiObjectAddPersistentReactor(ApiObject* object, ObjectId reactorId);
int ApiObjectAddReactor(ApiObject* object, ObjectReactor* reactor);
// Iterators over the reactor list (transient reactors and persistent entries) and their release.
ObjectReactorIter* DbObjectReactors(ApiObject* object);
int DbObjectReactorsDone(ApiObject* object, ObjectReactorIter* iterator);
ObjectReactorIter* ApiObjectReactorListBegin(ApiObject* object);
int ApiObjectReactorListEnd(ApiObject* object, ObjectReactorIter* iterator);
// The implementation's after-close operation.
void ApiObjectAfterClose(ApiObject* object);

// ---- Persistent reactor relays -------------------------------------------------------------------

// The relay of one notice by a persistent reactor entry: nothing for a null id; else the reactor object
// is opened for notify with open-erased 1 through the checked open (46 for a non-object); on 0 deliver
// is called with it and it is closed; 81 clears the entry's id; 85 skips; any other status is a fatal
// report.
void PersistentReactorNotify(PersistentReactorEntry* entry,
                             void (*deliver)(ApiObject* reactor, void* context), void* context);
// The relay of the public entity's notice: opened with open-erased 0; only an entity hears it (its
// EntityNotice with the word); delivered also on 86, whose result is then returned without a close; 81
// keeps the id; after a delivery on 0 the close's status is returned; 85 and a non-entity answer 0.
int PersistentReactorNotifyEntity(PersistentReactorEntry* entry, std::uintptr_t word);

// ---- ApiEntity -----------------------------------------------------------------------------------

class ApiEntity : public ApiObject {
public:
    // Registered constructor: an entity implementation through the factory.
    ApiEntity();
    ~ApiEntity() override;
    ClassDescriptor* ClassDesc() const override;

    // Whether the entity hears the entity notice; 1 here.
    virtual int HearsEntityNotice();
    // The entity notice (one word) → its result; 0 here.
    virtual int EntityNotice(std::uintptr_t word);

protected:
    // Plain constructor of derived entity classes: no implementation.
    explicit ApiEntity(PlainTag tag) : ApiObject(tag) {}
};
DRAFTER_DECLARE_CLASS(ApiEntity)

// ---- ApiEntity operations ------------------------------------------------------------------------
//
// Getters reach the implementation through the factory's read accessor, setters and actions through its
// write accessor; an implementation that is not an entity's is a fatal report (93).

ObjectId* ApiEntityGetBlockId(const ApiEntity* entity, ObjectId* outId);
// Names are copies from MemAlloc that the caller frees; null when they cannot be had.
char* ApiEntityGetLayerName(const ApiEntity* entity);
ObjectId* ApiEntityGetLayerId(const ApiEntity* entity, ObjectId* outId);
int ApiEntitySetLayerName(ApiEntity* entity, const char* name);
int ApiEntitySetLayerId(ApiEntity* entity, ObjectId layerId);
ColorValue* ApiEntityGetColor(const ApiEntity* entity, ColorValue* outColor);
int ApiEntityGetColorIndex(const ApiEntity* entity);
int ApiEntitySetColorIndex(ApiEntity* entity, int index);
int ApiEntitySetColor(ApiEntity* entity, const ColorValue& color);
char* ApiEntityGetLinetypeName(const ApiEntity* entity);
ObjectId* ApiEntityGetLinetypeId(const ApiEntity* entity, ObjectId* outId);
int ApiEntitySetLinetypeName(ApiEntity* entity, const char* name);
int ApiEntitySetLinetypeIndex(ApiEntity* entity, int index);
int ApiEntitySetLinetypeId(ApiEntity* entity, ObjectId linetypeId);
double ApiEntityGetLinetypeScale(const ApiEntity* entity);
int ApiEntitySetLinetypeScale(ApiEntity* entity, double scale);
int ApiEntityGetVisibility(const ApiEntity* entity);
int ApiEntitySetVisibility(ApiEntity* entity, int visibility);
int ApiEntitySetPropertiesFrom(ApiEntity* entity, const ApiEntity* other);
Matrix44* ApiEntityGetCoordMatrix(const ApiEntity* entity, Matrix44* outMatrix);
int ApiEntityGetExtents(const ApiEntity* entity, Point3* outPair);
int ApiEntityQueryWord(const ApiEntity* entity, std::uintptr_t word);
int ApiEntitySubentityAtMarker(const ApiEntity* entity, std::uintptr_t spare, std::uintptr_t marker,
                               std::uintptr_t pickPoint, std::uintptr_t viewData, std::uintptr_t outCount,
                               std::uintptr_t outPath);
int ApiEntityGetEditPoints(const ApiEntity* entity, Point3Array* outPoints, IntArray* outSnapModes,
                           IntArray* outGeometryIds);
int ApiEntityMoveEditPoints(ApiEntity* entity, const IntArray* indices, const Vector3& offset);
int ApiEntityGetStretchPoints(const ApiEntity* entity, Point3Array* outPoints);
int ApiEntityMoveStretchPoints(ApiEntity* entity, const IntArray* indices, const Vector3& offset);
int ApiEntityIntersectWith(const ApiEntity* entity, const ApiEntity* other, int kind, Point3Array* outPoints,
                           std::uintptr_t wordA, std::uintptr_t wordB);
int ApiEntityIntersectWith(const ApiEntity* entity, const ApiEntity* other, int kind, const void* plane,
                           Point3Array* outPoints, std::uintptr_t wordA, std::uintptr_t wordB);
int ApiEntityCheckOpen(const ApiEntity* entity);
int ApiEntityTransformBy(ApiEntity* entity, const Matrix44& matrix);
int ApiEntityTransformedCopy(const ApiEntity* entity, const Matrix44& matrix, ApiEntity** outCopy);
// The pieces (new public entities that belong to the caller) are appended to the list.
int ApiEntityExplode(const ApiEntity* entity, LinkedList* outPieces);
// The converted form of a kind (belongs to the caller); 135: explode the entity and convert its pieces.
int ApiEntityConvert(const ApiEntity* entity, int kind, ObjectBase** outResult);
int ApiEntityGraphicsModified(ApiEntity* entity, int flag);
int ApiEntityNotifyHook(ApiEntity* entity);
int ApiEntitySetDatabaseDefaults(ApiEntity* entity, ApiDatabase* database);

// ---- ApiDbObjectHolder ---------------------------------------------------------------------------

// Owns the sub-entity iterator of a complex entity. Walk: current id (or current object for entities
// not yet in a database), then step until done; delete the holder at the end.
class ApiDbObjectHolder : public ObjectBase {
public:
    ApiDbObjectHolder() = default;
    // Deletes the owned iterator.
    ~ApiDbObjectHolder() override;
    ApiDbObjectHolder(const ApiDbObjectHolder&) = delete;
    ApiDbObjectHolder& operator=(const ApiDbObjectHolder&) = delete;
    ClassDescriptor* ClassDesc() const override;

    SubEntityIteratorImpl* Owned() const { return owned_; }
    // Stores the iterator (the creator's step); the holder owns it from then on.
    void SetOwned(SubEntityIteratorImpl* iterator) { owned_ = iterator; }

private:
    SubEntityIteratorImpl* owned_ = nullptr;
};
DRAFTER_DECLARE_CLASS(ApiDbObjectHolder)

int ApiDbObjectHolderDone(const ApiDbObjectHolder* holder);
ObjectId* ApiDbObjectHolderNextId(ApiDbObjectHolder* holder, ObjectId* outId, int flagA, int flagB);
ApiObject* ApiDbObjectHolderNextObject(ApiDbObjectHolder* holder, int flag);
ApiObject* ApiDbObjectHolderCurrentObject(const ApiDbObjectHolder* holder);
ObjectId* ApiDbObjectHolderCurrentId(const ApiDbObjectHolder* holder, ObjectId* outId);

// ---- Further public classes constructed here -----------------------------------------------------

class ApiDictionary : public ApiObject {
public:
    ApiDictionary();
    ~ApiDictionary() override;
    ClassDescriptor* ClassDesc() const override;
    // An entry's object was erased: its entry is taken out once the close that told it is over
    // (DictionaryRemovalPost, dictionary_impl.h). An unerase needs nothing: a waiting removal checks the
    // erase state when it runs.
    void Erased(ApiObject* object, int erased) override;
};
DRAFTER_DECLARE_CLASS(ApiDictionary)

// ApiDictionary operations (api_dictionary.cpp), over the dictionary implementation (dictionary_impl.h):
// the getters, the name-of and the count through the factory's read accessor, the others through its
// write accessor; statuses pass unchanged.
class DictionaryIterator;
// The object stored under the name, opened in the mode → status; null in *outObject when there is none.
int ApiDictionaryGetAt(const ApiDictionary* dictionary, const char* name, int mode, ApiObject** outObject);
int ApiDictionaryGetIdAt(const ApiDictionary* dictionary, const char* name, ObjectId* outId);
// The entry name of the id (a copy from MemAlloc the caller frees) → status.
int ApiDictionaryNameOf(const ApiDictionary* dictionary, ObjectId id, char** outName);
std::uint32_t ApiDictionaryCount(const ApiDictionary* dictionary);
// A new iterator over the entries (mode flag), owned by the caller.
DictionaryIterator* ApiDictionaryNewIterator(ApiDictionary* dictionary, int flag);
int ApiDictionaryRemoveId(ApiDictionary* dictionary, ObjectId id);
int ApiDictionaryRename(ApiDictionary* dictionary, const char* oldName, const char* newName);
// Stores the object under the name and gives its id → status.
int ApiDictionarySetAt(ApiDictionary* dictionary, const char* name, ApiObject* object, ObjectId* outId);
// Stores the object under an entry number → status.
int ApiDictionarySetAtNumber(ApiDictionary* dictionary, std::uint32_t number, ApiObject* object);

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
int ApiTableIteratorStart(ApiTableIterator* iterator, int fromStart, int skipErased);

// ---- Typed tables, records and iterators ---------------------------------------------------------
//
// One iterator class per table class (the view and viewport iterators on a common base). A typed
// creator allocates its own iterator class (MemAllocObject; 64-bit: the two words are 16 bytes) and asks
// the table's implementation (read access) for the implementation iterator: 6 with the out holder null
// when no memory; the implementation's status with the public iterator freed and the out holder null;
// an implementation iterator that disagrees with the status is a fatal report naming the creator.

class ApiViewTableIteratorBase : public ApiTableIterator {};

#define DRAFTER_API_TABLE_ITERATOR(Iter, Base) \
    class Iter : public Base {};

DRAFTER_API_TABLE_ITERATOR(ApiBlockTableIterator, ApiTableIterator)
DRAFTER_API_TABLE_ITERATOR(ApiLayerTableIterator, ApiTableIterator)
DRAFTER_API_TABLE_ITERATOR(ApiTextStyleTableIterator, ApiTableIterator)
DRAFTER_API_TABLE_ITERATOR(ApiFourthTableIterator, ApiTableIterator)
DRAFTER_API_TABLE_ITERATOR(ApiLinetypeTableIterator, ApiTableIterator)
DRAFTER_API_TABLE_ITERATOR(ApiViewTableIterator, ApiViewTableIteratorBase)
DRAFTER_API_TABLE_ITERATOR(ApiUcsTableIterator, ApiTableIterator)
DRAFTER_API_TABLE_ITERATOR(ApiViewportTableIterator, ApiViewTableIteratorBase)
DRAFTER_API_TABLE_ITERATOR(ApiAppIdTableIterator, ApiTableIterator)
DRAFTER_API_TABLE_ITERATOR(ApiDimStyleTableIterator, ApiTableIterator)
DRAFTER_API_TABLE_ITERATOR(ApiViewportNumberTableIterator, ApiTableIterator)

#undef DRAFTER_API_TABLE_ITERATOR

// The generic table operations (read access for the queries, write access for the adds).
int ApiSymbolTableGetRecord(const ApiSymbolTable* table, const char* name, int mode,
                            ApiTableRecord** outRecord, int openErased);
inline int ApiBlockTableGetRecord(const ApiSymbolTable* table, const char* name, int mode,
                                  ApiTableRecord** outRecord, int openErased) {
    return ApiSymbolTableGetRecord(table, name, mode, outRecord, openErased);
}
inline int ApiSymbolTableLookup(const ApiSymbolTable* table, const char* name, ObjectId* outId,
                                int includeErased) {
    return ApiSymbolTableGetRecordId(table, name, outId, includeErased);
}
int ApiSymbolTableHas(const ApiSymbolTable* table, const char* name);
int ApiSymbolTableAdd(ApiSymbolTable* table, ApiTableRecord* record);
int ApiSymbolTableAddWithId(ApiSymbolTable* table, ObjectId* outId, ApiTableRecord* record);

// The typed forms of each table class: get record, add, add with id, new iterator; and the typed get
// record of its iterator.
#define DRAFTER_API_TYPED_TABLE(Table, Record, Iter)                                               \
    int Table##GetRecord(const Table* table, const char* name, int mode, Record** outRecord,       \
                         int openErased);                                                          \
    int Table##Add(Table* table, Record* record);                                                  \
    int Table##AddWithId(Table* table, ObjectId* outId, Record* record);                           \
    int Table##NewIterator(const Table* table, Iter** outIterator, int fromStart, int skipErased); \
    int Iter##GetRecord(const Iter* iterator, int mode, Record** outRecord, int openErased);

DRAFTER_API_TYPED_TABLE(ApiBlockTable, ApiBlockRecord, ApiBlockTableIterator)
DRAFTER_API_TYPED_TABLE(ApiLayerTable, ApiLayerRecord, ApiLayerTableIterator)
DRAFTER_API_TYPED_TABLE(ApiTextStyleTable, ApiTextStyleRecord, ApiTextStyleTableIterator)
DRAFTER_API_TYPED_TABLE(ApiFourthTable, ApiFourthRecord, ApiFourthTableIterator)
DRAFTER_API_TYPED_TABLE(ApiLinetypeTable, ApiLinetypeRecord, ApiLinetypeTableIterator)
DRAFTER_API_TYPED_TABLE(ApiViewTable, ApiViewRecord, ApiViewTableIterator)
DRAFTER_API_TYPED_TABLE(ApiUcsTable, ApiUcsRecord, ApiUcsTableIterator)
DRAFTER_API_TYPED_TABLE(ApiViewportTable, ApiViewportRecord, ApiViewportTableIterator)
DRAFTER_API_TYPED_TABLE(ApiAppIdTable, ApiAppIdRecord, ApiAppIdTableIterator)
DRAFTER_API_TYPED_TABLE(ApiDimStyleTable, ApiDimStyleRecord, ApiDimStyleTableIterator)
DRAFTER_API_TYPED_TABLE(ApiViewportNumberTable, ApiViewportNumberRecord, ApiViewportNumberTableIterator)

#undef DRAFTER_API_TYPED_TABLE

// A new public record of a record kind (1 block ... 11 viewport number; kind k is row k of the tables,
// the view-table base not counted); null when memory runs out. A kind outside 1..11 is a fatal report.
ApiTableRecord* ApiTableRecordNewOfKind(int kind);

// ---- Record operations ---------------------------------------------------------------------------
//
// Direct getters check the open byte (fatal report 44) and read the implementation's field; direct
// setters call the write assertion (autoUndo 1, record 1, undo kind 64) and store. A record whose
// implementation is not of its class is a fatal report (46).

int ApiTableRecordSetName(ApiTableRecord* record, const char* name);
int ApiTableRecordQuery(const ApiTableRecord* record);
// The dependency flag (bit 0x10 of the legacy flag byte); direct.
int ApiTableRecordIsDependent(const ApiTableRecord* record);

int ApiBlockRecordFlag1(const ApiBlockRecord* record);
int ApiBlockRecordFlag4(const ApiBlockRecord* record);
int ApiBlockRecordFlag2(const ApiBlockRecord* record);
int ApiBlockRecordAppend(ApiBlockRecord* record, std::uintptr_t word);
int ApiBlockRecordAppendEntity(ApiBlockRecord* record, ObjectId* outId, ApiEntity* entity);
int ApiBlockRecordNewIterator(ApiBlockRecord* record, ApiBlockRecordIterator** outIterator, int fromStart,
                              int skipErased);
Point3* ApiBlockRecordGetOrigin(const ApiBlockRecord* record, Point3* outPoint);
// The origin of the block record of the id, opened for read (the origin (0, 0, 0) when it does not open).
Point3 BlockRecordOriginOf(ObjectId blockId);
int ApiBlockRecordSetOrigin(ApiBlockRecord* record, const Point3& point);
// The block's text into the holder (a copy the caller frees; null without one) → status.
int ApiBlockRecordGetText(const ApiBlockRecord* record, char** outText);
inline int ApiBlockRecordGetValue(const ApiBlockRecord* record, char** outText) {
    return ApiBlockRecordGetText(record, outText);
}
int ApiBlockRecordSetText(ApiBlockRecord* record, const char* text);
int ApiBlockRecordPairOp(ApiBlockRecord* record, std::uintptr_t wordA, std::uintptr_t wordB);
int ApiBlockRecordOpenRelated(ApiBlockRecord* record, ApiObject** outObject, int flag);
// The flags word the block-begin writer files under group code 70: 128 when erased, + 4, 1, 2 for the
// three flag queries, ORed with the record's legacy flag byte.
int ApiBlockRecordFlagsWord(const ApiBlockRecord* record);

int ApiLayerRecordIsRestricted(const ApiLayerRecord* record);
int ApiLayerRecordSetColor(ApiLayerRecord* record, const ColorValue& color);
ObjectId* ApiLayerRecordGetLinetypeId(const ApiLayerRecord* record, ObjectId* outId);
int ApiLayerRecordSetLinetypeId(ApiLayerRecord* record, ObjectId linetypeId);

int ApiTextStyleRecordIsFlag1(const ApiTextStyleRecord* record);
int ApiTextStyleRecordSetFixedHeight(ApiTextStyleRecord* record, double height);
int ApiTextStyleRecordSetWidthFactor(ApiTextStyleRecord* record, double factor);
int ApiTextStyleRecordSetLastHeight(ApiTextStyleRecord* record, double height);
// A copy of the font file name into the holder (null when the record has none) → 0, or 6.
int ApiTextStyleRecordGetFontFile(const ApiTextStyleRecord* record, char** outText);
int ApiTextStyleRecordSetFontFile(ApiTextStyleRecord* record, const char* text);

int ApiLinetypeRecordSetDescription(ApiLinetypeRecord* record, const char* text);
// The dash count, sign-extended.
int ApiLinetypeRecordDashCount(const ApiLinetypeRecord* record);

int ApiViewportRecordSetCorner10(ApiViewportRecord* record, const Point2& point);
int ApiViewportRecordSetCorner11(ApiViewportRecord* record, const Point2& point);

int ApiAppIdRecordQuery(const ApiAppIdRecord* record);
int ApiAppIdRecordSetValue(ApiAppIdRecord* record, std::uintptr_t word);
int ApiRecordSetIdValue(ApiDimStyleRecord* record, ObjectId id);

// ---- ApiBlockRecordIterator ----------------------------------------------------------------------

class ApiBlockRecordIterator {
public:
    ApiBlockRecordIterator() = default;
    // Deletes the implementation iterator.
    virtual ~ApiBlockRecordIterator();
    // The second operation of its table: no caller; answers 0.
    virtual int Spare();

    ApiBlockRecordIterator(const ApiBlockRecordIterator&) = delete;
    ApiBlockRecordIterator& operator=(const ApiBlockRecordIterator&) = delete;

    BlockRecordIteratorImpl* Impl() const { return impl_; }
    void SetImpl(BlockRecordIteratorImpl* impl) { impl_ = impl; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* address) noexcept;

private:
    BlockRecordIteratorImpl* impl_ = nullptr;
};

int ApiBlockRecordIteratorStart(ApiBlockRecordIterator* iterator, int fromStart, int skipErased);
int ApiBlockRecordIteratorDone(const ApiBlockRecordIterator* iterator);
int ApiBlockRecordIteratorEntityId(const ApiBlockRecordIterator* iterator, ObjectId* outId);
int ApiBlockRecordIteratorEntity(const ApiBlockRecordIterator* iterator, int mode, ApiEntity** outEntity,
                                 int openErased);
int ApiBlockRecordIteratorStep(ApiBlockRecordIterator* iterator, int forward, int skipErased);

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

    // Header-variable adapters: each fetches the header variables (DatabaseHeaderVars) and reads or
    // writes one variable. Id getters fill and return the out id; id setters take the id by value.
    // The current record of a table (header position 11).
    ObjectId* GetHeaderCurrentRecordId(ObjectId* outId);
    int SetHeaderCurrentRecordId(ObjectId id);
    // Current layer, text style, linetype, dimension style, multiline style (positions 97 to 101).
    ObjectId* GetHeaderLayerId(ObjectId* outId);
    int SetHeaderLayerId(ObjectId id);
    ObjectId* GetHeaderTextStyleId(ObjectId* outId);
    int SetHeaderTextStyleId(ObjectId id);
    ObjectId* GetHeaderLinetypeId(ObjectId* outId);
    int SetHeaderLinetypeId(ObjectId id);
    ObjectId* GetHeaderDimStyleId(ObjectId* outId);
    int SetHeaderDimStyleId(ObjectId id);
    ObjectId* GetHeaderMlineStyleId(ObjectId* outId);
    int SetHeaderMlineStyleId(ObjectId id);
    // The two dictionaries the root dictionary holds and the root dictionary (positions 115 to 117).
    ObjectId* GetHeaderAuxDictionaryId(ObjectId* outId);
    int SetHeaderAuxDictionaryId(ObjectId id);
    ObjectId* GetHeaderSecondDictionaryId(ObjectId* outId);
    int SetHeaderSecondDictionaryId(ObjectId id);
    ObjectId* GetHeaderRootDictionaryId(ObjectId* outId);
    int SetHeaderRootDictionaryId(ObjectId id);
    // Points and vectors of the first space-settings record (its three points, origin and two axes) and
    // the second record's origin. Getters fill and return the out record; setters take a pointer.
    Point3* GetHeaderSpacePoint0(Point3* out);
    int SetHeaderSpacePoint0(const Point3* value);
    Point3* GetHeaderSpacePoint1(Point3* out);
    int SetHeaderSpacePoint1(const Point3* value);
    Point3* GetHeaderSpacePoint2(Point3* out);
    int SetHeaderSpacePoint2(const Point3* value);
    Point3* GetHeaderUcsOrigin(Point3* out);
    int SetHeaderUcsOrigin(const Point3* value);
    Vector3* GetHeaderUcsXAxis(Vector3* out);
    int SetHeaderUcsXAxis(const Vector3* value);
    Vector3* GetHeaderUcsYAxis(Vector3* out);
    int SetHeaderUcsYAxis(const Vector3* value);
    Point3* GetHeaderSecondUcsOrigin(Point3* out);
    int SetHeaderSecondUcsOrigin(const Point3* value);
    // The 16-bit value of position 38 (read by an entity class when it files itself).
    int GetHeaderShortA();
    int SetHeaderShortA(int value);
    // The flag of position 12 (tested by the symbol-table record writers).
    int HeaderRecordWriterFlag();
    // The current text height (position 70): multi-line text's height when its own is not positive.
    double HeaderTextHeight();

private:
    HeaderVars* CheckedHeaderVars();
    DatabaseImplInterface* impl_ = nullptr;
};
DRAFTER_DECLARE_CLASS(ApiDatabase)

// The nine id-valued adapter pairs in one table, walked by the drawing merge.
struct HeaderIdAdapterPair {
    ObjectId* (ApiDatabase::*get)(ObjectId* outId);
    int (ApiDatabase::*set)(ObjectId id);
};
constexpr int kHeaderIdAdapterCount = 9;
extern const HeaderIdAdapterPair kHeaderIdAdapterPairs[kHeaderIdAdapterCount];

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

// The table and dictionary getters (out object, mode) → status; the caller closes what it receives.
int ApiDatabaseGetLayerTable(ApiDatabase* database, ApiLayerTable** outTable, int mode);
int ApiDatabaseGetTextStyleTable(ApiDatabase* database, ApiTextStyleTable** outTable, int mode);
int ApiDatabaseGetLinetypeTable(ApiDatabase* database, ApiLinetypeTable** outTable, int mode);
int ApiDatabaseGetUcsTable(ApiDatabase* database, ApiUcsTable** outTable, int mode);
// The viewport table.
int ApiDatabaseGetFurtherTable(ApiDatabase* database, ApiViewportTable** outTable, int mode);
int ApiDatabaseGetAppIdTable(ApiDatabase* database, ApiAppIdTable** outTable, int mode);
int ApiDatabaseGetDimStyleTable(ApiDatabase* database, ApiDimStyleTable** outTable, int mode);
// The viewport-number table.
int ApiDatabaseOpenSpecialTable(ApiDatabase* database, ApiViewportNumberTable** outTable, int mode);
int ApiDatabaseGetRootDictionary(ApiDatabase* database, ApiDictionary** outDictionary, int mode);
int ApiDatabaseGetAuxDictionary(ApiDatabase* database, ApiDictionary** outDictionary, int mode);
// A new class record (owned by the caller; deleted through its deleting destructor).
ObjectBase* ApiDatabaseClassRecordFor(ApiDatabase* database, const ClassDescriptor* descriptor);
int ApiDatabaseCopyAllTo(ApiDatabase* database, ApiDatabase** outDatabase);
int ApiDatabaseCopyBlockTo(ApiDatabase* database, ApiDatabase** outDatabase, ObjectId blockId);
int ApiDatabaseCopyObjectsTo(ApiDatabase* database, ApiDatabase** outDatabase, const IdArray* objects,
                             const Point3& basePoint);
// The implementation's four-argument operation with the two words, an identity matrix and the third word.
int ApiDatabaseMatrixOperation(ApiDatabase* database, std::uintptr_t wordA, std::uintptr_t wordB,
                               std::uintptr_t wordC);
// The same operation with the address of a local word holding 0, null, and the two words.
int ApiDatabaseMatrixOperationDefault(ApiDatabase* database, std::uintptr_t wordA, std::uintptr_t wordB);
// A new database without default contents read through the filer by the recovering read → its status
// (no undo recorder is stored); 6 with the out null when memory runs out, the filer untouched.
int ApiDatabaseCreateRecovering(ApiDatabase** outDatabase, FilerBase* filer);
int ApiDatabaseOpenRelated(ApiDatabase* database, ApiObject** outObject, ApiObject* object,
                           ObjectBase* context, int flag);
int ApiDatabaseAddObject(ApiDatabase* database, ApiObject* object, int flag);
int ApiDatabaseSpareOperation(ApiDatabase* database, std::uintptr_t wordA, std::uintptr_t wordB);
int ApiDatabaseAudit(ApiDatabase* database, ApiAuditInfo* info);
ColorValue* ApiDatabaseCurrentColor(ApiDatabase* database, ColorValue* outColor);
ObjectId* ApiDatabaseCurrentLayer(ApiDatabase* database, ObjectId* outId);
ObjectId* ApiDatabaseCurrentTextStyle(ApiDatabase* database, ObjectId* outId);
ObjectId* ApiDatabaseCurrentLinetype(ApiDatabase* database, ObjectId* outId);
double ApiDatabaseCurrentLinetypeScale(ApiDatabase* database);
// The header variables of the database (null without them).
HeaderVars* DatabaseHeaderVars(ApiDatabase* database);

// ---- ApiAuditInfo --------------------------------------------------------------------------------

// One word: the audit-information implementation. No table of virtual operations and no destructor:
// its user frees the storage with MemFreeObject, and the wrapper never deletes its implementation
// (AuditInfoImplRelease does, once the audit is over).
class ApiAuditInfo {
public:
    // Binds a new implementation from the factory (null when memory runs out).
    ApiAuditInfo();
    AuditInfoImpl* Impl() const { return impl_; }

    // Storage from MemAllocObject (null when that fails); freeing it runs nothing.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* address) noexcept;

private:
    AuditInfoImpl* impl_;
};

int ApiAuditInfoAttach(ApiAuditInfo* info, const void* commandState);
int ApiAuditInfoFixErrors(ApiAuditInfo* info);
inline int HeldObjectClassDesc(ApiAuditInfo* info) {
    return ApiAuditInfoFixErrors(info);
}
int ApiAuditInfoErrorsFound(ApiAuditInfo* info, int count);
int ApiAuditInfoErrorsFixed(ApiAuditInfo* info, int count);
int ApiAuditInfoStartPass(ApiAuditInfo* info);
int ApiAuditInfoObjectDone(ApiAuditInfo* info);
int ApiAuditInfoPrint(ApiAuditInfo* info, const char* text);
// The maker of the audit-information implementation that the factory's create operation uses; the entity
// layer installs its own at start-up (null puts the plain AuditInfoImpl back). Answers the previous one.
using AuditInfoMaker = AuditInfoImpl* (*)(ApiAuditInfo* info);
AuditInfoMaker AuditInfoMakerInstall(AuditInfoMaker maker);
// Deletes the implementation of a wrapper whose audit is over and clears nothing else.
void AuditInfoImplRelease(AuditInfoImpl* impl);

// The object-level audit the database's pass runs on each object, open for write when errors are to be
// fixed and for read otherwise → status (its result is not used by the pass). Without a hook: nothing.
using ObjectAuditHook = int (*)(ApiObject* object, ApiAuditInfo* info);
ObjectAuditHook ObjectAuditHookSet(ObjectAuditHook hook);
// The database's object pass: start of pass; for each live object: the fix query, the open, the object's
// audit, the close, object done and the progress message (693, 4) → 0.
int DatabaseAuditPass(DatabaseImplInterface* db, HandleTable* handles, ApiAuditInfo* info);

// The public object of the current drawing's database (null when there is none), and its setter.
ApiDatabase* CurrentDatabaseWrapper();
ApiDatabase* CurrentDatabaseWrapperSet(ApiDatabase* database);

}  // namespace drafter
