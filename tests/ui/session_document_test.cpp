// The session document on Qt's offscreen platform: the close query with the save question and what each
// answer does, the document's title, the session request; the drawing view's font as a logical font, its
// brushes, and files dropped on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/change_marks.h"
#include "app/command_dispatch.h"
#include "app/drawing_operations.h"
#include "app/frame_commands.h"
#include "app/session_loop.h"
#include "devices/command_queue.h"
#include "foundation/message_file.h"
#include "platform/message_box.h"
#include "ui/frame/main_frame.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/qt_host.h"
#include "ui/framework/window_prefs.h"
#include "ui/profile/profile_values.h"
#include "ui/view/screen_display.h"
#include "ui/view/session_document.h"
#include "ui/view/session_view.h"

namespace drafter {
namespace session_document_test {

// The box the question is shown in: its text, how often it came up, and the button the test presses.
struct Box {
    static int Hook(const char* text, const char*, unsigned style) {
        ++shown;
        Box::text = text ? text : "";
        Box::style = style;
        return answer;
    }
    static inline int answer = kBoxAnswerCancel;
    static inline int shown = 0;
    static inline unsigned style = 0;
    static inline std::string text;
};

// A private profile, the message file, an empty command queue and the words the document reads put back.
class SessionDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
            openedMessages_ = true;
        }
        char pattern[] = "/tmp/session_document_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        std::memcpy(savedProfile_, AppGet().profilePath, sizeof savedProfile_);
        std::snprintf(AppGet().profilePath, sizeof AppGet().profilePath, "%s/drafter.ini", dir_.c_str());
        savedDrawing_ = DrawingOperation();
        savedRequest_ = AppGet().sessionRequest;
        savedDocument_ = AppGet().sessionDocument;
        savedHost_ = AppGet().host;
        savedBox_ = MessageBoxSetHook(&Box::Hook);
        // No session runs unless a test says so (an earlier test's session may have left its word).
        savedRunning_ = SessionLoopStateGet().sessionRunning;
        SessionLoopStateGet().sessionRunning = 0;
        Box::shown = 0;
        Box::text.clear();
        WindowPrefsReset();
        ScreenDisplayReset();
        SessionDocumentStateReset();
        FrameCommandsReset();
        CommandQueueClear();
    }
    void TearDown() override {
        MessageBoxSetHook(savedBox_);
        SessionLoopStateGet().sessionRunning = savedRunning_;
        ChangeWordMark(0);
        DrawingOperation() = savedDrawing_;
        AppGet().sessionRequest = savedRequest_;
        AppGet().sessionDocument = savedDocument_;
        AppGet().host = savedHost_;
        AppMainFrameSet(nullptr);
        SessionDocumentStateReset();
        FrameCommandsReset();
        CommandQueueClear();
        WindowPrefsReset();
        ScreenDisplayReset();
        if (openedMessages_) MsgTableClose(0);
        std::memcpy(AppGet().profilePath, savedProfile_, sizeof savedProfile_);
        std::filesystem::remove_all(dir_);
    }
    static std::string Queued() { return std::string(CommandQueuePeek(), CommandQueueSize()); }

    std::string dir_;
    char savedProfile_[sizeof(Application::profilePath)] = {};
    bool openedMessages_ = false;
    DrawingOperationState savedDrawing_;
    int savedRequest_ = 0;
    SessionDocument* savedDocument_ = nullptr;
    Host* savedHost_ = nullptr;
    MessageBoxHook savedBox_ = nullptr;
    int savedRunning_ = 0;
};

// ---- Closing ---------------------------------------------------------------------------------------------

// Closing the main frame: with changes the question on the drawing's name, Yes saves and ends (END), No
// ends without saving (QUIT), Cancel keeps the session; the frame stays until the session has ended.
// Without changes the editor is told to quit; with no session the frame closes and a session is asked for.
TEST_F(SessionDocumentTest, TheCloseAnswersDecideWhatTheEditorIsSent) {
    const std::string path = dir_ + "/plan.dfd";
    struct Case {
        const char* name;
        int session;   // a session runs
        int modified;  // the drawing has changes
        int unnamed;
        int box;  // the button pressed
        bool closed;
        const char* sent;
        const char* question;  // "" when none is asked
        int request;           // the session request afterwards
    } cases[] = {
        {"changes, Yes", 1, 1, 0, kBoxAnswerYes, false, "END\n", "plan.dfd?", 0},
        {"changes, No", 1, 1, 0, kBoxAnswerNo, false, "QUIT\n", "plan.dfd?", 0},
        {"changes, Cancel", 1, 1, 0, kBoxAnswerCancel, false, "", "plan.dfd?", 0},
        {"unnamed, Yes", 1, 1, 1, kBoxAnswerYes, false, "END\n", "Save changes to Untitled?", 0},
        {"no changes, Yes", 1, 0, 0, kBoxAnswerYes, false, "QUIT\n", "", 0},
        {"no changes, No", 1, 0, 0, kBoxAnswerNo, false, "QUIT\n", "", 0},
        {"no changes, Cancel", 1, 0, 0, kBoxAnswerCancel, false, "QUIT\n", "", 0},
        {"no session", 0, 1, 0, kBoxAnswerCancel, true, "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainFrame frame;
        ASSERT_EQ(0, frame.MainFrameOnCreate());
        frame.show();
        QtHost host;
        host.MainWindowSet(&frame);
        AppGet().host = &host;
        AppGet().sessionRequest = 0;
        SessionLoopStateGet().sessionRunning = c.session;
        ChangeWordMark(c.modified ? kChangeEntities : 0);
        std::snprintf(DrawingOperation().path, sizeof DrawingOperation().path, "%s", path.c_str());
        DrawingOperation().unnamed = c.unnamed;
        CommandQueueClear();
        Box::shown = 0;
        Box::text.clear();
        Box::answer = c.box;

        EXPECT_EQ(c.closed, frame.close());
        EXPECT_EQ(!c.closed, frame.isVisible());
        EXPECT_EQ(c.sent, Queued());
        if (c.question[0]) {
            EXPECT_EQ(1, Box::shown);
            EXPECT_NE(std::string::npos, Box::text.find(c.question)) << Box::text;
            EXPECT_EQ(kBoxYesNoCancel, Box::style & kBoxButtonMask);
        } else {
            EXPECT_EQ(0, Box::shown);
        }
        EXPECT_EQ(c.request, AppGet().sessionRequest);
        AppGet().host = nullptr;
    }
}

// The session frame asks the same question: a refused close keeps it and its view.
TEST_F(SessionDocumentTest, TheSessionFrameAsksTooAndStaysOnCancel) {
    MainFrame frame;
    ASSERT_EQ(0, frame.MainFrameOnCreate());
    frame.show();
    QtHost host;
    host.MainWindowSet(&frame);
    AppGet().host = &host;
    auto* view = new SessionView;
    SessionFrame* session = SessionFrameCreate(&frame, view);
    EXPECT_EQ(session, AppSessionFrame());
    SessionLoopStateGet().sessionRunning = 1;
    ChangeWordMark(kChangeEntities);
    DrawingOperation().unnamed = 1;
    Box::answer = kBoxAnswerCancel;
    EXPECT_FALSE(session->close());
    EXPECT_EQ(1, Box::shown);
    EXPECT_EQ("", Queued());
    EXPECT_EQ(view, AppDrawingView());
    AppGet().host = nullptr;
    delete session;
    EXPECT_EQ(nullptr, AppSessionFrame());
}

// The document's close: its closing flag, and its windows go with the view's record fields.
TEST_F(SessionDocumentTest, TheDocumentsCloseTakesItsWindows) {
    MainFrame frame;
    ASSERT_EQ(0, frame.MainFrameOnCreate());
    auto* view = new SessionView;
    (void)SessionFrameCreate(&frame, view);
    SessionDocument document;
    document.nextSessionCode = -1;
    AppGet().sessionDocument = &document;
    SessionDocumentClose();
    EXPECT_EQ(1, SessionDocumentState().closing);
    EXPECT_EQ(nullptr, AppSessionFrame());
    EXPECT_EQ(nullptr, AppDrawingView());
    EXPECT_EQ(nullptr, ScreenDisplay().view);
    // The document's own close runs instead when it has one and goes on to another session.
    static int ownCloses = 0;
    ownCloses = 0;
    SessionDocumentOperations operations;
    operations.close = [] { ++ownCloses; };
    (void)SessionDocumentOperationsSet(operations);
    auto* second = new SessionView;
    SessionFrame* kept = SessionFrameCreate(&frame, second);
    document.nextSessionCode = 0;
    SessionDocumentClose();
    EXPECT_EQ(1, ownCloses);
    EXPECT_EQ(kept, AppSessionFrame());
    delete kept;
}

// The frame's notices reach the application's notifier while a session is asked for: a change of its
// window state is notice 3, with the frame's handle.
TEST_F(SessionDocumentTest, TheFramesWindowStateChangeIsNoticeThree) {
    static std::vector<int> codes;
    static std::intptr_t window = 0;
    codes.clear();
    window = 0;
    const AppEventNotifier saved = AppEventNotifierSet([](int code, const AppEventRecord& record) {
        codes.push_back(code);
        window = record.window;
    });
    AppGet().sessionRequest = 0;
    MainFrame frame;
    ASSERT_EQ(0, frame.MainFrameOnCreate());
    frame.show();
    QApplication::processEvents();
    frame.setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    EXPECT_TRUE(codes.empty()) << "no notices without a session";
    AppGet().sessionRequest = 1;
    frame.setWindowState(Qt::WindowNoState);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(kFrameNoticeThird, codes.back());
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(&frame), window);
    frame.MainFrameNotify0Handler();
    EXPECT_EQ(kFrameNoticeOther, codes.back());
    (void)AppEventNotifierSet(saved);
}

// ---- Title and session request ---------------------------------------------------------------------------

TEST_F(SessionDocumentTest, TheTitleSkipsTheDefaultAndAutomaticNamesAndComesFromAPath) {
    SessionDocument document;
    AppGet().sessionDocument = &document;
    MainFrame frame;
    ASSERT_EQ(0, frame.MainFrameOnCreate());
    AppMainFrameSet(&frame);
    auto* view = new SessionView;
    SessionFrame* session = SessionFrameCreate(&frame, view);
    struct Case {
        const char* name;
        int fromPath;  // SessionTitleFromPath, else SessionDocumentSetTitle
        const char* given;
        int automatic;
        const char* title;  // the title afterwards (the one before it when unchanged)
    } cases[] = {
        {"a name", 0, "plan.dfd", 0, "plan.dfd"},
        {"the default name", 0, "Untitled", 0, "plan.dfd"},
        {"while the name is automatic", 0, "other.dfd", 1, "plan.dfd"},
        {"a path", 1, "/work/site/house.dfd", 0, "house.dfd"},
        {"a path of an automatic name", 1, "/work/site/drawing1.dfd", 1, "Unnamed drawing"},
        {"an empty path", 1, "", 0, "Untitled"},
        {"a folder", 1, "/work/site/", 0, "Untitled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingOperation().unnamed = c.automatic;
        if (c.fromPath)
            SessionTitleFromPath(c.given);
        else
            SessionDocumentSetTitle(c.given);
        EXPECT_EQ(c.title, SessionDocumentState().title);
        EXPECT_EQ(QString::fromUtf8(c.title), session->windowTitle());
    }
    // The view's activation rebuilds the main window's title from the document's.
    EXPECT_EQ(0, SessionViewActivateDocument());
    EXPECT_EQ(QStringLiteral("Drafter - Untitled"), frame.windowTitle());
    // Without a session document the path gives no title.
    AppGet().sessionDocument = nullptr;
    SessionTitleFromPath("/work/site/house.dfd");
    EXPECT_EQ("Untitled", SessionDocumentState().title);
    delete session;
}

TEST_F(SessionDocumentTest, TheSessionRequestTwoRefreshesTheControls) {
    static int refreshes = 0;
    refreshes = 0;
    AppIdleServices idle = AppIdleServicesGet();
    const AppIdleServices saved = idle;
    idle.sessionRefresh = [] { ++refreshes; };
    (void)AppIdleServicesSet(idle);
    SessionRequestSet(1);
    EXPECT_EQ(1, AppGet().sessionRequest);
    EXPECT_EQ(0, refreshes);
    SessionRequestSet(kSessionRequestRefresh);
    EXPECT_EQ(2, AppGet().sessionRequest);
    EXPECT_EQ(1, refreshes);
    (void)AppIdleServicesSet(saved);
}

// ---- The view's font and brushes -------------------------------------------------------------------------

TEST_F(SessionDocumentTest, TheViewsFontRoundTripsAsALogicalFont) {
    struct Case {
        const char* face;
        int height, weight, italic;
        int heightBack, weightBack;
    } cases[] = {
        {"Serif", 16, 700, 1, -16, 700},
        {"Sans", -12, 400, 0, -12, 400},
        {"Monospace", 20, 600, 0, -20, 700},  // above 400 is bold
        {"Sans", 9, 100, 1, -9, 400},
    };
    {
        SessionView view;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.face);
            LogicalFontRecord in;
            std::snprintf(in.faceName, sizeof in.faceName, "%s", c.face);
            in.height = c.height;
            in.weight = c.weight;
            in.italic = static_cast<std::uint8_t>(c.italic);
            in.width = 5;
            view.ViewFontSet(in);
            LogicalFontRecord out;
            out.width = 99;
            view.ViewFontGet(&out);
            EXPECT_STREQ(c.face, out.faceName);
            EXPECT_EQ(c.heightBack, out.height);
            EXPECT_EQ(c.weightBack, out.weight);
            EXPECT_EQ(c.italic, out.italic);
            EXPECT_EQ(0, out.width);
            // The font the view draws with, and the display record's.
            EXPECT_EQ(-c.heightBack, view.ViewFontHandle()->pixelSize());
            EXPECT_EQ(c.weightBack == 700, view.ViewFontHandle()->bold());
            EXPECT_EQ(c.italic != 0, view.ViewFontHandle()->italic());
            EXPECT_EQ(view.ViewFontHandle(), ScreenDisplay().font);
        }
    }
    // The last one went to the profile with the view.
    ViewColours back;
    EXPECT_EQ(1, ViewFontLoad(back));
    EXPECT_EQ("Sans", back.face);
    EXPECT_EQ(0, back.bold);
    EXPECT_EQ(1, back.italic);
    EXPECT_EQ(nullptr, ScreenDisplay().font);
}

TEST_F(SessionDocumentTest, TheBrushesFollowTheColoursAndGoWithTheView) {
    {
        SessionView view;
        ScreenDisplayRecord& record = ScreenDisplay();
        ASSERT_EQ(&view.BackgroundBrush(), record.backgroundBrush);
        ASSERT_EQ(&view.TextBrush(), record.textBrush);
        ViewColourSettings settings;
        settings.background = ColorRgb(10, 20, 30);
        settings.text = ColorRgb(200, 210, 220);
        settings.textBackground = ColorRgb(1, 2, 3);
        settings.colour7 = ColorRgb(255, 255, 255);
        settings.fixedColourMap = 1;
        view.ViewColorsSet(settings);
        EXPECT_EQ(QColor(10, 20, 30), view.BackgroundBrush().color());
        EXPECT_EQ(QColor(1, 2, 3), view.TextBrush().color());
        EXPECT_EQ(QColor(10, 20, 30), view.palette().color(QPalette::Window));
        EXPECT_EQ(QColor(200, 210, 220), view.palette().color(QPalette::Text));
        EXPECT_EQ(nullptr, record.palette) << "a true-colour screen has no palette";
        // The driver draws colour 0 in the background and colour 7 as set.
        EXPECT_EQ(0x0A141Eu, view.Driver().ColourOf(0));
        EXPECT_EQ(0xFFFFFFu, view.Driver().ColourOf(7));
        ViewColourSettings back;
        view.ViewColorsGet(&back);
        EXPECT_EQ(settings.background, back.background);
        EXPECT_EQ(settings.textBackground, back.textBackground);
        EXPECT_EQ(1, back.fixedColourMap);
        // Without a palette another window's palette change leaves everything as it is.
        view.ViewOnPaletteChanged(nullptr);
        EXPECT_EQ(QColor(10, 20, 30), view.BackgroundBrush().color());
    }
    EXPECT_EQ(nullptr, ScreenDisplay().backgroundBrush);
    EXPECT_EQ(nullptr, ScreenDisplay().textBrush);
}

// ---- Dropped files ---------------------------------------------------------------------------------------

// A drawing dropped on the view reaches the frame's drop handler: its command is queued and the file is
// left as the pending answer, never typed into the command text; a drop without local files is refused.
TEST_F(SessionDocumentTest, ADrawingDroppedOnTheViewReachesTheDropHandler) {
    const std::string drawing = dir_ + "/site plan.dfd";
    SessionView view;
    view.resize(100, 80);
    view.show();
    EXPECT_TRUE(view.acceptDrops());
    struct Case {
        const char* name;
        std::vector<QUrl> urls;
        bool accepted;
        std::string queued;
        std::vector<std::string> answers;
    } cases[] = {
        {"a drawing", {QUrl::fromLocalFile(QString::fromStdString(drawing))}, true, "OPEN\n", {drawing}},
        {"only a remote file", {QUrl("http://example.org/plan.dfd")}, false, "", {}},
        {"a remote and a local file",
         {QUrl("http://example.org/x.dfd"), QUrl::fromLocalFile(QString::fromStdString(drawing))},
         true,
         "OPEN\n",
         {drawing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameCommandsReset();
        CommandQueueClear();
        QMimeData data;
        data.setUrls(QList<QUrl>(c.urls.begin(), c.urls.end()));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        EXPECT_EQ(c.accepted, enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &drop);
        EXPECT_EQ(c.queued, Queued());
        EXPECT_EQ(c.answers, FileAnswersLeft());
        EXPECT_EQ(std::string::npos, Queued().find("plan"));
    }
    view.SessionViewOnDestroy();
    EXPECT_FALSE(view.acceptDrops());
}

}  // namespace session_document_test
}  // namespace drafter
