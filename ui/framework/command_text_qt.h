// The window host's side of the command-text services (command_text.h): message boxes as QMessageBox,
// the clipboard's text through QClipboard, the plot progress dialog, window placement on real widgets and
// the text width of a font.
//
//     CommandTextQtInstall();                  // the window host's input layer
//     WindowPlaceInParent(dialog, kPlaceCentred);
#pragma once

#include <QFontMetrics>
#include <QWidget>

namespace drafter {

// The box of a style (platform/message_box.h) on the active window: its answer (kBoxAnswer...).
int QtMessageBox(const char* text, const char* caption, unsigned style);
// Moves window inside outer (null: the screen) by type, keeping its size and the screen (command_text.h).
void WindowPlaceInside(QWidget* outer, QWidget* window, int type);
// The same inside the window's parent (dialogs centre themselves with kPlaceCentred).
void WindowPlaceInParent(QWidget* window, int type);
// The width of text (length n, or up to its terminator) in the font.
int TextExtentX(const QFontMetrics& metrics, const char* text);
int TextExtentXn(const QFontMetrics& metrics, const char* text, int n);
// Installs the box hook, the clipboard and the plot progress dialog (the window host's input layer).
void CommandTextQtInstall();

}  // namespace drafter
