/*
 * Tests whether an extreme value lies too far from the mean, comparing G, its distance in standard
 * deviations, with a critical value. The single tests make one pass over a shared model: checkAux
 * fills in n, mean, sd and the critical value, then check() stores the tested value, and
 * calculateU reads n, mean and value back, so it must come last. The repeated test sorts once,
 * then narrows a window from either end, building a model per round and borrowing only calculateT.
 */
#include "DataPreProcessing/OutlierDetection/GrubbsTest/GrubbsTester.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Utilities/StatisticKernels/BasicStatFunc.h"
#include "Utilities/StatisticKernels/PValueCalc.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

double GrubbsTester::calculateT(double p, std::uint32_t n) {
  // For a small lower-tail p the quantile is negative; only its square is used, so the sign does
  // not matter.
  const double t = STAT::tQuantile(static_cast<double>(n) - 2.0, p);
  const double nn = static_cast<double>(n);
  return (nn - 1.0) / std::sqrt(nn) * std::sqrt(t * t / (nn - 2.0 + t * t));
}

void GrubbsTester::checkAux(const double* first, const double* last, int mode, double alpha) {
  m_model.n = static_cast<std::uint32_t>(last - first);
  m_model.mode = mode;
  m_model.alpha = alpha;
  STAT::statMean(first, last, 1, m_model.mean);
  double variance = 0.0;
  STAT::statVarianceWithSampleMean(first, last, 1, m_model.mean, variance);
  m_model.sd = std::sqrt(variance);
  const double n = static_cast<double>(m_model.n);
  // Alpha is shared among the n candidates, and halved again when either end may be tested: alpha
  // 0.05 with n = 10 gives p = 0.005 one-sided, 0.0025 two-sided.
  m_model.critical = calculateT(mode == GrubbsTesterModel::TWO_SIDED ? alpha / (2.0 * n) : alpha / n, m_model.n);
}

double GrubbsTester::calculateU(const double* first, const double* last) const {
  const double n = static_cast<double>(m_model.n);
  const double x = m_model.value;
  const double reduced = (n * m_model.mean - x) / (n - 1.0);
  double others = 0.0, all = 0.0;
  for (const double* y = first; y != last; ++y) {
    others += (*y - reduced) * (*y - reduced);
    all += (*y - m_model.mean) * (*y - m_model.mean);
  }
  // The loop also counted x among the others, so its term is taken out here. For 1, 2, 3, 4, 10
  // and x = 10: mean 4, reduced 2.5, (61.25 - 56.25) / 50 = 0.1.
  return (others - (x - reduced) * (x - reduced)) / all;
}

template <int M>
int GrubbsTestWrapper<M>::check() {
  if (m_count == 0) return kGrubbsNoValues;
  if (m_count <= 4) return kGrubbsTooFew;
  const double* first = m_values;
  const double* last = m_values + m_count;
  m_tester.checkAux(first, last, M, m_alpha);
  GrubbsTesterModel& m = m_tester.model();
  const double* largest = std::max_element(first, last);
  const double* smallest = std::min_element(first, last);
  // the two-sided test takes the smallest value on a tie
  const bool maximum = M == 0 || (M == 2 && (*largest - m.mean) > (m.mean - *smallest));
  const double* tested = maximum ? largest : smallest;
  m.side = maximum ? 0 : 1;
  m.row = static_cast<std::uint32_t>(tested - first);
  m.value = *tested;
  m.G = std::fabs(m.value - m.mean) / m.sd;
  m.U = m_tester.calculateU(first, last);
  // If sd and the deviation are both 0, G is NaN, the comparison is false and no outlier is
  // reported.
  return m.G > m.critical ? kGrubbsOutlier : kGrubbsNoOutlier;
}

int GrubbsRepeatTester::check() {
  if (m_count == 0) return kGrubbsNoValues;
  if (m_count <= 4) return kGrubbsTooFew;
  std::vector<std::uint32_t, qtk::stl_allocator<std::uint32_t>> order(m_count, 0u,
                                                                      qtk::stl_allocator<std::uint32_t>(m_allocator));
  std::iota(order.begin(), order.end(), 0u);
  // Sorting row indices keeps each value's original row for the model; equal values stay in row
  // order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return m_values[a] < m_values[b]; });
  std::vector<double, qtk::stl_allocator<double>> y(m_count, 0.0, qtk::stl_allocator<double>(m_allocator));
  for (std::uint32_t i = 0; i < m_count; ++i) y[i] = m_values[order[i]];
  double total = 0.0;
  STAT::statSum(y.data(), y.data() + m_count, 1, total);
  std::uint32_t lo = 0, hi = m_count - 1, k = m_count;
  for (bool firstRound = true;; firstRound = false) {
    const double mean = total / k;
    double ss = 0.0;
    for (std::uint32_t i = lo; i <= hi; ++i) ss += (y[i] - mean) * (y[i] - mean);
    if (!std::isfinite(ss)) STAT::raiseSumOverflow("statVarianceWithSampleMean");
    const double sd = std::sqrt(ss / (k - 1));
    GrubbsTesterModel m;
    m.mode = GrubbsTesterModel::TWO_SIDED;
    m.n = k;
    m.alpha = m_alpha;
    m.mean = mean;
    m.sd = sd;
    std::uint32_t at;
    // On a tie the largest value is taken. Either branch shrinks the window at once, while k still
    // counts the tested value until the round ends.
    if (mean - y[lo] > y[hi] - mean) {
      at = lo++;
      m.side = 1;
    } else {
      at = hi--;
      m.side = 0;
    }
    m.value = y[at];
    m.row = order[at];
    total -= m.value;
    m.critical = GrubbsTester::calculateT(m_alpha / (2.0 * k), k);
    m.G = std::fabs(m.value - mean) / sd;
    // Written as a negation so that a NaN G also stops the loop. The failing round is not stored,
    // so m_models holds outliers only.
    if (!(m.G > m.critical)) return firstRound ? kGrubbsNoOutlier : kGrubbsOutlier;
    const double reduced = (k * mean - m.value) / (k - 1);
    double others = 0.0, rest = 0.0;
    for (std::uint32_t i = lo; i <= hi; ++i) {
      others += (y[i] - reduced) * (y[i] - reduced);
      rest += (y[i] - mean) * (y[i] - mean);
    }
    // The window no longer holds the tested value, so its squared deviation is added back for the
    // full sum.
    m.U = others / (rest + (m.value - mean) * (m.value - mean));
    m_models.push_back(m);
    if (--k <= 4) return kGrubbsOutlier;
  }
}

template class GrubbsTestWrapper<0>;
template class GrubbsTestWrapper<1>;
template class GrubbsTestWrapper<2>;

}  // namespace ZFN_KIB
