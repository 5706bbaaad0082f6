// The window host's fonts (app_fonts_qt.h).
#include "ui/framework/app_fonts_qt.h"

#include <QFontDatabase>
#include <QStringList>

#include "ui/framework/window_prefs.h"

namespace drafter {

namespace {

// Makes QFont objects from font descriptions and plugs them, with the list of screen faces, into
// the Qt-free font code. AppFontsQtInstall hands over the function pointers; from then on a font
// handle is a heap QFont, which FontRelease casts back and deletes.
void* FontMake(const AppLogicalFont& description) {
    return new QFont(AppFontToQFont(description));
}

void FontRelease(void* font) {
    delete static_cast<QFont*>(font);
}

// Every face of the screen, with its character set (0: the default one) and its pitch and family bytes.
void FacesEnumerate(void*, FontFaceAdd add) {
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        const std::uint8_t pitch = QFontDatabase::isFixedPitch(family) ? 0x01 : kVariablePitch;
        // The UTF-8 name is a temporary that lives only during this call, so the receiver must
        // copy it to keep it. A zero answer ends the listing.
        if (!add(family.toUtf8().constData(), 0, pitch)) return;
    }
}

}  // namespace

QFont AppFontToQFont(const AppLogicalFont& description) {
    QFont font(QString::fromUtf8(description.faceName));
    const int height = description.height < 0 ? -description.height : description.height;
    // Qt accepts only pixel sizes above zero, so a height of 0 keeps the default size. A height of
    // -11 gives 11 pixels.
    if (height > 0) font.setPixelSize(height);
    // The description's weights match Qt's scale, where 400 is normal and 700 is bold.
    if (description.weight > 0) font.setWeight(static_cast<QFont::Weight>(description.weight));
    font.setItalic(description.italic != 0);
    font.setUnderline(description.underline != 0);
    font.setStrikeOut(description.strikeOut != 0);
    // The family is in the upper four bits: the text font's 0x22 masks to 0x20, the swiss family.
    if ((description.pitchAndFamily & 0xF0) == kFamilySwiss) font.setStyleHint(QFont::SansSerif);
    if (description.quality == kDraftQuality) font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void AppFontsQtInstall() {
    AppFontServices services;
    services.make = &FontMake;
    services.release = &FontRelease;
    (void)AppFontServicesSet(services);
    (void)FontFaceEnumeratorSet(&FacesEnumerate);
}

}  // namespace drafter
