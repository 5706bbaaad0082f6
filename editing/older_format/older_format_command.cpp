// The command that converts a drawing of the older format, and the open step in front of it.
#include "editing/older_format/older_format_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/object_model.h"
#include "editing/database_session.h"
#include "editing/editing_hooks.h"
#include "editing/older_format/older_format_layout.h"
#include "editing/older_format/older_format_open.h"
#include "editing/packed_codec.h"
#include "editing/table_entries.h"
#include "foundation/format.h"
#include "foundation/lock_file.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/service_hub.h"
#include "foundation/service_registry.h"
#include "foundation/stream.h"
#include "platform/disk_space.h"

namespace drafter {

// 1 when the name was typed at the line prompt, 0 when the file prompt gave it. OlderFormatCommand
// sets it; OlderFormatOpen asks for confirmation while it is set and clears it after step 6.
int TypedNameMode = 0;

namespace older_format_command_detail {

// Starts with every hook null; each use tests its hook first and falls back to a least form.
OlderFormatSessionHooks g_hooks;

// Besides being the fallback texts, these are the pattern Format checks outside texts against, so
// a changed conversion here must match the arguments at the call. An unknown item gives an empty
// text, never null.
const char* BuiltIn(int item) {
    switch (item) {
        case kOlderOpenMsgPrompt: return "Older-format drawing to convert";
        case kOlderOpenMsgNotConverted: return "The file could not be converted.\n";
        case kOlderOpenMsgNotClosed: return "The file could not be read or closed after the conversion.\n";
        case kOlderOpenMsgBackupFailed: return "The older drawing could not be kept as %s; it is still %s.\n";
        case kOlderOpenMsgBackupMade: return "The older drawing was kept as %s.\n";
        case kOlderOpenMsgNoFile: return "The drawing that is open has no file yet, or may not be replaced.\n";
        case kOlderOpenMsgLockedBy: return "%s is locked by %s since %04d-%02d-%02d %02d:%02d.\n";
        case kOlderOpenMsgCannotLock: return "%s cannot be opened or locked.\n";
        case kOlderOpenMsgDrawingNotLocked: return "The drawing that is open cannot be locked.\n";
        case kOlderOpenMsgConfirm: return "Replace the drawing that is open with the contents of %s?";
        case kOlderOpenMsgStarting: return "Converting the older-format drawing.\n";
        default: return "";
    }
}

const char* Text(int item) {
    return MsgTextOr(kOlderOpenMessageGroup, item, BuiltIn(item));
}

// The text of an item with its conversions: the message file's text when it has exactly the conversions of
// the built-in one, else the built-in text (a format from outside never meets arguments it does not expect).
const char* Format(int item) {
    const char* text = Text(item);
    const char* own = BuiltIn(item);
    // Collects just the conversion letters in order, skipping width digits: "%s since %04d-%02d"
    // gives "sdd". Two texts with equal strings take the same arguments.
    auto conversions = [](const char* s) {
        std::string out;
        for (const char* p = std::strchr(s, '%'); p; p = std::strchr(p + 1, '%')) {
            const char* end = p + 1;
            while (*end && !std::strchr("sdc%", *end)) ++end;
            // A '%' left unfinished at the end adds a zero byte here, so such a text cannot equal
            // a complete built-in one.
            out += *end;
            // Steps onto the second sign of "%%", so that it is not taken as the start of another
            // conversion.
            if (*end == '%') ++p;
            if (!*end) break;
        }
        return out;
    };
    return conversions(text) == conversions(own) ? text : own;
}

void Say(int item) {
    // Printed through "%s", so a percent sign in the text is not read as a conversion.
    ConsolePrint("%s", Text(item));
}

// For items with a single %s; a null name prints as empty.
void SayName(int item, const char* name) {
    char text[kPathMax + 256];
    FormatToBufferN(text, sizeof text, Format(item), name ? name : "");
    ConsolePrint("%s", text);
}

int ConfirmationLevel() {
    // Without the hook the level is 0, which is below the limit of 2 in OlderFormatOpen, so the
    // questions are asked.
    return g_hooks.confirmationLevel ? g_hooks.confirmationLevel() : 0;
}

// The question (672, 11) about the file: 1 yes, else 0.
int Confirm(const char* file) {
    char question[kPathMax + 256];
    FormatToBufferN(question, sizeof question, Format(kOlderOpenMsgConfirm), file);
    return EditingAskYesNo(question, 0) == 1 ? 1 : 0;
}

// Locking is on unless the setting holds one of the four words, in any letter case; a missing
// setting or another value leaves it on.
bool LockingOff() {
    const char* value = SettingLookup("FileLocking");
    if (!value) return false;
    for (const char* word : {"0", "off", "no", "false"})
        if (strcasecmp(value, word) == 0) return true;
    return false;
}

// The length of a path without its extension: the last '.' of its last name (a point in a directory is no
// extension).
std::size_t StemLength(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    // "/jobs.old/plan.x" gives 14, the length of "/jobs.old/plan". A name that merely begins with
    // its only point, such as ".plan", keeps its full length.
    return dot && dot != name ? static_cast<std::size_t>(dot - path) : std::strlen(path);
}

// The path's directory made full (with the current directory for a relative one) followed by its name
// without extension; directoryOut (kPathMax) gets the full directory. False when it cannot be split or
// the directory does not exist.
bool QualifiedStem(const char* path, char* out, char* directoryOut) {
    char directory[kPathMax];
    char name[kPathNameMax];
    if (!path || PathSplit(path, true, directory, name, false) < 0 || !name[0]) return false;
    char* owned = nullptr;
    const char* full = PathQualifyDrive(directory, &owned);
    if (!full) return false;
    // Copied before owned is given up on the next line, since full may point into it.
    const std::string qualified = full;
    StrDupInto(nullptr, &owned);
    const std::string stem(name, StemLength(name));
    // A sum of kPathMax - 1 still fits with the closing zero; anything longer is refused rather
    // than cut, as a cut path could name another file.
    if (qualified.size() + stem.size() >= static_cast<std::size_t>(kPathMax)) return false;
    std::snprintf(out, kPathMax, "%s%s", qualified.c_str(), stem.c_str());
    if (directoryOut) std::snprintf(directoryOut, kPathMax, "%s", qualified.c_str());
    return true;
}

// Stands in for the drawingAdopt hook. The old database is torn down before the new one becomes
// current, and nothing is torn down when the database is current already.
int AdoptDefault(ApiDatabase* database) {
    ApiDatabase* old = CurrentDatabaseWrapper();
    if (old && old != database) {
        ServiceCallWithDatabase();
        DrawingDatabaseDestroy();
    }
    return CurrentDatabaseSet(database, 1);
}

// Delete A, rename B to A, rename the file to B (a file that is B itself is A after the second step).
void KeepBackup(const char* file, const char* drawingName) {
    const std::string a = std::string(drawingName) + kDrawingBackupExtension;
    const std::string b = std::string(drawingName) + kOlderDrawingExtension;
    // The result is ignored, since there may be no earlier backup to delete.
    static_cast<void>(unlink(a.c_str()));
    // This fails harmlessly when no file B exists; the result matters only when B is the converted
    // file itself.
    const bool moved = std::rename(b.c_str(), a.c_str()) == 0;
    // The converted file was B, so the rename above has already made it the backup. If that rename
    // failed, the file still has its old name, and the message says so.
    if (b == file) {
        if (moved) {
            SayName(kOlderOpenMsgBackupMade, a.c_str());
        } else {
            char text[2 * kPathMax + 256];
            FormatToBufferN(text, sizeof text, Format(kOlderOpenMsgBackupFailed), a.c_str(), file);
            ConsolePrint("%s", text);
        }
        return;
    }
    if (std::rename(file, b.c_str()) != 0) {
        char text[2 * kPathMax + 256];
        FormatToBufferN(text, sizeof text, Format(kOlderOpenMsgBackupFailed), b.c_str(), file);
        ConsolePrint("%s", text);
    } else {
        SayName(kOlderOpenMsgBackupMade, b.c_str());
    }
}

}  // namespace older_format_command_detail

using namespace older_format_command_detail;

OlderFormatSessionHooks OlderFormatSessionHooksInstall(const OlderFormatSessionHooks& hooks) {
    const OlderFormatSessionHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

const OlderFormatSessionHooks& OlderFormatSessionHooksGet() {
    return g_hooks;
}

// Zeroing leaves no stream, no lock and Backup 0, so a release of a fresh state has nothing to
// give back. Each table's record size is its entry size plus the fixed stride extra.
void OlderFormatStateInit(OlderFormatState* state) {
    std::memset(state, 0, sizeof *state);
    state->EntitySections[0] = {0, kOlderSectionEntities};
    state->EntitySections[1] = {0, kOlderSectionBlocks};
    state->EntitySections[2] = {0, kOlderSectionThird};
    for (int i = 0; i < kOlderFormatTableDescriptorCount; ++i) {
        OlderFormatTableDescriptor& d = state->TableSections[i];
        d.kind = kOlderTableTypes[i];
        d.recordSize = static_cast<std::int16_t>(LegacyEntrySize(d.kind) + kOlderTableStrideExtra);
    }
}

// Returns 0 with Stream open and any lock held, to be ended with OlderFormatRelease. SameDrawing
// is 0 for another drawing, 1 for the open one, and 2 when the open one's stream was also locked
// here. Returns up to step 5 hold no lock and leave directly; later ones go through
// OlderFormatRelease.
int OlderFormatOpen(OlderFormatState* state, const char* name) {
    state->SameDrawing = 0;
    state->LockFile = nullptr;
    state->VolumeSpace = 0;
    // 1. The name with the older format's extension, its directory made full.
    char resolved[kPathMax];
    char stem[kPathMax];
    if (!name || !*name ||
        PathResolve(kPathQuiet, nullptr, name, kOlderDrawingExtension, nullptr, nullptr, resolved) != kPathDone ||
        !QualifiedStem(resolved, stem, nullptr))
        return kOlderOpenNoName;
    // 2. The drawing that is open?
    bool asked = false;
    char drawingStem[kPathMax] = "";
    const char* drawing = DrawingBaseName();
    const char* target = resolved;
    // Full directory and name are compared without extensions, so an older file lying beside the
    // open drawing under the same name counts as that drawing.
    if (drawing && *drawing && QualifiedStem(drawing, drawingStem, nullptr) && std::strcmp(stem, drawingStem) == 0) {
        if (TypedNameMode && ConfirmationLevel() < 2) {
            asked = true;
            if (!Confirm(resolved)) return kOlderOpenDeclined;
        }
        state->SameDrawing = 1;
        target = drawingStem;
    }
    // 3. The file itself (both cases take the older format's extension).
    char file[kPathMax];
    char directory[kPathMax];
    if (PathResolve(kPathQuiet, nullptr, target, kOlderDrawingExtension, nullptr, nullptr, file) != kPathDone ||
        !QualifiedStem(file, stem, directory))
        return kOlderOpenNoName;
    // 4. The drawing must have a file that may be replaced.
    const std::string drawingFile = std::string(drawingStem) + kDrawingExtension;
    // A drawing may have a name yet no file on disk, hence the existence test.
    if (state->SameDrawing &&
        (access(drawingFile.c_str(), F_OK) != 0 || (g_hooks.drawingReplaceForbidden && g_hooks.drawingReplaceForbidden()))) {
        Say(kOlderOpenMsgNoFile);
        return kOlderOpenLocked;
    }
    // 5. Locks.
    if (LockingOff()) {
        // With locking off no lock is taken, but one that already exists for the file still
        // refuses the conversion.
        if (LockFileExists(file)) {
            LockRecord record{};
            // When the lock's record cannot be read there is no owner or time to show, so the
            // plainer message is used.
            if (LockFileQuery(file, &record, nullptr, nullptr) != 0) {
                SayName(kOlderOpenMsgCannotLock, file);
            } else {
                char text[kPathMax + 256];
                const LockDateTime& d = record.dateTime;
                FormatToBufferN(text, sizeof text, Format(kOlderOpenMsgLockedBy), file, record.ownerName, d.field[0],
                                d.field[1], d.field[2], d.field[3], d.field[4]);
                ConsolePrint("%s", text);
            }
            return kOlderOpenLocked;
        }
    } else if (state->SameDrawing) {
        PagedFile* own = g_hooks.drawingStream ? g_hooks.drawingStream() : nullptr;
        if (!own) {
            SayName(kOlderOpenMsgCannotLock, drawingFile.c_str());
            return kOlderOpenLocked;
        }
        const int locked = StreamLock(own, kOlderOpenLockMode);
        if (locked == -2) {
            Say(kOlderOpenMsgDrawingNotLocked);
            return kOlderOpenLocked;
        }
        // Only a lock taken by this call is marked 2. Other answers leave 1, so the release does
        // not undo a lock that it did not take.
        if (locked == 0) state->SameDrawing = 2;  // released again by OlderFormatRelease
    } else {
        for (int tries = 0; tries < kOlderOpenLockTries && !state->LockFile; ++tries) {
            state->LockFile = StreamOpenByFlags(file, "rb", kLockAcquire);
            if (!state->LockFile && access(file, F_OK) != 0) break;  // nothing to wait for
        }
        if (!state->LockFile) {
            SayName(kOlderOpenMsgCannotLock, file);
            return kOlderOpenLocked;
        }
    }
    // 6. A typed name is confirmed once more, unless the question was asked already.
    if (TypedNameMode) {
        // Locks may be held by now, so a refusal must go through OlderFormatRelease. An unreadable
        // file is not asked about; the open in step 7 decides on it.
        if (!asked && access(file, R_OK) == 0 && ConfirmationLevel() < 2 && !Confirm(file))
            return OlderFormatRelease(kOlderOpenDeclined, state);
        TypedNameMode = 0;
    }
    // 7. The stream (the lock was taken above).
    state->Stream = StreamOpen(file, "rbn");
    if (!state->Stream) return OlderFormatRelease(kOlderOpenNoName, state);
    state->VolumeSpace = DiskFreeSpaceGet(directory);
    return 0;
}

// Hands status back unchanged, so callers can release and return in one statement. Each field is
// reset once its lock is gone, which makes a second call harmless.
int OlderFormatRelease(int status, OlderFormatState* state) {
    // Whatever was taken is given back, whether or not locking is on now.
    if (state->LockFile) {
        static_cast<void>(StreamClose(state->LockFile));
        state->LockFile = nullptr;
    }
    if (state->SameDrawing == 2) {
        if (PagedFile* own = g_hooks.drawingStream ? g_hooks.drawingStream() : nullptr)
            static_cast<void>(StreamLock(own, kOlderOpenUnlockMode));
        state->SameDrawing = 1;
    }
    return status;
}

// Loads into a new database and makes it the session's. On success the session keeps that
// database; on failure it is deleted here.
int OlderFormatConvert(OlderFormatState* state) {
    if (!state || !state->Stream) return kStatusNullArgument;
    auto* database = new ApiDatabase(1);
    if (!DatabaseImplOf(database)) {
        delete database;
        return kStatusOutOfMemory;
    }
    // Recovery is switched off only for the load. The former setting returns whatever the load
    // answered, before any status is acted on.
    const int recovery = PackedCodecRecoverySet(0);
    int status = OlderFormatLoad(DatabaseImplOf(database), state->Stream, 1);
    PackedCodecRecoverySet(recovery);
    PackedCodecRecoveryErrorClear();
    if (status == kStatusOk) status = g_hooks.drawingAdopt ? g_hooks.drawingAdopt(database) : AdoptDefault(database);
    if (status != kStatusOk) {
        // The adoption can fail after the database became current; it must be unset first, or the
        // current pointer would outlive the object.
        if (CurrentDatabaseWrapper() == database) CurrentDatabaseSet(nullptr, 0);
        delete database;
        return status;
    }
    // Lets OlderFormatOpenAndConvert rename the older file, which it must not do before the new
    // database is in place.
    state->Backup = 1;
    return kStatusOk;
}

// Runs open, convert, close, backup and release in that order. The stream is closed before
// KeepBackup renames its file, and the locks are held until the renames are done.
int OlderFormatOpenAndConvert(const char* name) {
    OlderFormatState state;
    OlderFormatStateInit(&state);
    if (const int status = OlderFormatOpen(&state, name); status != 0) return status;
    // The file's name, and the drawing's: the file's without its extension.
    char file[kPathMax] = "";
    // Taken while the stream is open, as KeepBackup needs the name after it is closed.
    StreamGetName(state.Stream, file, sizeof file);
    char drawingName[kPathMax];
    std::snprintf(drawingName, sizeof drawingName, "%.*s", static_cast<int>(StemLength(file)), file);
    if (g_hooks.sessionStateSet) g_hooks.sessionStateSet(kOlderOpenSessionState);
    if (g_hooks.drawingNameSet) g_hooks.drawingNameSet(drawingName);
    if (g_hooks.interpreterNotify) g_hooks.interpreterNotify();
    ConsolePagingReset(kOlderOpenPageLines);
    Say(kOlderOpenMsgStarting);
    int status = OlderFormatConvert(&state);
    // The user's file is closed, never deleted, whatever the conversion answered.
    if (status != kStatusOk) {
        // The close result is dropped so that the conversion's own status reaches the caller.
        static_cast<void>(StreamCloseAndNull(&state.Stream));
    } else if (StreamCloseAndNull(&state.Stream) != 0) {
        // A failed close skips KeepBackup, so the older file keeps its name.
        status = kOlderOpenNotClosed;
    } else if (state.Backup) {
        KeepBackup(file, drawingName);
    }
    ConsolePagingOff();
    return OlderFormatRelease(status, &state);
}

int OlderFormatCommand() {
    char name[kPathMax];
    int flags = kOlderOpenPromptFlags;
    for (;;) {
        name[0] = '\0';
        const char* fallback = DrawingBaseName();
        // Without a file prompt the line prompt is used, and without that one either the command
        // ends as cancelled.
        int answer = g_hooks.fileNamePrompt ? g_hooks.fileNamePrompt(Text(kOlderOpenMsgPrompt), fallback ? fallback : "",
                                                                      name, sizeof name, &flags)
                                            : kFilePromptNoDialog;
        if (answer == kFilePromptNoDialog) {
            answer = g_hooks.readLine ? g_hooks.readLine(Text(kOlderOpenMsgPrompt), name, sizeof name)
                                      : kFilePromptCancelled;
            TypedNameMode = 1;
        } else {
            TypedNameMode = 0;
        }
        // A lone "~" asks for the dialog: the flag is set and the prompt starts over with an
        // emptied name.
        if (answer == 0 && std::strcmp(name, "~") == 0) {
            flags |= kOlderOpenDialogFlag;
            continue;
        }
        if (answer == kFilePromptAgain) continue;
        if (answer != 0) return answer;  // -4 cancelled, or another failure of the prompt
        break;
    }
    // Cuts a longer name to kOlderOpenNameMax characters; a shorter one ends at its own zero.
    name[kOlderOpenNameMax] = '\0';
    const int status = OlderFormatOpenAndConvert(name);
    switch (status) {
        case 0: return 0;
        case kOlderOpenNotConverted: Say(kOlderOpenMsgNotConverted); break;
        case kOlderOpenNoName: {
            char text[kPathMax + 256];
            FormatToBufferN(text, sizeof text, MsgTextOr(0, 67, "%s is not a valid file name."), name);
            const std::size_t length = std::strlen(text);
            // The message may bring its own line end; one is added only when it does not.
            ConsolePrint(length && text[length - 1] == '\n' ? "%s" : "%s\n", text);
            break;
        }
        case kOlderOpenNotClosed:
        case kOlderOpenUnreadable: Say(kOlderOpenMsgNotClosed); break;
        // kOlderOpenLocked has already printed its reason in OlderFormatOpen, and
        // kOlderOpenDeclined was the user's own answer, so neither prints here.
        default: break;
    }
    return status;
}

}  // namespace drafter
