// The window host's fonts: a QFont made from an application font's description, and the screen's font
// faces for the preferences' face list.
//
//     AppFontsQtInstall();   // the window host's input layer, before AppWindowStartup
#pragma once

#include <QFont>

#include "ui/framework/app_fonts.h"

namespace drafter {

// The font of a description: pixel size from a negative height (a positive one is the cell height), the
// weight, italic, underline, strike-out, the face, and the swiss family as the style hint.
QFont AppFontToQFont(const AppLogicalFont& description);
// Installs the font maker (AppFontServicesSet) and the face enumerator (FontFaceEnumeratorSet).
void AppFontsQtInstall();

}  // namespace drafter
