// The object id: a 32-bit token naming one persistent object of a drawing (its handle node); 0 is null.
#pragma once

#include <cstdint>

namespace drafter {

using ObjectId = std::uint32_t;
constexpr ObjectId kNullObjectId = 0;

}  // namespace drafter
