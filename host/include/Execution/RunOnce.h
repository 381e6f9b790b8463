// Run-once: runs an initialisation exactly once per flag. Concurrent callers
// wait until it has run; an exception leaves the flag unset (a later call
// tries again) and reaches the caller that ran it.
#pragma once

#include <atomic>

#include "zfnhost/Export.h"

namespace Execution {

// Zero-initialised static storage is a flag that has not run.
struct RunOnceFlag {
  std::atomic<int> state{0};  // 0 not run, 1 running, 2 done
  bool done() const { return state.load(std::memory_order_acquire) == 2; }
};

typedef void (*RunOnceFunction)(void* argument);

ZFNHOST_API void runOnceSlow(RunOnceFunction function, void* argument, RunOnceFlag& flag);

inline void runOnceUnchecked(RunOnceFunction function, void* argument, RunOnceFlag& flag) {
  if (flag.done()) return;
  runOnceSlow(function, argument, flag);
}

// Typed form: function(T*) with its argument.
template <class T>
inline void runOnceUnchecked(void (*function)(T*), T* argument, RunOnceFlag& flag) {
  if (flag.done()) return;
  struct Call {
    void (*fn)(T*);
    T* arg;
    static void invoke(void* p) {
      Call* c = static_cast<Call*>(p);
      c->fn(c->arg);
    }
  } call{function, argument};
  runOnceSlow(&Call::invoke, &call, flag);
}

}  // namespace Execution
