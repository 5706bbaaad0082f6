// Small helpers around the streams (foundation/stream.h) and file names that the rest of the program uses:
// rewinding a stream for a second pass, splitting a path into directory, base name and extension, copying
// between streams through a buffer of whatever size memory allows, the modification stamp by which menu
// files and scripts compare file ages, and the release of a block through its holder.
//
//     StreamClearAndRewind(stream);                       // error cleared, back at 0, contents kept
//     char dir[kPathMax], base[kPathNameMax], ext[kPathNameMax];
//     PathSplitParts("/a/b/plan.v2.dfd", dir, base, ext); // "/a/b/", "plan.v2", ".dfd"
//     BufferedCopyStreams(from, to, length);              // 1 copied, 0 a read or write failed
//     if (FileStampSeconds(source) > FileStampSeconds(compiled)) ...
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/memory.h"
#include "foundation/stream.h"

namespace drafter {

// ---- Streams ----------------------------------------------------------------------------------------------

// Clears the stream's error state (its flag 0x40 and the file's error) and puts it back at offset 0; the
// contents stay until they are overwritten. 0, or -1 (null stream, or the positioning failed).
int StreamClearAndRewind(PagedFile* stream);

// The second entry of StreamTell: the kept position of a memory stream, else the file's position; -1.
inline long StreamPosition(PagedFile* stream) {
    return StreamTell(stream);
}

// ---- Paths ------------------------------------------------------------------------------------------------

// Splits a path into its directory (kPathMax bytes, ending in '/' when not empty; empty for a bare name),
// and its name into base name and extension (kPathNameMax bytes each): the extension runs from the last
// point of the name and keeps it; a name whose only point leads it (".profile") has no extension. A missing
// part is an empty text; a null output is replaced by scratch. 1, or 0 when the path cannot be split (null,
// or invalid for PathSplit); the outputs are then empty.
int PathSplitParts(const char* path, char* directory, char* base, char* extension);

// ---- Buffered copy ----------------------------------------------------------------------------------------

// One chunk of a copy: moves chunk bytes from source to target through buffer (at least chunk bytes).
// 0 when it worked, non-zero on failure.
using BufferedCopyStep = int (*)(PagedFile* source, PagedFile* target, std::size_t chunk, void* buffer);

// The buffer sizes tried in order; the chunk is half the buffer obtained. When none can be had, a buffer of
// kBufferedCopyFallbackSize bytes that is always there serves, with chunks of that size.
inline constexpr std::size_t kBufferedCopySizes[] = {8192, 4096, 2048, 1024, 512};
inline constexpr std::size_t kBufferedCopyFallbackSize = 256;

// Copies length bytes in chunks through step (the last chunk shorter). 1 when every step worked (also for
// 0 bytes, without calling the step), 0 as soon as one failed.
int BufferedCopy(PagedFile* source, PagedFile* target, std::size_t length, BufferedCopyStep step);
// The default step: reads the chunk from source at its position and writes it to target at its position.
int StreamCopyStep(PagedFile* source, PagedFile* target, std::size_t chunk, void* buffer);
// BufferedCopy with StreamCopyStep.
int BufferedCopyStreams(PagedFile* source, PagedFile* target, std::size_t length);

// ---- File stamps ------------------------------------------------------------------------------------------

// The modification stamp of a file as one 32-bit number that grows with the file's age order: from its
// local modification time, second rounded down to even + 60 x minute + 3600 x hour + 86400 x day +
// 2678400 x (month 1..12 + 12 x full year) + kFileStampBias, wrapping in 32 bits. 0 when the file's status
// cannot be read. Stamps are compared, never stored in files.
inline constexpr std::uint32_t kFileStampBias = 785725440u;
std::uint32_t FileStampSeconds(const char* path);
// The name the menu files use.
inline std::uint32_t FileStamp(const char* path) {
    return FileStampSeconds(path);
}

// ---- Holders ----------------------------------------------------------------------------------------------

// Frees the block the holder points to and clears the holder: MemFree's result, 0 for an empty holder.
template <typename T>
int PtrFreeAndClear(T** holder) {
    return MemFreeAndNull(holder);
}

}  // namespace drafter
