// The batch command's replacement over a 10,000-character text against a plain find-and-erase loop, and the
// typed-text record written and read field by field against a memcpy of the same 32 bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "commands/session/batch_output.h"
#include "commands/draw/typed_text.h"

namespace drafter {
namespace {

std::string LongText() {
    std::string text;
    while (text.size() < 10000) text += "the red fox and the blue red hen ";
    return text;
}

void BM_BatchReplaceAll(benchmark::State& state) {
    const std::string source = LongText();
    for (auto _ : state) {
        std::string text = source;
        benchmark::DoNotOptimize(BatchReplaceAll(&text, "red", "green"));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_BatchReplaceAll);

// The same replacement by std::string::replace in place (moves the tail at every match).
void BM_ReplaceInPlace(benchmark::State& state) {
    const std::string source = LongText();
    for (auto _ : state) {
        std::string text = source;
        for (std::size_t at = text.find("red"); at != std::string::npos; at = text.find("red", at + 5))
            text.replace(at, 3, "green");
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ReplaceInPlace);

void BM_TypedRecordFieldByField(benchmark::State& state) {
    TypedRecord record{0x8140, kTypedWordChar, Point3(1.5, 2.5, 0.0)};
    std::uint8_t bytes[kTypedRecordBytes];
    for (auto _ : state) {
        TypedRecordEncode(record, bytes);
        record = TypedRecordDecode(bytes);
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_TypedRecordFieldByField);

void BM_TypedRecordMemcpy(benchmark::State& state) {
    TypedRecord record{0x8140, kTypedWordChar, Point3(1.5, 2.5, 0.0)};
    std::uint8_t bytes[sizeof record];
    for (auto _ : state) {
        std::memcpy(bytes, &record, sizeof record);
        std::memcpy(&record, bytes, sizeof record);
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_TypedRecordMemcpy);

}  // namespace
}  // namespace drafter
