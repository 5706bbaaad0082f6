// Named settings and system-variable reads.
//
// SettingLookup (foundation/path.h) answers the program's 14 named settings through SessionSettingLookup,
// which the program installs with SettingLookupSet: each name has one source, the preferences record (its
// named text fields), one of three override texts or the program-directory text. A source that is empty,
// or a name that is none of the 14, reads the environment variable of that name (EnvironmentValue). Names
// are compared exactly (case-sensitive). An override that is set, even to the empty text, wins over the
// preferences text (and, empty, falls to the environment). "FileLocking" without an environment value is
// the device configuration's file-locking word ("1" or "0") once the start-up has read the configuration.
//
// SysVarGet reads a system variable by name (case-insensitive) as a typed value through the table of
// descriptors; it always answers 4, the result's type telling success (0: no such variable, a protected one
// read without flag 2, or a header variable while no drawing is current). A text is copied bounded by the
// caller's record. The program's table holds the header variables of the current drawing by name (each
// position whose meaning the program knows: units, modes, the current colour, layer and styles, limits,
// coordinate systems and, protected, the drawing's tables and dictionaries) and the session's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "commands/session/sysvar_command.h"

namespace drafter {

struct TypedValue;

// ---- Named settings ----------------------------------------------------------------------------------------

// The preferences record: the profile settings of the application, as named texts.
constexpr int kPreferenceTextMax = 260;
struct PreferencesRecord {
    char tempDirectory[kPreferenceTextMax] = {};
    char supportPath[kPreferenceTextMax] = {};
    char driverPath[kPreferenceTextMax] = {};
    char logFile[kPreferenceTextMax] = {};
    char menuFile[kPreferenceTextMax] = {};
    char textEditor[kPreferenceTextMax] = {};
    char fontMapFile[kPreferenceTextMax] = {};
    char drawingDirectory[kPreferenceTextMax] = {};
    char templateDirectory[kPreferenceTextMax] = {};
    char helpFile[kPreferenceTextMax] = {};
    char dictionaryFile[kPreferenceTextMax] = {};
    char plotDirectory[kPreferenceTextMax] = {};
    char configDirectory[kPreferenceTextMax] = {};
};
// The session's preferences record: the application object's (AppPrefsRecord).
PreferencesRecord& SessionPreferences();

// The 14 setting names, in the order they are compared.
extern const char* const kSettingNames[14];
// The setting that switches drawing-file locking ("0" or "off": off).
inline constexpr const char* kFileLockingSetting = "FileLocking";

// The three override texts (which 0, 1, 2: of the first, fifth and sixth setting) and the program-directory
// text (the only source of the second setting). Null clears; the text is copied.
void SettingOverrideStore(int which, const char* text);
void SettingProgramDirectoryStore(const char* text);

// The lookup installed with SettingLookupSet: the text, or null. The answer points into its source (or the
// environment's buffer) and is valid until the next lookup or a change of the preferences.
const char* SessionSettingLookup(const char* name);
// Installs SessionSettingLookup with SettingLookupSet.
void SettingsInstall();

// ---- System variables --------------------------------------------------------------------------------------

// Descriptor value types.
constexpr int kSysVarReal = 1;
constexpr int kSysVarPoint2 = 2;
constexpr int kSysVarShort = 3;
constexpr int kSysVarRealAngle = 4;
constexpr int kSysVarText = 5;
constexpr int kSysVarNoValue6 = 6;
constexpr int kSysVarNoValue7 = 7;
constexpr int kSysVarRealDistance = 8;
constexpr int kSysVarPoint3 = 9;
constexpr int kSysVarLong = 10;
constexpr int kSysVarPoint2Pair = 11;
constexpr int kSysVarPoint3Other = 12;
// Descriptor flags: read-only (SETTING shows it, the set refuses it); readable only with caller flag
// kSysVarCallerProtected.
constexpr int kSysVarFlagReadOnly = kSysVarReadOnly;
constexpr int kSysVarFlagProtected = 0x10;
constexpr int kSysVarCallerProtected = 2;
// The answer of SysVarGet in every case.
constexpr int kSysVarGetAnswer = 4;
// The accessor's operation code for a read.
constexpr int kSysVarRead = 0;

// The text capacity of a result record.
constexpr int kSysVarTextMax = 256;
// The caller's record: a 16-bit word (left unchanged), then the typed value.
struct SysVarResult {
    std::int16_t word = 0;
    std::int16_t type = 0;
    union {
        double real;
        double point[3];
        std::int16_t shortValue;
        std::int32_t longValue;
        char text[kSysVarTextMax];
    } value{};
};

// An accessor: (operation 0 = read, the descriptor's type, the variable's number, the value area) -> the
// type it answered (for types 9 and 12 it may answer 2), 0 when it has no value.
using SysVarAccessor = int (*)(int operation, int type, int number, SysVarResult* area);

struct SysVarDescriptor {
    const char* name;
    std::uint8_t type;
    std::uint8_t flags;
    void* storage;                  // real, reals, short, long or text (or the text's address)
    const std::uint8_t* textFlags;  // bit 0x1: the storage holds the text's address
    SysVarAccessor accessor;        // when set, the value comes from it
    std::uint16_t limits = 0;       // kSysVarLimitsUsed, kSysVarLimitsFromOne (16-bit variables)
    const SysVarRange* range = nullptr;  // on/off or the two limits of a 16-bit variable
};

// Reads the variable name into result (see above); its number goes to *index when index is not null.
// Always answers kSysVarGetAnswer.
int SysVarGet(const char* name, int* index, SysVarResult* result, int flags);
// The caller flags of the read under way (for the accessors).
int SysVarCallerFlags();
// The two-dimensional mode switch: while on, an accessor's 2-D answer for a 3-D variable is kept.
int SysVarTwoDimensional(int on);

// The variable table: the program's own (SysVarTableDefault), or a test's table in its place (null puts the
// program's back). Returns the table in place before.
const SysVarDescriptor* SysVarTableSwap(const SysVarDescriptor* table, std::size_t count,
                                        std::size_t* previousCount = nullptr);
const SysVarDescriptor* SysVarTableDefault(std::size_t* count);
// The row's descriptor, or null past the end.
const SysVarDescriptor* SysVarDescriptorAt(int row);

// The engine's set of a variable: the value (its code the kind: 1 real, 2 two-dimensional point, 3 16-bit
// integer, 4 and 8 angles, 5 text, 9 three-dimensional point) for the variable named → kSysVarSetDone, or the
// status of the refusal: kSysVarStatusOutOfRange outside its limits, kSysVarSetRefused for a variable that
// cannot be set (read-only, protected, no current drawing, a kind that does not fit). The old value is
// recorded for undo.
constexpr int kSysVarSetRefused = 5;
int SysVarSet(const char* name, const TypedValue& value);

}  // namespace drafter
