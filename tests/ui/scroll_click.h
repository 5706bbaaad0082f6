// A mouse click (press and release) on the forward arrow of a scroll bar: the right arrow of a horizontal
// bar, the bottom arrow of a vertical one, as a user's click reaches it.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

namespace drafter {

inline void ScrollBarForwardArrowClick(QScrollBar* bar) {
    const QPointF arrow = bar->orientation() == Qt::Horizontal ? QPointF(bar->width() - 3, bar->height() / 2)
                                                               : QPointF(bar->width() / 2, bar->height() - 3);
    QMouseEvent press(QEvent::MouseButtonPress, arrow, bar->mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, arrow, bar->mapToGlobal(arrow), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QApplication::sendEvent(bar, &release);
}

}  // namespace drafter
