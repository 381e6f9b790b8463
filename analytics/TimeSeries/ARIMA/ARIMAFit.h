// Fitting a seasonal ARIMA model with regressors: differencing, the
// constant-data checks, regression start values, preliminary ARMA estimates,
// conditional-sum-of-squares and/or exact-likelihood optimisation and the
// stationarity and invertibility checks. Failures raise the library's errors
// (a fit that ends without estimates raises ERR_KIB_ARIMA_MODEL_NOT_FOUND).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <qtk/containers.h>

#include "TimeSeries/ARIMA/ARIMAModel.h"

namespace ZFN_KIB {

// How the estimation runs (the training parameters).
struct ARIMACtrlArgs {
  bool stationary = true;
  bool transform = true;
  bool sparse = false;         // SPARSE_MATRIX: the exact likelihood through KFSparse
  int method = 2;              // 0 CSS, 1 exact likelihood, 2 CSS then exact likelihood
  int optimizationMethod = 4;  // 3 BFGS, 4 L-BFGS
  std::uint32_t threadNumber = 1;
  int maxIteration = 200;
  int finiteDifference = 1;  // 0 fixed-step forward, 1 forward, 2 central
  int prelimEstimators[3] = {2, 1, 1};
  double displacement = 1e-8;
  double objectiveThreshold = 1e-5;
  double gradientThreshold = 1e-5;
};

// What to estimate: orders, period, mean handling and the data.
struct ARIMAInArgs {
  std::uint32_t p = 0, q = 0, P = 0, Q = 0;
  std::uint32_t d = 0, D = 0, s = 0;  // D counts only when s != 0
  int forecastMethod = 1;
  bool includeMean = false;
  // A candidate fit of the automatic order search: a failing optimisation,
  // stationarity check or start-value step ends the fit without a trace line
  // (the search scores the candidate as not fitted).
  bool autoSearch = false;
  // The caller's series, read while the fit runs.
  std::span<const double> y;  // n values in time order
  std::span<const double> X;  // k regressors, n values each
};

// The residuals and the kept working series come from the fit's allocator.
struct ARIMAFitResult {
  explicit ARIMAFitResult(qtk::allocator& allocator) : residuals(allocator) {
    model.diffSeries = qtk::vector<double>(allocator);
  }
  ARIMAFittedModel model;
  qtk::vector<double> residuals;  // one per differenced observation (empty after a constant fit)
};

// The working series of a fit: w the response after differencing (m values),
// dX m ones followed by the k differenced regressors, and the constant-data
// kind (0 none; 1 / 11 w is constant / repeats with the period; 2, 3 / 12,
// 13 the regression residual without / with intercept is). autoSearch: the
// order search's checks (the mean considered when d + D < 2, the regression
// without intercept first), else training's (includeMean decides).
struct ARIMAWorkingSeries {
  qtk::vector<double> w, dX;  // in the allocator differenceARIMA is given
  std::size_t k = 0;
  int constantKind = 0;
};
ARIMAWorkingSeries differenceARIMA(const ARIMAInArgs& in, bool autoSearch, qtk::allocator& allocator);

// The working series and the regression start values come from `allocator`,
// asked for once per fit (ERR_KIB_MEMORY_ERROR when they do not fit).
ARIMAFitResult fitARIMA(const ARIMAInArgs& in, const ARIMACtrlArgs& ctrl, qtk::allocator& allocator);

}  // namespace ZFN_KIB
