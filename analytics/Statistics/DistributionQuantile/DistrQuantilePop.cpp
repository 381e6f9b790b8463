/*
 * Runs one quantile call in a fixed order: read the inputs, check the memory need, compute into a
 * buffer, then write the result table. An exception in an earlier step therefore skips the write.
 */
#include "Statistics/DistributionQuantile/DistrQuantilePop.h"

#include <vector>

#include "Utilities/StatisticKernels/DistrQuantile.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {

void DistrQuantilePop::execute() {
  const DistributionCallInputs in =
      readDistributionCallInputs(m_data, m_distribution, m_params, m_result, "d", "dd", m_allocator);
  // one quantile per value, in the call's allocator, asked for first
  kibRequireMemory(m_allocator, static_cast<long double>(in.values.size()) * sizeof(double), "the quantiles");
  DistrQuantile::Quantiles quantiles{qtk::stl_allocator<double>(m_allocator)};
  // Reserving the full count up front matches the amount requested above.
  quantiles.reserve(in.values.size());
  DistrQuantile(m_allocator, in.values, in.parameters, quantiles, in.upper).calculate();
  writeDistributionResult(m_data, m_result, quantiles.data(), quantiles.size());
}

}  // namespace ZFN_KIB
