// The drawing view's input binding (view_input.h).
#include "ui/view/view_input.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include <utility>

#include "app/frame_commands.h"
#include "display/grid.h"
#include "display/viewport.h"
#include "input/input_services.h"
#include "input/pointer_request.h"
#include "ui/frame/main_frame.h"
#include "ui/input/input_events.h"

namespace drafter {

namespace {

// Qt keys and the virtual keys of the handlers; letters and digits map to their capitals and digits.
const std::pair<int, int> kKeyTable[] = {
    {Qt::Key_Backspace, 8},  {Qt::Key_Tab, 9},       {Qt::Key_Return, 13},   {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},     {Qt::Key_Control, 17},  {Qt::Key_Alt, 18},      {Qt::Key_Pause, 19},
    {Qt::Key_Escape, 27},    {Qt::Key_Space, 32},    {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},       {Qt::Key_Home, 36},     {Qt::Key_Left, 37},     {Qt::Key_Up, 38},
    {Qt::Key_Right, 39},     {Qt::Key_Down, 40},     {Qt::Key_Insert, 45},   {Qt::Key_Delete, 46},
    {Qt::Key_F1, 112},       {Qt::Key_F2, 113},      {Qt::Key_F3, 114},      {Qt::Key_F4, 115},
    {Qt::Key_F5, 116},       {Qt::Key_F6, 117},      {Qt::Key_F7, 118},      {Qt::Key_F8, 119},
    {Qt::Key_F9, 120},       {Qt::Key_F10, 121},     {Qt::Key_F11, 122},     {Qt::Key_F12, 123},
};

// True for the keys whose characters DrawingViewKeyPress leaves out. The first range relies on the
// order of the codes: PageUp to Down runs from 33 to 40 in the table, so End, Home and the four
// arrows fall inside it. Code 0, an unknown key, gives false, so its text still goes through.
bool QueuedByKeyDown(int virtualKey) {
    return (virtualKey >= kVirtualKeyPageUp && virtualKey <= kVirtualKeyDown) || virtualKey == kVirtualKeyInsert ||
           virtualKey == kVirtualKeyDelete || (virtualKey >= kVirtualKeyF4 && virtualKey <= kVirtualKeyF9);
}

}  // namespace

int VirtualKeyFromQt(int qtKey) {
    // Qt numbers these keys by their ASCII capitals and digits, so the code passes unchanged:
    // Qt::Key_A is already 65.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return qtKey;
    for (const auto& [qt, virtualKey] : kKeyTable) {
        if (qt == qtKey) return virtualKey;
    }
    // 0 makes DrawingViewKeyPress skip the key-down but still send the text, which is how
    // punctuation gets through.
    return 0;
}

void DrawingViewKeyPress(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat,
                         int count) {
    const int virtualKey = VirtualKeyFromQt(qtKey);
    const int flags = autoRepeat ? kKeyFlagRepeat : 0;
    // A count of zero or less still stands for one press.
    const int repeat = count > 0 ? count : 1;
    // Set before the key-down, which needs the modifiers for its key bindings. Both bits are
    // rewritten at each press, so none stays on from the one before.
    input_events::KeyModifiersSet(((modifiers & Qt::ControlModifier) ? kBindingControl : 0) |
                                  ((modifiers & Qt::ShiftModifier) ? kBindingShift : 0));
    if (virtualKey) input_events::DrawingViewOnKeyDown(virtualKey, repeat, flags);
    // Qt gives Delete a text of its own (character 127); without this return the key would be sent
    // twice.
    if (QueuedByKeyDown(virtualKey)) return;
    if (!text.isEmpty()) {
        // One call for each UTF-16 unit: a character beyond the basic plane arrives as two.
        for (const QChar c : text) input_events::DrawingViewOnChar(c.unicode(), repeat, flags);
        return;
    }
    // No text: the characters the keyboard would have given.
    if ((modifiers & Qt::ControlModifier) && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        // Counts from A as 1, so Ctrl+Z gives 26.
        input_events::DrawingViewOnChar(qtKey - Qt::Key_A + 1, repeat, flags);
    } else if (qtKey == Qt::Key_Escape) {
        input_events::DrawingViewOnChar(kKeyEscape, repeat, flags);
    } else if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) {
        input_events::DrawingViewOnChar('\r', repeat, flags);
    }
}

int MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    return ((buttons & Qt::LeftButton) ? kMouseStateLeft : 0) | ((buttons & Qt::RightButton) ? kMouseStateRight : 0) |
           ((buttons & Qt::MiddleButton) ? kMouseStateMiddle : 0) |
           ((modifiers & Qt::ShiftModifier) ? kMouseStateShift : 0) |
           ((modifiers & Qt::ControlModifier) ? kMouseStateControl : 0);
}

DrawingViewWidget::DrawingViewWidget(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and the coordinates would
    // stand still between clicks.
    setMouseTracking(true);
}

void DrawingViewWidget::keyPressEvent(QKeyEvent* event) {
    DrawingViewKeyPress(event->key(), event->modifiers(), event->text(), event->isAutoRepeat(), event->count());
    event->accept();
}

void DrawingViewWidget::Mouse(int code, QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // The y goes out in widget rows, counted downward, unlike the pixels that ScreenPixel makes.
    // On a release Qt has already taken the released button out of buttons(), so a left-up carries
    // no left bit.
    ViewMouseMessage(code, MouseKeyState(event->buttons(), event->modifiers()), at.x(), at.y());
    event->accept();
}

namespace {

// 0 means no message: the callers test the code and leave Mouse out, as for the side buttons.
int ButtonCode(Qt::MouseButton button, int left, int right, int middle) {
    if (button == Qt::LeftButton) return left;
    if (button == Qt::RightButton) return right;
    if (button == Qt::MiddleButton) return middle;
    return 0;
}

}  // namespace

QPoint DrawingViewWidget::ScreenPixel(QPoint at) const {
    // With 100 rows, widget row 0 becomes 99 and row 99 becomes 0.
    return QPoint(at.x(), PictureRows() - 1 - at.y());
}

void DrawingViewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Only remembered here; the pick waits for the release, which can tell a click from a
        // drag.
        pressed_ = true;
        pressAt_ = event->position().toPoint();
    }
    if (const int code = ButtonCode(event->button(), kMouseLeftDown, kMouseRightDown, kMouseMiddleDown)) Mouse(code, event);
}

void DrawingViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // The release that ends a double click finds pressed_ false and picks nothing.
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        // A click picks where the button went down; a drag picks nothing.
        if ((at - pressAt_).manhattanLength() <= kClickSlop) {
            // The slop adds both axes: 2 across and 1 down is 3, still a click; 2 and 2 is 4, a
            // drag.
            const QPoint pixel = ScreenPixel(pressAt_);
            input_events::ViewPickPost(pixel.x(), pixel.y(),
                                       (event->modifiers() & Qt::ShiftModifier) ? 1 : 0);
        }
    } else if (event->button() == Qt::RightButton) {
        // The right button is Enter.
        input_events::DrawingViewOnChar('\r', 1, 0);
    }
    // The button-up message follows the pick or the Enter, and goes out after a drag too.
    if (const int code = ButtonCode(event->button(), kMouseLeftUp, kMouseRightUp, kMouseMiddleUp)) Mouse(code, event);
}

void DrawingViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is its own event: no second pick.
    pressed_ = false;
    // The middle button has no double-click code here, so its 0 sends nothing.
    if (const int code = ButtonCode(event->button(), kMouseLeftDouble, kMouseRightDouble, 0)) Mouse(code, event);
}

void DrawingViewWidget::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = event->position().toPoint();
    // While a button is held Qt keeps sending moves from beyond the widget's edge, so the position
    // has to be tested.
    pointerInside_ = rect().contains(pointer_);
    const QPoint pixel = ScreenPixel(pointer_);
    ViewPointerTrack(pixel.x(), pixel.y());
    // A drag reading the point follows the pointer (nothing is queued otherwise).
    input_events::ViewMovePost(pixel.x(), pixel.y());
    Mouse(kMouseMove, event);
    update();
}

void DrawingViewWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // pointer_ keeps its last position; only this flag tells that it is out of date.
    pointerInside_ = false;
    update();
}

void ViewPointerTrack(int x, int y) {
    // Without a current viewport the cursor and the pane stay as they were.
    if (!CurrentViewport) return;
    const PointerRequestState& request = InputPointerRequest();
    if (request.wanted) CursorTrackFrom(request.base);
    CursorPixelX = x;
    CursorPixelY = y;
    CursorTrackState = 0;
    char text[128];
    // When no text comes back, the pane keeps what it showed before.
    if (CoordinateText(text, sizeof text) && text[0]) StatusCoordinatesShow(text);
}

void DrawingViewWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The view resized last becomes the block's view. A height of 600 gives a largest row of 599;
    // it must follow each resize, or posted y values would be flipped against the old height.
    if (InputStatusBlock* block = InputStatusBlockGet()) {
        block->view = this;
        block->viewMaxRow = height() - 1;
    }
}

}  // namespace drafter
