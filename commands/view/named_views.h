// Named views (VIEW, message group 398): list, delete, restore, save and window the named views of the
// drawing's view table, and the services the window side calls with a view's name.
//
//     NamedViewCommand();                 // VIEW: ? Delete Restore Save Window
//     NamedViewRestoreByName("PLAN");     // no prompts: 1 restored or already current, 0 refused
//
// A named view is a record of the view table (legacy table 6) reached through its LegacyTableEntry:
//   flags (bit 0 a view of the paper layout, bit 7 erased), name, dependency index (-1 the drawing's own),
//   viewFirst = height, centre x, centre y, width, direction x, y, z;
//   viewMode = the view flags (perspective, clipping; the record keeps them, bit 3 is never taken over);
//   viewSecond = target x, y, z, lens length, twist, front clip, back clip;
//   viewSecondWord = the display mode word (plain, hidden, shaded; kept while the drawing is open).
// A plain view looks down the z axis at the origin without twist or clipping through the default lens:
// only plain views are kept for the paper layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/tables/legacy_table.h"

namespace drafter {

// ---- Messages (group 398, after the view changes' items)
// ---------------------------------------------------

constexpr int kNamedViewNoFastZoomItem = 16;  // VIEW transparent without fast zoom
constexpr int kNamedViewPromptItem = 17;      // the option prompt
constexpr int kNamedViewKeywordsItem = 18;    // ? Delete Restore Save Window
constexpr int kNamedViewDeletePromptItem = 19;
constexpr int kNamedViewNoneMatchedItem = 20;
constexpr int kNamedViewRestorePromptItem = 21;
constexpr int kNamedViewOtherSpaceItem = 22;
constexpr int kNamedViewPaperNotPlainItem = 23;
constexpr int kNamedViewToPaperItem = 24;
constexpr int kNamedViewPaperInTiledItem = 25;
constexpr int kNamedViewNoModelViewportItem = 26;
constexpr int kNamedViewInViewportItem = 27;
constexpr int kNamedViewPickViewportItem = 28;
constexpr int kNamedViewSavePromptItem = 29;
constexpr int kNamedViewWindowPromptItem = 30;
// Ours: the listing's heading and line, its space words, the name refusals.
constexpr int kNamedViewListHeadItem = 32;
constexpr int kNamedViewListLineItem = 33;
constexpr int kNamedViewPaperWordItem = 34;
constexpr int kNamedViewModelWordItem = 35;
constexpr int kNamedViewBadNameItem = 36;
constexpr int kNamedViewNotFoundItem = 37;

// The options, in the keyword list's order.
constexpr int kNamedViewOptionList = 1;
constexpr int kNamedViewOptionDelete = 2;
constexpr int kNamedViewOptionRestore = 3;
constexpr int kNamedViewOptionSave = 4;
constexpr int kNamedViewOptionWindow = 5;

// ---- Constants (ours)
// --------------------------------------------------------------------------------------

// The prefix of the names NamedViewNameForCurrent makes (at most three characters) and its last number.
constexpr char kNamedViewPrefix[4] = "VW";
constexpr int kNamedViewFreshNameLast = 999;
// The lens length of a plain view.
constexpr double kNamedViewDefaultLens = 50.0;
// The view flag a restore never takes over; the entry's flag of a paper view; the erased flag.
constexpr std::int16_t kNamedViewKeptFlag = 0x08;
constexpr std::uint8_t kNamedViewPaperFlag = 0x01;
constexpr std::uint8_t kNamedViewErasedFlag = 0x80;
// The pick of the viewport entity for a model view in the paper layout: its kind and filter mask.
constexpr int kNamedViewPickKind = 2;
constexpr std::uint32_t kNamedViewPickMask = 64;

// ---- Entries
// -----------------------------------------------------------------------------------------------

// The current viewport's view as a named-view entry (no name; flags 1 in the paper layout).
void NamedViewEntryBuild(LegacyTableEntry* entry);
// 1 when the two entries hold the same view: every field, reals within the geometry tolerance (the kept
// flag and the name aside).
int NamedViewEntriesEqual(const LegacyTableEntry& a, const LegacyTableEntry& b);
// 1 when the entry is a plain view.
int NamedViewIsPlain(const LegacyTableEntry& entry);

// ---- The command and the services
// --------------------------------------------------------------------------

// VIEW → the input result or 0.
int NamedViewCommand();
// The view of that name (mapped through the code page in place) → its index with the entry filled, or -1.
int NamedViewLookup(char* name, LegacyTableEntry* entry);
// 1 when the named view differs from the current view.
int NamedViewDiffers(const char* name);
// Restores the named view without prompts (but the viewport pick of a model view in the paper layout) → 1
// restored or already current, 0 refused.
int NamedViewRestoreByName(const char* name);
// 1 with the name of a view equal to the current one in out; else 0 with a fresh name in out (saved under
// it with saveNew). out holds kLegacyNameMax + 1 bytes.
int NamedViewNameForCurrent(char* out, int saveNew);

}  // namespace drafter
