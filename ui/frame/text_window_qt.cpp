// The text window on Qt: its frame, its view over a console, its start and the flip with the main frame.
#include "ui/frame/text_window_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QStyle>

#include "app/application.h"
#include "ui/console/console_window_widget.h"
#include "ui/frame/console_bar.h"
#include "ui/frame/text_window.h"
#include "ui/framework/app_fonts.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/command_text.h"

namespace drafter {

namespace {

// Runs the application's single text window, from creation to release. TextWindowCreate stores the
// frame in a guarded pointer, places it and installs four callbacks, through which toolkit-free
// code gets from template to view to frame and requests an action, seeing only untyped pointers.
// The toggle commands work on the same stored frame. Release withdraws the callbacks before it
// deletes the frame, whose destructor writes the placement to the profile.
QPointer<TextWindowFrame> g_textWindowFrame;
// Turns null by itself when the main frame is destroyed, so users test it first.
QPointer<QWidget> g_textWindowMain;
// Only its address is used, as a non-null token for the template; the value is not read through it
// here.
constexpr int kTextTemplateMarker = kTextWindowTemplate;  // the template the services answer

QString TextString(int id, const char* fallback) {
    char buffer[128];
    if (ResStringLoad(id, fallback, buffer, sizeof buffer) <= 0) return QString::fromLatin1(fallback);
    return QString::fromLocal8Bit(buffer);
}

void* TextTemplate() {
    return g_textWindowFrame ? const_cast<int*>(&kTextTemplateMarker) : nullptr;
}
void* TextFirstView(void* templ) {
    return templ && g_textWindowFrame ? g_textWindowFrame->View() : nullptr;
}
// The untyped pointer must be made from a TextWindowFrame pointer, because TextWindowZOrderFlip
// casts it straight back to that type.
void* TextFrameHandle(void* view) {
    return view && g_textWindowFrame ? static_cast<void*>(g_textWindowFrame.data()) : nullptr;
}
void TextFrameAction(void* view, int kind) {
    TextWindowFrame* frame = view ? g_textWindowFrame.data() : nullptr;
    if (!frame) return;
    // Cleared while the action runs and set again at the end. The destroy case returns early,
    // since the frame no longer exists by then.
    frame->keepCaption = 0;
    switch (kind) {
    case kTextFrameDestroy:
        TextWindowRelease();
        return;
    case 3:
        frame->showNormal();
        frame->raise();
        break;
    case 4:
        frame->showNormal();
        // Kind 4 shows the text window but hands activation back to the main frame.
        if (g_textWindowMain) g_textWindowMain->activateWindow();
        break;
    case 5:
    case 6:
        frame->hide();
        break;
    default:
        frame->showNormal();
        break;
    }
    frame->keepCaption = 1;
}

}  // namespace

TextWindowView::TextWindowView(QWidget* parent) : QWidget(parent) {
    console_ = new ConsoleWindowWidget(kStringConsoleTitleText, this);
    console_->show();
    setFocusPolicy(Qt::StrongFocus);
}

TextWindowView::~TextWindowView() {
    // Deleting a child widget also takes it out of its parent's list, so the base destructor does
    // not delete it again.
    delete console_;
}

void TextWindowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (console_) console_->setGeometry(0, 0, width(), height());
}

// The view keeps no focus of its own but passes it on, so that typing reaches the console.
void TextWindowView::focusInEvent(QFocusEvent* event) {
    if (console_)
        console_->setFocus();
    else
        QWidget::focusInEvent(event);
}

TextWindowFrame::TextWindowFrame() : QMainWindow(nullptr) {
    setWindowTitle(TextString(kStringTextWindowCaption, "Text Window"));
    view_ = new TextWindowView(this);
    setCentralWidget(view_);
}

TextWindowFrame::~TextWindowFrame() {
    WindowPlacement placement;
    // Minimised and maximised are tested before visible, because such a window can count as
    // visible too and would be saved as 1.
    placement.showState = isMinimized() ? 2 : isMaximized() ? 3 : isVisible() ? 1 : 0;
    // The normal geometry is the size to restore, so a maximised or minimised window does not save
    // its temporary one.
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.normal = RectI{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    (void)TextWindowPlacementWrite(AppGet().profilePath, placement);
}

void TextWindowFrame::TextWindowFramePlaceOn(const QWidget* mainFrame) {
    // Without a main frame, a 1024 x 768 area at the origin takes its place.
    const QRect m = mainFrame ? mainFrame->frameGeometry() : QRect(0, 0, 1024, 768);
    const RectI main{m.left(), m.top(), m.right() + 1, m.bottom() + 1};
    // Qt places the client: the fit is the client of the 80 x 25 console.
    const RectI fit = TextWindowFrameClientFit(view_ && view_->Console() ? &view_->Console()->Record() : nullptr,
                                               FrameNonClient{});
    const bool hasFit = fit.right > fit.left && fit.bottom > fit.top;
    const int caption = style() ? style()->pixelMetric(QStyle::PM_TitleBarHeight) : 20;
    // An empty fit is passed as null, which selects the main frame shrunk by two caption heights.
    const TextWindowStart start =
        TextWindowFramePlace(main, hasFit ? &fit : nullptr, caption, TextWindowSavedRead(AppGet().profilePath));
    setGeometry(start.rect.left, start.rect.top, start.rect.right - start.rect.left,
                start.rect.bottom - start.rect.top);
    // For any other state nothing is shown, and a new top-level window stays hidden until asked.
    if (start.show == 2) showMinimized();
}

void TextWindowFrame::closeEvent(QCloseEvent* event) {
    // The text window is the application's: closing it hides it.
    event->ignore();
    hide();
}

TextWindowFrame* TextWindowCreate(QWidget* mainFrame) {
    // A second call returns the existing frame and ignores its argument.
    if (g_textWindowFrame) return g_textWindowFrame.data();
    g_textWindowMain = mainFrame;
    auto* frame = new TextWindowFrame;
    // Stored before the services are installed, because their callbacks answer null without it.
    g_textWindowFrame = frame;
    frame->TextWindowFramePlaceOn(mainFrame);
    TextWindowServices services;
    services.templateFirst = &TextTemplate;
    services.firstView = &TextFirstView;
    services.frameHandle = &TextFrameHandle;
    services.frameAction = &TextFrameAction;
    (void)TextWindowServicesSet(services);
    return frame;
}

TextWindowFrame* TextWindowGet() {
    return g_textWindowFrame.data();
}

void TextWindowRelease() {
    (void)TextWindowServicesSet(TextWindowServices{});
    TextWindowFrame* frame = g_textWindowFrame.data();
    // Cleared before the delete, so code that asks for the window during its destruction finds
    // none.
    g_textWindowFrame = nullptr;
    delete frame;
}

void* TextWindowZOrderFlip(void* textFrame) {
    auto* text = static_cast<TextWindowFrame*>(textFrame);
    if (!text) return nullptr;
    // A visible window that is not the active one counts as behind and is brought forward.
    const bool inFront = text->isVisible() && !text->isMinimized() && QApplication::activeWindow() == text;
    if (!inFront) {
        text->showNormal();
        text->raise();
        text->activateWindow();
        return text;
    }
    if (!g_textWindowMain) return nullptr;
    // The text window is neither hidden nor lowered; the main frame is raised over it.
    g_textWindowMain->raise();
    g_textWindowMain->activateWindow();
    return g_textWindowMain.data();
}

void TextWindowToggle() {
    (void)AuxWindowFlip();
}

int ConsoleFrameToggleCommand() {
    TextWindowFrame* frame = g_textWindowFrame.data();
    if (!frame) return 0;
    // Unlike the flip, this neither raises nor activates the frame. A minimised frame still counts
    // as visible in Qt, so it is hidden.
    frame->setVisible(!frame->isVisible());
    return 1;
}

int ConsoleFrameToggleChecked() {
    return g_textWindowFrame && g_textWindowFrame->isVisible() ? 1 : 0;
}

}  // namespace drafter
