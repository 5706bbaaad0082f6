// The formatting-code parser of formatted text. The first byte steers the parse, the rest is the contents
// (a terminator is put after them, with the spare bytes a formatted text keeps): bit 0 the wrapping pass;
// bits 1-7 choose what the callback answers for each piece in turn (go on, replace the pending run, break
// the line in front of it; a stop only where the pattern asks for one). The text is parsed once as asked,
// then, with the breaks stripped again, once more without replacements and breaks; after that strip the
// contents must be byte for byte what they were, and every number code is read in both modes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "entities/formatted_text/formatted_text_parser.h"
#include "fuzz/fuzz_world.h"

namespace {

using namespace drafter;

struct Steer {
    unsigned pattern = 0;
    unsigned calls = 0;
    bool replaced = false;
};

const char kReplacement[] = "{\\H2;x}";

int Answer(const char* text, std::size_t length, RunFormat* format, int lineIndex, void* user) {
    auto* steer = static_cast<Steer*>(user);
    if (lineIndex < 0 || lineIndex > kFormattedTextLastLine) std::abort();
    if (!text && length != 0) std::abort();
    // Two bits of the pattern per call, turning round every four calls.
    const unsigned choice = (steer->pattern >> (2 * (steer->calls++ % 4))) & 3u;
    if (steer->calls > 100000) return kRunAnswerStop;
    switch (choice) {
        case 1:
            if (text && length > 0) {
                format->replacement = kReplacement;
                steer->replaced = true;
                return kRunAnswerReplace;
            }
            return kRunAnswerGoOn;
        case 2:
            return kRunAnswerBreak;
        case 3:
            return steer->pattern & 0x40 ? kRunAnswerStop : kRunAnswerGoOn;
        default:
            return kRunAnswerGoOn;
    }
}

int Plain(const char* text, std::size_t length, RunFormat*, int, void*) {
    if (!text && length != 0) std::abort();
    return kRunAnswerGoOn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorldStart();
    if (size < 1) return 0;
    const std::size_t length = size - 1;
    std::vector<char> buffer(length + 1 + kFormattedTextSpareBytes, '\0');
    std::memcpy(buffer.data(), data + 1, length);
    // The contents end at their first zero byte, as a stored text does.
    const std::size_t textLength = std::strlen(buffer.data());
    const std::vector<char> original(buffer.data(), buffer.data() + textLength);

    FormattedTextParseState state;
    state.contents = buffer.data();
    state.contentsSize = buffer.size();
    state.height = 2.5;
    state.colour = 7;
    Steer steer;
    steer.pattern = data[0] >> 1;
    (void)FormattedTextParse(&state, &Answer, data[0] & 1, &steer);
    if (std::memchr(buffer.data(), '\0', buffer.size()) == nullptr) std::abort();
    ContentsStripBreaks(&state);
    if (!steer.replaced) {
        // Without a replacement the strip gives the contents back as they were.
        if (std::strlen(buffer.data()) != textLength ||
            (textLength > 0 && std::memcmp(buffer.data(), original.data(), textLength) != 0))
            std::abort();
    }
    (void)FormattedTextParse(&state, &Plain, 0, nullptr);
    if (state.lineIndex < 0 || state.lineIndex > kFormattedTextLastLine) std::abort();

    RunFormat base{};
    RunFormatBase(&state, &base);
    const char* text = buffer.data();
    for (std::size_t at = 0; text[at] != '\0'; ++at) {
        if (text[at] != '\\' || text[at + 1] == '\0') continue;
        // The number of a code starts after its letter.
        for (int mode : {0, 1}) {
            std::size_t position = at + 2;
            (void)CodeNumberRead(text, &position, mode, 1.0);
            if (position < at + 2 || position > std::strlen(text)) std::abort();
        }
    }
    return 0;
}
