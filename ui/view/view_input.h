// The drawing-view base's input binding: Qt's key and mouse events of a view widget become the view's key
// handlers (input_events::DrawingViewOnKeyDown and OnChar) and the frame layer's mouse messages
// (ViewMouseMessage, which posts them as input events).
//
// Qt gives a key and its text in one event; the window platform the handlers were written for gives a
// key-down and then the characters. DrawingViewKeyPress splits it: the key-down first, then one character
// for each character of the text, none for a navigation key or Delete (the key-down queued those), none
// when a key binding took the key. Ctrl with a letter and no text gives the letter's control character
// (Ctrl+C is 3), Esc without text gives 27.
//
//     DrawingViewWidget view;            // a bare view: typing into it feeds the editor
//     view.show();
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

namespace drafter {

// ---- Keys ------------------------------------------------------------------------------------------------

// The virtual key of a Qt key (Qt::Key), 0 for a key the handlers do not know.
int VirtualKeyFromQt(int qtKey);
// Key flags of a repeated key (the previous-state bit of the key message's high word).
constexpr int kKeyFlagRepeat = 0x4000;
// One key press of the session's drawing view: the key-down (with the modifiers for the key bindings), then
// the characters.
void DrawingViewKeyPress(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat,
                         int count);

// ---- Mouse -----------------------------------------------------------------------------------------------

// Key-state bits of a mouse message: the three buttons, Shift, Control.
constexpr int kMouseStateLeft = 0x01;
constexpr int kMouseStateRight = 0x02;
constexpr int kMouseStateShift = 0x04;
constexpr int kMouseStateControl = 0x08;
constexpr int kMouseStateMiddle = 0x10;
int MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// ---- The view widget -------------------------------------------------------------------------------------

// A left click is a press and a release within this many pixels of it (farther: a drag, which picks
// nothing).
constexpr int kClickSlop = 3;

// A bare drawing view: takes the keyboard focus, feeds keys and mouse events to the editor and keeps the
// input status block's largest pixel row (posted y values are flipped against it). A left click picks the
// point under the pointer (input_events::ViewPickPost), a right click answers Enter; the pointer's moves
// drive the cursor tracking and the coordinates pane of the main frame's status bar.
class DrawingViewWidget : public QWidget {
public:
    explicit DrawingViewWidget(QWidget* parent = nullptr);

    // Where the pointer is over the view (widget pixels); false when it is outside.
    bool PointerInside() const { return pointerInside_; }
    QPoint PointerAt() const { return pointer_; }
    // The rows of the view's picture (the screen's y runs up from its last row).
    virtual int PictureRows() const { return height(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Mouse(int code, QMouseEvent* event);
    // The screen pixel (y upward) of a widget position.
    QPoint ScreenPixel(QPoint at) const;

    bool pressed_ = false;
    QPoint pressAt_;
    bool pointerInside_ = false;
    QPoint pointer_;
};

// The pointer at screen pixel (x, y) of the current viewport's screen (y upward): the cursor tracking
// starts afresh there and the coordinates pane shows its point in the drawing's units.
void ViewPointerTrack(int x, int y);

}  // namespace drafter
