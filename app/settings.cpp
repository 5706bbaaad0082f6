// Named settings and system-variable reads.
#include "app/settings.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/application.h"
#include "app/editing_services.h"
#include "app/support/config_blocks.h"
#include "commands/common/distance_angle_text.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/tables/header_vars.h"
#include "database/core/typed_value.h"
#include "editing/limits.h"
#include "editing/undo_log.h"
#include "editing/settings_copy.h"
#include "foundation/handle_values.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/status.h"
#include "foundation/tree_store.h"

namespace drafter {

// ---- Named settings ----------------------------------------------------------------------------------------

const char* const kSettingNames[14] = {
    "TempDirectory",     // 1: first override, else the preferences
    "ProgramDirectory",  // 2: the program-directory text
    "SupportPath",       // 3
    "DriverPath",        // 4
    "LogFile",           // 5: second override, else the preferences
    "MenuFile",          // 6: third override, else the preferences
    "MTextEditor",       // 7
    "FontMapFile",       // 8
    "DrawingDirectory",  // 9
    "TemplateDirectory", // 10
    "HelpFile",          // 11
    "DictionaryFile",    // 12
    "PlotDirectory",     // 13
    "ConfigDirectory",   // 14
};

namespace {

// An override text: set (possibly empty) or not.
struct OverrideText {
    bool set = false;
    std::string text;
};
OverrideText g_overrides[3];
OverrideText g_programDirectory;

// The source of each setting: an override (0..2, or 3 for the program directory, -1 none) and the field
// of the preferences record (null: none).
struct SettingSource {
    int override;
    char (PreferencesRecord::*field)[kPreferenceTextMax];
};
constexpr int kNoOverride = -1;
constexpr int kProgramDirectory = 3;
const SettingSource kSources[14] = {
    {0, &PreferencesRecord::tempDirectory},
    {kProgramDirectory, nullptr},
    {kNoOverride, &PreferencesRecord::supportPath},
    {kNoOverride, &PreferencesRecord::driverPath},
    {1, &PreferencesRecord::logFile},
    {2, &PreferencesRecord::menuFile},
    {kNoOverride, &PreferencesRecord::textEditor},
    {kNoOverride, &PreferencesRecord::fontMapFile},
    {kNoOverride, &PreferencesRecord::drawingDirectory},
    {kNoOverride, &PreferencesRecord::templateDirectory},
    {kNoOverride, &PreferencesRecord::helpFile},
    {kNoOverride, &PreferencesRecord::dictionaryFile},
    {kNoOverride, &PreferencesRecord::plotDirectory},
    {kNoOverride, &PreferencesRecord::configDirectory},
};

// A char array member as a pointer to its first character.
const char* FieldText(const PreferencesRecord& record, char (PreferencesRecord::*field)[kPreferenceTextMax]) {
    return record.*field;
}

}  // namespace

PreferencesRecord& SessionPreferences() {
    return AppPrefsRecord(AppGet());
}

void SettingOverrideStore(int which, const char* text) {
    if (which < 0 || which > 2) return;
    g_overrides[which].set = text != nullptr;
    g_overrides[which].text = text ? text : "";
}

void SettingProgramDirectoryStore(const char* text) {
    g_programDirectory.set = text != nullptr;
    g_programDirectory.text = text ? text : "";
}

const char* SessionSettingLookup(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < 14; ++i) {
        if (std::strcmp(name, kSettingNames[i]) != 0) continue;
        const SettingSource& source = kSources[i];
        const char* text = nullptr;
        if (source.override == kProgramDirectory) {
            text = g_programDirectory.set ? g_programDirectory.text.c_str() : nullptr;
        } else if (source.override != kNoOverride && g_overrides[source.override].set) {
            text = g_overrides[source.override].text.c_str();
        } else if (source.field) {
            text = FieldText(SessionPreferences(), source.field);
        }
        if (text && text[0]) return text;
        break;
    }
    const char* value = EnvironmentValue(name);
    // File locking: the device configuration's word, unless the environment names a value.
    if (!value && std::strcmp(name, kFileLockingSetting) == 0) return ConfigFileLockingText();
    return value;
}

void SettingsInstall() {
    SettingLookupSet(&SessionSettingLookup);
}

// ---- System variables --------------------------------------------------------------------------------------

namespace {

int g_callerFlags = 0;
int g_twoDimensional = 0;

// ---- The header variables by name
//
// Every header variable whose meaning the program knows has one row here: its name, the type it answers,
// its protection and how it is read. The read goes through the header accessors of the current drawing
// (HeaderVarsGet...), so a drawing that is current answers the command layer's copy, as every getter does;
// without a current drawing a header variable has no value (type 0). To add one: give its position a row
// below (the name in CamelCase, the type of SysVarGet, kSysVarFlagProtected when only callers passing flag
// 2 may read it, and the read that fits its kind); nothing else changes. Positions without a row have no
// meaning the program states.
enum class HeaderRead : std::uint8_t {
    kReal,       // a real (HeaderVarsGetReal)
    kInt,        // a flag (0 or 1) or a 16-bit value (HeaderVarsGetInt)
    kColour,     // a colour index (HeaderVarsGetColor)
    kText,       // a text (HeaderVarsGetText), cut to the caller's record
    kId,         // a reference: the record's 32-bit object id (HeaderVarsGetId)
    kHandle,     // the handle seed as upper-case hexadecimal text
    kLimitsMin,  // a space-settings record's plane points: the lower-left limits corner
    kLimitsMax,  // ... the upper-right corner
    kUcsOrigin,  // a space-settings record's coordinate system: its origin
    kUcsXAxis,   // ... its x axis
    kUcsYAxis,   // ... its y axis
    kRealCount,  // a count kept in a real of the header (shown and set as a 16-bit value)
};

struct HeaderVariable {
    const char* name;
    std::uint8_t type;
    std::uint8_t flags;
    HeaderRead read;
    int position;  // for the space-settings reads: 0 model space, 1 paper space
    std::uint16_t limits = 0;
    const SysVarRange* range = nullptr;
};

// The ranges of the settable 16-bit variables.
constexpr SysVarRange kOnOff{kSysVarRangeOnOffKeywords, 0, 1};
// The surface densities: the meshes' own bounds (commands/draw/surfaces.h).
constexpr SysVarRange kSurfaceDensityRange{kSysVarRangeLimits, 2, 1024};
// Header positions of the settings SETTING changes (commands/draw/surfaces.h, commands/modify/
// extend_polyline.h and header_vars.h fix them: stored in every drawing).
constexpr int kPosSurfaceSegments = 55;
constexpr int kPosSurfaceDensity1 = 56;
constexpr int kPosSurfaceDensity2 = 57;
constexpr int kPosSplineSegments = 86;
constexpr int kPosSurfaceWireframe = 37;

constexpr std::uint8_t kOpen = 0;
constexpr std::uint8_t kProtected = kSysVarFlagProtected;
constexpr int kModelSpace = 0;
constexpr int kPaperSpace = 1;

constexpr HeaderVariable kHeaderVariables[] = {
    // The four linear-unit reals that a switch of the unit mode into 3 or 4 recomputes from the user's
    // answer (drawing units per unit of the new mode), with the texts that go with them.
    {"UnitLength", kSysVarReal, kOpen, HeaderRead::kReal, 1},
    {"UnitFactor", kSysVarReal, kOpen, HeaderRead::kReal, 2},         // the answer
    {"UnitScaledLength", kSysVarReal, kOpen, HeaderRead::kReal, 3},   // UnitLength times the answer
    {"UnitFactorInverse", kSysVarReal, kOpen, HeaderRead::kReal, 4},  // one over the answer
    {"UnitFactorText", kSysVarText, kOpen, HeaderRead::kText, 6},     // the answer as text
    {"UnitName", kSysVarText, kOpen, HeaderRead::kText, 7},           // the name of the conversion unit
    {"UnitLabel", kSysVarText, kOpen, HeaderRead::kText, 8},          // "<unit> per drawing unit"
    {"CurrentRecord", kSysVarLong, kOpen, HeaderRead::kId, kHeaderPosCurrentRecord},
    {"LimitsCheck", kSysVarShort, kOpen, HeaderRead::kInt, kHeaderPosLimitsCheckModel},
    {"LayoutMode", kSysVarShort, kOpen, HeaderRead::kInt, kHeaderPosLayoutMode},
    {"PaperLimitsCheck", kSysVarShort, kOpen, HeaderRead::kInt, kHeaderPosLimitsCheckPaper},
    {"BindBeforeSave", kSysVarShort, kOpen, HeaderRead::kInt, kHeaderPosBindBeforeSave},
    {"UnitMode", kSysVarShort, kOpen, HeaderRead::kInt, kHeaderPosUnitMode},
    {"UnitOptions", kSysVarShort, kOpen, HeaderRead::kInt, kHeaderPosOptionBits},
    // The solid-model settings: sources of sweeps and regions erased, silhouettes drawn, display cache filed,
    // splines' control frame shown.
    {"SourceEntity", kSysVarShort, kOpen, HeaderRead::kInt, kHeaderPosSourceEntity},
    {"Silhouettes", kSysVarShort, kOpen, HeaderRead::kInt, kHeaderPosSilhouettes},
    {"CacheFiling", kSysVarShort, kOpen, HeaderRead::kInt, kHeaderPosCacheFiling},
    // Splines show their control frame beside their fit points.
    {"ControlFrame", kSysVarShort, kOpen, HeaderRead::kInt, kHeaderPosControlFrame},
    {"TextHeight", kSysVarRealDistance, kOpen, HeaderRead::kReal, kHeaderPosTextHeight},
    // The colour new entities take (by layer in a new drawing).
    {"CurrentColour", kSysVarShort, kOpen, HeaderRead::kColour, kHeaderPosSecondColor},
    {"HandleSeed", kSysVarText, kProtected, HeaderRead::kHandle, kHeaderPosHandleSeed},
    {"CurrentLayer", kSysVarLong, kOpen, HeaderRead::kId, kHeaderPosCurrentIds},
    {"CurrentTextStyle", kSysVarLong, kOpen, HeaderRead::kId, kHeaderPosCurrentIds + 1},
    {"CurrentLinetype", kSysVarLong, kOpen, HeaderRead::kId, kHeaderPosCurrentIds + 2},
    {"CurrentDimStyle", kSysVarLong, kOpen, HeaderRead::kId, kHeaderPosCurrentIds + 3},
    {"CurrentMlineStyle", kSysVarLong, kOpen, HeaderRead::kId, kHeaderPosCurrentIds + 4},
    // The two space-settings records: limits and coordinate system of model space and of paper space.
    {"LimitsMin", kSysVarPoint2, kOpen, HeaderRead::kLimitsMin, kModelSpace},
    {"LimitsMax", kSysVarPoint2, kOpen, HeaderRead::kLimitsMax, kModelSpace},
    {"UcsOrigin", kSysVarPoint3, kOpen, HeaderRead::kUcsOrigin, kModelSpace},
    {"UcsXAxis", kSysVarPoint3, kOpen, HeaderRead::kUcsXAxis, kModelSpace},
    {"UcsYAxis", kSysVarPoint3, kOpen, HeaderRead::kUcsYAxis, kModelSpace},
    {"PaperLimitsMin", kSysVarPoint2, kOpen, HeaderRead::kLimitsMin, kPaperSpace},
    {"PaperLimitsMax", kSysVarPoint2, kOpen, HeaderRead::kLimitsMax, kPaperSpace},
    {"PaperUcsOrigin", kSysVarPoint3, kOpen, HeaderRead::kUcsOrigin, kPaperSpace},
    {"PaperUcsXAxis", kSysVarPoint3, kOpen, HeaderRead::kUcsXAxis, kPaperSpace},
    {"PaperUcsYAxis", kSysVarPoint3, kOpen, HeaderRead::kUcsYAxis, kPaperSpace},
    // The drawing's own objects: tables, dictionaries, space blocks and fixed linetypes.
    {"BlockTable", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosTables},
    {"LayerTable", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosTables + 1},
    {"TextStyleTable", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosTables + 2},
    {"LinetypeTable", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosTables + 3},
    {"ViewTable", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosTables + 4},
    {"UcsTable", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosTables + 5},
    {"ViewportTable", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosTables + 6},
    {"AppIdTable", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosTables + 7},
    {"DimStyleTable", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosTables + 8},
    {"ViewportNumberTable", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosTables + 9},
    {"MlineStyleDictionary", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosDictionaries},
    {"GroupDictionary", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosDictionaries + 1},
    {"RootDictionary", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosRootDictionary},
    // The space block records at block-table positions -2 (paper space) and -3 (model space).
    {"PaperSpaceBlock", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosSpecials},
    {"ModelSpaceBlock", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosSpecials + 1},
    {"ByLayerLinetype", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosSpecials + 2},
    {"ByBlockLinetype", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosSpecials + 3},
    {"ContinuousLinetype", kSysVarLong, kProtected, HeaderRead::kId, kHeaderPosSpecials + 4},
    // The settings SETTING changes: orthogonal drawing, the surface densities and segments, the spline
    // segments.
    {"Orthogonal", kSysVarShort, kOpen, HeaderRead::kInt, kHeaderPosOrthogonal, 0, &kOnOff},
    {"SurfaceDensity1", kSysVarShort, kOpen, HeaderRead::kInt, kPosSurfaceDensity1, 0, &kSurfaceDensityRange},
    {"SurfaceDensity2", kSysVarShort, kOpen, HeaderRead::kInt, kPosSurfaceDensity2, 0, &kSurfaceDensityRange},
    {"SurfaceSegments", kSysVarShort, kOpen, HeaderRead::kInt, kPosSurfaceSegments, kSysVarLimitsUsed, nullptr},
    {"SplineSegments", kSysVarShort, kOpen, HeaderRead::kRealCount, kPosSplineSegments, 0, nullptr},
    // The surface commands' wireframe output (off in a new drawing: the surfaces are meshes).
    {"SurfaceWireframe", kSysVarShort, kOpen, HeaderRead::kInt, kPosSurfaceWireframe, 0, &kOnOff},
};
constexpr int kHeaderVariableCount = static_cast<int>(sizeof kHeaderVariables / sizeof kHeaderVariables[0]);

// The header variables of the current drawing; null while no drawing is current.
const HeaderVars* CurrentHeader() {
    const DatabaseImpl* database = DatabaseImplOf(CurrentDatabaseWrapper());
    return database ? database->HeaderVariables() : nullptr;
}

// A space-settings record of the current drawing: the command layer's copy while the drawing is current
// with that copy installed (the commands change it there), else the header's own record.
void SpaceSettingsRead(const HeaderVars* header, int which, HeaderRead read, double* out) {
    const HeaderViewBlock& own = header->views[which];
    const LegacySpaceSettings* legacy = HeaderVarsIsCurrent(header) ? LegacySpaceSettingsOf(which) : nullptr;
    auto put2 = [out](const Point2& p) {
        out[0] = p.x;
        out[1] = p.y;
    };
    auto put3 = [out](double x, double y, double z) {
        out[0] = x;
        out[1] = y;
        out[2] = z;
    };
    switch (read) {
        case HeaderRead::kLimitsMin:
            put2(legacy ? legacy->planePoints[0] : own.planePoints[0]);
            break;
        case HeaderRead::kLimitsMax:
            put2(legacy ? legacy->planePoints[1] : own.planePoints[1]);
            break;
        case HeaderRead::kUcsOrigin: {
            const Point3& p = legacy ? legacy->origin : own.origin;
            put3(p.x, p.y, p.z);
            break;
        }
        default: {
            const int axis = read == HeaderRead::kUcsXAxis ? 0 : 1;
            const Vector3& v = legacy ? legacy->axes[axis] : own.axes[axis];
            put3(v.x, v.y, v.z);
            break;
        }
    }
}

// Reads a header variable of the current drawing; 0 while no drawing is current or the read fails.
int HeaderVariableRead(int operation, int type, int number, SysVarResult* area) {
    const HeaderVars* header = CurrentHeader();
    if (operation != kSysVarRead || !header || number < 0 || number >= kHeaderVariableCount) return 0;
    const HeaderVariable& v = kHeaderVariables[number];
    switch (v.read) {
        case HeaderRead::kReal:
            return HeaderVarsGetReal(header, v.position, &area->value.real) == kStatusOk ? type : 0;
        case HeaderRead::kRealCount: {
            double real = 0.0;
            if (HeaderVarsGetReal(header, v.position, &real) != kStatusOk) return 0;
            area->value.shortValue = static_cast<std::int16_t>(real);
            return type;
        }
        case HeaderRead::kInt:
        case HeaderRead::kColour: {
            std::int32_t value = 0;
            const int status = v.read == HeaderRead::kInt ? HeaderVarsGetInt(header, v.position, &value)
                                                          : HeaderVarsGetColor(header, v.position, &value);
            if (status != kStatusOk) return 0;
            area->value.shortValue = static_cast<std::int16_t>(value);
            return type;
        }
        case HeaderRead::kText: {
            char* text = nullptr;
            if (HeaderVarsGetText(header, v.position, &text) != kStatusOk) return 0;
            std::snprintf(area->value.text, sizeof area->value.text, "%s", text ? text : "");
            MemFree(text);
            return type;
        }
        case HeaderRead::kId: {
            ObjectId id = kNullObjectId;
            if (HeaderVarsGetId(header, v.position, &id) != kStatusOk) return 0;
            area->value.longValue = static_cast<std::int32_t>(id);
            return type;
        }
        case HeaderRead::kHandle: {
            Handle64 seed{};
            HeaderVarsGetHandleSeed(header, &seed);
            char hex[32];
            Handle64ToHex(seed, hex);
            std::snprintf(area->value.text, sizeof area->value.text, "%s", hex);
            return type;
        }
        default:
            SpaceSettingsRead(header, v.position, v.read, area->value.point);
            return type;
    }
}

// The current drawing's name (the session's text).
int DrawingNameRead(int operation, int, int, SysVarResult* area) {
    if (operation != kSysVarRead) return 0;
    std::snprintf(area->value.text, sizeof area->value.text, "%s", AppDrawingBaseName());
    return kSysVarText;
}

// Minutes between automatic saves (the AutoSaveMinutes setting; 0 when unset: off).
int AutoSaveMinutesRead(int operation, int, int, SysVarResult* area) {
    if (operation != kSysVarRead) return 0;
    const char* text = SettingLookup("AutoSaveMinutes");
    const long minutes = text ? std::strtol(text, nullptr, 10) : 0;
    area->value.shortValue = static_cast<std::int16_t>(minutes > 0 && minutes < 32767 ? minutes : 0);
    return kSysVarShort;
}

constexpr SysVarDescriptor MakeHeaderDescriptor(int i) {
    return {kHeaderVariables[i].name, kHeaderVariables[i].type, kHeaderVariables[i].flags, nullptr, nullptr,
            &HeaderVariableRead, kHeaderVariables[i].limits, kHeaderVariables[i].range};
}

// Unit suffixes on typed distances (the unit-suffix bit of the session's unit conversion settings; off at
// start-up).
int UnitSuffixesRead(int operation, int, int, SysVarResult* area) {
    if (operation != kSysVarRead) return 0;
    area->value.shortValue = (UnitConversionSettingsCurrent().flags & kUnitSuffixesOn) != 0 ? 1 : 0;
    return kSysVarShort;
}
int UnitSuffixesWrite(std::int16_t on) {
    std::int16_t& flags = UnitConversionSettingsCurrent().flags;
    flags = static_cast<std::int16_t>(on ? flags | kUnitSuffixesOn : flags & ~kUnitSuffixesOn);
    return kSysVarSetDone;
}

// The variables of the session itself, after the header variables; a settable one has its write in
// kSessionWrites at the same place.
constexpr SysVarDescriptor kSessionVariables[] = {
    {"DrawingName", kSysVarText, kSysVarFlagReadOnly, nullptr, nullptr, &DrawingNameRead},
    {"AutoSaveMinutes", kSysVarShort, kSysVarFlagReadOnly, nullptr, nullptr, &AutoSaveMinutesRead},
    {"UnitSuffixes", kSysVarShort, kOpen, nullptr, nullptr, &UnitSuffixesRead, 0, &kOnOff},
};
using SessionShortWrite = int (*)(std::int16_t value);
constexpr SessionShortWrite kSessionWrites[] = {nullptr, nullptr, &UnitSuffixesWrite};
static_assert(sizeof kSessionWrites / sizeof kSessionWrites[0] ==
              sizeof kSessionVariables / sizeof kSessionVariables[0]);
constexpr std::size_t kSessionVariableCount = sizeof kSessionVariables / sizeof kSessionVariables[0];
constexpr std::size_t kDefaultCount = kHeaderVariableCount + kSessionVariableCount;

template <std::size_t... I>
constexpr std::array<SysVarDescriptor, kDefaultCount> MakeDefaultTable(std::index_sequence<I...>) {
    std::array<SysVarDescriptor, kDefaultCount> table{{MakeHeaderDescriptor(static_cast<int>(I))...}};
    for (std::size_t k = 0; k < kSessionVariableCount; ++k)
        table[kHeaderVariableCount + k] = kSessionVariables[k];
    return table;
}

// The program's table: the header variables first (their number is their row), then the session's.
constexpr std::array<SysVarDescriptor, kDefaultCount> kDefaultTableArray =
    MakeDefaultTable(std::make_index_sequence<kHeaderVariableCount>{});
constexpr const SysVarDescriptor* kDefaultTable = kDefaultTableArray.data();

const SysVarDescriptor* g_table = kDefaultTable;
std::size_t g_tableCount = kDefaultCount;

// Names compare without regard to case (ASCII letters).
bool SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char x = static_cast<unsigned char>(*a);
        const unsigned char y = static_cast<unsigned char>(*b);
        const unsigned char lx = x >= 'A' && x <= 'Z' ? static_cast<unsigned char>(x + ('a' - 'A')) : x;
        const unsigned char ly = y >= 'A' && y <= 'Z' ? static_cast<unsigned char>(y + ('a' - 'A')) : y;
        if (lx != ly) return false;
        if (x == 0) return true;
    }
}

int SysVarFind(const char* name) {
    if (!name) return -1;
    for (std::size_t i = 0; i < g_tableCount; ++i)
        if (g_table[i].name && SameName(g_table[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Reads the value from the descriptor's storage; the type answered.
int StorageRead(const SysVarDescriptor& d, SysVarResult* result) {
    const void* storage = d.storage;
    switch (d.type) {
        case kSysVarReal:
        case kSysVarRealAngle:
        case kSysVarRealDistance:
            if (!storage) return 0;
            result->value.real = *static_cast<const double*>(storage);
            return kSysVarReal;
        case kSysVarPoint2:
        case kSysVarPoint2Pair: {
            if (!storage) return 0;
            const double* const* pair = static_cast<const double* const*>(storage);
            result->value.point[0] = *pair[0];
            result->value.point[1] = *pair[1];
            return kSysVarPoint2;
        }
        case kSysVarShort:
            if (!storage) return 0;
            result->value.shortValue = *static_cast<const std::int16_t*>(storage);
            return kSysVarShort;
        case kSysVarText: {
            if (!storage) return 0;
            const char* text = static_cast<const char*>(storage);
            if (d.textFlags && (*d.textFlags & 0x1)) text = *static_cast<const char* const*>(storage);
            std::snprintf(result->value.text, sizeof result->value.text, "%s", text ? text : "");
            return kSysVarText;
        }
        case kSysVarNoValue6:
        case kSysVarNoValue7:
            return d.type;
        case kSysVarPoint3:
        case kSysVarPoint3Other: {
            if (!storage) return 0;
            const double* p = static_cast<const double*>(storage);
            for (int k = 0; k < 3; ++k) result->value.point[k] = p[k];
            return kSysVarPoint3;
        }
        case kSysVarLong:
            if (!storage) return 0;
            result->value.longValue = *static_cast<const std::int32_t*>(storage);
            return kSysVarLong;
        default:
            return 0;
    }
}

// The type an accessor's answer stands for.
int AccessorType(int descriptorType, int answered) {
    if (answered <= 0) return 0;
    switch (descriptorType) {
        case kSysVarRealAngle:
        case kSysVarRealDistance:
            return kSysVarReal;
        case kSysVarPoint2Pair:
            return kSysVarPoint2;
        case kSysVarPoint3:
        case kSysVarPoint3Other:
            return answered == kSysVarPoint2 && g_twoDimensional ? kSysVarPoint2 : kSysVarPoint3;
        default:
            return answered;
    }
}

}  // namespace

int SysVarGet(const char* name, int* index, SysVarResult* result, int flags) {
    if (!result) return kSysVarGetAnswer;
    const int number = SysVarFind(name);
    if (number < 0 || ((g_table[number].flags & kSysVarFlagProtected) && !(flags & kSysVarCallerProtected))) {
        result->type = 0;
        return kSysVarGetAnswer;
    }
    g_callerFlags = flags;
    if (index) *index = number;
    const SysVarDescriptor& d = g_table[number];
    std::memset(&result->value, 0, sizeof result->value);
    if (d.accessor) {
        result->type = static_cast<std::int16_t>(AccessorType(d.type, d.accessor(kSysVarRead, d.type, number, result)));
        // An accessor's text is kept within the record.
        if (result->type == kSysVarText) result->value.text[kSysVarTextMax - 1] = '\0';
    } else {
        result->type = static_cast<std::int16_t>(StorageRead(d, result));
    }
    return kSysVarGetAnswer;
}

int SysVarCallerFlags() {
    return g_callerFlags;
}

int SysVarTwoDimensional(int on) {
    const int old = g_twoDimensional;
    g_twoDimensional = on != 0;
    return old;
}

const SysVarDescriptor* SysVarTableSwap(const SysVarDescriptor* table, std::size_t count,
                                        std::size_t* previousCount) {
    const SysVarDescriptor* previous = g_table;
    if (previousCount) *previousCount = g_tableCount;
    if (table) {
        g_table = table;
        g_tableCount = count;
    } else {
        g_table = kDefaultTable;
        g_tableCount = kDefaultCount;
    }
    return previous;
}

const SysVarDescriptor* SysVarTableDefault(std::size_t* count) {
    if (count) *count = kDefaultCount;
    return kDefaultTable;
}

const SysVarDescriptor* SysVarDescriptorAt(int row) {
    return row >= 0 && static_cast<std::size_t>(row) < g_tableCount ? &g_table[row] : nullptr;
}

namespace {

// The limits of a 16-bit variable: its range, else its limits word, else the 16-bit range.
void ShortLimits(const SysVarDescriptor& d, int* low, int* high) {
    if (d.range && d.range->kind == kSysVarRangeLimits) {
        *low = d.range->low;
        *high = d.range->high;
    } else if (d.range) {
        *low = 0;
        *high = 1;
    } else if (d.limits & kSysVarLimitsUsed) {
        *low = (d.limits & kSysVarLimitsFromOne) ? 1 : 0;
        *high = 32767;
    } else {
        *low = -32768;
        *high = 32767;
    }
}

// Stores a value of the command layer's copy, its old bytes recorded for undo.
template <typename T>
void CopyStore(HeaderLegacyCopy* copy, void* region, std::size_t regionSize, T* slot, T value) {
    std::uint16_t number = 0, offset = 0;
    if (!UndoAddressEncode(slot, sizeof *slot, &number, &offset)) UndoRegionRegister(region, regionSize);
    UndoRecordChange(0, slot, static_cast<int>(sizeof *slot), 1, "SysVarSet");
    *slot = value;
    (void)copy;
}

}  // namespace

int SysVarSet(const char* name, const TypedValue& value) {
    const int number = SysVarFind(name);
    if (number < 0) return kSysVarSetRefused;
    const SysVarDescriptor& d = g_table[number];
    if (d.flags & (kSysVarFlagReadOnly | kSysVarFlagProtected)) return kSysVarSetRefused;
    if (g_table != kDefaultTable) return kSysVarSetRefused;
    // A settable variable of the session: a 16-bit value within its limits, kept by the session.
    if (number >= kHeaderVariableCount) {
        const SessionShortWrite write = kSessionWrites[number - kHeaderVariableCount];
        if (!write || d.type != kSysVarShort || value.code != kSysVarShort) return kSysVarSetRefused;
        int low = 0, high = 0;
        ShortLimits(d, &low, &high);
        if (value.value.int16 < low || value.value.int16 > high) return kSysVarStatusOutOfRange;
        return write(value.value.int16);
    }
    // The header variables of the program's own table are set in the current drawing's copy.
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (!copy || !CurrentHeader()) return kSysVarSetRefused;
    const HeaderVariable& v = kHeaderVariables[number];
    if (d.type == kSysVarShort && value.code == kSysVarShort) {
        int low = 0, high = 0;
        ShortLimits(d, &low, &high);
        const int n = value.value.int16;
        if (n < low || n > high) return kSysVarStatusOutOfRange;
        if (v.read == HeaderRead::kInt) {
            CopyStore(copy, copy->values, sizeof copy->values, &copy->values[v.position], static_cast<std::int32_t>(n));
            return kSysVarSetDone;
        }
        if (v.read == HeaderRead::kRealCount) {
            CopyStore(copy, copy->reals, sizeof copy->reals, &copy->reals[v.position], static_cast<double>(n));
            return kSysVarSetDone;
        }
        return kSysVarSetRefused;
    }
    const bool real = d.type == kSysVarReal || d.type == kSysVarRealAngle || d.type == kSysVarRealDistance;
    if (real && v.read == HeaderRead::kReal &&
        (value.code == kSysVarReal || value.code == kSysVarRealAngle || value.code == kSysVarRealDistance)) {
        CopyStore(copy, copy->reals, sizeof copy->reals, &copy->reals[v.position], value.value.real);
        return kSysVarSetDone;
    }
    return kSysVarSetRefused;
}

}  // namespace drafter
