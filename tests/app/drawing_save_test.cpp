// SAVE, SAVEAS, the automatic save and the write road through the command loop: which name a save takes
// (or which message refuses it) by drawing and answer; the lock rules; failures injected into the write,
// the backup link, the rename and the writer keep the old file byte for byte, the modified mark, and leave
// no temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>

#include "app/change_marks.h"
#include "app/command_numbers.h"
#include "app/drawing_operations.h"
#include "app/drawing_save_command.h"
#include "app/session_loop.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "app/settings.h"
#include "foundation/path.h"
#include "database/api/api_model_entities.h"
#include "entities/geometry_helpers.h"
#include "foundation/lock_file.h"
#include "modelling/kernel/kernel.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "platform/file_fault.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace drawing_save_test {

// Two routes lead into the save code. Table tests that need prompts feed a script to the command
// loop through Run or RunAgain, while the lock and failure tests build an opened drawing by hand
// with OpenPlan and call DrawingSave directly. Results are judged mainly by comparing file bytes
// taken before and after, together with the printed text, the modified mark and the dot-files left
// in the folder. Settings, injected faults, the file seam and the drawing's lock are process-wide,
// so rows that share a test must undo them before the next row, and TearDown undoes them between
// tests.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// The two settings the tests choose ("" unset); every other name is the session's.
std::string g_fileLocking;
std::string g_autoSaveMinutes;
// The returned pointer leads into the global string's own buffer, so it holds only until that
// string is next assigned. An empty string is reported as nullptr, which is how a test says "not
// set" rather than "set to nothing".
const char* TestSettings(const char* name) {
    if (std::strcmp(name, "FileLocking") == 0) return g_fileLocking.empty() ? nullptr : g_fileLocking.c_str();
    if (std::strcmp(name, kAutoSaveSetting) == 0)
        return g_autoSaveMinutes.empty() ? nullptr : g_autoSaveMinutes.c_str();
    return SessionSettingLookup(name);
}

class DrawingSaveTest : public HeadlessSession {
protected:
    // The base SetUp runs first and the test's lookup is installed last, after both strings are
    // cleared, so a test starts with the two settings unset whatever the previous one chose.
    void SetUp() override {
        HeadlessSession::SetUp();
        g_fileLocking.clear();
        g_autoSaveMinutes.clear();
        SettingLookupSet(&TestSettings);
    }
    void TearDown() override {
        // Faults and the seam go before the lock release and the base TearDown, so that a failure
        // injected by a test cannot strike the cleanup. Tests that released the lock themselves
        // pass through here too, so DrawingLockRelease must accept being called with nothing held.
        FileFaultClear();
        DrawingSaveFileSeamSet({});
        DrawingLockRelease();
        SettingLookupSet(&SessionSettingLookup);
        HeadlessSession::TearDown();
    }

    // Runs the command loop again in the same test, as a new program run would.
    int RunAgain(const std::string& drawing, const std::string& script) {
        // The script still being read is stopped before the session is abandoned, and the loop,
        // modes and input state are reset only after that. Skipping a step would let the previous
        // row's state leak into the next run.
        ScriptFileControl(kScriptStop);
        SessionAbandon();
        SessionLoopReset();
        SessionModesGet() = SessionModes{};
        SessionModesGet().interactive = 0;
        InputStateReset();
        return Run(drawing, script);
    }

    // The longest piece of message (355, item) between its insertions, without the line end.
    static std::string Stem(int item) {
        // Walks the text from one '%' to the next and keeps the longest piece, the first one on a
        // tie. For "Ab %s cdef\n" the pieces are "Ab " (3) and " cdef" (5, its line end dropped),
        // so " cdef" is returned. The caller can then search the output without knowing what was
        // inserted.
        std::string text = MsgTextOr(kSaveGroup, item, "?");
        std::string best;
        std::size_t from = 0;
        for (;;) {
            const std::size_t at = text.find('%', from);
            std::string piece = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
            if (!piece.empty() && piece.back() == '\n') piece.pop_back();
            if (piece.size() > best.size()) best = piece;
            if (at == std::string::npos) return best;
            // An insertion is taken to be exactly two characters, '%' and one letter. A longer
            // form would leave its tail in the next piece, and a text ending in a bare '%' would
            // make substr throw.
            from = at + 2;
        }
    }

    // Names in the test folder that begin with "." (the road's temporary files).
    std::vector<std::string> Temporaries() const {
        // The rfind with position 0 is a prefix test. The entries "." and ".." are never delivered
        // by directory_iterator, so an empty result means that no dot-file exists. Full paths are
        // returned, which lets callers remove them directly; their order is unspecified.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(Path("")))
            if (entry.path().filename().string().rfind(".", 0) == 0) found.push_back(entry.path().string());
        return found;
    }

    // A current drawing named plan.dfd, saved once by the program's writer, modified, with the driver's
    // words of an opened drawing and (with lock) its lock stream.
    std::string OpenPlan(bool lock) {
        // MakeDrawing provides the file on disk and SessionDatabaseNew the current drawing in
        // memory. The operation words are then filled in by hand, because no command loop runs
        // here to open the file and set them.
        const std::string plan = MakeDrawing("plan");
        EXPECT_EQ(1, SessionDatabaseNew());
        DrawingOperationState& op = DrawingOperation();
        std::snprintf(op.path, sizeof op.path, "%s", plan.c_str());
        op.named = op.confirmed = 1;
        op.editFlag = 0;
        op.automaticName = 0;
        if (lock) {
            EXPECT_EQ(1, DrawingLockTake(plan.c_str()));
        }
        // Without this mark DrawingIsModified could not show whether a save cleared it; callers
        // expect 0 after a completed save and 1 after a refused one.
        ChangeWordMark(kChangeEntities);
        return plan;
    }
};

// ---- Which name a save takes ---------------------------------------------------------------------------

struct NameCase {
    const char* label;
    bool opened;         // the run opens plan.dfd (else an unnamed drawing)
    const char* script;  // after a CIRCLE that marks the drawing
    const char* written;     // the file that must now hold the drawing ("" none)
    const char* untouched;   // a file that must keep its bytes ("" none)
    int message;             // a (355, n) message the run must print (0 none)
};

TEST_F(DrawingSaveTest, TheNameTakenOrTheMessageThatRefusesIt) {
    // The script column holds only the answers under test. In "SAVEAS\nother\n\n" the first line
    // after the command is the name and the empty line answers the replace question; in "SAVE\n\n"
    // the empty line is the name itself.
    const NameCase cases[] = {
        {"SAVE of an unnamed drawing asks; an empty answer has no name", false, "SAVE\n\n", "", "", kSaveMsgNoName},
        {"SAVE of an unnamed drawing takes the typed name", false, "SAVE\nsketch\n", "sketch.dfd", "", 0},
        {"SAVE of an opened drawing asks nothing", true, "SAVE\n", "plan.dfd", "", 0},
        {"SAVEAS with an empty answer saves under the current name", true, "SAVEAS\n\n", "plan.dfd", "", 0},
        {"SAVEAS over an existing file: the default answer keeps it", true, "SAVEAS\nother\n\n", "", "other.dfd",
         kSaveMsgReplace},
        {"SAVEAS over an existing file: yes replaces it", true, "SAVEAS\nother\nY\n", "other.dfd", "plan.dfd",
         kSaveMsgReplace},
        {"a lone ~ asks again", true, "SAVEAS\n~\nthird\n", "third.dfd", "plan.dfd", 0},
        {"a folder is not a drawing file", true, "SAVEAS\nfolder.dfd\n", "", "plan.dfd", kSaveMsgCannotWrite},
        {"SAVEAS of the drawing's own file is a save under its name", true, "SAVEAS\nplan\n", "plan.dfd", "", 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The rows share one folder, so files written by an earlier row are removed first. A
        // leftover third.dfd, for example, would satisfy the existence check without a save. The
        // folder named folder.dfd needs remove_all and is made anew below.
        for (const char* name : {"plan.dfd", "plan.dfb", "other.dfd", "sketch.dfd", "third.dfd"})
            std::filesystem::remove(Path(name));
        std::filesystem::remove_all(Path("folder.dfd"));
        const std::string plan = MakeDrawing("plan");
        MakeDrawing("other");
        std::filesystem::create_directory(Path("folder.dfd"));
        const std::string before = Bytes(plan);
        const std::string otherBefore = Bytes(Path("other.dfd"));
        const std::string script = std::string("CIRCLE\n5,5\n2\n") + c.script + "QUIT\n";
        RunAgain(c.opened ? plan : "", Script(script));
        if (*c.written) {
            EXPECT_TRUE(Exists(Path(c.written)));
            // For other.dfd the reference is its own earlier content, for the remaining names it
            // is that of plan.dfd. So third.dfd must not only exist but also differ from the
            // opened drawing, which shows that the circle went into it.
            EXPECT_TRUE((c.written == std::string("other.dfd") ? otherBefore : before) != Bytes(Path(c.written)))
                << "the new drawing (with its circle) was not written\n" << Output();
        }
        if (*c.untouched) {
            const std::string& old = c.untouched == std::string("other.dfd") ? otherBefore : before;
            EXPECT_TRUE(old == Bytes(Path(c.untouched)));
        }
        // A zero means that no message is looked for; it does not assert that the run printed
        // none.
        if (c.message) {
            EXPECT_TRUE(Has(Output(), Stem(c.message))) << Output();
        }
        EXPECT_TRUE(Temporaries().empty());
    }
}

// Call the opened file A, the one after the first SAVE B and after the second C. The first SAVE
// leaves A as the backup, the second must replace it with B. The backup therefore has to differ
// both from A, which a stale backup would equal, and from C, the current file.
TEST_F(DrawingSaveTest, SavingOverTheOwnFileKeepsThePreviousVersionAsBackup) {
    const std::string plan = MakeDrawing("plan");
    const std::string first = Bytes(plan);
    Run(plan, Script("CIRCLE\n5,5\n2\nSAVE\nCIRCLE\n1,1\n1\nSAVE\nQUIT\n"));
    ASSERT_TRUE(Exists(Path("plan.dfb")));
    const std::string second = Bytes(Path("plan.dfb"));
    EXPECT_TRUE(first != second) << "the backup is the version of the first SAVE, not the opened file";
    EXPECT_TRUE(second != Bytes(plan));
    EXPECT_FALSE(Exists(Path("plan.df1"))) << "the lock file outlived the session";
}

// ---- Locks -----------------------------------------------------------------------------------------------

TEST_F(DrawingSaveTest, LockRules) {
    struct LockCase {
        const char* label;
        bool lockingOn;
        bool driverLock;    // the drawing's lock stream is held
        int foreignKind;    // another stream holds the drawing: 0 none, else the StreamLock mode
        int kind;
        int answer;
        int message;        // (355, n), 0 none
    };
    // The three refusals are told apart by message: no lock stream at all gives "cannot write", a
    // held lock that cannot be raised because of a reader gives "cannot relock", and with locking
    // off a lock file found beside the drawing gives "locked by".
    const LockCase cases[] = {
        {"locking on, the drawing's lock held", true, true, 0, kSaveKindCurrent, 1, 0},
        {"locking on, no lock stream", true, false, 0, kSaveKindCurrent, 0, kSaveMsgCannotWrite},
        {"locking on, a reader elsewhere: no writing lock", true, true, 1, kSaveKindCurrent, 0,
         kSaveMsgCannotRelock},
        {"locking off, no lock file", false, false, 0, kSaveKindCurrent, 1, 0},
        {"locking off, a lock file of another holder", false, false, 5, kSaveKindCurrent, 0,
         kSaveMsgLockedBy},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(Path("plan.dfd"));
        std::filesystem::remove(Path("plan.dfb"));
        // Locking on is the unset state, since TestSettings turns the empty string into nullptr;
        // only "off" is passed on as a value.
        g_fileLocking = c.lockingOn ? "" : "off";
        PagedFile* foreign = nullptr;
        const std::string plan = OpenPlan(c.lockingOn && c.driverLock);
        const std::string before = Bytes(plan);
        if (c.foreignKind) {
            // The row's own setting is put back before DrawingSave runs, so the change affects the
            // foreign stream alone.
            const std::string saved = g_fileLocking;
            g_fileLocking.clear();  // the other holder locks as a session with locking on
            foreign = StreamOpenByFlags(plan.c_str(), "d", c.foreignKind | kLockLetterL);
            g_fileLocking = saved;
            ASSERT_NE(nullptr, foreign);
        }
        std::string output;
        {
            // DrawingSave is called outside the command loop here, so its messages are caught by a
            // capture of their own. The text is copied out before the closing brace ends the
            // capture.
            ConsoleCapture capture;
            EXPECT_EQ(c.answer, DrawingSave(c.kind, kSaveRequestNormal));
            output = capture.Text();
        }
        if (c.message) {
            EXPECT_TRUE(Has(output, Stem(c.message))) << output;
        }
        // File and mark must agree: a refused save leaves the old bytes and the mark, while an
        // accepted one clears the mark.
        if (c.answer == 0) {
            EXPECT_TRUE(before == Bytes(plan));
            EXPECT_EQ(1, DrawingIsModified());
        } else {
            EXPECT_EQ(0, DrawingIsModified());
        }
        // The foreign stream, the drawing's lock and the current drawing all go before the next
        // row, which deletes plan.dfd and opens it afresh.
        if (foreign) StreamClose(foreign);
        DrawingLockRelease();
        CurrentDrawingDrop();
    }
}

// The typed name "copy" answers the SAVEAS prompt. Afterwards the lock file beside plan.dfd must
// be gone, one beside copy.dfd must exist, and the operation's path must name the new file, so
// that later saves and the final release act on it.
TEST_F(DrawingSaveTest, ANewNameTakesItsOwnLockAndLetsTheOldOneGo) {
    const std::string plan = OpenPlan(true);
    ASSERT_TRUE(Exists(Path("plan.df1")));
    Keys("copy\n");
    EXPECT_EQ(1, DrawingSave(kSaveKindSaveAs, kSaveRequestNormal));
    EXPECT_FALSE(Exists(Path("plan.df1"))) << "the old name's lock is still held";
    EXPECT_TRUE(Exists(Path("copy.df1")));
    EXPECT_EQ(Path("copy.dfd"), std::string(DrawingOperation().path));
    // The new lock is held for reading by others only: a writer elsewhere is refused.
    PagedFile* writer = StreamOpen(Path("copy.dfd").c_str(), "wd");
    EXPECT_EQ(nullptr, writer);
    if (writer) StreamClose(writer);
    DrawingLockRelease();
    EXPECT_FALSE(Exists(Path("copy.df1")));
    CurrentDrawingDrop();
}

// ---- Failures on the write road (a write, the drawing writer, a body, the backup link, the rename) ---------------------------------------------------------------------------

int g_linkCalls = 0;
// Fails as link() does across file systems, with -1 and EXDEV. The counter lets the test prove
// that the link was really tried before the copy; it is not reset, which is enough while a single
// row uses this function.
int FailingLink(const char*, const char*) {
    ++g_linkCalls;
    errno = EXDEV;
    return -1;
}
int FailingRename(const char*, const char*) {
    errno = EIO;
    return -1;
}
// Reports failure without putting anything into the stream, so the caller has to act on the status
// alone.
int FailingWriter(DatabaseImpl*, PagedFile*) {
    return kStatusIoError;
}

TEST_F(DrawingSaveTest, InjectedFailuresKeepTheOldFileAndTheMark) {
    // kRefused leaves the old file and no temporary. kSavedByCopy is a full success by the slower
    // way. kKeptInTemporary leaves the new drawing in exactly one temporary file because it could
    // not take its final name.
    enum Expect { kRefused, kSavedByCopy, kKeptInTemporary };
    struct FailureCase {
        const char* label;
        void (*inject)(const std::string& folder);
        Expect expect;
    };
    const FailureCase cases[] = {
        {"a write to the temporary file fails",
         [](const std::string&) { FileFaultInject(FileFaultOp::kWrite, kFileFaultDiskFull, 1); }, kRefused},
        {"the drawing writer fails", [](const std::string&) {
             DrawingSaveFileSeam seam;
             seam.write = &FailingWriter;
             DrawingSaveFileSeamSet(seam);
         },
         kRefused},
        {"a solid's body cannot be saved", [](const std::string&) {
             // The body fault is armed last, once the box is in the current space, so building it
             // is not disturbed. An ASSERT that fails in here returns from the lambda only, and
             // the row then goes on without its fault.
             auto* solid = new ApiSolid();
             ASSERT_EQ(0, ApiSolidMakeBox(solid, 2, 3, 4));
             ApiEntitySetDatabaseDefaults(solid, CurrentDatabaseWrapper());
             ASSERT_EQ(0, EntityAddToSpaceSimple(solid));
             KernelFaultInject("save body", 1);
         },
         kRefused},
        {"the backup cannot be made (neither link nor copy)",
         [](const std::string& folder) {
             // A folder occupies the backup's name, so neither a link nor a copied file can take
             // it. The file inside keeps a plain remove from clearing the folder away, which is
             // also why the loop below uses remove_all on plan.dfb.
             std::filesystem::create_directory(folder + "/plan.dfb");
             std::ofstream(folder + "/plan.dfb/keep") << "x";
         },
         kRefused},
        {"the link fails: the backup is a copy", [](const std::string&) {
             DrawingSaveFileSeam seam;
             seam.link = &FailingLink;
             DrawingSaveFileSeamSet(seam);
         },
         kSavedByCopy},
        {"the final rename fails", [](const std::string&) {
             DrawingSaveFileSeam seam;
             seam.rename = &FailingRename;
             DrawingSaveFileSeamSet(seam);
         },
         kKeptInTemporary},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(Path("plan.dfb"));
        std::filesystem::remove(Path("plan.dfd"));
        // The failed rename deliberately leaves its temporary behind; any row following such a one
        // would otherwise miscount.
        for (const std::string& temp : Temporaries()) std::filesystem::remove(temp);
        const std::string plan = OpenPlan(true);
        const std::string before = Bytes(plan);
        // The fault is armed only after OpenPlan and the byte snapshot, so it meets the save and
        // not the preparation. The last character of the folder path, its separator, is cut off
        // because the lambda adds its own "/".
        c.inject(Path("").substr(0, Path("").size() - 1));
        std::string output;
        int answer = 0;
        {
            ConsoleCapture capture;
            answer = DrawingSave(kSaveKindCurrent, kSaveRequestNormal);
            output = capture.Text();
        }
        // Faults and seam are cleared before the checks and the cleanup, which use files
        // themselves.
        FileFaultClear();
        KernelFaultInject(nullptr, 0);
        DrawingSaveFileSeamSet({});
        switch (c.expect) {
            case kRefused:
                EXPECT_EQ(0, answer);
                EXPECT_TRUE(before == Bytes(plan));
                EXPECT_EQ(1, DrawingIsModified());
                EXPECT_TRUE(Temporaries().empty());
                EXPECT_TRUE(Has(output, MsgTextOr(kSaveGroup, kSaveMsgFailed, "?"))) << output;
                break;
            case kSavedByCopy:
                EXPECT_EQ(1, answer);
                EXPECT_GE(g_linkCalls, 1);
                EXPECT_TRUE(before == Bytes(Path("plan.dfb")));
                EXPECT_TRUE(Exists(plan));
                EXPECT_EQ(0, DrawingIsModified());
                EXPECT_TRUE(Temporaries().empty());
                break;
            // The answer is 1 although plan.dfd still holds the old bytes, so a caller cannot read
            // 1 as "the file was replaced"; the modified mark tells that. The output must name the
            // temporary, the one place where the new drawing now exists.
            case kKeptInTemporary: {
                EXPECT_EQ(1, answer);
                EXPECT_TRUE(before == Bytes(plan)) << "the drawing's name must hold a whole drawing";
                EXPECT_EQ(1, DrawingIsModified()) << "the mark is cleared only after the rename";
                const auto temps = Temporaries();
                // Stops the test on any other count, since temps[0] is read next; TearDown still
                // releases the lock in that case.
                ASSERT_EQ(1u, temps.size());
                EXPECT_TRUE(Has(output, std::filesystem::path(temps[0]).filename().string())) << output;
                break;
            }
        }
        DrawingLockRelease();
        CurrentDrawingDrop();
    }
}

// The first run makes END's rename fail and must leave plan.dfd untouched. The seam and the
// leftover temporary are then removed, and the same edit is repeated: now the old bytes must be
// found in plan.dfb and new ones in plan.dfd.
TEST_F(DrawingSaveTest, EndWritesThroughTheSameRoadAndKeepsABackup) {
    const std::string plan = MakeDrawing("plan");
    const std::string before = Bytes(plan);
    DrawingSaveFileSeam seam;
    seam.rename = &FailingRename;
    DrawingSaveFileSeamSet(seam);
    EXPECT_EQ(3, Run(plan, Script("CIRCLE\n5,5\n2\nEND\nQUIT\n")));
    EXPECT_TRUE(before == Bytes(plan));
    DrawingSaveFileSeamSet({});
    for (const std::string& temp : Temporaries()) std::filesystem::remove(temp);
    RunAgain(plan, Script("CIRCLE\n5,5\n2\nEND\n"));
    EXPECT_TRUE(before == Bytes(Path("plan.dfb")));
    EXPECT_TRUE(before != Bytes(plan)) << Output();
}

// ---- Block write ----------------------------------------------------------------------------------------

int g_lines = 0;
// Stands in for STATUS at the end of the scripts. It rewinds the reader, then adds one for each
// line record until EntityReadNext returns nonzero, so the count describes the drawing as the
// block write left it.
int CountLines(const char*) {
    g_lines = 0;
    EntityReaderRewind();
    while (EntityReadNext() == 0) g_lines += EntityRecord().TypeCode == kTypeCodeLine;
    return kCommandDone;
}

TEST_F(DrawingSaveTest, BlockWriteSourcesAndRefusals) {
    struct BlockCase {
        const char* label;
        const char* script;   // after two lines drawn
        const char* written;  // "" none
        int group, item;      // a message the run prints (0 none)
        int linesLeft;
    };
    // LINE through 0,0 then 1,1 then 2,0 draws two lines, so linesLeft is 2 except where ALL
    // selects them and the write takes them out. In the rows with an unknown or a layout block the
    // "*" answers the repeated question, which is why b.dfd is written there despite the refusal.
    const BlockCase cases[] = {
        {"the whole drawing", "WBLOCK\nwhole\n*\n", "whole.dfd", 0, 0, 2},
        {"a block by its name", "INSERT\nother\n0,0\n\n\n\nWBLOCK\nb\nOTHER\n", "b.dfd", 0, 0, 2},
        {"an unknown block asks again", "WBLOCK\nb\nNOPE\n*\n", "b.dfd", kSaveGroup, kSaveMsgNoBlock, 2},
        {"a layout block is not written", "WBLOCK\nb\n*MODEL_AREA\n*\n", "b.dfd", kSaveGroup, kSaveMsgKindLayout,
         2},
        {"a name that cannot be a file", "WBLOCK\nbad*name\n", "", kBlockNameCheckGroup, kBlockNameCheckItem, 2},
        {"selected objects leave the drawing", "WBLOCK\npart\n\n0,0\nALL\n\n", "part.dfd", 0, 0, 0},
        {"an existing file is kept by the default answer", "WBLOCK\nother\n\n", "", kSaveGroup, kSaveMsgReplace,
         2},
    };
    Probe(kCmdStatus, &CountLines);
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* name : {"whole.dfd", "b.dfd", "part.dfd"}) std::filesystem::remove(Path(name));
        const std::string plan = MakeDrawing("plan");
        MakeDrawing("other");
        const std::string other = Bytes(Path("other.dfd"));
        RunAgain(plan, Script(std::string("LINE\n0,0\n1,1\n2,0\n\n") + c.script + "STATUS\nQUIT\n"));
        if (*c.written) {
            EXPECT_TRUE(Exists(Path(c.written))) << Output();
        }
        // Of the three possible targets only the row's own may exist, so a write under a wrong
        // name is caught as well.
        for (const char* name : {"whole.dfd", "b.dfd", "part.dfd"}) {
            if (std::string(name) != c.written) {
                EXPECT_FALSE(Exists(Path(name))) << name;
            }
        }
        if (c.group) {
            std::string text = MsgTextOr(c.group, c.item, "?");
            // Stem reads the save group only, so a fixed slice is used here: ten characters after
            // the first space. "There is no block" gives "is no bloc". With no space, npos + 1
            // wraps to 0 and the slice starts at the beginning. The slice must not reach an
            // insertion, or the output will not contain it.
            if (text.size() > 12) text = text.substr(text.find(' ') + 1, 10);
            EXPECT_TRUE(Has(Output(), text)) << Output();
        }
        EXPECT_EQ(c.linesLeft, g_lines);
        EXPECT_TRUE(other == Bytes(Path("other.dfd")));
        EXPECT_TRUE(Temporaries().empty());
    }
}

// ---- Automatic save -------------------------------------------------------------------------------------

std::int64_t g_now = 0;
// Time stands still unless a test changes g_now, which counts milliseconds.
std::int64_t TestClock() {
    return g_now;
}

TEST_F(DrawingSaveTest, AutomaticSaveKeepsNameAndMark) {
    const std::string plan = MakeDrawing("plan");
    const std::string before = Bytes(plan);
    // Set before the run and read back through SysVarGet, which checks that the text "2" arrives
    // as the short value 2.
    g_autoSaveMinutes = "2";
    SysVarResult minutes;
    SysVarGet(kAutoSaveSetting, nullptr, &minutes, 0);
    EXPECT_EQ(kSysVarShort, minutes.type);
    EXPECT_EQ(2, minutes.value.shortValue);
    g_now = 1767323045006;
    SessionClockSet(&TestClock);
    // A stand-in command moves the clock three minutes on; the prompt after it saves automatically.
    Probe(kCmdRedraw, [](const char*) {
        // Three minutes are 180000 ms, past the 120000 ms of the two-minute interval, so the
        // automatic save is due without any waiting.
        g_now += 3 * 60000;
        return kCommandDone;
    });
    std::string seen;
    // Path and mark are recorded while the session is still live. The expected "plan.dfd|1" shows
    // that the automatic save neither renamed the drawing nor counted as a real save.
    Probe(kCmdStatus, [&seen](const char*) {
        seen = std::string(DrawingOperation().path) + "|" + std::to_string(DrawingIsModified());
        return kCommandDone;
    });
    char autosave[kDrawingPathMax];
    DrawingAutoSaveName(autosave, sizeof autosave);
    // Removed beforehand so that finding the file after the run proves this run wrote it.
    std::filesystem::remove(autosave);
    Run(plan, Script("CIRCLE\n5,5\n2\nREDRAW\nSTATUS\nQUIT\n"));
    EXPECT_TRUE(Has(Output(), "Saving automatically to")) << Output();
    ASSERT_TRUE(Exists(autosave));
    EXPECT_TRUE(Has(seen, "plan.dfd|1")) << seen;
    EXPECT_TRUE(before == Bytes(plan));
    std::filesystem::remove(autosave);
}

}  // namespace drawing_save_test
}  // namespace drafter
