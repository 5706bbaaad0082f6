// The session's side of the status report (status_report_services.h).
#include "app/status_report_services.h"

#include "app/command_entry.h"
#include "app/display_binding.h"
#include "app/settings.h"
#include "commands/view/status_report.h"

namespace drafter {

namespace {

// The drawing's name, read through the system-variable table (kept until the next read).
const char* DrawingPath() {
    static SysVarResult result;
    result = SysVarResult{};
    SysVarGet("DrawingName", nullptr, &result, 0);
    return result.type == kSysVarText ? result.value.text : "";
}

}  // namespace

void StatusReportSessionInstall() {
    StatusReportServices services;
    services.scriptFlags = [] { return static_cast<int>(ScriptState()); };
    services.sessionPath = &DrawingPath;
    // The report file is named by the ReportFile setting (from the environment while no preference holds it).
    services.reportFileName = [] { return SessionSettingLookup("ReportFile"); };
    services.promptsEchoed = &ShouldEchoPrompts;
    services.statusUpdate = &StatusCallbackItemUpdate;
    StatusReportServicesSet(services);
}

}  // namespace drafter
