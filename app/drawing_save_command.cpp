// Drawing save and block write (drawing_save_command.h).
#include "app/drawing_save_command.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/change_marks.h"
#include "app/command_dispatch.h"
#include "app/current_database.h"
#include "app/drawing_operations.h"
#include "app/services/file_name_prompt.h"
#include "app/services/system_helpers.h"
#include "app/support/temp_files.h"
#include "commands/view/viewport_settings.h"
#include "database/filing/filer.h"
#include "database/tables/block_markers.h"
#include "database/tables/legacy_table.h"
#include "database/tables/table_services.h"
#include "display/highlight_control.h"
#include "drawingfile/copy_to_new.h"
#include "editing/entity_append.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "geometry/view_services.h"
#include "input/object_select.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/filing/stream_filer.h"
#include "drawingfile/drawing_save.h"
#include "foundation/format.h"
#include "foundation/lock_file.h"
#include "foundation/text_match.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/request_loop.h"
#include "platform/file_fault.h"

namespace drafter {

namespace {

// Saves the current drawing on command or after a set interval, and writes a block, a selection or
// the whole drawing out as a drawing file of its own. DrawingSave settles the path, takes the
// locks, writes, and then updates the shared DrawingOperation() state; BlockWriteCommand builds a
// second database and leaves that state alone. Both end in DrawingSaveWrite, which replaces the
// target only by renaming a finished temporary file. Locks must be taken before the write and
// handed over after it, and a refusal in between must put them back.
DrawingSaveFileSeam g_fileSeam;
DrawingSaveNotices g_notices;
// Negative until the first save or check; DrawingAutoSaveCheck then starts the interval at that
// moment.
std::int64_t g_autoSaveLast = -1;  // the session clock at the last save, open or automatic save

const char* SaveText(int item, const char* fallback) {
    return MsgTextOr(kSaveGroup, item, fallback);
}

int SystemLink(const char* from, const char* to) {
    return ::link(from, to);
}
int SystemRename(const char* from, const char* to) {
    return std::rename(from, to);
}
// The filer is detached before it goes out of scope because the stream remains the caller's, which
// still has to copy and close it.
int DrawingWriteDefault(DatabaseImpl* db, PagedFile* stream) {
    DrawingFileFiler filer;
    filer.Attach(stream);
    const int status = DrawingFileWrite(db, &filer, 0);
    filer.Attach(nullptr);
    return status;
}

// "/work/plan.dfd" gives "/work" and "plan.dfd", "/plan.dfd" gives "/" and "plan.dfd", and
// "plan.dfd" gives "." as its folder. A path that ends in a slash leaves the name empty, which
// ResolveName refuses.
void SplitFolder(const std::string& path, std::string* folder, std::string* name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
    } else {
        *folder = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

// Copies the stream from its start into the descriptor: 0, or -1.
int CopyStreamTo(PagedFile* stream, int fd) {
    // The writer leaves the position behind its last byte, so without this rewind the copy would
    // miss the drawing.
    if (StreamSeek(stream, 0, 0) != 0) return -1;
    static constexpr std::size_t kStep = 65536;
    // One static buffer serves every call, which keeps 64 KB off the stack but means two copies
    // must not run at the same time.
    static unsigned char buffer[kStep];
    for (;;) {
        const std::size_t n = StreamRead(buffer, 1, kStep, stream);
        if (n > 0 && FileWriteAll(fd, buffer, n) != 0) return -1;
        // A short read means the end or an error, and the error flag tells them apart. A drawing
        // of 150000 bytes takes reads of 65536, 65536 and 18928; one of exactly 65536 takes a
        // second read that returns 0.
        if (n < kStep) return StreamHasError(stream) ? -1 : 0;
    }
}

// Copies the file from into a new file to (replacing none): 0, or -1 with nothing left at to.
int CopyFile(const char* from, const char* to, mode_t mode) {
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    // O_EXCL makes the open fail when the name exists, so a caller that wants to replace a file
    // has to unlink it first.
    const int out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        ::close(in);
        return -1;
    }
    static unsigned char buffer[65536];
    bool ok = true;
    for (;;) {
        const std::ptrdiff_t n = FileReadAll(in, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n > 0 && FileWriteAll(out, buffer, static_cast<std::size_t>(n)) != 0) {
            ok = false;
            break;
        }
        if (static_cast<std::size_t>(n) < sizeof buffer) break;
    }
    ::close(in);
    // The close comes before "&& ok" so that it runs even after a failed copy; a late write error
    // reported by close also counts as a failure.
    ok = ::close(out) == 0 && ok;
    // A partial copy must not stay behind looking like a good backup.
    if (!ok) ::unlink(to);
    return ok ? 0 : -1;
}

// The permission bits the file at path has, or those a newly created file would get.
// DrawingSaveWrite needs them because mkstemp creates its file as 0600, which would otherwise
// become the drawing's mode.
mode_t ModeOf(const char* path) {
    struct stat info {};
    if (::stat(path, &info) == 0) return info.st_mode & 07777;
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the result is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool PathExists(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0;
}

// The full path of a typed name (the drawing extension added when it has none): its folder resolved → true.
bool ResolveName(const char* typed, char* out, std::size_t size) {
    char withExtension[kDrawingPathMax];
    DrawingPathOf(typed, withExtension, sizeof withExtension);
    std::string folder;
    std::string name;
    SplitFolder(withExtension, &folder, &name);
    if (name.empty()) return false;
    char real[PATH_MAX];
    // Just the folder is resolved, since the file itself may not exist yet; a missing folder makes
    // the name fail here.
    if (!::realpath(folder.c_str(), real)) return false;
    // The root folder is printed as nothing, because "/" followed by "/plan.dfd" would give
    // "//plan.dfd" and no longer compare equal to the same path written otherwise.
    const int n = std::snprintf(out, size, "%s/%s", std::strcmp(real, "/") == 0 ? "" : real, name.c_str());
    // A result cut off by the buffer is refused, as it would name a different file.
    return n > 0 && static_cast<std::size_t>(n) < size;
}

// The full path of the current drawing, or "" when it has none.
std::string CurrentFullPath() {
    const DrawingOperationState& op = DrawingOperation();
    if (!op.path[0]) return {};
    char full[kDrawingPathMax];
    // When the folder can no longer be resolved, the stored path is returned as it stands, so a
    // named drawing never yields an empty string.
    return ResolveName(op.path, full, sizeof full) ? std::string(full) : std::string(op.path);
}

// 1 when the folder of path can be written into.
bool FolderWritable(const char* path) {
    std::string folder;
    std::string name;
    SplitFolder(path, &folder, &name);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // The save creates and renames files in the folder, so write and search permission on the
    // folder decide, not those of the drawing file.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Reads a file name: the file-name prompt, else the command line with the prompt text → 0 with the
// answer in out, -1 empty, -4 cancelled. typed is set when the line was read on the command line. "~" alone
// asks again with the dialog.
int AskFileName(const char* title, const char* defaultName, const char* prompt, int flags, char* out,
                std::size_t size, bool* typed) {
    *typed = false;
    out[0] = '\0';
    for (;;) {
        int result = FileNamePrompt(title, defaultName, kDrawingExtension, flags);
        // The command line is the fallback for when no dialog can be shown; any other result but a
        // chosen name counts as a cancel.
        if (result == kFileAskNoDialog) {
            PromptShow(prompt, 0);
            result = InputReadLineStatus(kLineKindText);
            InputStateGet().inputPending = 0;
            *typed = true;
            if (result == kInputCancel) return kInputCancel;
            if (result != 0) return -1;  // empty
        } else if (result != kFileAskChosen) {
            return kInputCancel;
        }
        // The dialog and the command line both leave their answer in the input state's line, so
        // one copy serves the two.
        std::snprintf(out, size, "%s", InputStateGet().line);
        if (std::strcmp(out, "~") == 0) {
            // The flag stays set for the rest of the loop, so the next round asks for the dialog
            // explicitly.
            flags |= kFilePromptForceDialog;
            continue;
        }
        return out[0] ? 0 : -1;
    }
}

// The time text of a lock record's date fields.
void LockOwnerTexts(const LockRecord& record, char* date, std::size_t dateSize, char* time, std::size_t timeSize) {
    const std::int16_t* f = record.dateTime.field;
    std::snprintf(date, dateSize, "%04d-%02d-%02d", f[0], f[1], f[2]);
    std::snprintf(time, timeSize, "%02d:%02d:%02d", f[3], f[4], f[5]);
}

}  // namespace

// ---- Write road -----------------------------------------------------------------------------------------

DrawingSaveFileSeam DrawingSaveFileSeamSet(const DrawingSaveFileSeam& seam) {
    // The previous seam is returned so that a caller can put it back. Members left null fall back
    // to the defaults in DrawingSaveWrite.
    const DrawingSaveFileSeam old = g_fileSeam;
    g_fileSeam = seam;
    return old;
}

void DrawingBackupName(const char* path, char* out, std::size_t size) {
    const char* slash = std::strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    // The dot is looked for in the last part only: in "/work/v1.2/plan" the folder's dot does not
    // count and the backup extension is appended, while "/work/plan.dfd" has its extension
    // replaced.
    const char* dot = std::strrchr(base, '.');
    const std::size_t stem = dot ? static_cast<std::size_t>(dot - path) : std::strlen(path);
    std::snprintf(out, size, "%.*s%s", static_cast<int>(stem), path, kDrawingBackupExtension);
}

// Runs in four steps, ordered so that the target's contents stay untouched until the final rename.
// kSaveWriteFailed means no new drawing was left on disk; kSaveWriteRenameFailed means the drawing
// is whole but sits under the temporary name.
int DrawingSaveWrite(DatabaseImpl* db, const char* target, int backup, char* savedName, std::size_t size) {
    // Filled in before the first refusal so that the caller has a name to show whatever the
    // result; a failed rename replaces it with the temporary path.
    if (savedName && size) std::snprintf(savedName, size, "%s", target ? target : "");
    if (!db || !target || !*target) return kSaveWriteFailed;
    // A rename needs permission on the folder alone and would replace a read-only file without
    // complaint, so the mark has to be checked here.
    if (DrawingFileIsReadOnly(target)) return kSaveWriteFailed;
    auto write = g_fileSeam.write ? g_fileSeam.write : &DrawingWriteDefault;
    auto link = g_fileSeam.link ? g_fileSeam.link : &SystemLink;
    auto rename = g_fileSeam.rename ? g_fileSeam.rename : &SystemRename;

    // 1. The whole drawing in memory: a failing writer touches no file.
    PagedFile* stream = StreamOpen(nullptr, "t");
    if (!stream) return kSaveWriteFailed;
    // The stream's error flag is checked as well as the status, so a lost write is caught even
    // when the writer reports success.
    if (write(db, stream) != kStatusOk || StreamHasError(stream)) {
        StreamClose(stream);
        return kSaveWriteFailed;
    }

    // 2. A temporary file made exclusively beside the target, written whole, synced and closed.
    std::string folder;
    std::string name;
    SplitFolder(target, &folder, &name);
    // For "/work/plan.dfd" the pattern is "/work/.plan.dfd.XXXXXX", and mkstemp fills in the last
    // six characters in place. It has to be the target's own folder, since a rename does not work
    // across file systems.
    std::string temp = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        StreamClose(stream);
        return kSaveWriteFailed;
    }
    // The fsync has to precede the rename: otherwise a crash could leave the drawing's name on a
    // file whose data never reached the disk.
    bool ok = ::fchmod(fd, ModeOf(target)) == 0 && CopyStreamTo(stream, fd) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    StreamClose(stream);
    if (!ok) {
        ::unlink(temp.c_str());
        return kSaveWriteFailed;
    }

    // 3. The previous drawing becomes the backup: the old backup goes, the drawing file gets a second name
    //    (a copy where links fail). The drawing's own name is untouched until the rename.
    if (backup && PathExists(target)) {
        char backupName[kDrawingPathMax];
        DrawingBackupName(target, backupName, sizeof backupName);
        ::unlink(backupName);
        // With a link, both names share one file until the rename gives the target's name to the
        // new one; the backup name then still holds the old drawing. The old backup had to go
        // first because link and CopyFile both refuse an existing name.
        if (link(target, backupName) != 0 && CopyFile(target, backupName, ModeOf(target)) != 0) {
            ::unlink(temp.c_str());
            // Without a backup the save stops: the temporary file is removed and the drawing keeps
            // its old contents.
            return kSaveWriteFailed;
        }
    }

    // 4. The temporary file becomes the target in one step; when that fails the drawing stays in it.
    if (rename(temp.c_str(), target) != 0) {
        ConsolePrint(kSaveRenameNote, temp.c_str());
        if (savedName && size) std::snprintf(savedName, size, "%s", temp.c_str());
        return kSaveWriteRenameFailed;
    }
    // Syncing the folder makes the rename itself last through a crash. Failures are ignored here
    // because the drawing already stands under its name.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return kSaveWriteDone;
}

// ---- Locks --------------------------------------------------------------------------------------------------

int DrawingFileLockingOn() {
    const char* value = SettingLookup("FileLocking");
    // Locking is on unless the setting says "0" or "off" in any letter case; a missing setting or
    // any other word leaves it on.
    if (!value) return 1;
    return (std::strcmp(value, "0") == 0 || strcasecmp(value, "off") == 0) ? 0 : 1;
}

int DrawingLockTake(const char* path) {
    // The earlier lock goes first, even when locking is off or the new lock then fails. A result
    // of 0 therefore means that no lock is held.
    DrawingLockRelease();
    if (!DrawingFileLockingOn() || !path || !*path) return 0;
    PagedFile* lock = StreamOpenByFlags(path, "wd", kSaveLockHeld);
    if (!lock) return 0;
    DrawingOperation().lockStream = lock;
    return 1;
}

void DrawingLockRelease() {
    DrawingOperationState& op = DrawingOperation();
    if (op.lockStream) StreamClose(op.lockStream);
    // Clearing the pointer lets the release be called again without closing the stream twice.
    op.lockStream = nullptr;
}

// ---- Notices --------------------------------------------------------------------------------------------

DrawingSaveNotices DrawingSaveNoticesSet(const DrawingSaveNotices& notices) {
    const DrawingSaveNotices old = g_notices;
    g_notices = notices;
    return old;
}

// Returns -1 with a message for a folder, 1 for the current drawing's own file and 0 for any other
// path. The comparison is by text, so path has to be a full path from ResolveName.
int DrawingSaveFileCheck(const char* path) {
    struct stat info {};
    if (::stat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        ConsolePrint(SaveText(kSaveMsgCannotWrite, "%s cannot be written.\n"), path);
        return -1;
    }
    const std::string own = CurrentFullPath();
    return !own.empty() && own == path ? 1 : 0;
}

// ---- The save ---------------------------------------------------------------------------------------------

void DrawingAutoSaveName(char* out, std::size_t size) {
    const char* folder = TempDirectory(0);
    char base[16];
    std::snprintf(base, sizeof base, "%s", kAutoSaveBaseName);
    InstanceFileName(base);
    // Adds a slash only when the folder lacks one: "/tmp" and "/tmp/" give the same path. Without
    // a temporary folder the file goes to "./".
    std::snprintf(out, size, "%s%s%s%s", folder && *folder ? folder : "./",
                  folder && *folder && folder[std::strlen(folder) - 1] != '/' ? "/" : "", base,
                  kDrawingExtension);
}

// Returns 0 for each cancel, refusal or failed write, with the drawing's name and state as they
// were. The steps are name, locks, folder check, write, state, notices, lock handover; from the
// locks on, an early exit has to go through undoLocks.
int DrawingSave(int kind, int requestCode) {
    DrawingOperationState& op = DrawingOperation();
    ApiDatabase* database = CurrentDatabaseWrapper();
    if (!database) return 0;
    const std::string ownPath = CurrentFullPath();
    char path[kDrawingPathMax] = {};
    // Decides three things below: whether a backup is kept, whether the drawing's existing lock is
    // reused, and whether the drawing's name words are left alone.
    bool current = false;  // a save under the current name
    bool typed = false;

    // Choosing the name.
    if (kind == kSaveKindAuto) {
        DrawingAutoSaveName(path, sizeof path);
    } else if (kind == kSaveKindAsk || kind == kSaveKindSaveAs || op.editFlag) {
        char prompt[kDrawingPathMax + 64];
        FormatToBufferN(prompt, sizeof prompt, SaveText(kSaveMsgPrompt, "Save drawing as <%s>: "), op.path);
        char answer[kDrawingPathMax];
        const int asked = AskFileName(prompt, op.path, prompt, kSaveAskFlags, answer, sizeof answer, &typed);
        if (asked == kInputCancel) return 0;
        if (asked != 0) {
            // Empty: the current name, only when it is named and confirmed.
            if (!op.named || !op.confirmed || ownPath.empty()) {
                ConsolePrint("%s", SaveText(kSaveMsgNoName, "The drawing has no name yet: give one.\n"));
                return 0;
            }
            std::snprintf(path, sizeof path, "%s", ownPath.c_str());
            // A drawing that must still be named is handled as a save under a new name even when
            // the path is its own, so that it gets a new lock and its name words are set below.
            current = !op.editFlag;
        } else {
            if (!ResolveName(answer, path, sizeof path)) {
                ConsolePrint(SaveText(kSaveMsgCannotWrite, "%s cannot be written.\n"), answer);
                return 0;
            }
            const int check = DrawingSaveFileCheck(path);
            if (check < 0) return 0;
            if (check == 1) current = !op.editFlag;
        }
        // Reached when the typed answer turned out to be the drawing's own path; the empty answer
        // has already passed the same test.
        if (current && (!op.named || !op.confirmed)) {
            ConsolePrint("%s", SaveText(kSaveMsgNoName, "The drawing has no name yet: give one.\n"));
            return 0;
        }
        // The question is for names typed on the command line; a save over the drawing's own file
        // does not ask.
        if (typed && !current && PathExists(path) && InputStateGet().fileDialogSetting < 2) {
            char question[kDrawingPathMax + 64];
            FormatToBufferN(question, sizeof question,
                            SaveText(kSaveMsgReplace, "%s exists already. Replace it"), path);
            if (!AskYesNo(question, 0)) return 0;
        }
    } else {
        // A plain save asks nothing, so it needs a name that is the drawing's own, confirmed and
        // resolvable.
        if (!op.named || !op.confirmed || ownPath.empty()) {
            ConsolePrint("%s", SaveText(kSaveMsgNoName, "The drawing has no name yet: give one.\n"));
            return 0;
        }
        std::snprintf(path, sizeof path, "%s", ownPath.c_str());
        current = true;
    }

    // Locks.
    PagedFile* newLock = nullptr;
    const bool locking = DrawingFileLockingOn() != 0;
    if (locking) {
        if (current) {
            // With locking on, the lock taken at open is what entitles this session to write the
            // file; without it the save is refused.
            if (!op.lockStream) {
                ConsolePrint(SaveText(kSaveMsgCannotWrite, "%s cannot be written.\n"), path);
                return 0;
            }
            if (StreamLock(op.lockStream, kSaveLockWriting) == -2) {
                ConsolePrint(SaveText(kSaveMsgCannotRelock, "%s cannot be locked for writing.\n"), path);
                return 0;
            }
        } else {
            // The drawing's present lock is kept beside this one until the write has succeeded, so
            // a failed save under a new name does not leave the drawing unlocked.
            newLock = StreamOpenByFlags(path, "wd", kSaveLockWriting);
            if (!newLock) return 0;
        }
    } else if (LockFileExists(path)) {
        LockRecord record{};
        // With locking off, a lock file left by another session still blocks the save. Its record
        // supplies the owner and time for the message when it can be read.
        if (LockFileQuery(path, &record, nullptr, nullptr) == 0) {
            char date[32];
            char time[32];
            LockOwnerTexts(record, date, sizeof date, time, sizeof time);
            ConsolePrint(SaveText(kSaveMsgLockedBy, "%s is locked by %s since %s %s.\n"), path, record.ownerName,
                         date, time);
        } else {
            ConsolePrint(SaveText(kSaveMsgCannotWrite, "%s cannot be written.\n"), path);
        }
        return 0;
    }
    // Puts the locks back as they were after a refusal.
    auto undoLocks = [&]() {
        if (newLock) StreamClose(newLock);
        // Brings the lock back from the writing level to the one held while the drawing is open.
        if (locking && current && op.lockStream) StreamLock(op.lockStream, kSaveLockHeld);
    };

    if (!FolderWritable(path)) {
        ConsolePrint(SaveText(kSaveMsgCannotWrite, "%s cannot be written.\n"), path);
        undoLocks();
        return 0;
    }
    // The request channel, when a program drives the editor, hears the request code.
    if (InputStateGet().interpreterCommandMode)
        (void)(InputGet(requestCode == kSaveRequestOther ? kSaveRequestOther : kSaveRequestNormal));
    if (kind == kSaveKindAuto && InputShouldEchoPrompts())
        ConsolePrint(SaveText(kSaveMsgAutoSaving, "Saving automatically to %s.\n"), path);

    // Writing.
    char saved[kDrawingPathMax];
    // A backup is made just for a save under the current name; a new name or an automatic save
    // replaces its target without one.
    const int written = DrawingSaveWrite(DatabaseImplOf(database), path, current ? 1 : 0, saved, sizeof saved);
    if (written == kSaveWriteFailed) {
        undoLocks();
        ConsolePrint("%s", SaveText(kSaveMsgFailed, "The drawing could not be written; nothing was changed.\n"));
        return 0;
    }
    // The mark is cleared only once the drawing is whole under its name.
    if (kind != kSaveKindAuto && written == kSaveWriteDone) ChangeWordMark(0);
    // An automatic save changes neither the name words nor the change mark, so the drawing keeps
    // its own file and still counts as unsaved.
    if (kind != kSaveKindAuto && !current) {
        std::snprintf(op.path, sizeof op.path, "%s", path);
        op.named = 1;
        op.confirmed = 1;
        op.editFlag = 0;
        op.automaticName = 0;
        op.unnamed = 0;
        op.readOnly = 0;
    }
    // Notices.
    if (kind == kSaveKindSaveAs) {
        if (g_notices.savedAs) g_notices.savedAs();
    } else if (kind != kSaveKindAuto) {
        if (g_notices.saved) g_notices.saved();
    }
    // Lock handover.
    if (locking) {
        if (newLock) {
            // An automatic save's lock covered its own file during the write and is dropped; the
            // drawing's lock stays where it was.
            if (kind == kSaveKindAuto) {
                StreamClose(newLock);
            } else {
                if (op.lockStream) StreamClose(op.lockStream);
                // The new lock was already held before the old one was closed, so the drawing is
                // locked throughout the move to its new name.
                op.lockStream = newLock;
            }
        }
        if (op.lockStream) StreamLock(op.lockStream, kSaveLockHeld);
    }
    if (kind != kSaveKindAuto) {
        DrawingTimeUpdate(1);
        AppCurrentEditFlag() = 2;
    }
    // Any completed save starts the interval anew, so an automatic save does not follow straight
    // after a manual one.
    DrawingAutoSaveRestart();
    return 1;
}

// ---- Automatic save ---------------------------------------------------------------------------------------

void DrawingAutoSaveRestart() {
    g_autoSaveLast = DateTimeNow();
}

int DrawingAutoSaveCheck() {
    const char* setting = SettingLookup(kAutoSaveSetting);
    // A missing setting, or text that does not start with a number, gives 0 and turns automatic
    // saving off.
    const long minutes = setting ? std::strtol(setting, nullptr, 10) : 0;
    if (minutes <= 0 || !CurrentDatabaseWrapper()) return 0;
    const std::int64_t now = DateTimeNow();
    // A clock that was set back would make the elapsed time negative and delay the save, so the
    // interval starts again from now.
    if (g_autoSaveLast < 0 || now < g_autoSaveLast) g_autoSaveLast = now;
    if (!DrawingIsModified()) return 0;
    // The clock counts milliseconds: a setting of 10 waits 600000. Unchanged time counts too, so a
    // drawing first edited after 12 idle minutes is saved at the next check.
    if (now - g_autoSaveLast < static_cast<std::int64_t>(minutes) * 60000) return 0;
    // A refused or failed save does not restart the interval, so the next check tries again.
    return DrawingSave(kSaveKindAuto, kSaveRequestNormal);
}

// ---- Block write ----------------------------------------------------------------------------------------

IdArray* SelectionToIdList(SelectionSet* set) {
    // The caller owns the list and releases it with IdArrayFree and then delete. Null stands for
    // an empty selection as well as for a failure.
    if (!set || SelSetCount(set) <= 0) return nullptr;
    auto* list = new IdArray{nullptr, 0, 0};
    bool ok = SelSetRewind(set) == 0;
    SelectionMember member;
    while (ok && SelSetReadNext(set, &member) == 0) {
        if (member.entity == kNullObjectId) continue;
        if (IdArrayGrow(list) != 0) {
            ok = false;
            break;
        }
        list->ids[list->count++] = member.entity;
    }
    // A partly filled list is never handed out, since the caller would write some of the objects
    // and take them for all.
    if (!ok || list->count == 0) {
        IdArrayFree(list);
        delete list;
        return nullptr;
    }
    return list;
}

namespace {

// The base name of a path without folder and extension.
std::string BaseNameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    std::string base = slash ? slash + 1 : path;
    const std::size_t dot = base.rfind('.');
    // "/work/plan.v2.dfd" gives "plan.v2". A dot in first place is part of the name, so ".plan"
    // stays whole instead of becoming empty.
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

// The name check of a block file: a name with wildcard or device characters cannot be a drawing file.
bool BlockFileNameRefused(const char* path) {
    // Just the base name is tested; the folder has already been resolved by ResolveName.
    const std::string base = BaseNameOf(path);
    if (base.empty() || base.find_first_of("*?<>|\"") != std::string::npos) {
        ConsolePrint("%s", MsgTextOr(kBlockNameCheckGroup, kBlockNameCheckItem, "That name cannot be used.\n"));
        return true;
    }
    return false;
}

// The source by selection: base point, objects → the new database, the selection kept in *set.
int BlockFromSelection(ApiDatabase* source, ApiDatabase** out, SelectionSet** taken, bool preselected) {
    // *taken is set once there are objects to write, even if the write then fails, so that the
    // caller can deal with the selection either way. Cancelling, or selecting nothing, leaves it
    // null.
    ConsolePrint("%s", SaveText(kSaveMsgBasePoint, "Insertion base point for the new drawing.\n"));
    InputRequest request{};
    request.flags = kBlockBasePointFlags;
    Point3 base;
    if (InputGetPoint(&request, &base) != kInputOk) return kInputCancel;
    Point3 world;
    // The point is converted from the user's coordinate system because the new drawing's base is
    // handed over in world coordinates.
    PointUcsPlaneToWorld(&base, &world);
    SelectionSet* set = nullptr;
    if (preselected) {
        set = SelectionPreviousSet();
    } else if (SelectObjects(1, nullptr) > 0) {
        set = SelectionPreviousSet();
    }
    if (!set || SelSetCount(set) <= 0) return kInputCancel;
    IdArray* ids = SelectionToIdList(set);
    if (!ids) return kInputCancel;
    *taken = set;
    const int status = DatabaseWriteObjects(source, out, ids, world);
    IdArrayFree(ids);
    delete ids;
    return status;
}

}  // namespace

void BlockWriteCommand() {
    // The file.
    char answer[kDrawingPathMax];
    bool typed = false;
    const char* title = SaveText(kSaveMsgBlockTitle, "Write block to file");
    const int asked = AskFileName(title, "", SaveText(kSaveMsgBlockPrompt, "File name: "), kSaveAskFlags, answer,
                                  sizeof answer, &typed);
    if (asked != 0) return;
    char path[kDrawingPathMax];
    if (!ResolveName(answer, path, sizeof path)) {
        ConsolePrint(SaveText(kSaveMsgCannotWrite, "%s cannot be written.\n"), answer);
        return;
    }
    if (BlockFileNameRefused(path)) return;
    if (typed && PathExists(path) && InputStateGet().fileDialogSetting < 2) {
        char question[kDrawingPathMax + 64];
        FormatToBufferN(question, sizeof question, SaveText(kSaveMsgReplace, "%s exists already. Replace it"),
                        path);
        if (!AskYesNo(question, 0)) return;
    }
    ApiDatabase* source = CurrentDatabaseWrapper();
    if (!source) return;

    // The source.
    ApiDatabase* made = nullptr;
    SelectionSet* taken = nullptr;
    int status = kStatusOk;
    // Goes round again for a name that cannot be written or does not exist; the other outcomes
    // leave the loop with a status, or end the command on a cancel.
    for (;;) {
        const bool preselected = HighlightControl('Q', nullptr, nullptr) != 0;
        std::string name;
        if (!preselected) {
            PromptShow(SaveText(kSaveMsgBlockName, "Block name: "), 0);
            const int read = InputReadLineStatus(kLineKindText);
            InputStateGet().inputPending = 0;
            if (read == kInputCancel) return;
            if (read == 0) name = InputStateGet().line;
        }
        // Objects selected beforehand skip the name question, and an empty name leads to selecting
        // them now.
        if (preselected || name.empty()) {
            status = BlockFromSelection(source, &made, &taken, preselected);
            if (status == kInputCancel) {
                delete made;
                return;
            }
            break;
        }
        if (name == kBlockWholeDrawingMark) {
            (void)ViewportsSaveAll();
            status = DatabaseWriteAll(source, &made);
            break;
        }
        // For a file "door.dfd" the mark stands for the block "door".
        if (name == kBlockSameNameMark) name = BaseNameOf(path);
        char mapped[kDrawingPathMax];
        std::snprintf(mapped, sizeof mapped, "%s", name.c_str());
        StrMapCodePage(mapped);
        // The space blocks are layouts: the legacy table does not list them.
        const bool layout = mapped[0] == '*' && (strncasecmp(mapped + 1, "MODEL", 5) == 0 ||
                                                 strncasecmp(mapped + 1, "PAPER", 5) == 0);
        LegacyTableEntry entry{};
        const int index =
            layout ? -1 : TableLookupByName(LegacyTableHandleOf(kLegacyTableBlock), mapped, &entry);
        // An index below 0 or with bit 0x8000 set counts as not found, so the entry's flags are
        // read only after a real match.
        const bool external = !layout && index >= 0 && !(index & 0x8000) && (entry.flags & kBlockFlag4) != 0;
        if (layout || external) {
            ConsolePrint(SaveText(kSaveMsgBlockKind, "The block %s is %s: it is not written.\n"), mapped,
                         layout ? SaveText(kSaveMsgKindLayout, "a layout")
                                : SaveText(kSaveMsgKindXref, "an external reference"));
            continue;
        }
        if (index < 0 || (index & 0x8000)) {
            ConsolePrint(SaveText(kSaveMsgNoBlock, "There is no block %s.\n"), mapped);
            continue;
        }
        ObjectId blockId = kNullObjectId;
        if (ObjectIdFromIndexSlow(&blockId, index, kLegacyKindBlock, nullptr) != 0) {
            status = kStatusNullId;
            break;
        }
        status = DatabaseWriteBlock(source, &made, blockId);
        break;
    }

    // The file written through the save's road (never a partly written file in its place).
    if (status == kStatusOk && made) {
        // No backup is kept, and a failed rename also counts as a failure here, because the file
        // does not have the name that was asked for.
        const int written = DrawingSaveWrite(DatabaseImplOf(made), path, 0, nullptr, 0);
        if (written != kSaveWriteDone) status = kBlockOpenFailed;
    } else if (status == kStatusOk) {
        // A success that produced no database must not pass as one, or the selected objects would
        // be erased below with no file to hold them.
        status = kBlockOpenFailed;
    }
    delete made;
    if (taken) {
        // The objects are erased only after the file stands under its name, so a failed write
        // loses nothing from the drawing.
        if (status == kStatusOk) {
            // The objects written go from the drawing and stay as the previous selection.
            SelectionMember member;
            if (SelSetRewind(taken) == 0)
                while (SelSetReadNext(taken, &member) == 0)
                    if (member.entity != kNullObjectId) (void)EntityEraseToggle(member.entity);
        } else {
            SelSetForEach(taken, 4, 1);
        }
    }
    if (status != kStatusOk)
        ConsolePrint("%s", SaveText(kSaveMsgFailed, "The drawing could not be written; nothing was changed.\n"));
}

// ---- Handlers ---------------------------------------------------------------------------------------------

int SaveCommandHandler(const char*) {
    (void)(DrawingSave(kSaveKindCurrent, kSaveRequestNormal));
    // The command counts as done even when the save was refused; DrawingSave's result is not
    // passed on.
    return kCommandDone;
}

int SaveAsCommandHandler(const char*) {
    (void)(DrawingSave(kSaveKindSaveAs, kSaveRequestNormal));
    return kCommandDone;
}

int BlockWriteCommandHandler(const char*) {
    BlockWriteCommand();
    return kCommandDone;
}

}  // namespace drafter
