// Tests of the editing layer's hook records: the front functions before and after a record is installed,
// the drawing-state operations reaching the application, and the application's least services.
#include "editing/editing_hooks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/editing_services.h"
#include "editing/current_entity.h"
#include "foundation/stream.h"
#include "platform/temp_dir.h"

namespace drafter {
namespace editing_hooks_test {

// Checks how the editing layer's front functions pass their calls to the installed EditingAppHooks
// record, in three states: an empty record, a recording one and the application's own. The fixture
// swaps in an empty record before each test and puts the former one back afterwards. The recording
// hooks append to g_calls, and g_file serves only by its address, as the stream they hand out.
std::vector<std::string> g_calls;
PagedFile g_file{};

// The hooks capture nothing and leave their trace in g_calls. Arguments go into the text, so a
// kind of 4 must arrive as "modified 4".
EditingAppHooks Recording() {
    EditingAppHooks hooks;
    hooks.drawingStateTreeRebuild = [] { g_calls.push_back("rebuild"); };
    hooks.drawingStateTreeRelease = [] { g_calls.push_back("release"); };
    hooks.drawingMarkModified = [](int kind) { g_calls.push_back("modified " + std::to_string(kind)); };
    hooks.inputFlushTypeahead = [] { g_calls.push_back("flush"); };
    hooks.fontTablesResize = [] { g_calls.push_back("fonts"); };
    hooks.changedEntitiesRedraw = [] { g_calls.push_back("redraw"); };
    hooks.tempFileOpenNamed = [](const char* name) {
        g_calls.push_back(std::string("temp ") + name);
        return &g_file;
    };
    return hooks;
}

// Every front function and the two drawing-state operations, in one order.
PagedFile* CallAll() {
    DrawingStateReset();
    DrawingStateRelease();
    DrawingMarkModified(4);
    EditingFlushTypeahead();
    FontTablesResize();
    ChangedEntitiesRedraw();
    return TempFileOpenNamed("undo");
}

class EditingHooksTest : public testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        previous_ = EditingAppHooksInstall(EditingAppHooks{});
    }
    void TearDown() override { EditingAppHooksInstall(previous_); }
    EditingAppHooks previous_;
};

TEST_F(EditingHooksTest, WithoutARecordNothingIsThereButAnAnonymousTemporaryStream) {
    PagedFile* stream = CallAll();
    ASSERT_NE(nullptr, stream);
    EXPECT_NE(0u, stream->flags & kStreamTemporary);
    EXPECT_STREQ("", stream->name);
    EXPECT_TRUE(g_calls.empty());
    // Without a hook the stream is a real one that belongs to the caller, unlike g_file, which is
    // never closed.
    StreamDiscardAndNull(&stream);
}

TEST_F(EditingHooksTest, AnInstalledRecordReceivesEveryCall) {
    const EditingAppHooks empty = EditingAppHooksInstall(Recording());
    EXPECT_EQ(nullptr, empty.drawingMarkModified);
    EXPECT_EQ(&g_file, CallAll());
    const std::vector<std::string> expected = {"rebuild", "release", "modified 4", "flush",
                                               "fonts",   "redraw",  "temp undo"};
    EXPECT_EQ(expected, g_calls);
    // Installing gives the record back whole.
    const EditingAppHooks back = EditingAppHooksInstall(EditingAppHooks{});
    EXPECT_NE(nullptr, back.tempFileOpenNamed);
    EXPECT_NE(nullptr, back.changedEntitiesRedraw);
}

TEST_F(EditingHooksTest, TheApplicationsTempFileIsAWorkingStreamInThePrivateDirectory) {
    EditingServicesInstall();
    PagedFile* stream = TempFileOpenNamed("drawing1");
    ASSERT_NE(nullptr, stream);
    const char text[] = "kept for the command";
    // The size includes the terminating zero, so the text read back is a complete string. It is
    // written as one item, hence the result 1 and not a byte count.
    EXPECT_EQ(1u, StreamWrite(text, sizeof text, 1, stream));
    ASSERT_EQ(0, StreamSeek(stream, 0, 0));
    char back[sizeof text] = {};
    EXPECT_EQ(1u, StreamRead(back, sizeof back, 1, stream));
    EXPECT_STREQ(text, back);
    // The name asked for lies in the private directory, and is never made in the working directory.
    EXPECT_NE(nullptr, std::strstr(stream->name, kTempDirPrefix));
    EXPECT_NE(0, access("drawing1.tmp", F_OK));
    EXPECT_EQ(0, StreamClose(stream));
}

TEST_F(EditingHooksTest, TheApplicationMarksTheDrawingModifiedByOringTheKinds) {
    EditingServicesInstall();
    // The word outlives a single test, so it is cleared before counting on its value.
    DrawingModifiedWordClear();
    DrawingMarkModified(1);
    DrawingMarkModified(4);
    DrawingMarkModified(1);
    // 1 | 4 | 1 is 5; adding the kinds would give 6, so the repeated 1 tells the two apart.
    EXPECT_EQ(5, DrawingModifiedWord());
    DrawingModifiedWordClear();
    EXPECT_EQ(0, DrawingModifiedWord());
}

}  // namespace editing_hooks_test
}  // namespace drafter
