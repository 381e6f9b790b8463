// Geometry cell value of the spatial stand-in: a point (x, y) or empty.
#pragma once

#include <limits>

namespace UnifiedTable {

struct Geometry {
  double x = std::numeric_limits<double>::quiet_NaN();
  double y = std::numeric_limits<double>::quiet_NaN();
  bool empty = true;

  Geometry() noexcept = default;
  Geometry(double px, double py) noexcept : x(px), y(py), empty(false) {}
};

}  // namespace UnifiedTable
