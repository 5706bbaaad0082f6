// The splash window: the start-up picture, a device-independent bitmap of the program's images, centred on
// the screen while the application starts. The window host's start-up shows it (SplashWindowShow); the
// application's idle step removes it once it has been up for 2500 ms (AppOnIdle, app_window_services.h).
//
//     SplashWindow splash;
//     if (SplashWindowCreate(&splash, nullptr) == 0) splash.show();   // -1: run without a splash
//
// Bitmap 137 (256 colours, with a palette) is taken on screens of 256 colours or more, bitmap 136 on
// others and when 137 is missing. Qt has no palettes: the palette is the colour table of the indexed image.
#pragma once

#include <QImage>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "devices/bitmap_stream.h"
#include "ui/framework/command_text.h"

namespace drafter {

constexpr int kSplashBitmap256 = 137;
constexpr int kSplashBitmap = 136;
constexpr int kStringSplashTitle = 8413;

// The folder of the program's images (the resource module of the pictures); answers the previous one. The
// program's own folder is built in; tests point it elsewhere.
const char* SplashImageDirSet(const char* dir);
// The bytes of bitmap resource id (a bitmap file: the 14-byte file header, then the information header, the
// colour table and the bits), or empty when it is missing or not a bitmap.
std::vector<std::uint8_t> BitmapResourceLoad(int id);

// The colour-table entries a bitmap information header implies: its used-colour count, else 2 to the
// power of its bits per pixel up to 8 bits, else 0.
int BitmapColourCount(const std::uint8_t* info, std::size_t size);
// 2 to the power of bits per pixel x planes (capped at 2^24).
std::int64_t ScreenColourCount(int bitsPerPixel, int planes);
// Where a bitmap of w x h goes centred on a screen of sw x sh (halves rounded toward zero).
PointI SplashPosition(int sw, int sh, int w, int h);
// The palette of an information header: one colour per table entry; 0 (none) unless the header is 40 bytes
// and the table has an entry, else 1.
int SplashPaletteCreate(const std::uint8_t* info, std::size_t size, QVector<QRgb>* palette);

class SplashWindow : public QWidget {
public:
    explicit SplashWindow(QWidget* parent = nullptr);
    ~SplashWindow() override;
    // The creation handler on a screen of these capabilities: 0, or -1 when no picture can be had.
    int OnCreate(int bitsPerPixel, int planes, int screenWidth, int screenHeight);
    // The resource chosen (0 before creation), whether a palette was made, and the picture.
    int ResourceId() const { return resourceId_; }
    bool HasPalette() const { return !palette_.isEmpty(); }
    const QImage& Picture() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::uint8_t> resource_;  // the loaded resource: file header, information header, table, bits
    const std::uint8_t* header_ = nullptr;
    const std::uint8_t* bits_ = nullptr;
    QVector<QRgb> palette_;
    QImage image_;
    int resourceId_ = 0;
};

// Creates the window (a frameless pop-up titled by string 8413) on the parent's screen: the creation
// handler's answer.
int SplashWindowCreate(SplashWindow* window, QWidget* parent);
// The window host's start-up: shows the splash unless the application runs without one, and gives the idle
// step its close. 1 when shown.
int SplashWindowShow();
// The splash shown now, or null; its close (the idle step's member).
SplashWindow* SplashWindowCurrent();
void SplashWindowClose();

}  // namespace drafter
