// The drawing colours of owner-drawn item windows (item_colours_qt.h).
#include "ui/framework/item_colours_qt.h"

#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace drafter {

int DisplayColoursPick(QWidget* window, ItemColours* colours, int (*defaultCreate)(QWidget* window)) {
    if (!window || !colours) return -1;
    if (defaultCreate && defaultCreate(window) == -1) return -1;
    // The display is examined through the window's screen; without one nothing can be chosen.
    const QScreen* screen = window->screen();
    if (!screen) return -1;
    if (screen->depth() == 1) {
        colours->selectedText = Qt::white;
        colours->selectedBackground = Qt::black;
        colours->text = Qt::black;
        colours->background = Qt::white;
        colours->monochrome = 1;
        return 0;
    }
    const QPalette palette = window->palette();
    colours->selectedText = palette.color(QPalette::HighlightedText);
    colours->selectedBackground = palette.color(QPalette::Highlight);
    colours->text = palette.color(QPalette::ButtonText);
    colours->background = palette.color(QPalette::Button);
    colours->monochrome = 0;
    return 0;
}

}  // namespace drafter
