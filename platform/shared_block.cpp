/*
 * Makes, shares and releases memory that two processes can see at once, over an anonymous memory
 * file. Creating sizes a new file and maps it, mapping joins a file by a descriptor the caller
 * already holds, and closing undoes either one. A record is filled only after every system call
 * has succeeded, so a failure leaves the caller's block unchanged.
 */
#include "platform/shared_block.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drafter {

int SharedBlockCreate(const char* label, std::size_t size, SharedBlock* block) {
    if (!block || size == 0) return 0;
    const int fd = memfd_create(label ? label : "drafter", 0);
    if (fd < 0) return 0;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return 0;
    }
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        close(fd);
        return 0;
    }
    block->fd = fd;
    block->base = static_cast<std::uint8_t*>(base);
    block->size = size;
    return 1;
}

int SharedBlockMap(int fd, std::size_t size, SharedBlock* block) {
    if (!block || fd < 0 || size == 0) return 0;
    struct stat status {};
    // Touching a mapped page past the file's end raises SIGBUS, so a file shorter than size is
    // refused here.
    if (fstat(fd, &status) != 0 || status.st_size < static_cast<off_t>(size)) return 0;
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return 0;
    block->fd = fd;
    block->base = static_cast<std::uint8_t*>(base);
    block->size = size;
    return 1;
}

int SharedBlockClose(SharedBlock* block) {
    if (!block || !block->base) return 0;
    const bool unmapped = munmap(block->base, block->size) == 0;
    const bool closed = block->fd < 0 || close(block->fd) == 0;
    *block = SharedBlock{};
    return unmapped && closed ? 1 : 0;
}

}  // namespace drafter
