// The one dispatch of the matrix layer's parallel operations: [0, D) is cut
// into n contiguous ranges (the first D mod n one longer), one host job per
// range is pushed in order into a context of priority 3, and the caller
// waits (execution property 4). The first failure of a job is rethrown on
// the calling thread after all jobs have ended, so an operation never
// returns success over a partly written result.
#pragma once

#include <cstdint>
#include <utility>

namespace ZFN_KIB {

class RangeBody {
public:
  virtual void run(std::uint64_t begin, std::uint64_t end, std::uint64_t job) = 0;

protected:
  ~RangeBody() = default;
};

// Runs body over n >= 1 ranges of [0, D) (n = 0 is treated as 1); `method`
// is the text the jobs report to the host.
void runRangeJobs(std::uint64_t D, std::uint64_t n, const char* method, RangeBody& body);

template <class F>
void runRanges(std::uint64_t D, std::uint64_t n, const char* method, F&& f) {
  struct Body final : RangeBody {
    F& f;
    explicit Body(F& fn) : f(fn) {}
    void run(std::uint64_t b, std::uint64_t e, std::uint64_t job) override { f(b, e, job); }
  } body(f);
  runRangeJobs(D, n, method, body);
}

// The worker count of the library (getSysNumsCore(), at least 1).
std::uint64_t kibWorkerCount();

}  // namespace ZFN_KIB
