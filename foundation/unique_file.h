// Files made under unique names.
//
// UniqueFileCreate picks a free name in a directory and lets a callback make the file under it: first the
// caller's suggested name, then the suggestion's first characters (at most three) followed by a
// hexadecimal number drawn from a process-wide shift-register counter. While a name is tried, a lock file
// (the name with the guard extension) is created exclusively beside it, so that two sessions never pick the
// same name; the lock file is always removed again. The file made carries the target
// extension. Both extensions are installed at start-up (UniqueFileExtensionsInstall).
//
//   PagedFile* stream = nullptr;
//   int status = UniqueFileCreateStream(&stream, dir, "plot", "w+b", 0);   // 0: stream open on a new file
//
// Results are 0, 9 (every name tried was taken), an errno value of a failed lock-file creation, or the
// callback's own result. Used from the main thread only.
#pragma once

#include <cstdint>

namespace drafter {

struct PagedFile;

// ---- Constants --------------------------------------------------------------------------------------------

constexpr int kUniqueNameTaken = 9;                      // the result "this name is taken": try the next one
constexpr int kUniqueAttempts = 12;                      // names tried before giving up
constexpr int kUniquePrefixMax = 3;                      // characters of the suggestion kept as the prefix
constexpr std::uint32_t kUniqueNumberMask = 0xFFFFFFFF;  // shifted right by 4 per prefix character
constexpr int kUniqueStreamMode = 'n';                   // mode word of the stream callback's record (110)

// Messages of the interactive give-up (group 178).
constexpr int kUniqueMessageGroup = 178;
constexpr int kUniqueMessageNoRoom = 7;       // no room left for the file
constexpr int kUniqueMessageCannotMake = 33;  // the file %s cannot be made

// ---- Operations -------------------------------------------------------------------------------------------

// Installs the two extensions (four characters with the point): the guard file's, made beside a name while
// it is tried, and the made file's. The program's are kUniqueNameGuardExtension and kUniqueNameFileExtension
// of database/core/fixed_names.h, installed at start-up; the texts are kept, not copied. Until they are installed
// UniqueFileCreate makes nothing and answers EINVAL.
void UniqueFileExtensionsInstall(const char* guard, const char* target);
const char* UniqueFileGuardExtension();
const char* UniqueFileTargetExtension();

// Makes the file under targetName: 0 on success, kUniqueNameTaken to have the next name tried, any other
// value to give up with that result.
using UniqueFileCallback = int (*)(void* user, const char* targetName);

// Up to 12 attempts (see the module comment). A lock file that exists already (another session is trying
// that name) counts as a taken name. directoryName (null or empty: the current directory) gets a
// '/' when it has none at its end. Result 0 returns at once; 9 advances the counter and tries the next name;
// any other result returns at once when not interactive, and when interactive asks the user whether to
// retry (SystemErrorRetryAsk seam) and gives up unless told to retry. Giving up interactively ends the
// program (FatalErrorExit) with message (178, 7) for a full disk or no memory (ENOSPC, EDQUOT, ENOMEM) and
// (178, 33) with the name otherwise. A name longer than a path allows gives ENAMETOOLONG.
int UniqueFileCreate(UniqueFileCallback callback, void* user, const char* directoryName,
                     const char* suggestedName, int interactive);

// UniqueFileCreate with a callback that opens the target as a stream (StreamOpen) with the caller's mode
// letters (at most eight) and a user record {mode kUniqueStreamMode, the mode letters, the stream}. *out
// (may be null) receives the stream, or null when none was opened. A failed open answers errno (EIO
// when the platform gave none).
int UniqueFileCreateStream(PagedFile** out, const char* directoryName, const char* suggestedName,
                           const char* modeBytes, int interactive);

// Deletes a file; when that fails for lack of access, the owner's write permission is added and the
// deletion tried once more. 0, or the errno value of the failure.
int FileDeleteForce(const char* name);

// ---- Counter and seams (tests, and the application core) -----------------------------------------------

// The shift-register counter (never reset by the module) and one step of it: counter << 1, plus 1 when
// (bit 24 XOR bit 14) equals bit 17 of the shifted value, plus clockValue when clockValue is given.
std::uint32_t UniqueNameCounter();
void UniqueNameCounterSet(std::uint32_t value);
std::uint32_t UniqueNameCounterStep(std::uint32_t counter, std::uint32_t clockValue);

// The clock of the counter: milliseconds + 1000 x (seconds + 60 x minutes) of the current time.
using UniqueClockFn = std::uint32_t (*)();
UniqueClockFn UniqueClockSet(UniqueClockFn clock);  // null restores the platform clock; returns the old one
// The retry question of an interactive failure: 1 for retry. The default answers 0 (no retry).
using UniqueRetryAskFn = int (*)(int errorCode, const char* name);
UniqueRetryAskFn UniqueRetryAskSet(UniqueRetryAskFn ask);

}  // namespace drafter
