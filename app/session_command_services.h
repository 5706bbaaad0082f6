// The application core's side of the session commands (commands/plot/session_commands.h): the drawing, the
// viewports, the display, the profile, the configuration and the plot settings the teardown, the
// reconfiguration and the plot area reach.
//
//     SessionCommandServicesInstall();   // ProgramStart
#pragma once

namespace drafter {

void SessionCommandServicesInstall();
// The teardown's release steps (SessionReleaseStep) as the session loop runs them.
void SessionReleaseStep(int step);
// The CONFIG command: the reconfiguration around the device menu.
int ReconfigureCommandHandler(const char* argument);
// The PLOTDIALOG command: the plot settings in the plot dialog.
int PlotDialogCommandHandler(const char* argument);

}  // namespace drafter
