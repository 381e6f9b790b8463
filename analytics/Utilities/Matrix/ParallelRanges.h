// The one dispatch of the matrix layer's parallel operations: [0, D) is cut
// into n contiguous ranges (the first D mod n one longer), one host job per
// range is pushed in order into a context of priority 3 (or, with a context
// name, into a job context of that name), and the caller waits (execution
// property 4). The first failure of a job is rethrown on the calling thread
// after all jobs have ended, so an operation never returns success over a
// partly written result.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <utility>

#include "services/kibCancel.h"

namespace qtk {
class allocator;
}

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
// in a job context of that name. Without `details` a job shows none. With
// `jobAllocator` the job objects are made in that node (the run's named
// allocator), else in the library allocator or the heap.
struct RangeJobTexts {
  const char* method;
  RangeDetails details = {};
  const char* context = nullptr;
  qtk::allocator* jobAllocator = nullptr;
};

// Details `before` begin `between` end `after`, the bounds as [begin, end)
// with `lastIncluded` false and as [begin, end - 1] with it true.
RangeDetails rangeDetails(const char* before, const char* between, const char* after = "", bool lastIncluded = false);
// The same fixed text for every job.
RangeDetails fixedDetails(const char* text);
// Jobs of the matrix layer's parallel context whose method and details are
// both `text`, made in `jobAllocator` when given.
inline RangeJobTexts namedJob(const char* text, qtk::allocator* jobAllocator = nullptr) {
  return RangeJobTexts{text, fixedDetails(text), nullptr, jobAllocator};
}

// How [0, D) is cut into n ranges. `firstLonger`: the first D mod n ranges
// are one longer than the others. `lastTakesRest`: every range holds D / n
// items and the last one also the D mod n left over. With n > D the ranges
// past the items are empty (their jobs still start and find no work).
enum class RangeSplit { firstLonger, lastTakesRest };

// The first item of range k of n (D for k >= n).
std::uint64_t rangeStart(std::uint64_t D, std::uint64_t n, std::uint64_t k, RangeSplit split);

// One job when each of `threads` jobs would get fewer than `minShare`
// items, else `threads` jobs (at least 1).
std::uint64_t jobsWithMinShare(std::uint64_t D, std::uint64_t threads, std::uint64_t minShare);

// Runs body over n >= 1 ranges of [0, D) (n = 0 is treated as 1), one host
// job per range, a lone range included.
void runRangeJobs(std::uint64_t D, std::uint64_t n, const RangeJobTexts& texts, RangeBody& body,
                  RangeSplit split = RangeSplit::firstLonger);

template <class F>
void runRanges(std::uint64_t D, std::uint64_t n, RangeSplit split, const RangeJobTexts& texts, F&& f) {
  struct Body final : RangeBody {
    F& f;
    explicit Body(F& fn) : f(fn) {}
    void run(std::uint64_t b, std::uint64_t e, std::uint64_t job) override { f(b, e, job); }
  } body(f);
  runRangeJobs(D, n, texts, body, split);
}

template <class F>
void runRanges(std::uint64_t D, std::uint64_t n, const RangeJobTexts& texts, F&& f) {
  runRanges(D, n, RangeSplit::firstLonger, texts, std::forward<F>(f));
}

// Runs f over n >= 1 ranges of [0, D) of `chunk` items each, from 0 on,
// the last one up to D: [k chunk, (k + 1) chunk) for k < n - 1 and
// [(n - 1) chunk, D). Job k's details are written from its own range.
template <class F>
void runChunkedRanges(std::uint64_t D, std::uint64_t n, std::uint64_t chunk, const RangeJobTexts& texts, F&& f) {
  if (n == 0) n = 1;
  const auto begin = [=](std::uint64_t k) { return k * chunk; };
  const auto end = [=](std::uint64_t k) { return k + 1 >= n ? D : (k + 1) * chunk; };
  RangeJobTexts itemTexts{texts.method, {}, texts.context, texts.jobAllocator};
  if (texts.details)
    itemTexts.details = [&](std::ostream& os, std::uint64_t k, std::uint64_t, std::uint64_t) {
      texts.details(os, begin(k), end(k), k);
    };
  runRanges(n, n, itemTexts, [&](std::uint64_t k, std::uint64_t, std::uint64_t) { f(begin(k), end(k), k); });
}

// Runs f(item, job) for the items [0, count) on `jobs` jobs of one context
// (a lone one included; none for jobs = 0), each job taking the next item
// from one shared counter until none is left; a job past the items finds
// no work. Each item first polls the cancel flag. An item that fails takes
// the counter to its end, so the other jobs claim no further item.
void pollCancelBetweenItems();
template <class F>
void runClaimedItems(std::uint64_t count, std::uint64_t jobs, const RangeJobTexts& texts, F&& f) {
  if (jobs == 0) return;
  std::atomic<std::uint64_t> next{0};
  runRanges(jobs, jobs, texts, [&](std::uint64_t, std::uint64_t, std::uint64_t job) {
    for (std::uint64_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        pollCancelBetweenItems();
        f(i, job);
      } catch (...) {
        next.store(count);
        throw;
      }
    }
  });
}

// The same claiming for many cheap points: each job polls the cancel by a
// KibPointCancelPoll of `stride` (at its start, at every stride-th of its
// points, and a quarter of a second after its last poll where points are
// slow) instead of before each point. With threads <= 1 the one job (job 0)
// runs on the calling thread, else `threads` host jobs of `texts`.
template <class F>
void runClaimedPoints(std::uint64_t count, std::uint64_t threads, std::uint64_t stride, const RangeJobTexts& texts,
                      F&& f) {
  std::atomic<std::uint64_t> next{0};
  const auto job = [&](std::uint64_t j) {
    KibPointCancelPoll poll(stride);
    for (std::uint64_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        poll.point();
        f(i, j);
      } catch (...) {
        next.store(count);
        throw;
      }
    }
  };
  if (threads <= 1) {
    job(0);
    return;
  }
  runRanges(threads, threads, texts, [&](std::uint64_t, std::uint64_t, std::uint64_t j) { job(j); });
}

// The worker count of the library (getSysNumsCore(), at least 1).
std::uint64_t kibWorkerCount();

}  // namespace ZFN_KIB
