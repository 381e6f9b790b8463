// Area method of the factor analysis (FACTOR_ANALYSIS_ANY).
#include "frame/KIBObj.h"
#include "Statistics/FactorAnalysis/KIBFactorAnalysisDriverPop.h"
#include "dispatch/KIBMethodFrame.h"

// Runs the factor analysis driver once through the wrapper that takes an allocator name, passing
// two input tables and eleven outputs.
void CKIB::FACTOR_ANALYSIS_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& eigenvalues,
                               KIBTableHandle& varianceExplanation, KIBTableHandle& communalities,
                               KIBTableHandle& loadings, KIBTableHandle& rotatedLoadings, KIBTableHandle& structure,
                               KIBTableHandle& rotationMatrix, KIBTableHandle& factorCor, KIBTableHandle& scoreModel,
                               KIBTableHandle& scores, KIBTableHandle& statistics) const {
  // The name is for the wrapper, the thirteen pointers for the driver. They are matched by
  // position alone, so a new output must be placed identically here and in the driver.
  ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBFactorAnalysisDriverPop>(
      "KIBFactorAnalysis", data.get(), params.get(), eigenvalues.get(), varianceExplanation.get(), communalities.get(),
      loadings.get(), rotatedLoadings.get(), structure.get(), rotationMatrix.get(), factorCor.get(), scoreModel.get(),
      scores.get(), statistics.get());
}
