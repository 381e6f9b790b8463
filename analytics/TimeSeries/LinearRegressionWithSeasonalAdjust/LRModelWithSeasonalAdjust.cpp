/*
 * Fits a trend line to a series after dividing out a repeating seasonal factor, then multiplies
 * the factor back in to get the fitted values. calcIndex settles the period and one factor per
 * position, from plain averages or from ratios to the line; expostSeasonalForecast divides y by
 * them, fits a second line and recombines. With period 1, index stays empty and the fit is a copy
 * of linearFit, so that must have been filled first.
 */
#include "TimeSeries/LinearRegressionWithSeasonalAdjust/LRModelWithSeasonalAdjust.h"

#include "TimeSeries/LinearRegressionWithSeasonalAdjust/Seasonality.h"

namespace ZFN_KIB {

namespace {
constexpr double kLRSeasonZero = 1e-6;
constexpr double kLRSeasonThreshold = 0.2;
}  // namespace

double LRModelWithSeasonalAdjust::clampNearZero(double v) {
  // Small values keep their sign so that a quotient does not flip; zero itself counts as positive
  // and becomes 1e-6. Nothing here lowers handleZero again once it is raised.
  if (v > -kLRSeasonZero && v < 0.0) {
    handleZero = true;
    return -kLRSeasonZero;
  }
  if (v >= 0.0 && v < kLRSeasonZero) {
    handleZero = true;
    return kLRSeasonZero;
  }
  return v;
}

void LRModelWithSeasonalAdjust::expostLinearForecast(double a, double b, Values& out, double factor) {
  if (step == -1.0) step = x.size() >= 2 ? x[1] - x[0] : 1.0;
  out.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = a + b * factor * x[i];
}

void LRModelWithSeasonalAdjust::calcIndex() {
  if (period == 0)
    period = static_cast<std::uint32_t>(Seasonality(allocator(), x, y).detectSeasonality(kLRSeasonThreshold));
  index.clear();
  if (period == 1) return;
  const std::size_t p = period;
  index.assign(p, 0.0);
  if (indexMethod == SeasonalIndexMethod::RatioToLine) {
    calcCoefficients();
    expostLinearForecast(intercept, slope, linearFit, 1.0);
    ratio.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      linearFit[i] = clampNearZero(linearFit[i]);
      ratio[i] = y[i] / linearFit[i];
    }
    for (std::size_t j = 0; j < p; ++j) {
      double sum = 0.0;
      std::size_t count = 0;
      for (std::size_t i = j; i < n; i += p, ++count) sum += ratio[i];
      index[j] = clampNearZero(count ? sum / static_cast<double>(count) : 0.0);
    }
    return;
  }
  std::vector<long double, qtk::stl_allocator<long double>> totals(p, 0.0L, allocator());
  std::vector<std::size_t, qtk::stl_allocator<std::size_t>> counts(p, 0, allocator());
  long double grand = 0.0L;
  for (std::size_t i = 0; i < n; ++i) {
    totals[i % p] += y[i];
    ++counts[i % p];
    grand += y[i];
  }
  const double mean = clampNearZero(static_cast<double>(grand / static_cast<long double>(n)));
  for (std::size_t j = 0; j < p; ++j) {
    const double avg = counts[j] ? static_cast<double>(totals[j] / static_cast<long double>(counts[j])) : 0.0;
    // For y = 2, 4, 2, 4 and period 2 the mean is 3 and the factors are 2/3 and 4/3, which later
    // flatten y to 3 throughout.
    index[j] = clampNearZero(avg / mean);
  }
}

void LRModelWithSeasonalAdjust::expostSeasonalForecast() {
  if (index.empty()) calcIndex();
  if (period == 1) {
    seasonalFit = linearFit;
    return;
  }
  const std::size_t p = period;
  Values deseasonalised(n, 0.0, allocator());
  for (std::size_t i = 0; i < n; ++i) deseasonalised[i] = y[i] / index[i % p];
  LRModel line(allocator(), x, deseasonalised);
  line.calcCoefficients();
  seasonalIntercept = line.intercept;
  seasonalSlope = line.slope;
  // phi scales the slope equally for all points instead of compounding with distance; the line
  // itself was fitted without it.
  expostLinearForecast(seasonalIntercept, seasonalSlope, seasonalLine, dampHistory ? phi : 1.0);
  seasonalFit.resize(n);
  for (std::size_t i = 0; i < n; ++i) seasonalFit[i] = seasonalLine[i] * index[i % p];
}

}  // namespace ZFN_KIB
