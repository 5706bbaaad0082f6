// Settings copy between database objects and the command layer's legacy globals.
#include "editing/settings_copy.h"

#include <cstring>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/color_value.h"
#include "database/core/database_impl.h"
#include "database/core/date_value.h"
#include "database/core/db_object_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/holders.h"
#include "database/core/object_open.h"
#include "database/tables/legacy_table.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/drawing_load.h"
#include "editing/drawing_extents.h"
#include "editing/legacy_ids.h"
#include "foundation/handle_values.h"
#include "foundation/status.h"

namespace drafter {

namespace settings_copy_detail {

// These kinds are copied byte for byte over the row's size, in both directions. The size alone
// decides the width, so kind 4 serves the 8-byte reals as well as the 2-byte and 1-byte fields in
// the tables below.
bool IsRawKind(int kind) {
    return (kind >= 4 && kind <= 10) || (kind >= 12 && kind <= 15) || kind == 21 || kind == 29;
}

// Goes through memcpy, so the address needs neither the alignment nor the declared type of T. The
// caller must make sure that sizeof(T) bytes are there.
template <typename T>
T Read(const void* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The width written is that of the deduced T, so the caller picks it by casting: an int16_t
// argument touches two bytes and leaves the rest of a wider target as it was.
template <typename T>
void Write(void* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Writes an integer into a target of the mode's width (1 and 2: 32 bits, 5: a byte, 7: 16 bits).
void WriteInteger(void* target, std::int32_t value, int mode, int wideMode) {
    // wideMode is the row's kind as SettingsCopyToLegacy passes it: kind 1 is stored whole under
    // mode 1, kind 2 under mode 2. A mode that matches nothing here leaves the target untouched.
    // Narrowing keeps the low bits, so 0x1FF under mode 5 is stored as 0xFF.
    if (mode == wideMode) {
        Write(target, value);
    } else if (mode == 5) {
        Write(target, static_cast<std::uint8_t>(value & 0xFF));
    } else if (mode == 7) {
        Write(target, static_cast<std::int16_t>(value));
    }
}

// Indexed like the header's views array: element i pairs with header->views[i]. HeaderSyncToLegacy
// fills it, HeaderSyncFromLegacy reads it back, and LegacySpaceSettingsOf hands out pointers that
// can change it in between.
LegacySpaceSettings g_space[2] = {};

// ---- Descriptor tables of the header variables ----------------------------------------------------------
//
// The tables are made from the object being copied: an offset is a field's distance from the object's
// start, a target a place in the legacy copy.

template <typename Object, typename Field>
std::int32_t OffsetIn(const Object* object, const Field* field) {
    // object must be the same start address that is later handed to the copy function, because
    // that function adds the offset back to it. DimTable, for instance, measures from the DimVars
    // and not from the header around them.
    return static_cast<std::int32_t>(reinterpret_cast<const char*>(field) - reinterpret_cast<const char*>(object));
}

// The copy functions test these numbers as bare literals, so a change here has to be made there
// too. Kinds 4 to 8 share the raw path and differ in name alone; kind 3 matches no branch in
// either direction, which makes such a row a placeholder.
constexpr int kKindInteger = 1;
constexpr int kKindNone = 3;
constexpr int kKindReal = 4;
constexpr int kKindPoint3 = 5;
constexpr int kKindPoint2 = 6;
constexpr int kKindOrigin = 7;
constexpr int kKindAxis = 8;
constexpr int kKindText = 11;
constexpr int kKindDate = 16;
constexpr int kKindColor = 18;
constexpr int kKindHandle = 19;
constexpr int kKindReference = 20;

// One table serves both directions: SettingsCopyToLegacy reads the offsets and writes the targets,
// HeaderCopyByDescriptors does the reverse. The rows point straight into c, so a table must not be
// kept longer than the copy it was built for.
std::vector<SettingDescriptor> MainTable(HeaderVars* h, HeaderLegacyCopy* c) {
    std::vector<SettingDescriptor> t;
    t.reserve(kHeaderMainEntries);
    auto add = [&](int kind, const void* field, int size, int mode, void* target) {
        t.push_back({kind, OffsetIn(h, static_cast<const char*>(field)), size, mode, target});
    };
    for (int i = 0; i < 4; ++i) add(kKindReal, &h->unitReals[i], 8, 1, &c->reals[kHeaderPosFirstReals + i]);
    // The field is a char pointer and the target a fixed buffer. The size therefore counts the
    // buffer with its terminator, and a text longer than kHeaderLegacyTextLimit is cut to that
    // many characters.
    for (int i = 0; i < 4; ++i) add(kKindText, &h->texts[i], kHeaderLegacyTextLimit + 1, 1, c->texts[i]);
    add(kKindDate, &h->date, 8, 0, nullptr);  // dates keep no legacy copy
    add(kKindColor, &h->color, 2, 1, &c->values[kHeaderPosColor]);
    add(kKindNone, &h->tableCurrentId, 4, 0, nullptr);
    for (int i = 0; i < kHeaderFlagCount; ++i) add(kKindInteger, &h->flags[i], 4, 1, &c->values[kHeaderPosFlags + i]);
    // A raw copy of two bytes into a 32-bit value, which leaves the upper half as it was. A short
    // of -2 copied over 0 reads as 65534 until WidenMain turns it into -2 again.
    for (int i = 0; i < kHeaderShortCount; ++i) add(kKindReal, &h->shorts[i], 2, 1, &c->values[kHeaderPosShorts + i]);
    for (int i = 0; i < kHeaderRealCount; ++i) add(kKindReal, &h->reals[i], 8, 1, &c->reals[kHeaderPosReals + i]);
    add(kKindText, &h->text, kHeaderLegacyLongTextLimit + 1, 1, c->longText);
    for (int i = 0; i < 4; ++i) add(kKindDate, &h->dates[i], 8, 0, nullptr);
    add(kKindColor, &h->secondColor, 2, 1, &c->values[kHeaderPosSecondColor]);
    add(kKindHandle, &h->handleSeed, 8, 0, nullptr);  // the seed is the database's own
    const int kinds[4] = {kLegacyKindLayer, kLegacyKindTextStyle, kLegacyKindLinetype, kLegacyKindDimStyle};
    // For a reference the mode is not a width but the legacy table kind in which the id is turned
    // into an index and back. Mode 0 would make both copy functions skip the row.
    for (int i = 0; i < 4; ++i) add(kKindReference, &h->currentIds[i], 2, kinds[i], &c->values[kHeaderPosCurrentIds + i]);
    add(kKindNone, &h->currentIds[4], 4, 0, nullptr);  // the multiline style has no legacy table
    for (int i = 0; i < 3; ++i) add(kKindNone, &h->dictionaryIds[i], 4, 0, nullptr);
    add(kKindNone, &h->specialIds[0], 4, 0, nullptr);
    return t;
}

// which must be 0 or 1, as it indexes g_space unchecked. The block's ucsId has no row here: the
// two header sync functions convert it themselves, next to their call of this function.
std::vector<SettingDescriptor> SpaceTable(HeaderViewBlock* b, HeaderLegacyCopy* c, int which) {
    std::vector<SettingDescriptor> t;
    LegacySpaceSettings& g = g_space[which];
    auto add = [&](int kind, const void* field, int size, void* target) {
        t.push_back({kind, OffsetIn(b, static_cast<const char*>(field)), size, 1, target});
    };
    for (int i = 0; i < 3; ++i) add(kKindPoint3, &b->points[i], sizeof(Point3), &g.points[i]);
    for (int i = 0; i < 2; ++i) add(kKindPoint2, &b->planePoints[i], sizeof(Point2), &g.planePoints[i]);
    // This one field lives in the header's legacy copy and not in g_space, one slot per space.
    add(kKindReal, &b->real, 8, &c->reals[kHeaderPosSpaces + which]);
    add(kKindOrigin, &b->origin, sizeof(Point3), &g.origin);
    for (int i = 0; i < 2; ++i) add(kKindAxis, &b->axes[i], sizeof(Vector3), &g.axes[i]);
    return t;
}

// The rows follow kDimVarsFields, so a field added there with a known type is copied both ways
// without a change here. WidenDim walks the same list and must treat each type in the way that
// matches the width chosen here.
std::vector<SettingDescriptor> DimTable(DimVars* d, HeaderLegacyDimVars* l) {
    std::vector<SettingDescriptor> t;
    t.reserve(kDimVarsFieldCount);
    auto add = [&](int kind, const void* field, int size, int mode, void* target) {
        t.push_back({kind, OffsetIn(d, static_cast<const char*>(field)), size, mode, target});
    };
    for (const DimVarsField& f : kDimVarsFields) {
        switch (f.type) {
            case kDimVarsBool:
                add(kKindInteger, &d->flags[f.index], 4, 1, &l->flags[f.index]);
                break;
            case kDimVarsSignedByte:
            case kDimVarsByte:
                // One raw byte for signed and unsigned fields alike; the sign is settled
                // afterwards in WidenDim, which still knows the field's type.
                add(kKindReal, &d->bytes[f.index], 1, 1, &l->bytes[f.index]);
                break;
            case kDimVarsShort:
                add(kKindReal, &d->shorts[f.index], 2, 1, &l->shorts[f.index]);
                break;
            case kDimVarsId:
                // The index of the field is not used: there is one id in DimVars, and a second
                // field of this type would land on the same place.
                add(kKindReference, &d->textStyleId, 2, kLegacyKindTextStyle, &l->textStyleIndex);
                break;
            case kDimVarsReal:
                add(kKindReal, &d->reals[f.index], 8, 1, &l->reals[f.index]);
                break;
            case kDimVarsText:
                add(kKindText, &d->texts[f.index], f.capacity, 1, l->texts[f.index]);
                break;
            default:
                add(kKindColor, &d->colors[f.index], 2, 1, &l->colors[f.index]);
                break;
        }
    }
    return t;
}

// The narrow copies land in the low bytes of the copy's 32-bit values: widen them as the accessors read
// them (flags 0 or 1, signed 16-bit values and indexes, bytes signed or not by their field).
std::int32_t Sign16(std::int32_t v) {
    // Drops whatever the upper half held, then extends the sign: 0x0000FFFF becomes -1 and
    // 0x00070005 becomes 5.
    return static_cast<std::int16_t>(v & 0xFFFF);
}

// Must run after the main table has been copied to the legacy side and before the values are read
// as 32-bit numbers. Running it twice does no harm, since a widened value widens to itself. The
// way back needs no counterpart, because the raw rows read just the low bytes.
void WidenMain(HeaderLegacyCopy* c) {
    for (int i = 0; i < kHeaderFlagCount; ++i) c->values[kHeaderPosFlags + i] = c->values[kHeaderPosFlags + i] != 0;
    for (int i = 0; i < kHeaderShortCount; ++i) c->values[kHeaderPosShorts + i] = Sign16(c->values[kHeaderPosShorts + i]);
    c->values[kHeaderPosColor] = Sign16(c->values[kHeaderPosColor]);
    c->values[kHeaderPosSecondColor] = Sign16(c->values[kHeaderPosSecondColor]);
    for (int i = 0; i < 4; ++i) c->values[kHeaderPosCurrentIds + i] = Sign16(c->values[kHeaderPosCurrentIds + i]);
}

void WidenDim(HeaderLegacyDimVars* l) {
    for (const DimVarsField& f : kDimVarsFields) {
        switch (f.type) {
            case kDimVarsBool:
                l->flags[f.index] = l->flags[f.index] != 0;
                break;
            case kDimVarsSignedByte:
                // The same stored byte gives different numbers by field type: 0xFF becomes -1 here
                // and 255 in the unsigned case below.
                l->bytes[f.index] = static_cast<std::int8_t>(l->bytes[f.index] & 0xFF);
                break;
            case kDimVarsByte:
                l->bytes[f.index] &= 0xFF;
                break;
            case kDimVarsShort:
                l->shorts[f.index] = Sign16(l->shorts[f.index]);
                break;
            case kDimVarsColor:
                l->colors[f.index] = Sign16(l->colors[f.index]);
                break;
            default:
                break;
        }
    }
    l->textStyleIndex = Sign16(l->textStyleIndex);
}

// A single set of view globals, shared by the view block, the viewport record and the legacy
// viewport record. Whichever record was copied in last is what the next copy out will write.
LegacyViewSettings g_view = {};

std::vector<SettingDescriptor> ViewBlockTable(ViewBlock* b) {
    LegacyViewSettings& g = g_view;
    std::vector<SettingDescriptor> t;
    auto add = [&](int kind, const void* field, int size, void* target) {
        t.push_back({kind, OffsetIn(b, static_cast<const char*>(field)), size, 1, target});
    };
    add(kKindReal, &b->height, 8, &g.viewSize);
    // The rows of kind 3 here have mode 1, so the mode test does not skip them; they fall through
    // because no branch takes their kind. That is why the null targets further down are never
    // followed.
    add(kKindNone, &b->width, 8, &g.viewWidth);  // derived from the aspect ratio
    add(kKindPoint2, &b->centre, sizeof(Point2), &g.centre);
    add(kKindPoint3, &b->target, sizeof(Point3), &g.target);
    add(kKindAxis, &b->direction, sizeof(Vector3), &g.direction);
    add(kKindReal, &b->twist, 8, &g.twist);
    add(kKindReal, &b->lensLength, 8, &g.lensLength);
    add(kKindReal, &b->frontClip, 8, &g.frontClip);
    add(kKindReal, &b->backClip, 8, &g.backClip);
    // The four mode settings travel in the view-mode word.
    add(kKindNone, &b->perspective, 4, nullptr);
    add(kKindNone, &b->frontClipOn, 4, nullptr);
    add(kKindNone, &b->backClipOn, 4, nullptr);
    add(kKindNone, &b->frontClipNotAtEye, 4, nullptr);
    add(kKindNone, &b->height, 8, nullptr);
    return t;
}

std::vector<SettingDescriptor> ViewportTable(ViewportRecordImpl* r) {
    LegacyViewSettings& g = g_view;
    std::vector<SettingDescriptor> t;
    auto add = [&](int kind, const void* field, int size, void* target) {
        t.push_back({kind, OffsetIn(r, static_cast<const char*>(field)), size, 1, target});
    };
    for (int i = 0; i < 5; ++i) add(kKindPoint2, &r->points[i], sizeof(Point2), &g.points[i]);
    // A raw copy of two bytes, matching the 16-bit global that LegacyViewportTable reads with mode
    // 7.
    add(kKindReal, &r->zoomPercent, 2, &g.zoomPercent);
    add(kKindInteger, &r->flagsA[0], 4, &g.fastZoom);
    add(kKindInteger, &r->wordsA[1], 4, &g.grid);
    add(kKindInteger, &r->wordsB[0], 4, &g.snap);
    add(kKindInteger, &r->wordsB[1], 4, &g.snapStyle);
    add(kKindInteger, &r->wordsB[2], 4, &g.isometricPair);
    add(kKindReal, &r->real, 8, &g.snapAngle);
    // The follow and icon settings travel in the view-mode word and the flag byte; the view block has its
    // own table.
    add(kKindNone, &r->word, 4, nullptr);
    add(kKindNone, &r->flagsA[1], 4, nullptr);
    add(kKindNone, &r->wordsA[0], 4, nullptr);
    for (int i = 0; i < 4; ++i) add(kKindNone, &r->view, 4, nullptr);
    return t;
}

// The record's own table: the scalar view globals into the record.
std::vector<SettingDescriptor> LegacyViewportTable(LegacyViewportRecord* r) {
    // This table is used in one direction, from the globals into the record, by
    // ViewportRecordFromLegacy. The modes therefore describe the width of the global being read,
    // while the record's words are written as full 32-bit integers.
    LegacyViewSettings& g = g_view;
    std::vector<SettingDescriptor> t;
    t.reserve(kViewportLegacyEntries);
    auto add = [&](int kind, const void* field, int size, int mode, void* target) {
        t.push_back({kind, OffsetIn(r, static_cast<const char*>(field)), size, mode, target});
    };
    add(kKindInteger, &r->words[0], 4, 7, &g.viewMode);
    add(kKindInteger, &r->words[1], 4, 5, &g.flagByte);
    add(kKindInteger, &r->words[2], 4, 1, &g.fastZoom);
    add(kKindInteger, &r->words[3], 4, 1, &g.grid);
    add(kKindInteger, &r->words[4], 4, 1, &g.snap);
    add(kKindInteger, &r->words[5], 4, 1, &g.snapStyle);
    add(kKindInteger, &r->isometricPair, 4, 1, &g.isometricPair);
    add(kKindInteger, &r->zoomPercent, 4, 7, &g.zoomPercent);
    // The order is the layout of the record's reals: globals[i] goes to reals[i], so swapping two
    // entries here swaps two settings in the record.
    double* const globals[8] = {&g.aspectRatio, &g.viewSize,   &g.viewWidth, &g.twist,
                                &g.lensLength,  &g.frontClip, &g.backClip,  &g.snapAngle};
    for (int i = 0; i < 8; ++i) add(kKindReal, &r->reals[i], 8, 1, globals[i]);
    return t;
}

// The marks of the six state words.
constexpr std::int32_t kLegacyViewportWordMarks = static_cast<std::int32_t>(0xE0000000u);

// Used while loading; unlike the save hook below it passes the status on and leaves the extents
// alone.
int SyncFromLegacyService(HeaderVars* header) {
    return HeaderSyncFromLegacy(header);
}

void SyncFromLegacyBeforeSave(HeaderVars* header) {
    // Extents an erase left stale are saved as the entities make them (an import rolled back, say).
    for (int space = 0; space < 2; ++space)
        if (DrawingExtentsStale(space)) DrawingExtentsRecompute(space);
    HeaderSyncFromLegacy(header);
}

// The save's viewport step: the current drawing's view settings into its active viewport record.
void ViewportsBeforeSave(int /*layoutMode*/) {
    // Without a current drawing a null database is passed on, and ActiveViewportSettingsCopy
    // returns before it opens anything. The 1 selects the direction from the globals into the
    // record.
    ApiDatabase* current = CurrentDatabaseWrapper();
    static_cast<void>(ActiveViewportSettingsCopy(current ? DatabaseImplOf(current) : nullptr, 1));
}

}  // namespace settings_copy_detail

using namespace settings_copy_detail;

// ---- Descriptors ------------------------------------------------------------------------------------------

int SettingsCopyToLegacy(const void* object, int count, const SettingDescriptor* table) {
    // Each row reads its field at object + offset and writes its own target, so rows do not depend
    // on one another. Mode 0 and unknown kinds leave the target as it was, and the result is
    // kStatusOk in all cases.
    for (int i = 0; i < count; ++i) {
        const SettingDescriptor& e = table[i];
        if (e.mode == 0) continue;
        const char* source = static_cast<const char*>(object) + e.offset;
        const int kind = e.kind;
        if (kind == 1 || kind == 2) {
            WriteInteger(e.target, Read<std::int32_t>(source), e.mode, kind);
        } else if (IsRawKind(kind)) {
            std::memcpy(e.target, source, static_cast<std::size_t>(e.size));
        } else if (kind == 11) {
            // The size includes the terminator, so at most size - 1 characters are taken: size 5
            // turns "ABCDEFG" into "ABCD". A null text becomes an empty one, and a size of 0 or
            // less leaves no room even for the terminator.
            if (e.size <= 0) continue;
            const char* text = Read<const char*>(source);
            char* target = static_cast<char*>(e.target);
            const std::size_t n = text ? strnlen(text, static_cast<std::size_t>(e.size - 1)) : 0;
            if (n) std::memcpy(target, text, n);
            target[n] = '\0';
        } else if (kind == 16) {
            const auto* date = reinterpret_cast<const ApiDate*>(source);
            const std::int32_t parts[2] = {date->DayNumber(), date->Milliseconds()};
            std::memcpy(e.target, parts, sizeof parts);
        } else if (kind == 17) {
            const auto* date = reinterpret_cast<const ApiDate*>(source);
            // Zeros stand for a date without an implementation object, so the target is fully
            // written either way. HeaderCopyByDescriptors reads the seven words back in this
            // order, three for the date and four for the time.
            std::int16_t words[7] = {};
            if (date->Impl()) {
                DayNumberToDate(date->Impl(), &words[0], &words[1], &words[2]);
                MillisecondsToTime(date->Impl(), &words[3], &words[4], &words[5], &words[6]);
            }
            std::memcpy(e.target, words, sizeof words);
        } else if (kind == 18) {
            Write(e.target, ColorValueGet(reinterpret_cast<const ColorValue*>(source)));
        } else if (kind == 19) {
            Handle64ToBytes(Read<Handle64>(source), static_cast<std::uint8_t*>(e.target));
        } else if (kind == 20) {
            // A current record a damaged drawing names but does not hold: the standard record's index.
            Write(e.target, static_cast<std::int16_t>(TableIndexOrStandard(Read<ObjectId>(source), e.mode)));
        } else if (kind == 31) {
            std::memcpy(e.target, source, 4);
        }
    }
    return kStatusOk;
}

// The reverse walk: the row's target is now the source and the object's field the destination. It
// stops at the first failing row and does not undo the rows before it, so after an error the
// object may hold a mix of old and new values.
int HeaderCopyByDescriptors(void* object, int count, const SettingDescriptor* entries) {
    // Carries the last integer read by a kind 1 row to the rows after it. A kind 2 row stores this
    // value and does not look at its own target, so the order of rows matters: a kind 2 row before
    // the first kind 1 row stores 0.
    std::int32_t latest = 0;
    for (int i = 0; i < count; ++i) {
        const SettingDescriptor& e = entries[i];
        if (e.mode == 0) continue;
        char* dest = static_cast<char*>(object) + e.offset;
        const void* source = e.target;
        const int kind = e.kind;
        if (kind == 1) {
            if (e.mode == 1) {
                latest = Read<std::int32_t>(source);
            } else if (e.mode == 5) {
                // Narrow sources are read as signed and widened, so a stored byte of 0xFF arrives
                // as -1.
                latest = Read<std::int8_t>(source);
            } else if (e.mode == 7) {
                latest = Read<std::int16_t>(source);
            }
            Write(dest, latest);
        } else if (kind == 2) {
            Write(dest, latest);
        } else if (IsRawKind(kind)) {
            std::memcpy(dest, source, static_cast<std::size_t>(e.size));
        } else if (kind == 11) {
            if (const int status = StringHolderAssign(static_cast<const char*>(source), reinterpret_cast<char**>(dest));
                status != kStatusOk)
                return status;
        } else if (kind == 16) {
            auto* date = reinterpret_cast<ApiDate*>(dest);
            const auto* parts = static_cast<const std::int32_t*>(source);
            date->SetDayNumber(Read<std::int32_t>(&parts[0]));
            date->SetMilliseconds(Read<std::int32_t>(&parts[1]));
        } else if (kind == 17) {
            auto* date = reinterpret_cast<ApiDate*>(dest);
            std::int16_t w[7];
            std::memcpy(w, source, sizeof w);
            date->SetDateFields(w[0], w[1], w[2]);
            date->SetTimeFields(w[3], w[4], w[5], w[6]);
        } else if (kind == 18) {
            if (const int status = ColorValueSet(reinterpret_cast<ColorValue*>(dest), Read<std::int16_t>(source));
                status != kStatusOk)
                return status;
        } else if (kind == 19) {
            const auto* bytes = static_cast<const std::uint8_t*>(source);
            std::uint64_t value = 0;
            // The first byte is the most significant: zeros followed by 01 02 build up to 0x102.
            for (std::size_t b = 0; b < kHandleBytesSize; ++b) value = (value << 8) | bytes[b];
            Write(dest, Handle64FromU64(value));
        } else if (kind == 20) {
            ObjectId id = kNullObjectId;
            const int status = ObjectIdFromIndexSlow(&id, Read<std::int16_t>(source), e.mode, nullptr);
            // An index that names no record is not an error for the whole copy: the field gets the
            // null id and the walk goes on. Other failures end it.
            if (status == kStatusIndexOutOfRange) {
                id = kNullObjectId;
            } else if (status != kStatusOk) {
                return status;
            }
            Write(dest, id);
        } else if (kind == 31) {
            std::memcpy(dest, source, 4);
        }
    }
    return kStatusOk;
}

// ---- Header variables -------------------------------------------------------------------------------------

LegacySpaceSettings* LegacySpaceSettingsOf(int which) {
    // Anything but 0 or 1 gives null, so callers with a computed index must test the result.
    return which == 0 || which == 1 ? &g_space[which] : nullptr;
}

// Fills g_space and the installed legacy copy from the header. Each widening step has to follow
// its own table's copy, because the copy overwrites the low bytes of values that were widened the
// time before.
int HeaderSyncToLegacy(HeaderVars* header) {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!header || !copy) return kStatusNullArgument;
    for (int which = 0; which < 2; ++which) {
        HeaderViewBlock* block = &header->views[which];
        g_space[which].ucsIndex = static_cast<std::int16_t>(TableIndexOrStandard(block->ucsId, kLegacyKindUcs));
        const std::vector<SettingDescriptor> table = SpaceTable(block, copy, which);
        // The bare test relies on kStatusOk being 0.
        if (const int status = SettingsCopyToLegacy(block, static_cast<int>(table.size()), table.data()))
            return status;
    }
    const std::vector<SettingDescriptor> dim = DimTable(&header->dimVars, &copy->dimVars);
    if (const int status = SettingsCopyToLegacy(&header->dimVars, static_cast<int>(dim.size()), dim.data()))
        return status;
    WidenDim(&copy->dimVars);
    const std::vector<SettingDescriptor> main = MainTable(header, copy);
    if (const int status = SettingsCopyToLegacy(header, static_cast<int>(main.size()), main.data())) return status;
    WidenMain(copy);
    return kStatusOk;
}

// Works on whichever DimVars it is given, since the table's offsets are measured from vars;
// HeaderSyncFromLegacy passes the header's own.
int ThirdSubrecordFromLegacy(DimVars* vars) {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!vars || !copy) return kStatusNullArgument;
    const std::vector<SettingDescriptor> dim = DimTable(vars, &copy->dimVars);
    return HeaderCopyByDescriptors(vars, static_cast<int>(dim.size()), dim.data());
}

int HeaderSyncFromLegacy(HeaderVars* header) {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!header || !copy) return kStatusNullArgument;
    for (int which = 0; which < 2; ++which) {
        HeaderViewBlock* block = &header->views[which];
        ObjectId id = kNullObjectId;
        const int found = ObjectIdFromIndexSlow(&id, g_space[which].ucsIndex, kLegacyKindUcs, nullptr);
        // An index outside the table clears the block's ucsId, while another failure returns
        // before this block is changed. By then the block of an earlier pass has already been
        // written.
        if (found != kStatusOk && found != kStatusIndexOutOfRange) return found;
        block->ucsId = found == kStatusOk ? id : kNullObjectId;
        const std::vector<SettingDescriptor> table = SpaceTable(block, copy, which);
        if (const int status = HeaderCopyByDescriptors(block, static_cast<int>(table.size()), table.data()))
            return status;
    }
    if (const int status = ThirdSubrecordFromLegacy(&header->dimVars)) return status;
    const std::vector<SettingDescriptor> main = MainTable(header, copy);
    return HeaderCopyByDescriptors(header, static_cast<int>(main.size()), main.data());
}

// ---- View settings of the active viewport record ------------------------------------------------------------

LegacyViewSettings* LegacyViewSettingsGet() {
    return &g_view;
}

int ViewBlockToLegacy(const ViewBlock* block) {
    // The width is kept as a ratio to the height: 20 by 10 is stored as 2.0, and
    // ViewBlockFromLegacy multiplies it by the height again. A height of 0 gives the ratio 0 and
    // avoids the division.
    g_view.aspectRatio = block->height != 0.0 ? block->width / block->height : 0.0;
    // Clears just the four bits this block owns, so 0x08, set by ViewSettingsToLegacy before the
    // call, survives. Bit 0x10 has the opposite sense of its field: perspective and front clip on
    // with frontClipNotAtEye off add up to 0x01 + 0x02 + 0x10 = 0x13.
    int mode = g_view.viewMode & ~(0x01 | 0x02 | 0x04 | 0x10);
    if (block->perspective) mode |= 0x01;
    if (block->frontClipOn) mode |= 0x02;
    if (block->backClipOn) mode |= 0x04;
    if (!block->frontClipNotAtEye) mode |= 0x10;
    g_view.viewMode = static_cast<std::int16_t>(mode);
    // The table builder takes a mutable block because its rows also serve the way back; here the
    // block is only read.
    ViewBlock* b = const_cast<ViewBlock*>(block);
    const std::vector<SettingDescriptor> table = ViewBlockTable(b);
    return SettingsCopyToLegacy(block, static_cast<int>(table.size()), table.data());
}

int ViewBlockFromLegacy(ViewBlock* block) {
    // Takes the height from the global because block->height still holds its old value until the
    // table below is copied.
    block->width = g_view.aspectRatio * g_view.viewSize;
    block->perspective = (g_view.viewMode & 0x01) != 0;
    block->frontClipOn = (g_view.viewMode & 0x02) != 0;
    block->backClipOn = (g_view.viewMode & 0x04) != 0;
    block->frontClipNotAtEye = (g_view.viewMode & 0x10) == 0;
    const std::vector<SettingDescriptor> table = ViewBlockTable(block);
    return HeaderCopyByDescriptors(block, static_cast<int>(table.size()), table.data());
}

int ViewSettingsToLegacy(ViewportRecordImpl* record) {
    DbObjectAssertOpen(record);
    g_view.viewMode = static_cast<std::int16_t>((g_view.viewMode & ~0x08) | (record->word ? 0x08 : 0));
    // Replaces the two low bits and keeps the other six: 0xF0 with flagsA[1] set and wordsA[0]
    // clear becomes 0xF1.
    g_view.flagByte = static_cast<std::uint8_t>((g_view.flagByte & ~0x03) | (record->flagsA[1] ? 0x01 : 0) |
                                                (record->wordsA[0] ? 0x02 : 0));
    if (const int status = ViewBlockToLegacy(&record->view); status != kStatusOk) return status;
    const std::vector<SettingDescriptor> table = ViewportTable(record);
    return SettingsCopyToLegacy(record, static_cast<int>(table.size()), table.data());
}

int ViewSettingsFromLegacy(ViewportRecordImpl* record) {
    // The write is announced before the first field changes; keep new assignments to the record
    // below this call.
    DbObjectNotifyWriter(record, 1, 1, kUndoKindSetter);
    record->word = (g_view.viewMode & 0x08) != 0;
    record->flagsA[1] = (g_view.flagByte & 0x01) != 0;
    record->wordsA[0] = (g_view.flagByte & 0x02) != 0;
    if (const int status = ViewBlockFromLegacy(&record->view); status != kStatusOk) return status;
    const std::vector<SettingDescriptor> table = ViewportTable(record);
    return HeaderCopyByDescriptors(record, static_cast<int>(table.size()), table.data());
}

// ---- Legacy viewport records --------------------------------------------------------------------------------

int ViewportRecordFromLegacy(LegacyViewportRecord* record) {
    if (!record) return kStatusNullArgument;
    // The object from an earlier call is deleted first, so the record can be reused, and its
    // object stays null if making a new one fails.
    LegacyViewportRecordRelease(record);
    int status = kStatusOk;
    auto* made = new ApiViewportRecord();
    auto* impl = static_cast<ViewportRecordImpl*>(TableRecordImplOf(made));
    if (!impl) {
        delete made;
        status = kStatusOutOfMemory;
    } else {
        // The record owns the object from here on. If a later step fails, the object stays
        // attached and LegacyViewportRecordRelease still has to be called to free it.
        record->object = made;
        impl->points[0] = kLegacyViewportLowerLeft;
        impl->points[1] = kLegacyViewportUpperRight;
        status = impl->SetName(kViewportActiveName);
        if (status == kStatusOk) status = ViewSettingsFromLegacy(impl);
        if (status == kStatusOk) {
            // The record is filled in two parts: its object through ViewSettingsFromLegacy above,
            // and its own words and reals through this table. Both read the same globals.
            const std::vector<SettingDescriptor> table = LegacyViewportTable(record);
            status = HeaderCopyByDescriptors(record, static_cast<int>(table.size()), table.data());
        }
    }
    // Runs on the failure paths too. It clears the top three bits of each word and keeps the rest,
    // so 0x20000001 becomes 1.
    for (std::int32_t& word : record->words) word &= ~kLegacyViewportWordMarks;
    return status;
}

void LegacyViewportRecordRelease(LegacyViewportRecord* record) {
    if (!record) return;
    delete record->object;
    // Clearing the pointer makes a second release harmless, since deleting null does nothing.
    record->object = nullptr;
}

// toRecord non-zero copies the globals into the active viewport record, zero copies the record
// into the globals. The table is opened for reading in both cases; only the record's open mode
// follows the direction.
int ActiveViewportSettingsCopy(DatabaseImpl* db, int toRecord) {
    if (!db) return kStatusNullArgument;
    ApiSymbolTable* table = nullptr;
    int status = DatabaseOpenTableFromHeader(db, &table, kRecordKindViewport, kOpenForRead);
    if (status != kStatusOk || !table) return status;
    ApiTableRecord* record = nullptr;
    status = ApiSymbolTableGetRecord(table, kViewportActiveName, toRecord ? kOpenForWrite : kOpenForRead, &record, 0);
    // Closed before the record's status is looked at, so the table does not stay open when the
    // record is not found.
    static_cast<void>(ObjectClose(table));
    // A drawing without an active viewport record keeps the settings in force.
    if (status != kStatusOk || !record) return kStatusOk;
    auto* impl = static_cast<ViewportRecordImpl*>(TableRecordImplOf(record));
    status = !impl ? kStatusNullArgument : toRecord ? ViewSettingsFromLegacy(impl) : ViewSettingsToLegacy(impl);
    const int closed = ObjectClose(record);
    // A failed copy is reported ahead of a failed close, but the record is closed in either case.
    return status != kStatusOk ? status : closed;
}

// Reads the hooks in force, changes two of them and puts the record back, so hooks set by others,
// such as the legacy copy itself, are kept.
void SettingsCopyInstall() {
    HeaderLegacyHooks hooks = HeaderLegacyHooksGet();
    hooks.syncFromLegacy = &SyncFromLegacyBeforeSave;
    hooks.saveViewports = &ViewportsBeforeSave;
    HeaderLegacyHooksSet(hooks);
    // The setter hands back the record it replaces, so swapping in an empty one is how the current
    // services are obtained. They are missing until the second call puts them back, so nothing
    // should load a drawing in between.
    DrawingLoadServices services = DrawingLoadServicesSet(DrawingLoadServices{});
    services.headerSyncFromLegacy = &SyncFromLegacyService;
    DrawingLoadServicesSet(services);
}

// Clears the three entries that SettingsCopyInstall sets, whoever set them last, and leaves the
// other hooks and services in place.
void SettingsCopyRemove() {
    HeaderLegacyHooks hooks = HeaderLegacyHooksGet();
    hooks.syncFromLegacy = nullptr;
    hooks.saveViewports = nullptr;
    HeaderLegacyHooksSet(hooks);
    DrawingLoadServices services = DrawingLoadServicesSet(DrawingLoadServices{});
    services.headerSyncFromLegacy = nullptr;
    DrawingLoadServicesSet(services);
}

}  // namespace drafter
