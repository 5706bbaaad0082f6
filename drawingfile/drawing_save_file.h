// Saving a drawing into a file on disk so that a failure never damages the drawing already there.
//
// DrawingFileSaveAs writes the database (DrawingFileWrite) into a memory stream, then copies it into a new
// temporary file created beside the target (in the same folder, so that the final rename replaces the
// target in one step) with O_EXCL under a random name, gives it the target's permission bits (or 0666 less
// the umask for a new file), flushes and syncs it, and only then renames it over the target and syncs the
// folder. Any failure (the save's own, a full disk, an injected fault) removes the temporary file, reports
// message (679, 40) with the path, and leaves the target as it was, whole or absent.
//
// Usage: DrawingFileSaveAs(db, "/home/me/plan.dfd") → 0, or the failing status.
#pragma once

namespace drafter {

class DatabaseImpl;

constexpr int kSaveMsgFileFailed = 40;  // (679, 40): the drawing could not be saved (the path)
inline constexpr const char* kSaveFileFailedText = "The drawing could not be saved to %s; the file is unchanged.\n";

// Saves the database into path (see the head of this file) → 0; the save's status, 53 when the file could
// not be written (errno is kept), or 15 for a null argument.
int DrawingFileSaveAs(DatabaseImpl* db, const char* path);

}  // namespace drafter
