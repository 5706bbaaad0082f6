// Stand-ins of the session routines not built yet (session_standins.h).
#include "app/session_standins.h"

#include "input/input_services.h"

namespace drafter {

void BeepIfEnabled() {
    InputBeep();
}

}  // namespace drafter
