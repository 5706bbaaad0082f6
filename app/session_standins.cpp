// Stand-ins of the session routines not built yet (session_standins.h).
#include "app/session_standins.h"

namespace drafter {

}  // namespace drafter
