// The numeric core of kernel density estimation: the six kernels with their
// log values and log normalisation constants, the four metrics, and the
// log-space arithmetic the density calculators accumulate with. Every density
// and bound is a natural logarithm; a zero contribution is -infinity.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "Utilities/Distance/Distance.h"

namespace ZFN_KIB {
namespace KDE {

enum KernelCode : std::uint8_t {
  KERNEL_GAUSSIAN = 0,
  KERNEL_TOPHAT = 1,
  KERNEL_EPANECHNIKOV = 2,
  KERNEL_EXPONENTIAL = 3,
  KERNEL_LINEAR = 4,
  KERNEL_COSINE = 5,
};

// DISTANCE_LEVEL.
enum class DistanceType : int { Manhattan = 1, Euclidean = 2, Minkowski = 3, Chebyshev = 4 };

inline constexpr double kNegInf = -std::numeric_limits<double>::infinity();

struct BasicCalculator {
  std::uint8_t kernel = KERNEL_GAUSSIAN;
  double bandwidth = 1.0;
  double absoluteTolerance = 0.0;  // already multiplied by the number of training points
  double relativeTolerance = 1e-8;

  // log K(r); the compact kernels are -infinity from r = h on. Where r²
  // or h² leaves the range of normal doubles (a bandwidth of 1e-300, or a
  // distance beyond 1e154), (r/h)² stands for r²/h²: that quotient keeps
  // its value, so the log kernel stays what it is (0 at r = 0, not 0/0).
  double computeLogKernel(double r) const {
    const double h = bandwidth;
    switch (kernel) {
      case KERNEL_GAUSSIAN:
        return normalSquares(r, h) ? r * r * -0.5 / (h * h) : (r / h) * (r / h) * -0.5;
      case KERNEL_TOPHAT:
        return r < h ? 0.0 : kNegInf;
      case KERNEL_EPANECHNIKOV:
        return r < h ? std::log(1.0 - (normalSquares(r, h) ? r * r / (h * h) : (r / h) * (r / h))) : kNegInf;
      case KERNEL_EXPONENTIAL:
        return -r / h;
      case KERNEL_LINEAR:
        return r < h ? std::log(1.0 - r / h) : kNegInf;
      case KERNEL_COSINE:
        return r < h ? std::log(std::cos(1.5707963267948966 * r / h)) : kNegInf;
      default:
        return kNegInf;
    }
  }

  // Whether r² and h² are normal doubles (r² may be 0), so that r²/h² may be
  // formed from them.
  static bool normalSquares(double r, double h) {
    const double rr = r * r, hh = h * h;
    return hh >= std::numeric_limits<double>::min() && rr <= std::numeric_limits<double>::max() &&
           (rr >= std::numeric_limits<double>::min() || rr == 0.0);
  }

  // log of the factor that turns a kernel sum into a density (1/h^d
  // included). The cosine kernel keeps its series normalisation; where the
  // series is not positive (even d >= 4) ERR_KIB_INVALID_PARAMETER names
  // the kernel and the dimension. A failing log-gamma raises ERR_KIB_BOOST.
  double logKernelNorm(std::uint64_t d) const;

  // log volume of the unit n-ball.
  static double logVn(double n);

  static double logAddExp(double a, double b) {
    // adding a zero (-infinity) to a finite value gives that value, as the
    // formula does
    if (a == kNegInf && std::isfinite(b)) return b;
    if (b == kNegInf && std::isfinite(a)) return a;
    const double m = b > a ? b : a;
    if (m < -std::numeric_limits<double>::max()) return kNegInf;
    return std::log(std::exp(a - m) + std::exp(b - m)) + m;
  }
  // log(e^a - e^b); callers pass b < a.
  static double logSubExp(double a, double b) { return std::log(1.0 - std::exp(b - a)) + a; }

  // log(atol + rtol * e^(L + m)): the error allowance of the pruning tests.
  double logPrecisionBound(double logNorm, double logMin) const {
    return logAddExp(std::log(absoluteTolerance), logMin + (logNorm + std::log(relativeTolerance)));
  }
};

// The cosine kernel's series S(d) (its normalisation integral in odd d).
double cosineSeries(std::uint64_t d);

// The metric of DISTANCE_LEVEL between two rows of d doubles.
template <DistanceType D>
struct Measure {
  std::uint64_t dimension = 0;
  double power = 3.0;  // Minkowski only

  double distance(const double* a, const double* b) const {
    const unsigned n = static_cast<unsigned>(dimension);
    if constexpr (D == DistanceType::Manhattan)
      return Distance<1>::distance(a, b, n);
    else if constexpr (D == DistanceType::Euclidean)
      return Distance<2>::distance(a, b, n);
    else if constexpr (D == DistanceType::Minkowski)
      return Distance<3>::distance(a, b, n, power);
    else
      return Distance<4>::distance(a, b, n);
  }

  // The same reduction over per-dimension gaps, folded one gap at a time.
  double gapTerm(double g) const {
    if constexpr (D == DistanceType::Euclidean)
      return g * g;
    else if constexpr (D == DistanceType::Minkowski)
      return std::pow(std::fabs(g), power);
    return std::fabs(g);
  }
  double fold(double acc, double g) const {
    if constexpr (D == DistanceType::Chebyshev) return std::fmax(acc, std::fabs(g));
    return acc + gapTerm(g);
  }
  double finish(double acc) const {
    if constexpr (D == DistanceType::Euclidean)
      return std::sqrt(acc);
    else if constexpr (D == DistanceType::Minkowski)
      return std::pow(acc, 1.0 / power);
    return acc;
  }
};

}  // namespace KDE
}  // namespace ZFN_KIB
