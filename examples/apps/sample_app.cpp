// sample-app: a sample application for the list-language side, written on the server half of the request
// channel (programming/channel/server.h).
//
// (application-load "sample") finds this program along the support path as sample-app and starts it with
// its link's ends in its argument vector. It answers the hello with protocol level 13, then defines its
// functions, each named after the program's base name without "-app" (here "sample"):
//
//   (sample-add 2 3)            → 5: the sum of its numbers (a real when any is a real)
//   (sample-echo value)         → the value itself (texts of any length, numbers, points, null)
//   (sample-relay "fn" args...) → calls the list-language function fn, defined by any application, with the
//                                 arguments (op 104) and gives its value
//   (sample-exit)               → the program ends in the middle of the call (the list-language side
//                                 removes it with its message)
//
// A copy of the program under another name (second-app) defines second-add, second-echo, and so on.
//
// The protocol, from the application's side: every exchange posts the answer written into the shared buffer
// and waits for the next request (ChannelServerExchange). Requests: 10 hello (answer 103 with the level in
// record 0), 4 after the hello (answer 1), 100 define your functions (requests 100, each answered -3; then
// 1), 102 call function number record 0 (answer 1; the arguments arrive with op 4; the value goes back as
// 105 and is answered 4; then 1), 101 may you be unloaded (1 yes, 3 no), 103 a call was broken off (1),
// notices 14, 15, 16, 22 (1), 0 the end.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/request_channel.h"
#include "input/typed_values.h"
#include "programming/channel/app_ops.h"
#include "programming/channel/link.h"
#include "programming/channel/server.h"

namespace {

using namespace drafter;

// The ops of the application protocol are programming/channel/app_ops.h's.
constexpr int kProtocolLevel = 13;
// Record codes beyond the plain values: a list follows (15), null (19).
constexpr int kRecordList = 15;
constexpr int kRecordNil = 19;

enum Function { kAdd = 1, kEcho, kRelay, kExit };
const char* const kFunctionSuffix[] = {"", "-add", "-echo", "-relay", "-exit"};

ChannelLink g_link;
std::string g_base;  // the program's base name without "-app"

RequestChannel View() {
    RequestChannel view;
    view.buffer = g_link.buffer;
    return view;
}

// Posts the answer op and waits for the next request → its op.
int Answer(int op) {
    ChannelServerOpSet(g_link, op);
    ChannelServerExchange(g_link);
    return ChannelServerOp(g_link);
}

ChannelServerStream Stream() {
    ChannelServerStream stream;
    stream.link = &g_link;
    stream.applicationEnd = 1;
    return stream;
}

// One value of the records.
struct Value {
    int type = kRecordNil;
    double number = 0;
    double point[3] = {0, 0, 0};
    std::string text;
};

// Reads the values from the stream's position up to the end record.
std::vector<Value> ReadValues(ChannelServerStream& stream) {
    std::vector<Value> values;
    RequestChannel view = View();
    for (;;) {
        const int index = ChannelServerRecordNext(stream);
        if (index < 0) break;
        const int type = ChannelRecordType(view, index);
        if (type == kTypedEnd) break;
        Value v;
        v.type = type;
        const std::size_t at = ChannelValueOffset(index);
        switch (type) {
            case kTypedShort:
                v.number = ChannelGet16(view, at);
                break;
            case kTypedLong:
                v.number = ChannelGet32(view, at);
                break;
            case kTypedReal:
                v.number = ChannelGetReal(view, at);
                break;
            case kTypedPoint2:
            case kTypedPoint3:
                for (int i = 0; i < (type == kTypedPoint3 ? 3 : 2); ++i)
                    v.point[i] = ChannelGetReal(view, at + 8 * static_cast<std::size_t>(i));
                break;
            case kTypedText:
                v.text = reinterpret_cast<const char*>(view.buffer + at);
                break;
            case kChannelTypeLongText:
                v.type = kTypedText;
                v.text.assign(stream.longText ? stream.longText : "", stream.longTextLength);
                break;
            default:
                break;
        }
        values.push_back(v);
    }
    ChannelServerStreamFree(stream);
    return values;
}

// Writes a value at the stream's position → 0, or -1.
int WriteValue(ChannelServerStream& stream, const Value& v) {
    RequestChannel view = View();
    if (v.type == kTypedText) return ChannelServerTextPut(stream, v.text.c_str(), v.text.size(), kTypedText);
    const int index = ChannelServerRoom(stream, 1);
    if (index < 0) return -1;
    const std::size_t at = ChannelValueOffset(index);
    int type = v.type;
    if (type == kTypedShort || type == kTypedLong || type == kTypedReal) {
        if (v.number != std::floor(v.number) || std::fabs(v.number) > 2147483647.0) {
            type = kTypedReal;
            ChannelPutReal(view, at, v.number);
        } else if (std::fabs(v.number) <= 32767.0) {
            type = kTypedShort;
            ChannelPut16(view, at, static_cast<std::int16_t>(v.number));
        } else {
            type = kTypedLong;
            ChannelPut32(view, at, static_cast<std::int32_t>(v.number));
        }
    } else if (type == kTypedPoint2 || type == kTypedPoint3) {
        for (int i = 0; i < (type == kTypedPoint3 ? 3 : 2); ++i)
            ChannelPutReal(view, at + 8 * static_cast<std::size_t>(i), v.point[i]);
    } else {
        type = kRecordNil;
    }
    ChannelRecordTypeSet(view, index, static_cast<std::int16_t>(type));
    stream.position = index + 1;
    return 0;
}

// Gives the value back to the caller (op 105, answered 4) → the next request.
int Return(const Value& v) {
    ChannelServerStream stream = Stream();
    stream.op = kAppOpValue;
    WriteValue(stream, v);
    const int answer = Answer(kAppOpValue);
    return answer == kAppOpGoOn ? Answer(kAppOpDone) : answer;
}

Value Sum(const std::vector<Value>& args) {
    Value sum;
    sum.type = kTypedShort;
    for (const Value& v : args) {
        if (v.type == kTypedReal) sum.type = kTypedReal;
        sum.number += v.number;
    }
    return sum;
}

// Op 104: the list-language side asks for the list (name, arguments ...), calls the function, ends the
// relay with 103 and 4 (each answered 1) and gives the value with its last answer 4; 5 when it failed.
Value Relay(const std::vector<Value>& args) {
    Value result;
    if (Answer(kAppOpRelayCall) != kAppOpGoOn) return result;
    ChannelServerStream stream = Stream();
    RequestChannel view = View();
    ChannelRecordTypeSet(view, 0, kRecordList);
    stream.position = 1;
    for (const Value& v : args) WriteValue(stream, v);
    const int end = ChannelServerRoom(stream, 1);
    if (end >= 0) ChannelRecordTypeSet(view, end, kTypedEnd);
    if (Answer(kAppOpDone) != kAppOpCallOver) return result;
    int answer = Answer(kAppOpDone);
    if (answer != kAppOpGoOn) return result;
    if (Answer(kAppOpDone) != kAppOpGoOn) return result;
    ChannelServerStream reader = Stream();
    const std::vector<Value> values = ReadValues(reader);
    if (!values.empty()) result = values.front();
    return result;
}

// Op 102: the call of function number; the arguments arrive with op 4 (a long text first comes in pieces
// with op 11) → the next request.
int Call(int number) {
    const int arrived = Answer(kAppOpDone);
    if (arrived != kAppOpGoOn && arrived != kChannelOpMore) return arrived;
    ChannelServerStream stream = Stream();
    const std::vector<Value> args = ReadValues(stream);
    switch (number) {
        case kAdd:
            return Return(Sum(args));
        case kEcho:
            return Return(args.empty() ? Value{} : args.front());
        case kRelay:
            return Return(Relay(args));
        case kExit:
            std::fflush(nullptr);
            std::_Exit(3);
        default:
            return Answer(kAppOpRefuse);
    }
}

// Op 100: one request 100 per function (number at record 0, name at record 3) → the next request.
int Define() {
    RequestChannel view = View();
    for (int n = kAdd; n <= kExit; ++n) {
        ChannelRecordTypeSet(view, 0, kTypedShort);
        ChannelPut16(view, ChannelValueOffset(0), static_cast<std::int16_t>(n));
        const std::string name = g_base + kFunctionSuffix[n];
        ChannelRecordTypeSet(view, 3, kTypedText);
        std::snprintf(reinterpret_cast<char*>(view.buffer + ChannelValueOffset(3)), 64, "%s", name.c_str());
        if (Answer(kAppOpDefine) != kAppOpRefuse) return Answer(kAppOpRefuse);
    }
    return Answer(kAppOpDone);
}

}  // namespace

int main(int argc, char** argv) {
    ChannelPeerEnds ends;
    if (!ChannelPeerEndsRead(argc, argv, &ends)) {
        std::fprintf(stderr,
                     "sample-app: started without a link (the list-language side starts this program)\n");
        return 1;
    }
    g_base = argv[0];
    if (const std::size_t slash = g_base.find_last_of('/'); slash != std::string::npos)
        g_base.erase(0, slash + 1);
    if (g_base.size() > 4 && g_base.compare(g_base.size() - 4, 4, "-app") == 0)
        g_base.resize(g_base.size() - 4);
    if (!ChannelServerAttachPeer(ends)) return 1;
    ChannelServerSetup();
    if (!ChannelServerOpen(g_link, ChannelServerBuffer(), kChannelBufferWords)) return 1;
    // The first exchange answers the start; then the requests.
    ChannelServerExchange(g_link);
    int request = ChannelServerOp(g_link);
    for (;;) {
        RequestChannel view = View();
        switch (request) {
            case kAppOpHello:
                if (ChannelRecordType(view, 0) != kTypedShort ||
                    ChannelGet16(view, ChannelValueOffset(0)) < kProtocolLevel) {
                    request = Answer(kAppOpRefuse);
                    break;
                }
                ChannelRecordTypeSet(view, 0, kTypedShort);
                ChannelPut16(view, ChannelValueOffset(0), kProtocolLevel);
                request = Answer(kAppOpCallOver);
                break;
            case kAppOpDefine:
                request = Define();
                break;
            case kAppOpCall:
                request = Call(ChannelGet16(view, ChannelValueOffset(0)));
                break;
            case kAppOpEnd:
                ChannelServerOpSet(g_link, kAppOpDone);
                ChannelServerClose(g_link, 0);
                return 0;
            case kAppOpUndefine:
            case kAppOpCallOver:
            default:
                // After the hello, notices, and anything else: done.
                request = Answer(kAppOpDone);
                break;
        }
    }
}
