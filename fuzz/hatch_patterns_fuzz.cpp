// Hatch pattern files: the bytes are a pattern file. Every line is read 81 characters at a time; after each
// "*" header the family lines are read as the pattern definition reads them, and a pattern that reads is
// swept over a square with a round hole. Faults are the reader's three message items; a family read must
// have finite numbers and at most six dashes; every piece swept must lie within the square.
//
// Then the pattern definition runs on the same bytes as the default pattern file, with the settings a
// first line "!name|scale|angle|spacing|double" gives (name: a pattern of the file or the user-defined
// one, with "*" before it and a style suffix after it; without that line the file's first pattern at
// scale 1): what it defines is swept the same way. A family whose numbers do not advance over the square
// must be refused, and a table of families that do must be swept.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "commands/hatch/hatch_generate.h"
#include "commands/hatch/hatch_pattern.h"
#include "commands/hatch/hatch_state.h"
#include "database/core/fixed_names.h"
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

// Sweeps only what stays cheap over the 10-unit square: at most about 500 lines, each with at most about
// 5000 dash steps (a family of gaps alone emits nothing that would stop it early). Numbers of any size
// pass: the sweep itself refuses a family that cannot advance.
bool Small(const drafter::HatchPatternLine& l) {
    constexpr double kReach = 15.0;
    const double step = std::fabs(l.offsetX * -std::sin(l.angle) + l.offsetY * std::cos(l.angle));
    double period = 0.0;
    for (int i = 0; i < l.dashCount; ++i) period += std::fabs(l.dashes[i]);
    if (!(step >= kReach / 500.0)) return false;
    return l.dashCount == 0 || !(period >= 1e-12) || period * 5000.0 / l.dashCount >= kReach;
}

drafter::HatchBoundary SquareWithHole() {
    using namespace drafter;
    HatchBoundary boundary;
    boundary.box[0] = boundary.box[1] = 1e300;
    boundary.box[2] = boundary.box[3] = -1e300;
    boundary.loops = 2;
    HatchBoundaryAddSegment(&boundary, Point2(0, 0), Point2(10, 0), 0.0, 1);
    HatchBoundaryAddSegment(&boundary, Point2(10, 0), Point2(10, 10), 0.0, 1);
    HatchBoundaryAddSegment(&boundary, Point2(10, 10), Point2(0, 10), 0.0, 1);
    HatchBoundaryAddSegment(&boundary, Point2(0, 10), Point2(0, 0), 0.0, 1);
    HatchBoundaryAddArc(&boundary, Point2(5, 5), 2, 0, 6.283185307179586, 2);
    return boundary;
}

// Sweeps the table in the three styles; refused exactly when a family does not fit.
void SweepAll(const drafter::HatchBoundary& boundary, const drafter::HatchPatternTable& table) {
    using namespace drafter;
    bool fits = true;
    for (int i = 0; i < table.count; ++i) fits = fits && HatchFamilyFits(table.lines[i], boundary.box) != 0;
    for (int style = kHatchStyleNormal; style <= kHatchStyleIgnore; ++style) {
        long count = 0;
        const HatchSweepResult r = HatchSweep(boundary, table, style, &Emit, &count, 0);
        Check(r.emitted == count);
        Check((r.refused != 0) == !fits);
        if (r.refused) Check(count == 0);
    }
}

// The settings line → 1 when the bytes begin with one.
struct Settings {
    std::string name;
    double scale = 1.0, angle = 0.0, spacing = 1.0;
    int doubleHatch = 0;
};
int SettingsLine(const std::uint8_t* data, std::size_t size, Settings* out) {
    if (size == 0 || data[0] != '!') return 0;
    std::size_t end = 1;
    while (end < size && end < 200 && data[end] != '\n' && data[end] != '\0') ++end;
    const std::string line(reinterpret_cast<const char*>(data) + 1, end - 1);
    std::vector<std::string> parts(1);
    for (const char c : line) {
        if (c == '|')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    out->name = parts[0];
    auto number = [&](std::size_t i, double* value) {
        if (i < parts.size() && !parts[i].empty()) *value = std::strtod(parts[i].c_str(), nullptr);
    };
    number(1, &out->scale);
    number(2, &out->angle);
    number(3, &out->spacing);
    double both = 0.0;
    number(4, &both);
    out->doubleHatch = both != 0.0 ? 1 : 0;
    return 1;
}

// The pattern definition on the bytes as the default pattern file (in the world's directory, the current
// one while it runs), non-interactive: the settings stand for the answers.
void DefineAndSweep(const std::uint8_t* data, std::size_t size, const std::string& firstName,
                    const drafter::HatchBoundary& boundary) {
    using namespace drafter;
    Settings settings;
    if (!SettingsLine(data, size, &settings)) settings.name = firstName;
    if (settings.name.empty()) return;
    const char* path = FuzzFileOf(data, size, kHatchPatternFileName);
    const char* directory = FuzzWorldDirectory();
    if (!path || !directory) return;
    char oldDirectory[4096];
    if (!getcwd(oldDirectory, sizeof oldDirectory) || chdir(directory) != 0) return;
    HatchPatternReset();
    HatchSettings& s = HatchSettingsGet();
    std::snprintf(s.name, sizeof s.name, "%s", settings.name.c_str());
    s.scale = settings.scale;
    s.angle = std::isfinite(settings.angle) ? std::fmod(settings.angle, 360.0) * 0.017453292519943295 : 0.0;
    s.spacing = settings.spacing;
    s.doubleHatch = static_cast<std::int16_t>(settings.doubleHatch);
    if (HatchPatternDefine(0) == 1) {
        HatchPatternTable* table = HatchPatternTableHolder();
        Check(table != nullptr && table->count >= 1);
        bool cheap = true;
        for (int i = 0; i < table->count; ++i) cheap = cheap && Small(table->lines[i]);
        if (cheap) SweepAll(boundary, *table);
    }
    HatchPatternReset();
    Check(chdir(oldDirectory) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size == 0) return 0;
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!stream) return 0;
    const HatchBoundary boundary = SquareWithHole();

    char line[kPatternLineChars + 2];
    int patterns = 0;
    std::string firstName;
    while (PatternFileReadLine(stream, line) && patterns < 64) {
        Check(std::strlen(line) <= static_cast<std::size_t>(kPatternLineChars));
        if (line[0] != '*') continue;
        ++patterns;
        if (firstName.empty()) {
            firstName = line + 1;
            firstName = firstName.substr(0, firstName.find(','));
        }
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
        SweepAll(boundary, *table);
        HatchPatternTableFree();
    }
    std::fclose(stream);
    DefineAndSweep(data, size, firstName, boundary);
    return 0;
}
