// SETTING and VIEW through the command loop on the console host: variables set by kind within their limits
// and keywords, the engine's refusals, the listing's patterns; named views saved, overwritten, appended,
// deleted by patterns, restored and refused, and the fresh names of the window side's service.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/settings.h"
#include "commands/common/distance_angle_text.h"
#include "commands/common/unit_file.h"
#include "commands/session/sysvar_command.h"
#include "commands/view/named_views.h"
#include "commands/view/view_changes.h"
#include "database/core/typed_value.h"
#include "database/tables/header_vars.h"
#include "editing/legacy_tables.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace sysvar_views_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// What a probe command saw of the drawing from inside the session.
struct Seen {
    std::vector<LegacyTableEntry> views;
    std::int32_t values[kHeaderPosLast + 1] = {};
    double reals[kHeaderPosLast + 1] = {};
};

class SysVarViewsTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        // AUDIT stands in for a probe that reads the view table and the header copy.
        Probe(kCmdAudit, [this](const char*) {
            seen_ = Seen{};
            const LegacyTableHandle* views = LegacyTableHandleOf(kLegacyTableView);
            for (int i = 0; i < LegacyTableCount(views); ++i) {
                LegacyTableEntry e{};
                if (LegacyTableFetch(views, i, &e) == 0) seen_.views.push_back(e);
            }
            if (const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy) {
                std::memcpy(seen_.values, copy->values, sizeof seen_.values);
                std::memcpy(seen_.reals, copy->reals, sizeof seen_.reals);
            }
            return kCommandDone;
        });
    }
    std::string Erased(const std::string& name) const {
        for (const LegacyTableEntry& e : seen_.views)
            if (name == e.name) return (e.flags & kNamedViewErasedFlag) ? "erased" : "kept";
        return "absent";
    }
    // A run of the script's lines on the drawing, the session's loop state reset first.
    int RunOn(const std::string& drawing, const std::string& lines) {
        SessionLoopReset();
        return Run(drawing, Script(lines, "job" + std::to_string(++runs_)));
    }
    std::string NewDrawing(const std::function<void()>& setUp = {}) {
        SessionLoopReset();
        return MakeDrawing("plan" + std::to_string(++runs_), setUp);
    }
    const LegacyTableEntry* View(const std::string& name) const {
        for (const LegacyTableEntry& e : seen_.views)
            if (name == e.name) return &e;
        return nullptr;
    }
    Seen seen_;
    int runs_ = 0;
};

// ---- Variables
// ---------------------------------------------------------------------------------------------

TEST_F(SysVarViewsTest, VariablesTakeValuesByKindWithinTheirLimits) {
    struct Case {
        const char* what;
        const char* lines;  // after which AUDIT reads the copy
        int position;
        bool real;
        double value;  // expected afterwards
        int exit;
    } cases[] = {
        {"SETTING, a density in range", "SETTING\nSurfaceDensity1\n12\n", 56, false, 12, 0},
        {"typed name, the second density", "SurfaceDensity2\n1024\n", 57, false, 1024, 0},
        {"below the density's range", "SurfaceDensity1\n1\n", 56, false, 6, 2},
        {"above it", "SurfaceDensity2\n1025\n", 57, false, 6, 2},
        {"limits word: 0 is allowed", "SurfaceSegments\n0\n", 55, false, 0, 0},
        {"limits word: negative is not", "SurfaceSegments\n-1\n", 55, false, 8, 2},
        {"no limits: the 16-bit range", "SplineSegments\n-300\n", 86, true, -300, 0},
        {"on/off by its first keyword", "Orthogonal\nON\n", kHeaderPosOrthogonal, false, 1, 0},
        {"an even keyword means 0", "Orthogonal\nON\nOrthogonal\nNo\n", kHeaderPosOrthogonal, false, 0, 0},
        {"the fifth keyword means 1", "Orthogonal\nTrue\n", kHeaderPosOrthogonal, false, 1, 0},
        {"on/off refuses 2", "Orthogonal\n2\n", kHeaderPosOrthogonal, false, 0, 2},
        {"an empty answer keeps the value", "SurfaceDensity1\n\n", 56, false, 6, 0},
        {"the last name is the default", "SETTING\nSurfaceDensity2\n7\nSETTING\n\n9\n", 57, false, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string plan = NewDrawing();
        const int probed = ProbeCalls(kCmdAudit);
        EXPECT_EQ(c.exit, RunOn(plan, std::string(c.lines) + "AUDIT\n"));
        if (c.exit == 0) {
            EXPECT_EQ(probed + 1, ProbeCalls(kCmdAudit)) << Output();
            const double got = c.real ? seen_.reals[c.position] : seen_.values[c.position];
            EXPECT_DOUBLE_EQ(c.value, got) << Output();
        } else {
            EXPECT_TRUE(Has(Output(), "Requires")) << Output();
        }
    }
}

TEST_F(SysVarViewsTest, ReadOnlyUnknownAndTransparentNames) {
    const std::string plan = NewDrawing();
    // A read-only variable is shown without asking; an unknown name is reported; a 21-character word is
    // never a variable.
    EXPECT_EQ(0, RunOn(plan, "SETTING\nDrawingName\nSETTING\nNoSuchThing\n"));
    EXPECT_TRUE(Has(Output(), Message(kSysVarGroup, kSysVarMsgReadOnly))) << Output();
    EXPECT_TRUE(Has(Output(), Message(kSysVarGroup, kSysVarMsgNotVariable))) << Output();
    EXPECT_EQ(1, SysVarCommand("DRAWINGNAME", 0));
    EXPECT_EQ(0, SysVarCommand("SURFACEDENSITY1", 0)) << "a header variable without a current drawing";
    // Typed inside LINE: set transparently, and the line goes on.
    EXPECT_EQ(0, RunOn(plan, "LINE\n0,0\n'SurfaceDensity1\n9\n5,5\n\nAUDIT\n"));
    EXPECT_EQ(9, seen_.values[56]) << Output();
    EXPECT_TRUE(Has(Output(), "5,5")) << Output();
}

// The settings the surface commands and the distance parser read have names: their defaults read back, the
// command sets them, and a typed suffix converts once the unit-suffix setting is on.
TEST_F(SysVarViewsTest, SurfaceAndUnitSuffixSettingsAreSetByName) {
    const std::string plan = NewDrawing();
    UnitConversionSettingsCurrent().flags = 0;
    ASSERT_EQ(1, UnitFileOpenPath(DRAFTER_SOURCE_DIR "/data/support/drafter.dfu"));
    // The values, read by name inside the session (AUDIT stands in for the probe).
    // A typed foot and twelve inches are parsed there too.
    std::map<std::string, int> read;
    int footParsed = -1, inchesParsed = -1;
    double foot = 0.0, inches = 0.0;
    Probe(kCmdAudit, [&](const char*) {
        for (const char* name : {"SurfaceDensity1", "SurfaceDensity2", "SurfaceWireframe", "UnitSuffixes"}) {
            SysVarResult r;
            SysVarGet(name, nullptr, &r, 0);
            read[name] = r.type == kSysVarShort ? r.value.shortValue : -1;
        }
        footParsed = ParseDistanceText("1ft", &foot);
        inchesParsed = ParseDistanceText("12in", &inches);
        return kCommandDone;
    });
    EXPECT_EQ(0, RunOn(plan, "AUDIT\n"));
    EXPECT_EQ((std::map<std::string, int>{
                  {"SurfaceDensity1", 6}, {"SurfaceDensity2", 6}, {"SurfaceWireframe", 0}, {"UnitSuffixes", 0}}),
              read);
    EXPECT_EQ(0, footParsed) << "a suffix is refused while suffixes are off";

    // Set by SETTING and by the typed name; on/off refuses other values.
    EXPECT_EQ(0, RunOn(plan, "SETTING\nSurfaceWireframe\nON\nUnitSuffixes\n1\nSurfaceDensity2\n20\nAUDIT\n"));
    EXPECT_EQ((std::map<std::string, int>{
                  {"SurfaceDensity1", 6}, {"SurfaceDensity2", 20}, {"SurfaceWireframe", 1}, {"UnitSuffixes", 1}}),
              read)
        << Output();
    EXPECT_EQ(2, RunOn(plan, "UnitSuffixes\n2\n"));
    EXPECT_TRUE(Has(Output(), "Requires")) << Output();
    EXPECT_NE(0, UnitConversionSettingsCurrent().flags & kUnitSuffixesOn);
    // With suffixes on, a foot is twelve inches (the drawing's unit factor applies to both).
    EXPECT_EQ(1, footParsed);
    EXPECT_EQ(1, inchesParsed);
    EXPECT_NEAR(foot, inches, 1e-9);
    EXPECT_GT(foot, 0.0);

    // Off again by name; the session's flag follows.
    EXPECT_EQ(0, RunOn(plan, "UnitSuffixes\nOFF\n"));
    EXPECT_EQ(0, UnitConversionSettingsCurrent().flags & kUnitSuffixesOn);
    UnitConversionSettingsCurrent().flags = 0;
}

// The engine's answers and the listing's patterns, over a table of the test's own.
namespace fake {
int g_answer = kSysVarSetDone;
int g_status = 0;
int g_calls = 0;
std::int16_t g_set = 0;
const SysVarInfo kRows[] = {
    {"ALPHA", kSysVarKindShort, 0, 0, nullptr, 0},
    {"*HIDDEN", kSysVarKindShort, 0, 0, nullptr, 0},
    {"BETA", kSysVarKindText, kSysVarReadOnly, 0, nullptr, 0},
};
void Get(const char* name, int* row, SysVarValue* out) {
    *out = SysVarValue{};
    // Every name that begins with LONG is a variable: the command's length rule decides.
    if (std::strncmp(name, "LONG", 4) == 0) {
        *row = 0;
        out->type = kSysVarKindShort;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (std::strcmp(kRows[i].name, name) != 0 && !(i == 0 && std::strcmp(name, "ALPHA") == 0)) continue;
        *row = i;
        out->type = static_cast<std::int16_t>(kRows[i].kind);
        if (kRows[i].kind == kSysVarKindText) std::strcpy(out->value.text, "b");
        return;
    }
}
int Describe(int row, SysVarInfo* out) {
    if (row < 0 || row >= 3) return 0;
    *out = kRows[row];
    return 1;
}
int Call(int request, TypedValueNode* values) {
    ++g_calls;
    EXPECT_EQ(kSysVarSetRequest, request);
    EXPECT_EQ(kSysVarKindShort, values->item.code);
    EXPECT_EQ(kSysVarNameCode, values->next->item.code);
    EXPECT_STREQ("ALPHA", values->next->item.value.text);
    g_set = values->item.value.int16;
    return g_answer;
}
int Status() {
    return g_status;
}
}  // namespace fake

TEST_F(SysVarViewsTest, EngineRefusalsFailTheScriptAndListsFollowThePatterns) {
    SysVarCommandServices services = SysVarCommandServicesGet();
    const SysVarCommandServices kept = services;
    services.get = &fake::Get;
    services.describe = &fake::Describe;
    services.engineCall = &fake::Call;
    services.engineStatus = &fake::Status;
    SysVarCommandServicesSet(services);
    const std::string plan = NewDrawing();
    struct Case {
        int answer, status;
        int item;  // the message printed, 0 none
        int exit;
    } cases[] = {
        {kSysVarSetDone, 0, 0, 0},
        {kSysVarSetRefused, kSysVarStatusOutOfRange, kSysVarMsgOutOfRange, 2},
        {kSysVarSetRefused, 0, kSysVarMsgInvalid, 2},
    };
    for (const Case& c : cases) {
        fake::g_answer = c.answer;
        fake::g_status = c.status;
        fake::g_calls = 0;
        EXPECT_EQ(c.exit, RunOn(plan, "SETTING\nALPHA\n-7\n"));
        EXPECT_EQ(1, fake::g_calls);
        EXPECT_EQ(-7, fake::g_set);
        if (c.item) {
            char text[256];
            std::snprintf(text, sizeof text, MsgTextOr(kSysVarGroup, c.item, ""), "ALPHA");
            EXPECT_TRUE(Has(Output(), text)) << Output();
        }
    }
    // A word of 20 characters may name a variable, one of 21 never does.
    EXPECT_EQ(1, SysVarCommand("LONGABCDEFGHIJKLMNOP", 0));
    EXPECT_EQ(0, SysVarCommand("LONGABCDEFGHIJKLMNOPQ", 0));
    // The listing: "*" skips the names beginning with an asterisk; a back-quoted asterisk pattern lists them.
    EXPECT_EQ(0, RunOn(plan, "SETTING\n?\n\n"));
    EXPECT_TRUE(Has(Output(), "ALPHA")) << Output();
    EXPECT_FALSE(Has(Output(), "*HIDDEN")) << Output();
    EXPECT_TRUE(Has(Output(), Message(kSysVarGroup, kSysVarMsgReadOnlyMark))) << Output();
    EXPECT_EQ(0, RunOn(plan, "SETTING\n?\n`**,BETA\n"));
    EXPECT_TRUE(Has(Output(), "*HIDDEN")) << Output();
    EXPECT_TRUE(Has(Output(), "BETA")) << Output();
    EXPECT_FALSE(Has(Output(), "ALPHA  ")) << Output();
    EXPECT_EQ(0, RunOn(plan, "SETTING\n?\nZ*\n"));
    EXPECT_TRUE(Has(Output(), Message(kSysVarGroup, kSysVarMsgNoneMatched))) << Output();
    SysVarCommandServicesSet(kept);
}

TEST(SysVarSetTest, TheEngineRefusesWhatItCannotSet) {
    TypedValue value{};
    value.code = kSysVarShort;
    value.value.int16 = 3;
    // Without a current drawing nothing is set; read-only and unknown names are refused.
    EXPECT_EQ(kSysVarSetRefused, SysVarSet("SurfaceDensity1", value));
    EXPECT_EQ(kSysVarSetRefused, SysVarSet("DrawingName", value));
    EXPECT_EQ(kSysVarSetRefused, SysVarSet("NoSuchThing", value));
}

// ---- Named views
// -------------------------------------------------------------------------------------------

TEST_F(SysVarViewsTest, ViewsAreSavedOverwrittenAppendedAndDeletedByPatterns) {
    const std::string plan = NewDrawing();
    EXPECT_EQ(0, Run(plan, Script("ZOOM\nW\n0,0\n10,10\nVIEW\nS\nA1\nVIEW\nS\nB1\nVIEW\nS\nC1\n"
                                  "ZOOM\nW\n0,0\n20,20\nVIEW\nS\nb1\nVIEW\nW\nD1\n1,1\n3,2\n"
                                  "VIEW\nD\nC*,Z*\nVIEW\nD\nA*,C*\nAUDIT\n")));
    ASSERT_EQ(4u, seen_.views.size()) << Output();
    // The overwrite kept B1 at its index with the new view; the window view was appended.
    EXPECT_STREQ("B1", seen_.views[1].name);
    EXPECT_NEAR(20.0, seen_.views[1].viewFirst[0], 1e-9);
    EXPECT_STREQ("D1", seen_.views[3].name);
    EXPECT_NEAR(1.0, seen_.views[3].viewFirst[0], 1e-9);
    EXPECT_NEAR(2.0, seen_.views[3].viewFirst[1], 1e-9);
    EXPECT_NEAR(1.5, seen_.views[3].viewFirst[2], 1e-9);
    EXPECT_NEAR(2.0, seen_.views[3].viewFirst[3], 1e-9);
    // Two patterns erase C1, then A1 (C1 already erased is skipped: the second list still matches A1).
    EXPECT_EQ("erased", Erased("A1"));
    EXPECT_EQ("erased", Erased("C1"));
    EXPECT_EQ("kept", Erased("B1"));
    EXPECT_EQ(0, seen_.views[0].flags & kNamedViewPaperFlag);
    EXPECT_EQ(-1, seen_.views[0].dependencyIndex);
    // A list that matches nothing says so.
    EXPECT_EQ(0, RunOn(plan, "VIEW\nD\nQ*\n"));
    EXPECT_TRUE(Has(Output(), Message(kViewChangeMessageGroup, kNamedViewNoneMatchedItem))) << Output();
}

TEST_F(SysVarViewsTest, RestoreBringsTheViewBackAndRefusesWhatItCannot) {
    const std::string plan = NewDrawing();
    EXPECT_EQ(0, Run(plan, Script("ZOOM\nW\n0,0\n10,10\nVIEW\nS\nHOME\nZOOM\nW\n40,40\n42,41\nVIEW\nR\nHOME\n"
                                  "VIEW\nS\nAGAIN\nAUDIT\n")));
    const LegacyTableEntry* home = View("HOME");
    const LegacyTableEntry* again = View("AGAIN");
    ASSERT_TRUE(home && again) << Output();
    EXPECT_EQ(1, NamedViewEntriesEqual(*home, *again)) << Output();
    // A name that does not exist, a bad name.
    EXPECT_EQ(2, RunOn(plan, "VIEW\nR\nNOPE\n"));
    EXPECT_EQ(2, RunOn(plan, "VIEW\nS\nA.B\n"));
    EXPECT_TRUE(Has(Output(), Message(kViewChangeMessageGroup, kNamedViewBadNameItem))) << Output();
}

TEST(NamedViewEntryTest, OnlyPlanViewsThroughTheDefaultLensArePlain) {
    struct Case {
        const char* what;
        int field;  // 0..6 first reals, 7..13 second reals; -1 none
        double value;
        int plain;
    } cases[] = {
        {"the plan view", -1, 0, 1},       {"another height and centre", 0, 99, 1},
        {"a tilted direction", 4, 0.5, 0}, {"a target off the origin", 8, 1, 0},
        {"another lens", 10, 35, 0},       {"a twist", 11, 0.1, 0},
        {"a front clip", 12, 1, 0},        {"a back clip", 13, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LegacyTableEntry e{};
        const double first[7] = {9, 6, 4.5, 12, 0, 0, 1};
        const double second[7] = {0, 0, 0, kNamedViewDefaultLens, 0, 0, 0};
        std::memcpy(e.viewFirst, first, sizeof first);
        std::memcpy(e.viewSecond, second, sizeof second);
        if (c.field >= 0 && c.field < 7) e.viewFirst[c.field] = c.value;
        if (c.field >= 7) e.viewSecond[c.field - 7] = c.value;
        EXPECT_EQ(c.plain, NamedViewIsPlain(e));
        // The comparison: a copy is equal, the changed one is not (the kept flag aside).
        LegacyTableEntry plain{};
        std::memcpy(plain.viewFirst, first, sizeof first);
        std::memcpy(plain.viewSecond, second, sizeof second);
        plain.viewMode = kNamedViewKeptFlag;
        EXPECT_EQ(c.field < 0 ? 1 : 0, NamedViewEntriesEqual(plain, e));
    }
}

TEST_F(SysVarViewsTest, ViewsOfTheOtherSpaceNeedTheRightLayout) {
    // A plain paper view stored by the test.
    const std::string plan = NewDrawing([] {
        LegacyTableEntry e{};
        e.flags = kNamedViewPaperFlag;
        e.dependencyIndex = -1;
        const double first[7] = {9, 6, 4.5, 12, 0, 0, 1};
        const double second[7] = {0, 0, 0, kNamedViewDefaultLens, 0, 0, 0};
        std::memcpy(e.viewFirst, first, sizeof first);
        std::memcpy(e.viewSecond, second, sizeof second);
        std::strcpy(e.name, "SHEET");
        EXPECT_EQ(0, LegacyTableStore(LegacyTableHandleOf(kLegacyTableView), 0, &e));
    });
    // In tiled model space a paper view is refused.
    EXPECT_EQ(2, RunOn(plan, "VIEW\nR\nSHEET\n"));
    EXPECT_TRUE(Has(Output(), Message(kViewChangeMessageGroup, kNamedViewPaperInTiledItem))) << Output();
    // In the paper layout without model viewports a model view has nowhere to go; the paper view is
    // restored.
    EXPECT_EQ(2, RunOn(plan, "VIEW\nS\nMODEL\nLAYOUTMODE\n0\nVIEW\nR\nSHEET\nVIEW\nR\nMODEL\n"));
    EXPECT_FALSE(Has(Output(), Message(kViewChangeMessageGroup, kNamedViewPaperInTiledItem))) << Output();
    EXPECT_TRUE(Has(Output(), Message(kViewChangeMessageGroup, kNamedViewNoModelViewportItem))) << Output();
}

TEST_F(SysVarViewsTest, FreshNamesSkipEveryRecordAndAnEqualViewGivesItsName) {
    const std::string plan = NewDrawing();
    std::string first, equal;
    int equalAnswer = -1;
    Probe(kCmdList, [&](const char*) {
        char out[kLegacyNameMax + 1] = "kept";
        EXPECT_EQ(0, NamedViewNameForCurrent(out, 1));
        first = out;
        equalAnswer = NamedViewNameForCurrent(out, 0);
        equal = out;
        return kCommandDone;
    });
    // VW1 is taken by an erased view, VW2 by a view of another place: the first fresh name is VW3, saved
    // with the current view, which is then found as equal.
    EXPECT_EQ(0, Run(plan, Script("ZOOM\nW\n0,0\n5,5\nVIEW\nS\nVW1\nVIEW\nS\nVW2\nVIEW\nD\nVW1\n"
                                  "ZOOM\nW\n0,0\n30,30\nLIST\n")));
    EXPECT_EQ("VW3", first) << Output();
    EXPECT_EQ(1, equalAnswer);
    EXPECT_EQ("VW3", equal);
}

}  // namespace sysvar_views_test
}  // namespace drafter
