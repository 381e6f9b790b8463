/*
 * Computes the logarithms of the kernel normalisations, built from the log volume of the unit
 * ball, log-gamma and, for the cosine kernel, a finite series. Working in logarithms keeps high
 * dimensions from overflowing.
 */
#include "Statistics/KernelDensity/KDEBasicCalculator.h"

#include <exception>
#include <string>

#include <boost/math/special_functions/gamma.hpp>

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace KDE {

namespace {

constexpr double kKdeLog2Pi = 1.8378770664093453;
constexpr double kKdeLogPi = 1.1447298858494002;

// lgamma at extended precision; a failure becomes ERR_KIB_BOOST.
double kdeLogGamma(long double x) {
  try {
    return static_cast<double>(boost::math::lgamma(x));
  } catch (const std::exception& e) {
    const std::string text = std::string("call boost math function failed: ") + e.what();
    KIB_TRACE(TRACE_KIB_BOOST, 1) << "Boost: " << text;
    KIB_RAISE(ERR_KIB_BOOST, "MSG", text);
  }
}

}  // namespace

double BasicCalculator::logVn(double n) {
  // Volume pi^(n/2) / gamma(n/2 + 1); n = 2 gives log(pi).
  return (n * 0.5) * kKdeLogPi - kdeLogGamma(static_cast<long double>(n * 0.5 + 1.0));
}

double cosineSeries(std::uint64_t d) {
  double s = 0.0;
  double t = 0.6366197723675814;  // 2 / pi
  const double dd = static_cast<double>(d);
  // Each term follows from the one before. For d = 3 the sum is 0.6366 - 0.5160 = 0.1206.
  for (std::uint64_t k = 1; k <= d; k += 2) {
    s += t;
    const double kk = static_cast<double>(k);
    t *= -(dd - kk) * (dd - kk - 1.0) * 0.40528473456935116;
  }
  return s;
}

double BasicCalculator::logKernelNorm(std::uint64_t d) const {
  const double dd = static_cast<double>(d);
  double f = 0.0;
  switch (kernel) {
    case KERNEL_GAUSSIAN:
      f = dd * 0.5 * kKdeLog2Pi;
      break;
    case KERNEL_TOPHAT:
      f = logVn(dd);
      break;
    case KERNEL_EPANECHNIKOV:
      f = std::log(2.0 / (dd + 2.0)) + logVn(dd);
      break;
    case KERNEL_EXPONENTIAL:
      // logVn(d - 2) + log(2 pi) is the log surface of the unit sphere in d dimensions: for d = 1
      // it is log(2).
      f = logVn(dd - 2.0) + kKdeLog2Pi + kdeLogGamma(static_cast<long double>(d));
      break;
    case KERNEL_LINEAR:
      f = logVn(dd) - std::log(dd + 1.0);
      break;
    case KERNEL_COSINE: {
      const double s = cosineSeries(d);
      // The negated comparison also catches NaN.
      if (!(s > 0.0) || !std::isfinite(s))
        KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG",
                  "the cosine kernel (KERNEL 5) has no normalisation in dimension " + std::to_string(d) +
                      "; use another kernel");
      f = logVn(dd - 2.0) + kKdeLog2Pi + std::log(s);
      break;
    }
    default:
      break;
  }
  // f belongs to bandwidth 1; the first term adds the factor 1/h^d.
  return -dd * std::log(bandwidth) - f;
}

}  // namespace KDE
}  // namespace ZFN_KIB
