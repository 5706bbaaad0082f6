// Drawing open, save and end operations: the parts built so far.
//
// DrawingOperationsInstall (run by ProgramStart) gives the drawing file's version detection the older
// header read (OlderHeaderReadHookSet, drawingfile/file_version.h), so that a file of format index 0 to
// 18 is checked in its own layout before the converter takes it.
#pragma once

namespace drafter {

struct PagedFile;

// The older header read of the version detection: OlderFormatHeaderRead on the stream → 0 or 61.
int DrawingOlderHeaderRead(PagedFile* stream);

void DrawingOperationsInstall();

}  // namespace drafter
