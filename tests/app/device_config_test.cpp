// Output-device configuration and plotting through the program's own start-up: the configuration blocks
// saved and read back (and damaged ones refused), the device menu driven by typed lines, the plotter
// settings questions, the driver questions, and PLOT on a drawing made by a script, against a reference
// picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/engine_startup.h"
#include "app/support/config_blocks.h"
#include "commands/plot/device_config.h"
#include "commands/plot/plot_loop.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "database/entity/entity_complex.h"
#include "devices/device_list.h"
#include "devices/plot_image.h"
#include "foundation/status.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "input/line_input.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"
#include "tests/support/image_snapshot.h"

namespace drafter {
namespace device_config_test {

// The tests work on the program's own global tables: the device slots, the plotter settings and
// the configuration blocks. The fixture points these at a configuration file of the test's own and
// starts from the default configuration. Some tests then call the device functions directly, with
// typed lines queued by Keys and the screen text caught by ConsoleCapture. Others run a whole
// session with Run and look at its output, the slots or the picture it wrote. Because the tables
// outlive a session, a test that runs several cases has to put them back itself before each one.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// The blocks a configuration is kept in.
const int kBlocks[] = {0, 1, 4, 33, 34, 35, 37};
// Runs parallel to kBlocks: entry i is the byte size of block kBlocks[i], so block 34, the fifth
// entry, is 9216 bytes long. A block added to one array needs its size at the same place in the
// other.
constexpr int kBlockSizes[] = {30, 1412, 487, 487, 9216, 3176, 3176};

class DeviceConfigTest : public HeadlessSession {
protected:
    // Closes the configuration file before the name changes, and names the test's own file before
    // DeviceConfigStartup builds the default configuration. The flags are saved ahead of the
    // ASSERT, because TearDown still runs when that fails and would otherwise restore 0. Mode and
    // mask are cleared last. A bit left in the mask would end the process when its slot is
    // configured afresh, as the exit test further down shows.
    void SetUp() override {
        HeadlessSession::SetUp();
        ConfigFileClose();
        ConfigFileNameSet(Path("drafter.dfk").c_str());
        savedFlags_ = ProgramStartupState().flags;
        std::strcpy(ProgramStartupState().versionText, "Drafter test");
        ASSERT_EQ(0, DeviceConfigStartup(kConfigModeMissing));
        DeviceConfigMode() = 0;
        DeviceConfigMask() = 0;
    }
    void TearDown() override {
        ConfigFileClose();
        ConfigFileNameSet(nullptr);
        ProgramStartupState().flags = savedFlags_;
        HeadlessSession::TearDown();
    }
    // Loads each listed block into a zero-filled string of exactly its size. The strings keep
    // embedded zero bytes, so comparing two results compares the blocks byte for byte.
    static std::vector<std::string> Blocks() {
        std::vector<std::string> blocks;
        for (std::size_t i = 0; i < sizeof kBlocks / sizeof kBlocks[0]; ++i) {
            std::string bytes(static_cast<std::size_t>(kBlockSizes[i]), '\0');
            ConfigBlockLoad(kBlocks[i], bytes.data(), kBlockSizes[i]);
            blocks.push_back(bytes);
        }
        return blocks;
    }
    std::uint16_t savedFlags_ = 0;
};

// ---- The configuration blocks
// ------------------------------------------------------------------------------

TEST_F(DeviceConfigTest, TheDefaultConfigurationIsSavedAndReadBackEqual) {
    EXPECT_STREQ(kDeviceNameDisplay, DeviceSlots()[0].name);
    EXPECT_STREQ(kDeviceNameNoInput, DeviceSlots()[1].name);
    EXPECT_STREQ(kDeviceNameImageFile, DeviceSlots()[2].name);
    // Values that differ from the defaults, so that a read which merely restored the default
    // configuration would not pass.
    PlotterSettingsCurrent().size[0] = 20;
    PlotterSettingsCurrent().flags |= kPlotFlagScale;
    PlotterSettingsCurrent().scale[1] = 48;
    std::strcpy(DeviceSlots()[2].port, "out");
    ASSERT_EQ(0, ConfigSaveAll());
    const std::vector<std::string> saved = Blocks();
    // Memory forgets; the file remembers.
    DeviceSlots()[2] = OutputDevice{};
    PlotterSettingsCurrent() = PlotterSettings{};
    ASSERT_EQ(0, ConfigReadAll());
    EXPECT_STREQ("out", DeviceSlots()[2].port);
    EXPECT_EQ(20, PlotterSettingsCurrent().size[0]);
    EXPECT_EQ(48, PlotterSettingsCurrent().scale[1]);
    // Saving what was just read must give the same bytes again. This catches fields of the wiped
    // slot and settings that are written but not read back, beyond the three values checked by
    // name.
    ASSERT_EQ(0, ConfigSaveAll());
    EXPECT_EQ(saved, Blocks());
}

TEST_F(DeviceConfigTest, ADamagedBlockIsReportedAndTheDefaultConfigurationStands) {
    // The damage is a run of length bytes set to value, starting at offset in the block; said is a
    // piece of the message expected. The third case changes the single byte at 288 * 2 + 84 = 660
    // of block 34.
    struct Case {
        const char* name;
        int block;
        std::size_t offset;
        std::size_t length;
        std::uint8_t value;
        const char* said;
    };
    const Case cases[] = {
        {"an unterminated device name", 34, 0, 80, 'x', "device table"},
        {"over 29 plotters", 1, 2, 1, 30, "too many plotters"},
        {"an index beyond its name block", 34, 288 * 2 + 84, 1, 9, "device table"},
        {"an unterminated paper name", 4, 69, 9, 'p', "plotter settings"},
    };
    for (const Case& c : cases) {
        // The port marks the saved configuration: if it is still there after the failed read, the
        // defaults were not put back. The save also rewrites the block damaged by the case before,
        // so each case meets one fault alone.
        std::strcpy(DeviceSlots()[2].port, "kept");
        ASSERT_EQ(0, ConfigSaveAll());
        // These sizes have to agree with kBlockSizes. A case on a block other than 34, 1 or 4
        // would get 487 bytes here and needs its own size.
        std::vector<std::uint8_t> block(c.block == 34 ? 9216 : c.block == 1 ? 1412 : 487);
        ConfigBlockLoad(c.block, block.data(), static_cast<int>(block.size()));
        std::memset(block.data() + c.offset, c.value, c.length);
        ASSERT_EQ(0, ConfigBlockSave(c.block, block.data(), static_cast<int>(block.size())));
        ConsoleCapture capture;
        EXPECT_EQ(-1, ConfigReadAll()) << c.name;
        EXPECT_NE(std::string::npos, capture.Text().find(c.said)) << c.name << ": " << capture.Text();
        EXPECT_STREQ(kDeviceNameImageFile, DeviceSlots()[2].name) << c.name;
        EXPECT_STREQ("", DeviceSlots()[2].port) << c.name << ": the default configuration";
        // The count is one less than the number of plotters, so 0 stands for the single image
        // plotter in slot 2.
        EXPECT_EQ(0, PlotterCount()) << c.name;
    }
}

// ---- The device menu
// -----------------------------------------------------------------------------------------

TEST_F(DeviceConfigTest, TheDeviceMenuAddsDeletesSetsPortsAndACancelPutsTheSlotBack) {
    // Device numbers typed in the menu are one more than the slot: 3 means slot 2, and 4 means
    // slot 3. The last Y or N answers whether the changes are kept. In the add case, 2 picks the
    // image file from the list, and the six empty answers after it match the six questions of the
    // settings dialogue.
    struct Case {
        const char* name;
        int plotters;  // image plotters configured before, with ports p2, p3, ...
        const char* keys;
        std::vector<const char*> ports;  // of slots 2 .. after
        std::vector<const char*> names;
    };
    const Case cases[] = {
        // Add: the list of plotters is None, Image file; the new plotter takes slot 3, its port "q".
        {"add",
         1,
         "CONFIG\n1\n2\n\n\n\n\n\n\nq\nY\n",
         {"p2", "q"},
         {kDeviceNameImageFile, kDeviceNameImageFile}},
        // Delete device 4 (slot 3) of three: slot 4 moves down.
        {"delete in the middle",
         3,
         "CONFIG\n2\n4\n0\nY\n",
         {"p2", "p4"},
         {kDeviceNameImageFile, kDeviceNameImageFile}},
        {"port", 1, "CONFIG\n4\n3\nlpt9\n0\nY\n", {"lpt9"}, {kDeviceNameImageFile}},
        // Reconfigure slot 2, then cancel at the device number: the slot stays as it was.
        {"cancel restores", 1, "CONFIG\n3\n3\n\x03\n", {"p2"}, {kDeviceNameImageFile}},
        // Changes not kept: the stored configuration comes back.
        {"changes refused", 1, "CONFIG\n4\n3\nlpt9\n0\nN\n", {"p2"}, {kDeviceNameImageFile}},
    };
    for (const Case& c : cases) {
        // Brings back the default configuration, since the case before left its own devices in the
        // slots.
        ASSERT_EQ(0, DeviceConfigStartup(kConfigModeMissing));
        DeviceConfigMode() = 0;
        for (int i = 0; i < c.plotters; ++i) {
            OutputDevice& d = DeviceSlots()[2 + i];
            // Copies the image plotter of slot 2, on the first pass onto itself. The slot number
            // and port are then made the copy's own.
            d = DeviceSlots()[2];
            d.slot = static_cast<std::int16_t>(2 + i);
            std::snprintf(d.port, sizeof d.port, "p%d", 2 + i);
            // A different width for each plotter shows which settings belong to whom. With three
            // plotters the widths are 1, 2 and 3; deleting slot 3 removes plotter 1, so plotter 1
            // must afterwards have width 3.
            PlotterSettingsOf(i).size[0] = 1 + i;
        }
        // Stored as one less than the number of plotters: three plotters give 2. The save that
        // follows makes this the configuration a refused change returns to.
        ConfigDeviceRecord()[kGeneralPlotterCount] = static_cast<std::uint8_t>(c.plotters - 1);
        ASSERT_EQ(0, ConfigSaveAll());
        const std::string plan = MakeDrawing("menu");
        SessionLoopReset();
        Run(plan, "", c.keys);
        EXPECT_EQ(static_cast<int>(c.ports.size()) - 1, PlotterCount()) << c.name << Output();
        for (std::size_t i = 0; i < c.ports.size(); ++i) {
            EXPECT_STREQ(c.ports[i], DeviceSlots()[2 + i].port) << c.name << " slot " << 2 + i << Output();
            EXPECT_STREQ(c.names[i], DeviceSlots()[2 + i].name) << c.name << " slot " << 2 + i;
        }
        if (std::string(c.name) == "delete in the middle") {
            EXPECT_EQ(3, PlotterSettingsOf(1).size[0]) << "the settings moved with their plotter";
        }
        // What was kept is what the file holds.
        const OutputDevice slot2 = DeviceSlots()[2];
        // The read overwrites the slots, which is why slot 2 was copied by value first.
        ASSERT_EQ(0, ConfigReadAll());
        EXPECT_STREQ(slot2.port, DeviceSlots()[2].port) << c.name;
    }
}

TEST_F(DeviceConfigTest, ConfiguringASlotAfreshTwiceInOneRunIsAnInternalError) {
    // Bit 2 marks slot 2 as already configured in this run. EXPECT_EXIT makes the call in a child
    // process, so its exit with code 1 does not end the other tests.
    DeviceConfigMask() = 1u << 2;
    EXPECT_EXIT(DeviceConfigure(2, 1, 0), testing::ExitedWithCode(1), "");
}

// ---- The plotter settings
// ------------------------------------------------------------------------------------

TEST_F(DeviceConfigTest, TheSettingsQuestionsTakeSizesAndScales) {
    // Sizes are held in inches whatever unit was typed: 254 by 203.2 millimetres is 254 / 25.4 =
    // 10 by 203.2 / 25.4 = 8. Likewise 4' becomes 4 * 12 = 48 drawing units. A refused answer
    // beeps once and the question is put again, so such a case has one line more. The limit is
    // exclusive, as 44,34 shows.
    struct Case {
        const char* name;
        const char* keys;  // units, size, rotation, area fill?, scale?, scale
        double width, height;
        int scaled;
        double plotted, drawing;
        int beeps;
        const char* said;
    };
    const Case cases[] = {
        {"a size at the largest is refused", "\n44,34\n20,10\n\n\n\n\n", 20, 10, 0, 1, 1, 1, nullptr},
        {"plotted = drawing", "\n\n\n\n\n1=48\n", 10.5, 8, 1, 1, 48, 0, nullptr},
        {"plotted : drawing", "\n\n\n\n\n1:48\n", 10.5, 8, 1, 1, 48, 0, nullptr},
        {"feet and inches", "\n\n\n\n\n1=4'\n", 10.5, 8, 1, 1, 48, 0, nullptr},
        {"plotted units only", "\n\n\n\n\n2\n", 10.5, 8, 1, 2, kScaleDrawingUnitsDefault, 0, nullptr},
        {"a question mark helps without a beep", "\n\n\n\n\n?\n1=2\n", 10.5, 8, 1, 1, 2, 0,
         "for example 1=48"},
        {"zero plotted units are refused", "\n\n\n\n\n0=4\n1=4\n", 10.5, 8, 1, 1, 4, 1, nullptr},
        {"millimetres", "M\n254,203.2\n\n\n\n\n", 10, 8, 0, 1, 1, 0, nullptr},
        {"fit", "\n\n\n\n\nF\n", 10.5, 8, 0, 1, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        PlotterSettings r{};
        DeviceDefaultText(&r);
        // The beep counter runs on through the cases, so only the increase belongs to this one.
        const int beeps = Beeps();
        Keys(c.keys);
        ConsoleCapture capture;
        EXPECT_EQ(1, PlotterSettingsDialogue(2, &r)) << c.name;
        EXPECT_NEAR(c.width, r.size[0], 1e-9) << c.name;
        EXPECT_NEAR(c.height, r.size[1], 1e-9) << c.name;
        EXPECT_EQ(c.scaled, (r.flags & kPlotFlagScale) ? 1 : 0) << c.name;
        // With the scale flag clear the drawing is fitted to the paper, and the two scale numbers
        // are not compared.
        if (c.scaled) {
            EXPECT_NEAR(c.plotted, r.scale[0], 1e-9) << c.name;
            EXPECT_NEAR(c.drawing, r.scale[1], 1e-9) << c.name;
        }
        EXPECT_EQ(c.beeps, Beeps() - beeps) << c.name << capture.Text();
        if (c.said) {
            EXPECT_NE(std::string::npos, capture.Text().find(c.said)) << c.name << capture.Text();
        }
    }
}

TEST_F(DeviceConfigTest, TheSettingsReportShowsWhatWasSet) {
    PlotterSettings r{};
    DeviceDefaultText(&r);
    // Only the flags and the drawing units are set here; the size, the paper name and the 1.0000
    // plotted inches come from DeviceDefaultText.
    r.flags |= kPlotFlagScale | kPlotFlagRotate90;
    r.scale[1] = 48;
    ConsoleCapture capture;
    PlotterSettingsReport(2, r);
    for (const char* said : {"Plot size: 10.5000 by 8.0000", "Rotation: 90 degrees",
                             "Scale: 1.0000 Inches = 48.0000", "Paper: A"})
        EXPECT_NE(std::string::npos, capture.Text().find(said)) << said << "\n" << capture.Text();
}

// ---- The driver questions
// ------------------------------------------------------------------------------------

TEST_F(DeviceConfigTest, TheDriverChoiceAsksOnlyAmongTheOfferedGroups) {
    // Each group takes two bits: 0x03 for A, 0x0C for B and 0x30 for C, answered as 1, 2 and 4. A
    // group is offered when it is in both the option word and the mask, so 0x3F with mask 0x0F
    // leaves A and B, and C is refused. When only one group remains it is returned without a
    // question, even if another was current. A cancel gives 0, which is no group's number.
    struct Case {
        const char* name;
        std::uint16_t optionWord;
        int current, mask;
        const char* keys;
        int result;
        bool asked;
    };
    const Case cases[] = {
        {"only the second group offered", 0x0C, 1, 0x3F, "", 2, false},
        {"only the third group offered", 0x30, 1, 0x3F, "", 4, false},
        {"a current choice not 1, 2 or 4 comes back", 0x0F, 3, 0x0F, "", 3, false},
        {"an empty answer takes the current one", 0x0F, 2, 0x0F, "\n", 2, true},
        {"a letter of an offered group", 0x0F, 1, 0x0F, "B\n", 2, true},
        {"a group outside the mask beeps and asks again", 0x3F, 1, 0x0F, "C\nA\n", 1, true},
        {"a cancel gives 0", 0x0F, 1, 0x0F, "\x03\n", 0, true},
    };
    // The option word is global, so it is put back after the loop for the tests that follow.
    const std::uint16_t saved = DeviceLinkOptionWord();
    for (const Case& c : cases) {
        DeviceLinkOptionWord() = c.optionWord;
        Keys(c.keys);
        ConsoleCapture capture;
        EXPECT_EQ(c.result, DriverPromptChoice("Paper", c.current, c.mask)) << c.name;
        EXPECT_EQ(c.asked, capture.Text().find("Paper") != std::string::npos) << c.name << capture.Text();
    }
    DeviceLinkOptionWord() = saved;
}

TEST_F(DeviceConfigTest, TheDriverNumbersKeepTheirValueOnAnEmptyAnswer) {
    int value = 3;
    // 9 lies outside 1 to 8 and is asked again. The empty answer in the next call then returns 5,
    // which shows that the accepted number was also stored through the pointer.
    Keys("9\n5\n");
    EXPECT_EQ(5, DriverPromptInteger("Pens", 1, 8, &value));
    Keys("\n");
    EXPECT_EQ(5, DriverPromptInteger("Pens", 1, 8, &value));
    double real = 1.5;
    // A negative number is refused in the same way. 0.25 has an exact binary form, so it can be
    // compared without a tolerance.
    Keys("-1\n0.25\n");
    EXPECT_EQ(0.25, DriverPromptReal("Speed", &real));
    Keys("\n");
    EXPECT_EQ(0.25, DriverPromptReal("Speed", &real));
}

// ---- Plotting
// ------------------------------------------------------------------------------------------------

// Pixels of two pictures that differ by more than the snapshot tolerance.
int Differing(const std::string& a, const std::string& b, std::string* why) {
    int wa = 0, ha = 0, wb = 0, hb = 0;
    std::vector<std::uint32_t> pa, pb;
    // The comma operator sets the reason first and then returns -1. The caller must test for that
    // value, since a plain upper limit would let it pass.
    if (!SnapshotReadPng(a, &wa, &ha, &pa)) return *why = "cannot read " + a, -1;
    if (!SnapshotReadPng(b, &wb, &hb, &pb)) return *why = "cannot read " + b, -1;
    // Equal sizes are also what allows one index to run over both pixel arrays below.
    if (wa != wb || ha != hb) return *why = "the sizes differ", -1;
    int differing = 0;
    for (std::size_t i = 0; i < pa.size(); ++i)
        for (int shift = 0; shift <= 16; shift += 8) {
            // The shift binds tighter than the mask, so this takes the byte at bit 0, 8 or 16. The
            // top byte of the pixel is not compared.
            const int ca = static_cast<int>(pa[i] >> shift & 0xFF),
                      cb = static_cast<int>(pb[i] >> shift & 0xFF);
            // A difference equal to the tolerance still passes. The break counts a pixel once,
            // however many of its channels differ.
            if (std::abs(ca - cb) > kSnapshotChannelTolerance) {
                ++differing;
                break;
            }
        }
    return differing;
}

TEST_F(DeviceConfigTest, AScriptDrawsSavesAndPlotsItsExtentsToTheReferencePicture) {
    const std::string plan = MakeDrawing("plan");
    EXPECT_EQ(0, Run(plan, Script("POLYLINE\n0,0\n10,0\n10,10\nC\nCIRCLE\n5,5\n3\nPLOT\nE\nplan.png\nEND\n")))
        << Output();
    EXPECT_NE(std::string::npos, Output().find("Plotted to plan.png")) << Output();
    const std::string picture = Path("plan.png");
    ASSERT_TRUE(Exists(picture));
    const std::string reference =
        std::string(DRAFTER_SOURCE_DIR) + "/tests/fixtures/display/plot_extents.png";
    std::string why;
    const int differing = Differing(picture, reference, &why);
    EXPECT_TRUE(differing >= 0 && differing <= kSnapshotPixels) << differing << " pixels differ " << why;
    // The drawing reopens with what was drawn: a polyline (with its vertices) and a circle.
    int polylines = 0, circles = 0;
    // The function stands in for the STATUS command, so it runs inside the second session, while
    // the reopened drawing is current. It holds the two counters by reference and only counts once
    // Run reaches the typed STATUS.
    Probe(kCmdStatus, [&](const char*) {
        EntityReaderRewind();
        while (EntityReadNext() == 0) {
            polylines += EntityRecord().TypeCode == kTypeCodePolyline ? 1 : 0;
            circles += EntityRecord().TypeCode == kTypeCodeCircle ? 1 : 0;
        }
        return kCommandDone;
    });
    SessionLoopReset();
    Run(plan, "", "STATUS\n");
    EXPECT_EQ(1, polylines) << Output();
    EXPECT_EQ(1, circles);
}

// A named view of the drawing through the real table: centre, width and height (seen straight down).
int AddView(const char* name, double cx, double cy, double width, double height) {
    // Needs a current drawing, so it is called from within a running command.
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    ApiSymbolTable* table = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&table, db->TableId(kRecordKindView), kOpenForWrite, 0));
    // EXPECT does not leave the function, so a failed open has to be caught here before the table
    // is used.
    if (!table) return kCommandDone;
    auto* record = new ApiViewRecord();
    auto* impl = static_cast<ViewRecordImpl*>(TableRecordImplOf(record));
    EXPECT_EQ(kStatusOk, impl->SetName(name));
    // The defaults go in before the centre and size, which they would otherwise overwrite.
    ViewBlockInit(&impl->view);
    impl->view.centre = Point2(cx, cy);
    impl->view.width = width;
    impl->view.height = height;
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0));
    // Once added, the record belongs to the drawing, so it is closed and not deleted. The table
    // opened for write is closed after it.
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    EXPECT_EQ(kStatusOk, ObjectClose(table));
    return kCommandDone;
}

TEST_F(DeviceConfigTest, ANamedViewIsPlottedByItsFrameAndAMissingOneIsReported) {
    const std::string plan = MakeDrawing("views");
    // The view is added when the script reaches its ID line, after the drawing is open and before
    // the first PLOT asks for anything.
    Probe(kCmdId, [](const char*) { return AddView("WEST", 5, 5, 12, 12); });
    // A square and, far off, a circle: the extents are five times the view.
    EXPECT_EQ(0, Run(plan, Script("POLYLINE\n0,0\n10,0\n10,10\nC\nCIRCLE\n55,55\n3\nID\n"
                                  "PLOT\nE\nwhole.png\nPLOT\nV\nWEST\nwest.png\nEND\n")))
        << Output();
    EXPECT_NE(std::string::npos, Output().find("Plotted to west.png")) << Output();
    ASSERT_TRUE(Exists(Path("west.png")));
    // The view's 12 units fill the paper (one pixel free each side), centred on the view's centre.
    const PlotTransform& t = PlotAreaTransform();
    // The transform is that of the last plot, west.png, and must be checked before the next Run.
    // On a paper of 1202 by 902 pixels, for example, the scale would be min(1200, 900) / 12 = 75
    // pixels a unit.
    EXPECT_NEAR(std::min(t.width - 2, t.height - 2) / 12.0, t.scale, 1e-6);
    // The view reaches from 5 - 6 = -1 to 11. At 75 pixels a unit, 1202 pixels are 16.027 units,
    // which leaves 2.013 spare on each side; x0 is then -3.013, and adding the margin gives -1.
    EXPECT_NEAR(-1.0, t.x0 + (t.width / t.scale - 12.0) / 2.0, 0.05);
    // Again on the reopened drawing: the view name asked is the last one (empty answer), then one it lacks.
    SessionLoopReset();
    Run(plan, Script("PLOT\nV\n\nagain.png\nPLOT\nV\nEAST\nnone.png\nQUIT\n"));
    EXPECT_NE(std::string::npos, Output().find("View name <WEST>")) << Output();
    EXPECT_NE(std::string::npos, Output().find("Plotted to again.png")) << Output();
    EXPECT_NE(std::string::npos, Output().find("View EAST is not in the drawing.")) << Output();
    // A view that is not found must leave no picture behind.
    EXPECT_FALSE(Exists(Path("none.png")));
}

TEST_F(DeviceConfigTest, WithoutAnImagePlotterNothingIsPlotted) {
    // Slot 2 stays configured but holds the device None, so there is no image plotter for PLOT to
    // use. The change is made in memory only and not saved to the configuration file.
    DeviceSlots()[2] = OutputDevice{};
    std::strcpy(DeviceSlots()[2].name, kDeviceNameNone);
    DeviceSlots()[2].configured = 1;
    const std::string plan = MakeDrawing("none");
    Run(plan, Script("PLOT\n"));
    EXPECT_NE(std::string::npos, Output().find("No image plotter")) << Output();
}

}  // namespace device_config_test
}  // namespace drafter
