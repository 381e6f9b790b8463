/*
 * Fills the partition table by increasing prefix end, so that the value of each shorter prefix is
 * final before a longer one builds on it.
 */
#include "TimeSeries/ChangePointDetection/Opt.h"

#include "TimeSeries/ChangePointDetection/Cost.h"
#include "TimeSeries/ChangePointDetection/PartitionTable.h"
#include "services/kibCancel.h"

namespace ZFN_KIB::cpd {

template <class CostT>
void Opt::solve(const CostT& cost, double beta) {
  const std::uint64_t n = m_config.sampleCount;
  PartitionTable table(n, m_allocator);
  for (std::uint64_t t = 2; t <= n; ++t) {
    if (t % 100 == 0) kibPollCancel();
    // Entry 1 is never set, so at t = 3 only s = 0 counts; equal totals keep the smaller start.
    for (std::uint64_t s = 0; s + 2 <= t; ++s)
      if (table.isSet(s)) table.offer(t, s, (cost(s, t - s) + table.value(s)) + beta);
  }
  table.writeResult(n, m_summary);
}

#define ZFN_CPD_OPT_INSTANCE(NAME) template void Opt::solve(const CostType<Cost::NAME>&, double);
ZFN_CPD_PENALISED_COSTS(ZFN_CPD_OPT_INSTANCE)
#undef ZFN_CPD_OPT_INSTANCE

}  // namespace ZFN_KIB::cpd
