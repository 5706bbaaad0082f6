// Regeneration after a change of view, and the layer filter of the regeneration pass.
//
// After a zoom, pan or view command has changed the current viewport, ViewChangeRegen decides what the
// display must do: nothing but a redraw when the viewport still shows the view saved before the change
// (exactly: no tolerance), a regeneration of the current viewport, or of every viewport of the paper
// layout while its overall view is current. A transparent command may not regenerate; the user may be
// asked first.
//
//     std::uint8_t saved[kStoredViewSize];
//     ViewportSaveView(saved);               // before the change
//     ... change the current viewport's view ...
//     if (ViewChangeRegen(saved, 1) == 0) ...   // refused or declined: the display shows the old picture
//
// RegenIfAllowed is the request of a setting change that made the display stale: it regenerates at once
// when automatic regeneration is on outside a transparent command, else announces that one is needed.
//
// RegenViewportsForLayer is the layer filter of the regeneration's entity pass (display/regen.h:
// RegenLayerCallbackSet, installed by the program at start-up): for each entity drawn it takes off the
// entity's chain the viewports in which the entity's layer is frozen, and the whole chain when the layer is
// frozen everywhere.
#pragma once

#include <cstdint>

#include "display/viewport.h"
#include "foundation/object_id.h"

namespace drafter {

// ---- Messages ---------------------------------------------------------------------------------------------

constexpr int kViewRegenMessageGroup = 137;
constexpr int kViewRegenTransparentItem = 1;  // a regeneration refused inside a transparent command
constexpr int kViewRegenAskItem = 2;          // the question before a regeneration
constexpr int kViewRegenNeededItem = 5;       // a regeneration needed but not done

// The layer state word of a layer frozen in every viewport (the layer colour table's entry).
constexpr std::int16_t kLayerFrozenWord = -32700;

// ---- Words of the session ---------------------------------------------------------------------------------

// The regeneration mode word: 3 while a regeneration is requested, 0 after it. The session's request and
// clear write it; RegenModeQuery reads it.
extern std::int16_t RegenModeWord;
constexpr std::int16_t kRegenModeRequested = 3;
// Bit 1 of the mode word: the paper layout's part of the request, dropped in model layout.
constexpr std::int16_t kRegenModePaperBit = 0x2;
// Set when a needed regeneration was announced instead of done; the editor session loop reads it.
extern std::int16_t RegenNoticeFlag;

// The settings this module reads (the session sets them from the drawing and the program's settings).
struct ViewRegenSettings {
    std::int16_t autoRegen = 1;           // regenerate without asking
    std::int16_t noQuestion = 0;          // the header's setting: never ask before a regeneration
    std::int16_t singleViewport = 0;      // the layer filter keeps one viewport when it took off every one
    std::int16_t forcedRegen = 0;         // the next view change regenerates even when the view is unchanged
    std::int16_t viewportWindowMode = 0;  // the display keeps the viewports in windows of their own
};
ViewRegenSettings& ViewRegenSettingsGet();

// The session's values this module reads through the program (app/ installs them at start-up; without
// them the depth is 0, no script runs and the input-mode flags are the input layer's source bits).
struct ViewRegenSources {
    // The command nesting depth of the session loop: 1 in a command, above 1 in a transparent one.
    int (*commandDepth)() = nullptr;
    // The script state word (bit 0: a script is being read).
    int (*scriptState)() = nullptr;
};
// → the previous sources.
ViewRegenSources ViewRegenSourcesSet(const ViewRegenSources& sources);
// The command nesting depth through the sources (0 without them).
int ViewRegenCommandDepth();
// The input-mode flag that suppresses the question: input from the editor side.
constexpr unsigned kViewRegenInputModeNoAsk = 0x4;

// ---- Operations -------------------------------------------------------------------------------------------

// After a view change of the current viewport, with savedView the stored view record (ViewportSaveView) of
// the view before the change → 1 when the view is shown (regenerated, or redrawn because it did not
// change), 0 when the regeneration was refused (transparent command: message (137, 1) and a beep) or the
// user declined it (ask non-zero: question (137, 2)). An applied change is told to the window side
// (WindowViewportUpdate: the scroll bars follow the view).
int ViewChangeRegen(const std::uint8_t* savedView, int ask);
// 1 when the current viewport, its parameters derived again, still shows savedView exactly (target and
// direction, view flags, twist, lens and both clip values); 0 when not, when deriving failed or when a
// regeneration is forced.
int ViewUnchangedTest(const std::uint8_t* savedView);
// Drops bit 1 of the mode word in model layout → 1 when the word is not 0.
int RegenModeQuery();
// The request of a setting change that made the display stale (see the head of this file).
void RegenIfAllowed();
// Regenerates the current viewport alone, its window computed first; the current viewport is kept.
void ViewRefreshCurrentPaper();
// The same without computing the window.
void ViewRefreshCurrentOnly();

// A list of new entities, in the order they were made.
struct NewEntityNode {
    NewEntityNode* next;
    ObjectId entity;
};
// Draws the new entities of the list into the viewports of the active chain, each with its parts (an id that
// does not load is passed over); the reader and the caller's current entity stay as they were.
void EntityListDrawNew(const NewEntityNode* node);

// The entity pass's layer filter (see the head of this file). The regeneration list is the active chain,
// the second list the secondary chain; a viewport carries the skip mark when its skipMark is the pass's
// current value (RegenSkipMark).
void RegenViewportsForLayer(int layer);

}  // namespace drafter
