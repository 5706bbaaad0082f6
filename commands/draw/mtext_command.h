// MTEXT: a multi-line formatted text from two corners of its box, with its options, and its contents typed
// line by line (each line a paragraph) or edited in the text editor.
//
// The corner prompts share one keyword numbering (MTextOption): 1 attachment by keyword, 2 rotation, 3 text
// style, 4 height, 5 flow direction by keyword, 6 to 14 the nine attachments, 15 and 16 the two flow
// directions, 17 width, 18 width by two points. The first corner offers 1 to 16, the opposite corner all
// 18; a width read through 17 or 18 ends the corner input as a point does.
//
//   MTextCommand(0);                                   // the command with typed contents
//   int status; ApiMText* t = MTextCreateEntity(&status, 0, nullptr);   // made for a caller, unappended
#pragma once

namespace drafter {

class ApiMText;

// ---- Messages -----------------------------------------------------------------------------------------

constexpr int kMTextGroup = 661;
constexpr int kMTextCmdNoFonts = 1;
constexpr int kMTextCmdFirstKeywords = 2;
constexpr int kMTextCmdFirstCorner = 3;
constexpr int kMTextCmdOppositeKeywords = 4;
constexpr int kMTextCmdOppositeCorner = 5;
constexpr int kMTextCmdTextLine = 6;
constexpr int kMTextCmdWidth = 7;
constexpr int kMTextCmdWidthFirst = 8;
constexpr int kMTextCmdWidthSecond = 9;
constexpr int kMTextCmdAttachKeywords = 10;
constexpr int kMTextCmdAttachPrompt = 11;
constexpr int kMTextCmdFlowKeywords = 12;
constexpr int kMTextCmdFlowPrompt = 13;
constexpr int kMTextCmdRotation = 14;
constexpr int kMTextCmdStyle = 15;
constexpr int kMTextCmdStyleRefused = 16;
constexpr int kMTextCmdContentsRefused = 17;

// ---- Keyword numbers and request flags --------------------------------------------------------------------

constexpr int kMTextOptionAttachKeyword = 1;
constexpr int kMTextOptionRotation = 2;
constexpr int kMTextOptionStyle = 3;
constexpr int kMTextOptionHeight = 4;
constexpr int kMTextOptionFlowKeyword = 5;
constexpr int kMTextOptionAttachFirst = 6;   // 6 .. 14: attachment = number - 5
constexpr int kMTextOptionAttachLast = 14;
constexpr int kMTextOptionFlowFirst = 15;    // 15, 16: flow direction = number - 14
constexpr int kMTextOptionFlowLast = 16;
constexpr int kMTextOptionWidth = 17;
constexpr int kMTextOptionWidthPoints = 18;

constexpr unsigned kMTextFirstCornerFlags = 0x4008;
constexpr unsigned kMTextOppositeCornerFlags = 0x4049;
constexpr unsigned kMTextAttachFlags = 0x0C;
// Empty allowed; without the base-point bit, whose reader here takes a second point instead of a typed angle.
constexpr unsigned kMTextRotationFlags = 0x04;
constexpr unsigned kMTextFlowFlags = 0x08;
constexpr unsigned kMTextWidthFlags = 0x1001;
constexpr unsigned kMTextHeightFlags = 0x1801;
constexpr unsigned kMTextHeightDefaultFlags = 0x1805;

// Module values (the program's own choices).
constexpr double kMTextMinimumHeight = 1e-8;
constexpr double kMTextWidthFactor = 1.0;  // a width below height x this wraps nothing: stored as zero
inline constexpr const char* kMTextLineHeading = "Type the text; an empty line ends it.\n";
inline constexpr const char* kMTextInitialText = "";

// ---- The command's record ---------------------------------------------------------------------------------

struct MTextOptions {
    int attachment = 1;
    int flow = 1;
    double height = 0.0;
    double width = 0.0;
    double rotation = 0.0;
};

// ---- Operations ------------------------------------------------------------------------------------------

// The command entry; editorFlag: the contents are edited in the text editor instead of typed.
int MTextCommand(int editorFlag);
// A multi-line text at the current settings for a caller (unappended), or null; status -4 when abandoned.
ApiMText* MTextCreateEntity(int* status, int editorFlag, const char* prompt);
// Runs keyword number → -4 refused or cancelled; the number (the prompt comes again); for 17 and 18 the
// distance input's own result (0 after a width was read).
int MTextOption(MTextOptions* options, int number);
// → 1 when a usable current style is set, 0 when cancelled.
int MTextStyleAsk();
// → 0 when cancelled, else 1 (the height in options).
int MTextHeightAsk(MTextOptions* options);

}  // namespace drafter
