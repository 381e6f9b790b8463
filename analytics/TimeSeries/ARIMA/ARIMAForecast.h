// h-step forecasts of a fitted seasonal ARIMA model with regressors and their
// variances. The forecasts of the working series come from one of three
// methods: 0 the recursion on the stored last values and residuals, 1 the
// innovations algorithm over the whole stored working series (the
// coefficients theta_{n,j} vanish for j > q' once n >= max(p', q'), so only
// that band is stored), 2 residuals recomputed over the whole series by one
// FFT convolution. Then the regression term on the differenced future
// regressors and the integration through the differences. The variances come
// from the psi-weights of the full model (differences included).
#pragma once

#include <span>
#include <vector>

#include <qtk/containers.h>

#include "TimeSeries/ARIMA/ARIMAModel.h"

namespace ZFN_KIB {

struct ARIMAForecastResult {
  qtk::vector<double> means, variances;
};

// futureX: k rows of h values (row j the future values of regressor j + 1).
// Method 1 or 2 without a stored working series uses method 0. The
// outputs and every working vector come from `allocator`, asked for first
// (ERR_KIB_MEMORY_ERROR when they do not fit).
ARIMAForecastResult forecastARIMA(const ARIMAFittedModel& model, int method, std::size_t h,
                                  std::span<const double> futureX,
                                  qtk::allocator& allocator = qtk::allocator::adaptor_allocator());

}  // namespace ZFN_KIB
