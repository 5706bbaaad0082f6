// The property controls on Qt: the layer list (LayerCombo), the linetype list (LinetypeCombo) and the colour
// button (ColorButton) of the Properties tool bar. Each is made by the tool-bar item factory through the
// creation function registered for its control id, registers with its state block (layer_controls.h) while it
// lives, and draws the block's entries: the layer entries with four state icons, a colour swatch and the
// name, the linetype entries with a drawn sample and the name, the colour button with the current colour.
//
// The open layer list takes its clicks through an event filter on the list's viewport: a press arms, a
// release below x 228 (a double click below 85) acts once per arming (toggle, swatch note or pick); Enter and
// Escape close the list accepting or discarding the changes.
//
//     PropertyControlsInstall();   // the window host's start-up: creation functions and the idle refresh
//     PropertyControlsRelease();   // and its end
#pragma once

#include <QComboBox>
#include <QPainter>
#include <QWidget>

#include "ui/controls/layer_controls.h"
#include "ui/framework/tool_bar_items.h"

namespace drafter {

// What the two lists share: the tool window's placement and enabling, the block's questions, the open state
// and the close on Enter and Escape.
class PropertyCombo : public QComboBox, public ToolControlWindow, public PropertyControl {
public:
    PropertyCombo(QWidget* parent, const RectI& rect);
    PropertyCombo(const PropertyCombo&) = delete;
    PropertyCombo& operator=(const PropertyCombo&) = delete;

    // The tool window's placement (the field is 21 pixels high).
    void ControlMove(const RectI& rect, int repaint) override;
    void ControlEnable(int on) override;
    RectI ControlRect() const override;
    // The block's control.
    int PropertyEnabled() const override;
    void PropertyEnable(int on) override { ControlEnable(on); }
    void PropertyInvalidate() override;
    int PropertyDropped() const override { return dropped_; }
    // Closes the drop-down list when it is open.
    void ComboCloseIfDropped();

protected:
    // A key event of the open list's view: Enter and Escape (caught at the shortcut override, before the
    // popup's own handling) go to listKey and close the list; a printable character goes to listKey and
    // repaints. True when the event was the list's.
    bool ListKeyEvent(QEvent* event, int (*listKey)(int character));
    int dropped_ = 0;
};

class LayerCombo : public PropertyCombo {
public:
    LayerCombo(QWidget* parent, const RectI& rect);
    ~LayerCombo() override;
    LayerCombo(const LayerCombo&) = delete;
    LayerCombo& operator=(const LayerCombo&) = delete;

    void PropertyRefill() override { LayerComboRefill(); }
    void showPopup() override;
    void hidePopup() override;
    // Lists the layer block's entries (redrawing off around it) and selects the block's selected one.
    void LayerComboRefill();
    // The closed face: the selected entry's icons, swatch and name in the field.
    void LayerComboPaintFace();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int armed_ = 0;  // a press in the open list arms one action
};

class LinetypeCombo : public PropertyCombo {
public:
    LinetypeCombo(QWidget* parent, const RectI& rect);
    ~LinetypeCombo() override;
    LinetypeCombo(const LinetypeCombo&) = delete;
    LinetypeCombo& operator=(const LinetypeCombo&) = delete;

    void PropertyRefill() override { LinetypeComboRefill(); }
    void showPopup() override;
    void hidePopup() override;
    void LinetypeComboRefill();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class ColorButton : public QWidget, public ToolControlWindow, public PropertyControl {
public:
    ColorButton(QWidget* parent, const RectI& rect);
    ~ColorButton() override;
    ColorButton(const ColorButton&) = delete;
    ColorButton& operator=(const ColorButton&) = delete;

    void ControlMove(const RectI& rect, int repaint) override;
    void ControlEnable(int on) override;
    RectI ControlRect() const override;
    int PropertyEnabled() const override;
    void PropertyEnable(int on) override { ControlEnable(on); }
    void PropertyInvalidate() override;
    void PropertyRefill() override {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// ---- Drawing ----------------------------------------------------------------------------------------------------

// One layer entry in the row (top t, height h, list width w); selected draws the highlight (not when greyed).
void LayerListItemDraw(QPainter& painter, const LayerItem& item, int t, int h, int w, bool selected,
                       const QPalette& palette);
// One linetype entry; filling: the sample drawn directly, else the current entry's cached sample.
void LinetypeListItemDraw(QPainter& painter, const LinetypeItem& item, int t, int h, int w, bool selected,
                          bool filling, const QPalette& palette);
// The sample line's segments drawn (four integers each).
void LinetypeSampleDraw(QPainter& painter, const std::vector<std::int32_t>& segments);
// The colour button's face at (x, y), w x h: the current colour, or the by-layer / by-block picture with the
// layer's (colour 7's) triangle.
void ColorButtonDraw(QPainter& painter, int x, int y, int w, int h);
// The palette colour of a colour number.
QColor PaletteColour(int colour);

// ---- Creation and installation ----------------------------------------------------------------------------------

ToolControlWindow* LayerComboCreate(void* parent, const RectI& rect, int controlId, void* data);
ToolControlWindow* LinetypeComboCreate(void* parent, const RectI& rect, int controlId, void* data);
ToolControlWindow* ColorButtonCreate(void* parent, const RectI& rect, int controlId, void* data);
// Registers the three creation functions and the idle session refresh; Release takes them away.
void PropertyControlsInstall();
void PropertyControlsRelease();

}  // namespace drafter
