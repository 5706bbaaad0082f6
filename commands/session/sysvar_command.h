// The system variable command (message group 297): SETTING shows and changes the editor's named settings
// (system variables) and lists them by name patterns; a variable's name typed at the command prompt, or
// transparently, shows its value and asks for the new one.
//
//     SysVarCommand(nullptr, 0);   // SETTING: asks the name ("?" lists), shows the value, asks the new one
//     SysVarCommand("SURFACEDENSITY1", 0);   // 1 when the word names a variable; nothing printed
//     SysVarCommand("SURFACEDENSITY1", 1);   // as SETTING for that name
//
// The variables live in the session's table (app/settings.h); the command reaches them through the
// services record the program installs at start-up (SysVarCommandServicesSet). The new value goes to the
// engine's set request (request 0 of the guarded engine call) as two typed values: the value, whose code is
// its kind, and the name (code kSysVarNameCode).
#pragma once

#include <cstdint>

namespace drafter {

struct TypedValueNode;

// ---- Messages (group 297)
// ----------------------------------------------------------------------------------

constexpr int kSysVarGroup = 297;
constexpr int kSysVarMsgNotVariable = 1;  // the name is not a variable (interactive only)
constexpr int kSysVarMsgNamePrompt = 2;   // the name prompt, with the last name as default
constexpr int kSysVarMsgListPrompt = 3;   // the patterns of the list
constexpr int kSysVarMsgReadOnlyMark = 4;
constexpr int kSysVarMsgNoneMatched = 5;
constexpr int kSysVarMsgSpecialFirst = 6;  // three special names: 6, 13, 15
constexpr int kSysVarMsgNewValue = 8;      // name, hint, value
constexpr int kSysVarMsgEmptyHint = 9;
constexpr int kSysVarMsgInvalid = 10;  // name
constexpr int kSysVarMsgReadOnly = 11;
constexpr int kSysVarMsgOutOfRange = 12;  // name; when the engine's status is kSysVarStatusOutOfRange
constexpr int kSysVarMsgSpecialSecond = 13;
constexpr int kSysVarMsgSpecialSecondKeys = 14;
constexpr int kSysVarMsgSpecialThird = 15;
constexpr int kSysVarMsgSpecialThirdKeys = 16;
constexpr int kSysVarMsgOnOffKeys = 17;  // on/off keywords: odd ones mean 1, even ones 0

// ---- Constants
// ---------------------------------------------------------------------------------------------

// A word longer than this is never a variable's name.
constexpr int kSysVarNameMax = 20;
// The copy of the name that is looked up.
constexpr int kSysVarLookupMax = 131;
// The list request (ours) and the lines of a listing's page.
constexpr const char* kSysVarListRequest = "?";
constexpr int kSysVarListPageLines = 22;
// The engine's answers to the set request: done, and (ours) the value outside the variable's limits.
constexpr int kSysVarSetDone = 4;
constexpr int kSysVarStatusOutOfRange = 20;
// The request of the guarded engine call that sets a variable.
constexpr int kSysVarSetRequest = 0;
// The typed-value code of the name in the set request.
constexpr std::int16_t kSysVarNameCode = 5;

// Value kinds of the variable table.
constexpr int kSysVarKindDistance = 1;
constexpr int kSysVarKindPoint2 = 2;
constexpr int kSysVarKindShort = 3;
constexpr int kSysVarKindAngle = 4;
constexpr int kSysVarKindText = 5;
constexpr int kSysVarKindNone6 = 6;
constexpr int kSysVarKindNone7 = 7;
constexpr int kSysVarKindAngleFromBase = 8;
constexpr int kSysVarKindPoint3 = 9;
constexpr int kSysVarKindSpecial = 10;
constexpr int kSysVarKindPoint2Other = 11;
constexpr int kSysVarKindPoint3Other = 12;

// Descriptor flags: read-only; limits word: use the limits, smallest value 1.
constexpr std::uint8_t kSysVarReadOnly = 0x01;
constexpr std::uint16_t kSysVarLimitsUsed = 0x400;
constexpr std::uint16_t kSysVarLimitsFromOne = 0x200;
// Range descriptor kinds; for texts the first byte's bits.
constexpr std::int16_t kSysVarRangeOnOff = 1;
constexpr std::int16_t kSysVarRangeLimits = 2;
constexpr std::int16_t kSysVarRangeOnOffKeywords = 3;
constexpr std::uint8_t kSysVarTextSpaces = 0x02;
constexpr std::uint8_t kSysVarTextEmptyOffered = 0x04;

// ---- Values and descriptors
// --------------------------------------------------------------------------------

constexpr int kSysVarValueTextMax = 256;
struct SysVarValue {
    std::int16_t type = 0;  // the kind answered; 0: no value
    union {
        double real;
        double point[3];
        std::int16_t shortValue;
        std::int32_t longValue;
        char text[kSysVarValueTextMax];
    } value{};
};

// A range descriptor: its kind, then the two limits of kind 2.
struct SysVarRange {
    std::int16_t kind;
    std::int16_t low;
    std::int16_t high;
};

// What the command knows of one row of the table.
struct SysVarInfo {
    const char* name = nullptr;
    int kind = 0;
    int flags = 0;   // kSysVarReadOnly
    int limits = 0;  // kSysVarLimits...
    const SysVarRange* range = nullptr;
    int textFlags = 0;  // kSysVarText... of a text variable
};

// The session's side of the command. Every member may be null (the least form: no variables).
struct SysVarCommandServices {
    // The variable's value (type 0 when it is none or cannot be read) and its row.
    void (*get)(const char* name, int* row, SysVarValue* out) = nullptr;
    // The row's descriptor → 1, or 0 past the last row.
    int (*describe)(int row, SysVarInfo* out) = nullptr;
    // The guarded engine call (request, typed values) → its answer (kSysVarSetDone when set).
    int (*engineCall)(int request, TypedValueNode* values) = nullptr;
    // The engine's last status word.
    int (*engineStatus)() = nullptr;
    // Refreshes the status items.
    void (*statusRefresh)(int which) = nullptr;
    // A point of the UCS plane in user coordinates.
    void (*pointToUcs)(const double* in, double* out) = nullptr;
};
SysVarCommandServices SysVarCommandServicesSet(const SysVarCommandServices& services);
const SysVarCommandServices& SysVarCommandServicesGet();

// ---- The command
// -------------------------------------------------------------------------------------------

// word null: interactive (name prompt, list mode) → 1 when a value was shown or set or something listed.
// word given, promptFlag 0: 1 when it names a variable (nothing printed); promptFlag 1: as interactive for
// that name.
int SysVarCommand(const char* word, int promptFlag);
// The value as the command shows it.
void SysVarValueFormat(const SysVarValue& value, char* out, int size);
// The last name used (the default of the next name prompt); "" at first.
const char* SysVarLastName();

}  // namespace drafter
