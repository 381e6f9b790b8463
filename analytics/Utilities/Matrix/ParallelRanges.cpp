#include "Utilities/Matrix/ParallelRanges.h"

#include <algorithm>
#include <ostream>

#include <Execution/JobExecutor.h>
#include <KoltUtils/Parallel.h>
#include <qtk/allocator.h>

#include "Utilities/Matrix/BlasOpsEigen.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibJobs.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {

namespace {

class RangeJob : public KoltUtils::Parallel::JobBase {
public:
  RangeJob(RangeBody& body, const RangeJobTexts& texts, std::uint64_t begin, std::uint64_t end, std::uint64_t job)
      : m_begin(begin), m_end(end), m_body(body), m_texts(texts), m_job(job) {}
  int run() override {
    m_body.run(m_begin, m_end, m_job);
    return finished;
  }
  void getDetails(std::ostream& os) const override {
    if (m_texts.details) m_texts.details(os, m_begin, m_end, m_job);
  }
  void getMethod(std::ostream& os) const override { os << m_texts.method; }

private:
  std::uint64_t m_begin;
  std::uint64_t m_end;
  RangeBody& m_body;
  const RangeJobTexts& m_texts;
  std::uint64_t m_job;
};

// The same job as a node of a named job context.
class RangeNode : public Execution::JobNode {
public:
  RangeNode(qtk::allocator& a, RangeBody& body, const RangeJobTexts& texts, std::uint64_t begin, std::uint64_t end,
            std::uint64_t job)
      : Execution::JobNode(a, 0), m_begin(begin), m_end(end), m_body(body), m_texts(texts), m_job(job) {}
  void run(Execution::Context&, Execution::JobObject&) override { m_body.run(m_begin, m_end, m_job); }
  void getDetails(std::ostream& os) const override {
    if (m_texts.details) m_texts.details(os, m_begin, m_end, m_job);
  }
  void getMethod(std::ostream& os) const override { os << m_texts.method; }

private:
  std::uint64_t m_begin;
  std::uint64_t m_end;
  RangeBody& m_body;
  const RangeJobTexts& m_texts;
  std::uint64_t m_job;
};

}  // namespace

std::uint64_t splitStart(std::uint64_t D, std::uint64_t n, std::uint64_t k) {
  if (n == 0) n = 1;
  if (k >= n) return D;
  const std::uint64_t q = D / n, r = D % n;
  return k <= r ? k * (q + 1) : r * (q + 1) + (k - r) * q;
}

std::uint64_t kibWorkerCount() {
  const int w = getSysNumsCore();
  return w < 1 ? 1 : static_cast<std::uint64_t>(w);
}

std::uint64_t productJobCount(std::uint64_t threads, std::uint64_t D) {
  const std::uint64_t n = std::min({threads, D, kibWorkerCount()});
  return n == 0 ? 1 : n;
}

RangeDetails rangeDetails(const char* before, const char* between, const char* after, bool lastIncluded) {
  return [=](std::ostream& os, std::uint64_t b, std::uint64_t e, std::uint64_t) {
    os << before << b << between << (lastIncluded && e > b ? e - 1 : e) << after;
  };
}

RangeDetails fixedDetails(const char* text) {
  return [=](std::ostream& os, std::uint64_t, std::uint64_t, std::uint64_t) { os << text; };
}

void runRangeJobs(std::uint64_t D, std::uint64_t n, const RangeJobTexts& texts, RangeBody& body) {
  if (n == 0) n = 1;
  if (kibJobsInline()) {
    for (std::uint64_t k = 0; k < n; ++k) body.run(splitStart(D, n, k), splitStart(D, n, k + 1), k);
    return;
  }
  if (texts.context) {
    kibRunNamedJobs(texts.context, n, [&](std::size_t k) {
      return qtk::refcounted_handle<RangeNode>(qtk::create_refcounted<RangeNode>(
          getGlobalKIBAllocator(), body, texts, splitStart(D, n, k), splitStart(D, n, k + 1), k));
    });
    return;
  }
  KoltUtils::Parallel::Context ctx(3);
  for (std::uint64_t k = 0; k < n; ++k) {
    auto* job = new RangeJob(body, texts, splitStart(D, n, k), splitStart(D, n, k + 1), k);
    KoltUtils::Parallel::__pushHelper(ctx, job, __FILE__, __LINE__, __func__);
    job->release();
  }
  ctx.runThrows(4);
}

}  // namespace ZFN_KIB
