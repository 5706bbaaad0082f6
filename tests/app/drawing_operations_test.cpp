// Drawing open, save and end: the operation's words and results against a stand-in driver (a table), the
// program's driver on files (names, read-only files, lock files), and through the real command loop an
// older-format drawing opened, converted and saved in the current format, and the save's update time.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <memory>

#include "app/change_marks.h"
#include "app/current_database.h"
#include "app/drawing_operations.h"
#include "app/drawing_save_command.h"
#include "foundation/lock_file.h"
#include "foundation/memory.h"
#include "database/tables/header_vars.h"
#include "drawingfile/file_version.h"
#include "editing/limits.h"
#include "editing/older_format/older_format_open.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace drawing_operations_test {

class DrawingOperationsTest : public HeadlessSession {
protected:
    // The limits and the update time of the drawing at path, read by a probe inside a session on it.
    // The drawing's limits and update time as a session sees them, and whether the drawing counted as
    // changed then.
    void Inspect(const std::string& path, Point2* low, Point2* high, DayMs* update, int* modified = nullptr) {
        static Point2 l, h;
        static DayMs u;
        static int m;
        Probe(kCmdStatus, [](const char*) {
            m = DrawingIsModified();
            LimitsGet(0, &l, &h);
            HeaderVars* header = DatabaseImplOf(CurrentDatabaseWrapper())->HeaderVariables();
            ApiDate date;
            HeaderVarsGetDate(header, kHeaderDateUpdate, &date);
            u = DayMs{date.DayNumber(), date.Milliseconds()};
            return kCommandDone;
        });
        SessionLoopReset();
        EXPECT_EQ(0, Run(path, Script("STATUS\nQUIT\n", "probe")));
        *low = l;
        *high = h;
        *update = u;
        if (modified) *modified = m;
    }
    // An older-format drawing of format index version written by the converter's writer → its path.
    std::string MakeOlderDrawing(const std::string& name, int version) {
        const std::string path = Path(name);
        EXPECT_EQ(1, SessionDatabaseNew());
        PagedFile* stream = StreamOpen(path.c_str(), "w+b");
        EXPECT_NE(nullptr, stream);
        EXPECT_EQ(0, OlderFormatWrite(CurrentDatabaseWrapper(), stream, version));
        StreamClose(stream);
        CurrentDrawingDrop();
        return path;
    }
    static int FileIsCurrent(const std::string& path) {
        PagedFile* stream = StreamOpen(path.c_str(), "rb");
        if (!stream) return -1;
        const int current = DrawingFileIsCurrent(stream);
        StreamClose(stream);
        return current;
    }
};

// Format indexes 18 (sound header, still the converter's) and 3 open through the converter; END writes the
// current format over the file, and the reopened drawing has the script's limits.
TEST_F(DrawingOperationsTest, OlderFormatDrawingOpensAndSavesInTheCurrentFormat) {
    for (const int version : {18, 3}) {
        SCOPED_TRACE(version);
        const std::string old = MakeOlderDrawing("old" + std::to_string(version) + ".dfo", version);
        ASSERT_EQ(0, FileIsCurrent(old));
        SessionLoopReset();
        EXPECT_EQ(kExitOk, Run(old, Script("LIMITS\n1,2\n30,40\nEND\n"))) << Output();
        EXPECT_EQ(1, FileIsCurrent(old));
        Point2 low{}, high{};
        DayMs update{};
        Inspect(old, &low, &high, &update);
        EXPECT_DOUBLE_EQ(1.0, low.x);
        EXPECT_DOUBLE_EQ(2.0, low.y);
        EXPECT_DOUBLE_EQ(30.0, high.x);
        EXPECT_DOUBLE_EQ(40.0, high.y);
    }
}

// The save stamps the drawing's update time: the fake clock's day (2026-01-02 is Julian day 2461043).
TEST_F(DrawingOperationsTest, SaveStampsTheUpdateTime) {
    const std::string plan = MakeDrawing("plan");
    SessionLoopReset();
    EXPECT_EQ(kExitOk, Run(plan, Script("LIMITS\n1,2\n30,40\nEND\n")));
    Point2 low{}, high{};
    DayMs update{};
    int modified = -1;
    Inspect(plan, &low, &high, &update, &modified);
    EXPECT_EQ(2461043, update.day);
    EXPECT_GT(update.ms, 3 * 3600000);  // after 03:04:05 of the fake clock's start
    EXPECT_EQ(0, modified);  // the open cleared what the END's session marked
}

// ---- The operation against a stand-in driver ---------------------------------------------------------

struct DriverScript {
    int result;      // the driver's answer
    int typeOut;     // the type it leaves (when negative)
    int newName;     // its new-name flag
};
DriverScript g_driver;
int g_driverCalls;
int g_displayCalls;
int g_displayResult;
int g_callbackCalls;
char* g_nameSeen;

int ScriptedDriver(int, const char*, int* type, char** nameOut) {
    ++g_driverCalls;
    g_nameSeen = nameOut ? *nameOut : nullptr;
    DrawingOperation().newName = g_driver.newName;
    if (g_driver.result < 0) *type = g_driver.typeOut;
    return g_driver.result;
}
int ScriptedDisplay(int) {
    ++g_displayCalls;
    return g_displayResult;
}
void CountingCallback() {
    ++g_callbackCalls;
}

// The operation's words and result for each type, driver answer, mark, chooser and display: the busy word
// comes back (also after a failure), the unnamed word follows the type (3 always unnamed, 0 always named,
// 1 the driver's new-name flag), a failed driver answers the type it left, a display that cannot start
// closes the drawing stream and answers -1, and the chooser turns 0 (only 0) into 2.
TEST_F(DrawingOperationsTest, OperationTable) {
    struct Case {
        const char* what;
        int type, mark, chooser, displayStarted, displayFails;
        DriverScript driver;
        int result, unnamed, displayCalls;
    } const cases[] = {
        {"open, marked", kDrawingOpOpen, 1, 0, 1, 0, {0, 0, 0}, 0, 0, 0},
        {"open, session code 4", kDrawingOpOpen, 0, 0, 1, 0, {4, 0, 0}, 4, 0, 0},
        {"save and end", kDrawingOpSaveEnd, 0, 0, 1, 0, {0, 0, 0}, 0, 1, 0},
        {"new, named", kDrawingOpNew, 1, 0, 1, 0, {0, 0, 0}, 0, 0, 0},
        {"new, default name", kDrawingOpNew, 0, 0, 1, 0, {0, 0, 1}, 0, 1, 0},
        {"new flag ignored for open", kDrawingOpOpen, 0, 0, 1, 0, {0, 0, 1}, 0, 0, 0},
        {"refused, marked", kDrawingOpOpen, 1, 0, 1, 0, {-1, kDrawingOpRefused, 0}, kDrawingOpRefused, 1, 0},
        {"refused, unmarked", kDrawingOpOpen, 0, 0, 1, 0, {-1, kDrawingOpRefused, 0}, kDrawingOpRefused, 0, 0},
        {"cancelled", kDrawingOpNew, 0, 0, 1, 0, {-5, kDrawingOpCancelled, 0}, kDrawingOpCancelled, 0, 0},
        {"chosen", kDrawingOpOpen, 0, 1, 1, 0, {0, 0, 0}, kDrawingOpChosen, 0, 0},
        {"chooser, code 3", kDrawingOpOpen, 0, 1, 1, 0, {3, 0, 0}, 3, 0, 0},
        {"display starts", kDrawingOpOpen, 0, 0, 0, 0, {0, 0, 0}, 0, 0, 1},
        {"display fails", kDrawingOpOpen, 0, 1, 0, 1, {0, 0, 0}, kDrawingOpEndSession, 0, 1},
        {"no display for a refusal", kDrawingOpOpen, 0, 0, 0, 1, {-1, kDrawingOpRefused, 0}, kDrawingOpRefused, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawingOperation() = DrawingOperationState{};
        DrawingOperationState& op = DrawingOperation();
        op.busy = 7;
        op.chooser = c.chooser;
        op.displayStarted = c.displayStarted;
        op.unnamed = 0;
        op.stream = StreamOpen(nullptr, "t");
        g_driver = c.driver;
        g_driverCalls = g_displayCalls = 0;
        g_displayResult = c.displayFails;
        DrawingOperationSeam seam;
        seam.driver = &ScriptedDriver;
        seam.displayStart = &ScriptedDisplay;
        const DrawingOperationSeam old = DrawingOperationSeamSet(seam);
        char stale[] = "stale";
        char* name = stale;
        EXPECT_EQ(c.result, DrawingFileOperation(c.type, &name, c.mark));
        DrawingOperationSeamSet(old);
        EXPECT_EQ(nullptr, name) << "the name out is cleared before the driver";
        EXPECT_EQ(nullptr, g_nameSeen);
        EXPECT_EQ(1, g_driverCalls);
        EXPECT_EQ(7, op.busy);
        EXPECT_EQ(c.unnamed, op.unnamed);
        EXPECT_EQ(c.displayCalls, g_displayCalls);
        EXPECT_EQ(c.displayStarted || (c.displayCalls && !c.displayFails) ? 1 : 0, op.displayStarted);
        EXPECT_EQ(c.result == kDrawingOpEndSession, op.stream == nullptr) << "the stream closes only then";
        DrawingStreamClose();
    }
}

// The file-operation counter goes up by 40 per operation; its callback runs when it is 0 or more then
// (failed operations count too).
TEST_F(DrawingOperationsTest, CounterAndCallback) {
    int counter = -81;
    DrawingOperationSeam seam;
    seam.driver = &ScriptedDriver;
    seam.counter = &counter;
    seam.counterCallback = &CountingCallback;
    const DrawingOperationSeam old = DrawingOperationSeamSet(seam);
    g_callbackCalls = 0;
    g_driver = {-1, kDrawingOpRefused, 0};
    DrawingOperation().displayStarted = 1;
    const int expectedCalls[] = {0, 0, 1, 2};  // -41, -1, 39, 79
    for (int n = 0; n < 4; ++n) {
        IgnoreResult(DrawingFileOperation(kDrawingOpOpen, nullptr, 0));
        EXPECT_EQ(-81 + 40 * (n + 1), counter);
        EXPECT_EQ(expectedCalls[n], g_callbackCalls) << n;
    }
    DrawingOperationSeamSet(old);
}

// ---- The program's driver on files ---------------------------------------------------------------------

TEST_F(DrawingOperationsTest, DrawingPathAddsTheExtensionOnlyWhenTheNameHasNone) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"plan", "plan.dfd"},
        {"plan.dfd", "plan.dfd"},
        {"plan.dfo", "plan.dfo"},
        {"v1.2/plan", "v1.2/plan.dfd"},
        {"/a.b/c.d/plan.v2", "/a.b/c.d/plan.v2"},
    };
    for (const auto& c : cases) {
        char out[kDrawingPathMax];
        DrawingPathOf(c.name, out, sizeof out);
        EXPECT_STREQ(c.path, out);
    }
}

// Open: the name without extension finds name.dfd; a missing file is refused with (65, 66); a file marked
// read-only opens with (44, 32) and is remembered as read-only; type 1 without a name begins the default
// drawing, unnamed; type 3 without a drawing does the same.
TEST_F(DrawingOperationsTest, DriverOpensNewAndDefaultDrawings) {
    const std::string plan = MakeDrawing("plan");
    DrawingOperationState& op = DrawingOperation();
    op.displayStarted = 1;
    op.nameHolder = "plan";
    char* name = nullptr;
    EXPECT_EQ(0, DrawingFileOperation(kDrawingOpOpen, &name, 1));
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("plan.dfd", name);
    delete[] name;
    EXPECT_NE(nullptr, op.stream);
    EXPECT_EQ(0, op.unnamed);
    EXPECT_EQ(0, op.readOnly);
    DrawingStreamClose();

    op.nameHolder = "absent";
    {
        ConsoleCapture capture;
        EXPECT_EQ(kDrawingOpRefused, DrawingFileOperation(kDrawingOpOpen, nullptr, 0));
        EXPECT_TRUE(Has(capture.Text(), Message(65, 66, "absent.dfd"))) << capture.Text();
    }
    EXPECT_EQ(nullptr, op.stream);

    std::filesystem::permissions(plan, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    op.nameHolder = "plan";
    {
        ConsoleCapture capture;
        EXPECT_EQ(0, DrawingFileOperation(kDrawingOpOpen, nullptr, 0));
        EXPECT_TRUE(Has(capture.Text(), Message(44, 32, "plan.dfd"))) << capture.Text();
    }
    EXPECT_NE(nullptr, op.stream);
    EXPECT_EQ(1, op.readOnly);
    DrawingStreamClose();

    op.nameHolder = nullptr;
    EXPECT_EQ(0, DrawingFileOperation(kDrawingOpSaveEnd, nullptr, 0));
    EXPECT_STREQ("drawing1.dfd", op.path);
    EXPECT_EQ(1, op.unnamed);
    EXPECT_EQ(0, op.readOnly);
}

// A drawing another holder is writing (its writing lock taken through the lock files) is refused; once
// the lock goes, it opens. The save takes the writing lock itself: held by another, END does not save.
TEST_F(DrawingOperationsTest, LockFilesGuardTheDrawing) {
    LockExtensionsInstall(kLockExtensionTable, kLockExtensionTableCount);
    LockSeam quick{};  // every member not set below stays null
    quick.sleepMs = [](int) {};
    const LockSeam oldSeam = LockSeamSet(quick);
    const std::string plan = MakeDrawing("plan");
    DrawingOperationState& op = DrawingOperation();
    op.displayStarted = 1;
    PagedFile* writer = StreamOpen(plan.c_str(), "wd");
    ASSERT_NE(nullptr, writer);
    ASSERT_EQ(1, LockFileExists(plan.c_str()));
    op.nameHolder = "plan";
    EXPECT_EQ(kDrawingOpRefused, DrawingFileOperation(kDrawingOpOpen, nullptr, 0));
    StreamClose(writer);
    EXPECT_EQ(0, LockFileExists(plan.c_str()));
    EXPECT_EQ(0, DrawingFileOperation(kDrawingOpOpen, nullptr, 0));
    EXPECT_EQ(1, LockFileExists(plan.c_str())) << "the open keeps the drawing's lock while it is open";
    DrawingLockRelease();
    EXPECT_EQ(0, LockFileExists(plan.c_str())) << "the open lets its reading lock go";
    DrawingStreamClose();

    // END while another holder writes the drawing: not saved, exit status 3, the file as it was; the
    // session goes on. While the session holds the drawing's lock no other writer gets one: the probe
    // lets it go first.
    static PagedFile* holder;
    static PagedFile* refused;
    static std::string held;
    held = plan;
    holder = nullptr;
    Probe(kCmdStatus, [](const char*) {
        refused = StreamOpen(held.c_str(), "wd");
        DrawingLockRelease();
        holder = StreamOpen(held.c_str(), "wd");
        return kCommandDone;
    });
    const std::string before = Bytes(plan);
    SessionLoopReset();
    EXPECT_EQ(kExitDrawingFailed, Run(plan, Script("STATUS\nLIMITS\n1,2\n30,40\nEND\n")));
    EXPECT_EQ(nullptr, refused) << "another writer got the drawing the session holds";
    ASSERT_NE(nullptr, holder);
    StreamClose(holder);
    EXPECT_EQ(before, Bytes(plan));
    EXPECT_TRUE(Has(Output(), Message(679, 40, plan.c_str()))) << Output();
    EXPECT_EQ(0, LockFileExists(plan.c_str()));
    LockSeamSet(oldSeam);
}

// ---- Session steps ---------------------------------------------------------------------------------------

// The display starts once; a display that cannot start ends the program through the fatal exit with
// (44, 78).
int g_startCalls;
int CountedDisplayStart(int) {
    ++g_startCalls;
    return 0;
}
int FailingDisplayStart(int) {
    return 1;
}
TEST_F(DrawingOperationsTest, SessionDisplayStartsOnceAndItsFailureIsFatal) {
    DrawingOperationSeam seam;
    seam.displayStart = &CountedDisplayStart;
    const DrawingOperationSeam old = DrawingOperationSeamSet(seam);
    g_startCalls = 0;
    DrawingOperation().displayStarted = 0;
    SessionDisplayStart();
    SessionDisplayStart();
    EXPECT_EQ(1, g_startCalls);
    EXPECT_EQ(1, DrawingOperation().displayStarted);
    DrawingOperationSeamSet(old);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string text = MsgTextOr(44, 78, "");
    ASSERT_FALSE(text.empty());
    EXPECT_EXIT(
        {
            DrawingOperationSeam failing;
            failing.displayStart = &FailingDisplayStart;
            DrawingOperationSeamSet(failing);
            DrawingOperation().displayStarted = 0;
            SessionDisplayStart();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "display device cannot be started");
}

// SupportFileOpenRead: 0 for a file that opens, the error number for one that does not; the file is
// closed again (its name can be removed and no lock file is left).
TEST_F(DrawingOperationsTest, SupportFileOpenReadAnswersTheOpenersError) {
    const std::string plan = MakeDrawing("plan");
    { std::ofstream(Path("notes.txt")) << "x"; }
    EXPECT_EQ(0, SupportFileOpenRead(plan.c_str()));
    EXPECT_EQ(0, LockFileExists(plan.c_str()));
    EXPECT_EQ(0, SupportFileOpenRead(Path("notes.txt").c_str()));
    EXPECT_EQ(ENOENT, SupportFileOpenRead(Path("absent.txt").c_str()));
    EXPECT_EQ(ENOENT, SupportFileOpenRead(""));
    EXPECT_NE(0, SupportFileOpenRead(Path("").c_str())) << "a folder is not a file to read";
}

// PoolBlockIsValid knows the pools' blocks only, without reading or reporting anything else.
TEST_F(DrawingOperationsTest, PoolBlockIsValidKnowsOnlyPoolBlocks) {
    void* block = MemAlloc(40);
    ASSERT_NE(nullptr, block);
    int onStack = 0;
    auto heap = std::make_unique<char[]>(64);
    EXPECT_EQ(1, PoolBlockIsValid(block));
    EXPECT_EQ(0, PoolBlockIsValid(nullptr));
    EXPECT_EQ(0, PoolBlockIsValid(&onStack));
    EXPECT_EQ(0, PoolBlockIsValid(heap.get()));
    MemFree(block);
}

// ---- Making a database current ------------------------------------------------------------------------

// A drawing read by the session is made current with checks: the eleven table ids are its own (block table
// first), the space block record ids are the ones the editing layer uses, and they go with the drawing.
TEST_F(DrawingOperationsTest, CurrentDatabaseKeepsTheTableAndSpaceIds) {
    const std::string plan = MakeDrawing("plan");
    static CurrentDatabaseIds seen;
    static ObjectId tables[kRecordKindCount];
    static ObjectId model, paper;
    static int noReader;
    Probe(kCmdStatus, [](const char*) {
        seen = CurrentDatabaseIdsGet();
        DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
        for (int kind = 1; kind <= kRecordKindCount; ++kind) tables[kind - 1] = db->TableId(kind);
        model = ModelSpaceId();
        paper = PaperSpaceId();
        noReader = ObjectHasNoReader(CurrentDatabaseWrapper());
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n")));
    for (int kind = 1; kind <= kRecordKindCount; ++kind) {
        EXPECT_EQ(tables[kind - 1], seen.tables[kind - 1]) << kind;
        EXPECT_NE(kNullObjectId, seen.tables[kind - 1]) << kind;
    }
    EXPECT_NE(kNullObjectId, seen.modelSpace);
    EXPECT_NE(seen.modelSpace, seen.paperSpace);
    EXPECT_EQ(model, seen.modelSpace);
    EXPECT_EQ(paper, seen.paperSpace);
    EXPECT_EQ(1, noReader) << "the whole drawing was read: no reader is left";
    EXPECT_EQ(nullptr, CurrentDatabaseIdsGet().database) << "the ids go with the drawing";
    EXPECT_EQ(kNullObjectId, CurrentDatabaseIdsGet().modelSpace);
}

// A database without a block table (one only this program's own code can hand over: every loader adds
// the space records) made current with checks is a fatal report.
TEST_F(DrawingOperationsTest, DatabaseWithoutSpaceRecordsMadeCurrentIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ApiDatabase* empty = new ApiDatabase(0);
            DatabaseMakeCurrent(empty);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "current_database");
}

}  // namespace drawing_operations_test
}  // namespace drafter
