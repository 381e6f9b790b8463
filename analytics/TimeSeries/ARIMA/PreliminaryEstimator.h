// Preliminary ARMA estimates, the optimizer's start point, for one part of a
// seasonal model: orders (a, b) at lag step L (the non-seasonal part at lag
// 1, the seasonal part at lag s). Pure AR: Yule-Walker (arMethod 1) or Burg
// (2); pure MA: the innovations algorithm; mixed: Hannan-Rissanen
// (armaMethod 1) or least squares on a long autoregression (2). The sample
// autocovariances are cached in `acv` across the two parts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <qtk/containers.h>

namespace ZFN_KIB::kib_arima {

struct PreliminaryRequest {
  std::uint32_t a = 0, b = 0, lag = 1;
  int arMethod = 2, armaMethod = 1;
};

// False when a mixed-part regression has no rows or the autocovariances
// cannot be computed (series not longer than L a or L b). The regressions'
// columns and residuals come from the allocator.
bool preliminaryEstimate(std::span<const double> x, const PreliminaryRequest& req, qtk::vector<double>& acv,
                         qtk::allocator& allocator, std::vector<double>& ar, std::vector<double>& ma);

}  // namespace ZFN_KIB::kib_arima
