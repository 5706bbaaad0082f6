// The current dimension variables, the table of the 58 dimension variables, and per-dimension override
// lists kept in extended data.
//
// Commands read the current variables while they build a dimension. They are one record of the shape of a
// dimension-style table entry (LegacyTableEntry): loading a style fetches the style's entry into it,
// storing a style stores it back (DimStyleLoad, DimStyleStore). Commands that change it for a while copy
// the whole record and copy it back. The record, the current style index and the two drawing-wide
// switches (associative dimensions, update while dragging) live in one block registered with the undo
// log, so that a change of any variable can be recorded with UndoRecordChange(address, DimVarUndoSize).
//
// DimVarTable describes each variable: its value type (how it is held), its input kind, its internal group
// code and where it lies. A dimension stores the variables that differ from its style as an override group
// in the extended data of the program's own application:
//
//   text (1000) the override tag, control (1002) 0,
//   per override: integer (1070) the group code (internal codes 8x and 18x written as 7x and 17x), then the
//                 value: text (1000), real (1040), integer (1070) or the handle of a table record (1005),
//   control (1002) 1.
//
// Typical use around a new dimension:
//
//   DimOverrideNode* nodes = DimOverridesCollect(style);   // what differs from the style
//   DimOverridesStore(&list, nodes, 0);                      // rewrites the group of the list
//   DimOverridesFree(nodes);
//   ...
//   DimOverridesLoad(style, &list);                         // the style with the overrides applied
//
// DimVarsServicesInstall (start-up) gives the entity layer these operations (DimensionServices, the
// append step's override write), fills the header's copy of the variables from the current ones before a
// save and loads the current ones from the header's copy when a drawing becomes current.
//
// An override group read from a drawing may be damaged: a value of the wrong kind after a code, a code
// that names no variable, a handle that names no text style and a text longer than 255 characters are
// skipped; nothing is written outside a variable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/tables/legacy_table.h"
#include "editing/ext_data_list.h"

namespace drafter {

class ApiEntity;
struct DimVars;

// ---- The current variables ------------------------------------------------------------------------------

// The current dimension variables.
LegacyTableEntry& CurrentDimVars();

// The index of the current dimension style (-1: none).
std::int16_t& CurrentDimStyle();

// The block that holds both and the two drawing-wide switches (registered with the undo log).
struct DimVarsState {
    LegacyTableEntry vars;
    std::int16_t style;
    std::uint8_t associative;  // 1: new dimensions are associative
    std::uint8_t dragUpdate;   // 1: a dimension is rebuilt while it is dragged
};
DimVarsState& DimVarsCurrentState();
// The undo region of the block (-1 before DimVarsServicesInstall).
int DimVarsUndoRegion();

// The switches' values in a new session.
constexpr std::uint8_t kDimAssociativeDefault = 1;
constexpr std::uint8_t kDimDragUpdateDefault = 1;

// ---- The variable table ---------------------------------------------------------------------------------

constexpr int kDimVarTableCount = 58;

// Value types: how a variable's value is held.
enum DimVarValueType : std::int16_t {
    kDimValueReal = 0,
    kDimValueDistance = 1,
    kDimValueByte = 2,
    kDimValueExclusiveFirst = 3,   // a byte flag that clears the second when set
    kDimValueExclusiveSecond = 4,  // a byte flag that clears the first when set
    kDimValueBlockName = 5,        // a text of up to 256 characters
    kDimValueSwitch = 6,
    kDimValueText = 7,  // a text of up to 120 characters
    kDimValueKeywordSwitch = 8,
    kDimValueByteRange = 9,
    kDimValueByteSmallRange = 10,
    kDimValueColor = 11,
    kDimValueStyleName = 12,  // the current style's name: read-only, never recorded
    kDimValueShort = 13,
    kDimValueTextStyle = 14,  // 16-bit index of the text-style table
};

struct DimVarDescriptor {
    const char* name;          // as typed (DimVarNamesLoad; null before the names are loaded)
    std::int16_t valueType;    // DimVarValueType
    std::int32_t inputKind;    // 1..11: the limits of the value's input
    std::int32_t groupCode;    // internal group code; its tens digit gives the value's kind; 0: none
    std::size_t location;      // byte offset of the value in DimVarsState (the record's fields first)
    std::int32_t description;  // message (119, description)
};

// The message group of names, descriptions and reports.
constexpr int kDimVarsMessages = 119;
// The first description item: variable i's is item kDimVarDescriptionFirst + i.
constexpr int kDimVarDescriptionFirst = 141;

// The 58 descriptors (names refreshed from the loaded names), then the 58 language-neutral names.
const DimVarDescriptor* DimVarTable();
const char* const* DimVarNeutralNames();
// Descriptor i for 0 <= i <= 57, null otherwise.
const DimVarDescriptor* DimVarDescriptorAt(int i);
// The index of the variable of an internal group code, -1 for none.
int DimVarIndexOfCode(int groupCode);
// The bytes UndoRecordChange records for a value type: reals 8, bytes 1, texts 257 and 121, 16-bit 2,
// the style name 0 (never recorded).
int DimVarUndoSize(int valueType);
// Variable i's address in a record of the entry's shape (null when the variable is not a field of the
// record: the two switches), and in the current block.
void* DimVarLocationIn(LegacyTableEntry* record, int i);
void* DimVarAddress(int i);

// One pair of DimCodeMap: an internal group code and where the value lies in the record.
struct DimCodePair {
    std::int16_t groupCode;
    std::size_t location;
};
// The pairs, ended by a pair with code 0.
const DimCodePair* DimCodeMap();

// The size of an override's value buffer.
constexpr int kDimOverrideValueSize = 256;
// The most characters of a text override taken back when it is applied.
constexpr int kDimOverrideTextMax = 248;
// The longest text a value item can carry.
constexpr int kDimOverrideItemTextMax = 255;

// Copies variable i of the current variables into buffer (kDimOverrideValueSize bytes) by its value type:
// reals 8 bytes; colours, 16-bit values and text styles 16 bits; texts (at most 255 characters,
// terminated); the style name refreshed from the current style first; any other byte sign-extended into
// 16 bits. An index without a descriptor copies nothing.
void DimVarValueCopy(void* buffer, int i);
// 1 when variable i holds the same value in both records (by its value type).
int DimVarEqual(const LegacyTableEntry* a, const LegacyTableEntry* b, int i);

// ---- Override lists -------------------------------------------------------------------------------------

struct DimOverrideNode {
    std::int32_t index;      // 0..57
    std::int32_t groupCode;  // internal group code
    std::uint8_t value[kDimOverrideValueSize];
    DimOverrideNode* next;
};

// The overrides of the current variables against a style: a node per differing variable, the highest
// index first. Null when none differs or the style cannot be fetched.
DimOverrideNode* DimOverridesCollect(int style);
// Collects and stores into list (null: the current entity's list), then frees the nodes.
void DimOverridesWrite(int style, ExtDataList* list);
// Rewrites the override group of list with the nodes (see the head of this file). keep: control items
// other than braces inside the old group are kept. A list left with fewer than 4 items, all of them the
// program's own, becomes empty (the entity then has no extended data).
void DimOverridesStore(ExtDataList* list, const DimOverrideNode* nodes, int keep);
// Removes the override group of list (tag and braces too); a list left with only the program's application
// item becomes empty.
void DimOverridesClear(ExtDataList* list);
// Loads style into the current variables and applies the overrides of list (may be null) → -1 for style
// -1 or a style that cannot be fetched (nothing changed), 0 when the list has no section of the program's
// application, 1 otherwise.
int DimOverridesLoad(int style, ExtDataList* list);
// The override group of list as nodes (null when there is none): the damaged parts skipped.
DimOverrideNode* DimOverridesParse(ExtDataList* list);
// Writes each node's value into the current variables; codes DimCodeMap lacks are skipped.
void DimOverridesApply(const DimOverrideNode* nodes);
void DimOverridesFree(DimOverrideNode* nodes);
// The number of nodes of a list.
int DimOverridesCount(const DimOverrideNode* nodes);

// The override tag (written in every drawing with overrides: never change).
inline constexpr const char* kDimOverrideTag = "DIMOVERRIDE";

// Prints the overrides of the current entity's dimension (entity flag set) or of the current variables
// against the current style.
void DimVarsReportOverrides(int entityFlag);
namespace dim_vars_detail {
// Variable i of a record of the current block's shape as the reports show it.
void FormatValue(char* out, std::size_t size, const LegacyTableEntry* record, int i);
}  // namespace dim_vars_detail

// ---- Styles and defaults --------------------------------------------------------------------------------

// The style's entry into the current variables and the current style index → 0 or the fetch's status
// (nothing changed).
int DimStyleLoad(int style);
// The current variables stored as style's record → LegacyTableStore's answer.
int DimStyleStore(int style);
// The 55 fields of a style block into the current variables (its text style as its table index, style 0
// for none).
void DimVarsToLegacy(const DimVars* block);
// The trailing byte and 16-bit variables of a record from the message file.
void DimVarsTailDefaults(LegacyTableEntry* record);
// Every style variable of the current record at its message-file default.
void DimVarsResetDefaults();
// Adds the default record to the dimension-style table of the current drawing → its status (a full table
// or a drawing without the table answers its status; nothing is ended).
int DimStyleEnsureDefault();

// ---- The header's copy ----------------------------------------------------------------------------------

struct HeaderLegacyDimVars;
// The current variables into the header's copy, and back.
void DimVarsToHeaderCopy(HeaderLegacyDimVars* copy);
void DimVarsFromHeaderCopy(const HeaderLegacyDimVars* copy);

// ---- Start-up -------------------------------------------------------------------------------------------

// Registers the block with the undo log and installs the dimension services, the append step's override
// write, the header copy's fill before a save and the load when a drawing becomes current.
void DimVarsServicesInstall();

}  // namespace drafter
