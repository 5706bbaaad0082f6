// The session's frame and drawing view on Qt. The session frame is a document window (QMdiSubWindow) of
// the main frame, maximised by default; the session view fills it. The view's back buffer is a raster
// display driver at the view's size: the display driver entry of the window host binds it (wrapped so
// that every drawing operation marks the view for repainting), and the view paints the driver's image.
// Its colours and font come from the profile (view_colours.h); it fills the screen display record and the
// input status block's view field while it lives.
//
//     auto* view = new SessionView;                       // SessionViewOnCreate: record, colours, font
//     SessionFrame* frame = SessionFrameCreate(mainFrame, view);   // placed from the profile
//     DisplayDriverEntrySet(&SessionViewDriverEntry);     // the session draws into the view
#pragma once

#include <QBrush>
#include <QFont>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScrollBar>

#include <memory>

#include <string>
#include <vector>

#include "devices/raster_driver.h"
#include "foundation/object_id.h"
#include "ui/profile/profile_values.h"
#include "ui/view/view_colours.h"
#include "ui/view/view_input.h"
#include "ui/view/view_scroll.h"

class QMimeData;

namespace drafter {

class MainFrame;

// The session frame's placement: the main frame's client area less this on every side, maximised.
constexpr int kSessionFrameInset = 1;
// Rubber-band kinds of a point request (InputPointerRequest().band) the view's cursor draws: a box from the
// base point (a window's other corner), a line from it, a vector, and the pick boxes of a selection.
constexpr int kBandBoxCorner = 1;
constexpr int kBandLine = 2;
constexpr int kBandVector = 12;
constexpr int kBandPickBox = 9;
constexpr int kBandAperture = 13;
// The notice the view sends its display driver when another window changed the palette.
constexpr int kNoticePaletteChanged = -102;

// The view base's creation step: the view's own painting (opaque, no background erase by the toolkit), no
// scroll bars of the toolkit's (the view keeps its own setting). 1.
int AppViewBasePreCreate(QWidget* view);
// The local files of a drop (file URLs only, in their order); empty when the drop holds none.
std::vector<std::string> DroppedLocalFiles(const QMimeData* data);

class SessionView : public DrawingViewWidget {
public:
    explicit SessionView(QWidget* parent = nullptr);
    ~SessionView() override;

    // The record fields, the font, the colours from the system and the profile, the palette, the scroll-bar
    // setting: 0.
    int SessionViewOnCreate();
    // The font and colours back to the profile, then the record and the block's view field cleared last.
    void SessionViewOnDestroy();

    RasterDisplayDriver& Driver() { return driver_; }
    ViewColours& Colours() { return colours_; }
    const QFont& ViewFont() const { return font_; }
    int ScrollBarsShown() const { return scrollBars_; }
    // Shows or hides both scroll bars; the drawing area is the view less the bars shown.
    void ScrollBarsShow(int show);
    QScrollBar* HorizontalBar() const { return bars_[0]; }
    QScrollBar* VerticalBar() const { return bars_[1]; }
    // The drawing area: the view less the scroll bars shown.
    int DrawingWidth() const;
    int DrawingHeight() const;
    int PictureRows() const override { return driver_.Height(); }
    // The image to the drawing area's size, the bound driver bound again (the screen's limits follow).
    void DrawingImageResize();
    // The resize handling of the input layer: DrawingImageResize, then the screen re-initialised so that the
    // engine lays its viewports out at the new size and draws again; the thumbs follow.
    void DrawingResize();
    // The preferences' colours into the view (flag, colours device-matched, brushes, palette); the driver
    // draws with them and the view repaints.
    void ViewColorsSet(const ViewColourSettings& settings);
    void ViewColorsGet(ViewColourSettings* settings) const;
    // A font into the view (null: the default face at 8 points; one that cannot be made: the system's).
    void ViewFontApply(const QFont* font);
    // A logical font into the view: the height made negative (a character height), face, bold (weight
    // above 400) and italic kept, the font made and applied, the view repainted.
    void ViewFontSet(const LogicalFontRecord& font);
    // The view's font as a logical font: face, height, weight 700 or 400, italic; the rest 0.
    void ViewFontGet(LogicalFontRecord* font) const;
    const QFont* ViewFontHandle() const { return &font_; }
    // The brushes from the colours: the background brush (colour number 0, the drawing background) and the
    // text-background brush into the display record, the background as the view's, the text colours.
    // Only once the view has its device (the raster driver in the record).
    void ViewBrushesMake();
    // The brushes again, the display palette released and made again from the colour maps.
    void ViewPaletteRebuild();
    // Another window changed the palette: with a display palette (none on a true-colour screen), unless
    // the frame or the view is minimised or the window is the view, the display driver hears of it and
    // the view takes the palette again.
    void ViewOnPaletteChanged(QWidget* window);
    // Clears the first reserved word: the view.
    SessionView* ClearPending();
    int PendingWord() const { return reserved_[0]; }
    const QBrush& BackgroundBrush() const { return backgroundBrush_; }
    const QBrush& TextBrush() const { return textBrush_; }
    // The driver's image as painted (no copy: valid until the next resize).
    QImage Image();
    // Marks the view for repainting (the wrapped drawing operations call it).
    void MarkDirty();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The end of a scroll: the mouse released over a bar.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Local files dropped on the view go to the frame's drop handler (never into command text).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The cursor over the picture: the crosshair (the pick box at a selection), and the rubber band from the
    // point request's base point.
    void CursorPaint(QPainter& painter);
    void DriverColoursApply();
    void BrushesRelease();
    void ScrollBarsCreate();
    void ScrollBarsLayout();
    // One action of bar (0 horizontal, 1 vertical) as a scroll code of the view.
    void BarAction(int bar, int action);

    RasterDisplayDriver driver_;
    ViewColours colours_;
    QFont font_;
    QBrush backgroundBrush_;
    QBrush textBrush_;
    int reserved_[2] = {0, 0};
    int scrollBars_ = 0;
    QScrollBar* bars_[2] = {nullptr, nullptr};
    std::unique_ptr<ScrollBarAccess> access_[2];
    bool dirty_ = false;
    bool destroyed_ = false;
};

class SessionFrame : public QMdiSubWindow {
public:
    explicit SessionFrame(QWidget* parent = nullptr);
    ~SessionFrame() override;
    // Writes the placement to the profile (section 8290).
    void PlacementSave();

    // Before the window is made: 1 (nothing for Qt to check).
    int SessionFramePreCreate();
    // The frame is made: the drawing's window has no close button (the session ends through the editor): 0.
    int SessionFrameOnCreate();
    // Made in the main frame's document area, then placed (SessionFramePlacementRestore): 1.
    int SessionFrameLoadFrame(MainFrame* main);
    // The frame goes: its placement into the profile.
    void SessionFrameOnDestroy();

    // The frame's window-state notice: event 3 with the frame to the session document's reactors.
    void SessionFrameNotify3Handler();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// The session frame with the view in the main frame's document area, placed by SessionFramePlacementRestore.
SessionFrame* SessionFrameCreate(MainFrame* main, SessionView* view);
// Default: the main frame's client rectangle less 1 on every side, shown maximised; the stored placement
// over it; the maximise setting gives 3. Answers the show command used.
int SessionFramePlacementRestore(SessionFrame* frame, MainFrame* main);

// The application's drawing view and session frame (null: none).
SessionView* AppDrawingView();
SessionFrame* AppSessionFrame();
// The drawing view's embedded items drawn again (after a view change): the view repaints its image.
void SessionViewItemsRedraw();
// The hatch dialog's preview: the hatch just made is painted in the view at once (the dialog then pauses
// for a pick).
void SessionViewHatchPreview(ObjectId hatch);
// The drawing view's first reserved word cleared: the view (null: none).
SessionView* SessionViewClearPending();
// The window host's display driver entry: the drawing view's raster driver, wrapped; without a view, the
// driver that draws nothing.
const DisplayDriverOps* SessionViewDriverEntry(int argument);
// The drawing view's scroll bars (the preferences' hook).
void SessionViewScrollBarsShow(int show);
// The input layer's resize handling on the window host: the drawing view's DrawingResize.
void SessionViewResizeHandling();
// The window hooks' viewport update on the window host: the scroll bars' thumbs follow the view.
void SessionViewViewportUpdate();

}  // namespace drafter
