// Streams and paged memory files.
//
// Every file the program reads or writes goes through a PagedFile record kept in the 227-slot StreamTable.
// Slot 0 is standard input, slot 1 the ConsoleStream, slot 2 standard error; StreamOpen hands out slots 3
// to 226. A stream is one of:
//  - a disk stream: a thin layer over the C library's buffered file;
//  - a memory stream (mode letters p, d or t): its contents live in 8192-byte pages and reach the file only
//    at flush or close. Pages of all memory streams share one memory budget; past it, the least recently
//    used pages are written to swap files and read back on demand. A temporary stream (t) never touches
//    the disk at all;
//  - a cached stream (q): a disk file of which only a fixed number of pages is kept in memory.
//
// 64-bit layout: PageBlock keeps the header the paging code needs (links, swap slot, page index, owning and
// holding stream slots, page flags) with its data pointer at offset 24 and its 8192 data bytes at offset 32,
// the offsets FixedBlockAlloc fills in. Positions and lengths of memory streams stay 32-bit and the page
// count 16-bit, so one memory stream holds at most 65535 pages; swap slots are 16-bit.
//
// Streams are used from the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "foundation/memory.h"

namespace drafter {

constexpr int kStreamTableSize = 227;
constexpr int kStreamFirstOpenSlot = 3;
constexpr int kStreamStdinSlot = 0;
constexpr int kStreamConsoleSlot = 1;
constexpr int kStreamStderrSlot = 2;

constexpr std::uint32_t kStreamPageSize = 8192;
constexpr std::uint32_t kStreamMaxPages = 0xFFFF;  // the page count is 16-bit

// Stream flags.
constexpr std::uint32_t kStreamRead = 0x1;
constexpr std::uint32_t kStreamWrite = 0x2;
constexpr std::uint32_t kStreamText = 0x4;
constexpr std::uint32_t kStreamConsoleDevice = 0x10;
constexpr std::uint32_t kStreamDirty = 0x20;
constexpr std::uint32_t kStreamError = 0x40;
constexpr std::uint32_t kStreamMemory = 0x80;
constexpr std::uint32_t kStreamTemporary = 0x200;
constexpr std::uint32_t kStreamLastRead = 0x2000;
constexpr std::uint32_t kStreamLastWrite = 0x4000;
constexpr std::uint32_t kStreamLocked = 0x8000;
constexpr std::uint32_t kStreamLockKindMask = 0x30000;
constexpr std::uint32_t kStreamCharDevice = 0x40000;
constexpr std::uint32_t kStreamCached = 0x80000;

// Page flags.
constexpr std::uint8_t kPageDirty = 0x1;
constexpr std::uint8_t kPageInOwnFile = 0x2;
constexpr std::uint8_t kPageSpare = 0x8;
constexpr std::uint8_t kPageInSwap = 0x10;
constexpr std::uint8_t kPageInSecondSwap = 0x20;

// The header of a page; a PageStub is this header alone (data null): the page's contents are only on disk.
struct PageBlock {
    PageBlock* next;  // resident list (most recent first), spare list, or a cached stream's list
    PageBlock* prev;
    std::uint16_t swapSlot;   // 8192-byte slot of the file holding the copy
    std::uint16_t pageIndex;  // index within its stream
    std::uint8_t ownerSlot;   // stream owning the page
    std::uint8_t copySlot;    // stream whose file holds the copy
    std::uint8_t pageFlags;   // kPage*
    std::uint8_t unused;
    std::uint8_t* data;  // the kStreamPageSize bytes after the header, or null for a stub
};
using PageStub = PageBlock;
constexpr std::size_t kPageHeaderSize = 32;
constexpr std::size_t kPageBlockSize = kPageHeaderSize + kStreamPageSize;

// The stream record.
struct PagedFile {
    std::FILE* file;    // the C library file, or null
    PageBlock** pages;  // page table of a memory stream: PageBlock or PageStub per page
    PageBlock* currentPage;
    char* name;  // owned copy
    std::uint16_t pageOffset;
    std::uint16_t pageCount;
    std::uint32_t flags;
    std::uint32_t position;  // of a memory stream
    std::uint32_t length;    // of a memory stream
    PageBlock* cachePages;   // buffers of a cached stream, most recent first
    std::uint8_t slot;
    // The code-page index of the texts the stream carries (0 counts as 1; zero-filled at open).
    std::uint8_t codePage;
    // The format version of the drawing (or table file) the stream carries (zero-filled at open).
    std::uint8_t formatVersion;
    // Kept beside the fields above: the C library mode of the file (for a deferred open and a move) and
    // the buffer given to the C library file.
    char runtimeMode[8];
    char* runtimeBuffer;
};

// ---- Settings ---------------------------------------------------------------------------------------------

struct StreamSettings {
    std::size_t memoryBudget = 32u << 20;  // bytes of page blocks of all memory streams
    int spareLimit = 8;                    // released page blocks kept for reuse
    int cacheBuffers = 8;                  // pages in memory per cached stream; 0 disables cached streams
    // Directories in which the private directories of the first and the second swap file are made (null:
    // the first under the default temporary directory, the second under /var/tmp).
    const char* swapDirectory = nullptr;
    const char* secondSwapDirectory = nullptr;
};
extern StreamSettings g_streamSettings;

// ---- The table --------------------------------------------------------------------------------------------

// Makes the records of slots 0, 1 and 2 (standard input, console, standard error) when they are not made
// yet. Runs on first use of the table; calling it again does nothing.
void StreamStandardCreate();
// The stream of a slot, or null.
PagedFile* StreamTableSlot(int slot);

// ---- Open and close ---------------------------------------------------------------------------------------

// Opens a stream; mode letters in any order: r w a + b d h l n p q s t (see stream.cpp). Returns null when
// no slot is free or the open failed. An unknown letter is a fatal error.
PagedFile* StreamOpen(const char* name, const char* mode);
// StreamOpen with the lock kind forced by flags (0x4 writing, 0x8 letter l) for the call. The mode "d"
// alone stands for "r+b" with flag 4, else "rb"; flag 8 adds the letter l.
PagedFile* StreamOpenByFlags(const char* name, const char* mode, int flags);
// Flushes, releases the pages and any lock, closes the file and frees the record. -1 when the stream was in
// error or closing failed (and for null), else 0. The standard streams are flushed but stay open.
int StreamClose(PagedFile* stream);
// Closes without writing out a memory stream, then deletes the file. -1 when either step failed.
int StreamCloseAndDelete(PagedFile* stream);
// Take the stream, clear the pointer, then close (or close and delete) it.
int StreamCloseAndNull(PagedFile** holder);
int StreamDiscardAndNull(PagedFile** holder);
// Closes every stream of slots 3 to 226 and the swap files (the fatal-exit clean-up and the shut-down).
void StreamCloseAll();

// ---- Input and output -------------------------------------------------------------------------------------

std::size_t StreamRead(void* buffer, std::size_t size, std::size_t count, PagedFile* stream);
std::size_t StreamWrite(const void* buffer, std::size_t size, std::size_t count, PagedFile* stream);
// Writes one byte; returns it (0-255) or -1.
int StreamPutChar(int character, PagedFile* stream);
// whence 0 start, 1 current, 2 end. 0, or -1 (a memory stream sets its error flag for a bad whence or a
// position outside 0 .. 2^32 - 1).
int StreamSeek(PagedFile* stream, long offset, int whence);
// The current position, or -1.
long StreamTell(PagedFile* stream);
// A character (0-255) or -1. Disk streams in text mode turn CR, LF, CR LF and LF CR into one '\n'; the
// character 26 ends the file.
int StreamGetChar(PagedFile* stream);
// Reads until size - 1 characters are stored or a '\n' has been stored; NUL-terminates. Null when the end
// comes before any character. Disk streams only: on a memory stream it is a fatal error.
char* StreamGetLine(char* buffer, int size, PagedFile* stream);
// -1 when the stream is in error, else 0. Writes out dirty memory and cached streams.
int StreamFlush(PagedFile* stream);
// Copies the file's error state into kStreamError; 1 or 0.
int StreamHasError(PagedFile* stream);
void StreamClearError(PagedFile* stream);
// Truncates or extends (with zero bytes) to length; the position is kept. Whether it worked.
bool StreamSetLength(PagedFile* stream, std::uint32_t length);
// Copies the name into buffer (size bytes, cut to fit). Returns buffer, or null.
char* StreamGetName(PagedFile* stream, char* buffer, std::size_t size);

// Moves the file behind an open stream to new_name and keeps the stream open at its position: a rename
// when possible, else a copy into a file opened with mode (through ModeTextConvert) and the old file
// deleted. 0, or -1 when nothing was moved. A file that cannot be reopened is a fatal error.
int StreamMoveFile(PagedFile** holder, const char* new_name, const char* mode);
// The C library mode for stream mode letters: r, w, a and + in the order met, then b unless text is
// asked for (letter t of the C library is not used). out needs 8 bytes. Returns out.
char* ModeTextConvert(const char* mode, bool text, char* out);

// File locks through lock files (built in lock_file.cpp, see lock_file.h): 0 done, -2 refused (a message
// was shown), -3 locking does not apply.
int StreamLock(PagedFile* stream, int modeFlags);

// Writes one line per open stream of slots 3 to 226 after a header line: name, size, flag names.
// A null target means the console.
void ReportOpenStreams(PagedFile* target);

// ---- Paging state (for tests and reports) -----------------------------------------------------------------

struct StreamPagingInfo {
    int residentPages;
    int sparePages;
    std::size_t bytesInUse;  // page blocks held (resident and spare)
    int swapSlotsUsed;
    bool exhausted;
};
StreamPagingInfo StreamPagingQuery();
// The file name of swap file 0 or 1 (null when it cannot be placed).
const char* TempStreamName(int slot);
// The texts of the swap reports, by (group, item); null restores the built-in texts.
void StreamMessageLookupSet(MemMessageLookup lookup);

// ---- Stream system and small helpers -----------------------------------------------------------------------

// The three standard stream slots 0, 1 and 2 (another name of StreamStandardCreate).
inline void StdStreamSlotsInit() {
    StreamStandardCreate();
}

// StreamSystemOpen flag: open the second page stream as well.
constexpr int kStreamSystemOpenSecond = 0x2;
// Opens the page streams (the swap files) at once instead of on first use: the first (swap file 1) unless
// a file of its name can already be read, the second (swap file 0) when flags has kStreamSystemOpenSecond.
// 0, or -1 as soon as one cannot be opened.
int StreamSystemOpen(int flags);
// Closes and deletes the two page streams (kept, with result -1, while they hold pages of open memory
// streams), runs the limits' shut-down callback and frees their first block through the release callback.
// Returns the result of the last close (0 when nothing was open).
int StreamSystemClose();
// Length 0, then position 0. Returns 0.
int StreamTruncate(PagedFile* stream);
// Flushes the run-time buffer and commits the file to disk: 0, or -1 when either fails. 0 without a file.
int StreamSyncToDisk(PagedFile* stream);
// Pushes a byte back into the file's run-time buffer (the byte, or -1; -1 without a file). A memory or
// cached stream is a fatal error: their bytes are not read through that buffer.
int StreamUngetChar(int character, PagedFile* stream);
// The user id that owns the stream's file (-1 when it cannot be read). A stream without a file is a fatal
// error.
long StreamOwnerCheck(const PagedFile* stream);

}  // namespace drafter
