// Hooks into AddressSanitizer and LeakSanitizer that compile to nothing in plain builds.
#pragma once

#include <cstddef>

// GCC defines __SANITIZE_ADDRESS__ under -fsanitize=address; clang answers through __has_feature only.
#if defined(__SANITIZE_ADDRESS__)
#define DRAFTER_ASAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAFTER_ASAN_BUILD 1
#endif
#endif

#if defined(DRAFTER_ASAN_BUILD)
#define DRAFTER_ASAN 1
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// Code that walks the allocator's own poisoned bookkeeping is built without address checks.
#define DRAFTER_NO_ASAN __attribute__((no_sanitize_address))
#else
#define DRAFTER_ASAN 0
#define DRAFTER_NO_ASAN
#endif

namespace drafter {

inline void SanitizerPoison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#if DRAFTER_ASAN
    if (n) ASAN_POISON_MEMORY_REGION(p, n);
#endif
}

inline void SanitizerUnpoison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#if DRAFTER_ASAN
    if (n) ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
}

}  // namespace drafter
