// The property controls on Qt (layer_controls_qt.h).
#include "ui/controls/layer_controls_qt.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "app/application.h"
#include "app/services/message_boxes.h"
#include "commands/dialogs/colour_dialogs.h"
#include "database/core/fixed_names.h"
#include "devices/raster_driver.h"
#include "ui/controls/layer_lists.h"
#include "ui/frame/main_frame.h"
#include "ui/framework/app_window_services.h"
#include "ui/util/window_side_utils.h"

namespace drafter {

namespace {

// The grey of the swatch's and the colour button's corner pixels.
const QColor kCornerGrey(80, 80, 80);
constexpr int kListFontPixels = 11;

QFont ListFont(const QWidget* widget) {
    // Sized in pixels, not points, since the entry and field heights are fixed in pixels as well.
    QFont font = widget->font();
    font.setPixelSize(kListFontPixels);
    return font;
}

// ---- Pictures: the program's own picture resources of the controls (data/images/controls/<id>.dfz) ----

// The picture of an id, read and decoded once (a null image when the file is missing or damaged: the controls
// then draw a plain stand-in).
const QImage& ControlPicture(int id) {
    static std::map<int, QImage> pictures;
    const auto found = pictures.find(id);
    if (found != pictures.end()) return found->second;
    // The empty image enters the map before the file is opened, so a failed read is remembered and
    // not repeated at each paint. References into a std::map stay valid when other pictures are
    // added.
    QImage& image = pictures[id];
    std::ifstream in(
        std::string(DRAFTER_IMAGE_DIR) + "controls/" + std::to_string(id) + kPictureResourceExtension,
        std::ios::binary);
    if (!in) return image;
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    const std::unique_ptr<DecodedBitmap> decoded = BmpDecode(file.data(), file.size());
    if (!decoded) return image;
    image = QImage(decoded->width, decoded->height, QImage::Format_RGB32);
    for (int y = 0; y < decoded->height; ++y) {
        // Each row is fetched through scanLine because QImage pads its rows, while the decoded
        // pixels follow one another without gaps.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < decoded->width; ++x)
            row[x] = 0xFF000000u | decoded->pixels[static_cast<std::size_t>(y) * decoded->width + x];
    }
    return image;
}

// The state icons' pictures, per state: first icon, second icon, does not apply.
constexpr int kStatePictures[4][3] = {{202, 204, 205}, {203, 201, 205}, {209, 206, 205}, {208, 207, 205}};

// ---- State icons: the first and second icon of each state and "does not apply" (16 x 16) ----

void PadlockDraw(QPainter& p, int x, int y, bool closed) {
    // Drawn inside a 16 x 16 cell at x, y. Qt counts arc angles in sixteenths of a degree, so 180
    // * 16 is a half circle; the open shackle is the same arc moved three pixels right and one up.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(closed ? QColor(200, 160, 0) : QColor(230, 210, 120));
    p.drawRect(x + 3, y + 7, 9, 7);
    p.setBrush(Qt::NoBrush);
    if (closed)
        p.drawArc(x + 4, y + 2, 7, 10, 0, 180 * 16);
    else
        p.drawArc(x + 7, y + 1, 7, 10, 0, 180 * 16);
}

void SunDraw(QPainter& p, int x, int y) {
    p.setPen(QPen(QColor(160, 120, 0), 1));
    p.setBrush(QColor(255, 220, 0));
    p.drawEllipse(x + 4, y + 4, 8, 8);
    p.drawLine(x + 8, y + 1, x + 8, y + 3);
    p.drawLine(x + 8, y + 13, x + 8, y + 15);
    p.drawLine(x + 1, y + 8, x + 3, y + 8);
    p.drawLine(x + 13, y + 8, x + 15, y + 8);
}

void SnowflakeDraw(QPainter& p, int x, int y) {
    p.setPen(QPen(QColor(0, 90, 200), 1));
    p.drawLine(x + 8, y + 2, x + 8, y + 14);
    p.drawLine(x + 2, y + 8, x + 14, y + 8);
    p.drawLine(x + 4, y + 4, x + 12, y + 12);
    p.drawLine(x + 12, y + 4, x + 4, y + 12);
}

void BulbDraw(QPainter& p, int x, int y, bool on) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(on ? QColor(255, 230, 0) : QColor(110, 110, 160));
    p.drawEllipse(x + 4, y + 2, 8, 8);
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(x + 6, y + 10, 4, 4);
}

// State n (1..4), icon 0 first, 1 second, 2 does not apply: its picture, else a drawn stand-in.
void StateIconDraw(QPainter& p, int x, int y, int n, int icon) {
    // n must be 1 to 4 and icon 0 to 2; neither is checked before it indexes the table.
    const QImage& picture = ControlPicture(kStatePictures[n - 1][icon]);
    if (!picture.isNull()) {
        p.drawImage(QPoint(x, y), picture);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (icon == 2) {
        p.setPen(QPen(QColor(128, 128, 128), 1));
        p.drawLine(x + 4, y + 8, x + 12, y + 8);
    } else if (n == kLayerStateLocked) {
        // Icon 0 means the state's value bit is set, which for state 1 is locked, hence the closed
        // padlock.
        PadlockDraw(p, x, y, icon == 0);
    } else if (n == kLayerStateThawed || n == kLayerStateViewportThawed) {
        if (icon == 0)
            SunDraw(p, x, y);
        else
            SnowflakeDraw(p, x, y);
        // A small frame in the lower right corner tells the viewport state from the plain thawed
        // state, which uses the same sun and snowflake.
        if (n == kLayerStateViewportThawed) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(x + 10, y + 10, 5, 4);
        }
    } else {
        // What remains is state 4: lit while the layer is on.
        BulbDraw(p, x, y, icon == 0);
    }
    p.restore();
}

// Does-not-apply is tested first and wins over the value bit. Word 0x0002 gives icon 2, 0x000D
// gives 0 and 0x000C gives 1.
int StateIcon(std::uint16_t word) {
    if (word & kLayerStateNotApplicable) return 2;
    return (word & kLayerStateValue) ? 0 : 1;
}

// The swatch of a layer entry at row top t: black frame, grey corners, the colour inside.
void SwatchDraw(QPainter& p, int t, int colour) {
    // A QRect built from two points includes both, so the frame covers x 72 to 79 and nine rows,
    // and the colour inside covers x 73 to 78 and seven rows.
    p.fillRect(QRect(QPoint(kLayerSwatchLeft, t + 4), QPoint(kLayerSwatchRight - 1, t + 12)), Qt::black);
    p.setPen(kCornerGrey);
    p.drawPoint(72, t + 4);
    p.drawPoint(72, t + 12);
    p.drawPoint(79, t + 4);
    p.drawPoint(79, t + 12);
    p.fillRect(QRect(QPoint(73, t + 5), QPoint(78, t + 11)), PaletteColour(colour));
}

// ---- Delegates -------------------------------------------------------------------------------------------

class LayerItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const LayerControlsBlock& b = LayerBlock();
        const int row = index.row();
        // The rows come from Qt's model but the entries from the shared block, so the row is
        // checked against the block before it is used as an index.
        if (row < 0 || row >= static_cast<int>(b.entries.size())) return;
        painter->save();
        // Only the x origin moves: the drawing routine counts x from 0 but receives its top row as
        // an argument.
        painter->translate(option.rect.left(), 0);
        LayerListItemDraw(*painter, b.entries[row], option.rect.top(), option.rect.height(),
                          option.rect.width(), row == b.selected, option.palette);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The height is fixed, because the icon, swatch and click positions are laid out for rows
        // of 16 pixels.
        return QSize(option.rect.width(), kLayerEntryHeight);
    }
};

class LinetypeItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const LinetypeControlsBlock& b = LinetypeBlock();
        const int row = index.row();
        // The same check as for layers: a row the block no longer lists is left unpainted.
        if (row < 0 || row >= static_cast<int>(b.entries.size())) return;
        painter->save();
        painter->translate(option.rect.left(), 0);
        LinetypeListItemDraw(*painter, b.entries[row], option.rect.top(), option.rect.height(),
                             option.rect.width(), row == b.selected, b.filling != 0, option.palette);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), kPropertyListItemHeight);
    }
};

// The combo box's frame without text; the field's rectangle inside it.
QRect FieldDraw(QComboBox* combo) {
    // This painter ends with the function. The callers open their own QPainter on the combo
    // afterwards, and Qt allows one active painter per widget.
    QStylePainter painter(combo);
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.frame = true;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
}

void ControlPlace(QWidget* widget, const RectI& rect, int repaint) {
    // right and bottom lie one past the last pixel, so left 10 and right 30 make a width of 20. An
    // empty or reversed rectangle still gives a size of 1 x 1.
    widget->setGeometry(rect.left, rect.top, std::max(1, rect.right - rect.left),
                        std::max(1, rect.bottom - rect.top));
    if (repaint) widget->update();
}

RectI WidgetRect(const QWidget* widget) {
    const QRect g = widget->geometry();
    // Built from position plus size, since QRect::right() and bottom() are one less than the
    // exclusive edges RectI uses here.
    return RectI{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

// After a list closed: the focus back to the main frame; the warning when the current layer is off.
void AfterClose(int currentOff) {
    // The focus moves before the message box opens, so it is already on the main frame while the
    // message is up.
    if (MainFrame* frame = AppMainFrame()) frame->setFocus();
    if (currentOff) {
        char text[160];
        ResStringLoad(kTextCurrentLayerOff, "The current layer is off.", text, sizeof text);
        (void)MessageBoxShow(0, 0, text);
    }
}

// The key a list takes: Enter 13, Escape 27, a printable character, else 0.
int ListKeyOf(const QKeyEvent* key) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return 13;
    if (key->key() == Qt::Key_Escape) return 27;
    const QString text = key->text();
    // Space (32) is not taken, nor are keys without a single character of text such as the arrows;
    // they give 0 and go on to Qt.
    if (text.size() == 1 && text[0].unicode() > 32 && text[0].unicode() < 127) return text[0].unicode();
    return 0;
}

}  // namespace

QColor PaletteColour(int colour) {
    // The sign is dropped, so a layer colour that is negative for off still finds its palette
    // entry. The result is unpacked as red, green and blue from the high byte down.
    const std::uint32_t rgb = RasterColour(std::abs(colour));
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// ---- Drawing ----------------------------------------------------------------------------------------------------

void LayerListItemDraw(QPainter& painter, const LayerItem& item, int t, int h, int w, bool selected,
                       const QPalette& palette) {
    const bool greyed = LayerItemIsGreyed(item) != 0;
    painter.fillRect(QRect(0, t, w, h), palette.color(QPalette::Base));
    // The icons and swatch stand on white from x 2 to 83 whatever the palette's base colour is.
    painter.fillRect(QRect(QPoint(2, t), QPoint(83, t + 15)), Qt::white);
    for (int n = 1; n <= 4; ++n) StateIconDraw(painter, kLayerIconX[n - 1], t, n, StateIcon(item.State(n)));
    SwatchDraw(painter, t, item.colour);
    // The text starts two pixels inside the highlight at 84. The widths are held at 0 or more for
    // a control narrower than the icon columns.
    const QRect text(kLayerNameLeft, t, std::max(0, w - kLayerNameLeft), h);
    const QRect highlight(84, t, std::max(0, w - 84), h);
    const QString name = QString::fromUtf8(item.name.c_str());
    // A greyed entry gets no highlight even when selected and keeps the disabled text colour; the
    // dotted frame below still marks it.
    if (selected && !greyed) {
        painter.fillRect(highlight, palette.color(QPalette::Highlight));
        painter.setPen(palette.color(QPalette::HighlightedText));
    } else {
        painter.setPen(greyed ? palette.color(QPalette::Disabled, QPalette::Text)
                              : palette.color(QPalette::Text));
    }
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (selected) {
        painter.setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // With a one-pixel pen drawRect reaches one pixel beyond the rectangle's size, so it is
        // shrunk to stay inside the row.
        painter.drawRect(highlight.adjusted(0, 0, -1, -1));
    }
}

void LinetypeSampleDraw(QPainter& painter, const std::vector<std::int32_t>& segments) {
    painter.setPen(QPen(Qt::black, 1));
    // Qt paints both end points of a line, so the end is drawn one short: a segment from 5 to 12
    // fills pixels 5 to 11, and a dot stored as x to x + 1 fills one pixel. The loop condition
    // skips an incomplete last group.
    for (std::size_t i = 0; i + 3 < segments.size(); i += 4)
        painter.drawLine(segments[i], segments[i + 1], segments[i + 2] - 1, segments[i + 3]);
}

void LinetypeListItemDraw(QPainter& painter, const LinetypeItem& item, int t, int h, int w, bool selected,
                          bool filling, const QPalette& palette) {
    painter.fillRect(QRect(0, t, w, h), palette.color(QPalette::Base));
    // The name starts at 70, clear of the sample, which is clipped at pixel 64.
    const QRect text(70, t + 2, std::max(0, w - 70), h - 2);
    if (selected) {
        painter.fillRect(QRect(69, t, std::max(0, w - 69), h), palette.color(QPalette::Highlight));
        painter.setPen(palette.color(QPalette::HighlightedText));
    } else {
        painter.setPen(palette.color(QPalette::Text));
    }
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromUtf8(item.text.c_str()));
    const int y = t + h / 2;
    // Saved for the clip below, which would otherwise cut off what the caller draws next.
    painter.save();
    painter.setClipRect(
        QRect(QPoint(kLinetypeSampleLeft, t + 1), QPoint(kLinetypeSampleRight - 1, t + h - 2)));
    // While the list is filling, its rows show different linetypes and the cache holds only one
    // sample, so each is computed afresh. LinetypeSegmentAdd refuses segments during that time as
    // well.
    if (filling) {
        std::vector<std::int32_t> segments;
        LinetypeSampleSegments(item.number, kLinetypeSampleRight, y, &segments);
        LinetypeSampleDraw(painter, segments);
    } else {
        LinetypeSampleDraw(painter, LinetypeSampleCached(item.number, item.text, kLinetypeSampleRight, y));
    }
    painter.restore();
}

void ColorButtonDraw(QPainter& painter, int x, int y, int w, int h) {
    const int session = PropertySessionActive();
    // Without a drawing the button shows plain colour 7. The same number stands in for a layer
    // record that cannot be fetched.
    const int colour = session ? CurrentColourNumber() : 7;
    LegacyTableEntry layer{};
    const int layerColour =
        session && CurrentLayerFetch(&layer) ? std::abs(static_cast<int>(layer.colorIndex)) : 7;
    // The face is given by its corner pixels, both included: a button 20 wide at x = 0 has its
    // face from 3 to 15.
    const QRect face(QPoint(x + 3, y + 3), QPoint(x + w - 5, y + h - 5));
    painter.save();
    // A colour of its own fills the whole face; by layer and by block go to the divided picture
    // below.
    if (!session || (colour != 0 && colour != 256)) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(PaletteColour(colour));
        painter.drawRoundedRect(face, 2, 2);
    } else {
        // By layer (pictures 131, 133) the layer's colour in the triangle; by block (130, 132) colour 7's.
        const bool large = w >= 32 + 3;
        const QImage& picture = ControlPicture(colour == 256 ? (large ? 133 : 131) : (large ? 132 : 130));
        if (picture.isNull())
            painter.fillRect(face, Qt::white);
        else
            painter.drawImage(QPoint(x + 3, y + 4), picture);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(face);
        QPainterPath triangle;
        // The triangle covers the upper right half of the face, leaving the picture visible in the
        // lower left.
        triangle.moveTo(x + 4, y + 3);
        triangle.lineTo(x + w - 5, y + 3);
        triangle.lineTo(x + w - 5, y + h - 6);
        triangle.closeSubpath();
        painter.setBrush(PaletteColour(colour == 256 ? layerColour : 7));
        painter.drawPath(triangle);
    }
    // The corners are greyed last, over either form of the face, so that they look rounded.
    painter.setPen(kCornerGrey);
    painter.drawPoint(x + 3, y + 3);
    painter.drawPoint(x + 3, y + h - 5);
    painter.drawPoint(x + w - 5, y + 3);
    painter.drawPoint(x + w - 5, y + h - 5);
    painter.restore();
    // Notes the layer colour this paint used. ColorControlsRefresh compares against it to decide
    // whether a by-layer button must repaint.
    if (session) ColourBlock().lastLayerColour = layerColour;
}

// ---- PropertyCombo ----------------------------------------------------------------------------------------------

PropertyCombo::PropertyCombo(QWidget* parent, const RectI& rect) : QComboBox(parent) {
    setFont(ListFont(this));
    // Qt sends the list's mouse events to the viewport and its key events to the view itself, so
    // the filter has to sit on both.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
    // The bottom of the given rectangle is ignored: the closed field is always kLayerFieldHeight
    // high. ControlMove does the same.
    ControlPlace(this, RectI{rect.left, rect.top, rect.right, rect.top + kLayerFieldHeight}, 0);
}

void PropertyCombo::ControlMove(const RectI& rect, int repaint) {
    ControlPlace(this, RectI{rect.left, rect.top, rect.right, rect.top + kLayerFieldHeight}, repaint);
}
void PropertyCombo::ControlEnable(int on) {
    setEnabled(on != 0);
}
RectI PropertyCombo::ControlRect() const {
    return WidgetRect(this);
}
int PropertyCombo::PropertyEnabled() const {
    return isEnabled() ? 1 : 0;
}
void PropertyCombo::PropertyInvalidate() {
    update();
}
void PropertyCombo::ComboCloseIfDropped() {
    // dropped_ is set only when showPopup really opened the list, so a closed list sends no close
    // notice from here.
    if (dropped_) hidePopup();
}

bool PropertyCombo::ListKeyEvent(QEvent* event, int (*listKey)(int character)) {
    // Qt may announce a key with ShortcutOverride before its KeyPress. Both are watched, so that a
    // shortcut does not take the key away from the open list.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    const int key = ListKeyOf(static_cast<QKeyEvent*>(event));
    if (!key) return false;
    if (key == 13 || key == 27) {
        (void)listKey(key);
        // Closing clears dropped_, and the event filters then pass later events to Qt, so a
        // KeyPress that follows the override does not reach listKey a second time.
        ComboCloseIfDropped();
        return true;
    }
    // Characters act on KeyPress alone, once per key; the override is just swallowed. A negative
    // result from listKey means there is nothing to repaint.
    if (event->type() == QEvent::KeyPress && listKey(key) >= 0) view()->viewport()->update();
    return true;
}

// ---- LayerCombo -------------------------------------------------------------------------------------------------

LayerCombo::LayerCombo(QWidget* parent, const RectI& rect) : PropertyCombo(parent, rect) {
    // The delegate is a child of the combo, so Qt deletes the two together.
    setItemDelegate(new LayerItemDelegate(this));
    // 185 / 16 gives 11 visible rows.
    setMaxVisibleItems(kLayerListDropHeight / kLayerEntryHeight);
    // Registration comes first because it prepares the block if needed; the refill then finds an
    // entry to list.
    LayerControlAdd(this);
    LayerComboRefill();
}

LayerCombo::~LayerCombo() {
    // Taken off the block here, so that the refreshes no longer reach this object.
    LayerComboDestroyed(this);
}

void LayerCombo::LayerComboRefill() {
    const LayerControlsBlock& b = LayerBlock();
    setUpdatesEnabled(false);
    // Clearing and selecting would emit index signals; they are blocked until the function
    // returns, so a refill cannot pass for a choice by the user.
    const QSignalBlocker blocker(this);
    clear();
    for (const LayerItem& e : b.entries) addItem(QString::fromUtf8(e.name.c_str()));
    // The index is checked because selected comes from the shared block and may not fit the rows
    // just added.
    if (b.selected >= 0 && b.selected < count()) setCurrentIndex(b.selected);
    setUpdatesEnabled(true);
}

void LayerCombo::showPopup() {
    int filled = 0;
    // The tests run in order: the drop-down command that fills the entries is sent only for a
    // closed list that may open, and the popup stays shut if nothing was filled.
    if (dropped_ || !PropertyListsAllowed() ||
        !PropertyBarOnCommand(kListNotifyDropDown, kLayerListControlId, &filled) || !filled)
        return;
    dropped_ = 1;
    // Disarmed at opening, so the release of the click that opened the list does not count as a
    // click in it.
    armed_ = 0;
    QComboBox::showPopup();
}

void LayerCombo::hidePopup() {
    QComboBox::hidePopup();
    // Qt can call hidePopup on a list that is not open; the close notice must go out once for each
    // opening.
    if (!dropped_) return;
    // Cleared before the command is sent, so a nested hidePopup ends at the test above.
    dropped_ = 0;
    int off = 0;
    (void)PropertyBarOnCommand(kListNotifyCloseUp, kLayerListControlId, &off);
    update();
    // off is filled in by the close-up command and decides whether the current-layer-off warning
    // appears.
    AfterClose(off);
}

void LayerCombo::paintEvent(QPaintEvent*) {
    LayerComboPaintFace();
}

void LayerCombo::LayerComboPaintFace() {
    const QRect field = FieldDraw(this);
    const LayerControlsBlock& b = LayerBlock();
    if (b.entries.empty()) return;
    // A selected index outside the entries falls back to the first one.
    const int index = b.selected >= 0 && b.selected < static_cast<int>(b.entries.size()) ? b.selected : 0;
    QPainter painter(this);
    painter.setClipRect(field);
    // Centres the 16-pixel entry in the field: with a field 20 high it starts 2 pixels down.
    const int t = field.top() + (field.height() - kLayerEntryHeight) / 2;
    // Entries leave their first two pixels empty, so the drawing moves left by 2 and the width
    // grows by 2 to match. It is drawn unselected, so the closed field shows no highlight.
    painter.translate(field.left() - 2, 0);
    LayerListItemDraw(painter, b.entries[index], t, kLayerEntryHeight, field.width() + 2, false, palette());
}

bool LayerCombo::eventFilter(QObject* watched, QEvent* event) {
    // While the list is closed, Qt handles everything itself.
    if (!dropped_) return QComboBox::eventFilter(watched, event);
    if (watched == view()->viewport()) {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return QComboBox::eventFilter(watched, event);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Mouse buttons other than the left are swallowed, so Qt does not act on them.
        if (mouse->button() != Qt::LeftButton) return true;
        const QPoint at = mouse->position().toPoint();
        // The press only arms the click and is kept from Qt, which would otherwise select the row
        // by its own rules. The release does the work.
        if (type == QEvent::MouseButtonPress) {
            armed_ = 1;
            return true;
        }
        // A double click acts on the icons and swatch alone (x below 85). On the name it just
        // arms, and the release after it counts as the click.
        const bool passes =
            type == QEvent::MouseButtonDblClick ? at.x() < kLayerListNameZone : at.x() < kLayerListClickLimit;
        // Qt sends the double click in place of the second press, so it has to arm as well. At x =
        // 40 it acts at once and its release is ignored; at x = 100 the release acts.
        if (type == QEvent::MouseButtonDblClick) armed_ = 1;
        if (!armed_ || !passes) return true;
        armed_ = 0;
        // The row at the top of the visible part; an empty spot gives -1, which becomes 0.
        int top = view()->indexAt(QPoint(1, 1)).row();
        if (top < 0) top = 0;
        const QRect first = view()->visualRect(model()->index(top, 0));
        // LayerListClick gets y measured from the top of the first visible row, together with that
        // row's index and the real row height, or 16 if the view reports none.
        const LayerListClickResult result = LayerListClick(
            at.x(), at.y() - first.top(), top, first.height() > 0 ? first.height() : kLayerEntryHeight);
        view()->viewport()->update();
        // Other results leave the list open, so several states can be changed before it closes.
        if (result.action == LayerListClickResult::kPicked) hidePopup();
        return true;
    }
    if (watched == view() && ListKeyEvent(event, &LayerListKey)) return true;
    return QComboBox::eventFilter(watched, event);
}

// ---- LinetypeCombo ----------------------------------------------------------------------------------------------

LinetypeCombo::LinetypeCombo(QWidget* parent, const RectI& rect) : PropertyCombo(parent, rect) {
    setItemDelegate(new LinetypeItemDelegate(this));
    // As with layers, registering prepares the block before the refill reads it.
    LinetypeControlAdd(this);
    LinetypeComboRefill();
}

LinetypeCombo::~LinetypeCombo() {
    LinetypeComboDestroyed(this);
}

void LinetypeCombo::LinetypeComboRefill() {
    const LinetypeControlsBlock& b = LinetypeBlock();
    setUpdatesEnabled(false);
    // Blocks the index signals that clear and setCurrentIndex would send during the refill.
    const QSignalBlocker blocker(this);
    clear();
    for (const LinetypeItem& e : b.entries) addItem(QString::fromUtf8(e.text.c_str()));
    if (b.selected >= 0 && b.selected < count()) setCurrentIndex(b.selected);
    setUpdatesEnabled(true);
}

void LinetypeCombo::showPopup() {
    int filled = 0;
    // The same order as for layers: the command fills the entries, and a list that was not filled
    // does not open.
    if (dropped_ || !PropertyListsAllowed() ||
        !PropertyBarOnCommand(kListNotifyDropDown, kLinetypeListControlId, &filled) || !filled)
        return;
    dropped_ = 1;
    QComboBox::showPopup();
}

void LinetypeCombo::hidePopup() {
    QComboBox::hidePopup();
    if (!dropped_) return;
    // Cleared before the close notice, so that a nested call does not send it twice.
    dropped_ = 0;
    (void)PropertyBarOnCommand(kListNotifyCloseUp, kLinetypeListControlId, nullptr);
    update();
    // A linetype list has no current layer to warn about, so 0 skips the message.
    AfterClose(0);
}

void LinetypeCombo::paintEvent(QPaintEvent*) {
    const QRect field = FieldDraw(this);
    const LinetypeControlsBlock& b = LinetypeBlock();
    if (b.entries.empty()) return;
    const int index = b.selected >= 0 && b.selected < static_cast<int>(b.entries.size()) ? b.selected : 0;
    QPainter painter(this);
    painter.setClipRect(field);
    // The vertical offset goes into the translation and the row is drawn at top 0. Its sample line
    // is then always at y = 10, so cached segments fit wherever the field sits.
    painter.translate(field.left() - 2, field.top() + (field.height() - kPropertyListItemHeight) / 2);
    LinetypeListItemDraw(painter, b.entries[index], 0, kPropertyListItemHeight, field.width() + 2, false,
                         b.filling != 0, palette());
}

bool LinetypeCombo::eventFilter(QObject* watched, QEvent* event) {
    if (!dropped_) return QComboBox::eventFilter(watched, event);
    if (watched == view()->viewport()) {
        const QEvent::Type type = event->type();
        // Presses are swallowed, so Qt does not select the row itself; the choice falls on the
        // release.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) return true;
        if (type != QEvent::MouseButtonRelease) return QComboBox::eventFilter(watched, event);
        const int row = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row();
        // A release beside the rows passes -1. The list closes only when LinetypeListPick accepts
        // the row.
        if (LinetypeListPick(row)) hidePopup();
        return true;
    }
    if (watched == view() && ListKeyEvent(event, &LinetypeListKey)) return true;
    return QComboBox::eventFilter(watched, event);
}

// ---- ColorButton ------------------------------------------------------------------------------------------------

ColorButton::ColorButton(QWidget* parent, const RectI& rect) : QWidget(parent) {
    ControlPlace(this, rect, 0);
    // The button has no entries to refill; being registered is enough for ColorControlsRefresh to
    // repaint it.
    ColourButtonAdd(this);
}

ColorButton::~ColorButton() {
    ColourButtonRemove(this);
}

void ColorButton::ControlMove(const RectI& rect, int repaint) {
    ControlPlace(this, rect, repaint);
}
void ColorButton::ControlEnable(int on) {
    setEnabled(on != 0);
}
RectI ColorButton::ControlRect() const {
    return WidgetRect(this);
}
int ColorButton::PropertyEnabled() const {
    return isEnabled() ? 1 : 0;
}
void ColorButton::PropertyInvalidate() {
    update();
}

void ColorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& p = palette();
    painter.fillRect(rect(), p.color(QPalette::Button));
    // Light on the top and left edges and dark on the bottom and right make the button look
    // raised.
    painter.setPen(p.color(QPalette::Light));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(p.color(QPalette::Dark));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    ColorButtonDraw(painter, 0, 0, width(), height());
}

void ColorButton::mouseReleaseEvent(QMouseEvent* event) {
    // Moving off the button before letting go cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (!PropertyListsAllowed()) return;
    const int current = CurrentColourNumber();
    // The dialog starts from the current colour, and the button repaints only when
    // CurrentColourApply reports a non-zero result.
    if (CurrentColourApply(ColourDialog(current, 1, 0))) update();
}

// ---- Creation and installation ----------------------------------------------------------------------------------

ToolControlWindow* LayerComboCreate(void* parent, const RectI& rect, int, void*) {
    // parent must have been passed as a QWidget pointer, since the cast from void cannot check it.
    // The new control becomes its child.
    return new LayerCombo(static_cast<QWidget*>(parent), rect);
}
ToolControlWindow* LinetypeComboCreate(void* parent, const RectI& rect, int, void*) {
    return new LinetypeCombo(static_cast<QWidget*>(parent), rect);
}
ToolControlWindow* ColorButtonCreate(void* parent, const RectI& rect, int, void*) {
    return new ColorButton(static_cast<QWidget*>(parent), rect);
}

namespace {

// The creators that were registered before, in the order layer list, colour button, linetype list;
// installing and releasing must use the same indices.
ToolControlCreate g_previous[3] = {nullptr, nullptr, nullptr};
void (*g_previousRefresh)() = nullptr;
int g_installed = 0;

}  // namespace

void PropertyControlsInstall() {
    // A second install would save this module's own functions as the previous ones, and release
    // could then no longer restore the real ones.
    if (g_installed) return;
    g_installed = 1;
    // The blocks are set up before the creators are registered, so a control created from then on
    // finds them ready.
    LayerListStateInit();
    LinetypeListStateInit();
    ColourBlock().lastColour = ColourBlock().lastLayerColour = -1;
    g_previous[0] = ToolControlCreateRegister(kLayerListControlId, &LayerComboCreate);
    g_previous[1] = ToolControlCreateRegister(0, &ColorButtonCreate);
    g_previous[2] = ToolControlCreateRegister(kLinetypeListControlId, &LinetypeComboCreate);
    // The whole set is read, one member replaced and the set written back, so the other idle
    // services stay as they were.
    AppIdleServices services = AppIdleServicesGet();
    g_previousRefresh = services.sessionRefresh;
    services.sessionRefresh = &PropertyControlsRefresh;
    (void)AppIdleServicesSet(services);
}

void PropertyControlsRelease() {
    if (!g_installed) return;
    g_installed = 0;
    (void)ToolControlCreateRegister(kLayerListControlId, g_previous[0]);
    (void)ToolControlCreateRegister(0, g_previous[1]);
    (void)ToolControlCreateRegister(kLinetypeListControlId, g_previous[2]);
    AppIdleServices services = AppIdleServicesGet();
    // The earlier refresh returns only if ours is still in place; one installed later by someone
    // else is kept.
    if (services.sessionRefresh == &PropertyControlsRefresh) services.sessionRefresh = g_previousRefresh;
    (void)AppIdleServicesSet(services);
}

}  // namespace drafter
