// The coordinate-system and creation-settings dialogs (ucs_dialogs.h).
#include "commands/view/ucs_dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "commands/dialogs/colour_dialogs.h"
#include "commands/dialogs/dialog_model.h"
#include "commands/view/ucs_commands.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "display/later_parts.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

// Result of the latest creation-settings run, read through CreationSettingsLastOutcome.
// CreationSettingsDialog clears it at its start; RecordForUndo and LayerDialogState add to it on
// the way.
CreationSettingsOutcome g_outcome;

// ---- Bytes
// ----------------------------------------------------------------------------------------------------

void PutI32(std::uint8_t* p, std::int32_t v) {
    // The low byte goes first whatever the byte order of the host, and the unsigned copy keeps the
    // shifts well defined for negatives: -3 is stored as FD FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
std::int32_t GetI32(const std::uint8_t* p) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}
// Stores the bit pattern of the double, low byte first, so GetF64 returns exactly the same value,
// with no rounding through text.
void PutF64(std::uint8_t* p, double v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
double GetF64(const std::uint8_t* p) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double v = 0;
    std::memcpy(&v, &u, sizeof v);
    return v;
}
void PutTriple(std::uint8_t* p, double x, double y, double z) {
    PutF64(p, x);
    PutF64(p + 8, y);
    PutF64(p + 16, z);
}

const char* ListText(int item, const char* fallback) {
    return MsgTextOr(kUcsListGroup, item, fallback);
}

// Compares the nine coordinates exactly, without a tolerance. A frame that differs from the world
// frame in the last bit alone is therefore listed as an unnamed system.
bool SameFrame(const UcsFrame& a, const UcsFrame& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.origin.z == b.origin.z &&
           a.xAxis.x == b.xAxis.x && a.xAxis.y == b.xAxis.y && a.xAxis.z == b.xAxis.z &&
           a.yAxis.x == b.yAxis.x && a.yAxis.y == b.yAxis.y && a.yAxis.z == b.yAxis.z;
}

void AddButtons(DialogDefinition* d) {
    DialogTileAdd(d, kDialogAcceptKey, kDialogTileButton, "OK");
    DialogTileAdd(d, kDialogCancelKey, kDialogTileButton, "Cancel");
}

// Returns a copy of the tile's text, so the result stays valid after the dialog is released.
std::string GetTile(Dialog* dialog, const char* key) {
    char text[kDialogValueSize];
    TileGetValue(dialog, key, text, sizeof text);
    return text;
}

// Records a value of a registered block for undo.
void RecordForUndo(void* block, std::size_t blockSize, const void* value, int length, const char* caller) {
    // The address is tried first: when no registered region covers it, the whole block is
    // registered, so that later fields of the same block can be encoded too. Call this before
    // assigning the new value, while the address still holds the old one.
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(value, static_cast<std::size_t>(length), &region, &offset))
        UndoRegionRegister(block, blockSize);
    UndoRecordChange(0, value, length, 1, caller);
    ++g_outcome.recorded;
}

HeaderLegacyCopy* Header() {
    return HeaderLegacyHooksGet().copy;
}

// Gives an empty string when the table is absent, the index is negative or the entry cannot be
// fetched, so a caller can show the result without checking.
std::string TableName(int table, int index) {
    LegacyTableHandle* h = LegacyTableHandleOf(table);
    LegacyTableEntry entry{};
    if (!h || index < 0 || LegacyTableFetch(h, index, &entry) != 0) return std::string();
    return entry.name;
}

// A missing table or an empty name gives -1 without a lookup; callers take a negative result as
// not found.
int TableIndexOf(int table, const std::string& name) {
    LegacyTableHandle* h = LegacyTableHandleOf(table);
    if (!h || name.empty()) return -1;
    LegacyTableEntry entry{};
    return TableLookupByNameInTables(h, name.c_str(), &entry);
}

// ---- Layer sub-dialog state
// ------------------------------------------------------------------------------------

struct LayerState {
    PagedFile* file = nullptr;     // the layers as they are
    PagedFile* working = nullptr;  // the holder's working copy while the sub-dialog is open
    // Number of records in both files, fixed when the snapshot is taken; record i stands for entry
    // i of the layer table.
    int count = 0;
    // Current layer index at the time of the snapshot. LayerWriteBack compares it with
    // workingCurrent to see whether the user moved to another layer.
    int current = -1;
    int workingCurrent = -1;
} g_layers;

// Returns 1 when a whole record was read. On a missing file, a failed seek or a short read it
// returns 0 and leaves the caller's record as it was.
int LayerRead(PagedFile* f, int i, LayerRecord* r) {
    std::uint8_t bytes[kLayerRecordSize];
    if (!f || StreamSeek(f, static_cast<long>(i) * kLayerRecordSize, 0) != 0) return 0;
    if (StreamRead(bytes, 1, kLayerRecordSize, f) != static_cast<std::size_t>(kLayerRecordSize)) return 0;
    LayerRecordUnpack(bytes, r);
    return 1;
}
int LayerWrite(PagedFile* f, int i, const LayerRecord& r) {
    std::uint8_t bytes[kLayerRecordSize];
    LayerRecordPack(r, bytes);
    if (!f || StreamSeek(f, static_cast<long>(i) * kLayerRecordSize, 0) != 0) return 0;
    return StreamWrite(bytes, 1, kLayerRecordSize, f) == static_cast<std::size_t>(kLayerRecordSize) ? 1 : 0;
}
// Resetting the whole state also clears the count and both current indexes, so the next
// kLayerDialogOpen takes a fresh snapshot of the table.
void LayerClose() {
    if (g_layers.working) StreamClose(g_layers.working);
    if (g_layers.file) StreamClose(g_layers.file);
    g_layers = LayerState{};
}

// Writes the working copy's changes into the layer table and the current layer → 1 when something changed.
int LayerWriteBack() {
    int changed = 0;
    LegacyTableHandle* h = LegacyTableHandleOf(kLegacyTableLayer);
    for (int i = 0; h && i < g_layers.count; ++i) {
        LayerRecord was, now;
        // A read failure ends the loop, because without both records there is nothing to compare.
        // Colours stored before that point stay stored.
        if (!LayerRead(g_layers.file, i, &was) || !LayerRead(g_layers.working, i, &now)) break;
        // Colour, whose sign carries the on or off state, is the one field the sub-dialog edits,
        // so equal colours mean the entry needs no store.
        if (was.colour == now.colour) continue;
        LegacyTableEntry entry{};
        // The full entry is fetched before the store so that its other fields go back unchanged.
        if (LegacyTableFetch(h, i, &entry) != 0) continue;
        entry.colorIndex = now.colour;
        if (LegacyTableStore(h, i, &entry) == 0) changed = 1;
    }
    HeaderLegacyCopy* copy = Header();
    // A negative working index means no valid layer, and an unchanged one needs no undo record.
    if (copy && g_layers.workingCurrent >= 0 && g_layers.workingCurrent != g_layers.current) {
        std::int32_t* slot = &copy->values[kHeaderPosCurrentIds];
        RecordForUndo(copy->values, sizeof copy->values, slot, sizeof *slot, "current layer");
        *slot = g_layers.workingCurrent;
        changed = 1;
    }
    return changed;
}

// ---- UCS list
// ---------------------------------------------------------------------------------------------------

void ListApply(const UcsListRecord& r) {
    // The index of a list record is either one of the special codes handled here or, in the
    // default case, the position in the UCS table.
    switch (r.index) {
        case kUcsListWorld:
            // The push takes no argument, so it has to run while the frame being left is still the
            // current one; after UcsMakeCurrent the old frame would be lost to the history.
            UcsHistoryPush();
            UcsMakeCurrent(UcsWorldFrame(), -1, 1);
            return;
        case kUcsListPrevious: {
            SpaceSettingsRecord* s = SelectSpaceSettings();
            if (s->ucsHistoryCount == 0) return;
            // The history is a ring whose position is the slot after the newest entry, so the
            // newest lies one before it, wrapping at the start. With ten slots, position 4 gives
            // slot 3 and position 0 gives slot 9.
            const int at = s->ucsHistoryPosition == 0 ? kUcsHistorySize - 1 : s->ucsHistoryPosition - 1;
            // Copied by value before UcsHistoryBack changes the history it comes from.
            const UcsHistoryEntry h = s->ucsHistory[at];
            char name[64];
            // The name the frame had may no longer be in the table. The frame is then still
            // restored, but as an unnamed one.
            const std::int16_t index =
                h.nameIndex >= 0 && UcsNameByIndex(h.nameIndex, name, sizeof name) ? h.nameIndex : -1;
            // Steps back instead of pushing, so the frame being left is not added to the history
            // as a new entry.
            UcsHistoryBack();
            UcsMakeCurrent(h.frame, index, 1);
            return;
        }
        case kUcsListUnnamed:
            return;  // the current system itself: nothing changes
        default:
            UcsHistoryPush();
            UcsMakeCurrent(r.frame, static_cast<std::int16_t>(r.index), 1);
            return;
    }
}

}  // namespace

// ---- Records
// ------------------------------------------------------------------------------------------------------

void UcsListRecordPack(const UcsListRecord& r, std::uint8_t out[kUcsListRecordSize]) {
    // Clearing first gives the name its zero padding and leaves no stray stack bytes in the file.
    std::memset(out, 0, kUcsListRecordSize);
    PutI32(out + kUcsListIndexOffset, r.index);
    out[kUcsListEntryOffset] = r.flags;
    // The entry starts with the flag byte and the name follows it. Limiting the name to the entry
    // size less two leaves at least one zero byte as its terminator; longer names are cut.
    const std::size_t n = std::min(r.name.size(), static_cast<std::size_t>(kUcsListEntrySize - 2));
    std::memcpy(out + kUcsListEntryOffset + 1, r.name.data(), n);
    PutTriple(out + kUcsListOriginOffset, r.frame.origin.x, r.frame.origin.y, r.frame.origin.z);
    PutTriple(out + kUcsListXAxisOffset, r.frame.xAxis.x, r.frame.xAxis.y, r.frame.xAxis.z);
    PutTriple(out + kUcsListYAxisOffset, r.frame.yAxis.x, r.frame.yAxis.y, r.frame.yAxis.z);
    out[kUcsListWordOffset] = 0;
    out[kUcsListWordOffset + 1] = 0;
}

void UcsListRecordUnpack(const std::uint8_t in[kUcsListRecordSize], UcsListRecord* r) {
    r->index = GetI32(in + kUcsListIndexOffset);
    r->flags = in[kUcsListEntryOffset];
    const char* name = reinterpret_cast<const char*>(in + kUcsListEntryOffset + 1);
    // The bounded length keeps a name without a terminator from running on into the origin's
    // bytes.
    r->name.assign(name, strnlen(name, kUcsListEntrySize - 1));
    const std::uint8_t* o = in + kUcsListOriginOffset;
    r->frame.origin = Point3(GetF64(o), GetF64(o + 8), GetF64(o + 16));
    o = in + kUcsListXAxisOffset;
    r->frame.xAxis = Vector3(GetF64(o), GetF64(o + 8), GetF64(o + 16));
    o = in + kUcsListYAxisOffset;
    r->frame.yAxis = Vector3(GetF64(o), GetF64(o + 8), GetF64(o + 16));
}

// Builds the rows in a fixed order: world, previous if there is a history, the unnamed current
// system if there is one, then the UCS table. The selected value is a row number in this list, not
// a table index, and is -1 when no row matches the current system.
std::vector<UcsListRecord> UcsListEntries(int* selected) {
    std::vector<UcsListRecord> out;
    int sel = -1;
    UcsListRecord world;
    world.index = kUcsListWorld;
    world.name = ListText(kMsgUcsWorldName, "*WORLD*");
    world.frame = UcsWorldFrame();
    out.push_back(world);
    SpaceSettingsRecord* s = SelectSpaceSettings();
    if (s && s->ucsHistoryCount > 0) {
        // Picks the same slot as ListApply does, so the frame shown as the previous one is the
        // frame that gets restored.
        const int at = s->ucsHistoryPosition == 0 ? kUcsHistorySize - 1 : s->ucsHistoryPosition - 1;
        UcsListRecord previous;
        previous.index = kUcsListPrevious;
        previous.name = ListText(kMsgUcsPreviousName, "*PREVIOUS*");
        previous.frame = s->ucsHistory[at].frame;
        out.push_back(previous);
    }
    const UcsFrame current = UcsCurrentFrame();
    const std::int16_t currentIndex = UcsCurrentNameIndex();
    if (currentIndex < 0) {
        // An unnamed current frame that equals the world frame selects the world row instead of
        // getting a row of its own.
        if (SameFrame(current, UcsWorldFrame())) {
            sel = 0;
        } else {
            UcsListRecord unnamed;
            unnamed.index = kUcsListUnnamed;
            unnamed.name = ListText(kMsgUcsUnnamedName, "*NO NAME*");
            unnamed.frame = current;
            out.push_back(unnamed);
            sel = static_cast<int>(out.size()) - 1;
        }
    }
    LegacyTableHandle* h = LegacyTableHandleOf(kLegacyTableUcs);
    const int count = h ? LegacyTableCount(h) : 0;
    for (int i = 0; i < count; ++i) {
        LegacyTableEntry entry{};
        // Entries with flag 0x80 get no row, so rows and table positions drift apart. If entry 0
        // is skipped and there is no previous or unnamed row, entry 1 lands in row 1, right after
        // the world.
        if (LegacyTableFetch(h, i, &entry) != 0 || (entry.flags & 0x80)) continue;
        UcsListRecord r;
        // Keeps the table position, which ListApply passes on as the name index.
        r.index = i;
        r.flags = entry.flags;
        r.name = entry.name;
        // The nine numbers are the origin, the x axis and the y axis, three coordinates apiece.
        const double* a = entry.ucsAxes;
        r.frame = UcsFrame{Point3(a[0], a[1], a[2]), Vector3(a[3], a[4], a[5]), Vector3(a[6], a[7], a[8])};
        out.push_back(r);
        // With an unnamed current system the index is negative and matches no entry, so the
        // selection made above stands.
        if (i == currentIndex) sel = static_cast<int>(out.size()) - 1;
    }
    if (selected) *selected = sel;
    return out;
}

namespace {

// The list dialog → -1 when it cannot start, else 0.
int UcsListRun() {
    // The definition is added on first use and found by name on later runs.
    if (!DialogDefinitionFind(kUcsListDialogName)) {
        DialogDefinition d;
        d.name = kUcsListDialogName;
        DialogTileAdd(&d, "ucs_list", kDialogTileList, "Coordinate systems");
        AddButtons(&d);
        DialogDefinitionAdd(d);
    }
    Dialog* dialog = DialogStart(kUcsListDialogName, nullptr, nullptr, 0);
    if (!dialog) return -1;
    // The file may fail to open. The list is still shown then, but a choice has no effect, since
    // it is read back from this file.
    PagedFile* file = TempFileOpenNamed(kUcsListFileName);
    int selected = -1;
    const std::vector<UcsListRecord> entries = UcsListEntries(&selected);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t bytes[kUcsListRecordSize];
        UcsListRecordPack(entries[i], bytes);
        // Records are written in row order, which is what lets row i be found again at i times the
        // record size.
        if (file) StreamWrite(bytes, 1, kUcsListRecordSize, file);
        names.push_back(entries[i].name);
    }
    TileSetList(dialog, "ucs_list", names);
    if (selected >= 0) TileSetValue(dialog, "ucs_list", std::to_string(selected).c_str());
    const int status = DialogRun(dialog);
    // The tile has to be read before the release, which ends the use of the dialog.
    const std::string chosen = GetTile(dialog, "ucs_list");
    DialogRelease(dialog);
    if (status == kDialogStatusAccept && !chosen.empty()) {
        char* end = nullptr;
        const long i = std::strtol(chosen.c_str(), &end, 10);
        // The chosen entry as the list file holds it.
        std::uint8_t bytes[kUcsListRecordSize];
        // The whole text must be a number and name an existing row before it is turned into a file
        // offset.
        if (*end == '\0' && i >= 0 && i < static_cast<long>(entries.size()) && file &&
            StreamSeek(file, i * kUcsListRecordSize, 0) == 0 &&
            StreamRead(bytes, 1, kUcsListRecordSize, file) == static_cast<std::size_t>(kUcsListRecordSize)) {
            UcsListRecord r;
            UcsListRecordUnpack(bytes, &r);
            ListApply(r);
        }
    }
    if (file) StreamClose(file);
    return 0;
}

}  // namespace

int UcsListDialog(char* /*name*/, std::int32_t* option) {
    // The option is cleared and 0 returned whatever happens in the dialog, even when it could not
    // start, so the caller learns nothing of the choice from here.
    if (option) *option = 0;
    IgnoreResult(UcsListRun());
    return 0;
}

int UcsListDialogCommand() {
    // Without a dialog host the command-line form serves.
    if (UcsListRun() < 0) return UcsCommand();
    // Cancelling also ends here: the run reports -1 solely when the dialog does not start, so a
    // cancelled list does not fall through to the command line.
    return 0;
}

std::string UcsValueKey(int column, int row) {
    // Column first, then row: column 2 of row 3 has the key "23". One digit apiece is enough for
    // the 3 columns and 4 rows in use.
    return std::to_string(column) + std::to_string(row);
}

// Shows a frame relative to the current UCS and returns the dialog's status, or 0 when the dialog
// cannot start. It changes no coordinate system; acting on the answer is left to the caller.
int UcsValuesDialog(const UcsFrame& frame, const char* title) {
    if (!DialogDefinitionFind(kUcsValuesDialogName)) {
        DialogDefinition d;
        d.name = kUcsValuesDialogName;
        DialogTileAdd(&d, "title", kDialogTileText, "Coordinate system");
        for (int c = 1; c <= 4; ++c) DialogTileAdd(&d, "column_" + std::to_string(c), kDialogTileText, "");
        for (int row = 1; row <= 4; ++row)
            for (int column = 1; column <= 3; ++column)
                DialogTileAdd(&d, UcsValueKey(column, row), kDialogTileText, "");
        AddButtons(&d);
        DialogDefinitionAdd(d);
    }
    Dialog* dialog = DialogStart(kUcsValuesDialogName, nullptr, nullptr, 0);
    if (!dialog) return 0;
    TileSetValue(dialog, "title", title ? title : "");
    // Titles count from 1 with a blank first one, so X is the title of column_2 while the X values
    // have column number 1 in their keys.
    static const char* const kColumnFallback[4] = {"", "X", "Y", "Z"};
    for (int c = 1; c <= 4; ++c) {
        char text[kUcsColumnTitleSize];
        // A title longer than the buffer is cut, still with its terminator.
        std::snprintf(text, sizeof text, "%s", MsgTextOr(kUcsValuesGroup, c, kColumnFallback[c - 1]));
        TileSetValue(dialog, ("column_" + std::to_string(c)).c_str(), text);
    }
    // z = x cross y, normalised; the origin as a point and the axes as vectors in the current UCS.
    const Vector3& x = frame.xAxis;
    const Vector3& y = frame.yAxis;
    // For x = (1,0,0) and y = (0,1,0) this gives (0,0,1), the right-handed z axis.
    Vector3 z(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x);
    const double length = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
    // Parallel or zero axes give a length of 0; z then stays the zero vector instead of being
    // divided by zero.
    if (length > 0) z = Vector3(z.x / length, z.y / length, z.z / length);
    Point3 origin;
    // The point conversion takes the origin of the current UCS into account and the vector
    // conversion does not. Showing the current frame itself thus gives origin 0,0,0 and axes
    // 1,0,0, 0,1,0 and 0,0,1.
    PointWorldToUcs(&frame.origin, &origin);
    Vector3 axes[3];
    VectorWorldToUcs(&x, &axes[0]);
    VectorWorldToUcs(&y, &axes[1]);
    VectorWorldToUcs(&z, &axes[2]);
    // Row order is origin, x axis, y axis, z axis, matching rows 1 to 4 of the tile keys.
    const double rows[4][3] = {{origin.x, origin.y, origin.z},
                               {axes[0].x, axes[0].y, axes[0].z},
                               {axes[1].x, axes[1].y, axes[1].z},
                               {axes[2].x, axes[2].y, axes[2].z}};
    for (int row = 1; row <= 4; ++row)
        for (int column = 1; column <= 3; ++column) {
            char field[kUcsValueFieldSize + 1];
            // The field has a fixed width: the number goes in from the left and the spaces behind
            // it remain.
            std::memset(field, ' ', kUcsValueFieldSize);
            field[kUcsValueFieldSize] = '\0';
            char text[64];
            std::snprintf(text, sizeof text, kUcsValueFormat, rows[row - 1][column - 1]);
            // The terminator of the number is not copied, as it would cut off the trailing spaces.
            // Text wider than the field loses its end.
            std::memcpy(field, text,
                        std::min(std::strlen(text), static_cast<std::size_t>(kUcsValueFieldSize)));
            TileSetValue(dialog, UcsValueKey(column, row).c_str(), field);
        }
    const int status = DialogRun(dialog);
    DialogRelease(dialog);
    return status;
}

// ---- Layer sub-dialog
// ---------------------------------------------------------------------------------------------

void LayerRecordPack(const LayerRecord& r, std::uint8_t out[kLayerRecordSize]) {
    std::memset(out, 0, kLayerRecordSize);
    // One byte before the colour stays zero as the terminator, so a longer name is cut here.
    std::memcpy(out, r.name.data(),
                std::min(r.name.size(), static_cast<std::size_t>(kLayerRecordColourOffset - 1)));
    // The signed colour is stored as two bytes, low byte first: -7, a layer that is off with
    // colour 7, becomes F9 FF.
    const auto c = static_cast<std::uint16_t>(r.colour);
    out[kLayerRecordColourOffset] = static_cast<std::uint8_t>(c & 0xFF);
    out[kLayerRecordColourOffset + 1] = static_cast<std::uint8_t>(c >> 8);
}

void LayerRecordUnpack(const std::uint8_t in[kLayerRecordSize], LayerRecord* r) {
    const char* name = reinterpret_cast<const char*>(in);
    r->name.assign(name, strnlen(name, kLayerRecordColourOffset - 1));
    // The cast back to 16 bits restores the sign: F9 FF reads as 0xFFF9, which is -7.
    r->colour =
        static_cast<std::int16_t>(in[kLayerRecordColourOffset] | (in[kLayerRecordColourOffset + 1] << 8));
}

// Holds the layer edits between calls. Opening snapshots the table into one file and copies that
// into a second one for editing; finishing or applying writes the differences back and closes
// both, and discarding closes them without writing. Returns 1 when the operation was carried out
// and 0 when there was nothing to act on or a file failed to open.
int LayerDialogState(int operation, std::string* name, int* colour) {
    switch (operation) {
        case kLayerDialogOpen: {
            // An opening while the files already exist reuses them, so the edits of an earlier
            // visit to the sub-dialog are still there.
            if (!g_layers.file) {
                g_layers.file = TempFileOpenNamed("dflaystt");
                if (!g_layers.file) return 0;
                LegacyTableHandle* h = LegacyTableHandleOf(kLegacyTableLayer);
                const int count = h ? LegacyTableCount(h) : 0;
                for (int i = 0; i < count; ++i) {
                    LegacyTableEntry entry{};
                    LayerRecord r;
                    if (LegacyTableFetch(h, i, &entry) == 0) {
                        r.name = entry.name;
                        r.colour = entry.colorIndex;
                    }
                    // Written even when the fetch failed, with the record's initial values, so
                    // that later records keep the position of their table index.
                    LayerWrite(g_layers.file, i, r);
                }
                g_layers.count = count;
                HeaderLegacyCopy* copy = Header();
                g_layers.current = copy ? copy->values[kHeaderPosCurrentIds] : 0;
                g_layers.workingCurrent = g_layers.current;
            }
            if (!g_layers.working) {
                g_layers.working = TempFileOpenNamed("dflaywrk");
                // The snapshot file stays open on this failure; a later apply or discard closes
                // it.
                if (!g_layers.working) return 0;
                for (int i = 0; i < g_layers.count; ++i) {
                    LayerRecord r;
                    if (LayerRead(g_layers.file, i, &r)) LayerWrite(g_layers.working, i, r);
                }
            }
            LayerRecord current;
            LayerRead(g_layers.working, g_layers.workingCurrent, &current);
            if (name) *name = current.name;
            // The sign merely says whether the layer is on, so the caller gets the colour number
            // itself.
            if (colour) *colour = std::abs(current.colour);
            return 1;
        }
        case kLayerDialogFinish:
        case kLayerDialogApply:
        case kLayerDialogApplyRegen: {
            if (!g_layers.file) return 0;
            // Without a working copy there are no edits, and the call just closes the snapshot.
            const int changed = g_layers.working ? LayerWriteBack() : 0;
            LayerClose();
            if (changed && operation == kLayerDialogApplyRegen) {
                UndoRecordMark(kCreationUndoMarker);
                ViewportsRegenAll();
                g_outcome.regenerated = 1;
            }
            return 1;
        }
        case kLayerDialogDiscard:
            if (!g_layers.file && !g_layers.working) return 0;
            LayerClose();
            return 1;
        default:
            return 0;
    }
}

int LayerSubDialogRun() {
    std::string current;
    int colour = 0;
    // Opening first makes sure both files exist before records are read from them below.
    if (!LayerDialogState(kLayerDialogOpen, &current, &colour)) return 0;
    if (!DialogDefinitionFind(kLayerSubDialogName)) {
        DialogDefinition d;
        d.name = kLayerSubDialogName;
        DialogTileAdd(&d, "layer", kDialogTileList, "Current layer");
        DialogTileAdd(&d, "colour", kDialogTileEdit, "Colour of the current layer");
        DialogTileAdd(&d, "on", kDialogTileToggle, "Layer on");
        AddButtons(&d);
        DialogDefinitionAdd(d);
    }
    Dialog* dialog = DialogStart(kLayerSubDialogName, nullptr, nullptr, 0);
    // The temporary files stay open here and on cancel; LayerButton notes this so that the outer
    // dialog closes them.
    if (!dialog) return 0;
    std::vector<std::string> names;
    for (int i = 0; i < g_layers.count; ++i) {
        LayerRecord r;
        LayerRead(g_layers.working, i, &r);
        names.push_back(r.name);
    }
    LayerRecord was;
    LayerRead(g_layers.working, g_layers.workingCurrent, &was);
    TileSetList(dialog, "layer", names);
    TileSetValue(dialog, "layer", std::to_string(g_layers.workingCurrent).c_str());
    TileSetValue(dialog, "colour", std::to_string(colour).c_str());
    // A negative colour marks a layer that is off.
    TileSetValue(dialog, "on", was.colour < 0 ? "0" : "1");
    const int status = DialogRun(dialog);
    if (status == kDialogStatusAccept) {
        const int chosen = std::atoi(GetTile(dialog, "layer").c_str());
        // An index outside the table leaves the current layer as it was.
        if (chosen >= 0 && chosen < g_layers.count) g_layers.workingCurrent = chosen;
        LayerRecord r;
        if (LayerRead(g_layers.working, g_layers.workingCurrent, &r)) {
            const std::string colourText = GetTile(dialog, "colour");
            char* end = nullptr;
            const long c = std::strtol(colourText.c_str(), &end, 10);
            // The whole text must be a number from 1 to 255; with "300" or "7x" the layer keeps
            // the colour it had.
            const int magnitude = (end != colourText.c_str() && *end == '\0' && c >= 1 && c <= 255)
                                      ? static_cast<int>(c)
                                      : std::abs(r.colour);
            const bool on = GetTile(dialog, "on") != "0";
            // Puts the on or off state back into the sign: colour 7 with the toggle off is stored
            // as -7.
            r.colour = static_cast<std::int16_t>(on ? magnitude : -magnitude);
            LayerWrite(g_layers.working, g_layers.workingCurrent, r);
        }
    }
    DialogRelease(dialog);
    // Accepted edits are in the working copy at this point, not yet in the layer table;
    // CreationSettingsDialog decides on them when it closes.
    return status == kDialogStatusAccept ? 1 : 0;
}

// ---- Creation settings
// ---------------------------------------------------------------------------------------------

const CreationSettingsOutcome& CreationSettingsLastOutcome() {
    return g_outcome;
}

namespace {

// Set when the layer button may have left temporary files open, so that the end of the dialog
// knows it has to apply or discard them.
bool g_layerDialogUsed = false;

void LayerButton(Dialog* dialog, const char*) {
    if (LayerSubDialogRun()) {
        g_layerDialogUsed = true;
        std::string name;
        int colour = 0;
        // The files are already open, so this call takes no new snapshot and just reads back the
        // name of the layer now current in the working copy.
        LayerDialogState(kLayerDialogOpen, &name, &colour);
        TileSetValue(dialog, "layer", name.c_str());
    } else if (g_layers.file) {
        // Cancelling the sub-dialog leaves the files open, so they still have to be closed at the
        // end.
        g_layerDialogUsed = true;
    }
}

void ColourButton(Dialog* dialog, const char*) {
    const int now = std::atoi(GetTile(dialog, "colour").c_str());
    // The choice goes into the edit tile alone; the header changes when the whole dialog is
    // accepted, so cancelling needs no restoring.
    TileSetValue(dialog, "colour", std::to_string(ColourDialog(now, 1, 0)).c_str());
}

std::string LinetypeName(int index) {
    // Two reserved indexes stand for names that are not looked up in the linetype table.
    // LinetypeIndex is the reverse and takes these two names in either case.
    if (index == kLinetypeIndexByLayer) return "BYLAYER";
    if (index == kLinetypeIndexByBlock) return "BYBLOCK";
    return TableName(kLegacyTableLinetype, index);
}
int LinetypeIndex(const std::string& name) {
    if (strcasecmp(name.c_str(), "BYLAYER") == 0) return kLinetypeIndexByLayer;
    if (strcasecmp(name.c_str(), "BYBLOCK") == 0) return kLinetypeIndexByBlock;
    return TableIndexOf(kLegacyTableLinetype, name);
}

bool ReadNumber(const std::string& text, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Refuses empty text, trailing characters as in "2.5x", and the infinities and NaN that strtod
    // accepts. The output is left alone on refusal.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

}  // namespace

void CreationSettingsDialog() {
    // Cleared before the early returns below, so a run that cannot start does not leave the
    // previous run's outcome standing.
    g_outcome = CreationSettingsOutcome{};
    g_layerDialogUsed = false;
    HeaderLegacyCopy* copy = Header();
    SpaceSettingsRecord* space = InputSpaceSettings();
    if (!copy || !space) return;
    const double originZ = UcsCurrentFrame().origin.z;
    const int colour = copy->values[kHeaderPosColor];
    const int linetype = copy->values[kHeaderPosCurrentIds + 2];
    const double ltscale = copy->reals[kHeaderPosLinetypeScale];
    // The stored elevation includes the z of the UCS origin, and the dialog shows it without:
    // stored 12 with origin z 10 shows 2, and entering 3 stores 13.
    const double elevation = space->elevation - originZ;
    const double thickness = copy->reals[kHeaderPosThickness];
    const std::string layer = TableName(kLegacyTableLayer, copy->values[kHeaderPosCurrentIds]);
    // Three consecutive slots hold the current layer, the text style and the linetype, in this
    // order.
    const int styleIndex = copy->values[kHeaderPosCurrentIds + 1];
    const std::string style = TableName(kLegacyTableTextStyle, styleIndex);
    if (!DialogDefinitionFind(kCreationDialogName)) {
        DialogDefinition d;
        d.name = kCreationDialogName;
        DialogTileAdd(&d, "colour", kDialogTileEdit, "Colour");
        DialogTileAdd(&d, "colour_pick", kDialogTileButton, "Colour...");
        DialogTileAdd(&d, "linetype", kDialogTileEdit, "Linetype");
        DialogTileAdd(&d, "linetype_scale", kDialogTileEdit, "Linetype scale");
        DialogTileAdd(&d, "elevation", kDialogTileEdit, "Elevation");
        DialogTileAdd(&d, "thickness", kDialogTileEdit, "Thickness");
        DialogTileAdd(&d, "style", kDialogTileEdit, "Text style");
        DialogTileAdd(&d, "layer", kDialogTileText, "Current layer");
        DialogTileAdd(&d, "layer_pick", kDialogTileButton, "Layer...");
        AddButtons(&d);
        DialogDefinitionAdd(d);
    }
    Dialog* dialog = DialogStart(kCreationDialogName, nullptr, nullptr, 0);
    if (!dialog) return;
    char text[64];
    TileSetValue(dialog, "colour", std::to_string(colour).c_str());
    TileSetValue(dialog, "linetype", LinetypeName(linetype).c_str());
    std::snprintf(text, sizeof text, "%.10g", ltscale);
    TileSetValue(dialog, "linetype_scale", text);
    std::snprintf(text, sizeof text, "%.10g", elevation);
    TileSetValue(dialog, "elevation", text);
    std::snprintf(text, sizeof text, "%.10g", thickness);
    TileSetValue(dialog, "thickness", text);
    TileSetValue(dialog, "style", style.c_str());
    TileSetValue(dialog, "layer", layer.c_str());
    TileSetAction(dialog, "layer_pick", &LayerButton);
    TileSetAction(dialog, "colour_pick", &ColourButton);
    const int status = DialogRun(dialog);
    // Nothing in the header or the space record has been touched yet, so cancelling just drops the
    // layer files.
    if (status != kDialogStatusAccept) {
        DialogRelease(dialog);
        if (g_layerDialogUsed) {
            LayerDialogState(kLayerDialogDiscard, nullptr, nullptr);
            g_outcome.layerDiscarded = 1;
        }
        return;
    }
    g_outcome.accepted = 1;
    bool regen = false;
    double v = 0;
    const long newColour = std::strtol(GetTile(dialog, "colour").c_str(), nullptr, 10);
    // Values outside 0 to 256 are ignored without a message, and an unchanged colour leaves no
    // undo record.
    if (newColour != colour && newColour >= 0 && newColour <= 256) {
        // The length must match the stored type: 4 bytes for the integer values and 8 for the
        // reals.
        RecordForUndo(copy->values, sizeof copy->values, &copy->values[kHeaderPosColor], 4, "entity colour");
        copy->values[kHeaderPosColor] = static_cast<std::int32_t>(newColour);
    }
    const int newLinetype = LinetypeIndex(GetTile(dialog, "linetype"));
    // An unknown linetype name gives a negative index and the old linetype stays, without a
    // message.
    if (newLinetype >= 0 && newLinetype != linetype) {
        RecordForUndo(copy->values, sizeof copy->values, &copy->values[kHeaderPosCurrentIds + 2], 4,
                      "entity linetype");
        copy->values[kHeaderPosCurrentIds + 2] = newLinetype;
    }
    // The scale must be greater than zero; zero, negative or unreadable input keeps the old one.
    if (ReadNumber(GetTile(dialog, "linetype_scale"), &v) && v > 0 && v != ltscale) {
        RecordForUndo(copy->reals, sizeof copy->reals, &copy->reals[kHeaderPosLinetypeScale], 8,
                      "linetype scale");
        copy->reals[kHeaderPosLinetypeScale] = v;
        regen = true;
    }
    const std::string newStyle = GetTile(dialog, "style");
    // Compared with the name that was shown, so an untouched field is not looked up and cannot
    // cause the message, even when the current style had no name to show.
    if (strcasecmp(newStyle.c_str(), style.c_str()) != 0) {
        const int index = TableIndexOf(kLegacyTableTextStyle, newStyle);
        if (index >= 0 && index != styleIndex) {
            RecordForUndo(copy->values, sizeof copy->values, &copy->values[kHeaderPosCurrentIds + 1], 4,
                          "text style");
            copy->values[kHeaderPosCurrentIds + 1] = index;
        } else if (index < 0) {
            g_outcome.styleRefused = 1;
            MessagePrint(MsgTextOr(kUcsListGroup, kMsgCreationNoStyle, "That text style does not exist.\n"));
        }
    }
    // Both sides are relative to the UCS origin here; its z is added back when storing.
    if (ReadNumber(GetTile(dialog, "elevation"), &v) && v != elevation) {
        RecordForUndo(space, sizeof *space, &space->elevation, 8, "elevation");
        space->elevation = v + originZ;
    }
    // Unlike the linetype scale, zero and negative thickness are accepted.
    if (ReadNumber(GetTile(dialog, "thickness"), &v) && v != thickness) {
        RecordForUndo(copy->reals, sizeof copy->reals, &copy->reals[kHeaderPosThickness], 8, "thickness");
        copy->reals[kHeaderPosThickness] = v;
    }
    // The last tile has been read by now, so the dialog can go before the layer changes are
    // applied.
    DialogRelease(dialog);
    // The layer edits reach the table at this point, after acceptance, and the same call closes
    // both temporary files.
    if (g_layerDialogUsed) {
        LayerDialogState(regen ? kLayerDialogApplyRegen : kLayerDialogApply, nullptr, nullptr);
        g_outcome.layerApplied = 1;
    } else if (regen) {
        UndoRecordMark(kCreationUndoMarker);
        ViewportsRegenAll();
        g_outcome.regenerated = 1;
    }
}

}  // namespace drafter
