// Tests of saving a drawing into a file on disk: the file is replaced only by a complete save, a failing
// write (a full disk) leaves the old file whole and no temporary file behind, and the out-of-memory sweep:
// a saved drawing loaded and saved again while the Nth allocation of the round trip fails, for every N.
#include "drawingfile/drawing_save_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/tables/header_vars.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/stream_filer.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/new_drawing.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "platform/alloc_fault.h"
#include "platform/file_fault.h"
#include "tests/drawingfile/drawing_world_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SAVE_FILE_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define SAVE_FILE_TEST_LSAN 1
#endif
#endif

namespace drafter {
namespace save_file_test {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder (its temporary files included), sorted.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SaveFileWorld : public drawing_world_fixture::DrawingWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartDrawingWorld());
        char templ[] = "/tmp/save-file-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        folder_ = templ;
        path_ = folder_ + "/plan.dfd";
    }
    void TearDown() override {
        AllocFaultClear();
        FileFaultClear();
        for (const std::string& name : Names(folder_)) {
            const std::string path = folder_ + "/" + name;
            for (const std::string& inner : Names(path)) unlink((path + "/" + inner).c_str());
            if (rmdir(path.c_str()) != 0) unlink(path.c_str());
        }
        rmdir(folder_.c_str());
        StopDrawingWorld();
    }

    // A new drawing with a layer and a few lines in model space.
    static ApiDatabase* BuildDrawing() {
        auto* database = new ApiDatabase(0);
        DatabaseImpl* db = DatabaseImplOf(database);
        EXPECT_EQ(kStatusOk, db->EnsureHandleTable());
        EXPECT_EQ(kStatusOk, DatabaseInitNew(db, 0));
        // The viewport-number table cannot be made again from its class number by a read yet.
        db->SetTableId(kRecordKindViewportNumber, kNullObjectId);
        ApiObject* model = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&model, DatabaseSpaceBlockRecordId(database, 0), kOpenForWrite, 0));
        for (int i = 0; i < 3; ++i) {
            auto* line = new ApiLine();
            ApiLineSetStart(line, Point3(i, 0, 0));
            ApiLineSetEnd(line, Point3(i, 5, 1));
            ObjectId id = kNullObjectId;
            EXPECT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &id, line));
            EXPECT_EQ(kStatusOk, ObjectClose(line));
        }
        EXPECT_EQ(kStatusOk, ObjectClose(model));
        return database;
    }

    // Loads the file at path by the normal open (every object brought into memory, the file let go) and
    // saves it back into path with the handle seed it was saved with → the first failing status.
    static int RoundTrip(const std::string& path, Handle64 seed) {
        const Bytes bytes = ReadFile(path);
        auto* database = new ApiDatabase(0);
        DatabaseImpl* db = DatabaseImplOf(database);
        int status = db ? db->EnsureHandleTable() : kStatusOutOfMemory;
        PagedFile* stream = status == kStatusOk ? StreamOpen(nullptr, "t") : nullptr;
        if (status == kStatusOk && !stream) status = kStatusOutOfMemory;
        if (status == kStatusOk && StreamWrite(bytes.data(), 1, bytes.size(), stream) != bytes.size())
            status = kStatusIoError;
        if (status == kStatusOk) {
            auto* filer = new DrawingFileFiler();
            if (filer) filer->Attach(stream);
            status = filer ? DatabaseReadFromFiler(db, filer) : kStatusOutOfMemory;
            if (status == kStatusOk) {
                stream = nullptr;  // the database owns the filer and its stream now
                status = DatabaseDetachFromFile(db);
            } else {
                delete filer;
            }
        }
        if (stream) StreamClose(stream);
        if (status == kStatusOk) {
            // The open makes a fresh table of the fourth kind, which takes the next handle.
            db->HeaderVariables()->handleSeed = seed;
            status = DrawingFileSaveAs(db, path.c_str());
        }
        CurrentDatabaseWrapperSet(nullptr);
        delete database;
        return status;
    }

    std::string folder_;
    std::string path_;
};

TEST_F(SaveFileWorld, ASaveReplacesTheFileOnlyWhenComplete) {
    ApiDatabase* database = BuildDrawing();
    DatabaseImpl* db = DatabaseImplOf(database);
    ASSERT_EQ(kStatusOk, DrawingFileSaveAs(db, path_.c_str()));
    const Bytes saved = ReadFile(path_);
    ASSERT_GT(saved.size(), kFileHeaderEmptySize);
    EXPECT_EQ(std::vector<std::string>{"plan.dfd"}, Names(folder_)) << "no temporary file is left";
    chmod(path_.c_str(), 0640);

    // A full disk at the copy: the old file stays whole.
    for (const FileFaultKind kind : {kFileFaultDiskFull, kFileFaultOther}) {
        FileFaultInject(FileFaultOp::kWrite, kind, 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(kStatusIoError, DrawingFileSaveAs(db, path_.c_str())) << kind;
        StreamFlush(ConsoleStream());
        const std::string out = testing::internal::GetCapturedStdout();
        FileFaultClear();
        EXPECT_NE(std::string::npos, out.find("could not be saved to " + path_)) << out;
        EXPECT_EQ(saved, ReadFile(path_));
        EXPECT_EQ(std::vector<std::string>{"plan.dfd"}, Names(folder_));
    }

    // A save that succeeds keeps the file's permission bits.
    ASSERT_EQ(kStatusOk, DrawingFileSaveAs(db, path_.c_str()));
    struct stat info {};
    ASSERT_EQ(0, stat(path_.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 0777u);

    // No folder, no name, no database.
    testing::internal::CaptureStdout();
    EXPECT_EQ(kStatusIoError, DrawingFileSaveAs(db, (folder_ + "/absent/plan.dfd").c_str()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kStatusNullArgument, DrawingFileSaveAs(db, ""));
    EXPECT_EQ(kStatusNullArgument, DrawingFileSaveAs(nullptr, path_.c_str()));
    CurrentDatabaseWrapperSet(nullptr);
    delete database;
}

// Every allocation of a load and a save fails once, each in a child process of its own: the run succeeds
// with the same bytes, or fails with a status, or ends through the out-of-memory report of an allocation
// that may not fail; it never crashes, never leaks (the pools' block counts and the leak checker) and never
// leaves the file changed, truncated or beside a temporary file.
TEST_F(SaveFileWorld, OutOfMemoryAtEveryAllocationOfALoadAndASaveLosesNothing) {
    // The children run four at a time, each in a folder of its own holding the same drawing.
    constexpr int kSlots = 4;
    std::vector<std::string> folders;
    std::vector<std::string> paths;
    for (int slot = 0; slot < kSlots; ++slot) {
        folders.push_back(folder_ + "/" + std::to_string(slot));
        ASSERT_EQ(0, mkdir(folders.back().c_str(), 0700));
        paths.push_back(folders.back() + "/plan.dfd");
    }
    Handle64 seed{};
    {
        ApiDatabase* database = BuildDrawing();
        for (const std::string& path : paths) ASSERT_EQ(kStatusOk, DrawingFileSaveAs(DatabaseImplOf(database), path.c_str()));
        seed = DatabaseImplOf(database)->HandleSeed();
        CurrentDatabaseWrapperSet(nullptr);
        delete database;
    }
    const Bytes saved = ReadFile(paths[0]);
    ASSERT_FALSE(saved.empty());

    // The unfailed round trip: the same bytes, and how many allocations it makes (after a first one, which
    // also makes what lives as long as the process: stream records, caches).
    ASSERT_EQ(kStatusOk, RoundTrip(paths[0], seed));
    const std::ptrdiff_t defaultBlocks = PoolCount(DefaultPool());
    const std::ptrdiff_t objectBlocks = PoolCount(ObjectPool());
    AllocFaultCountStart();
    ASSERT_EQ(kStatusOk, RoundTrip(paths[0], seed));
    const long total = AllocFaultCounted();
    AllocFaultClear();
    ASSERT_EQ(saved, ReadFile(paths[0])) << "a load and a save give the same bytes";
    ASSERT_EQ(defaultBlocks, PoolCount(DefaultPool())) << "the round trip gives back every block";
    ASSERT_EQ(objectBlocks, PoolCount(ObjectPool()));
    ASSERT_GT(total, 100);

    int succeeded = 0;
    int failed = 0;
    int outOfMemory = 0;
    std::map<std::string, long> faults;
    std::map<pid_t, std::pair<long, int>> running;  // child → allocation, slot
    std::vector<int> freeSlots;
    for (int slot = kSlots - 1; slot >= 0; --slot) freeSlots.push_back(slot);
    // Takes the result of one child that ended and frees its slot.
    const auto reap = [&]() {
        int wait = 0;
        const pid_t child = waitpid(-1, &wait, 0);
        ASSERT_GT(child, 0);
        ASSERT_EQ(1u, running.count(child));
        const auto [n, slot] = running[child];
        running.erase(child);
        freeSlots.push_back(slot);
        const std::string report = folder_ + "/report-" + std::to_string(slot) + ".txt";
        const Bytes out = ReadFile(report);
        const std::string text(out.begin(), out.end());
        unlink(report.c_str());
        const int code = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
        if (code == 0) {
            ++succeeded;
        } else if (code == 2) {
            ++failed;
        } else if (code == 1 && text.find(kOutOfMemoryBuiltinText) != std::string::npos) {
            ++outOfMemory;
        } else {
            // Each kind of fault once, with the first allocation that shows it.
            const std::string what = "exit " + std::to_string(code) + ": " + text.substr(0, 200);
            if (faults.emplace(what, n).second)
                ADD_FAILURE() << "allocation " << n << " of " << total << ": " << what
                              << " (exit 3 a leak, 4 a pool block kept, 1 a fatal report, above 128 a signal)";
        }
        if (saved != ReadFile(paths[slot])) {
            const std::string what = "the file on disk changed (exit " + std::to_string(code) + ")";
            if (faults.emplace(what, n).second) ADD_FAILURE() << "allocation " << n << ": " << what;
            std::ofstream(paths[slot], std::ios::binary)
                .write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
        }
        EXPECT_EQ(std::vector<std::string>{"plan.dfd"}, Names(folders[slot])) << "allocation " << n;
    };
    for (long n = 1; n <= total; ++n) {
        if (freeSlots.empty()) reap();
        const int slot = freeSlots.back();
        freeSlots.pop_back();
        std::fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string report = folder_ + "/report-" + std::to_string(slot) + ".txt";
            if (!std::freopen(report.c_str(), "w", stdout)) _exit(5);
            dup2(fileno(stdout), 2);
            AllocFaultInject(n);
            const int status = RoundTrip(paths[slot], seed);
            AllocFaultClear();
            int code = status == kStatusOk ? 0 : 2;
            if (PoolCount(DefaultPool()) != defaultBlocks || PoolCount(ObjectPool()) != objectBlocks) code = 4;
#ifdef SAVE_FILE_TEST_LSAN
            if (__lsan_do_recoverable_leak_check() != 0) code = 3;
#endif
            std::fflush(stdout);
            _exit(code);
        }
        running[child] = {n, slot};
    }
    while (!running.empty()) reap();
    std::printf("%ld allocations: %d saved, %d failed with a status, %d out-of-memory reports\n", total,
                succeeded, failed, outOfMemory);
    EXPECT_TRUE(faults.empty());
}

}  // namespace save_file_test
}  // namespace drafter
