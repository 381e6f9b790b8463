// The 64,000-row split of the row-parallel functions (and finer splits of
// rows that cost much each).
#include <algorithm>
#include <memory>

#include "KoltUtils/Parallel.h"
#include "access/doqCommon.h"

namespace businessFunctions {

namespace {
using Range = KoltUtils::Parallel::__parallelFor::Range<uint32_t>;

// A job's own copy of the body.
class FunctionBody : public KoltUtils::Parallel::__parallelFor::Body<uint32_t> {
public:
  explicit FunctionBody(const std::function<void(uint32_t, uint32_t)>& f) : m_f(f) {}
  void run(uint32_t from, uint32_t to) override { m_f(from, to); }

private:
  std::function<void(uint32_t, uint32_t)> m_f;
};
}  // namespace

uint32_t rowJobCount(uint32_t n, uint32_t grain) {
  if (n <= grain) return 1;
  const uint32_t chunks = static_cast<uint32_t>((static_cast<uint64_t>(n) + grain - 1) / grain);
  const unsigned hint = KoltUtils::Parallel::NumCoresHint::get(KoltUtils::Parallel::num_cores_hint);
  return std::max<uint32_t>(1, std::min<uint32_t>(chunks, hint));
}

void runRowJobs(uint32_t n, const std::function<void(uint32_t, uint32_t)>& body) { runRowJobs(n, kRowChunk, body); }

void runRowJobs(uint32_t n, uint32_t grain, const std::function<void(uint32_t, uint32_t)>& body) {
  const uint32_t jobs = rowJobCount(n, grain);
  if (jobs <= 1) {
    if (n > 0) body(0, n);
    return;
  }
  Range range;
  range.begin = 0;
  range.end = n;
  range.grain = grain;
  range.total = n;
  KoltUtils::Parallel::Context context(3);
  for (uint32_t i = 1; i <= jobs; ++i) {
    auto* job =
        new KoltUtils::Parallel::__parallelFor::ForJob<uint32_t>(std::make_unique<FunctionBody>(body), &range, i, jobs);
    KOLT_PARALLEL_PUSH(context, job);
    job->release();
  }
  context.runThrows(4);
}

}  // namespace businessFunctions
