/*
 * Cuts [0, D) into contiguous ranges and runs a body over each as a host job. With a context name,
 * runRangeJobs hands RangeNode objects to kibRunNamedJobs; otherwise it pushes RangeJob objects
 * into a local context and runs that. Both kinds wrap one RangeOfJob, which only refers to the
 * caller's body and texts, so these must live until the jobs have ended.
 */
#include "Utilities/Matrix/ParallelRanges.h"

#include <algorithm>
#include <atomic>
#include <ostream>

#include <Execution/JobExecutor.h>
#include <KoltUtils/Parallel.h>
#include <qtk/allocator.h>

#include "Utilities/Matrix/BlasOpsEigen.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibJobs.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {

namespace {

// One range of an operation: its bounds, its body and its texts.
struct RangeOfJob {
  std::uint64_t begin, end, job;
  RangeBody& body;
  const RangeJobTexts& texts;
  void run() const { body.run(begin, end, job); }
  void details(std::ostream& os) const {
    if (texts.details) texts.details(os, begin, end, job);
  }
};

class RangeJob : public KoltUtils::Parallel::JobBase {
public:
  RangeJob(const RangeOfJob& range, std::atomic<bool>& failed) : m_range(range), m_failed(failed) {}
  int run() override {
    // A range started after the cancel or after another range's failure
    // does not run: with many short ranges the rest would otherwise run on
    // (and each raise the cancel again).
    if (m_failed.load(std::memory_order_relaxed)) return finished;
    try {
      // Polled inside the try, so a raised cancel also sets the flag and ranges started later
      // return at once.
      kibPollCancel();
      m_range.run();
    } catch (...) {
      m_failed.store(true, std::memory_order_relaxed);
      throw;
    }
    return finished;
  }
  void getDetails(std::ostream& os) const override { m_range.details(os); }
  void getMethod(std::ostream& os) const override { os << m_range.texts.method; }

  // Made in `a`, or on the general heap without one.
  static RangeJob* make(qtk::allocator* a, const RangeOfJob& range, std::atomic<bool>& failed) {
    if (a == nullptr) return new RangeJob(range, failed);
    void* mem = a->allocate(sizeof(RangeJob), alignof(RangeJob));
    auto* job = ::new (mem) RangeJob(range, failed);
    // Records where the memory came from, since destroy() must pair delete with new and deallocate
    // with allocate.
    job->m_inAllocator = true;
    return job;
  }

protected:
  void destroy() override {
    if (!m_inAllocator) {
      delete this;
      return;
    }
    // A block knows the node it came from.
    qtk::allocator* owner = qtk::allocator::owner_of(this);
    this->~RangeJob();
    owner->deallocate(this);
  }

private:
  RangeOfJob m_range;
  std::atomic<bool>& m_failed;
  bool m_inAllocator = false;
};

// The same job as a node of a named job context.
class RangeNode : public Execution::JobNode {
public:
  RangeNode(qtk::allocator& a, const RangeOfJob& range) : Execution::JobNode(a, 0), m_range(range) {}
  void run(Execution::Context&, Execution::JobObject&) override { m_range.run(); }
  void getDetails(std::ostream& os) const override { m_range.details(os); }
  void getMethod(std::ostream& os) const override { os << m_range.texts.method; }

private:
  RangeOfJob m_range;
};

}  // namespace

// With D = 10 and n = 4, q = 2 and r = 2, so k = 0 to 4 gives 0, 3, 6, 8, 10.
std::uint64_t splitStart(std::uint64_t D, std::uint64_t n, std::uint64_t k) {
  if (n == 0) n = 1;
  if (k >= n) return D;
  const std::uint64_t q = D / n, r = D % n;
  return k <= r ? k * (q + 1) : r * (q + 1) + (k - r) * q;
}

std::uint64_t rangeStart(std::uint64_t D, std::uint64_t n, std::uint64_t k, RangeSplit split) {
  if (split == RangeSplit::firstLonger) return splitStart(D, n, k);
  if (n == 0) n = 1;
  // For D = 10 and n = 4 the starts are 0, 2, 4, 6, so the last range holds 4 items.
  return k >= n ? D : k * (D / n);
}

std::uint64_t jobsWithMinShare(std::uint64_t D, std::uint64_t threads, std::uint64_t minShare) {
  // Testing threads first also keeps zero out of the division. The share is floored: 100 items on
  // 8 threads give 12, so a minShare of 13 means one job.
  if (threads <= 1 || D / threads < minShare) return 1;
  return threads;
}

void pollCancelBetweenItems() { kibPollCancel(); }

std::uint64_t kibWorkerCount() {
  const int w = getSysNumsCore();
  return w < 1 ? 1 : static_cast<std::uint64_t>(w);
}

std::uint64_t productJobCount(std::uint64_t threads, std::uint64_t D) {
  const std::uint64_t n = std::min({threads, D, kibWorkerCount()});
  return n == 0 ? 1 : n;
}

RangeDetails rangeDetails(const char* before, const char* between, const char* after, bool lastIncluded) {
  // The closure keeps the pointers, not the characters, so the three strings must outlive it.
  return [=](std::ostream& os, std::uint64_t b, std::uint64_t e, std::uint64_t) {
    // An empty range prints e itself, because e - 1 would wrap round at e = 0; with lastIncluded,
    // [0, 3) prints 0 and 2.
    os << before << b << between << (lastIncluded && e > b ? e - 1 : e) << after;
  };
}

RangeDetails fixedDetails(const char* text) {
  return [=](std::ostream& os, std::uint64_t, std::uint64_t, std::uint64_t) { os << text; };
}

void runRangeJobs(std::uint64_t D, std::uint64_t n, const RangeJobTexts& texts, RangeBody& body, RangeSplit split) {
  if (n == 0) n = 1;
  // Neighbouring ranges share the bound at(k + 1), so they leave no gap and do not overlap.
  const auto at = [&](std::uint64_t k) { return rangeStart(D, n, k, split); };
  if (texts.context) {
    kibRunNamedJobs(texts.context, n, [&](std::size_t k) {
      return qtk::refcounted_handle<RangeNode>(qtk::create_refcounted<RangeNode>(
          texts.allocator ? *texts.allocator : getGlobalKIBAllocator(), RangeOfJob{at(k), at(k + 1), k, body, texts}));
    });
    return;
  }
  // Declared before ctx, so it is destroyed after the context whose jobs refer to it.
  std::atomic<bool> failed{false};
  KoltUtils::Parallel::Context ctx(3);
  for (std::uint64_t k = 0; k < n; ++k) {
    auto* job = RangeJob::make(texts.allocator, RangeOfJob{at(k), at(k + 1), k, body, texts}, failed);
    KoltUtils::Parallel::__pushHelper(ctx, job, __FILE__, __LINE__, __func__);
    job->release();
  }
  ctx.runThrows(4);
}

}  // namespace ZFN_KIB
