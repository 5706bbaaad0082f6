// The seam census: every hook setter and hook-record member of the program, and what fills it.
//
// A lower folder calls upward only through a hook that a higher folder installs at start-up
// (app/program_startup.cpp, ProgramStart). This table lists each such seam once, with one of three states:
//
//   installed  the program installs it; the note names the function that does (ProgramStart itself, one
//              of the install functions it calls, or the start-up step that installs it later: the first
//              drawing made, the paging start-up, the kernel's start-up);
//   value      a plain value or a test seam: null (or the module's own default) is what the program runs
//              with; the note says why;
//   waiting    its provider comes with a later issue, named by its title in the note; the seam stays empty
//              until it lands.
//
// A row is a setter ("ViewportListHooksSet") or one member of a hook record ("DimensionServices.
// pictureRebuild"). A record's row covers all its members; a member has a row of its own when its state
// differs from its record's. Where the seam can be read back, the row's probe answers whether it holds a
// hook now: the census test starts the program as main does and checks that every installed seam holds one
// and every waiting seam none.
//
// Adding a hook (a function pointer, or a record of them, stored for a higher layer; its setter or a getter
// that hands out the storage to be written, whatever their names):
//   1. install it where the provider lives, from ProgramStart's order, and remove it in ProgramStop;
//   2. add its row to kSeamCensus in seam_census.cpp (installed, by which function; or value, why; or
//      waiting: the note begins with the title of the later issue that brings the provider, listed in
//      SeamCensusLaterIssues), with a probe when the seam can be read back;
//   3. a ...Set or ...Install function that sets no hook (a value of an object it is given, a module's own
//      state) goes into kSeamCensusNotSeams instead.
// The census test reads the headers for hook storage by what it is (function-pointer types, records with
// function-pointer members, and the namespace-scope functions that take one in or hand one out) and fails on
// one that has neither a row nor a place among the no-seams, and on a ...Set or ...Install function likewise.
// A provider only tests install is not installed: such a seam is a value (test seam) or waiting.
// The subsystem that builds a waiting provider moves its row to installed.
#pragma once

#include <cstddef>

namespace drafter {

enum class SeamState {
    kInstalled,  // installed by the program
    kValue,      // a plain value or a test seam
    kWaiting,    // waits for a later subsystem
};

struct SeamRow {
    const char* name;  // the setter, or Record.member
    SeamState state;
    const char* note;  // installed: by which function; value: why; waiting: the subsystem it waits for
    int (*held)();     // 1 when the seam holds a hook now, 0 when empty; null where it cannot be read back
};

// The census rows, sorted by state, then by name.
const SeamRow* SeamCensus(std::size_t* count);
// The ...Set and ...Install functions that set no hook.
const char* const* SeamCensusNotSeams(std::size_t* count);
// The row of a setter or Record.member, or null.
const SeamRow* SeamCensusFind(const char* name);
// The titles of the later issues that waiting rows wait for: a waiting row's note begins with one of them.
// The issue that lands a provider moves its rows to installed and its title out of this list.
const char* const* SeamCensusLaterIssues(std::size_t* count);

}  // namespace drafter
