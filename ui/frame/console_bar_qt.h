// The docked console bar's place on Qt: its line counts and dock state read from the profile when the main
// frame makes it (docked at the bottom when nothing was kept), and written back when the frame goes.
//
//     ConsoleBarDockLoad(bar);   // docks (or floats) the bar where it was
//     ConsoleBarDockSave(bar);   // line counts, side and rectangle into the profile
#pragma once

namespace drafter {

class ConsoleBarWidget;

// 1 when the bar was docked or floated; 0 when the texts of its keys are missing.
int ConsoleBarDockLoad(ConsoleBarWidget* bar);
// 1 when the dock state was written.
int ConsoleBarDockSave(ConsoleBarWidget* bar);

}  // namespace drafter
