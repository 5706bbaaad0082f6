#include "platform/process.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>

namespace drafter {

std::uint64_t ThreadCurrentId() { return static_cast<std::uint64_t>(pthread_self()); }

void ProcessTerminate(int code) {
    std::fflush(nullptr);
    _exit(code);
}

void* ModuleHandleSelf() {
    return dlopen(nullptr, RTLD_NOW);
}

void ModuleHandleRelease(void* handle) {
    if (handle) dlclose(handle);
}

}  // namespace drafter
