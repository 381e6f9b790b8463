/*
 * Spreads numbered work items over host jobs that draw the next index from one shared counter, so
 * a job with short items simply takes more of them. kibRunItems limits the job count to the item
 * count and hands over to kibRunNodes, which owns the counter and starts the jobs. The jobs hold
 * only pointers to the counter, the texts and the body, so these have to outlive them.
 */
#include "services/kibRunItems.h"

#include <algorithm>
#include <atomic>
#include <ostream>

#include <Execution/JobExecutor.h>
#include <qtk/allocator.h>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibJobs.h"

namespace ZFN_KIB {
namespace {

class KibItemJob : public Execution::JobNode {
public:
  KibItemJob(qtk::allocator& a, const KibJobTexts* texts, std::uint32_t job, std::uint32_t jobs,
             std::atomic<std::uint32_t>* next, std::uint32_t count, const std::function<void(std::uint32_t)>* body)
      : Execution::JobNode(a, 0),
        m_texts(texts),
        m_job(job),
        m_jobs(jobs),
        m_next(next),
        m_count(count),
        m_body(body) {}
  void run(Execution::Context&, Execution::JobObject&) override {
    // fetch_add returns the value before the addition, so no two jobs get the same index. A job
    // that runs to the end overshoots once: 3 items and 2 jobs leave the counter at 5.
    for (std::uint32_t i = m_next->fetch_add(1); i < m_count; i = m_next->fetch_add(1)) {
      kibPollCancel();
      (*m_body)(i);
    }
  }
  void getMethod(std::ostream& os) const override { os << m_texts->method; }
  void getDetails(std::ostream& os) const override {
    if (m_texts->detailsOf)
      m_texts->detailsOf(os, m_job, m_jobs);
    else
      os << m_texts->details;
  }

private:
  const KibJobTexts* m_texts;
  std::uint32_t m_job;
  std::uint32_t m_jobs;
  std::atomic<std::uint32_t>* m_next;
  std::uint32_t m_count;
  const std::function<void(std::uint32_t)>* m_body;
};

}  // namespace

void kibRunNodes(const KibJobTexts& texts, std::uint32_t nodes, std::uint32_t count, qtk::allocator& allocator,
                 const std::function<void(std::uint32_t)>& body) {
  const std::uint32_t jobs = std::max<std::uint32_t>(nodes, 1);
  std::atomic<std::uint32_t> next{0};
  kibRunNamedJobs(texts.context, jobs, [&](std::size_t j) {
    return qtk::refcounted_handle<KibItemJob>(qtk::create_refcounted<KibItemJob>(
        allocator, &texts, static_cast<std::uint32_t>(j), jobs, &next, count, &body));
  });
}

void kibRunItems(const KibJobTexts& texts, std::uint32_t threads, std::uint32_t count, qtk::allocator& allocator,
                 const std::function<void(std::uint32_t)>& body) {
  // The item count is applied last so that 0 items give 0 jobs: 8 threads and 3 items give 3 jobs,
  // 0 threads and 3 items give 1.
  const std::uint32_t jobs = std::min(std::max<std::uint32_t>(threads, 1), count);
  if (jobs > 0) kibRunNodes(texts, jobs, count, allocator, body);
}

void kibRequireJobs(const qtk::allocator& allocator, std::uint64_t jobs, std::string_view what) {
  // long double keeps the product from wrapping, as a 64-bit integer would from 2^54 jobs on.
  constexpr long double kBytesPerJob = 1024;
  kibRequireMemory(allocator, kBytesPerJob * static_cast<long double>(jobs), what);
}

}  // namespace ZFN_KIB
