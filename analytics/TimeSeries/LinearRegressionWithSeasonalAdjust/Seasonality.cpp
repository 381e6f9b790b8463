/*
 * Estimates a season length by removing the straight trend, centring what is left and comparing it
 * with shifted copies of itself. The scaled results stay in m_acf, so autocorrelation() has values
 * only after detectSeasonality has run.
 */
#include "TimeSeries/LinearRegressionWithSeasonalAdjust/Seasonality.h"

#include <cmath>

#include "TimeSeries/LinearRegressionWithSeasonalAdjust/LRModel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

std::int32_t Seasonality::detectSeasonality(double threshold) {
  const std::size_t n = m_y.size();
  if (n < 4)
    KIB_RAISE(ERR_KIB_AHEAD_INVALIDSEASON, "REASON", "At least 4 observations are needed to detect the season length.");
  LRModel line(m_allocator, m_x, m_y);
  line.calcCoefficients();
  Values u(n, 0.0, m_allocator);
  double mean = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    u[i] = m_y[i] - line.intercept - line.slope * m_x[i];
    mean += u[i];
  }
  mean /= static_cast<double>(n);
  for (double& v : u) v -= mean;
  const std::size_t h = n / 2;
  m_acf.assign(h, 0.0);
  for (std::size_t k = 0; k < h; ++k) {
    double sum = 0.0;
    for (std::size_t j = 0; j + k < h; ++j) sum += u[j] * u[j + k];
    m_acf[k] = sum / static_cast<double>(h);
  }
  const double r0 = m_acf[0];
  // A lag-0 value within 1e-6 of zero cannot serve as divisor, so all lags get 1/h instead; at h =
  // 10 that is 0.1, under a threshold of 0.2, and the answer is 1.
  for (double& r : m_acf) r = (r0 > 1e-6 || r0 < -1e-6) ? r / r0 : 1.0 / static_cast<double>(h);
  if (h == 2) return 1;
  std::int32_t best = 1;
  double bar = threshold;
  for (std::size_t k = 2; k < h; ++k)
    if (m_acf[k] > bar) {
      bar = m_acf[k];
      best = static_cast<std::int32_t>(k);
    }
  return best;
}

}  // namespace ZFN_KIB
