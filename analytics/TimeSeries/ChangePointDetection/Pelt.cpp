/*
 * Fills the same kind of partition table as the exhaustive search, but each step tries only the
 * starts that survived the previous one, plus one new start. A start dropped once never returns,
 * so the pruning must follow the offers of its step, when the best value is settled.
 */
#include "TimeSeries/ChangePointDetection/Pelt.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TimeSeries/ChangePointDetection/Cost.h"
#include "TimeSeries/ChangePointDetection/PartitionTable.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB::cpd {

template <class CostT>
void Pelt::solve(const CostT& cost, double beta) {
  const std::uint64_t n = m_config.sampleCount;
  const double factor = m_config.penalisationFactor;
  kibRequireMemory(m_allocator, static_cast<long double>(n + 1) * (2 * sizeof(double) + 1) * 2,
                   "the partition table and candidate lists of " + std::to_string(n) + " samples");
  PartitionTable table(n, m_allocator);
  if (n < 2) return;
  // the candidate starts, their values and marks, in the search's allocator
  qtk::vector<std::uint64_t> starts(m_allocator), kept(m_allocator);
  qtk::vector<double> values(m_allocator);
  qtk::vector<char> hasCandidate(m_allocator);
  for (std::uint64_t t = 2; t <= n; ++t) {
    // The newest start that leaves two samples for the last segment.
    starts.push_back(t - 2);
    values.assign(starts.size(), std::nan(""));
    hasCandidate.assign(starts.size(), 0);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const std::uint64_t s = starts[i];
      if (!table.isSet(s)) continue;
      hasCandidate[i] = 1;
      values[i] = (cost(s, t - s) + table.value(s)) + beta;
      table.offer(t, s, values[i]);
    }
    if (!table.isSet(t)) {
      starts.clear();
    } else {
      // The values already contain one full beta, so the bound adds (1 - factor) * beta: with beta
      // 2, factor 0.02 and F(t) = 10 it is 11.96. A NaN value fails the comparison and drops its
      // start.
      const double bound = (1.0 - factor) * beta + table.value(t);
      kept.clear();
      for (std::size_t i = 0; i < starts.size(); ++i)
        if (hasCandidate[i] != 0 && values[i] <= bound) kept.push_back(starts[i]);
      starts.swap(kept);
    }
    if (t + 1 <= n && (t + 1) % 100 == 0) kibPollCancel();
  }
  table.writeResult(n, m_summary);
}

#define ZFN_CPD_PELT_INSTANCE(NAME) template void Pelt::solve(const CostType<Cost::NAME>&, double);
ZFN_CPD_PENALISED_COSTS(ZFN_CPD_PELT_INSTANCE)
#undef ZFN_CPD_PELT_INSTANCE

}  // namespace ZFN_KIB::cpd
