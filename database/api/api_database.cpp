// Public database operations, header-variable adapters and audit information.
#include <new>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/tables/header_vars.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "foundation/console.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace api_database_detail {
// Shared by the whole program, not held per database. The default bodies of DatabaseImplInterface
// look here on each call, so a table installed later takes effect for databases that already
// exist. A null entry makes the matching default answer with a null record or kStatusFailed.
DatabaseFileServices g_fileServices;
// Called by DatabaseAuditPass for each object it manages to open. While it is null the pass still
// opens, closes and counts the objects, but nothing examines them.
ObjectAuditHook g_objectAudit = nullptr;
// While this is null, CreateAuditInfo falls back to a plain AuditInfoImpl.
AuditInfoMaker g_auditInfoMaker = nullptr;

// The progress message of the audit pass (message group 693, item 4).
constexpr int kAuditProgressGroup = 693;
constexpr int kAuditProgressItem = 4;
// Its text while no message file is open.
constexpr const char* kAuditProgressText = "Auditing objects.";

// A null database and a database without implementation end in the same fatal report. The
// operations below use the result without a test of their own, so each access to the
// implementation from a public operation should come through here.
DatabaseImplInterface* DatabaseOf(const ApiDatabase* database) {
    DatabaseImplInterface* impl = database ? database->Impl() : nullptr;
    if (!impl) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusNoDatabase));
    return impl;
}

// The counterpart of DatabaseOf for audit information: a null info and an info whose constructor
// found no factory are reported alike.
AuditInfoImpl* AuditOf(const ApiAuditInfo* info) {
    AuditInfoImpl* impl = info ? info->Impl() : nullptr;
    if (!impl) FatalReport("%s(%d): %s", __FILE__, __LINE__, "audit information without implementation");
    return impl;
}
}  // namespace api_database_detail

// ---- Defaults of the database implementation interface -------------------------------------------

int DatabaseImplInterface::OpenTable(int, ApiSymbolTable** outTable, int) {
    *outTable = nullptr;
    // The out pointer is cleared before the failure is returned, so a caller that looks at the
    // pointer instead of the status finds null and not an indeterminate value. The other opening
    // and copying defaults keep the same rule.
    return kStatusFailed;
}

int DatabaseImplInterface::OpenRootDictionary(ApiDictionary** outDictionary, int) {
    *outDictionary = nullptr;
    return kStatusFailed;
}

int DatabaseImplInterface::OpenAuxDictionary(ApiDictionary** outDictionary, int) {
    *outDictionary = nullptr;
    return kStatusFailed;
}

// Null stands both for "no service installed" and for whatever null the service itself returns;
// the caller cannot tell the two apart.
ObjectBase* DatabaseImplInterface::ClassRecordFor(const ClassDescriptor* descriptor) {
    const auto& services = api_database_detail::g_fileServices;
    return services.classRecordFor ? services.classRecordFor(this, descriptor) : nullptr;
}

// With a service installed, the out pointer is entirely the service's to set, on failure too; it
// is cleared here only on the path without a service. CopyBlockTo, CopyObjectsTo and OpenRelated
// work the same way.
int DatabaseImplInterface::CopyAllTo(ApiDatabase** outDatabase) {
    const auto& services = api_database_detail::g_fileServices;
    if (services.copyAll) return services.copyAll(this, outDatabase);
    *outDatabase = nullptr;
    return kStatusFailed;
}

int DatabaseImplInterface::CopyBlockTo(ApiDatabase** outDatabase, ObjectId blockId) {
    const auto& services = api_database_detail::g_fileServices;
    if (services.copyBlock) return services.copyBlock(this, outDatabase, blockId);
    *outDatabase = nullptr;
    return kStatusFailed;
}

int DatabaseImplInterface::CopyObjectsTo(ApiDatabase** outDatabase, const IdArray* objects,
                                         const Point3& basePoint) {
    const auto& services = api_database_detail::g_fileServices;
    if (services.copyObjects) return services.copyObjects(this, outDatabase, objects, basePoint);
    *outDatabase = nullptr;
    return kStatusFailed;
}

// Without a service the filer is not touched and kStatusFailed goes back.
// ApiDatabaseCreateRecovering passes that status on after it has already stored the new database.
int DatabaseImplInterface::ReadRecovering(FilerBase* filer) {
    const auto& services = api_database_detail::g_fileServices;
    return services.readRecovering ? services.readRecovering(this, filer) : kStatusFailed;
}

int DatabaseImplInterface::OpenRelated(ApiObject** outObject, ApiObject* object, ObjectBase* context,
                                       int flag) {
    const auto& services = api_database_detail::g_fileServices;
    if (services.openRelated) return services.openRelated(this, outObject, object, context, flag);
    *outObject = nullptr;
    return kStatusFailed;
}

int DatabaseImplInterface::MatrixOperation(std::uintptr_t, std::uintptr_t, const Matrix44*, std::uintptr_t) {
    return kStatusFailed;
}

// The default drops the flag and the new id and adds the object as AddObject does. An
// implementation for which the flag matters has to override this method.
int DatabaseImplInterface::AddObjectFlagged(ApiObject* object, int) {
    ObjectId id = kNullObjectId;
    return AddObject(&id, object);
}

// Answers 0 where the copying and opening defaults answer kStatusFailed, so a caller cannot learn
// from the status that nothing was done.
int DatabaseImplInterface::SpareOperation(std::uintptr_t, std::uintptr_t) {
    return 0;
}

// The default examines nothing and leaves the counters in the audit information as they were. It
// does not start DatabaseAuditPass; an implementation that wants the pass has to call it with its
// handle table.
int DatabaseImplInterface::Audit(ApiAuditInfo*) {
    return 0;
}

// Like the id defaults after it, this fills the caller's record and returns the same pointer, so
// the result can be used directly in an expression.
ColorValue* DatabaseImplInterface::CurrentColor(ColorValue* outColor) {
    outColor->Set(256);
    return outColor;
}

ObjectId* DatabaseImplInterface::CurrentLayer(ObjectId* outId) {
    *outId = kNullObjectId;
    return outId;
}

ObjectId* DatabaseImplInterface::CurrentTextStyle(ObjectId* outId) {
    *outId = kNullObjectId;
    return outId;
}

ObjectId* DatabaseImplInterface::CurrentLinetype(ObjectId* outId) {
    *outId = kNullObjectId;
    return outId;
}

double DatabaseImplInterface::CurrentLinetypeScale() {
    return 1.0;
}

// Null means that the implementation has no header variables. DatabaseHeaderVars hands the null
// on, while the header adapters of ApiDatabase turn it into a fatal report through
// CheckedHeaderVars.
HeaderVars* DatabaseImplInterface::HeaderVariablesOf() {
    return nullptr;
}

// Replaces the whole table; entries are not merged. Installing a table with copyAll set and
// copyBlock null also removes a copyBlock installed before. To change one entry, start from the
// returned previous table, and install that table again to restore the old state.
DatabaseFileServices DatabaseFileServicesSet(const DatabaseFileServices& services) {
    const DatabaseFileServices previous = api_database_detail::g_fileServices;
    api_database_detail::g_fileServices = services;
    return previous;
}

// ---- Audit information --------------------------------------------------------------------------------

AuditInfoImpl::~AuditInfoImpl() = default;

// Because this is noexcept, a null from the allocator makes the new expression yield null without
// running the constructor. Code that creates an AuditInfoImpl therefore gets null and no
// exception.
void* AuditInfoImpl::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

// Has to stay paired with operator new above: the block came from MemAllocObject and must go back
// through MemFreeObject.
void AuditInfoImpl::operator delete(void* address) noexcept {
    MemFreeObject(address);
}

// Only the address is kept. The state record must outlive its use here, since FixErrors reads
// through the pointer on every call and State hands it out. Attaching null is allowed and makes
// FixErrors answer 0.
int AuditInfoImpl::Attach(const void* state) {
    commandState = state;
    return 0;
}

// The flag is read afresh each time, so a change in the state record takes effect at the next
// object of a running pass.
int AuditInfoImpl::FixErrors() {
    // The audit command's state record begins with its fix flag.
    return commandState ? *static_cast<const int*>(commandState) : 0;
}

// Adds to a running total and returns it: calls with 2 and then 3 return 2 and 5, and a call with
// 0 reads the total without changing it. StartPass does not reset it.
int AuditInfoImpl::ErrorsFound(int count) {
    errorsFound += count;
    return errorsFound;
}

int AuditInfoImpl::ErrorsFixed(int count) {
    errorsFixed += count;
    return errorsFixed;
}

// Only the object count starts again. The found and fixed totals go on across passes, so after two
// passes they cover both.
int AuditInfoImpl::StartPass() {
    ++passes;
    objectsDone = 0;
    return 0;
}

// Returns the count including the object just finished, so the first call after StartPass returns
// 1.
int AuditInfoImpl::ObjectDone() {
    return ++objectsDone;
}

// The base implementation shows nothing; it records the latest text, and each call replaces the
// one before.
int AuditInfoImpl::Print(const char* text) {
    lastMessage = text;
    return 0;
}

// Answers a fixed 2, independent of the passes counter that StartPass advances.
int AuditInfoImpl::Pass() {
    return 2;
}

int AuditInfoImpl::Report(const char*, const char*, const char*, const char*) {
    return 0;
}

const void* AuditInfoImpl::State() {
    return commandState;
}

AuditInfoMaker AuditInfoMakerInstall(AuditInfoMaker maker) {
    const AuditInfoMaker previous = api_database_detail::g_auditInfoMaker;
    api_database_detail::g_auditInfoMaker = maker;
    return previous;
}

// An installed maker decides alone: its result is returned even when it is null, with no fallback
// to the plain implementation. The maker receives the public object; the plain implementation is
// not told about it.
AuditInfoImpl* ApiFactoryInterface::CreateAuditInfo(ApiAuditInfo* info) {
    if (api_database_detail::g_auditInfoMaker) return api_database_detail::g_auditInfoMaker(info);
    return new AuditInfoImpl();
}

// The maker runs while this object is still under construction and impl_ is still null, so it may
// keep the pointer but must not call ApiAuditInfo operations on it; AuditOf would report a fatal
// error. Without a factory impl_ stays null, and the first operation ends in that report.
ApiAuditInfo::ApiAuditInfo() : impl_(nullptr) {
    if (ApiFactoryInterface* factory = ObjectFactoryInstance()) impl_ = factory->CreateAuditInfo(this);
}

void* ApiAuditInfo::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

void ApiAuditInfo::operator delete(void* address) noexcept {
    MemFreeObject(address);
}

int ApiAuditInfoAttach(ApiAuditInfo* info, const void* commandState) {
    return api_database_detail::AuditOf(info)->Attach(commandState);
}
int ApiAuditInfoFixErrors(ApiAuditInfo* info) {
    return api_database_detail::AuditOf(info)->FixErrors();
}
int ApiAuditInfoErrorsFound(ApiAuditInfo* info, int count) {
    return api_database_detail::AuditOf(info)->ErrorsFound(count);
}
int ApiAuditInfoErrorsFixed(ApiAuditInfo* info, int count) {
    return api_database_detail::AuditOf(info)->ErrorsFixed(count);
}
int ApiAuditInfoStartPass(ApiAuditInfo* info) {
    return api_database_detail::AuditOf(info)->StartPass();
}
int ApiAuditInfoObjectDone(ApiAuditInfo* info) {
    return api_database_detail::AuditOf(info)->ObjectDone();
}
int ApiAuditInfoPrint(ApiAuditInfo* info, const char* text) {
    return api_database_detail::AuditOf(info)->Print(text);
}

// Deletes here so that the block returns through the class's own operator delete. Null is allowed
// and has no effect.
void AuditInfoImplRelease(AuditInfoImpl* impl) {
    delete impl;
}

// Returns the hook it replaces, so a temporary hook can be taken out by setting the old one again.
ObjectAuditHook ObjectAuditHookSet(ObjectAuditHook hook) {
    const ObjectAuditHook previous = api_database_detail::g_objectAudit;
    api_database_detail::g_objectAudit = hook;
    return previous;
}

// Walks the handle table, opens each object, gives it to the audit hook, closes it and counts it.
// The pass is started before the table is tested, so a call with null handles still counts as a
// pass and returns 0 with no objects done.
int DatabaseAuditPass(DatabaseImplInterface* db, HandleTable* handles, ApiAuditInfo* info) {
    ApiAuditInfoStartPass(info);
    if (!handles) return 0;
    IdSetIterator* iterator = nullptr;
    // A null iterator is treated as lack of memory even when the status is good, because the loop
    // uses it without a further test.
    if (IdSetIterCreate(handles, &iterator) != kStatusOk || !iterator) return kStatusOutOfMemory;
    // Looked up once before the loop, since the same text is printed for every object.
    const char* progress = MsgTableLoaded() ? MsgTableLookup(api_database_detail::kAuditProgressGroup,
                                                             api_database_detail::kAuditProgressItem, nullptr)
                                            : api_database_detail::kAuditProgressText;
    for (; !IdSetIterDone(iterator); IdSetIterNext(iterator)) {
        HandleNode* node = IdSetIterCurrent(iterator);
        if (!node) continue;
        // An object is opened for write only when errors are to be fixed, so that the hook may
        // change it. The choice is made anew for each object.
        const int mode = ApiAuditInfoFixErrors(info) ? kOpenForWrite : kOpenForRead;
        ApiObject* object = nullptr;
        // Nodes without an object, erased objects and objects busy elsewhere are passed over.
        if (ObjectOpen(&object, ObjectIdFromNode(node), mode, 0) != kStatusOk) continue;
        // The hook works on an open object and must leave it open, because the close follows here.
        // The pointer should not be kept beyond the call.
        if (api_database_detail::g_objectAudit) api_database_detail::g_objectAudit(object, info);
        ObjectClose(object);
        // Only objects that were opened are counted. With five nodes, one of them empty and one
        // refusing to open, the count ends at 3.
        ApiAuditInfoObjectDone(info);
        ApiAuditInfoPrint(info, progress);
    }
    // The loop skips with continue and never returns from inside, so the iterator is released on
    // every path that got past its creation.
    IdSetIterDestroy(iterator);
    ConsoleProgressEnd();
    DatabaseUnreadObjectsReport(db ? db->AsDatabaseImpl() : nullptr);
    return 0;
}

// ---- ApiDatabase operations ---------------------------------------------------------------------------

namespace api_database_detail {
// The interface fills a pointer to the base table class, and the address of a derived table
// pointer cannot stand in for that, hence the local variable. The cast is not checked at run time:
// each wrapper below must pair its table class with the matching record kind.
template <typename Table>
int OpenTableOfKind(ApiDatabase* database, Table** outTable, int kind, int mode) {
    ApiSymbolTable* table = nullptr;
    const int status = api_database_detail::DatabaseOf(database)->OpenTable(kind, &table, mode);
    *outTable = static_cast<Table*>(table);
    return status;
}
}  // namespace api_database_detail

int ApiDatabaseGetLayerTable(ApiDatabase* database, ApiLayerTable** outTable, int mode) {
    return api_database_detail::OpenTableOfKind(database, outTable, kRecordKindLayer, mode);
}
int ApiDatabaseGetTextStyleTable(ApiDatabase* database, ApiTextStyleTable** outTable, int mode) {
    return api_database_detail::OpenTableOfKind(database, outTable, kRecordKindTextStyle, mode);
}
int ApiDatabaseGetLinetypeTable(ApiDatabase* database, ApiLinetypeTable** outTable, int mode) {
    return api_database_detail::OpenTableOfKind(database, outTable, kRecordKindLinetype, mode);
}
int ApiDatabaseGetUcsTable(ApiDatabase* database, ApiUcsTable** outTable, int mode) {
    return api_database_detail::OpenTableOfKind(database, outTable, kRecordKindUcs, mode);
}
// Opens the kRecordKindViewport table. ApiDatabaseOpenSpecialTable asks for
// kRecordKindViewportNumber, a different kind with its own table class, so the two cannot be
// exchanged.
int ApiDatabaseGetFurtherTable(ApiDatabase* database, ApiViewportTable** outTable, int mode) {
    return api_database_detail::OpenTableOfKind(database, outTable, kRecordKindViewport, mode);
}
int ApiDatabaseGetAppIdTable(ApiDatabase* database, ApiAppIdTable** outTable, int mode) {
    return api_database_detail::OpenTableOfKind(database, outTable, kRecordKindAppId, mode);
}
int ApiDatabaseGetDimStyleTable(ApiDatabase* database, ApiDimStyleTable** outTable, int mode) {
    return api_database_detail::OpenTableOfKind(database, outTable, kRecordKindDimStyle, mode);
}
int ApiDatabaseOpenSpecialTable(ApiDatabase* database, ApiViewportNumberTable** outTable, int mode) {
    return api_database_detail::OpenTableOfKind(database, outTable, kRecordKindViewportNumber, mode);
}
int ApiDatabaseGetRootDictionary(ApiDatabase* database, ApiDictionary** outDictionary, int mode) {
    return api_database_detail::DatabaseOf(database)->OpenRootDictionary(outDictionary, mode);
}
int ApiDatabaseGetAuxDictionary(ApiDatabase* database, ApiDictionary** outDictionary, int mode) {
    return api_database_detail::DatabaseOf(database)->OpenAuxDictionary(outDictionary, mode);
}
ObjectBase* ApiDatabaseClassRecordFor(ApiDatabase* database, const ClassDescriptor* descriptor) {
    return api_database_detail::DatabaseOf(database)->ClassRecordFor(descriptor);
}
int ApiDatabaseCopyAllTo(ApiDatabase* database, ApiDatabase** outDatabase) {
    return api_database_detail::DatabaseOf(database)->CopyAllTo(outDatabase);
}
int ApiDatabaseCopyBlockTo(ApiDatabase* database, ApiDatabase** outDatabase, ObjectId blockId) {
    const ObjectId id = blockId;
    return api_database_detail::DatabaseOf(database)->CopyBlockTo(outDatabase, id);
}
int ApiDatabaseCopyObjectsTo(ApiDatabase* database, ApiDatabase** outDatabase, const IdArray* objects,
                             const Point3& basePoint) {
    return api_database_detail::DatabaseOf(database)->CopyObjectsTo(outDatabase, objects, basePoint);
}

int ApiDatabaseMatrixOperation(ApiDatabase* database, std::uintptr_t wordA, std::uintptr_t wordB,
                               std::uintptr_t wordC) {
    // The matrix is a local, so its address is good only until MatrixOperation returns.
    const Matrix44 identity;
    return api_database_detail::DatabaseOf(database)->MatrixOperation(wordA, wordB, &identity, wordC);
}

int ApiDatabaseMatrixOperationDefault(ApiDatabase* database, std::uintptr_t wordA, std::uintptr_t wordB) {
    // The same operation's argument slots: the local word's address, null, then the two words (the first
    // in the matrix slot).
    std::uintptr_t zero = 0;
    return api_database_detail::DatabaseOf(database)->MatrixOperation(
        reinterpret_cast<std::uintptr_t>(&zero), 0, reinterpret_cast<const Matrix44*>(wordA), wordB);
}

// The out pointer is null after either early return. Once the database is stored it stays stored
// whatever ReadRecovering answers, so the caller has to take charge of it even when the status
// reports a failure.
int ApiDatabaseCreateRecovering(ApiDatabase** outDatabase, FilerBase* filer) {
    *outDatabase = nullptr;
    ApiDatabase* database = new ApiDatabase(0);
    if (!database) return kStatusOutOfMemory;
    if (!database->Impl()) {
        // No implementation could be made: nothing to read into, and the filer is left alone.
        delete database;
        return kStatusOutOfMemory;
    }
    *outDatabase = database;
    return database->Impl()->ReadRecovering(filer);
}

int ApiDatabaseOpenRelated(ApiDatabase* database, ApiObject** outObject, ApiObject* object,
                           ObjectBase* context, int flag) {
    return api_database_detail::DatabaseOf(database)->OpenRelated(outObject, object, context, flag);
}
int ApiDatabaseAddObject(ApiDatabase* database, ApiObject* object, int flag) {
    return api_database_detail::DatabaseOf(database)->AddObjectFlagged(object, flag);
}
int ApiDatabaseSpareOperation(ApiDatabase* database, std::uintptr_t wordA, std::uintptr_t wordB) {
    return api_database_detail::DatabaseOf(database)->SpareOperation(wordA, wordB);
}
int ApiDatabaseAudit(ApiDatabase* database, ApiAuditInfo* info) {
    return api_database_detail::DatabaseOf(database)->Audit(info);
}
// Returns the caller's own pointer and ignores the one the implementation returns; the three id
// queries below do the same. An implementation must therefore fill the record it is given.
ColorValue* ApiDatabaseCurrentColor(ApiDatabase* database, ColorValue* outColor) {
    api_database_detail::DatabaseOf(database)->CurrentColor(outColor);
    return outColor;
}
ObjectId* ApiDatabaseCurrentLayer(ApiDatabase* database, ObjectId* outId) {
    api_database_detail::DatabaseOf(database)->CurrentLayer(outId);
    return outId;
}
ObjectId* ApiDatabaseCurrentTextStyle(ApiDatabase* database, ObjectId* outId) {
    api_database_detail::DatabaseOf(database)->CurrentTextStyle(outId);
    return outId;
}
ObjectId* ApiDatabaseCurrentLinetype(ApiDatabase* database, ObjectId* outId) {
    api_database_detail::DatabaseOf(database)->CurrentLinetype(outId);
    return outId;
}
double ApiDatabaseCurrentLinetypeScale(ApiDatabase* database) {
    return api_database_detail::DatabaseOf(database)->CurrentLinetypeScale();
}
// Hands on a null without a report, so callers have to test the result. CheckedHeaderVars is the
// variant that does not let null through.
HeaderVars* DatabaseHeaderVars(ApiDatabase* database) {
    return api_database_detail::DatabaseOf(database)->HeaderVariablesOf();
}

// ---- Header-variable adapters -------------------------------------------------------------------------

HeaderVars* ApiDatabase::CheckedHeaderVars() {
    HeaderVars* header = DatabaseHeaderVars(this);
    if (!header) FatalReport("%s(%d): %s", __FILE__, __LINE__, "database without header variables");
    return header;
}

ObjectId* ApiDatabase::GetHeaderCurrentRecordId(ObjectId* outId) {
    return HeaderVarsGetCurrentId(CheckedHeaderVars(), outId);
}

int ApiDatabase::SetHeaderCurrentRecordId(ObjectId id) {
    const ObjectId value = id;
    // Unlike the generated setters below, this one goes through a header-variable function and
    // returns its status, which callers should test.
    return HeaderVarsSetCurrentId(CheckedHeaderVars(), value, nullptr);
}

// Generates a getter and setter pair for one id field. The field argument is pasted after the
// arrow, so it may be an array element. The setter stores any id, null included, without checking
// what it refers to, and has no status but kStatusOk, as missing header variables end in the fatal
// report.
#define DRAFTER_HEADER_ID_ADAPTER(Name, field)                \
    ObjectId* ApiDatabase::GetHeader##Name(ObjectId* outId) { \
        *outId = CheckedHeaderVars()->field;                  \
        return outId;                                         \
    }                                                         \
    int ApiDatabase::SetHeader##Name(ObjectId id) {           \
        const ObjectId value = id;                            \
        CheckedHeaderVars()->field = value;                   \
        return kStatusOk;                                     \
    }

// This line yields GetHeaderLayerId and SetHeaderLayerId on currentIds[0]. The indices are the
// positions in the header's id arrays, so changing one redirects both methods of the pair.
DRAFTER_HEADER_ID_ADAPTER(LayerId, currentIds[0])
DRAFTER_HEADER_ID_ADAPTER(TextStyleId, currentIds[1])
DRAFTER_HEADER_ID_ADAPTER(LinetypeId, currentIds[2])
DRAFTER_HEADER_ID_ADAPTER(DimStyleId, currentIds[3])
DRAFTER_HEADER_ID_ADAPTER(MlineStyleId, currentIds[4])
DRAFTER_HEADER_ID_ADAPTER(AuxDictionaryId, dictionaryIds[0])
DRAFTER_HEADER_ID_ADAPTER(SecondDictionaryId, dictionaryIds[1])
DRAFTER_HEADER_ID_ADAPTER(RootDictionaryId, dictionaryIds[2])

#undef DRAFTER_HEADER_ID_ADAPTER

#define DRAFTER_HEADER_POINT_ADAPTER(Name, Type, field)   \
    Type* ApiDatabase::GetHeader##Name(Type* out) {       \
        *out = CheckedHeaderVars()->field;                \
        return out;                                       \
    }                                                     \
    int ApiDatabase::SetHeader##Name(const Type* value) { \
        CheckedHeaderVars()->field = *value;              \
        return kStatusOk;                                 \
    }

DRAFTER_HEADER_POINT_ADAPTER(SpacePoint0, Point3, views[0].points[0])
DRAFTER_HEADER_POINT_ADAPTER(SpacePoint1, Point3, views[0].points[1])
DRAFTER_HEADER_POINT_ADAPTER(SpacePoint2, Point3, views[0].points[2])
DRAFTER_HEADER_POINT_ADAPTER(UcsOrigin, Point3, views[0].origin)
DRAFTER_HEADER_POINT_ADAPTER(UcsXAxis, Vector3, views[0].axes[0])
DRAFTER_HEADER_POINT_ADAPTER(UcsYAxis, Vector3, views[0].axes[1])
DRAFTER_HEADER_POINT_ADAPTER(SecondUcsOrigin, Point3, views[1].origin)

#undef DRAFTER_HEADER_POINT_ADAPTER

int ApiDatabase::GetHeaderShortA() {
    return CheckedHeaderVars()->shorts[0];
}

// Values have to fit 16 bits: the cast turns 40000 into -25536, and the status is still kStatusOk.
int ApiDatabase::SetHeaderShortA(int value) {
    CheckedHeaderVars()->shorts[0] = static_cast<std::int16_t>(value);
    return kStatusOk;
}

int ApiDatabase::HeaderRecordWriterFlag() {
    return CheckedHeaderVars()->flags[0];
}

double ApiDatabase::HeaderTextHeight() {
    // Position 70 is the second of the 21 reals (positions 69 to 89).
    return CheckedHeaderVars()->reals[1];
}

// The row order matters to code that selects a pair by index. Row 0 is the current record id;
// currentIds[i] is at row i + 1 and dictionaryIds[j] at row j + 6, so the multiline style is row 5
// and the root dictionary row 8. A new row needs kHeaderIdAdapterCount raised with it.
const HeaderIdAdapterPair kHeaderIdAdapterPairs[kHeaderIdAdapterCount] = {
    {&ApiDatabase::GetHeaderCurrentRecordId, &ApiDatabase::SetHeaderCurrentRecordId},
    {&ApiDatabase::GetHeaderLayerId, &ApiDatabase::SetHeaderLayerId},
    {&ApiDatabase::GetHeaderTextStyleId, &ApiDatabase::SetHeaderTextStyleId},
    {&ApiDatabase::GetHeaderLinetypeId, &ApiDatabase::SetHeaderLinetypeId},
    {&ApiDatabase::GetHeaderDimStyleId, &ApiDatabase::SetHeaderDimStyleId},
    {&ApiDatabase::GetHeaderMlineStyleId, &ApiDatabase::SetHeaderMlineStyleId},
    {&ApiDatabase::GetHeaderAuxDictionaryId, &ApiDatabase::SetHeaderAuxDictionaryId},
    {&ApiDatabase::GetHeaderSecondDictionaryId, &ApiDatabase::SetHeaderSecondDictionaryId},
    {&ApiDatabase::GetHeaderRootDictionaryId, &ApiDatabase::SetHeaderRootDictionaryId},
};

}  // namespace drafter
