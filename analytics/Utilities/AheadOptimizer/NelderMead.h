// NelderMead: a bounded, adaptive Nelder-Mead simplex search. Every point is
// clamped into the bounds; with the adaptive flag and p >= 2 parameters the
// coefficients are expansion 1 + 2/p, contraction 0.75 - 1/(2p), shrink
// 1 - 1/p (otherwise 2, 0.5, 0.5). It stops when the time budget is used up
// ("EXECUTION_TIME") or, after at least 10 counted evaluations, when the
// worst and best vertex errors differ by less than the value tolerance or
// all their coordinates by at most the coordinate tolerance
// ("ERROR_DIFFERENCE"); a simplex without a finite error goes on until one
// of these holds. The iteration limit of optimize is not used.
//
//   NelderMead nm(model, 0.1, true, 1e-10, 1e-12, bounds);
//   nm.setTimeBudget(2000000);
//   nm.optimize(start, 100);        // nm.bestPoint, nm.bestValue
#pragma once

#include "Utilities/AheadOptimizer/ForecastOptimizer.h"

namespace ZFN_KIB {

class NelderMead : public ForecastOptimizer {
public:
  NelderMead(std::shared_ptr<ForecastModel> model, double initialStep, bool adaptive, double valueTolerance,
             double coordinateTolerance, qtk::allocator& allocator, const std::vector<double>& bounds)
      : ForecastOptimizer(std::move(model), allocator),
        m_initialStep(initialStep),
        m_adaptive(adaptive),
        m_valueTolerance(valueTolerance),
        m_coordinateTolerance(coordinateTolerance),
        m_bounds(bounds) {}

  void optimize(const std::vector<double>& start, int iterationLimit) override;
  void setSeed(int /*seed*/) override {}
  void setTimeBudget(std::uint32_t microseconds) override { timeBudget = microseconds; }
  // Each coordinate from a generator seeded afresh by the processor clock.
  void getRandomPoint(std::vector<double>& point, std::size_t count) override;

  // A vertex: the d coordinates followed by the vertex's error.
  using Vertex = std::vector<double>;
  static constexpr std::size_t kBestSlot = 1, kWorstSlot = 0;
  // Swaps every vertex at or below the running minimum into the best slot,
  // then every vertex at or above the running maximum into the worst slot
  // (both in index order, updating the running values).
  static void reorderSimplex(std::vector<Vertex>& simplex, double& minimum, double& maximum);

private:
  double clampTo(std::size_t j, double v) const;
  double evaluate(Vertex& v, bool counted);
  // lower + |upper - lower| u, u from a generator seeded by the clock.
  static double getRandomNumber(double lower, double upper);

  double m_initialStep;
  bool m_adaptive;
  double m_valueTolerance;
  double m_coordinateTolerance;
  std::uint64_t m_startTime = 0;
  std::uint64_t m_lastTime = 0;
  const std::vector<double>& m_bounds;
};

}  // namespace ZFN_KIB
