// SimulatedAnnealing: a bounded random walk with the logarithmic cooling
// T = 10 / ln(k + 1.7182818), k the evaluations so far. Each move steps every
// coordinate by a tenth of its range up or down (a ran0 draw decides the
// sign); a move that would reach a bound goes halfway toward it instead. A
// worse point is accepted with probability exp(-|f_new - f_cur| / T) against
// a ran1 draw. Both draws share one generator word (setSeed). Stops on
// "MAX_ITERATION" (the evaluation count reaches the iteration limit),
// "CONSECUTIVE_REJECTION" (more than the rejection limit in a row; 0: no
// limit) or "TEMPERATURE" (T below 0.01). The time budget must be non-zero
// but is not consulted.
//
//   SimulatedAnnealing sa(model, bounds, 0);
//   sa.setSeed(17); sa.getRandomPoint(start, d); sa.optimize(start, 100);
#pragma once

#include "Utilities/AheadOptimizer/ForecastOptimizer.h"
#include "Utilities/AheadOptimizer/ParkMillerRandom.h"

namespace ZFN_KIB {

class SimulatedAnnealing : public ForecastOptimizer {
public:
  // The generator word starts from the processor clock until setSeed.
  SimulatedAnnealing(std::shared_ptr<ForecastModel> model, qtk::allocator& allocator, const std::vector<double>& bounds,
                     std::uint32_t maxConsecutiveRejections = 0);

  void optimize(const std::vector<double>& start, int iterationLimit) override;
  void setSeed(int seed) override { m_word = seed; }
  // Raises ERR_KIB_AHEAD_BUDGET for 0 (the budget stays unchanged).
  void setTimeBudget(std::uint32_t microseconds) override;
  void getRandomPoint(std::vector<double>& point, std::size_t count) override;

  // The two streams (exposed for tests).
  double uniform() { return m_shuffle.next(m_word); }
  std::int32_t signDraw() { return parkMillerRan0(m_word); }

private:
  const std::vector<double>& m_bounds;
  std::int32_t m_word;
  ParkMillerShuffle m_shuffle;
  std::uint32_t m_maxConsecutiveRejections;
};

}  // namespace ZFN_KIB
