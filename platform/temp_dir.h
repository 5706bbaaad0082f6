// The program's private temporary directories.
//
// Swap and page files never go under a predictable name into a shared directory: each parent directory
// gets one private directory of the program (made with mkdtemp, mode 0700), and files inside it are
// created exclusively without following links. The private directories and what is left in them are
// removed when the process exits normally (TempDirRemoveAll, registered with atexit on first use); a
// directory's name carries its owner's process id, so that a later start-up removes those of a process that
// was killed (TempDirRemoveStale).
#pragma once

#include <cstddef>

namespace drafter {

// The parent used when none is given: $TMPDIR when it is set and absolute, else /tmp.
const char* TempDirDefaultParent();

// The private directory of the program under parent (null: the default parent), made on first use.
// Returns its path (kept by the service until TempDirRemoveAll), or null when it cannot be made.
const char* TempDirPrivate(const char* parent);

// Creates name inside dir with O_CREAT | O_EXCL | O_NOFOLLOW, read-write, mode 0600. Writes the full path
// into path_out (size bytes). Returns the file descriptor, or -1 (errno set; ENAMETOOLONG when the path
// does not fit).
int TempFileCreate(const char* dir, const char* name, char* path_out, std::size_t size);

// Removes every private directory made so far with the files in it. Safe to call more than once.
void TempDirRemoveAll();

// The start of every private directory's name, followed by the owner's process id and a dash.
inline constexpr const char kTempDirPrefix[] = "drafter-";

// The same removal with only calls a signal handler may make (no lock, no allocation).
void TempDirRemoveAllFromSignal();

// Removes the private directories under parent (null: the default parent) that belong to this user and
// whose owner process no longer runs, with the files in them. Returns how many were removed. The program's
// start-up calls it, so that a process that was killed leaves nothing behind for long.
int TempDirRemoveStale(const char* parent);

// Makes a fatal signal (a fault, abort, an interrupt or a termination request) remove the private
// directories before the handler that was installed before takes the signal.
void TempDirRemoveOnFatalSignals();

}  // namespace drafter
