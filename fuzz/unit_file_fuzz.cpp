// Fuzz target: the unit conversion file and the unit expression parser. The bytes up to the first NUL are
// the file (all of them when there is none); the lines after it are expressions (a fixed list without them).
// Every expression is parsed alone and against the first one, converted both ways, and split into its name
// forms; a few names are searched with each flag. A parse that succeeds must give a finite, non-zero factor
// and a finite offset; a conversion between compatible records must not touch memory it does not own.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/common/unit_file.h"
#include "database/core/fixed_names.h"
#include "fuzz/fuzz_world.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const char* const kExpressions[] = {"m", "ft", "in^2", "km/h", "ft^-2", "degC", "2 degF", "kg*m/s^2", "m/s/s", "\"",
                                    "'", "x(y.z)"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t fileSize = end ? static_cast<std::size_t>(end - data) : size;
    const char* path = FuzzFileOf(data, fileSize, kUnitFileName);
    if (!path) return 0;
    std::vector<std::string> expressions;
    if (end) {
        std::string rest(reinterpret_cast<const char*>(end + 1), size - fileSize - 1);
        std::size_t at = 0;
        while (at <= rest.size() && expressions.size() < 64) {
            std::size_t next = rest.find('\n', at);
            if (next == std::string::npos) next = rest.size();
            expressions.push_back(rest.substr(at, next - at));
            at = next + 1;
        }
    } else {
        expressions.assign(std::begin(kExpressions), std::end(kExpressions));
    }
    if (!UnitFileOpenPath(path)) return 0;

    UnitRecord first{};
    bool haveFirst = false;
    for (const std::string& text : expressions) {
        const char* e = text.c_str();  // a NUL inside cuts the expression, as a caller's text would be
        char singular[kUnitNameSize], plural[kUnitNameSize];
        UnitNameForms(e, singular, plural);
        Check(std::strlen(singular) < static_cast<std::size_t>(kUnitNameSize));
        Check(std::strlen(plural) < static_cast<std::size_t>(kUnitNameSize));
        for (int flags = 0; flags < 4; ++flags) {
            UnitRecord found{};
            if (UnitFileFind(&found, e, flags)) Check(std::isfinite(found.scale) && found.scale != 0.0);
        }
        UnitRecord r{};
        if (!UnitExprParse(e, &r, nullptr, 0)) continue;
        Check(std::isfinite(r.scale) && r.scale != 0.0 && std::isfinite(r.offset));
        Check(std::memchr(r.name, 0, sizeof r.name) != nullptr);
        if (!haveFirst) {
            first = r;
            haveFirst = true;
            continue;
        }
        UnitRecord against{};
        if (UnitExprParse(e, &against, &first, 1)) {
            Check(UnitRecordsCompatible(against, first) == 1);
            (void)UnitConvertValue(1.0, &first, &against);
            (void)UnitConvertValue(-273.15, &against, &first);
        }
    }
    UnitFileClose();
    return 0;
}
