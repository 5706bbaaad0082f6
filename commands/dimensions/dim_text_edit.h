// The dimension text edits of the dimensioning mode (home, new text, rotate, move), the leader, and the
// install of every dimension-creating and text-editing handler into the mode's sub-command table.
//
//     DimTextHome();          // HOMETEXT: selected dimensions lose their user text place and rotation
//     DimTextNew();           // NEWTEXT: a new text (the default text "<>" brings the measured value back)
//     DimTextRotate();        // TROTATE: the angle, then the dimensions
//     DimTextMoveCommand();   // TEDIT: a point, or Left/Right/Home/Angle
//     DimLeaderCommand();     // LEADER: points until Enter, then the text, with the leader child style
//
// Texts are in message groups 112, 120 and 121.
#pragma once

namespace drafter {

// ---- Messages ---------------------------------------------------------------------------------------------

constexpr int kDimTextEditMessages = 120;
constexpr int kDimTextMovePickItem = 1;
constexpr int kDimTextMovePromptItem = 2;    // the text's new place
constexpr int kDimTextMoveKeywordsItem = 3;  // Left Right Home Angle
constexpr int kDimLeaderStartItem = 4;
constexpr int kDimLeaderToItem = 5;
constexpr int kDimTextNotDimItem = 6;
// In group 112: the text edit's keyword list and prompt.
constexpr int kDimTextEditKeywordsItem = 11;
constexpr int kDimTextEditPromptItem = 12;

// ---- Constants of ours ----------------------------------------------------------------------------------

// The value the length factor (code 144) takes while a leader is drawn.
constexpr double kDimLeaderLengthFactor = 1.0;
// The text kind of a new text.
constexpr int kDimTextKindNew = 7;

// ---- The handlers
// ------------------------------------------------------------------------------------------

int DimTextEditCommand();
int DimTextRotate();
int DimTextHome();
int DimTextNew();
int DimTextMoveCommand();
int DimLeaderCommand();

// Fills the creation and text-editing entries of the mode's table (DimSubCommandHandlerSet), with REDRAW and
// UNDO; the program calls it at start-up.
void DimCreateCommandsInstall();

}  // namespace drafter
