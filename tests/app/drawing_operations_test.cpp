// Drawing open, save and end through the real command loop: an older-format drawing opened, converted and
// saved in the current format; the saved drawing carries its update time.
#include <gtest/gtest.h>

#include "app/change_marks.h"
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
    void Inspect(const std::string& path, Point2* low, Point2* high, DayMs* update) {
        static Point2 l, h;
        static DayMs u;
        Probe(kCmdStatus, [](const char*) {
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
    }
    // An older-format drawing of format index version written by the converter's writer → its path.
    std::string MakeOlderDrawing(const std::string& name, int version) {
        const std::string path = Path(name);
        EXPECT_EQ(1, SessionDatabaseNew());
        PagedFile* stream = StreamOpen(path.c_str(), "w+b");
        EXPECT_NE(nullptr, stream);
        EXPECT_EQ(0, OlderFormatWrite(CurrentDatabaseWrapper(), stream, version));
        StreamClose(stream);
        IgnoreResult(CurrentObjectRelease());
        EntityReaderReset();
        EntityAppendReset();
        AppDrawingDatabaseDestroy();
        LegacyIdCachesReset();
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
    Inspect(plan, &low, &high, &update);
    EXPECT_EQ(2461043, update.day);
    EXPECT_GT(update.ms, 3 * 3600000);  // after 03:04:05 of the fake clock's start
    EXPECT_EQ(0, DrawingIsModified());  // the open cleared what the END's session marked
}

}  // namespace drawing_operations_test
}  // namespace drafter
