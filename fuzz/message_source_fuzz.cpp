// Fuzz target: the message compiler. The bytes are a message source; the compiler reads and builds it
// (a malformed source is a reported failure, never a crash), and a source that compiles is written as a
// message file with its trailer and opened by the program's reader.
#define DRAFTER_MSGC_NO_MAIN
#include "tools/msgc/msgc.cpp"

#include "fuzz/fuzz_world.h"

namespace message_source_fuzz {

void IgnoreReport(const drafter::MsgTableError&) {}

}  // namespace message_source_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const char* path = FuzzFileOf(data, size, "input.txt");
    if (!path) return 0;
    std::vector<unsigned char> file;
    try {
        Source src;
        ReadSource(path, &src);
        if (src.kind != 0 && (src.flags.size() != 256 || src.other.size() != 256 || src.weight.size() != 256))
            return 0;
        file = Build(src);
    } catch (const Failure&) {
        return 0;
    }
    const std::size_t dataSize = file.size();
    PutBe32(&file, static_cast<std::uint32_t>(dataSize));
    for (std::size_t i = 0; i < kMsgSignatureLength; ++i) file.push_back(MsgSignatureByte(i));
    const char* compiled = FuzzFileOf(file.data(), file.size(), "compiled.msg");
    if (compiled && MsgTableOpen(compiled, &message_source_fuzz::IgnoreReport) >= 0) {
        for (const auto& [group, entries] : std::map<int, int>{{0, 16}, {1, 8}, {2, 8}})
            for (int item = 0; item < entries; ++item) MsgTableLookup(group, item, nullptr);
        MsgTableClose(0);
    }
    return 0;
}
