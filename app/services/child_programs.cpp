// Child programs.
#include "app/services/child_programs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/engine_startup.h"
#include "app/fatal_exit.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "platform/poll_watch.h"
#include "platform/process.h"

namespace drafter {

namespace {

constexpr int kResultGroup = 433;
// Raised by QuitMessagePost and lowered by ChildProgramRun, both when it starts and when it acts
// on the flag, so one quit ends at most one wait.
bool g_quitPosted = false;

// The support path's list (';'-separated) as a ':'-separated one.
std::string SupportDirectories() {
    const char* setting = SettingLookup(kSettingSupportPath);
    std::string list = setting ? setting : "";
    // Turns "/a;/b" into "/a:/b", the form PATH has, so that ProcessProgramFind can search both
    // lists in the same way.
    for (char& c : list)
        if (c == ';') c = ':';
    return list;
}

// A start failure's errno in the numbers the result report knows.
int StartErrorCode(int error) {
    // The report's numbers differ from errno: on Linux ENOTDIR is 20 and becomes 3, ENOMEM is 12
    // and becomes 8. An error without a case of its own goes through as its errno.
    switch (error) {
        case 0:
        case ENOEXEC:  // not a program: its number would read as "no memory"
            return kChildNotFound;
        case ENOENT:
            return kChildErrorFileMissing;
        case ENOTDIR:
            return kChildErrorPathMissing;
        case ENOMEM:
            return kChildErrorNoMemory;
        default:
            return error;
    }
}

}  // namespace

// Quotes are dropped and only switch the splitting off, so a"b c"d is the one word ab cd. A quote
// without its partner groups up to the end of the line. Null gives no words.
std::vector<std::string> CommandLineWords(const char* line) {
    std::vector<std::string> words;
    if (!line) return words;
    std::string word;
    bool inWord = false, quoted = false;
    for (const char* p = line; *p; ++p) {
        const char c = *p;
        if (c == '"') {
            quoted = !quoted;
            // A quote starts a word even with nothing inside it, so "" gives an empty word instead
            // of none.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

int ChildProgramRun(const char* commandLine) {
    // A quit posted before this run must not end its wait.
    g_quitPosted = false;
    const std::vector<std::string> words = CommandLineWords(commandLine);
    if (words.empty() || words[0].empty()) return kChildNotFound;
    char path[kPathMax];
    const char* searchPath = std::getenv("PATH");
    if (!ProcessProgramFind(words[0].c_str(), searchPath ? searchPath : "", path, sizeof path) &&
        !ProcessProgramFind(words[0].c_str(), SupportDirectories().c_str(), path, sizeof path))
        return kChildNotFound;
    std::vector<const char*> argv;
    // argv points into the strings of words, so words must stay unchanged until the child is
    // started.
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    ProcessChild child;
    const int failed = ProcessSpawn(path, argv.data(), &child);
    if (failed != 0) return StartErrorCode(failed);
    for (;;) {
        // The child's end is tested before the quit: a child that has already ended gives
        // kChildEnded even with a quit pending.
        if (ProcessReapIfEnded(&child, nullptr)) return kChildEnded;
        if (g_quitPosted) {
            g_quitPosted = false;
            ProcessRelease(&child);
            return kChildQuit;
        }
        // The poll set is served while the child runs; without a pidfd the wait polls.
        PollWatchWait(child.pidfd, child.pidfd >= 0 ? 1000 : 50);
    }
}

void QuitMessagePost() {
    g_quitPosted = true;
}

int ProgramResultReport(int code) {
    switch (code) {
        case kChildEnded:
        case kChildQuit:
            break;
        case kChildErrorFileMissing:
        case kChildErrorPathMissing:
            MessagePrint(MsgTextOr(kResultGroup, 2, "\nThe program file cannot be found.\n"));
            break;
        case kChildErrorNoMemory:
            MessagePrint(MsgTextOr(kResultGroup, 3, "\nNot enough memory to run the program.\n"));
            break;
        case kPlotProgramUnset:
            MessagePrint(MsgTextOr(kResultGroup, 6, "\nNo plot program is set.\n"));
            break;
        case kChildNotFound:
            MessagePrint(MsgTextOr(kResultGroup, 7, "\nThe program cannot be run.\n"));
            break;
        default:
        {
            // The error text follows on the same line.
            std::string text = MsgTextOr(kResultGroup, 7, "\nThe program cannot be run.\n");
            while (!text.empty() && (text.back() == '\n' || text.back() == '.')) text.pop_back();
            // errno carries the code to ErrnoReport, which is given only the text. It is set after
            // the message lookup, which could change errno itself.
            errno = code;
            ErrnoReport(text.c_str());
        }
            break;
    }
    return code;
}

}  // namespace drafter
