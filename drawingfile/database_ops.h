// Database operations of the drawing-file side: table and dictionary access through the header variables,
// typed table opens, look-ups by handle and by class, name checks, notifications, and the object copies
// that inserting one drawing into another and writing part of a drawing to a new one are built on.
//
// Table access. Each symbol table and dictionary whose id the header variables hold has a getter, a setter
// (the header's id setter with its checks) and an open: the id is fetched and opened with the table's typed
// open, which refuses an object of another class with 46 (closing it again).
//
// Copies. Every copy goes through an id mapping (ApiIdMapping over an IdMapImpl): DatabaseCopyObject
// makes one empty object of the source's class in the destination, lets the source write itself into a
// reference-collecting memory filer and the copy read itself back, and enters the pair (source, copy,
// flag). DatabaseCopyObjects does so for an object and then for every object it owns (the owning
// references collected while the copy read itself, and the entities of an entity list), each once.
// References still name source objects afterwards: DatabaseFinishCopies translates every copy marked as
// copied through the mapping and tells the sources' reactors; DatabaseCopyEnd lets the destination's
// notifications flow again.
//
// Usage:
//   ApiIdMapping map(kIdMappingKindCopy);
//   ApiObject* copy = nullptr;
//   DatabaseCopyObjects(destination, &copy, &map, sourceObject, 1);   // sourceObject open for read
//   ObjectClose(copy);
//   DatabaseFinishCopies(destination, &map, 0);
//   DatabaseCopyEnd(destination, &map, 0);
#pragma once

#include <cstdint>

#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
class ApiIdMapping;
class ApiObject;
class ApiSymbolTable;
class ApiDictionary;
class CallbackPart;
class DatabaseImpl;
class FilerBase;
class HeaderVars;
class TextString;
struct ClassMap;
struct HandleTable;

// ---- Status codes ----------------------------------------------------------------------------------

// An operation this kind of database does not support.
constexpr int kStatusNotSupported = 74;
// A name the name check refuses (the record-name status).
constexpr int kStatusNameRefused = 22;

// ---- Tables and dictionaries ---------------------------------------------------------------------------

// Record kinds of the tables (1 blocks ... 11 the eleventh kind).
constexpr int kTableKindBlock = 1;
constexpr int kTableKindLayer = 2;
constexpr int kTableKindTextStyle = 3;
constexpr int kTableKindFourth = 4;
constexpr int kTableKindLinetype = 5;
constexpr int kTableKindView = 6;
constexpr int kTableKindUcs = 7;
constexpr int kTableKindViewport = 8;
constexpr int kTableKindAppId = 9;
constexpr int kTableKindDimStyle = 10;
constexpr int kTableKindEleventh = 11;

// The dictionaries of the header: the first and second sub-dictionary and the root dictionary.
constexpr int kDictionaryFirst = 0;
constexpr int kDictionarySecond = 1;
constexpr int kDictionaryRoot = 2;

// Typed table opens (out, id, mode, open erased) → 0 with the table in out; the open's failure; 46 when
// the object is of another class (it is closed again, out null).
int LayerTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased);
int TextStyleTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased);
int Kind4TableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased);
int LinetypeTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased);
int ViewTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased);
int UcsTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased);
int ViewportTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased);
int AppIdTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased);
int DimStyleTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased);
int Kind11TableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased);
// The block table's typed open (the object layer's table class of kind 1).
int BlockTableOpen(ApiSymbolTable** out, ObjectId id, int mode, int openErased);
// The typed open of a record kind (1..11); 3 for another kind.
int TableOpenOfKind(int kind, ApiSymbolTable** out, ObjectId id, int mode, int openErased);

// The id of a table kind (the fourth kind's from the database; null for another kind).
ObjectId DatabaseTableId(DatabaseImpl* db, int kind);
// Stores a table id through the header's setter (15 null, 35 another database's; 3 for kind 4 or
// another kind).
int DatabaseSetTableId(DatabaseImpl* db, int kind, ObjectId id);
// Gets the id and opens it with the kind's typed open → status (15 when the header holds no id).
int DatabaseOpenTable(DatabaseImpl* db, int kind, ApiSymbolTable** out, int mode, int openErased);

// The id of a header dictionary (kDictionaryFirst / Second / Root), its setter and its open (checked as a
// dictionary, 46 otherwise; 15 without an id). Another index: null id, 3.
ObjectId DatabaseDictionaryId(DatabaseImpl* db, int which);
int DatabaseSetDictionaryId(DatabaseImpl* db, int which, ObjectId id);
int DatabaseOpenDictionary(DatabaseImpl* db, int which, ApiDictionary** out, int mode, int openErased);

// ---- Look-ups --------------------------------------------------------------------------------------------

// 13 when the database has no node for the handle, 20 when the node holds no object (its load failed or
// gave none); else the object is told to settle (opened and closed for read) and 0 is returned.
int DatabaseObjectByHandle(DatabaseImpl* db, Handle64 handle);
// 1 when the database has a node for the handle, else 0.
int DatabaseHasHandle(DatabaseImpl* db, Handle64 handle);
// Adds the object, dropping the new id → status.
int DatabaseAddObjectQuiet(DatabaseImpl* db, ApiObject* object);

// The class-record look-ups: a new copy of the record name of a class (caller frees it; null without);
// the descriptor of a record name (null without); the number of a class (0 when it has none).
char* DatabaseClassRecordName(DatabaseImpl* db, ClassDescriptor* descriptor);
ClassDescriptor* DatabaseClassDescriptorByName(DatabaseImpl* db, const char* recordName);
int DatabaseClassNumber(DatabaseImpl* db, ClassDescriptor* descriptor);

// The header's current layer, text style and linetype, and the handle seed.
ObjectId DatabaseCurrentLayerId(DatabaseImpl* db);
ObjectId DatabaseCurrentTextStyleId(DatabaseImpl* db);
ObjectId DatabaseCurrentLinetypeId(DatabaseImpl* db);
Handle64 DatabaseHandleSeed(DatabaseImpl* db);
void DatabaseSetHandleSeed(DatabaseImpl* db, Handle64 seed);
// Advances the handle seed by count (the seed taken, a copy advanced, stored back); answers the new seed.
Handle64 DatabaseNextHandle(DatabaseImpl* db, std::uint32_t count);

// The database's id set (its handle table) and callback part.
HandleTable* DatabaseIdSet(DatabaseImpl* db);
CallbackPart* DatabaseCallbackPart(DatabaseImpl* db);

// ---- Chain, notifications, forwarded nodes
// -----------------------------------------------------------------

// Follows the chain from the database to its last link and links the other database there. A database
// already on the chain is not linked again (the chain would become a loop). The link is the database's
// spare word; the chain does not own its databases, and whoever destroys a linked database unlinks it.
void DatabaseChainAppend(DatabaseImpl* db, DatabaseImpl* other);
// The next database of the chain, or null.
DatabaseImpl* DatabaseChainNext(const DatabaseImpl* db);
// Clears the database's own link.
void DatabaseChainForget(DatabaseImpl* db);

// Set and clear the suspended flag (no database notice is sent while it is set).
void DatabaseSuspendNotifications(DatabaseImpl* db);
void DatabaseResumeNotifications(DatabaseImpl* db);

// Resolves every forwarded node of the id set to its final node → the number of forwarded nodes met.
int DatabaseResolveForwarded(DatabaseImpl* db);

// ---- Name checks
// -------------------------------------------------------------------------------------------

// 0 when the text may name a record or a dictionary entry (DictionaryNameValid), else 22.
int DatabaseCheckName(DatabaseImpl* db, const char* name);
// The same for a text object (a null object, or one without text, is refused).
int DatabaseCheckNameText(DatabaseImpl* db, const TextString* name);

// ---- Copies
// ------------------------------------------------------------------------------------------------

// Copies one object into the database (see the head of this file) through the filer at its position P
// (a RefCollectingFiler over a memory filer): 0 with the copy, open for write, in out; 6 when no object of
// the source's class can be made; else the failing status (the copy is closed, taken out and deleted, out
// null). The source is open (for read at least). The filer is at P again afterwards.
int DatabaseCopyObject(DatabaseImpl* db, ApiObject** outCopy, ApiIdMapping* mapping, FilerBase* filer,
                       ApiObject* source, int flag);
// Copies the source and everything it owns that the mapping has no copy of yet → 0 with the source's copy
// (open for write) in out, or the first failure. The first copy through a mapping suspends the
// database's notifications and marks the mapping started.
int DatabaseCopyObjects(DatabaseImpl* db, ApiObject** outCopy, ApiIdMapping* mapping, ApiObject* source,
                        int flag);
// Translates every copy marked as copied (the pair's first flag) through the mapping, its extended data
// included, and tells the source's reactors → 0; 151 for a pair the walk cannot read; a failing open or
// translation. An extended-data handle whose object has no copy becomes the substitute handle.
int DatabaseFinishCopies(DatabaseImpl* db, ApiIdMapping* mapping, int flag);
// Clears the suspended flag; the mapping's copy is over.
void DatabaseCopyEnd(DatabaseImpl* db, ApiIdMapping* mapping, int flag);

// Whether a copy into a database began through the mapping (DatabaseCopyObjects sets it).
int IdMappingStarted(const ApiIdMapping* mapping);
void IdMappingSetStarted(ApiIdMapping* mapping, int started);

}  // namespace drafter
