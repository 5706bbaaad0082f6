// The application's pool error handler.
//
// A shortage of memory (pool error 2) is not retried here: the handler gives up, so the allocation
// returns null and a never-null front function ends in the out-of-memory report. Every other error goes
// to the handler that was installed before this one.
#pragma once

#include "foundation/pool.h"

namespace drafter {

// Error 2: 0 (give up). Any other code: the previous handler's answer, 0 when there was none.
int AppPoolErrorHandler(PoolErrorInfo* info);

// Installs AppPoolErrorHandler with PoolSetErrorHandler, remembering the handler it replaces. The program
// calls it at start-up; installing it over itself keeps the chain it has.
void AppPoolErrorHandlerInstall();

// The handler AppPoolErrorHandler passes errors on to (null when none).
PoolErrorHandler AppPoolErrorHandlerPrevious();

}  // namespace drafter
