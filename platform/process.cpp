#include "platform/process.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

namespace drafter {

std::uint64_t ThreadCurrentId() { return static_cast<std::uint64_t>(pthread_self()); }

void ProcessTerminate(int code) {
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace drafter
