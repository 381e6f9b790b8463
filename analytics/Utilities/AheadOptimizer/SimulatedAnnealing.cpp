/*
 * Walks randomly inside the bounds, keeping the best point apart from the current one. optimize
 * fits the start, then repeats a cycle of moving all coordinates, fitting, and accepting or
 * restoring. Sign draws and acceptance draws advance the same word, so their order determines the
 * sequence a seed produces.
 */
#include "Utilities/AheadOptimizer/SimulatedAnnealing.h"

#include <cmath>
#include <ctime>

#include "services/kibCancel.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

SimulatedAnnealing::SimulatedAnnealing(std::shared_ptr<ForecastModel> model, qtk::allocator& allocator,
                                       const std::vector<double>& bounds, std::uint32_t maxConsecutiveRejections)
    : ForecastOptimizer(std::move(model), allocator),
      m_bounds(bounds),
      m_maxConsecutiveRejections(maxConsecutiveRejections) {
  m_word = static_cast<std::int32_t>(std::clock());
  if (m_word == -1) m_word = static_cast<std::int32_t>(std::clock());
}

void SimulatedAnnealing::setTimeBudget(std::uint32_t microseconds) {
  if (microseconds == 0)
    KIB_RAISE(ERR_KIB_AHEAD_BUDGET, "APPEND", "The given time budget should be greater than 0.", "ALGORITHM",
              "Simulated Annealing");
  timeBudget = microseconds;
}

void SimulatedAnnealing::getRandomPoint(std::vector<double>& point, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const double lower = m_bounds.at(2 * i), upper = m_bounds.at(2 * i + 1);
    point.at(i) = lower + std::fabs(upper - lower) * uniform();
  }
}

void SimulatedAnnealing::optimize(const std::vector<double>& start, int iterationLimit) {
  std::vector<double> current = start;
  double fCurrent = m_model->fit(current);
  ++evaluations;
  bestPoint.assign(current.begin(), current.end());
  bestValue = fCurrent;
  std::uint32_t rejections = 0;
  // A negative limit wraps to a huge one: -1 becomes 4294967295.
  const std::uint64_t limit = static_cast<std::uint64_t>(static_cast<std::uint32_t>(iterationLimit));
  std::vector<double> saved;
  for (;;) {
    const double temperature = 10.0 / std::log(static_cast<double>(evaluations) + 1.7182818);
    saved = current;
    for (std::size_t j = 0; j < current.size(); ++j) {
      const double lower = m_bounds.at(2 * j), upper = m_bounds.at(2 * j + 1);
      const double v = static_cast<double>(signDraw());
      // Turns the draw into a percentage from 0 to 99; odd goes up and even down, so a draw at
      // 25.3 percent steps up.
      const auto bucket = static_cast<std::int64_t>(v / static_cast<double>(kParkMillerModulus) * 100.0);
      const double sign = bucket % 2 != 0 ? 1.0 : -1.0;
      const double candidate = current[j] + 0.1 * (upper - lower) * sign;
      // Halving the distance keeps the point off the bound: in a range of 0 to 1, 0.05 stepping
      // down becomes 0.025.
      if (candidate <= lower)
        current[j] -= 0.5 * (current[j] - lower);
      else if (candidate >= upper)
        current[j] += 0.5 * (upper - current[j]);
      else
        current[j] = candidate;
    }
    kibPollCancel();  // a fit is a pass over the series
    const double fNew = m_model->fit(current);
    ++evaluations;
    // An improvement gets 1, which exceeds any capped draw and is therefore accepted. A point
    // worse by 2 at temperature 10 gets exp(-0.2), about 0.82.
    const double p = fNew < fCurrent ? 1.0 : std::exp(-std::fabs(fNew - fCurrent) / temperature);
    if (fNew < bestValue) {
      bestPoint.assign(current.begin(), current.end());
      bestValue = fNew;
    }
    const double u = uniform();
    if (p > u) {
      if (temperature < 0.01) {
        stopCondition = kStopTemperature;
        return;
      }
      fCurrent = fNew;
      rejections = 0;
    } else {
      // Only the coordinates need restoring, because fCurrent is not changed until a move is
      // accepted.
      current = saved;
      if (temperature < 0.01) {
        stopCondition = kStopTemperature;
        return;
      }
      ++rejections;
      // A limit of 3 stops at the fourth rejection in a row.
      if (m_maxConsecutiveRejections != 0 && rejections > m_maxConsecutiveRejections) {
        stopCondition = kStopConsecutiveRejection;
        return;
      }
    }
    // The count includes the fit of the start, and the test follows a move, so at least one move
    // is made whatever the limit.
    if (evaluations >= limit) {
      stopCondition = kStopMaxIteration;
      return;
    }
  }
}

}  // namespace ZFN_KIB
