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

#include <QFont>
#include <QMdiSubWindow>

#include "devices/raster_driver.h"
#include "ui/view/view_colours.h"
#include "ui/view/view_input.h"

namespace drafter {

class MainFrame;

// The session frame's placement: the main frame's client area less this on every side, maximised.
constexpr int kSessionFrameInset = 1;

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
    void ScrollBarsShow(int show) { scrollBars_ = show ? 1 : 0; }
    // The preferences' colours into the view; the driver draws with them and the view repaints.
    void ViewColorsSet(const ViewColourSettings& settings);
    // A font into the view (null: the default face at 8 points; one that cannot be made: the system's).
    void ViewFontApply(const QFont* font);
    // The driver's image as painted (no copy: valid until the next resize).
    QImage Image();
    // Marks the view for repainting (the wrapped drawing operations call it).
    void MarkDirty();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DriverColoursApply();

    RasterDisplayDriver driver_;
    ViewColours colours_;
    QFont font_;
    int scrollBars_ = 0;
    bool dirty_ = false;
    bool destroyed_ = false;
};

class SessionFrame : public QMdiSubWindow {
public:
    explicit SessionFrame(QWidget* parent = nullptr);
    ~SessionFrame() override;
    // Writes the placement to the profile (section 8290).
    void PlacementSave();

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The session frame with the view in the main frame's document area, placed by SessionFramePlacementRestore.
SessionFrame* SessionFrameCreate(MainFrame* main, SessionView* view);
// Default: the main frame's client rectangle less 1 on every side, shown maximised; the stored placement
// over it; the maximise setting gives 3. Answers the show command used.
int SessionFramePlacementRestore(SessionFrame* frame, MainFrame* main);

// The application's drawing view (null: none).
SessionView* AppDrawingView();
// The window host's display driver entry: the drawing view's raster driver, wrapped; without a view, the
// driver that draws nothing.
const DisplayDriverOps* SessionViewDriverEntry(int argument);
// The drawing view's scroll bars (the preferences' hook).
void SessionViewScrollBarsShow(int show);

}  // namespace drafter
