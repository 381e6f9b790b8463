/*
 * Turns covariate rows into predictions with standard errors and bounds. Everything is first
 * computed on the linear scale, one row at a time, and type 2 then converts the finished arrays in
 * place.
 */
#include "Regression/GLM/Cox/CoxPrediction.h"

#include <cmath>

#include "Utilities/StatisticKernels/PValueCalc.h"

namespace ZFN_KIB {

void CoxPrediction::predict() {
  const std::uint64_t n = m_args.numRows, p = m_args.numCovariates;
  const qtk::vector<double>& X = *m_args.data;
  const qtk::vector<double>& m = *m_args.means;
  const qtk::vector<double>& b = *m_args.beta;
  const qtk::vector<double>& V = *m_args.vcov;
  prediction.assign(n, 0.0);
  standardError.assign(n, 0.0);
  qtk::vector<double> x(p, 0.0, m_alloc);
  for (std::uint64_t i = 0; i < n; ++i) {
    double lp = 0.0;
    for (std::uint64_t j = 0; j < p; ++j) {
      x[j] = X[i * p + j] - m[j];
      lp += x[j] * b[j];
    }
    double q = 0.0;
    for (std::uint64_t j = 0; j < p; ++j) {
      double s = 0.0;
      for (std::uint64_t k = 0; k < p; ++k) s += x[k] * V[k * p + j];
      q += s * x[j];
    }
    prediction[i] = lp;
    standardError[i] = std::sqrt(q);
  }
  // At a significance level of 0.05 this is the 0.975 quantile, about 1.96.
  const double z = STAT::normalQuantile(1.0 - m_args.significanceLevel / 2.0);
  if (m_args.withInterval) {
    interval.assign(2 * n, 0.0);
    for (std::uint64_t i = 0; i < n; ++i) {
      interval[i] = prediction[i] - z * standardError[i];
      interval[n + i] = prediction[i] + z * standardError[i];
    }
  }
  // The bounds come from the linear values, so the exponentiation has to follow them. Within a row
  // the risk is set first, because its error is exp(lp) times the linear one (delta method).
  if (m_args.type != 2) return;
  for (std::uint64_t i = 0; i < n; ++i) {
    prediction[i] = std::exp(prediction[i]);
    standardError[i] *= prediction[i];
  }
  for (double& v : interval) v = std::exp(v);
}

}  // namespace ZFN_KIB
