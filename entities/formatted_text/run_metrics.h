// Run metrics: how wide and how tall one run of formatted text is.
//
// Layout of a formatted text (and everything that measures text through a temporary formatted text:
// dimension text, leaders, tolerance frames) asks this seam for the advance, ascent and descent of a run in
// its RunFormat. The display layer installs a measurer backed by the font engine (RunMetricsHookSet);
// until then, and whenever the installed measurer declines a run, the fixed-pitch stand-in answers:
//   advance = characters x height x width factor x tracking factor, ascent = height, descent = 0,
// where an escape of one character (\U+xxxx, \M+nxxxx) and a hard space (\~, inside the words of the
// wrapping pass) count as one character.
//
// A stacked text (runFlags bit 0) is measured as two rows: the upper text and the lower text behind its
// terminator, each at kStackedRowHeightFactor of the run's height. The upper row stands on the lower one
// and the lower row sits on the baseline, so under the stand-in a stacked text is as tall as a plain run;
// its advance is that of the wider row.
//
// Callers: RunMetricsMeasure(text, length, format, &metrics). Measurers: install a RunMetricsHook that
// measures one row of plain text.
#pragma once

#include <cstddef>

#include "entities/formatted_text/formatted_text_parser.h"

namespace drafter {

// ---- Constants -----------------------------------------------------------------------------------------

// Height of each row of a stacked text, as a fraction of the run's height.
inline constexpr double kStackedRowHeightFactor = 0.5;
// Characters of the escapes of one character: \U+xxxx and \M+nxxxx.
inline constexpr std::size_t kRunEscapeLengthU = 7;
inline constexpr std::size_t kRunEscapeLengthM = 8;

// ---- Metrics -------------------------------------------------------------------------------------------

struct RunMetrics {
    double advance = 0.0;  // extent along the text direction
    double ascent = 0.0;   // above the baseline
    double descent = 0.0;  // below the baseline (not negative)
};

// Measures one row of plain text (length characters at text, not zero-terminated) in the format's fonts,
// height, width factor, oblique angle and tracking factor; ignores runFlags. Answers 1 when it measured,
// any other value to leave the run to the fixed-pitch stand-in.
using RunMetricsHook = int (*)(const char* text, std::size_t length, const RunFormat* format,
                               RunMetrics* metrics);
// Installs the measurer (null removes it) and answers the previous one.
RunMetricsHook RunMetricsHookSet(RunMetricsHook hook);

// The characters of a run as drawn: an escape of one character counts one (also when the run ends inside
// it), a hard space \~ one, every other byte one.
std::size_t RunCharacterCount(const char* text, std::size_t length);

// The fixed-pitch stand-in for one row (above).
void RunMetricsFixedPitch(const char* text, std::size_t length, const RunFormat* format, RunMetrics* metrics);

// Measures one row through the installed measurer, or the stand-in.
void RunMetricsMeasureRow(const char* text, std::size_t length, const RunFormat* format, RunMetrics* metrics);

// Measures a run as the parser hands it over: a stacked text (runFlags bit 0; the lower text follows the
// upper text's terminator) as two rows, anything else as one row. A null text (paragraph break) measures
// zero.
void RunMetricsMeasure(const char* text, std::size_t length, const RunFormat* format, RunMetrics* metrics);

}  // namespace drafter
