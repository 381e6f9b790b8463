// OptimizerFactory: builds the optimiser of a type over a model and its
// bounds. Nelder-Mead gets the initial step 0.1, adaptive coefficients, value
// tolerance 1e-4 and coordinate tolerance 1e-5; simulated annealing an
// optional limit of consecutive rejections (its threshold argument has no
// effect).
#pragma once

#include <memory>

#include "Utilities/AheadOptimizer/ForecastOptimizer.h"

namespace ZFN_KIB {

class OptimizerFactory {
public:
  // Optimisers are made in `allocator`; each makes its own node below it.
  explicit OptimizerFactory(qtk::allocator& allocator) : m_allocator(allocator) {}

  std::shared_ptr<ForecastOptimizer> createOptimizer(EOptimizationType type, std::shared_ptr<ForecastModel> model,
                                                     const std::vector<double>& bounds);
  // Simulated annealing with a rejection limit; Nelder-Mead as above for
  // the other type.
  std::shared_ptr<ForecastOptimizer> createOptimizer(EOptimizationType type, std::shared_ptr<ForecastModel> model,
                                                     const std::vector<double>& bounds, double threshold,
                                                     std::uint32_t maxConsecutiveRejections);

private:
  qtk::allocator& m_allocator;
};

}  // namespace ZFN_KIB
