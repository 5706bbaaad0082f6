// The message file and its text table.
//
// Every user-visible text lives in one message file, named by a group and an item within the group. The file
// is opened once at start-up; its entries are read on first use, a block of consecutive items at a time, and
// kept in memory under a byte budget. The file also carries the character-class table of its code page (filled
// into the process-wide table when the file is opened) and tables that other modules read as ordinary entries.
//
// Layout (every number big-endian; offsets relative to the base, where the message data begins):
//   trailer, the last bytes of the file: 32-bit D, then the signature (kMsgSignatureLength bytes).
//     base = (size - kMsgSignatureLength - 4) - D, with 0 < D <= size - kMsgSignatureLength - 4.
//   header at the base: 103 code-page name (21 bytes), 124 sub-name (NUL-terminated), 140 offset of the
//     character table, 148/152 kept values, 160 groups, 164 offset of the group index, 168 entries per block
//     N, 172 blocks, 176/184 kept values, 192 cache budget in bytes (-1 = none). The header is 256 bytes.
//   character table: 256 x (flags, other case, weight) as 16-bit numbers, then a 16-bit code-page kind.
//   group index: per group the item count (signed 16) and first block (32); then per block its flags
//     (16: bit 1 exists, bit 2 cached, bit 15 stays cached), length (signed 16) and offset (32).
//   block: the entries of N consecutive items of one group, each at an even offset in the block.
//   entry: item (16, bits 0-14), type (8), length L with the 8 header bytes (16), 3 unused bytes, the text.
//     Type 7 plain text of L - 8 bytes; 9 16-bit text of (L - 8) / 2 units; 1 scrambled text of L - 8 bytes;
//     any other type scrambled text of L - 9 bytes. Scrambled byte j of n = L - 8 is XORed with (n + j) & 0xFF.
//
// The reader is single-threaded (main thread). Texts handed out stay valid until their block is purged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace drafter {

// ---- File layout constants (shared with the compiler, tools/msgc) -----------------------------------------

constexpr std::size_t kMsgHeaderSize = 256;
constexpr std::size_t kMsgHeaderCodePageName = 103;  // 21 bytes
constexpr std::size_t kMsgHeaderSubName = 124;       // NUL-terminated, at most 8 characters
constexpr std::size_t kMsgHeaderCharTable = 140;
constexpr std::size_t kMsgHeaderKept1 = 148;
constexpr std::size_t kMsgHeaderKept2 = 152;
constexpr std::size_t kMsgHeaderGroups = 160;
constexpr std::size_t kMsgHeaderIndex = 164;
constexpr std::size_t kMsgHeaderPerBlock = 168;
constexpr std::size_t kMsgHeaderBlocks = 172;
constexpr std::size_t kMsgHeaderKept3 = 176;
constexpr std::size_t kMsgHeaderKept4 = 184;
constexpr std::size_t kMsgHeaderBudget = 192;
constexpr std::size_t kMsgCharTableSize = 256 * 6 + 2;
constexpr std::size_t kMsgChecksumBytes = 512;  // XOR of 128 big-endian 32-bit words at the base
constexpr std::size_t kMsgEntryHeader = 8;

// Entry types.
constexpr int kMsgTypeScrambled = 1;
constexpr int kMsgTypePlain = 7;
constexpr int kMsgTypeWide = 9;

// Block record flags.
constexpr unsigned kMsgBlockExists = 0x2;
constexpr unsigned kMsgBlockCached = 0x4;
constexpr unsigned kMsgBlockResident = 0x8000;
// Bit 15 of an entry's item number: the entry has been unscrambled in memory.
constexpr unsigned kMsgEntryUnscrambled = 0x8000;

// The signature that ends the file. The bytes stored are kMsgSignatureText[i] XOR kMsgSignatureMask[i]
// (MsgSignatureByte), so that the plain text does not stand in the file.
constexpr std::size_t kMsgSignatureLength = 3;
inline constexpr char kMsgSignatureText[kMsgSignatureLength + 1] = "DMF";
inline constexpr unsigned char kMsgSignatureMask[kMsgSignatureLength] = {0x5A, 0xC3, 0x96};
constexpr unsigned char MsgSignatureByte(std::size_t i) {
    return i < kMsgSignatureLength
               ? static_cast<unsigned char>(static_cast<unsigned char>(kMsgSignatureText[i]) ^ kMsgSignatureMask[i])
               : 0;
}

// The fixed texts answered instead of null.
extern const char* const kMsgTextItemMinus1;   // item -1
extern const char* const kMsgTextBadGroup;     // group outside the file, or lookup before open
extern const char* const kMsgTextBadItem;      // item outside the group's range
extern const char* const kMsgTextMissing;      // entry not found in its block (or the block unreadable)
// Whether text is one of the four fixed texts above (they must never be written to).
bool MsgTableIsFixedText(const char* text);

// ---- Error codes reported through the error callback ------------------------------------------------------

enum MsgTableErrorCode : int {
    kMsgErrOpen = 1,            // cannot open (path)
    kMsgErrCharTableShort = 2,  // character table short (path)
    kMsgErrKindMissing = 3,     // code-page kind missing (path)
    kMsgErrBadTrailer = 4,      // bad trailer (path)
    kMsgErrBlockShort = 6,      // block text short (group, item)
    kMsgErrItemMissing = 7,     // item missing (group, item)
    kMsgErrNoToken = 8,         // no token (group, item)
    kMsgErrTooFewTokens = 9,    // too few tokens (found, wanted, group, item)
    kMsgErrBlockHeader = 10,    // block header short (group, item)
    kMsgErrNoMemory = 14,       // out of memory (size)
    kMsgErrNotOpen = 16,        // lookup before open (group, item)
    kMsgErrNoFileIo = 17,       // no file routines
    kMsgErrBadGroup = 18,       // bad group (group)
};

// An error report: the code, the path (codes 1 to 4, else null) and up to four values in the order listed
// above; the path is valid during the call only. The callback may return (the reader then goes on as described for each operation) or end the process.
struct MsgTableError {
    int code;
    const char* path;
    long long values[4];
    int value_count;
};
using MsgTableErrorCallback = void (*)(const MsgTableError& error);

// Writes the report text of an error ("message file error <code>: <what> <values>") into buffer (size bytes,
// always terminated). Returns buffer.
char* MsgTableErrorText(const MsgTableError& error, char* buffer, std::size_t size);
// Prints the report with a fixed format on standard output, closes the table and ends the process with code 1.
[[noreturn]] void MsgTableDefaultError(const MsgTableError& error);

// ---- File routines -----------------------------------------------------------------------------------------

// The buffered file routines the reader uses (the C library's on every platform we build for).
struct MsgFileIo {
    std::FILE* (*open)(const char* path, const char* mode);
    int (*close)(std::FILE* file);
    std::size_t (*read)(void* buffer, std::size_t size, std::size_t count, std::FILE* file);
    std::size_t (*write)(const void* buffer, std::size_t size, std::size_t count, std::FILE* file);
    int (*seek)(std::FILE* file, long offset, int whence);
    long (*tell)(std::FILE* file);
};
// The routines for this platform, or null when none can be picked (never on Linux).
const MsgFileIo* MsgTableSelectIo();

// Read big-endian numbers and store them in the machine's order. Return the count of numbers read whole
// (1 or 0 for the single forms).
int MsgFileReadU16(std::FILE* file, std::uint16_t* value);
int MsgFileReadU32(std::FILE* file, std::uint32_t* value);
// width is 1, 2 or 4 bytes per number; buffer holds count numbers of that width.
std::size_t MsgFileReadArray(std::FILE* file, void* buffer, std::size_t count, int width);

// ---- The table ---------------------------------------------------------------------------------------------

// Opens the message file at path and fills the character classes from it. Returns the checksum of the message
// data (XOR of the 128 big-endian 32-bit words at the base), or -1 on failure (reported through callback;
// null selects MsgTableDefaultError). An open table is closed first.
std::int64_t MsgTableOpen(const char* path, MsgTableErrorCallback callback);
// value unchanged when the table is not open; else frees every cached block and the index, closes the file
// and returns the result of closing it (0, or EOF).
int MsgTableClose(int value);
// Whether the table is open.
bool MsgTableLoaded();

// The text of (group, item): for 8-bit types a char text, for type 9 a text of 16-bit units in the machine's
// order (cast the result). Item 0 gives null, item -1 kMsgTextItemMinus1, errors one of the other fixed texts.
// length (may be null) receives the count of characters or 16-bit units; 0 for the fixed texts. The text is
// NUL-terminated only where the file put a NUL; use the length.
const char* MsgTableLookup(int group, int item, int* length);
// The text of (group, item) when the table is open and gives one (not a fixed error text, not empty), else
// fallback: the form of every module's messages that have built-in texts for a missing message file.
const char* MsgTextOr(int group, int item, const char* fallback);
// The same text (by its length) or fallback copied into out (size bytes, at least 1), cut to fit and
// NUL-terminated; answers out.
char* MsgTextCopyOr(int group, int item, const char* fallback, char* out, std::size_t size);
// The first character of the text (0 for an empty entry or a fixed text that is empty).
int MsgTableFirstChar(int group, int item);
// Splits the text of (group, item) in place into count tokens and stores their addresses (char*) at array,
// array + stride bytes, .... The first token skips and ends at kMsgTokenFirstSeparators, the others at
// kMsgTokenSeparators; each token is NUL-terminated in place. Returns 1 and splits nothing when the block was
// already cached (the earlier call stored the tokens), else 0; error 8 when there is no first token, error 9
// when fewer than count tokens were found (both return 0 after the report).
extern const char* const kMsgTokenFirstSeparators;
extern const char* const kMsgTokenSeparators;
int MsgTableTokens(int group, int item, void* array, std::size_t stride, int count);

// The code-page name list: entry (0, 16) split into kMsgNameCount tokens.
constexpr int kMsgNameGroup = 0;
constexpr int kMsgNameItem = 16;
constexpr int kMsgNameCount = 35;
constexpr std::size_t kMsgNameMax = 20;
// The 8-character name that MsgNameIndex refuses with -1.
extern const char* const kMsgNameRefused;
// Upper-cases name (at most 20 characters) and returns its index (0 to 34) in the list, or -1.
int MsgNameIndex(const char* name);
// List entry index for 0 to 34 (loads the list when needed); kMsgTextBadItem for any other index.
const char* MsgNameAt(int index);

// ---- Introspection (tests and diagnostics) ---------------------------------------------------------------

// The flags of the block that holds (group, item), or -1 when the table is closed or the pair is out of range.
int MsgTableBlockFlags(int group, int item);
// Whether the last lookup found its block already cached.
bool MsgTableLastWasCached();
// Bytes loaded since the last budget purge.
std::int64_t MsgTableLoadedBytes();
// The code-page name, sub-name and number of the open file ("" and 0 when closed).
const char* MsgTableCodePageName();
const char* MsgTableCodePageSubName();
int MsgTableCodePageNumber();

// The message file the build produced (used by the program as its default and by the tests).
const char* MsgTableDefaultPath();

}  // namespace drafter
