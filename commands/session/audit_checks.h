// The audit's check tables and check routines: constant tables of {field, check kind, argument, label, fix
// kind}, one list for the header values and one per symbol-table kind. A check routine answers 1 for a good
// value and 0 for a bad one; the fix of the kind leaves a good value.
//
// Header fields are positions of the command layer's legacy header copy; table fields are members of the
// legacy table entry (selected by AuditEntryField).
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

struct AuditRunState;
struct LegacyTableEntry;

// Check kinds (indexes into the table of check routines).
enum AuditCheckKind : std::int16_t {
    kCheckRealFinite = 0,    // any finite real
    kCheckRealPositive = 1,  // finite and above 0
    kCheckRealNotNegative = 2,
    kCheckIntRange = 3,       // argument: low in the low 16 bits, high in the high 16 bits
    kCheckLayerColour = 4,    // 1..255 or -255..-1 (a negative colour is a layer that is off)
    kCheckLinetypeIndex = 5,  // a defined linetype of the drawing
    kCheckCount = 6,
};

// Fix kinds.
enum AuditFixKind : std::int16_t {
    kFixNone = 0,
    kFixRealDefault = 1,  // the check's default real
    kFixIntDefault = 2,   // the check's default integer
    kFixLinetypeHeld =
        3,  // a linetype the drawing holds: the continuous one, else its first; none: not fixed
    kFixKindCount = 4,
};

// Legacy table entry fields a table check reads.
enum AuditEntryField : std::int16_t {
    kFieldColour = 0,
    kFieldLinetype = 1,
    kFieldFixedHeight = 2,
    kFieldWidthFactor = 3,
    kFieldLastHeight = 4,
    kFieldPatternLength = 5,
    kFieldObliqueAngle = 6,
};

struct AuditCheck {
    std::int16_t field;  // header position or AuditEntryField
    std::int16_t kind;   // AuditCheckKind
    std::int32_t argument;
    const char* label;
    std::int16_t fix;  // AuditFixKind
    double realDefault;
    std::int32_t intDefault;
};

// Fields of the current entity's record an entity check reads.
enum AuditEntityField : std::int16_t {
    kEntityFieldRadius = 0,
    kEntityFieldTextHeight = 1,
    kEntityFieldWidthFactor = 2,
};

// The header-value checks.
const AuditCheck* AuditHeaderChecks(std::size_t* count);
// The checks of a table kind 1..11 (count 0 for a kind without checks).
const AuditCheck* AuditTableChecks(int kind, std::size_t* count);

// The checks of an entity type (count 0 and null for a type without checks).
const AuditCheck* AuditEntityChecks(int type, std::size_t* count);
// Runs one check on a field of the current entity's record, as AuditCheckRun does on a header value (the
// repaired value is stored in the record) → 1 when the value failed.
int AuditEntityFieldCheckRun(const AuditCheck& check, AuditRunState* state, int quiet);

// Runs one check on a header value: a failing value counts one problem, is reported unless quiet, and in fix
// mode is repaired and counts one repair → 1 when the value failed.
int AuditCheckRun(const AuditCheck& check, AuditRunState* state, int quiet);
// The same on a field of a table entry.
int AuditEntryCheckRun(const AuditCheck& check, LegacyTableEntry* entry, AuditRunState* state, int quiet);

// The linetype a bad linetype reference is pointed at: the index of the live continuous linetype, else of
// the first live linetype of the table, else -1 (nothing to point at: the reference is left).
int AuditLinetypeHeld();

// Check routines by kind on a real or an integer value → 1 good, 0 bad.
int AuditCheckValue(int kind, std::int32_t argument, double real, std::int32_t integer, int isReal);

// Name repair: blanks and characters the name rules reject become "_", the name is upper-cased, an empty
// name becomes "_".
void AuditFixName(char* name, std::size_t size);

}  // namespace drafter
