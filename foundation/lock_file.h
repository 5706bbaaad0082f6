// File locks through lock files.
//
// A file of a lockable kind (its extension is in the lock-extension table) is protected by two files next
// to it, named by replacing the extension: the main lock file, which records who holds the file and how,
// and the semaphore file, whose exclusive creation serialises every change of the main lock file. The
// semaphore file never outlives one call; the main lock file is deleted when its last holder leaves.
//
// Lock kinds a stream asks for: reading 2 (1 with the mode letter l), writing 8 (4 with l). Kinds 1 and 2
// are shared, 4 and 8 exclusive; which kinds may be held together is a fixed table (lock_file.cpp). A
// stream holding a lock carries kStreamLocked and its kind in its flags (kLockStreamFlags*).
//
// Main lock file (binary, fixed records; every number is text, so the file is the same on any machine):
//   header, 144 bytes: 0-21 the signature kLockSignature; from 23 a NUL-terminated text
//     "count year month day hour minute second hundredths session owner", blank-padded to byte 122
//     (count -1 when an exclusive holder exists); from 124 a NUL-terminated text
//     "format kindflags kind1count kind2count". All other bytes 0.
//     Old format (11): a 128-byte file, or byte 104 is 0 (the first text is not padded); its count alone
//     says how many hold it (negative: exclusive). Its header is widened to 144 bytes on the next change.
//   holder records, 128 bytes each from byte 144: "L year month day hour minute second hundredths kind
//     session user"; a record whose first byte is 0 is free.
//
// Session settings read through SettingLookup (foundation/path.h):
//   "FileLocking"  "0" or "off" switches locking off;
//   "LockWait"     "1" or "on": interactive tries wait and try again instead of giving up at once;
//   "LockRetry"    "1" or "on": the same, set by scripts and batch runs;
//   "LockLog"      the name of the shared lock log (one line appended per refusal);
//   "LoginName"    the user name when the platform has none for this user.
//
// Used from the main thread only.
#pragma once

#include <cstdint>

namespace drafter {

struct PagedFile;

// ---- Constants --------------------------------------------------------------------------------------------

constexpr int kLockSignatureLength = 22;
extern const char kLockSignature[kLockSignatureLength + 1];
constexpr int kLockHeaderSize = 144;
constexpr int kLockOldHeaderSize = 128;
constexpr int kLockHolderSize = 128;
constexpr int kLockOldFormatProbe = 104;  // byte 0 in the old format
constexpr int kLockMaxHolders = 127;
constexpr int kLockFormatOld = 11;
constexpr int kLockFormatCurrent = 12;
constexpr int kLockUserNameMax = 30;
constexpr int kLockMessageGroup = 178;

// Lock-file name columns (LockFileNames mask and result bits).
constexpr int kLockColumnFile = 0x100;
constexpr int kLockColumnMain = 0x200;
constexpr int kLockColumnSemaphore = 0x400;
constexpr int kLockExtensionMax = 4;

// StreamLock mode flags.
constexpr int kLockAcquire = 1;  // interactive pacing: 12 tries, long waits
constexpr int kLockRelease = 2;  // (0 also releases) 240 tries, short waits
constexpr int kLockQuery = 3;
constexpr int kLockOpMask = 3;
constexpr int kLockWriting = 0x4;
constexpr int kLockLetterL = 0x8;
constexpr int kLockQuiet = 0x20;  // no waiting messages; interactive tries wait without the setting
constexpr int kLockInteractiveTries = 12;
constexpr int kLockShortTries = 240;

// Kind flags of a LockRecord.
constexpr int kLockKind1 = 1;  // kind-1 holders present
constexpr int kLockKind2 = 2;  // kind-2 holders present
constexpr int kLockKind4 = 4;  // an exclusive holder of kind 4
constexpr int kLockKind8 = 8;  // an exclusive holder of kind 8
constexpr int kLockExclusive = kLockKind4 | kLockKind8;

// Stream flags of a held lock, by kind.
constexpr std::uint32_t kLockStreamFlags1 = 0x28000;
constexpr std::uint32_t kLockStreamFlags2 = 0x08000;
constexpr std::uint32_t kLockStreamFlags4 = 0x38000;
constexpr std::uint32_t kLockStreamFlags8 = 0x18000;

// The back-off generator: x = (x * 7141 + 54773) mod 259200.
constexpr std::int64_t kLockRandomModulus = 259200;
constexpr std::int64_t kLockRandomMultiplier = 7141;
constexpr std::int64_t kLockRandomIncrement = 54773;

// ---- Records ----------------------------------------------------------------------------------------------

// Date and time: year, month, day, hour, minute, second, hundredths.
struct LockDateTime {
    std::int16_t field[7];
};

struct LockRecord {
    std::int16_t holderCount;  // kind-1 plus kind-2 holders; -1 while an exclusive holder exists
    std::int16_t format;       // kLockFormatOld or kLockFormatCurrent
    std::int16_t kindFlags;    // kLockKind*
    std::int16_t kind1Count;
    std::int16_t kind2Count;
    char ownerName[kLockUserNameMax + 1];
    LockDateTime dateTime;
    std::int32_t session;  // process id of the owner
};

// ---- Operations -------------------------------------------------------------------------------------------

// Lock-file names of a file name. Looks the name's extension up (case-blind, the part after the last point
// of the last name) among the columns allowed by mask; main and semaphore out (kPathMax bytes each, either
// may be null) get the name with its extension replaced: only the extension changes, and it keeps the case
// of the one it replaces. Returns the table index with the column's bit, or -3 when the name has no
// extension, names a device or is not in the table. With mask 0x700 the name itself (kPathMax bytes) is
// turned into the data file's name.
int LockFileNames(char* name, char* mainOut, char* semaphoreOut, int mask);
// Installs the lock-extension table: per lockable kind, the file's own extension, the main lock file's and
// the semaphore file's, upper case without the point (the program's table is kLockExtensionTable of
// database/core/fixed_names.h, installed at start-up). The table is kept, not copied; null uninstalls. Until a
// table is installed no name is lockable (LockFileNames answers -3).
void LockExtensionsInstall(const char (*table)[3][kLockExtensionMax + 1], int count);

// Locks (modeFlags & 3 == 1), releases (0 or 2) or queries (3) the stream's file. 0 done, -2 refused or
// failed (a message was shown), -3 locking does not apply (not lockable, locking off, nothing to release).
int StreamLock(PagedFile* stream, int modeFlags);
// Releases the lock of every stream of the stream table that holds one (flag kStreamLocked); with closeAll
// set, the stream system is closed as well (StreamSystemClose). Returns that close's result, else 0.
int StreamReleaseLocks(int closeAll = 0);

// 1 when either lock file of name (the main lock file or the semaphore file) exists, else 0 (also for a
// name that is not lockable).
int LockFileExists(const char* name);

// Reads the lock state of a file without changing it: 0 read, -3 not lockable or no lock file, -1 the file
// itself does not exist. mainOut and semaphoreOut (kPathMax bytes) may be null.
int LockFileQuery(const char* name, LockRecord* record, char* mainOut, char* semaphoreOut);

// Whether kind may be acquired or released (modeFlags & 3) on record by stream (null: no current lock).
// 0 allowed, -3 127 holders already, -4 nothing of that kind to release, -5 or -1 conflict (kinds 2 and 8,
// kinds 1 and 4), -2 an exclusive holder other than the stream.
int LockCheck(int kind, const LockRecord* record, int modeFlags, const PagedFile* stream);

// The kind of the lock a stream holds (1, 2, 4, 8), or 0.
int LockStreamKind(const PagedFile* stream);
// The kind a stream asks for with these mode flags (kLockWriting, kLockLetterL).
int LockKindForMode(int modeFlags);

// An empty current-format record.
void LockRecordInit(LockRecord* record);
// Reads the header of a main lock file from an open descriptor. 0, or -1 for a bad header.
int LockHeaderRead(int fd, LockRecord* record);
// Writes the 144-byte header. 0, or -1.
int LockHeaderWrite(int fd, const LockRecord* record);

// The user name (at most 30 characters) into out (31 bytes). Returns out.
char* LockUserName(char* out);

// Waits before another try: -2 give up, -1 try again (see lock_file.cpp).
int LockWaitRetry(int flags);
// Sleeps delayMs in slices of about half a second, polling for a break. -2 after a break (unless
// kLockQuiet), else -1.
int LockWait(int delayMs, int flags);
// The next delay of the generator for these flags (bit 0: interactive).
int LockNextDelay(int flags);

// ---- Seams ------------------------------------------------------------------------------------------------

// The clock, the sleep and the break poll of the lock code. Members left null use the platform's.
struct LockSeam {
    std::int64_t (*clockMs)();   // milliseconds since the epoch: record dates, the generator's seed
    void (*sleepMs)(int ms);     // one slice of a wait
    int (*userBreak)();          // 1 when the user asked to break off
    void (*waitStart)(int ms);   // told the whole delay before each wait
};
// Installs a seam and returns the previous one. The generator is seeded again on its next use.
LockSeam LockSeamSet(const LockSeam& seam);

// Shows a lock message: the prompt line of the session (flags without kLockQuiet) or the console. Without a
// hook both go to the console.
using LockMessageHook = void (*)(const char* text, int flags);
LockMessageHook LockMessageHookSet(LockMessageHook hook);

}  // namespace drafter
