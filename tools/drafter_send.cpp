// drafter_send: sends command strings to a drafter program that serves (drafter --serve), or calls its
// object server (drafter -embedding).
//
//   drafter_send [--instance N | --socket PATH] [--request ITEM] [TEXT ...]
//   drafter_send [--instance N | --socket PATH | --record FILE] [--stay SECONDS] --documents CALL [ARG ...]
//   ...
//
// Connects to the program's socket ($XDG_RUNTIME_DIR/drafter/commands-N, N = 1 unless given) on the
// topic "commands" and sends each TEXT as one execute string, in order: "[CIRCLE 5,5 3][END]" runs two
// commands. With --request, prints the answer of the item (e.g. "drawing", the drawing's path). Exits 0
// when every string was taken, 1 when the program refused one, 2 when it cannot be reached or on bad use.
//
// With --documents the conversation is on the topic "documents": each CALL (a callback's name with a slash,
// such as server/Edit or object/DoVerb) is followed by its arguments, each typed: t:TEXT (a text),
// u16:N, u32:N, i32:N, obj (the object number the last document/GetObject answered), native:FILE (the
// file as native data, sent in chunks of {offset, total} after the format) or out:FILE (the data of an
// object/GetData read in chunks by offset into FILE; native data is checked against its 32-bit length and
// written without it, so FILE is the drawing). Each reply prints as
// "CALL STATUS [ANSWER]", each notice pushed meanwhile as "notice OBJECT CODE [TEXT]"; --stay keeps
// reading notices for that many seconds after the last call (until the program closes the conversation).
// --record writes the bytes the calls would send (after one byte for the fuzz target's piece size) to FILE
// instead of connecting; every call is then taken as answered 0 with object number 1. Exits 0 when every
// call answered 0, 1 when one answered another status, 2 on bad use or when the program cannot be reached.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/local_socket.h"

namespace {

// The protocol of the program's command server (app/services/dde_server.h).
constexpr std::uint16_t kConnect = 0x1062;
constexpr std::uint16_t kExecute = 0x4050;
constexpr std::uint16_t kRequest = 0x20B0;
constexpr std::uint16_t kFormatText = 1;
constexpr std::uint32_t kAck = 0x8000;
constexpr std::uint16_t kNotice = 0x4010;
constexpr int kTimeoutMs = 10000;
constexpr const char* kNativeFormat = "application/x-drafter-native";

int Usage() {
    std::fprintf(
        stderr,
        "usage: drafter_send [--instance N | --socket PATH] [--request ITEM] [TEXT ...]\n"
        "       drafter_send [--instance N | --socket PATH | --record FILE] [--stay SECONDS] --documents "
        "CALL [ARG ...] ...\n");
    return 2;
}

// Sends one message and reads its reply → the reply's 32-bit result, or -1 when none came.
long long Exchange(int fd, const drafter::LocalMessage& message, drafter::LocalMessage* reply) {
    if (!drafter::LocalMessageWrite(fd, message, kTimeoutMs)) return -1;
    if (drafter::LocalMessageRead(fd, reply, kTimeoutMs) != 1 || reply->data.size() < 4) return -1;
    return static_cast<long long>(reply->data[0] | (reply->data[1] << 8) | (reply->data[2] << 16) |
                                  (static_cast<std::uint32_t>(reply->data[3]) << 24));
}

std::uint32_t Get32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16)) |
           (static_cast<std::uint32_t>(d[at + 3]) << 24);
}
void Put16(std::vector<std::uint8_t>* out, std::uint32_t v) {
    out->push_back(static_cast<std::uint8_t>(v));
    out->push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutText(std::vector<std::uint8_t>* out, const std::string& text) {
    Put16(out, static_cast<std::uint32_t>(text.size()));
    out->insert(out->end(), text.begin(), text.end());
}

// One conversation on the documents topic: over the socket, or recorded into a file.
struct Documents {
    int fd = -1;
    std::vector<std::uint8_t> recorded;
    bool recording = false;
    std::uint32_t lastObject = 0;
};

void NoticePrint(const drafter::LocalMessage& m) {
    if (m.data.size() < 8) return;
    std::string text;
    if (m.data.size() >= 10) {
        const std::size_t n = static_cast<std::size_t>(m.data[8] | (m.data[9] << 8));
        if (m.data.size() >= 10 + n)
            text.assign(m.data.begin() + 10, m.data.begin() + 10 + static_cast<long>(n));
    }
    std::printf("notice %u %u%s%s\n", Get32(m.data, 0), Get32(m.data, 4), text.empty() ? "" : " ",
                text.c_str());
    std::fflush(stdout);
}

// Sends one call and waits for its reply (printing notices that come first) → its status, or -1.
long long DocumentsCall(Documents* d, const std::string& item, const std::vector<std::uint8_t>& data,
                        std::vector<std::uint8_t>* answer) {
    drafter::LocalMessage call;
    call.type = kRequest;
    call.item = item;
    call.data = data;
    if (d->recording) {
        if (!drafter::LocalMessageEncode(call, &d->recorded)) return -1;
        answer->assign({1, 0, 0, 0});
        return 0;
    }
    if (!drafter::LocalMessageWrite(d->fd, call, kTimeoutMs)) return -1;
    for (;;) {
        drafter::LocalMessage reply;
        // A blocked server answers once the editor has opened the drawing: wait long.
        if (drafter::LocalMessageRead(d->fd, &reply, 6 * kTimeoutMs) != 1) return -1;
        if (reply.type == kNotice) {
            NoticePrint(reply);
            continue;
        }
        if (reply.data.size() < 4 || reply.item != item) return -1;
        answer->assign(reply.data.begin() + 4, reply.data.end());
        return Get32(reply.data, 0);
    }
}

// The native block of a file (its 32-bit length, then its bytes) in chunks that fit one message.
long long NativeSend(Documents* d, const std::string& item, const std::vector<std::uint8_t>& head,
                     const std::string& file, std::vector<std::uint8_t>* answer) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "drafter_send: cannot read %s\n", file.c_str());
        return -1;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> block;
    Put32(&block, static_cast<std::uint32_t>(bytes.size()));
    block.insert(block.end(), bytes.begin(), bytes.end());
    const std::size_t room = drafter::kLocalDataMax - head.size() - 2 - std::strlen(kNativeFormat) - 8;
    long long status = 0;
    for (std::size_t at = 0; at < block.size() && status == 0; at += room) {
        std::vector<std::uint8_t> data = head;
        PutText(&data, kNativeFormat);
        Put32(&data, static_cast<std::uint32_t>(at));
        Put32(&data, static_cast<std::uint32_t>(block.size()));
        const std::size_t n = std::min(room, block.size() - at);
        data.insert(data.end(), block.begin() + static_cast<long>(at),
                    block.begin() + static_cast<long>(at + n));
        status = DocumentsCall(d, item, data, answer);
    }
    return status;
}

// GetData in chunks: the call's arguments, then each offset until the whole data has come; written to file
// (native data without its length, which must agree) → the status, or -1.
long long DataReceive(Documents* d, const std::string& item, const std::vector<std::uint8_t>& head,
                      const std::string& format, const std::string& file, std::vector<std::uint8_t>* answer) {
    std::vector<std::uint8_t> whole;
    std::uint32_t total = 0;
    long long status = 0;
    do {
        std::vector<std::uint8_t> data = head;
        Put32(&data, static_cast<std::uint32_t>(whole.size()));
        status = DocumentsCall(d, item, data, answer);
        if (status != 0) return status;
        if (answer->size() < 4) return -1;
        total = Get32(*answer, 0);
        if (answer->size() == 4 && whole.size() < total) return -1;  // no progress
        whole.insert(whole.end(), answer->begin() + 4, answer->end());
    } while (whole.size() < total && !d->recording);
    std::size_t skip = 0;
    if (format == kNativeFormat) {
        if (whole.size() < 4 || Get32(whole, 0) != whole.size() - 4) {
            std::fprintf(stderr, "drafter_send: the native data's length disagrees\n");
            return -1;
        }
        skip = 4;
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out || std::fwrite(whole.data() + skip, 1, whole.size() - skip, out) != whole.size() - skip) {
        if (out) std::fclose(out);
        std::fprintf(stderr, "drafter_send: cannot write %s\n", file.c_str());
        return -1;
    }
    std::fclose(out);
    answer->clear();
    Put32(answer, total);
    return status;
}

// A callback's name: a dot and no type prefix.
bool IsCall(const char* a) {
    return std::strchr(a, '/') != nullptr && std::strchr(a, ':') == nullptr;
}

int DocumentsRun(const std::string& socketPath, const std::string& recordPath, int staySeconds, int first,
                 int argc, char** argv) {
    Documents d;
    d.recording = !recordPath.empty();
    if (d.recording) {
        d.recorded.push_back(63);  // the fuzz target's piece size: 64 bytes
        drafter::LocalMessage connect;
        connect.type = kConnect;
        connect.topic = "documents";
        connect.item = "drafter_send";
        (void)drafter::LocalMessageEncode(connect, &d.recorded);
    } else {
        d.fd = drafter::LocalSocketConnect(socketPath.c_str());
        if (d.fd < 0) {
            std::fprintf(stderr, "drafter_send: cannot connect to %s\n", socketPath.c_str());
            return 2;
        }
        drafter::LocalMessage connect;
        connect.type = kConnect;
        connect.topic = "documents";
        connect.item = "drafter_send";
        drafter::LocalMessage reply;
        if (Exchange(d.fd, connect, &reply) != 1) {
            std::fprintf(stderr, "drafter_send: the program refused the conversation\n");
            close(d.fd);
            return 2;
        }
    }
    int status = 0;
    for (int i = first; i < argc;) {
        const std::string item = argv[i++];
        if (!IsCall(item.c_str())) {
            std::fprintf(stderr, "drafter_send: %s is no callback\n", item.c_str());
            return 2;
        }
        std::vector<std::uint8_t> data;
        std::string native, outFile, lastText;
        for (; i < argc && !IsCall(argv[i]); ++i) {
            const std::string a = argv[i];
            if (a.rfind("t:", 0) == 0) {
                PutText(&data, a.substr(2));
                lastText = a.substr(2);
            } else if (a.rfind("u16:", 0) == 0) {
                Put16(&data, static_cast<std::uint32_t>(std::strtoul(a.c_str() + 4, nullptr, 0)));
            } else if (a.rfind("u32:", 0) == 0) {
                Put32(&data, static_cast<std::uint32_t>(std::strtoul(a.c_str() + 4, nullptr, 0)));
            } else if (a.rfind("i32:", 0) == 0) {
                Put32(&data, static_cast<std::uint32_t>(std::strtol(a.c_str() + 4, nullptr, 0)));
            } else if (a == "obj") {
                Put32(&data, d.lastObject);
            } else if (a.rfind("native:", 0) == 0) {
                native = a.substr(7);
            } else if (a.rfind("out:", 0) == 0) {
                outFile = a.substr(4);
            } else {
                std::fprintf(stderr, "drafter_send: bad argument %s\n", a.c_str());
                return 2;
            }
        }
        std::vector<std::uint8_t> answer;
        const long long result = !native.empty()    ? NativeSend(&d, item, data, native, &answer)
                                 : !outFile.empty() ? DataReceive(&d, item, data, lastText, outFile, &answer)
                                                    : DocumentsCall(&d, item, data, &answer);
        if (result < 0) {
            std::fprintf(stderr, "drafter_send: no answer from the program to %s\n", item.c_str());
            if (d.fd >= 0) close(d.fd);
            return 2;
        }
        if (item == "document/GetObject" && result == 0 && answer.size() >= 4)
            d.lastObject = Get32(answer, 0);
        std::printf("%s %lld", item.c_str(), result);
        if (answer.size() >= 4) std::printf(" %u", Get32(answer, 0));
        std::printf("\n");
        std::fflush(stdout);
        if (result != 0) status = 1;
    }
    if (d.recording) {
        std::FILE* out = std::fopen(recordPath.c_str(), "wb");
        if (!out || std::fwrite(d.recorded.data(), 1, d.recorded.size(), out) != d.recorded.size()) {
            if (out) std::fclose(out);
            std::fprintf(stderr, "drafter_send: cannot write %s\n", recordPath.c_str());
            return 2;
        }
        std::fclose(out);
        return status;
    }
    // Notices after the last call, until the time is up or the program ends the conversation.
    for (int left = staySeconds * 1000; left > 0; left -= 200) {
        // Waits for the start of a message; a message once begun is read whole (a short time-out in its middle
        // would lose the rest of it).
        pollfd p{d.fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        drafter::LocalMessage m;
        const int got = drafter::LocalMessageRead(d.fd, &m, kTimeoutMs);
        if (got != 1) break;
        if (m.type == kNotice) NoticePrint(m);
    }
    close(d.fd);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string socketPath;
    std::string request;
    std::string recordPath;
    int staySeconds = 0;
    bool documents = false;
    int instance = 1;
    int first = 1;
    for (; first < argc; ++first) {
        const char* a = argv[first];
        if (std::strcmp(a, "--instance") == 0 && first + 1 < argc) {
            instance = std::atoi(argv[++first]);
            if (instance < 1 || instance > 32) return Usage();
        } else if (std::strcmp(a, "--socket") == 0 && first + 1 < argc) {
            socketPath = argv[++first];
        } else if (std::strcmp(a, "--request") == 0 && first + 1 < argc) {
            request = argv[++first];
        } else if (std::strcmp(a, "--record") == 0 && first + 1 < argc) {
            recordPath = argv[++first];
        } else if (std::strcmp(a, "--stay") == 0 && first + 1 < argc) {
            staySeconds = std::atoi(argv[++first]);
        } else if (std::strcmp(a, "--documents") == 0) {
            documents = true;
        } else if (std::strcmp(a, "--") == 0) {
            ++first;
            break;
        } else if (a[0] == '-' && a[1] == '-') {
            return Usage();
        } else {
            break;
        }
    }
    if (first >= argc && request.empty()) return Usage();
    if (!recordPath.empty() && !documents) return Usage();
    if (socketPath.empty() && recordPath.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || runtime[0] != '/') {
            std::fprintf(stderr, "drafter_send: XDG_RUNTIME_DIR is not set\n");
            return 2;
        }
        socketPath = std::string(runtime) + "/drafter/commands-" + std::to_string(instance);
    }
    if (documents) return DocumentsRun(socketPath, recordPath, staySeconds, first, argc, argv);
    const int fd = drafter::LocalSocketConnect(socketPath.c_str());
    if (fd < 0) {
        std::fprintf(stderr, "drafter_send: cannot connect to %s\n", socketPath.c_str());
        return 2;
    }
    drafter::LocalMessage connect;
    connect.type = kConnect;
    connect.topic = "commands";
    connect.item = "drafter";
    drafter::LocalMessage reply;
    if (Exchange(fd, connect, &reply) != 1) {
        std::fprintf(stderr, "drafter_send: the program refused the conversation\n");
        close(fd);
        return 2;
    }
    int status = 0;
    for (int i = first; i < argc; ++i) {
        drafter::LocalMessage execute;
        execute.type = kExecute;
        execute.format = kFormatText;
        execute.data.assign(argv[i], argv[i] + std::strlen(argv[i]));
        if (execute.data.size() > drafter::kLocalDataMax) {
            std::fprintf(stderr, "drafter_send: a text of more than %u bytes cannot be sent\n",
                         static_cast<unsigned>(drafter::kLocalDataMax));
            status = 1;
            continue;
        }
        const long long result = Exchange(fd, execute, &reply);
        if (result < 0) {
            std::fprintf(stderr, "drafter_send: no answer from the program\n");
            close(fd);
            return 2;
        }
        if (static_cast<std::uint32_t>(result) != kAck) {
            std::fprintf(stderr, "drafter_send: the program refused: %s\n", argv[i]);
            status = 1;
        }
    }
    if (!request.empty()) {
        drafter::LocalMessage ask;
        ask.type = kRequest;
        ask.format = kFormatText;
        ask.item = request;
        const long long result = Exchange(fd, ask, &reply);
        if (result < 0) {
            close(fd);
            return 2;
        }
        if (result == 0) {
            std::fprintf(stderr, "drafter_send: the program has no item %s\n", request.c_str());
            status = 1;
        } else {
            std::string text(reply.data.begin() + 4, reply.data.end());
            const std::size_t zero = text.find('\0');
            if (zero != std::string::npos) text.resize(zero);
            std::printf("%s\n", text.c_str());
        }
    }
    close(fd);
    return status;
}
