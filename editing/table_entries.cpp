// Table entries and their records.
#include "editing/table_entries.h"

#include <cstdio>
#include <cstring>

#include "database/core/api_object.h"
#include "database/core/color_value.h"
#include "database/core/db_object_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/holders.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "database/tables/table_record_filing.h"
#include "database/tables/table_services.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace table_entries_detail {

// Callers pass their own __LINE__, so the report names the step that failed rather than this
// helper. Because the function never returns, code after a call may rely on the tested status
// having been good.
[[noreturn]] void EntriesFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// The object is closed first and its status judged afterwards; a failed close ends in the fatal
// report, so callers need no status of their own.
void CloseOrFatal(int line, ApiObject* object) {
    if (const int status = ObjectClose(object); status != kStatusOk) EntriesFatal(line, status);
}

// Copies a text into a buffer of size bytes, cut to fit and NUL-terminated.
void CopyCut(char* target, std::size_t size, const char* source) {
    // snprintf writes at most size - 1 characters and then the NUL, so a long name loses its tail
    // instead of running into the next field. A null source becomes the empty text.
    std::snprintf(target, size, "%s", source ? source : "");
}

// A text of an entry's buffer as a C string (the buffer may lack its NUL when it came from a file).
struct CutText {
    // The one array serves every entry text, so a longer source is cut at kLegacyFontFileSize
    // characters. The extra byte leaves room for the NUL when a font file name fills its whole
    // field.
    char text[kLegacyFontFileSize + 1];
    CutText(const char* buffer, std::size_t size) {
        // strnlen stops at the field's size, so a field without a NUL is not read past its end.
        // When size is as large as the array or larger, the limit becomes one less than the array,
        // which keeps text[n] inside it.
        const std::size_t n = strnlen(buffer, size < sizeof text ? size : sizeof text - 1);
        std::memcpy(text, buffer, n);
        text[n] = '\0';
    }
};

// The text is ended in a local copy before it goes to the holder, because StringHolderAssign gets
// no size and the entry's buffer may have no NUL. A refused assignment is fatal: by then other
// fields of the record may have changed.
void AssignText(int line, const char* buffer, std::size_t size, char** holder) {
    const CutText cut(buffer, size);
    if (const int status = StringHolderAssign(cut.text, holder); status != kStatusOk) EntriesFatal(line, status);
}

// The id of a legacy index in the record's database (fatal).
ObjectId IdOf(int line, const TableRecordImpl* record, int index, int kind) {
    ObjectId id = kNullObjectId;
    // The index is looked up in the record's own database, which need not be the current drawing.
    // EntryToRecord runs EntryCheck first, so bad indices are normally answered there with a
    // status and do not reach this fatal exit.
    if (const int status = ObjectIdFromIndexSlow(&id, index, kind, record->Database()); status != kStatusOk)
        EntriesFatal(line, status);
    return id;
}

// 1 when the legacy index names a record (or names none: negative, or 0 of kind 27).
bool IndexResolves(const TableRecordImpl* record, int index, int kind) {
    ObjectId id = kNullObjectId;
    // Same conversion as IdOf, but the result is only tested. Negative indices pass, so callers
    // that need a real record must refuse them separately, as EntryCheck does for a layer's
    // linetype.
    return ObjectIdFromIndexSlow(&id, index, kind, record->Database()) == kStatusOk;
}

// The index of a record id (its record opened for read); -1 when it cannot be opened.
int IndexOfOpened(ObjectId id) {
    ApiTableRecord* record = nullptr;
    if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 1) != kStatusOk) return -1;
    // From here there is no early return: a record without an implementation also gives -1, but it
    // still has to pass the close below.
    TableRecordImpl* impl = TableRecordImplOf(record);
    const int index = impl ? TableRecordIndex(impl) : -1;
    CloseOrFatal(__LINE__, record);
    return index;
}

std::uint8_t Bit(bool on, std::uint8_t bit) {
    return on ? bit : 0;
}

// ---- Block ----

void BlockToEntry(BlockRecordImpl* record, LegacyTableEntry* entry) {
    // The common part is filled first because the lines below keep some of its flag bits and may
    // replace its dependency index.
    TableRecordToLegacy(record, entry);
    // The low four bits are rebuilt from the record's four flags and the upper four are kept. With
    // flags[0] and flags[2] set, the low bits become 0x01 | 0x04 = 0x05.
    std::uint8_t flags = static_cast<std::uint8_t>(entry->flags & ~0x0F);
    for (int i = 0; i < 4; ++i) flags |= Bit(record->flags[i] != 0, static_cast<std::uint8_t>(1u << i));
    entry->flags = flags;
    // A block with flag 2 or 3 set names itself: its own table index replaces the dependency index
    // from the common part.
    if (record->flags[2] || record->flags[3]) entry->dependencyIndex = static_cast<std::int16_t>(TableRecordIndex(record));
    // The record marks an empty block with 1, the entry with -1; other values pass unchanged. Both
    // list fields get the same marker, and BlockToRecord turns -1 back into 1.
    const std::int32_t marker = record->lastWord == 1 ? -1 : record->lastWord;
    entry->entityListA = marker;
    entry->entityListB = marker;
}

void BlockToRecord(BlockRecordImpl* record, const LegacyTableEntry* entry) {
    for (int i = 0; i < 4; ++i) record->flags[i] = (entry->flags >> i) & 1;
    std::int32_t marker = entry->entityListA;
    // The second list field counts only when the first is -1. For example, -1 and 500 give 500,
    // while 300 and 500 give 300; only -1 in both means an empty block.
    if (marker == -1 && entry->entityListB != marker) marker = entry->entityListB;
    if (marker == -1) {
        // An empty block record: the next block begin fills it.
        record->lastWord = 1;
        // The edit state is given this record's node, so writing an empty block entry also changes
        // state outside the record.
        EditStateSetBlockUnderDefinition(record->Node());
    } else {
        record->lastWord = marker;
    }
}

// ---- Layer ----

void LayerToRecord(LayerRecordImpl* record, const LegacyTableEntry* entry) {
    // Entry bits 0, 1 and 2 go to record flags 0, 2 and 3. Flag 1 has no bit of its own; it comes
    // from the colour's sign below.
    record->flags[0] = entry->flags & 0x01;
    record->flags[2] = (entry->flags >> 1) & 1;
    record->flags[3] = (entry->flags >> 2) & 1;
    // The word is 1 only for the layer with the fixed dimension-points name. It is computed from
    // the record's name, so EntryToRecordCommon must already have stored the new name; a missing
    // name compares as empty.
    record->word = std::strcmp(record->NameField() ? record->NameField() : "", kLayerDimPointsName) == 0;
    // A negative colour means the layer is off, and its size is the colour. So -7 sets the flag
    // and stores colour 7, while 7 clears the flag and stores the same colour.
    record->flags[1] = entry->colorIndex < 0;
    const int color = entry->colorIndex < 0 ? -entry->colorIndex : entry->colorIndex;
    if (const int status = ColorValueSet(&record->color, color); status != kStatusOk) EntriesFatal(__LINE__, status);
    record->linetypeId = IdOf(__LINE__, record, entry->linetypeIndex, kLegacyKindLinetype);
}

// ---- Text style ----

// The font files a text style gets when its entry is erased.
constexpr const char* kTextStyleDefaultFont = kStandardFontFileName;
// Assigned as an empty text, so an erased style does not keep the big font it had before.
constexpr const char* kTextStyleDefaultBigFont = "";

void TextStyleToEntry(TextStyleRecordImpl* record, LegacyTableEntry* entry) {
    TableRecordToLegacy(record, entry);
    // Bits 0 and 2 are replaced from the record's two flags; the other bits stay as the common
    // part set them. Both flags set give 0x05.
    entry->flags = static_cast<std::uint8_t>((entry->flags & ~0x05) | Bit(record->flags[0] != 0, 0x01) |
                                             Bit(record->flags[1] != 0, 0x04));
    entry->fixedHeight = record->fixedHeight;
    entry->widthFactor = record->widthFactor;
    entry->obliqueAngle = record->obliqueAngle;
    entry->generationFlags = static_cast<std::uint8_t>(record->flagWord);
    entry->lastHeight = record->lastHeight;
    // Font names longer than the entry's fields are cut, so a long name does not come back whole
    // when the entry is written to a record.
    CopyCut(entry->fontFile, sizeof entry->fontFile, record->fontFile);
    CopyCut(entry->bigFontFile, sizeof entry->bigFontFile, record->bigFontFile);
}

void TextStyleToRecord(TextStyleRecordImpl* record, const LegacyTableEntry* entry) {
    // Bit 0x80 marks an erased entry. Its other fields are ignored and the record gets default
    // values, so whatever the entry still holds in them does not reach the record.
    if (entry->flags & 0x80) {
        record->flags[0] = record->flags[1] = 0;
        record->fixedHeight = kRealDefaultA;
        record->widthFactor = kRealDefaultB;
        record->obliqueAngle = kRealDefaultA;
        record->flagWord = 0;
        record->lastHeight = kRealDefaultA;
        if (StringHolderAssign(kTextStyleDefaultFont, &record->fontFile) != kStatusOk ||
            StringHolderAssign(kTextStyleDefaultBigFont, &record->bigFontFile) != kStatusOk)
            EntriesFatal(__LINE__, kStatusOutOfMemory);
        return;
    }
    record->flags[0] = entry->flags & 0x01;
    record->flags[1] = (entry->flags >> 2) & 1;
    record->fixedHeight = entry->fixedHeight;
    record->widthFactor = entry->widthFactor;
    record->obliqueAngle = entry->obliqueAngle;
    record->flagWord = entry->generationFlags;
    record->lastHeight = entry->lastHeight;
    AssignText(__LINE__, entry->fontFile, sizeof entry->fontFile, &record->fontFile);
    AssignText(__LINE__, entry->bigFontFile, sizeof entry->bigFontFile, &record->bigFontFile);
}

// ---- Linetype ----

void LinetypeToRecord(LinetypeRecordImpl* record, const LegacyTableEntry* entry) {
    AssignText(__LINE__, entry->description, sizeof entry->description, &record->description);
    record->alignment = entry->alignment;
    record->patternLength = entry->patternLength;
    // The copy takes its length from the record's area, so the entry's area must be at least as
    // large.
    std::memcpy(record->textArea, entry->textArea, sizeof record->textArea);
    const int count = entry->dashCount;
    // The dash array is replaced only when the count changes; with an equal count the existing
    // dashes are overwritten in place. EntryCheck has already limited the count to kLegacyDashMax,
    // the length of the entry's dash arrays.
    if (count != record->dashCount) {
        LinetypeDash* fresh = nullptr;
        if (count > 0) {
            fresh = static_cast<LinetypeDash*>(MemAlloc(sizeof(LinetypeDash) * static_cast<std::size_t>(count)));
            if (!fresh) EntriesFatal(__LINE__, kStatusOutOfMemory);
            // Each new dash is initialised before the loop below assigns its fields one at a time.
            for (int i = 0; i < count; ++i) LinetypeDashInit(&fresh[i]);
        }
        // The old array goes only after the new one exists. A count of 0 leaves a null pointer,
        // and the fill loop then does not run. Pointer and count must change together, since the
        // count is the only record of the array's length.
        MemFreeAndNull(&record->dashes);
        record->dashes = fresh;
        record->dashCount = static_cast<std::uint8_t>(count);
    }
    for (int i = 0; i < count; ++i) {
        LinetypeDash& dash = record->dashes[i];
        dash.length = entry->dashLength[i];
        // Nonzero flags mark a dash that refers to a text style and a shape. EntryCheck tested the
        // style index only for these dashes, so the index must not be looked up for the others.
        if (entry->dashFlags[i] != 0) {
            dash.textStyleId = IdOf(__LINE__, record, entry->dashStyleIndex[i], kLegacyKindTextStyle);
            dash.shapeNumber = entry->dashShape[i];
            dash.offset = Point2{entry->dashOffsetX[i], entry->dashOffsetY[i]};
            dash.scale = entry->dashScale[i];
            dash.rotation = entry->dashRotation[i];
        } else {
            // A plain dash gets the null id and default placement, because a reused array may
            // still hold the style and shape of an earlier pattern.
            dash.textStyleId = kNullObjectId;
            dash.shapeNumber = 0;
            dash.offset = Point2{kLegacyDashDefaultOffsetX, kLegacyDashDefaultOffsetY};
            dash.scale = kLegacyDashDefaultScale;
            dash.rotation = kLegacyDashDefaultRotation;
        }
        dash.flags = entry->dashFlags[i];
    }
}

// ---- View ----

int ViewModeOf(const ViewBlock& view) {
    int bits = 0;
    if (view.perspective) bits |= 0x01;
    if (view.frontClipOn) bits |= 0x02;
    if (view.backClipOn) bits |= 0x04;
    // This bit is the reverse of the field: it is set when the front clip is at the eye.
    // Perspective and back clip on, with frontClipNotAtEye 0, give 0x01 | 0x04 | 0x10 = 0x15.
    if (!view.frontClipNotAtEye) bits |= 0x10;
    return bits;
}

// The inverse of ViewModeOf, bit for bit. Bit 0x08 is ignored here, because a ViewBlock has no
// follow setting; ViewportToRecord reads that bit itself.
void ViewModeApply(ViewBlock* view, int bits) {
    view->perspective = (bits & 0x01) != 0;
    view->frontClipOn = (bits & 0x02) != 0;
    view->backClipOn = (bits & 0x04) != 0;
    view->frontClipNotAtEye = (bits & 0x10) == 0;
}

void ViewToEntry(ViewRecordImpl* record, LegacyTableEntry* entry) {
    TableRecordToLegacy(record, entry);
    entry->flags = static_cast<std::uint8_t>((entry->flags & ~0x01) | Bit(record->paperSpaceView != 0, 0x01));
    const ViewBlock& v = record->view;
    // The order of these two arrays is the entry's format, and ViewToRecord reads it back by
    // position. It differs from the viewport's order: here lens length comes before twist and the
    // width is stored directly, not as an aspect ratio.
    const double first[7] = {v.height, v.centre.x, v.centre.y, v.width, v.direction.x, v.direction.y, v.direction.z};
    const double second[7] = {v.target.x, v.target.y, v.target.z, v.lensLength, v.twist, v.frontClip, v.backClip};
    std::memcpy(entry->viewFirst, first, sizeof first);
    std::memcpy(entry->viewSecond, second, sizeof second);
    entry->viewMode = static_cast<std::int16_t>(ViewModeOf(v));
}

void ViewToRecord(ViewRecordImpl* record, const LegacyTableEntry* entry) {
    record->paperSpaceView = entry->flags & 0x01;
    ViewBlock& v = record->view;
    const double* f = entry->viewFirst;
    const double* s = entry->viewSecond;
    v.height = f[0];
    v.centre = Point2{f[1], f[2]};
    v.width = f[3];
    v.direction = Vector3{f[4], f[5], f[6]};
    v.target = Point3{s[0], s[1], s[2]};
    v.lensLength = s[3];
    v.twist = s[4];
    v.frontClip = s[5];
    v.backClip = s[6];
    // The mode is applied to the block after its reals; the two steps touch different fields, so
    // neither overwrites the other.
    ViewModeApply(&v, entry->viewMode);
}

// ---- Coordinate system ----

void UcsToEntry(UcsRecordImpl* record, LegacyTableEntry* entry) {
    TableRecordToLegacy(record, entry);
    // Nine reals in a fixed order: origin at 0 to 2, x axis at 3 to 5, y axis at 6 to 8.
    // UcsToRecord relies on the same positions.
    const double axes[9] = {record->origin.x, record->origin.y, record->origin.z, record->xAxis.x, record->xAxis.y,
                            record->xAxis.z,  record->yAxis.x,  record->yAxis.y,  record->yAxis.z};
    std::memcpy(entry->ucsAxes, axes, sizeof axes);
}

void UcsToRecord(UcsRecordImpl* record, const LegacyTableEntry* entry) {
    const double* a = entry->ucsAxes;
    record->origin = Point3{a[0], a[1], a[2]};
    record->xAxis = Vector3{a[3], a[4], a[5]};
    record->yAxis = Vector3{a[6], a[7], a[8]};
}

// ---- Viewport ----

void ViewportToEntry(ViewportRecordImpl* record, LegacyTableEntry* entry) {
    TableRecordToLegacy(record, entry);
    const ViewBlock& v = record->view;
    // The entry stores width divided by height. A width of 15 and a height of 10 give 1.5, which
    // ViewportToRecord multiplies by 10 to get 15 again. The test avoids a division by zero; a
    // view with height 0 comes back with width 0 as well.
    const double aspect = v.height != 0.0 ? v.width / v.height : 0.0;
    // Positions matter to ViewportToRecord: corners at 0 to 3, target at 4 to 6, direction at 7 to
    // 9, then twist at 10, height at 11, centre at 12 and 13, aspect ratio at 14, lens length at
    // 15 and the clips at 16 and 17.
    const double first[18] = {record->points[0].x, record->points[0].y, record->points[1].x, record->points[1].y,
                              v.target.x,          v.target.y,          v.target.z,          v.direction.x,
                              v.direction.y,       v.direction.z,       v.twist,             v.height,
                              v.centre.x,          v.centre.y,          aspect,              v.lensLength,
                              v.frontClip,         v.backClip};
    std::memcpy(entry->viewportFirst, first, sizeof first);
    std::int16_t* w = entry->viewportWords;
    // Follow lives in the record's word and not in the view block, so its bit is added to those
    // from ViewModeOf.
    w[0] = static_cast<std::int16_t>(ViewModeOf(v) | (record->word ? kViewModeFollow : 0));
    w[1] = static_cast<std::int16_t>(record->zoomPercent);
    w[2] = static_cast<std::int16_t>(record->flagsA[0]);
    // Two record settings share this word: flagsA[1] is bit 0x01 and wordsA[0] is bit 0x02, so
    // both on give 3. The record fields do not run in the order of the entry words, so each pair
    // must match its line in ViewportToRecord.
    w[3] = static_cast<std::int16_t>((record->flagsA[1] ? 0x01 : 0) | (record->wordsA[0] ? 0x02 : 0));
    w[4] = static_cast<std::int16_t>(record->wordsB[0]);
    w[5] = static_cast<std::int16_t>(record->wordsA[1]);
    w[6] = static_cast<std::int16_t>(record->wordsB[1]);
    w[7] = static_cast<std::int16_t>(record->wordsB[2]);
    // The record keeps grid spacing, snap base, snap spacing; the entry snap base, snap spacing, grid spacing.
    const double last[7] = {record->real,        record->points[3].x, record->points[3].y, record->points[4].x,
                            record->points[4].y, record->points[2].x, record->points[2].y};
    std::memcpy(entry->viewportLast, last, sizeof last);
}

void ViewportToRecord(ViewportRecordImpl* record, const LegacyTableEntry* entry) {
    const double* f = entry->viewportFirst;
    ViewBlock& v = record->view;
    record->points[0] = Point2{f[0], f[1]};
    record->points[1] = Point2{f[2], f[3]};
    v.target = Point3{f[4], f[5], f[6]};
    v.direction = Vector3{f[7], f[8], f[9]};
    v.twist = f[10];
    v.height = f[11];
    v.centre = Point2{f[12], f[13]};
    // The height comes from f[11] and the aspect ratio from f[14]; the entry holds no width of its
    // own.
    v.width = f[11] * f[14];
    v.lensLength = f[15];
    v.frontClip = f[16];
    v.backClip = f[17];
    const std::int16_t* w = entry->viewportWords;
    ViewModeApply(&v, w[0]);
    // Taken from the same word as the view mode, because ViewModeApply leaves the follow bit
    // alone.
    record->word = (w[0] & kViewModeFollow) != 0;
    record->zoomPercent = static_cast<std::uint16_t>(w[1]);
    record->flagsA[0] = w[2];
    record->flagsA[1] = (w[3] & 0x01) != 0;
    record->wordsA[0] = (w[3] & 0x02) != 0;
    record->wordsB[0] = w[4];
    record->wordsA[1] = w[5];
    record->wordsB[1] = w[6];
    record->wordsB[2] = w[7];
    const double* l = entry->viewportLast;
    record->real = l[0];
    // Undoes the reordering of ViewportToEntry: the entry's last pair belongs to points[2], the
    // first two pairs to points[3] and points[4].
    record->points[3] = Point2{l[1], l[2]};
    record->points[4] = Point2{l[3], l[4]};
    record->points[2] = Point2{l[5], l[6]};
}

// ---- Viewport entity ----

void ViewportEntityToEntry(ViewportNumberRecordImpl* record, LegacyTableEntry* entry) {
    TableRecordToLegacy(record, entry);
    // The low bit of the record's flag is kept twice, in the entry's flags and in
    // viewportEntityValue. On the way back the one in the flags wins.
    entry->flags = static_cast<std::uint8_t>((entry->flags & ~0x01) | Bit((record->flag & 1) != 0, 0x01));
    entry->viewportEntityValue = record->flag;
    // Zero is set in advance and stays when the record refers to no viewport or to an erased one.
    // A reference that cannot be opened is fatal instead.
    entry->viewportEntityIndex = 0;
    if (record->plainRef == kNullObjectId) return;
    ApiTableRecord* viewport = nullptr;
    if (const int status = OpenObjectCheckedC(&viewport, record->plainRef, kOpenForRead); status != kStatusOk)
        EntriesFatal(__LINE__, status);
    if (!DbObjectIsErased(viewport)) {
        entry->viewportEntityIndex = static_cast<std::int16_t>(TableRecordIndex(TableRecordImplOf(viewport)));
    }
    CloseOrFatal(__LINE__, viewport);
}

void ViewportEntityToRecord(ViewportNumberRecordImpl* record, const LegacyTableEntry* entry) {
    // Bit 0 of the value is dropped and taken from the entry's flags. A value of 7 with flag bit 0
    // clear stores 6; a value of 6 with the bit set stores 7.
    record->flag = (entry->viewportEntityValue & ~1) | (entry->flags & 0x01);
    record->plainRef = entry->viewportEntityIndex == 0
                           ? kNullObjectId
                           : IdOf(__LINE__, record, entry->viewportEntityIndex, kLegacyKindViewport);
}

// ---- Dimension style ----

// The places of the dimension variables in the entry: 15 reals, 14 flag bytes, the texts, 3 colours, 2
// reals, 9 bytes and 6 shorts.
constexpr int kEntryFirstReals = 15;
// The entry keeps the flag bytes in two fields: flags 0 to 11 in dimBytes, the rest in
// dimExtraBytes counted from 0 again. Flag 13 is therefore dimExtraBytes[1].
constexpr int kEntryFlagBytesFirst = 12;

// Texts 0 and 1 are the short ones; from 2 on they are long and counted from 0 again, so text 2 is
// dimLongTexts[0]. The size handed back is the limit callers must use when they read or write the
// buffer.
char* DimTextOf(LegacyTableEntry* entry, int i, std::size_t* size) {
    if (i < 2) {
        *size = kLegacyDimShortTextSize;
        return entry->dimShortTexts[i];
    }
    *size = kLegacyDimLongTextSize;
    return entry->dimLongTexts[i - 2];
}

void DimStyleToEntry(DimStyleRecordImpl* record, LegacyTableEntry* entry) {
    TableRecordToLegacy(record, entry);
    entry->flags = static_cast<std::uint8_t>((entry->flags & ~0x01) | Bit(record->word != 0, 0x01));
    DimVars& d = record->dimVars;
    // Reading the style can change it: a record open for write without a text style gets the style
    // of index 0. A record open only for read is left alone, and just the entry gets index 0.
    if (d.textStyleId == kNullObjectId && record->IsWriteOpen()) {
        d.textStyleId = IdOf(__LINE__, record, 0, kLegacyKindTextStyle);
    }
    for (int i = 0; i < kEntryFirstReals; ++i) entry->dimReals[i] = d.reals[i];
    for (int i = 0; i < kDimVarsFlagCount; ++i) {
        const auto value = static_cast<std::uint8_t>(d.flags[i]);
        if (i < kEntryFlagBytesFirst) {
            entry->dimBytes[i] = value;
        } else {
            entry->dimExtraBytes[i - kEntryFlagBytesFirst] = value;
        }
    }
    for (int i = 0; i < kDimVarsTextCount; ++i) {
        std::size_t size = 0;
        char* text = DimTextOf(entry, i, &size);
        CopyCut(text, size, d.texts[i]);
    }
    for (int i = 0; i < kDimVarsColorCount; ++i) entry->dimColors[i] = ColorValueGet(&d.colors[i]);
    // The variables' reals 15 and 16 follow the first 15 without a gap, but the entry keeps them
    // in a separate field after the colours.
    entry->dimTailReals[0] = d.reals[kEntryFirstReals];
    entry->dimTailReals[1] = d.reals[kEntryFirstReals + 1];
    std::memcpy(entry->dimTailBytes, d.bytes, sizeof entry->dimTailBytes);
    for (int i = 0; i < kDimVarsShortCount; ++i) entry->dimTailWords[i] = d.shorts[i];
    // Without a text style (even after the step above) the index is that of style 0.
    entry->dimTextStyleIndex =
        d.textStyleId == kNullObjectId ? 0 : static_cast<std::int16_t>(IndexOfOpened(d.textStyleId));
}

// Not an exact inverse of DimStyleToEntry: a null text style goes out as index 0 and comes back as
// the style of index 0. Only -1, which IndexOfOpened gives for a style that cannot be opened,
// comes back as the null id.
void DimStyleToRecord(DimStyleRecordImpl* record, const LegacyTableEntry* entry) {
    record->word = entry->flags & 0x01;
    DimVars& d = record->dimVars;
    for (int i = 0; i < kEntryFirstReals; ++i) d.reals[i] = entry->dimReals[i];
    for (int i = 0; i < kDimVarsFlagCount; ++i) {
        d.flags[i] = i < kEntryFlagBytesFirst ? entry->dimBytes[i] : entry->dimExtraBytes[i - kEntryFlagBytesFirst];
    }
    for (int i = 0; i < kDimVarsColorCount; ++i) {
        if (const int status = ColorValueSet(&d.colors[i], entry->dimColors[i]); status != kStatusOk)
            EntriesFatal(__LINE__, status);
    }
    for (int i = 0; i < kDimVarsTextCount; ++i) {
        std::size_t size = 0;
        // The cast only lets DimTextOf serve both directions; the entry is not written here.
        const char* text = DimTextOf(const_cast<LegacyTableEntry*>(entry), i, &size);
        AssignText(__LINE__, text, size, &d.texts[i]);
    }
    d.reals[kEntryFirstReals] = entry->dimTailReals[0];
    d.reals[kEntryFirstReals + 1] = entry->dimTailReals[1];
    std::memcpy(d.bytes, entry->dimTailBytes, sizeof d.bytes);
    for (int i = 0; i < kDimVarsShortCount; ++i) d.shorts[i] = entry->dimTailWords[i];
    d.textStyleId = entry->dimTextStyleIndex == -1
                        ? kNullObjectId
                        : IdOf(__LINE__, record, entry->dimTextStyleIndex, kLegacyKindTextStyle);
}

// The checks before an entry is written: 3 for too many dashes, 24 for an index without a record, the
// out-of-range status for a colour outside the colour numbers.
int EntryCheck(const TableRecordImpl* record, const LegacyTableEntry* entry) {
    // The entry's own flags make the record dependent before its dependency is looked up.
    const bool dependent = record->dependent || (entry->flags & kTableFlagDependent) != 0;
    // Only indices from 0 up are looked up. Negative ones are codes that EntryToRecordCommon
    // interprets, so they pass.
    if (dependent && entry->dependencyIndex >= 0 &&
        !IndexResolves(record, entry->dependencyIndex, kLegacyKindBlock))
        return kStatusIndexOutOfRange;
    switch (record->Kind()) {
        case kRecordKindLayer:
            // The colour is stored as its size, negative when the layer is off.
            if (entry->colorIndex < -kColorIndexMax || entry->colorIndex > kColorIndexMax)
                return kStatusValueOutOfRange;
            // Needed because IndexResolves accepts a negative index as naming no record, and a
            // layer must have a linetype.
            if (entry->linetypeIndex < 0) return kStatusBadArgument;
            return IndexResolves(record, entry->linetypeIndex, kLegacyKindLinetype) ? kStatusOk
                                                                                   : kStatusIndexOutOfRange;
        case kRecordKindLinetype:
            // The count is tested before the loop uses it, since it indexes arrays of
            // kLegacyDashMax places.
            if (entry->dashCount > kLegacyDashMax) return kStatusBadArgument;
            for (int i = 0; i < entry->dashCount; ++i) {
                if (entry->dashFlags[i] != 0 &&
                    !IndexResolves(record, entry->dashStyleIndex[i], kLegacyKindTextStyle))
                    return kStatusIndexOutOfRange;
            }
            return kStatusOk;
        case kRecordKindViewportNumber:
            return IndexResolves(record, entry->viewportEntityIndex, kLegacyKindViewport) ? kStatusOk
                                                                                          : kStatusIndexOutOfRange;
        case kRecordKindDimStyle:
            for (int i = 0; i < kDimVarsColorCount; ++i) {
                // Unlike a layer's colour, a dimension colour carries no on or off sign, so
                // negative values are refused.
                if (entry->dimColors[i] < 0 || entry->dimColors[i] > kColorIndexMax)
                    return kStatusValueOutOfRange;
            }
            // -1 stands for no text style and is allowed. Other negative indices are refused below
            // by an explicit test, since IndexResolves alone would let them pass.
            if (entry->dimTextStyleIndex == -1) return kStatusOk;
            return entry->dimTextStyleIndex >= 0 &&
                           IndexResolves(record, entry->dimTextStyleIndex, kLegacyKindTextStyle)
                       ? kStatusOk
                       : kStatusIndexOutOfRange;
        default:
            // The remaining kinds have no indices or colours of their own to check; only their
            // dependency was tested above.
            return kStatusOk;
    }
}

}  // namespace table_entries_detail

using namespace table_entries_detail;

// Kind decides the cast, so it must match the record's real type. Layers and linetypes have no
// converter here and take the default path, together with application ids.
void RecordToEntry(TableRecordImpl* record, LegacyTableEntry* entry) {
    switch (record->Kind()) {
        case kRecordKindBlock:
            BlockToEntry(static_cast<BlockRecordImpl*>(record), entry);
            break;
        case kRecordKindTextStyle:
            TextStyleToEntry(static_cast<TextStyleRecordImpl*>(record), entry);
            break;
        case kRecordKindView:
            ViewToEntry(static_cast<ViewRecordImpl*>(record), entry);
            break;
        case kRecordKindUcs:
            UcsToEntry(static_cast<UcsRecordImpl*>(record), entry);
            break;
        case kRecordKindViewport:
            ViewportToEntry(static_cast<ViewportRecordImpl*>(record), entry);
            break;
        case kRecordKindDimStyle:
            DimStyleToEntry(static_cast<DimStyleRecordImpl*>(record), entry);
            break;
        case kRecordKindViewportNumber:
            ViewportEntityToEntry(static_cast<ViewportNumberRecordImpl*>(record), entry);
            break;
        default:
            LegacyRecordToEntryLanded(record, entry);
            break;
    }
    // Added last, because the converters rebuild the flags. TextStyleToRecord reads this bit again
    // and resets the style.
    if (DbObjectIsErasedNode(record)) entry->flags = static_cast<std::uint8_t>(entry->flags | 0x80);
}

void EntryToRecordCommon(TableRecordImpl* record, const LegacyTableEntry* entry) {
    // The notification comes before the first change to the record, so it has to stay above the
    // lines that modify fields.
    DbObjectNotifyWriter(record, 1, 1, kUndoKindSetter);
    // The flags go in before the test below, because they can make the record dependent and the
    // test reads that result.
    TableRecordApplyFlags(record, entry->flags);
    if (record->dependent) {
        // The dependency index carries two codes besides real indices: -2 stores 2 and -1 stores
        // 0, and both leave the block id untouched. Otherwise 1 is stored with the block's id, so
        // index 5 gives value 1 and the id of block 5.
        if (entry->dependencyIndex == -2) {
            record->value = 2;
        } else if (entry->dependencyIndex == -1) {
            record->value = 0;
        } else {
            record->value = 1;
            record->dependencyBlockId = IdOf(__LINE__, record, entry->dependencyIndex, kLegacyKindBlock);
        }
    }
    const CutText name(entry->name, sizeof entry->name);
    // An unchanged name is not stored again; a record that has no name yet always goes through
    // StoreName. The comparison uses the cut text, since the entry's buffer may lack its NUL.
    if (!record->NameField() || std::strcmp(record->NameField(), name.text) != 0) {
        if (const int status = record->StoreName(name.text); status != kStatusOk) EntriesFatal(__LINE__, status);
    }
}

int EntryToRecord(TableRecordImpl* record, const LegacyTableEntry* entry) {
    // All checks run before the first write, so a status other than kStatusOk means that the
    // record is unchanged. After this point failures are fatal, because the record would be left
    // half written.
    if (const int status = EntryCheck(record, entry); status != kStatusOk) return status;
    // The common part must precede the switch: LayerToRecord compares the name stored here.
    EntryToRecordCommon(record, entry);
    switch (record->Kind()) {
        case kRecordKindBlock:
            BlockToRecord(static_cast<BlockRecordImpl*>(record), entry);
            break;
        case kRecordKindLayer:
            LayerToRecord(static_cast<LayerRecordImpl*>(record), entry);
            break;
        case kRecordKindTextStyle:
            TextStyleToRecord(static_cast<TextStyleRecordImpl*>(record), entry);
            break;
        case kRecordKindLinetype:
            LinetypeToRecord(static_cast<LinetypeRecordImpl*>(record), entry);
            break;
        case kRecordKindView:
            ViewToRecord(static_cast<ViewRecordImpl*>(record), entry);
            break;
        case kRecordKindUcs:
            UcsToRecord(static_cast<UcsRecordImpl*>(record), entry);
            break;
        case kRecordKindViewport:
            ViewportToRecord(static_cast<ViewportRecordImpl*>(record), entry);
            break;
        case kRecordKindDimStyle:
            DimStyleToRecord(static_cast<DimStyleRecordImpl*>(record), entry);
            break;
        case kRecordKindViewportNumber:
            ViewportEntityToRecord(static_cast<ViewportNumberRecordImpl*>(record), entry);
            break;
        default:
            break;
    }
    return kStatusOk;
}

// ---- Byte form ----------------------------------------------------------------------------------------------

namespace table_entries_detail {

// Walks the fields of a table's entry in their byte order; the visitor gets each field's place in the
// entry, its size and its alignment. Answers 0 for a table without a byte form.
template <typename Visit>
bool EntryLayout(int table, LegacyTableEntry* e, Visit&& visit) {
    // Each real is visited on its own, so the visitor sees a size of 8 and an alignment of 8 for
    // every element and not one large block. The same holds for the shorts with 2.
    auto reals = [&](double* p, int n) {
        for (int i = 0; i < n; ++i) visit(&p[i], 8, 8);
    };
    auto shorts = [&](std::int16_t* p, int n) {
        for (int i = 0; i < n; ++i) visit(&p[i], 2, 2);
    };
    // These three fields are visited before the table number is judged. An unknown table has
    // therefore already reached the visitor when false comes back, which is why packing and
    // unpacking ask LegacyEntrySize first.
    visit(&e->flags, 1, 1);
    visit(e->name, kLegacyNameMax, 1);
    visit(&e->dependencyIndex, 2, 2);
    switch (table) {
        case 1:  // block
            visit(&e->entityListA, 4, 4);
            visit(&e->entityListB, 4, 4);
            return true;
        case 2:  // layer
            visit(&e->colorIndex, 2, 2);
            visit(&e->linetypeIndex, 2, 2);
            return true;
        case 3:  // text style
            reals(&e->fixedHeight, 1);
            reals(&e->widthFactor, 1);
            reals(&e->obliqueAngle, 1);
            visit(&e->generationFlags, 1, 1);
            reals(&e->lastHeight, 1);
            visit(e->fontFile, kLegacyFontFileSize, 1);
            visit(e->bigFontFile, kLegacyFontFileSize, 1);
            return true;
        case 5:  // linetype
            visit(e->description, kLegacyDescriptionMax, 1);
            visit(&e->alignment, 1, 1);
            visit(&e->dashCount, 1, 1);
            reals(&e->patternLength, 1);
            reals(e->dashLength, kLegacyDashMax);
            shorts(e->dashStyleIndex, kLegacyDashMax);
            shorts(e->dashShape, kLegacyDashMax);
            reals(e->dashOffsetX, kLegacyDashMax);
            reals(e->dashOffsetY, kLegacyDashMax);
            reals(e->dashScale, kLegacyDashMax);
            reals(e->dashRotation, kLegacyDashMax);
            shorts(e->dashFlags, kLegacyDashMax);
            visit(e->textArea, kLinetypeTextAreaSize, 1);
            return true;
        case 6:  // view: height, centre, width, direction, 8 reserved bytes, point, A-D, mode
            reals(e->viewFirst, 7);
            // Reserved bytes have no field, so the visitor gets a null pointer. It must still
            // place them, or everything after would move forward by 8, and must not copy them.
            visit(nullptr, 8, 8);
            reals(e->viewSecond, 7);
            visit(&e->viewMode, 2, 2);
            return true;
        case 7:  // coordinate system
            reals(e->ucsAxes, 9);
            return true;
        case 8:  // viewport
            reals(e->viewportFirst, 18);
            shorts(e->viewportWords, 8);
            reals(e->viewportLast, 7);
            return true;
        case 9:  // application id
            return true;
        case 10:  // dimension style
            reals(e->dimReals, 15);
            visit(e->dimBytes, 12, 1);
            visit(e->dimExtraBytes, 2, 1);
            visit(e->dimShortTexts[0], kLegacyDimShortTextSize, 1);
            visit(e->dimShortTexts[1], kLegacyDimShortTextSize, 1);
            for (auto& text : e->dimLongTexts) visit(text, kLegacyDimLongTextSize, 1);
            shorts(e->dimColors, 3);
            reals(e->dimTailReals, 2);
            visit(e->dimTailBytes, 9, 1);
            shorts(e->dimTailWords, 6);
            shorts(&e->dimTextStyleIndex, 1);
            return true;
        case 11:  // viewport entity
            visit(&e->viewportEntityValue, 4, 4);
            visit(&e->viewportEntityIndex, 2, 2);
            return true;
        default:
            return false;
    }
}

// Places the fields: the offset of each, and the size rounded up to the widest alignment.
struct Placer {
    std::size_t at = 0;
    std::size_t widest = 1;
    // Rounds the position up to the field's alignment before placing it, as a C struct is laid
    // out. At position 35 a field of 8 bytes aligned to 8 starts at 40 and leaves the position at
    // 48.
    std::size_t Place(std::size_t size, std::size_t align) {
        at = (at + align - 1) / align * align;
        widest = align > widest ? align : widest;
        const std::size_t start = at;
        at += size;
        return start;
    }
    // The end is padded to the widest alignment met, so entries can stand one after another. With
    // 42 bytes used and a widest alignment of 8 the total is 48.
    std::size_t Total() const { return (at + widest - 1) / widest * widest; }
};

}  // namespace table_entries_detail

std::size_t LegacyEntrySize(int table) {
    // The scratch entry only supplies field addresses for the walk; its contents are not read. The
    // size depends on the table number alone.
    LegacyTableEntry scratch{};
    Placer placer;
    if (!EntryLayout(table, &scratch, [&](void*, std::size_t size, std::size_t align) { placer.Place(size, align); }))
        return 0;
    return placer.Total();
}

std::size_t LegacyEntryPack(int table, const LegacyTableEntry* entry, std::uint8_t* out) {
    const std::size_t size = LegacyEntrySize(table);
    if (size == 0) return 0;
    // Alignment gaps and reserved bytes are not copied by the walk, so clearing first gives them a
    // fixed value of 0. The caller's buffer must hold LegacyEntrySize(table) bytes, all of which
    // are written.
    std::memset(out, 0, size);
    Placer placer;
    // The cast is needed because EntryLayout serves both directions; this visitor only reads the
    // fields. Packing and unpacking share the one walk, so a field added there changes both alike.
    EntryLayout(table, const_cast<LegacyTableEntry*>(entry), [&](void* field, std::size_t n, std::size_t align) {
        const std::size_t at = placer.Place(n, align);
        if (field) std::memcpy(out + at, field, n);
    });
    return size;
}

std::size_t LegacyEntryUnpack(int table, const std::uint8_t* bytes, LegacyTableEntry* entry) {
    // No length is passed in, so the caller must supply at least this many bytes. An unknown table
    // gives 0 and leaves the entry unchanged.
    const std::size_t size = LegacyEntrySize(table);
    if (size == 0) return 0;
    Placer placer;
    EntryLayout(table, entry, [&](void* field, std::size_t n, std::size_t align) {
        const std::size_t at = placer.Place(n, align);
        if (field) std::memcpy(field, bytes + at, n);
    });
    // The texts of a file may lack their terminator: the buffers keep one byte for it.
    entry->name[kLegacyNameMax] = '\0';
    // These endings are set for every table, also in texts the walk did not fill. Name and
    // description have a byte beyond the copied part; in the font and dimension texts the NUL
    // takes the last copied byte, so a completely full field loses one character.
    entry->description[kLegacyDescriptionMax] = '\0';
    entry->fontFile[kLegacyFontFileSize - 1] = '\0';
    entry->bigFontFile[kLegacyFontFileSize - 1] = '\0';
    for (auto& text : entry->dimShortTexts) text[kLegacyDimShortTextSize - 1] = '\0';
    for (auto& text : entry->dimLongTexts) text[kLegacyDimLongTextSize - 1] = '\0';
    return size;
}

void TableEntriesInstall() {
    // Only the record-to-entry direction goes through a hook; EntryToRecord is called directly.
    LegacyRecordToEntryHookSet(&RecordToEntry);
}

}  // namespace drafter
