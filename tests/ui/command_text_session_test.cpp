// End to end: a command sent with CommandSendCancelFirst while LIMITS waits for its corner cancels LIMITS and
// runs (the saved and reopened drawing shows only its change); ARRANGE through the command loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/frame_commands.h"
#include "devices/command_queue.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/limits.h"
#include "tests/app/headless_session.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/command_text.h"

namespace drafter {
namespace command_text_session_test {

// The keyboard of these runs: queued command text first (as the console's keyboard reads it), then the
// keys; when the keys reach the trigger the probe runs once (it sends with the cancel-first form).
struct Keyboard {
    static inline std::string keys;
    static inline std::size_t at = 0;
    static inline std::size_t trigger = std::string::npos;
    static inline void (*probe)() = nullptr;
    static int Next(int end) {
        if (at == trigger && probe) {
            void (*run)() = probe;
            probe = nullptr;
            run();
        }
        const int queued = CommandQueueNextChar();
        if (queued >= 0) return queued;
        return at < keys.size() ? static_cast<unsigned char>(keys[at++]) : end;
    }
    static void Install(const std::string& typed, std::size_t triggerAt, void (*run)()) {
        keys = typed;
        at = 0;
        trigger = triggerAt;
        probe = run;
        InputDeviceServices devices{};
        devices.displayQueueSync = [] { return Next(kInputKeyEnd); };
        devices.displayQueuePoll = [] { return Next(kInputKeyNone); };
        InputDeviceServicesSet(devices);
        InputSessionServicesInstall();
    }
};

class CommandTextSessionTest : public HeadlessSession {
protected:
    void TearDown() override {
        CommandQueueClear();
        CommandTextReset();
        HeadlessSession::TearDown();
    }
    // The limits of the drawing at path, read by a probe in a session of their own.
    void LimitsOf(const std::string& path, Point2* low, Point2* high) {
        SessionLoopReset();
        static Point2 l, h;
        Probe(kCmdStatus, [](const char*) {
            LimitsGet(0, &l, &h);
            return kCommandDone;
        });
        EXPECT_EQ(0, Run(path, Script("STATUS\nQUIT\n", "probe")));
        *low = l;
        *high = h;
    }
};

TEST_F(CommandTextSessionTest, ACommandSentWhileLimitsWaitsCancelsItAndRuns) {
    const std::string plan = MakeDrawing("plan");
    // LIMITS has its lower corner and waits for the upper one when the window side sends the second command.
    const std::string typed = "LIMITS\n1,2\n";
    Keyboard::Install(typed + "END\n", typed.size(), [] {
        EXPECT_EQ(1, CommandEditorBusy());
        CommandSendCancelFirst("LIMITS\n10,20\n300,400\n");
    });
    EXPECT_EQ(0, Run(plan, ""));
    EXPECT_EQ(nullptr, Keyboard::probe) << "the probe ran";
    Point2 low{}, high{};
    LimitsOf(plan, &low, &high);
    EXPECT_DOUBLE_EQ(10, low.x);
    EXPECT_DOUBLE_EQ(20, low.y);
    EXPECT_DOUBLE_EQ(300, high.x);
    EXPECT_DOUBLE_EQ(400, high.y);
}

TEST_F(CommandTextSessionTest, IdleTheTextIsSentAloneAndRuns) {
    const std::string plan = MakeDrawing("plan");
    // At the command prompt nothing runs: no cancel text, the command just runs.
    Keyboard::Install("END\n", 0, [] {
        EXPECT_EQ(0, CommandEditorBusy());
        CommandSendCancelFirst("LIMITS\n5,6\n70,80\n");
        EXPECT_EQ(std::string("LIMITS\n5,6\n70,80\n"), std::string(CommandQueuePeek(), CommandQueueSize()));
    });
    EXPECT_EQ(0, Run(plan, ""));
    Point2 low{}, high{};
    LimitsOf(plan, &low, &high);
    EXPECT_DOUBLE_EQ(5, low.x);
    EXPECT_DOUBLE_EQ(80, high.y);
}

TEST_F(CommandTextSessionTest, ArrangeTilesTheDocumentWindowsOnceTheMainFrameExists) {
    static std::vector<std::pair<int, int>> sent;
    sent.clear();
    CommandTextInstall();
    // Without a main frame ARRANGE does nothing and asks nothing.
    EXPECT_EQ(0, Run("", Script("ARRANGE\nQUIT\n")));
    EXPECT_FALSE(Has(Output(), "Arrangement")) << Output();
    static int frame = 0;
    CommandTextFrameServices services;
    services.frame = &frame;
    services.clientMessage = [](int message, int argument) { sent.emplace_back(message, argument); };
    CommandTextFrameServicesSet(services);
    SessionLoopReset();
    EXPECT_EQ(0, Run("", Script("ARRANGE\nV\nARRANGE\nC\nARRANGE\n\nQUIT\n")));
    EXPECT_TRUE(Has(Output(), "Arrangement [Cascade/Horizontal/Vertical/Icons]")) << Output();
    EXPECT_EQ((std::vector<std::pair<int, int>>{{kMessageTile, 0}, {kMessageCascade, 0}}), sent);
}

// FLIPWINDOW through the command loop: without a text window (the console host) it says so and the drawing
// keeps what was drawn; with one it asks the frame to flip the text window and the main frame.
TEST_F(CommandTextSessionTest, FlipWindowWithoutATextWindowSaysSoAndWithOneFlips) {
    CommandTextInstall();
    const std::string plan = MakeDrawing("flip");
    EXPECT_EQ(0, Run(plan, Script("LINE\n1,1\n5,5\n\nFLIPWINDOW\nEND\n")));
    EXPECT_TRUE(Has(Output(), "There is no text window.")) << Output();
    SessionLoopReset();
    static int lines = 0;
    lines = 0;
    Probe(kCmdStatus, [](const char*) {
        EntityReaderRewind();
        while (EntityReadNext() == 0)
            if (EntityRecord().TypeCode == kTypeCodeLine) ++lines;
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe")));
    EXPECT_EQ(1, lines) << Output();

    static int frame = 0, textFrame = 0, flips = 0;
    flips = 0;
    TextWindowServices text;
    text.templateFirst = [] { return static_cast<void*>(&textFrame); };
    text.firstView = [](void* templ) { return templ; };
    text.frameHandle = [](void* view) { return view; };
    const TextWindowServices savedText = TextWindowServicesSet(text);
    CommandTextFrameServices services;
    services.frame = &frame;
    services.zOrderFlip = [](void* other) {
        ++flips;
        return other;
    };
    const CommandTextFrameServices savedFrame = CommandTextFrameServicesSet(services);
    SessionLoopReset();
    EXPECT_EQ(0, Run("", Script("FLIPWINDOW\nFLIPWINDOW\nQUIT\n")));
    (void)CommandTextFrameServicesSet(savedFrame);
    (void)TextWindowServicesSet(savedText);
    EXPECT_EQ(2, flips);
    EXPECT_FALSE(Has(Output(), "There is no text window.")) << Output();
}

}  // namespace command_text_session_test
}  // namespace drafter
