/*
 * Defines the callback slot that wrappers read when counting executions.
 */
#include "frame/KIBWrapper.h"

namespace ZFN_KIB {

std::atomic<ZFNExecutionCountCallback> IncrementExecutionCount_CB{nullptr};
// Stops the build where this atomic would need a lock.
static_assert(std::atomic<ZFNExecutionCountCallback>::is_always_lock_free);

}  // namespace ZFN_KIB
