// The output-device list (built-ins, then drivers found along the directory order), the copy of an entry
// into a slot, and the 288-byte device record filed field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/device_list.h"
#include "devices/driver_modules.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

// The fake driver side: each directory named in the table yields its drivers; the scans are recorded.
struct FakeDirectory {
    const char* name;
    int drivers;
};
// Looked up by exact name, so the order of entries here has no effect on the search; a directory
// missing from the table yields no drivers.
std::vector<FakeDirectory> g_directories;
// Filled in call order, which is what lets a test check the search order as well as the result.
std::vector<std::string> g_scanned;
int g_loads = 0;
int g_releases = 0;
// References the stand-in loader has handed out and not had back.
int g_references = 0;
bool g_loadFails = false;
int g_module = 0;

// The directory is recorded before the lookup, so places that yield nothing also show in
// g_scanned. Entries are written from next[0] on, never more than room, and the return value is
// the number written.
int FakeScan(int kind, const char* directory, DeviceListEntry* next, int room) {
    g_scanned.push_back(directory);
    for (const FakeDirectory& d : g_directories) {
        if (d.name != std::string(directory)) continue;
        int n = 0;
        for (; n < d.drivers && n < room; ++n) {
            next[n] = DeviceListEntry{};
            std::snprintf(next[n].name, sizeof next[n].name, "%s driver %d kind %d", directory, n, kind);
            // For a driver entry the description doubles as the file name: the copy test expects
            // "first-a/drv0" to turn up in the slot's driver field.
            std::snprintf(next[n].description, sizeof next[n].description, "%s/drv%d", directory, n);
            next[n].driverFlag = 1;
        }
        return n;
    }
    return 0;
}
// The driver loaded names the device among its models.
DriverDescription g_description{};
// The model name is taken from slot->name, so the slot must already hold its name when the loader
// is called. Every load shares one description and returns the same module address, as if one
// module served several slots; only g_references tells the holders apart.
void* FakeLoad(int, const char*, OutputDevice* slot) {
    ++g_loads;
    if (g_loadFails) return nullptr;
    std::snprintf(g_description.modelNames[0], sizeof g_description.modelNames[0], "%s", slot->name);
    slot->description = &g_description;
    ++g_references;
    return &g_module;
}
void FakeRelease(void*) {
    ++g_releases;
    --g_references;
}

class DeviceListTest : public testing::Test {
protected:
    void SetUp() override {
        g_directories.clear();
        g_scanned.clear();
        g_loads = g_releases = g_references = 0;
        g_loadFails = false;
        DeviceListSearch search{};
        search.firstList = "first-a;first-b";
        search.secondList = "second";
        search.startupFirst = "startup-one";
        search.startupSecond = "startup-two";
        search.scan = &FakeScan;
        search.load = &FakeLoad;
        search.release = &FakeRelease;
        saved_ = DeviceListSearchSet(search);
    }
    // Slots are released while the fake release function is still installed, so references taken
    // from FakeLoad go back to FakeRelease. Only then is the previous search put back.
    void TearDown() override {
        for (int n = 0; n < kOutputDeviceSlots; ++n) DeviceSlotRelease(n);
        DeviceListSearchSet(saved_);
    }
    DeviceListSearch saved_{};
};

TEST_F(DeviceListTest, BuiltInsComeFirstThenTheFirstPlaceThatYields) {
    struct Case {
        const char* name;
        int kind;
        std::vector<FakeDirectory> directories;
        // Built-ins plus drivers: with three drivers in "first-b", 2 + 3 = 5.
        int count;
        int builtIn;
        std::vector<std::string> scanned;  // in order; the current directory shows as "<cwd>"
    };
    // Together the cases fix the order: first list, current directory, second start-up directory,
    // first start-up directory, second list. The search stops at the first place that yields, so
    // "first-b" ends it after two scans.
    const Case cases[] = {
        {"plotters, no drivers anywhere",
         2,
         {},
         2,
         2,
         {"first-a", "first-b", "<cwd>", "startup-two", "startup-one", "second"}},
        {"the first list yields: nothing else searched", 2, {{"first-b", 3}}, 5, 2, {"first-a", "first-b"}},
        {"the second start-up directory yields",
         1,
         {{"startup-two", 1}},
         2,
         1,
         {"first-a", "first-b", "<cwd>", "startup-two"}},
        {"the second list yields last",
         0,
         {{"second", 2}},
         4,
         2,
         {"first-a", "first-b", "<cwd>", "startup-two", "startup-one", "second"}},
        {"kinds above 2 take kind 2's names",
         7,
         {},
         2,
         2,
         {"first-a", "first-b", "<cwd>", "startup-two", "startup-one", "second"}},
    };
    for (const Case& c : cases) {
        g_directories = c.directories;
        g_scanned.clear();
        // DeviceListBuild is given no size, so the buffer must have the full capacity.
        std::vector<DeviceListEntry> entries(kDeviceListCapacity);
        EXPECT_EQ(c.count, DeviceListBuild(c.kind, entries.data())) << c.name;
        for (int i = 0; i < c.builtIn; ++i) {
            EXPECT_EQ(i, entries[static_cast<std::size_t>(i)].index) << c.name;
            EXPECT_EQ(0, entries[static_cast<std::size_t>(i)].driverFlag) << c.name;
            EXPECT_LE(std::strlen(entries[static_cast<std::size_t>(i)].description), kDeviceDescriptionMax)
                << c.name;
        }
        for (int i = c.builtIn; i < c.count; ++i)
            EXPECT_EQ(1, entries[static_cast<std::size_t>(i)].driverFlag) << c.name;
        // This has to be an ASSERT: the loop below indexes g_scanned by the expected length and
        // would run past the end of a shorter list.
        ASSERT_EQ(c.scanned.size(), g_scanned.size()) << c.name;
        for (std::size_t i = 0; i < c.scanned.size(); ++i) {
            // The current directory depends on where the test runs, so only its closing slash is
            // compared.
            if (c.scanned[i] == "<cwd>")
                EXPECT_EQ('/', g_scanned[i].back()) << c.name << ": the current directory, qualified";
            else
                EXPECT_EQ(c.scanned[i], g_scanned[i]) << c.name;
        }
    }
}

TEST_F(DeviceListTest, ACopiedDriverThatFailsToLoadIsReportedAndStaysConfigured) {
    std::vector<DeviceListEntry> entries(kDeviceListCapacity);
    g_directories = {{"first-a", 1}};
    const int count = DeviceListBuild(2, entries.data());
    // Two built-ins and one driver, so the driver is entry 2, the index passed to the copies
    // below.
    ASSERT_EQ(3, count);
    std::vector<OutputDevice> slots(kOutputDeviceSlots);
    {
        g_loadFails = true;
        ConsoleCapture capture;
        // The result is 0 for a failed load, yet the slot's fields are filled in all the same, as
        // the checks after this block show.
        EXPECT_EQ(0, DeviceRecordCopy(slots.data(), 4, entries.data(), 2));
        EXPECT_NE(std::string::npos, capture.Text().find("first-a/drv0")) << capture.Text();
    }
    EXPECT_EQ(1, slots[4].configured);
    EXPECT_EQ(4, slots[4].slot);
    EXPECT_STREQ("first-a/drv0", slots[4].driver);
    EXPECT_EQ(nullptr, DeviceSlotDriver(4));
    // Loaded into two slots: each holds one reference, the module is free when the second lets it go.
    g_loadFails = false;
    EXPECT_EQ(1, DeviceRecordCopy(slots.data(), 3, entries.data(), 2));
    EXPECT_EQ(1, DeviceRecordCopy(slots.data(), 0, entries.data(), 2));
    EXPECT_EQ(&g_module, DeviceSlotZeroDriver());
    // The failed load into slot 4 added nothing; slots 3 and 0 added one each.
    EXPECT_EQ(2, g_references);
    DeviceSlotRelease(3);
    EXPECT_EQ(1, g_references);
    DeviceSlotRelease(0);
    EXPECT_EQ(0, g_references);
    // A built-in entry loads nothing and keeps no driver file name.
    EXPECT_EQ(1, DeviceRecordCopy(slots.data(), 2, entries.data(), 1));
    EXPECT_STREQ(kDeviceNameImageFile, slots[2].name);
    EXPECT_STREQ("", slots[2].driver);
    EXPECT_EQ(1, slots[2].index);
}

TEST(OutputDeviceRecord, FieldsRoundTripAndAnUnterminatedNameIsReported) {
    OutputDevice d{};
    std::strcpy(d.name, "Image file");
    d.valueWord = 3;
    d.slot = 2;
    d.index = 1;
    std::strcpy(d.driver, "drivers/png");
    d.driverFlag = 7;
    d.entryValue = -2;
    d.configured = 1;
    // Gives neighbouring bytes different values: 15 * 17 = 255 is the last product that fits, and
    // from 16 on the cast keeps the low eight bits, so 272 becomes 16.
    for (int i = 0; i < kDeviceSettingsBytes; ++i) d.settings[i] = static_cast<std::uint8_t>(i * 17);
    std::strcpy(d.port, "/dev/null");
    d.capability = 8;
    d.hostKind = 4;
    std::strcpy(d.modelText, "DX-1234567890");
    std::uint8_t record[kOutputDeviceSize];
    OutputDeviceWrite(d, record);
    // The fields start-up reads sit at their offsets.
    EXPECT_STREQ("Image file", reinterpret_cast<const char*>(record + kDeviceName));
    EXPECT_EQ(1, record[kDeviceConfigured]);
    EXPECT_EQ(4, record[kDeviceHostKind]);
    EXPECT_STREQ("DX-1234567890", reinterpret_cast<const char*>(record + kDeviceModelText));
    OutputDevice back{};
    ASSERT_EQ(0, OutputDeviceRead(record, &back));
    std::uint8_t again[kOutputDeviceSize];
    OutputDeviceWrite(back, again);
    // Comparing the two written records, not the structs, keeps padding bytes out of the result.
    EXPECT_EQ(0, std::memcmp(record, again, kOutputDeviceSize));
    // Overwrites the whole name field, terminator included.
    std::memset(record + kDeviceName, 'x', kDeviceNameMax);
    EXPECT_EQ(-1, OutputDeviceRead(record, &back));
    // Although the read reports -1, the name it leaves is cut one short of the field size and
    // terminated.
    EXPECT_EQ(kDeviceNameMax - 1, std::strlen(back.name));
}

}  // namespace
}  // namespace drafter
