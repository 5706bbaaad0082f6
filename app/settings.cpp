// Named settings and system-variable reads.
#include "app/settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/editing_services.h"
#include "database/tables/header_vars.h"
#include "foundation/path.h"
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

PreferencesRecord g_preferences;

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
    return g_preferences;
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
            text = FieldText(g_preferences, source.field);
        }
        if (text && text[0]) return text;
        break;
    }
    return EnvironmentValue(name);
}

void SettingsInstall() {
    SettingLookupSet(&SessionSettingLookup);
}

// ---- System variables --------------------------------------------------------------------------------------

namespace {

int g_callerFlags = 0;
int g_twoDimensional = 0;

// The header variables of the current drawing, read from the command layer's copy by position.
struct HeaderVariable {
    const char* name;
    int type;
    int position;
};
const HeaderVariable kHeaderVariables[] = {
    {"CurrentColour", kSysVarShort, kHeaderPosColor},
    {"LayoutMode", kSysVarShort, kHeaderPosLayoutMode},
    {"UnitMode", kSysVarShort, kHeaderPosUnitMode},
    {"UnitOptions", kSysVarShort, kHeaderPosOptionBits},
    {"TextHeight", kSysVarRealDistance, kHeaderPosTextHeight},
};
constexpr int kHeaderVariableCount = static_cast<int>(sizeof kHeaderVariables / sizeof kHeaderVariables[0]);

// Reads a header variable of the current drawing; 0 while no drawing is current.
int HeaderVariableRead(int operation, int type, int number, SysVarResult* area) {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (operation != kSysVarRead || !copy || number < 0 || number >= kHeaderVariableCount) return 0;
    const int position = kHeaderVariables[number].position;
    if (type == kSysVarShort) {
        area->value.shortValue = static_cast<std::int16_t>(copy->values[position]);
    } else {
        area->value.real = copy->reals[position];
    }
    return type;
}

// The current drawing's name (the session's text).
int DrawingNameRead(int operation, int, int, SysVarResult* area) {
    if (operation != kSysVarRead) return 0;
    std::snprintf(area->value.text, sizeof area->value.text, "%s", AppDrawingBaseName());
    return kSysVarText;
}

SysVarDescriptor MakeHeaderDescriptor(int i) {
    return {kHeaderVariables[i].name, static_cast<std::uint8_t>(kHeaderVariables[i].type), 0, nullptr, nullptr,
            &HeaderVariableRead};
}

// The program's table: the header variables first (their number is their index), then the session's.
const SysVarDescriptor kDefaultTable[] = {
    MakeHeaderDescriptor(0), MakeHeaderDescriptor(1), MakeHeaderDescriptor(2),
    MakeHeaderDescriptor(3), MakeHeaderDescriptor(4),
    {"DrawingName", kSysVarText, 0, nullptr, nullptr, &DrawingNameRead},
};
static_assert(sizeof kDefaultTable / sizeof kDefaultTable[0] == kHeaderVariableCount + 1);

const SysVarDescriptor* g_table = kDefaultTable;
std::size_t g_tableCount = sizeof kDefaultTable / sizeof kDefaultTable[0];

int SysVarFind(const char* name) {
    if (!name) return -1;
    for (std::size_t i = 0; i < g_tableCount; ++i)
        if (g_table[i].name && std::strcmp(g_table[i].name, name) == 0) return static_cast<int>(i);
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
        g_tableCount = sizeof kDefaultTable / sizeof kDefaultTable[0];
    }
    return previous;
}

const SysVarDescriptor* SysVarTableDefault(std::size_t* count) {
    if (count) *count = sizeof kDefaultTable / sizeof kDefaultTable[0];
    return kDefaultTable;
}

}  // namespace drafter
