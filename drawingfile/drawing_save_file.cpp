#include "drawingfile/drawing_save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "database/filing/stream_filer.h"
#include "drawingfile/drawing_save.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "platform/file_fault.h"

namespace drafter {

namespace drawing_save_file_detail {

// The folder of path ("." without one) and its last part.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
    } else {
        *folder = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

// Copies the whole stream into the descriptor: 0, or -1 with errno set.
int CopyStream(PagedFile* stream, int fd) {
    if (StreamSeek(stream, 0, 0) != 0) {
        errno = EIO;
        return -1;
    }
    static constexpr std::size_t kStep = 16384;
    std::uint8_t buffer[kStep];
    for (;;) {
        const std::size_t n = StreamRead(buffer, 1, kStep, stream);
        if (n > 0 && FileWriteAll(fd, buffer, n) != 0) return -1;
        if (n < kStep) return 0;
    }
}

// The permission bits of the new file: the target's, or 0666 less the umask.
mode_t ModeFor(const char* path) {
    struct stat info {};
    if (stat(path, &info) == 0) return info.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int Fail(const char* path, int status) {
    ConsolePrint(MsgTextOr(kSaveMessageGroup, kSaveMsgFileFailed, kSaveFileFailedText), path);
    return status;
}

}  // namespace drawing_save_file_detail

int DrawingFileSaveAs(DatabaseImpl* db, const char* path) {
    using namespace drawing_save_file_detail;
    if (!db || !path || !*path) return kStatusNullArgument;

    // 1. The whole drawing in memory first: a failing save touches no file at all.
    PagedFile* stream = StreamOpen(nullptr, "t");
    if (!stream) return Fail(path, kStatusOutOfMemory);
    int status = kStatusOk;
    {
        DrawingFileFiler filer;
        filer.Attach(stream);
        status = DrawingFileWrite(db, &filer, 0);
        filer.Attach(nullptr);
    }
    if (status != kStatusOk) {
        StreamClose(stream);
        return Fail(path, status);
    }

    // 2. A temporary file beside the target, written whole, flushed and synced.
    std::string folder;
    std::string name;
    SplitPath(path, &folder, &name);
    std::string temp = folder + "/." + name + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        StreamClose(stream);
        return Fail(path, kStatusIoError);
    }
    bool ok = fchmod(fd, ModeFor(path)) == 0 && CopyStream(stream, fd) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    StreamClose(stream);

    // 3. Only a complete file replaces the target.
    if (!ok || rename(temp.c_str(), path) != 0) {
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return Fail(path, kStatusIoError);
    }
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return kStatusOk;
}

}  // namespace drafter
