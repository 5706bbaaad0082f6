// View changes of the current viewport (view_changes.h).
#include "commands/view_changes.h"

#include "commands/view_regen.h"

namespace drafter {

std::int16_t ViewCommandActive = 0;

// Placeholder until the pan by a displacement lands with the view-change commands: nothing is panned.
int PanByDisplacement(const double* /*displacement*/) {
    return 0;
}

int ViewChangeApply(const std::uint8_t* savedView, int ask) {
    return ViewChangeRegen(savedView, ask);
}

}  // namespace drafter
