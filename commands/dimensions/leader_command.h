// LEADER: a leader drawn vertex by vertex, in the plane of the current UCS through the first point. While a
// vertex is asked for, the drag callback appends the cursor point as a trailing vertex and moves it with the
// cursor; a point given keeps it, every other answer removes it. A word typed at a vertex prompt goes to the
// dimension commands' text handler (a dimension variable set by name). With two vertices or more the leader
// takes the current colour and dimension style, is recomputed from the style, appended to the current
// space, and a multi-line text typed at the end (or an object picked) becomes its annotation. The two
// helpers restyle an existing leader for the dimension-style commands.
//
//   LeaderCommand();                    // the command
//   LeaderApplyCurrentStyle();          // the current object, when it is a leader, takes the current style
#pragma once

namespace drafter {

// ---- Messages (group 658) ------------------------------------------------------------------------------------

constexpr int kLeaderGroup = 658;
constexpr int kLeaderFirstPrompt = 1;
constexpr int kLeaderSecondPrompt = 2;
constexpr int kLeaderNextPrompt = 3;
constexpr int kLeaderTextPrompt = 4;      // ours: the annotation's first line
constexpr int kLeaderPickPrompt = 5;      // ours: an annotation picked when no line was typed
constexpr int kLeaderFormatPrompt = 6;    // ours: the format step
constexpr int kLeaderFormatKeywords = 7;  // ours
constexpr int kLeaderKeywords = 8;        // Format, Annotation, Undo

// ---- Request flags ----------------------------------------------------------------------------------------------

constexpr unsigned kLeaderFirstFlags = 0x4402;
constexpr unsigned kLeaderSecondFlags = 0x402;
constexpr unsigned kLeaderNextFlags = 0x40E;

// The keywords of the vertex prompts.
constexpr int kLeaderKeyFormat = 1;
constexpr int kLeaderKeyAnnotation = 2;
constexpr int kLeaderKeyUndo = 3;

// ---- Operations -------------------------------------------------------------------------------------------------

int LeaderCommand();
// LeaderApplyOverrides and LeaderApplyCurrentStyle: commands/dimensions/dim_style_commands.h.

}  // namespace drafter
