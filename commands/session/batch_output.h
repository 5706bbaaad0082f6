// The batch entity command: find and replace text over the drawing's texts, attributes and attribute
// definitions (message group 29).
//
// FINDREPLACE asks whether to replace every match at once (default yes); on no it asks whether to search
// the whole drawing or a selection, then reads the text to find, its replacement and a layer filter. The
// candidates (the matching entities) go to a temporary file, field by field; each is then changed at once
// or after a yes/no/stop question. Every entity changed is recorded for undo (64 before, 128 after) and the
// whole run is one undo group.
//
//     BatchEntityCommand();   // FINDREPLACE
#pragma once

#include <cstdint>
#include <string>

#include "devices/picture_render.h"
#include "foundation/object_id.h"

namespace drafter {

// Message group of the module (its texts live in data/messages/0029_batch_output.txt).
constexpr int kBatchGroup = 29;
// Undo entity codes around a changed candidate and the group mark after a run that changed anything.
constexpr int kBatchUndoBefore = 64;
constexpr int kBatchUndoAfter = 128;
constexpr int kBatchUndoGroupMark = 32;
// Bytes of one candidate record in the temporary file: the entity id (32 bits), the matches in it (16 bits).
constexpr int kBatchCandidateBytes = 6;

// The counts of the last run (for the report and for tests).
struct BatchCounts {
    int candidates = 0;  // matching entities found
    int filtered = 0;    // matching entities the layer filter left out
    int changed = 0;     // entities changed
    int replaced = 0;    // occurrences replaced
};
const BatchCounts& BatchLastCounts();

// FINDREPLACE.
void BatchEntityCommand();

// ---- The drawing output command (message group 30) --------------------------------------------------------
//
// OUTPUT writes the drawing's extents, or the area of a selection, in one of three kinds: 0 a PNG picture
// through the image plotter, 1 an SVG of the plotted vectors and polygons, 2 the clipboard of the window
// side (the console host has none: the command fails with its message). A file name is asked until the file
// opens; a name typed becomes the next default. Any failure deletes the file and sets CommandErrorFlag.

constexpr int kOutputGroup = 30;
constexpr int kOutputKindPng = 0;
constexpr int kOutputKindSvg = 1;
constexpr int kOutputKindClipboard = 2;
// The longest output file name (the name field) and the remembered default (longer names are refused, not
// cut).
constexpr int kOutputNameMax = 80;
constexpr int kOutputDefaultMax = 59;
// The selection's option mask.
constexpr std::uint32_t kOutputSelectMask = 0x180;
// The paper of an output: inches at the image plotter's resolution.
constexpr double kOutputPaperWidth = 8.0;
constexpr double kOutputPaperHeight = 6.0;

// The clipboard writer of the window side (kind 2): the SVG text → 0, or -1 when it cannot take it.
using OutputClipboardFn = int (*)(const char* svg);
OutputClipboardFn OutputClipboardSet(OutputClipboardFn writer);

// The pictures of the drawing for other programs (DrawingPictureRender's renderer, installed at start-up):
// the SVG and PNG of OUTPUT for the entities' area, one viewport's view (made current meanwhile) or the
// drawing's extents (-1) → 1, or 0 when a kind asked for could not be made.
int OutputPictureRender(int kinds, const ObjectId* entities, std::size_t count, int viewportId,
                        DrawingPicture* out);

// OUTPUT → 0 written, 1 failed (CommandErrorFlag set to the same).
int DrawingOutputCommand();
// The remembered default name (empty until a name is typed).
const char* OutputDefaultName();

// Replaces every occurrence of find in text (case-sensitive, left to right, no overlap) → the count.
int BatchReplaceAll(std::string* text, const std::string& find, const std::string& replacement);

}  // namespace drafter
