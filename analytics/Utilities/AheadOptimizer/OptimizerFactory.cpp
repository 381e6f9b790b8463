/*
 * Chooses between the two optimisers by type and allocates the object, with its shared pointer's
 * control block, through the factory's allocator. Both optimisers store the bounds as a reference,
 * so the caller's vector must outlive the returned object.
 */
#include "Utilities/AheadOptimizer/OptimizerFactory.h"

#include "Utilities/AheadOptimizer/NelderMead.h"
#include "Utilities/AheadOptimizer/SimulatedAnnealing.h"

namespace ZFN_KIB {

std::shared_ptr<ForecastOptimizer> OptimizerFactory::createOptimizer(EOptimizationType type,
                                                                     std::shared_ptr<ForecastModel> model,
                                                                     const std::vector<double>& bounds) {
  // A limit of 0 turns the consecutive rejection stop off for simulated annealing; Nelder-Mead
  // receives neither value.
  return createOptimizer(type, std::move(model), bounds, 0.0, 0);
}

std::shared_ptr<ForecastOptimizer> OptimizerFactory::createOptimizer(EOptimizationType type,
                                                                     std::shared_ptr<ForecastModel> model,
                                                                     const std::vector<double>& bounds,
                                                                     double /*threshold*/,
                                                                     std::uint32_t maxConsecutiveRejections) {
  // Any type other than NelderMead falls through to simulated annealing, so a new enumerator needs
  // its own branch here.
  if (type == EOptimizationType::NelderMead)
    return std::allocate_shared<NelderMead>(qtk::stl_allocator<NelderMead>(m_allocator), std::move(model), 0.1, true,
                                            1e-4, 1e-5, m_allocator, bounds);
  return std::allocate_shared<SimulatedAnnealing>(qtk::stl_allocator<SimulatedAnnealing>(m_allocator), std::move(model),
                                                  m_allocator, bounds, maxConsecutiveRejections);
}

}  // namespace ZFN_KIB
