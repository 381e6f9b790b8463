#include "Statistics/KernelDensity/KDECalculators.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Utilities/Matrix/VectorMathAvx2.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace KDE {

namespace {

constexpr double kKdeLog2 = 0.6931471805599453;
// How far (in log units) a running bound sum may fall below the largest
// value it held before it is summed afresh: at e^-30 of its peak, the
// rounding of the peak is a noticeable part of it.
constexpr double kKdeDrift = 30.0;
constexpr double kKdeEps = std::numeric_limits<double>::epsilon();
// e^-700 is still a normal double: terms scaled by a top at most this far
// above them keep their precision.
constexpr double kKdeScaleRange = 700.0;

BasicCalculator kdeCalculator(const KernelSettings& s, double atolScale) {
  BasicCalculator c;
  c.kernel = s.kernel;
  c.bandwidth = s.bandwidth;
  c.absoluteTolerance = s.absoluteTolerance * atolScale;
  c.relativeTolerance = s.relativeTolerance;
  return c;
}

template <DistanceType D>
Measure<D> kdeMeasure(const KernelSettings& s) {
  Measure<D> m;
  m.dimension = s.dimension;
  m.power = s.power;
  return m;
}

// -infinity when the removed bound is not below the total.
double kdeRemove(double total, double part) {
  return part >= total ? kNegInf : BasicCalculator::logSubExp(total, part);
}

#ifdef ZFN_VECTOR_MATH_AVX2
// The Gaussian log kernels of `count` points at Euclidean distances from x
// in d dimensions, four points a step: the distance and the kernel formed as
// the scalar code forms them (squares summed in coordinate order, the root,
// then r * r * -0.5 / (h * h)), so each value is the same double. Only for a
// bandwidth whose square is a normal double.
__attribute__((target("avx2,fma"))) void kdeGaussianEuclideanAvx2(const double* x, const double* const* points,
                                                                  std::uint64_t count, std::uint64_t d, double h,
                                                                  double* logK) {
  const __m256d scale = _mm256_set1_pd(h * h), half = _mm256_set1_pd(-0.5);
  std::uint64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const double *p0 = points[i], *p1 = points[i + 1], *p2 = points[i + 2], *p3 = points[i + 3];
    __m256d sum = _mm256_setzero_pd();
    for (std::uint64_t j = 0; j < d; ++j) {
      const __m256d diff = _mm256_sub_pd(_mm256_set1_pd(x[j]), _mm256_set_pd(p3[j], p2[j], p1[j], p0[j]));
      sum = _mm256_add_pd(sum, _mm256_mul_pd(diff, diff));
    }
    const __m256d r = _mm256_sqrt_pd(sum);
    _mm256_storeu_pd(logK + i, _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(r, r), half), scale));
  }
  for (; i < count; ++i) {
    double sq = 0.0;
    for (std::uint64_t j = 0; j < d; ++j) {
      const double diff = x[j] - points[i][j];
      sq += diff * diff;
    }
    const double r = std::sqrt(sq);
    logK[i] = r * r * -0.5 / (h * h);
  }
}

// Sum of e^(logK[i] - top) over `count` values, none above top and none not
// a number. An exponent below -708, which the vector exponential does not
// take, is left to the library's, down to -746, below which the exponential
// is 0 in doubles (-infinity included).
__attribute__((target("avx2,fma"))) double kdeScaledExpSumAvx2(const double* logK, std::uint64_t count, double top) {
  const __m256d t = _mm256_set1_pd(top), floor = _mm256_set1_pd(-708.0);
  __m256d acc = _mm256_setzero_pd();
  double rest = 0.0;
  const auto tail = [&](std::uint64_t k) {
    const double x = logK[k] - top;
    if (x >= -746.0) rest += std::exp(x);
  };
  std::uint64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d x = _mm256_sub_pd(_mm256_loadu_pd(logK + i), t);
    const __m256d low = _mm256_cmp_pd(x, floor, _CMP_LT_OQ);
    const int lanes = _mm256_movemask_pd(low);
    if (lanes == 0xf) {
      for (std::uint64_t k = i; k < i + 4; ++k) tail(k);
      continue;
    }
    acc = _mm256_add_pd(acc, _mm256_andnot_pd(low, expNonPositiveAvx2(x)));
    if (lanes != 0)
      for (int k = 0; k < 4; ++k)
        if (lanes & (1 << k)) tail(i + static_cast<std::uint64_t>(k));
  }
  for (; i < count; ++i) tail(i);
  return hsumAvx2(acc) + rest;
}
#endif

}  // namespace

// ---- split ---------------------------------------------------------------------

std::uint64_t kdeSplit(RowPointers rows, std::uint64_t* positions, std::uint64_t first, std::uint64_t last,
                       std::uint64_t d) {
  if (first >= last) return last;
  std::uint64_t dim = 0;
  double bestSpread = -1.0, lo = 0.0, hi = 0.0;
  for (std::uint64_t i = 0; i < d; ++i) {
    double mn = rows[positions[first]][i], mx = mn;
    for (std::uint64_t k = first + 1; k < last; ++k) {
      const double v = rows[positions[k]][i];
      mn = std::min(mn, v);
      mx = std::max(mx, v);
    }
    if (mx - mn > bestSpread) {
      bestSpread = mx - mn;
      dim = i;
      lo = mn;
      hi = mx;
    }
  }
  const auto coord = [&](std::uint64_t p) { return rows[p][dim]; };
  const auto begin = positions + first;
  const auto end = positions + last;
  const auto mid = begin + static_cast<std::ptrdiff_t>((last - first) / 2);
  std::nth_element(begin, mid, end, [&](std::uint64_t a, std::uint64_t b) { return coord(a) < coord(b); });
  double v = coord(*mid);
  if (!(v > lo)) {
    double candidate = hi;
    for (auto it = mid + 1; it != end; ++it)
      if (coord(*it) > v && coord(*it) < candidate) candidate = coord(*it);
    v = candidate;
  }
  const auto p = std::partition(begin, end, [&](std::uint64_t a) { return coord(a) < v; });
  return first + static_cast<std::uint64_t>(p - begin);
}

// ---- brute force -----------------------------------------------------------------

template <DistanceType D>
CalculatorPseudoTree<D>::CalculatorPseudoTree(const KernelSettings& s, qtk::allocator& a)
    : TreeBase<double>(a),
      m_measure(kdeMeasure<D>(s)),
      m_calc(kdeCalculator(s, 1.0)),
      m_logNorm(m_calc.logKernelNorm(s.dimension)) {
  m_calc.absoluteTolerance = 0.0;
  m_calc.relativeTolerance = 1e-8;
}

template <DistanceType D>
double CalculatorPseudoTree<D>::kernelDensityEstimation(const double* x, FittingList* ids) const {
  KIB_TRACE(TRACE_KIB_KDE, 5) << "KernelDensityEstimation brutal search.";
  const std::uint64_t n = m_points.size();
  if (n == 0) return kNegInf;
  double s = m_calc.computeLogKernel(m_measure.distance(x, m_points[0]));
  for (std::uint64_t j = 1; j < n; ++j)
    s = BasicCalculator::logAddExp(s, m_calc.computeLogKernel(m_measure.distance(x, m_points[j])));
  if (ids != nullptr)
    for (std::uint64_t j = 0; j < n; ++j) ids->push_back(j);
  return m_logNorm - std::log(static_cast<double>(n)) + s;
}

// ---- trees -----------------------------------------------------------------------

template <TreeType TT, DistanceType D>
BinaryTree<TT, D>::BinaryTree(const KernelSettings& s, qtk::allocator& a)
    : TreeBase<double>(a),
      m_nodes(a),
      m_measure(kdeMeasure<D>(s)),
      m_settings(s),
      m_logNorm(kdeCalculator(s, 1.0).logKernelNorm(s.dimension)),
      m_positions(a),
      m_bounds(a) {}

template <TreeType TT, DistanceType D>
void BinaryTree<TT, D>::build(RowPointers rows, std::uint64_t leafSize) {
  KIB_TRACE(TRACE_KIB_KDE, 5) << "store Data for following calculation.";
  m_nodes.clear();
  m_bounds.clear();
  m_root = nullptr;
  m_positions.resize(rows.size());
  for (std::uint64_t i = 0; i < rows.size(); ++i) m_positions[i] = i;
  if (!rows.empty()) m_root = recursiveBuild(rows, 0, rows.size(), leafSize);
  m_points.resize(rows.size());
  for (std::uint64_t i = 0; i < rows.size(); ++i) m_points[i] = rows[m_positions[i]];
}

template <TreeType TT, DistanceType D>
const typename BinaryTree<TT, D>::Node* BinaryTree<TT, D>::recursiveBuild(RowPointers rows, std::uint64_t first,
                                                                          std::uint64_t last, std::uint64_t leafSize) {
  KIB_TRACE(TRACE_KIB_KDE, 5) << "recursiveBuild.";
  // a node of many rows polls the cancel before its bounds and split: the
  // tree of millions of fitting rows takes seconds, a subtree of fewer rows
  // than this a few milliseconds
  constexpr std::uint64_t kRowsOfAPolledNode = std::uint64_t{1} << 14;
  if (last - first >= kRowsOfAPolledNode) kibPollCancel();
  m_nodes.emplace_back();
  Node& node = m_nodes.back();
  node.first = first;
  node.last = last;
  node.logCount = std::log(static_cast<double>(last - first));
  initTreeNode(node, rows);
  if (leafSize >= last - first) return &node;
  const std::uint64_t p = kdeSplit(rows, m_positions, first, last, m_settings.dimension);
  if (p == first || p == last) return &node;
  node.left = recursiveBuild(rows, first, p, leafSize);
  node.right = recursiveBuild(rows, p, last, leafSize);
  return &node;
}

template <TreeType TT, DistanceType D>
void BinaryTree<TT, D>::initTreeNode(Node& node, RowPointers rows) {
  const std::uint64_t d = m_settings.dimension;
  node.bounds = m_bounds.size();
  if constexpr (TT == TreeType::KD) {
    m_bounds.resize(node.bounds + 2 * d);
    double* lower = m_bounds.data() + node.bounds;
    double* upper = lower + d;
    for (std::uint64_t i = 0; i < d; ++i) {
      lower[i] = rows[m_positions[node.first]][i];
      upper[i] = lower[i];
    }
    for (std::uint64_t k = node.first + 1; k < node.last; ++k) {
      const double* r = rows[m_positions[k]];
      for (std::uint64_t i = 0; i < d; ++i) {
        lower[i] = std::min(lower[i], r[i]);
        upper[i] = std::max(upper[i], r[i]);
      }
    }
    KIB_TRACE(TRACE_KIB_KDE, 5) << "initTreeNode KDTree.";
  } else {
    m_bounds.resize(node.bounds + d + 1, 0.0);
    double* centroid = m_bounds.data() + node.bounds;
    const double n = static_cast<double>(node.last - node.first);
    for (std::uint64_t k = node.first; k < node.last; ++k) {
      const double* r = rows[m_positions[k]];
      for (std::uint64_t i = 0; i < d; ++i) centroid[i] += r[i] / n;
    }
    double radius = 0.0;
    for (std::uint64_t k = node.first; k < node.last; ++k)
      radius = std::max(radius, m_measure.distance(rows[m_positions[k]], centroid));
    centroid[d] = radius;
    KIB_TRACE(TRACE_KIB_KDE, 5) << "initTreeNode BallTree.";
  }
}

template <TreeType TT, DistanceType D>
void BinaryTree<TT, D>::getMinMaxDistance(const Node& node, const double* x, double& minDist, double& maxDist) const {
  const std::uint64_t d = m_settings.dimension;
  const double* b = m_bounds.data() + node.bounds;
  if constexpr (TT == TreeType::KD) {
    const double* lower = b;
    const double* upper = b + d;
    double lo = 0.0, hi = 0.0;
    for (std::uint64_t i = 0; i < d; ++i) {
      const double a = lower[i] - x[i];
      const double c = x[i] - upper[i];
      const double gap = (a + std::fabs(a) + c + std::fabs(c)) * 0.5;
      const double far = std::max(std::fabs(c), std::fabs(a));
      lo = m_measure.fold(lo, gap);
      hi = m_measure.fold(hi, far);
    }
    minDist = m_measure.finish(lo);
    maxDist = m_measure.finish(hi);
    KIB_TRACE(TRACE_KIB_KDE, 5) << "getMinMaxDistance KDTree " << minDist << "," << maxDist;
  } else {
    const double dc = m_measure.distance(b, x);
    const double radius = b[d];
    minDist = dc - radius > 0.0 ? dc - radius : 0.0;
    maxDist = dc + radius;
    KIB_TRACE(TRACE_KIB_KDE, 5) << "getMinMaxDistance BallTree " << minDist << "," << maxDist;
  }
}

// Once the global test has stopped the walk, each node still to visit is
// met in walk order and stays at its bounds: by its own share of the
// tolerance, or by the global test, which holds for all of them.
template <TreeType TT, DistanceType D>
void BinaryTree<TT, D>::traceSettled(const Query& query, const std::vector<Pending>& pending, double G) const {
  const double lkn = m_logNorm;
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    if (lkn + it->localSpread - it->node->logCount + query.logN <=
        BasicCalculator::logAddExp(query.logAtol, it->localMin + (lkn + query.logRtol)))
      KIB_TRACE(TRACE_KIB_KDE, 5) << "recursiveKDE localMinBound " << it->localMin;
    else
      KIB_TRACE(TRACE_KIB_KDE, 5) << "recursiveKDE globalMinBound " << G;
  }
}

template <TreeType TT, DistanceType D>
double BinaryTree<TT, D>::kernelDensityEstimation(const double* x, FittingList* ids) const {
  const double N = static_cast<double>(m_points.size());
  if (m_root == nullptr) return kNegInf;
  const BasicCalculator calc = kdeCalculator(m_settings, N);
  const double logN = std::log(N);
  double minDist = 0.0, maxDist = 0.0;
  getMinMaxDistance(*m_root, x, minDist, maxDist);
  double G = logN + calc.computeLogKernel(maxDist);
  const double t = logN + calc.computeLogKernel(minDist);
  double S = G >= t ? kNegInf : t + std::log(1.0 - std::exp(G - t));
  const Query query{calc, logN, std::log(calc.absoluteTolerance), std::log(calc.relativeTolerance)};
  refineKDE(query, x, G, S, ids);
  return m_logNorm + BasicCalculator::logAddExp(G, S - kKdeLog2) - logN;
}

template <TreeType TT, DistanceType D>
void BinaryTree<TT, D>::refineKDE(const Query& query, const double* x, double& G, double& S, FittingList* ids) const {
  const BasicCalculator& calc = query.calc;
  const double lkn = m_logNorm;
#ifdef ZFN_VECTOR_MATH_AVX2
  // the leaves' exponentials four at a time, and for the Gaussian kernel
  // over Euclidean distances their log kernels too
  const bool expAvx2 = vectorMathHasAvx2Fma();
  const bool vectorised = expAvx2 && D == DistanceType::Euclidean && calc.kernel == KERNEL_GAUSSIAN &&
                          calc.bandwidth * calc.bandwidth >= std::numeric_limits<double>::min();
#endif
  // The nodes still to visit, the next one last: a node's right child waits
  // below its left one, so that the walk is the depth-first recursion, left
  // subtree first. Kept per thread between queries.
  thread_local std::vector<Pending> pending;
  pending.clear();
  // G and S are running sums: removing a node's bounds subtracts them, and
  // what is left is known only to the rounding of the largest value the sum
  // held (its peak). When every kernel term lies far below the root's
  // bounds, that rounding can be all that is left. So before the sums stop
  // the refinement or give the estimate, their rounding is weighed against
  // the tolerance, and where it is not far below it they are summed afresh
  // from their parts: the settled nodes' bounds and leaf sums (only ever
  // added to) and the pending nodes' bounds. A sum that falls far below its
  // peak (a subtraction that took nearly all of it) is summed afresh at once.
  // The settled parts are kept as they come and summed only then: the
  // stopped nodes' bounds, and each leaf block's sum as e^top * terms.
  thread_local std::vector<std::pair<double, double>> stopped, leafSums;
  stopped.clear();
  leafSums.clear();
  double peakMin = G, peakSpread = S;
  std::uint64_t updates = 0;
  const auto resum = [&](const Pending* popped) {
    // two passes: the largest part, then one exponential a part; a part that
    // is not a number makes its sum one
    double topMin = kNegInf, topSpread = kNegInf;
    // (only a part that is not a number makes a running sum one)
    bool nanMin = std::isnan(G), nanSpread = std::isnan(S);
    const auto scan = [&](double min, double spread) {
      nanMin = nanMin || std::isnan(min);
      nanSpread = nanSpread || std::isnan(spread);
      topMin = std::max(topMin, min);
      topSpread = std::max(topSpread, spread);
    };
    for (const auto& [min, spread] : stopped) scan(min, spread);
    for (const auto& [terms, top] : leafSums) {
      nanMin = nanMin || std::isnan(terms) || std::isnan(top);
      topMin = std::max(topMin, top);
    }
    if (popped != nullptr) scan(popped->localMin, popped->localSpread);
    for (const Pending& p : pending) scan(p.localMin, p.localSpread);
    const bool anyMin = !nanMin && topMin >= -std::numeric_limits<double>::max();
    const bool anySpread = !nanSpread && topSpread >= -std::numeric_limits<double>::max();
    double sumMin = 0.0, sumSpread = 0.0;
    const auto add = [&](double min, double spread) {
      if (anyMin) sumMin += std::exp(min - topMin);
      if (anySpread) sumSpread += std::exp(spread - topSpread);
    };
    for (const auto& [min, spread] : stopped) add(min, spread);
    if (anyMin)
      for (const auto& [terms, top] : leafSums) sumMin += terms * std::exp(top - topMin);
    if (popped != nullptr) add(popped->localMin, popped->localSpread);
    for (const Pending& p : pending) add(p.localMin, p.localSpread);
    G = nanMin ? std::numeric_limits<double>::quiet_NaN() : anyMin ? std::log(sumMin) + topMin : kNegInf;
    S = nanSpread ? std::numeric_limits<double>::quiet_NaN() : anySpread ? std::log(sumSpread) + topSpread : kNegInf;
    peakMin = G;
    peakSpread = S;
    updates = 0;
  };
  const auto settle = [&]() {
    ++updates;
    peakMin = std::max(peakMin, G);
    peakSpread = std::max(peakSpread, S);
    if (G < peakMin - kKdeDrift || S < peakSpread - kKdeDrift) resum(nullptr);
  };
  const auto allowance = [&]() { return BasicCalculator::logAddExp(query.logAtol, G + (lkn + query.logRtol)); };
  // the running sums' rounding lies well below the tolerance
  const auto exactEnough = [&]() {
    const double rounding = std::max(peakMin, peakSpread) + std::log(8.0 * static_cast<double>(updates + 1) * kKdeEps);
    return lkn + rounding <= allowance() - kKdeLog2 * 4.0;
  };
  pending.push_back({m_root, G, S});
  while (!pending.empty()) {
    const Pending item = pending.back();
    pending.pop_back();
    const Node& node = *item.node;
    const double m = item.localMin, s = item.localSpread;
    // the node's contribution is known to its share of the tolerance: it stays at its bounds
    if (lkn + s - node.logCount + query.logN <= BasicCalculator::logAddExp(query.logAtol, m + (lkn + query.logRtol))) {
      KIB_TRACE(TRACE_KIB_KDE, 5) << "recursiveKDE localMinBound " << m;
      stopped.emplace_back(m, s);
      continue;
    }
    // the whole sum is known within the tolerances: this node and every
    // node still to visit stay at their bounds (the walk only traces them)
    if (lkn + S <= allowance()) {
      if (!exactEnough()) resum(&item);
      if (lkn + S <= allowance()) {
        KIB_TRACE(TRACE_KIB_KDE, 5) << "recursiveKDE globalMinBound " << G;
        if (Diagnose::traceEnabled(TRACE_KIB_KDE, 5)) traceSettled(query, pending, G);
        return;
      }
    }
    if (node.left == nullptr) {
      KIB_TRACE(TRACE_KIB_KDE, 5) << "recursiveKDE inside leaf node";
      G = kdeRemove(G, m);
      S = kdeRemove(S, s);
      // G = log(e^G + sum_p K(p)), one logarithm per 64 points: the terms
      // are scaled by their largest value first
      double logK[64];
      double top = G;
      for (std::uint64_t i0 = node.first; i0 < node.last; i0 += 64) {
        const std::uint64_t i1 = std::min<std::uint64_t>(node.last, i0 + 64);
        double blockTop = kNegInf;
        bool nan = false;
#ifdef ZFN_VECTOR_MATH_AVX2
        if (vectorised)
          kdeGaussianEuclideanAvx2(x, m_points.data() + i0, i1 - i0, m_settings.dimension, calc.bandwidth, logK);
        else
#endif
          for (std::uint64_t i = i0; i < i1; ++i)
            logK[i - i0] = calc.computeLogKernel(m_measure.distance(x, m_points[i]));
        for (std::uint64_t i = 0; i < i1 - i0; ++i) {
          blockTop = std::max(blockTop, logK[i]);
          nan = nan || std::isnan(logK[i]);
        }
        top = std::max(top, blockTop);
        if (top < -std::numeric_limits<double>::max()) continue;  // every term so far is zero
        // the block's terms, each scaled by e^-shift
        const auto scaledSum = [&](double shift) {
#ifdef ZFN_VECTOR_MATH_AVX2
          if (expAvx2 && !nan) return kdeScaledExpSumAvx2(logK, i1 - i0, shift);
#endif
          double sum = 0.0;
          for (std::uint64_t i = i0; i < i1; ++i) sum += std::exp(logK[i - i0] - shift);
          return sum;
        };
        const double terms = scaledSum(top);
        G = std::log((G == top ? 1.0 : std::exp(G - top)) + terms) + top;
        if (blockTop < -std::numeric_limits<double>::max()) {
          // every term of the block is zero
        } else if (blockTop < top - kKdeScaleRange) {
          // the block's terms are below the range of top's scale: kept on their own
          leafSums.emplace_back(scaledSum(blockTop), blockTop);
        } else {
          leafSums.emplace_back(terms, top);
        }
      }
      if (ids != nullptr)
        for (std::uint64_t i = node.first; i < node.last; ++i) ids->push_back(m_positions[i]);
      KIB_TRACE(TRACE_KIB_KDE, 5) << "recursiveKDE leaf node result " << G;
      settle();
      continue;
    }
    KIB_TRACE(TRACE_KIB_KDE, 5) << "recursiveKDE inside non-leaf node";
    double childMin[2], childSpread[2];
    const Node* children[2] = {node.left, node.right};
    for (int c = 0; c < 2; ++c) {
      double lo = 0.0, hi = 0.0;
      getMinMaxDistance(*children[c], x, lo, hi);
      const double lognc = children[c]->logCount;
      childMin[c] = lognc + calc.computeLogKernel(hi);
      const double upper = lognc + calc.computeLogKernel(lo);
      childSpread[c] = childMin[c] >= upper ? kNegInf : BasicCalculator::logSubExp(upper, childMin[c]);
    }
    G = kdeRemove(G, m);
    G = BasicCalculator::logAddExp(G, childMin[0]);
    G = BasicCalculator::logAddExp(G, childMin[1]);
    S = kdeRemove(S, s);
    S = BasicCalculator::logAddExp(S, childSpread[0]);
    S = BasicCalculator::logAddExp(S, childSpread[1]);
    pending.push_back({children[1], childMin[1], childSpread[1]});
    pending.push_back({children[0], childMin[0], childSpread[0]});
    settle();
  }
  if (!exactEnough()) resum(nullptr);
}

template class CalculatorPseudoTree<DistanceType::Manhattan>;
template class CalculatorPseudoTree<DistanceType::Euclidean>;
template class CalculatorPseudoTree<DistanceType::Minkowski>;
template class CalculatorPseudoTree<DistanceType::Chebyshev>;
template class BinaryTree<TreeType::KD, DistanceType::Manhattan>;
template class BinaryTree<TreeType::KD, DistanceType::Euclidean>;
template class BinaryTree<TreeType::KD, DistanceType::Minkowski>;
template class BinaryTree<TreeType::KD, DistanceType::Chebyshev>;
template class BinaryTree<TreeType::Ball, DistanceType::Manhattan>;
template class BinaryTree<TreeType::Ball, DistanceType::Euclidean>;

}  // namespace KDE
}  // namespace ZFN_KIB
