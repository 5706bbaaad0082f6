// Drawing open, save and end operations (drawing_operations.h).
#include "app/drawing_operations.h"

#include "app/program_interpreter.h"
#include "input/request_loop.h"
#include "app/drawing_names.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "app/application.h"
#include "app/change_marks.h"
#include "app/current_database.h"
#include "app/drawing_save_command.h"
#include "app/session_loop.h"
#include "app/support/config_blocks.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/drawing_save_file.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/file_version.h"
#include "editing/older_format/older_format_layout.h"
#include "editing/older_format/older_format_open.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/pool_internal.h"
#include "foundation/stream.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace drafter {

namespace {

constexpr int kCommandGroup = 65;
constexpr int kOpenFailedItem = 66;
constexpr int kNamePromptItem = 70;

DrawingOperationState g_operation;
DrawingOperationSeam g_seam;
// The operation's mark: type 3 saves the current drawing (else it begins an unnamed one).
int g_saveAsked = 0;

// The console has no display device to start: the null display always starts.
int NullDisplayStart(int) {
    return 0;
}

char* CopyName(const char* name) {
    const std::size_t n = std::strlen(name);
    char* copy = new char[n + 1];
    std::memcpy(copy, name, n + 1);
    return copy;
}

// The drawing name for an operation: the given one, else one line read at the prompt → false when none.
bool OperationName(const char* given, char* out, std::size_t size) {
    // A name given, or "" for none (NEW without a name): nothing is asked.
    if (given) {
        std::snprintf(out, size, "%s", given);
        return true;
    }
    PromptShow(MsgTextOr(kCommandGroup, kNamePromptItem, "Drawing name: "), 0);
    if (InputReadLineStatus(kLineKindText) != 0) return false;
    std::snprintf(out, size, "%s", InputStateGet().line);
    InputStateGet().inputPending = 0;  // the name is taken
    return true;
}

// The drawing file opener: reads the whole file through a locked stream (a reading lock: a program
// writing the file refuses it) into a memory stream, and lets the lock go again. With reportReadOnly, a file
// that can only be read answers 1 without reading it. → 0 with the stream in holder, 1, or -2.
int DrawingFileOpener(const char* path, const char* mode, PagedFile** holder, int reportReadOnly) {
    *holder = nullptr;
    if (access(path, F_OK) != 0) return -2;
    if (reportReadOnly && DrawingFileIsReadOnly(path)) return 1;
    PagedFile* file = StreamOpen(path, mode && *mode ? mode : "rb");
    if (!file) return -2;
    PagedFile* memory = StreamOpen(nullptr, "t");
    bool ok = memory != nullptr;
    char buffer[65536];
    for (std::size_t n; ok && (n = StreamRead(buffer, 1, sizeof buffer, file)) > 0;)
        ok = StreamWrite(buffer, 1, n, memory) == n;
    ok = ok && !StreamHasError(file) && StreamSeek(memory, 0, 0) == 0;
    StreamClose(file);
    if (!ok) {
        if (memory) StreamClose(memory);
        return -2;
    }
    *holder = memory;
    return 0;
}

// 1 when the folder of path can be read.
bool FolderReadable(const char* path) {
    char folder[kDrawingPathMax];
    std::snprintf(folder, sizeof folder, "%s", path);
    char* slash = std::strrchr(folder, '/');
    if (!slash) return access(".", R_OK | X_OK) == 0;
    if (slash == folder) slash[1] = '\0';
    else *slash = '\0';
    return access(folder, R_OK | X_OK) == 0;
}

// The save's words of the drawing: named and confirmed, or (0) unnamed and still to be named.
void NameWords(int named) {
    g_operation.named = named;
    g_operation.confirmed = named;
    g_operation.editFlag = named ? 0 : 1;
}

// The current drawing's file becomes a free default name, chosen by the program → false when none is free.
bool TakeDefaultName() {
    g_operation.automaticName = 1;
    NameWords(0);
    return DefaultDrawingNameFree(g_operation.path, sizeof g_operation.path) != 0;
}

// 1 when something (a file, a folder, a link) stands at path.
bool PathTaken(const char* path) {
    struct stat info {};
    return lstat(path, &info) == 0 || errno != ENOENT;
}

// Save and end of the current drawing → 0, or -1 with *type set to cancelled (the drawing stays).
int SaveCurrentDrawing(int* type) {
    g_operation.saveFailed = 0;
    // A name the program chose is never a file it may write over: when another file has taken it since,
    // the drawing moves on to the next free default name.
    bool named = true;
    if (g_operation.path[0] == '\0' || (g_operation.automaticName && PathTaken(g_operation.path)))
        named = TakeDefaultName();
    const char* path = g_operation.path;
    bool saved = false;
    // A file marked read-only is kept as it is, though the folder would let a rename replace it.
    if (named && !DrawingFileIsReadOnly(path)) {
        // The writing lock: the drawing's own lock stream re-locked for writing, else a new one (without
        // opening the file); a program holding the drawing refuses the save.
        const bool own = g_operation.lockStream != nullptr;
        PagedFile* lock = nullptr;
        bool locked = true;
        if (own) {
            locked = StreamLock(g_operation.lockStream, kSaveLockWriting) != -2;
        } else {
            lock = StreamOpen(path, "wd");
            locked = lock != nullptr;
        }
        if (locked) {
            // The update time and the editing time go into the drawing with it.
            DrawingTimeUpdate(1);
            char savedName[kDrawingPathMax];
            const int written = DrawingSaveWrite(DatabaseImplOf(CurrentDatabaseWrapper()), path, 1, savedName,
                                                 sizeof savedName);
            saved = written == kSaveWriteDone;
            if (lock) StreamClose(lock);  // lets the lock go
            if (own) StreamLock(g_operation.lockStream, kSaveLockHeld);
            if (saved) {
                ChangeWordMark(0);
                AppCurrentEditFlag() = 2;
                ProgramNoticeSend(kInputGetFileSave);
                // The drawing has ended: what follows is a new, unnamed drawing, never this file.
                DrawingLockRelease();
                TakeDefaultName();
                g_operation.readOnly = 0;
                return 0;
            }
        }
    }
    ConsolePrint(MsgTextOr(kSaveMessageGroup, kSaveMsgFileFailed, kSaveFileFailedText), path);
    g_operation.saveFailed = 1;
    SessionExitStatusRaise(kExitDrawingFailed);
    *type = kDrawingOpCancelled;
    return -1;
}

}  // namespace

DrawingOperationState& DrawingOperation() {
    return g_operation;
}

int DefaultDrawingNameFree(char* out, std::size_t size) {
    for (int n = 1; n <= kNewDrawingNumberMax; ++n) {
        std::snprintf(out, size, kNewDrawingNamePattern, n);
        if (!PathTaken(out)) return 1;
    }
    return 0;
}

int DrawingNameIsAutomatic() {
    return g_operation.unnamed ? 1 : 0;
}

DrawingOperationSeam DrawingOperationSeamSet(const DrawingOperationSeam& seam) {
    const DrawingOperationSeam old = g_seam;
    g_seam = seam;
    return old;
}

void DrawingPathOf(const char* name, char* out, std::size_t size) {
    const char* slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    const bool hasExtension = std::strchr(base, '.') != nullptr;
    std::snprintf(out, size, "%s%s", name, hasExtension ? "" : kDrawingExtension);
}

int DrawingFileIsReadOnly(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) return 0;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return 1;
    return access(path, W_OK) != 0 ? 1 : 0;
}

int DrawingFileOperation(int type, char** nameOut, int mark) {
    const int busy = g_operation.busy;
    g_operation.busy = 1;
    if (mark) g_operation.unnamed = 1;
    g_operation.newName = 0;
    if (g_seam.counter) {
        *g_seam.counter += kDrawingOpCounterStep;
        if (*g_seam.counter >= 0 && g_seam.counterCallback) g_seam.counterCallback();
    }
    if (nameOut) *nameOut = nullptr;
    const char* name = g_operation.nameHolder;
    auto driver = g_seam.driver ? g_seam.driver : &DrawingFileDriver;
    g_saveAsked = mark;
    const int result = driver(g_operation.chooser, name, &type, nameOut);
    g_saveAsked = 0;
    if (result < 0) {
        g_operation.busy = busy;
        return type;
    }
    if (type == kDrawingOpSaveEnd)
        g_operation.unnamed = 1;
    else if (type == kDrawingOpNew)
        g_operation.unnamed = g_operation.newName;
    else
        g_operation.unnamed = 0;
    auto displayStart = g_seam.displayStart ? g_seam.displayStart : &NullDisplayStart;
    if (!g_operation.displayStarted) {
        if (displayStart(1) != 0) {
            DrawingStreamClose();
            g_operation.busy = busy;
            return kDrawingOpEndSession;
        }
        g_operation.displayStarted = 1;
    }
    g_operation.busy = busy;
    if (result == 0 && g_operation.chooser) return kDrawingOpChosen;
    return result;
}

int DrawingFileDriver(int /*chooser*/, const char* given, int* type, char** nameOut) {
    char name[kDrawingPathMax];
    char path[kDrawingPathMax];
    switch (*type) {
        case kDrawingOpOpen: {
            if (!OperationName(given, name, sizeof name) || !name[0]) {
                *type = kDrawingOpCancelled;
                return -1;
            }
            DrawingPathOf(name, path, sizeof path);
            // The current drawing's lock lets the file be read only with the reading lock of its own kind:
            // it is let go for the read, and taken again when the open fails.
            const bool relock = g_operation.lockStream != nullptr;
            DrawingLockRelease();
            PagedFile* stream = nullptr;
            // A drawing in use that the user agreed to open anyway is read without a lock of its own.
            const bool anyway = DrawingNames().openAnyway != 0;
            const int opened = DrawingStreamOpen(path, anyway ? "rbn" : "rb", &stream, 0, 1);
            if (opened != 0 && relock) DrawingLockTake(g_operation.path);
            if (opened != 0) {
                // -1: the read-only open has printed why.
                if (opened != -1)
                    ConsolePrint(MsgTextOr(kCommandGroup, kOpenFailedItem, "The drawing %s cannot be opened.\n"),
                                 path);
                *type = kDrawingOpRefused;
                return -1;
            }
            DrawingStreamClose();
            g_operation.stream = stream;
            g_operation.readOnly = DrawingFileIsReadOnly(path);
            std::snprintf(g_operation.path, sizeof g_operation.path, "%s", path);
            g_operation.automaticName = 0;
            NameWords(1);
            // The drawing was read whole into memory: its lock is held from here until it closes.
            if (!g_operation.readOnly && !anyway) DrawingLockTake(path);
            DrawingAutoSaveRestart();
            if (nameOut) *nameOut = CopyName(path);
            return 0;
        }
        case kDrawingOpNew: {
            if (!OperationName(given, name, sizeof name)) {
                *type = kDrawingOpCancelled;
                return -1;
            }
            // "name=prototype": the new drawing begins as a copy of the prototype drawing's contents.
            PagedFile* prototype = nullptr;
            if (char* equals = std::strchr(name, '=')) {
                *equals = '\0';
                if (equals[1] && DrawingStreamOpen(equals + 1, "rb", &prototype, 0, 0) != 0) {
                    ConsolePrint(MsgTextOr(kCommandGroup, kOpenFailedItem, "The drawing %s cannot be opened.\n"),
                                 equals + 1);
                    *type = kDrawingOpRefused;
                    return -1;
                }
            }
            if (prototype) {
                DrawingStreamClose();
                g_operation.stream = prototype;
            }
            if (name[0]) {
                DrawingPathOf(name, path, sizeof path);
                std::snprintf(g_operation.path, sizeof g_operation.path, "%s", path);
                g_operation.automaticName = 0;
                NameWords(1);
                DrawingLockTake(path);
                DrawingAutoSaveRestart();
            } else {
                // No name given: a free default one, and the drawing counts as unnamed.
                TakeDefaultName();
                std::snprintf(path, sizeof path, "%s", g_operation.path);
                g_operation.newName = 1;
            }
            g_operation.readOnly = 0;
            if (nameOut) *nameOut = CopyName(path);
            return 0;
        }
        case kDrawingOpSaveEnd:
            // Save and end, when the caller marked the drawing and one is current.
            if (g_saveAsked && CurrentDatabaseWrapper()) return SaveCurrentDrawing(type);
            // No drawing named: a new drawing under a free default name.
            TakeDefaultName();
            DrawingLockRelease();
            g_operation.readOnly = 0;
            return 0;
        default:
            *type = kDrawingOpRefused;
            return -1;
    }
}

int DrawingStreamLoad(ApiDatabase** out, PagedFile* stream, int recover, int note, ObjectBase* option,
                      int* damaged) {
    *out = nullptr;
    if (damaged) *damaged = 0;
    if (!stream) return 0;
    // A file whose version names the older format (format index 18 or below) goes to the converter, also
    // when its header is sound; every other file to the loader of the current format, which refuses what
    // is not a drawing (the recovering read then finds what is left of one).
    if (!DrawingFileIsCurrent(stream) && DrawingStreamIsOlderFormat(stream)) {
        ApiDatabase* database = new ApiDatabase(1);
        if (note) ConsolePrint("%s", MsgTextOr(kOlderFormatNoteGroup, kOlderFormatNoteItem, ""));
        if (database->Impl()) database->Impl()->SetUndoRecorder(option);
        StreamSeek(stream, 0, 0);
        if (LegacyDrawingRead(database, stream, recover) != 0) {
            // A conversion that made its drawing current leaves it to the application to destroy.
            if (CurrentDatabaseWrapper() == database)
                AppDrawingDatabaseDestroy();
            else
                delete database;
            if (damaged) *damaged = 1;
            return 0;
        }
        // The whole drawing is in memory: the stream has done its work.
        StreamClose(stream);
        *out = database;
        return 1;
    }
    auto* filer = new DrawingFileFiler();
    filer->Attach(stream);
    ApiDatabase* database = nullptr;
    int status = 0;
    if (recover) {
        status = ApiDatabaseRecoverOnStream(&database, filer);
    } else {
        // The file's name is kept while the loader reads it.
        std::snprintf(g_operation.loadingName, sizeof g_operation.loadingName, "%s", g_operation.path);
        database = new ApiDatabase(0);
        DatabaseImpl* db = DatabaseImplOf(database);
        if (db) db->SetUndoRecorder(option);
        status = db && db->EnsureHandleTable() == 0 ? DatabaseReadFromFiler(db, filer) : 6;
        g_operation.loadingName[0] = '\0';
    }
    if (status != 0) {
        delete filer;
        // A read that made its drawing current before it failed leaves it to the application to destroy.
        if (database && CurrentDatabaseWrapper() == database)
            AppDrawingDatabaseDestroy();
        else
            delete database;
        if (damaged) *damaged = 1;
        return 0;
    }
    // The whole drawing comes into memory; the database then drops the filer and the stream with it.
    if (!recover) DatabaseDetachFromFile(DatabaseImplOf(database));
    *out = database;
    return 1;
}

int DrawingStreamIsOlderFormat(PagedFile* stream) {
    const long here = StreamTell(stream);
    char text[kFileVersionTextSize + 1] = {};
    const bool read = StreamSeek(stream, 0, 0) == 0 &&
                      StreamRead(text, 1, kFileVersionTextSize, stream) == kFileVersionTextSize;
    StreamSeek(stream, here, 0);
    const int index = read ? FileVersionIndexOf(text) : -1;
    return index >= 0 && index <= kFileVersionOlderLast ? 1 : 0;
}

int DrawingStreamOpen(const char* name, const char* mode, PagedFile** holder, int a, int b) {
    (void)a;  // the opener's second word: this program's opener has no use for it
    const int opened = DrawingFileOpener(name, mode, holder, b);
    if (opened != 1) return opened;
    if (!FolderReadable(name)) {
        ConsolePrint(MsgTextOr(kDrawingOpenGroup, kDrawingOpenNoDirectoryItem,
                               "%s can only be read, and its folder cannot be read: it is not opened.\n"),
                     name);
        return -1;
    }
    ConsolePrint(MsgTextOr(kDrawingOpenGroup, kDrawingOpenReadOnlyItem,
                           "%s can only be read: it is opened, and cannot be saved under its own name.\n"),
                 name);
    return DrawingStreamOpen(name, mode, holder, a, 0);
}

int DrawingStreamReopen() {
    DrawingStreamClose();
    if (!g_operation.path[0]) return -1;
    return DrawingStreamOpen(g_operation.path, "rbl", &g_operation.stream, 0, 0) == 0 ? 0 : -1;
}

void DrawingStreamClose() {
    if (g_operation.stream) StreamClose(g_operation.stream);
    g_operation.stream = nullptr;
}

void SessionDisplayStart() {
    if (g_operation.displayStarted) return;
    // The settings record the display reads its area from.
    (void)ConfigBlockLoad(kConfigIdSettings, ConfigSettingsRecord(), kConfigSettingsLength);
    auto displayStart = g_seam.displayStart ? g_seam.displayStart : &NullDisplayStart;
    if (displayStart(0) != 0)
        FatalErrorExit("%s", MsgTextOr(kDrawingOpenGroup, kDisplayStartFailedItem,
                                       "The display device cannot be started.\n"));
    g_operation.displayStarted = 1;
}

const char*& SupportFileReadMode() {
    static const char* mode = "rb";
    return mode;
}

int SupportFileOpenRead(const char* name) {
    if (!name || !*name) return ENOENT;
    errno = 0;
    PagedFile* stream = StreamOpen(name, SupportFileReadMode());
    if (!stream) return errno != 0 ? errno : EIO;
    StreamClose(stream);
    return 0;
}

int PoolBlockIsValid(const void* block) {
    // The region registry answers without touching the address.
    return block && PoolPageOf(block) ? 1 : 0;
}

int DrawingOlderHeaderRead(PagedFile* stream) {
    // The header holds the drawing's settings: several kilobytes, not for the stack.
    auto header = std::make_unique<OlderFormatHeader>();
    return OlderFormatHeaderRead(stream, header.get());
}

void DrawingOperationsInstall() {
    OlderHeaderReadHookSet(&DrawingOlderHeaderRead);
}

}  // namespace drafter
