// Extended data filing: an object's ExtDataStore in its three persistent forms and through deep clones.
//
//  - Binary, inside an object's record: per section with items its 16-bit length, the application as a
//    hard-pointer id and the packed bytes; a final 16-bit 0. The caller (the object's trailer, the object
//    reader) reads the first length and calls the reader only when it is not 0. A memory-copy filer
//    (kind 1) is also handed the references of the items: layers as hard pointers (80), handles as soft
//    pointers (64).
//  - Tagged, as group-code items: the extended-data announcement once, then per application its 1001
//    item and its items in named form. The read replaces only the applications it names.
//  - Legacy, the compact form of the command layer's streams: per section 0x01 and the application's
//    16-bit table index; texts as 0x00, a length byte and the bytes in the current code page; layers as
//    0x03 and the layer's 16-bit table index; other items as packed. The caller files the total legacy
//    size (ExtDataStoreLegacySize) in front and passes it to the reader.
//  - Clones: application ids and handles are translated through the clone's id map.
//
// ExtDataHooksInstall gives the object layer its extended-data services (list hooks of the root object,
// the trailer's filing, the object reader's read and write, the content test of a write close).
#pragma once

#include <cstddef>
#include <cstdint>

#include "entities/ext_data.h"
#include "foundation/stream.h"

namespace drafter {

class ApiIdMapping;
class FilerBase;
class FilerStub;

// Message group of the tagged read's reports.
constexpr int kExtDataMessageGroup = 563;
constexpr int kExtDataMsgAppNotRegistered = 2;  // with the application name
constexpr int kExtDataMsgItemRefused = 3;       // with the group code
// What the tagged read reports when the store cannot take the filer's database.
inline constexpr const char* kExtDataBindFailedText = "Extended data belongs to another drawing.";
// The handle that clone translation writes for a handle without a copy (the zero handle).
inline constexpr const char* kExtDataSubstituteHandleHex = "0";

// ---- Binary -------------------------------------------------------------------------------------------

int ExtDataStoreWriteBinary(ExtDataStore* store, FilerBase* filer);
// Empties the store (unbinding it) and reads sections from firstLength on; below 1 is 53. Without the
// no-mark flag a public object gets its extended-data-changed flag. A drawing-file filer (kind 0) ends
// with a purge. → status (also the filer's).
int ExtDataStoreReadBinary(ExtDataStore* store, FilerBase* filer, ApiObject* object, int noMark,
                           int firstLength);

// ---- Tagged -------------------------------------------------------------------------------------------

// All applications, or those whose bit (i mod 8 of byte i / 8, i the application's table index) is set in
// the mask; nothing without either. Items whose record does not open are left out. → status.
int ExtDataStoreWriteTagged(ExtDataStore* store, FilerStub* filer, int all, const std::uint8_t* mask);
inline int ExtDataStoreWriteTaggedAll(ExtDataStore* store, FilerStub* filer) {
    return ExtDataStoreWriteTagged(store, filer, 1, nullptr);
}
// Reads the extended data that follows in the filer (nothing when none follows). An unregistered
// application (126, message (563, 2)) or a refused item (its status, message (563, 3)) is reported and
// stops the read; an item below code 1000 is pushed back. → the filer's status.
int ExtDataStoreReadTagged(ExtDataStore* store, FilerStub* filer, ApiDatabase* database, ApiObject* object,
                           int noMark);

// The drawing an object that is not yet in one reads its extended data for (an import reads each object
// before it enters it under its handle): while a scope lives, the tagged read of such an object binds its
// extended data to this drawing instead of refusing it. Scopes nest; the outer drawing comes back.
class ExtDataReadDatabaseScope {
public:
    explicit ExtDataReadDatabaseScope(ApiDatabase* database);
    ~ExtDataReadDatabaseScope();
    ExtDataReadDatabaseScope(const ExtDataReadDatabaseScope&) = delete;
    ExtDataReadDatabaseScope& operator=(const ExtDataReadDatabaseScope&) = delete;

private:
    ApiDatabase* previous_;
};

// ---- Legacy -------------------------------------------------------------------------------------------

// The stream calls of the legacy form; the editing layer installs its CRC-folding ones. Defaults:
// StreamRead / StreamWrite. Null restores a default.
using ExtDataStreamReadHook = std::size_t (*)(void* buffer, std::size_t size, std::size_t count,
                                              PagedFile* stream);
using ExtDataStreamWriteHook = std::size_t (*)(const void* buffer, std::size_t size, std::size_t count,
                                               PagedFile* stream);
void ExtDataStreamHooksSet(ExtDataStreamReadHook read, ExtDataStreamWriteHook write);

// 53 for a short write, 3 for damaged data; table lookups' statuses pass through.
int ExtDataStoreWriteLegacy(ExtDataStore* store, PagedFile* stream);
// Replaces the sections (the binding stays; 124 without one) by count bytes of legacy form. Texts take
// the stream's code page. 53 for a short read, 3 for damaged data or a text or chunk longer than the
// bytes left, 6 for memory.
int ExtDataStoreReadLegacy(ExtDataStore* store, PagedFile* stream, int count);

// ---- Clones -------------------------------------------------------------------------------------------

// Replaces *id by its clone: non-zero, or 0 when the map has no entry for it.
int ExtDataIdMapLookup(ApiIdMapping* map, ObjectId* id);
// Translates applications (33 for one without a copy), layers and handles (the substitute handle for one
// without a copy), then binds the store to the first application's database.
int ExtDataStoreTranslateIds(ExtDataStore* store, ApiIdMapping* map);

// ---- Installation -------------------------------------------------------------------------------------

// Fills the object layer's extended-data hooks with this module's store.
void ExtDataHooksInstall();

}  // namespace drafter
