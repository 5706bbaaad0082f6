// Named settings (sources, overrides, the environment) and system-variable reads (types, protection,
// accessors, the bounded text copy, the header variables of the current drawing).
#include "app/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "database/tables/header_vars.h"
#include "foundation/path.h"

namespace drafter {
namespace {

void Put(char (&field)[kPreferenceTextMax], const char* text) {
    std::snprintf(field, sizeof field, "%s", text);
}

class SettingLookupTest : public testing::Test {
protected:
    void SetUp() override {
        SessionPreferences() = PreferencesRecord{};
        for (int i = 0; i < 3; ++i) SettingOverrideStore(i, nullptr);
        SettingProgramDirectoryStore(nullptr);
        SettingsInstall();
    }
    void TearDown() override {
        SettingLookupSet(nullptr);
        SessionPreferences() = PreferencesRecord{};
        for (int i = 0; i < 3; ++i) SettingOverrideStore(i, nullptr);
        SettingProgramDirectoryStore(nullptr);
        for (const char* name : kSettingNames) unsetenv(name);
        unsetenv("NotASetting");
        unsetenv("supportpath");
    }
};

TEST_F(SettingLookupTest, EachNameReadsItsSourceThenTheEnvironment) {
    PreferencesRecord& p = SessionPreferences();
    Put(p.tempDirectory, "/prefs/tmp");
    Put(p.supportPath, "/prefs/support");
    Put(p.logFile, "prefs.log");
    Put(p.menuFile, "prefs.dfm");
    Put(p.textEditor, "");  // empty: the environment
    Put(p.configDirectory, "/prefs/config");
    setenv("MTextEditor", "env-editor", 1);
    setenv("SupportPath", "/env/support", 1);  // the preferences text wins
    setenv("NotASetting", "env-only", 1);
    setenv("supportpath", "/env/lower", 1);
    SettingOverrideStore(1, "override.log");
    SettingOverrideStore(2, "");  // set but empty: wins, then falls to the environment
    setenv("MenuFile", "env.dfm", 1);
    SettingProgramDirectoryStore("/opt/drafter");

    struct Case {
        const char* name;
        const char* expected;  // null: no answer
    };
    const Case cases[] = {
        {"TempDirectory", "/prefs/tmp"},
        {"ProgramDirectory", "/opt/drafter"},
        {"SupportPath", "/prefs/support"},
        {"DriverPath", nullptr},  // empty and no environment variable
        {"LogFile", "override.log"},
        {"MenuFile", "env.dfm"},
        {"MTextEditor", "env-editor"},
        {"ConfigDirectory", "/prefs/config"},
        {"NotASetting", "env-only"},
        {"supportpath", "/env/lower"},  // names are case-sensitive: not the setting
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const char* value = SettingLookup(c.name);
        if (c.expected) {
            ASSERT_NE(value, nullptr);
            EXPECT_STREQ(value, c.expected);
        } else {
            EXPECT_EQ(value, nullptr);
        }
    }
    // A set override replaces the preferences text; cleared, the preferences answer again.
    SettingOverrideStore(0, "/override/tmp");
    EXPECT_STREQ(SettingLookup("TempDirectory"), "/override/tmp");
    SettingOverrideStore(0, nullptr);
    EXPECT_STREQ(SettingLookup("TempDirectory"), "/prefs/tmp");
    // The answer points into the preferences record itself.
    EXPECT_EQ(SettingLookup("SupportPath"), p.supportPath);
}

TEST_F(SettingLookupTest, EveryNameHasItsOwnSource) {
    // Each of the 14 names, given a distinct preference or override, answers its own text.
    PreferencesRecord& p = SessionPreferences();
    char (PreferencesRecord::*fields[])[kPreferenceTextMax] = {
        &PreferencesRecord::tempDirectory,    nullptr,
        &PreferencesRecord::supportPath,      &PreferencesRecord::driverPath,
        &PreferencesRecord::logFile,          &PreferencesRecord::menuFile,
        &PreferencesRecord::textEditor,       &PreferencesRecord::fontMapFile,
        &PreferencesRecord::drawingDirectory, &PreferencesRecord::templateDirectory,
        &PreferencesRecord::helpFile,         &PreferencesRecord::dictionaryFile,
        &PreferencesRecord::plotDirectory,    &PreferencesRecord::configDirectory,
    };
    for (int i = 0; i < 14; ++i)
        if (fields[i]) std::snprintf(p.*fields[i], kPreferenceTextMax, "value %d", i + 1);
    SettingProgramDirectoryStore("value 2");
    for (int i = 0; i < 14; ++i) {
        const char* value = SettingLookup(kSettingNames[i]);
        ASSERT_NE(value, nullptr) << kSettingNames[i];
        EXPECT_EQ(std::string(value), "value " + std::to_string(i + 1)) << kSettingNames[i];
    }
}

// ---- System variables --------------------------------------------------------------------------------------

double g_real = 2.5;
double g_x = 1.0, g_y = 2.0;
double* g_pair[2] = {&g_x, &g_y};
std::int16_t g_short = -7;
std::int32_t g_long = 123456;
double g_point[3] = {1, 2, 3};
char g_text[] = "inline text";
std::string g_longText(400, 'x');
const char* g_textAddress = nullptr;
const std::uint8_t kTextIsAddress = 0x1;
const std::uint8_t kTextInline = 0x0;
int g_seenFlags = -1;

int PointAccessor(int operation, int, int, SysVarResult* area) {
    EXPECT_EQ(operation, kSysVarRead);
    g_seenFlags = SysVarCallerFlags();
    area->value.point[0] = 9;
    area->value.point[1] = 8;
    return kSysVarPoint2;  // answers a 2-D point
}
int NothingAccessor(int, int, int, SysVarResult*) {
    return 0;
}

const SysVarDescriptor kTestTable[] = {
    {"Real", kSysVarReal, 0, &g_real, nullptr, nullptr},
    {"Pair", kSysVarPoint2, 0, g_pair, nullptr, nullptr},
    {"Short", kSysVarShort, 0, &g_short, nullptr, nullptr},
    {"Angle", kSysVarRealAngle, 0, &g_real, nullptr, nullptr},
    {"Text", kSysVarText, 0, g_text, &kTextInline, nullptr},
    {"Six", kSysVarNoValue6, 0, nullptr, nullptr, nullptr},
    {"Seven", kSysVarNoValue7, 0, nullptr, nullptr, nullptr},
    {"Distance", kSysVarRealDistance, 0, &g_real, nullptr, nullptr},
    {"Point", kSysVarPoint3, 0, g_point, nullptr, nullptr},
    {"Long", kSysVarLong, 0, &g_long, nullptr, nullptr},
    {"PairToo", kSysVarPoint2Pair, 0, g_pair, nullptr, nullptr},
    {"PointOther", kSysVarPoint3Other, 0, g_point, nullptr, nullptr},
    {"Protected", kSysVarShort, kSysVarFlagProtected, &g_short, nullptr, nullptr},
    {"LongText", kSysVarText, 0, &g_textAddress, &kTextIsAddress, nullptr},
    {"ViaAccessor", kSysVarPoint3, 0, nullptr, nullptr, &PointAccessor},
    {"ViaAccessorOther", kSysVarPoint3Other, 0, nullptr, nullptr, &PointAccessor},
    {"NoValue", kSysVarReal, 0, nullptr, nullptr, &NothingAccessor},
};

class SysVarGetTest : public testing::Test {
protected:
    void SetUp() override {
        g_textAddress = g_longText.c_str();
        SysVarTableSwap(kTestTable, std::size(kTestTable));
    }
    void TearDown() override {
        SysVarTableSwap(nullptr, 0);
        SysVarTwoDimensional(0);
    }
};

TEST_F(SysVarGetTest, TypesProtectionAndAccessors) {
    struct Case {
        const char* name;
        int flags;
        bool twoD;
        int type;
        int index;  // -1: not stored
    };
    const Case cases[] = {
        {"Real", 0, false, 1, 0},        {"Pair", 0, false, 2, 1},
        {"Short", 0, false, 3, 2},       {"Angle", 0, false, 1, 3},
        {"Text", 0, false, 5, 4},        {"Six", 0, false, 6, 5},
        {"Seven", 0, false, 7, 6},       {"Distance", 0, false, 1, 7},
        {"Point", 0, false, 9, 8},       {"Long", 0, false, 10, 9},
        {"PairToo", 0, false, 2, 10},    {"PointOther", 0, false, 9, 11},
        {"Protected", 0, false, 0, -1},  {"Protected", 1, false, 0, -1},
        {"Protected", 2, false, 3, 12},  {"Protected", 3, false, 3, 12},
        {"ViaAccessor", 0, false, 9, 14},        // a 2-D answer reads as 3-D
        {"ViaAccessor", 0, true, 2, 14},         // kept while the 2-D switch is on
        {"ViaAccessorOther", 0, false, 9, 15},   {"ViaAccessorOther", 0, true, 2, 15},
        {"NoValue", 0, false, 0, 16},
        {"real", 0, false, 0, -1},  // names are exact
        {"Missing", 2, false, 0, -1},
        {nullptr, 0, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " flags " + std::to_string(c.flags));
        SysVarTwoDimensional(c.twoD ? 1 : 0);
        SysVarResult result;
        result.word = 0x5A5A;
        result.type = 77;
        int index = -1;
        EXPECT_EQ(SysVarGet(c.name, &index, &result, c.flags), kSysVarGetAnswer);
        EXPECT_EQ(result.type, c.type);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(result.word, 0x5A5A);  // the record's first word is left alone
    }
}

TEST_F(SysVarGetTest, ValuesAndTheBoundedTextCopy) {
    SysVarResult r;
    SysVarGet("Angle", nullptr, &r, 0);
    EXPECT_EQ(r.value.real, 2.5);
    SysVarGet("Pair", nullptr, &r, 0);
    EXPECT_EQ(r.value.point[0], 1.0);
    EXPECT_EQ(r.value.point[1], 2.0);
    SysVarGet("Short", nullptr, &r, 0);
    EXPECT_EQ(r.value.shortValue, -7);
    SysVarGet("Long", nullptr, &r, 0);
    EXPECT_EQ(r.value.longValue, 123456);
    SysVarGet("PointOther", nullptr, &r, 0);
    EXPECT_EQ(r.value.point[2], 3.0);
    SysVarGet("Text", nullptr, &r, 0);
    EXPECT_STREQ(r.value.text, "inline text");
    // A text longer than the record is cut to it, terminated.
    SysVarGet("LongText", nullptr, &r, 0);
    EXPECT_EQ(r.type, kSysVarText);
    EXPECT_EQ(std::strlen(r.value.text), static_cast<std::size_t>(kSysVarTextMax - 1));
    // The accessor sees the caller's flags.
    SysVarGet("ViaAccessor", nullptr, &r, 3);
    EXPECT_EQ(g_seenFlags, 3);
    EXPECT_EQ(r.value.point[0], 9.0);
}

TEST(SysVarDefaultTable, HeaderVariablesReadTheCurrentDrawing) {
    SysVarTableSwap(nullptr, 0);
    SysVarResult r;
    // No current drawing: no value.
    HeaderLegacyHooks saved = HeaderLegacyHooksSet(HeaderLegacyHooks{});
    EXPECT_EQ(SysVarGet("TextHeight", nullptr, &r, 0), kSysVarGetAnswer);
    EXPECT_EQ(r.type, 0);
    static HeaderLegacyCopy copy;
    copy.reals[kHeaderPosTextHeight] = 0.25;
    copy.values[kHeaderPosUnitMode] = 2;
    HeaderLegacyHooks hooks;
    hooks.copy = &copy;
    HeaderLegacyHooksSet(hooks);
    SysVarGet("TextHeight", nullptr, &r, 0);
    EXPECT_EQ(r.type, kSysVarReal);  // a distance reads as a real
    EXPECT_EQ(r.value.real, 0.25);
    SysVarGet("UnitMode", nullptr, &r, 0);
    EXPECT_EQ(r.type, kSysVarShort);
    EXPECT_EQ(r.value.shortValue, 2);
    SysVarGet("DrawingName", nullptr, &r, 0);
    EXPECT_EQ(r.type, kSysVarText);
    HeaderLegacyHooksSet(saved);
}

}  // namespace
}  // namespace drafter
