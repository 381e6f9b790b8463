// The estimator of a kernel density model: turns the model's settings and
// training rows into one density calculator (brute force, KD tree or ball
// tree by METHOD and DISTANCE_LEVEL), choosing the bandwidth by a rule of
// thumb on the first training column when BANDWIDTH is 0, and answers
// density queries through it.
#pragma once

#include <cstdint>

#include "Statistics/KernelDensity/KDECalculators.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace ZFN_KIB {
namespace KDE {

// The model parameters (KDEModel.h reads them from the parameter table).
struct Settings {
  std::int32_t bucketSize = 30;
  std::int32_t method = 1;
  std::int32_t kernel = 0;
  std::int32_t distanceLevel = 2;
  double minkowskiPower = 0.0;
  double bandwidth = 0.0;
  double absoluteTolerance = 0.0;
  double relativeTolerance = 1e-8;
};

// What the rule of thumb needs: the dimension, the training rows and the
// allocator its working copy of the first column is taken from (the
// library's when null).
struct BandwidthSolver {
  std::uint64_t dimension;
  RowPointers rows;
  qtk::allocator* allocator = nullptr;
};

// The estimator makes its calculators in its allocator.
class KernelEstimator {
public:
  explicit KernelEstimator(const Settings* settings, qtk::allocator& a = qtk::allocator::adaptor_allocator())
      : m_settings(settings), m_alloc(a) {}

  // Builds a new calculator over the rows (which must outlive it),
  // replacing the previous one. Raises when the rule-of-thumb bandwidth is
  // not a positive number, or the kernel has no normalisation in d.
  void train(RowPointers rows, std::uint64_t d, const BandwidthSolver& solver);
  // log density at the point; fitting positions appended to ids when given.
  double predict(const double* point, FittingList* ids) const;

  bool trained() const { return m_calculator != nullptr; }
  // The bandwidth the calculator uses.
  double bandwidth() const { return m_bandwidth; }

private:
  KibInPtr<TreeBase<double>> m_calculator;
  const Settings* m_settings;
  qtk::allocator& m_alloc;
  double m_bandwidth = 0.0;
};

// h = 1.06 * min(sd, IQR / 1.34) * n^(-1/5) of the first coordinate of the
// rows, quartiles by calcMedian of the two halves.
double ruleOfThumbBandwidth(const BandwidthSolver& solver);

// Median of n >= 1 values (rearranged): after the call the first n/2
// positions hold the smallest n/2 values.
double calcMedian(double* values, std::uint64_t n);

}  // namespace KDE
}  // namespace ZFN_KIB
