// Body records: kernel bodies inside the binary filers of the object layer.
//
// A record is an empty flag (1: no body, and nothing follows), then a file flag, a 16-bit version (1 when
// written; 0 and 1 are read) and the body set of body_transfer.h:
// - the drawing-file filer (kind 0, file flag 1) carries it as chunks of at most 4096 bytes, each a 32-bit
//   count and its bytes passed through the byte transform (records of version 0 carry them untransformed),
//   ended by a count of 0;
// - every other filer (file flag 0) carries it as one 32-bit length and the bytes, read exactly: the kernel's
//   reader looks ahead, so it never reads straight from the filer.
// Reading trusts nothing: a count above 4096 or below 0, a chunk or block past the end of the record give
// the stream error 73; data the kernel cannot restore 150. Only the undo snapshot (in-process bytes) ends the
// program on a failed restore.
#pragma once

#include <cstddef>

#include "database/filing/filer.h"
#include "foundation/small_array.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

// The most bytes a chunk of a drawing-file record holds.
constexpr int kBodyRecordChunkBytes = 4096;
// The version written; versions 0 and 1 are read.
constexpr std::int16_t kBodyRecordVersion = 1;
// A chunk, count or block of a record that the filer cannot give in full.
constexpr int kBodyRecordStreamError = 73;
// The source lines the fatal reports of a failed kernel stream save and restore name.
constexpr int kBodyRecordLineSave = 94;
constexpr int kBodyRecordLineRestore = 209;

// The byte transform of the chunks, in place (its own inverse).
void BodyRecordTransform(char* bytes, std::size_t count);

// Writes the bodies (a PtrArray of KernelBody*; trailing nulls are not counted) as one record. The
// filer's status, or 150 when the kernel cannot save a body into a drawing-file filer: then nothing of the
// record is written, the filer's status becomes 150 (when it had none) and the caller's write fails with it.
int BodiesWrite(FilerBase* filer, const PtrArray* bodies);
// Empties out and reads one record into it (the bodies are the caller's). 0; the filer's status or 73 when
// the record is cut short or damaged; 150 for a version other than 0 and 1 or bodies the kernel cannot
// restore (out empty).
int BodiesRead(FilerBase* filer, PtrArray* out);
// One body (a null body writes the empty record).
int BodyWrite(FilerBase* filer, KernelBody* body);
// The record's only body (null for an empty record): 150 when it holds more than one (none is kept).
int BodyRead(FilerBase* filer, KernelBody** out);

}  // namespace drafter
