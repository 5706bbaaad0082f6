// Saving a database into a drawing file.
//
// DrawingFileWrite writes one database through a drawing-file filer in the file's layout (file_layout.h):
// it leaves room for the file header at offset 0, writes the header variables (section 0), the class
// records (section 1), the callback part, every live object reached from the header variables'
// references (breadth first, each once), the object map (section 2), the extra sections and the trailer,
// and only then goes back to write the file header. A save that ends early leaves the file header
// unwritten: the caller writes to a temporary file beside the target and renames it only on success.
//
// Flag mode (allObjects) writes every object of the database's id set in its order instead of the walk,
// writes no callback part (offset 0) and ends the file with the end marker and its complement.
//
// Usage: open the stream, attach a DrawingFileFiler, DrawingFileWrite(db, &filer, 0); 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/filing/sorted_pages.h"
#include "database/filing/stream_filer.h"

namespace drafter {

class ApiObject;
class DatabaseImpl;
class IdMappingImpl;

// ---- Messages --------------------------------------------------------------------------------------------

constexpr int kSaveMessageGroup = 679;
constexpr int kSaveMsgReachedTwice = 1;  // an object reached twice (its handle, upper-case hexadecimal)
constexpr int kSaveMsgProgress = 8;      // the progress text, with the drawing's name
// The built-in texts used when the message file gives none.
inline constexpr const char* kSaveReachedTwiceText = "Object %s is referenced twice; it is saved once.\n";
inline constexpr const char* kSaveProgressText = "Saving %s";
// Stands in for a drawing name that is missing or longer than 200 characters (kProgressNameMax).
inline constexpr const char* kSaveNoNameText = "the drawing";

// ---- Progress ------------------------------------------------------------------------------------------

// The save's progress record (the counter of a drawing read) and its text.
struct SaveProgress {
    ProgressRecord record;
    char text[512] = {};
};
// The step of a total: one sixteenth, at least 256 and at most 8192.
constexpr std::int32_t kSaveProgressStepMin = 256;
constexpr std::int32_t kSaveProgressStepMax = 8192;
std::int32_t ProgressStepFor(std::int32_t total);
// Clears the counters, sets the step from the record's total, keeps the text and shows 0 percent.
void ProgressBegin(SaveProgress* progress, const char* text);
// The progress text of a save: message (679, 8) formatted with the name, or with the fixed text when
// the name is null, empty or longer than 200 characters. Answers buffer.
char* SaveProgressText(char* buffer, std::size_t size, const char* drawingName);
// Counts one object: when the count since the last step exceeds the step, the step is taken and shown.
void SaveProgressCount(SaveProgress* progress);
// Shows the save's text and the percentage on the console's progress line, unless the window side's
// status bar shows the progress (a ProgressShow hook is installed).
void SaveProgressConsole(const SaveProgress* progress, int percent);

// ---- The save ------------------------------------------------------------------------------------------

// The save's services of the layers above (each may be null).
struct SaveServices {
    // Copies a record marked dependent that belongs to another database into the database (the pair goes
    // into the mapping); *outCopy is the copy, open for write. Without it such a record ends the bind
    // pass with 150.
    int (*copyBorrowedRecord)(DatabaseImpl* db, ApiObject* record, IdMappingImpl* mapping,
                              ApiObject** outCopy) = nullptr;
    // Applies the mapping to the database's references (flag 1: records). Without it nothing is applied.
    int (*applyMapping)(DatabaseImpl* db, IdMappingImpl* mapping, int flag) = nullptr;
    // Step 16: the status bar's idle text (default: StatusBarIdleText of the window seam).
    void (*idleText)() = nullptr;
};
SaveServices SaveServicesSet(const SaveServices& services);

// Writes the database (see the head of this file) → 0, or the first failing status; the file is then
// incomplete and its header unwritten. Flag 0x20 is cleared on every node the save marked, on every path.
int DrawingFileWrite(DatabaseImpl* db, DrawingFileFiler* filer, int allObjects);

// The pre-save pass: over the linetype table and then the layer table, a record marked dependent that
// belongs to another database is copied into place (its index keeps it); a copied layer's forwarded
// linetype joins the mapping; the database's own linetypes map to themselves; the mapping is applied with
// flag 1. → 0 or the first failure of a copy, a replacement or the application.
int DrawingBindBorrowedRecords(DatabaseImpl* db);

// ---- Reading the class-record section
// ------------------------------------------------------------------------

// The normal open's reader of the framed class-record section at the filer's position (installed by
// FileLayoutHooksInstall): the sentinel (66 when it differs), the body's length, the records
// (ClassRecordsReadBinary), the CRC (65 on a mismatch while CRC checking is on) and the closing sentinel
// (66). size, the file header's entry, must hold the frame (67 otherwise).
int ClassRecordsSectionRead(DatabaseImpl* db, FilerBase* filer, std::uint32_t size);

}  // namespace drafter
