// Stand-ins of the session routines whose own modules are not built yet: the drawing file operation and
// the drawing stream's load, the display start, status items and the command prompt, and the small support
// steps the loops call. Each keeps the interface the loops rely on; the module that builds the real one
// replaces it here.
//
// The drawing file operation works on files directly: an existing drawing is read into a memory stream
// (the drawing stream) for SessionBegin to load, a new drawing only records its name, and saving writes
// the current drawing through DrawingFileSaveAs (a failure leaves the file on disk as it was).
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/change_marks.h"

namespace drafter {

class ApiDatabase;
struct PagedFile;

// ---- Drawing operation state -----------------------------------------------------------------------

// Operation types.
constexpr int kDrawingOpOpen = 0;
constexpr int kDrawingOpNew = 1;
constexpr int kDrawingOpSaveEnd = 3;
// Results besides the session codes (0 or more).
constexpr int kDrawingOpRetry = -1;      // end the session / try again
constexpr int kDrawingOpRefused = -2;    // the named drawing was refused
constexpr int kDrawingOpCancelled = -3;  // no name was given, or the save failed
constexpr std::size_t kDrawingPathMax = 1024;

struct DrawingOperationState {
    int busy = 0;
    int unnamed = 0;                   // the drawing has no file name of its own
    const char* nameHolder = nullptr;  // the drawing name for the first operation
    int chooser = 0;
    PagedFile* stream = nullptr;      // the drawing read by the last open, for SessionBegin
    char path[kDrawingPathMax] = {};  // the current drawing's file
    int saveFailed = 0;               // the last save-and-end did not write the drawing
};
DrawingOperationState& DrawingOperation();

// The drawing's file name: name, with the drawing extension added when it has no extension.
void DrawingPathOf(const char* name, char* out, std::size_t size);
// Runs an operation of type (see the constants) → the next session code (0 or more) or a negative result
// above. nameOut (may be null) receives a copy of the name the operation chose (free it with delete[]).
// type 3 with mark set saves the current drawing to its file first.
int DrawingFileOperation(int type, char** nameOut, int mark);
// Reads the drawing stream into a new database → 1 with it in out, or 0 with damaged set when the file is
// not a drawing this program can read. A drawing of the current format goes to its loader (the
// recovering read with recover), one of the older format to the converter. The stream is the database's
// (or closed) afterwards on success.
int DrawingStreamLoad(ApiDatabase** out, PagedFile* stream, int recover, int* damaged);
// 1 when the stream's version text names the older format (index 0 .. 18); the position is kept.
int DrawingStreamIsOlderFormat(PagedFile* stream);
// Opens the current drawing's file again for the recovery read → 0, or -1.
int DrawingStreamReopen();
void DrawingStreamClose();

// ---- Display, status, prompt, support steps --------------------------------------------------------
void SessionDisplayStart();
void DimVarNamesLoad();
void ViewportSetsFree();
void SessionScratchReset(int full);
void WorkingExtentsUpdate();
void BlockEntriesRefresh();
int RegenModeQuery();
void BeepIfEnabled();

}  // namespace drafter
