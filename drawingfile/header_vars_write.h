// The header-variable section of the drawing file, write side.
//
// HeaderVarsWrite files a database's HeaderVars as section 0 of the drawing file, in the order that
// HeaderVarsRead (database/tables/header_vars.h) reads: positions 1 to 122, each with the packed writer's
// operation of its kind. The body is built in an object writer of its own and framed with the header
// sentinel and a CRC (FileSectionWrite). The ids written are collected; when the target is a
// reference-collecting filer (the save's wrapper) they are handed to it, so that the save's object walk
// starts from them.
#pragma once

#include "database/tables/header_vars.h"

namespace drafter {

class FilerBase;

// Writes one space-settings record (three points, two 2-D points, a real, a point, two vectors, the
// coordinate-system id) → the filer's status.
int HeaderViewBlockWrite(const HeaderViewBlock* block, FilerBase* filer);

// Writes the header section at the filer's position → 0, or the first failing status (a date, colour,
// space-record or dimension-block write that fails ends the section with its status; then nothing is
// written to the target).
int HeaderVarsWrite(const HeaderVars* header, FilerBase* filer);

}  // namespace drafter
