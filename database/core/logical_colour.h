// The two logical colour indexes: a colour taken from the entity's block reference or from its layer.
#pragma once

namespace drafter {

constexpr int kColourByBlock = 0;
constexpr int kColourByLayer = 256;

}  // namespace drafter
