// The audit's check tables and check routines.
#include "commands/session/audit_checks.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "commands/session/audit.h"
#include "database/core/fixed_names.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "database/tables/table_record_filing.h"
#include "editing/current_entity.h"
#include "editing/legacy_tables.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"

namespace drafter {

namespace {

// Packs two bounds into the one argument a check row has room for: the high bound in the upper 16
// bits, the low bound in the lower 16. Range(0, 256) gives 256 * 65536 = 16777216, which
// AuditCheckValue splits into 0 and 256 again. Each half is read back as a signed 16-bit number,
// so both bounds must lie in -32768 to 32767.
constexpr std::int32_t Range(int low, int high) {
    // The masks keep the sign bits of a negative low bound out of the high half, and the shift is
    // done unsigned so that a large high bound cannot overflow a signed int.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                                     static_cast<std::uint32_t>(low & 0xFFFF));
}

// The header values checked: the linetype scale, the text height, the polyline width, the circle radius,
// the two colours, the layout mode and the two limits checks. The positions are the legacy copy's.
constexpr AuditCheck kHeaderChecks[] = {
    {69, kCheckRealPositive, 0, "Linetype scale", kFixRealDefault, 1.0, 0},
    {70, kCheckRealPositive, 0, "Text height", kFixRealDefault, 0.2, 0},
    {73, kCheckRealNotNegative, 0, "Circle radius", kFixRealDefault, 1.0, 0},
    {74, kCheckRealNotNegative, 0, "Polyline width", kFixRealDefault, 0.0, 0},
    {78, kCheckRealFinite, 0, "Text rotation", kFixRealDefault, 0.0, 0},
    {10, kCheckIntRange, Range(0, 256), "Colour", kFixIntDefault, 0.0, 256},
    {95, kCheckIntRange, Range(0, 256), "Entity colour", kFixIntDefault, 0.0, 256},
    {32, kCheckIntRange, Range(0, 1), "Layout mode", kFixIntDefault, 0.0, 1},
    {21, kCheckIntRange, Range(0, 1), "Limits check", kFixIntDefault, 0.0, 0},
    {33, kCheckIntRange, Range(0, 1), "Paper limits", kFixIntDefault, 0.0, 0},
};

// Layers: the colour (negative for a layer that is off) and the linetype.
constexpr AuditCheck kLayerChecks[] = {
    {kFieldColour, kCheckLayerColour, 0, "Layer colour", kFixIntDefault, 0.0, 7},
    {kFieldLinetype, kCheckLinetypeIndex, 0, "Layer linetype", kFixLinetypeHeld, 0.0, 0},
};

// Linetypes: the pattern length.
constexpr AuditCheck kLinetypeChecks[] = {
    {kFieldPatternLength, kCheckRealNotNegative, 0, "Pattern length", kFixRealDefault, 0.0, 0},
};

// Entities: sizes that must be above 0. A circle's or an arc's radius; a text's, an attribute
// definition's and an attribute's height and width factor. A repair gives the size 1.
constexpr AuditCheck kCircleChecks[] = {
    {kEntityFieldRadius, kCheckRealPositive, 0, "Radius", kFixRealDefault, 1.0, 0},
};
constexpr AuditCheck kTextChecks[] = {
    {kEntityFieldTextHeight, kCheckRealPositive, 0, "Height", kFixRealDefault, 1.0, 0},
    {kEntityFieldWidthFactor, kCheckRealPositive, 0, "Width factor", kFixRealDefault, 1.0, 0},
};

// One value on its way through a check. isReal tells which member counts; the other stays 0, which
// lets AuditEntryCheckRun compare both members without asking for the type.
struct Value {
    double real = 0.0;
    std::int32_t integer = 0;
    int isReal = 0;
};

// Reads the checked field of a table entry. A field without a case comes back as the integer 0, so
// a new check row needs a case here and the matching one in EntryStore.
Value EntryValue(const AuditCheck& check, const LegacyTableEntry* entry) {
    Value v;
    switch (check.field) {
        case kFieldColour:
            v.integer = entry->colorIndex;
            break;
        case kFieldLinetype:
            v.integer = entry->linetypeIndex;
            break;
        case kFieldFixedHeight:
            v.real = entry->fixedHeight, v.isReal = 1;
            break;
        case kFieldWidthFactor:
            v.real = entry->widthFactor, v.isReal = 1;
            break;
        case kFieldLastHeight:
            v.real = entry->lastHeight, v.isReal = 1;
            break;
        case kFieldPatternLength:
            v.real = entry->patternLength, v.isReal = 1;
            break;
        case kFieldObliqueAngle:
            v.real = entry->obliqueAngle, v.isReal = 1;
            break;
        default:
            break;
    }
    return v;
}

// The counterpart of EntryValue. A field without a case is dropped silently, although Judge has
// already counted its repair. Colour and linetype index are narrowed to 16 bits, so a repair value
// must fit that range.
void EntryStore(const AuditCheck& check, LegacyTableEntry* entry, const Value& v) {
    switch (check.field) {
        case kFieldColour:
            entry->colorIndex = static_cast<std::int16_t>(v.integer);
            break;
        case kFieldLinetype:
            entry->linetypeIndex = static_cast<std::int16_t>(v.integer);
            break;
        case kFieldFixedHeight:
            entry->fixedHeight = v.real;
            break;
        case kFieldWidthFactor:
            entry->widthFactor = v.real;
            break;
        case kFieldLastHeight:
            entry->lastHeight = v.real;
            break;
        case kFieldPatternLength:
            entry->patternLength = v.real;
            break;
        case kFieldObliqueAngle:
            entry->obliqueAngle = v.real;
            break;
        default:
            break;
    }
}

// Only the header checks need this: the legacy copy keeps reals and integers in separate arrays,
// and the check kind decides which array a position refers to.
int IsRealKind(int kind) {
    return kind == kCheckRealFinite || kind == kCheckRealPositive || kind == kCheckRealNotNegative;
}

void FormatValue(char* out, std::size_t size, const Value& v) {
    if (v.isReal)
        std::snprintf(out, size, "%g", v.real);
    else
        std::snprintf(out, size, "%d", static_cast<int>(v.integer));
}

// The wording for the expected column of the error line. For a layer colour it gives the size of
// the number only; the same numbers negated also pass, for a layer that is off.
const char* ExpectedText(const AuditCheck& check) {
    switch (check.kind) {
        case kCheckRealFinite:
            return "finite";
        case kCheckRealPositive:
            return "above 0";
        case kCheckRealNotNegative:
            return "0 or above";
        case kCheckLayerColour:
            return "1 to 255";
        case kCheckLinetypeIndex:
            return "defined";
        default:
            return "in range";
    }
}

// The fix of the check's kind: the default real or integer, or a linetype the drawing holds → 1 when the
// value was repaired, 0 when there is nothing sound to put in its place (it is left). A kind without a fix
// is an internal error.
int ApplyFix(const AuditCheck& check, Value* v) {
    switch (check.fix) {
        case kFixRealDefault:
            v->real = check.realDefault;
            return 1;
        case kFixIntDefault:
            v->integer = check.intDefault;
            return 1;
        case kFixLinetypeHeld: {
            const int held = AuditLinetypeHeld();
            // With no linetype to point at, the value stays and Judge counts a problem but no
            // repair.
            if (held < 0) return 0;
            v->integer = held;
            return 1;
        }
        default:
            FatalReport(MsgTextOr(kAuditGroupChecks, 19, "The audit has no repair of check kind %d.\n"),
                        check.fix);
    }
    return 0;
}

// Counts, reports and repairs a failing value → 1 when it failed.
int Judge(const AuditCheck& check, Value* v, AuditRunState* state, int quiet) {
    // A passing value leaves the counters and the report untouched.
    if (AuditCheckValue(check.kind, check.argument, v->real, v->integer, v->isReal)) return 0;
    ++state->errorsFound;
    char value[64];
    // The bad value has to be turned into text here, because ApplyFix overwrites it in place. A
    // radius of -2 in fix mode is reported as "-2", expected "above 0", repaired to "1", and
    // raises both counters by one.
    FormatValue(value, sizeof value, *v);
    // ApplyFix runs only in fix mode, so in a plain audit the caller's value comes back unchanged.
    const bool fix = (state->flags & kAuditFlagFix) != 0 && ApplyFix(check, v);
    if (fix) ++state->errorsFixed;
    // Quiet suppresses the line only; the problem and its repair have already been counted.
    if (!quiet) {
        char repaired[64] = {};
        if (fix) FormatValue(repaired, sizeof repaired, *v);
        AuditErrorLine(state, check.label, value, ExpectedText(check), fix ? repaired : nullptr);
    }
    return 1;
}

}  // namespace

const AuditCheck* AuditHeaderChecks(std::size_t* count) {
    *count = sizeof kHeaderChecks / sizeof kHeaderChecks[0];
    return kHeaderChecks;
}

// A table kind without field checks gives null and a count of 0, so a loop over the count does
// nothing.
const AuditCheck* AuditTableChecks(int kind, std::size_t* count) {
    switch (kind) {
        case kLegacyTableLayer:
            *count = sizeof kLayerChecks / sizeof kLayerChecks[0];
            return kLayerChecks;
        case kLegacyTableLinetype:
            *count = sizeof kLinetypeChecks / sizeof kLinetypeChecks[0];
            return kLinetypeChecks;
        default:
            *count = 0;
            return nullptr;
    }
}

// Answers 1 when the value passes. A value of the wrong type, such as an integer given to a real
// check, fails. NaN and infinity fail each of the real checks.
int AuditCheckValue(int kind, std::int32_t argument, double real, std::int32_t integer, int isReal) {
    switch (kind) {
        case kCheckRealFinite:
            return isReal && std::isfinite(real) ? 1 : 0;
        case kCheckRealPositive:
            return isReal && std::isfinite(real) && real > 0.0 ? 1 : 0;
        case kCheckRealNotNegative:
            return isReal && std::isfinite(real) && real >= 0.0 ? 1 : 0;
        case kCheckIntRange: {
            // The cast to 16 bits restores the sign of a negative bound packed by Range.
            const int low = static_cast<std::int16_t>(argument & 0xFFFF);
            const int high = static_cast<std::int16_t>((argument >> 16) & 0xFFFF);
            return !isReal && integer >= low && integer <= high ? 1 : 0;
        }
        case kCheckLayerColour:
            // 0 is no layer colour; -7 passes as colour 7 on a layer that is off, while 256 and
            // -256 fail.
            return !isReal && integer != 0 && integer >= -255 && integer <= 255 ? 1 : 0;
        case kCheckLinetypeIndex: {
            if (isReal || integer < 0) return 0;
            // Indexes from this value up are special and have no table entry. They must be
            // accepted before the comparison with the table's count, which would reject them.
            if (integer >= kLinetypeIndexByBlock) return 1;
            LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableLinetype);
            // Without a linetype table there is nothing to compare the index with, so it passes.
            if (!handle || handle->tableId == kNullObjectId) return 1;
            if (integer >= LegacyTableCount(handle)) return 0;
            // An erased linetype is no linetype to point at.
            LegacyTableEntry entry{};
            return LegacyTableFetch(handle, integer, &entry) == 0 && !(entry.flags & 0x80) ? 1 : 0;
        }
        default:
            FatalReport(MsgTextOr(kAuditGroupChecks, 19, "The audit has no repair of check kind %d.\n"),
                        kind);
    }
    return 0;
}

// Checks one header value in the legacy copy and writes a repair back to that copy. The answer 1
// means the value failed, whether or not it was repaired; 0 also covers a missing copy or a
// position out of range, neither of which is counted.
int AuditCheckRun(const AuditCheck& check, AuditRunState* state, int quiet) {
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!copy || check.field < 1 || check.field > kHeaderPosLast) return 0;
    Value v;
    v.isReal = IsRealKind(check.kind);
    if (v.isReal)
        v.real = copy->reals[check.field];
    else
        v.integer = copy->values[check.field];
    if (!Judge(check, &v, state, quiet)) return 0;
    if (state->flags & kAuditFlagFix) {
        if (v.isReal)
            copy->reals[check.field] = v.real;
        else
            copy->values[check.field] = v.integer;
    }
    return 1;
}

// Answers 1 when the field failed, repaired or not. A repair changes only the entry passed in;
// filing it in the table is left to the caller.
int AuditEntryCheckRun(const AuditCheck& check, LegacyTableEntry* entry, AuditRunState* state, int quiet) {
    Value v = EntryValue(check, entry);
    const Value before = v;
    if (!Judge(check, &v, state, quiet)) return 0;
    // A value the fix could not replace stays as it was.
    if ((state->flags & kAuditFlagFix) && (v.integer != before.integer || v.real != before.real))
        EntryStore(check, entry, v);
    return 1;
}

const AuditCheck* AuditEntityChecks(int type, std::size_t* count) {
    switch (type) {
        case kTypeCodeCircle:
        case kTypeCodeArc:
            *count = sizeof kCircleChecks / sizeof kCircleChecks[0];
            return kCircleChecks;
        case kTypeCodeText:
        case kTypeCodeAttributeDef:
        case kTypeCodeAttribute:
            *count = sizeof kTextChecks / sizeof kTextChecks[0];
            return kTextChecks;
        default:
            *count = 0;
            return nullptr;
    }
}

// Works on the current entity's record, so the entity to be checked must have been made current
// first. A repair changes that record in place. A field without a case answers 0 and counts
// nothing.
int AuditEntityFieldCheckRun(const AuditCheck& check, AuditRunState* state, int quiet) {
    LegacyEntityRecord& r = EntityRecord();
    double* field = nullptr;
    switch (check.field) {
        case kEntityFieldRadius:
            field = &r.Radius;
            break;
        case kEntityFieldTextHeight:
            field = &r.TextHeight;
            break;
        case kEntityFieldWidthFactor:
            field = &r.WidthFactor;
            break;
        default:
            return 0;
    }
    Value v;
    v.isReal = 1;
    v.real = *field;
    if (!Judge(check, &v, state, quiet)) return 0;
    if (state->flags & kAuditFlagFix) *field = v.real;
    return 1;
}

// Picks the replacement for a bad linetype index: the continuous linetype if the table holds it,
// else the first entry that is not erased, else -1. With entry 0 erased, 1 a dashed linetype and 2
// the continuous one the answer is 2; without entry 2 it is 1.
int AuditLinetypeHeld() {
    LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableLinetype);
    if (!handle || handle->tableId == kNullObjectId) return -1;
    int first = -1;
    const int count = LegacyTableCount(handle);
    for (int i = 0; i < count; ++i) {
        LegacyTableEntry entry{};
        // Entries that cannot be fetched or carry the erased flag 0x80 are skipped, since
        // AuditCheckValue would reject an index to them again.
        if (LegacyTableFetch(handle, i, &entry) != 0 || (entry.flags & 0x80)) continue;
        // The name is compared without regard to case, and a match ends the search even when an
        // earlier usable entry was noted.
        if (strcasecmp(entry.name, kLinetypeContinuousName) == 0) return i;
        if (first < 0) first = i;
    }
    return first;
}

// Makes a name valid in place: blanks, control characters and the listed punctuation become
// underscores, the rest goes to upper case. "a/b c" becomes "A_B_C". The length stays the same
// except that an empty name becomes "_". Different names can end up equal, as "a b" and "a_b" both
// give "A_B", so uniqueness is the caller's concern.
void AuditFixName(char* name, std::size_t size) {
    if (size == 0) return;
    if (name[0] == '\0') {
        std::snprintf(name, size, "_");
        return;
    }
    for (char* c = name; *c; ++c) {
        // As a signed char, a byte above 127 would be negative: it would count as a control
        // character below, and toupper is not defined for it.
        const unsigned char u = static_cast<unsigned char>(*c);
        // strchr also finds the terminating zero of its list, but the loop ends before a zero byte
        // gets here.
        if (u <= ' ' || std::strchr("<>/\\\":;?*|,=`", u))
            *c = '_';
        else
            *c = static_cast<char>(std::toupper(u));
    }
}

}  // namespace drafter
