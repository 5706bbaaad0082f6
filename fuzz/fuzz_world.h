// The world every fuzz target runs in: the program's services started once, in the program's start-up
// order, and small helpers that hand a target's bytes to a reader as a memory stream or as a file.
//
// A target calls FuzzWorldStart() at the top of LLVMFuzzerTestOneInput (it does the work once), makes what
// the input needs (a database, a stream, a file), runs the reader and frees everything before it returns,
// so that one input leaves nothing behind for the next.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

class ApiDatabase;
struct PagedFile;

// Starts the services once (classes, hooks, pools, the message file when one is found).
void FuzzWorldStart();

// A new database with its handle table; with defaults, the tables, records and styles of a new drawing.
// Delete it with FuzzDrawingDelete.
ApiDatabase* FuzzDrawingNew(bool defaults);
void FuzzDrawingDelete(ApiDatabase* database);

// The normal open of a drawing file from the bytes (header, object map, header variables, class records,
// then every object read as the detach from the file reads them) into a new database → the database, or
// null when the open refused the bytes. Delete it with FuzzDrawingDelete.
ApiDatabase* FuzzDrawingOpen(const std::uint8_t* data, std::size_t size);

// A temporary memory stream holding the bytes, positioned at its start; null when it cannot be made.
// Close it with StreamClose.
PagedFile* FuzzStreamOf(const std::uint8_t* data, std::size_t size);

// The private directory of this process's files (made on first use, removed at exit).
const char* FuzzWorldDirectory();
// Writes the bytes to the file named name in the private directory; answers its full path, valid until
// the next call, or null when it cannot be written.
const char* FuzzFileOf(const std::uint8_t* data, std::size_t size, const char* name);

// Runs the bytes as a script file of that name through the real command loop on a new drawing, as
// `drafter "" job.dfc < /dev/null` runs one: standard input empty, the current directory this world's, at
// most lineCap script lines; the session ends at the prompt without saving.
void FuzzScriptSessionRun(const std::uint8_t* script, std::size_t size, const char* fileName, int lineCap);

}  // namespace drafter

// The libFuzzer entry every target defines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
