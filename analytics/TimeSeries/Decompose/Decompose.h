// Classical decomposition of a series of whole cycles (length N = c k) with
// the centred moving average of order c (for even c the 2 x c average), as
// R's decompose(): trend[k] for w <= k <= N-1-w (w = c / 2), the seasonal
// figure the mean detrended value of each position, centred (additive: mean
// 0) or normed (multiplicative: mean 1; all 0 when the mean is 0).
// A trend value is missing at the ends and wherever the average lies within
// 1e-10 of the missing marker (the smallest positive normal double), that is
// within about 1e-10 of zero: such positions hold the marker, are cleared in
// `hasTrend` and take no part in the seasonal figure or in a line through
// the trend.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {

inline constexpr double kTrendMissing = 2.2250738585072014e-308;

enum class DecomposeType : std::int32_t { Additive = 1, Multiplicative = 2 };

// Every vector in the allocator of the series handed in.
class Decompose {
public:
  using Values = std::vector<double, qtk::stl_allocator<double>>;
  Decompose(Values series, std::uint32_t period, DecomposeType type)
      : series(std::move(series)),
        period(period),
        type(type),
        filter(this->series.get_allocator()),
        trend(this->series.get_allocator()),
        hasTrend(this->series.get_allocator()),
        figure(this->series.get_allocator()) {}
  void run();

  Values series;
  std::uint32_t period;
  DecomposeType type;
  Values filter;
  Values trend;
  std::vector<bool, qtk::stl_allocator<bool>> hasTrend;
  Values figure;
};

}  // namespace ZFN_KIB
