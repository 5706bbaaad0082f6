// Tool-bar settings and panel entries in the profile: the yes/no keys, the button size they switch, and the
// panel entries written and read back (every kind, hidden, the minimised frame, malformed entries refused).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/message_file.h"
#include "platform/ini.h"
#include "ui/framework/tool_settings.h"

namespace drafter {
namespace tool_settings_test {

// The program's message file (the entries' texts are its strings) and a profile in a folder of its own.
class ProfileCase : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MsgTableLoaded()) opened_ = MsgTableOpen(MsgTableDefaultPath(), nullptr) >= 0;
        char pattern[] = "/tmp/tool_settings_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        file_ = dir_ + "/drafter.ini";
        saved_ = ToolBarSettingsGet();
        savedGeometry_ = ToolButtonGeometryGet();
    }
    void TearDown() override {
        ToolBarSettingsGet() = saved_;
        ToolButtonGeometryGet() = savedGeometry_;
        std::filesystem::remove_all(dir_);
        if (opened_) MsgTableClose(0);
    }
    const char* F() const { return file_.c_str(); }
    std::string Read(const char* section, const char* key) const {
        char text[128] = "";
        IniReadString(F(), section, key, "", text, sizeof text);
        return text;
    }

    std::string dir_, file_;
    bool opened_ = false;
    ToolBarSettings saved_;
    ToolButtonGeometry savedGeometry_;
};

// ---- Settings ------------------------------------------------------------------------------------------------

TEST_F(ProfileCase, ButtonSizeFollowsTheLargeFlag) {
    ButtonSizeSet(1);
    EXPECT_EQ(32, ToolButtonSize());
    EXPECT_EQ(32, ToolButtonSizeA());
    EXPECT_EQ(32, ToolButtonSizeB());
    EXPECT_EQ(0, ToolBarSettingsGet().smallButtons);
    EXPECT_EQ(32 + 2 * ToolButtonGeometryGet().borderWidth, ToolButtonWidth());
    EXPECT_EQ(31 + 2 * ToolButtonGeometryGet().borderHeight, ToolButtonHeight());
    ButtonSizeSet(0);
    EXPECT_EQ(16, ToolButtonSize());
    EXPECT_EQ(1, ToolBarSettingsGet().smallButtons);
    EXPECT_EQ(16, ToolButtonGeometryGet().imageWidth);
    EXPECT_EQ(15, ToolButtonGeometryGet().imageHeight);
}

TEST_F(ProfileCase, YesNoReadTable) {
    struct Case {
        const char* stored;  // null: no key
        int start, value, result;
    } cases[] = {
        {"Y", 0, 1, 1}, {"N", 1, 0, 1}, {"maybe", 0, 0, 1}, {"maybe", 1, 1, 1},
        {"", 1, 1, 1},  {"y", 0, 0, 1}, {nullptr, 1, 1, 0}, {nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(file_);
        if (c.stored) {
            ASSERT_TRUE(IniWriteString(F(), "ToolBars", "K", c.stored));
        }
        int value = c.start;
        EXPECT_EQ(c.result, ProfileYesNoRead("K", &value, F())) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(c.value, value) << (c.stored ? c.stored : "(none)");
    }
}

TEST_F(ProfileCase, SettingsLoadAndSaveRoundTrip) {
    // Nothing stored: small buttons, tips on.
    ButtonSizeSet(1);
    ToolBarSettingsGet().toolTips = 0;
    ToolBarSettingsLoad(F());
    EXPECT_EQ(16, ToolButtonSize());
    EXPECT_EQ(1, ToolBarSettingsGet().toolTips);

    // Large buttons and tips off written, read back on the next start.
    ButtonSizeSet(1);
    ToolBarSettingsGet().toolTips = 0;
    EXPECT_EQ(1, ToolBarSettingsSave(F()));
    EXPECT_EQ("Y", Read("ToolBars", "LargeButtons"));
    EXPECT_EQ("N", Read("ToolBars", "ToolTips"));
    ButtonSizeSet(0);
    ToolBarSettingsGet().toolTips = 1;
    ToolBarSettingsLoad(F());
    EXPECT_EQ(32, ToolButtonSize());
    EXPECT_EQ(0, ToolBarSettingsGet().toolTips);

    // A text neither on nor off keeps the starting values.
    ASSERT_TRUE(IniWriteString(F(), "ToolBars", "LargeButtons", "large"));
    ASSERT_TRUE(IniWriteString(F(), "ToolBars", "ToolTips", "off"));
    ToolBarSettingsLoad(F());
    EXPECT_EQ(16, ToolButtonSize());
    EXPECT_EQ(1, ToolBarSettingsGet().toolTips);
}

// ---- Panel entries ------------------------------------------------------------------------------------------

TEST(ToolPanelSide, WordByKind) {
    const struct {
        int kind;
        std::uint32_t word;
    } cases[] = {{1, 0x2800}, {2, 0x2800}, {3, 0x8200}, {4, 0x1400}, {5, 0x4100}, {0, 0x2800}, {9, 0x2800}};
    for (const auto& c : cases) EXPECT_EQ(c.word, ToolPanelSideWord(c.kind)) << c.kind;
}

// A panel holder as the writer sees it.
struct Holder {
    ToolPanelRecord record{"Draw", 7, 8, 2, kToolPanelTop, 1};
    ToolPanelStateSource source;
    Holder() {
        source.record = &record;
        source.group = "DRAFTER";
    }
};

TEST_F(ProfileCase, EntryRoundTripTable) {
    struct Case {
        const char* what;
        int kind, exists, visible, minimised, floating;
        std::string text;        // the entry written
        int shown, p0, p1, p2;   // the record read back (the third kept for docked kinds)
    } cases[] = {
        {"floating, from its frame", 1, 1, 1, 0, 1, "ShowFloat120,-40,3", 1, 120, -40, 3},
        {"floating, no window", 1, 0, 0, 0, 0, "HideFloat7,8,2", 0, 7, 8, 2},
        {"top, docked place", 2, 1, 1, 0, 0, "ShowTop1,4", 1, 1, 4, 5},
        {"bottom, hidden", 3, 1, 0, 0, 0, "HideBottom1,4", 0, 1, 4, 5},
        {"left, minimised frame", 4, 1, 0, 1, 0, "ShowLeft1,4", 1, 1, 4, 5},
        {"right, no window", 5, 0, 0, 0, 0, "HideRight7,8", 0, 7, 8, 5},
    };
    for (const Case& c : cases) {
        Holder h;
        h.record.kind = c.kind;
        h.source.windowExists = c.exists;
        h.source.windowVisible = c.visible;
        h.source.frameMinimised = c.minimised;
        h.source.floatingQuery = c.floating;
        h.source.frameLeft = 120;
        h.source.frameTop = -40;
        h.source.currentValue = 3;
        h.source.placeA = 4;
        h.source.placeB = 1;
        ASSERT_EQ(1, ToolPanelStateWrite(h.source, F())) << c.what;
        EXPECT_EQ(c.text, Read("ToolPanels", "Draw@DRAFTER")) << c.what;

        ToolPanelRecord back("Draw", 0, 0, 5, kToolPanelTop, c.shown ? 0 : 1);
        ASSERT_EQ(1, ToolPanelStateRead(&back, "DRAFTER", "Draw", F())) << c.what;
        EXPECT_EQ(c.kind, back.kind) << c.what;
        EXPECT_EQ(c.shown, back.shown & 1) << c.what;
        EXPECT_EQ(c.p0, back.placement[0]) << c.what;
        EXPECT_EQ(c.p1, back.placement[1]) << c.what;
        EXPECT_EQ(c.p2, back.placement[2]) << c.what;
    }
}

TEST_F(ProfileCase, KindOutsideTheRangeIsNotWritten) {
    Holder h;
    for (int kind : {0, 6, -1}) {
        h.record.kind = kind;
        EXPECT_EQ(0, ToolPanelStateWrite(h.source, F())) << kind;
    }
    EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(ProfileCase, MalformedEntriesLeaveTheRecord) {
    const char* const texts[] = {
        "ShowTop1",           // one number only
        "ShowFloat1,2",       // floating needs three
        "ShowTop",            // no numbers
        "Top1,2",             // no visibility
        "ShowMiddle1,2",      // no kind
        "ShowTop1;2",         // not the format's separator
        "ShowTop1,2,3",       // more than a docked entry holds
        "ShowTopx,2",         // not a number
        "",
    };
    for (const char* text : texts) {
        ASSERT_TRUE(IniWriteString(F(), "ToolPanels", "Draw@DRAFTER", text));
        ToolPanelRecord record("Draw", 7, 8, 2, kToolPanelBottom, 0);
        EXPECT_EQ(0, ToolPanelStateRead(&record, "DRAFTER", "Draw", F())) << text;
        EXPECT_EQ(kToolPanelBottom, record.kind) << text;
        EXPECT_EQ(0, record.shown) << text;
        EXPECT_EQ(7, record.placement[0]) << text;
        EXPECT_EQ(8, record.placement[1]) << text;
        EXPECT_EQ(2, record.placement[2]) << text;
    }
    // No entry at all, or another group's.
    ToolPanelRecord record("Draw", 7, 8, 2, kToolPanelBottom, 0);
    EXPECT_EQ(0, ToolPanelStateRead(&record, "OTHER", "Draw", F()));
}

TEST(ToolPanelPositionOf, WindowOrRecord) {
    Holder h;
    int a = 0, b = 0, c = 0;
    ToolPanelPosition(h.source, &a, &b, &c);  // no window: the record
    EXPECT_EQ(7, a);
    EXPECT_EQ(8, b);
    EXPECT_EQ(2, c);
    EXPECT_EQ(7, ToolPanelPlaceB(h.source));
    EXPECT_EQ(8, ToolPanelPlaceA(h.source));
    h.source.windowExists = 1;  // docked window: the docking layer's place and 0
    h.source.placeA = 3;
    h.source.placeB = 6;
    ToolPanelPosition(h.source, &a, &b, &c);
    EXPECT_EQ(6, a);
    EXPECT_EQ(3, b);
    EXPECT_EQ(0, c);
    EXPECT_EQ("Draw@DRAFTER", ToolPanelKey(h.source));
}

}  // namespace tool_settings_test
}  // namespace drafter
