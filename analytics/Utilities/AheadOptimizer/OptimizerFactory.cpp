#include "Utilities/AheadOptimizer/OptimizerFactory.h"

#include "Utilities/AheadOptimizer/NelderMead.h"
#include "Utilities/AheadOptimizer/SimulatedAnnealing.h"

namespace ZFN_KIB {

std::shared_ptr<ForecastOptimizer> OptimizerFactory::createOptimizer(EOptimizationType type,
                                                                     std::shared_ptr<ForecastModel> model,
                                                                     const std::vector<double>& bounds) {
  return createOptimizer(type, std::move(model), bounds, 0.0, 0);
}

std::shared_ptr<ForecastOptimizer> OptimizerFactory::createOptimizer(EOptimizationType type,
                                                                     std::shared_ptr<ForecastModel> model,
                                                                     const std::vector<double>& bounds,
                                                                     double /*threshold*/,
                                                                     std::uint32_t maxConsecutiveRejections) {
  if (type == EOptimizationType::NelderMead)
    return std::make_shared<NelderMead>(std::move(model), 0.1, true, 1e-4, 1e-5, bounds);
  return std::make_shared<SimulatedAnnealing>(std::move(model), bounds, maxConsecutiveRejections);
}

}  // namespace ZFN_KIB
