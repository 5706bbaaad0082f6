// Run metrics: the installed measurer or the fixed-pitch stand-in, and stacked texts as two rows.
#include "entities/formatted_text/run_metrics.h"

#include <algorithm>
#include <cstring>

namespace drafter {

namespace run_metrics_detail {

// Measures runs of formatted text through one replaceable function pointer shared by all calls.
// RunMetricsMeasure splits a stacked run into two rows and hands each row to RunMetricsMeasureRow.
// That asks the installed measurer first and falls back to RunMetricsFixedPitch, whose width rests
// on RunCharacterCount.
RunMetricsHook g_measurer = nullptr;

}  // namespace run_metrics_detail

RunMetricsHook RunMetricsHookSet(RunMetricsHook hook) {
    const RunMetricsHook previous = run_metrics_detail::g_measurer;
    run_metrics_detail::g_measurer = hook;
    return previous;
}

std::size_t RunCharacterCount(const char* text, std::size_t length) {
    if (!text) return 0;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < length) {
        if (text[i] == '\\' && i + 1 < length && (text[i + 1] == 'U' || text[i + 1] == 'M')) {
            // The clamp stops i at length when the run ends inside an escape: for \U+00, five
            // characters long, min(7, 5) moves i to 5 and the count is 1.
            i += std::min(text[i + 1] == 'U' ? kRunEscapeLengthU : kRunEscapeLengthM, length - i);
        } else if (text[i] == '\\' && i + 1 < length && text[i + 1] == '~') {
            i += 2;  // a hard space inside a word of the wrapping pass
        } else {
            ++i;
        }
        ++count;
    }
    return count;
}

void RunMetricsFixedPitch(const char* text, std::size_t length, const RunFormat* format,
                          RunMetrics* metrics) {
    const double characters = static_cast<double>(RunCharacterCount(text, length));
    metrics->advance = characters * format->height * format->widthFactor * format->trackingFactor;
    metrics->ascent = format->height;
    metrics->descent = 0.0;
}

void RunMetricsMeasureRow(const char* text, std::size_t length, const RunFormat* format,
                          RunMetrics* metrics) {
    *metrics = RunMetrics{};
    const RunMetricsHook measurer = run_metrics_detail::g_measurer;
    if (measurer && measurer(text, length, format, metrics) == 1) return;
    RunMetricsFixedPitch(text, length, format, metrics);
}

void RunMetricsMeasure(const char* text, std::size_t length, const RunFormat* format, RunMetrics* metrics) {
    *metrics = RunMetrics{};
    if (!text) return;
    if (!(format->runFlags & kRunFlagStacked)) {
        RunMetricsMeasureRow(text, length, format, metrics);
        return;
    }
    // Two rows at a fraction of the height: the lower text follows the upper text's terminator.
    RunFormat row = *format;
    row.height = format->height * kStackedRowHeightFactor;
    row.runFlags &= ~(kRunFlagStacked | kRunFlagFractionBar);
    // Needs a terminator at text[length] and a second one behind the lower text, since strlen
    // finds its end.
    const char* lower = text + length + 1;
    RunMetrics upperRow;
    RunMetrics lowerRow;
    RunMetricsMeasureRow(text, length, &row, &upperRow);
    RunMetricsMeasureRow(lower, std::strlen(lower), &row, &lowerRow);
    metrics->advance = std::max(upperRow.advance, lowerRow.advance);
    metrics->ascent = upperRow.ascent + upperRow.descent + lowerRow.ascent;
    metrics->descent = lowerRow.descent;
}

}  // namespace drafter
