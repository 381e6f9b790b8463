/*
 * Runs PELT under several penalties and keeps the result at the corner of the loss curve. solve()
 * records the low and the high penalty first, at indices 0 and 1, then one of the two searches
 * adds runs between them, and the spline picks a number of change points that is mapped back to a
 * run. m_lossCurve and m_penaltyRuns grow together, so one index names the same run in both.
 */
#include "TimeSeries/ChangePointDetection/AdpPelt.h"

#include <algorithm>
#include <type_traits>

#include "TimeSeries/ChangePointDetection/Cost.h"
#include "TimeSeries/ChangePointDetection/CubicSpline.h"
#include "services/kibDefines.h"

namespace ZFN_KIB::cpd {

template <class CostT>
AdpPelt::Point AdpPelt::run(const CostT& cost, double beta, bool record) {
  m_innerPelt->solve(cost, beta);
  const DetectionSummary& inner = m_innerPelt->summary();
  m_lastChangePoints.assign(inner.changePoints.begin(), inner.changePoints.end());
  const Point p(inner.changePoints.size(), inner.totalLoss);
  if (record) {
    m_lossCurve.push_back(p);
    m_penaltyRuns.emplace_back(beta, m_lastChangePoints);
  }
  return p;
}

template <class CostT>
void AdpPelt::intervalSearch(const CostT& cost, Point lo, std::size_t loIndex, Point hi, std::size_t hiIndex) {
  // Counts that are equal or one apart leave nothing to find between them; past this test the
  // divisor below is at least 2.
  if (lo.first <= hi.first + 1) return;
  ++m_summary.iterations;
  if (m_summary.iterations > m_config.maxIteration) return;
  KIB_TRACE(TRACE_KIB_CPDETECTION, 3) << "AdpPelt: optimizing algorithm run -- " << m_summary.iterations;
  // The penalty at which loss plus penalty times count is equal for both runs: lo = (9, 100) and
  // hi = (4, 150) give 50 / 5 = 10, and 100 + 90 = 150 + 40.
  const double beta = (hi.second - lo.second) / static_cast<double>(lo.first - hi.first);
  if (beta >= m_penaltyRuns[hiIndex].first || beta < m_penaltyRuns[loIndex].first) return;
  const Point mid = run(cost, beta, true);
  // Taken before the recursion, because the nested runs append to the curve.
  const std::size_t j = m_lossCurve.size() - 1;
  intervalSearch(cost, lo, loIndex, mid, j);
  intervalSearch(cost, mid, j, hi, hiIndex);
}

template <class CostT>
void AdpPelt::gridSearch(const CostT& cost) {
  const std::uint64_t steps = m_config.maxIteration;
  for (std::uint64_t i = 1; i < steps; ++i) {
    ++m_summary.iterations;
    KIB_TRACE(TRACE_KIB_CPDETECTION, 3) << "AdpPelt: optimizing algorithm run -- " << m_summary.iterations;
    const double beta =
        (m_penaltyRuns[1].first - m_penaltyRuns[0].first) / static_cast<double>(steps) * static_cast<double>(i) +
        m_penaltyRuns[0].first;
    const Point p = run(cost, beta, false);
    // A repeated count ends the search unrecorded. The first pass compares with the high-penalty
    // run, later passes with the grid run before.
    if (p.first == m_lossCurve.back().first) return;
    m_lossCurve.push_back(p);
    m_penaltyRuns.emplace_back(beta, m_lastChangePoints);
  }
}

template <class CostT>
void AdpPelt::solve(const CostT& cost) {
  m_innerPelt.emplace(m_config, m_allocator);
  if (m_config.penaltyLow > m_config.penaltyHigh) return;
  const Point low = run(cost, m_config.penaltyLow, true);
  const Point high = run(cost, m_config.penaltyHigh, true);
  m_summary.iterations = 0;
  if constexpr (std::is_same_v<CostT, CostType<Cost::Normal_MSE>>)
    intervalSearch(cost, low, 0, high, 1);
  else
    gridSearch(cost);

  const CubicSpline spline(m_lossCurve, m_allocator);
  const std::uint64_t corner = spline.findCorner();
  // The spline and this search both keep the first recorded run of a count, so the knot and the
  // chosen run agree.
  std::size_t j = 0;
  const auto at =
      std::find_if(m_lossCurve.begin(), m_lossCurve.end(), [corner](const Point& p) { return p.first == corner; });
  // no run at the corner only when every slope is undefined: the run of
  // the lowest penalty stands
  if (at != m_lossCurve.end()) j = static_cast<std::size_t>(at - m_lossCurve.begin());
  m_summary.optimalPenalty = m_penaltyRuns[j].first;
  m_summary.changePoints.assign(m_penaltyRuns[j].second.begin(), m_penaltyRuns[j].second.end());
  m_summary.totalLoss = m_lossCurve[j].second;
}

#define ZFN_CPD_ADPPELT_INSTANCE(NAME) template void AdpPelt::solve(const CostType<Cost::NAME>&);
ZFN_CPD_PENALISED_COSTS(ZFN_CPD_ADPPELT_INSTANCE)
#undef ZFN_CPD_ADPPELT_INSTANCE

}  // namespace ZFN_KIB::cpd
