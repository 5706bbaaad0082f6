// The splash window (splash_window.h).
#include "ui/frame/splash_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/application.h"
#include "database/core/fixed_names.h"
#include "ui/framework/app_window_services.h"
#include "ui/util/window_side_utils.h"

namespace drafter {

namespace {

// Loads a bitmap file, decodes it to an image and shows it centred as the start-up window.
// SplashWindowShow allocates the window, SplashWindowCreate takes the screen's measures, and
// OnCreate picks the picture, builds image and palette and sets the geometry, so painting only has
// to draw. One pointer holds the window on show: it is set after creation has succeeded and
// cleared by the destructor or by the close handed to the idle services.
const char* g_imageDir = DRAFTER_IMAGE_DIR;
SplashWindow* g_current = nullptr;

// Puts the value together byte by byte, lowest first, so neither the pointer's alignment nor the
// machine's byte order matters.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The fields of an information header.
struct BitmapInfo {
    std::int32_t width = 0, height = 0;
    int bitCount = 0;
    std::uint32_t compression = 0;
};
bool InfoRead(const std::uint8_t* info, std::size_t size, BitmapInfo* out) {
    // The size test comes before the first read, so a short buffer is never read past its end.
    // Refusing other header lengths keeps the fixed offsets below valid.
    if (!info || size < kBitmapInfoHeaderSize || U32(info) != kBitmapInfoHeaderSize) return false;
    out->width = static_cast<std::int32_t>(U32(info + 4));
    out->height = static_cast<std::int32_t>(U32(info + 8));
    out->bitCount = U16(info + 14);
    out->compression = U32(info + 16);
    return true;
}

// The picture of a bitmap file: the checked reader's pixels (null when anything does not fit).
QImage PictureBuild(const std::vector<std::uint8_t>& file) {
    const std::unique_ptr<DecodedBitmap> decoded = BmpDecode(file.data(), file.size());
    if (!decoded) return {};
    QImage image(decoded->width, decoded->height, QImage::Format_ARGB32);
    for (int y = 0; y < decoded->height; ++y) {
        // QImage chooses its own line stride, so each row is fetched through scanLine, while the
        // decoder's pixels are indexed without padding as y * width + x.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < decoded->width; ++x)
            line[x] = decoded->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(decoded->width) +
                                      static_cast<std::size_t>(x)];
    }
    return image;
}

}  // namespace

// ---- Resources and computations
// ----------------------------------------------------------------------------

const char* SplashImageDirSet(const char* dir) {
    const char* old = g_imageDir;
    // Only the pointer is kept, so the string passed in must outlive its use here. Null goes back
    // to the built-in folder.
    g_imageDir = dir ? dir : DRAFTER_IMAGE_DIR;
    return old;
}

std::vector<std::uint8_t> BitmapResourceLoad(int id) {
    char name[32];
    std::snprintf(name, sizeof name, "splash%d%s", id, kPictureResourceExtension);
    // Folder and file name are joined as they stand, so the folder has to end with its separator.
    std::ifstream in(std::string(g_imageDir) + name, std::ios::binary);
    if (!in) return {};
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The minimum length lets OnCreate step over the file header and still find a whole
    // information header.
    if (file.size() < kBmpFileHeaderSize + kBitmapInfoHeaderSize || file[0] != 'B' || file[1] != 'M') return {};
    return file;
}

int BitmapColourCount(const std::uint8_t* info, std::size_t size) {
    BitmapInfo fields;
    if (!InfoRead(info, size, &fields)) return 0;
    const std::uint32_t used = U32(info + 32);
    // A used count of 300 gives 256. With a count of 0, 4 bits per pixel give 1 << 4 = 16, and 24
    // bits give 0, meaning no table.
    if (used != 0) return used > 256 ? 256 : static_cast<int>(used);
    return fields.bitCount >= 1 && fields.bitCount <= 8 ? 1 << fields.bitCount : 0;
}

std::int64_t ScreenColourCount(int bitsPerPixel, int planes) {
    const int bits = bitsPerPixel * planes;
    if (bits <= 0) return 1;
    // The cap keeps the shift within range: 32 bits on one plane still give 1 << 24.
    return std::int64_t{1} << (bits > 24 ? 24 : bits);
}

PointI SplashPosition(int sw, int sh, int w, int h) {
    // Each half is truncated by itself: a 1024 wide screen and a 301 wide picture give 512 - 150 =
    // 362, where halving the difference would give 361. A picture larger than the screen gets a
    // negative position.
    return PointI{sw / 2 + (0 - w) / 2, sh / 2 + (0 - h) / 2};
}

int SplashPaletteCreate(const std::uint8_t* info, std::size_t size, QVector<QRgb>* palette) {
    if (!palette) return 0;
    palette->clear();
    const int colours = BitmapColourCount(info, size);
    if (!info || size < kBitmapInfoHeaderSize || U32(info) != kBitmapInfoHeaderSize || colours < 1) return 0;
    // The colour count comes from header fields alone, so the table must be shown to fit before it
    // is read: 16 colours need 40 + 64 = 104 bytes.
    if (size < kBitmapInfoHeaderSize + 4 * static_cast<std::size_t>(colours)) return 0;
    for (int i = 0; i < colours; ++i) {
        const std::uint8_t* entry = info + kBitmapInfoHeaderSize + 4 * i;
        // Table entries hold blue, green, red in that order, hence the reversed indexes.
        palette->push_back(qRgb(entry[2], entry[1], entry[0]));
    }
    return 1;
}

// ---- The window
// --------------------------------------------------------------------------------------------

SplashWindow::SplashWindow(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {}

SplashWindow::~SplashWindow() {
    // Keeps g_current from dangling when the window is destroyed by some way other than
    // SplashWindowClose.
    if (g_current == this) g_current = nullptr;
    palette_.clear();
}

int SplashWindow::OnCreate(int bitsPerPixel, int planes, int screenWidth, int screenHeight) {
    // 2, 3. The 256-colour picture on screens that show as many, else (or without it) the other.
    bool paletteNeeded = false;
    resourceId_ = 0;
    if (ScreenColourCount(bitsPerPixel, planes) >= 256) {
        resource_ = BitmapResourceLoad(kSplashBitmap256);
        if (!resource_.empty()) {
            resourceId_ = kSplashBitmap256;
            paletteNeeded = true;
        }
    }
    if (resourceId_ == 0) {
        resource_ = BitmapResourceLoad(kSplashBitmap);
        if (resource_.empty()) return -1;
        resourceId_ = kSplashBitmap;
    }
    // 4. The header, the table after it and the bits after the table; the checked reader's picture.
    header_ = resource_.data() + kBmpFileHeaderSize;
    const std::size_t infoSize = resource_.size() - kBmpFileHeaderSize;
    bits_ = header_ + kBitmapInfoHeaderSize + 4 * static_cast<std::size_t>(BitmapColourCount(header_, infoSize));
    image_ = PictureBuild(resource_);
    if (image_.isNull()) {
        // Undoes the choice, so that ResourceId() answers 0 after a picture that loaded but could
        // not be decoded.
        resourceId_ = 0;
        return -1;
    }
    // 5.
    if (paletteNeeded) (void)SplashPaletteCreate(header_, infoSize, &palette_);
    // 6. Centred, at the picture's size.
    const PointI at = SplashPosition(screenWidth, screenHeight, image_.width(), image_.height());
    setGeometry(at.x, at.y, image_.width(), image_.height());
    return 0;
}

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), image_);
}

int SplashWindowCreate(SplashWindow* window, QWidget* parent) {
    if (!window) return -1;
    char title[128];
    ResStringLoad(kStringSplashTitle, "Drafter starting", title, sizeof title);
    window->setWindowTitle(QString::fromUtf8(title));
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int depth = screen ? screen->depth() : 24;
    return window->OnCreate(depth, 1, area.width(), area.height());
}

SplashWindow* SplashWindowCurrent() {
    return g_current;
}

void SplashWindowClose() {
    // Deleting null does nothing, so a close without a splash on show is harmless.
    delete g_current;
    g_current = nullptr;
}

int SplashWindowShow() {
    if (AppGet().noSplash || g_current) return 0;
    auto* window = new SplashWindow;
    if (SplashWindowCreate(window, nullptr) != 0) {
        // The window is not yet in g_current, so it is deleted directly; the answer 0 lets
        // start-up go on without a splash.
        delete window;
        return 0;
    }
    g_current = window;
    window->show();
    // The whole set is fetched, one member changed and the set stored again, so the other idle
    // services keep their values.
    AppIdleServices services = AppIdleServicesGet();
    services.splashClose = &SplashWindowClose;
    (void)AppIdleServicesSet(services);
    AppSplashShown();
    return 1;
}

}  // namespace drafter
