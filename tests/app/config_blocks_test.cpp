/*
 * Runs the configuration block store against a real file in a new temporary directory, with hooks
 * that record errors and count configuration runs. A test usually locates a block by id, which
 * opens the file when needed and starts a new series of transfers, and then reads or writes; load
 * and save do both in one call. Closing discards whatever was not flushed, so tests that check the
 * stored file flush, close and locate or load again. The hooks are plain functions, so what they
 * record is kept in namespace-scope variables that the fixture resets before each test.
 */
#include "app/support/config_blocks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/tree_store.h"

namespace drafter {
namespace {

// Holds the reported codes in order, so a test can compare the whole sequence and also notice a
// report that should not have come.
std::vector<int> g_errors;
void RecordError(int code) {
    g_errors.push_back(code);
}
int g_configured = 0;
void CountConfigure() {
    ++g_configured;
}
// The answer the check hook gives: 1 passes, and 0 makes opening the file run the configuration
// step.
int g_check = 1;
int Check() {
    return g_check;
}

// Gives each test its own directory, file name and hooks. Setting the name opens nothing; the
// first locate or load does that.
class ConfigBlocksTest : public testing::Test {
protected:
    void SetUp() override {
        TreeStoreStop();
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/config_blocks_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/drafter.dfk";
        ConfigFileNameSet(path_.c_str());
        ConfigFlagsSet(0);
        g_errors.clear();
        g_configured = 0;
        g_check = 1;
        // The lookup hook is null here, so no block has a resident copy unless a test installs a
        // lookup. The hooks replaced are kept for TearDown.
        previous_ = ConfigBlockHooksSet({nullptr, Check, CountConfigure, RecordError});
    }
    void TearDown() override {
        ConfigBlockHooksSet(previous_);
        // The file is closed and the tree store stopped before the directory that holds the file
        // is removed.
        ConfigFileClose();
        ConfigFileNameSet(nullptr);
        TreeStoreStop();
        EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
    // Closes the file without writing, so the next locate reads it again.
    void Reopen() { ConfigFileClose(); }

    std::string dir_;
    std::string path_;
    ConfigBlockHooks previous_{};
};

// ---- Names -----------------------------------------------------------------------------------------------

TEST_F(ConfigBlocksTest, BlockNameTable) {
    // A composed name is the number after the first "#" plus the id's distance from the first id.
    // For "Plotter#0" with first id 4, id 32 gives 0 + (32 - 4), so "Plotter#28".
    const struct {
        const char* nameTemplate;
        int first;
        int count;
        int id;
        const char* name;
    } cases[] = {
        {"Plotter#0", 4, 29, 4, "Plotter#0"},
        {"Plotter#0", 4, 29, 32, "Plotter#28"},
        {"P#12x", 10, 3, 12, "P#14x"},      // base 12 + (12 - 10), then the rest
        {"P#x", 10, 3, 11, "P#1x"},         // no digits: base 0
        {"Single#5", 7, 1, 7, "Single#5"},  // count 1: the template unchanged, "#" and all
        {"Zero#5", 7, 0, 7, "Zero#5"},
        {"NoHash", 0, 3, 2, "NoHash"},
        {"A#1#2", 0, 2, 1, "A#2#2"},                                 // the first "#" counts
        {"VeryLongTemplateName#0", 0, 1, 0, "VeryLongTemplateNam"},  // bounded to 19 characters
        {"Abcdefghijklmnop#9rest", 0, 2, 1, "Abcdefghijklmnop#10"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.nameTemplate << " id " << k.id);
        const ConfigBlockRange range{k.first, k.count, 0, k.nameTemplate, nullptr};
        char name[kConfigBlockNameSize];
        // The buffer starts full of "!" so that a missing terminator or a character left unwritten
        // shows up in the comparison.
        std::memset(name, '!', sizeof name);
        EXPECT_STREQ(ConfigBlockNameCompose(range, k.id, name), k.name);
    }
}

TEST_F(ConfigBlocksTest, EveryBlockInUseHasItsOwnName) {
    std::vector<int> ids = {kConfigIdStartup,        kConfigIdDevice,      kConfigIdSettings,
                            kConfigIdPlotterCurrent, kConfigIdDeviceTable, kConfigIdDeviceLink};
    for (int n = 0; n < kConfigPlotterCount; ++n) ids.push_back(kConfigIdPlotterFirst + n);
    for (int n = 0; n < kConfigDeviceSlotCount; ++n) {
        // The link id can fall inside the slot numbering and is already in the list. Adding it
        // again would give the same name twice and fail the uniqueness check.
        if (kConfigIdDeviceSlotFirst + n != kConfigIdDeviceLink) ids.push_back(kConfigIdDeviceSlotFirst + n);
    }
    for (int n = 0; n < kConfigChannelCount; ++n) ids.push_back(kConfigIdChannelFirst + n);
    std::set<std::string> names;
    for (int id : ids) {
        const char* name = ConfigBlockLocate(id);
        ASSERT_NE(name, nullptr) << id;
        EXPECT_LT(std::strlen(name), kConfigBlockNameSize);
        // The set stores its own copy of the text, so the check does not depend on how long the
        // returned pointer stays valid.
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    EXPECT_STREQ(ConfigBlockLocate(kConfigIdDeviceLink), "DeviceLink");  // the single id before the slots
    EXPECT_STREQ(ConfigBlockLocate(kConfigIdDeviceSlotFirst + 2), "DeviceSlot#2");
    EXPECT_TRUE(g_errors.empty());
    // These ids belong to no range: each locate answers null and reports one error, so three codes
    // are expected in total.
    for (int id : {2, 111, -1}) {
        EXPECT_EQ(ConfigBlockLocate(id), nullptr) << id;
    }
    EXPECT_EQ(g_errors, (std::vector<int>{kConfigErrNoRange, kConfigErrNoRange, kConfigErrNoRange}));
    std::uint8_t buffer[4];
    // Load and save hand the same error back as their result, so a caller need not watch the hook.
    EXPECT_EQ(ConfigBlockLoad(111, buffer, 4), kConfigErrNoRange);
    EXPECT_EQ(ConfigBlockSave(111, buffer, 4), kConfigErrNoRange);
}

// ---- Transfers -------------------------------------------------------------------------------------------

TEST_F(ConfigBlocksTest, TwoTransfersAfterOneLocateUseTheTwoFilers) {
    const std::string first(kConfigSettingsLength, 'A');
    const std::string second = "second part";
    ASSERT_NE(ConfigBlockLocate(kConfigIdSettings), nullptr);
    // A locate starts the transfer count at 0, and that count decides which value the next read or
    // write uses.
    EXPECT_EQ(ConfigTransferCount(), 0);
    EXPECT_EQ(ConfigBlockWrite(first.data(), static_cast<int>(first.size())), 0);
    EXPECT_EQ(ConfigBlockWrite(second.data(), static_cast<int>(second.size())), 0);
    EXPECT_EQ(ConfigTransferCount(), 2);

    // The range's filer wrote the record, the default filer the later part.
    TreeNode* block = nullptr;
    ASSERT_EQ(TreeChildFind(ConfigFileRoot(), "Settings", &block, 0), kTreeOk);
    TreeNodeRelease(block);
    EXPECT_EQ(TreeValueFind(block, kConfigRecordValueName, nullptr, 0), kTreeOk);
    // Later parts are named by the transfer's index counted from 0, so the second transfer is
    // stored under the prefix followed by "1".
    EXPECT_EQ(TreeValueFind(block, (std::string(kConfigPartValuePrefix) + "1").c_str(), nullptr, 0), kTreeOk);

    // The flush has to come first, because Reopen closes without writing and both parts would be
    // lost.
    ASSERT_EQ(ConfigFlush(), 0);
    Reopen();
    ASSERT_NE(ConfigBlockLocate(kConfigIdSettings), nullptr);
    std::string a(first.size(), '\0');
    std::string b(second.size(), '\0');
    // A read answers 1 when it found stored data and 0 when it filled the buffer with zeros.
    EXPECT_EQ(ConfigBlockRead(a.data(), static_cast<int>(a.size())), 1);
    EXPECT_EQ(ConfigBlockRead(b.data(), static_cast<int>(b.size())), 1);
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, second);
    // A third transfer has no part of its own: zeros.
    std::string c(4, 'x');
    EXPECT_EQ(ConfigBlockRead(c.data(), 4), 0);
    EXPECT_EQ(c, std::string(4, '\0'));
    // A length of 0 only counts.
    EXPECT_EQ(ConfigBlockRead(c.data(), 0), 0);
    // Four reads since the last locate: two found, one missing and one of length 0. The missing
    // and the empty ones count too.
    EXPECT_EQ(ConfigTransferCount(), 4);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(ConfigBlocksTest, AMissingBlockLoadsAsZerosAndReportsNothing) {
    // The 0xAA fill proves that the load itself wrote the zeros, over the whole length.
    std::vector<std::uint8_t> buffer(kConfigChannelLength, 0xAA);
    EXPECT_EQ(ConfigBlockLoad(kConfigIdChannelFirst + 43, buffer.data(), kConfigChannelLength), 0);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(kConfigChannelLength, 0));
    EXPECT_TRUE(g_errors.empty());
    // A stored record shorter than asked reads into the front; the rest stays zero.
    const std::uint8_t shortRecord[3] = {1, 2, 3};
    ASSERT_EQ(ConfigBlockSave(kConfigIdStartup, shortRecord, 3), 0);
    std::vector<std::uint8_t> startup(kConfigStartupLength, 0xAA);
    ASSERT_EQ(ConfigBlockLoad(kConfigIdStartup, startup.data(), kConfigStartupLength), 0);
    std::vector<std::uint8_t> expected(kConfigStartupLength, 0);
    expected[0] = 1;
    expected[1] = 2;
    expected[2] = 3;
    EXPECT_EQ(startup, expected);
}

// The device configuration record's locking word: a record the file never stored loads with locking on; a
// stored one keeps its word, off included; the loaded record counts as ready for the lookup.
TEST_F(ConfigBlocksTest, TheDeviceRecordsLockingWordDefaultsToOn) {
    // The word sits at a byte offset in a byte buffer, so it is copied out instead of being read
    // through a cast pointer.
    auto word = [](const std::vector<std::uint8_t>& r) {
        std::uint16_t v = 0;
        std::memcpy(&v, r.data() + kDeviceConfigFileLocking, sizeof v);
        return v;
    };
    // The ready mark is shared by the whole process and returned by reference, so its value is
    // kept here and put back at the end.
    const int savedReady = ConfigDeviceRecordReady();
    ConfigDeviceRecordReady() = 0;
    // The buffer starts at zero, so a 1 in the locking word can only come from the load.
    std::vector<std::uint8_t> record(kConfigDeviceLength, 0);
    ASSERT_EQ(ConfigBlockLoad(kConfigIdDevice, record.data(), kConfigDeviceLength), 0);
    EXPECT_EQ(1, word(record)) << "never stored: locking on";
    EXPECT_EQ(1, ConfigDeviceRecordReady());
    // The stored 0 is the important case: it must come back as 0, which shows that the default
    // applies only to a record that is missing.
    for (const std::uint16_t stored : {std::uint16_t{0}, std::uint16_t{1}}) {
        std::vector<std::uint8_t> out(kConfigDeviceLength, 0);
        std::memcpy(out.data() + kDeviceConfigFileLocking, &stored, sizeof stored);
        ASSERT_EQ(ConfigBlockSave(kConfigIdDevice, out.data(), kConfigDeviceLength), 0);
        ASSERT_EQ(ConfigFlush(), 0);
        Reopen();
        std::vector<std::uint8_t> in(kConfigDeviceLength, 0xAA);
        ASSERT_EQ(ConfigBlockLoad(kConfigIdDevice, in.data(), kConfigDeviceLength), 0);
        EXPECT_EQ(stored, word(in));
    }
    ConfigDeviceRecordReady() = savedReady;
}

// The descriptor and its buffer live at namespace scope because the lookup hook is a plain
// function that returns a pointer to them.
ConfigBlockDescriptor g_descriptor;
std::uint8_t g_resident[kConfigSettingsLength];
ConfigBlockDescriptor* Lookup(int id) {
    return id == kConfigIdSettings ? &g_descriptor : nullptr;
}

TEST_F(ConfigBlocksTest, ResidentBlocksReadTheFileOnceAndSavesRefreshThem) {
    std::memset(g_resident, 0, sizeof g_resident);
    g_descriptor = {0, kConfigIdSettings, kConfigSettingsLength, 0, g_resident};
    // The result is dropped on purpose: TearDown must restore the hooks from before SetUp, which
    // previous_ already holds.
    ConfigBlockHooksSet({Lookup, Check, CountConfigure, RecordError});

    std::vector<std::uint8_t> stored(kConfigSettingsLength, 7);
    ASSERT_EQ(ConfigBlockLocate(kConfigIdSettings) != nullptr, true);
    // A bare write goes to the file only. It neither fills the resident copy nor marks it valid,
    // so the load below still has to read.
    ASSERT_EQ(ConfigBlockWrite(stored.data(), kConfigSettingsLength), 0);  // in the file, not resident
    EXPECT_EQ(g_descriptor.status, 0);

    std::vector<std::uint8_t> out(kConfigSettingsLength, 0);
    ASSERT_EQ(ConfigBlockLoad(kConfigIdSettings, out.data(), kConfigSettingsLength), 0);
    EXPECT_EQ(out, stored);
    EXPECT_EQ(g_descriptor.status & kConfigDescriptorValid, kConfigDescriptorValid);
    EXPECT_EQ(std::memcmp(g_resident, stored.data(), stored.size()), 0);

    // Change the file behind the store's back: a second load serves the resident copy without a read.
    TreeNode* block = nullptr;
    ASSERT_EQ(TreeChildFind(ConfigFileRoot(), "Settings", &block, 0), kTreeOk);
    TreeNodeRelease(block);
    TreeValue* value = nullptr;
    ASSERT_EQ(TreeValueFind(block, kConfigRecordValueName, &value, 0), kTreeOk);
    // The file now holds two bytes where the record was. Getting the 7s back from the next load
    // proves that it came from memory.
    ASSERT_EQ(TreeValueSet(value, kTreeBytes, "zz", 2), kTreeOk);
    TreeValueRelease(value);
    std::fill(out.begin(), out.end(), 0);
    ASSERT_EQ(ConfigBlockLoad(kConfigIdSettings, out.data(), kConfigSettingsLength), 0);
    EXPECT_EQ(out, stored);

    // A save refreshes the resident copy: the next load answers the saved bytes.
    std::vector<std::uint8_t> saved(kConfigSettingsLength, 9);
    ASSERT_EQ(ConfigBlockSave(kConfigIdSettings, saved.data(), kConfigSettingsLength), 0);
    EXPECT_EQ(g_descriptor.status, kConfigDescriptorValid);
    ASSERT_EQ(ConfigBlockLoad(kConfigIdSettings, out.data(), kConfigSettingsLength), 0);
    EXPECT_EQ(out, saved);

    // The settings record's own save and flush reach the file.
    std::memset(ConfigSettingsRecord(), 5, kConfigSettingsLength);
    ASSERT_EQ(ConfigBlockSaveSettings(1), 0);
    // Clearing the status drops the resident copy. Together with the close, this makes the next
    // load read the file, so the 5s appear only if the save was flushed.
    g_descriptor.status = 0;
    Reopen();
    ASSERT_EQ(ConfigBlockLoad(kConfigIdSettings, out.data(), kConfigSettingsLength), 0);
    EXPECT_EQ(out, std::vector<std::uint8_t>(kConfigSettingsLength, 5));
}

TEST_F(ConfigBlocksTest, WriteAndFlushFailuresAreErrorsFourAndTwo) {
    // Nothing open yet: a flush fails.
    EXPECT_EQ(ConfigFlush(), kConfigErrFlush);
    // A file that cannot be opened or created: reads are zeros without an error, writes fail.
    ConfigFileNameSet((dir_ + "/missing/drafter.dfk").c_str());
    std::uint8_t buffer[8];
    std::memset(buffer, 1, sizeof buffer);
    ASSERT_NE(ConfigBlockLocate(kConfigIdDeviceLink), nullptr);
    EXPECT_EQ(ConfigBlockRead(buffer, 8), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(ConfigBlockWrite(buffer, 8), kConfigErrWrite);
    EXPECT_EQ(ConfigBlockSaveDevice(), kConfigErrWrite);
    EXPECT_EQ(ConfigFlush(), kConfigErrFlush);
    // Only the two flushes and the two writes are reported, in call order. The failed read adds
    // nothing, so callers see it as an empty block.
    EXPECT_EQ(g_errors,
              (std::vector<int>{kConfigErrFlush, kConfigErrWrite, kConfigErrWrite, kConfigErrFlush}));
}

TEST_F(ConfigBlocksTest, OpeningRunsTheDeviceConfigurationStepWhenAsked) {
    const struct {
        std::uint16_t flags;
        int check;
        int runs;
        std::uint16_t flagsAfter;
    } cases[] = {
        {0, 1, 0, 0},
        {0, 0, 1, kConfigFlagCheckFailed},  // the check failed: bit 1, and the step runs
        {kConfigFlagConfigure, 1, 1, kConfigFlagConfigure},
        {kConfigFlagCheckFailed, 0, 1, kConfigFlagCheckFailed},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.flags * 10 + k.check);
        // The step belongs to opening the file, so each case must begin with the file closed.
        Reopen();
        ConfigFlagsSet(k.flags);
        g_check = k.check;
        g_configured = 0;
        ASSERT_NE(ConfigBlockLocate(kConfigIdStartup), nullptr);
        ASSERT_NE(ConfigBlockLocate(kConfigIdDevice), nullptr);  // the file is open: nothing runs again
        EXPECT_EQ(g_configured, k.runs);
        EXPECT_EQ(ConfigFlags(), k.flagsAfter);
    }
}

}  // namespace
}  // namespace drafter
