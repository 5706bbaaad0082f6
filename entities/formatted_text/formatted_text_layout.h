// Layout of a formatted text: line breaking at blanks, line measuring and line placement.
//
// FormattedTextLayout strips the breaks of the previous layout, then (when wrapping is on) runs the
// wrapping pass, which inserts line-break characters where a word does not fit into the width, and the
// measuring pass, which leaves every line's width, height, ascent and descent. From those it computes the
// actual width and height of the block and the start of every line's baseline relative to the location
// for the text's attachment point. It allocates nothing.
//
// Runs are measured through the run-metrics seam (run_metrics.h). A line is as tall as its tallest run
// (and at least the height of the format at a paragraph break, so that empty lines keep their place); the
// spacing between lines is the height times kFormattedTextLineSpacingFactor.
#pragma once

#include <cstddef>

#include "entities/formatted_text/formatted_text_parser.h"

namespace drafter {

class EntityFormattedTextImpl;

// The gap between two lines as a fraction of the text's height.
inline constexpr double kFormattedTextLineSpacingFactor = 2.0 / 3.0;

// Lays the text out (above). Always completes.
void FormattedTextLayout(EntityFormattedTextImpl* text);

// The wrapping pass's callback (user value: the entity): keeps the running extent of the line in the
// entity's pen and advance and answers 3 when the run (its trailing blanks aside) does not fit into what
// is left of the width on a line that already holds something; else adds it and answers 1.
int WrapRunMeasure(const char* text, std::size_t length, RunFormat* format, int lineIndex, void* userValue);

// The measuring pass's callback (user value: the entity): adds the run's advance to its line's width and
// keeps the line's largest ascent and descent; the line's height is their sum. Answers 1.
int LineRunMeasure(const char* text, std::size_t length, RunFormat* format, int lineIndex, void* userValue);

}  // namespace drafter
