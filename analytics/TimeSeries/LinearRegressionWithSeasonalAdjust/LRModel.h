// LRModel: the ordinary least-squares line y = intercept + slope x over
// stored copies of the points. With D = m Sxx - Sx^2 below 1e-6 in
// magnitude the slope is 0 and the intercept the mean of y; with no points
// both are 0.
#pragma once

#include <span>
#include <vector>

#include <qtk/allocator.h>

namespace ZFN_KIB {

class LRModel {
public:
  using Values = std::vector<double, qtk::stl_allocator<double>>;

  // Copies of the points, in `allocator`.
  LRModel(qtk::allocator& allocator, std::span<const double> xValues, std::span<const double> yValues)
      : x(xValues.begin(), xValues.end(), qtk::stl_allocator<double>(allocator)),
        y(yValues.begin(), yValues.end(), qtk::stl_allocator<double>(allocator)) {}
  virtual ~LRModel() = default;

  void calcCoefficients();
  qtk::allocator& allocator() const { return x.get_allocator().get_allocator(); }

  Values x;
  Values y;
  double step = -1.0;  // time step of the series; -1: not yet known
  double slope = 0.0;
  double intercept = 0.0;
};

}  // namespace ZFN_KIB
