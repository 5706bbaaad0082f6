// Installable hooks: a slot holding a function pointer that always has a callable value.
#pragma once

namespace drafter {

// Puts hook into the slot, or the fallback when hook is null; returns the hook it replaced.
template <typename Hook>
Hook HookSwap(Hook& slot, Hook hook, Hook fallback) {
    Hook old = slot;
    slot = hook ? hook : fallback;
    return old;
}

}  // namespace drafter
