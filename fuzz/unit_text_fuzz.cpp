// Typed distances and angles: the first byte chooses the units (bits 0-2 the distance mode 1 to 5, bits 3-5
// the angle mode 0 to 4, bit 6 unit suffixes on with a stand-in unit file that knows every suffix, bit 7 a
// clockwise direction with a base angle); the rest is the typed text. The fraction, distance and angle
// readers read it (the angle also with one and two "<" already consumed); a reading that succeeds must give
// finite values, a normalised angle within one turn and a fraction count within the text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/common/distance_angle_text.h"
#include "foundation/unit_format.h"
#include "fuzz/fuzz_world.h"

namespace {

// Every suffix is a length of one millimetre.
int AnyUnit(const char* expression, drafter::UnitRecord* out, const drafter::UnitRecord* compareWith, int mode) {
    if (!expression || !out || !compareWith || mode != 1) std::abort();
    *out = *compareWith;
    out->scale = 0.001;
    return 1;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size == 0) return 0;
    const unsigned units = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const DrawingUnitSettings saved = DrawingUnits();
    const UnitConversionSettings savedConversion = UnitConversionSettingsCurrent();
    DrawingUnits().distance_mode = static_cast<std::int16_t>(1 + (units & 7u) % 5u);
    DrawingUnits().angle_mode = static_cast<std::int16_t>(((units >> 3) & 7u) % 5u);
    DrawingUnits().angle_direction = static_cast<std::int16_t>((units >> 7) & 1u);
    DrawingUnits().base_angle = (units & 0x80u) ? 0.5 : 0.0;
    const bool suffixes = (units & 0x40u) != 0;
    UnitConversionSettingsCurrent().flags = suffixes ? kUnitSuffixesOn : 0;
    UnitConversionSettingsCurrent().drawingUnitFactor = 0.001;
    UnitConversionSettingsCurrent().noSuffixFactor = 1.0;
    const UnitExprParseHook previous = UnitExprParseHookSet(suffixes ? &AnyUnit : nullptr);

    const char* s = text.c_str();
    double value = 0.0;
    for (int allow = 0; allow < 2; ++allow) {
        const int used = ParseFractionText(s, &value, allow);
        Check(used >= 0 && static_cast<std::size_t>(used) <= text.size());
    }
    if (ParseDistanceText(s, &value)) Check(std::isfinite(value));
    for (int prefixes = 0; prefixes < 3; ++prefixes) {
        double normalised = -1.0, raw = 0.0;
        if (!ParseAngleText(s, prefixes, &normalised, &raw)) continue;
        Check(std::isfinite(raw) && std::fabs(raw) <= kAngleLimit);
        Check(normalised >= 0.0 && normalised < 6.3);
    }

    UnitExprParseHookSet(previous);
    UnitConversionSettingsCurrent() = savedConversion;
    DrawingUnits() = saved;
    return 0;
}
