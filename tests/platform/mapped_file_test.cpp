// The memory file over a mapped file: the contents, the protection by mode, and failures that leave
// nothing open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

#include "platform/mapped_file.h"

namespace drafter {
namespace {

// The directory iterator holds a descriptor of its own while it counts, so the number is useful
// only for comparison with another call.
int OpenDescriptors() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

class MappedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mapped_file_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string File(const std::string& name, const std::string& bytes) const {
        const std::string path = dir_ + "/" + name;
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string dir_;
};

TEST_F(MappedFileTest, TheWholeFileIsTheBufferAndTheModeChoosesTheProtection) {
    // The explicit length keeps what follows the NUL, 4 + 1 + 7 = 12 bytes; without it the string
    // would end at "menu".
    const std::string bytes("menu\0archive", 12);
    const std::string path = File("menu.dfn", bytes);
    const struct {
        int mode;
        int writable;
    } cases[] = {{kMappedFileRead, 0}, {kMappedFileWrite, 1}, {kMappedFileReadWrite, 1}, {3, 0}};
    // The bare 3 stands beside the three named modes and gets a read-only view.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        MappedFile file;
        MappedFileCreate(&file);
        EXPECT_EQ(kMappedFileGrowStep, file.growStep);
        // Starts at -1 so that the 0 below shows the call stored it.
        int error = -1;
        ASSERT_EQ(1, MappedFileOpen(&file, path.c_str(), c.mode, &error));
        EXPECT_EQ(0, error);
        EXPECT_EQ(c.writable, file.writable);
        EXPECT_EQ(1, file.mapping);
        EXPECT_EQ(bytes.size(), file.fileSize);
        EXPECT_EQ(bytes.size(), file.bufferSize);
        EXPECT_EQ(0, std::memcmp(file.view, bytes.data(), bytes.size()));
        MappedFileClose(&file);
        EXPECT_EQ(nullptr, file.view);
        EXPECT_EQ(-1, file.file);
        // Closing resets the view and the descriptor but keeps the grow step that MappedFileCreate
        // set.
        EXPECT_EQ(kMappedFileGrowStep, file.growStep);
    }
}

TEST_F(MappedFileTest, FailuresAnswerZeroAndLeaveNothingOpen) {
    const std::string empty = File("empty.dfn", "");
    // Taken after the empty file was written and closed, so only the opens below can change the
    // count.
    const int before = OpenDescriptors();
    MappedFile file;
    MappedFileCreate(&file);
    int error = -1;
    // An empty file fails with error 0, so a caller must go by the result and not by the error.
    EXPECT_EQ(0, MappedFileOpen(&file, empty.c_str(), kMappedFileRead, &error));
    EXPECT_EQ(0, error);
    EXPECT_EQ(0, MappedFileOpen(&file, (dir_ + "/missing.dfn").c_str(), kMappedFileRead, &error));
    EXPECT_EQ(ENOENT, error);
    EXPECT_EQ(0, MappedFileOpen(&file, dir_.c_str(), kMappedFileRead, &error)) << "a folder";
    // Neither a path nor a place for the error is required.
    EXPECT_EQ(0, MappedFileOpen(&file, nullptr, kMappedFileRead, nullptr));
    EXPECT_EQ(-1, file.file);
    EXPECT_EQ(0, file.mapping);
    EXPECT_EQ(nullptr, file.view);
    EXPECT_EQ(before, OpenDescriptors());
}

}  // namespace
}  // namespace drafter
