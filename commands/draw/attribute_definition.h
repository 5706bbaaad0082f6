// The attribute definition command (ATTDEF, type 15) and the text placement shared with TEXT (type 7).
//
// ATTDEF asks for the mode bits (invisible 1, constant 2, verify 4, preset 8), the tag, the prompt and the
// default value, then places the definition like a text. TEXT (TextContinuationRun) asks for a start point
// (or a justification and its points), the height and the rotation, then the text. An empty answer at the
// start point continues one line below the last text (or the last attribute definition for ATTDEF); the
// settings record of the space remembers which one that is:
//
//     lastText  0       nothing to continue from
//               -1      the next line's record is held packed (packedLastText): the last text was itself a
//                       continuation
//               other   the entity id of the last text placed at a new start point
//
// The height and rotation of a text placed become the defaults of the next (TextDefaultsRecord), with undo.
#pragma once

#include <cstdint>
#include <string>

namespace drafter {

// ---- Module constants ----------------------------------------------------------------------------------

// The message group of the module (attribute definition and text placement prompts).
constexpr int kAttributeDefinitionGroup = 11;
// The header values of the module (values of the drawing: filed with it, so never move them): the attribute
// mode word (a 16-bit value) and the last text rotation (a real, radians).
constexpr int kHeaderPosAttributeMode = 53;
constexpr int kHeaderPosLastTextRotation = 78;
// The attribute mode bits, in the order the modes are shown and toggled.
constexpr std::int16_t kAttributeInvisible = 1;
constexpr std::int16_t kAttributeConstant = 2;
constexpr std::int16_t kAttributeVerify = 4;
constexpr std::int16_t kAttributePreset = 8;
// The text style flag that keeps the last text height when a text of that style is placed.
constexpr std::uint8_t kStyleKeepsHeight = 2;
// The fixed default of the record's second height field before a placement.
constexpr double kTextSecondHeightDefault = 0.0;
// One line down is this many text heights (the plain font: 6 units above the baseline, 2 below, and a gap).
constexpr double kTextLineSpacing = 5.0 / 3.0;
// Results of the placement besides the input results: no text was typed; the entity could not be added.
constexpr int kTextNoString = -2;
constexpr int kTextNotAdded = 1;
// The last-text state of a continuation held packed.
constexpr std::int32_t kLastTextHeld = -1;

// ---- Commands ----------------------------------------------------------------------------------------------

void AttributeDefinitionCommand();
// The text command: where the next text continues, the placement, the last-text state.
void TextContinuationRun();

// Shows the prompt and reads a text line of the command line, blanks included → 0 with the text, -1 empty,
// -4 cancelled (the command error flag set).
int ReadTextLine(const char* prompt, std::string* out);

// ---- Text placement ------------------------------------------------------------------------------------------

// Reads the start point and settings, then the text (or, for an attribute definition, places it) → 0 a text
// placed at a new start point, -1 a text placed below the last, -4 cancelled, another value when nothing
// was placed.
int TextPlacementInput(std::int32_t lastText);
// The start point, justification, height and rotation into the record (lastExists: an empty answer
// continues below the last text) → 0, -1 (continue), -4 (cancel).
int TextStartInput(int lastExists);
// The text string into the record, then the append and the defaults → startResult when a text was placed,
// else -4 (cancel), kTextNoString or kTextNotAdded.
int TextStringInput(int startResult);
// Moves the record's insertion point count lines down → 0, or -1 when the style's fonts cannot be loaded.
int TextNextLine(int count);
// Records the height and rotation of the text in the record as the next text's defaults (with undo).
void TextDefaultsRecord();

// Forgets the last text, the held line, the last attribute definition and the last height (their ids and
// records belong to the drawing that goes).
void TextPlacementForget();

// 1 while TEXTTYPED runs the placement (the text comes from the screen, not the command line); set by it.
std::int16_t& TextTypedEntryFlag();

// The defaults the next text starts from: the last height (the drawing's text height when none) and the last
// rotation.
double TextDefaultHeight();
double TextDefaultRotation();
// The attribute mode word of the drawing.
std::int16_t AttributeModeWord();

}  // namespace drafter
