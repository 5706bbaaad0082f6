// Text edit hooks of the command that edits a picked entity's text: a dimension's text and an object
// entity that is a formatted text are edited through a formatted (multi-line) text, in the editor the
// formatted text uses (formatted_text_editor.h), instead of the single-line text prompt.
//
// Both work on the current-entity record (current_entity.h): DimensionTextEdit on its DimensionText and
// DimensionFlags, ObjectTextEdit on its CurrentObject.
#pragma once

namespace drafter {

class ApiMText;

// The dimension text an empty DimensionText starts the editor with: the measured value.
inline constexpr const char* kDimensionTextDefault = "%m";
// What DimensionText becomes when the edit leaves one of the texts of kDimensionTextsMeasured: the empty
// text, which lets the dimension show its measured value.
inline constexpr const char* kDimensionTextReset = "";
// The texts that mean the dimension has no text of its own.
constexpr int kDimensionTextsMeasuredCount = 3;
extern const char* const kDimensionTextsMeasured[kDimensionTextsMeasuredCount];
// The bits of DimensionFlags that give the text object its kind (bits 4 to 7 cleared).
constexpr int kDimensionTextKindMask = 0xFF0F;
// The dimension kind whose text attaches at its left (ordinate); the others attach at the centre.
constexpr int kDimensionKindOrdinate = 6;

// A formatted text outside any database holding the text, attached as the dimension kind asks (ordinate:
// middle left, others: middle centre); the caller deletes it. Null when it cannot be made.
ApiMText* DimensionTextObjectMake(const char* text, int kind);

// Edits the current record's dimension text: DimensionText (kDimensionTextDefault when empty) in a
// temporary formatted text of kind DimensionFlags AND 0xFF0F, through the text's edit operation. A
// non-zero result takes the edited contents into DimensionText (the reset text when they are one of the
// measured texts). The temporary text is deleted on every path → the edit's result (0 when the text could
// not be made).
int DimensionTextEdit();
// The edit operation of the current object when its class derives from the formatted text → its result;
// 0 (no editor opened) for any other object or without one.
int ObjectTextEdit();

}  // namespace drafter
