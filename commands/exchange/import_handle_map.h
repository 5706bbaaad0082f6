// The import's handle map: while an interchange file is merged into a drawing, each object read gets a new
// handle; the map keeps, per handle of the file, the new handle and the object's id in a temporary file, so
// that extended data referring to objects by handle can be translated once the import is complete.
//
//   if (ImportHandleMapOpen() != 0) ... the import fails: the message is printed ...
//   ... import: the object builder calls ImportHandleMapAdd for each object under a new handle ...
//   ImportHandleMapReplay();           // after a successful import
//   ImportHandleMapClose();            // in every case
//
// The map file (in the program's private temporary directory, removed at close; never kept):
//   0     1024  256 bucket heads (32-bit, little-endian): the index of the bucket's first record, -1 none
//   1024+24k    record k: the file's handle (8 bytes, most significant first), the new handle (8 bytes, the
//               same form), the object's id (32, bytes 16-19), the index of the next record of its bucket
//               (32, bytes 20-23; -1 at the end)
// Handles are in byte form (8 bytes, most significant first).
#pragma once

#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

// ---- Layout -----------------------------------------------------------------------------------------------

constexpr int kImportHandleMapBuckets = 256;
constexpr long kImportHandleMapHeaderSize = kImportHandleMapBuckets * 4;  // 1024
constexpr int kImportHandleMapRecordSize = 24;
constexpr int kImportHandleMapIdOffset = 16;
constexpr int kImportHandleMapLinkOffset = 20;

// Messages (group 378): the map file cannot be made or written, cannot be sought to its records (with the
// offset), or back to a record after a translation (with the position).
constexpr int kImportHandleMapGroup = 378;
constexpr int kImportHandleMapMsgWrite = 1;
constexpr int kImportHandleMapMsgSeekRecords = 17;
constexpr int kImportHandleMapMsgSeekBack = 18;

// ---- The map ---------------------------------------------------------------------------------------------

// Creates the map file (a map already open is closed first) and writes its bucket heads → 0, or -1 after
// printing (378,1) when the file cannot be made or written (no map is open then).
int ImportHandleMapOpen();
// Closes and deletes the map file; no map is open afterwards. Safe without a map.
void ImportHandleMapClose();
// Records that the object of the file's handle now has newHandle → 0, or -1 when the insertion fails: no
// map, a null file handle, one already recorded, or a write that fails.
int ImportHandleMapAdd(const std::uint8_t* handle, const std::uint8_t* newHandle, ObjectId objectId);
// The new handle recorded for a file's handle into out → nonzero, or 0 when no map is open or the handle is
// not recorded (out is then left as it was).
int ImportHandleMapFind(const std::uint8_t* handle, std::uint8_t* out);
// Walks the recorded objects and translates the handle items (1005) of their extended data from the file's
// handles to the new ones (a handle the map does not know becomes the null handle, so that it never names
// an object of the drawing by chance) → the number of objects whose extended data changed, or -1 after
// printing (378,17) or (378,18) when the map file cannot be sought. 0 without a map.
int ImportHandleMapReplay();
// Whether a map is open, and how many records it holds.
bool ImportHandleMapIsOpen();
int ImportHandleMapCount();

// The folder the map file is made in (null: the program's private temporary directory), and a path used
// instead of a made file (null: none). Test seams: a test points the map at a full device.
void ImportHandleMapFolderSet(const char* folder);
void ImportHandleMapPathSet(const char* path);

// ---- Older names of the same operations -------------------------------------------------------------------

// The merge brackets its reading with these.
inline int HandleMapBegin() {
    return ImportHandleMapOpen();
}
inline int HandleMapApply() {
    return ImportHandleMapReplay();
}
inline void HandleMapEnd() {
    ImportHandleMapClose();
}
inline int HandleTranslationAdd(const std::uint8_t* oldHandle, const std::uint8_t* newHandle, ObjectId id) {
    return ImportHandleMapAdd(oldHandle, newHandle, id);
}
// The new handle and the id recorded for a file's handle → 1, or 0 when none is.
int HandleTranslationFind(const std::uint8_t* oldHandle, std::uint8_t* newHandle, ObjectId* id);
inline int HandleTranslationCount() {
    return ImportHandleMapCount();
}
// Empties the map: a fresh one is opened (→ its open's answer).
inline int HandleTranslationReset() {
    return ImportHandleMapOpen();
}
// Makes ImportHandleMapAdd the import's translation hook (the import's other hooks stay).
void HandleTranslationInstall();

}  // namespace drafter
