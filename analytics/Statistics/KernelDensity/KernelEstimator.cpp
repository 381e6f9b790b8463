/*
 * Settles the bandwidth, builds one calculator around it and sends density queries there. train()
 * fixes the bandwidth first, because the kernel settings handed to the calculator carry it, and
 * then picks the calculator class by metric and method. predict() only forwards to the calculator,
 * so it needs a train() that completed.
 */
#include "Statistics/KernelDensity/KernelEstimator.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Utilities/StatisticKernels/BasicStatFunc.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace KDE {

double calcMedian(double* values, std::uint64_t n) {
  const std::uint64_t h = n / 2;
  std::nth_element(values, values + h, values + n);
  if (n % 2 == 1) return values[h];
  // For even n the lower middle value is the largest of the first half: {4, 1, 3, 2} puts 3 at
  // index 2, finds 2 before it and returns 2.5.
  const double m = *std::max_element(values, values + h);
  return (m + values[h]) * 0.5;
}

double ruleOfThumbBandwidth(const BandwidthSolver& solver) {
  const RowPointers& rows = solver.rows;
  const std::uint64_t n = rows.size();
  qtk::vector<double> x(n, 0.0, solver.allocator != nullptr ? *solver.allocator : getGlobalKIBAllocator());
  for (std::uint64_t i = 0; i < n; ++i) x[i] = rows[i][0];
  double variance = std::nan("");
  if (!STAT::statVariance(x.data(), x.data() + n, 1, variance)) variance = std::nan("");
  const double sigma = std::sqrt(variance);
  double q1 = 0.0, q3 = 0.0;
  if (n > 0) {
    // Called for its rearrangement, not its result: the halves must be split by value before each
    // gets its own median. An odd middle value counts to the upper half, so 1 to 5 give q1 = 1.5
    // and q3 = 4.
    calcMedian(x.data(), n);
    const std::uint64_t half = n / 2;
    q1 = half == 0 ? x[0] : calcMedian(x.data(), half);
    q3 = calcMedian(x.data() + half, n - half);
  }
  const double a = (q3 - q1) / 1.34;
  // A NaN sigma makes the comparison false and is taken, so it reaches the finite check in train()
  // instead of being masked by the quartile spread.
  const double s = a < sigma ? a : sigma;
  return s * 1.06 * std::pow(static_cast<double>(n), -0.2);
}

namespace {

// The calculator of the method and metric, made in `a`.
template <DistanceType D>
KibInPtr<TreeBase<double>> kdeBuildCalculator(int method, const KernelSettings& ks, RowPointers rows,
                                              std::uint64_t leafSize, qtk::allocator& a) {
  if (method == 0) {
    auto c = kibMakeIn<CalculatorPseudoTree<D>>(a, ks, a);
    c->setPoints(rows);
    return KibInPtr<TreeBase<double>>(c.release());
  }
  // Method 2 also ends here for Minkowski and Chebyshev, since the ball tree is built for
  // Manhattan and Euclidean only.
  if (method == 1 || D == DistanceType::Minkowski || D == DistanceType::Chebyshev) {
    auto c = kibMakeIn<CalculatorKDTree<D>>(a, ks, a);
    c->build(rows, leafSize);
    return KibInPtr<TreeBase<double>>(c.release());
  }
  if constexpr (D == DistanceType::Manhattan || D == DistanceType::Euclidean) {
    auto c = kibMakeIn<CalculatorBallTree<D>>(a, ks, a);
    c->build(rows, leafSize);
    return KibInPtr<TreeBase<double>>(c.release());
  }
  return nullptr;
}

}  // namespace

void KernelEstimator::train(RowPointers rows, std::uint64_t d, const BandwidthSolver& solver) {
  KIB_TRACE(TRACE_KIB_KDE, 3) << "KernelEstimator::train begin";
  const Settings& s = *m_settings;
  KernelSettings ks;
  ks.dimension = d;
  // The unsigned cast turns negative values into large ones, so everything outside 0 to 4 becomes
  // cosine, including the 5 that readSettings() accepts.
  ks.kernel = static_cast<std::uint8_t>(static_cast<unsigned>(s.kernel) <= 4u ? s.kernel : int{KERNEL_COSINE});
  ks.bandwidth = s.bandwidth;
  if (s.bandwidth == 0.0) {
    ks.bandwidth = ruleOfThumbBandwidth(solver);
    // Written as a negation so that NaN is refused along with zero and infinity.
    if (!(std::isfinite(ks.bandwidth) && ks.bandwidth > 0.0)) {
      std::ostringstream os;
      os << "the rule-of-thumb bandwidth is " << ks.bandwidth
         << " (one fitting row, or no spread between the quartiles of the first column); set BANDWIDTH";
      KIB_RAISE(ERR_KIB_INVALID_PARAMETER, "MSG", os.str());
    }
  }
  ks.absoluteTolerance = s.absoluteTolerance;
  ks.relativeTolerance = s.relativeTolerance;
  ks.power = s.minkowskiPower;
  const std::uint64_t leaf = static_cast<std::uint64_t>(std::max(1, s.bucketSize));
  // The old calculator is released before the new one is built; if building raises, trained() is
  // false.
  m_calculator.reset();
  switch (s.distanceLevel) {
    case 1:
      m_calculator = kdeBuildCalculator<DistanceType::Manhattan>(s.method, ks, rows, leaf, m_alloc);
      break;
    case 2:
      m_calculator = kdeBuildCalculator<DistanceType::Euclidean>(s.method, ks, rows, leaf, m_alloc);
      break;
    case 3:
      m_calculator = kdeBuildCalculator<DistanceType::Minkowski>(s.method, ks, rows, leaf, m_alloc);
      break;
    case 4:
      m_calculator = kdeBuildCalculator<DistanceType::Chebyshev>(s.method, ks, rows, leaf, m_alloc);
      break;
    default:
      KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
                "KDE: no calculator for DISTANCE_LEVEL " + std::to_string(s.distanceLevel));
  }
  m_bandwidth = ks.bandwidth;
  KIB_TRACE(TRACE_KIB_KDE, 3) << "KernelEstimator::train end";
}

double KernelEstimator::predict(const double* point, FittingList* ids) const {
  KIB_TRACE(TRACE_KIB_KDE, 3) << "KernelEstimator::predict begin";
  return m_calculator->kernelDensityEstimation(point, ids);
}

}  // namespace KDE
}  // namespace ZFN_KIB
