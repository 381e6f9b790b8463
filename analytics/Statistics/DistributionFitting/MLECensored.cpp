/*
 * Fits a Weibull law to censored rows. getStartPos() picks the start, and optimize() packs bounds
 * and row kinds into one buffer, which serves both the search and the final log-likelihood.
 */
#include "Statistics/DistributionFitting/MLECensored.h"

#include <cmath>

#include "Utilities/StatisticKernels/DistributionCommon.h"
#include "Statistics/DistributionFitting/DistrFitAdaptedModels.h"

namespace ZFN_KIB {

void MLEWeibullCensored::getStartPos() {
  if (m_startValues != nullptr) {
    DistrFitSteps::takeUserStart(*m_startValues, m_workingStart);
    return;
  }
  // Only non-NULL left bounds enter the start. Fewer than two of them, or all equal, raise the
  // variance error unless the user gives start values.
  DistrFitValues logs(m_left.get_allocator());
  logs.reserve(m_rows);
  for (std::uint32_t j = 0; j < m_rows; ++j)
    if (m_nullLeft.count(j) == 0) logs.push_back(std::log(m_left[j]));
  DistrFitSteps::weibullLogMomentStart(logs, m_workingStart);
}

// Layout: n, then n left bounds, n right bounds and n codes; for n = 2 the codes sit at 5 and 6.
DistrFitValues MLEWeibullCensored::sampleBuffer() const {
  const std::size_t n = m_rows;
  DistrFitValues buffer(3 * n + 1, 0.0, m_left.get_allocator());
  buffer[0] = static_cast<double>(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double L = m_left[j], R = m_right[j];
    buffer[1 + j] = L;
    buffer[1 + n + j] = R;
    // NULL sides are tested first because their stored 0 is no real bound. (NULL, 7) gives 1, (3,
    // NULL) gives 0, (3, 7) gives 2 and (5, 5) gives -1.
    double code;
    if (m_nullLeft.count(static_cast<std::uint32_t>(j)) != 0)
      code = 1.0;
    else if (m_nullRight.count(static_cast<std::uint32_t>(j)) != 0)
      code = 0.0;
    else if (R - L > 1e-7)
      code = 2.0;
    else
      code = -1.0;
    buffer[1 + 2 * n + j] = code;
  }
  return buffer;
}

void MLEWeibullCensored::optimize() {
  const DistrFitValues buffer = sampleBuffer();
  auto model = std::allocate_shared<WeibullCensoredFitAdaptedModel>(buffer.get_allocator(), buffer);
  const std::vector<double> best =
      DistrFitSteps::searchShapeScale(model, m_workingStart, 1e-6, m_budget, buffer.get_allocator().get_allocator());
  m_result["SHAPE"] = best[0];
  m_result["SCALE"] = best[1];
  m_statistics[LOGLIKELIHOOD] = -DistrFitLikelihood::weibullCensoredNegLogLik(best.data(), buffer);
}

}  // namespace ZFN_KIB
