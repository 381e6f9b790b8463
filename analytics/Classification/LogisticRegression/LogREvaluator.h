// Scores one fold of the logistic-regression parameter search: accuracy, F1
// score, AUC or the negative log-likelihood (the search kit's mean over the
// fold, true-class probability clipped at 1e-15) of the validation rows under
// a model trained on the other rows. Levels of a categorical column that the
// training rows never held score with coefficient 0.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Classification/LogisticRegression/LogRData.h"
#include "Classification/LogisticRegression/LogRModelTrainer.h"

namespace ZFN_KIB {
namespace LOGR {

class LogREvaluator {
public:
  struct Args {
    const LogROptions* options = nullptr;
    const std::vector<std::string>* classMap = nullptr;
    qtk::allocator* allocator = nullptr;  // the product's jobs (the driver's node)
  };

  double operator()(const LogRModel& model, const LogRPredictData& predict, const LogRCompareData& compare,
                    const Args* args, std::uint64_t threads) const;
};

}  // namespace LOGR
}  // namespace ZFN_KIB
