// The small-caption tool window on Qt: a frameless tool window that paints its own thin caption (across the
// top, or rotated down the left side) with a system-menu box and minimise and maximise buttons, tracks
// presses on them with the mouse grabbed, opens its system menu as a QMenu and moves itself when its
// caption is dragged. Its style word takes the bits of small_caption.h; the caption height (property
// 0xFF42, which SmallCaptionHeight reads through kSmallCaptionProperty) and the system-menu latch (0xFF43)
// are members.
//
//     auto* window = new SmallCaptionWindow(frame, kCaptionHorizontal | kStyleSysMenu | kStyleThickFrame);
//     window->setWindowTitle("Draw");
//     window->ContentSet(panelFrame);     // sized to the content plus frame and caption
//     window->show();
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "ui/framework/small_caption.h"

class QImage;
class QMenu;
class QPainter;

namespace drafter {

class SmallCaptionWindow : public QWidget {
public:
    explicit SmallCaptionWindow(QWidget* parent, std::uint32_t style);
    ~SmallCaptionWindow() override;

    std::uint32_t Style() const { return style_; }
    void StyleSet(std::uint32_t style);
    // Stores a style word without re-framing the window: the previous word.
    std::uint32_t StyleWordExchange(std::uint32_t style);
    // The tool-bar layer's twin: its frame rules (TwinWindowRectFromClient, TwinClientRect), its height
    // remembered process-wide, and the platform-version flag recorded. Off by default.
    void TwinOptionsApply(int on);
    int Twin() const { return twin_; }
    int VersionAbove39() const { return versionAbove39_; }
    int CaptionHeight() const { return captionHeight_; }
    // Stores the request less 1 and recomputes the frame: 0 (refused) for 0, else 1.
    int SmallCaptionHeightSet(int height);
    int SysMenuLatch() const { return latch_; }
    // How often the system menu was opened (what the box's clicks did).
    int SystemMenuOpenCount() const { return menusOpened_; }
    QMenu* SystemMenu() const { return menu_; }

    // The geometry in window coordinates, and the platform's metrics it uses.
    SmallCaptionGeometry Geometry() const;
    static CaptionSystemMetrics Metrics();

    // The overridable operations, rectangles in screen coordinates.
    virtual RectI CaptionWindowRectFromClientRect(const RectI& client) const;
    virtual int TrackSysMenuBox();
    virtual int TrackCaptionButton(int hit, const RectI& rect);
    virtual int ShowSystemMenu();
    virtual int GetCaptionRect(RectI* rect) const;
    virtual int GetSysMenuBoxRect(RectI* rect) const;
    virtual int GetCaptionButtonRect(int n, RectI* rect) const;
    virtual int GetMinimizeBoxRect(RectI* rect) const;
    virtual int GetMaximizeBoxRect(RectI* rect) const;
    virtual void DrawSysMenuBox(QPainter* painter, int pressed);
    virtual void DrawCaptionButton(QPainter* painter, int minimise, int pressed);
    virtual void DrawButtonGlyph(QPainter* painter, const RectI& rect, int kind);
    virtual void UpdateSystemMenu(QMenu* menu);
    virtual void DrawCaption(QPainter* painter, const RectI& rect, int vertical, int sysMenu, int minBox,
                             int maxBox, int active);
    virtual void PaintCaption(int active);
    // A system command (close, minimise, maximise, restore): 1 when done.
    virtual int SysCommand(std::uint32_t command);

    // The window's content: placed in the client area, the window sized round it.
    void ContentSet(QWidget* content);
    QWidget* Content() const { return content_.data(); }
    // The client rectangle (window coordinates).
    RectI ClientRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Press { kNone, kBox, kMinimize, kMaximize, kMove };
    // Window-coordinate rectangles.
    RectI LocalRect(int which, int n = 0) const;
    void FrameApply();
    void PressEnd(bool inside);
    static bool Inside(const RectI& r, const QPoint& p);

    std::uint32_t style_ = 0;
    int twin_ = 0, versionAbove39_ = 0;
    int captionHeight_ = 0;
    int latch_ = 0;
    int menusOpened_ = 0;
    QMenu* menu_ = nullptr;
    QPointer<QWidget> content_;
    Press press_ = Press::kNone;
    RectI pressRect_;
    bool drawnPressed_ = false;
    QPoint moveOffset_;
};

// One image of a horizontal image strip: the slice from column sourceX, width wide and as high as the
// strip, copied unchanged to (x, y). Nothing for a null painter or strip.
void ImageStripDraw(QPainter* painter, const QImage* strip, int x, int y, int sourceX, int width);

}  // namespace drafter
