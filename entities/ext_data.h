// Extended entity data: the typed items that applications attach to any database object.
//
// One ExtDataStore holds all extended data of one object: one section per registered application, each a
// byte buffer of packed items. Items travel in and out as TypedValueNode lists in two forms:
//  - the named form (programs, the tagged interchange format): application and layer by name, a control
//    item by its text, an object handle as upper-case hexadecimal text;
//  - the raw form (the database, the command layer): application and layer as ObjectId, a control item
//    as its index 0..2, a handle as its 8 bytes.
//
// Packed items (the binary drawing file carries them as they stand: never change). The code byte is the
// group code - 1000:
//   1000 text      00, 16-bit length L (little-endian), code-page index, L bytes without NUL   L + 4
//   1002 control   02, index byte                                                            2
//   1003 layer     03, the layer record's handle, 8 bytes, most significant first            9
//   1004 chunk     04, length byte n (at most 255), n bytes                                  n + 2
//   1005 handle    05, 8 bytes as given, most significant first                              9
//   1010-1013      0A-0D, three little-endian doubles                                        25
//   1040-1042      28-2A, one double                                                         9
//   1070 / 1071    46 / 47, 16 / 32-bit little-endian integer                                3 / 5
// 1001 is never packed: the section stands for its application.
//
// The legacy size (the size in the command layer's legacy form) of a store is kept at most 16383 bytes
// by ExtDataStoreSetItems; a failing set leaves every application's data as it was.
//
// Usage: the object layer makes a store through the hooks that ExtDataHooksInstall (ext_data_filing.h)
// fills, then sets and gets items through DbObjectSetExtDataItems / DbObjectGetExtData. Code that holds a
// store walks it with an ExtDataIterator (Init, then GetItem / GetRawItem and Next until Next answers 129).
//
// Main thread only: the spare buffer is process-wide state without a lock.
//
// 64-bit: items hold 8-byte handles, never addresses; raw-form ids are the 32-bit id tokens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/tables/legacy_table.h"
#include "database/core/typed_value.h"
#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
class ApiObject;
class ExtDataStore;
class FilerBase;
class FilerStub;

// ---- Codes and limits ------------------------------------------------------------------------------------

// Statuses of this module beside the object layer's (foundation/status.h).
constexpr int kStatusExtDataTooLarge = 125;   // the legacy form would pass 16383 bytes
constexpr int kStatusAppNotRegistered = 126;  // unregistered application, or no section for it

// Group codes of the items (fixed by the interchange format: never change).
constexpr std::int16_t kXdText = 1000;
constexpr std::int16_t kXdApplication = 1001;
constexpr std::int16_t kXdControl = 1002;
constexpr std::int16_t kXdLayer = 1003;
constexpr std::int16_t kXdChunk = 1004;
constexpr std::int16_t kXdHandle = 1005;
constexpr std::int16_t kXdPointFirst = 1010;
constexpr std::int16_t kXdPointLast = 1013;
constexpr std::int16_t kXdRealFirst = 1040;
constexpr std::int16_t kXdRealLast = 1042;
constexpr std::int16_t kXdInt16 = 1070;
constexpr std::int16_t kXdInt32 = 1071;
// The code ExtDataSectionCodeAt answers outside a section.
constexpr int kXdNoCode = -9999;

// The most legacy bytes a store may need (the command layer's record: never change).
constexpr int kExtDataLegacyLimit = 16383;
// The most packed bytes of one section (its length is 16-bit).
constexpr int kExtDataSectionMax = 65535;
// The longest binary chunk (its length is one byte).
constexpr int kExtDataChunkMax = 255;
// The longest text in the legacy form (a one-byte length).
constexpr int kExtDataLegacyTextMax = 255;
// Buffer growth step and the slack that a trim removes.
constexpr std::uint32_t kExtDataGrowStep = 128;
constexpr std::uint32_t kExtDataTrimSlack = 32;

// The three control texts of 1002 items, by index: open a group, close it, and a third control value.
constexpr int kExtDataControlCount = 3;
extern const char* const kExtDataControlTexts[kExtDataControlCount];

// ---- Sections ------------------------------------------------------------------------------------------

// One application's packed items (allocated with MemAllocObject).
struct ExtDataSection {
    ExtDataSection* next;
    ExtDataStore* store;
    std::uint32_t capacity;   // bytes allocated for the buffer
    std::uint16_t length;     // bytes of packed items
    std::int32_t legacySize;  // cached legacy size, -1 while not computed
    ObjectId application;     // the application-id record
    std::uint8_t* buffer;
};

// Steps over the item at *position: from -1 to 0 (129 for an empty section); 129 at the exact end, 3
// past it, for an unknown code byte, or when the item stepped onto does not lie whole in the section (the
// position then stays); else 0, and the item at the new position lies whole in the section.
int ExtDataSectionStep(const ExtDataSection* section, int* position);
// The group code of the item at the position (1001 for -1); kXdNoCode outside the section.
int ExtDataSectionCodeAt(const ExtDataSection* section, int position);
// The raw form of the item at the position into out (texts and chunks are new MemAlloc blocks). 124
// without a bound store; 3 for damaged data; 6 when memory fails.
int ExtDataSectionDecode(const ExtDataSection* section, TypedValueNode* out, int position);
// Packs one raw-form item at the end (1001 is refused with 3). A refused item or a failed reservation
// leaves the section as it was. 125 when the section would pass 65535 bytes.
int ExtDataSectionAppend(ExtDataSection* section, const TypedValueNode* item);
// n new bytes at the end (the length grows by n); null when memory fails.
std::uint8_t* ExtDataSectionReserve(ExtDataSection* section, std::uint32_t n);
// Gives back slack above 32 bytes.
void ExtDataSectionTrim(ExtDataSection* section);
// The legacy size (cached). A damaged section counts the items before the damage.
int ExtDataSectionLegacySize(ExtDataSection* section);
// Drops the 1003 items whose layer the database no longer knows. → status.
int ExtDataSectionDropDanglingLayers(ExtDataSection* section);
// Releases the buffer (it may become the spare buffer) and frees the section.
void ExtDataSectionDestroy(ExtDataSection* section);

// The process-wide spare buffer (tests look at it; releasing it frees its block).
std::uint32_t ExtDataSpareCapacity();
void ExtDataSpareRelease();

// ---- The store ---------------------------------------------------------------------------------------

class ExtDataStore : public ObjectBase {
public:
    // ExtDataStoreInit / ExtDataStoreInitFor.
    ExtDataStore() = default;
    explicit ExtDataStore(ApiDatabase* database) : database_(database) {}
    // ExtDataStoreDestroy: frees every section and the last list handed out.
    ~ExtDataStore() override;
    ExtDataStore(const ExtDataStore&) = delete;
    ExtDataStore& operator=(const ExtDataStore&) = delete;

    // The ExtDataStore slot of the object model.
    ClassDescriptor* ClassDesc() const override;

    // ExtDataStoreAssign: a copy of other (only emptied when other is no store). A failing copy is a
    // fatal report.
    virtual void Assign(const ObjectBase* other);
    // Filing (ext_data_filing.h).
    virtual int ReadTagged(FilerStub* filer, ApiDatabase* database, ApiObject* object, int noMark);
    virtual int ReadBinary(FilerBase* filer, ApiObject* object, int noMark, std::uint16_t firstLength);
    virtual int WriteBinary(FilerBase* filer);
    virtual int WriteTaggedAll(FilerStub* filer);
    // ExtDataStoreRefuse: two operations of the interface that the store does not serve; 53.
    virtual int Refuse(std::uintptr_t argument);
    virtual int RefuseSecond(std::uintptr_t argument);

    ApiDatabase* Database() const { return database_; }
    void SetDatabase(ApiDatabase* database) { database_ = database; }
    ExtDataSection* First() const { return first_; }
    ExtDataSection* Last() const { return last_; }
    void SetFirst(ExtDataSection* s) { first_ = s; }
    void SetLast(ExtDataSection* s) { last_ = s; }
    // The list of the last get through the object layer (the store's until the next get).
    TypedValueNode* HeldList() const { return held_; }
    void SetHeldList(TypedValueNode* list);

private:
    ApiDatabase* database_ = nullptr;
    ExtDataSection* first_ = nullptr;
    ExtDataSection* last_ = nullptr;
    TypedValueNode* held_ = nullptr;
};

template <>
struct ClassTraits<ExtDataStore> {
    static ClassDescriptor* Desc();
};

// Frees every section and unbinds the database.
void ExtDataStoreClear(ExtDataStore* store);
int ExtDataStoreIsEmpty(const ExtDataStore* store);
// Sum of the section lengths (the object layer keeps a store only while it is not 0).
std::uint32_t ExtDataStoreTotalLength(const ExtDataStore* store);
// Sum of the sections' legacy sizes.
int ExtDataStoreLegacySize(const ExtDataStore* store);
// 0 when bound to d or newly bound to it; 35 when bound to another; 124 for a null d.
int ExtDataStoreBindDatabase(ExtDataStore* store, ApiDatabase* database);
// Appends an empty section for the application: 3 when it has one, 6 without memory, 35 when the id is
// of another database.
int ExtDataStoreAddSection(ExtDataStore* store, ObjectId application);
// The application's section, or null.
ExtDataSection* ExtDataStoreFindSection(const ExtDataStore* store, ObjectId application);
// Unlinks the application's section: handed over through out (next cleared), else destroyed.
void ExtDataStoreRemoveSection(ExtDataStore* store, ObjectId application, ExtDataSection** out);

// Replaces the data of the applications a named-form list names (see the module comment): 52 without a
// leading 1001, 126 for an unregistered name, 125 above the legacy limit; any failure restores the
// previous data. The public object (or null) gets its extended-data-changed flag.
int ExtDataStoreSetItems(ExtDataStore* store, const TypedValueNode* list, ApiDatabase* database,
                         ApiObject* object);
// The named-form list of one application (126 without a section) or of all, built after head (the
// caller frees it with ExtDataListFree). Items whose record does not open are skipped (80 at the end).
int ExtDataStoreGetAppItems(ExtDataStore* store, TypedValueNode* head, ObjectId application);
int ExtDataStoreGetAllItems(ExtDataStore* store, TypedValueNode* head);
// One named-form item: a 1001 opens the application's section, any other goes to the last section.
int ExtDataStoreAppendItem(ExtDataStore* store, const TypedValueNode* item, ApiDatabase* database);
// One raw-form item: a 1001 adds a section, any other goes to the last section (3 without one).
int ExtDataStoreAppendRaw(ExtDataStore* store, const TypedValueNode* item);
// One raw-form item to the application's section, added when absent.
int ExtDataStoreAppendRawTo(ExtDataStore* store, ObjectId application, const TypedValueNode* item);
// The named item in raw form (1002 text → index, 1003 name → layer id, 1005 hex → 8 bytes); 3 when it
// has no raw form. Texts are not copied: the raw item points into the named one.
int ExtDataItemToRaw(const TypedValueNode* item, TypedValueNode* raw, ApiDatabase* database);

inline void ExtDataStoreCopyFrom(ExtDataStore* store, const ExtDataStore* other) {
    store->Assign(other);
}
// A copy of other without the applications listed (count ids; all when count is 0). → status.
int ExtDataStoreCopyExcept(ExtDataStore* store, const ExtDataStore* other, const ObjectId* ids, int count);
int ExtDataStoreCopyExceptOne(ExtDataStore* store, const ExtDataStore* other, ObjectId application);
// Drops layer items whose layer is gone and the sections left empty. → status.
int ExtDataStorePurge(ExtDataStore* store);

// ---- Iterator ------------------------------------------------------------------------------------------

class ExtDataIterator : public ObjectBase {
public:
    // ExtDataIterInit: rewound to the first section's 1001 item.
    explicit ExtDataIterator(const ExtDataStore* store) : store_(store) { Rewind(); }

    void Rewind() {
        section_ = store_ ? store_->First() : nullptr;
        position_ = -1;
    }
    int AtEnd() const { return section_ == nullptr ? 1 : 0; }
    // 0, 129 when no section is left, 3 on damaged data.
    int Next();
    int GetRawItem(TypedValueNode* out) const;
    int GetItem(TypedValueNode* out) const;
    // 0, or 126 without a section for the application.
    int SeekApp(ObjectId application);

    ExtDataSection* Section() const { return section_; }
    int Position() const { return position_; }

private:
    const ExtDataStore* store_;
    ExtDataSection* section_ = nullptr;
    int position_ = -1;
};

// The walk's operations under their module names.
inline void ExtDataIterRewind(ExtDataIterator* it) {
    it->Rewind();
}
inline int ExtDataIterAtEnd(const ExtDataIterator* it) {
    return it->AtEnd();
}
inline int ExtDataIterNext(ExtDataIterator* it) {
    return it->Next();
}
inline int ExtDataIterGetRawItem(const ExtDataIterator* it, TypedValueNode* out) {
    return it->GetRawItem(out);
}
inline int ExtDataIterGetItem(const ExtDataIterator* it, TypedValueNode* out) {
    return it->GetItem(out);
}
inline int ExtDataIterSeekApp(ExtDataIterator* it, ObjectId application) {
    return it->SeekApp(application);
}
inline void ExtDataStoreAssign(ExtDataStore* store, const ObjectBase* other) {
    store->Assign(other);
}

// ---- Items and names -----------------------------------------------------------------------------------

// A node for a list (MemAlloc; zeroed); null when memory fails.
TypedValueNode* TypedValueNodeAlloc();
// Frees what a named-form item owns: the text of 1000-1003 and 1005, the bytes of 1004.
void ExtDataItemFree(TypedValueNode* item);
// Frees what a raw-form item owns: the text of 1000, the bytes of 1004.
void ExtDataRawItemFree(TypedValueNode* item);
// Frees every node of a named-form list and what it owns.
void ExtDataListFree(TypedValueNode* list);

// The id of the registered application / layer of that name (null when none or no database).
ObjectId ExtDataAppIdByName(const char* name, ApiDatabase* database);
ObjectId ExtDataLayerIdByName(const char* name, ApiDatabase* database);
// Replaces the id in *value by a new copy of its record's name: 80 when the record does not open, 6.
int ExtDataNameOfId(TypedValueData* value, ObjectId id);
// The legacy form of a packed text body (from its length field on): converted to the current code page
// and cut at 255 bytes, never inside a double-byte character. *outText points into the body or into
// *holder (a MemAlloc block the caller frees; null when the body serves).
void ExtDataTextToLegacy(int* outLength, const char** outText, char** holder, const std::uint8_t* packed,
                         ObjectId application);

// The database that owns an id (null for the null id).
ApiDatabase* ExtDataDatabaseOfId(ObjectId id);
// The handle of an id's node (following forwarded nodes), as 8 bytes most significant first.
void ExtDataHandleBytesOfId(ObjectId id, std::uint8_t* out);
// The id of 8 handle bytes in the database (no creation): 0 or 13 with *out set, another status.
int ExtDataIdOfHandleBytes(ApiDatabase* database, const std::uint8_t* bytes, ObjectId* out);

}  // namespace drafter
