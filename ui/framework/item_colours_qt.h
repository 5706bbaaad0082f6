// The drawing colours of owner-drawn item windows (the tool-button image list and similar): picked from the
// display when the window is created.
//
//     ItemColours colours;
//     if (DisplayColoursPick(widget, &colours) < 0) ...   // refused: the window is not made
#pragma once

#include <QColor>

class QWidget;

namespace drafter {

struct ItemColours {
    QColor selectedText;
    QColor selectedBackground;
    QColor text;
    QColor background;
    int monochrome = 0;  // 1 on a display of one bit per pixel
};

// The creation handler: defaultCreate first (null: nothing; a -1 refuses), then the four colours in the
// order selected text, selected background, text, background. On a monochrome display they are white,
// black, black, white and the flag is 1; otherwise the palette's highlighted text, highlight, button text
// and button colours and the flag 0. -1 when the window has no screen to examine; else 0.
int DisplayColoursPick(QWidget* window, ItemColours* colours,
                       int (*defaultCreate)(QWidget* window) = nullptr);

}  // namespace drafter
