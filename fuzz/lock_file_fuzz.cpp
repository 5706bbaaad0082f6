// Lock files: the first byte chooses how a stream then asks for the lock (reading or writing, with or
// without the letter l); the rest becomes the main lock file of a data file in the private directory. The
// lock state is queried (LockFileQuery), then a stream opens the data file with its lock and closes it
// again, which reads the holder records and writes the file back. Waits take no time in this world.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/lock_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

namespace {

std::int64_t FixedClock() {
    return 1700000000000LL;
}
void NoSleep(int) {}
int NoBreak() {
    return 0;
}
void NoWait(int) {}
void NoMessage(const char*, int) {}

constexpr const char* kModes[] = {"rbl", "rb", "r+bl", "r+b"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 1) return 0;
    static bool seamSet = false;
    if (!seamSet) {
        seamSet = true;
        LockSeamSet(LockSeam{&FixedClock, &NoSleep, &NoBreak, &NoWait});
        LockMessageHookSet(&NoMessage);
    }
    // A backup drawing is one of the lockable kinds; its lock files are named from it.
    const char* dataPath = FuzzFileOf(reinterpret_cast<const std::uint8_t*>("d"), 1, "seed.dfb");
    if (!dataPath) return 0;
    char name[kPathMax];
    char mainName[kPathMax];
    char semaphoreName[kPathMax];
    std::snprintf(name, sizeof name, "%s", dataPath);
    if (LockFileNames(name, mainName, semaphoreName, kLockColumnFile) < 0) return 0;
    const std::string main = mainName;
    const std::string lockName = main.substr(main.rfind('/') + 1);
    if (FuzzFileOf(data + 1, size - 1, lockName.c_str())) {
        LockRecord record{};
        LockFileQuery(name, &record, nullptr, nullptr);
        if (PagedFile* stream = StreamOpen(name, kModes[data[0] % 4])) StreamClose(stream);
    }
    unlink(main.c_str());
    unlink(semaphoreName);
    unlink(name);
    return 0;
}
