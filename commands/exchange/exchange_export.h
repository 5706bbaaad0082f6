// The tagged interchange export: the command that writes the drawing, or a selection of its entities, to
// a .dfi file in the text form (0 to 16 decimal places) or the binary form (after the 22-byte sentinel),
// and the writers it runs.
//
//   ExchangeTaggedExportCommand();                       // asks for the file and the form, writes it
//   ExchangeTaggedWriteDrawing(stream, 6);               // the whole drawing to an open stream
//   ExchangeTaggedWriteSelection(stream, -1, set);       // a selection's entities, binary
//
// The drawing goes out as header, classes, tables, blocks, entities and objects sections, then the
// end-of-file text. Every entity is written by its own tagged writer (ObjectEntityExport): ordinary
// blocks as their begin, their entities and their end; an external reference as its begin and end only;
// erased blocks and the dependent blocks of an external reference are left out. The file is written beside
// its target under a temporary name and renamed over it once it is whole, so that a failed export never
// leaves a part of a file in place of a good one.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

class ApiDatabase;
class ApiObject;
struct PagedFile;
struct SelectionSet;

// ---- Constants -------------------------------------------------------------------------------------------

// The decimal places of the text form: 0 to 16, 6 when the reply is empty; -1 the binary form.
constexpr int kExportPlacesDefault = 6;
constexpr int kExportPlacesMax = 16;
constexpr int kExportPlacesBinary = -1;
// The file prompt's flags (the export's and the import's).
constexpr int kExportFileFlags = 0x801;
// The places prompt's input flags: empty input and keywords allowed.
constexpr std::uint32_t kExportPlacesInputFlags = 12;
// The selection's filter options.
constexpr std::uint32_t kExportSelectOptions = 0x180;
// The keywords of the places prompt, by number: 1 binary, 2 and 3 a selection.
constexpr int kExportKeywordBinary = 1;
constexpr int kExportKeywordObjects = 2;
constexpr int kExportKeywordEntities = 3;
// The user break is asked before every 16th entity of the drawing writer; the selection writer counts 1
// per erased and 2 per written member and asks at 40.
constexpr int kExportBreakEvery = 16;
constexpr int kExportSelectionBreakCount = 40;
// Block-record flags: erased, external reference, dependent on one (interchange format).
constexpr int kExportBlockErased = 0x80;
constexpr int kExportBlockExternal = 4;
constexpr int kExportBlockDependent = 0x10;
// The message group of the export's reports and its items.
constexpr int kExportMessageGroup = 157;
constexpr int kExportMsgFileTitle = 1;
constexpr int kExportMsgFilePrompt = 2;
constexpr int kExportMsgPlacesPrompt = 3;
constexpr int kExportMsgPlacesKeywords = 4;
constexpr int kExportMsgSelectionPlacesPrompt = 5;
constexpr int kExportMsgSelectionKeywords = 6;
constexpr int kExportMsgCloseFailed = 7;
constexpr int kExportEntityMessageGroup = 159;
constexpr int kExportMsgShapeSkipped = 3;
constexpr int kExportMsgFieldKind = 4;

// ---- The command and its writers ----------------------------------------------------------------------

// → 0 on success, -1 on cancel or failure (a failed close prints (157,7) and sets CommandErrorFlag).
int ExchangeTaggedExportCommand();
// The current drawing to the stream (places: 0 to 16, or -1 for the binary form, whose sentinel the
// caller has written) → 0, or -1 on failure or user break.
int ExchangeTaggedWriteDrawing(PagedFile* stream, int places);
// The entities of the set, each with its attributes → 0, or -1 on failure or user break.
int ExchangeTaggedWriteSelection(PagedFile* stream, int places, SelectionSet* set);
// The current entity (the current object of the entity record) through its tagged writer. ownStream: the
// stream given becomes the output at 6 places for this entity. → 0 written or skipped, non-zero on failure.
int ExchangeTaggedWriteEntity(int ownStream, PagedFile* stream);

// Opens the object of the id and checks that it is a block-table record (an object without a class
// descriptor passes) → 0 with *out, or the open's status; 46 (out null, the object closed) for another
// kind. A failed close is a fatal report.
constexpr int kStatusNotBlockRecord = 46;
int ObjectOpenAsBlockRecord(ApiObject** out, ObjectId id, int mode, int openErased);

// ---- Higher layers ----------------------------------------------------------------------------------------

// What the export and the import commands need of the application: the drawing's name without its
// extension (the file prompts' default), the prompt-echo test, and making a new drawing current with its
// spaces. Installed at start-up; every member may be null (no default name, prompts echoed, the editing
// layer's CurrentDatabaseSet).
struct ExchangeCommandHooks {
    const char* (*drawingName)() = nullptr;
    int (*echoPrompts)() = nullptr;
    void (*makeCurrent)(ApiDatabase* database) = nullptr;
    // The current drawing put aside without being deleted (a full import replaces it only once the file is
    // read whole) → that drawing; without the hook the import deletes it at the file's header.
    ApiDatabase* (*detachCurrent)() = nullptr;
};
ExchangeCommandHooks ExchangeCommandHooksInstall(const ExchangeCommandHooks& hooks);
const ExchangeCommandHooks& ExchangeCommandHooksGet();

}  // namespace drafter
