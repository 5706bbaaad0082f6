// File transfers with fault injection.
//
// The page files write, read and seek through these calls, so that tests can make the next transfers fail
// as if the disk were full or the device had failed, without filling a disk. Each call does the whole
// transfer (retrying short writes and interrupted calls) and reports failure with errno set: ENOSPC for a
// full disk, EIO for an injected other failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

enum class FileFaultOp { kWrite = 0, kRead = 1, kSeek = 2 };

enum FileFaultKind : int {
    kFileFaultDiskFull = 1,  // the transfer fails with ENOSPC
    kFileFaultOther = 2,     // the transfer fails with EIO
};

// The next `count` transfers of `op`, after `skip` that succeed, fail with `kind`. A count of 0 cancels
// the injection for that operation.
void FileFaultInject(FileFaultOp op, FileFaultKind kind, int count, int skip = 0);
// Cancels every injection.
void FileFaultClear();
// Transfers of `op` that failed through an injection since the last FileFaultClear.
int FileFaultInjectedCount(FileFaultOp op);

// Writes all `length` bytes at the current position: 0, or -1 with errno set.
int FileWriteAll(int fd, const void* bytes, std::size_t length);
// Reads up to `length` bytes, stopping early only at the end of the file: the bytes read, or -1 with errno.
std::ptrdiff_t FileReadAll(int fd, void* buffer, std::size_t length);
// Moves to `offset` from the start: 0, or -1 with errno set.
int FileSeekTo(int fd, std::int64_t offset);
// Replaces the file at `path` with `length` bytes: they go into a new file made exclusively beside it
// (keeping the old file's permissions, else 0644), synced, then renamed over it, so the name always holds a
// whole file. 0, or -1 with errno set and the old file (if any) as it was, no temporary left.
int FileReplaceWhole(const char* path, const void* bytes, std::size_t length);

}  // namespace drafter
