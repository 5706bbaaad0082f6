// The import's handle-translation table: while an interchange file is merged into a drawing, each object
// entity read gets a new handle; the table keeps, per handle of the file, the new handle and the object's
// id, so that references by handle can be translated once the import is complete.
//
//   HandleTranslationInstall();        // the import records its translations here
//   ... import ...
//   HandleTranslationFind(oldHandle, newHandle, &id);
//   HandleTranslationReset();
//
// Handles are in byte form (8 bytes, most significant first). In-process only: never filed.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

// Records that the object of the file's handle oldHandle now has newHandle → 0, or -1 when the table
// refuses it (a null file handle, or one already recorded).
int HandleTranslationAdd(const std::uint8_t* oldHandle, const std::uint8_t* newHandle, ObjectId id);
// The new handle and id recorded for a file's handle → 1, or 0 when none is.
int HandleTranslationFind(const std::uint8_t* oldHandle, std::uint8_t* newHandle, ObjectId* id);
// The number of translations recorded.
int HandleTranslationCount();
// Empties the table.
void HandleTranslationReset();
// Makes HandleTranslationAdd the import's translation hook (the import's other hooks stay).
void HandleTranslationInstall();

// ---- The merge's handle map ----------------------------------------------------------------------------
//
// A merge of an interchange file brackets its reading with these: Begin empties the table and makes it the
// import's translation hook; Apply, once every entity is in, turns the extended-data handles (1005) of the
// merged objects from the file's handles into the new ones (a handle the table does not know becomes the
// null handle, so that it never names an object of the drawing by chance); End empties the table.
void HandleMapBegin();
// → the number of objects whose extended data changed.
int HandleMapApply();
void HandleMapEnd();

}  // namespace drafter
