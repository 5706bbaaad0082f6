// Driver modules: the load and check of a device against its driver's description, modules shared by
// reference count, support-file lookup, and the display driver's window side.
#include "devices/driver_modules.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/driver_bind.h"
#include "devices/input_status_block.h"
#include "input/input_services.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

namespace fs = std::filesystem;

void SetText(char* out, std::size_t size, const char* text) {
    std::snprintf(out, size, "%s", text);
}

// ---- The load and its checks, on a stand-in loader -----------------------------------------------------

int g_fakeModule = 0;
DriverDescription g_fakeDescription{};
bool g_fakeLoadFails = false;
int g_fakeLoads = 0;
int g_fakeCloses = 0;

// The description goes into the record before the module is returned, because it is the only way
// the checks after the load can reach it. A failing load returns null and leaves no reference to
// give back.
void* StandInLoad(int, const char*, OutputDevice* record) {
    ++g_fakeLoads;
    if (g_fakeLoadFails) return nullptr;
    record->description = &g_fakeDescription;
    return &g_fakeModule;
}
void StandInClose(void*) {
    ++g_fakeCloses;
}
// The base of 100 here and 200 in FakeSecond shows which routine a slot reached and that the
// operation number came through: operation 7 gives 107 or 207.
int FakeFirst(int operation, void*) {
    return 100 + operation;
}
int FakeSecond(int operation, void*) {
    return 200 + operation;
}

class DeviceLoadTest : public testing::Test {
protected:
    void SetUp() override {
        DeviceListSearch search{};
        search.load = &StandInLoad;
        search.release = &StandInClose;
        saved_ = DeviceListSearchSet(search);
        g_fakeLoads = g_fakeCloses = 0;
        g_fakeLoadFails = false;
    }
    void TearDown() override {
        // Unloading comes before the search is restored, so that a module still held goes back
        // through StandInClose. Otherwise the earlier search's release would be handed the address
        // of a plain int.
        DeviceDriversUnload();
        for (int n = 0; n < kOutputDeviceSlots; ++n) DeviceFlags(n) = 0;
        DeviceListSearchSet(saved_);
    }
    DeviceListSearch saved_{};
};

// Each row runs one load on a fresh table. A result of 1 means accepted and 0 refused; 2 comes
// when all five name places are filled and none matches, and there too the module goes back.
// Devices 0 and 1 need model texts that are equal as a whole, while the higher slots compare them
// only under the dash rule.
TEST_F(DeviceLoadTest, TheLoadTable) {
    struct Case {
        const char* what;
        int n;
        int fromFile;
        const char* recordModel;
        std::vector<const char*> names;  // of the description; the device is always "Pen plotter"
        std::uint8_t flags;
        const char* driverModel;
        bool loadFails;
        int result;
        bool givenBack;  // the module reference went back at once
        bool mismatch;   // device flag 2
    };
    const char* const five[] = {"A", "B", "C", "D", "E"};
    // The dash rule compares what follows the dash: AB-100 goes with CD-100, since both end in
    // 100, but not with AB-200. Flag value 5 does not switch the rule on, so there AB-100 passes
    // against AB-200. On device 0, A-1 and B-1 have equal tails and are still refused.
    const Case cases[] = {
        {"built in", 2, 0, "", {}, 0, "", false, 1, false, false},
        {"a match, any model text", 2, 1, "X-1", {"Other", "Pen plotter"}, 0, "Y-2", false, 1, false, false},
        {"five names, none matching", 3, 1, "", {five[0], five[1], five[2], five[3], five[4]}, 0, "", false, 2, true,
         false},
        {"an empty name ends the list", 3, 1, "", {"Other"}, 0, "", false, 0, true, false},
        {"dash rule: tails equal", 4, 1, "AB-100", {"Pen plotter"}, kDriverFlagDashRule, "CD-100", false, 1, false,
         false},
        {"dash rule: tails differ", 4, 1, "AB-100", {"Pen plotter"}, kDriverFlagDashRule, "AB-200", false, 0, true,
         true},
        {"dash rule: no dash compares whole", 5, 1, "P100", {"Pen plotter"}, kDriverFlagDashRule, "P100", false, 1,
         false, false},
        {"other flags: no dash rule", 5, 1, "AB-100", {"Pen plotter"}, 5, "AB-200", false, 1, false, false},
        {"display: equal model texts", 0, 1, "D-1", {"Pen plotter"}, 0, "D-1", false, 1, false, false},
        {"pointing: unequal is rejected", 1, 1, "D-1", {"Pen plotter"}, 0, "D-2", false, 0, true, false},
        {"display: the dash rule is not for it", 0, 1, "A-1", {"Pen plotter"}, kDriverFlagDashRule, "B-1", false, 0,
         true, false},
        {"no module", 2, 1, "", {"Pen plotter"}, 0, "", true, 0, false, false},
    };
    for (const Case& c : cases) {
        // A full reset clears the names of the previous row; without it a shorter list would run
        // on into old names and not end where the row says.
        g_fakeDescription = DriverDescription{};
        for (std::size_t i = 0; i < c.names.size(); ++i)
            SetText(g_fakeDescription.modelNames[i], kDriverModelNameSize, c.names[i]);
        g_fakeDescription.flags = c.flags;
        SetText(g_fakeDescription.modelText, kDriverModelTextSize, c.driverModel);
        g_fakeDescription.firstEntry = &FakeFirst;
        g_fakeDescription.secondEntry = &FakeSecond;
        g_fakeLoadFails = c.loadFails;
        std::vector<OutputDevice> table(kOutputDeviceSlots);
        OutputDevice& r = table[static_cast<std::size_t>(c.n)];
        SetText(r.name, sizeof r.name, "Pen plotter");
        SetText(r.modelText, sizeof r.modelText, c.recordModel);
        r.driverFlag = static_cast<std::int16_t>(c.fromFile);
        // A deliberately wrong index, so that the check below can see the load overwrite it with
        // the table position.
        r.slot = 17;
        DeviceFlags(c.n) = 0;
        g_fakeCloses = 0;
        EXPECT_EQ(c.result, OutputDeviceLoad(table.data(), c.n)) << c.what;
        EXPECT_EQ(c.n, r.slot) << c.what << ": the index is rewritten";
        EXPECT_EQ(c.givenBack ? 1 : 0, g_fakeCloses) << c.what;
        EXPECT_EQ(c.mismatch ? kDeviceFlagModelMismatch : 0, DeviceFlags(c.n)) << c.what;
        // The && binds before the ?:, so a module is expected just for an accepted load from a
        // file. A result of 2 keeps none.
        EXPECT_EQ(c.result == 1 && c.fromFile ? &g_fakeModule : nullptr, DeviceModule(c.n)) << c.what;
        if (c.result == 1) {
            EXPECT_EQ(1, r.configured) << c.what;
            if (c.fromFile) {
                // The entry tables forward to the driver's own routines.
                ASSERT_NE(nullptr, DeviceFirstEntry(c.n)) << c.what;
                EXPECT_NE(&FakeFirst, DeviceFirstEntry(c.n)) << c.what;
                EXPECT_EQ(107, DeviceFirstEntry(c.n)(7, nullptr)) << c.what;
                EXPECT_EQ(207, DeviceSecondEntry(c.n)(7, nullptr)) << c.what;
            }
        }
        // This runs for refused and built-in rows too, so unloading a slot that holds no module
        // must work.
        DeviceDriverUnload(c.n);
        EXPECT_EQ(nullptr, DeviceFirstEntry(c.n)) << c.what;
    }
}

// Loading and then installing asks the loader twice for device 6. The device may hold just one
// reference, so the install gives the extra one back, and the closes are counted through to the
// unload.
TEST_F(DeviceLoadTest, InstallCopiesTheRecordAndKeepsOneReferenceADeviceHolds) {
    g_fakeDescription = DriverDescription{};
    SetText(g_fakeDescription.modelNames[0], kDriverModelNameSize, "Pen plotter");
    g_fakeDescription.firstEntry = &FakeFirst;
    std::vector<OutputDevice> table(kOutputDeviceSlots);
    OutputDevice& r = table[6];
    SetText(r.name, sizeof r.name, "Pen plotter");
    SetText(r.port, sizeof r.port, "/dev/null");
    r.driverFlag = 1;
    ASSERT_EQ(1, OutputDeviceLoad(table.data(), 6));
    ASSERT_EQ(1, OutputDeviceInstall(&r));
    EXPECT_STREQ("/dev/null", ActiveDeviceTable()[6].port);
    EXPECT_EQ(6, ActiveDeviceTable()[6].slot);
    EXPECT_EQ(106, DeviceFirstEntry(6)(6, nullptr));
    // The second load's reference went back at once: one unload gives the module back.
    EXPECT_EQ(1, g_fakeCloses);
    DeviceDriverUnload(6);
    EXPECT_EQ(2, g_fakeCloses);
    DeviceDriverUnload(6);
    EXPECT_EQ(2, g_fakeCloses);
    // A driver that cannot be loaded is not installed; a built-in device always is.
    g_fakeLoadFails = true;
    EXPECT_EQ(0, OutputDeviceInstall(&r));
    r.driverFlag = 0;
    EXPECT_EQ(1, OutputDeviceInstall(&r));
    // A record whose index lies outside the table is refused.
    r.slot = kOutputDeviceSlots;
    // Valid indexes run from 0 to kOutputDeviceSlots - 1, so this is the first one past the end;
    // used unchecked it would address memory beyond the active table.
    EXPECT_EQ(0, OutputDeviceInstall(&r));
}

// ---- Support files ------------------------------------------------------------------------------------

class SupportFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps runs going on at the same time out of each other's directories.
        root_ = fs::temp_directory_path() / ("drafter-support-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "a");
        fs::create_directories(root_ / "b");
        fs::create_directories(root_ / "program");
        // The file found.so lies in both a and b, so the returned path shows which directory was
        // searched first. The file own.so is in program alone and can be found only by the
        // fallback.
        std::ofstream(root_ / "b" / "found.so") << "x";
        std::ofstream(root_ / "a" / "found.so") << "x";
        std::ofstream(root_ / "program" / "own.so") << "x";
    }
    void TearDown() override {
        SupportDirectoriesSet(nullptr, nullptr);
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(SupportFileTest, DirectoriesInOrderThenTheProgramsNeverACutPath) {
    const std::string a = (root_ / "a").string(), b = (root_ / "b").string();
    const std::string program = (root_ / "program").string() + "/";
    // A directory so long that directory and name cannot fit; the name is never cut to make it fit.
    const std::string longDirectory = "/" + std::string(PATH_MAX - 4, 'x');
    struct Case {
        std::vector<const char*> directories;
        const char* name;
        int found;
        std::string path;
    };
    const Case cases[] = {
        {{"", b.c_str(), a.c_str()}, "found.so", 1, b + "/found.so"},
        {{longDirectory.c_str(), a.c_str()}, "found.so", 1, a + "/found.so"},
        {{a.c_str()}, "own.so", 1, program + "own.so"},
        {{a.c_str()}, "missing.so", 0, ""},
        {{}, "", 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> list = c.directories;
        list.push_back(nullptr);
        SupportDirectoriesSet(list.data(), program.c_str());
        char path[PATH_MAX] = "unchanged";
        EXPECT_EQ(c.found, SupportFileFind(c.name, path)) << c.name;
        if (c.found) {
            EXPECT_EQ(c.path, path) << c.name;
        }
    }
    SupportDirInit("/opt/drafter");
    // The slash is added when missing and not doubled when present, so a file name can be appended
    // directly in both cases.
    EXPECT_STREQ("/opt/drafter/", SupportDirDefault());
    SupportDirInit("/opt/drafter/");
    EXPECT_STREQ("/opt/drafter/", SupportDirDefault());
}

// ---- The test module ----------------------------------------------------------------------------------

class TestModuleTest : public testing::Test {
protected:
    void SetUp() override {
        const char* const directories[] = {DRAFTER_TEST_DRIVER_DIR, nullptr};
        SupportDirectoriesSet(directories, "");
        DeviceListSearch search{};
        search.scan = &DriverModulesScan;
        search.load = &DriverModuleLoadForDevice;
        search.release = &DriverModuleClose;
        search.entry = &DriverModuleEntry;
        saved_ = DeviceListSearchSet(search);
        path_ = std::string(DRAFTER_TEST_DRIVER_DIR) + "/" + DRAFTER_TEST_DRIVER_NAME;
    }
    void TearDown() override {
        DeviceDriversUnload();
        DeviceListSearchSet(saved_);
        SupportDirectoriesSet(nullptr, nullptr);
    }
    bool ModuleLoaded() const {
        // RTLD_NOLOAD gives a handle only if the library is already resident. Such a handle still
        // adds a reference, so it is closed at once; otherwise the probe itself would keep the
        // module loaded.
        void* probe = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (probe) dlclose(probe);
        return probe != nullptr;
    }
    int SlotCount() const {
        for (int i = 0; i < kDriverModuleSlots; ++i)
            if (DriverModuleSlots()[i].handle && path_ == DriverModuleSlots()[i].path)
                return DriverModuleSlots()[i].count;
        return 0;
    }
    // The name is one the test driver lists, so the name check passes and the model text decides.
    // A driverFlag of 1 makes the load go to a file.
    OutputDevice Plotter(const char* model) const {
        OutputDevice r{};
        SetText(r.name, sizeof r.name, "Test printer");
        SetText(r.driver, sizeof r.driver, DRAFTER_TEST_DRIVER_NAME);
        SetText(r.modelText, sizeof r.modelText, model);
        r.driverFlag = 1;
        return r;
    }
    DeviceListSearch saved_{};
    std::string path_;
};

TEST_F(TestModuleTest, TwoDevicesShareTheModuleUntilTheSecondRelease) {
    std::vector<OutputDevice> table(kOutputDeviceSlots);
    // ZZ-100 and QQ-100 both pass against the driver's TP-100, because the part after the dash is
    // 100 in all three.
    table[2] = Plotter("ZZ-100");
    table[3] = Plotter("QQ-100");
    for (int n : {2, 3}) {
        ASSERT_EQ(1, OutputDeviceLoad(table.data(), n)) << n;
        ASSERT_EQ(1, OutputDeviceInstall(&table[static_cast<std::size_t>(n)])) << n;
    }
    // Four loads were made, two for each device, yet two references remain, since each install
    // gives its extra one back.
    EXPECT_EQ(2, SlotCount());
    EXPECT_EQ(DeviceModule(2), DeviceModule(3));
    EXPECT_EQ(1007, DeviceFirstEntry(3)(7, nullptr));
    DeviceDriverUnload(2);
    EXPECT_EQ(1, SlotCount());
    EXPECT_TRUE(ModuleLoaded());
    DeviceDriverUnload(3);
    EXPECT_EQ(0, SlotCount());
    EXPECT_FALSE(ModuleLoaded());
    // A model whose part after the dash differs is refused and flagged.
    table[4] = Plotter("TP-200");
    EXPECT_EQ(0, OutputDeviceLoad(table.data(), 4));
    EXPECT_EQ(kDeviceFlagModelMismatch, DeviceFlags(4) & kDeviceFlagModelMismatch);
    // This fixture's TearDown does not reset device flags, so the bit is cleared here before it
    // can reach another test.
    DeviceFlags(4) = 0;
    EXPECT_FALSE(ModuleLoaded());
}

TEST_F(TestModuleTest, TheScanListsItsModelsAndAMissingModuleIsReported) {
    std::vector<DeviceListEntry> entries(8);
    ASSERT_EQ(2, DriverModulesScan(2, DRAFTER_TEST_DRIVER_DIR, entries.data(), 8));
    EXPECT_STREQ("Test plotter", entries[0].name);
    EXPECT_STREQ("Test printer", entries[1].name);
    EXPECT_STREQ(DRAFTER_TEST_DRIVER_NAME, entries[1].description);
    EXPECT_EQ(3, entries[1].hostKind);
    EXPECT_STREQ("TP-100", entries[1].modelText);
    // The last argument is the room in entries: the driver has two models, but the scan stops
    // after one.
    EXPECT_EQ(1, DriverModulesScan(7, DRAFTER_TEST_DRIVER_DIR, entries.data(), 1)) << "room for one";
    EXPECT_EQ(0, DriverModulesScan(0, DRAFTER_TEST_DRIVER_DIR, entries.data(), 8)) << "not a display driver";
    EXPECT_FALSE(ModuleLoaded()) << "the scan closes what it opened";
    // A folder that is neither a support directory nor the program's own (the current directory, say) is
    // never scanned: listing it would run the code of whatever modules lie there.
    SupportDirectoriesSet(nullptr, "/opt/elsewhere/");
    EXPECT_EQ(0, DriverModulesScan(2, DRAFTER_TEST_DRIVER_DIR, entries.data(), 8)) << "not a support directory";
    const std::string withSlash = std::string(DRAFTER_TEST_DRIVER_DIR) + "/";
    SupportDirectoriesSet(nullptr, withSlash.c_str());
    // The folder is passed without a final slash and the program's directory has one; the two must
    // still count as the same.
    EXPECT_EQ(2, DriverModulesScan(2, DRAFTER_TEST_DRIVER_DIR, entries.data(), 8)) << "the program's directory";
    const char* const directories[] = {DRAFTER_TEST_DRIVER_DIR, nullptr};
    SupportDirectoriesSet(directories, "");
    // A device copied from the list carries the driver's host kind and model text into its record.
    std::vector<OutputDevice> slots(kOutputDeviceSlots);
    ASSERT_EQ(1, DeviceRecordCopy(slots.data(), 2, entries.data(), 0));
    std::uint8_t record[kOutputDeviceSize];
    OutputDeviceWrite(slots[2], record);
    EXPECT_EQ(3, record[kDeviceHostKind]);
    EXPECT_STREQ("TP-100", reinterpret_cast<const char*>(record + kDeviceModelText));
    DeviceSlotRelease(2);
    EXPECT_FALSE(ModuleLoaded());
    ConsoleCapture capture;
    // The second argument asks for a message on failure: with 1 the name is printed, with 0 the
    // load fails silently.
    EXPECT_EQ(nullptr, DriverModuleLoad("nosuch.so", 1));
    EXPECT_NE(std::string::npos, capture.Text().find("nosuch.so")) << capture.Text();
    EXPECT_EQ(nullptr, DriverModuleLoad("nosuch.so", 0));
    EXPECT_EQ(std::string::npos, capture.Text().find("nosuch.so", capture.Text().find("nosuch.so") + 1));
}

TEST_F(TestModuleTest, TheDisplaysWindowSideFollowsItsDriver) {
    const InputDeviceServices saved = InputDeviceServicesGet();
    InputDeviceServices devices = saved;
    devices.statusBlock = &ConsoleStatusBlock;
    InputDeviceServicesSet(devices);
    ConsoleStatusBlock()->flags = 0;
    std::vector<OutputDevice> table(kOutputDeviceSlots);
    // Device 0 compares whole model texts, so the driver's exact TP-100 is needed; ZZ-100, good
    // enough for a plotter slot, would be refused.
    table[0] = Plotter("TP-100");
    ASSERT_EQ(1, OutputDeviceLoad(table.data(), 0));
    EXPECT_EQ(kStatusDriverWindowPart, ConsoleStatusBlock()->flags & kStatusDriverWindowPart);
    EXPECT_EQ(DeviceModule(0), DisplayWindowPartGet().module);
    ASSERT_NE(nullptr, DisplayWindowPartGet().recordRoutine);
    EXPECT_EQ(1003, DisplayWindowPartGet().recordRoutine(3, nullptr));
    // The counter lives inside the driver, so this pointer is valid only while the module stays
    // loaded. Its last read comes before DeviceDriversUnload.
    auto* stops = static_cast<int*>(dlsym(DeviceModule(0), "DrafterTestStops"));
    ASSERT_NE(nullptr, stops);
    const int before = *stops;
    ASSERT_EQ(1, OutputDeviceInstall(&table[0]));
    EXPECT_EQ(before, *stops) << "the same module stays attached";
    DeviceDriversUnload();
    EXPECT_EQ(1, DeviceDriversUnloaded());
    EXPECT_EQ(0u, ConsoleStatusBlock()->flags & kStatusDriverWindowPart);
    EXPECT_EQ(nullptr, DisplayWindowPartGet().module);
    EXPECT_FALSE(ModuleLoaded());
    // A module without the window-side entries (or none) is not attached and the bit goes.
    ConsoleStatusBlock()->flags |= kStatusDriverWindowPart;
    EXPECT_EQ(0, DisplayDriverAttach(nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, ConsoleStatusBlock()->flags & kStatusDriverWindowPart);
    // A null name gives a handle to the running program, which is a valid module handle without
    // the window-side entries.
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(0, DisplayDriverAttach(self, nullptr, nullptr));
    ConsoleStatusBlock()->flags |= kStatusDriverWindowPart;
    EXPECT_EQ(1, DisplayDriverDetach(self));
    EXPECT_EQ(0u, ConsoleStatusBlock()->flags & kStatusDriverWindowPart);
    dlclose(self);
    InputDeviceServicesSet(saved);
}

}  // namespace
}  // namespace drafter
