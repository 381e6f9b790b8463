// Private: jobs of the CSV reader and writer on the host's worker pool.
#pragma once

#include <cstddef>

#include "KoltUtils/Parallel.h"

namespace zfnhost {

// Runs fn(0) ... fn(n - 1) as jobs on the host's worker pool and returns when
// all have ended (fn must not throw).
template <class F>
void runJobs(size_t n, F& fn) {
  if (n == 1) {
    fn(0);
    return;
  }
  struct Job : KoltUtils::Parallel::JobBase {
    Job(F& f, size_t i) : fn(f), index(i) {}
    int run() override {
      fn(index);
      return finished;
    }
    F& fn;
    size_t index;
  };
  KoltUtils::Parallel::Context ctx;
  for (size_t i = 0; i < n; ++i) {
    auto* job = new Job(fn, i);
    KOLT_PARALLEL_PUSH(ctx, job);
    job->release();
  }
  ctx.run();
}

}  // namespace zfnhost
