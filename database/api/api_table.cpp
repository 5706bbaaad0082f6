// Public symbol tables, records and table iterators: the typed forwarders, the typed iterator creators,
// the records' direct accessors and the iterator over a block record's entities.
#include <cstring>

#include "database/core/api_object.h"
#include "database/core/holders.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

// ---- Defaults of the table and iterator implementation interfaces ---------------------------------

TableIteratorImpl::~TableIteratorImpl() = default;

// Being noexcept, this allocator may answer null, and a new expression then yields null without
// running the constructor. A caller therefore has to test the pointer instead of expecting an
// exception.
void* TableIteratorImpl::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

// Must stay paired with the allocator above, since memory from MemAllocObject has to go back
// through MemFreeObject and not the global delete.
void TableIteratorImpl::operator delete(void* address) noexcept {
    MemFreeObject(address);
}

// The fallback for a table without its own lookup. The out pointer is cleared before the failure
// is returned, so the caller cannot pick up a stale record.
int SymbolTableImplInterface::GetRecord(const char*, int, ApiTableRecord** outRecord, int) {
    if (outRecord) *outRecord = nullptr;
    return kStatusFailed;
}

// Answers through GetRecordId and throws the id away. Every status other than kStatusOk becomes 0,
// so a failed lookup looks the same as an absent name. The first 0 is the includeErased argument,
// as ApiSymbolTableGetRecordId shows.
int SymbolTableImplInterface::Has(const char* name) {
    ObjectId id = kNullObjectId;
    return GetRecordId(name, &id, 0, 0) == kStatusOk ? 1 : 0;
}

int SymbolTableImplInterface::Add(ApiTableRecord*) {
    return kStatusFailed;
}

// Clears the id as well as failing, so that an old value in the caller's variable is not mistaken
// for the id of a new record. A null outId is accepted.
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

// ---- Defaults of the record implementation interface ---------------------------------------------

int TableRecordImplInterface::Query() {
    return 0;
}
// The interface holds the operations of several record kinds together. A kind that does not
// override a setter reports kStatusFailed instead of dropping the value silently, while the plain
// queries fall back to 0.
int TableRecordImplInterface::SetIdValue(ObjectId) {
    return kStatusFailed;
}
int TableRecordImplInterface::SetLinetypeId(ObjectId) {
    return kStatusFailed;
}
int TableRecordImplInterface::AppIdQuery() {
    return 0;
}
int TableRecordImplInterface::AppIdSetValue(std::uintptr_t) {
    return kStatusFailed;
}
// With this default the three public flag queries of a block record read as clear, and they add
// nothing in ApiBlockRecordFlagsWord.
int TableRecordImplInterface::BlockFlag(int) {
    return 0;
}
int TableRecordImplInterface::BlockAppend(std::uintptr_t) {
    return kStatusFailed;
}
// The id is written without a null test, so outId must point to a variable, unlike in
// SymbolTableImplInterface::AddWithId.
int TableRecordImplInterface::BlockAppendEntity(ObjectId* outId, ApiEntity*) {
    *outId = kNullObjectId;
    return kStatusFailed;
}
int TableRecordImplInterface::BlockNewIterator(ApiBlockRecordIterator** outIterator, int, int) {
    *outIterator = nullptr;
    return kStatusFailed;
}
// Leaves the point as the caller filled it and reports no failure, so a caller that wants a
// defined result has to initialise the point first.
Point3* TableRecordImplInterface::BlockGetOrigin(Point3* outPoint) {
    return outPoint;
}
int TableRecordImplInterface::BlockSetOrigin(const Point3&) {
    return kStatusFailed;
}
int TableRecordImplInterface::BlockGetText(char** outText) {
    *outText = nullptr;
    return kStatusFailed;
}
int TableRecordImplInterface::BlockSetText(const char*) {
    return kStatusFailed;
}
int TableRecordImplInterface::BlockPairOp(std::uintptr_t, std::uintptr_t) {
    return kStatusFailed;
}
int TableRecordImplInterface::BlockOpenRelated(ApiObject** outObject, int) {
    *outObject = nullptr;
    return kStatusFailed;
}

// An iterator implementation that does not override this cannot be restarted, and the caller
// learns it from the status.
int TableIteratorImpl::Start(int, int) {
    return kStatusFailed;
}

namespace api_table_detail {

// The helpers below dereference the factory without a test of their own, so its absence has to be
// caught here.
ApiFactoryInterface* TableFactory() {
    ApiFactoryInterface* factory = ObjectFactoryInstance();
    if (!factory) FatalReport("%s(%d): %s", __FILE__, __LINE__, "no object factory");
    return factory;
}

// Returns its argument so that the check can be wrapped around an access call in a single
// expression, as the four helpers below do.
DbObjectImpl* TableChecked(DbObjectImpl* impl) {
    if (!impl) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusNoObject));
    return impl;
}

// The cast is static and only null is caught, so the argument must be a public table. An object of
// another class would not be noticed here.
SymbolTableImplInterface* TableForRead(const ApiObject* table) {
    return static_cast<SymbolTableImplInterface*>(TableChecked(TableFactory()->ImplOfForRead(table)));
}
SymbolTableImplInterface* TableForWrite(const ApiObject* table) {
    return static_cast<SymbolTableImplInterface*>(TableChecked(TableFactory()->ImplOfForWrite(table)));
}
// The kind of record is not checked either. The forwarders that use this call virtual methods, and
// a kind without the operation answers with the interface default.
TableRecordImplInterface* RecordForRead(const ApiObject* record) {
    return static_cast<TableRecordImplInterface*>(TableChecked(TableFactory()->ImplOfForRead(record)));
}
TableRecordImplInterface* RecordForWrite(const ApiObject* record) {
    return static_cast<TableRecordImplInterface*>(TableChecked(TableFactory()->ImplOfForWrite(record)));
}

// The record implementation of the kind behind a public record, for the direct accessors: another
// implementation is a fatal report (46).
template <typename T>
T* RecordFieldsOf(DbObjectImpl* impl, int kind) {
    // Has to come first, because the next step calls ClassDesc on the pointer.
    TableChecked(impl);
    // The order of the two tests matters: Kind belongs to TableRecordImpl, so the cast may be made
    // only after IsKindOf has confirmed a table record. A viewport record given to a layer
    // accessor passes the first test and fails the second.
    if (!IsKindOf(impl->ClassDesc(), ApiTableRecordClassDesc()) ||
        static_cast<TableRecordImpl*>(static_cast<TableRecordImplInterface*>(impl))->Kind() != kind) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusWrongClass));
    }
    // Steps down the class hierarchy through the interface to the concrete record. These are
    // static casts, valid only because class and kind were confirmed above, so T and kind must
    // always be passed as a matching pair.
    return static_cast<T*>(static_cast<TableRecordImpl*>(static_cast<TableRecordImplInterface*>(impl)));
}

// Direct getter: read access, then the open check (44).
template <typename T>
T* DirectRead(const ApiObject* record, int kind) {
    T* impl = RecordFieldsOf<T>(TableFactory()->ImplOfForRead(record), kind);
    // Callers read fields directly from the returned pointer, so the open check must be finished
    // before it is handed out.
    DbObjectAssertOpen(impl);
    return impl;
}

// Direct setter: write access, then the write assertion with autoUndo 1, record 1 and undo kind 64.
template <typename T>
T* DirectWrite(const ApiObject* record, int kind) {
    T* impl = RecordFieldsOf<T>(TableFactory()->ImplOfForWrite(record), kind);
    // The caller assigns the field after this returns, so the object still holds its old value
    // while the write is being announced. Storing first would break that order.
    impl->NotifyWriter(1, 1, kUndoKindSetter);
    return impl;
}

// The typed iterator creator's steps; creatorName and line name the creator in a fatal report.
template <typename Iter>
int NewTypedIterator(const ApiSymbolTable* table, Iter** outIterator, int fromStart, int skipErased,
                     const char* creatorName, int line) {
    // The pointer is stored in outIterator before anything is checked, so each failure path below
    // must leave null there.
    Iter* iterator = new Iter();
    *outIterator = iterator;
    // outIterator already holds null at this point, so nothing needs to be undone.
    if (!iterator) return kStatusOutOfMemory;
    int status = kStatusOk;
    TableIteratorImpl* implIterator =
        TableForRead(table)->NewIterator(&status, iterator, fromStart, skipErased);
    // Hands the implementation to the public iterator, whose destructor deletes it. From here on,
    // deleting the iterator releases both.
    iterator->SetImpl(implIterator);
    // An implementation must come back exactly when the status is kStatusOk. Null with kStatusOk,
    // or a pointer with an error, means the table broke this contract, and either one is reported
    // as fatal.
    if ((implIterator != nullptr) != (status == kStatusOk)) {
        FatalReport("%s(%d): %s: %s", __FILE__, line, creatorName, "iterator and status disagree");
    }
    if (status == kStatusOk) return kStatusOk;
    // The iterator was already published through outIterator, so after the delete the pointer must
    // be cleared, or the caller would keep a dangling one.
    delete iterator;
    *outIterator = nullptr;
    return status;
}

// An iterator without an implementation cannot answer anything, so using one is reported as fatal
// and not returned as a status.
TableIteratorImpl* IteratorImpl(const ApiTableIterator* iterator) {
    TableIteratorImpl* impl = iterator->Impl();
    if (!impl) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusIteratorNoPosition));
    return impl;
}

BlockRecordIteratorImpl* BlockIteratorImpl(const ApiBlockRecordIterator* iterator) {
    BlockRecordIteratorImpl* impl = iterator->Impl();
    if (!impl) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusIteratorNoPosition));
    return impl;
}

}  // namespace api_table_detail

// ---- Generic table operations ---------------------------------------------------------------------

int ApiSymbolTableGetRecord(const ApiSymbolTable* table, const char* name, int mode,
                            ApiTableRecord** outRecord, int openErased) {
    return api_table_detail::TableForRead(table)->GetRecord(name, mode, outRecord, openErased);
}

int ApiSymbolTableHas(const ApiSymbolTable* table, const char* name) {
    return api_table_detail::TableForRead(table)->Has(name);
}

// Adding changes the table, so write access is requested here, while the lookups above ask only
// for reading.
int ApiSymbolTableAdd(ApiSymbolTable* table, ApiTableRecord* record) {
    return api_table_detail::TableForWrite(table)->Add(record);
}

int ApiSymbolTableAddWithId(ApiSymbolTable* table, ObjectId* outId, ApiTableRecord* record) {
    return api_table_detail::TableForWrite(table)->AddWithId(outId, record);
}

int ApiTableIteratorStart(ApiTableIterator* iterator, int fromStart, int skipErased) {
    return api_table_detail::IteratorImpl(iterator)->Start(fromStart, skipErased);
}

// ---- Typed forms ------------------------------------------------------------------------------------

#define DRAFTER_API_TYPED_TABLE_DEFINE(Table, Record, Iter)                                         \
    int Table##GetRecord(const Table* table, const char* name, int mode, Record** outRecord,        \
                         int openErased) {                                                          \
        ApiTableRecord* record = nullptr;                                                           \
        const int status = ApiSymbolTableGetRecord(table, name, mode, &record, openErased);         \
        *outRecord = static_cast<Record*>(record);                                                  \
        return status;                                                                              \
    }                                                                                               \
    int Table##Add(Table* table, Record* record) {                                                  \
        return ApiSymbolTableAdd(table, record);                                                    \
    }                                                                                               \
    int Table##AddWithId(Table* table, ObjectId* outId, Record* record) {                           \
        return ApiSymbolTableAddWithId(table, outId, record);                                       \
    }                                                                                               \
    int Table##NewIterator(const Table* table, Iter** outIterator, int fromStart, int skipErased) { \
        return api_table_detail::NewTypedIterator(table, outIterator, fromStart, skipErased,        \
                                                  #Table "NewIterator", __LINE__);                  \
    }                                                                                               \
    int Iter##GetRecord(const Iter* iterator, int mode, Record** outRecord, int openErased) {       \
        ApiTableRecord* record = nullptr;                                                           \
        const int status = ApiTableIteratorGetRecord(iterator, mode, &record, openErased);          \
        *outRecord = static_cast<Record*>(record);                                                  \
        return status;                                                                              \
    }

// Each line generates five functions; this one gives ApiBlockTableGetRecord, Add, AddWithId and
// NewIterator, and ApiBlockTableIteratorGetRecord. The record is narrowed by a static cast, so the
// three names must belong together. The local record starts as null, so a failed call that leaves
// it alone gives the caller null. As __LINE__ expands where the macro is used, a fatal report
// points to the table's own line.
DRAFTER_API_TYPED_TABLE_DEFINE(ApiBlockTable, ApiBlockRecord, ApiBlockTableIterator)
DRAFTER_API_TYPED_TABLE_DEFINE(ApiLayerTable, ApiLayerRecord, ApiLayerTableIterator)
DRAFTER_API_TYPED_TABLE_DEFINE(ApiTextStyleTable, ApiTextStyleRecord, ApiTextStyleTableIterator)
DRAFTER_API_TYPED_TABLE_DEFINE(ApiFourthTable, ApiFourthRecord, ApiFourthTableIterator)
DRAFTER_API_TYPED_TABLE_DEFINE(ApiLinetypeTable, ApiLinetypeRecord, ApiLinetypeTableIterator)
DRAFTER_API_TYPED_TABLE_DEFINE(ApiViewTable, ApiViewRecord, ApiViewTableIterator)
DRAFTER_API_TYPED_TABLE_DEFINE(ApiUcsTable, ApiUcsRecord, ApiUcsTableIterator)
DRAFTER_API_TYPED_TABLE_DEFINE(ApiViewportTable, ApiViewportRecord, ApiViewportTableIterator)
DRAFTER_API_TYPED_TABLE_DEFINE(ApiAppIdTable, ApiAppIdRecord, ApiAppIdTableIterator)
DRAFTER_API_TYPED_TABLE_DEFINE(ApiDimStyleTable, ApiDimStyleRecord, ApiDimStyleTableIterator)
DRAFTER_API_TYPED_TABLE_DEFINE(ApiViewportNumberTable, ApiViewportNumberRecord,
                               ApiViewportNumberTableIterator)

#undef DRAFTER_API_TYPED_TABLE_DEFINE

ApiTableRecord* ApiTableRecordNewOfKind(int kind) {
    switch (kind) {
        case kRecordKindBlock:
            return new ApiBlockRecord();
        case kRecordKindLayer:
            return new ApiLayerRecord();
        case kRecordKindTextStyle:
            return new ApiTextStyleRecord();
        case kRecordKindFourth:
            return new ApiFourthRecord();
        case kRecordKindLinetype:
            return new ApiLinetypeRecord();
        case kRecordKindView:
            return new ApiViewRecord();
        case kRecordKindUcs:
            return new ApiUcsRecord();
        case kRecordKindViewport:
            return new ApiViewportRecord();
        case kRecordKindAppId:
            return new ApiAppIdRecord();
        case kRecordKindDimStyle:
            return new ApiDimStyleRecord();
        case kRecordKindViewportNumber:
            return new ApiViewportNumberRecord();
        // A kind added elsewhere needs a case above, otherwise creating its record ends in this
        // report, which prints the number that was passed.
        default:
            FatalReport("%s(%d): %s %d", __FILE__, __LINE__, "no record class of kind", kind);
    }
    return nullptr;
}

// ---- Records ------------------------------------------------------------------------------------

int ApiTableRecordSetName(ApiTableRecord* record, const char* name) {
    return api_table_detail::RecordForWrite(record)->SetName(name);
}

int ApiTableRecordQuery(const ApiTableRecord* record) {
    return api_table_detail::RecordForRead(record)->Query();
}

// Repeats the class check of RecordFieldsOf but not its kind comparison, because the dependent
// field sits in the common TableRecordImpl and so exists for every kind.
int ApiTableRecordIsDependent(const ApiTableRecord* record) {
    DbObjectImpl* impl =
        api_table_detail::TableChecked(api_table_detail::TableFactory()->ImplOfForRead(record));
    if (!IsKindOf(impl->ClassDesc(), ApiTableRecordClassDesc())) {
        FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusWrongClass));
    }
    // The field is read directly on the next line, so the open check is made here, as DirectRead
    // does for the typed accessors.
    DbObjectAssertOpen(impl);
    return static_cast<TableRecordImpl*>(static_cast<TableRecordImplInterface*>(impl))->dependent;
}

// The number passed to BlockFlag is also the bit that ApiBlockRecordFlagsWord adds for this query,
// so the two must be kept in step.
int ApiBlockRecordFlag1(const ApiBlockRecord* record) {
    return api_table_detail::RecordForRead(record)->BlockFlag(1);
}
int ApiBlockRecordFlag4(const ApiBlockRecord* record) {
    return api_table_detail::RecordForRead(record)->BlockFlag(4);
}
int ApiBlockRecordFlag2(const ApiBlockRecord* record) {
    return api_table_detail::RecordForRead(record)->BlockFlag(2);
}
int ApiBlockRecordAppend(ApiBlockRecord* record, std::uintptr_t word) {
    return api_table_detail::RecordForWrite(record)->BlockAppend(word);
}
int ApiBlockRecordAppendEntity(ApiBlockRecord* record, ObjectId* outId, ApiEntity* entity) {
    return api_table_detail::RecordForWrite(record)->BlockAppendEntity(outId, entity);
}
// Asks for write access although it only creates an iterator, so the record must be one that can
// be resolved for writing.
int ApiBlockRecordNewIterator(ApiBlockRecord* record, ApiBlockRecordIterator** outIterator, int fromStart,
                              int skipErased) {
    return api_table_detail::RecordForWrite(record)->BlockNewIterator(outIterator, fromStart, skipErased);
}
// The implementation's return value is dropped and the caller's own pointer is returned, so the
// result can be used directly in an expression.
Point3* ApiBlockRecordGetOrigin(const ApiBlockRecord* record, Point3* outPoint) {
    api_table_detail::RecordForRead(record)->BlockGetOrigin(outPoint);
    return outPoint;
}
// Looks up a block by id, reads its origin and closes it again. It has no status: a failed open or
// an object of another class gives (0, 0, 0), which cannot be told apart from a block whose origin
// really is there.
Point3 BlockRecordOriginOf(ObjectId blockId) {
    Point3 base(0, 0, 0);
    ApiObject* block = nullptr;
    if (ObjectOpen(&block, blockId, kOpenForRead, 0) != kStatusOk || !block) return base;
    // KindCast gives null for an object that is not a block record, and base then keeps its zeros.
    if (const ApiBlockRecord* record = KindCast<ApiBlockRecord>(block)) ApiBlockRecordGetOrigin(record, &base);
    // The close balances the open above whether or not the cast succeeded. Its status does not
    // change the answer, since the point has already been copied into base.
    if (ObjectClose(block) != kStatusOk) return base;
    return base;
}
int ApiBlockRecordSetOrigin(ApiBlockRecord* record, const Point3& point) {
    return api_table_detail::RecordForWrite(record)->BlockSetOrigin(point);
}
int ApiBlockRecordGetText(const ApiBlockRecord* record, char** outText) {
    return api_table_detail::RecordForRead(record)->BlockGetText(outText);
}
int ApiBlockRecordSetText(ApiBlockRecord* record, const char* text) {
    return api_table_detail::RecordForWrite(record)->BlockSetText(text);
}
int ApiBlockRecordPairOp(ApiBlockRecord* record, std::uintptr_t wordA, std::uintptr_t wordB) {
    return api_table_detail::RecordForWrite(record)->BlockPairOp(wordA, wordB);
}
int ApiBlockRecordOpenRelated(ApiBlockRecord* record, ApiObject** outObject, int flag) {
    return api_table_detail::RecordForWrite(record)->BlockOpenRelated(outObject, flag);
}

// Builds one word from separate sources. An erased record with flags 4 and 1 set gives 128 + 4 + 1
// = 133 before the legacy flags are merged. Adding is sound because every bit is added at most
// once.
int ApiBlockRecordFlagsWord(const ApiBlockRecord* record) {
    int flags = DbObjectIsErased(record) ? 128 : 0;
    if (ApiBlockRecordFlag4(record)) flags += 4;
    if (ApiBlockRecordFlag1(record)) flags += 1;
    if (ApiBlockRecordFlag2(record)) flags += 2;
    // Merged with OR and not with a sum, so a bit that is already set above and also present in
    // the legacy flags is not counted twice.
    return flags |
           TableRecordLegacyFlags(api_table_detail::DirectRead<BlockRecordImpl>(record, kRecordKindBlock));
}

// Returns the stored word as it is and does not reduce it to 0 or 1, so callers should test for
// non-zero.
int ApiLayerRecordIsRestricted(const ApiLayerRecord* record) {
    return api_table_detail::DirectRead<LayerRecordImpl>(record, kRecordKindLayer)->word;
}

int ApiLayerRecordSetColor(ApiLayerRecord* record, const ColorValue& color) {
    LayerRecordImpl* impl = api_table_detail::DirectWrite<LayerRecordImpl>(record, kRecordKindLayer);
    // The assignment's result is a temporary copy, destroyed at the end of the statement.
    impl->color = color;
    return kStatusOk;
}

// The id is delivered twice, through outId and through the returned pointer to it, so outId must
// not be null.
ObjectId* ApiLayerRecordGetLinetypeId(const ApiLayerRecord* record, ObjectId* outId) {
    *outId = api_table_detail::DirectRead<LayerRecordImpl>(record, kRecordKindLayer)->linetypeId;
    return outId;
}

// Unlike the colour, the linetype goes through the virtual setter, so the implementation can
// refuse it and its status must be looked at.
int ApiLayerRecordSetLinetypeId(ApiLayerRecord* record, ObjectId linetypeId) {
    const ObjectId id = linetypeId;
    return api_table_detail::RecordForWrite(record)->SetLinetypeId(id);
}

int ApiTextStyleRecordIsFlag1(const ApiTextStyleRecord* record) {
    return api_table_detail::DirectRead<TextStyleRecordImpl>(record, kRecordKindTextStyle)->flags[0];
}

// The height is stored exactly as given, and the return value says nothing about its range. The
// same holds for the width factor and the last height below.
int ApiTextStyleRecordSetFixedHeight(ApiTextStyleRecord* record, double height) {
    api_table_detail::DirectWrite<TextStyleRecordImpl>(record, kRecordKindTextStyle)->fixedHeight = height;
    return kStatusOk;
}

int ApiTextStyleRecordSetWidthFactor(ApiTextStyleRecord* record, double factor) {
    api_table_detail::DirectWrite<TextStyleRecordImpl>(record, kRecordKindTextStyle)->widthFactor = factor;
    return kStatusOk;
}

int ApiTextStyleRecordSetLastHeight(ApiTextStyleRecord* record, double height) {
    api_table_detail::DirectWrite<TextStyleRecordImpl>(record, kRecordKindTextStyle)->lastHeight = height;
    return kStatusOk;
}

// The two string helpers run in opposite directions: StringHolderSet delivers the stored text to
// outText, while StringHolderAssign takes the caller's text into the record.
int ApiTextStyleRecordGetFontFile(const ApiTextStyleRecord* record, char** outText) {
    return StringHolderSet(
        api_table_detail::DirectRead<TextStyleRecordImpl>(record, kRecordKindTextStyle)->fontFile, outText);
}

// DirectWrite is evaluated as an argument, so the write has been announced before the text is
// replaced, and it stays announced even if the assignment returns an error.
int ApiTextStyleRecordSetFontFile(ApiTextStyleRecord* record, const char* text) {
    return StringHolderAssign(
        text, &api_table_detail::DirectWrite<TextStyleRecordImpl>(record, kRecordKindTextStyle)->fontFile);
}

int ApiLinetypeRecordSetDescription(ApiLinetypeRecord* record, const char* text) {
    return StringHolderAssign(
        text, &api_table_detail::DirectWrite<LinetypeRecordImpl>(record, kRecordKindLinetype)->description);
}

// Narrowing to a signed byte leaves counts from 0 to 127 unchanged, while a value of 200 would
// come back as 200 - 256 = -56.
int ApiLinetypeRecordDashCount(const ApiLinetypeRecord* record) {
    // The count is a signed byte in the record's file form.
    return static_cast<std::int8_t>(
        api_table_detail::DirectRead<LinetypeRecordImpl>(record, kRecordKindLinetype)->dashCount);
}

// This corner is points[0] and the next setter's is points[1]. Each is stored on its own, with no
// comparison between them.
int ApiViewportRecordSetCorner10(ApiViewportRecord* record, const Point2& point) {
    api_table_detail::DirectWrite<ViewportRecordImpl>(record, kRecordKindViewport)->points[0] = point;
    return kStatusOk;
}

int ApiViewportRecordSetCorner11(ApiViewportRecord* record, const Point2& point) {
    api_table_detail::DirectWrite<ViewportRecordImpl>(record, kRecordKindViewport)->points[1] = point;
    return kStatusOk;
}

// Goes through the virtual method and not through DirectRead, so no kind is checked here, and an
// implementation without an override answers 0.
int ApiAppIdRecordQuery(const ApiAppIdRecord* record) {
    return api_table_detail::RecordForRead(record)->AppIdQuery();
}

int ApiAppIdRecordSetValue(ApiAppIdRecord* record, std::uintptr_t word) {
    return api_table_detail::RecordForWrite(record)->AppIdSetValue(word);
}

int ApiRecordSetIdValue(ApiDimStyleRecord* record, ObjectId id) {
    const ObjectId value = id;
    return api_table_detail::RecordForWrite(record)->SetIdValue(value);
}

// ---- ApiBlockRecordIterator -------------------------------------------------------------------------

ApiBlockRecordIterator::~ApiBlockRecordIterator() {
    // The iterator owns its implementation. The member is cleared before the delete, so nothing
    // that looks at the iterator meanwhile finds a pointer to a half-destroyed object. Deleting
    // null is harmless, so an iterator that never received an implementation can be destroyed too.
    BlockRecordIteratorImpl* impl = impl_;
    impl_ = nullptr;
    delete impl;
}

int ApiBlockRecordIterator::Spare() {
    return 0;
}

// Allocation failure shows up as a null pointer here as well, because the operator is noexcept.
void* ApiBlockRecordIterator::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

void ApiBlockRecordIterator::operator delete(void* address) noexcept {
    MemFreeObject(address);
}

// Like the other block iterator calls below, this goes through BlockIteratorImpl, so an iterator
// without an implementation ends in a fatal report before any argument is looked at.
int ApiBlockRecordIteratorStart(ApiBlockRecordIterator* iterator, int fromStart, int skipErased) {
    return api_table_detail::BlockIteratorImpl(iterator)->Start(fromStart, skipErased);
}

int ApiBlockRecordIteratorDone(const ApiBlockRecordIterator* iterator) {
    return api_table_detail::BlockIteratorImpl(iterator)->Done();
}

int ApiBlockRecordIteratorEntityId(const ApiBlockRecordIterator* iterator, ObjectId* outId) {
    return api_table_detail::BlockIteratorImpl(iterator)->EntityId(outId);
}

// The implementation opens the entity and its status is returned unchanged, so outEntity should be
// used only after kStatusOk.
int ApiBlockRecordIteratorEntity(const ApiBlockRecordIterator* iterator, int mode, ApiEntity** outEntity,
                                 int openErased) {
    return api_table_detail::BlockIteratorImpl(iterator)->Entity(mode, outEntity, openErased);
}

int ApiBlockRecordIteratorStep(ApiBlockRecordIterator* iterator, int forward, int skipErased) {
    return api_table_detail::BlockIteratorImpl(iterator)->Step(forward, skipErased);
}

// ---- Tables and records --------------------------------------------------------------------------

int ApiSymbolTableGetRecordId(const ApiSymbolTable* table, const char* name, ObjectId* outId,
                              int includeErased) {
    auto* impl = api_table_detail::TableForRead(table);
    // The last argument is fixed at 0 and is not offered to public callers. ApiSymbolTableHas
    // reaches the same lookup by default, but always with includeErased 0.
    return impl->GetRecordId(name, outId, includeErased, 0);
}

int ApiTableNewIterator(const ApiSymbolTable* table, ApiTableIterator** outIterator, int fromStart,
                        int skipErased) {
    *outIterator = nullptr;
    // The table is resolved before the iterator is allocated, so there is nothing to clean up if
    // that step fails.
    auto* impl = api_table_detail::TableForRead(table);
    ApiTableIterator* iterator = new ApiTableIterator();
    if (!iterator) return kStatusOutOfMemory;
    int status = kStatusOk;
    TableIteratorImpl* implIterator = impl->NewIterator(&status, iterator, fromStart, skipErased);
    // Applies the same contract as NewTypedIterator: an implementation comes back exactly when the
    // status is kStatusOk.
    if ((implIterator != nullptr) != (status == kStatusOk)) {
        // If the status was kStatusOk but no implementation came, its own text would hide the
        // problem, so the text of kStatusFailed is reported. Otherwise the actual status is shown.
        FatalReport("%s(%d): %s", __FILE__, __LINE__,
                    StatusText(status == kStatusOk ? kStatusFailed : status));
    }
    if (status != kStatusOk) {
        // The implementation is null on this path and was never attached, so only the public
        // iterator is freed. The caller's pointer still holds the null written at the start.
        delete iterator;
        return status;
    }
    // Attached only after success, in contrast to the typed creator. From here the iterator's
    // destructor is responsible for the implementation, and only then is the iterator given to the
    // caller.
    iterator->SetImpl(implIterator);
    *outIterator = iterator;
    return kStatusOk;
}

int ApiTableRecordGetName(const ApiTableRecord* record, char** outName) {
    auto* impl = api_table_detail::RecordForRead(record);
    return impl->GetName(outName);
}

// ---- ApiTableIterator ----------------------------------------------------------------------------

ApiTableIterator::~ApiTableIterator() {
    // Uses the same order as the block record iterator: detach first, then delete. The
    // implementation must therefore not be deleted anywhere else once SetImpl has been called.
    TableIteratorImpl* impl = impl_;
    impl_ = nullptr;
    delete impl;
}

// NewTypedIterator and ApiTableNewIterator both depend on this being noexcept. With a throwing
// allocator their null tests and kStatusOutOfMemory would never be reached.
void* ApiTableIterator::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}

void ApiTableIterator::operator delete(void* address) noexcept {
    MemFreeObject(address);
}

namespace {
// Makes the same test as IteratorImpl, which serves the restart call, so a change to how a missing
// implementation is handled belongs in both.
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

// The typed iterator forms call this and then narrow the record to their own class, so the
// implementation must deliver records of the table being walked.
int ApiTableIteratorGetRecord(const ApiTableIterator* iterator, int mode, ApiTableRecord** outRecord,
                              int openErased) {
    return CheckedIterator(iterator)->GetRecord(mode, outRecord, openErased);
}

// The direction is chosen anew with each step and skipErased is passed each time, so a caller that
// wants one consistent walk has to repeat the values it gave at the start.
int ApiTableIteratorStep(ApiTableIterator* iterator, int forward, int skipErased) {
    return CheckedIterator(iterator)->Step(forward, skipErased);
}

}  // namespace drafter
