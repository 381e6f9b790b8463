// ForecastOptimizer: the frame of the derivative-free minimisers of a
// ForecastModel (NelderMead, SimulatedAnnealing). A caller configures one
// with setSeed and setTimeBudget, runs optimize, and reads the results
// (bestPoint, bestValue, elapsedTime, evaluations, stopCondition). A parent
// optimiser can instead run several children in host jobs and take over the
// result of the best one:
//
//   parent->addOptimizerJob(child, start, iterationLimit);   // per child
//   parent->parallelOptimize();     // runs them, earliest of equal bests wins
//
// Bounds: 2 d doubles for d parameters (lower bound of j at 2j, upper at
// 2j + 1), held by reference; they must outlive the optimiser.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include "Utilities/AheadOptimizer/ForecastModel.h"

namespace ZFN_KIB {

inline constexpr const char* kStopExecutionTime = "EXECUTION_TIME";
inline constexpr const char* kStopErrorDifference = "ERROR_DIFFERENCE";
inline constexpr const char* kStopTemperature = "TEMPERATURE";
inline constexpr const char* kStopConsecutiveRejection = "CONSECUTIVE_REJECTION";
inline constexpr const char* kStopMaxIteration = "MAX_ITERATION";

class ForecastOptimizer {
protected:
  std::shared_ptr<ForecastModel> m_model;
  // The optimiser's own sub-allocator "aheadOptimizerThreadAllocator", a
  // child of the allocator it was made with: its best point, stop text,
  // list of children and their job nodes live there.
  qtk::refcounted_handle<qtk::allocator> m_allocator;

public:
  using Point = std::vector<double, qtk::stl_allocator<double>>;
  using Text = std::basic_string<char, std::char_traits<char>, qtk::stl_allocator<char>>;

  ForecastOptimizer(std::shared_ptr<ForecastModel> model, qtk::allocator& allocator);
  virtual ~ForecastOptimizer() = default;
  ForecastOptimizer(const ForecastOptimizer&) = delete;
  ForecastOptimizer& operator=(const ForecastOptimizer&) = delete;

  // Searches from the start point; the base only traces.
  virtual void optimize(const std::vector<double>& start, int iterationLimit);
  virtual void setSeed(int seed) = 0;
  // Microseconds.
  virtual void setTimeBudget(std::uint32_t microseconds) = 0;
  // Writes count random coordinates, each within its bounds.
  virtual void getRandomPoint(std::vector<double>& point, std::size_t count) = 0;

  // Registers a child to run from the start point in parallelOptimize.
  void addOptimizerJob(std::shared_ptr<ForecastOptimizer> child, std::vector<double> start, int iterationLimit);
  // Runs every child's optimize in host jobs of one context and takes over
  // the results of the child with the lowest best value (the earliest on
  // ties). Raises ERR_KIB_AHEAD_NULLVALUES when there is no child; a
  // failing child fails the call.
  void parallelOptimize(const char* contextName = "context-ahead");

  const std::shared_ptr<ForecastModel>& model() const { return m_model; }

  Point bestPoint{qtk::stl_allocator<double>(*m_allocator)};
  double bestValue = std::numeric_limits<double>::max();
  double elapsedTime = 0.0;  // microseconds (Nelder-Mead only)
  std::uint64_t evaluations = 0;
  std::uint32_t timeBudget = 1000000;
  Text stopCondition{qtk::stl_allocator<char>(*m_allocator)};

  // The optimiser's node of the allocator tree.
  qtk::allocator& allocator() const { return *m_allocator; }

private:
  struct Child {
    std::shared_ptr<ForecastOptimizer> optimizer;
    Point start;
    int iterationLimit;
  };
  // the children to run, in the optimiser's allocator
  std::vector<Child, qtk::stl_allocator<Child>> m_children{qtk::stl_allocator<Child>(*m_allocator)};
};

}  // namespace ZFN_KIB
