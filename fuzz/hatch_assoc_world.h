// The drawing of the associative hatch target and its seeds: the hatch applications registered first, in
// their fixed order, so that the seeds' application indexes are the target's; and the handles the seeds'
// links name.
#pragma once

#include <cstdint>

#include "commands/hatch/hatch_assoc.h"

namespace drafter {

inline void HatchAssocWorldPrepare() {
    HatchAssocAppsRegister();
}

// Two hatch handles of the world (no object needs them: links name handles, not ids).
constexpr std::uint8_t kHatchAssocWorldFirst[8] = {0, 0, 0, 0, 0, 0, 0x0F, 0x01};
constexpr std::uint8_t kHatchAssocWorldSecond[8] = {0, 0, 0, 0, 0, 0, 0x0F, 0x02};

}  // namespace drafter
