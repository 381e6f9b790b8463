// The least-squares line of a series with an optional multiplicative season
// and a damped trend. The line is evaluated at each point's own time stamp
// (unevenly spaced points get the fitted values of their stamps); the step
// (x(1) - x(0), or 1) spaces the forecast. Seasonal indices: method 0 the
// mean of each season position over the overall mean, method 1 the mean
// ratio of the values to the fitted line. Values near zero that are divided
// by are moved to +-1e-6 and reported by `handleZero`.
//
//   LRModelWithSeasonalAdjust m(x, y, period, indexMethod, dampHistory, phi);
//   m.calcIndex();  m.expostSeasonalForecast();   // m.seasonalFit, m.index
#pragma once

#include <cstdint>
#include <vector>

#include "TimeSeries/LinearRegressionWithSeasonalAdjust/LRModel.h"

namespace ZFN_KIB {

enum class SeasonalIndexMethod : std::int32_t { Average = 0, RatioToLine = 1 };

class LRModelWithSeasonalAdjust : public LRModel {
public:
  // period 0: detected; 1: no season.
  // Every vector of the model lives in `allocator`.
  LRModelWithSeasonalAdjust(qtk::allocator& allocator, std::span<const double> xValues, std::span<const double> yValues,
                            std::uint32_t period, SeasonalIndexMethod indexMethod, bool dampHistory, double phi)
      : LRModel(allocator, xValues, yValues),
        period(period),
        n(static_cast<std::uint32_t>(x.size())),
        indexMethod(indexMethod),
        dampHistory(dampHistory),
        phi(phi),
        ratio(allocator),
        index(allocator),
        linearFit(allocator),
        seasonalLine(allocator),
        seasonalFit(allocator) {}

  // out(i) = a + b factor x(i); sets the step on first use.
  void expostLinearForecast(double a, double b, Values& out, double factor);
  void calcIndex();
  void expostSeasonalForecast();

  std::uint32_t period;
  std::uint32_t n;
  double seasonalIntercept = 0.0, seasonalSlope = 0.0;
  SeasonalIndexMethod indexMethod;
  bool dampHistory;
  double phi;
  Values ratio, index, linearFit, seasonalLine, seasonalFit;
  bool handleZero = false;

private:
  double clampNearZero(double v);
};

}  // namespace ZFN_KIB
