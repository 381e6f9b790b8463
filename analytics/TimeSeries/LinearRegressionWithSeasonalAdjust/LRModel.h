// LRModel: the ordinary least-squares line y = intercept + slope x over
// stored copies of the points. With D = m Sxx - Sx^2 below 1e-6 in
// magnitude the slope is 0 and the intercept the mean of y; with no points
// both are 0.
#pragma once

#include <vector>

namespace ZFN_KIB {

class LRModel {
public:
  LRModel(std::vector<double> xValues, std::vector<double> yValues) : x(std::move(xValues)), y(std::move(yValues)) {}
  virtual ~LRModel() = default;

  void calcCoefficients();

  std::vector<double> x;
  std::vector<double> y;
  double step = -1.0;  // time step of the series; -1: not yet known
  double slope = 0.0;
  double intercept = 0.0;
};

}  // namespace ZFN_KIB
