// Root object operations: what every persistent object inherits from DbObjectImpl besides open, close
// and undo.
//
//  - the common object header in group codes (record name, table name, handle, extension-dictionary and
//    reactor groups) and the group-code frame of an object with its extended data;
//  - the binary read frame with the extended data;
//  - the open-mode changes between read, write and notify;
//  - the extension dictionary, the persistent reactors, the extended data and its flags;
//  - copies, clones and id translation;
//  - the bridge to the command layer's current-entity record.
//
// The object record of the drawing file is in object_record.h.
//
// Services of higher subsystems (the extended-data list, the application table, the table name of a
// symbol table, the legacy entity record, the partial undo record) are reached through the hooks of
// DbObjectRootHooks, installed by those subsystems; without them the operations take safe defaults.
#pragma once

#include <cstdint>

#include "database/core/db_object_impl.h"
#include "database/filing/filer_stub.h"
#include "database/core/typed_value.h"
#include "foundation/handle_values.h"
#include "foundation/object_id.h"
#include "foundation/status.h"

namespace drafter {

class ApiIdMapping;
class ApiObject;
class ApiDatabase;
class FilerBase;
struct HandleNode;

// ---- The group-code header ---------------------------------------------------------------------------

// Control texts (code 102) of the two groups of the header and their common closing text.
inline constexpr const char* kExtDictGroupOpenText = "{EXTENSION_DICTIONARY";
inline constexpr const char* kReactorGroupOpenText = "{PERSISTENT_REACTORS";
inline constexpr const char* kGroupCloseText = "}";

// Group codes of the header.
constexpr std::int16_t kGroupCodeTableName = 2;
constexpr std::int16_t kGroupCodeControl = 102;
constexpr std::int16_t kGroupCodeSoftPointer = 330;
// The class number whose objects carry their handle under code 105 (the dimension-style record).
constexpr int kClassNumberRecordHandle105 = 69;

// Message group of the header reports (error 52 naming the group opened twice).
constexpr int kObjectHeaderMessageGroup = 683;
constexpr int kObjectHeaderMsgExtDictNested = 1;   // with the opening text met
constexpr int kObjectHeaderMsgReactorsNested = 2;  // with the opening text met
constexpr int kObjectHeaderMsgCodesLeft = 3;       // with the code of the first item left over

// Writes the header: 0 record name; 2 the table's name (symbol tables only); 5, or 105 for class 69, the
// handle; the extension-dictionary group; the reactor group of the persistent reactors whose ids still
// name objects (an open answering 81 leaves an id out; no group without such an id). → the filer's status.
int DbObjectWriteHeaderCodes(DbObjectImpl* impl, FilerStub* filer);
// Reads header items until the filer stops delivering: handle, extension dictionary (not for kind 3
// filers), persistent reactors (not for entities; the first id replaces the old ones). An opening text
// inside an open group is reported with 52. → the filer's status.
int DbObjectReadHeaderCodes(DbObjectImpl* impl, FilerStub* filer);

// Asserts open; the object's group codes (its WriteGroupCodes), then its extended data: all of it, or
// with a non-zero filter only the application's. → status.
int DbObjectWriteCodes(DbObjectImpl* impl, FilerStub* filer, const char* application, int filter);
// The read frame: full snapshot, extended data (made when absent) before and after the object's own
// codes (its ReadGroupCodes), the rest skipped by kind 3 filers, 170 with message (683, 3) for codes
// left over while no error is pending. → the filer's status.
int DbObjectReadCodes(DbObjectImpl* impl, FilerStub* filer);

// The binary read frame: a full snapshot (only a write check when a snapshot is held or the filer is of
// kind 4), the filer's two per-object flags cleared, then the object's full state: its ReadBinary and the
// trailer with the extended data (not for kind 4; object_services.h). Its writer twin is
// DbObjectWriteFullState. → status.
int DbObjectReadBinary(DbObjectImpl* impl, FilerBase* filer);
// Installs the object reader's binary-read hook (when none is installed): the object's ReadBinary.
void DbObjectRootInstallReaderHook();

// ---- Records and copies ------------------------------------------------------------------------------

// The class number of the object's class in its database's class map (0 when it has none). Symbol
// tables and table records answer through the hook of their own look-up when one is installed.
int DbObjectClassNumber(const DbObjectImpl* impl);
// Translates the object's ids through the map: owner (unless skipped), extended data (with the flag),
// then every id the object files, by a write and read through an id-translating memory filer. → status.
int DbObjectTranslateIds(DbObjectImpl* impl, ApiIdMapping* map, int skipOwner, int extData);
// A copy of the public object when it is a database object; null otherwise. Asserts open.
ApiObject* DbObjectClone(const DbObjectImpl* impl);
// Takes over the state of another object of exactly the same class through the model's copy filer and
// tells the other object's reactors. Asserts write.
void DbObjectCopyFrom(DbObjectImpl* impl, ApiObject* other);
// Whether the public object is of one of the two proxy classes.
int DbObjectIsProxy(const DbObjectImpl* impl);

// Tells a reactor that an object was copied (other, copy); the reactor classes that care install it.
using DbObjectCopiedNotice = void (*)(ObjectReactor* reactor, ApiObject* other, ApiObject* copy);

// ---- Open-mode changes ---------------------------------------------------------------------------------

// Status of an upgrade from notify that the object refuses.
constexpr int kStatusUpgradeFromNotifyRefused = 2;

// One reader more; at 15 readers a fatal report.
void DbObjectAddReader(DbObjectImpl* impl);
// 85 busy; exactly one reader else 84 (undo), 83 (write), 94; then a write open (pinned meanwhile).
int DbObjectUpgradeFromRead(DbObjectImpl* impl);
// 0x40 or 0x80 else 100; closes and opens for read (pinned meanwhile).
int DbObjectDowngradeToRead(DbObjectImpl* impl);
// 85 busy; 2 unless open for notify and not guarded; *alreadyWrite 1 when already open for write.
int DbObjectUpgradeFromNotify(DbObjectImpl* impl, int* alreadyWrite);
// Asserts write; keep: nothing; else the write part is downgraded and the notify open stays.
int DbObjectDowngradeToNotify(DbObjectImpl* impl, int keep);

// ---- Extension dictionary ------------------------------------------------------------------------------

// A new dictionary added to the object's database (or the current one without a node): 26 when the
// object already has one; a failure to add leaves the slot cleared and is returned.
int DbObjectCreateExtDict(DbObjectImpl* impl);
// The extension dictionary's id into *out (null when none); asserts open.
void DbObjectGetExtDictId(const DbObjectImpl* impl, ObjectId* out);
// Removes the slot.
void DbObjectClearExtDictId(DbObjectImpl* impl);

// ---- Persistent reactors and notifications -------------------------------------------------------------

// Undo property of the root class: a persistent reactor entry was removed (its id is the old value).
constexpr int kRootUndoReactorRemoved = 1;

// Removes a persistent entry with undo (PersistentReactorRemoveRecorded, object_services.h: the root
// class's partial record, property 1, with the entry's id) and deletes it; a transient reactor is only
// taken out of the list. Nothing without a reactor list.
void DbObjectRemoveReactorEntry(DbObjectImpl* impl, ObjectReactor* entry);
// Finds the persistent entry of the id and removes it as above.
void DbObjectRemovePersistentReactor(DbObjectImpl* impl, ObjectId id);
// Takes the entry out of the list without deleting it; null when none has the id.
ObjectReactor* DbObjectRemoveReactorById(DbObjectImpl* impl, ObjectId id);
// Passes the value to the reactor list (the reactor-list service); without persistent entries left the
// node's 0x0100 is cleared.
void DbObjectReactorNotify(DbObjectImpl* impl, int value);

// ---- Extended data ---------------------------------------------------------------------------------------

// The list, or null.
ObjectBase* DbObjectExtData(const DbObjectImpl* impl);
// Attaches the items (asserts write, full snapshot): 6 when no list can be made, 52 when the first item
// is not an application name; sets 0x0040 on success.
// (Named apart from DbObjectSetExtData of db_object_impl.h, which stores a list: a null argument would
// make the pair ambiguous.)
int DbObjectSetExtDataItems(DbObjectImpl* impl, const TypedValueNode* items);
// The list becomes a copy of list (null drops it) and 0x0040 is set.
void DbObjectReplaceExtData(DbObjectImpl* impl, const ObjectBase* list);
// The items of one application (null: all); null when there are none. The nodes stay the list's.
TypedValueNode* DbObjectGetExtData(const DbObjectImpl* impl, const char* application);

// Operations of DbObjectSetExtFlags.
enum ExtFlagsOperation : int {
    kExtFlagsClear25 = 0,
    kExtFlagsRegisterApplications = 1,
    kExtFlagsSet25 = 2,
    kExtFlagsClear26 = 3,
    kExtFlagsSet26 = 4,
};
constexpr std::uint32_t kDbFlagBit24 = 0x01000000;
constexpr std::uint32_t kDbFlagBit25 = 0x02000000;
constexpr std::uint32_t kDbFlagBit26 = 0x04000000;

void DbObjectSetExtFlags(DbObjectImpl* impl, int operation);
void DbObjectSetBit24(DbObjectImpl* impl, int flag);
int DbObjectIsBit24(const DbObjectImpl* impl);
int DbObjectHasBits25or26(const DbObjectImpl* impl);

// ---- Flags and small queries ---------------------------------------------------------------------------

void DbObjectSetNoUndo(DbObjectImpl* impl, int flag);
void DbObjectMarkExtDataChanged(DbObjectImpl* impl);
int DbObjectHasPendingChanges(const DbObjectImpl* impl);
int DbObjectErasedInOpen(const DbObjectImpl* impl);
int DbObjectUnerasedInOpen(const DbObjectImpl* impl);
int DbObjectIsNotifyOpen(const DbObjectImpl* impl);
// Asserts write for a holder of the held-object class, else open; 123 when the object's handle is null.
int DbObjectCheckHandleFor(const DbObjectImpl* impl, const ObjectBase* holder);
// The handle of an object without a node.
constexpr std::uint64_t kDbObjectNoNodeHandle = 0;
// Asserts open; the node's handle, or the fixed handle without a node.
void DbObjectHandle(const DbObjectImpl* impl, Handle64* out);

// ---- The command layer's current-entity record ---------------------------------------------------------

// The command layer's extended-data list (ExtDataList, editing/ext_data_list.h): the list object (an
// extended-data store; null until made or loaded), the entity whose data it reflects when it is loaded on
// demand, an owned auxiliary object (the list's reading position) and the flags below. Both objects are
// owned by the list.
struct LegacyExtDataHolder {
    ObjectBase* ListObject;
    ObjectId SourceId;
    ObjectBase* CurrentItem;
    std::uint16_t Flags;
};
// The source entity has no extended data (nothing to load).
constexpr std::uint16_t kExtDataListNoData = 0x01;
// Built or changed by the command layer: the bridge writes the list back into the entity.
constexpr std::uint16_t kExtDataListChanged = 0x02;
// Deletes both objects of the list and clears its four fields.
void LegacyExtDataHolderRelease(LegacyExtDataHolder* holder);

struct LegacyRecordBridge {
    std::int16_t* type;    // the EntityTypeCode
    std::uint8_t* handle;  // 8 bytes, most significant first
    LegacyExtDataHolder* extData;
};
constexpr std::int16_t kLegacyTypeObject = 26;
constexpr std::int16_t kLegacyTypeObjectErased = -26;  // 65510 as a 16-bit word

void DbObjectToLegacyRecord(DbObjectImpl* impl);
void DbObjectFromLegacyRecord(DbObjectImpl* impl);
void DbObjectExtDataFromLegacy(DbObjectImpl* impl);
void DbObjectExtDataToLegacy(DbObjectImpl* impl);

// ---- Slot array helpers --------------------------------------------------------------------------------

// Stores (non-null), or removes (null), the extended-data slot; the old list is not deleted. 0, or 6.
int DbObjectSetExtDataSlot(DbObjectImpl* impl, ObjectBase* list);
// A new exact array one word larger with a zero gap at index / one word smaller without the word at
// index, the rest copied; the old array is freed. Null (the old array kept) when memory runs out.
std::uintptr_t* DbObjectSlotArrayInsert(std::uintptr_t* slots, int count, int index);
std::uintptr_t* DbObjectSlotArrayRemove(std::uintptr_t* slots, int count, int index);

// ---- Operations of the root class without a meaning for it ------------------------------------------------

// A fatal internal-error report; never returns normally (answers 0 in the declaration's type).
int DbObjectNotImplemented();
// The hand-over answer of a class that cannot hand its identity over: 39.
inline int DbObjectHandOverRefused() {
    return kStatusHandOverRefused;
}

// ---- Hooks -----------------------------------------------------------------------------------------------

struct DbObjectRootHooks {
    // The extended-data list: make an empty list (null when memory runs out), copy one, attach items
    // (52 when the first item is not an application name), hand out items (application id, null id:
    // all), translate ids, write as group codes, read from group codes. Without makeList no list can be
    // made (6); the other defaults do nothing and answer 0 or null.
    ObjectBase* (*makeList)() = nullptr;
    ObjectBase* (*copyList)(const ObjectBase* list) = nullptr;
    int (*attachItems)(ObjectBase* list, const TypedValueNode* items, ApiDatabase* database,
                       ApiObject* object) = nullptr;
    TypedValueNode* (*itemsOf)(const ObjectBase* list, ObjectId application) = nullptr;
    int (*translateIds)(ObjectBase* list, ApiIdMapping* map) = nullptr;
    int (*writeExtCodes)(const ObjectBase* list, FilerStub* filer, const char* application,
                         int filter) = nullptr;
    int (*readExtCodes)(ObjectBase* list, FilerStub* filer, ApiObject* object) = nullptr;
    // The same read for an object without a list, as into a new empty one that the object's close would
    // drop again, the list made and attached only when extended data follows → that list, or null.
    // *bound: null before the object's first read, then the drawing the empty list would be bound to.
    ObjectBase* (*readExtCodesDeferred)(DbObjectImpl* impl, FilerStub* filer, ApiDatabase** bound) = nullptr;
    // The application table: the id of an application name (22 when absent; any other failure is a
    // fatal report). Without it every name is absent.
    int (*applicationLookup)(ApiDatabase* database, const char* name, ObjectId* outId) = nullptr;
    // Registers an application named in extended data with the current drawing.
    void (*applicationRegister)(const char* name) = nullptr;
    // The name of a symbol table (code 2). Without it the code is not written.
    const char* (*tableName)(const DbObjectImpl* table) = nullptr;
    // The class number of a symbol table or table record through its own look-up; 0 to use the map.
    int (*ownClassNumber)(const DbObjectImpl* impl) = nullptr;
    // The held-object class of DbObjectCheckHandleFor. Without it no holder is of that class.
    ClassDescriptor* (*heldObjectClass)() = nullptr;
    // The command layer's current-entity record. Without it the bridge does nothing.
    LegacyRecordBridge* (*legacyRecord)() = nullptr;
    // The reactor list's notification with a value (the reactor-list service). Without it nothing.
    void (*reactorNotify)(ObjectReactorList* list, ApiObject* object, int value) = nullptr;
    // Tells a reactor of a copy. Without it nothing.
    DbObjectCopiedNotice copied = nullptr;
    // The upgrade guard of DbObjectUpgradeFromNotify: non-zero refuses. Without it: the object's
    // upgrade-in-progress flag (0x1000).
    int (*upgradeGuard)(const DbObjectImpl* impl) = nullptr;
};

// Installs the hooks and returns the previous ones.
DbObjectRootHooks DbObjectRootSetHooks(const DbObjectRootHooks& hooks);
const DbObjectRootHooks& DbObjectRootGetHooks();

}  // namespace drafter
