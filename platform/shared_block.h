// Shared memory blocks without a name: an anonymous memory file (memfd) mapped read-write, whose
// descriptor is handed to the process that shares it (a child inherits it through its argument vector).
//
//     SharedBlock block;
//     SharedBlockCreate("request", 584, &block);      // creator: zero-filled
//     ... pass block.fd to the peer ...
//     SharedBlockMap(fd, 584, &peerBlock);            // peer: the same bytes
//     SharedBlockClose(&block);
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

struct SharedBlock {
    int fd = -1;
    std::uint8_t* base = nullptr;
    std::size_t size = 0;
};

// Creates a zero-filled block of size bytes (label names it in /proc only) → 1, or 0 on failure. The
// descriptor is not closed on exec, so that a spawned peer can map it.
int SharedBlockCreate(const char* label, std::size_t size, SharedBlock* block);
// Maps the block of descriptor fd, which must hold at least size bytes → 1 (the block owns fd), or 0.
int SharedBlockMap(int fd, std::size_t size, SharedBlock* block);
// Unmaps the block and closes its descriptor → 1 when both succeeded, 0 otherwise (also for an empty
// block); the record is emptied either way.
int SharedBlockClose(SharedBlock* block);

}  // namespace drafter
