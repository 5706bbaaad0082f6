// Hatch pattern files: the bytes are a pattern file. Every line is read 81 characters at a time; after each
// "*" header the family lines are read as the pattern definition reads them, and a pattern that reads is
// swept over a square with a round hole. Faults are the reader's three message items; a family read must
// have finite numbers and at most six dashes; every piece swept must lie within the square.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/hatch/hatch_generate.h"
#include "commands/hatch/hatch_pattern.h"
#include "commands/hatch/hatch_state.h"
#include "fuzz/fuzz_world.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

int Emit(void* context, const drafter::Point2& a, const drafter::Point2& b) {
    long* count = static_cast<long*>(context);
    for (const drafter::Point2& p : {a, b}) {
        Check(std::isfinite(p.x) && std::isfinite(p.y));
        Check(p.x >= -1e-6 && p.x <= 10 + 1e-6 && p.y >= -1e-6 && p.y <= 10 + 1e-6);
    }
    return ++*count > 20000 ? 1 : 0;  // enough for one input
}

// Sweeps only what stays small: spacing across the lines and dash periods not below 0.05.
bool Small(const drafter::HatchPatternLine& l) {
    const double step = std::fabs(l.offsetX * -std::sin(l.angle) + l.offsetY * std::cos(l.angle));
    double period = 0.0;
    for (int i = 0; i < l.dashCount; ++i) period += std::fabs(l.dashes[i]);
    return step >= 0.05 && (l.dashCount == 0 || period >= 0.05) && std::fabs(l.originX) < 1e6 &&
           std::fabs(l.originY) < 1e6 && std::fabs(l.offsetX) < 1e6 && std::fabs(l.offsetY) < 1e6;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size == 0) return 0;
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!stream) return 0;
    HatchBoundary boundary;
    boundary.box[0] = boundary.box[1] = 1e300;
    boundary.box[2] = boundary.box[3] = -1e300;
    boundary.loops = 2;
    HatchBoundaryAddSegment(&boundary, Point2(0, 0), Point2(10, 0), 0.0, 1);
    HatchBoundaryAddSegment(&boundary, Point2(10, 0), Point2(10, 10), 0.0, 1);
    HatchBoundaryAddSegment(&boundary, Point2(10, 10), Point2(0, 10), 0.0, 1);
    HatchBoundaryAddSegment(&boundary, Point2(0, 10), Point2(0, 0), 0.0, 1);
    HatchBoundaryAddArc(&boundary, Point2(5, 5), 2, 0, 6.283185307179586, 2);

    char line[kPatternLineChars + 2];
    int patterns = 0;
    while (PatternFileReadLine(stream, line) && patterns < 64) {
        Check(std::strlen(line) <= static_cast<std::size_t>(kPatternLineChars));
        if (line[0] != '*') continue;
        ++patterns;
        std::vector<HatchPatternLine> families;
        const int fault = PatternFamiliesRead(stream, &families);
        Check(fault == 0 || fault == kPatternFewNumbers || fault == kPatternManyDashes ||
              fault == kPatternNoLine);
        if (fault != 0) continue;
        Check(!families.empty());
        HatchPatternTable* table = HatchPatternTableAlloc(static_cast<int>(families.size()));
        if (!table) break;
        int kept = 0;
        for (const HatchPatternLine& l : families) {
            Check(l.dashCount >= 0 && l.dashCount <= kPatternDashesMax);
            Check(std::isfinite(l.angle) && std::isfinite(l.offsetX) && std::isfinite(l.offsetY));
            if (Small(l)) table->lines[kept++] = l;
        }
        table->count = static_cast<std::int16_t>(kept);
        for (int style = kHatchStyleNormal; style <= kHatchStyleIgnore; ++style) {
            long count = 0;
            const HatchSweepResult r = HatchSweep(boundary, *table, style, &Emit, &count, 0);
            Check(r.emitted == count);
        }
        HatchPatternTableFree();
    }
    std::fclose(stream);
    return 0;
}
