// Layout of a formatted text: the wrapping pass, the measuring pass and the placement of the lines.
#include "entities/formatted_text/formatted_text_layout.h"

#include <algorithm>
#include <cstring>

#include "entities/formatted_text/formatted_text.h"
#include "entities/formatted_text/run_metrics.h"
#include "geometry/point_vector.h"

namespace drafter {

namespace formatted_text_layout_detail {

// The run's length without its trailing blanks (what must fit; the blanks may hang over the width).
std::size_t LengthWithoutTrailingBlanks(const char* text, std::size_t length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    return length;
}

void TablesClear(EntityFormattedTextImpl* entity, bool starts) {
    for (int i = 0; i < kFormattedTextMaxLines; ++i) {
        if (starts) entity->LineStarts()[i] = Vector3();
        entity->LineSizes()[i] = Point2();
        entity->LineAscents()[i] = 0.0;
        entity->LineDescents()[i] = 0.0;
    }
}

// The attachment's row (0 top, 1 middle, 2 bottom; values outside 1 to 9 count as top) and column (0 left,
// 1 centre, 2 right; outside 1 to 9 left).
int AttachmentRow(int attachment) {
    return attachment >= 1 && attachment <= 9 ? (attachment - 1) / 3 : 0;
}
int AttachmentColumn(int attachment) {
    return attachment >= 1 && attachment <= 9 ? (attachment - 1) % 3 : 0;
}

}  // namespace formatted_text_layout_detail

int WrapRunMeasure(const char* text, std::size_t length, RunFormat* format, int, void* userValue) {
    auto* entity = static_cast<EntityFormattedTextImpl*>(userValue);
    if (!text) return kRunAnswerGoOn;
    FormattedTextParseState* state = entity->ParseState();
    RunMetrics whole;
    RunMetricsMeasure(text, length, format, &whole);
    RunMetrics fitting = whole;
    if (!(format->runFlags & kRunFlagStacked)) {
        const std::size_t visible = formatted_text_layout_detail::LengthWithoutTrailingBlanks(text, length);
        if (visible != length) RunMetricsMeasure(text, visible, format, &fitting);
    }
    // A word wider than the width breaks before it only on a line that holds something.
    if (state->advance > 0.0 && state->advance + fitting.advance > entity->WidthField())
        return kRunAnswerBreak;
    state->advance += whole.advance;
    state->pen = Vector3(state->advance, 0.0, 0.0);
    return kRunAnswerGoOn;
}

int LineRunMeasure(const char* text, std::size_t length, RunFormat* format, int lineIndex, void* userValue) {
    auto* entity = static_cast<EntityFormattedTextImpl*>(userValue);
    if (lineIndex < 0 || lineIndex >= kFormattedTextMaxLines) return kRunAnswerGoOn;
    RunMetrics metrics;
    if (text) {
        RunMetricsMeasure(text, length, format, &metrics);
    } else {
        // A paragraph break: the new line is at least as tall as the format's height.
        metrics.ascent = format->height;
    }
    Point2& size = entity->LineSizes()[lineIndex];
    double& ascent = entity->LineAscents()[lineIndex];
    double& descent = entity->LineDescents()[lineIndex];
    size.x += metrics.advance;
    ascent = std::max(ascent, metrics.ascent);
    descent = std::max(descent, metrics.descent);
    size.y = ascent + descent;
    return kRunAnswerGoOn;
}

void FormattedTextLayout(EntityFormattedTextImpl* entity) {
    using namespace formatted_text_layout_detail;
    const double height = entity->HeightField();
    const double spacing = height * kFormattedTextLineSpacingFactor;
    const Vector3 up = Vector3Unit(Vector3Cross(entity->NormalField(), entity->DirectionField()));
    const Vector3& direction = entity->DirectionField();
    FormattedTextParseState* state = entity->ParseState();

    // 1-3. The breaks of the previous layout go; the wrapping pass puts in the new ones.
    ContentsStripBreaks(state);
    entity->ParseStatePrepare();
    if (entity->WrappingOn()) {
        TablesClear(entity, false);
        FormattedTextParse(state, &WrapRunMeasure, 1, entity);
    }
    // 4. The measuring pass.
    TablesClear(entity, true);
    FormattedTextParse(state, &LineRunMeasure, 0, entity);

    // 5. The block's size.
    const int n = std::clamp(state->lineIndex, 0, kFormattedTextLastLine);
    const Point2* sizes = entity->LineSizes();
    const double* ascents = entity->LineAscents();
    const double* descents = entity->LineDescents();
    double actualWidth = 0.0;
    double actualHeight = 0.0;
    if (n == 0) {
        actualWidth = sizes[0].x;
        actualHeight = ascents[0] + descents[0];
    } else {
        for (int i = 0; i <= n; ++i) {
            actualWidth = std::max(actualWidth, sizes[i].x);
            actualHeight += sizes[i].y + spacing;
        }
        actualHeight -= spacing;
        if (descents[n] == 0.0) actualHeight -= ascents[n] * kFormattedTextLineSpacingFactor;
    }
    entity->SetActualSize(actualWidth, actualHeight);

    // 6. The top of the block relative to the location.
    Vector3 top;
    switch (AttachmentRow(entity->AttachmentField())) {
        case 1:
            top = Vector3Scaled(up, actualHeight / 2.0);
            break;
        case 2:
            top = Vector3Scaled(up, actualHeight);
            break;
        default:
            break;
    }
    // 7. Every line's baseline start, placed by the column on its own width.
    const int column = AttachmentColumn(entity->AttachmentField());
    for (int i = 0; i <= n; ++i) {
        Vector3 s = Vector3Scaled(up, -ascents[i]);
        if (column == 1) s = Vector3Sub(s, Vector3Scaled(direction, sizes[i].x / 2.0));
        if (column == 2) s = Vector3Sub(s, Vector3Scaled(direction, sizes[i].x));
        entity->LineStarts()[i] = Vector3Add(top, s);
        top = Vector3Sub(top, Vector3Scaled(up, sizes[i].y + spacing));
    }
}

}  // namespace drafter
