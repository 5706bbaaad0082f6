// The session's side of the status report: script flags, the drawing's path, the report file's name, prompt
// echo and the status bar refresh, installed for commands/view/status_report.h.
#pragma once

namespace drafter {

// Installs the status report's services (StatusReportServicesSet).
void StatusReportSessionInstall();

}  // namespace drafter
