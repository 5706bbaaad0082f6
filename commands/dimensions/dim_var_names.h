// The names of the 58 dimension variables, as the user types them, and their language-neutral names (the
// ones a name beginning with an underscore is looked up in). Both come from message (119, 1): 116 tokens,
// the 58 names and then the 58 language-neutral names in the same order. The session loads them when it
// begins:
//
//     DimVarNamesLoad();                 // → MsgTableTokens' answer: 0 split now, 1 already split
//     DimVarName(0);                     // the first variable's name, null before the load
//
// The order is the dimension-variable table's: the 55 fields of the style block in the tagged order of
// their group codes (database/tables/dim_vars.h), then the current style's name, the associative-dimension
// switch and the update-while-dragging switch.
#pragma once

namespace drafter {

constexpr int kDimVarCount = 58;
// Message (119, 1).
constexpr int kDimVarNamesGroup = 119;
constexpr int kDimVarNamesItem = 1;

// Splits message (119, 1) into the 116 name fields → MsgTableTokens' answer (0 when split now, 1 when the
// message was split already; a short or missing message is reported and answers 0 with the fields it
// found).
int DimVarNamesLoad();
// Variable index's name (0..57), or null out of range or before the load.
const char* DimVarName(int index);
// Variable index's language-neutral name (0..57), or null.
const char* DimVarNeutralName(int index);

}  // namespace drafter
