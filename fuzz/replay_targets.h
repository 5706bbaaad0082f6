// The targets the replay program holds: each target's entry under its name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz_replay {

struct Target {
    const char* name;
    int (*entry)(const std::uint8_t* data, std::size_t size);
};

extern const Target kTargets[];
extern const std::size_t kTargetCount;

}  // namespace fuzz_replay
