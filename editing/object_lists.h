// Object entities as typed-value lists: the services through which programs see and change database
// objects that have no flat form in the current-entity record.
//
// Programs get an object as a list of group-coded values (ObjectEntityToList), change it by handing a
// changed list back (ObjectEntityModifyFromList), make new symbol-table records from lists
// (ObjectEntityMakeFromList), walk and search dictionaries (DictionaryNextEntry, DictionarySearchEntry), and
// save and restore the current object entity in a 21-byte stream form. Every service reports failure
// through ProgramErrorNumber (editing/editing_hooks.h):
//
//   8 no list, 19 not readable, 23 a special drawing mode is active, 30 no type name, 33 another handle,
//   1000 a protected record, 1000 + s an object-layer status s, 1095 a record of that name exists.
//
// Lists are read with TypedValueListReader and built with TypedValueWriter (editing/typed_value_filers.h).
// Lists the services build are the caller's: free them with TypedValueFilerListFree.
//
// Some services belong to higher layers (the drawing mode of the display, the viewports' write-back of the
// commands, the table of a type name and the legacy modify of the programming interface): they are reached
// through ObjectListHooks, with least forms until installed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/typed_value.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDictionary;
class ApiObject;
class ClassDescriptor;
struct LegacyTableHandle;
struct PagedFile;

// ---- Error numbers (read by programs: never renumber) ------------------------------------------------

constexpr std::int16_t kProgramErrorNoList = 8;
constexpr std::int16_t kProgramErrorUnreadable = 19;
constexpr std::int16_t kProgramErrorDrawMode = 23;
constexpr std::int16_t kProgramErrorNoTypeName = 30;
constexpr std::int16_t kProgramErrorOtherHandle = 33;
constexpr std::int16_t kProgramErrorProtected = 1000;
// An object-layer status s is reported as 1000 + s.
constexpr std::int16_t kProgramErrorStatusBase = 1000;
// A failed table add without an error number of its own.
constexpr std::int16_t kProgramErrorAddFailed = 1;

// ---- Hooks ---------------------------------------------------------------------------------------------

struct ObjectListHooks {
    // The display's drawing-mode flags; non-zero refuses changes. Default: 0.
    int (*drawModeFlags)() = nullptr;
    // Writes every viewport's state back to its table record. Default: nothing.
    void (*viewportsSaveAll)() = nullptr;
    // The legacy table of a record type name; null when none. Default: the record names of the drawing's
    // symbol-table record classes (TableForTypeNameDefault).
    LegacyTableHandle* (*tableForTypeName)(const char* name) = nullptr;
    // Whether an entity has a flat form in the current-entity record (it then takes the legacy road), and
    // the legacy modify service for such entities → its result. Without both every entity is changed here.
    int (*legacyEntity)(ObjectId id) = nullptr;
    int (*legacyModifyFromList)(const TypedValueNode* list) = nullptr;
    // Validation of a changed or new table record → 0, or a status. Default: a record needs a name.
    int (*validateRecord)(ApiObject* record) = nullptr;
};
ObjectListHooks ObjectListHooksInstall(const ObjectListHooks& hooks);

// The least form of the type-name look-up: the table whose record class writes that type name.
LegacyTableHandle* TableForTypeNameDefault(const char* name);

// ---- Objects as lists ----------------------------------------------------------------------------------

// A bit set over the registered-application table: bit i (byte i / 8, bit i mod 8) is record index i.
struct ApplicationSet {
    const std::uint8_t* bits;
    std::size_t bytes;
};

// The object of the entity name as a list: forwarded nodes followed; an erased or proxy object, or one
// that cannot be opened or filed, fails. With withApplications the extended data of the applications in
// the set is written too. listMode 1: a list the caller owns; 0: the values straight into the request
// channel (null is returned; a failure leaves record 0 with type word 0).
TypedValueNode* ObjectEntityToList(ObjectId name, int withApplications, const ApplicationSet* applicationSet,
                                   int listMode);

// ---- Dictionaries ----------------------------------------------------------------------------------------

// Opens the object (ObjectOpen) and keeps it only when it is a dictionary; otherwise closes it and answers
// 46. Open errors pass unchanged.
int ObjectOpenAsDictionary(ApiDictionary** out, ObjectId id, int mode, int openErased);

// The next entry of a dictionary (its walk state remembers the entry handed out last; rewind starts
// again) → 1 (also past the last entry, with an empty result), 0 on failure (19; in channel mode op word
// 5). result null: channel mode; else the list is stored there (null when empty).
int DictionaryNextEntry(int rewind, ObjectId dictionary, TypedValueNode** result);
// The entry stored under key → 1, or 0 (19). With setNext the next DictionaryNextEntry goes on after it.
int DictionarySearchEntry(ObjectId dictionary, const char* key, int setNext, TypedValueNode** result);
// Forgets every dictionary's walk state.
void DictionaryWalkStatesClear();

// ---- Changing and making -----------------------------------------------------------------------------------

// The verdict of EntityListClassify.
constexpr int kListVerdictObject = 0;         // an object entity
constexpr int kListVerdictObjectHeader = 1;   // an entity: its header values are gathered from the whole list
constexpr int kListVerdictLegacy = 2;         // an entity of the older kinds (the legacy road)
constexpr int kListVerdictFailed = -1;

// The entity name (-1) of the list → its id in *id and the verdict. Entities of the older kinds go the
// legacy road only when that road is installed.
int EntityListClassify(const TypedValueNode* list, ObjectId* id);
// The table-record class the list's type name (its last code-0 item) selects → 0 with *descriptor, or
// non-zero when there is none.
int EntityListClass(const TypedValueNode* list, ClassDescriptor** descriptor);

// Changes the object the list names → 0 on success, 1 on failure (ProgramErrorNumber says why; a
// protected record renamed fails with 0).
int ObjectEntityModifyFromList(const TypedValueNode* list);
// Makes a new symbol-table record from the list → 1 when made; 0 when the list is not its business
// (ProgramErrorNumber 0) or on failure (ProgramErrorNumber set).
int ObjectEntityMakeFromList(const TypedValueNode* list);

// ---- Protected records -----------------------------------------------------------------------------------

// The records programs may not change (kind 0) or not rename (kind 1).
constexpr int kProtectedRowCount = 9;
constexpr int kProtectedKindFixed = 0;
constexpr int kProtectedKindNamed = 1;
struct ProtectedRecordResult {
    int protectedFlag;
    int row;     // -1 when no row matched
    char* name;  // kind 1: the record's name (a MemAlloc copy; ProtectedRecordResultFree)
};
void ProtectedRecordResultFree(ProtectedRecordResult* result);
// Fills result for a symbol-table record; other objects are never protected. → 0.
int ProtectedRecordCheck(ProtectedRecordResult* result, ApiObject* object);
// 0 when the record is unprotected, its row is not of kind 1 or its name is unchanged (byte for byte);
// else -1 or 1 by the first differing byte.
int ProtectedRecordRenamed(const ProtectedRecordResult* result, ApiObject* object);

// ---- The current object entity's stream form ---------------------------------------------------------------

// The stream form: {0, "DROBJT"}, {1071, token}, {67, space}: 21 bytes (read by programs: never change).
constexpr std::size_t kObjectEntityStreamSize = 21;
inline constexpr const char* kObjectEntityStreamTypeName = "DROBJT";

// The current object entity's public object (source 0: the current entity; other sources have none) and
// its space value; null when the current entity is no object entity.
ApiObject* CurrentObjectEntityGet(int source, std::int16_t* space);
// Holds a copy of the current object entity and writes its 21-byte form → 1; with no object entity every
// held object is released and 0 answered.
int CurrentObjectEntityStreamWrite(int source, PagedFile* stream);
// For a current object entity (type 26): reads the form back; the token must name a held object. With
// makeCurrent the object becomes the current object and leaves the held array. → 1; any mismatch releases
// every held object → 0.
int CurrentObjectEntityStreamRead(PagedFile* stream, int makeCurrent);
// Releases (deletes) every held object.
void ObjectArrayRelease();
// The number of objects held.
int ObjectArrayCount();

}  // namespace drafter
