// LEADER: a leader drawn vertex by vertex with a rubber band, in the plane of the current UCS through the
// first point, taking the current dimension style; a multi-line text typed at the end becomes its
// annotation. The two helpers restyle an existing leader for the dimension-style commands.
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
