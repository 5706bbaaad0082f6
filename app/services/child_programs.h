// Child programs: another program run without a shell while the main loop keeps serving.
//
//     const int result = ChildProgramRun("editor \"my notes.txt\"");
//     ProgramResultReport(result);   // prints what went wrong, if anything
//
// The command line is split into words (blanks separate them, double quotes group them, a line without a
// blank is the program alone); the first word is the program, found along PATH and then the support path
// (a name with '/' is taken as it stands), and started with the words as its argument vector: no word is
// ever interpreted by a shell. While it runs, the main loop's poll set is served (the command server
// answers, see platform/poll_watch.h); a quit posted meanwhile (QuitMessagePost) ends the wait at once.
#pragma once

#include <string>
#include <vector>

namespace drafter {

// ChildProgramRun's results besides a platform error code.
constexpr int kChildEnded = 0;
constexpr int kChildQuit = -1;
constexpr int kChildNotFound = 5001;
constexpr int kPlotProgramUnset = 5000;
// The platform error codes ProgramResultReport knows by number: the program file or its path missing,
// and no memory to start it (a start failure's errno is given in these numbers).
constexpr int kChildErrorFileMissing = 2;
constexpr int kChildErrorPathMissing = 3;
constexpr int kChildErrorNoMemory = 8;

// The words of a command line (see the head of this file).
std::vector<std::string> CommandLineWords(const char* line);

// Runs the program of the command line and waits for it → kChildEnded when it ended (whatever its exit
// code), kChildQuit when a quit was posted while waiting (the program goes on; it is not waited for),
// kChildNotFound when the program file was not found or could not be started for no other reason, else
// the error code of the start (kChildError... or another errno).
int ChildProgramRun(const char* commandLine);
// The window side's quit message: a wait for a child program answers kChildQuit at once.
void QuitMessagePost();

// Prints the message for a result of ChildProgramRun or of a plot-program run → code unchanged: 2 and 3
// (433, 2); 8 (433, 3); 5000 (433, 6); 5001 (433, 7); 0 and -1 nothing; any other (433, 7) with the
// run-time library's text for that error number.
int ProgramResultReport(int code);

}  // namespace drafter
