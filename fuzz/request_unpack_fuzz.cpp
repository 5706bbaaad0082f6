// Request records as a program fills them: the input is one record of any length, unpacked into its seven
// items for a handler that reads every item to its end, so that a copy past a text's limit or past the
// record's end shows. The same bytes are then filled into each form again from the unpacked items.
#include <cstdint>
#include <cstring>

#include "display/list_request.h"
#include "fuzz/fuzz_world.h"

namespace {

std::size_t g_total = 0;

int ReadItems(std::int32_t first, const char* const* items) {
    g_total += static_cast<std::uint32_t>(first) & 1;
    for (int i = 0; i < drafter::kUnpackItemCount; ++i) g_total += std::strlen(items[i]);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    ListRequestHooks hooks;
    hooks.unpackHandler = &ReadItems;
    hooks.textPrepare = [](char* text, int limit) {
        for (int i = 0; i < limit && text[i]; ++i) text[i] = static_cast<char>(text[i] ^ 0x20);
    };
    const ListRequestHooks previous = ListRequestHooksInstall(hooks);
    RequestUnpackSeven(data, size);

    // The record's words and texts into every form.
    RequestRecordFields fields;
    fields.values[0] = RequestRecordWord(data, size, 4);
    fields.values[1] = RequestRecordWord(data, size, 8);
    for (int i = 0; i < 6; ++i)
        fields.shorts[i] = static_cast<std::int16_t>(RequestRecordWord(data, size, 4 * i));
    char text[kRequestTextMax + 1];
    const std::size_t room = size > kUnpackTextOffsets[0] ? size - kUnpackTextOffsets[0] : 0;
    StrCopyLimited(text, room ? reinterpret_cast<const char*>(data + kUnpackTextOffsets[0]) : nullptr,
                   static_cast<int>(room < kRequestTextMax ? room : kRequestTextMax));
    fields.text = text;
    fields.secondText = text;
    RequestRecord record;
    for (int form = 0; form <= static_cast<int>(RequestRecordForm::kSixShorts); ++form) {
        RequestRecordInit(&record, static_cast<RequestRecordForm>(form),
                          static_cast<std::int16_t>(RequestRecordWord(data, size, 0)), fields);
        RequestUnpackSeven(record.bytes, sizeof record.bytes);
    }
    ListRequestHooksInstall(previous);
    return 0;
}
