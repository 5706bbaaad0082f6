// Session helpers of the drawing database and its tables (database_helpers.h).
#include "app/support/database_helpers.h"

#include <cmath>
#include <memory>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/tables/legacy_table.h"
#include "database/tables/symbol_table.h"
#include "editing/layer_colours.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// Kept as 0 or 1 and read only when LayerDisplayTablesBuild runs, so a new value reaches the
// display tables at the next build.
int g_currentOption = 0;

// The index of the current drawing's current layer, or -1.
int CurrentLayerIndex() {
    ApiDatabase* database = CurrentDatabaseWrapper();
    if (!database) return -1;
    ObjectId current = kNullObjectId;
    ApiDatabaseCurrentLayer(database, &current);
    if (current == kNullObjectId) return -1;
    // Every return below this check must pass the ObjectClose; the index is therefore kept in a
    // local until the table is closed.
    ApiSymbolTable* table = LegacyTableOpen(LegacyTableHandleOf(kLegacyTableLayer), kOpenForRead);
    if (!table) return -1;
    int index = -1;
    if (TableIdIndex(SymbolTableImplOf(table), current, &index) != 0) index = -1;
    ObjectClose(table);
    return index;
}

// v rounded to a multiple of step: the fraction of a step added away from zero, the quotient truncated.
// False when the step is too small to move v.
bool RoundToStep(double v, double step, double* out) {
    // Half a step is added away from zero so that truncation rounds to the nearest multiple: with
    // step 2, 7 becomes 8 and stays 8, 6.9 becomes 7.9 and gives 6, and -7 gives -8.
    const double shifted = v >= 0.0 ? v + kCursorSnapFraction * step : v - kCursorSnapFraction * step;
    // A step that is tiny beside v is lost in the double addition and leaves shifted equal to v;
    // refusing it, and zero, also protects the division below. On false, *out is not written.
    if (shifted == v || step == 0.0) return false;
    *out = std::trunc(shifted / step) * step;
    return true;
}

}  // namespace

// ---- Layer display tables ----

void LayerDisplayTablesBuild() {
    LayerDisplayTablesFill(CurrentLayerIndex(), g_currentOption,
                           MsgTextOr(kLayerPrefixGroup, kLayerPrefixItem, ""));
}

void LayerCurrentOptionStore(int on) {
    g_currentOption = on ? 1 : 0;
}

int LayerRecordChangeHook(const ApiObject* record) {
    if (!record) return 0;
    ObjectId owner = kNullObjectId;
    ApiObjectGetOwnerId(record, &owner);
    if (owner == kNullObjectId) return 0;
    // This test comes before the comparison with the current layer, so the remembered index is
    // dropped whichever layer was erased.
    if (DbObjectIsErased(record)) {
        LayerDisplayCurrentIndexStore(-1);
        return 0;
    }
    ObjectId id = kNullObjectId;
    DbObjectGetId(record, &id);
    ObjectId current = kNullObjectId;
    if (ApiDatabase* database = CurrentDatabaseWrapper()) ApiDatabaseCurrentLayer(database, &current);
    // Without a database, current stays null, so the test on id keeps two null ids from counting
    // as a match.
    if (id != kNullObjectId && id == current) LayerDisplayCurrentIndexStore(CurrentLayerIndex());
    return 0;
}

// ---- Opens ----

int OpenObjectChecked(ApiObject** out, ObjectId id, int mode, const ClassDescriptor* wanted) {
    // Passing the base class descriptor for a null wanted lets the same typed open serve callers
    // that accept any object.
    return ObjectOpenTyped(out, id, mode, 0, wanted ? wanted : ApiObjectClassDesc());
}

void** PtrHolderSet(void** holder, void* pointer) {
    if (holder) *holder = pointer;
    return holder;
}

// ---- Tables ----

int TableIdIndex(const SymbolTableImpl* table, ObjectId id, int* index) {
    // Set before any test, so every failing return leaves -1. A caller that only asks about
    // membership may pass a null index.
    if (index) *index = -1;
    if (!table || id == kNullObjectId) return kTableIdNotFound;
    const int count = table->SymbolTableCount();
    for (int i = 0; i < count; ++i) {
        ObjectId at = kNullObjectId;
        // A position that cannot be read ends the search instead of being skipped, so later ids
        // are not looked at and the answer is kTableIdNotFound.
        if (table->SymbolTableIdAtPosition(i, &at) != kStatusOk) break;
        if (at == id) {
            if (index) *index = i;
            return kStatusOk;
        }
    }
    return kTableIdNotFound;
}

// ---- Block passes ----

int BlockPass(int mode, int count, int a, int b) {
    (void)mode;
    (void)count;
    (void)a;
    (void)b;
    return 0;
}

// Works in two steps: it first collects the entries that wait for their pass, then runs the
// passes. Undo is touched only once at least one entry is known to wait.
int BlockEntriesPass() {
    const LegacyTableHandle* blocks = LegacyTableHandleOf(kLegacyTableBlock);
    if (!blocks || blocks->tableId == kNullObjectId) return 0;
    const int count = LegacyTableCount(blocks);
    auto entry = std::make_unique<LegacyTableEntry>();
    std::vector<int> waiting;
    for (int i = 0; i < count; ++i) {
        if (LegacyTableFetch(blocks, i, entry.get()) != 0) continue;
        // Flags 0x04 wait, while 0x24 (already passed) and 0x84 (erased) do not.
        if ((entry->flags & kBlockEntryAttached) && !(entry->flags & (kBlockEntryPassed | kBlockEntryErased)))
            waiting.push_back(i);
    }
    if (waiting.empty()) return 0;
    UndoHoldOn(1);
    UndoRecordMark(kUndoMarkNested);
    int passes = 0;
    // The count rises once per waiting entry, whatever BlockPass answers.
    for (std::size_t i = 0; i < waiting.size(); ++i, ++passes) {
        if (BlockPass(2, count, 0, 0) == -1) UndoHoldOn(0);
    }
    UndoHoldOn(0);
    return passes;
}

int BlockEntriesRefresh() {
    const LegacyTableHandle* blocks = LegacyTableHandleOf(kLegacyTableBlock);
    if (!blocks || blocks->tableId == kNullObjectId) return 0;
    const int count = LegacyTableCount(blocks);
    auto entry = std::make_unique<LegacyTableEntry>();
    for (int i = 0; i < count; ++i) {
        if (LegacyTableFetch(blocks, i, entry.get()) != 0) continue;
        // Erased entries are not excluded here: 0xA4 becomes 0x84, and BlockEntriesPass then
        // leaves it out because of its erased flag.
        if (!(entry->flags & kBlockEntryAttached) || !(entry->flags & kBlockEntryPassed)) continue;
        entry->flags = static_cast<std::uint8_t>(entry->flags & ~kBlockEntryPassed);
        // The entry is a local copy, so the cleared flag must be stored before BlockEntriesPass
        // fetches the entries again.
        LegacyTableStore(blocks, i, entry.get());
    }
    return BlockEntriesPass();
}

// ---- Cursor snap ----

int CursorSnapApply(const CursorSnapRecord* record, Point3* point) {
    if (!record || !point || !(record->flags & kCursorFlagSnap)) return 0;
    const double dx = point->x - record->base.x;
    const double dy = point->y - record->base.y;
    double nx = dx;
    double ny = dy;
    switch (record->mode) {
        case kCursorSnapGrid: {
            // Into the grid's axes, rounded there, and back.
            const double c = std::cos(record->angle);
            const double s = std::sin(record->angle);
            // Turns the offset by minus the angle. With a grid at 90 degrees and spacing 2, offset
            // (0, 3) becomes u = 3, v = 0, rounds to u = 4, v = 0, and turns back to (0, 4).
            const double u = dx * c + dy * s;
            const double v = -dx * s + dy * c;
            double ru = 0.0;
            double rv = 0.0;
            // Both axes must round: a zero spacing on one of them leaves the point unsnapped on
            // both.
            if (!RoundToStep(u, record->spacingX, &ru) || !RoundToStep(v, record->spacingY, &rv)) return 0;
            // Compared in grid axes, before turning back, so that rounding errors of the rotation
            // do not pass for a move.
            if (ru == u && rv == v) return 0;
            nx = ru * c - rv * s;
            ny = ru * s + rv * c;
            break;
        }
        case kCursorSnapAngle: {
            const double length = std::hypot(dx, dy);
            double angle = 0.0;
            const double was = std::atan2(dy, dx);
            // Only the direction is rounded and the length is kept: with a 45 degree increment, 50
            // degrees becomes 45.
            if (!RoundToStep(was, record->angleIncrement, &angle) || angle == was) return 0;
            nx = length * std::cos(angle);
            ny = length * std::sin(angle);
            break;
        }
        case kCursorSnapDistance: {
            const double length = std::hypot(dx, dy);
            double rounded = 0.0;
            // With increment 5, length 7 becomes 5, and length 2 becomes 0, which puts the point
            // on the base itself.
            if (!RoundToStep(length, record->distanceIncrement, &rounded) || rounded == length) return 0;
            // A zero offset takes the world X direction.
            const double ux = length > 0.0 ? dx / length : 1.0;
            const double uy = length > 0.0 ? dy / length : 0.0;
            nx = rounded * ux;
            ny = rounded * uy;
            break;
        }
        default:
            return 0;
    }
    // The point is written only here, so every return of 0 above leaves it untouched.
    point->x = record->base.x + nx;
    point->y = record->base.y + ny;
    return 1;
}

// ---- Device link ----

int DeviceLinkPoll(int value) {
    (void)value;
    return 0;
}

}  // namespace drafter
