// The legacy table bridge.
#include "database/tables/legacy_table.h"

#include <cstring>
#include <utility>

#include "database/core/object_open.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace legacy_table_detail {

// Turns symbol-table records into fixed legacy entries and record ids into legacy indexes. A fetch
// opens the handle's table, opens the record at the index, runs either the installed hook or the
// built-in conversion chosen by record kind, then closes both. Layer and linetype conversions fill
// the common part first and then call the index helpers, which push answers into the per-kind
// caches and count references that fail to open. Caches, counters, hooks and the second handle
// with its entry are plain globals, shared by all callers without locking. Open failures come back
// as statuses, while failed closes end in a fatal report.
[[noreturn]] void LegacyTableFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

std::uint32_t g_legacyTableChanges = 0;
// One slot each for layer, linetype, text style and block, in the order LegacyIndexCacheOf hands
// them out. The starting values equal the state LegacyIndexCacheReset leaves, so a cache needs no
// reset before its first use.
LegacyIndexCache g_legacyIndexCaches[4] = {{-1, -1, static_cast<ObjectId>(-1), static_cast<ObjectId>(-1)},
                                           {-1, -1, static_cast<ObjectId>(-1), static_cast<ObjectId>(-1)},
                                           {-1, -1, static_cast<ObjectId>(-1), static_cast<ObjectId>(-1)},
                                           {-1, -1, static_cast<ObjectId>(-1), static_cast<ObjectId>(-1)}};
LegacyTableHandle g_legacySecondHandle{kNullObjectId};
LegacyTableEntry g_legacySecondEntry{};
std::uint32_t g_unresolved = 0;
// Both hooks may stay null: without this one no markers are made, and without the next the
// built-in conversions run.
BlockMarkerMakeHook g_blockMarkerMake = nullptr;
LegacyRecordToEntryHook g_recordToEntry = nullptr;

// The target needs max + 1 bytes, because the terminator is written after the copied text. A
// 300-byte name with max 249 keeps its first 249 bytes and puts the terminator at target[249], the
// last byte of the entry's name. A null source gives an empty text. The cut counts bytes, not
// characters.
void LegacyCopyText(char* target, const char* source, int max) {
    std::size_t n = source ? std::strlen(source) : 0;
    if (n > static_cast<std::size_t>(max)) n = static_cast<std::size_t>(max);
    if (n) std::memcpy(target, source, n);
    target[n] = '\0';
}

// The caller passes its own __LINE__, so the report points to the close that failed and not to
// this helper.
void LegacyCloseOrDie(ApiObject* object, int line) {
    if (const int status = ObjectClose(object); status != kStatusOk) LegacyTableFatal(line, status);
}

}  // namespace legacy_table_detail

using namespace legacy_table_detail;

// ---- Index caches ------------------------------------------------------------------------------------

LegacyIndexCache* LegacyIndexCacheOf(int kind) {
    switch (kind) {
        case kLegacyKindLayer:
            return &g_legacyIndexCaches[0];
        case kLegacyKindLinetype:
            return &g_legacyIndexCaches[1];
        case kLegacyKindTextStyle:
            return &g_legacyIndexCaches[2];
        case kLegacyKindBlock:
            return &g_legacyIndexCaches[3];
        default:
            return nullptr;
    }
}

// Compare a remembered value for inequality only: the count is unsigned and wraps, and it also
// rises when an already empty cache is reset.
std::uint32_t LegacyTableChangeCount() {
    return g_legacyTableChanges;
}

// The cache must not be null, so a result of LegacyIndexCacheOf for an uncached kind has to be
// checked before it is passed here.
void LegacyIndexCacheReset(LegacyIndexCache* cache) {
    ++g_legacyTableChanges;
    cache->index = -1;
    cache->previousIndex = -1;
    cache->id = static_cast<ObjectId>(-1);
    cache->previousId = static_cast<ObjectId>(-1);
}

// Record kinds and legacy kinds are separate numberings, so the kind is translated first. Each of
// the four translated kinds has a cache, which keeps the pointer passed to the reset from being
// null; other record kinds return early and leave the change count alone.
void LegacyIndexCacheResetKind(int recordKind) {
    int kind = 0;
    switch (recordKind) {
        case kRecordKindLayer:
            kind = kLegacyKindLayer;
            break;
        case kRecordKindLinetype:
            kind = kLegacyKindLinetype;
            break;
        case kRecordKindTextStyle:
            kind = kLegacyKindTextStyle;
            break;
        case kRecordKindBlock:
            kind = kLegacyKindBlock;
            break;
        default:
            return;
    }
    LegacyIndexCacheReset(LegacyIndexCacheOf(kind));
}

// The output gets its default before anything can fail, so after an error it holds -1, or 0 for
// the viewport kind. The cache is only written here, never consulted: each call with a non-null id
// opens the record.
int TableIndexOfId(int* outIndex, ObjectId id, int kind) {
    *outIndex = kind == kLegacyKindNullZero ? 0 : -1;
    if (id == kNullObjectId) return kStatusOk;
    ApiTableRecord* record = nullptr;
    if (const int status = ObjectOpenAsTableRecord(&record, id, kOpenForRead, 0); status != kStatusOk)
        return status;
    if (TableRecordImpl* impl = TableRecordImplOf(record)) *outIndex = TableRecordIndex(impl);
    LegacyCloseOrDie(record, __LINE__);
    // Reached only after a successful open, so null ids and failures leave the cache as it was. If
    // it holds index 5 for id A and id B is then found at index 2, the newer pair becomes (2, B)
    // and the previous pair (5, A). The older pair must be moved before the newer one is
    // overwritten.
    if (LegacyIndexCache* cache = LegacyIndexCacheOf(kind)) {
        cache->previousIndex = cache->index;
        cache->previousId = cache->id;
        cache->index = static_cast<std::int16_t>(*outIndex);
        cache->id = id;
    }
    return kStatusOk;
}

int LegacyStandardIndex(int kind) {
    switch (kind) {
        case kLegacyKindLayer:
        case kLegacyKindLinetype:
        case kLegacyKindTextStyle:
        case kLegacyKindDimStyle:
            return 0;
        default:
            return -1;
    }
}

// A null id is a successful lookup: it gives -1 (0 for the viewport kind) and is not counted. Only
// a failed open is counted and replaced, so a linetype id that does not open gives 0, while a
// block id that does not open gives -1 and still raises the count.
int TableIndexOrStandard(ObjectId id, int kind) {
    int index = -1;
    if (TableIndexOfId(&index, id, kind) == kStatusOk) return index;
    LegacyUnresolvedNote();
    return LegacyStandardIndex(kind);
}

std::uint32_t LegacyUnresolvedCount() {
    return g_unresolved;
}

void LegacyUnresolvedNote() {
    ++g_unresolved;
}

// ---- Record conversions --------------------------------------------------------------------------------

std::uint8_t TableRecordLegacyFlags(const TableRecordImpl* record) {
    DbObjectAssertOpen(record);
    std::uint8_t flags = 0;
    if (record->IsResolved()) flags |= 0x20;
    if (record->dependent) flags |= 0x10;
    if (record->referenced) flags |= 0x40;
    return flags;
}

// Assigns the whole flags byte, so callers that add bits of their own must do so after this call.
void TableRecordToLegacy(TableRecordImpl* record, LegacyTableEntry* entry) {
    entry->flags = TableRecordLegacyFlags(record);
    entry->dependencyIndex = -1;
    // An independent record keeps -1. A dependent one gets the index of its block once resolved;
    // before that, -2 marks dependency state 2 and -1 any other state.
    if (record->dependent) {
        if (record->IsResolved()) {
            entry->dependencyIndex =
                static_cast<std::int16_t>(TableIndexOrStandard(record->dependencyBlockId, kLegacyKindBlock));
        } else {
            entry->dependencyIndex = record->DependencyState() == 2 ? -2 : -1;
        }
    }
    LegacyCopyText(entry->name, record->NameField(), kLegacyNameMax);
}

void LayerRecordToLegacy(LayerRecordImpl* record, LegacyTableEntry* entry) {
    TableRecordToLegacy(record, entry);
    // Bits 0-2: frozen, frozen in new viewports, locked; the other bits are kept.
    std::uint8_t flags = static_cast<std::uint8_t>(entry->flags & ~0x07);
    // The source flags are not in bit order: flags[1] is skipped here because it is expressed
    // through the sign of the colour below. A resolved layer that is frozen and locked, with no
    // other flag, ends as 0x20 | 0x01 | 0x04 = 0x25.
    if (record->flags[0]) flags |= 0x01;
    if (record->flags[2]) flags |= 0x02;
    if (record->flags[3]) flags |= 0x04;
    entry->flags = flags;
    const std::int16_t color = ColorValueGet(&record->color);
    // A layer with flags[1] set and colour 7 is stored as -7, so readers need the absolute value
    // to get the colour back.
    entry->colorIndex = record->flags[1] ? static_cast<std::int16_t>(-color) : color;
    entry->linetypeIndex = static_cast<std::int16_t>(TableIndexOrStandard(record->linetypeId, kLegacyKindLinetype));
}

void LinetypeRecordToLegacy(LinetypeRecordImpl* record, LegacyTableEntry* entry) {
    TableRecordToLegacy(record, entry);
    LegacyCopyText(entry->description, record->description, kLegacyDescriptionMax);
    entry->alignment = record->alignment;
    entry->dashCount = record->dashCount;
    entry->patternLength = record->patternLength;
    std::memcpy(entry->textArea, record->textArea, sizeof entry->textArea);
    // The entry's dash arrays hold 12 elements, so this cap keeps the loop inside them.
    const int count = record->dashCount < kLegacyDashMax ? record->dashCount : kLegacyDashMax;
    for (int i = 0; i < count; ++i) {
        const LinetypeDash& dash = record->dashes[i];
        entry->dashLength[i] = dash.length;
        // Only a dash with nonzero flags has its text style looked up. The style is opened
        // directly and not through TableIndexOrStandard, so these lookups do not push pairs into
        // the text-style cache.
        if (dash.flags != 0) {
            ApiTableRecord* style = nullptr;
            if (ObjectOpenAsTableRecord(&style, dash.textStyleId, kOpenForRead, 0) == kStatusOk) {
                TableRecordImpl* styleImpl = TableRecordImplOf(style);
                entry->dashStyleIndex[i] =
                    static_cast<std::int16_t>(styleImpl ? TableRecordIndex(styleImpl) : -1);
                LegacyCloseOrDie(style, __LINE__);
            } else {
                // A dash's style that does not resolve: the standard style.
                LegacyUnresolvedNote();
                entry->dashStyleIndex[i] = static_cast<std::int16_t>(LegacyStandardIndex(kLegacyKindTextStyle));
            }
            entry->dashShape[i] = dash.shapeNumber;
            entry->dashOffsetX[i] = dash.offset.x;
            entry->dashOffsetY[i] = dash.offset.y;
            entry->dashScale[i] = dash.scale;
            entry->dashRotation[i] = dash.rotation;
        } else {
            entry->dashStyleIndex[i] = 0;
            entry->dashShape[i] = 0;
            entry->dashOffsetX[i] = kLegacyDashDefaultOffsetX;
            entry->dashOffsetY[i] = kLegacyDashDefaultOffsetY;
            entry->dashScale[i] = kLegacyDashDefaultScale;
            entry->dashRotation[i] = kLegacyDashDefaultRotation;
        }
        entry->dashFlags[i] = dash.flags;
    }
}

void FlaggedRecordToLegacy(FourthRecordImpl* record, LegacyTableEntry* entry) {
    DbObjectAssertOpen(record);
    LegacyCopyText(entry->name, record->NameField(), kLegacyFlaggedNameMax);
    std::uint8_t byte = 0;
    // Flag i becomes bit i: with flags 0, 2 and 5 set the byte is 0x25, and the nibble below keeps
    // its low four bits, 0x05.
    for (int i = 0; i < 8; ++i) {
        if (record->flags[i]) byte = static_cast<std::uint8_t>(byte | (1u << i));
    }
    entry->flagByte = byte;
    entry->flagNibble = static_cast<std::uint8_t>(byte & 0x0F);
    entry->reals[0] = record->reals[0];
    entry->reals[1] = record->reals[1];
    entry->shorts[0] = static_cast<std::int16_t>(record->shorts[0]);
    entry->shorts[1] = static_cast<std::int16_t>(record->shorts[1]);
    entry->shorts[2] = static_cast<std::int16_t>(record->words[0]);
    entry->word = record->words[1];
}

// The value 8 is never produced. The last test is inverted, so a perspective view with both clips
// off and the front clip at the eye gives 1 | 16 = 17.
int ViewRecordModeFlags(const ViewTableRecordImpl* record) {
    DbObjectAssertOpen(record);
    int bits = 0;
    if (record->view.perspective) bits |= 1;
    if (record->view.frontClipOn) bits |= 2;
    if (record->view.backClipOn) bits |= 4;
    if (!record->view.frontClipNotAtEye) bits |= 16;
    return bits;
}

// ---- Legacy table handles ----------------------------------------------------------------------------

ApiSymbolTable* LegacyTableOpen(const LegacyTableHandle* handle, int mode) {
    ApiSymbolTable* table = nullptr;
    if (!handle || handle->tableId == kNullObjectId) return nullptr;
    if (ObjectOpenAsTable(&table, handle->tableId, mode, 0) != kStatusOk) return nullptr;
    // The object did open, so it has to be closed here before null is returned; the caller gets no
    // pointer with which to close it.
    if (!SymbolTableImplOf(table)) {
        LegacyCloseOrDie(table, __LINE__);
        return nullptr;
    }
    return table;
}

int LegacyTableIdUsable(ObjectId id, int recordKind) {
    if (id == kNullObjectId) return 0;
    ApiSymbolTable* table = nullptr;
    if (ObjectOpenAsTable(&table, id, kOpenForRead, 0) != kStatusOk) return 0;
    const SymbolTableImpl* impl = SymbolTableImplOf(table);
    // The kind is read while the table is still open, and only the resulting number outlives the
    // close.
    const int usable = impl && (recordKind == 0 || impl->Kind() == recordKind) ? 1 : 0;
    LegacyCloseOrDie(table, __LINE__);
    return usable;
}

int LegacyTableFetchRecord(SymbolTableImpl* table, int index, LegacyTableEntry* entry) {
    ApiTableRecord* record = nullptr;
    // The last argument is 1, where the other opens here pass 0; erased records have to come
    // through for the 0x80 mark below to be set.
    if (const int status = table->SymbolTableOpenRecordAt(index, &record, kOpenForRead, 1);
        status != kStatusOk)
        return status;
    TableRecordImpl* impl = TableRecordImplOf(record);
    if (!impl) {
        LegacyCloseOrDie(record, __LINE__);
        return kStatusWrongClass;
    }
    if (g_recordToEntry) {
        g_recordToEntry(impl, entry);
    } else {
        LegacyRecordToEntryLanded(impl, entry);
    }
    // Must follow the conversion, because TableRecordToLegacy assigns the flags byte and would
    // wipe the mark. Setting it here also covers entries filled by an installed hook.
    if (DbObjectIsErased(record)) entry->flags = static_cast<std::uint8_t>(entry->flags | 0x80);
    LegacyCloseOrDie(record, __LINE__);
    return kStatusOk;
}

// Returns the hook it replaces, so a caller can put that one back later; passing null returns to
// the built-in conversions.
LegacyRecordToEntryHook LegacyRecordToEntryHookSet(LegacyRecordToEntryHook hook) {
    return std::exchange(g_recordToEntry, hook);
}

// The kind alone decides the downcasts, so each kind value must belong to exactly the record class
// it is cast to.
void LegacyRecordToEntryLanded(TableRecordImpl* impl, LegacyTableEntry* entry) {
    switch (impl->Kind()) {
        case kRecordKindLayer:
            LayerRecordToLegacy(static_cast<LayerRecordImpl*>(impl), entry);
            break;
        case kRecordKindLinetype:
            LinetypeRecordToLegacy(static_cast<LinetypeRecordImpl*>(impl), entry);
            break;
        case kRecordKindFourth:
            FlaggedRecordToLegacy(static_cast<FourthRecordImpl*>(impl), entry);
            break;
        default:
            TableRecordToLegacy(impl, entry);
            break;
    }
}

int LegacyTableFetch(const LegacyTableHandle* handle, int index, LegacyTableEntry* entry) {
    // Checked here because LegacyTableOpen would turn a null handle into an ordinary null result,
    // and the caller would see only kStatusNotOpen.
    if (!handle) LegacyTableFatal(__LINE__, kStatusNullArgument);
    ApiSymbolTable* table = LegacyTableOpen(handle, kOpenForRead);
    if (!table) return kStatusNotOpen;
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    const int result = impl ? LegacyTableFetchRecord(impl, index, entry) : kStatusWrongClass;
    // The table is closed whatever the fetch returned, so a bad index does not leave it open.
    LegacyCloseOrDie(table, __LINE__);
    return result;
}

LegacyTableHandle* LegacyTableSecondHandle() {
    return &g_legacySecondHandle;
}

LegacyTableEntry* LegacyTableSecondEntry() {
    return &g_legacySecondEntry;
}

// Each successful call overwrites the same global entry, so copy what is needed before fetching
// again. Until a table id is stored through LegacyTableSecondHandle, the handle is null and the
// result is kStatusNotOpen.
int LegacyTableFetchSecond(int index) {
    return LegacyTableFetch(&g_legacySecondHandle, index, &g_legacySecondEntry);
}

// ---- Block-record markers ------------------------------------------------------------------------------

BlockMarkerMakeHook BlockMarkerMakeHookSet(BlockMarkerMakeHook hook) {
    return std::exchange(g_blockMarkerMake, hook);
}

// Every return is kStatusOk, including the early ones that make nothing, so the result does not
// tell whether the markers exist.
int BlockRecordEnsureMarkers(BlockRecordImpl* record) {
    if ((record->word0 & 1) != 0) return kStatusOk;
    if (!record->IsWriteOpen()) return kStatusOk;
    if (record->flags[2] != 0 || record->flags[3] != 0) return kStatusOk;
    if (!g_blockMarkerMake) return kStatusOk;
    for (int which = 0; which < 2; ++which) {
        // A marker already present is skipped, so repeated calls do not make a second one, and a
        // record with only its begin marker gets just the end marker.
        const ObjectId present = which == 0 ? record->beginId : record->endId;
        if (present != kNullObjectId) continue;
        ApiObject* marker = nullptr;
        if (const int status = g_blockMarkerMake(record, which, &marker); status != kStatusOk)
            LegacyTableFatal(__LINE__, status);
        // The maker hands the marker over open, so it is closed before the next pass; a maker that
        // succeeds with a null marker is accepted.
        if (marker) LegacyCloseOrDie(marker, __LINE__);
    }
    return kStatusOk;
}

}  // namespace drafter
