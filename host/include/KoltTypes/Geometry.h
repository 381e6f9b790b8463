// Geometry cell value of the spatial stand-in: a point (x, y) or empty.
#pragma once

#include <limits>
#include <string_view>

#include "zfnhost/Export.h"

namespace UnifiedTable {

struct Geometry {
  double x = std::numeric_limits<double>::quiet_NaN();
  double y = std::numeric_limits<double>::quiet_NaN();
  bool empty = true;

  Geometry() noexcept = default;
  Geometry(double px, double py) noexcept : x(px), y(py), empty(false) {}
};

// Reads the cell text of a geometry: "POINT (x y)" or "POINT EMPTY", blanks
// around it allowed. False (out unchanged) for any other text.
ZFNHOST_API bool parseGeometryText(std::string_view text, Geometry& out) noexcept;

}  // namespace UnifiedTable
