/*
 * Fits a straight line to the stored points from four sums gathered in one pass.
 */
#include "TimeSeries/LinearRegressionWithSeasonalAdjust/LRModel.h"

#include <cmath>

namespace ZFN_KIB {

void LRModel::calcCoefficients() {
  const std::size_t m = x.size();
  slope = intercept = 0.0;
  if (m == 0) return;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < m; ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  const double dm = static_cast<double>(m);
  const double d = dm * sxx - sx * sx;
  // A single point, or equal x values, gives d = 0 up to rounding and so no usable slope.
  if (std::fabs(d) < 1e-6) {
    intercept = sy / dm;
    return;
  }
  slope = (dm * sxy - sx * sy) / d;
  intercept = (sy - slope * sx) / dm;
}

}  // namespace ZFN_KIB
