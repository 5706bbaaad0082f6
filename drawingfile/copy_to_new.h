// Copy to a new drawing: writing a set of entities, one block or the whole drawing into a new database,
// which the caller then saves (drawing_save.h) and deletes.
//
// DatabaseCopyToNew makes the new database and copies, through an id mapping, the source's class records
// from 500 up (under the same numbers), the block table (unless the whole drawing is written, the two
// space block records go without their entities: their lists are emptied for the copy and restored
// exactly), the other tables but the fourth kind, the dictionaries, the space block records, the special
// linetypes and the header's references. The three writers then copy their entities into the new model
// space and DatabaseWriteFinish translates every reference through the mapping, moves the entities to
// world coordinates when asked, sets both coordinate systems of the new header to the world and stores
// the base point. The clone listeners (deep_clone.h) hear each stage.
//
// The new database is handed back also after a failure; the caller deletes it.
//
// Usage: ApiDatabase* drawing = nullptr; int status = DatabaseWriteBlock(source, &drawing, blockId); ...
// delete drawing. CopyToNewServicesInstall puts the three writers behind ApiDatabaseCopyAllTo,
// ApiDatabaseCopyBlockTo and ApiDatabaseCopyObjectsTo.
#pragma once

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiDatabase;
class ApiObject;
class ApiIdMapping;
struct IdArray;

// The first class number that the copy keeps (the program's own classes lie below).
constexpr int kCopyFirstClassNumber = 500;
// The number of the source's reference-copy steps after the block table (written down in order).
constexpr int kCopyTableSteps = 17;

// Makes the new database into *outDatabase (also on failure) and copies into it (see the head of this
// file); whole: the whole drawing. → 0; 6 when the new database has no class records; the first failing
// step.
int DatabaseCopyToNew(ApiDatabase* source, ApiIdMapping* mapping, ApiDatabase** outDatabase, int whole);

// Writes the entities of the set (in set order) into the new database's model space; the base point
// becomes the new drawing's. → 0; 16 when the source's model space has no copy; the first failure.
int DatabaseWriteObjects(ApiDatabase* source, ApiDatabase** outDatabase, const IdArray* entities,
                         const Point3& basePoint);
// Writes the entities of one block record into the new model space; the block's base point becomes the
// new drawing's.
int DatabaseWriteBlock(ApiDatabase* source, ApiDatabase** outDatabase, ObjectId blockId);
// Writes the whole drawing.
int DatabaseWriteAll(ApiDatabase* source, ApiDatabase** outDatabase);
// The common end: objects copied announced, references translated, entities moved to world coordinates
// (transformToWorld; from the model-space coordinate system when useModelUcs is set), both header
// coordinate systems set to the world, the base point stored, write ended announced. → status.
int DatabaseWriteFinish(ApiDatabase* source, ApiIdMapping* mapping, ApiDatabase* newDatabase,
                        int transformToWorld, const Point3& basePoint, int useModelUcs);

// The setter of a viewport entity's number. DatabaseWriteObjects sets the number of every viewport it
// copies to -1 through it (the entities layer's setter, installed at start-up); without it nothing is set.
using CopyToNewViewportNumberSet = int (*)(ApiObject* viewport, int number);
CopyToNewViewportNumberSet CopyToNewViewportNumberSetHookSet(CopyToNewViewportNumberSet hook);

// Installs the three writers as the database's copy services (keeping the other services).
void CopyToNewServicesInstall();

}  // namespace drafter
