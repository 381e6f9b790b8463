/*
 * Evaluates the cost of a segment for each supported model, mostly from running sums, so that a
 * search can ask for many segments cheaply. The first evaluation that needs a cache fills it from
 * the samples, and later calls take differences of two entries or add up one entry per row. The
 * pair-based costs store a triangle of sample pairs and therefore need memory quadratic in the
 * number of samples. The caches are mutable members filled without locking, and they are not
 * refreshed if the samples or the metric change afterwards.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "TimeSeries/ChangePointDetection/Cost.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Utilities/Matrix/EigenDecompositions.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB::cpd {

namespace cpd_cost_impl {

constexpr double kVarianceFloor = 1e-20;

// Position of the pair (a, b), a < b, in a block of n(n - 1)/2 pair values.
inline std::uint64_t pairIndex(std::uint64_t n, std::uint64_t a, std::uint64_t b) {
  // Rows follow one another without the diagonal. For n = 4 the pairs (0,1), (0,2), (0,3), (1,2),
  // (1,3), (2,3) get the positions 0 to 5; (1,3) is 4 - 1 + 1 = 4.
  return a * n - a * (a + 1) / 2 + (b - a - 1);
}

// Sum over the pairs a < b inside [start, start + count) of a block whose
// row a holds running sums over b.
double segmentPairSum(const double* block, std::uint64_t n, std::uint64_t start, std::uint64_t count) {
  // The entry of row a at the last sample already sums b = a + 1 .. last, so one read per row is
  // enough. count must be at least 1, as the subtraction is unsigned; both callers handle smaller
  // counts themselves.
  const std::uint64_t last = start + count - 1;
  double s = 0;
  for (std::uint64_t a = start; a < last; ++a) s += block[pairIndex(n, a, last)];
  return s;
}

// Turns every row a of a pair block into running sums over b.
void accumulateRows(double* block, std::uint64_t n) {
  // Works in place and must run once per block, after the single pair values are no longer needed.
  // The bound a + 1 < n also keeps n = 0 from wrapping.
  for (std::uint64_t a = 0; a + 1 < n; ++a) {
    double* row = block + pairIndex(n, a, a + 1);
    for (std::uint64_t j = 1; j < n - a - 1; ++j) row[j] += row[j - 1];
  }
}

// Zero, a slightly negative rounding result and NaN all fail v > 0 and take the floor, whose
// logarithm is about -46.05.
double floorLog(double v) { return std::log(v > 0 ? v : kVarianceFloor); }

}  // namespace cpd_cost_impl

void CostFunc::fillPrefixSums(bool withSquares) const {
  const std::uint64_t n = sampleCount, d = seriesCount;
  // Each series has a leading 0, so a segment sum is one subtraction even at start 0: the samples
  // 2, 5, 1 give 0, 2, 7, 8, and the segment (1, 2) is 8 - 2 = 6.
  if (sums.empty()) {
    sums.assign(d * (n + 1), 0.0);
    for (std::uint64_t s = 0; s < d; ++s)
      for (std::uint64_t k = 0; k < n; ++k) sums[s * (n + 1) + k + 1] = sums[s * (n + 1) + k] + x(s, k);
  }
  // Checked apart from the sums, since a caller that needs no squares may have filled only those.
  if (withSquares && squares.empty()) {
    squares.assign(d * (n + 1), 0.0);
    for (std::uint64_t s = 0; s < d; ++s)
      for (std::uint64_t k = 0; k < n; ++k) squares[s * (n + 1) + k + 1] = squares[s * (n + 1) + k] + x(s, k) * x(s, k);
  }
}

double CostType<Cost::Normal_MSE>::operator()(std::uint64_t start, std::uint64_t count) const {
  fillPrefixSums(true);
  const double m = static_cast<double>(count);
  double c = 0;
  for (std::uint64_t s = 0; s < seriesCount; ++s) {
    const double sum = segmentSum(s, start, count);
    // The sum of squares less S^2 / m equals the squared deviations from the mean: for the samples
    // 1 and 3 it is 10 - 16 / 2 = 2.
    c += segmentSquares(s, start, count) - sum * sum / m;
  }
  return c;
}

void CostType<Cost::Normal_RBF>::fillKernel() const {
  const std::uint64_t n = sampleCount, pairs = n * (n - 1) / 2;
  // the squared differences of every pair of samples, and a copy of one
  // series' for its median
  kibRequireMemory(allocator,
                   (static_cast<long double>(seriesCount) + 1.0L) * static_cast<long double>(pairs) * sizeof(double),
                   "the RBF kernel of " + std::to_string(n) + " samples");
  m_kernel.assign(seriesCount * pairs, 0.0);
  // nth_element reorders its input, while the block must keep its pair positions, so the median is
  // taken on this copy.
  qtk::vector<double> work(pairs, 0.0, allocator);
  for (std::uint64_t s = 0; s < seriesCount; ++s) {
    double* block = m_kernel.data() + s * pairs;
    for (std::uint64_t a = 0; a < n; ++a)
      for (std::uint64_t b = a + 1; b < n; ++b) {
        const double diff = x(s, a) - x(s, b);
        block[cpd_cost_impl::pairIndex(n, a, b)] = diff * diff;
      }
    // bandwidth: the median of the squared differences
    std::copy(block, block + pairs, work.begin());
    const std::size_t mid = pairs / 2;
    std::nth_element(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(mid), work.end());
    double h = work[mid];
    // With an even number of pairs, work[mid] is the upper middle value and the largest value
    // before it the lower one. The samples 0, 1, 3, 7 have the squared differences 1, 4, 9, 16,
    // 36, 49, so h = (16 + 9) / 2 = 12.5.
    if (pairs % 2 == 0) {
      const double below = *std::max_element(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(mid));
      h = 0.5 * (h + below);
    }
    for (std::uint64_t i = 0; i < pairs; ++i) block[i] = std::exp(-block[i] / h);
    // Comes last, because the median and the exponential both need the single values of the pairs.
    cpd_cost_impl::accumulateRows(block, n);
  }
}

double CostType<Cost::Normal_RBF>::operator()(std::uint64_t start, std::uint64_t count) const {
  // Also keeps fillKernel from running with no pairs, where there would be no median to read.
  if (count <= 1 || sampleCount <= 1) return 0.0;
  if (m_kernel.empty()) fillKernel();
  const std::uint64_t pairs = sampleCount * (sampleCount - 1) / 2;
  double k = 0;
  for (std::uint64_t s = 0; s < seriesCount; ++s)
    k += cpd_cost_impl::segmentPairSum(m_kernel.data() + s * pairs, sampleCount, start, count);
  const double m = static_cast<double>(count);
  // For one series and two samples this is 1 - k: 0 when the samples are equal, and near 1 when
  // they are far apart against the bandwidth.
  return (m - static_cast<double>(seriesCount)) - 2.0 / m * k;
}

// Has to be called before the first evaluation to affect the costs, because the Gram sums are
// built once from the metric then in use.
void CostType<Cost::Normal_MHLB>::setMetricAsCov() const {
  const std::uint64_t n = sampleCount, d = seriesCount;
  const Eigen::Index ed = static_cast<Eigen::Index>(d);
  m_ownMetric.assign(d * d, 0.0);
  qtk::vector<double> means(d, 0.0, allocator);
  for (std::uint64_t s = 0; s < d; ++s) {
    for (std::uint64_t k = 0; k < n; ++k) means[s] += x(s, k);
    means[s] /= static_cast<double>(n);
  }
  eigen_decomp::RowMatrix cov = eigen_decomp::RowMatrix::Zero(ed, ed);
  for (std::uint64_t i = 0; i < d; ++i)
    for (std::uint64_t j = 0; j <= i; ++j) {
      double c = 0;
      for (std::uint64_t k = 0; k < n; ++k) c += (x(i, k) - means[i]) * (x(j, k) - means[j]);
      c /= static_cast<double>(n) - 1.0;
      cov(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = c;
      cov(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(i)) = c;
    }
  const eigen_decomp::RowMatrix inverse = eigen_decomp::luInverse(cov);
  for (std::uint64_t i = 0; i < d; ++i)
    for (std::uint64_t j = 0; j < d; ++j)
      m_ownMetric[j * d + i] = inverse(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
  // From here on usedMetric() returns the cost's own matrix, even if a metric was passed to the
  // constructor.
  m_ownsMetric = true;
}

void CostType<Cost::Normal_MHLB>::fillGram() const {
  const std::uint64_t n = sampleCount, d = seriesCount;
  const Eigen::Index ed = static_cast<Eigen::Index>(d);
  // The metric has to exist before usedMetric() is read, or the span would be empty.
  if (metric == nullptr && !m_ownsMetric) setMetricAsCov();
  const std::span<const double> metricInUse = usedMetric();
  eigen_decomp::RowMatrix M(ed, ed);
  for (std::uint64_t i = 0; i < d; ++i)
    for (std::uint64_t j = 0; j < d; ++j)
      M(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = metricInUse[j * d + i];
  // P = X M, then G(l, k) = P_l . x_k for l >= k
  // the n x d work array, asked for first
  kibRequireMemory(allocator, static_cast<long double>(n) * static_cast<long double>(d) * sizeof(double),
                   "the Mahalanobis products of " + std::to_string(n) + " samples");
  qtk::vector<double> P(n * d, 0.0, allocator);
  for (std::uint64_t k = 0; k < n; ++k)
    for (std::uint64_t j = 0; j < d; ++j) {
      double v = 0;
      for (std::uint64_t i = 0; i < d; ++i)
        v += x(i, k) * M(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
      P[k * d + j] = v;
    }
  auto gram = [&](std::uint64_t l, std::uint64_t k) {
    double g = 0;
    for (std::uint64_t j = 0; j < d; ++j) g += P[l * d + j] * x(j, k);
    return g;
  };
  // the products of every pair of samples (the lower triangle) and the
  // running sums of the diagonal
  kibRequireMemory(allocator,
                   (static_cast<long double>(n) * static_cast<long double>(n - 1) / 2.0L + n + 1) * sizeof(double),
                   "the Mahalanobis cost's pairs of " + std::to_string(n) + " samples");
  // Holds n + 1 values and so is never empty once filled, which lets it serve as the "filled"
  // mark; m_lower stays empty for a single sample.
  m_diagonal.assign(n + 1, 0.0);
  for (std::uint64_t k = 0; k < n; ++k) m_diagonal[k + 1] = m_diagonal[k] + gram(k, k);
  m_lower.assign(n * (n - 1) / 2, 0.0);
  for (std::uint64_t k = 0; k < n; ++k)
    for (std::uint64_t l = k + 1; l < n; ++l) m_lower[cpd_cost_impl::pairIndex(n, k, l)] = gram(l, k);
  cpd_cost_impl::accumulateRows(m_lower.data(), n);
}

double CostType<Cost::Normal_MHLB>::operator()(std::uint64_t start, std::uint64_t count) const {
  if (count == 0) return 0.0;
  if (m_diagonal.empty()) fillGram();
  const double diagonal = m_diagonal[start + count] - m_diagonal[start];
  const double off = count > 1 ? cpd_cost_impl::segmentPairSum(m_lower.data(), sampleCount, start, count) : 0.0;
  const double m = static_cast<double>(count);
  // The deviations from the mean are the diagonal sum less 1 / m times all entries of G. The
  // triangle is counted twice, which presumes a symmetric metric. One series 1, 3 with metric 1
  // has diagonal 10 and off 3, giving 10 * 0.5 - 2 * 3 / 2 = 2.
  return diagonal * (1.0 - 1.0 / m) - 2.0 * off / m;
}

double CostType<Cost::Normal_MV>::operator()(std::uint64_t start, std::uint64_t count) const {
  const double m = static_cast<double>(count);
  fillPrefixSums(true);
  if (seriesCount == 1) {
    const double sum = segmentSum(0, start, count);
    // Mean square less squared mean. A constant segment of 3 samples takes the floor and costs
    // about 3 * -46.05 = -138.2.
    const double v = (segmentSquares(0, start, count) - sum * sum / m) / m;
    return m * cpd_cost_impl::floorLog(v);
  }
  const std::uint64_t n = sampleCount, d = seriesCount;
  // at most d samples: the covariance has rank below d, its determinant is 0
  // (not the rounding residue of a factorisation)
  if (count <= d) return m * cpd_cost_impl::floorLog(0.0);
  // Filled only when a segment longer than d is first asked for. The blocks follow the order
  // (0,0), (0,1), .., (1,1), .., and the loop that reads them below must walk the pairs in the
  // same order.
  if (m_products.empty()) {
    m_products.assign(d * (d + 1) / 2 * (n + 1), 0.0);
    std::uint64_t pair = 0;
    for (std::uint64_t i = 0; i < d; ++i)
      for (std::uint64_t j = i; j < d; ++j, ++pair) {
        double* block = m_products.data() + pair * (n + 1);
        for (std::uint64_t k = 0; k < n; ++k) block[k + 1] = block[k] + x(i, k) * x(j, k);
      }
  }
  // covariance of the segment, divisor the segment length
  const Eigen::Index ed = static_cast<Eigen::Index>(d);
  eigen_decomp::RowMatrix cov(ed, ed);
  std::uint64_t pair = 0;
  for (std::uint64_t i = 0; i < d; ++i)
    for (std::uint64_t j = i; j < d; ++j, ++pair) {
      const double* block = m_products.data() + pair * (n + 1);
      const double cross = segmentSum(i, start, count) * segmentSum(j, start, count) / m;
      // The mean of the products less the product of the means, written with sums.
      const double c = (block[start + count] - block[start] - cross) / m;
      cov(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = c;
      cov(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(i)) = c;
    }
  return m * cpd_cost_impl::floorLog(eigen_decomp::luDeterminant(cov));
}

// Builds the normal equations A beta = b from the segment's samples on every call, so unlike the
// other costs its work grows with the segment length and nothing is cached.
double CostType<Cost::Linear>::operator()(std::uint64_t start, std::uint64_t count) const {
  if (count == 0) return 0.0;
  const std::uint64_t p = seriesCount - 1;
  const Eigen::Index ep = static_cast<Eigen::Index>(p);
  eigen_decomp::RowMatrix A = eigen_decomp::RowMatrix::Zero(ep, ep);
  Eigen::VectorXd b = Eigen::VectorXd::Zero(ep);
  for (std::uint64_t k = start; k < start + count; ++k)
    for (std::uint64_t i = 0; i < p; ++i) {
      b(static_cast<Eigen::Index>(i)) += x(i + 1, k) * x(0, k);
      for (std::uint64_t j = 0; j < p; ++j)
        A(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) += x(i + 1, k) * x(j + 1, k);
    }
  // Without regressors beta is empty, the fit stays 0 and the cost is the response's sum of
  // squares over n.
  const Eigen::VectorXd beta = p > 0 ? Eigen::VectorXd(eigen_decomp::luInverse(A) * b) : Eigen::VectorXd();
  double rss = 0;
  for (std::uint64_t k = start; k < start + count; ++k) {
    double fit = 0;
    for (std::uint64_t i = 0; i < p; ++i) fit += x(i + 1, k) * beta(static_cast<Eigen::Index>(i));
    const double r = x(0, k) - fit;
    rss += r * r;
  }
  // Dividing by the whole sample count, not the segment's, lets costs add up: over a full
  // partition they give the mean squared residual.
  return rss / static_cast<double>(sampleCount);
}

double CostType<Cost::Poisson>::operator()(std::uint64_t start, std::uint64_t count) const {
  fillPrefixSums(false);
  const double m = static_cast<double>(count);
  double c = 0;
  for (std::uint64_t s = 0; s < seriesCount; ++s) {
    const double sum = segmentSum(s, start, count);
    // A sum of 0 adds nothing, which is also the limit of S ln S. The counts 2 and 4 give -12 ln
    // 3, about -13.18, so negative costs are normal here.
    if (sum > 0) c += -2.0 * sum * std::log(sum / m);
  }
  return c;
}

double CostType<Cost::Exponential>::operator()(std::uint64_t start, std::uint64_t count) const {
  fillPrefixSums(false);
  const double m = static_cast<double>(count);
  double c = 0;
  for (std::uint64_t s = 0; s < seriesCount; ++s) {
    const double sum = segmentSum(s, start, count);
    // The logarithm needs a positive mean; a series without one adds 0. The samples 1 and 3 give 2
    // ln 2, about 1.39.
    if (sum > 0) c += m * std::log(sum / m);
  }
  return c;
}

double CostType<Cost::Gamma>::operator()(std::uint64_t start, std::uint64_t count) const {
  fillPrefixSums(false);
  const double m = static_cast<double>(count);
  const double k = dispersion;
  double c = 0;
  for (std::uint64_t s = 0; s < seriesCount; ++s) {
    const double sum = segmentSum(s, start, count);
    // With k = 1 this is twice the exponential cost.
    if (sum > 0) c += k * (2.0 * m) * std::log(sum / (m * k));
  }
  return c;
}

}  // namespace ZFN_KIB::cpd
