/*
 * Holds what the smoothing models share: the run's settings and vectors, the error measures, and
 * the output of fitted values, forecasts and intervals. The derived model supplies the one-step
 * vector through fitted and the first usable step through firstOutput, and the code here reads
 * both without knowing the model. The measures and writers therefore need a model that has been
 * calculated, and the forecast rows and bounds need forecast to have run as well.
 */
#include "TimeSeries/Smooth/ExpSmooth.h"

#include <cmath>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/StatisticKernels/DistrQuantile.h"
#include "TimeSeries/ForecastAccuracyMeasures/ForecastMeasures.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

// Start time and horizon arrive by reference but are copied, so later changes by the caller do not
// reach the model. x starts empty and has to be filled before init.
ExpSmooth::ExpSmooth(qtk::allocator& allocator, const std::uint64_t& startTime, const std::uint32_t& forecastNum,
                     double alpha, double beta, double gamma, double confidence1, double confidence2)
    : startTime(startTime),
      forecastNum(forecastNum),
      alpha(alpha),
      beta(beta),
      gamma(gamma),
      x(allocator),
      initValues(allocator),
      seasonStart(allocator),
      confidence1(confidence1),
      confidence2(confidence2),
      W1(allocator),
      W2(allocator),
      R(allocator) {}

void ExpSmooth::initQuantiles(qtk::allocator& allocator, double& q1, double& q2) const {
  intervalQuantiles(allocator, confidence1, confidence2, q1, q2);
}

double ExpSmooth::residualVariance(std::span<const double> residuals, std::size_t first, std::size_t m,
                                   double divisor) {
  // No guard on the divisor: a single residual over a divisor of 0 gives a
  // variance (and bounds) that are not numbers.
  if (m <= first) return 0.0;
  // Residuals 1, 2, 3 with divisor 2 have mean 2 and squares summing to 2, which gives 1. The
  // caller picks the divisor, so it can account for the degrees of freedom of its model.
  double sum = 0.0;
  for (std::size_t i = first; i < m; ++i) sum += residuals[i];
  const double mean = sum / static_cast<double>(m - first);
  double squares = 0.0;
  for (std::size_t i = first; i < m; ++i) squares += (residuals[i] - mean) * (residuals[i] - mean);
  return squares / divisor;
}

void ExpSmooth::saveOutputData(ForecastTimes& times, ForecastValues& values) const {
  const SmoothVector& f = fitted();
  const std::size_t o = firstOutput();
  times.clear();
  values.clear();
  KibCancelCounter polls(1u << 20);  // tens of millions of rows take seconds
  for (std::size_t k = o; k < f.size(); ++k) {
    polls.add(1);
    times.push_back(startTime + k);
    values.push_back(f[k]);
  }
}

void ExpSmooth::saveIntervals(ForecastValues& lower1, ForecastValues& upper1, ForecastValues& lower2,
                              ForecastValues& upper2) const {
  const SmoothVector& f = fitted();
  const std::size_t o = firstOutput();
  const std::size_t K = f.size() > o ? f.size() - o : 0;
  const std::size_t H = std::min<std::size_t>(W1.size(), K);
  for (auto* v : {&lower1, &upper1, &lower2, &upper2}) {
    kibPollCancel();
    v->assign(K, 0.0);
  }
  KibCancelCounter polls(1u << 20);
  for (std::size_t h = 0; h < H; ++h) {
    polls.add(1);
    // The half-widths belong to the last H rows: with 12 rows and 3 forecasts, h = 0 to 2 lands on
    // rows 9 to 11. Earlier rows keep the 0.0 assigned above. W2 is read at the same positions and
    // must be at least as long as W1.
    const std::size_t i = K - H + h;
    const double v = f[o + i];
    lower1[i] = v - W1[h];
    upper1[i] = v + W1[h];
    lower2[i] = v - W2[h];
    upper2[i] = v + W2[h];
  }
}

bool ExpSmooth::saveResults(KoltCommonObjects::InternalTable* table, qtk::allocator& /*allocator*/) {
  if (table == nullptr || table->getColumnCount() < 2) return false;
  KoltCommonObjects::ColumnBase* timeCol = table->getColumn(0);
  KoltCommonObjects::ColumnBase* valueCol = table->getColumn(1);
  const bool intervals = hasIntervals() && table->getColumnCount() == 6;
  const SmoothVector& f = fitted();
  const std::size_t n = x.size();
  // With expost off the output starts at step n, so only the forecasts are written. With 10
  // observations, 3 forecasts and a first output of 1 that means 3 rows instead of 12.
  const std::size_t o = expost ? firstOutput() : n;
  const std::size_t rows = f.size() > o ? f.size() - o : 0;
  const std::size_t H = std::min<std::size_t>(W1.size(), rows);
  const std::size_t columns = intervals ? 6 : 2;
  for (std::size_t c = 0; c < columns; ++c) {
    table->getColumn(c)->resize(0);
    table->getColumn(c)->resize(rows);
  }
  KibCancelCounter polls(1u << 20);  // tens of millions of rows take seconds
  for (std::size_t i = 0; i < rows; ++i) {
    polls.add(1);
    timeCol->set(i, static_cast<std::int32_t>(startTime + o + i));
    valueCol->set(i, f[o + i]);
  }
  if (intervals) {
    for (std::size_t h = 0; h < H; ++h) {
      const std::size_t i = rows - H + h;
      const double v = f[o + i];
      table->getColumn(2)->set(i, v - W1[h]);
      table->getColumn(3)->set(i, v + W1[h]);
      table->getColumn(4)->set(i, v - W2[h]);
      table->getColumn(5)->set(i, v + W2[h]);
    }
  }
  return true;
}

// Averages over steps 1 to n - 1 whatever firstOutput says, and needs at least two observations,
// since the divisor is n - 1.
double ExpSmooth::getMSE() const {
  const SmoothVector& f = fitted();
  const std::size_t n = x.size();
  double sum = 0.0;
  for (std::size_t i = 1; i < n; ++i) sum += (f[i] - x[i]) * (f[i] - x[i]);
  return sum / static_cast<double>(n - 1);
}

// Weights the logarithm by the number of output steps within the observations; an exact fit has
// MSE 0 and yields minus infinity.
double ExpSmooth::getLogMSE() const { return static_cast<double>(x.size() - firstOutput()) * std::log(getMSE()); }

double ExpSmooth::getMAPE() const {
  const std::size_t o = firstOutput();
  const std::size_t n = x.size();
  if (n <= o) return 0.0;
  // Both pointers move by the same offset, which keeps each observation paired with its own
  // one-step forecast.
  return mapeMeasure(x.data() + o, fitted().data() + o, n - o);
}

}  // namespace ZFN_KIB
