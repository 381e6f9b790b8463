// ForecastStatistic: the record of one automatic forecast (error, evaluation
// counts, the optimisers' stop conditions and run time, the chosen
// parameters), written to the statistics table by the forecast process.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Utilities/AheadOptimizer/ForecastModel.h"

namespace ZFN_KIB {

struct ForecastStatistic {
  explicit ForecastStatistic(const ForecastModel& model)
      : parameters(model.getNumberOfForecastModelParameters(), -1.0), modelType(model.modelType) {}

  double error = std::numeric_limits<double>::max();
  std::uint32_t totalEvaluations = 0;  // written as NUMBER_OF_ITERATIONS
  std::uint32_t saEvaluations = 0;
  std::uint32_t nmEvaluations = 0;
  double nmExecutionTime = 0.0;  // seconds
  std::string saStopCondition;
  std::string nmStopCondition;
  std::vector<double> parameters;
  EForecastModel modelType;
};

}  // namespace ZFN_KIB
