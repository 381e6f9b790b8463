// AdpPelt: PELT with a penalty of its own choice. It runs PELT for several
// penalties between penaltyLow and penaltyHigh (RANGED_PENALITIES), records
// each run's (number of change points, total loss), fits a natural cubic
// spline through these points and returns the run at the corner of the
// curve. For "Normal_MSE" the penalties come from a recursive interval
// search, for the other costs from an even grid of maxIteration steps.
// Writes changePoints, totalLoss, optimalPenalty and iterations.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <qtk/containers.h>

#include "TimeSeries/ChangePointDetection/Detection.h"
#include "TimeSeries/ChangePointDetection/Pelt.h"

namespace ZFN_KIB::cpd {

// The inner PELT, the runs' loss curve and change points and the spline
// are held by the search's allocator.
class AdpPelt : public Detection<AdpPelt> {
public:
  AdpPelt(const DetectionConfig& config, qtk::allocator& allocator)
      : Detection(config, allocator), m_lastChangePoints(allocator), m_lossCurve(allocator), m_penaltyRuns(allocator) {}
  template <class CostT>
  void solve(const CostT& cost);
  using Detection::solve;

  // (number of change points, total loss) and (penalty, change points) of
  // every recorded run, in recording order.
  using Point = std::pair<std::uint64_t, double>;
  using ChangePoints = qtk::vector<std::uint64_t>;
  const qtk::vector<Point>& lossCurve() const { return m_lossCurve; }
  const qtk::vector<std::pair<double, ChangePoints>>& penaltyRuns() const { return m_penaltyRuns; }

private:
  template <class CostT>
  Point run(const CostT& cost, double beta, bool record);
  template <class CostT>
  void intervalSearch(const CostT& cost, Point lo, std::size_t loIndex, Point hi, std::size_t hiIndex);
  template <class CostT>
  void gridSearch(const CostT& cost);

  std::optional<Pelt> m_innerPelt;
  ChangePoints m_lastChangePoints;
  qtk::vector<Point> m_lossCurve;
  qtk::vector<std::pair<double, ChangePoints>> m_penaltyRuns;
};

}  // namespace ZFN_KIB::cpd
