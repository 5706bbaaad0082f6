// Stand-ins of the session routines whose own modules are not built yet: the display start, status items
// and the command prompt, and the small support steps the loops call. Each keeps the interface the loops
// rely on; the module that builds the real one replaces it here.
#pragma once

#include "app/change_marks.h"
#include "app/display_binding.h"
#include "app/drawing_operations.h"
#include "commands/common/command_utils.h"
#include "commands/dimensions/dim_var_names.h"

namespace drafter {

// The beep when the beep setting is on (commands/common/command_utils.h: BeepIfEnabled).

}  // namespace drafter
