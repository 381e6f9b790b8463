#include "Statistics/DistributionQuantile/DistrQuantilePop.h"

#include <vector>

#include "Utilities/StatisticKernels/DistrQuantile.h"

namespace ZFN_KIB {

void DistrQuantilePop::execute() {
  const DistributionCallInputs in =
      readDistributionCallInputs(m_data, m_distribution, m_params, m_result, "d", "dd", m_allocator);
  std::vector<double> quantiles;
  DistrQuantile(m_allocator, in.values, in.parameters, quantiles, in.upper).calculate();
  writeDistributionResult(m_data, m_result, quantiles);
}

}  // namespace ZFN_KIB
