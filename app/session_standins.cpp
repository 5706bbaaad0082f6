// Stand-ins of the session routines not built yet (session_standins.h).
#include "app/session_standins.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/current_database.h"
#include "commands/session_names.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/filing/stream_filer.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save_file.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/file_version.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace drafter {

namespace {

constexpr int kGroup = 65;
constexpr int kOpenFailedItem = 66;
constexpr int kNamePromptItem = 70;

DrawingOperationState g_operation;

// The whole file read into a memory stream (so that a later save may replace the file) → the stream, or
// null when the file cannot be read.
PagedFile* ReadIntoMemory(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PagedFile* stream = StreamOpen(nullptr, "t");
    if (!stream) return nullptr;
    if ((!bytes.empty() && StreamWrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) ||
        StreamSeek(stream, 0, 0) != 0) {
        StreamClose(stream);
        return nullptr;
    }
    return stream;
}

bool FileExists(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

char* CopyName(const char* name) {
    const std::size_t n = std::strlen(name);
    char* copy = new char[n + 1];
    std::memcpy(copy, name, n + 1);
    return copy;
}

// The drawing name for an operation: the held one, else one read from the command line.
bool OperationName(char* out, std::size_t size) {
    if (g_operation.nameHolder && *g_operation.nameHolder) {
        std::snprintf(out, size, "%s", g_operation.nameHolder);
        return true;
    }
    PromptShow(MsgTextOr(kGroup, kNamePromptItem, "Drawing name: "), 0);
    if (InputReadLineStatus(kLineKindText) != 0) return false;
    std::snprintf(out, size, "%s", InputStateGet().line);
    InputStateGet().inputPending = 0;  // the name is taken
    return out[0] != '\0';
}

}  // namespace

DrawingOperationState& DrawingOperation() {
    return g_operation;
}

void DrawingPathOf(const char* name, char* out, std::size_t size) {
    const char* slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    const bool hasExtension = std::strchr(base, '.') != nullptr;
    std::snprintf(out, size, "%s%s", name, hasExtension ? "" : kDrawingExtension);
}

int DrawingFileOperation(int type, char** nameOut, int mark) {
    const int busy = g_operation.busy;
    g_operation.busy = 1;
    if (mark) g_operation.unnamed = 1;
    if (nameOut) *nameOut = nullptr;
    int result = 0;
    char name[kDrawingPathMax];
    switch (type) {
        case kDrawingOpOpen:
        case kDrawingOpNew: {
            if (!OperationName(name, sizeof name)) {
                result = kDrawingOpCancelled;
                break;
            }
            char path[kDrawingPathMax];
            DrawingPathOf(name, path, sizeof path);
            if (type == kDrawingOpOpen) {
                PagedFile* stream = FileExists(path) ? ReadIntoMemory(path) : nullptr;
                if (!stream) {
                    ConsolePrint(MsgTextOr(kGroup, kOpenFailedItem, "The drawing %s cannot be opened.\n"),
                                 path);
                    result = kDrawingOpRefused;
                    break;
                }
                DrawingStreamClose();
                g_operation.stream = stream;
            }
            std::snprintf(g_operation.path, sizeof g_operation.path, "%s", path);
            g_operation.unnamed = 0;
            if (nameOut) *nameOut = CopyName(path);
            break;
        }
        case kDrawingOpSaveEnd: {
            g_operation.saveFailed = 0;
            ApiDatabase* current = CurrentDatabaseWrapper();
            if (mark && current) {
                // Save and end: the drawing goes to its file; an unnamed drawing to the default name.
                if (g_operation.path[0] == '\0')
                    std::snprintf(g_operation.path, sizeof g_operation.path, "%s", kNewDrawingName);
                // The update time and the editing time go into the drawing with it.
                DrawingTimeUpdate(1);
                if (DrawingFileSaveAs(DatabaseImplOf(current), g_operation.path) != 0) {
                    g_operation.saveFailed = 1;
                    result = kDrawingOpCancelled;
                } else {
                    ChangeWordMark(0);
                    AppCurrentEditFlag() = 2;
                    // The drawing has ended: what follows is a new, unnamed drawing, never this file.
                    std::snprintf(g_operation.path, sizeof g_operation.path, "%s", kNewDrawingName);
                }
            } else {
                // No drawing named: a new drawing under the default name.
                std::snprintf(g_operation.path, sizeof g_operation.path, "%s", kNewDrawingName);
                g_operation.unnamed = 1;
            }
            break;
        }
        default:
            result = kDrawingOpRefused;
            break;
    }
    g_operation.busy = busy;
    if (result == 0 && g_operation.chooser) result = 2;
    return result;
}

int DrawingStreamLoad(ApiDatabase** out, PagedFile* stream, int recover, int* damaged) {
    *out = nullptr;
    if (damaged) *damaged = 0;
    if (!stream) return 0;
    // A file whose version names the older format (format index 18 or below) goes to the converter, also
    // when its header is sound; every other file to the loader of the current format, which refuses what
    // is not a drawing (the recovering read then finds what is left of one).
    if (!DrawingFileIsCurrent(stream) && DrawingStreamIsOlderFormat(stream)) {
        ApiDatabase* database = new ApiDatabase(1);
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
        database = new ApiDatabase(0);
        DatabaseImpl* db = DatabaseImplOf(database);
        status = db && db->EnsureHandleTable() == 0 ? DatabaseReadFromFiler(db, filer) : 6;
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
    const bool read = StreamSeek(stream, 0, 0) == 0 && StreamRead(text, 1, kFileVersionTextSize, stream) ==
                                                          kFileVersionTextSize;
    StreamSeek(stream, here, 0);
    const int index = read ? FileVersionIndexOf(text) : -1;
    return index >= 0 && index <= kFileVersionOlderLast ? 1 : 0;
}

int DrawingStreamReopen() {
    DrawingStreamClose();
    g_operation.stream = g_operation.path[0] ? ReadIntoMemory(g_operation.path) : nullptr;
    return g_operation.stream ? 0 : -1;
}

void DrawingStreamClose() {
    if (g_operation.stream) StreamClose(g_operation.stream);
    g_operation.stream = nullptr;
}

void SessionDisplayStart() {}
void DimVarNamesLoad() {}
void ViewportSetsFree() {}
void SessionScratchReset(int) {}
void WorkingExtentsUpdate() {}
void BlockEntriesRefresh() {}
int RegenModeQuery() {
    return 0;
}
void BeepIfEnabled() {
    InputBeep();
}

}  // namespace drafter
