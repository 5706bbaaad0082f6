// Fuzz target: the compiled message file. The bytes are written as a message file and opened by the
// reader with a callback that returns (as every caller but the start-up's may pass), then every kind of
// look-up runs over the groups and items the index offers, and the table is closed.
#include <cstdint>
#include <cstring>

#include "foundation/message_file.h"
#include "fuzz/fuzz_world.h"

namespace message_file_fuzz {

int g_reports = 0;
void CountReport(const drafter::MsgTableError&) { ++g_reports; }

}  // namespace message_file_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const char* path = FuzzFileOf(data, size, "input.msg");
    if (!path) return 0;
    if (MsgTableOpen(path, &message_file_fuzz::CountReport) >= 0) {
        // Look-ups of the first groups and items, of the name list and of the tokens.
        for (int group = 0; group < 24; ++group) {
            for (int item = -1; item < 12; ++item) {
                int length = 0;
                MsgTableLookup(group, item, &length);
                char copy[64];
                MsgTextCopyOr(group, item, "-", copy, sizeof copy);
                MsgTableFirstChar(group, item);
                MsgTableBlockFlags(group, item);
            }
        }
        for (int i = 0; i < kMsgNameCount; ++i) MsgNameAt(i);
        MsgNameIndex("ANSI_1252");
        char* tokens[4] = {};
        MsgTableTokens(1, 1, tokens, sizeof tokens[0], 4);
        MsgTableCodePageName();
        MsgTableCodePageNumber();
        MsgTableClose(0);
    }
    // The build's table is open again for the other targets' texts (the open above closed it).
    if (const char* home = MsgTableDefaultPath()) MsgTableOpen(home, &message_file_fuzz::CountReport);
    return 0;
}
