// A memory file over a mapped file (mapped_file.h).
#include "platform/mapped_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drafter {

// Presents a regular file as read-only bytes in memory by mapping it whole. Create puts a record
// in its empty state, Open fills it with descriptor, view and size, and Close releases them and
// empties it again. Create must come first, since Close tells what to release by a non-null view
// and a descriptor of 0 or more.
void MappedFileCreate(MappedFile* record) {
    if (!record) return;
    *record = MappedFile{};
    record->growStep = kMappedFileGrowStep;
}

int MappedFileOpen(MappedFile* record, const char* name, int mode, int* error) {
    if (error) *error = 0;
    if (!record || !name) return 0;
    const int low = mode & kMappedFileModeMask;
    // Write access for the write modes; mode 3 keeps to reading.
    const bool writable = low == kMappedFileWrite || low == kMappedFileReadWrite;
    const int fd = ::open(name, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return 0;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // errno is copied before close, which could overwrite it.
        if (error) *error = errno;
        ::close(fd);
        return 0;
    }
    // An empty file (or one that is not a plain file) has nothing to map.
    if (!S_ISREG(info.st_mode) || info.st_size <= 0) {
        // An empty file gives *error 0, so callers must judge by the return value; a directory,
        // which can be opened for reading, gives EINVAL.
        if (error) *error = S_ISREG(info.st_mode) ? 0 : EINVAL;
        ::close(fd);
        return 0;
    }
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        if (error) *error = errno;
        ::close(fd);
        return 0;
    }
    // The record is written only after every step has succeeded, so a failed open leaves it
    // unchanged.
    record->file = fd;
    record->mapping = 1;
    record->writable = writable ? 1 : 0;
    record->view = static_cast<const unsigned char*>(view);
    record->bufferSize = size;
    record->fileSize = size;
    return 1;
}

void MappedFileClose(MappedFile* record) {
    if (!record) return;
    if (record->view) ::munmap(const_cast<unsigned char*>(record->view), record->fileSize);
    if (record->file >= 0) ::close(record->file);
    const std::size_t step = record->growStep;
    *record = MappedFile{};
    record->growStep = step;
}

}  // namespace drafter
