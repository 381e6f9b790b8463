// ExpSmooth: the base of the exponential-smoothing models. A model holds one
// series x[0..n-1] in time order, fits one-step forecasts F over the observed
// steps (calculate), extends F over the horizon H with the half-widths W1, W2
// of two prediction intervals (forecast), reports MSE, log-MSE and MAPE, and
// writes its result rows (time index, value and, in a six-column table, the
// two intervals). Step k is written as start time + k.
//
//   model.x = series;            // after construction by KIBContext
//   if (!model.init(allocator)) ...   // series too short
//   model.calculate();  model.forecast();  model.saveResults(table, allocator);
//
// The largest double marks an initial value that was not given.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <vector>

#include <qtk/allocator.h>

#include "Utilities/AheadOptimizer/ForecastModel.h"

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

inline constexpr double kSmoothAbsent = std::numeric_limits<double>::max();

// A series or a per-step vector of a smoothing run, in the run's allocator.
using SmoothVector = std::vector<double, qtk::stl_allocator<double>>;
// The season-start values by cycle position, in the same allocator.
using SeasonStartMap = std::map<std::uint64_t, double, std::less<std::uint64_t>,
                                qtk::stl_allocator<std::pair<const std::uint64_t, double>>>;

class ExpSmooth {
public:
  ExpSmooth(qtk::allocator& allocator, const std::uint64_t& startTime, const std::uint32_t& forecastNum, double alpha,
            double beta, double gamma, double confidence1, double confidence2);
  virtual ~ExpSmooth() = default;
  ExpSmooth(const ExpSmooth&) = delete;
  ExpSmooth& operator=(const ExpSmooth&) = delete;

  virtual void setPhi(const double& /*phi*/) {}
  virtual void setCycle(const std::uint32_t& /*cycle*/) {}
  // False, changing nothing, when the series is too short.
  virtual bool init(qtk::allocator& allocator) = 0;
  virtual void getInitValue(std::vector<double>& out) const = 0;
  virtual void setInitValue(const std::vector<double>& values) = 0;
  virtual void calculate() = 0;
  virtual void forecast() = 0;
  // Writes the result rows; false, writing nothing, for fewer than 2 columns.
  virtual bool saveResults(KoltCommonObjects::InternalTable* table, qtk::allocator& allocator);
  // The observed values and the matching one-step forecasts (forecasts
  // after them included).
  virtual void getPredict(SmoothVector& observed, SmoothVector& fitted) const = 0;
  virtual void saveOutputData(ForecastTimes& times, ForecastValues& values) const;
  virtual void saveIntervals(ForecastValues& lower1, ForecastValues& upper1, ForecastValues& lower2,
                             ForecastValues& upper2) const;
  virtual double getMSE() const;
  virtual double getLogMSE() const;
  virtual double getMAPE() const;

  void addInitValue(double v) { initValues.push_back(v); }
  // Standard normal quantiles of (1 + confidence) / 2 for both confidences.
  void initQuantiles(qtk::allocator& allocator, double& q1, double& q2) const;

  std::uint64_t startTime;
  std::uint32_t forecastNum;
  double alpha, beta, gamma;
  SmoothVector x;  // the observations
  SmoothVector initValues;
  SeasonStartMap seasonStart;
  std::int32_t startId = 0;
  double confidence1, confidence2;
  bool expost = true;

protected:
  // The one-step vector and the first step that is output (1 for the
  // non-seasonal models).
  virtual const SmoothVector& fitted() const = 0;
  virtual std::size_t firstOutput() const { return 1; }
  virtual bool hasIntervals() const { return true; }
  // sigma^2 of the residuals R[first..m-1] (mean removed) over divisor, 0
  // without residuals; a divisor of 0 gives a value that is not a number.
  static double residualVariance(std::span<const double> residuals, std::size_t first, std::size_t m, double divisor);
  // Interval half-widths of the H forecasts and the residuals of the fit.
  SmoothVector W1, W2, R;
};

}  // namespace ZFN_KIB
