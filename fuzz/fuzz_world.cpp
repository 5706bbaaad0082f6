#include "fuzz/fuzz_world.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program_startup.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/stream_filer.h"
#include "drawingfile/new_drawing.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"
#include "foundation/pool.h"
#include "foundation/stream.h"
#include "platform/temp_dir.h"

namespace drafter {

namespace fuzz_world_detail {

bool g_started = false;
std::string g_path;

// tmpfs when there is one: the targets write a file per input.
const char* DirectoryParent() {
    return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
}

}  // namespace fuzz_world_detail

void FuzzWorldStart() {
    using namespace fuzz_world_detail;
    if (g_started) return;
    g_started = true;
    // Reports of damaged input go to the console; the targets run without a display.
    setenv("DRAFTER_CONSOLE", "1", 0);
    // The program's own start-up, so that the readers run as they do in the program.
    ProgramStart();
    // Texts of the reports come from the build's message file when it is there; a missing one is no error.
    if (const char* path = MsgTableDefaultPath()) {
        if (access(path, R_OK) == 0) MsgTableOpen(path, [](const MsgTableError&) {});
    }
    // The private directories (this world's and the page files') go at exit through the temporary-directory
    // service, and on a fatal signal before libFuzzer or the sanitizer takes it; what a killed run left
    // is removed at the next start (the program's start-up sweeps the default parent).
    TempDirRemoveStale(DirectoryParent());
    TempDirRemoveOnFatalSignals();
    // A fatal report ends the process without a crash the fuzzer would see: make it one, so that the
    // input is kept (a reader must answer a status, never end the program).
    FatalCleanupAdd([](void*) { std::abort(); }, nullptr);
    // Likewise a pool error other than a shortage (a bad block or handle), which the program's handler
    // reports and ends the process with.
    PoolSetErrorHandler([](PoolErrorInfo* info) -> int {
        if (info && info->code == kPoolErrorNoMemory) return 0;
        std::abort();
    });
}

ApiDatabase* FuzzDrawingNew(bool defaults) {
    auto* database = new ApiDatabase(0);
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db || db->EnsureHandleTable() != 0 || (defaults && DatabaseInitNew(db, 0) != 0)) {
        delete database;
        return nullptr;
    }
    return database;
}

void FuzzDrawingDelete(ApiDatabase* database) {
    CurrentDatabaseWrapperSet(nullptr);
    delete database;
}

PagedFile* FuzzStreamOf(const std::uint8_t* data, std::size_t size) {
    PagedFile* stream = StreamOpen(nullptr, "t");
    if (!stream) return nullptr;
    if ((size > 0 && StreamWrite(data, 1, size, stream) != size) || StreamSeek(stream, 0, 0) != 0) {
        StreamClose(stream);
        return nullptr;
    }
    return stream;
}

ApiDatabase* FuzzDrawingOpen(const std::uint8_t* data, std::size_t size) {
    ApiDatabase* database = FuzzDrawingNew(false);
    if (!database) return nullptr;
    DatabaseImpl* db = DatabaseImplOf(database);
    PagedFile* stream = FuzzStreamOf(data, size);
    if (!stream) {
        FuzzDrawingDelete(database);
        return nullptr;
    }
    auto* filer = new DrawingFileFiler();
    filer->Attach(stream);
    if (DatabaseReadFromFiler(db, filer) != 0) {
        delete filer;
        StreamClose(stream);
        FuzzDrawingDelete(database);
        return nullptr;
    }
    // The database keeps the filer and closes its stream when it drops it.
    DatabaseDetachFromFile(db);
    return database;
}

const char* FuzzWorldDirectory() {
    return TempDirPrivate(fuzz_world_detail::DirectoryParent());
}

const char* FuzzFileOf(const std::uint8_t* data, std::size_t size, const char* name) {
    using namespace fuzz_world_detail;
    const char* directory = FuzzWorldDirectory();
    if (!directory) return nullptr;
    g_path = std::string(directory) + "/" + name;
    FILE* file = std::fopen(g_path.c_str(), "wb");
    if (!file) return nullptr;
    const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !ok) return nullptr;
    return g_path.c_str();
}

}  // namespace drafter
