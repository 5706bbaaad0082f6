// The session's side of the dimensioning mode (dim_mode_services.h).
#include "app/dim_mode_services.h"

#include "app/command_dispatch.h"
#include "app/command_entry.h"
#include "commands/dimensions/dim_mode.h"

namespace drafter {

// Fills one DimModeServices table with the session's command functions and hands it over in a
// single DimModeServicesSet call. The names check reads the lookup options when it is called, so
// later option changes count.
void DimModeSessionInstall() {
    DimModeServices services;
    services.commandBegin = &CommandBegin;
    services.commandEnd = &CommandEnd;
    services.transparentCommandRun = &TransparentCommandRun;
    services.commandWordUnknown = &CommandWordUnknown;
    services.scriptKeyCheck = &ScriptKeyCheck;
    services.namesCheck = [] { return CommandLookupOptionsGet().exactNames; };
    DimModeServicesSet(services);
}

}  // namespace drafter
