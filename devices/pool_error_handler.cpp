// The application's pool error handler.
#include "devices/pool_error_handler.h"

#include <atomic>

namespace drafter {

namespace {

std::atomic<PoolErrorHandler> g_previousHandler{nullptr};

}  // namespace

int AppPoolErrorHandler(PoolErrorInfo* info) {
    // The engine has no exception to unwind with; giving up makes the allocation return null, and the
    // allocator ends this thread's error nesting itself when the handler returns.
    if (info && info->code == kPoolErrorNoMemory) return 0;
    PoolErrorHandler previous = g_previousHandler.load();
    return previous ? previous(info) : 0;
}

void AppPoolErrorHandlerInstall() {
    PoolErrorHandler previous = PoolSetErrorHandler(AppPoolErrorHandler);
    // Installing over itself keeps the chain it has: the handler must never call itself.
    if (previous != AppPoolErrorHandler) g_previousHandler.store(previous);
}

PoolErrorHandler AppPoolErrorHandlerPrevious() {
    return g_previousHandler.load();
}

}  // namespace drafter
