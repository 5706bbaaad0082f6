// Session helpers of the drawing database and its tables.
//
// Small routines the session keeps around the drawing database:
//
//     LayerDisplayTablesBuild();                                   // after the layers changed
//     OpenObjectChecked(&object, id, kOpenForRead, ApiDictionaryClassDesc());  // 46: not a dictionary
//     TableIdIndex(table, id, &index);                             // 128: not in the table
//     CursorSnapApply(&snap, &point);                              // 1 when the point moved
//     BlockEntriesRefresh();                                       // a session begins
//
// The layer display tables themselves live in editing/layer_colours.h; this module fills them from the
// current drawing (its current layer, the current-layer option and the prefix text of message (642, 2)).
// The drawing's destruction (DrawingDatabaseDestroy, database/core/object_model.h), the paged-object load
// (ObjectLoadFromFile), the extended-data read (ExtDataRead), the linetype entry load (LinetypeEntryLoad)
// and the filing of table id lists belong to the layers that own them.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiObject;
class ClassDescriptor;
class SymbolTableImpl;

// ---- Layer display tables ---------------------------------------------------------------------------------

// The message of the layer-name prefix whose layers map to the layer of the rest of their name.
constexpr int kLayerPrefixGroup = 642;
constexpr int kLayerPrefixItem = 2;
// Rebuilds the layer display tables of the current drawing (see editing/layer_colours.h).
void LayerDisplayTablesBuild();
// The current-layer option: while on, the current layer's colour word is the hidden colour.
void LayerCurrentOptionStore(int on);
// A layer record changed (open): when it is in a table, an erased record forgets the remembered current-layer
// index (-1) and the current layer's record remembers its index → 0.
int LayerRecordChangeHook(const ApiObject* record);

// ---- Opens ------------------------------------------------------------------------------------------------

// Opens the object of id in mode (without opening an erased one) and keeps it only when it is of the class
// (null: any object) → 0 with *out; 46 when it is of another class (it is closed again; a failing close is a
// fatal report); other open failures as they are. *out is null whenever the answer is not 0. Callers that
// must open erased objects use ObjectOpenTyped.
int OpenObjectChecked(ApiObject** out, ObjectId id, int mode, const ClassDescriptor* wanted);
// Stores pointer in holder → holder.
void** PtrHolderSet(void** holder, void* pointer);

// ---- Tables -----------------------------------------------------------------------------------------------

// The answer for an id the table's id array does not hold.
constexpr int kTableIdNotFound = 128;
// The position of id in the table's id array → 0 with *index; kTableIdNotFound (and -1) when the table has
// no array (null) or the id is not in it.
int TableIdIndex(const SymbolTableImpl* table, ObjectId id, int* index);

// ---- Block passes -----------------------------------------------------------------------------------------

// Block entry flags the passes read: the block is attached from another drawing; its pass has run; erased.
constexpr int kBlockEntryAttached = 0x04;
constexpr int kBlockEntryPassed = 0x20;
constexpr int kBlockEntryErased = 0x80;
// The block pass of one attached block entry (mode 2, the block count): -1 when undo must be checked. No
// block of this program is attached from another drawing yet, so the least form answers 0.
int BlockPass(int mode, int count, int a, int b);
// Runs the block pass for every attached block entry whose pass has not run (and is not erased), with undo
// held on around the passes and a nested step marked → the number of passes run. A drawing without such
// entries is left as it is (no undo mark).
int BlockEntriesPass();
// Clears the passed flag of every attached block entry (storing the entries that had it), then
// BlockEntriesPass.
int BlockEntriesRefresh();

// ---- Cursor snap ------------------------------------------------------------------------------------------

// Snap modes: none, grid steps (rotated by the snap angle), angle steps, distance steps.
constexpr int kCursorSnapNone = 1;
constexpr int kCursorSnapGrid = 2;
constexpr int kCursorSnapAngle = 3;
constexpr int kCursorSnapDistance = 4;
// The input record's flags: snapping on; a viewport was picked.
constexpr int kCursorFlagSnap = 0x20;
constexpr int kCursorFlagViewport = 0x80;
// The fraction of a step added away from zero before the quotient is truncated (rounding to the nearest
// step, halves away from zero).
constexpr double kCursorSnapFraction = 0.5;

// The snap part of an input record.
struct CursorSnapRecord {
    int flags = 0;
    int mode = kCursorSnapNone;
    Point3 base{};          // the snap base
    double angle = 0.0;     // the grid's rotation (radians)
    double spacingX = 0.0;  // the grid spacing
    double spacingY = 0.0;
    double angleIncrement = 0.0;  // radians
    double distanceIncrement = 0.0;
};
// Moves point to the snap step nearest to it, relative to the snap base (x and y; z is kept), when the
// record's snapping is on and its mode is 2, 3 or 4 → 1 when the point moved, else 0 (a zero step
// leaves the point where it is).
int CursorSnapApply(const CursorSnapRecord* record, Point3* point);

// ---- Device link ------------------------------------------------------------------------------------------

// The device link's poll: the link is never active in this program, so there is nothing to ask → 0.
int DeviceLinkPoll(int value);

}  // namespace drafter
