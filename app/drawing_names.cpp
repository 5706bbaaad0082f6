/*
 * Turns what a user types or picks into a drawing name the session can act on, and runs the
 * commands that need one. A name usually travels from FileNamePromptLine, which leaves it in the
 * input line, through FileResolveWithExtensions, which stores the path found in g_resolved, to the
 * caller. For new and open requests DrawingNameCheck adds the prototype, lock, write-access and
 * overwrite checks and leaves the accepted name in g_names. The write-access flags there must be
 * set before that check, because it clears them when the user settles for less. The database read
 * for a plot is owned here as well.
 */
#include "app/drawing_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/change_marks.h"
#include "app/application.h"
#include "app/command_dispatch.h"
#include "app/drawing_operations.h"
#include "app/fatal_exit.h"
#include "app/services/file_name_prompt.h"
#include "app/session_loop.h"
#include "app/support/temp_files.h"
#include "commands/dialogs/dialog_model.h"
#include "database/core/api_object.h"
#include "display/display_services.h"
#include "display/fonts/shape_compile.h"
#include "foundation/format.h"
#include "foundation/lock_file.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "foundation/text_match.h"
#include "input/line_input.h"

namespace drafter {

namespace {

DrawingNameState g_names;
// Written only when a name resolves, so a failed search leaves the previous result standing.
// Callers copy it before they start another search.
char g_resolved[kPathMax];
ApiDatabase* g_plotDrawing = nullptr;

const char* NamesText(int item, const char* fallback) {
    return MsgTextOr(kNamesGroup, item, fallback);
}

// The module's reporter: into the dialog's error tile when a dialog is given, else on the console.
void NamesReport(Dialog* dialog, const char* text) {
    if (dialog) {
        DialogShowError(dialog, text);
    } else {
        // The text goes in as an argument, not as the format, so a percent sign in a file name
        // prints as it is. A line end is added only where the text lacks one.
        const std::size_t n = std::strlen(text);
        ConsolePrint(n && text[n - 1] == '\n' ? "%s" : "%s\n", text);
    }
}

template <typename... Args>
void NamesReportFormat(Dialog* dialog, const char* format, Args... args) {
    // Longer messages are cut to this buffer; the extra 256 characters leave room for the wording
    // around a full path.
    char text[kPathMax + 256];
    std::snprintf(text, sizeof text, format, args...);
    NamesReport(dialog, text);
}

// Every refusal lets the start-up text go.
int Refuse() {
    g_names.startText[0] = '\0';
    return -1;
}

// Copies at most size - 1 characters and always ends the text; null counts as empty. The size must
// be at least 1.
void CopyCut(char* out, std::size_t size, const char* text) {
    std::snprintf(out, size, "%.*s", static_cast<int>(size - 1), text ? text : "");
}

// The drawing-name setter: a name that cannot name a drawing file (invalid, too long, a folder) → nonzero.
int DrawingNameSet(const char* name) {
    if (!name || !*name || std::strlen(name) >= kDrawingNameSize) return 1;
    char directory[kPathMax];
    char file[kPathNameMax];
    if (PathSplit(name, true, directory, file, false) < 0 || !file[0]) return 1;
    char path[kDrawingPathMax];
    DrawingPathOf(name, path, sizeof path);
    struct stat info {};
    if (::stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return 1;
    return 0;
}

// Error codes of the writable check and the retry question: 3 not found, 5 access denied, else errno.
int ErrorCodeOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return 3;
        case EACCES:
        case EPERM:
        case EROFS:
            return 5;
        default:
            return error;
    }
}

}  // namespace

DrawingNameState& DrawingNames() {
    return g_names;
}

// The plot database is not part of this state and stays as it is.
void DrawingNamesReset() {
    g_names = DrawingNameState{};
    g_resolved[0] = '\0';
}

const char* FileResolvedName() {
    return g_resolved;
}

// Returns 0 with the name in the input line, -4 when the user cancelled or accepted a default that
// does not exist, and -1 for other outcomes. The dialog is tried first on each round; the command
// line is used only when FileNamePrompt answers that it has none.
int FileNamePromptLine(const char* text, const char* defaultName, int flags) {
    if (!text) text = "";
    // 1. The dialog's title.
    const char* title;
    // These cases show the caller's own text; the others take a standard title chosen by the save
    // and validate flags. The test for both flags has to come before the tests for one.
    if (((flags & kNamesFlagValidate) && (flags & kNamesFlagTextAsIs)) || g_names.openAnyway) {
        title = text;
    } else if ((flags & kNamesFlagSave) && (flags & kNamesFlagValidate)) {
        title = NamesText(kNamesTitleSaveValidate, "Create file");
    } else if (flags & kNamesFlagSave) {
        title = NamesText(kNamesTitleSave, "Save file");
    } else if (flags & kNamesFlagValidate) {
        title = NamesText(kNamesTitleValidate, "Select file");
    } else {
        title = NamesText(kNamesTitlePlain, "Open file");
    }
    const bool hasDefault = defaultName && *defaultName;
    int result;
    for (;;) {
        PendingUiRefresh();
        // 2-3. The dialog, where one exists.
        result = FileNamePrompt(title, defaultName,
                                (flags & kNamesFlagValidate) ? kNamesDrawingExtension : kNamesOtherExtension,
                                flags);
        if (result == kFileAskNoDialog) {
            // 4. On the command line.
            const int unnamed = DrawingOperation().unnamed;
            char prompt[kPathMax + 256];
            // An unnamed drawing is not offered the default, because it must be given a name of
            // its own.
            if (hasDefault && !unnamed) {
                std::snprintf(prompt, sizeof prompt, kNamesPromptFormat, text, defaultName);
            } else {
                std::snprintf(prompt, sizeof prompt, kNamesPromptFormatPlain, text);
            }
            // The ending is added only as far as room is left after the prompt and the terminating
            // zero.
            std::strncat(prompt, kNamesPromptEnding, sizeof prompt - std::strlen(prompt) - 1);
            MessagePrint(prompt);
            const int status = InputReadLineStatus(kLineKindText);
            if (status == -4) {
                result = -4;
            } else if (status == 0) {
                InputStateGet().inputPending = 0;  // the line is taken
                // A lone tilde asks for the dialog: the flag is set and the loop starts again, so
                // FileNamePrompt sees it on the next round.
                if (std::strcmp(InputStateGet().line, "~") == 0) {
                    flags |= kNamesFlagDialog;
                    continue;
                }
                result = 0;
            } else {
                // A status other than 0 and -4 means that no name was given: normally -1, which
                // selects the default below, but 0 for an unnamed drawing, whose line is passed on
                // as it stands for the caller to judge.
                result = unnamed ? 0 : -1;
            }
        }
        // 5. Without a name of its own the drawing must be given one.
        if (result == -1 && DrawingOperation().unnamed) continue;
        break;
    }
    if (result == -4) return -4;
    if (result == -1) {
        if (!hasDefault) return -4;
        // The default is copied into the input line, so callers read the name from one place
        // however it was chosen.
        CopyCut(InputStateGet().line, sizeof InputStateGet().line, defaultName);
        return 0;
    }
    return result == 0 ? 0 : -1;
}

// Tries the extensions of a semicolon-separated list in order and stops at the first that fits.
// Returns 0 with the result in g_resolved, or -1, with a message unless quiet is set. An empty or
// null list means one try without an extension.
int FileResolveWithExtensions(const char* name, const char* kindText, const char* extensions, int mode,
                              int flags, int quiet) {
    if (!name) name = "";
    // The list is split in place, so the work is done on a copy and the caller's constant text
    // stays whole.
    char list[kPathMax];
    CopyCut(list, sizeof list, extensions ? extensions : "");
    // With the 128 that this file's callers pass, the flags are 138 for an existing file and 139
    // for a new one.
    int resolveFlags = flags + 10 + (mode == kResolveNew ? 1 : 0);
    // Found: an existing drawing's file is there; a new one's name is valid.
    auto tryOne = [&](int useFlags, const char* extension) {
        char out[kPathMax];
        if (PathResolve(useFlags, nullptr, name, extension && *extension ? extension : nullptr, nullptr,
                        nullptr, out) != kPathDone)
            return false;
        if (mode != kResolveNew && ::access(out, F_OK) != 0) return false;
        std::snprintf(g_resolved, sizeof g_resolved, "%s", out);
        return true;
    };
    char* rest = list;
    // The first of several extensions is tried with the list flag off, the later ones with the
    // flags unchanged. For "a;b;c" that is a alone, then b and c in the loop; a single "a" has no
    // semicolon and goes straight to the loop.
    if (char* semicolon = std::strchr(list, ';')) {
        *semicolon = '\0';
        if (tryOne(resolveFlags & ~kResolveListFlag, list)) return 0;
        rest = semicolon + 1;
    }
    // The rest of the list, one extension after another.
    for (char* next = rest; next;) {
        char* end = std::strchr(next, ';');
        if (end) *end = '\0';
        if (tryOne(resolveFlags, next)) return 0;
        next = end ? end + 1 : nullptr;
    }
    if (!quiet) {
        char text[kPathMax + 256];
        std::snprintf(text, sizeof text, NamesText(kNamesNotFound, "%s: no %s file of that name.\n"), name,
                      kindText ? kindText : "");
        MessagePrint(text);
    }
    return -1;
}

// Returns 0 when the file can be written or created, 8 when it exists but is not writable, and
// otherwise a code from ErrorCodeOf. The user may ask for another try after errors other than not
// found; each try starts again from the top.
int DrawingFileWritableCheck(const char* path) {
    for (;;) {
        errno = 0;
        if (::access(path, F_OK) == 0) return ::access(path, W_OK) == 0 ? 0 : 8;
        const int code = ErrorCodeOf(errno);
        if (code == 3) {
            // A probe made and deleted: only a file this check made goes again.
            const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) {
                const int created = ErrorCodeOf(errno);
                // Its folder is missing, or another made the file meanwhile: the answer of that case.
                if (created == 3 || errno == EEXIST)
                    return created == 3 ? 3 : (::access(path, W_OK) == 0 ? 0 : 8);
                return created;
            }
            ::close(fd);
            ::unlink(path);
            return 0;
        }
        if (!SystemErrorRetryAsk(code, path)) return code;
    }
}

// The order of the tests decides the answer. A record without holders or flags is left over
// whoever wrote it, and this process's own lock counts as free before the writing, full and in-use
// cases are looked at.
int DrawingLockState(const char* path) {
    LockRecord record;
    char mainName[kPathMax] = {};
    const int query = LockFileQuery(path, &record, mainName, nullptr);
    if (query == -1) return kLockStateGone;
    // An unreadable lock matters only while the main file it names exists; otherwise the drawing
    // counts as free.
    if (query != 0) {
        // A lock file that is there but cannot be read.
        return mainName[0] && ::access(mainName, F_OK) == 0 ? kLockStateUnreadable : kLockStateFree;
    }
    if (record.holderCount == 0 && record.kindFlags == 0) return kLockStateLeftOver;
    if (record.session == static_cast<std::int32_t>(::getpid())) return kLockStateFree;
    if (record.kindFlags & kLockKind8) return kLockStateWriting;
    // Holders of both kinds share one limit, so their counts are added before the comparison.
    if (record.kind1Count + record.kind2Count >= kLockMaxHolders) return kLockStateFull;
    return kLockStateInUse;
}

// Returns 0 with the accepted name in g_names.name, or -1 through Refuse. Messages go to the
// dialog's error tile or, when dialog is null, to the console. The cheap checks of the text come
// before those that touch the file or ask the user something.
int DrawingNameCheck(Dialog* dialog, const char* givenName, int openExisting) {
    // Twice the size of a drawing name, since a new drawing may be typed together with its
    // prototype.
    char name[2 * kDrawingNameSize];
    CopyCut(name, sizeof name, givenName);
    // 1. A new drawing without a name takes the default name.
    if (!openExisting && !name[0]) {
        DrawingOperation().unnamed = 1;
        CopyCut(g_names.name, sizeof g_names.name, NamesText(kNamesDefaultName, "drawing"));
        g_names.defaultName = 1;
        CopyCut(name, sizeof name, g_names.name);
    } else {
        g_names.defaultName = 0;
    }
    bool prototypeKept = false;
    // The dialog and the command line keep their prototypes in separate buffers, so one does not
    // overwrite the other's choice.
    char* prototypeBuffer = dialog ? g_names.dialogPrototype : g_names.commandPrototype;
    if (!openExisting) {
        // 2. The prototype form.
        if (char* equals = std::strchr(name, '=')) {
            *equals = '\0';
            const char* prototype = equals + 1;
            if (*prototype && std::strcmp(prototype, kNamesNoPrototype) != 0) {
                if (FileResolveWithExtensions(prototype, NamesText(kNamesPrototypeKind, "prototype drawing"),
                                              kNamesPrototypeList, kResolveExisting, 128, 1) != 0) {
                    NamesReportFormat(
                        dialog,
                        NamesText(kNamesPrototypeMissing, "The prototype drawing %s cannot be found.\n"),
                        prototype);
                    return Refuse();
                }
                char found[kPathMax];
                PagedFile* stream = nullptr;
                // The resolved prototype is also opened for reading, and the stream is closed
                // again at once: only whether it opens counts here.
                if (PathSearch(2, FileResolvedName(), nullptr, "rb", &stream, found, nullptr) != kPathDone) {
                    NamesReportFormat(dialog,
                                      NamesText(kNamesPrototypeNotOnPath,
                                                "The prototype drawing %s is not on the search path.\n"),
                                      prototype);
                    return Refuse();
                }
                if (stream) StreamClose(stream);
                CopyCut(prototypeBuffer, kDrawingNameSize, FileResolvedName());
                if (dialog) {
                    TileSetValue(dialog, kNamesTilePrototype, prototypeBuffer);
                    TileSetMode(dialog, kNamesTileNoPrototype, kDialogTileEnabled);
                    TileSetMode(dialog, kNamesTileUsePrototype, kDialogTileEnabled);
                    TileSetValue(dialog, kNamesTileNote, "");
                }
            } else {
                CopyCut(prototypeBuffer, kDrawingNameSize, kNamesNoPrototypeShort);
                if (dialog) {
                    TileSetValue(dialog, kNamesTilePrototype, NamesText(kNamesNoPrototypeTile, "(none)"));
                    TileSetValue(dialog, kNamesTileNote, kNamesNoPrototype);
                    TileSetMode(dialog, kNamesTileNoPrototype, kDialogTileDisabled);
                    TileSetMode(dialog, kNamesTileUsePrototype, kDialogTileDisabled);
                }
            }
            // Set only when an equals sign was typed. Without one, a prototype left in the buffer
            // by an earlier check is not joined to this name.
            prototypeKept = prototypeBuffer[0] != '\0';
        }
    } else if (char* comma = std::strchr(name, ',')) {
        // 3. The text after an existing drawing's comma.
        *comma = '\0';
        // For "plan,intro.x" the name is "plan" and the start-up text "intro": the text ends at
        // its first point.
        char* text = comma + 1;
        if (char* point = std::strchr(text, '.')) *point = '\0';
        CopyCut(g_names.startText, sizeof g_names.startText, text);
        StrMapCodePage(g_names.startText);
        // With nothing before the comma the current drawing is meant. Its extension is taken off
        // only when it is the drawing extension, so other points in the name survive.
        if (!name[0]) {
            const char* current = DrawingOperation().path;
            CopyCut(name, sizeof name, current);
            if (char* ext = std::strrchr(name, '.'); ext && std::strcmp(ext, kNamesDrawingExtension) == 0)
                *ext = '\0';
        }
    }
    // 4. The name must name a drawing.
    if (FileResolveWithExtensions(name, NamesText(kNamesDrawingKind, "drawing"), kNamesDrawingList,
                                  openExisting ? kResolveExisting : kResolveNew, 128, 1) != 0) {
        NamesReportFormat(
            dialog, MsgTextOr(kGeneralGroup, kGeneralBadFileName, "%s is not a valid file name.\n"), name);
        return Refuse();
    }
    // Resolving accepts a name in general; this adds the length limit and refuses a folder.
    if (DrawingNameSet(name) != 0) {
        NamesReportFormat(dialog, NamesText(kNamesBadName, "%s cannot be used as a drawing name.\n"), name);
        return Refuse();
    }
    // Joins the parts again for the next step: "plan" with a kept prototype becomes "plan",
    // kNamesJoin and the prototype. Both appends are limited to the room left in g_names.name.
    auto accept = [&]() {
        CopyCut(g_names.name, sizeof g_names.name, name);
        if (!openExisting && prototypeKept) {
            std::strncat(g_names.name, kNamesJoin, sizeof g_names.name - std::strlen(g_names.name) - 1);
            std::strncat(g_names.name, prototypeBuffer, sizeof g_names.name - std::strlen(g_names.name) - 1);
        }
        return 0;
    };
    // 5. The default name needs no further checks.
    if (g_names.defaultName) return accept();
    // 6. The working folder must be readable (the temporary files of an edit go beside the drawing).
    if (::access(kFilePromptCurrentDirectory, R_OK | X_OK) != 0) {
        const char* temp = SettingLookup("TempDirectory");
        if (!temp || !*temp) {
            NamesReport(
                dialog,
                NamesText(kNamesNoTempFolder,
                          "The working folder cannot be read, and no folder for temporary files is set.\n"));
            return Refuse();
        }
        if (!AskYesNo(NamesText(kNamesNoTempAsk, "The working folder cannot be read. Go on without saving?"),
                      openExisting ? 1 : -1))
            return Refuse();
        // Both flags go to 0, which also makes step 9 pass over the write check, as the user has
        // agreed to go on without saving.
        g_names.writeAccess[0] = g_names.writeAccess[1] = 0;
    }
    // 7. The full path.
    char path[kPathMax];
    if (PathResolve(0, kFilePromptDefaultDirectory, name, kNamesDrawingExtension, nullptr, nullptr, path) !=
        kPathDone) {
        NamesReportFormat(dialog, NamesText(kNamesBadName, "%s cannot be used as a drawing name.\n"), name);
        return Refuse();
    }
    // 8. The lock of an existing drawing.
    if (openExisting) {
        // Only a free, left-over or in-use lock lets the check go on. Every state except in use
        // also clears openAnyway, so an earlier consent does not carry over.
        switch (DrawingLockState(path)) {
            case kLockStateFree:
            case kLockStateLeftOver:
                g_names.openAnyway = 0;
                break;
            case kLockStateInUse:
                // The question is put once: after a yes the flag stays set, and a later check that
                // still finds the drawing in use passes without asking.
                if (!g_names.openAnyway) {
                    char question[kPathMax + 128];
                    std::snprintf(
                        question, sizeof question,
                        NamesText(kNamesInUseAsk, "%s is in use by another session. Open it anyway?"), path);
                    if (!AskYesNo(question, 1)) {
                        g_names.openAnyway = 0;
                        return Refuse();
                    }
                    g_names.openAnyway = 1;
                }
                break;
            case kLockStateGone:
                g_names.openAnyway = 0;
                return Refuse();
            case kLockStateWriting:
                g_names.openAnyway = 0;
                NamesReportFormat(
                    dialog, NamesText(kNamesLockWriting, "%s is being written by another session.\n"), path);
                return Refuse();
            case kLockStateFull:
                g_names.openAnyway = 0;
                NamesReportFormat(
                    dialog, NamesText(kNamesLockRefused, "%s cannot be locked for one more reader.\n"), path);
                return Refuse();
            default:
                g_names.openAnyway = 0;
                NamesReportFormat(
                    dialog, NamesText(kNamesLockUnreadable, "The lock file of %s cannot be read.\n"), path);
                return Refuse();
        }
    }
    // 9. Write access.
    if (g_names.writeAccess[0] && DrawingFileWritableCheck(path) != 0) {
        if (!openExisting) {
            NamesReportFormat(dialog, NamesText(kNamesNotCreatable, "%s cannot be created.\n"), path);
            return Refuse();
        }
        char question[kPathMax + 128];
        std::snprintf(question, sizeof question,
                      NamesText(kNamesReadOnlyAsk, "%s cannot be written. Open it to read only?"), path);
        if (!AskYesNo(question, 1)) return Refuse();
        g_names.writeAccess[0] = g_names.writeAccess[1] = 0;
        return accept();
    }
    // 10. A new drawing over an existing file.
    if (!openExisting && !g_names.startupNewDrawing && ::access(path, F_OK) == 0) {
        char question[kPathMax + 128];
        std::snprintf(question, sizeof question,
                      NamesText(kNamesReplaceAsk, "%s exists. Begin a new drawing in its place?"), path);
        if (!AskYesNo(question, -1)) return Refuse();
    }
    return accept();
}

// Null until a plot drawing has been read and again after PlotDrawingRelease. The object stays
// owned here, so callers must not delete it or hold the pointer past the next read or release.
ApiDatabase* PlotDrawingDatabase() {
    return g_plotDrawing;
}

void PlotDrawingRelease() {
    delete g_plotDrawing;
    // Set to null so that a second release does nothing and PlotDrawingDatabase cannot return a
    // deleted object.
    g_plotDrawing = nullptr;
}

// Returns the chosen path, held in the drawing operation's state, or null when the prompt, the
// search, the open or the read fails. The path stays valid only until that state's path is written
// again.
const char* PlotDrawingChoose(int flag) {
    DrawingOperationState& op = DrawingOperation();
    if (FileNamePromptLine(NamesText(kNamesPlotPrompt, "Drawing to plot"), op.path, 0x902) != 0)
        return nullptr;
    char typed[kPathMax];
    // Copied at once, since the input line is shared and the next read overwrites it.
    CopyCut(typed, sizeof typed, InputStateGet().line);
    InputStateGet().inputPending = 0;
    if (FileResolveWithExtensions(typed, NamesText(kNamesPlotKind, "drawing to plot"), kNamesDrawingList,
                                  kResolveExisting, 128, 0) != 0)
        return nullptr;
    char chosen[kDrawingPathMax];
    CopyCut(chosen, sizeof chosen, FileResolvedName());
    // The drawing stream holds the chosen drawing from here.
    DrawingStreamClose();
    if (DrawingStreamOpen(chosen, "rb", &op.stream, 0, 0) != 0) {
        ConsolePrint(MsgTextOr(65, 66, "The drawing %s cannot be opened.\n"), chosen);
        return nullptr;
    }
    // The chosen drawing is the current name; the previous one is kept until the drawing has been read.
    char previous[kDrawingPathMax];
    CopyCut(previous, sizeof previous, op.path);
    CopyCut(op.path, sizeof op.path, chosen);
    // The quick path: the session's own drawing stands ready and unchanged, and the caller asks for no read.
    const bool quick = flag && SessionLoopStateGet().drawingReady && !DrawingIsModified();
    if (!quick) {
        ApiDatabase* database = nullptr;
        PagedFile* stream = op.stream;
        op.stream = nullptr;  // the read takes the stream
        if (!DrawingStreamLoad(&database, stream, 0, 1, nullptr)) {
            StreamClose(stream);
            // A failed read puts the previous name back, so the session does not go on under the
            // name of a drawing it did not load.
            CopyCut(op.path, sizeof op.path, previous);
            return nullptr;
        }
        // The old plot database goes only after the new one has been read; a failed read therefore
        // leaves it in place.
        PlotDrawingRelease();
        g_plotDrawing = database;
    }
    // Temporary files of the plot need a folder: the default one when no setting names it.
    if (!TempDirectory(1)[0]) (void)TempDirectory(0);
    return op.path;
}

// A null name keeps the current path. With a nonzero mode the name is taken as a finished path,
// otherwise DrawingPathOf builds the path from it. In every case the drawing counts as named
// afterwards.
void DrawingNameAnnounce(const char* name, int announce, int closeFirst, int reopen, int mode) {
    DrawingOperationState& op = DrawingOperation();
    if (closeFirst) DrawingStreamClose();
    if (name) {
        if (mode) {
            CopyCut(op.path, sizeof op.path, name);
        } else {
            DrawingPathOf(name, op.path, sizeof op.path);
        }
    }
    op.unnamed = 0;
    if (reopen) {
        g_names.writeAccess[0] = 1;
        DrawingStreamClose();
        // Opened from op.path, so the new name must be in place by now. A failure is reported and
        // leaves the stream null, but the announcement below still follows.
        op.stream = StreamOpenByFlags(op.path, "rb", 13);
        if (!op.stream) ConsolePrint(NamesText(kNamesReopenFailed, "%s cannot be opened again.\n"), op.path);
    }
    if (announce) ConsolePrint(NamesText(kNamesCurrentName, "Current drawing: %s\n"), op.path);
}

// A cancelled prompt, a name not found and a failed load all end the same way, with the command
// error flag set.
void ShapeFileLoadCommand() {
    if (FileNamePromptLine(NamesText(kNamesShapePrompt, "Shape file to load"), nullptr, 0x100) != 0) {
        CommandErrorFlag() = 1;
        return;
    }
    char typed[kPathMax];
    CopyCut(typed, sizeof typed, InputStateGet().line);
    if (FileResolveWithExtensions(typed, NamesText(kNamesShapeKind, "shape"), kNamesShapeList,
                                  kResolveExisting, 128, 0) != 0) {
        CommandErrorFlag() = 1;
        return;
    }
    char name[kDrawingNameSize];
    CopyCut(name, sizeof name, FileResolvedName());
    if (std::strlen(FileResolvedName()) >= sizeof name) {
        // A longer name would load another file: the name as typed.
        CopyCut(name, sizeof name, typed);
    }
    if (!ShapeFontLoad(name)) CommandErrorFlag() = 1;
}

// Returns kCommandDone when nothing is to follow, or the code that sends the session on to the new
// or chosen drawing. The name is settled before the current drawing's changes are dealt with, so a
// refused name causes no save.
int DrawingNewOpenCommand(int openExisting) {
    const char* text = openExisting ? NamesText(kNamesOpenPrompt, "Drawing to open")
                                    : NamesText(kNamesNewPrompt, "New drawing name (name=prototype)");
    const int flags = (openExisting ? 0 : kNamesFlagSave) | kNamesFlagValidate | kNamesFlagTextAsIs;
    char typed[kPathMax];
    // A name left by the window side or the object server answers the request: it never passes through
    // the command line, so no character of it can start another command.
    if (!FileDropPendingTake(typed, sizeof typed)) {
        if (FileNamePromptLine(text, nullptr, flags) != 0) {
            CommandErrorFlag() = 1;
            return kCommandDone;
        }
        CopyCut(typed, sizeof typed, InputStateGet().line);
        InputStateGet().inputPending = 0;
    }
    // The session's drawing is open for writing unless it can only be read.
    const int writable = DrawingOperation().readOnly ? 0 : 1;
    // Set anew for each request, because an earlier check may have cleared the flags for another
    // drawing.
    g_names.writeAccess[0] = g_names.writeAccess[1] = writable;
    if (DrawingNameCheck(nullptr, typed, openExisting) != 0) {
        CommandErrorFlag() = 1;
        return kCommandDone;
    }
    // The current drawing's changes, as closing its window asks about them.
    if (DrawingIsModified()) {
        char question[kPathMax + 64];
        std::snprintf(question, sizeof question, MsgTextOr(kResStringGroup, 8411, "Save changes to %s?"),
                      DrawingOperation().path);
        // After a no the command goes on without saving; after a yes a failed save stops it, so
        // that the changes are not lost.
        if (AskYesNo(question, 1)) {
            (void)DrawingFileOperation(kDrawingOpSaveEnd, nullptr, 1);
            if (DrawingOperation().saveFailed) {
                CommandErrorFlag() = 1;
                return kCommandDone;
            }
        }
    }
    // The next drawing's name for the drawing-file operation: none for the default name.
    static char held[2 * kDrawingNameSize];
    CopyCut(held, sizeof held, g_names.defaultName ? "" : g_names.name);
    DrawingOperation().nameHolder = held;
    return openExisting ? kCommandOpenChosen : kCommandOpen;
}

}  // namespace drafter
