// Object snap as the point input sees it: the snap words, the snap-mode names typed at a prompt and
// the search for a snap point near a pick.
//
// These are the least forms: no mode name is known (SnapModeParse 0, SnapModePrompt -1) and no snap point
// is ever found. The object-snap module replaces them in place; until then a test or a caller may install
// its own search and prompt parser through ObjectSnapHooksSet.
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

struct InputDerivation;

// Modifier bits of a snap mask: they make no mode active on their own.
constexpr std::uint32_t kSnapModifierBits = 0x400 | 0x10000 | 0x80000 | 0x100000;
// Bits of the snap-active word that keep result flag 1 of a point (a z from the snap).
constexpr std::uint32_t kSnapKeepsZBits = 0x4 | 0x40;

// The program-wide snap words.
struct ObjectSnapState {
    std::uint32_t active;        // the snap-active word: the modes in force for the pick being read
    std::uint32_t runningModes;  // the running modes
    int runningFlag;             // running snap is on
    int firstCandidateKept;      // an intersection search kept one candidate and waits for a second
};
ObjectSnapState& ObjectSnapStateGet();

struct ObjectSnapHooks {
    // SnapModePrompt: the mode mask of a mode name, -1 when the text names none.
    int (*modePrompt)(const char* text, int snapAllowed, int perspective, int scriptCheck) = nullptr;
    // SnapEntry: 1 with the snap point and its derivation (owned by the caller), 0 when none is found.
    int (*entry)(const Point3* pick, std::uint32_t modes, Point3* out,
                 InputDerivation** derivation) = nullptr;
};
// Installs the hooks (null members take the least forms) and returns the previous ones.
ObjectSnapHooks ObjectSnapHooksSet(const ObjectSnapHooks& hooks);

// The mode mask of a snap-mode name, 0 for none.
std::uint32_t SnapModeParse(const char* text);
// A snap-mode name typed at a point prompt: its mode mask, or -1 when the text names none.
int SnapModePrompt(const char* text, int snapAllowed, int perspective, int scriptCheck);
// Looks for a snap point near the pick for the modes: 1 found (point and derivation out), 0 none.
int SnapEntry(const Point3* pick, std::uint32_t modes, Point3* out, InputDerivation** derivation);
// With the running flag set: makes the running modes the active ones; 1 when a mode is then active.
int PointSnapNormalise();

}  // namespace drafter
