/*
 * Evaluates log densities and sums them into the negative log-likelihoods that a search over shape
 * and scale minimises. The free functions walk the whole buffer on each call, taking the count
 * from its first element. The gamma model instead reduces the buffer to three sums when it is
 * built, so a later change to the buffer would not reach its fit. Logarithms are taken of the
 * shape, scale or values, so these must be positive.
 */
#include "Statistics/DistributionFitting/DistrFitAdaptedModels.h"

#include <cmath>

#include <boost/math/special_functions/gamma.hpp>

#include "Utilities/StatisticKernels/PValueCalc.h"

namespace ZFN_KIB {
namespace DistrFitLikelihood {

double lnGamma(double k) {
  return STAT::boostCall([k] { return boost::math::lgamma(k); });
}

double gammaLnDens(double shape, double scale, double x) {
  return (shape - 1.0) * std::log(x) - x / scale - shape * std::log(scale) - lnGamma(shape);
}

double weibullLnDens(double shape, double scale, double x) {
  const double z = x / scale;
  return std::log(shape / scale) + (shape - 1.0) * std::log(z) - std::pow(z, shape);
}

double gammaNegLogLik(const double* parameters, const DistrFitValues& buffer) {
  const auto n = static_cast<std::size_t>(buffer.empty() ? 0.0 : buffer[0]);
  double sum = 0.0;
  for (std::size_t i = 1; i <= n; ++i) sum += gammaLnDens(parameters[0], parameters[1], buffer[i]);
  return -sum;
}

double weibullNegLogLik(const double* parameters, const DistrFitValues& buffer) {
  const auto n = static_cast<std::size_t>(buffer.empty() ? 0.0 : buffer[0]);
  const double k = parameters[0], s = parameters[1];
  // These two terms do not depend on x, so they are computed once; each summand equals
  // weibullLnDens.
  const double head = std::log(k / s), logScale = std::log(s);
  double sum = 0.0;
  for (std::size_t i = 1; i <= n; ++i) {
    const double x = buffer[i];
    sum += head + (k - 1.0) * (std::log(x) - logScale) - std::pow(x / s, k);
  }
  return -sum;
}

double weibullCensoredNegLogLik(const double* parameters, const DistrFitValues& buffer) {
  const auto n = static_cast<std::size_t>(buffer.empty() ? 0.0 : buffer[0]);
  const double k = parameters[0], s = parameters[1];
  // The three blocks lie back to back after the count: for n = 3, left is at 1 to 3, right at 4 to
  // 6 and code at 7 to 9.
  const double* left = buffer.data() + 1;
  const double* right = left + n;
  const double* code = right + n;
  double sum = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double c = code[j];
    if (c == 1.0) {  // failure before R: ln(1 - exp(-(R/s)^k))
      // With expm1 a tiny (R/s)^k such as 1e-20 survives, where 1 - exp(-t) would round to 0 and
      // its logarithm to minus infinity.
      sum += std::log(-std::expm1(-std::pow(right[j] / s, k)));
    } else if (c == 0.0) {  // no failure up to L
      sum -= std::pow(left[j] / s, k);
    } else if (c == 2.0) {  // failure in (L, R]: ln(exp(-tL) - exp(-tR))
      const double tl = std::pow(left[j] / s, k), tr = std::pow(right[j] / s, k);
      // Factoring out exp(-tl) keeps the term finite where both exponentials underflow, as for tl
      // = 800 and tr = 801. It needs R > L, as equal bounds give ln(0).
      sum += -tl + std::log(-std::expm1(tl - tr));
    } else if (c == -1.0) {
      sum += weibullLnDens(k, s, left[j]);
    }
  }
  return -sum;
}

}  // namespace DistrFitLikelihood

GammaFitAdaptedModel::GammaFitAdaptedModel(const DistrFitValues& buffer)
    : DistrFitAdaptedModel(EForecastModel::Gamma, buffer) {
  const auto n = static_cast<std::size_t>(buffer.empty() ? 0.0 : buffer[0]);
  m_count = static_cast<double>(n);
  for (std::size_t i = 1; i <= n; ++i) {
    m_sum += buffer[i];
    m_sumLog += std::log(buffer[i]);
  }
}

double GammaFitAdaptedModel::fit(const std::vector<double>& parameters) {
  // -sum of gammaLnDens over the buffer, from its sums
  const double k = parameters[0], s = parameters[1];
  if (m_count < 1) return 0.0;
  // For the values 1 and 2 with k = s = 1 the sum is 3 and both logarithmic terms vanish, giving
  // 3.
  return -((k - 1.0) * m_sumLog - m_sum / s - m_count * (k * std::log(s) + DistrFitLikelihood::lnGamma(k)));
}

}  // namespace ZFN_KIB
