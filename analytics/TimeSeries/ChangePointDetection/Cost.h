// Segment costs of change-point detection: cost(start, count) is the cost of
// the count consecutive samples start .. start + count - 1, summed over all
// series (for "Linear": series 0 is the response, the others the regressors).
// The caches each cost needs (prefix sums, kernel and Gram sums) are filled
// on the first evaluation; a cost object serves one search on one thread.
//
//   CostType<Cost::Poisson> cost(config.samples, config.sampleCount, nullptr, 1.0, allocator);
//   double c = cost(start, count);
//
// No cost raises: degenerate segments give the values the formulas give
// (non-finite ones included), and the searches compare them as they stand.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <qtk/containers.h>

#include "TimeSeries/ChangePointDetection/Detection.h"

namespace ZFN_KIB::cpd {

class CostFunc {
public:
  CostFunc(std::span<const double> samples, std::uint64_t sampleCount, const std::vector<double>* metric,
           double dispersion, qtk::allocator& allocator)
      : samples(samples),
        sampleCount(sampleCount),
        seriesCount(sampleCount == 0 ? 0 : samples.size() / sampleCount),
        metric(metric),
        dispersion(dispersion),
        allocator(allocator),
        sums(allocator),
        squares(allocator) {}
  virtual ~CostFunc() = default;
  CostFunc(const CostFunc&) = delete;
  CostFunc& operator=(const CostFunc&) = delete;

  std::span<const double> samples;
  std::uint64_t sampleCount;  // n
  std::uint64_t seriesCount;  // d
  const std::vector<double>* metric;
  double dispersion;
  qtk::allocator& allocator;

protected:
  double x(std::uint64_t series, std::uint64_t k) const { return samples[series * sampleCount + k]; }
  // Prefix sums of every series (block s: n + 1 values from 0), and with
  // withSquares those of the squares too.
  void fillPrefixSums(bool withSquares) const;
  double segmentSum(std::uint64_t s, std::uint64_t start, std::uint64_t count) const {
    const std::uint64_t b = s * (sampleCount + 1);
    return sums[b + start + count] - sums[b + start];
  }
  double segmentSquares(std::uint64_t s, std::uint64_t start, std::uint64_t count) const {
    const std::uint64_t b = s * (sampleCount + 1);
    return squares[b + start + count] - squares[b + start];
  }

  mutable qtk::vector<double> sums;
  mutable qtk::vector<double> squares;
};

template <Cost C>
class CostType;

// Squared deviations from the segment mean.
template <>
class CostType<Cost::Normal_MSE> : public CostFunc {
public:
  using CostFunc::CostFunc;
  double operator()(std::uint64_t start, std::uint64_t count) const;
};

// Kernel (Gaussian RBF) cost: (m - d) - (2 / m) * the kernel values of the
// pairs inside the segment; the bandwidth of each series is the median of its
// squared pair differences. 0 for a segment of at most one sample.
template <>
class CostType<Cost::Normal_RBF> : public CostFunc {
public:
  using CostFunc::CostFunc;
  double operator()(std::uint64_t start, std::uint64_t count) const;

private:
  void fillKernel() const;
  // Block s, row a: running sums over b > a of exp(-(x_a - x_b)^2 / h_s).
  mutable qtk::vector<double> m_kernel{allocator};
};

// Squared Mahalanobis deviations from the segment mean; the metric defaults
// to the inverse sample covariance of the series (divisor n - 1).
template <>
class CostType<Cost::Normal_MHLB> : public CostFunc {
public:
  using CostFunc::CostFunc;
  double operator()(std::uint64_t start, std::uint64_t count) const;
  // The metric in use (column-major d x d) after the first evaluation.
  std::span<const double> usedMetric() const {
    return metric != nullptr && !m_ownsMetric ? std::span<const double>(*metric) : std::span<const double>(m_ownMetric);
  }
  // The metric := the inverse of the whole series' covariance (divisor
  // n - 1), held by the cost's allocator and owned by the cost; the first
  // evaluation calls it when the cost was made without a metric.
  void setMetricAsCov() const;

private:
  void fillGram() const;
  mutable qtk::vector<double> m_ownMetric{allocator};
  mutable bool m_ownsMetric = false;
  // Prefix sums of the Gram matrix G = X M X^T: the diagonal (n + 1 values)
  // and, per column k, the running sums of G(l, k) over l > k.
  mutable qtk::vector<double> m_diagonal{allocator};
  mutable qtk::vector<double> m_lower{allocator};
};

// Gaussian likelihood with the segment's own mean and variance (one series)
// or covariance (several series; divisor the segment length in both cases):
// m ln(max(v, 1e-20)); a segment of at most d samples has a singular
// covariance (v = 0).
template <>
class CostType<Cost::Normal_MV> : public CostFunc {
public:
  using CostFunc::CostFunc;
  double operator()(std::uint64_t start, std::uint64_t count) const;

private:
  // Prefix sums of the products x_i x_j (i <= j), pair after pair.
  mutable qtk::vector<double> m_products{allocator};
};

// Residual sum of squares of the least-squares regression of series 0 on the
// other series inside the segment (no intercept), divided by n.
template <>
class CostType<Cost::Linear> : public CostFunc {
public:
  using CostFunc::CostFunc;
  double operator()(std::uint64_t start, std::uint64_t count) const;
};

// -2 S ln(S / m) per series with S > 0.
template <>
class CostType<Cost::Poisson> : public CostFunc {
public:
  using CostFunc::CostFunc;
  double operator()(std::uint64_t start, std::uint64_t count) const;
};

// m ln(S / m) per series with S > 0.
template <>
class CostType<Cost::Exponential> : public CostFunc {
public:
  using CostFunc::CostFunc;
  double operator()(std::uint64_t start, std::uint64_t count) const;
};

// k 2m ln(S / (m k)) per series with S > 0, k the dispersion (shape).
template <>
class CostType<Cost::Gamma> : public CostFunc {
public:
  using CostFunc::CostFunc;
  double operator()(std::uint64_t start, std::uint64_t count) const;
};

}  // namespace ZFN_KIB::cpd

// The costs of the penalised searches (Opt, Pelt, AdpPelt), for explicit
// instantiations: X(name) for every Cost value that has a CostType.
#define ZFN_CPD_PENALISED_COSTS(X) \
  X(Normal_MSE) X(Normal_RBF) X(Normal_MHLB) X(Normal_MV) X(Linear) X(Poisson) X(Exponential) X(Gamma)
