// The tagged interchange import: the command that reads a .dfi file in either form, the test for a
// drawing that holds nothing but a new drawing's defaults, and the section-level reader.
//
//   ExchangeTaggedImportCommand(nullptr);        // asks for the file, reads it
//   if (DrawingHasOnlyDefaults()) ...             // a full import would replace the drawing
//   ExchangeTaggedReadFile(stream, merge, binary, nullptr);
//
// Into a drawing that holds only defaults the import is full: when the header section is met the old
// drawing is destroyed and a new one made with the file's handle seed, then the classes, tables, blocks,
// entities and objects of the file are read into it and the header's values applied; a failure leaves an
// empty default drawing ((157,11)). Into any other drawing, and for a file without a header, the import
// merges: only the entities are read, under new handles (the handle map translates the file's handles in
// their extended data), as one undoable step that a failure takes back whole.
//
// The file's groups come one at a time through ExchangeTaggedReadGroup (exchange_streams.h); every failure
// prints its (158,n) message and the position report, which names the group counter.
#pragma once

#include "foundation/object_id.h"

namespace drafter {

struct PagedFile;

// ---- Constants -------------------------------------------------------------------------------------------

// The import's file prompt flags and path-search flags.
constexpr int kImportFileFlags = 0x800;
constexpr int kImportSearchFlags = 40;
// The undo mark that brackets a merge.
constexpr int kImportUndoMark = 4;
// The system option bit that runs the audit after an import.
constexpr int kImportAuditOption = 0x10;
// The most viewports a drawing keeps active (the header's maximum viewport count is clamped to it).
constexpr int kImportViewportLimit = 16;

// Messages: the command's (group 157) and the reader's (group 158).
constexpr int kImportCommandGroup = 157;
constexpr int kImportMsgFileTitle = 8;
constexpr int kImportMsgFilePrompt = 9;
constexpr int kImportMsgMergeNotice = 10;
constexpr int kImportMsgFullFailed = 11;
constexpr int kImportReadGroup = 158;
constexpr int kImportMsgBadGroup = 1;
constexpr int kImportMsgNoSectionName = 2;
constexpr int kImportMsgSectionNameCode = 3;
constexpr int kImportMsgBadHeader = 4;
constexpr int kImportMsgBadSeed = 5;
constexpr int kImportMsgUnknownSection = 6;
constexpr int kImportMsgEmptyBlock = 7;
constexpr int kImportMsgPosition = 8;

// ---- The command and its readers -------------------------------------------------------------------------

// stream: an open binary stream standing at its first group (a merge), or null to ask for the file. → a
// full import: 0 success, 1 failure; a merge: 0 success, -1 failure; 0 when the file prompt was cancelled
// (a file that cannot be opened sets CommandErrorFlag).
int ExchangeTaggedImportCommand(PagedFile* stream);
// 1 when the current drawing holds only the defaults of a new drawing (no blocks but the spaces, no views,
// no coordinate systems; at most one layer, text style, linetype, application id and dimension style; only
// the active viewport configuration; at most two viewports; no entity but the overall viewport), else 0
// (also where a table or a record cannot be fetched).
int DrawingHasOnlyDefaults();
// Reads the file from the stream's position → 0 (failed with CommandErrorFlag set, or succeeded without
// warning) or 1 (succeeded with the entity reader's warning). newEntities: where the first merged entity's
// id goes (null: not wanted).
int ExchangeTaggedReadFile(PagedFile* stream, int merge, int binary, ObjectId* newEntities);

// The import's position report after a failure: (158,8) with the group counter.
void ExchangeTaggedPositionReport();

// ---- Event hub notifications ------------------------------------------------------------------------------

// The import's and the export's notices to the event hub's listeners, with the current drawing.
void NotifyInterchangeInBegin();
void NotifyInterchangeInAbort();
void NotifyInterchangeInEnd();
void NotifyInterchangeOutBegin();
void NotifyInterchangeOutAbort();
void NotifyInterchangeOutEnd();

}  // namespace drafter
