// scripted-app: an application for the hosting tests whose behaviour its file name chooses (the tests link
// or copy it under these names into a support folder of their own):
//
//   level12-app, level13-app  answer the hello with that level (accepted)
//   level14-app               answers with level 14 (refused by the list-language side)
//   refuse-app                answers the hello with op 5
//   silent-app                ends without answering the hello
//   stubborn-app              answers the unload query (101) with 3
//   watcher-app               on the unload query asks the editor for a message text (op 91) first
//   any other name            as level13-app
//
// Every one defines <base>-load and <base>-unload (op 107 / 108 with the name in record 3: the value is the
// answer op, or the error code when the answer was 5) and <base>-wait (returns its argument). Each request
// received is appended to <program path>.log as "op N"; the watcher also logs "editor N".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/request_channel.h"
#include "input/typed_values.h"
#include "programming/channel/link.h"
#include "programming/channel/server.h"

namespace {

using namespace drafter;

ChannelLink g_link;
std::string g_base;
std::string g_log;

RequestChannel View() {
    RequestChannel view;
    view.buffer = g_link.buffer;
    return view;
}

void Log(const char* what, int n) {
    if (std::FILE* f = std::fopen(g_log.c_str(), "a")) {
        std::fprintf(f, "%s %d\n", what, n);
        std::fclose(f);
    }
}

int Answer(int op) {
    ChannelServerOpSet(g_link, op);
    ChannelServerExchange(g_link);
    const int request = ChannelServerOp(g_link);
    Log("op", request);
    return request;
}

void ShortPut(int index, int value) {
    RequestChannel view = View();
    ChannelRecordTypeSet(view, index, kTypedShort);
    ChannelPut16(view, ChannelValueOffset(index), static_cast<std::int16_t>(value));
}

void TextPut(int index, const std::string& text) {
    RequestChannel view = View();
    ChannelRecordTypeSet(view, index, kTypedText);
    std::snprintf(reinterpret_cast<char*>(view.buffer + ChannelValueOffset(index)), 200, "%s", text.c_str());
}

// The first argument of a call (a text or a short) after the arguments arrived.
std::string TextArgument(int* number) {
    RequestChannel view = View();
    *number = ChannelRecordType(view, 0) == kTypedShort ? ChannelGet16(view, ChannelValueOffset(0)) : 0;
    if (ChannelRecordType(view, 0) != kTypedText) return std::string();
    return reinterpret_cast<const char*>(view.buffer + ChannelValueOffset(0));
}

int Return(int value) {
    ShortPut(0, value);
    RequestChannel view = View();
    ChannelRecordTypeSet(view, 1, kTypedEnd);
    const int answer = Answer(105);
    return answer == 4 ? Answer(1) : answer;
}

int Call(int number) {
    if (Answer(1) != 4) return ChannelServerOp(g_link);
    int value = 0;
    const std::string name = TextArgument(&value);
    if (number == 3) return Return(value);
    TextPut(3, name);
    const int answer = Answer(number == 1 ? 107 : 108);
    RequestChannel view = View();
    if (answer == 5 && ChannelRecordType(view, 0) == kTypedShort)
        return Return(ChannelGet16(view, ChannelValueOffset(0)));
    return Return(answer);
}

int Define() {
    const char* suffixes[] = {"", "-load", "-unload", "-wait"};
    for (int n = 1; n <= 3; ++n) {
        ShortPut(0, n);
        TextPut(3, g_base + suffixes[n]);
        if (Answer(100) != 3) return Answer(3);
    }
    return Answer(1);
}

}  // namespace

int main(int argc, char** argv) {
    ChannelPeerEnds ends;
    if (!ChannelPeerEndsRead(argc, argv, &ends)) return 1;
    g_log = std::string(argv[0]) + ".log";
    g_base = argv[0];
    if (const std::size_t slash = g_base.find_last_of('/'); slash != std::string::npos)
        g_base.erase(0, slash + 1);
    if (g_base.size() > 4 && g_base.compare(g_base.size() - 4, 4, "-app") == 0)
        g_base.resize(g_base.size() - 4);
    if (!ChannelServerAttachPeer(ends)) return 1;
    ChannelServerSetup();
    if (!ChannelServerOpen(g_link, ChannelServerBuffer(), kChannelBufferWords)) return 1;
    ChannelServerExchange(g_link);
    int request = ChannelServerOp(g_link);
    Log("op", request);
    for (;;) {
        RequestChannel view = View();
        switch (request) {
            case 10: {
                if (g_base == "silent") std::_Exit(0);
                if (g_base == "refuse") {
                    request = Answer(5);
                    break;
                }
                int level = 13;
                if (g_base == "level12") level = 12;
                if (g_base == "level14") level = 14;
                ShortPut(0, level);
                request = Answer(103);
                break;
            }
            case 100:
                request = Define();
                break;
            case 102:
                request = Call(ChannelGet16(view, ChannelValueOffset(0)));
                break;
            case 101:
                if (g_base == "watcher") {
                    ChannelPut16(view, 2, 381);
                    ChannelPut16(view, 4, 1);
                    Log("editor", Answer(91));
                }
                request = Answer(g_base == "stubborn" ? 3 : 1);
                break;
            case 0:
                ChannelServerOpSet(g_link, 1);
                ChannelServerClose(g_link, 0);
                return 0;
            default:
                request = Answer(1);
                break;
        }
    }
}
