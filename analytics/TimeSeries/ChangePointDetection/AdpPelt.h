// AdpPelt: PELT with a penalty of its own choice. It runs PELT for several
// penalties between penaltyLow and penaltyHigh (RANGED_PENALITIES), records
// each run's (number of change points, total loss), fits a natural cubic
// spline through these points and returns the run at the corner of the
// curve. For "Normal_MSE" the penalties come from a recursive interval
// search, for the other costs from an even grid of maxIteration steps.
// Writes changePoints, totalLoss, optimalPenalty and iterations.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "TimeSeries/ChangePointDetection/Detection.h"
#include "TimeSeries/ChangePointDetection/Pelt.h"

namespace ZFN_KIB::cpd {

class AdpPelt : public Detection<AdpPelt> {
public:
  using Detection::Detection;
  template <class CostT>
  void solve(const CostT& cost);
  using Detection::solve;

  // (number of change points, total loss) and (penalty, change points) of
  // every recorded run, in recording order.
  const std::vector<std::pair<std::uint64_t, double>>& lossCurve() const { return m_lossCurve; }
  const std::vector<std::pair<double, std::vector<std::uint64_t>>>& penaltyRuns() const { return m_penaltyRuns; }

private:
  using Point = std::pair<std::uint64_t, double>;
  template <class CostT>
  Point run(const CostT& cost, double beta, bool record);
  template <class CostT>
  void intervalSearch(const CostT& cost, Point lo, std::size_t loIndex, Point hi, std::size_t hiIndex);
  template <class CostT>
  void gridSearch(const CostT& cost);

  std::unique_ptr<Pelt> m_innerPelt;
  std::vector<std::uint64_t> m_lastChangePoints;
  std::vector<Point> m_lossCurve;
  std::vector<std::pair<double, std::vector<std::uint64_t>>> m_penaltyRuns;
};

}  // namespace ZFN_KIB::cpd
