// drafter_send: sends command strings to a drafter program that serves (drafter --serve).
//
//   drafter_send [--instance N | --socket PATH] [--request ITEM] [TEXT ...]
//
// Connects to the program's socket ($XDG_RUNTIME_DIR/drafter/commands-N, N = 1 unless given) on the
// topic "commands" and sends each TEXT as one execute string, in order: "[CIRCLE 5,5 3][END]" runs two
// commands. With --request, prints the answer of the item (e.g. "drawing", the drawing's path). Exits 0
// when every string was taken, 1 when the program refused one, 2 when it cannot be reached or on bad use.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/local_socket.h"

namespace {

// The protocol of the program's command server (app/services/dde_server.h).
constexpr std::uint16_t kConnect = 0x1062;
constexpr std::uint16_t kExecute = 0x4050;
constexpr std::uint16_t kRequest = 0x20B0;
constexpr std::uint16_t kFormatText = 1;
constexpr std::uint32_t kAck = 0x8000;
constexpr int kTimeoutMs = 10000;

int Usage() {
    std::fprintf(stderr, "usage: drafter_send [--instance N | --socket PATH] [--request ITEM] [TEXT ...]\n");
    return 2;
}

// Sends one message and reads its reply → the reply's 32-bit result, or -1 when none came.
long long Exchange(int fd, const drafter::LocalMessage& message, drafter::LocalMessage* reply) {
    if (!drafter::LocalMessageWrite(fd, message, kTimeoutMs)) return -1;
    if (drafter::LocalMessageRead(fd, reply, kTimeoutMs) != 1 || reply->data.size() < 4) return -1;
    return static_cast<long long>(reply->data[0] | (reply->data[1] << 8) | (reply->data[2] << 16) |
                                  (static_cast<std::uint32_t>(reply->data[3]) << 24));
}

}  // namespace

int main(int argc, char** argv) {
    std::string socketPath;
    std::string request;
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
    if (socketPath.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || runtime[0] != '/') {
            std::fprintf(stderr, "drafter_send: XDG_RUNTIME_DIR is not set\n");
            return 2;
        }
        socketPath = std::string(runtime) + "/drafter/commands-" + std::to_string(instance);
    }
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
