// Named settings (sources, overrides, the environment) and system-variable reads (types, protection,
// accessors, the bounded text copy, the header variables of the current drawing).
#include "app/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <strings.h>

#include <cstring>
#include <string>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "database/core/object_services.h"
#include "database/tables/header_vars.h"
#include "editing/limits.h"
#include "editing/settings_copy.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/support/object_model_stop.h"

namespace drafter {
namespace {

// Taking the array by reference keeps its size, so sizeof is the whole field and not a pointer. A
// text longer than the field is cut and still terminated.
void Put(char (&field)[kPreferenceTextMax], const char* text) {
    std::snprintf(field, sizeof field, "%s", text);
}

// Settings come from process-wide state: the preferences record, three overrides, the program
// directory and the environment. The fixture resets the first three before and after each test,
// and TearDown also removes the variables, so that one test's values do not answer in another. A
// test that sets a further variable must add it to TearDown.
class SettingLookupTest : public testing::Test {
protected:
    void SetUp() override {
        SessionPreferences() = PreferencesRecord{};
        // Null clears an override. An empty text would still count as set and hide the preferences
        // text, so the reset has to pass null.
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
        // These two names are not in kSettingNames, so the loop above does not reach them.
        unsetenv("NotASetting");
        unsetenv("supportpath");
    }
};

// The order checked is override, then preferences text, then environment. An empty result from the
// first two moves on to the environment, and a name with nothing in any source answers null. The
// sources are filled with different texts, so each expected string shows which source answered.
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
    // Override 1 belongs to LogFile: the preferences hold prefs.log, and the expected answer is
    // override.log. Override 0 is TempDirectory and override 2 is MenuFile.
    SettingOverrideStore(1, "override.log");
    SettingOverrideStore(2, "");  // set but empty: wins, then falls to the environment
    // MenuFile has three candidates: prefs.dfm in the preferences, an empty override and this
    // variable. The empty override hides prefs.dfm, and because it is empty the lookup goes on to
    // env.dfm.
    setenv("MenuFile", "env.dfm", 1);
    // The program directory has a store of its own and no field in the preferences record.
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
    // Clearing the override must bring back /prefs/tmp, which shows that the override did not
    // overwrite the preferences field.
    SettingOverrideStore(0, nullptr);
    EXPECT_STREQ(SettingLookup("TempDirectory"), "/prefs/tmp");
    // The answer points into the preferences record itself.
    EXPECT_EQ(SettingLookup("SupportPath"), p.supportPath);
}

// Because the texts differ, two names wired to the same source, or swapped, would show up as a
// wrong number.
TEST_F(SettingLookupTest, EveryNameHasItsOwnSource) {
    // Each of the 14 names, given a distinct preference or override, answers its own text.
    PreferencesRecord& p = SessionPreferences();
    // Pointers to members, in the order of kSettingNames: slot i must be the field that name i
    // reads. Slot 1 is null because ProgramDirectory is not kept in the record. A name added or
    // moved there needs the same change here and in the loop bounds.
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
    // ProgramDirectory is at index 1, so its text must be "value 2" to fit the i + 1 numbering
    // used for the fields.
    SettingProgramDirectoryStore("value 2");
    for (int i = 0; i < 14; ++i) {
        const char* value = SettingLookup(kSettingNames[i]);
        // The check has to stop the test on null, since the next line builds a std::string from
        // the pointer.
        ASSERT_NE(value, nullptr) << kSettingNames[i];
        EXPECT_EQ(std::string(value), "value " + std::to_string(i + 1)) << kSettingNames[i];
    }
}

// ---- System variables --------------------------------------------------------------------------------------

double g_real = 2.5;
double g_x = 1.0, g_y = 2.0;
// The storage of a pair is an array of two pointers to separate doubles, unlike g_point, whose
// three coordinates lie next to each other. A read has to follow each pointer, giving 1.0 and 2.0.
double* g_pair[2] = {&g_x, &g_y};
std::int16_t g_short = -7;
std::int32_t g_long = 123456;
double g_point[3] = {1, 2, 3};
char g_text[] = "inline text";
// Must stay longer than kSysVarTextMax - 1 characters, or the LongText read would no longer be
// cut.
std::string g_longText(400, 'x');
// The LongText descriptor stores the address of this pointer, so the reader follows one more level
// than for g_text. kTextIsAddress in the descriptor marks that case, and kTextInline marks
// characters stored in place.
const char* g_textAddress = nullptr;
const std::uint8_t kTextIsAddress = 0x1;
const std::uint8_t kTextInline = 0x0;
// Starts at a value that no test passes as flags, so a match shows that the accessor ran.
int g_seenFlags = -1;

// Stands in for a variable that computes its value. It fills the caller's record directly, and its
// return value, not the descriptor's type, says what was written. Only two coordinates are set, in
// keeping with the 2-D type it returns.
int PointAccessor(int operation, int, int, SysVarResult* area) {
    EXPECT_EQ(operation, kSysVarRead);
    g_seenFlags = SysVarCallerFlags();
    area->value.point[0] = 9;
    area->value.point[1] = 8;
    return kSysVarPoint2;  // answers a 2-D point
}
// Returning 0 means no value: the read then gives type 0, although the variable itself was found.
int NothingAccessor(int, int, int, SysVarResult*) {
    return 0;
}

// The order matters: TypesProtectionAndAccessors expects each entry's position as its index, so
// new entries belong at the end. Entries with an accessor have no storage pointer.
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

// Replaces the table that SysVarGet searches with kTestTable. Swapping in null with a count of 0
// brings back the program's own table, which SysVarHeaderTest relies on.
class SysVarGetTest : public testing::Test {
protected:
    void SetUp() override {
        g_textAddress = g_longText.c_str();
        SysVarTableSwap(kTestTable, std::size(kTestTable));
    }
    void TearDown() override {
        SysVarTableSwap(nullptr, 0);
        // The 2-D switch is shared by the whole process. Left on, it would make a later accessor
        // read answer type 2 where 9 is expected.
        SysVarTwoDimensional(0);
    }
};

// Type 0 covers two outcomes that the index tells apart. A missing, null or refused name leaves
// the index at -1, while NoValue stores 16 because the entry was found and only its accessor had
// nothing to give.
TEST_F(SysVarGetTest, TypesProtectionAndAccessors) {
    struct Case {
        const char* name;
        // Only the bit with value 2 opens a protected variable: flags 0 and 1 are refused, while 2
        // and 3 read Protected as type 3 at index 12.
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
        {"real", 0, false, 1, 0},   // names compare without regard to case
        {"PROTECTED", 0, false, 0, -1},
        {"Missing", 2, false, 0, -1},
        {nullptr, 0, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " flags " + std::to_string(c.flags));
        SysVarTwoDimensional(c.twoD ? 1 : 0);
        SysVarResult result;
        result.word = 0x5A5A;
        // 77 is not a type the cases expect, so a read that forgot to store the type would fail,
        // even where 0 is expected.
        result.type = 77;
        int index = -1;
        // The return value is the same for found, refused and missing names. Callers have to look
        // at the type to learn whether there is a value.
        EXPECT_EQ(SysVarGet(c.name, &index, &result, c.flags), kSysVarGetAnswer);
        EXPECT_EQ(result.type, c.type);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(result.word, 0x5A5A);  // the record's first word is left alone
    }
}

TEST_F(SysVarGetTest, ValuesAndTheBoundedTextCopy) {
    SysVarResult r;
    // The index pointer may be null when the caller does not need the position. An angle comes
    // back as stored, 2.5, with no conversion.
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
    // One place of the record is kept for the terminator, so kSysVarTextMax - 1 of the 400
    // characters remain.
    EXPECT_EQ(std::strlen(r.value.text), static_cast<std::size_t>(kSysVarTextMax - 1));
    // The accessor sees the caller's flags.
    SysVarGet("ViaAccessor", nullptr, &r, 3);
    EXPECT_EQ(g_seenFlags, 3);
    EXPECT_EQ(r.value.point[0], 9.0);
}

// A drawing made current with the command layer's copy installed, as the program keeps one: the header
// accessors write the copy and the member, and SysVarGet reads through the same accessors.
class SysVarHeaderTest : public testing::Test {
protected:
    // The order is required: registry, services and object model have to be up before a database
    // is created. The table swap comes first so that names are looked up in the program's own
    // table.
    void SetUp() override {
        SysVarTableSwap(nullptr, 0);
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        database_ = new ApiDatabase(0);
        ASSERT_NE(nullptr, DatabaseImplOf(database_));
        header_ = DatabaseImplOf(database_)->HeaderVariables();
        // Installs empty hooks and keeps the earlier ones for TearDown. The space settings below
        // are saved for the same reason: they are shared, and a test writes to them.
        saved_ = HeaderLegacyHooksSet(HeaderLegacyHooks{});
        savedSpaces_[0] = *LegacySpaceSettingsOf(0);
        savedSpaces_[1] = *LegacySpaceSettingsOf(1);
    }
    void TearDown() override {
        HeaderLegacyHooksSet(saved_);
        *LegacySpaceSettingsOf(0) = savedSpaces_[0];
        *LegacySpaceSettingsOf(1) = savedSpaces_[1];
        // The drawing must stop being current before it is deleted, or the current pointer would
        // refer to a dead object. The object model is stopped only after the drawing is gone.
        CurrentDatabaseWrapperSet(nullptr);
        delete database_;
        ObjectModelTestStop();
    }
    // Makes the drawing current, with the command layer's copy when withCopy is set.
    void MakeCurrent(bool withCopy) {
        CurrentDatabaseWrapperSet(database_);
        HeaderLegacyHooks hooks;
        // The hooks point at a member of the fixture, so TearDown has to put the saved hooks back
        // before the fixture is destroyed.
        hooks.copy = withCopy ? &copy_ : nullptr;
        HeaderLegacyHooksSet(hooks);
    }
    static SysVarResult Read(const char* name, int flags = 0) {
        SysVarResult r;
        // Preset to a value outside the expected types, so a read that leaves the type alone
        // cannot pass for one that answered 0.
        r.type = 77;
        EXPECT_EQ(kSysVarGetAnswer, SysVarGet(name, nullptr, &r, flags));
        return r;
    }

    ApiDatabase* database_ = nullptr;
    HeaderVars* header_ = nullptr;
    HeaderLegacyHooks saved_;
    HeaderLegacyCopy copy_;
    LegacySpaceSettings savedSpaces_[2];
};

// The names cover a real, a short, a colour, a 2-D point and a 3-D point. They are read with the
// protected flag so that a type of 0 can only come from the absent drawing and not from a refusal.
TEST_F(SysVarHeaderTest, NoCurrentDrawingNoValue) {
    for (const char* name : {"TextHeight", "UnitMode", "CurrentColour", "LimitsMin", "UcsOrigin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(0, Read(name, kSysVarCallerProtected).type);
    }
    EXPECT_EQ(0, Read("HandleSeed", kSysVarCallerProtected).type);
}

TEST_F(SysVarHeaderTest, EachKindReadsTheValueTheAccessorsSet) {
    MakeCurrent(true);
    ASSERT_EQ(kStatusOk, HeaderVarsSetReal(header_, kHeaderPosTextHeight, 0.35));
    // Position 2 is read back as UnitFactor; positions 7 and 8 of the texts are UnitName and
    // UnitLabel.
    ASSERT_EQ(kStatusOk, HeaderVarsSetReal(header_, 2, 25.4));
    ASSERT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosUnitMode, 5));
    ASSERT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosLayoutMode, 7));  // a flag reads as 1
    ASSERT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosLimitsCheckPaper, 1));
    ASSERT_EQ(kStatusOk, HeaderVarsSetInt(header_, kHeaderPosOptionBits, 2));
    ASSERT_EQ(kStatusOk, HeaderVarsSetColor(header_, kHeaderPosSecondColor, 3));
    // CurrentColour must answer the 3 set at the other position; a 5 would mean that the accessor
    // reads the wrong colour.
    ASSERT_EQ(kStatusOk, HeaderVarsSetColor(header_, kHeaderPosColor, 5));  // not the current colour
    ASSERT_EQ(kStatusOk, HeaderVarsSetText(header_, 7, "inch"));
    ASSERT_EQ(kStatusOk, HeaderVarsSetHandleSeed(header_, Handle64FromHex("2A0")));
    // Gives ModelSpaceBlock a recognisable id. PaperSpaceBlock is left unset and is expected to
    // read 0.
    DatabaseImplOf(database_)->SetSpaceBlockRecordId(kSpaceBlockRecordFirst, static_cast<ObjectId>(77));

    struct Case {
        const char* name;
        int flags;
        int type;
        double real;        // types 1
        int integer;        // types 3 and 10
        const char* text;   // type 5
    };
    const Case cases[] = {
        {"TextHeight", 0, kSysVarReal, 0.35, 0, nullptr},  // a distance reads as a real
        {"textheight", 0, kSysVarReal, 0.35, 0, nullptr},  // names are case-insensitive
        {"UNITFACTOR", 0, kSysVarReal, 25.4, 0, nullptr},
        {"UnitMode", 0, kSysVarShort, 0, 5, nullptr},
        {"LayoutMode", 0, kSysVarShort, 0, 1, nullptr},
        {"PaperLimitsCheck", 0, kSysVarShort, 0, 1, nullptr},
        {"LimitsCheck", 0, kSysVarShort, 0, 0, nullptr},
        {"UnitOptions", 0, kSysVarShort, 0, 2, nullptr},
        {"CurrentColour", 0, kSysVarShort, 0, 3, nullptr},
        {"UnitName", 0, kSysVarText, 0, 0, "inch"},
        {"HandleSeed", 0, 0, 0, 0, nullptr},  // protected: flag 2 needed
        {"HandleSeed", 1, 0, 0, 0, nullptr},
        {"HandleSeed", kSysVarCallerProtected, kSysVarText, 0, 0, "2A0"},
        {"BlockTable", 0, 0, 0, 0, nullptr},
        {"BlockTable", kSysVarCallerProtected, kSysVarLong, 0, 0, nullptr},  // none in an empty drawing
        {"CurrentLayer", 0, kSysVarLong, 0, 0, nullptr},
        {"ModelSpaceBlock", kSysVarCallerProtected, kSysVarLong, 0, 77, nullptr},  // block-table position -3
        {"PaperSpaceBlock", kSysVarCallerProtected, kSysVarLong, 0, 0, nullptr},
        {"NoSuchVariable", kSysVarCallerProtected, 0, 0, 0, nullptr},
        {"", 0, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
        const SysVarResult r = Read(c.name, c.flags);
        // The type decides which member of the value is meaningful, so a wrong type ends the test
        // before one is read.
        ASSERT_EQ(c.type, r.type);
        if (c.type == kSysVarReal) {
            // The number is only stored and copied, with no arithmetic, so exact comparison holds
            // even for 0.35.
            EXPECT_EQ(c.real, r.value.real);
        }
        if (c.type == kSysVarShort) {
            EXPECT_EQ(c.integer, r.value.shortValue);
        }
        if (c.type == kSysVarLong) {
            EXPECT_EQ(c.integer, r.value.longValue);
        }
        if (c.type == kSysVarText) {
            EXPECT_STREQ(c.text, r.value.text);
        }
    }
    // The command layer's copy is what a current drawing answers: a change there is seen at once.
    copy_.reals[kHeaderPosTextHeight] = 0.5;
    EXPECT_EQ(0.5, Read("TextHeight").value.real);
    SysVarGet("DrawingName", nullptr, nullptr, 0);  // no record: nothing read, no crash
    EXPECT_EQ(kSysVarText, Read("DrawingName").type);
}

TEST_F(SysVarHeaderTest, ATextIsBoundedByTheCallersRecord) {
    MakeCurrent(false);  // the member holds any length without the command layer's copy
    // Forty characters more than the whole record, so the expected answer is the first
    // kSysVarTextMax - 1 of them.
    const std::string longName(kSysVarTextMax + 40, 'u');
    ASSERT_EQ(kStatusOk, HeaderVarsSetText(header_, 8, longName.c_str()));
    SysVarResult r;
    r.word = 0x1234;
    SysVarGet("UnitLabel", nullptr, &r, 0);
    ASSERT_EQ(kSysVarText, r.type);
    EXPECT_EQ(std::string(kSysVarTextMax - 1, 'u'), std::string(r.value.text));
    EXPECT_EQ(0x1234, r.word);
}

TEST_F(SysVarHeaderTest, PointsOfTheSpaceSettings) {
    // Current without the command layer's copy: the header's own records.
    MakeCurrent(false);
    const Point3 origin{1.0, 2.0, 3.0};
    database_->SetHeaderUcsOrigin(&origin);
    // Index 1 is paper space and index 0 model space. In planePoints, entry 0 is the lower limit
    // and entry 1 the upper one, so this is what PaperLimitsMax reads.
    header_->views[1].planePoints[1] = Point2{420.0, 297.0};
    SysVarResult r = Read("UcsOrigin");
    ASSERT_EQ(kSysVarPoint3, r.type);
    EXPECT_EQ(1.0, r.value.point[0]);
    EXPECT_EQ(2.0, r.value.point[1]);
    EXPECT_EQ(3.0, r.value.point[2]);
    r = Read("PaperLimitsMax");
    ASSERT_EQ(kSysVarPoint2, r.type);
    EXPECT_EQ(420.0, r.value.point[0]);
    EXPECT_EQ(297.0, r.value.point[1]);
    // The test sets no axis, so this reads the default Y axis, whose second coordinate is 1.
    r = Read("UcsYAxis");
    ASSERT_EQ(kSysVarPoint3, r.type);
    EXPECT_EQ(1.0, r.value.point[1]);

    // With the copy: the command layer's records (the limits command changes those).
    MakeCurrent(true);
    LegacySpaceSettingsOf(0)->planePoints[0] = Point2{-5.0, -6.0};
    // An X axis turned to point along Y differs from the usual 1, 0, 0, so reading an untouched
    // record would be noticed.
    LegacySpaceSettingsOf(1)->axes[0] = Vector3{0.0, 1.0, 0.0};
    r = Read("LimitsMin");
    ASSERT_EQ(kSysVarPoint2, r.type);
    EXPECT_EQ(-5.0, r.value.point[0]);
    EXPECT_EQ(-6.0, r.value.point[1]);
    r = Read("PaperUcsXAxis");
    ASSERT_EQ(kSysVarPoint3, r.type);
    EXPECT_EQ(0.0, r.value.point[0]);
    EXPECT_EQ(1.0, r.value.point[1]);
}

TEST(SysVarDefaultTable, EveryNameIsUniqueWithoutRegardToCase) {
    std::size_t count = 0;
    const SysVarDescriptor* table = SysVarTableDefault(&count);
    ASSERT_GT(count, 40u);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_NE(nullptr, table[i].name);
        // Starting at i + 1 compares each pair once and never an entry with itself. Lookup ignores
        // case, so two names differing only in case could not be told apart.
        for (std::size_t j = i + 1; j < count; ++j) EXPECT_NE(0, strcasecmp(table[i].name, table[j].name));
        // A header read always has its accessor: no descriptor of the program points at storage.
        EXPECT_NE(nullptr, table[i].accessor) << table[i].name;
    }
}

}  // namespace
}  // namespace drafter
