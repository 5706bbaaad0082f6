// Tool tips of the tool panels on Qt: every panel's mouse, key and timer events go through the tip tracking
// (panel_create.h) with timer 1 a QTimer and the tip a small frameless window; the tip text and prompt come
// through ToolBarTipUpdate (command_text.h).
//
//     ToolPanelTipEvent(panel, event);   // from the panel's event handler, before its own handling
#pragma once

#include <QEvent>
#include <QWidget>

#include "ui/framework/panel_create.h"

namespace drafter {

class ToolPanel;

// Tracks one event of the panel for the tips: 0 (the panel handles the event as usual).
int ToolPanelTipEvent(ToolPanel* panel, QEvent* event);
// A tool window going: its panel's tip is hidden (ToolTipHide with the timer flag) and the tip state lets go
// of the panel.
void ToolPanelTipRelease(ToolPanel* panel);
// The tip window (null before the first tip), the process-wide tip state.
QWidget* ToolTipWindow();
ToolTipState& ToolTipStateOf();

}  // namespace drafter
