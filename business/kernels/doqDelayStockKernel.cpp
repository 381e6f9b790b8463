#include "kernels/doqDelayStockKernel.h"

#include <cmath>
#include <limits>

namespace businessFunctions {

namespace {
// max that keeps NaN, so a NaN running sum always stops the search in its node
double peakOf(double a, double b) { return std::isnan(a) || std::isnan(b) ? std::nan("") : (a > b ? a : b); }
}  // namespace

DelayStockCover::DelayStockCover(const double* demand, const double* days, std::size_t n)
    : m_demand(demand), m_days(days), m_n(n) {
  if (n <= kStepsBeforeSearch) return;  // no walk is long enough to search
  while (m_leaves < n) m_leaves *= 2;
  m_daySum.assign(2 * m_leaves, 0.0);
  m_dayPeak.assign(2 * m_leaves, -std::numeric_limits<double>::infinity());
  m_demandSum.assign(2 * m_leaves, 0.0);
  for (std::size_t t = 0; t < n; ++t) {
    m_daySum[m_leaves + t] = days[t];
    m_dayPeak[m_leaves + t] = days[t];
    m_demandSum[m_leaves + t] = demand[t];
  }
  for (std::size_t v = m_leaves - 1; v >= 1; --v) {
    const std::size_t l = 2 * v, r = 2 * v + 1;
    m_daySum[v] = m_daySum[l] + m_daySum[r];
    m_dayPeak[v] = peakOf(m_dayPeak[l], m_daySum[l] + m_dayPeak[r]);
    m_demandSum[v] = m_demandSum[l] + m_demandSum[r];
  }
}

std::size_t DelayStockCover::stopFrom(std::size_t from, double cover, double& spent, double& demand) const {
  // The walk goes on at period k while cover - spent > days[k], spent being
  // the days of from .. k - 1: it stops at the first k whose running sum of
  // days from `from` does not stay below the cover. Whole nodes whose peak
  // stays below are passed (their sums added), the others entered.
  spent = 0;
  demand = 0;
  std::size_t v = m_leaves + from;
  // climb: pass the remaining right parts of the nodes on the way up
  for (;;) {
    if (!(spent + m_dayPeak[v] < cover)) break;  // the stop is inside v
    spent += m_daySum[v];
    demand += m_demandSum[v];
    // next node to the right at the same or a higher level
    while (v & 1) v >>= 1;
    if (v == 0) return m_n;  // past the last period (padding never stops)
    ++v;
  }
  // descend to the first period of v where the running sum reaches the cover
  while (v < m_leaves) {
    const std::size_t l = 2 * v;
    if (!(spent + m_dayPeak[l] < cover)) {
      v = l;
    } else {
      spent += m_daySum[l];
      demand += m_demandSum[l];
      v = l + 1;
    }
  }
  const std::size_t k = v - m_leaves;
  return k < m_n ? k : m_n;
}

double DelayStockCover::closing(std::size_t i, double cover) const {
  const std::size_t n = m_n;
  double closing = 0;
  if (!(cover > 0) || i + 1 >= n) return closing;
  std::size_t j = i + 1;
  for (std::size_t steps = 0; j < n; ++j, ++steps) {
    if (steps == kStepsBeforeSearch && !m_daySum.empty()) break;
    if (cover > m_days[j]) {
      closing += m_demand[j];
      cover -= m_days[j];
      if (j == n - 1) return closing + m_demand[n - 1] * (cover / m_days[n - 1]);
    } else {
      return closing + (cover / m_days[j]) * m_demand[j];
    }
  }
  if (j >= n) return closing;
  // the rest of a long walk: from period j with `cover` days left
  double spent = 0, demand = 0;
  const std::size_t k = stopFrom(j, cover, spent, demand);
  closing += demand;
  cover -= spent;
  if (k >= n) return closing + m_demand[n - 1] * (cover / m_days[n - 1]);
  return closing + (cover / m_days[k]) * m_demand[k];
}

}  // namespace businessFunctions
