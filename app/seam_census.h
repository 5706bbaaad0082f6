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
//   waiting    its provider is a later subsystem, named in the note; the seam stays empty until it lands.
//
// A row is a setter ("ViewportListHooksSet") or one member of a hook record ("DimensionServices.
// pictureRebuild"). A record's row covers all its members; a member has a row of its own when its state
// differs from its record's. Where the seam can be read back, the row's probe answers whether it holds a
// hook now: the census test starts the program as main does and checks that every installed seam holds one
// and every waiting seam none.
//
// Adding a hook setter (a function named ...Set or ...Install in a header):
//   1. install it where the provider lives, from ProgramStart's order, and remove it in ProgramStop;
//   2. add its row to kSeamCensus in seam_census.cpp (installed, by which function; or value, why; or
//      waiting, for which subsystem), with a probe when the setter answers the previous hook;
//   3. a ...Set or ...Install function that sets no hook (a value of an object it is given, a module's own
//      state) goes into kSeamCensusNotSeams instead.
// The census test scans the headers and fails on a ...Set or ...Install function that has neither.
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

}  // namespace drafter
