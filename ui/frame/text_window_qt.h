// The text window on Qt: a top-level frame without owner (caption 8508) over a view that holds an 80 x 25
// console of its own. It starts hidden (minimised when it was), centred on the main frame or where it was
// last; F2 and FLIPWINDOW bring it forward and back (the frame's z-order flip); its placement goes back to
// the profile when it is destroyed. Closing it only hides it.
//
//     TextWindowFrame* text = TextWindowCreate(mainFrame);   // the third template's frame
//     TextWindowZOrderFlip(text);                             // forward, or back behind the main frame
#pragma once

#include <QMainWindow>

namespace drafter {

class ConsoleWindowWidget;

class TextWindowView : public QWidget {
public:
    explicit TextWindowView(QWidget* parent = nullptr);
    ~TextWindowView() override;
    ConsoleWindowWidget* Console() const { return console_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    ConsoleWindowWidget* console_ = nullptr;
};

class TextWindowFrame : public QMainWindow {
public:
    TextWindowFrame();
    ~TextWindowFrame() override;
    TextWindowView* View() const { return view_; }
    // Places the frame (TextWindowFramePlace against the main frame's rectangle) and shows it by the saved
    // state: hidden, or minimised.
    void TextWindowFramePlaceOn(const QWidget* mainFrame);
    // The keep-caption flag: set, the caption stays string 8508.
    int keepCaption = 1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TextWindowView* view_ = nullptr;
};

// Makes the text window (one per application; the services of the text window installed): the frame.
TextWindowFrame* TextWindowCreate(QWidget* mainFrame);
TextWindowFrame* TextWindowGet();
// Destroys it (the placement saved) and empties the services.
void TextWindowRelease();
// The z-order flip: a text window behind, hidden or minimised comes forward; one in front goes back behind
// the main frame. The window now in front.
void* TextWindowZOrderFlip(void* textFrame);
// F2: the flip.
void TextWindowToggle();
// The console frame toggle command: the text window's frame shown when hidden, hidden when shown (1 done, 0
// without a text window); its update handler: 1 (checked) while that frame is visible.
int ConsoleFrameToggleCommand();
int ConsoleFrameToggleChecked();

}  // namespace drafter
