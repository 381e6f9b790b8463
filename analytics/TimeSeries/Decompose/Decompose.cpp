/*
 * Splits a series into a trend and a seasonal figure. run builds the weights of the centred
 * average, applies them to get the trend, averages the detrended values by cycle position and
 * finally centres or norms those averages. hasTrend links the steps: only positions marked there
 * enter the seasonal figure.
 */
#include "TimeSeries/Decompose/Decompose.h"

#include <cmath>

namespace ZFN_KIB {

void Decompose::run() {
  const std::size_t N = series.size();
  const std::size_t c = period;
  filter.clear();
  if (c % 2 == 1) {
    filter.assign(c, 1.0 / static_cast<double>(c));
  } else {
    filter.assign(c + 1, 1.0 / static_cast<double>(c));
    // The two end weights fall on the same cycle position and share one weight: c = 4 gives 0.125,
    // 0.25, 0.25, 0.25, 0.125, with sum 1.
    filter.front() = filter.back() = 0.5 / static_cast<double>(c);
  }
  const std::size_t w = filter.size() / 2;
  trend.assign(N, kTrendMissing);
  hasTrend.assign(N, false);
  // Written as k + w < N because the unsigned N - w would wrap for a series shorter than w.
  for (std::size_t k = w; k + w < N; ++k) {
    double sum = 0.0;
    for (std::size_t j = 0; j < filter.size(); ++j) sum += series[k + w - j] * filter[j];
    if (std::fabs(sum - kTrendMissing) < 1e-10) continue;
    trend[k] = sum;
    hasTrend[k] = true;
  }
  Values sums(c, 0.0, series.get_allocator());
  std::vector<std::size_t, qtk::stl_allocator<std::size_t>> counts(c, 0, series.get_allocator());
  for (std::size_t k = 0; k < N; ++k) {
    if (!hasTrend[k]) continue;
    // Trends within about 1e-10 of zero were left unmarked above, so the quotient does not divide
    // by them.
    const double d = type == DecomposeType::Additive ? series[k] - trend[k] : series[k] / trend[k];
    sums[k % c] += d;
    ++counts[k % c];
  }
  figure.assign(c, 0.0);
  double mean = 0.0;
  for (std::size_t j = 0; j < c; ++j) {
    figure[j] = counts[j] ? sums[j] / static_cast<double>(counts[j]) : 0.0;
    mean += figure[j];
  }
  mean /= static_cast<double>(c);
  for (double& f : figure) {
    if (type == DecomposeType::Additive)
      f -= mean;
    else
      f = mean == 0.0 ? 0.0 : f / mean;
  }
}

}  // namespace ZFN_KIB
