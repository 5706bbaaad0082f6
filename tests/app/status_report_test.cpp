// The status report and the display-setting commands through the real command loop: the report of an empty
// and of a small drawing (extents, over-limits marks, colour and linetype names), the report file and its
// refusal, the isometric plane's cycle and its undo, the curve resolution's range and a cancel that puts
// the fast-zoom answer back, and the device mode's set-up.
#include <gtest/gtest.h>

#include <string>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/view/status_report.h"
#include "display/display_services.h"
#include "editing/settings_copy.h"
#include "input/input_services.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace status_report_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

struct Seen {
    int isoPlane = -1;
    int fastZoom = -1;
    int resolution = -1;
};
Seen g_seen;

// The probe (on HATCH): the drawing's display settings as the commands left them.
int Look(const char*) {
    const LegacyViewSettings* v = LegacyViewSettingsGet();
    g_seen = Seen{v->isometricPair, v->fastZoom, v->zoomPercent};
    return kCommandDone;
}

class StatusReportTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        DeviceModeWord() = 0;
        DeviceModeValue() = 0;
        DeviceTablesPresent() = 0;
    }
    // Runs the keys on a new drawing, then the probe.
    int Session(const std::string& keys) {
        SessionLoopReset();
        *InputSpaceSettings() = SpaceSettingsRecord{};
        // The world system in both spaces (another test may have left a frame behind).
        for (int w = 0; w < 2; ++w) {
            LegacySpaceSettings* l = LegacySpaceSettingsOf(w);
            l->origin = Point3(0, 0, 0);
            l->axes[0] = Vector3(1, 0, 0);
            l->axes[1] = Vector3(0, 1, 0);
            l->ucsIndex = -1;
        }
        DisplayUcsMatricesUpdate();
        g_seen = Seen{};
        // The display settings the drawing about to be made takes over.
        LegacyViewSettingsGet()->isometricPair = 0;
        LegacyViewSettingsGet()->fastZoom = 1;
        LegacyViewSettingsGet()->zoomPercent = 100;
        Probe(kCmdHatch, &Look);
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs_));
        return Run(plan, "", keys + "HATCH\n");
    }
    int runs_ = 0;
};

// ---- The report ------------------------------------------------------------------------------------------

TEST_F(StatusReportTest, AnEmptyDrawingReportsEmptyExtents) {
    Session("STATUS\n");
    const std::string& out = Output();
    EXPECT_TRUE(Has(out, Message(kStatusReportGroup, 15))) << out;
    EXPECT_TRUE(Has(out, "0 objects in")) << out;
    EXPECT_FALSE(Has(out, "Model space uses")) << out;
    // Every line of the report is there once, in order: limits, display, snap, grid, layer, modes.
    const char* const lines[] = {"Model space limits are",
                                 "Display shows",
                                 "Insertion base is",
                                 "Snap resolution is",
                                 "Grid spacing is",
                                 "Current layer:     0",
                                 "Current colour:    BYLAYER -- 7 (white)",
                                 "Current linetype:  BYLAYER",
                                 "Current elevation:",
                                 "Fill OFF",
                                 "Snap OFF",
                                 "Object snap modes: None"};
    std::size_t at = 0;
    for (const char* line : lines) {
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found;
    }
}

TEST_F(StatusReportTest, ASmallDrawingReportsItsExtentsAndWhatLiesOverTheLimits) {
    // Inside the limits (0,0)-(12,9): no mark.
    Session("POLYLINE\n1,1\n5,3\n\nSTATUS\n");
    EXPECT_FALSE(Has(Output(), Message(kStatusReportGroup, 15))) << Output();
    EXPECT_TRUE(Has(Output(), "4 objects in")) << Output();  // the polyline, two vertices, its end
    EXPECT_TRUE(Has(Output(), "Model space uses  X:       1.0000  Y:       1.0000")) << Output();
    EXPECT_TRUE(Has(Output(), "X:       5.0000  Y:       3.0000")) << Output();
    EXPECT_FALSE(Has(Output(), "**Over")) << Output();
    // A vertex beyond the upper limit marks the maximum only.
    Session("POLYLINE\n1,1\n20,3\n\nSTATUS\n");
    EXPECT_EQ(1, Count(Output(), "**Over")) << Output();
    EXPECT_TRUE(Has(Output(), "X:      20.0000  Y:       3.0000 **Over")) << Output();
}

int g_fileResult = 99;
std::string g_reportName;
int ReportToFile(const char*) {
    // The report file's setting as the test names it (the session reads it from the settings).
    StatusReportServices services = StatusReportServicesSet(StatusReportServices{});
    const StatusReportServices saved = services;
    services.reportFileName = [] { return g_reportName.c_str(); };
    StatusReportServicesSet(services);
    g_fileResult = StatusReport(1);
    StatusReportServicesSet(saved);
    return kCommandDone;
}

TEST_F(StatusReportTest, TheReportFileHoldsTheReportAndANamelessSettingWritesNothing) {
    Probe(kCmdStatus, &ReportToFile);
    // Without the setting the command ends and no file appears.
    g_fileResult = 99;
    g_reportName.clear();
    Session("STATUS\n");
    EXPECT_EQ(g_fileResult, -1);
    const std::string path = Path("report.txt");
    g_reportName = path;
    g_fileResult = 99;
    Session("POLYLINE\n1,1\n5,3\n\nSTATUS\n");
    EXPECT_EQ(g_fileResult, 0);
    ASSERT_TRUE(Exists(path));
    const std::string text = Bytes(path);
    EXPECT_TRUE(Has(text, "report file " + path)) << text;
    EXPECT_TRUE(Has(text, "Model space uses")) << text;
    EXPECT_TRUE(Has(text, Message(kStatusReportGroup, 59))) << text;
    // The file-only lines stay off the console.
    EXPECT_FALSE(Has(Output(), "report file")) << Output();
    // A report file in a folder that does not exist is refused.
    g_reportName = Path("no/such/folder/report.txt");
    g_fileResult = 99;
    Session("STATUS\n");
    EXPECT_EQ(g_fileResult, -1);
}

// ---- The isometric plane ---------------------------------------------------------------------------------

TEST_F(StatusReportTest, TheIsometricPlaneCyclesAndTakesItsKeywords) {
    const struct {
        const char* keys;
        int plane;
    } cases[] = {
        {"VPOPTIONS\n\n", 1},
        {"VPOPTIONS\n\nVPOPTIONS\n\n", 2},
        {"VPOPTIONS\n\nVPOPTIONS\n\nVPOPTIONS\n\n", 0},  // from 2 back to 0
        {"VPOPTIONS\nRight\n", 2},
        {"VPOPTIONS\nRight\nVPOPTIONS\nTop\n", 1},
        {"VPOPTIONS\nRight\nVPOPTIONS\nLeft\n", 0},
        {"VPOPTIONS\nRight\nVPOPTIONS\n\x03", 2},  // a cancel changes nothing
        {"VPOPTIONS\nTop\nVPOPTIONS\nRight\nUNDO\n1\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session(c.keys);
        EXPECT_EQ(g_seen.isoPlane, c.plane) << Output();
    }
    Session("VPOPTIONS\n\n");
    EXPECT_TRUE(Has(Output(), "Current isometric plane is Top")) << Output();
}

// ---- Fast zoom and the curve resolution ------------------------------------------------------------------

TEST_F(StatusReportTest, TheCurveResolutionKeepsItsRange) {
    const struct {
        const char* keys;
        int fast;
        int resolution;
        int refusals;
    } cases[] = {
        {"VIEWRES\nN\n1\n", 0, 1, 0},
        {"VIEWRES\nY\n20000\n", 1, 20000, 0},
        {"VIEWRES\nN\n20001\n0\n-5\n750\n", 0, 750, 3},
        {"VIEWRES\nN\n750\nVIEWRES\n\n\n", 0, 750, 0},              // empty replies keep both values
        {"VIEWRES\nN\n750\nVIEWRES\nY\n\x03", 0, 750, 0},           // a cancel puts the yes-no answer back
        {"VIEWRES\nN\n750\nVIEWRES\nY\n30\nUNDO\n1\n", 0, 750, 0},  // undone as one step
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Session(c.keys);
        EXPECT_EQ(g_seen.fastZoom, c.fast) << Output();
        EXPECT_EQ(g_seen.resolution, c.resolution) << Output();
        EXPECT_EQ(Count(Output(), "Requires an integer between 1 and 20000"), c.refusals) << Output();
    }
}

// ---- The device mode --------------------------------------------------------------------------------------

TEST_F(StatusReportTest, TheDeviceModeNeedsAConfigurationBeforeAMode) {
    // Without tables a mode asks for the set-up; configuring makes the tables, then a mode takes.
    Session("DEVICEMODE\n3\nQuit\n");
    EXPECT_EQ(DeviceModeValue(), 0);
    Session("DEVICEMODE\nCFg\nON\n3\nQuit\n");
    EXPECT_EQ(DeviceTablesPresent(), 1);
    EXPECT_EQ(DeviceModeValue(), 3);
    // Calibrating an unconfigured device is refused with its message.
    DeviceTablesPresent() = 0;
    Session("DEVICEMODE\nCAL\nQuit\n");
    EXPECT_TRUE(Has(Output(), Message(kStatusReportGroup, 66))) << Output();
    EXPECT_EQ(DeviceModeRun(2), kDeviceResultSetUp);
    DeviceTablesPresent() = 1;
    EXPECT_EQ(DeviceModeRun(2), 0);
    EXPECT_EQ(DeviceModeValue(), 2);
}

// ---- End to end ------------------------------------------------------------------------------------------

// A script through the real loop draws a polyline, sets the isometric plane, fast zoom and the curve
// resolution, prints the status and ends (saving); reopened, the report shows the saved polyline's extents
// and the display settings come back with the drawing.
TEST_F(StatusReportTest, AScriptSetsTheDisplaySettingsAndTheReopenedDrawingReportsItsExtents) {
    SessionLoopReset();
    LegacyViewSettingsGet()->isometricPair = 0;
    LegacyViewSettingsGet()->fastZoom = 1;
    LegacyViewSettingsGet()->zoomPercent = 100;
    const std::string plan = MakeDrawing("plan");
    g_seen = Seen{};
    Probe(kCmdHatch, &Look);
    EXPECT_EQ(
        0,
        Run(plan, Script("POLYLINE\n2,2\n8,6\n\nVPOPTIONS\nRight\nVIEWRES\nN\n1500\nSTATUS\nHATCH\nEND\n")))
        << Output();
    EXPECT_TRUE(Has(Output(), "Model space uses  X:       2.0000  Y:       2.0000")) << Output();
    EXPECT_TRUE(Has(Output(), "Current isometric plane is Right")) << Output();
    EXPECT_EQ(g_seen.isoPlane, 2);
    EXPECT_EQ(g_seen.fastZoom, 0);
    EXPECT_EQ(g_seen.resolution, 1500);
    // The session's settings are put back before the reopen: the drawing brings its own.
    SessionLoopReset();
    LegacyViewSettingsGet()->isometricPair = 0;
    LegacyViewSettingsGet()->fastZoom = 1;
    LegacyViewSettingsGet()->zoomPercent = 100;
    g_seen = Seen{};
    EXPECT_EQ(0, Run(plan, Script("STATUS\nHATCH\nQUIT\n", "probe"))) << Output();
    EXPECT_TRUE(Has(Output(), "Model space uses  X:       2.0000  Y:       2.0000")) << Output();
    EXPECT_TRUE(Has(Output(), "X:       8.0000  Y:       6.0000")) << Output();
    EXPECT_EQ(g_seen.isoPlane, 2);
    EXPECT_EQ(g_seen.fastZoom, 0);
    EXPECT_EQ(g_seen.resolution, 1500);
}

}  // namespace status_report_test
}  // namespace drafter
