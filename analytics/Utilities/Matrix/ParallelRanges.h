// The one dispatch of the matrix layer's parallel operations: [0, D) is cut
// into n contiguous ranges (the first D mod n one longer), one host job per
// range is pushed in order into a context of priority 3 (or, with a context
// name, into a job context of that name), and the caller waits (execution
// property 4). The first failure of a job is rethrown on the calling thread
// after all jobs have ended, so an operation never returns success over a
// partly written result.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <utility>

namespace ZFN_KIB {

class RangeBody {
public:
  virtual void run(std::uint64_t begin, std::uint64_t end, std::uint64_t job) = 0;

protected:
  ~RangeBody() = default;
};

// Writes a range job's details from its range [begin, end) and its number.
using RangeDetails = std::function<void(std::ostream&, std::uint64_t begin, std::uint64_t end, std::uint64_t job)>;

// What the host's job list shows of the jobs of one operation: each job's
// method and details, and the name of their job context. Without a context
// name the jobs run in the parallel context of the matrix layer; with one,
// in a job context of that name. Without `details` a job shows none.
struct RangeJobTexts {
  const char* method;
  RangeDetails details = {};
  const char* context = nullptr;
};

// Details `before` begin `between` end `after`, the bounds as [begin, end)
// with `lastIncluded` false and as [begin, end - 1] with it true.
RangeDetails rangeDetails(const char* before, const char* between, const char* after = "", bool lastIncluded = false);
// The same fixed text for every job.
RangeDetails fixedDetails(const char* text);

// Runs body over n >= 1 ranges of [0, D) (n = 0 is treated as 1).
void runRangeJobs(std::uint64_t D, std::uint64_t n, const RangeJobTexts& texts, RangeBody& body);

template <class F>
void runRanges(std::uint64_t D, std::uint64_t n, const RangeJobTexts& texts, F&& f) {
  struct Body final : RangeBody {
    F& f;
    explicit Body(F& fn) : f(fn) {}
    void run(std::uint64_t b, std::uint64_t e, std::uint64_t job) override { f(b, e, job); }
  } body(f);
  runRangeJobs(D, n, texts, body);
}

// `method` is the text the jobs report to the host as their method; they
// show no details.
template <class F>
void runRanges(std::uint64_t D, std::uint64_t n, const char* method, F&& f) {
  runRanges(D, n, RangeJobTexts{method}, std::forward<F>(f));
}

// Runs f over n >= 1 ranges of [0, D) of `chunk` items each, from 0 on,
// the last one up to D: [k chunk, (k + 1) chunk) for k < n - 1 and
// [(n - 1) chunk, D). Job k's details are written from its own range.
template <class F>
void runChunkedRanges(std::uint64_t D, std::uint64_t n, std::uint64_t chunk, const RangeJobTexts& texts, F&& f) {
  if (n == 0) n = 1;
  const auto begin = [=](std::uint64_t k) { return k * chunk; };
  const auto end = [=](std::uint64_t k) { return k + 1 >= n ? D : (k + 1) * chunk; };
  RangeJobTexts itemTexts{texts.method, {}, texts.context};
  if (texts.details)
    itemTexts.details = [&](std::ostream& os, std::uint64_t k, std::uint64_t, std::uint64_t) {
      texts.details(os, begin(k), end(k), k);
    };
  runRanges(n, n, itemTexts, [&](std::uint64_t k, std::uint64_t, std::uint64_t) { f(begin(k), end(k), k); });
}

// The worker count of the library (getSysNumsCore(), at least 1).
std::uint64_t kibWorkerCount();

}  // namespace ZFN_KIB
